#include "Q7384FontLookAndFeel.h"

#include "EmbeddedFonts.h"
#include "KlevDraw.h"
#include "PhosphorTypeface.h"

namespace
{
// Outlives every instance and never keeps one alive by itself.
struct SharedInstanceHolder
{
    juce::SpinLock lock;
    std::weak_ptr<Q7384FontLookAndFeel> instance;
};

SharedInstanceHolder& holder()
{
    static SharedInstanceHolder sharedHolder;
    return sharedHolder;
}
} // namespace

Q7384FontLookAndFeel::Q7384FontLookAndFeel()
{
    const auto vt323 = EmbeddedFonts::createTypeface (EmbeddedFonts::vt323Regular);
    regularTypeface = PhosphorTypeface::regular (vt323);
    boldTypeface = PhosphorTypeface::bold (vt323);
    italicTypeface = PhosphorTypeface::regular (EmbeddedFonts::createTypeface (EmbeddedFonts::interSemiBoldItalic));
    setDefaultSansSerifTypeface (regularTypeface);
}

Q7384FontLookAndFeel::~Q7384FontLookAndFeel()
{
    // The last editor has gone: nothing may keep the module's faces past it. Fonts resolved
    // through this look-and-feel sit in JUCE's typeface cache and in the measured-width map;
    // left there they would outlive the editors and die among the static destructors when a host
    // unloads the module.
    KlevDraw::clearStringWidthCache();

    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    juce::Typeface::clearTypefaceCache();
}

std::shared_ptr<Q7384FontLookAndFeel> Q7384FontLookAndFeel::getSharedInstance()
{
    auto& shared = holder();
    const juce::SpinLock::ScopedLockType lock (shared.lock);

    if (auto live = shared.instance.lock())
        return live;

    std::shared_ptr<Q7384FontLookAndFeel> created (new Q7384FontLookAndFeel());
    shared.instance = created;
    return created;
}

std::shared_ptr<Q7384FontLookAndFeel> Q7384FontLookAndFeel::installAsDefault()
{
    auto instance = getSharedInstance();

    if (&juce::LookAndFeel::getDefaultLookAndFeel() != instance.get())
        juce::LookAndFeel::setDefaultLookAndFeel (instance.get());

    juce::Typeface::clearTypefaceCache();
    return instance;
}

juce::Typeface::Ptr Q7384FontLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
    {
        if (font.isItalic())
            return italicTypeface;

        // JUCE would hand the plain face back for a bold request and the text would silently
        // lose its weight.
        if (font.isBold())
            return boldTypeface;
    }

    return juce::LookAndFeel_V2::getTypefaceForFont (font);
}
