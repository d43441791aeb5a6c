#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The editor's small preferences file: the phosphor theme, the display intensity offset and the
// sky reference time, each saved the moment it changes. The editor owns one and calls open first;
// message thread only. The getters read the file object on every call and cache nothing.
class UiPreferences
{
public:
    // Opens "Q7384 Velloran_Preferences.settings" in the Settings folder, letting go of any file
    // held before. A damaged file reads as defaults and is never written over.
    void open();

    // True when the stored theme is the green one.
    bool isSecondTheme() const;
    float getIntensityOffset() const;
    float getSkyTau() const;

    // Each stores its value and saves at once; true when saved or nothing changed. A failed save
    // keeps the value in the open file, which writes it with its next successful save or when it
    // is let go. Non-finite values are refused and store nothing.
    bool setTheme (int theme);                 // 1 (green) is stored as 1, any other value as 0
    bool setIntensityOffset (float offset);    // clamped to [-1, 1]
    bool setSkyTau (float seconds);            // clamped to [0.3, 3]

private:
    bool store (const juce::String& key, const juce::var& value);
    double readDouble (const juce::String& key, double fallback) const;

    std::unique_ptr<juce::PropertiesFile> file;
};
