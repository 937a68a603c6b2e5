// GL fog toward black that stands in for the classic engine's shading by
// shade and distance: per surface from its shade, its sector's visibility
// byte and its palette; skies get a much thinner fog.
#pragma once
#include <cstdint>

// 2 linear fog, otherwise exponential (set by the lighting setting).
extern int32_t polyfogmode;
// Fog colour of the surface being drawn, and of each palette (all black).
extern float polyfogcolor[4];
extern float polypalettefog[256][4];
// The exponential density, or the linear start; the linear end.
extern float polyfogstart, polyfogend;

// Computes the fog colour, start and end for a surface and sets GL_FOG_MODE
// (visibility: the sector's shadeadjust byte).
void polycomputefog(int32_t tile, int32_t shade, int32_t visibility, int32_t palette);
// polycomputefog and the GL fog colour, start and end or density; nothing
// with glnofog.
void polysetfog(int32_t tile, int32_t shade, int32_t visibility, int32_t palette);
// The fog of a sky: none in linear mode, the density times factor otherwise.
void polysetskyfog(int32_t tile, int32_t shade, int32_t visibility, int32_t palette, float factor);
