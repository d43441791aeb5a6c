/*
 * Looks up three embedded fonts by resource name, checks file name, byte size, family and style,
 * and then checks how an unknown name fails.
 */
#include "ui/theme/EmbeddedFonts.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST (EmbeddedFonts, TheThreeFacesAreFoundByNameWithTheirFilesAndSizes)
{
    // Inter SemiBold Italic as the pinned npm package ships it (347,292 bytes).
    const struct { const char* resource; const char* fileName; int size; const char* family; const char* style; } faces[] {
        { EmbeddedFonts::vt323Regular, "VT323-Regular.ttf", 149688, "VT323", "Regular" },
        { EmbeddedFonts::shareTechMonoRegular, "ShareTechMono-Regular.ttf", 42756, "Share Tech Mono", "Regular" },
        { EmbeddedFonts::interSemiBoldItalic, "Inter-SemiBoldItalic.ttf", 347292, "Inter", "SemiBold Italic" } };

    for (const auto& face : faces)
    {
        const auto resource = EmbeddedFonts::find (face.resource);
        // An assertion and not an expectation: without data there is nothing to build a typeface
        // from, so the test stops here.
        ASSERT_NE (resource.data, nullptr) << face.resource;
        EXPECT_EQ (resource.size, face.size) << face.resource;
        // Compares the characters; two equal names may well have different addresses.
        EXPECT_STREQ (resource.fileName, face.fileName);

        const auto typeface = EmbeddedFonts::createTypeface (face.resource);
        EXPECT_EQ (typeface->getName(), face.family);
        EXPECT_EQ (typeface->getStyle(), face.style);
    }

    // Pins the resource names themselves, since the loop would pass with any name that both the
    // constant and the lookup share.
    EXPECT_STREQ (EmbeddedFonts::vt323Regular, "VT323Regular_ttf");
    EXPECT_STREQ (EmbeddedFonts::shareTechMonoRegular, "ShareTechMonoRegular_ttf");
    EXPECT_STREQ (EmbeddedFonts::interSemiBoldItalic, "InterSemiBoldItalic_ttf");
}

TEST (EmbeddedFonts, AnUnknownNameGivesNoDataAndNoTypeface)
{
    const auto missing = EmbeddedFonts::find ("Missing_ttf");
    EXPECT_EQ (missing.data, nullptr);
    EXPECT_EQ (missing.size, 0);
    // The lookup reports a miss quietly with null and 0, while creating a typeface from it throws.
    EXPECT_THROW (EmbeddedFonts::createTypeface ("Missing_ttf"), std::runtime_error);
}
