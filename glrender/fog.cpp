// GL fog of the polygon renderer.
#include "glrender/fog.h"

#include <algorithm>
#include <cstdlib>

#include "engine/internal.h"
#include "engine/palette.h"
#include "glrender/glapi.h"
#include "glrender/glstate.h"
#include "glrender/hightile.h"
#include "glrender/models.h"
#include "glrender/polydraw.h"
#include "glrender/textures.h"
#include "platform/glcaps.h"

// Works out fog from a surface's shade, visibility and palette and hands it to GL. polysetfog and
// polysetskyfog both run polycomputefog first, which leaves its results in the shared fog
// variables and sets the GL fog mode, and then send the values that fit polyfogmode. In
// exponential mode polyfogstart holds the density and polyfogend keeps its old value.
int32_t polyfogmode = 2;
float polyfogcolor[4];
float polypalettefog[256][4];
float polyfogstart = 0, polyfogend = 0;

namespace {

void glfogi(GLenum name, GLint value) {
    if (glapi.glFogi) glapi.glFogi(name, value);
}

}  // namespace

void polycomputefog(int32_t tile, int32_t s, int32_t v, int32_t p) {
    p &= 255;
    for (int i = 0; i < 4; i++) polyfogcolor[i] = polypalettefog[p][i];
    tile = polyvalidtile(tile);

    // The converted 8-bit texture already carries half of the darkening.
    if (rendermode == 3 && polyshadedtextures == 1 && s > 0) {
        bool replaced = usehightile && replfind(tile, p, 0) != nullptr;
        bool model = usemodels && mdtilemodel(tile) >= 0;
        if (!replaced && !model) s >>= 1;
    }

    if (polyfogmode == 2) {
        glfogi(GL_FOG_MODE, GL_LINEAR);
        float g = float((v + 16) & 255) * float(viewshading);
        int32_t n = shadecount;
        // With shade 8, 32 shades, v 0 and viewshading 1, g is 16 and the fog runs from -300 to
        // 862.5. At distance 0 that is 300 / 1162.5, or 8/31 fogged.
        if (g != 0.0f) {
            polyfogstart = float(s * -600) / g;
            polyfogend = float((n - s - 1) * 600) / g;
        } else if (s <= 0) {
            // Without a distance term (v 240, say) the range is stretched so far that depth no
            // longer matters: no fog up to shade 0, otherwise the same s / (n - 1) share at every
            // distance.
            polyfogstart = 2.9e30f;
            polyfogend = 3.0e30f;
        } else {
            polyfogstart = -2.9e30f;
            polyfogend = float(n - s - 1) * 2.9e30f / float(s);
        }
        return;
    }
    glfogi(GL_FOG_MODE, GL_EXP);
    float x = s < 0 ? float(s) * 3.5f : float(s) * 0.66f;
    // For v from 240 to 255 the divisor falls from 16 to 1.
    float e = v <= 239 ? float(v + 16) + x : (float(v - 240) + x) / float(std::abs(v - 256));
    polyfogstart = std::clamp(e * float(polyfogdensity), 0.001f, 100.0f);
}

void polysetfog(int32_t tile, int32_t shade, int32_t visibility, int32_t palette) {
    if (glnofog || !glapi.glFogfv) return;
    polycomputefog(tile, shade, visibility, palette);
    glapi.glFogfv(GL_FOG_COLOR, polyfogcolor);
    if (polyfogmode == 2) {
        glapi.glFogf(GL_FOG_START, polyfogstart);
        glapi.glFogf(GL_FOG_END, polyfogend);
    } else {
        glapi.glFogf(GL_FOG_DENSITY, polyfogstart);
    }
}

void polysetskyfog(int32_t tile, int32_t shade, int32_t visibility, int32_t palette, float factor) {
    if (glnofog || !glapi.glFogfv) return;
    polycomputefog(tile, shade, visibility, palette);
    glapi.glFogfv(GL_FOG_COLOR, polyfogcolor);
    if (polyfogmode == 2) {
        // The huge range keeps skies clear in linear mode, whatever start and end were just
        // computed.
        glapi.glFogf(GL_FOG_START, 2.9e30f);
        glapi.glFogf(GL_FOG_END, 3.0e30f);
    } else {
        glapi.glFogf(GL_FOG_DENSITY, polyfogstart * factor);
    }
}
