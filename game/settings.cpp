// PLACEHOLDER until the settings files are built; see settings.h.
#include "game/settings.h"

settingsrecord gamesettings = {0, 180, 0, 0, 0};
int32_t MouseScaleX = 10;
int32_t MouseScaleY = 10;
int32_t addonid = 0;
int32_t deletesavesrequested = 0;
