#pragma once

#include "ui/theme/Q7384FontLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace uitest
{
// An opaque picture of what the drawing function paints over the background.
inline juce::Image render (int width, int height, juce::Colour background,
                           const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);
    draw (g);
    return image;
}

inline juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()) });
}

// Pixels in the area that differ visibly from the background.
inline int countInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background, int threshold = 40)
{
    area = area.getIntersection (image.getBounds());
    int ink = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (channelDistance (image.getPixelAt (x, y), background) > threshold)
                ++ink;
    return ink;
}

inline int countInk (const juce::Image& image, juce::Colour background, int threshold = 40)
{
    return countInk (image, image.getBounds(), background, threshold);
}

inline int countDifferentPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return std::numeric_limits<int>::max();

    int different = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++different;
    return different;
}

inline juce::File picturesFolder()
{
    return juce::File (VELLORAN_PICTURES_DIR);
}

inline void savePicture (const juce::Image& image, const juce::String& fileName)
{
    auto file = picturesFolder().getChildFile (fileName);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

// What an open editor does to the process: the product's font look-and-feel as JUCE's default,
// released (and with it the default) at the end of the scope.
class ProductFontsInstalled
{
public:
    ProductFontsInstalled() : fonts (Q7384FontLookAndFeel::installAsDefault()) {}
    ~ProductFontsInstalled() { fonts.reset(); }

    std::shared_ptr<Q7384FontLookAndFeel> fonts;
};
} // namespace uitest
