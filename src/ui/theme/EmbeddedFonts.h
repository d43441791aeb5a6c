#pragma once

#include <juce_graphics/juce_graphics.h>

// The three typefaces compiled into the module. They are looked up by their resource names in the
// generated table and turned into memory-backed faces; the bytes never touch the disk, so the
// editor looks the same whatever fonts the user's machine has.
namespace EmbeddedFonts
{
    inline constexpr const char* vt323Regular         = "VT323Regular_ttf";
    inline constexpr const char* shareTechMonoRegular = "ShareTechMonoRegular_ttf";
    inline constexpr const char* interSemiBoldItalic  = "InterSemiBoldItalic_ttf";

    struct Resource
    {
        const char* data = nullptr;   // null for an unknown name
        int size = 0;
        const char* fileName = nullptr;
    };

    Resource find (const char* resourceName) noexcept;

    // The face as FreeType reads it from the embedded bytes. Throws std::runtime_error when the
    // resource is missing or FreeType cannot read it, so a theme is never built on a blank face.
    juce::Typeface::Ptr createTypeface (const char* resourceName);
}
