#pragma once

#include "LiveFeeds.h"
#include "InlineMenu.h"
#include "ModKeysCard.h"
#include "ui/browser/KRBankBar.h"
#include "TooltipStrip.h"
#include "VersionWindowGui.h"
#include "ui/controls/DriveDial.h"
#include "ui/controls/FlavorSelector.h"
#include "ui/controls/HeaderBar.h"
#include "ui/controls/KlevTopStrip.h"
#include "ui/controls/TrimKnob.h"
#include "ui/controls/ControlsRow.h"
#include "ui/controls/KlevUtilityRow.h"
#include "ui/controls/PhosphorTextButton.h"
#include "ui/controls/TavrinUtilityRow.h"
#include "ui/controls/ValueTabChain.h"
#include "ui/editor/KRBankPalette.h"
#include "ui/meters/MeteringRegion.h"
#include "ui/meters/ReadoutPanel.h"
#include "ui/theme/PhosphorLookAndFeel.h"
#include "ui/theme/PhosphorTheme.h"
#include "ui/theme/Q7384FontLookAndFeel.h"
#include "store/UiPreferences.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <map>
#include <memory>
#include <vector>

class PluginProcessor;
class KRBankBrowser;

// The plug-in window. Its definitions are spread over this folder by concern: construction here,
// the layout and painting in EditorLayout.cpp, the window size rules in WindowSizeRules.cpp, the
// timers in EditorTimers.cpp, hover help and the help line in HoverHelp.cpp, the live values and
// meter commands in LiveValues.cpp, the A/B slots with the modified mark in SlotCommands.cpp, the
// main menu with the user guides in MainMenu.cpp and the overlays in Overlays.cpp.
//
// Everything is drawn on a design grid of 1442 x 643 units: the stage-1 column (x 10 to 770) and
// the stage-2 panel (from x 780, in its own 533 x 518 units) under one affine transform, the
// header row's controls and the engine buttons in editor pixels beside them. Message thread only.
class PluginEditor : public juce::AudioProcessorEditor,
                     public juce::MultiTimer,
                     public juce::ComponentListener
{
public:
    explicit PluginEditor (PluginProcessor& processorToEdit);
    ~PluginEditor() override;

    //==============================================================================================
    static constexpr int designWidth = 1442;
    static constexpr int designHeightUnits = 643;
    static constexpr double designAspect = 2.2426127527216173;   // 1442 / 643
    static constexpr int klevDesignWidth = 533, klevDesignHeight = 518;
    static constexpr float klevPanelScale = 1.2413127f;           // 643 / 518
    static constexpr float klevFontScale = 0.80559874f;           // 518 / 643
    static constexpr int minimumWidth = 721, minimumHeight = 322;
    static constexpr int largestStoredWidth = 16384;
    static constexpr int noDisplayMaxWidth = 5768, noDisplayMaxHeight = 2572;
    static constexpr float defaultKlevIntensity = 55.0f;
    // "→ TRIM" is offered from this cut on, and a press commits only cuts beyond the threshold;
    // the offer is withdrawn at the threshold, so a visible button always acts.
    static constexpr float trimOfferCutDb = -0.1f;
    static constexpr float trimCommitThresholdDb = -0.05f;

    enum TimerIds { hostWindowTimer = 100, stageLampTimer = 2, liveReadoutTimer = 5,
                    stateFollowUpTimer = 3, displayCheckTimer = 4 };

    // Rounds to the nearest integer, halves to the even neighbour (12.5 gives 12).
    static int nearest (double x) noexcept;

    //==============================================================================================
    // Layout and painting (EditorLayout.cpp)
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    // The largest rectangle of the design aspect centred in the area; the area itself when it
    // holds the aspect within a pixel.
    static juce::Rectangle<int> contentBoundsWithin (juce::Rectangle<int> area) noexcept;
    juce::Rectangle<int> contentBounds() const noexcept  { return contentBoundsWithin (getLocalBounds()); }
    juce::AffineTransform designTransform() const noexcept;
    void storeWindowWidth();

    //==============================================================================================
    // Window size rules (WindowSizeRules.cpp)
    struct SizeLimits { int minWidth = minimumWidth, minHeight = minimumHeight, maxWidth = noDisplayMaxWidth, maxHeight = noDisplayMaxHeight; };

    // The limits on a display with the given user area (empty: no display) at a screen scale.
    static SizeLimits sizeLimitsFor (juce::Rectangle<int> userArea, float screenScale, bool reaperOnScaledDisplay) noexcept;
    static int maxWidthFor (juce::Rectangle<int> userArea, float screenScale) noexcept;
    // A width from the host state, EXTRA or the Default preset as a usable width: 0 when missing or
    // not a number, else limited to 721..16384.
    static int storedWidthFrom (const juce::var& value) noexcept;
    static juce::Point<int> initialSizeFor (int width, int maxWidth, int maxHeight) noexcept;

    int readStoredWidth();
    juce::Point<int> initialSize (int width) const;
    void updateSizeLimits();
    int maxWidthForDisplay() const;
    float editorScreenScale() const noexcept;
    const juce::Displays::Display* findDisplay() const;
    void setScaleFactor (float newScale) override;
    void moved() override;

    //==============================================================================================
    // Host window workarounds (HostWindowWorkarounds.cpp): the viewability watch and meter pause,
    // the REAPER nudge, the 500 ms size checks, the width commit and the width restore.
    static bool hostIsReaper();
    static bool hostIsArdourOrMixbus();
    // The width a state property states: 0 when missing, not a number or below 1; at most 16384.
    static int statedWidthFrom (const juce::var& value) noexcept;
    // The editor and every parent visible, on a window peer; asks the window system nothing.
    bool isShownOnPeer() const noexcept;
    bool isX11WindowViewable();
    void watchHostWindow();
    void armReaperNudge();
    void tickReaperNudge();
    void checkDisplay();
    void fixHostSizeMismatch();
    void checkHostSize();
    void commitWidth();
    void wiggleTo (int width, int height);
    bool isWithinAspectRounding (juce::Point<int> size) const noexcept;
    int hostSizeTolerance() const;
    void restoreWidthAfterStateLoad();

    juce::Rectangle<int> lastEditorBounds, lastParentArea;
    bool mismatchSeen = false;
    int wiggleCount = 0;
    int settleChecks = 2;
    int viewableTicks = 0;
    bool hostWindowGone = false;           // the probe saw the window destroyed: no X calls for it
    unsigned long probedWindow = 0;        // the native window the probe keeps bookkeeping for
    struct ReaperNudge { int armedWidth = 0, ticksLeft = 0, stableTicks = 0, nudgesDone = 0; } reaperNudge;

    //==============================================================================================
    // Timers and live values (EditorTimers.cpp, LiveValues.cpp)
    void timerCallback (int timerId) override;

    bool audioIsFresh() const noexcept;
    bool stage1IsLive() const noexcept;   // Bypass off, Q73 In on, audio fresh
    bool stage2IsLive() const noexcept;

    LiveFeeds::InputMeter feedInputMeter() const;
    LiveFeeds::LoudnessPanel feedLoudnessPanel();
    void refreshLiveReadouts();
    void resetMeters (int target);
    void matchToTrim();
    // The cut "→ TRIM" commits for a match offset: min (0, 18 tanh (m / 18)); NaN when m is not finite.
    static float trimCommitCut (float matchOffset) noexcept;

    // The commands the meters, the header bar and the stage-2 strip send; each change the host
    // should save that is no parameter raises the processor's state-changed flag.
    void resetInputPeak (bool right);
    void storeGRRange (int rangeDb);
    void setMeterReference51 (bool want);
    void toggleKeyLink();
    void requestReadoutReset();
    void setKlevIntensity (float value);
    void setMainThemeType (PhosphorThemeType type);
    void setMainBrightness (float offset);
    void setSkyTau (float seconds);

    void coupleDriveStart();
    void coupleDriveDrag (float driveChangeDb);
    void coupleDriveEnd();

    void tickStageLamps();
    void tickStateFollowUp();

    //==============================================================================================
    // Hover help and the help line (HoverHelp.cpp)
    void showHoverHelp (const juce::String& text);
    void showTimedMessage (const juce::String& text, int durationMs);
    void setupTooltipCallbacks();
    void toggleTooltips();
    juce::Rectangle<int> helpLineBounds() const;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

    // Explains the preset bar while the mouse is over it or any of its parts.
    class BarHoverHelp : public juce::MouseListener
    {
    public:
        explicit BarHoverHelp (PluginEditor& editorToTell) : editor (&editorToTell) {}
        ~BarHoverHelp() override = default;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
    private:
        PluginEditor* editor;
    };

    //==============================================================================================
    // Overlays (Overlays.cpp): the version window and the mod-keys card cover the editor, which
    // hides its other children meanwhile and paints a blurred snapshot of itself behind them.
    void showVersionWindow();
    void showModKeysCard();
    void makeBackdropSnapshot();
    void hideChildrenForOverlay (bool restore);
    void componentVisibilityChanged (juce::Component&) override;
    void layoutOverlays();
    int visibleDesignHeight() const;
    // The whole window in the coordinates of a child drawn under the transform.
    juce::Rectangle<int> windowAreaUnder (const juce::AffineTransform&) const;
    // The backdrop of a snapshot: blurred like a 7 x 7 Gaussian of radius 3 once it is drawn
    // stretched over the content, and half the snapshot's size.
    static juce::Image blurBackdrop (const juce::Image& snapshot);

    std::vector<juce::WeakReference<juce::Component>> hiddenByOverlay;   // the children an overlay hid
    juce::Image backdropImage;

    //==============================================================================================
    // The A/B slots, the baseline and the modified mark (SlotCommands.cpp)
    void switchABSlot (int target);
    void copyABSlot();
    void captureBaseline();
    void refreshModifiedState();
    void applyGRRange();
    void presetLoaded (const juce::String& name);
    void presetNameChanged (const juce::String& name);
    static juce::String slotLetter (int slot)  { return slot == 0 ? "A" : "B"; }

    void applyUiPreferences();
    void applyThemeToBank();

    // Opens the editor's one menu at a point of relativeTo (the editor's own when null), inside
    // the visible design area.
    void showInlineMenuPages (juce::Component* relativeTo, juce::Point<int> at, std::vector<InlineMenu::Page> pages,
                              std::function<void (int)> chosen);
    void showInlineMenu (juce::Component* relativeTo, juce::Point<int> at, InlineMenu::Page page, std::function<void (int)> chosen);
    void installKRBankThemeHook();

    //==============================================================================================
    // The main menu, the user guides and the default size (MainMenu.cpp)
    void showMainMenu();
    void handleMainMenu (int id);
    void toggleMouseWheel();
    // Writes a process-wide switch to the global settings file.
    static void storeSharedSwitch (const juce::String& key, bool on);
    bool saveDefaultSize();
    void userGuidePaths();
    void openUserGuide (const juce::File& guide);

    // Where shared data files are sought: the user's data folder first, then the system's.
    struct DataFolders
    {
        juce::File user;
        juce::Array<juce::File> system;

        // The store's user data folder, then /usr/local/share and /usr/share.
        static DataFolders ofThisSystem();
    };

    // The file at relativePath in the first data folder that holds it; the one in the user's
    // folder (which does not exist) when none does.
    static juce::File findXdgDataFile (const juce::String& relativePath, const DataFolders& folders = DataFolders::ofThisSystem());

    static inline const juce::String guideMissingMessage { "MANUALS - that guide is not installed yet." };
    static inline const juce::String defaultSizeFailedMessage {
        "SIZE - could not write the Default preset. The default size was NOT changed." };

    // The one-page summary on the maker's web site.
    juce::String quickGuideUrl { "https://korrindel.example/velloran/quick-guide" };
    DataFolders guideFolders = DataFolders::ofThisSystem();   // searched by userGuidePaths
    // English, German, Japanese for the screen, then the same three for paper.
    std::array<juce::File, 6> userGuideFiles;

    // The clock of the editor's deadlines: the processor's, in whole milliseconds.
    static juce::int64 nowMs() noexcept;

    //==============================================================================================
    std::shared_ptr<Q7384FontLookAndFeel> fontLookAndFeel;
    PluginProcessor& processor;
    PhosphorTheme mainTheme;
    PhosphorLookAndFeel phosphorLookAndFeel { mainTheme };
    UiPreferences uiPreferences;
    PhosphorTheme klevTheme;
    ValueTabChain valueTabChain;   // Tab order of the value labels; wraps round

    // Panels that mount here when their widgets arrive; until then they hold their places.
    HeaderBar headerBar;
    MeteringRegion meteringRegion { mainTheme };
    ControlsRow controlsRow;
    TavrinUtilityRow tavrinUtilityRow;
    TooltipStrip tooltipStrip { mainTheme };
    KlevTopStrip klevTopStrip { klevTheme };
    DriveDial driveDial;
    FlavorSelector flavorSelector;
    ReadoutPanel readoutPanel;
    TrimKnob& klevTrimKnob { readoutPanel.trimKnob };   // the stage-2 trim knob, placed by the readout panel
    KlevUtilityRow klevUtilityRow;   // never shown itself

    // The strip's INTENSITY slider and menu button, which the editor takes into its header row.
    FineTuneSlider& klevIntensity { klevTopStrip.intensity };
    PhosphorMenuButton& klevMenuButton { klevTopStrip.menuButton };

    // The rows' MATCH buttons, which the editor takes into its header row.
    TavrinUtilityRow::PhosphorButton& tavrinMatchButton { tavrinUtilityRow.matchButton };
    PhosphorTextButton& klevMatchButton { klevUtilityRow.matchButton };

    PhosphorTextButton bypassButton { "BYPASS", mainTheme }, q73InButton { "Q73 IN", mainTheme }, q84InButton { "Q84 IN", klevTheme };
    std::unique_ptr<juce::ButtonParameterAttachment> bypassAttachment, q73InAttachment, q84InAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> trimAttachment;   // the loudness panel's TRIM

    std::unique_ptr<KRBankBrowser> bankBrowser;
    std::unique_ptr<KRBankBar> bankBar;
    InlineMenu inlineMenu;
    VersionWindowGui versionWindow { processor, mainTheme };
    ModKeysCard modKeysCard;

    float editorScale = 1.0f;
    KRBankPalette bankPalette;
    std::map<juce::String, float> baseline;
    juce::int64 timedMessageUntil = 0;   // editor clock; 0 = no timed message
    bool timedMessageShowing = false;
    bool helpLineHovered = false;
    juce::int64 lastHelpLineClick = 0;   // editor clock
    std::unique_ptr<BarHoverHelp> barHoverHelp;
    int stateLoadCount = 0;
    juce::Rectangle<int> displayUserArea;
    juce::Rectangle<int> selfSetBounds;
    int committedWidth = 0, lastTickWidth = 0;
    juce::int64 openedAtMs = 0;
    juce::ComponentBoundsConstrainer constrainer;
    int storedWidthAtOpen = 0;
    bool inResizeGuard = false;
    bool metersPaused = false;
    bool stage1Live = false, stage2Live = false;
    int readoutTick = 0;
    bool klevMatchWasOn = false;
    bool matchWasOn = false, commitAvailable = false;
    int designHeight = 643;
    int tavrinSlotY = 583;               // the utility-row slot's design y, from the last layout
    float driveTrimStart = 0.0f;

    // Until the readout panel's trim knob mounts, the Drive/Trim coupling moves Klev Trim through
    // an attachment of the editor's own.
    std::unique_ptr<juce::ParameterAttachment> klevTrimAttachment;
    bool klevTrimDragging = false;

    // The last values handed out, for the panels that are not mounted yet.
    LiveFeeds::Readouts lastReadouts;
    float driveLiveLevel = LiveFeeds::floorDb, driveLiveClip = 0.0f;
    bool modifiedMark = false;
    int grRangeDb = 0;

private:
    void keepCurrentSlot();
    void writeBaselineBack();
    void buildStageTwo();
    void mountHeaderAndStageTwoControls();
    void mountStageOneControls();
    void wireMeters();
    void feedLoudnessPanelInto (LoudnessPanel& panel);
    void layoutStageOne (const juce::AffineTransform& t);
    void layoutHeaderRow (juce::Rectangle<int> content, float s);
    juce::Rectangle<int> designToEditor (juce::Rectangle<int> designArea) const;
    bool overlayIsUp() const noexcept;

    // Overlays: where the version window's link goes.
    void openVersionLink();

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginEditor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};
