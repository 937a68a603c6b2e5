// Shared pieces of the movers' tests: a sound recorder whose sprite sounds
// get a voice (so the sound table sees them playing) and the world-hash check.
#pragma once
#include <cinttypes>
#include <cstdio>

#include "game/worldtic.h"
#include "tests/world/worldtest.h"

namespace worldtest {

// The sound layer's record of a positioned voice, as the real starter keeps it.
inline int32_t recordvoiced(int32_t sound, int32_t sprite) {
    recordsprite(sound, sprite);
    if (sound < 0 || sound >= MAXSOUNDS) return -1;
    for (soundinstance& k : soundinstances[sound])
        if (k.sprite == -1) {
            k.sprite = int16_t(sprite);
            k.voice = 1;
            soundcache[sound].instances++;
            break;
        }
    return 1;
}
inline const gamesoundhooks voicedrecorder{recordvoiced, recordat, recordglobal, nullptr};

inline bool heard(const std::string& call) {
    for (const std::string& s : soundcalls)
        if (s == call) return true;
    return false;
}

// The world hash against the value this scene gives; the actual value is
// printed when they differ.
#define EXPECT_WORLD(expected)                                                              \
    do {                                                                                    \
        uint64_t actual_ = support::worldhash();                                            \
        EXPECT_EQ(actual_, uint64_t(expected)) << "world hash 0x" << std::hex << actual_; \
    } while (0)

class MoverTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        resetgamesounds();
        setgamesoundhooks(&voicedrecorder);
        definetilesize(3000, 16, 16, 0);
    }
    void TearDown() override {
        resetgamesounds();
        WorldTest::TearDown();
    }
    // Each case of a table starts from the same world: no sprite states,
    // players, sounds or random draws left by the one before.
    void freshcase() {
        std::memset(spritestates, 0, sizeof(spritestates));
        resetviewstate();
        std::memset(gameplayers, 0, sizeof(gameplayers));
        for (gameplayer& p : gameplayers) p.viewsprite = -1, p.playersprite = -1;
        resetgamesounds();
        soundcalls.clear();
        randomstate = 12345;
    }
    // One room, x 0..w, y 0..2048, ceiling -16384, floor 0.
    template <class F>
    void loadroom(int32_t w, F&& add) {
        freshcase();
        support::MapBuilder b;
        b.addsector(support::MapBuilder::box(0, 0, w, 2048), -16384, 0);
        add(b);
        ASSERT_EQ(b.load(), 0);
    }
    // Two rooms apart (no portal): sector 0 at x 0..2048, sector 1 at x 8192..10240.
    template <class F>
    void loadpair(F&& add) {
        freshcase();
        support::MapBuilder b;
        b.addsector(support::MapBuilder::box(0, 0, 2048, 2048), -16384, 0);
        b.addsector(support::MapBuilder::box(8192, 0, 10240, 2048), -16384, 0);
        add(b);
        ASSERT_EQ(b.load(), 0);
    }
    // The player's sprite of player p at (x, y), eye 9728 above its feet.
    int32_t addbody(support::MapBuilder& b, int32_t sector, int32_t x, int32_t y, int32_t p) {
        int32_t s = b.addsprite(sector, x, y, 0, 1405, 10);
        b.sprite(s).vely = int16_t(p);
        b.sprite(s).usertag = 100;
        b.sprite(s).scalex = b.sprite(s).scaley = 40;
        return s;
    }
    void placeplayer(int32_t p, int32_t body, int32_t sector) {
        gameplayer& pl = gameplayers[p];
        const spriterecord& s = sprites[body];
        sprites[body].parent = int16_t(body);
        pl.playersprite = int16_t(body);
        pl.x = pl.safex = pl.lastx = s.x;
        pl.y = pl.safey = pl.lasty = s.y;
        pl.z = pl.prevz = s.z - 9728;
        pl.sector = int16_t(sector);
        pl.onground = 1;
        pl.faceclinger = -1;
        pl.decoysprite = -1;
    }
};

}  // namespace worldtest
