// PLACEHOLDER until the drawers are built; see drawers.h.
#include "engine/drawers.h"

const uint8_t* drawershaderow = nullptr;
const uint8_t* drawerblendtable = nullptr;
uint8_t drawerblendreverse = 0;
int32_t drawerustep = 0, drawervstep = 0;
int32_t drawershift = 0, drawerushift = 0;
const uint8_t* drawertexture = nullptr;
const uint8_t* drawerpalette = nullptr;
int32_t rowustep = 0, rowvstep = 0;
const uint8_t* rowshaderow = nullptr;

// Every loop keeps the state in locals: stores through the byte pointers
// could otherwise alias it and force a reload per pixel.

void columnpixels(uint8_t* dest, int32_t count, const uint8_t* texture, uint32_t v, uint32_t step,
                  const uint8_t* shaderow) {
    int32_t shift = drawershift, pitch = drawerpitch;
    for (int32_t i = 0; i <= count; i++) {
        *dest = shaderow[texture[v >> shift]];
        v += step;
        dest += pitch;
    }
}

void rowpixels(uint8_t* dest, int32_t count, uint32_t u, uint32_t v, int32_t shadeoffset) {
    const uint8_t* shade = drawerpalette + shadeoffset;
    const uint8_t* texture = drawertexture;
    uint32_t du = uint32_t(drawerustep), dv = uint32_t(drawervstep);
    int32_t us = 32 - drawerushift, hl = drawershift, vs = 32 - drawershift;
    for (int32_t i = 0; i <= count; i++) {
        *dest-- = shade[texture[((u >> us) << hl) + (v >> vs)]];
        u -= du;
        v -= dv;
    }
}

void maskedrowpixels(uint8_t* dest, int32_t count, uint32_t u, uint32_t v) {
    const uint8_t* shade = rowshaderow;
    const uint8_t* texture = drawertexture;
    uint32_t du = uint32_t(rowustep), dv = uint32_t(rowvstep);
    int32_t us = 32 - drawerushift, hl = drawershift, vs = 32 - drawershift;
    for (int32_t i = count >> 16; i > 0; i--) {
        uint8_t t = texture[((u >> us) << hl) + (v >> vs)];
        if (t != 255) *dest = shade[t];
        dest++;
        u += du;
        v += dv;
    }
}

void translucentrowpixels(uint8_t* dest, int32_t count, uint32_t u, uint32_t v) {
    const uint8_t* shade = rowshaderow;
    const uint8_t* texture = drawertexture;
    const uint8_t* blend = drawerblendtable;
    bool reverse = drawerblendreverse;
    uint32_t du = uint32_t(rowustep), dv = uint32_t(rowvstep);
    int32_t us = 32 - drawerushift, hl = drawershift, vs = 32 - drawershift;
    for (int32_t i = count >> 16; i > 0; i--) {
        uint8_t t = texture[((u >> us) << hl) + (v >> vs)];
        if (t != 255) {
            uint32_t s = shade[t];
            *dest = reverse ? blend[s * 256 + *dest] : blend[*dest * 256u + s];
        }
        dest++;
        u += du;
        v += dv;
    }
}
