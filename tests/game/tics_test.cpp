// The tic handler: input averaging, the delta-coded records, the lag
// window, and the checks of every in-game packet kind.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "game/gamerecords.h"
#include "game/levelsetup.h"
#include "game/settings.h"
#include "game/tics.h"
#include "game/worldtic.h"
#include "online/session.h"
#include "tests/support/netcapture.h"
#include "online/playertable.h"
#include "platform/clock.h"

namespace {

// The inputs a test wants the local player to give, one per tic. scriptedpos is the next one to
// hand out, so the two are reset together in SetUp.
std::vector<playerticinput> scripted;
size_t scriptedpos;

// Stands in for the handler's own input source. Once the script is used up it hands out idle
// inputs, so a test may run more tics than it scripted.
void scriptedinput(int32_t) {
    localinput = scriptedpos < scripted.size() ? scripted[scriptedpos++] : playerticinput{};
}

// Runs the tic handler against scripted inputs and a captured network, so a test sees both the
// stored inputs and the packets that would have been sent.
class Tics : public ::testing::Test {
protected:
    settingsrecord savedsettings;
    gameplayer savedplayers[MAXPLAYERS];
    std::array<int32_t, 3> savednetwork;
    // Tests that loop over a table call this again for each case, so that no stored input, lag or
    // sent packet of one case reaches the next.
    void SetUp() override {
        clearinputfifo();
        resetticstate();
        resetplayerlist();
        savedsettings = gamesettings;
        std::memcpy(savedplayers, gameplayers, sizeof gameplayers);
        // TearDown reads these back by index, so the order here and there must match.
        savednetwork = {networkmode, networkplayers, inputsperpacket};
        gamesettings = settingsrecord{};
        gamesettings.playercount = 1;
        support::startcapturednet();
        ticinputsource = scriptedinput;
        scripted.clear();
        scriptedpos = 0;
        // The handler takes no input while this is 0, and every test that calls tic() relies on
        // it.
        tickready = 1;
        usermapname[0] = 0;
    }
    void TearDown() override {
        ticinputsource = gatherdefault;
        // What the next test finds is what this one found.
        gamesettings = savedsettings;
        std::memcpy(gameplayers, savedplayers, sizeof gameplayers);
        networkmode = savednetwork[0], networkplayers = savednetwork[1], inputsperpacket = savednetwork[2];
        tickready = 0;
        support::stopcapturednet();
    }
    // A session of count players, this machine at index local.
    void session(int32_t count, int32_t local) { support::startsession(count, local); }
    // Runs one due tic of the handler.
    static void tic() {
        // One tic is 4 clock units, so moving the last tick back by 4 makes a tic due whatever
        // gameclock holds.
        lasttickclock = gameclock - 4;
        tickinputhandler();
    }
    static void (*gatherdefault)(int32_t);
};

// Read at program start, before a SetUp puts scriptedinput in its place, so TearDown has the
// handler's own source to restore.
void (*Tics::gatherdefault)(int32_t) = ticinputsource;

// Sets a narrow and a wide field from one number, so the averaging of both can be checked. The
// product fits: 127 * 100 is 12700.
playerticinput turn(int8_t t) {
    playerticinput in{};
    in.turnspeed = t;
    in.movex = int16_t(t * 100);
    return in;
}

TEST_F(Tics, InputsAreAveragedOverThePacketPeriodAndRepeated) {
    struct Case {
        int32_t perpacket;
        std::vector<int8_t> turns;  // after a first idle tic
        // The sum over the period divided by perpacket, rounded toward zero: 3+3+3+2 = 11 gives 11
        // / 4 = 2, its negative gives -2, and -1 / 2 gives 0.
        int8_t averaged;
    } cases[] = {{1, {3}, 3}, {2, {3, 2}, 2}, {4, {3, 3, 3, 2}, 2}, {4, {-3, -3, -3, -2}, -2}, {2, {-1, 0}, 0}};
    for (const Case& c : cases) {
        SetUp();
        inputsperpacket = c.perpacket;
        scripted.push_back(playerticinput{});
        for (int8_t t : c.turns) scripted.push_back(turn(t));
        for (size_t k = 0; k < scripted.size(); k++) tic();
        int32_t n = c.perpacket;
        // The idle first tic fills slot 0 with a record of its own. The n scripted tics after it
        // fill slots 1 to n, and slot n holds their average.
        ASSERT_EQ(inputfifoend[0], 1 + n) << "per packet " << n;
        const playerticinput& rec = inputfifo[n][0];
        EXPECT_EQ(rec.turnspeed, c.averaged) << "per packet " << n;
        int32_t sumx = 0;
        for (int8_t t : c.turns) sumx += t * 100;
        // The wide field is divided in the same way but keeps more of the fraction: turns 3, 3, 3,
        // 2 sum to 1100, and 1100 / 4 = 275.
        EXPECT_EQ(rec.movex, sumx / n);
        // The tics between two records repeat the previous record.
        for (int32_t k = 1; k < n; k++) EXPECT_EQ(inputfifo[k][0].turnspeed, inputfifo[0][0].turnspeed);
    }
}

TEST_F(Tics, ComputerPlayersGetAnInputEveryTicAlone) {
    gamesettings.playercount = 3;
    gamesettings.computerplayers = 1;
    inputsperpacket = 4;
    // Six is no multiple of the packet period of 4, so equal ends of 6 show that no player waits
    // for a period to fill. Player 3 lies past playercount and gets nothing.
    for (int32_t k = 0; k < 6; k++) tic();
    EXPECT_EQ(inputfifoend[0], 6);
    EXPECT_EQ(inputfifoend[1], 6);
    EXPECT_EQ(inputfifoend[2], 6);
    EXPECT_EQ(inputfifoend[3], 0);
}

TEST_F(Tics, NoInputIsTakenBeforeATicIsDueOrWhileNoLevelRuns) {
    // Calls the handler directly, because tic() would make a tic due.
    lasttickclock = gameclock;
    tickinputhandler();
    EXPECT_EQ(inputfifoend[0], 0);
    tickready = 0;
    tic();
    EXPECT_EQ(inputfifoend[0], 0);
}

TEST_F(Tics, DeltaRecordsRoundTripWithTheirSize) {
    // A fixed seed makes a failing record come back on the next run.
    std::mt19937 rng(26);
    playerticinput prev{};
    for (int32_t k = 0; k < 2000; k++) {
        playerticinput cur = prev;
        // Change a random subset of the fields.
        uint32_t pick = rng();
        if (pick & 1) cur.movex = int16_t(rng());
        if (pick & 2) cur.movey = int16_t(rng());
        if (pick & 4) cur.turnspeed = int8_t(rng());
        if (pick & 8) cur.lookspeed = int8_t(rng());
        // Bits of bytes 0 and 2 flip half the time, those of bytes 1 and 3 a quarter of the time,
        // so records with some action bytes unchanged turn up too.
        if (pick & 16) cur.actionbits ^= rng() & (rng() | 0xFF00FF);
        // The longest record takes 11 bytes: the flags, two for each move, one for each speed and
        // four for the action bits.
        uint8_t buf[16];
        int32_t n = encodeinputdelta(prev, cur, buf);
        // The flag byte alone must give the length, since a reader has to know where the record
        // ends before it decodes it.
        ASSERT_EQ(n, inputdeltasize(buf[0]));
        // Compares values instead of using pick, because a random value can equal the old one and
        // then takes no space. A new movex and one changed action byte give 1 + 2 + 1 = 4.
        int32_t expected = 1 + 2 * (cur.movex != prev.movex) + 2 * (cur.movey != prev.movey) +
                           (cur.turnspeed != prev.turnspeed) + (cur.lookspeed != prev.lookspeed);
        for (int32_t b = 0; b < 4; b++) expected += uint8_t(cur.actionbits >> (8 * b)) != uint8_t(prev.actionbits >> (8 * b));
        ASSERT_EQ(n, expected);
        playerticinput out;
        ASSERT_EQ(decodeinputdelta(buf, n, prev, out), n);
        ASSERT_EQ(std::memcmp(&out, &cur, sizeof out), 0);
        // One byte short is refused.
        playerticinput untouched{};
        if (n > 1) {
            ASSERT_EQ(decodeinputdelta(buf, n - 1, prev, untouched), -1);
        }
        // Each record builds on the state before it, as records in a stream do.
        prev = cur;
    }
    uint8_t buf[16];
    // An unchanged input still costs its flag byte, which is then 0.
    EXPECT_EQ(encodeinputdelta(prev, prev, buf), 1);
    EXPECT_EQ(buf[0], 0);
}

TEST_F(Tics, TheJitterAllowanceFollowsTheLagOfEachWindow) {
    struct Case {
        // The allowance moves toward the lag in small steps: a gap of 1 or 5 moves it by one, a
        // gap of 8 or 9 by two, so 1 with lag 9 becomes 3 and 9 with lag 0 becomes 7.
        int32_t allowance, lag, after;
    } cases[] = {{1, 9, 3}, {1, 2, 2}, {3, 3, 3}, {5, 0, 4}, {9, 0, 7}};
    for (const Case& c : cases) {
        SetUp();
        session(2, 0);
        jitterallowance = c.allowance;
        peerlag[1] = 0x7FFFFFFF;  // a fresh window
        // At 32 stored inputs the tic closes a lag window. The peer's end is set back by the
        // wanted lag, which is the difference of the two ends.
        inputfifoend[0] = 32;
        inputfifoend[1] = 32 - c.lag;
        tic();
        EXPECT_EQ(jitterallowance, c.after) << "allowance " << c.allowance << " lag " << c.lag;
        // The master's peer-to-peer packet carries the lag byte at the window.
        ASSERT_EQ(netsentpackets.size(), 1u);
        const netpacket& p = netsentpackets[0];
        EXPECT_EQ(p.peer, 1);
        EXPECT_EQ(p.data[0], 17);
        // The lag travels as a signed byte, since a peer can also be ahead.
        EXPECT_EQ(int8_t(p.data[1]), c.lag);
        // The window starts over at the largest value, so that the first lag measured in it
        // becomes its minimum.
        EXPECT_EQ(peerlag[1], 0x7FFFFFFF);
    }
}

TEST_F(Tics, ASlaveCorrectsItsClockByTheMastersReport) {
    session(2, 1);
    masterplayer = 0;
    gameclock = 4000;
    // Larger than the lag of this tic, so the minimum comes from the tic and not from here.
    peerlag[0] = 20;
    clockdrift = 0;
    inputfifoend[1] = 32;
    inputfifoend[0] = 40;
    tic();
    // d = min(20, 32 - 40) - 0 = -8: |d| > 2 moves one step.
    EXPECT_EQ(clockdrift, -1);
    // The slave has 32 inputs to the master's 40 and is behind, so its clock jumps ahead by one
    // tic.
    EXPECT_EQ(gameclock, 4000 + 4);
}

TEST_F(Tics, PeerRecordsAreStoredAndRepeated) {
    session(2, 0);
    inputsperpacket = 2;
    playerticinput rec{};
    rec.movex = 300;
    rec.actionbits = 0x10;
    uint8_t packet[32] = {17};
    // Coded against an idle input, because the receiver decodes against the slot before the new
    // one, and slot 4 is idle here.
    int32_t n = 1 + encodeinputdelta(playerticinput{}, rec, packet + 1);
    packet[n++] = 0xAB;  // a sync byte
    inputfifoend[1] = 5;
    ASSERT_EQ(handlegamepacket(1, packet, n), 0);
    // One record covers the packet period of 2, so it fills slots 5 and 6. What follows the record
    // in the packet goes to the sync ring.
    EXPECT_EQ(inputfifoend[1], 7);
    EXPECT_EQ(inputfifo[5][1].movex, 300);
    EXPECT_EQ(inputfifo[6][1].actionbits, 0x10u);
    EXPECT_EQ(syncend[1], 1);
    EXPECT_EQ(syncring[1][0], 0xAB);
}

TEST_F(Tics, APeerRecordCutShortStillTakesItsSlot) {
    // The fields that fit are taken, the rest keep the previous record's
    // values; the sender's inputs stay in step and nothing after is a sync byte.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // Fields are low byte first: 0x2C 0x01 is 300. Flag bits 0, 1 and 2 announce movex, movey
        // and turnspeed. With flags 0x03 the single 0x10 is only half of movey, which therefore
        // stays 8.
        int16_t movex, movey;
        int8_t turn;
    } cases[] = {
        {"no flag byte", {17}, 7, 8, 9},
        {"half of the first field", {17, 0x01, 5}, 7, 8, 9},
        {"the first field of two", {17, 0x03, 0x2C, 0x01, 0x10}, 300, 8, 9},
        {"two fields of three", {17, 0x07, 0x2C, 0x01, 0x20, 0x00}, 300, 32, 9},
    };
    for (const Case& c : cases) {
        SetUp();
        session(2, 0);
        inputsperpacket = 1;
        inputfifoend[1] = 3;
        // Slot 2 is the record before the one arriving, the source of every value the short packet
        // does not bring.
        inputfifo[2][1].movex = 7, inputfifo[2][1].movey = 8, inputfifo[2][1].turnspeed = 9;
        EXPECT_EQ(handlegamepacket(1, c.bytes.data(), int32_t(c.bytes.size())), 0) << c.what;
        EXPECT_EQ(inputfifoend[1], 4) << c.what;
        EXPECT_EQ(inputfifo[3][1].movex, c.movex) << c.what;
        EXPECT_EQ(inputfifo[3][1].movey, c.movey) << c.what;
        EXPECT_EQ(inputfifo[3][1].turnspeed, c.turn) << c.what;
        EXPECT_EQ(syncend[1], 0) << c.what;
    }
}

TEST_F(Tics, ADroppedPeerArrivesAsAQuitRecord) {
    session(3, 0);
    networkmode = 0;
    // A slave record with a single field byte, which sets the quit bit. The drop thus takes the
    // path of an ordinary input and acts in the tic that reads it.
    const uint8_t dropped[] = {1, 0x40, 0x04};
    ASSERT_EQ(handlegamepacket(2, dropped, 3), 0);
    EXPECT_EQ(inputfifoend[2], 1);
    EXPECT_TRUE(inputfifo[0][2].actionbits & INPUT_QUIT);
}

TEST_F(Tics, APeerThatTimesOutIsRemovedInPeerToPeerMode) {
    // This machine serves three players; player 2 has not been heard from
    // for longer than the server's timeout.
    session(3, 0);
    networkmode = 1;
    // Both times are set from one reading of the clock, so player 1 counts as just heard and only
    // player 2 is over the limit.
    const int32_t now = netclockms();
    netlasttime[1] = now;
    netlasttime[2] = now - NETSERVERTIMEOUT - 1000;
    receivegamepackets();
    ASSERT_EQ(inputfifoend[2], 1);
    EXPECT_TRUE(inputfifo[0][2].actionbits & INPUT_QUIT);
    EXPECT_EQ(inputfifoend[1], 0);
    // The world tic that takes the record removes the player.
    for (gameplayer& p : gameplayers) p.playersprite = -1;
    // Player 2 has its input for tic 0 from the timeout; the other two need one as well before the
    // tic can run.
    inputfifoend[0] = inputfifoend[1] = 1;
    runworldtic();
    EXPECT_EQ(nextplayer[1], -1);
    EXPECT_EQ(networkplayers, 2);
    EXPECT_EQ(ktPlayerIDs[2], 0u);
}

TEST_F(Tics, TheMasterRelaysChatForAThirdPlayerWithoutShowingIt) {
    session(3, 0);
    networkmode = 0;
    // The second byte is the recipient, here player 2; 255 in the packet below addresses everyone.
    const uint8_t chat[] = {4, 2, 'h', 'i', 0};
    ASSERT_EQ(handlegamepacket(1, chat, sizeof chat), 0);
    ASSERT_EQ(netsentpackets.size(), 1u);
    EXPECT_EQ(netsentpackets[0].peer, 2);
    const uint8_t all[] = {4, 255, 'y', 'o'};
    netsentpackets.clear();
    ASSERT_EQ(handlegamepacket(1, all, sizeof all), 0);
    ASSERT_EQ(netsentpackets.size(), 1u);  // to player 2, not back to the sender
    EXPECT_EQ(netsentpackets[0].peer, 2);
}

TEST_F(Tics, PlayerInformationFillsTheSendersRow) {
    session(2, 0);
    // The sender's index, the version byte, the name with its closing 0, ten weapon order entries
    // from 0 to 9, then three settings, of which the first is the aim mode and the last the weapon
    // switch.
    std::vector<uint8_t> p = {6, 1, 129, 'B', 'O', 'B', 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 0, 2};
    ASSERT_EQ(handlegamepacket(1, p.data(), int32_t(p.size())), 0);
    EXPECT_STREQ(gamesettings.playernames[1], "BOB");
    EXPECT_EQ(gamesettings.weaponorder[1][9], 9);
    EXPECT_EQ(gameplayers[1].aimmode, 1);
    EXPECT_EQ(gameplayers[1].weaponswitch, 2);
}

// Every packet kind refused when short, out of range or from a sender that
// may not send it; a refused packet changes nothing.
TEST_F(Tics, MalformedPacketsAreRefused) {
    struct Case {
        const char* what;
        int32_t sender;
        int32_t mode;  // networkmode
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"inputs from a slave", 1, 0, {0, 0, 0}},
        {"slave record cut short", 1, 0, {1, 0x03, 1, 2}},
        {"slave record with no flags", 1, 0, {1}},
        {"peer record in master/slave mode", 1, 0, {17, 0}},
        {"chat without recipient", 1, 1, {4}},
        {"chat to player 16", 1, 1, {4, 16, 'x'}},
        {"new game short", 1, 1, {5, 0, 0, 0}},
        {"new game level 11", 1, 1, {5, 11, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"new game episode 4", 1, 1, {5, 0, 4, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"new game skill 5", 1, 1, {5, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}},
        {"new game type 3", 1, 1, {5, 0, 0, 1, 0, 0, 0, 0, 3, 0, 0}},
        {"new game too long", 1, 1, {5, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"player info for another player", 1, 1, {6, 0, 129, 'A', 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}},
        {"player info index 16", 1, 1, {6, 16, 129, 'A', 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}},
        {"player info name unterminated", 1, 1, {6, 1, 129, 'A', 'B'}},
        {"player info weapons short", 1, 1, {6, 1, 129, 'A', 0, 0, 1, 2}},
        {"player info weapon 12", 1, 1, {6, 1, 129, 'A', 0, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}},
        {"rts lump 0", 1, 1, {7, 0}},
        {"rts lump not loaded", 1, 1, {7, 1}},
        {"rts short", 1, 1, {7}},
        {"user map leaving the folders", 1, 1, {8, 7, 0, 1, 0, 0, 0, 0, 0, 0, 0, '.', '.', '/', 'x'}},
        {"user map absolute", 1, 1, {8, 7, 0, 1, 0, 0, 0, 0, 0, 0, 0, '/', 'x'}},
        {"user map without name", 1, 1, {8, 7, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"user map level 12", 1, 1, {8, 12, 0, 1, 0, 0, 0, 0, 0, 0, 0, 'a'}},
        {"load slot 10", 1, 1, {126, 10, 0}},
        {"load short", 1, 1, {126, 1}},
        {"termination from a client", 1, 1, {254, 2}},
        {"termination short", 0, 1, {254}},
        {"quit from a client", 1, 1, {255}},
    };
    for (const Case& c : cases) {
        SetUp();
        // Kind 0 may come only from the master, so that case makes this machine slave 2 and lets
        // slave 1 send. Otherwise this machine is player 0, the master.
        session(3, c.mode == 0 && c.sender == 1 && c.bytes[0] == 0 ? 2 : 0);
        networkmode = c.mode;
        // A termination is accepted from the master only, so this machine must be a slave for the
        // length to be the reason of the refusal. The mode is set again after the new session.
        if (c.what == std::string("termination short")) session(3, 1), networkmode = c.mode;
        settingsrecord before = gamesettings;
        int32_t ends[MAXPLAYERS];
        // Taken after the session is set up, so that only the packet can make a difference.
        std::memcpy(ends, inputfifoend, sizeof ends);
        EXPECT_EQ(handlegamepacket(c.sender, c.bytes.data(), int32_t(c.bytes.size())), -1) << c.what;
        EXPECT_EQ(std::memcmp(ends, inputfifoend, sizeof ends), 0) << c.what;
        EXPECT_EQ(std::memcmp(&before, &gamesettings, sizeof before), 0) << c.what;
        EXPECT_TRUE(netsentpackets.empty()) << c.what;
    }
    // The chat itself is well formed; the sender is refused because player indexes end at 15.
    EXPECT_EQ(handlegamepacket(16, std::vector<uint8_t>{4, 255}.data(), 2), -1);
}

TEST_F(Tics, IgnoredKindsAreAccepted) {
    session(2, 0);
    for (uint8_t kind : {127, 250, 99}) EXPECT_EQ(handlegamepacket(1, &kind, 1), 0) << int(kind);
}

TEST(TicsDeath, QuitAndTerminationFromTheMasterEndTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Sets up the session by hand, as this test has no fixture: player 1 is local and player 0 the
    // master, from whom these packets are accepted.
    auto run = [](std::vector<uint8_t> bytes) {
        ktPlayerCount = 2;
        ktPlayerIDs[0] = 1, ktPlayerIDs[1] = 2;
        // Must follow the ids, since it counts the slots in use; an id of 0 marks an empty one.
        ktCountPlayers();
        localplayer = 1;
        masterplayer = 0;
        networkplayers = 2;
        handlegamepacket(0, bytes.data(), int32_t(bytes.size()));
        // Reached only if the handler returns. Code 3 differs from the 0 and 1 expected below, so
        // a packet that does not end the program fails the test.
        std::exit(3);
    };
    EXPECT_EXIT(run({255}), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(run({254, 3}), ::testing::ExitedWithCode(0), "Got termination packet with code 3 \\(Kicked\\)");
    // Version byte 7 in place of 129 ends the program with an error code, where the two cases
    // above leave with 0.
    EXPECT_EXIT(run({6, 0, 7, 'A', 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}), ::testing::ExitedWithCode(1),
                "different versions");
}

}  // namespace
