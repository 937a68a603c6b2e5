#include "world/transporters.h"
#include "world/viewstate.h"

#include "tests/world/movers.h"

namespace {

using namespace worldtest;

class TransportersTest : public MoverTest {
protected:
    // Transporter T (sprite 0) in sector 0 and its partner P (sprite 1) in
    // sector 1, 8192 apart; lotags of the two sectors and of P, T a floor
    // transporter unless shaft is set.
    template <class F>
    void loadtransporters(int16_t lotag0, int16_t lotag1, int16_t partnerlotag, F&& add, bool shaft = false) {
        loadpair([&](support::MapBuilder& b) {
            b.sector(0).lotag = lotag0;
            b.sector(1).lotag = lotag1;
            b.addsprite(0, 1000, 1000, shaft ? -8000 : 0, 1, STAT_TRANSPORTER);
            b.sprite(0).lotag = 7;
            int32_t p = b.addsprite(1, 9192, 1000, shaft ? -8000 : 0, 1, STAT_TRANSPORTER);
            b.sprite(p).lotag = partnerlotag;
            add(b);
        });
        sprites[0].parent = 1;
        sprites[1].parent = int16_t(partnerlotag == 23 ? 1 : 0);
        spritestates[0].temp[4] = spritestates[1].temp[4] = shaft ? 0 : 1;
    }
    int32_t addobject(support::MapBuilder& b, int32_t x, int32_t z, int16_t velz, int16_t status = STAT_ACTOR) {
        int32_t s = b.addsprite(0, x, 1200, z, 3000, status);
        b.sprite(s).velz = velz;
        b.sprite(s).scalex = b.sprite(s).scaley = 16;
        return s;
    }
};

// Through a water surface (lotag 1 over lotag 2) only what sinks passes: a
// sprite with velz 0 stays however deep it sits.
TEST_F(TransportersTest, SpriteWithVelzZeroNeverDives) {
    struct Case {
        int16_t velz;
        int32_t z;
        bool passes;
        uint64_t hash;
    };
    for (const Case& c : {Case{0, 5000, false, 0x45351f94c87af7a6ull}, Case{0, -20, false, 0x595cd63280242dfcull}, Case{300, -200, true, 0x46873d76c4d53263ull}}) {
        SCOPED_TRACE(c.velz);
        SCOPED_TRACE(c.z);
        loadtransporters(1, 2, 7, [&](support::MapBuilder& b) { addobject(b, 1200, c.z, c.velz); });
        updateteleporters();
        EXPECT_EQ(sprites[2].sector, c.passes ? 1 : 0);
        if (c.passes) {
            EXPECT_EQ(sprites[2].x, 9392);
            EXPECT_EQ(sprites[2].z, -16384 + 300);  // under the partner's ceiling by velz
            EXPECT_EQ(spritestates[2].prevx, 9392);
        }
        EXPECT_WORLD(c.hash);
    }
}

// A player arriving by a floor transporter kills whoever stands in the
// destination sector and is the killed player's last attacker.
TEST_F(TransportersTest, ArrivingPlayerTelefragsTheDestination) {
    loadtransporters(0, 0, 7, [&](support::MapBuilder& b) {
        addbody(b, 0, 1100, 1000, 0);
        addbody(b, 1, 9500, 1500, 1);
    });
    gamesettings.playercount = 2;
    placeplayer(0, 2, 0);
    placeplayer(1, 3, 1);
    gameplayers[1].onground = 0;  // in the air: the partner does not send it back
    updateteleporters();
    EXPECT_EQ(sprites[3].usertag, 0);
    EXPECT_EQ(gameplayers[1].lastattacker, 0);
    EXPECT_EQ(gameplayers[0].x, 9192);
    EXPECT_EQ(gameplayers[0].z, -9728);
    EXPECT_EQ(gameplayers[0].sector, 1);
    EXPECT_EQ(sprites[2].sector, 1);
    EXPECT_EQ(gameplayers[0].teleportdelay, 13);
    EXPECT_EQ(spritestates[0].temp[0], 13);
    EXPECT_EQ(spritestates[1].temp[0], 13);
    // At the transporter, then at the beam made at the partner.
    EXPECT_EQ(soundcalls, (std::vector<std::string>{"sprite 70 0", "sprite 70 5"}));
    EXPECT_WORLD(0x903f1bc5ca391875ull);
}

// A lotag-23 partner is its own parent: it receives without a cooldown and
// never sends what stands in its own sector.
TEST_F(TransportersTest, Lotag23OnlyReceives) {
    loadtransporters(0, 0, 23, [&](support::MapBuilder& b) {
        addobject(b, 1200, -100, 0);
        int32_t s = b.addsprite(1, 9400, 1200, -100, 3000, STAT_ACTOR);
        b.sprite(s).scalex = b.sprite(s).scaley = 16;
    });
    sprites[0].pal = 1;  // silent
    updateteleporters();
    EXPECT_EQ(sprites[2].sector, 1);
    EXPECT_EQ(sprites[3].sector, 1);
    EXPECT_EQ(sprites[3].x, 9400);
    EXPECT_EQ(spritestates[0].temp[0], 0);
    EXPECT_EQ(spritestates[1].temp[0], 0);
    updateteleporters();
    EXPECT_EQ(sprites[3].sector, 1);
    EXPECT_WORLD(0xf490c87e7e54105aull);
}

// Two objects in a floor transporter: the first passes and starts the
// cooldown; the second holds the cooldown up and stops the scan each tic.
TEST_F(TransportersTest, CooldownHoldsTheScan) {
    loadtransporters(0, 0, 7, [&](support::MapBuilder& b) {
        addobject(b, 1200, -100, 0);
        addobject(b, 1400, -100, 0);
    });
    sprites[0].pal = 1;
    // The sector list runs from its head: the sprite linked last first.
    int32_t first = -1;
    for (int32_t i = firstinsector[0]; i >= 0 && first < 0; i = nextinsector[i])
        if (i >= 2) first = i;
    int32_t second = first == 2 ? 3 : 2;
    updateteleporters();
    EXPECT_EQ(sprites[first].sector, 1);
    EXPECT_EQ(sprites[second].sector, 0);
    EXPECT_EQ(spritestates[0].temp[0], 14);  // 13, then raised by the one waiting
    for (int32_t tic = 0; tic < 20; tic++) updateteleporters();
    EXPECT_EQ(sprites[second].sector, 0);
    EXPECT_EQ(spritestates[0].temp[0], 14);
    EXPECT_WORLD(0x622366d539417ec9ull);
}

// A diver crouching at the surface goes under 1792 below the partner's
// ceiling with a random push and nine bubbles.
TEST_F(TransportersTest, CrouchingPlayerDivesThroughTheWaterSurface) {
    loadtransporters(1, 2, 7, [&](support::MapBuilder& b) { addbody(b, 0, 1100, 1000, 0); });
    placeplayer(0, 2, 0);
    gameplayers[0].z = -1000;
    currentinput[0].actionbits = 2;
    updateteleporters();
    EXPECT_EQ(gameplayers[0].sector, 1);
    EXPECT_EQ(gameplayers[0].z, -16384 + 1792);
    EXPECT_EQ(gameplayers[0].teleportdelay, -2);
    EXPECT_LE(std::abs(gameplayers[0].velx), 4096);
    EXPECT_TRUE(heard("sprite 48 2"));
    int32_t bubbles = 0;
    for (int32_t i = 0; i < MAXSPRITES; i++) bubbles += spriteinuse(i) && sprites[i].picnum == 661;
    EXPECT_EQ(bubbles, 9);
    EXPECT_WORLD(0xd0a7afcfc15e7655ull);
    currentinput[0].actionbits = 0;
}

int32_t voicefree(int32_t) { return 1; }

// A positional ambient sound starts inside its radius and stops outside;
// with AmbienceToggle off nothing starts.
TEST_F(TransportersTest, AmbientSoundStartsAndStopsByDistance) {
    voicecheck saved = setambientvoicecheck(voicefree);
    int32_t savedambience = AmbienceToggle;
    soundflags[30] = 2;
    struct Case {
        int32_t ambience;
        bool starts;
    };
    for (const Case& c : {Case{1, true}, Case{0, false}}) {
        SCOPED_TRACE(c.ambience);
        soundcalls.clear();
        AmbienceToggle = c.ambience;
        loadroom(8192, [&](support::MapBuilder& b) {
            int32_t s = b.addsprite(0, 1000, 1000, 0, 5, STAT_AMBIENT);
            b.sprite(s).lotag = 30;
            b.sprite(s).hitag = 2000;
            addbody(b, 0, 1500, 1000, 0);
        });
        placeplayer(0, 1, 0);
        soundspriteviews[0].toggle = SoundToggle;
        updateambientsounds();
        EXPECT_EQ(heard("sprite 30 0"), c.starts);
        EXPECT_EQ(soundspriteviews[0].playing, c.starts ? 1 : 0);
        sprites[1].x = 7000;
        updateambientsounds();
        EXPECT_EQ(soundspriteviews[0].playing, 0);
    }
    soundflags[30] = 0;
    AmbienceToggle = savedambience;
    setambientvoicecheck(saved);
}

}  // namespace

namespace {

using namespace worldtest;

// A respawner brings its tile back at 66; a tile number outside the tile
// range brings nothing.
TEST_F(TransportersTest, RespawnerBringsBackOnlyTilesInRange) {
    struct Case {
        int16_t hitag;
        int32_t made;
        uint64_t hash;
    };
    for (const Case& c : {Case{3000, 1, 0x853448a2524b4278ull}, Case{9500, 0, 0x5fe4441fef0614c5ull}}) {
        SCOPED_TRACE(c.hitag);
        loadroom(2048, [&](support::MapBuilder& b) {
            int32_t s = b.addsprite(0, 1000, 1000, 0, 9, STAT_AMBIENT);
            b.sprite(s).hitag = c.hitag;
            b.sprite(s).usertag = 54;
        });
        for (int32_t tic = 0; tic < 12; tic++) updateambientsounds();
        EXPECT_EQ(sprites[0].usertag, 66);
        updateambientsounds();
        EXPECT_EQ(sprites[0].status, MAXSTATUS);
        int32_t n = 0;
        for (int32_t i = 0; i < MAXSPRITES; i++) n += spriteinuse(i) && sprites[i].picnum == c.hitag;
        EXPECT_EQ(n, c.made);
        EXPECT_WORLD(c.hash);
    }
}

// Random sounds of a sector play lotag + u mod (hitag + 1) when the local
// player is there, then wait 1 to 2079 tics; a hitag of -1 plays the lotag.
TEST_F(TransportersTest, RandomSectorSoundPicksFromItsRange) {
    int32_t savedambience = AmbienceToggle;
    AmbienceToggle = 1;
    soundflags[40] = 0x10;
    struct Case {
        int16_t hitag;
        int16_t tic;
        const char* sound;
        int32_t wait;
    };
    for (const Case& c : {Case{3, 7, "global 43", 1047}, Case{-1, -7, "global 40", 1033}}) {
        SCOPED_TRACE(c.hitag);
        loadroom(2048, [&](support::MapBuilder& b) {
            int32_t s = b.addsprite(0, 1000, 1000, 0, 5, STAT_AMBIENT);
            b.sprite(s).lotag = 40;
            b.sprite(s).hitag = c.hitag;
        });
        gameplayers[0].sector = 0;
        soundspriteviews[0].toggle = SoundToggle;
        ticrandom = c.tic;
        updateambientsounds();
        EXPECT_EQ(soundcalls, (std::vector<std::string>{c.sound}));
        EXPECT_EQ(soundspriteviews[0].delay, c.wait);
    }
    ticrandom = 0;
    soundflags[40] = 0;
    AmbienceToggle = savedambience;
}

}  // namespace

namespace {

using namespace worldtest;

// A decoy grows by 4 a tic to 42 x 36, walks 8 steps along its player's
// angle, then stands; it goes when its player lets it go.
TEST_F(TransportersTest, DecoyGrowsWalksAndStands) {
    loadroom(4096, [&](support::MapBuilder& b) {
        int32_t s = b.addsprite(0, 1000, 500, 0, 1405, STAT_PLAYER);
        b.sprite(s).parent = -1;
    });
    sprites[0].parent = -1;
    gameplayers[0].decoysprite = 0;
    gameplayers[0].ang = 512;
    std::vector<int32_t> ys;
    for (int32_t tic = 0; tic < 12; tic++) {
        updateplayersprites();
        ys.push_back(sprites[0].y);
    }
    EXPECT_EQ(sprites[0].usertag, 8);
    EXPECT_EQ(sprites[0].scalex, 42);
    EXPECT_EQ(sprites[0].scaley, 36);
    EXPECT_EQ(sprites[0].cstat, 0);
    EXPECT_EQ(sprites[0].ang, 2047 - 512);
    EXPECT_GT(ys[7], ys[0]);
    EXPECT_EQ(ys[11], ys[7]);  // standing from the ninth tic
    EXPECT_WORLD(0x37338a41fcbb7dc9ull);
    gameplayers[0].decoysprite = -1;
    updateplayersprites();
    EXPECT_EQ(sprites[0].status, MAXSTATUS);
}

// A dead player's view turns halfway toward the killer every tic.
TEST_F(TransportersTest, DeadPlayerViewTurnsTowardTheKiller) {
    loadroom(4096, [&](support::MapBuilder& b) {
        addbody(b, 0, 1000, 1000, 0);
        b.addsprite(0, 1000, 1800, 0, 3000, STAT_ACTOR);
    });
    placeplayer(0, 0, 0);
    sprites[0].usertag = 0;
    gameplayers[0].killersprite = 1;
    std::vector<int32_t> angles;
    for (int32_t tic = 0; tic < 3; tic++) {
        updateplayersprites();
        angles.push_back(gameplayers[0].ang);
    }
    EXPECT_EQ(angles, (std::vector<int32_t>{256, 384, 448}));
    EXPECT_EQ(sprites[0].ang, 448);
    EXPECT_EQ(gameplayers[0].z, sprites[0].z - 5120);
    EXPECT_WORLD(0x6ef918235e060cc7ull);
}

}  // namespace
