// The local input gatherer: axes and remainders, key turning, running,
// weapon choice, suppressed, paused and save-request tics, automatic respawn.
#include "tests/world/playertest.h"

namespace worldtest {
namespace {

// Player 0 faces angle 0, so forward movement shows up only in movex and sidesteps only in movey.
// The rooms must be loaded before the player is added to them.
class InputTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        loadrooms();
        addplayer(0, 1024, 1024, 0);
    }
    // One gathered tic, the clock advanced by a tic first.
    static void gather() {
        // A tic is 4 clock units. Key turning depends on how long a key has been held, so a clock
        // that stood still would keep it at its slow start.
        gameclock += 4;
        gatherlocalinput(0);
    }
};

// At angle 0 a sidestep s shows as movey = -(s * 16384 >> 9).
int32_t sidestepof(const playerticinput& in) { return -in.movey / 32; }

TEST_F(InputTest, TurningAxisStrafesOrTurnsAndKeepsItsRemainder) {
    struct Case {
        bool strafe;
        int32_t sidestep, turn, nextturn;  // nextturn: turn of a following tic with +48
    };
    // An axis value of 80 gives 80 / 8 = 10 sidestep units, or 80 / 64 = 1 turn with 16 left over.
    // After strafing nothing is left, so the following 48 falls short of 64 and turns by 0.
    for (const Case& c : {Case{true, -10, 0, 0}, Case{false, 0, 1, 1}}) {
        // Drops any remainder of the previous case, which would otherwise shift this one's result.
        resetlocalinput();
        press(gamefunc_Strafe, c.strafe);
        fakeaxes = {};
        fakeaxes.turning = 80;
        gather();
        EXPECT_EQ(sidestepof(localinput), c.sidestep) << c.strafe;
        EXPECT_EQ(localinput.turnspeed, c.turn) << c.strafe;
        // Strafing leaves 80 % 8 = 0; turning leaves 16, so 16 + 48 turns once more.
        press(gamefunc_Strafe, false);
        fakeaxes.turning = 48;
        gather();
        EXPECT_EQ(localinput.turnspeed, c.nextturn) << c.strafe;
    }
}

TEST_F(InputTest, TurnKeyTurnsSlowlyFirstThenAtItsStep) {
    for (bool running : {false, true}) {
        resetlocalinput();
        // Each pass starts with no key held and the clock at 0, so the gathered tics fall at 4, 8,
        // 12, 16 and 20. The first three turn by 5 and full speed starts at 16. Running doubles
        // only the full step, from 15 to 30.
        gameclock = 0;
        polledfunctionbits[0] = polledfunctionbits[1] = 0;
        press(gamefunc_Turn_Left);
        press(gamefunc_Run, running);
        std::vector<int32_t> turns;
        for (int32_t i = 0; i < 5; i++) gather(), turns.push_back(localinput.turnspeed);
        const int32_t step = running ? -30 : -15;
        EXPECT_EQ(turns, (std::vector<int32_t>{-5, -5, -5, step, step})) << running;
    }
}

TEST_F(InputTest, RunKeyBehaviourWithAutoRun) {
    struct Case {
        int32_t behaviour, autorun, runkey, forward;
    };
    // With behaviour 0 the run key reverses autorun, so both together walk at 40. With behaviour 1
    // a held run key runs at 80 whatever autorun says. Bit 5 reports the key itself and not the
    // resulting speed, so it is set even in the row that walks.
    for (const Case& c : {Case{0, 0, 0, 40}, Case{0, 0, 1, 80}, Case{0, 1, 0, 80}, Case{0, 1, 1, 40},
                          Case{1, 1, 1, 80}, Case{1, 0, 1, 80}}) {
        gamesettings.RunKeyBehaviour = c.behaviour;
        gamesettings.autorun = c.autorun;
        polledfunctionbits[0] = polledfunctionbits[1] = 0;
        press(gamefunc_Move_Forward);
        press(gamefunc_Run, c.runkey);
        gather();
        EXPECT_EQ(localinput.movex, c.forward * 32) << c.behaviour << c.autorun << c.runkey;
        EXPECT_EQ(localinput.movey, 0);
        EXPECT_EQ((localinput.actionbits >> 5) & 1, uint32_t(c.runkey));
    }
}

TEST_F(InputTest, MovementIsClampedRotatedAndPushedByConveyors) {
    fakeaxes.moving = -64 * 200;  // far beyond the clamp
    // The push is added after the movement has been rotated and clamped. At angle 0, 90 becomes
    // 2880 and movex is 2887; at angle 512 the 2880 moves to movey, while the push stays on its
    // own axes.
    conveyorpushx = 7, conveyorpushy = -3;
    gather();
    EXPECT_EQ(localinput.movex, ((16384 * 90) >> 9) + 7);
    EXPECT_EQ(localinput.movey, -3);
    gameplayers[0].ang = 512;  // facing +y
    gather();
    EXPECT_EQ(localinput.movex, 7);
    EXPECT_EQ(localinput.movey, ((16384 * 90) >> 9) - 3);
}

TEST_F(InputTest, TheShownMapTakesTheMovementOnlyWhileItDoesNotFollow) {
    fakeaxes.moving = -64 * 200;
    gamesettings.mapmode = 1;
    gamesettings.mapscrollinput[0] = gamesettings.mapscrollinput[1] = 0;
    gamesettings.mapfollowmode = 0;  // following the player: the player walks
    gather();
    EXPECT_EQ(localinput.movex, (16384 * 90) >> 9);
    EXPECT_EQ(gamesettings.mapscrollinput[0], 0);
    gamesettings.mapfollowmode = 1;  // its own centre: the movement scrolls the map
    gather();
    EXPECT_EQ(localinput.movex, 0);
    // The scroll input takes the clamped 90 itself, without the scaling by 32 that movex gets.
    EXPECT_EQ(gamesettings.mapscrollinput[0], 90);
    // gamesettings is shared, so the map is switched off again and its scroll input cleared.
    gamesettings.mapmode = 0, gamesettings.mapfollowmode = 0;
    gamesettings.mapscrollinput[0] = gamesettings.mapscrollinput[1] = 0;
}

TEST_F(InputTest, WeaponChoiceFollowsPrecedence) {
    struct Case {
        std::vector<int32_t> functions;
        uint32_t number;
    };
    // Bits 8 to 11 hold a single choice. Among numbered weapons the higher number wins, as 7 over
    // 3 and 10 over 9. The next-weapon key gives 12 and beats both a number and the
    // previous-weapon key.
    for (const Case& c : {Case{{}, 0}, Case{{gamefunc_Weapon_1}, 1}, Case{{gamefunc_Weapon_3, gamefunc_Weapon_7}, 7},
                          Case{{gamefunc_Next_Weapon, gamefunc_Weapon_6}, 12},
                          Case{{gamefunc_Previous_Weapon, gamefunc_Next_Weapon}, 12},
                          Case{{gamefunc_Weapon_10, gamefunc_Weapon_9}, 10}}) {
        polledfunctionbits[0] = polledfunctionbits[1] = 0;
        for (int32_t f : c.functions) press(f);
        gather();
        EXPECT_EQ((localinput.actionbits >> 8) & 15, c.number);
    }
}

TEST_F(InputTest, SuppressedTicsCarryOnlyTheQuitBit) {
    press(gamefunc_Fire);
    press(gamefunc_Move_Forward);
    struct Case {
        uint8_t modeflags;
        int16_t pause;
        bool pausekey;
        uint32_t bits;  // with quitpending set
    };
    // A menu, typing or a pause empties the tic except for bit 26. In the last row the pause key
    // is down during the pause, so the tic is gathered after all and carries bits 21 and 2 as
    // well.
    for (const Case& c : {Case{MODE_MENU, 0, false, 1u << 26}, Case{MODE_TYPE, 0, false, 1u << 26},
                          Case{0, 1, false, 1u << 26}, Case{0, 1, true, (1u << 26) | (1u << 21) | (1u << 2)}}) {
        gameplayers[0].modeflags = c.modeflags;
        gamesettings.pause = c.pause;
        keystate[0x59] = c.pausekey;
        quitpending = 1;
        // Far enough ahead that the pending quit only sets its bit and does not end the test
        // program.
        quitdeadline = 1 << 30;
        gather();
        // Bit 23 follows the mouse aiming setting and not the keys pressed here, so it is masked
        // out.
        EXPECT_EQ(localinput.actionbits & ~(1u << 23), c.bits) << int(c.modeflags) << c.pause << c.pausekey;
        if (c.bits == 1u << 26) { EXPECT_EQ(localinput.movex, 0); }
    }
}

TEST_F(InputTest, SaveRequestTicHoldsOnlyTheRequest) {
    press(gamefunc_Fire);
    saverequest = {1, 1, 3};
    gather();
    // The three request values sit at bits 17, 18 and 19 upward: 0x20000 + 0x40000 + (3 << 19) =
    // 0x1E0000. The comparison is exact, so the held fire key must leave no trace. The request is
    // then cleared, so it is sent only once.
    EXPECT_EQ(localinput.actionbits, 0x1E0000u);
    EXPECT_EQ(saverequest.request, 0);
    saverequest = {1, 0, 2};
    gather();
    EXPECT_EQ(localinput.actionbits, 0x20000u | (2u << 19));
}

TEST_F(InputTest, MouseAimingKeyTogglesTheAimingBit) {
    press(gamefunc_Mouse_Aiming);
    gather();
    EXPECT_EQ(AimingFlag, 1);
    EXPECT_EQ(gameplayers[0].quotenum, 45);
    gather();  // still held: no second toggle
    EXPECT_EQ(AimingFlag, 1);
    EXPECT_TRUE(localinput.actionbits & (1u << 23));
    EXPECT_EQ(mouseaxismap[1].analog, 2);
    press(gamefunc_Mouse_Aiming, false);
    // The release has to be gathered too; without this tic the next press would look like the same
    // hold and would not toggle.
    gather();
    press(gamefunc_Mouse_Aiming);
    gather();
    EXPECT_EQ(AimingFlag, 0);
    EXPECT_EQ(gameplayers[0].quotenum, 44);
}

TEST_F(InputTest, DeadPlayerRespawnsAutomaticallyInDeathmatch) {
    gamesettings.playercount = 2;
    gameplayer& p = gameplayers[0];
    p.ticcounter = 500;
    // This tic must run while the player is alive, since it stores the counter from which the time
    // since death is measured. 760 - 500 = 260 is still too early, and 261 sets bit 29.
    gather();  // alive: the baseline is 500
    p.healthcopy = 0;
    p.ticcounter = 760;
    gather();
    EXPECT_FALSE(localinput.actionbits & (1u << 29));
    p.ticcounter = 761;
    gather();
    EXPECT_TRUE(localinput.actionbits & (1u << 29));
    gamesettings.gametype = 1;  // co-op: no automatic respawn
    gather();
    EXPECT_FALSE(localinput.actionbits & (1u << 29));
}

TEST_F(InputTest, QuitDeadlineEndsTheProgram) {
    quitpending = 1;
    quitdeadline = 100;
    gameclock = 40;
    // Called directly, because gather would first move the clock by 4 and miss the exact times
    // tested. At 40 the quit is only announced through bit 26.
    gatherlocalinput(0);
    EXPECT_TRUE(localinput.actionbits & (1u << 26));
    gameclock = 100;
    // Reaching the deadline is enough, it need not be passed. EXPECT_EXIT runs the call in a child
    // process, so the exit with code 0 does not stop the remaining tests.
    EXPECT_EXIT(gatherlocalinput(0), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace worldtest
