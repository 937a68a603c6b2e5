/*
 * Checks the service calls by the text the stub operations print, by the files a deletion leaves
 * on disk, and by packets passed through a loopback network. The hook cases set the player count,
 * game type and add-on number, run one hook and compare its captured output with the expected
 * lines, which tests both the operations reached and their order. Those settings are globals, so
 * the fixture saves them before each case and puts them back afterwards.
 */
#include "online/service.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <sys/stat.h>

#include "game/settings.h"
#include "tests/support/loopbackservice.h"
#include "tests/support/support.h"

namespace {

// Saves and restores the game values the hooks read.
class ServiceTest : public testing::Test {
protected:
    void SetUp() override {
        savedsettings = gamesettings;
        savedaddon = addonid;
        saveddelete = deletesavesrequested;
    }
    void TearDown() override {
        gamesettings = savedsettings;
        addonid = savedaddon;
        deletesavesrequested = saveddelete;
        InstallServiceOps(nullptr);
    }
    settingsrecord savedsettings;
    int32_t savedaddon = 0, saveddelete = 0;
};

// Captures cannot nest in GoogleTest, so the call passed in must not use printed itself.
std::string printed(const std::function<void()>& call) {
    testing::internal::CaptureStdout();
    call();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// The exact line a stub operation prints, with its newline. Whole outputs are compared with such
// lines, so an extra or a missing operation fails a case as well.
std::string line(const char* name) { return std::string("*** NOSTEAM ") + name + " ***\n"; }

const std::string unlock = line("UnlockAchievement");
// A statistics update is expected as read, write, then progress, in this order.
const std::string stat = line("GetStat") + line("SetStat") + line("IndicateProgress");

TEST_F(ServiceTest, NamedOperationsPrintTheirNameAndAnswerFixedValues) {
    int32_t result = 0;
    EXPECT_EQ(printed([&] { result = Initialization(); }), line("Initialization"));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(printed([&] { result = Online(); }), line("Online"));
    EXPECT_EQ(result, 1);
    // result still holds 1 from Online, so the 0 below shows that GetStat's own answer came back.
    EXPECT_EQ(printed([&] { result = GetStat(); }), line("GetStat"));
    EXPECT_EQ(result, 0);
    const char* name = nullptr;
    EXPECT_EQ(printed([&] { name = GetUsername(); }), line("GetUsername"));
    EXPECT_STREQ(name, "NoSteam");

    struct Case {
        const char* name;
        void (*call)();
    } silent[] = {
        {"Shutdown", Shutdown},
        {"ShowOverlay", ShowOverlay},
        {"AchievementsInit", AchievementsInit},
        {"SetStat", SetStat},
        {"UnlockAchievement", UnlockAchievement},
        {"IndicateProgress", IndicateProgress},
        {"OpenCummunityHub", OpenCummunityHub},
        {"DeleteCloudFile", DeleteCloudFile},
    };
    for (const Case& c : silent) EXPECT_EQ(printed(c.call), line(c.name)) << c.name;
}

TEST_F(ServiceTest, CloudFileNamesAreTheSavePartsThenTheSettingsFile) {
    // Filling the table with 'x' first shows that Initialization writes each name checked below
    // together with its terminator.
    std::memset(cloudfilenames, 'x', sizeof(cloudfilenames));
    printed([] { Initialization(); });
    EXPECT_STREQ(cloudfilenames[0], "game0_0.sav");
    // Each save has four parts: 14 / 4 is 3 with remainder 2, hence game3_2.sav. Ten saves take
    // indexes 0 to 39, and the settings file follows at 40.
    EXPECT_STREQ(cloudfilenames[14], "game3_2.sav");
    EXPECT_STREQ(cloudfilenames[39], "game9_3.sav");
    EXPECT_STREQ(cloudfilenames[40], "kovo3d.cfg");
}

TEST_F(ServiceTest, HooksReachTheServiceOnlyUnderTheirRules) {
    // An empty expected text means the hook was stopped before any printing operation. Voice and
    // player-event unlocks need add-on 0, while kills and the single-player unlock also pass in an
    // add-on but not with two players. Frags count with four players in game type 0 but not in
    // game type 1, even alone. For StatAddWithUnlock, amount 1 has the unlock in place of the
    // progress line, 2 gives only the statistics lines and 0 gives both.
    struct Case {
        const char* what;
        int32_t players, gametype, addon;
        std::function<void()> call;
        std::string expected;
    } cases[] = {
        {"voice 193", 1, 0, 0, [] { AchievementOnVoiceSound(193); }, unlock},
        {"voice 235", 0, 0, 0, [] { AchievementOnVoiceSound(235); }, unlock},
        {"voice 194", 1, 0, 0, [] { AchievementOnVoiceSound(194); }, ""},
        {"voice in add-on 1", 1, 0, 1, [] { AchievementOnVoiceSound(193); }, ""},
        {"voice with a computer player", 2, 0, 0, [] { AchievementOnVoiceSound(193); }, ""},
        {"player event", 1, 0, 0, AchievementOnPlayerEvent, unlock},
        {"player event in add-on 1", 1, 0, 1, AchievementOnPlayerEvent, ""},
        {"player state with two players", 2, 1, 0, AchievementOnPlayerState, ""},
        {"single-player unlock in an add-on", 1, 0, 3, AchievementUnlockSinglePlayer, unlock},
        {"single-player unlock with two", 2, 0, 0, AchievementUnlockSinglePlayer, ""},
        {"kill", 1, 0, 2, StatAddKill, stat},
        {"kill with two", 2, 1, 0, StatAddKill, ""},
        {"special kill with eight", 8, 0, 0, StatAddSpecialKill, ""},
        {"frag in deathmatch of four", 4, 0, 0, StatAddFrag, stat},
        {"frag in co-op, alone", 1, 1, 0, StatAddFrag, ""},
        {"frag in co-op of four", 4, 1, 0, StatAddFrag, ""},
        {"increment with three", 3, 0, 0, StatIncrement, stat},
        {"unlock amount 1", 1, 0, 0, [] { StatAddWithUnlock(1); }, line("GetStat") + line("SetStat") + unlock},
        {"unlock amount 2", 1, 0, 0, [] { StatAddWithUnlock(2); }, stat},
        {"unlock amount 0", 1, 0, 0, [] { StatAddWithUnlock(0); }, stat + unlock},
    };
    for (const Case& c : cases) {
        // All three values are set for every row, so no row depends on the one before it.
        gamesettings.playercount = c.players;
        gamesettings.gametype = c.gametype;
        addonid = c.addon;
        EXPECT_EQ(printed(c.call), c.expected) << c.what;
    }
}

TEST_F(ServiceTest, LevelEndUnlocksByTimePairAndKills) {
    // The unlocks add up from separate conditions: a fast first level, certain episode and level
    // pairs for each add-on, and made reaching needed. A time of 4679 is fast because 4679 / 1560
    // is 2 in whole numbers. Episode 0, level 4 with 12 kills of 10 needed gives 2, one for the
    // pair and one for the kills.
    struct Case {
        int32_t players, addon, episode, level, time, needed, made;
        int32_t unlocks;
    } cases[] = {
        {1, 0, 0, 0, 4679, 10, 5, 1},   // fast first level of the base game
        {1, 0, 0, 0, 4680, 10, 5, 0},   // 4680 / 1560 is 3: not fast
        {1, 1, 0, 0, 100, 10, 5, 0},    // the fast unlock is the base game's only
        {1, 1, 0, 0, 100, 10, 10, 1},   // but kills still count in an add-on
        {1, 0, 0, 4, 99999, 10, 12, 2}, // a pair of the base game and all kills
        {1, 0, 2, 8, 99999, 10, 0, 1},
        {1, 1, 2, 8, 99999, 10, 0, 1},
        {1, 2, 1, 6, 99999, 10, 0, 1},
        {1, 3, 2, 6, 99999, 10, 0, 1},
        {1, 3, 1, 6, 99999, 10, 0, 0},  // add-on 2's pair in add-on 3
        {1, 0, 0, 0, 0, 0, 0, 2},       // fast, and no kills needed
        {2, 0, 0, 0, 0, 0, 0, 0},       // nothing with two players
    };
    for (const Case& c : cases) {
        gamesettings.playercount = c.players;
        addonid = c.addon;
        std::string expected;
        // The unlock lines are all alike, so the output shows how many conditions held, not which
        // ones.
        for (int32_t i = 0; i < c.unlocks; i++) expected += unlock;
        EXPECT_EQ(printed([&] { AchievementOnLevelEnd(c.episode, c.level, c.time, c.needed, c.made); }), expected)
            << "add-on " << c.addon << " E" << c.episode << "L" << c.level << " time " << c.time;
    }
}

// Runs in a folder of its own and comes back to the previous one.
class CloudFolder {
public:
    CloudFolder() {
        // With a null buffer getcwd allocates the string itself, so it is copied and then freed
        // here.
        char* cwd = getcwd(nullptr, 0);
        previous = cwd;
        std::free(cwd);
        mkdir(dir.file("saves").c_str(), 0755);
        EXPECT_EQ(chdir(dir.file("saves").c_str()), 0);
    }
    // This body runs before the members are destroyed, so the process has left the folder by the
    // time dir goes.
    ~CloudFolder() { EXPECT_EQ(chdir(previous.c_str()), 0); }
    support::TempDir dir;
    std::string previous;
};

// lstat looks at the name itself and does not follow a link, so a link counts as existing whatever
// its target is. The word struct is needed because the string stat above hides the type's plain
// name.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

TEST_F(ServiceTest, DeleteCloudFilesRemovesExactlyTheCloudNamesOfTheCurrentFolder) {
    CloudFolder folder;
    // This case does not call Initialization, so the names must be made before the loop below uses
    // them.
    printed([] { MakeCloudFileNames(); });
    const std::string saves = folder.dir.file("saves") + "/";
    for (int32_t i = 0; i < CLOUDFILECOUNT; i++) support::writefile(saves + cloudfilenames[i], "data");
    // Neighbours that must stay: other names, a file outside the folder that a
    // link points to, and a folder in place of a cloud name.
    for (const char* keep : {"game10_0.sav", "game0_0.sav.bak", "kovo3d-local.cfg"})
        support::writefile(saves + keep, "keep");
    support::writefile(folder.dir.file("game0_1.sav"), "outside");
    // symlink fails when the name is already taken, so the regular file written by the loop has to
    // go first.
    std::remove((saves + "game0_1.sav").c_str());
    ASSERT_EQ(symlink(folder.dir.file("game0_1.sav").c_str(), (saves + "game0_1.sav").c_str()), 0);
    std::remove((saves + "game9_3.sav").c_str());
    // This is cloud name 39. The C library's remove would also delete an empty folder, so its
    // survival shows that the deletion tells folders from files.
    mkdir((saves + "game9_3.sav").c_str(), 0755);

    // Without the request, nothing may be printed or removed, although every cloud name is
    // present.
    deletesavesrequested = 0;
    EXPECT_EQ(printed(DeleteCloudFiles), "");
    EXPECT_TRUE(exists(saves + "kovo3d.cfg"));

    deletesavesrequested = 1;
    std::string expected;
    // One line is expected for each name, whether or not something on disk is removed: the folder
    // at index 39 counts too, as do the missing files of the second run.
    for (int32_t i = 0; i < CLOUDFILECOUNT; i++) expected += line("DeleteCloudFile");
    EXPECT_EQ(printed(DeleteCloudFiles), expected);
    // Index 39 is the folder that stays, and index 40, the settings file, has its own check after
    // the loop.
    for (int32_t i = 0; i < CLOUDFILECOUNT - 1; i++) {
        if (i != 39) {
            EXPECT_FALSE(exists(saves + cloudfilenames[i])) << cloudfilenames[i];
        }
    }
    EXPECT_FALSE(exists(saves + "kovo3d.cfg"));
    for (const char* keep : {"game10_0.sav", "game0_0.sav.bak", "kovo3d-local.cfg", "game9_3.sav"})
        EXPECT_TRUE(exists(saves + keep)) << keep;
    // Only the link was deleted; the file it pointed to lies outside the folder and must remain.
    EXPECT_TRUE(exists(folder.dir.file("game0_1.sav")));

    // A second run finds nothing to remove and is no error.
    EXPECT_EQ(printed(DeleteCloudFiles), expected);
}

TEST_F(ServiceTest, StubRowSendsNothingAndNothingArrives) {
    uint8_t packet[4] = {1, 2, 3, 4};
    uint8_t buffer[16];
    // Starting from 77 shows that a read without a packet still sets the sender to 0.
    uint64_t sender = 77;
    EXPECT_EQ(GetLocalUserID(), 0u);
    EXPECT_EQ(GetUserDisplayName(12345), nullptr);
    EXPECT_EQ(SendPeerPacket(12345, packet, 4, SERVICECHANNEL_SESSION), 0);
    EXPECT_EQ(ReadPeerPacket(buffer, sizeof(buffer), &sender, SERVICECHANNEL_SESSION), 0);
    EXPECT_EQ(sender, 0u);
}

TEST_F(ServiceTest, LoopbackRowsCarryPacketsBetweenEndpointsByChannel) {
    uint8_t buffer[8];
    uint64_t sender = 0;
    {
        support::LoopbackNetwork net;
        net.addendpoint(100, "Host");
        net.addendpoint(200, "Guest");

        net.install(100);
        EXPECT_EQ(GetLocalUserID(), 100u);
        EXPECT_STREQ(GetUserDisplayName(200), "Guest");
        const uint8_t first[3] = {'a', 'b', 'c'}, second[2] = {'x', 'y'}, big[12] = {};
        EXPECT_EQ(SendPeerPacket(200, first, 3, SERVICECHANNEL_SESSION), 1);
        EXPECT_EQ(SendPeerPacket(200, second, 2, SERVICECHANNEL_BUNDLES), 1);
        // 12 bytes are more than the reader's buffer of 8 holds, yet the send succeeds: the length
        // matters only when the packet is read.
        EXPECT_EQ(SendPeerPacket(200, big, 12, SERVICECHANNEL_BUNDLES), 1);
        EXPECT_EQ(SendPeerPacket(300, first, 3, SERVICECHANNEL_SESSION), 0);  // no such user
        // Endpoint 100 has only sent so far, and its own packets do not come back to it.
        EXPECT_EQ(ReadPeerPacket(buffer, sizeof(buffer), &sender, SERVICECHANNEL_SESSION), 0);

        net.install(200);
        EXPECT_EQ(GetLocalUserID(), 200u);
        // The bundle is read first although the session packet was sent before it, so neither
        // channel holds up the other.
        EXPECT_EQ(ReadPeerPacket(buffer, sizeof(buffer), &sender, SERVICECHANNEL_BUNDLES), 2);
        EXPECT_EQ(sender, 100u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "xy");
        EXPECT_EQ(ReadPeerPacket(buffer, sizeof(buffer), &sender, SERVICECHANNEL_BUNDLES), 0);  // too long
        EXPECT_EQ(ReadPeerPacket(buffer, sizeof(buffer), &sender, SERVICECHANNEL_SESSION), 3);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "abc");
        EXPECT_EQ(net.pending(200, SERVICECHANNEL_SESSION), 0u);
        // Two packets never reached a reader: the one to the unknown user 300 and the one of 12
        // bytes.
        EXPECT_EQ(net.dropped(), 2);
    }
    // The network's end puts the stub back.
    EXPECT_EQ(CurrentServiceOps(), &stubserviceops);
}

}  // namespace
