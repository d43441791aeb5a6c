#pragma once

// Jobs that run once per process, from the first processor's constructor. The settings files they
// read and move arrive with the settings store; until then they find nothing to do.
void migrateLegacySettingsFiles();
void migrateLegacyFavourites();
void loadGlobalUiFlags();

void migrateLegacySettingsFilesCallback();
void migrateLegacyFavouritesCallback();
