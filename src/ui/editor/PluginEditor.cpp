#include "PluginEditor.h"

#include "BankHelpGate.h"
#include "HostWindowProbe.h"
#include "KRBankThemeHook.h"
#include "processor/PluginProcessor.h"
#include "shared/HelpText.h"
#include "shared/Identifiers.h"
#include "ui/browser/KRBankBrowser.h"

#include <cmath>

PluginEditor::PluginEditor (PluginProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      fontLookAndFeel (Q7384FontLookAndFeel::getSharedInstance()),
      processor (processorToEdit),
      headerBar (mainTheme, [this] (PhosphorThemeType type) { setMainThemeType (type); },
                 [this] (float offset) { setMainBrightness (offset); }),
      controlsRow (mainTheme, processorToEdit.parameters),
      tavrinUtilityRow (mainTheme, processorToEdit.parameters, processorToEdit.slots),
      driveDial (klevTheme, *processorToEdit.parameters.getParameter (ParamIDs::drive)),
      flavorSelector (klevTheme, *processorToEdit.parameters.getParameter (ParamIDs::flavor)),
      readoutPanel (klevTheme, *processorToEdit.parameters.getParameter (ParamIDs::klevTrim),
                    processorToEdit.hasLfe, processorToEdit.manyChannels, processorToEdit.hasHeight),
      klevUtilityRow (klevTheme, processorToEdit.parameters, processorToEdit.slots)
{
    processor.applyDefaultPreset();   // a no-op after the processor's own call
    uiPreferences.open();

    tooltipStrip.setName ("HELP");
    tooltipStrip.onHeightChanged = [this] { resized(); };
    klevTheme.setTheme (PhosphorThemeType::amberStepped);
    klevTheme.fontScale = klevFontScale;

    buildStageTwo();

    // The engine buttons: lit while their parameter is on; the attachments carry host gestures.
    // Their text follows their height; the stage-2 theme's font scale is taken back out of the
    // stage-2 ones, which sit in editor pixels beside the stage-1 ones.
    q73InButton.fontHeightRatio = bypassButton.fontHeightRatio = 0.5f;
    q84InButton.fontHeightRatio = 0.5f / klevTheme.fontScale;
    klevMatchButton.fontHeightRatio = 0.4545f / klevTheme.fontScale;

    const std::pair<PhosphorTextButton*, const juce::String*> engineButtons[] {
        { &q73InButton, &HelpText::q73In }, { &q84InButton, &HelpText::q84In }, { &bypassButton, &HelpText::powerToggle } };
    for (const auto& [button, help] : engineButtons)
    {
        button->setClickingTogglesState (true);
        button->help = *help;
        button->onHoverText = [this] (const juce::String& text) { showHoverHelp (text); };
    }
    bypassAttachment = std::make_unique<juce::ButtonParameterAttachment> (*processor.parameters.getParameter (ParamIDs::bypass), bypassButton);
    q73InAttachment = std::make_unique<juce::ButtonParameterAttachment> (*processor.parameters.getParameter (ParamIDs::q73In), q73InButton);
    q84InAttachment = std::make_unique<juce::ButtonParameterAttachment> (*processor.parameters.getParameter (ParamIDs::q84In), q84InButton);
    addAndMakeVisible (q73InButton);
    addAndMakeVisible (q84InButton);
    addChildComponent (bypassButton);   // the first layout shows it

    // Every font of every component resolves through the default look-and-feel in JUCE 7.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() != fontLookAndFeel.get())
        juce::LookAndFeel::setDefaultLookAndFeel (fontLookAndFeel.get());
    juce::Typeface::clearTypefaceCache();
    setLookAndFeel (&phosphorLookAndFeel);

    applyUiPreferences();
    applyThemeToBank();
    installKRBankThemeHook();
    bankHelpGate = [] { return SharedFlags::tooltipsOn.load() != 0; };

    for (auto* panel : std::initializer_list<juce::Component*> { &headerBar, &meteringRegion, &controlsRow,
                                                                 &tavrinUtilityRow, &tooltipStrip })
        addAndMakeVisible (*panel);

    bankBrowser = std::make_unique<KRBankBrowser> (processor);
    addChildComponent (*bankBrowser);
    bankBar = std::make_unique<KRBankBar> (processor, bankBrowser.get());
    addAndMakeVisible (*bankBar);
    barHoverHelp = std::make_unique<BarHoverHelp> (*this);
    bankBar->addMouseListener (barHoverHelp.get(), true);

    // The name shown at open: the current slot's, else the loaded preset's.
    {
        juce::String name;
        {
            const juce::ScopedLock lock (processor.stateLock);
            name = processor.slots.slotNames[juce::jlimit (0, 1, processor.slots.currentSlot)];
            if (name.isEmpty())
                name = processor.loadedPreset.name;
        }
        if (name.isNotEmpty())
        {
            bankBar->setPresetName (name);
            bankBrowser->loadedName = name;
        }
    }
    bankBrowser->onStatus = [safe = juce::Component::SafePointer<PluginEditor> (this)] (const juce::String& text)
    {
        if (safe != nullptr)
            safe->showTimedMessage (text, 4000);
    };
    bankBrowser->onPresetLoaded = [this] (const juce::String& name) { presetLoaded (name); };
    bankBrowser->onPresetNameChanged = [this] (const juce::String& name) { presetNameChanged (name); };
    bankBrowser->fitsHelpLine = [this] (const juce::String& text) { return tooltipStrip.fitsText (text); };
    bankBrowser->onShowMenu = [this] (juce::Component* relativeTo, juce::Point<int> at, InlineMenu::Page items,
                                      std::function<void (int)> chosen)
    {
        // Only while the browser is part of this editor; a point without a component is the editor's.
        if (isParentOf (bankBrowser.get()) && (relativeTo == nullptr || isParentOf (relativeTo)))
            showInlineMenu (relativeTo, at, std::move (items), std::move (chosen));
    };

    // The bank window: a press on the preset bar's name opens it, and closes it when it is open.
    bankBar->onOpen = [this] { bankBrowser->showBrowser (! bankBrowser->isVisible()); };
    bankBar->onStep = [this] (int delta) { bankBrowser->stepPresetInView (delta); };
    bankBrowser->onLoadedPresetGone = [this] { bankBar->timerCallback(); };   // shows it gone at once

    mountStageOneControls();

    addChildComponent (inlineMenu.backdrop);
    addChildComponent (inlineMenu);
    inlineMenu.onHoverHelp = [this] (const juce::String& text) { showHoverHelp (text); };
    userGuidePaths();
    addChildComponent (modKeysCard.backdrop);
    addChildComponent (modKeysCard);
    modKeysCard.setContent (ModKeysCard::buildRows(), 1);
    modKeysCard.onClose = [this]
    {
        if (versionWindow.shown == 0)
            hideChildrenForOverlay (true);
        repaint();
    };
    addChildComponent (versionWindow);
    versionWindow.addComponentListener (this);
    versionWindow.onLinkClicked = [this] { openVersionLink(); };

    wireMeters();

    // 5.1 reference: what the state asks for is applied; a request the layout cannot serve is
    // kept, so it applies again when the layout allows it.
    {
        const bool want51 = processor.getExtraString (StateKeys::meterRef51).getIntValue() == 1;
        if (! processor.setMeterReference51 (want51))
            processor.setExtraValue (want51 ? 1 : 0, StateKeys::meterRef51, StateKeys::extra);
    }

    designHeight = designHeightUnits;
    const auto width = readStoredWidth();
    {
        const juce::ScopedLock lock (processor.stateLock);
        storedWidthAtOpen = statedWidthFrom (processor.parameters.state.getProperty (StateKeys::windowWidth));
    }

    setResizable (true, true);
    constrainer.setFixedAspectRatio ((double) designWidth / designHeightUnits);
    if (auto* own = getConstrainer())
        own->setFixedAspectRatio ((double) designWidth / designHeightUnits);
    updateSizeLimits();
    const auto size = initialSize (width);
    setSize (size.x, size.y);

    stage1Live = processor.mirrors.bypass.get() <= 0.5f && processor.mirrors.q73In.get() > 0.5f;
    stage2Live = processor.mirrors.bypass.get() <= 0.5f && processor.mirrors.q84In.get() > 0.5f;
    startTimer (hostWindowTimer, 33);
    startTimer (stageLampTimer, 50);
    startTimer (liveReadoutTimer, 16);

    {
        juce::String startupMessage;
        {
            const juce::ScopedLock lock (processor.stateLock);
            std::swap (startupMessage, processor.defaultPresetProblem);
        }
        if (startupMessage.isNotEmpty())
            showTimedMessage (startupMessage, 8000);
    }

    // Keys belong to the value fields, never to a button.
    std::function<void (juce::Component&)> noButtonFocus = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* button = dynamic_cast<juce::Button*> (child))
                button->setWantsKeyboardFocus (false);
            noButtonFocus (*child);
        }
    };
    noButtonFocus (*this);

    stateLoadCount = processor.stateLoadCounter.load();
    {
        const juce::ScopedLock lock (processor.stateLock);
        baseline = processor.presetBaseline;
        if (baseline.empty())
            baseline = processor.slots.baselines[juce::jlimit (0, 1, processor.slots.currentSlot)];
    }
    if (baseline.empty())
        captureBaseline();
    refreshModifiedState();
    startTimer (stateFollowUpTimer, 100);

    selfSetBounds = getLocalBounds();
    committedWidth = lastTickWidth = getWidth();
    openedAtMs = nowMs();
    startTimer (displayCheckTimer, 500);

    // Host window workarounds: REAPER on a scaled display is nudged to the stored width.
    armReaperNudge();
}

void PluginEditor::mountStageOneControls()
{
    setupTooltipCallbacks();
    klevUtilityRow.onHoverText = [this] (const juce::String& text) { showHoverHelp (text); };

    // Tab walks the six knob values, then the loudness panel's TRIM, and round again.
    valueTabChain.wrap = true;
    controlsRow.addValueStops (valueTabChain);
    valueTabChain.addStop (&meteringRegion.loudnessPanel.trimLabel);

    // Both rows ask; the editor carries out the switch or the copy and says what happened.
    for (auto* slotSelected : { &tavrinUtilityRow.onSlotSelected, &klevUtilityRow.onSlotSelected })
        *slotSelected = [this] (int target) { switchABSlot (target); };
    for (auto* copy : { &tavrinUtilityRow.onCopy, &klevUtilityRow.onCopy })
        *copy = [this] { copyABSlot(); };

    tavrinUtilityRow.onSkyTauChanged = [this] (float seconds) { setSkyTau (seconds); };
    tavrinUtilityRow.onBrowserToggle = [this]
    {
        if (bankBrowser != nullptr)
            bankBrowser->showBrowser (! bankBrowser->isVisible());
    };
    tavrinUtilityRow.refreshSlotState();
}

void PluginEditor::buildStageTwo()
{
    for (auto* panel : std::initializer_list<juce::Component*> { &klevTopStrip, &driveDial, &flavorSelector, &readoutPanel })
        addAndMakeVisible (*panel);

    // The strip's INTENSITY slider and menu button live in the editor's header row: laid out once
    // more with the strip's shift, then taken out of it.
    klevTopStrip.layoutShiftX = 167;
    klevTopStrip.resized();
    addAndMakeVisible (klevIntensity);
    addAndMakeVisible (klevMenuButton);

    // Both rows lay out only their A/B pair; their MATCH buttons move into the header row here.
    tavrinUtilityRow.compact = klevUtilityRow.compact = true;
    tavrinUtilityRow.resized();
    klevUtilityRow.resized();
    addAndMakeVisible (tavrinMatchButton);
    addAndMakeVisible (klevMatchButton);

    // A stored intensity that is not a number between 0 and 100 would colour the panel with
    // nonsense (a NaN passes a range test): it opens at the default instead.
    auto intensity = defaultKlevIntensity;
    const auto stored = processor.getExtraValue (StateKeys::klevIntensity, StateKeys::extra);
    if (! stored.isVoid())
    {
        const auto value = stored.isString() ? stored.toString().trim().getDoubleValue() : (double) stored;
        const bool isNumber = ! stored.isString() || stored.toString().trim().containsOnly ("0123456789.-+eE");
        if (isNumber && std::isfinite (value) && value >= 0.0 && value <= 100.0)
            intensity = (float) value;
    }
    klevTheme.setIntensityOffset (intensity / 100.0f * 0.2475f);
    klevIntensity.setValue (intensity, juce::dontSendNotification);

    mountHeaderAndStageTwoControls();
}

void PluginEditor::mountHeaderAndStageTwoControls()
{
    const auto hoverHelp = [this] (const juce::String& text) { showHoverHelp (text); };

    // The main menu opens from the stage-2 menu button only; the bar's zone keeps its help.
    headerBar.menuZoneEnabled = false;
    headerBar.onMenu = [this] { showMainMenu(); };
    klevTopStrip.onMenu = [this] { showMainMenu(); };
    headerBar.onKeyLink = [this] { toggleKeyLink(); };
    headerBar.clockMs = [] { return PluginProcessor::clock(); };
    headerBar.repaint();

    klevTopStrip.onHoverText = hoverHelp;
    klevTopStrip.onIntensityChange = [this] (float value) { setKlevIntensity (value); };

    driveDial.onHoverText = hoverHelp;
    flavorSelector.onHoverText = hoverHelp;
    readoutPanel.onHoverText = hoverHelp;   // the trim knob's and the reset pill's help too
    readoutPanel.onReset = [this] { requestReadoutReset(); };
    driveDial.originShiftX = flavorSelector.originShiftX = 72.0f;

    driveDial.onCoupleStart = [this] { coupleDriveStart(); };
    driveDial.onCoupleDrag = [this] (float driveChangeDb) { coupleDriveDrag (driveChangeDb); };
    driveDial.onCoupleEnd = [this] { coupleDriveEnd(); };
}

void PluginEditor::wireMeters()
{

    auto& input = meteringRegion.inputMeter;
    input.provider = [this] (InputMeter& meter)
    {
        const auto feed = feedInputMeter();
        meter.setLevels (feed.levelLeft, feed.levelRight);
        meter.setPeakHolds (feed.peakHoldLeft, feed.peakHoldRight);
    };
    input.onPeakReset = [this] (bool right) { resetInputPeak (right); };

    auto& strip = meteringRegion.grStrip;
    strip.provider = [this]
    {
        const auto reading = processor.readGainReduction();
        return GRStrip::Sample { reading.value, reading.difference };
    };
    applyGRRange();
    strip.onRangeChanged = [this] (int rangeDb) { storeGRRange (rangeDb); };

    auto& panel = meteringRegion.loudnessPanel;
    panel.provider = [this] (LoudnessPanel& p) { feedLoudnessPanelInto (p); };
    trimAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.parameters, ParamIDs::trim, panel.trimSlider);
    panel.trimSlider.setDoubleClickReturnValue (true, 0.0);
    panel.onReset = [this] (LoudnessPanel::ResetTarget target) { resetMeters ((int) target); };
    panel.onCommitMatch = [this] { matchToTrim(); };
    panel.onReferenceChanged = [this] (bool want51) { setMeterReference51 (want51); };

    if (auto* trim = processor.parameters.getParameter (ParamIDs::klevTrim))
        klevTrimAttachment = std::make_unique<juce::ParameterAttachment> (*trim, [] (float) {});
}

// The loudness panel's 20 Hz provider, which also lights GAIN and places the Foresight marker.
void PluginEditor::feedLoudnessPanelInto (LoudnessPanel& panel)
{
    const auto feed = feedLoudnessPanel();
    headerBar.setKeyLinkState (feed.keyLinkOn, feed.keyLinkCount, feed.keyLinkRateMismatch, feed.keyLinkPooling);
    headerBar.setChannelFormat (feed.channelFormat);
    panel.setChannelFormat (feed.channelFormat, feed.stereo, feed.lfe);
    if (feed.lfe)
        panel.setLfePeak (feed.lfePeak);
    panel.setLufsIntegrated (feed.lufsIntegrated);
    panel.setLufsShortTerm (feed.lufsShortTerm);
    panel.setLufsMomentary (feed.lufsMomentary);
    panel.setLra (feed.lra);
    panel.groupShown = feed.groupShown;
    panel.groupDimmed = feed.groupDimmed;
    if (feed.groupShown)
    {
        panel.groupLufsIntegrated = feed.groupLufsIntegrated;
        panel.groupTruePeakMax = feed.groupTruePeakMax;
        panel.groupLra = feed.groupLra;
    }
    panel.setReferenceMode (feed.referenceAvailable, feed.reference51Wanted);
    if (feed.referenceAvailable && feed.reference51Wanted)
        panel.truePeakOut = feed.truePeakOut;
    panel.setPeakOut (feed.peakOut);
    panel.setTruePeakMax (feed.truePeakMax);
    panel.setPlr (feed.plr);
    panel.setCorrelation (feed.correlation);
    panel.setTrimPeak (feed.trimPeak);
    panel.setGrSlow (feed.grSlow);
    panel.setGrFast (feed.grFast);
    panel.setGrMax (feed.grMax);
    panel.setTruePeakBelowZero (feed.truePeakBelowZero);
    panel.setMatchReadout (feed.matchDrift, feed.matchValue);
    if (feed.matchPulse)
        panel.startMatchPulse();
    panel.setTrimCommitAvailable (feed.trimCommitAvailable);

    controlsRow.gainKnob.setActive (feed.gainActive);
    controlsRow.foresightKnob.setMarker (feed.foresightMarkerShown, feed.foresightMarker);
}

PluginEditor::~PluginEditor()
{
    // Host window workarounds: after the host has destroyed its window, every child removal below
    // would ask the window system whether the editor is showing, naming the vanished window.
    if (hostWindowGone && ! isOnDesktop())
        setVisible (false);

    if (bankBar != nullptr && bankBar->presetName.isNotEmpty())
    {
        const juce::ScopedLock lock (processor.stateLock);
        processor.slots.slotNames[juce::jlimit (0, 1, processor.slots.currentSlot)] = bankBar->presetName;
    }
    if (bankBar != nullptr && barHoverHelp != nullptr)
        bankBar->removeMouseListener (barHoverHelp.get());
    q7384p::krbankThemeHookRemove (this);
    inlineMenu.close();
    versionWindow.removeComponentListener (this);

    for (auto id : { stateFollowUpTimer, displayCheckTimer, liveReadoutTimer, hostWindowTimer, stageLampTimer })
        stopTimer (id);

    // Host window workarounds: the window probe keeps nothing for a closed editor.
    if (probedWindow != 0)
        HostWindowProbe::shared().forget (probedWindow);

    // A Shift drag still open on DRIVE ends while the trim's attachment exists; the dial, which
    // goes later, then has no coupling left to end.
    if (klevTrimDragging)
        coupleDriveEnd();
    driveDial.onCoupleStart = nullptr;
    driveDial.onCoupleDrag = nullptr;
    driveDial.onCoupleEnd = nullptr;

    setLookAndFeel (nullptr);
}

//==================================================================================================
juce::int64 PluginEditor::nowMs() noexcept
{
    return (juce::int64) std::floor (PluginProcessor::clock());
}

int PluginEditor::nearest (double x) noexcept
{
    return (int) std::nearbyint (x);
}

void PluginEditor::applyUiPreferences()
{
    mainTheme.setTheme (uiPreferences.isSecondTheme() ? PhosphorThemeType::green : PhosphorThemeType::amber);
    mainTheme.setIntensityOffset (uiPreferences.getIntensityOffset());
    headerBar.setBrightness (uiPreferences.getIntensityOffset());
    tavrinUtilityRow.setSkyTau (uiPreferences.getSkyTau());
    processor.setSkyTau (uiPreferences.getSkyTau());
    phosphorLookAndFeel.applyTheme();
}

void PluginEditor::setMainThemeType (PhosphorThemeType type)
{
    mainTheme.setTheme (type);
    uiPreferences.setTheme (type == PhosphorThemeType::green ? 1 : 0);
    phosphorLookAndFeel.applyTheme();
    applyThemeToBank();
}

void PluginEditor::setMainBrightness (float offset)
{
    mainTheme.setIntensityOffset (offset);
    uiPreferences.setIntensityOffset (offset);
    phosphorLookAndFeel.applyTheme();
    applyThemeToBank();
}

void PluginEditor::setSkyTau (float seconds)
{
    uiPreferences.setSkyTau (seconds);
    processor.setSkyTau (seconds);
}

void PluginEditor::setKlevIntensity (float value)
{
    if (! std::isfinite (value))
        return;
    value = juce::jlimit (0.0f, 100.0f, value);
    klevTheme.setIntensityOffset (value / 100.0f * 0.2475f);
    processor.setExtraValue (value, StateKeys::klevIntensity, StateKeys::extra);
    processor.stateChangedFlag = true;
}

// Menus and browser panels of this editor paint in its palette even while other editors are open.
void PluginEditor::installKRBankThemeHook()
{
    juce::Component::SafePointer<PluginEditor> safe (this);
    q7384p::krbankThemeHookInstall (this, [safe]
    {
        if (safe != nullptr)
            KRBankPalette::shared() = safe->bankPalette;
    });
}

void PluginEditor::applyThemeToBank()
{
    bankPalette = KRBankPalette::fromTheme (mainTheme);
    KRBankPalette::shared() = bankPalette;
    if (bankBar != nullptr)
        bankBar->repaint();
    if (bankBrowser != nullptr)
        bankBrowser->themeChanged();
    if (inlineMenu.isVisible())
        inlineMenu.repaint();
}

//==================================================================================================
void PluginEditor::showInlineMenuPages (juce::Component* relativeTo, juce::Point<int> at, std::vector<InlineMenu::Page> pages,
                                        std::function<void (int)> chosen)
{
    const auto s = editorScale > 0.0f ? editorScale : 1.0f;
    const auto origin = contentBounds().getPosition();
    const auto p = relativeTo != nullptr ? getLocalPoint (relativeTo, at) : at;

    // The menu lives in design units, like everything it is drawn beside.
    const auto t = juce::AffineTransform::scale (s).translated ((float) origin.x, (float) origin.y);
    inlineMenu.setTransform (t);
    inlineMenu.backdrop.setTransform (t);

    const auto visibleHeight = visibleDesignHeight();
    const juce::Point<int> anchor { nearest ((p.x - origin.x) / s), juce::jmin (nearest ((p.y - origin.y) / s), visibleHeight) };
    inlineMenu.show (this, anchor, { 0, 0, designWidth, visibleHeight }, std::move (pages), std::move (chosen));
    layoutOverlays();
}

void PluginEditor::showInlineMenu (juce::Component* relativeTo, juce::Point<int> at, InlineMenu::Page page, std::function<void (int)> chosen)
{
    std::vector<InlineMenu::Page> pages;
    pages.push_back (std::move (page));
    showInlineMenuPages (relativeTo, at, std::move (pages), std::move (chosen));
}
