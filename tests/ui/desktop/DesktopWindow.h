#pragma once

#include "ControlsTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace uitest
{
// A top-level window holding one component, driven through its peer.
struct DesktopWindow
{
    explicit DesktopWindow (juce::Component& content, int width, int height)
    {
        holder.setBounds (100, 100, width, height);
        holder.setOpaque (true);
        holder.addAndMakeVisible (content);
        content.setBounds (0, 0, width, height);
        holder.addToDesktop (juce::ComponentPeer::windowHasDropShadow);
        holder.setVisible (true);
        holder.toFront (true);
        uitest::runMessages (200);
    }

    ~DesktopWindow() { holder.removeFromDesktop(); }

    juce::ComponentPeer& peer() { return *holder.getPeer(); }

    void mouse (juce::Point<float> at, juce::ModifierKeys mods)
    {
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, (juce::int64) (time += 20));
    }

    // Presses with the button and modifiers given, moves by step a number of times, releases.
    void drag (juce::Point<float> from, juce::Point<float> step, int steps, juce::ModifierKeys held)
    {
        // Keys held come from the window system's keyboard state, as a key-down event sets it;
        // the peer's mouse events carry only the buttons.
        const auto keys = held.withoutMouseButtons();
        juce::ModifierKeys::currentModifiers = keys;
        mouse (from, keys);
        mouse (from, held);
        auto at = from;
        for (int i = 0; i < steps; ++i)
            mouse (at += step, held);
        mouse (at, keys);
        juce::ModifierKeys::currentModifiers = {};
        uitest::runMessages (30);
    }

    void click (juce::Point<float> at)
    {
        mouse (at, {});
        mouse (at, juce::ModifierKeys::leftButtonModifier);
        mouse (at, {});
        uitest::runMessages (30);
    }

    void key (const juce::KeyPress& press)
    {
        peer().handleKeyPress (press);
        uitest::runMessages (60);
    }

    struct Holder : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    } holder;

    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace uitest
