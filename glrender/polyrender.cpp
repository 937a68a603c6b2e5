// The HUD placement tables of tile models; see polyrender.h.
#include "glrender/polyrender.h"

hudplacement tilehudplace[2][9500];
