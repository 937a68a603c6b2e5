// Two game instances, each in a process of its own, in one co-op game of the
// sample level over a socket pair: the client starts from a different world,
// takes the server's game state in the pre-match, and then both run 2000
// tics of scripted input through the packet layer. The world hashes agree
// after the transfer and after every tic; in a deathmatch as well, and there
// the game each peer saves loads on the other.
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/gamemain.h"
#include "game/savegame.h"
#include "game/tics.h"
#include "game/worldtic.h"
#include "online/netlayer.h"
#include "online/session.h"
#include "platform/cache.h"
#include "tests/online/nettest.h"
#include "tests/support/socketservice.h"
#include "tests/support/support.h"
#include "tests/world/playertest.h"
#include "tools/sampledata.h"
#include "world/bots.h"
#include "world/interpolation.h"

namespace {

using namespace worldtest;

constexpr int32_t TICS = 2000;

support::SocketService* service;

// Both sides send at least one bundle per frame (the packet layer flushes
// every 10 ms), so a frame that waits until a datagram has come since its
// last wait keeps the two fake clocks in step however the processes are
// scheduled, and never waits on a peer that waits too.
constexpr int32_t STEPWAIT = 5000;
int32_t lastseen;

void steptowait(const char* where, int32_t limit = STEPWAIT) {
    const auto t0 = std::chrono::steady_clock::now();
    double ms = 0;
    while (service->received() <= lastseen && ms < limit) {
        service->wait(10);
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    lastseen = service->received();
    if (getenv("SYNCLOG") && ms > 100)
        std::fprintf(stderr, "%s waited %.0f ms at %d (tic %d)\n", where, ms, int(nettest::fakems), int(inputfifopos));
}

void frame() {
    nettest::fakems += 10;
    receivegamepackets();
    steptowait(ktLocalIndex == 0 ? "server frame" : "client frame");
}
void nodraw(const char*) {}
const ktframeops_t childframes = {frame, nodraw};

// Each player's input of tic t: walking, turning, jumping and firing now and then.
void scriptedinput(int32_t player) {
    const int32_t t = inputfifoend[player];
    playerticinput in{};
    in.movex = int16_t(((t / 40 + player) % 2) ? 700 : -500);
    in.movey = int16_t((t % 30 - 15) * (player ? 30 : -25));
    in.turnspeed = int8_t((t * (player + 3)) % 17 - 8);
    in.actionbits = (t % 45 == 7 ? 1u : 0u) | (t % 13 == 0 ? 4u : 0u);
    localinput = in;
}

// What the peers play: the game type, each peer's input and own settings,
// and whether each saves its game at the end for the other to load.
struct peerplan {
    int32_t gametype;
    void (*input)(int32_t player);
    int32_t messages[2], out[2];
    bool save;
    const char* dirs[2];  // each peer's own directory, where it saves
    int32_t light;        // the sector of the ceiling light
};
peerplan plan = {1, scriptedinput, {1, 1}, {0, 0}, false, {nullptr, nullptr}, -1};

constexpr int32_t SAVESLOT = 3;
constexpr const char* SAVEFILE = "game3_0.sav";

// The deathmatch's inputs: player 0 is a computer player; player 1 stands
// under the ceiling light, looks up and shoots it.
void deathmatchinput(int32_t player) {
    const int32_t t = inputfifoend[player];
    playerticinput in{};
    if (player == 0) {
        makecomputerplayerinput(player, &in);
    } else {
        in.turnspeed = int8_t((t / 100) % 2 ? 3 : -3);
        in.actionbits = (t < 40 ? 8u : 0u) | (t % 13 == 0 ? 4u : 0u);  // aim up, fire
    }
    localinput = in;
}

// The world as a savegame holds it: the interpolations' saved values are
// the current ones, as a load makes them.
uint64_t savedworldhash() {
    int32_t kept[MAXINTERPOLATIONS];
    std::memcpy(kept, interpolationprevious, sizeof kept);
    snapshotinterpolations();
    const uint64_t h = support::worldhash();
    std::memcpy(interpolationprevious, kept, sizeof kept);
    return h;
}

// One peer's whole game; writes its hashes to out and ends the process.
// With a save planned, three values follow the hashes: the world this peer
// saved at the end, the world it loaded from the other peer's file, and the
// light's ceiling picture before the load.
[[noreturn]] void runpeer(int32_t index, int fd, int out) {
    alarm(240);  // a peer that hangs ends rather than the test
    if (!getenv("SYNCLOG") && !std::freopen("/dev/null", "w", stdout)) _exit(20);
    quittotitle = 1;
    support::SocketService socket(fd, uint64_t(100 + index), uint64_t(101 - index));
    service = &socket;
    socket.install();
    nettest::installfakeclock(5000);
    const uint64_t ids[2] = {100, 101};
    ktPlayerCount = 2;
    ktPlayerIDs[0] = 100, ktPlayerIDs[1] = 101;
    ktCountPlayers();
    ktLocalIndex = index;
    ktSessionKey = 31337;
    netinitsession(ids, 2, ids[index]);
    gamesettings.playercount = 2;
    gamesettings.gametype = plan.gametype;
    gamesettings.Messages = plan.messages[index];
    gamesettings.Out = plan.out[index];
    viewplayer = int16_t(index);
    networkmode = 0;
    inputsperpacket = 1;
    playingflags[0] = playingflags[1] = 1;
    ticinputsource = plan.input;
    if (plan.dirs[index] && chdir(plan.dirs[index]) != 0) _exit(23);
    if (plan.save) {
        // Saving and loading read through the cache.
        static uint8_t cachememory[1 << 22];
        initcache(cachememory, int32_t(sizeof cachememory));
    }
    ktSetFrameOps(&childframes);

    std::vector<uint64_t> hashes;
    if (index == 1) {
        // The client's own world is not the server's.
        gameplayers[1].x += 300;
        sprites[gameplayers[1].playersprite].x += 300;
        randomstate ^= 0x5555;
    }
    hashes.push_back(support::worldhash());
    if (index == 0)
        ktWaitForClients(1);
    else
        ktWaitForServer(1);
    ktStampPlayerTimes();
    hashes.push_back(support::worldhash());
    if (getenv("SYNCLOG")) std::fprintf(stderr, "peer %d: count %d tickready %d\n", int(index), int(ktPlayerCount), int(tickready));

    // Once this side has its tics it runs on for a while, so that the other
    // gets the inputs and the master's packets it still waits for.
    int32_t after = 0;
    for (int32_t frames = 0; frames < 20 * TICS && after < 90; frames++) {
        nettest::fakems += 33;
        gameclock += 4;
        tickinputhandler();
        // What the game's tic runner does first; a frame without a due tic
        // still flushes its bundle here.
        receivegamepackets();
        while (inputfifoend[localplayer] - inputfifopos > jitterallowance) {
            runlevelexitcountdowns();
            bool all = true;
            for (int32_t p = firstplayer(); p >= 0; p = nextplayerinorder(p))
                if (inputfifoend[p] <= inputfifopos && playingflags[p]) all = false;
            if (!all) break;
            runworldtic();
            if (int32_t(hashes.size()) < TICS + 2) hashes.push_back(support::worldhash());
        }
        const bool done = int32_t(hashes.size()) >= TICS + 2;
        after += done;
        steptowait(index == 0 ? "server tic" : "client tic", done ? 20 : STEPWAIT);
    }
    if (plan.save) {
        // This peer's game saved as it stands once the session is over, and
        // the other peer's file, once it is there, loaded here as a game of
        // this machine's own (the game keeps its two players).
        ktPlayerCount = 0;
        const uint64_t saved = savedworldhash();
        const int32_t lightpicture = sectors[plan.light].ceilingpic;
        if (writesavegame(SAVESLOT) != 0) _exit(26);
        char other[512];
        std::snprintf(other, sizeof other, "%s/%s", plan.dirs[1 - index], SAVEFILE);
        for (int32_t k = 0; k < 3000 && access(other, F_OK) != 0; k++) usleep(10000);
        if (chdir(plan.dirs[1 - index]) != 0) _exit(24);
        if (readsavegame(SAVESLOT) != 0) _exit(25);
        hashes.push_back(saved);
        hashes.push_back(support::worldhash());
        hashes.push_back(uint64_t(lightpicture));
    }
    const uint32_t n = uint32_t(hashes.size());
    if (write(out, &n, sizeof n) != sizeof n) _exit(21);
    if (write(out, hashes.data(), n * sizeof(uint64_t)) != ssize_t(n * sizeof(uint64_t))) _exit(22);
    _exit(0);
}

std::vector<uint64_t> readhashes(int fd) {
    uint32_t n = 0;
    std::vector<uint64_t> hashes;
    if (read(fd, &n, sizeof n) != sizeof n) return hashes;
    hashes.resize(n);
    size_t got = 0;
    uint8_t* p = reinterpret_cast<uint8_t*>(hashes.data());
    while (got < n * sizeof(uint64_t)) {
        const ssize_t r = read(fd, p + got, n * sizeof(uint64_t) - got);
        if (r <= 0) break;
        got += size_t(r);
    }
    hashes.resize(got / sizeof(uint64_t));
    return hashes;
}

class SessionSync : public PlayerTest {
protected:
    // Player pi of the sample map's duel, 512 along from the start for each
    // number before it, with the pistol and 200 rounds, in the game.
    gameplayer& duelplayer(const support::MapData& start, int32_t pi) {
        const int32_t x = start.x + pi * 512;
        int16_t sector = int16_t(start.sector);
        findsector(x, start.y, &sector);
        gameplayer& p = addplayer(pi, x, start.y, sector);
        sprites[p.playersprite].cstat = 0x101;
        p.ang = int16_t(start.angle);
        p.ownedweapons[1] = 1;
        p.curweapon = 1;
        p.ammo[1] = 200;
        p.modeflags = MODE_GAME;
        return p;
    }
    void TearDown() override {
        plan = {1, scriptedinput, {1, 1}, {0, 0}, false, {nullptr, nullptr}, -1};
        PlayerTest::TearDown();
    }
    // Forks the two peers over a socket pair and collects their hashes.
    static void runpeers(std::vector<uint64_t> hashes[2]) {
        std::fflush(stdout);
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        int results[2][2];
        pid_t pids[2];
        for (int32_t i = 0; i < 2; i++) {
            ASSERT_EQ(pipe(results[i]), 0);
            pids[i] = fork();
            ASSERT_GE(pids[i], 0);
            if (pids[i] == 0) {
                close(pair[1 - i]);
                close(results[i][0]);
                runpeer(i, pair[i], results[i][1]);
            }
            close(results[i][1]);
        }
        close(pair[0]);
        close(pair[1]);
        for (int32_t i = 0; i < 2; i++) {
            hashes[i] = readhashes(results[i][0]);
            close(results[i][0]);
            int status = 0;
            waitpid(pids[i], &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "peer " << i << " status " << status;
        }
    }
};

TEST_F(SessionSync, TwoGamesOverASocketPairStayInStepForTwoThousandTics) {
    support::MapData start;
    ASSERT_EQ(support::loadmapbytes(support::encodemap(support::samplemap(), 7), &start), 0);
    for (int32_t pi = 0; pi < 2; pi++) duelplayer(start, pi);
    std::vector<uint64_t> hashes[2];
    runpeers(hashes);
    ASSERT_EQ(hashes[0].size(), size_t(TICS + 2));
    ASSERT_EQ(hashes[1].size(), size_t(TICS + 2));
    EXPECT_NE(hashes[0][0], hashes[1][0]) << "the client began with another world";
    for (int32_t t = 1; t < TICS + 2; t++) ASSERT_EQ(hashes[0][size_t(t)], hashes[1][size_t(t)]) << "tic " << t - 1;
    // The players moved: the world of the last tic is not the first.
    EXPECT_NE(hashes[0][1], hashes[0][TICS + 1]);
}

// A deathmatch of a computer player and a player who shoots out the ceiling
// light he stands under, on two machines that differ in the Messages
// setting, the parental lock and their local and viewed player: the worlds
// agree after every tic, and the game each saves loads on the other machine
// to the world saved.
TEST_F(SessionSync, ADeathmatchBreakingALightStaysInStepAndItsSavegameLoadsOnTheOtherMachine) {
    support::TempDir dirs[2];
    support::MapData start;
    ASSERT_EQ(support::loadmapbytes(support::encodemap(support::samplemap(), 7), &start), 0);
    int16_t light = -1;
    for (int32_t pi = 0; pi < 2; pi++) {
        gameplayer& p = duelplayer(start, pi);
        sprites[p.playersprite].parent = p.playersprite;
        p.autoaim = 0;  // the shots go where the player looks
        light = p.sector;
    }
    sectors[light].ceilingpic = 122;  // a light over player 1
    resetcomputerplayers();
    plan = {0, deathmatchinput, {1, 0}, {0, 1}, true, {dirs[0].path().c_str(), dirs[1].path().c_str()}, light};
    std::vector<uint64_t> hashes[2];
    runpeers(hashes);
    ASSERT_EQ(hashes[0].size(), size_t(TICS + 5));
    ASSERT_EQ(hashes[1].size(), size_t(TICS + 5));
    EXPECT_EQ(hashes[0][TICS + 4], 123u) << "the light was shot out";
    for (int32_t t = 1; t < TICS + 2; t++) ASSERT_EQ(hashes[0][size_t(t)], hashes[1][size_t(t)]) << "tic " << t - 1;
    // The game each peer saved loads on the other to the world it saved.
    EXPECT_EQ(hashes[1][TICS + 3], hashes[0][TICS + 2]);
    EXPECT_EQ(hashes[0][TICS + 3], hashes[1][TICS + 2]);
}

}  // namespace
