// PLACEHOLDER until the GL fog is built; see fog.h.
#include "glrender/fog.h"

float polypalettefog[256][4];
