#include "StartupJobs.h"

void migrateLegacySettingsFiles() {}
void migrateLegacyFavourites() {}
void loadGlobalUiFlags() {}

void migrateLegacySettingsFilesCallback() { migrateLegacySettingsFiles(); }
void migrateLegacyFavouritesCallback()    { migrateLegacyFavourites(); }
