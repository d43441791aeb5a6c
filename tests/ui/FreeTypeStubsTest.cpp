/*
 * Loads the built module as a host would and calls the FreeType colour functions found inside it.
 * Both tests open one shared handle, then look functions up by name, and a lookup gives null
 * unless the address lies in the module's own file. The pointer types are taken from the FreeType
 * headers through decltype, so the calls use the declared signatures.
 */
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <dlfcn.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_COLOR_H

// The stand-ins as a host's process sees them: looked up in the built module itself.
namespace
{
juce::File moduleLibrary()
{
    // More than one .so would make the choice ambiguous, so that case gives an empty File, as does
    // finding none.
    const auto found = juce::File (VELLORAN_BUNDLE_PATH).getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so");
    return found.size() == 1 ? found.getFirst() : juce::File();
}

void* openModule()
{
    // The initialiser runs once, so both tests share the handle. RTLD_NOW resolves undefined
    // symbols here, so a missing one fails the open and not a later call.
    static void* handle = [] { return dlopen (moduleLibrary().getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL); }();
    return handle;
}

template <typename Function>
Function lookUp (void* module, const char* name)
{
    auto* symbol = dlsym (module, name);

    Dl_info info {};
    // dlsym also searches the libraries the module depends on, so finding a symbol is not enough:
    // dladdr names the file that holds it.
    if (symbol == nullptr || dladdr (symbol, &info) == 0 || juce::File (info.dli_fname) != moduleLibrary())
        return nullptr;   // missing, or bound to some other library than the module

    return reinterpret_cast<Function> (symbol);
}
} // namespace

TEST (FreeTypeStubs, TheModuleAnswersThatThereAreNoColourGlyphs)
{
    auto* module = openModule();
    ASSERT_NE (module, nullptr) << dlerror();

    // None of them reads its arguments.
    const auto paint = lookUp<decltype (&FT_Get_Paint)> (module, "FT_Get_Paint");
    const auto layers = lookUp<decltype (&FT_Get_Paint_Layers)> (module, "FT_Get_Paint_Layers");
    const auto glyphPaint = lookUp<decltype (&FT_Get_Color_Glyph_Paint)> (module, "FT_Get_Color_Glyph_Paint");
    const auto clipBox = lookUp<decltype (&FT_Get_Color_Glyph_ClipBox)> (module, "FT_Get_Color_Glyph_ClipBox");
    const auto glyphLayer = lookUp<decltype (&FT_Get_Color_Glyph_Layer)> (module, "FT_Get_Color_Glyph_Layer");
    const auto stops = lookUp<decltype (&FT_Get_Colorline_Stops)> (module, "FT_Get_Colorline_Stops");

    ASSERT_TRUE (paint && layers && glyphPaint && clipBox && glyphLayer && stops);
    EXPECT_EQ (paint (nullptr, {}, nullptr), 0);
    EXPECT_EQ (layers (nullptr, nullptr, nullptr), 0);
    EXPECT_EQ (glyphPaint (nullptr, 7, FT_COLOR_INCLUDE_ROOT_TRANSFORM, nullptr), 0);
    EXPECT_EQ (clipBox (nullptr, 7, nullptr), 0);
    EXPECT_EQ (glyphLayer (nullptr, 7, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ (stops (nullptr, nullptr, nullptr), 0);
}

TEST (FreeTypeStubs, SelectingAPaletteFailsAndClearsOnlyAGivenOutput)
{
    auto* module = openModule();
    ASSERT_NE (module, nullptr) << dlerror();
    const auto select = lookUp<decltype (&FT_Palette_Select)> (module, "FT_Palette_Select");
    ASSERT_NE (select, nullptr);

    FT_Color sentinel {};
    // Starts non-null, so the null seen after the call must have been written by it.
    FT_Color* palette = &sentinel;
    EXPECT_EQ (select (nullptr, 0, &palette), 1);
    EXPECT_EQ (palette, nullptr);
    EXPECT_EQ (select (nullptr, 3, nullptr), 1);
}
