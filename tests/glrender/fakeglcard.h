// The GL stand-in as the plain card the renderer's texture tests draw on.
#pragma once
#include "glrender/glapi.h"
#include "glrender/glstate.h"
#include "glrender/hightile.h"
#include "platform/glcaps.h"
#include "tests/support/fakegl.h"

// The stand-in loaded as a card of power-of-two textures of up to 2048
// texels with BGRA uploads and edge clamping, without compression or
// anisotropic filtering; the renderer's settings at their defaults and no
// replacement textures. unload() puts back the card found by load().
class FakeGLCard {
public:
    // False when the binding does not load.
    bool load() {
        savedcaps = glcaps;
        if (!support::loadfakegl()) return false;
        glcaps.hasnonpow2 = 0;
        glcaps.hasbgra = 1;
        glcaps.hasedgeclamp = 1;
        glcaps.hascompression = 0;
        glcaps.anisotropylimit = 1.0f;
        polyresetsettings();
        hightileinit();
        support::setfakeglinteger(GL_MAX_TEXTURE_SIZE, 2048);
        return true;
    }
    void unload() {
        glcaps = savedcaps;
        polyresetsettings();
        hightileinit();
        hightileinited = 0;
        glapiunload();
        support::removefakegl();
    }

private:
    glcaps_t savedcaps{};
};
