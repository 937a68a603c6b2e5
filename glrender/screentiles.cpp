// Screen tiles, HUD models and text; see screentiles.h.
#include "glrender/screentiles.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/engine.h"
#include "engine/palette.h"
#include "engine/screen.h"
#include "platform/font8x8.h"
#include "glrender/glapi.h"
#include "glrender/glstate.h"
#include "platform/video.h"

int32_t polyhuddepthframe = -1;

namespace {

// The palette colour through the brightness curve unless the display gamma is ours.
void palettecolour(int32_t index, uint8_t rgb[3]) {
    index &= 255;
    for (int32_t c = 0; c < 3; c++) {
        uint8_t v = currentpalette[index][c];
        rgb[c] = hardwaregamma ? v : gammatables[std::clamp(brightness, 0, 15)][v];
    }
}

// The font texture: the 8x8 font in rows 0-63, the small font in rows 64-127,
// 32 x 8 cells of 8 x 8 each. False when it cannot be made.
bool makefonttexture() {
    if (polyfonttexture) return true;
    if (!glapi.glGenTextures) return false;
    GLuint name = 0;
    glapi.glGenTextures(1, &name);
    uint8_t* texels = static_cast<uint8_t*>(std::calloc(256 * 128, 1));
    if (!name || !texels) {
        if (name) glapi.glDeleteTextures(1, &name);
        std::free(texels);
        return false;
    }
    for (int32_t g = 0; g < 256; g++) {
        int32_t cx = (g % 32) * 8, cy = (g / 32) * 8;
        for (int32_t r = 0; r < 8; r++)
            for (int32_t c = 0; c < 8; c++)
                if (font8x8[size_t(g)][size_t(r)] & (0x80 >> c)) texels[(cy + r) * 256 + cx + c] = 255;
        for (int32_t r = 0; r < 6; r++)
            for (int32_t c = 0; c < 4; c++)
                if (smallfont[size_t(g)][size_t(r + 1)] & (0x20 >> c)) texels[(64 + cy + r) * 256 + cx + c] = 255;
    }
    glapi.glBindTexture(GL_TEXTURE_2D, name);
    glapi.glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, 256, 128, 0, GL_ALPHA, GL_UNSIGNED_BYTE, texels);
    glapi.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glapi.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    std::free(texels);
    polyfonttexture = name;
    return true;
}

}  // namespace

int polyprinttext(int32_t x, int32_t y, int16_t colour, int16_t backcolour, const char* text, int32_t font) {
    uint8_t fore[3], back[3];
    palettecolour(colour, fore);
    palettecolour(backcolour, back);
    if (rendermode != 3 || graphicsmodestate != 200 || !text) return -1;
    if (!makefonttexture()) return -1;

    setgl2dview();
    glapi.glDisable(GL_ALPHA_TEST);
    glapi.glDisable(GL_FOG);
    glapi.glDepthMask(GL_FALSE);
    const bool small = font != 0;
    const int32_t height = small ? 6 : 8, width = small ? 4 : 8;
    const int32_t length = int32_t(std::strlen(text));
    if (backcolour >= 0) {
        glapi.glDisable(GL_TEXTURE_2D);
        glapi.glColor4ub(back[0], back[1], back[2], 255);
        glapi.glBegin(GL_QUADS);
        glapi.glVertex2i(x, y);
        glapi.glVertex2i(x + length * width, y);
        glapi.glVertex2i(x + length * width, y + height);
        glapi.glVertex2i(x, y + height);
        glapi.glEnd();
    }
    glapi.glEnable(GL_TEXTURE_2D);
    glapi.glEnable(GL_BLEND);
    glapi.glBindTexture(GL_TEXTURE_2D, polyfonttexture);
    glapi.glColor4ub(fore[0], fore[1], fore[2], 255);
    const float du = small ? 1.0f / 64 : 1.0f / 32, dv = small ? 3.0f / 64 : 1.0f / 16;
    glapi.glBegin(GL_QUADS);
    for (int32_t i = 0; i < length; i++, x += width) {
        int32_t g = uint8_t(text[i]);
        float u = float(g % 32) / 32.0f, v = float((small ? 8 : 0) + g / 32) / 16.0f;
        glapi.glTexCoord2f(u, v);
        glapi.glVertex2i(x, y);
        glapi.glTexCoord2f(u + du, v);
        glapi.glVertex2i(x + width, y);
        glapi.glTexCoord2f(u + du, v + dv);
        glapi.glVertex2i(x + width, y + height);
        glapi.glTexCoord2f(u, v + dv);
        glapi.glVertex2i(x, y + height);
    }
    glapi.glEnd();
    glapi.glDepthMask(GL_TRUE);
    return 0;
}
