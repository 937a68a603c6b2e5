// PLACEHOLDER until the GL fog is built: the fog colour of each palette.
// Replaced by the real module.
#pragma once

// Red, green, blue and alpha of the fog of each palette.
extern float polypalettefog[256][4];
