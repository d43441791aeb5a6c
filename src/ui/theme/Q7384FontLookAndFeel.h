#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The process-wide default look-and-feel while any editor is open. JUCE 7 resolves every font of
// every component through the default look-and-feel (and a typeface cache behind it), so this is
// where the embedded faces become the defaults: the sans-serif placeholder means VT323, its
// italic Inter SemiBold Italic and its bold VT323 with a faux bold. Editors share one instance;
// it goes when the last editor holding it closes.
class Q7384FontLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ~Q7384FontLookAndFeel() override;

    // The one live instance, made when none is alive. Callable from any thread.
    static std::shared_ptr<Q7384FontLookAndFeel> getSharedInstance();

    // What an editor does when it opens: takes the shared instance, makes it JUCE's default and
    // drops the faces JUCE resolved before, so that they are resolved again through it.
    static std::shared_ptr<Q7384FontLookAndFeel> installAsDefault();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

private:
    Q7384FontLookAndFeel();

    juce::Typeface::Ptr regularTypeface;
    juce::Typeface::Ptr italicTypeface;
    juce::Typeface::Ptr boldTypeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Q7384FontLookAndFeel)
};
