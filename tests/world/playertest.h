// Fixture of the player tests: the world fixture with a player standing in
// the rooms, a fake control poll and helpers to run tics.
#pragma once
#include "platform/clock.h"
#include "platform/control.h"
#include "platform/events.h"
#include "tests/world/worldtest.h"
#include "world/input.h"
#include "world/effectors.h"
#include "world/pending.h"
#include "world/player.h"
#include "world/weapons.h"

namespace worldtest {

// What the fake poll hands the input gatherer.
inline controlinput_t fakeaxes{};
inline void fakepoll(controlinput_t* input) { *input = fakeaxes; }

class PlayerTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        resetlocalinput();
        setcontrolpoller(fakepoll);
        fakeaxes = {};
        polledfunctionbits[0] = polledfunctionbits[1] = 0;
        std::memset(keystate, 0, sizeof(keystate));
        std::memset(currentinput, 0, sizeof(currentinput));
        std::memset(&localinput, 0, sizeof(localinput));
        std::memset(fragtable, 0, sizeof(fragtable));
        savedclock = gameclock;
        gameclock = 0;
        quitpending = 0;
        saverequest = {};
        conveyorpushx = conveyorpushy = 0;
        savedaiming = AimingFlag;
        AimingFlag = 0;
        gamesettings.pause = 0;
        gamesettings.mapmode = 0;
        gamesettings.autorun = 0;
        gamesettings.RunKeyBehaviour = 0;
        gamesettings.MouseAiming = 0;
        gamesettings.MouseAimingFlipped = 0;
        gamesettings.fraglimit = 0;
        for (int32_t i = 0; i < 16; i++)
            for (int32_t j = 0; j < 10; j++) gamesettings.weaponorder[i][j] = j + 1 == 10 ? 0 : j + 1;
    }
    void TearDown() override {
        setcontrolpoller(nullptr);
        resetlocalinput();
        polledfunctionbits[0] = polledfunctionbits[1] = 0;
        std::memset(keystate, 0, sizeof(keystate));
        std::memset(fragtable, 0, sizeof(fragtable));
        gameclock = savedclock;
        quitpending = 0;
        saverequest = {};
        AimingFlag = savedaiming;
        WorldTest::TearDown();
    }

    // Player pi standing on the floor at (x, y) of its sector, facing angle 0.
    gameplayer& addplayer(int32_t pi, int32_t x, int32_t y, int16_t sector) {
        gameplayer& p = gameplayers[pi];
        std::memset(&p, 0, sizeof(p));
        const int32_t floor = floorheightat(sector, x, y);
        int32_t s = createsprite(sector, x, y, floor, 1405, 0, 42, 36, 0, 0, 0, -1, STAT_PLAYER);
        EXPECT_GE(s, 0);
        sprites[s].usertag = 100;
        sprites[s].vely = int16_t(pi);
        p.playersprite = int16_t(s);
        p.x = p.lastx = p.safex = x;
        p.y = p.lasty = p.safey = y;
        p.z = p.prevz = floor - 40 * 256;
        p.sector = sector;
        p.horizon = 100;
        p.onground = 1;
        p.ownedweapons[0] = 1;
        p.prevweapon = p.pendingweapon = -1;
        p.viewsprite = p.heldbysprite = p.wadesplash = p.decoysprite = p.stomptarget = -1;
        p.lastattacker = int16_t(pi);
        p.healthcopy = 100;
        return p;
    }
    // Sets a game function in the control snapshot (the fake poll keeps it).
    static void press(int32_t function, bool down = true) {
        uint32_t& w = polledfunctionbits[function >> 5];
        if (down)
            w |= 1u << (function & 31);
        else
            w &= ~(1u << (function & 31));
    }
    // One tic of a player's own keys and movement with these action bits.
    static void tic(int32_t pi, uint32_t bits, int16_t movex = 0, int16_t movey = 0, int8_t turn = 0) {
        currentinput[pi] = playerticinput{turn, 0, movex, movey, {0, 0}, bits};
        handleplayeractionkeys(pi);
        updateplayer(pi);
    }
    static int16_t& health(const gameplayer& p) { return sprites[p.playersprite].usertag; }
    // True when the sound calls hold "sprite <sound> <sprite>".
    static bool played(int32_t sound, int32_t sprite) {
        std::string want = "sprite " + std::to_string(sound) + " " + std::to_string(sprite);
        for (const std::string& c : soundcalls)
            if (c == want) return true;
        return false;
    }

    int32_t savedclock = 0;
    int32_t savedaiming = 0;
};

}  // namespace worldtest
