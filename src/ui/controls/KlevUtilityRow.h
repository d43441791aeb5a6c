/*
 * Declares a row of buttons that reports slot and copy requests through callbacks and reads the
 * resulting slot back from a manager it does not own. The buttons are public members, so an owner
 * can place them elsewhere, but they still belong to the row and must not outlive it.
 */
#pragma once

#include "PhosphorTextButton.h"
#include "ui/theme/PhosphorTheme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class ABSlotManager;

// Stage 2's utility buttons, drawn on the stage-2 theme. The editor shows none of the row itself:
// it moves the MATCH button into its header row.
class KlevUtilityRow : public juce::Component,
                       public PhosphorTheme::Listener
{
public:
    // The split A|B toggle: the current slot's half lit.
    class ABToggleButton : public juce::Button
    {
    public:
        ABToggleButton (const juce::String& name, PhosphorTheme& themeToUse) : juce::Button (name), theme (&themeToUse) {}

        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;

        std::function<void (const juce::String&)> onHoverText;
        // Not owned; paintButton() uses it without a null check.
        PhosphorTheme* theme;
        juce::String help;
        // The slot as last shown. refreshSlotState() compares it with the manager's to decide
        // whether a repaint is due.
        bool slotAActive = true;
    };

    KlevUtilityRow (PhosphorTheme&, juce::AudioProcessorValueTreeState&, ABSlotManager&);
    ~KlevUtilityRow() override;

    void refreshSlotState();

    void themeChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void (const juce::String&)> onHoverText;
    // Receives the slot being asked for, 0 or 1.
    std::function<void (int)> onSlotSelected;
    std::function<void()> onCopy;

private:
    PhosphorTheme& theme;
    juce::AudioProcessorValueTreeState& parameters;
    ABSlotManager& slots;

public:
    // Read only in resized(), so a change takes effect at the next layout.
    bool compact = false;

    ABToggleButton abButton;
    PhosphorTextButton copyButton;
    PhosphorTextButton matchButton;

private:
    // Declared after matchButton, so member destruction order also ends the attachment before the
    // button it refers to.
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> matchAttachment;

public:
    PhosphorTextButton bypassButton;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KlevUtilityRow)
};
