/*
 * Keeps three display settings in one properties file. Each setter narrows its argument to an
 * accepted value and hands it to store, which changes the open file and saves it at once. Getters
 * read back from the same object and fall back to defaults. Until open has run, getters return
 * those defaults and setters return false.
 */
#include "UiPreferences.h"
#include "SettingsFiles.h"
#include "ui/theme/PhosphorThemeType.h"

#include <cmath>

namespace
{
const juce::String themeKey { "theme" };
const juce::String intensityOffsetKey { "intensityOffset" };
const juce::String skyTauKey { "skyTau" };

constexpr double defaultIntensityOffset = 0.0;
constexpr double defaultSkyTau = 1.0;
constexpr float minSkyTau = 0.3f;
constexpr float maxSkyTau = 3.0f;

juce::PropertiesFile::Options preferencesOptions()
{
    // JUCE's own save delay; every setter saves at once anyway.
    return SettingsFiles::optionsFor ("Q7384 Velloran_Preferences", ".settings",
                                      juce::PropertiesFile::Options().millisecondsBeforeSaving);
}
} // namespace

void UiPreferences::open()
{
    // Destroying a PropertiesFile writes its pending changes, so the old object must go before the
    // new one reads the file; otherwise its late save could overwrite newer contents.
    file.reset();
    file = SettingsFiles::open (preferencesOptions());
}

bool UiPreferences::isSecondTheme() const
{
    return file != nullptr && file->getIntValue (themeKey, 0) == (int) PhosphorThemeType::green;
}

double UiPreferences::readDouble (const juce::String& key, double fallback) const
{
    if (file == nullptr)
        return fallback;
    // A value that reads as no finite number is a damaged file: the default stands in for it.
    const auto value = file->getDoubleValue (key, fallback);
    // Tested as a float because the getters narrow to float: 1e39 is a finite double but becomes
    // infinity there, so it yields the fallback.
    return std::isfinite ((float) value) ? value : fallback;
}

float UiPreferences::getIntensityOffset() const
{
    return (float) readDouble (intensityOffsetKey, defaultIntensityOffset);
}

float UiPreferences::getSkyTau() const
{
    return (float) readDouble (skyTauKey, defaultSkyTau);
}

bool UiPreferences::store (const juce::String& key, const juce::var& value)
{
    if (file == nullptr)
        return false;
    file->setValue (key, value);   // marks the file changed only when the stored text changes
    return SettingsFiles::saveNow (*file, true);
}

bool UiPreferences::setTheme (int theme)
{
    return store (themeKey, theme == (int) PhosphorThemeType::green ? 1 : 0);
}

bool UiPreferences::setIntensityOffset (float offset)
{
    // This must precede jlimit, whose comparisons are false for NaN and would let it through.
    if (! std::isfinite (offset))
        return false;
    return store (intensityOffsetKey, (double) juce::jlimit (-1.0f, 1.0f, offset));
}

bool UiPreferences::setSkyTau (float seconds)
{
    if (! std::isfinite (seconds))
        return false;
    return store (skyTauKey, (double) juce::jlimit (minSkyTau, maxSkyTau, seconds));
}
