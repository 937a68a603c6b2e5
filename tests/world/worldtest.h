// The shared fixture of the world simulation's tests: a fresh world, game
// records and settings per test, small maps, a recorder of sound calls and
// the level scan's object set-up.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/tiles.h"
#include "engine/world.h"
#include "game/gamerecords.h"
#include "game/gamesound.h"
#include "game/levelsetup.h"
#include "game/scriptinterp.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "online/playertable.h"
#include "platform/osd.h"
#include "tests/support/enginetables.h"
#include "tests/support/mapwriter.h"
#include "tests/support/worldhash.h"
#include "world/effectors.h"
#include "world/fixedobjects.h"
#include "world/interpolation.h"
#include "world/sectors.h"
#include "world/spawn.h"
#include "world/viewstate.h"
#include "world/worldtables.h"

namespace worldtest {

// Sound calls as text: "sprite 111 5", "at 121 5", "global 97".
inline std::vector<std::string> soundcalls;

inline int32_t recordsprite(int32_t sound, int32_t sprite) {
    soundcalls.push_back("sprite " + std::to_string(sound) + " " + std::to_string(sprite));
    return 0;
}
inline int32_t recordat(int32_t sound, int32_t sprite, int32_t, int32_t, int32_t) {
    soundcalls.push_back("at " + std::to_string(sound) + " " + std::to_string(sprite));
    return 0;
}
inline int32_t recordglobal(int32_t sound) {
    soundcalls.push_back("global " + std::to_string(sound));
    return 0;
}
inline const gamesoundhooks recorder{recordsprite, recordat, recordglobal, nullptr};

// The number of console lines that read text (trailing blanks aside).
inline int32_t consolecount(const std::string& text) {
    int32_t n = 0;
    for (int32_t line = 0; line < OSD_UsedLines(); line++) {
        const char* p = OSD_TextLine(line);
        if (!p) break;
        std::string s(p, size_t(OSD_Columns()));
        if (s.substr(0, s.find_last_not_of(' ') + 1) == text) n++;
    }
    return n;
}

// The level scan's object set-up: every map sprite but the effectors of
// lotag 14, then those.
inline void scanlevel() {
    std::vector<int32_t> late;
    std::vector<int32_t> all;
    for (int32_t i = 0; i < MAXSPRITES; i++)
        if (sprites[i].status < MAXSTATUS) all.push_back(i);
    for (int32_t i : all) {
        if (sprites[i].picnum == 1 && sprites[i].lotag == 14)
            late.push_back(i);
        else
            spawnobject(-1, i);
    }
    for (int32_t i : late) spawnobject(-1, i);
}

// The number of sprites in a status list.
inline int32_t listlength(int32_t status) {
    int32_t n = 0;
    for (int32_t i = firstinstatus[status]; i >= 0; i = nextinstatus[i]) n++;
    return n;
}

// Puts a four-word actor header for the tile at word 1 + 4 * slot of the code area.
inline void setactorheader(int32_t tile, int32_t slot, int32_t strength, int32_t action, int32_t move, int32_t flags) {
    int32_t at = 1 + 4 * slot;
    scriptcode[at] = strength;
    scriptcode[at + 1] = action;
    scriptcode[at + 2] = move;
    scriptcode[at + 3] = flags;
    actorscripts[tile] = scriptreference(at);
}

class WorldTest : public ::testing::Test {
protected:
    // Empties the script and world tables, the players, sprites and their
    // lists, the interpolations, the sector animations and the tile sizes.
    static void blankworld() {
        resetscripttables();
        resetworldtables();
        clearinterpolations();
        resetsectoranimations();
        animatedwallcount = 0;
        std::memset(gameplayers, 0, sizeof(gameplayers));
        std::memset(spritestates, 0, sizeof(spritestates));
        std::memset(sprites, 0, sizeof(sprites));
        std::memset(spriteextras, 0, sizeof(spriteextras));
        std::memset(seensectors, 0, sizeof(seensectors));
        std::memset(seensprites, 0, sizeof(seensprites));
        std::memset(tilewidths, 0, sizeof(tilewidths));
        std::memset(tileheights, 0, sizeof(tileheights));
        resetspritelists();
        resetviewstate();
    }
    void SetUp() override {
        ASSERT_TRUE(support::loadenginetables());
        savedsettings = gamesettings;
        savedrandom = randomstate;
        // Tile heights decide clipped moves: none unless a test defines them.
        blankworld();
        for (gameplayer& p : gameplayers) p.viewsprite = -1, p.playersprite = -1;
        gamesettings.playercount = 1;
        gamesettings.skill = 2;
        gamesettings.Messages = 1;
        gamesettings.gametype = 0;
        gamesettings.monstersoff = 0;
        gamesettings.godmode = 0;
        gamesettings.clipoff = 0;
        gamesettings.friendlyfire = 0;
        gamesettings.demostate = 0;
        gamesettings.nodemocameras = 0;
        localplayer = 0;
        viewplayer = 0;
        masterplayer = 0;
        networkplayers = 1;
        ktPlayerCount = 0;
        randomstate = 12345;
        quaketimer = 0;
        activecamerascreen = -1;
        conveyorpushx = conveyorpushy = 0;
        scriptsprite = 0;
        scriptplayer = 0;
        redrawborder = redrawstatusbar = 0;
        soundcalls.clear();
        setgamesoundhooks(&recorder);
        OSD_Startup();
    }
    // Everything the tests change goes back to its state at program start.
    void TearDown() override {
        setgamesoundhooks(nullptr);
        gamesettings = savedsettings;
        blankworld();
        resetplayerlist();
        ktPlayerCount = 0;
        randomstate = savedrandom;
        quaketimer = 0;
        activecamerascreen = -1;
        conveyorpushx = conveyorpushy = 0;
        scriptsprite = scriptplayer = 0;
        redrawborder = redrawstatusbar = 0;
    }

    // Two rooms side by side, joined: sector 0 is x 0..2048, sector 1 x 2048..4096,
    // y 0..2048, ceiling -16384, floor 0. add puts sprites in before the load.
    template <class F>
    void loadrooms(F&& add) {
        support::MapBuilder b;
        b.addsector(support::MapBuilder::box(0, 0, 2048, 2048), -16384, 0);
        b.addsector(support::MapBuilder::box(2048, 0, 4096, 2048), -16384, 0);
        b.joinall();
        add(b);
        ASSERT_EQ(b.load(), 0);
    }
    void loadrooms() {
        loadrooms([](support::MapBuilder&) {});
    }

    settingsrecord savedsettings;
    uint32_t savedrandom = 0;
};

}  // namespace worldtest
