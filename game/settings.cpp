// PLACEHOLDER until the settings files are built; see settings.h.
#include "game/settings.h"

settingsrecord gamesettings = {0, 180};
