// The help line on its own: the cross-fade stepped by a clock the test owns, the one font height
// that fits every help text, shortening, and the list of texts it fits to.

#include "shared/HelpText.h"
#include "ui/editor/TooltipStrip.h"

#include <gtest/gtest.h>

namespace
{
struct StripOnSteppedClock : ::testing::Test
{
    StripOnSteppedClock()
    {
        strip.clockMs = [this] { return now; };
        strip.setBounds (0, 0, 760, 22);
    }

    // One fade tick arriving `late` ms after the last one.
    void tick (double late = 10.0)
    {
        now += late;
        strip.timerCallback (TooltipStrip::fadeTimer);
    }

    PhosphorTheme theme;
    TooltipStrip strip { theme };
    double now = 1000.0;
};
} // namespace

TEST_F (StripOnSteppedClock, ANewTextFadesTheOldOutIn10StepsAndItselfInIn18)
{
    strip.setText ("X");
    EXPECT_EQ (strip.currentText, "X");
    EXPECT_FLOAT_EQ (strip.alpha, 1.0f);
    EXPECT_FALSE (strip.isTimerRunning (TooltipStrip::fadeTimer));

    strip.setText ("Y");
    EXPECT_TRUE (strip.fadingOut);
    EXPECT_TRUE (strip.isTimerRunning (TooltipStrip::fadeTimer));
    for (int i = 0; i < 9; ++i)
        tick();
    EXPECT_EQ (strip.currentText, "X");
    tick();
    EXPECT_EQ (strip.currentText, "Y");
    EXPECT_FALSE (strip.fadingOut);
    for (int i = 0; i < 17; ++i)
        tick();
    EXPECT_TRUE (strip.isTimerRunning (TooltipStrip::fadeTimer));
    tick();
    EXPECT_FLOAT_EQ (strip.alpha, 1.0f);
    EXPECT_FALSE (strip.isTimerRunning (TooltipStrip::fadeTimer));
}

TEST_F (StripOnSteppedClock, AskingAgainDuringAFadeOutReversesOrReplacesIt)
{
    strip.setText ("X");
    strip.setText ("Y");
    tick();
    tick();
    tick();
    const auto dimmed = strip.alpha;
    EXPECT_NEAR (dimmed, 0.7f, 1e-5f);

    // The same request again changes nothing; X again brings X back from where it is.
    strip.setText ("Y");
    EXPECT_TRUE (strip.fadingOut);
    strip.setText ("X");
    EXPECT_FALSE (strip.fadingOut);
    tick();
    EXPECT_NEAR (strip.alpha, dimmed + 1.0f / 18.0f, 1e-5f);
    EXPECT_EQ (strip.currentText, "X");

    // Y, then Z within one fade-out: Z follows, never Y.
    strip.setText ("Y");
    strip.setText ("Z");
    for (int i = 0; i < 10; ++i)
        tick();
    EXPECT_EQ (strip.currentText, "Z");
}

TEST_F (StripOnSteppedClock, ALateTickCatchesUpByAtMost20Steps)
{
    strip.setText ("X");
    strip.setText ("Y");
    tick (50.0);   // five steps
    EXPECT_NEAR (strip.alpha, 0.5f, 1e-5f);
    tick (300.0);  // 30 due, 20 taken: 5 to finish the fade-out, 15 of the fade-in
    EXPECT_EQ (strip.currentText, "Y");
    EXPECT_NEAR (strip.alpha, 15.0f / 18.0f, 1e-4f);

    // A blank strip shows a text at once; clear blanks it at once.
    strip.clear();
    EXPECT_TRUE (strip.currentText.isEmpty());
    EXPECT_FALSE (strip.isTimerRunning (TooltipStrip::fadeTimer));
    strip.setText ("W");
    EXPECT_EQ (strip.currentText, "W");
    EXPECT_FLOAT_EQ (strip.alpha, 1.0f);
}

TEST_F (StripOnSteppedClock, TheFittedFontIsTheLargestAtWhichEveryHelpTextFitsInTwoLines)
{
    // The largest height that fits, found the slow way at the editor's width.
    float bruteForce = 0.0f;
    for (float h = 21.0f; h >= 1.0f; h -= 0.02f)
        if (strip.heightFitsAll (h))
        {
            bruteForce = h;
            break;
        }
    ASSERT_GT (bruteForce, 1.0f);
    EXPECT_LE (strip.fontHeight, 21.0f);
    EXPECT_NEAR (strip.fontHeight, bruteForce, 0.06f);
    EXPECT_TRUE (strip.heightFitsAll (strip.fontHeight));
    for (const auto& text : strip.helpTexts)
        EXPECT_LE (strip.layoutAt (text, strip.fontHeight).getNumLines(), 2) << text;
    EXPECT_EQ (strip.preferredHeight (22), 22);

    // A change of height alone fits nothing again; a width of 0 keeps the last height.
    const auto fitted = strip.fontHeight;
    strip.setBounds (0, 0, 760, 30);
    EXPECT_EQ (strip.fontHeight, fitted);
    strip.setBounds (0, 0, 0, 22);
    EXPECT_EQ (strip.fontHeight, fitted);
    EXPECT_EQ (strip.lastWidth, 760);
}

TEST_F (StripOnSteppedClock, AnOverlongTextIsShortenedWordByWordButAWordIsNeverCut)
{
    const auto many = juce::String::repeatedString ("word ", 200).trim();
    strip.setText (many);
    const auto drawn = strip.textToDraw();
    EXPECT_TRUE (drawn.endsWith ("...")) << drawn;
    EXPECT_TRUE (drawn.startsWith ("word word"));
    EXPECT_LE (strip.layoutAt (drawn, strip.fontHeight).getHeight(), 21.01f);
    EXPECT_FALSE (strip.fitsText (many));
    EXPECT_TRUE (strip.fitsText ("word"));

    strip.clear();
    const auto oneWord = juce::String::repeatedString ("x", 2000);
    strip.setText (oneWord);
    EXPECT_EQ (strip.textToDraw(), oneWord);
}

TEST (TooltipStripTexts, HoldEveryHelpTextAndTheMenusAndNoEmptyOne)
{
    const auto texts = TooltipStrip::allHelpTexts();
    for (const auto* text : HelpText::all)
        if (text->isNotEmpty())
            EXPECT_TRUE (texts.contains (*text)) << *text;
    for (const char* menuText : { "Shows the version of Q7384 Velloran.", "Lets the mouse wheel turn the knobs and faders.",
                                  "Shows the first page again.", "Lists the one-page summary and the user guides." })
        EXPECT_TRUE (texts.contains (menuText)) << menuText;
    EXPECT_FALSE (texts.contains ({}));
}
