/*
 * Looks up compiled-in font bytes by resource name and builds typefaces from them; find reports a
 * miss through a null pointer, which createTypeface turns into an exception.
 */
#include "EmbeddedFonts.h"

#include <BinaryData.h>

#include <stdexcept>

namespace EmbeddedFonts
{
Resource find (const char* resourceName) noexcept
{
    Resource resource;
    resource.data = BinaryData::getNamedResource (resourceName, resource.size);
    resource.fileName = BinaryData::getNamedResourceOriginalFilename (resourceName);

    // Keeps size consistent with the null pointer, so a miss never carries a leftover length.
    if (resource.data == nullptr)
        resource.size = 0;

    return resource;
}

juce::Typeface::Ptr createTypeface (const char* resourceName)
{
    const auto resource = find (resourceName);

    if (resource.data == nullptr || resource.size <= 0)
        throw std::runtime_error (std::string ("embedded font missing: ") + resourceName);

    // Reached only with non-null data and a positive size, which makes the cast to size_t safe
    // from negative values.
    auto typeface = juce::Typeface::createSystemTypefaceFor (resource.data, (size_t) resource.size);

    // JUCE hands back an empty face instead of failing when FreeType refuses the bytes.
    if (typeface == nullptr || typeface->getName().isEmpty())
        throw std::runtime_error (std::string ("embedded font unreadable: ") + resourceName);

    return typeface;
}
}
