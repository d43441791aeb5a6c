// The overlays over the whole editor: the version window and the mod-keys card hide every other
// child (the browser and an open menu too) and bring them back when they close; the backdrop is a
// blurred snapshot that keeps covering the window after a resize; and pictures of both overlays
// in both themes.

#include "ControlsTestSupport.h"
#include "ProcessorFixture.h"
#include "UiTestSupport.h"
#include "ui/browser/KRBankBrowser.h"
#include "ui/editor/DesktopOpener.h"
#include "ui/editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
struct EditorWithOverlays : ::testing::Test
{
    EditorWithOverlays()
    {
        editor = std::make_unique<PluginEditor> (*processor);
        editor->setSize (1442, 643);
    }
    ~EditorWithOverlays() override { editor.reset(); }

    std::set<juce::Component*> visibleChildren() const
    {
        std::set<juce::Component*> visible;
        for (auto* child : editor->getChildren())
            if (child->isVisible())
                visible.insert (child);
        return visible;
    }

    juce::Rectangle<int> inEditor (juce::Component& child) const
    {
        return editor->getLocalArea (&child, child.getLocalBounds().toFloat()).getSmallestIntegerContainer();
    }

    void clickEditorAt (juce::Point<float> p)
    {
        editor->mouseDown (uitest::mouseEvent (*editor, p));
    }

    std::unique_ptr<PluginProcessor> processor = makeVst3Processor();
    std::unique_ptr<PluginEditor> editor;
};

// How much neighbouring pixels differ: a blur brings it down.
double roughness (const juce::Image& image)
{
    double sum = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 1; x < image.getWidth(); ++x)
            sum += uitest::channelDistance (image.getPixelAt (x, y), image.getPixelAt (x - 1, y));
    return sum / ((double) image.getWidth() * image.getHeight());
}

// The backdrop as the editor paints it, stretched over the content.
juce::Image stretched (const juce::Image& backdrop, juce::Rectangle<int> content)
{
    juce::Image image (juce::Image::ARGB, content.getWidth(), content.getHeight(), true);
    juce::Graphics g (image);
    g.drawImage (backdrop, image.getBounds().toFloat());
    return image;
}

double meanDistance (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            sum += uitest::channelDistance (a.getPixelAt (x, y), b.getPixelAt (x, y));
    return sum / ((double) area.getWidth() * area.getHeight());
}
} // namespace

TEST_F (EditorWithOverlays, AboutWhileTheBrowserIsOpenHidesEverythingAndBringsItAllBack)
{
    auto& e = *editor;
    ASSERT_NE (e.resizableCorner, nullptr);
    e.bankBrowser->showBrowser (true);
    const auto before = visibleChildren();
    ASSERT_TRUE (before.count (e.bankBrowser.get()) == 1);

    // Closed by a click on the window itself, and by one on the editor around it.
    const std::function<void()> closers[] {
        [&] { e.versionWindow.mouseDown (uitest::mouseEvent (e.versionWindow, { 30.0f, 30.0f })); },
        [&] { clickEditorAt ({ 5.0f, 5.0f }); },
    };
    for (const auto& close : closers)
    {
        e.showVersionWindow();
        EXPECT_EQ (e.versionWindow.shown, 1);
        EXPECT_EQ (visibleChildren(), (std::set<juce::Component*> { &e.versionWindow, e.resizableCorner.get() }));
        EXPECT_EQ (e.hiddenByOverlay.size(), before.size() - 1);   // all but the resize corner

        // A click on the link leaves the window up, and the link opens the site through the
        // desktop opener.
        clickEditorAt (e.getLocalArea (&e.versionWindow.link, e.versionWindow.link.getLocalBounds().toFloat()).getCentre());
        EXPECT_TRUE (e.versionWindow.isVisible());
        {
            struct Recorder : DesktopOpener
            {
                Recorder() : previous (DesktopOpener::replace (this)) {}
                ~Recorder() override { DesktopOpener::replace (previous); }
                bool openFile (const juce::File&) override { return false; }
                bool openUrl (const juce::String& address) override { addresses.add (address); return true; }
                juce::StringArray addresses;
                DesktopOpener* previous;
            } recorder;
            e.versionWindow.link.onClick();
            EXPECT_EQ (recorder.addresses, juce::StringArray (VersionWindowGui::siteAddress));
        }

        close();
        EXPECT_EQ (e.versionWindow.shown, 0);
        EXPECT_EQ (visibleChildren(), before);
        EXPECT_TRUE (e.hiddenByOverlay.empty());
    }
}

TEST_F (EditorWithOverlays, ModKeysClosesTheMenuAndAClickOnTheCardOrAroundItRestores)
{
    auto& e = *editor;
    const auto before = visibleChildren();

    for (auto* target : std::initializer_list<juce::Component*> { &e.modKeysCard, &e.modKeysCard.backdrop })
    {
        e.showInlineMenu (nullptr, { 400, 200 }, { InlineMenu::makeItem (3, "Three") }, [] (int) {});
        ASSERT_TRUE (e.inlineMenu.isVisible());

        e.showModKeysCard();
        EXPECT_FALSE (e.inlineMenu.isVisible());
        EXPECT_FALSE (e.inlineMenu.backdrop.isVisible());
        EXPECT_EQ (visibleChildren(), (std::set<juce::Component*> { &e.modKeysCard, &e.modKeysCard.backdrop, e.resizableCorner.get() }));

        target->mouseDown (uitest::mouseEvent (*target, { 2.0f, 2.0f }));
        EXPECT_EQ (visibleChildren(), before);
    }

    // Closing the card while the version window is up brings nothing back: the window still covers.
    e.showVersionWindow();
    e.showModKeysCard();
    e.modKeysCard.hide();
    EXPECT_EQ (visibleChildren(), (std::set<juce::Component*> { &e.versionWindow, e.resizableCorner.get() }));
    clickEditorAt ({ 5.0f, 5.0f });
    EXPECT_EQ (visibleChildren(), before);
}

TEST_F (EditorWithOverlays, OpeningClearsTheHelpLineUnlessATimedMessageHoldsIt)
{
    auto& e = *editor;
    const std::function<void()> openers[] { [&] { e.showVersionWindow(); }, [&] { e.showModKeysCard(); } };
    for (const auto& open : openers)
    {
        e.showTimedMessage ("A/B - copied.", 4000);
        open();
        EXPECT_EQ (e.tooltipStrip.getText(), "A/B - copied.");
        e.versionWindow.shown = 0;
        e.versionWindow.setVisible (false);
        e.modKeysCard.hide();

        e.timedMessageUntil = PluginEditor::nowMs();   // its time has just run out
        open();
        EXPECT_TRUE (e.tooltipStrip.getText().isEmpty());
        e.versionWindow.shown = 0;
        e.versionWindow.setVisible (false);
        e.modKeysCard.hide();
    }
}

TEST_F (EditorWithOverlays, TheBackdropIsABlurOfTheEditorAndCoversTheWindowAfterAResize)
{
    auto& e = *editor;
    const auto sharp = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
    e.showModKeysCard();

    ASSERT_TRUE (e.backdropImage.isValid());
    const auto painted = stretched (e.backdropImage, e.getLocalBounds());
    EXPECT_LT (roughness (painted), 0.5 * roughness (sharp));

    // The look of the 7 x 7 Gaussian of radius 3 it stands in for: nearer to it than the sharp
    // picture by far.
    {
        auto gaussian = sharp.convertedToFormat (juce::Image::ARGB).createCopy();
        juce::ImageConvolutionKernel kernel (7);
        kernel.createGaussianBlur (3.0f);
        kernel.applyToImage (gaussian, gaussian.createCopy(), gaussian.getBounds());
        const auto inner = gaussian.getBounds().reduced (8);
        EXPECT_LT (meanDistance (painted, gaussian, inner), 1.5);   // about one step of 255
        EXPECT_GT (meanDistance (sharp, gaussian, inner), 3.0 * meanDistance (painted, gaussian, inner));
    }

    // Taller than the design aspect: the content is letterboxed, the card stays centred on it and
    // its backdrop still takes every click in the window.
    e.setSize (1442, 800);
    const auto content = e.contentBounds();
    ASSERT_EQ (content, juce::Rectangle<int> (0, 79, 1442, 643));
    EXPECT_TRUE (e.modKeysCard.isVisible());
    EXPECT_LE (std::abs (inEditor (e.modKeysCard).getCentreX() - content.getCentreX()), 1);
    EXPECT_LE (std::abs (inEditor (e.modKeysCard).getCentreY() - content.getCentreY()), 1);
    EXPECT_TRUE (inEditor (e.modKeysCard.backdrop).contains (e.getLocalBounds()));

    // The window shows the dimmed backdrop in the content and black around it; no live child.
    const auto shown = uitest::snapshot (e);
    EXPECT_EQ (shown.getPixelAt (700, 40), juce::Colours::black);
    EXPECT_EQ (shown.getPixelAt (700, 760), juce::Colours::black);
    const auto backdrop = stretched (e.backdropImage, content);
    const auto dimmed = [&] (int x, int y)
    {
        return backdrop.getPixelAt (x, y).overlaidWith (juce::Colour (0x23, 0x23, 0x23).withAlpha (0.2f));
    };
    for (const auto& p : { juce::Point<int> (60, 200), juce::Point<int> (1300, 500), juce::Point<int> (200, 620) })
        EXPECT_LE (uitest::channelDistance (shown.getPixelAt (p.x, p.y + content.getY()), dimmed (p.x, p.y)), 2) << p.toString();
}

TEST_F (EditorWithOverlays, PicturesOfBothOverlaysInBothThemes)
{
    auto& e = *editor;
    for (const auto type : { PhosphorThemeType::amber, PhosphorThemeType::green })
    {
        e.setMainThemeType (type);
        const juce::String theme (type == PhosphorThemeType::green ? "green" : "amber");

        e.showModKeysCard();
        const auto card = uitest::snapshot (e);
        uitest::savePicture (card, "overlay-mod-keys-" + theme + ".png");
        uitest::savePicture (e.modKeysCard.createComponentSnapshot (e.modKeysCard.getLocalBounds(), true, 3.0f),
                             "overlay-mod-keys-" + theme + "-close-up.png");
        EXPECT_GT (uitest::countInk (card, inEditor (e.modKeysCard).reduced (4), KRBankPalette::shared().menuFill), 800);
        e.modKeysCard.hide();

        e.showVersionWindow();
        const auto version = uitest::snapshot (e);
        uitest::savePicture (version, "overlay-version-" + theme + ".png");
        const auto panel = inEditor (e.versionWindow).reduced (8);
        EXPECT_GT (uitest::countInk (version, panel.withTrimmedLeft (panel.getWidth() / 2), version.getPixelAt (panel.getCentreX() + 20, panel.getY() + 4), 60), 400);
        clickEditorAt ({ 5.0f, 5.0f });
    }
}
