#pragma once

namespace LAFs
{
// The owning widget's design size as it last reported it from its resized(). Reference sizes and
// centres not above 0 default to the size and its middle.
struct DesignSize
{
    void set (float newWidth, float newHeight, float newReferenceWidth, float newReferenceHeight,
              float newCentreX, float newCentreY) noexcept
    {
        width = newWidth;
        height = newHeight;
        referenceWidth = newReferenceWidth > 0.0f ? newReferenceWidth : newWidth;
        referenceHeight = newReferenceHeight > 0.0f ? newReferenceHeight : newHeight;
        centreX = newCentreX > 0.0f ? newCentreX : newWidth * 0.5f;
        centreY = newCentreY > 0.0f ? newCentreY : newHeight * 0.5f;
    }

    float width = 0.0f, height = 0.0f;
    float referenceWidth = 0.0f, referenceHeight = 0.0f;
    float centreX = 0.0f, centreY = 0.0f;
};
}
