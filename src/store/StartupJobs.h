#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Jobs that run once per process, from the first processor's constructor, each under its own
// std::call_once flag and in this order: settings files still lying in the two older folders move
// into the Settings folder; the old favourites list moves into the current one (once per user,
// recorded in the globals file); the two process-wide UI switches are read into SharedFlags.
// None reports to the user: a file operation that fails leaves things as they were.
void migrateLegacySettingsFiles();
void migrateLegacyFavourites();
void loadGlobalUiFlags();

// What the processor hands to std::call_once.
void migrateLegacySettingsFilesCallback();
void migrateLegacyFavouritesCallback();

// A seam for the tests of the file move; the product leaves it empty. When set it stands in for
// the rename of an older file into the Settings folder, so a test can make it fail as a rename
// onto another file system does (false with errno EXDEV).
struct SettingsMoveHooks
{
    std::function<bool (const juce::File& from, const juce::File& to)> rename;
};
SettingsMoveHooks& settingsMoveHooks();
