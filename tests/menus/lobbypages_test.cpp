// The lobby pages over the service's stub and over a fake lobby row that
// answers, with hostile lobby records; the user-map page and the
// multiplayer map list over generated map files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/commandline.h"
#include "game/menuhelpers.h"
#include "game/scriptwords.h"
#include "menus/lobbypages.h"
#include "menus/usermaps.h"
#include "online/playertable.h"
#include "online/service.h"
#include "platform/clock.h"
#include "platform/groupfile.h"
#include "rocket/Controls.h"
#include "tests/menus/pagesfixture.h"
#include "tests/support/support.h"

using Rocket::Core::Element;
using Rocket::Core::String;

namespace {

// A lobby service that answers from tables the test fills.
struct FakeLobbyService {
    // The hooks append what they are given, so a test can check both the arguments and the number
    // of calls. Records are stored by value and stay valid after the caller's own is gone.
    std::vector<lobby_info_t> created;
    std::vector<uint64_t> joined, left, started, listrequests;
    std::vector<std::string> chats;
    std::vector<std::pair<uint64_t, lobby_info_t>> lobbies;  // the list answer
    lobby_info_t record{};                                   // what the service holds for the lobby
    bool hasrecord = false;
    bool answerpings = true;
    int32_t pongdelay = 0;  // frames before a pong comes
    // pings counts over the whole test, while waited counts the polls since the latest ping and is
    // reset by each new one.
    int32_t pings = 0, waited = 0;
    lobbyserviceops_t ops{};

    FakeLobbyService() {
        // Starting from the stub's table keeps the stub's behaviour for every hook not replaced
        // below. The context points at this object, so it must stay in place while the table is
        // installed.
        ops = stublobbyserviceops;
        ops.name = "fake";
        ops.context = this;
        ops.createlobby = [](void* c, const lobby_info_t* r) { self(c).created.push_back(*r); };
        ops.joinlobby = [](void* c, uint64_t l) { self(c).joined.push_back(l); };
        ops.leavelobby = [](void* c, uint64_t l) { self(c).left.push_back(l); };
        ops.startgame = [](void* c, uint64_t l) { self(c).started.push_back(l); };
        ops.requestlobbylist = [](void* c, int32_t, int32_t, int32_t) { self(c).listrequests.push_back(1); };
        ops.lobbycount = [](void* c) { return int32_t(self(c).lobbies.size()); };
        ops.getlobby = [](void* c, int32_t i, uint64_t* l, lobby_info_t* r) {
            // An index outside the list is refused before the vector is touched, and the outputs
            // are left unwritten in that case.
            if (i < 0 || i >= int32_t(self(c).lobbies.size())) return int32_t(0);
            *l = self(c).lobbies[size_t(i)].first;
            *r = self(c).lobbies[size_t(i)].second;
            return int32_t(1);
        };
        ops.getlobbyrecord = [](void* c, uint64_t, lobby_info_t* r) {
            // The lobby id is ignored: one record answers for any lobby. While hasrecord is false
            // the service reports that it has none, which is how a test holds back the answer.
            if (!self(c).hasrecord) return int32_t(0);
            *r = self(c).record;
            return int32_t(1);
        };
        ops.sendchat = [](void* c, uint64_t, const char* t) { self(c).chats.push_back(t); };
        ops.sendping = [](void* c, uint64_t, int32_t) {
            self(c).pings++;
            self(c).waited = 0;
        };
        ops.takepong = [](void* c, int32_t) {
            // Each poll counts as one waiting step. With pongdelay 3 the first two polls return 0
            // and the third returns 1; with 0 the first poll already succeeds. When answerpings is
            // false the counter does not move and no pong ever comes.
            return int32_t(self(c).answerpings && ++self(c).waited >= self(c).pongdelay);
        };
    }
    static FakeLobbyService& self(void* c) { return *static_cast<FakeLobbyService*>(c); }
};

// A lobby of two members: the owner 100 ("Owner") and 200 ("Guest").
lobby_info_t tworecord() {
    // Zeroing first terminates the strings and leaves skill, timelimit, usermap and workshopitem
    // at 0, so the record describes a built-in map until a test changes it.
    lobby_info_t r{};
    r.version = LOBBYINFO_VERSION;
    r.serviceid = 77;
    r.membercount = 2;
    std::strcpy(r.members[0].name, "Owner");
    r.members[0].userid = 100;
    std::strcpy(r.members[1].name, "Guest");
    r.members[1].userid = 200;
    // The owner is numbered from 1, so this means members[0]. The tests rely on it: user 100 sees
    // the start button and user 200 does not.
    r.owner = 1;
    std::strcpy(r.name, "Owner's lobby");
    r.mode = 1;
    r.maxplayers = 4;
    std::strcpy(r.mapname, "E2M3");
    // The group file checksum, like the add-on below, is taken from the running program, so the
    // record counts as compatible and a join gets as far as the pings. Tests of a mismatch alter
    // single fields.
    r.grpsignature = groupfilescrc();
    r.fraglimit = 20;
    r.friendlyfire = 1;
    r.addon = addonid;
    r.sessionkey = 1234;
    return r;
}

// The time the clock reads, moved by the test's waiting frames.
uint64_t nowus = 1;
// The second function gives a rate of 1000000 ticks a second, so nowus is in microseconds. The
// third does nothing, so no real time passes and timeouts depend only on the frames counted.
const clocksource_t kTestClock = {[] { return nowus; }, [] { return uint64_t(1000000); }, [](uint32_t) {}};

// The text of an element's content: its text nodes joined.
std::string textof(Element* e) {
    // A missing element gives a visible text instead of a crash, so a wrong id shows up in the
    // failed comparison.
    if (!e) return "<missing>";
    std::string out;
    for (int i = 0; i < e->GetNumChildren(); i++) {
        Element* child = e->GetChild(i);
        // Child elements appear as their tag in brackets followed by their own text, as in
        // "[div]Owner[div]Guest". Markup that was not escaped would therefore turn up as "[b]" or
        // "[img]", while escaped markup reads as the literal characters.
        if (auto* text = dynamic_cast<Rocket::Core::ElementText*>(child))
            out += text->GetText();
        else
            out += "[" + child->GetTagName() + "]" + textof(child);
    }
    return out;
}

std::map<std::string, std::string> lobbydocuments() {
    std::map<std::string, std::string> d;
    // The documents are cut down to the ids, commands and attributes the pages and tests look up.
    // An id renamed here makes textof report a missing element.
    d["data/lobby.rml"] =
        "<rml><body id=\"menu-multiplayer-lobby\"><div id=\"member-list\"></div><textarea id=\"chat\"></textarea>"
        "<p id=\"info-mode\"></p><p id=\"info-maxplayers\"></p><p id=\"info-level\"></p><p id=\"info-fraglimit\"></p>"
        "<p id=\"info-timelimit\"></p><p id=\"info-markers\"></p><p id=\"info-friendlyfire\"></p>"
        "<p id=\"info-skill\"></p><div id=\"menu\"><div id=\"say\" focus=\"message-input\" "
        "command=\"send-chat-message\"><input id=\"message-input\" type=\"text\"/></div>"
        "<div id=\"start-lobby\" command=\"start-lobby\">Start</div>"
        "<div id=\"invite-friend\" command=\"invite-friend\">Invite</div>"
        "<div id=\"leave\" command=\"leave-lobby\">Leave</div></div><div id=\"client-info\"></div></body></rml>";
    d["data/joingame.rml"] = "<rml><body id=\"menu-multiplayer-join\"><div id=\"menu\"></div></body></rml>";
    auto options = [](const std::string& id, std::vector<std::string> values, const std::string& chosen) {
        std::string s = "<div id=\"" + id + "\" options=\"\"><options>";
        for (const std::string& v : values)
            s += "<option id=\"" + v + "\"" + (v == chosen ? " selected=\"\"" : "") + ">" + v + "</option>";
        return s + "</options></div>";
    };
    (void)options;
    // No option is marked as selected, because chosen is empty and matches no value.
    // CreateFillsTheRecordFromTheCreatePage then expects the first value of each list it leaves
    // alone, such as 4 players and a frag limit of 20, so the order of the values matters.
    d["data/creategame.rml"] =
        "<rml><body id=\"menu-multiplayer-create\"><div id=\"menu\">" +
        options("gamemode", {"mode-0", "mode-1", "mode-2"}, "") + options("maxplayers", {"maxp-4", "maxp-8"}, "") +
        options("fraglimit", {"fraglimit-20", "fraglimit-0"}, "") + options("timelimit", {"timelimit-10"}, "") +
        options("skill", {"skill-3", "skill-0"}, "") + options("friendlyfire", {"ff-disabled", "ff-enabled"}, "") +
        options("private", {"private-on", "private-off"}, "") + options("markers", {"markers-on", "markers-off"}, "") +
        "<div id=\"mp-level\" mapname=\"E1M2\"></div></div></body></rml>";
    d["data/mpmaps.rml"] = "<rml><body id=\"menu-multiplayer-maps\"><div id=\"menu\"></div></body></rml>";
    d["data/usermaps.rml"] = "<rml><body id=\"menu-usermaps\"><div id=\"menu\"></div></body></rml>";
    return d;
}

class LobbyPagesTest : public pages::PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        nowus = 1;
        // The test clock goes in before the counter is initialised, so that the counter starts
        // from nowus and its rate and not from the real clock.
        setclocksource(&kTestClock);
        initperfcounter();
        savedrelaunch = lobbyrelaunch;
        // The hook is a plain function pointer, so the lambda cannot capture and has to write to a
        // static list. That list outlives a test and is cleared below.
        lobbyrelaunch = [](const char* arguments) {
            relaunches.push_back(arguments);
            return 0;
        };
        relaunches.clear();
        // MultiplayerListStopsAtTheFirstEmptyEpisode overwrites these global tables. They are
        // copied here and put back in TearDown so that other tests see the original names.
        std::memcpy(savedepisodes, episodenames, sizeof savedepisodes);
        std::memcpy(savedlevels, levelnames, sizeof savedlevels);
        build(lobbydocuments());
        // The menu's waiting loops run inside calls such as JoinLobby, so a test can act during
        // the wait only from here. Each frame moves the clock first and then runs onframe, which
        // therefore sees the new time.
        menuwaitframe = [] {
            nowus += 100000;  // 100 ms a frame
            if (current && current->onframe) current->onframe();
        };
        current = this;
    }
    void TearDown() override {
        // The installed tables and their contexts are members of this fixture, so they have to be
        // withdrawn before it is destroyed.
        InstallLobbyServiceOps(nullptr);
        InstallServiceOps(nullptr);
        lobbyrelaunch = savedrelaunch;
        current = nullptr;
        std::memcpy(episodenames, savedepisodes, sizeof savedepisodes);
        std::memcpy(levelnames, savedlevels, sizeof savedlevels);
        ktPlayerCount = 0;
        ktPresentCount = 0;
        ktLocalIndex = -1;
        std::memset(ktPlayerIDs, 0, sizeof ktPlayerIDs);
        usergroupfd = -1;
        // The base class shuts down while the test clock is still installed; the clock is reset
        // and its source removed only afterwards.
        PagesTest::TearDown();
        resetclock();
        setclocksource(nullptr);
    }

    // The local user is userid: a peer row that knows only that.
    void localuser(uint64_t userid) {
        // The id is kept in a member because the peer table's context points to it and reads it at
        // each call, long after this function has returned.
        localid = userid;
        peerops = stubserviceops;
        peerops.context = &localid;
        peerops.localuserid = [](void* c) { return *static_cast<uint64_t*>(c); };
        InstallServiceOps(&peerops);
    }
    void usefake() { InstallLobbyServiceOps(&fake.ops); }
    // Answers the open message box with its button on the next frame; the
    // boxes that only show progress are left to run.
    void answerbox(int32_t button) {
        // The text is read before the button is pressed, since the press may close the box or
        // change it. Pressing a button on a progress box would cancel the wait, as
        // StubJoinWaitsUntilTheBoxIsCancelled shows, so two of those texts are passed over.
        onframe = [this, button] {
            std::string shown = textof(element("messagebox", "messagebox-text"));
            if (shell->messageBox->IsOpen() && shown != "Retrieving lobby info..." && shown != "Downloading map...") {
                boxtexts.push_back(shown);
                shell->messageBox->OnCommand(String(32, "messagebox-%d", int(button)));
            }
        };
    }
    std::string text(const char* pageid, const char* id) { return textof(element(pageid, id)); }
    std::string display(const char* pageid, const char* id) {
        Element* e = element(pageid, id);
        // Only a property set on the element itself counts. An empty result means the element is
        // missing or its display was never set on it, so a comparison with "none" or "block" shows
        // that the page set it.
        const Rocket::Core::Property* p = e ? e->GetLocalProperty("display") : nullptr;
        return p ? p->ToString() : "";
    }

    // Static because the hooks are captureless functions; they reach the running test through this
    // pointer. It is null outside a test, and the wait hook then only moves the time.
    static inline LobbyPagesTest* current = nullptr;
    static inline std::vector<std::string> relaunches;
    std::function<void()> onframe;
    std::vector<std::string> boxtexts;
    FakeLobbyService fake;
    uint64_t localid = 0;
    serviceops_t peerops{};
    int (*savedrelaunch)(const char*) = nullptr;
    char savedepisodes[MAXEPISODES][TITLELENGTH]{};
    char savedlevels[MAXEPISODES][MAXLEVELSPEREPISODE][TITLELENGTH]{};
};

// ---- The stub service ----------------------------------------------------------------

TEST_F(LobbyPagesTest, StubJoinWaitsUntilTheBoxIsCancelled) {
    int32_t frames = 0;
    onframe = [&] {
        EXPECT_EQ(textof(element("messagebox", "messagebox-text")), "Retrieving lobby info...");
        if (++frames == 300) shell->messageBox->OnCommand("messagebox-0");  // 30 s: no time limit
    };
    show("menu-main", false);
    // The call returns only once its waiting loop has ended. The handler above is what ends it;
    // without the press on frame 300 the test would never finish.
    shell->JoinLobby(42);
    EXPECT_EQ(frames, 300);
    EXPECT_FALSE(shell->messageBox->IsOpen());
    EXPECT_EQ(shell->joinRequestLobby, 0u);
    EXPECT_NE(currentpage(), "menu-multiplayer-lobby");
}

TEST_F(LobbyPagesTest, StubJoinEndsWhenEscapeClosesTheBox) {
    shell->visible = 1;
    int32_t frames = 0;
    onframe = [&] {
        if (++frames != 4) return;
        SDL_Event escape{};
        escape.type = SDL_KEYDOWN;
        escape.key.keysym.sym = SDLK_ESCAPE;
        shell->HandleEvent(&escape);
    };
    show("menu-main", false);
    shell->JoinLobby(42);
    // Escape is sent once, on the fourth frame. A count still at 4 means that the loop saw the
    // closed box before it waited for another frame.
    EXPECT_EQ(frames, 4);
    EXPECT_EQ(currentpage(), "menu-main");
    EXPECT_EQ(shell->joinRequestLobby, 0u);
}

TEST_F(LobbyPagesTest, StubListShowsUpdatingThenNoGames) {
    show("menu-multiplayer-join");
    shell->RequestLobbyList(page("menu-multiplayer-join"));
    EXPECT_EQ(text("menu-multiplayer-join", "menu"), "[div]Updating...");
    EXPECT_EQ(highlighted("menu-multiplayer-join"), "stub");
    // The stub has no lobbies, so filling the list replaces the notice with another one. Both
    // notices use the id "stub", which keeps the highlight on an existing item.
    shell->FillLobbyList();
    EXPECT_EQ(text("menu-multiplayer-join", "menu"), "[div]No games found");
    EXPECT_EQ(highlighted("menu-multiplayer-join"), "stub");
}

TEST_F(LobbyPagesTest, StubStartTimesOutWithItsMessage) {
    answerbox(0);
    shell->joinRequestLobby = 5;
    shell->OnGameStarted();
    ASSERT_FALSE(boxtexts.empty());
    // This box is answered as well, because answerbox does not pass over its text, yet the wait
    // goes on. It may be recorded many times, so only the first and last texts are compared.
    EXPECT_EQ(boxtexts.front(), "Updating lobby info...");
    EXPECT_EQ(boxtexts.back(), "Could not start the game");
    // The clock starts at 1 and gains 100000 a frame, so 99 frames reach 9900001 and 100 reach
    // 10000001. The message therefore comes after at least 100 frames, ten seconds of test time.
    EXPECT_GE(nowus, 10000000u);
    EXPECT_TRUE(recorded.started.empty());
}

// ---- A service that answers -------------------------------------------------------------

TEST_F(LobbyPagesTest, CreateFillsTheRecordFromTheCreatePage) {
    usefake();
    localuser(100);
    auto* create = page("menu-multiplayer-create");
    struct Case {
        const char* mode;
        int32_t wantmode, wantfrag, wanttime, wantff, wantskill;
    } cases[] = {
        {"mode-0", 0, 20, 10, 1, 0},  // deathmatch: limits kept, friendly fire on, no monsters
        {"mode-2", 2, 0, 0, 0, 3},    // cooperative: skill and friendly fire kept, no limits
    };
    for (const Case& c : cases) {
        shell->plugin->SelectOptionByValue(create->GetElementById("gamemode"), c.mode, false);
        // Friendly fire is switched off on the page for both modes, so the 1 expected for
        // deathmatch can only come from the mode's own rule, while cooperative passes the chosen 0
        // through.
        shell->plugin->SelectOptionByValue(create->GetElementById("friendlyfire"), "ff-disabled", false);
        lobby_info_t r{};
        shell->FillLobbyInfo(&r);
        // The unary plus makes a temporary value. EXPECT_EQ binds its arguments to references,
        // which a field of a packed record would not allow.
        EXPECT_EQ(+r.version, 80u);
        EXPECT_EQ(+r.mode, c.wantmode) << c.mode;
        EXPECT_EQ(+r.fraglimit, c.wantfrag) << c.mode;
        EXPECT_EQ(+r.timelimit, c.wanttime) << c.mode;
        EXPECT_EQ(+r.friendlyfire, c.wantff) << c.mode;
        EXPECT_EQ(+r.skill, c.wantskill) << c.mode;
        EXPECT_EQ(+r.maxplayers, 4);
        EXPECT_EQ(+r.isprivate, 1);
        EXPECT_EQ(+r.markers, 1);
        EXPECT_STREQ(r.mapname, "E1M2");
        EXPECT_STREQ(r.name, "NoSteam's lobby");
        EXPECT_LE(+r.sessionkey, 32767u);
    }

    show("menu-multiplayer-create");
    shell->CreateLobby();
    // FillLobbyInfo ran twice above without reaching the service; only CreateLobby sends a record.
    // The fake holds no record here, so the lobby page opens before the service has described the
    // lobby.
    ASSERT_EQ(fake.created.size(), 1u);
    EXPECT_EQ(+fake.created[0].version, 80u);
    EXPECT_EQ(currentpage(), "menu-multiplayer-lobby");
    // The owner alone: start is shown but cannot be pressed yet.
    EXPECT_EQ(display("menu-multiplayer-lobby", "start-lobby"), "block");
    EXPECT_TRUE(element("menu-multiplayer-lobby", "start-lobby")->IsClassSet("disabled"));
    EXPECT_EQ(display("menu-multiplayer-lobby", "client-info"), "none");
}

TEST_F(LobbyPagesTest, JoinShowsTheMembersAndStartPlaysTheLobby) {
    usefake();
    localuser(200);
    fake.record = tworecord();
    fake.hasrecord = true;
    show("menu-main", false);
    shell->JoinLobby(9);
    // A join whose pongs all arrive sends ten pings before it enters the lobby.
    // LostPingsTimeOutAndLeavingAsksFirst gives up after three.
    EXPECT_EQ(fake.pings, 10);
    EXPECT_EQ(shell->joinRequestLobby, 9u);
    ASSERT_EQ(fake.joined.size(), 1u);
    EXPECT_EQ(currentpage(), "menu-multiplayer-lobby");
    EXPECT_EQ(text("menu-multiplayer-lobby", "member-list"), "[div]Owner[div]Guest");
    EXPECT_EQ(text("menu-multiplayer-lobby", "info-mode"), "Mode: TDM");
    EXPECT_EQ(text("menu-multiplayer-lobby", "info-level"), "Map: E2M3");
    EXPECT_EQ(text("menu-multiplayer-lobby", "info-friendlyfire"), "Friendly Fire: ON");
    // A member's view: no start, no invitation.
    EXPECT_EQ(display("menu-multiplayer-lobby", "start-lobby"), "none");
    EXPECT_EQ(display("menu-multiplayer-lobby", "client-info"), "block");

    // A chat line from the owner, one from a stranger, and one far too long.
    shell->OnLobbyChat(100, "hello <b>all</b>");
    shell->OnLobbyChat(555, "not a member");
    shell->OnLobbyChat(200, String(5000, 'x'));
    String chat = element("menu-multiplayer-lobby", "chat")->GetAttribute<String>("value", "");
    // The stranger's line is dropped because 555 matches no member of the record. The long line is
    // cut to kLobbyChatMax characters of message, with the sender's name not counted, and the tags
    // stay as typed.
    EXPECT_EQ(chat, "Owner: hello <b>all</b>\nGuest: " + std::string(kLobbyChatMax, 'x') + "\n");

    shell->OnGameStarted();
    ASSERT_EQ(recorded.started.size(), 1u);
    const newgamerecord& g = recorded.started[0];
    // Episode and level count from 0 in the game record, so "E2M3" becomes 1 and 2.
    EXPECT_EQ(+g.episode, 1);
    EXPECT_EQ(+g.level, 2);
    EXPECT_EQ(+g.playercount, 2);
    EXPECT_EQ(+g.gametype, 0);  // team deathmatch is not cooperative
    EXPECT_EQ(+g.skill, 1);     // skill 0 plays at 1 with monsters off
    EXPECT_EQ(+g.monstersoff, 1);
    EXPECT_EQ(+g.fraglimit, 20);
    EXPECT_EQ(+g.localid, 200u);
    EXPECT_EQ(+g.playerids[0], 100u);
    EXPECT_EQ(+g.playerids[1], 200u);
    // User 200 is the second entry in playerids, so the local index is 1. It has to agree with the
    // order in which the members were copied.
    EXPECT_EQ(ktLocalIndex, 1);
    EXPECT_EQ(shell->joinRequestLobby, 0u);
}

TEST_F(LobbyPagesTest, OwnerWithMembersMayStartOnce) {
    usefake();
    localuser(100);
    show("menu-multiplayer-lobby");
    shell->ShowLobby(tworecord());
    EXPECT_EQ(display("menu-multiplayer-lobby", "start-lobby"), "block");
    EXPECT_FALSE(element("menu-multiplayer-lobby", "start-lobby")->IsClassSet("disabled"));
    EXPECT_EQ(display("menu-multiplayer-lobby", "invite-friend"), "block");
    shell->joinRequestLobby = 9;
    shell->StartLobbyGame();
    // The button is disabled as soon as the request is sent, which keeps a second press from
    // starting the lobby again.
    EXPECT_TRUE(element("menu-multiplayer-lobby", "start-lobby")->IsClassSet("disabled"));
    EXPECT_EQ(fake.started, std::vector<uint64_t>{9});
}

TEST_F(LobbyPagesTest, LostPingsTimeOutAndLeavingAsksFirst) {
    usefake();
    fake.record = tworecord();
    fake.hasrecord = true;
    fake.answerpings = false;
    answerbox(0);
    show("menu-main", false);
    shell->JoinLobby(9);
    EXPECT_EQ(fake.pings, 3);
    ASSERT_EQ(boxtexts.size(), 1u);
    EXPECT_EQ(boxtexts[0], "Timed out");
    EXPECT_EQ(shell->joinRequestLobby, 0u);

    show("menu-multiplayer-lobby");
    shell->joinRequestLobby = 9;
    answerbox(1);  // "No"
    shell->AskLeaveLobby();
    EXPECT_EQ(shell->joinRequestLobby, 9u);
    answerbox(0);  // "Yes"
    shell->AskLeaveLobby();
    EXPECT_EQ(shell->joinRequestLobby, 0u);
    // A single entry: neither the join that timed out nor the answer "No" told the service to
    // leave.
    EXPECT_EQ(fake.left, std::vector<uint64_t>{9});
}

TEST_F(LobbyPagesTest, HighLatencyMayBeIgnoredOnlyForAnInvitation) {
    usefake();
    localuser(200);
    fake.record = tworecord();
    fake.hasrecord = true;
    fake.pongdelay = 3;  // 300 ms a ping
    uint8_t invitation[12] = {};
    uint64_t lobby = 9;
    // The lobby id lies at byte 4 of the answer, which is not aligned for a 64 bit value, hence
    // the memcpy.
    std::memcpy(invitation + 4, &lobby, 8);
    struct Case {
        bool invited;
        size_t buttons;
        uint64_t joined;
    } cases[] = {{false, 1, 0}, {true, 2, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.invited ? "invited" : "chosen");
        size_t buttons = 0;
        boxtexts.clear();
        // The first case must leave nothing behind: connectLobby is what shows that the invitation
        // was taken up, and joinRequestLobby is the result compared at the end.
        shell->joinRequestLobby = 0;
        shell->connectLobby = 0;
        answerbox(c.invited ? 1 : 0);  // "Ignore", or "Close"
        // The handler is copied before onframe is replaced. Calling onframe from inside the new
        // one would call itself without end.
        auto answer = onframe;
        // The buttons are counted before the box is answered, because the answer may close it. A
        // lobby chosen from the list offers one button and an invitation offers two.
        onframe = [&] {
            if (textof(element("messagebox", "messagebox-text")) == "Network latency is too high")
                buttons = size_t(element("messagebox", "messagebox-menu")->GetNumChildren());
            answer();
        };
        if (c.invited) {
            // The whole join, with its pings and its box, runs inside this callback, so the
            // results can be compared as soon as it returns.
            PostServiceCallback(1, 0, invitation, 12);
            EXPECT_EQ(shell->connectLobby, 9u);
        } else {
            show("menu-main", false);
            shell->JoinLobby(9);
        }
        ASSERT_EQ(boxtexts.size(), 1u);
        EXPECT_EQ(boxtexts[0], "Network latency is too high");
        EXPECT_EQ(buttons, c.buttons);
        EXPECT_EQ(shell->joinRequestLobby, c.joined);
    }
}

TEST_F(LobbyPagesTest, ServiceAnswersReachThePages) {
    usefake();
    uint8_t lobbyid[12] = {};
    uint64_t id = 0x1122334455667788ull;
    std::memcpy(lobbyid + 4, &id, 8);
    PostServiceCallback(9, 0, lobbyid, 12);
    EXPECT_EQ(shell->joinRequestLobby, id);
    // One byte short of the 12 that the answer needs. The next line has the full size but a
    // non-zero second argument, which marks it as failed.
    PostServiceCallback(9, 0, lobbyid, 11);  // short: ignored
    PostServiceCallback(9, 1, lobbyid, 12);  // failed: ignored
    EXPECT_EQ(shell->joinRequestLobby, id);

    // A chat message whose text runs to the end of the data, unterminated.
    fake.record = tworecord();
    fake.hasrecord = true;
    show("menu-multiplayer-lobby");
    // The text starts at byte 16 and the sender's id is at byte 8. The buffer ends right after
    // "hey", so the reader has to take the length from the size passed in and not look for a
    // terminator.
    std::vector<uint8_t> chat(16 + 3);
    uint64_t sender = 100;
    std::memcpy(chat.data() + 8, &sender, 8);
    std::memcpy(chat.data() + 16, "hey", 3);
    PostServiceCallback(5, 0, chat.data(), int32_t(chat.size()));
    EXPECT_EQ(element("menu-multiplayer-lobby", "chat")->GetAttribute<String>("value", ""), "Owner: hey\n");

    lobby_info_t r = tworecord();
    PostServiceCallback(3, 0, &r, int32_t(sizeof r));
    ASSERT_NE(shell->lobbyRequest->GetInfo(), nullptr);
    EXPECT_EQ(text("menu-multiplayer-lobby", "member-list"), "[div]Owner[div]Guest");
    // This answer carries no data at all; its arrival without the failure mark is enough to finish
    // the download as successful.
    PostServiceCallback(12, 0, nullptr, 0);
    EXPECT_TRUE(shell->workshopDownload->IsDone());
    EXPECT_TRUE(shell->workshopDownload->ok);
}

TEST_F(LobbyPagesTest, LobbyListEscapesItsTexts) {
    usefake();
    lobby_info_t a = tworecord();
    std::strcpy(a.name, "<b>bold</b> & \"q\"");
    std::strcpy(a.mapname, "<img src='x'/>");
    a.mode = 2;
    lobby_info_t huge = tworecord();
    // A member count far beyond two makes the lobby's record unusable, so the list leaves the
    // lobby out while still showing the valid one before it.
    huge.membercount = 200;
    fake.lobbies = {{31, a}, {32, huge}};
    show("menu-multiplayer-join");
    shell->FillLobbyList();
    Element* item = element("menu-multiplayer-join", "lobby-31");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetAttribute<String>("command", ""), "join-game");
    // The tags come back as plain characters inside the paragraphs. Without escaping, textof would
    // report "[b]" and "[img]" children. The last column is the member count over maxplayers.
    EXPECT_EQ(textof(item), "[p]<b>bold</b> & \"q\"[p]<img src='x'/>[p]COOP[p]2/4");
    EXPECT_EQ(element("menu-multiplayer-join", "lobby-32"), nullptr);
    EXPECT_EQ(highlighted("menu-multiplayer-join"), "lobby-31");
}

// ---- Hostile records ------------------------------------------------------------------------

TEST_F(LobbyPagesTest, BadMemberCountsWalkNoMember) {
    usefake();
    localuser(100);
    show("menu-multiplayer-lobby");
    // 9 is one more than the largest player limit offered on the create page, -1 catches a check
    // of the upper bound alone, and 200 would walk far past the two members filled in.
    for (int32_t count : {9, -1, 200}) {
        lobby_info_t r = tworecord();
        r.membercount = count;
        shell->ShowLobby(r);
        EXPECT_EQ(text("menu-multiplayer-lobby", "member-list"), "") << count;
        EXPECT_EQ(display("menu-multiplayer-lobby", "start-lobby"), "none") << count;  // no owner either
        EXPECT_FALSE(shell->StartNetworkGame(r)) << count;

        fake.record = r;
        fake.hasrecord = true;
        shell->joinRequestLobby = 1;
        // The box is emptied in each round so that text from an earlier one cannot decide the
        // result. User 100 does stand in the record, so only the bad count can keep the line out.
        element("menu-multiplayer-lobby", "chat")->SetAttribute("value", "");
        shell->OnLobbyChat(100, "hi");
        EXPECT_EQ(element("menu-multiplayer-lobby", "chat")->GetAttribute<String>("value", ""), "") << count;
    }
    EXPECT_TRUE(recorded.started.empty());

    // Joining such a lobby stops at the check.
    fake.record = tworecord();
    fake.record.membercount = 200;
    // hasrecord is still true from the loop, so this join gets its record at once and fails on the
    // count instead of waiting for an answer.
    shell->joinRequestLobby = 0;
    answerbox(0);
    show("menu-main", false);
    shell->JoinLobby(9);
    ASSERT_EQ(boxtexts.size(), 1u);
    EXPECT_EQ(boxtexts[0], "Bad lobby data");
    EXPECT_EQ(shell->joinRequestLobby, 0u);
}

TEST_F(LobbyPagesTest, ModesAndSwitchesAreNamed) {
    show("menu-multiplayer-lobby");
    struct Case {
        int32_t mode, markers;
        const char* shownmode;
        const char* shownmarkers;
    } cases[] = {{0, 1, "Mode: DM", "Respawn Markers: ON"},
                 {1, 0, "Mode: TDM", "Respawn Markers: OFF"},
                 {2, 0, "Mode: COOP", "Respawn Markers: OFF"},
                 {5, 1, "Mode: Unknown", "Respawn Markers: ON"}};
    for (const Case& c : cases) {
        lobby_info_t r = tworecord();
        r.mode = c.mode;
        r.markers = c.markers;
        shell->ShowLobby(r);
        EXPECT_EQ(text("menu-multiplayer-lobby", "info-mode"), c.shownmode);
        EXPECT_EQ(text("menu-multiplayer-lobby", "info-markers"), c.shownmarkers);
    }
    // Another page is current: the record is not shown.
    show("menu-main", false);
    lobby_info_t r = tworecord();
    r.mode = 0;
    // The last row above left "Mode: Unknown" on the lobby page. Mode 0 would change it to "Mode:
    // DM", so the old text shows that nothing was written while another page was current.
    shell->ShowLobby(r);
    EXPECT_EQ(text("menu-multiplayer-lobby", "info-mode"), "Mode: Unknown");
}

TEST_F(LobbyPagesTest, TextsAreTerminatedAndShownLiterally) {
    localuser(100);
    show("menu-multiplayer-lobby");
    lobby_info_t r = tworecord();
    std::memset(r.mapname, '<', sizeof r.mapname);  // no terminator
    std::memset(r.members[0].name, '&', sizeof r.members[0].name);
    std::strcpy(r.members[1].name, "<img src='tile:1'/>");
    shell->ShowLobby(r);
    // One character fewer than the field holds: the last byte of the 50 is given up to the
    // terminator. The 64 byte member name is likewise shown as 63 characters.
    EXPECT_EQ(text("menu-multiplayer-lobby", "info-level"), "Map: " + std::string(49, '<'));
    EXPECT_EQ(text("menu-multiplayer-lobby", "member-list"),
              "[div]" + std::string(63, '&') + "[div]<img src='tile:1'/>");
}

TEST_F(LobbyPagesTest, PeerQuitReasonIsShownAsText) {
    gameplayers[localplayer].modeflags = 0;
    std::snprintf(quitreason, sizeof quitreason, "%s", "<b>host</b> & 'co' left");
    shell->SetVisible(true);
    EXPECT_EQ(currentpage(), "ok");
    EXPECT_EQ(text("ok", "question"), "<b>host</b> & 'co' left");
    // The reason is a global buffer and TearDown does not clear it, so it is emptied here for the
    // tests that follow.
    quitreason[0] = 0;
}

TEST_F(LobbyPagesTest, AddOnOutsideTheInstalledOnesIsNotRelaunched) {
    usefake();
    fake.hasrecord = true;
    struct Case {
        int32_t addon;
        size_t relaunched;
    } cases[] = {{4, 0}, {-1, 0}, {1000, 0}, {addonid == 2 ? 3 : 2, 1}};
    for (const Case& c : cases) {
        relaunches.clear();
        boxtexts.clear();
        fake.record = tworecord();
        fake.record.addon = c.addon;
        answerbox(0);
        show("menu-main", false);
        shell->JoinLobby(9);
        EXPECT_EQ(relaunches.size(), c.relaunched) << c.addon;
        // The add-on is compared before any ping is sent. Even the valid one ends this join,
        // because the relaunched program is to connect by itself through its arguments.
        EXPECT_EQ(fake.pings, 0) << c.addon;
        EXPECT_EQ(shell->joinRequestLobby, 0u) << c.addon;
    }
    // An assertion that stops the test, because back() on an empty vector is undefined.
    ASSERT_FALSE(relaunches.empty());
    EXPECT_EQ(relaunches.back(), std::string(String(64, "-addon %d +connect_lobby 9", addonid == 2 ? 3 : 2)));
}

TEST_F(LobbyPagesTest, MapNamesThatAreNotFileNamesNeverBecomePaths) {
    usefake();
    localuser(100);
    mkdir("maps", 0755);
    // From inside maps, "../x" leads to this existing file. A hash of 0 for that name therefore
    // means the name was refused, not that the file was missing.
    ASSERT_TRUE(support::writefile("x", "outside"));
    ASSERT_TRUE(support::writefile("maps/ok.map", "123456789"));
    EXPECT_EQ(GetUserMapHash("ok.map"), 0xCBF43926u);  // the CRC-32 check value
    EXPECT_EQ(GetUserMapHash("missing.map"), 0u);
    show("menu-multiplayer-lobby");
    for (const char* name : {"../x", "a/b", "c\\d", ".."}) {
        EXPECT_EQ(GetUserMapHash(name), 0u) << name;
        lobby_info_t r = tworecord();
        std::strcpy(r.mapname, name);
        r.usermap = 1;
        // 0 is also what GetUserMapHash returns for a refused name, so comparing the two checksums
        // alone would find them equal. The check has to reject the missing hash itself.
        r.mapcrc = 0;
        boxtexts.clear();
        answerbox(0);
        EXPECT_FALSE(shell->CheckLobbyCompatible(r)) << name;
        ASSERT_EQ(boxtexts.size(), 1u);
        EXPECT_EQ(boxtexts[0], "Custom map hash mismatch");
        // StartNetworkGame is called without the compatibility check having passed, so it has to
        // refuse the name by itself. The lines below try the same name through the workshop route,
        // which builds a different path.
        EXPECT_FALSE(shell->StartNetworkGame(r)) << name;
        r.usermap = 0;
        r.workshopitem = 5;
        EXPECT_FALSE(shell->StartNetworkGame(r)) << name;
    }
    EXPECT_TRUE(recorded.started.empty());

    // A plain user map with its CRC is accepted and starts at level slot 7.
    lobby_info_t r = tworecord();
    std::strcpy(r.mapname, "ok.map");
    r.usermap = 1;
    r.mapcrc = 0xCBF43926u;
    EXPECT_TRUE(shell->CheckLobbyCompatible(r));
    EXPECT_TRUE(shell->StartNetworkGame(r));
    ASSERT_EQ(recorded.started.size(), 1u);
    EXPECT_EQ(+recorded.started[0].level, 7);
    EXPECT_STREQ(usermapname, "maps/ok.map");
}

TEST_F(LobbyPagesTest, WorkshopMapOpensUnderTheGameFolder) {
    localuser(100);
    show("menu-multiplayer-lobby");
    lobby_info_t r = tworecord();
    r.workshopitem = 77;
    std::strcpy(r.mapname, "pack.grp");
    // Not downloaded: the notice, no game.
    EXPECT_FALSE(shell->StartNetworkGame(r));
    EXPECT_TRUE(recorded.started.empty());
    EXPECT_EQ(WorkshopMapPath(77, "pack.grp"), "workshop/maps/77/pack.grp");
}

TEST_F(LobbyPagesTest, WorkshopMapIsDownloadedBeforeTheJoin) {
    usefake();
    // Static because the hook cannot capture; cleared since it keeps its contents when the test is
    // repeated in one process.
    static std::vector<uint64_t> downloads;
    downloads.clear();
    fake.ops.downloadworkshopitem = [](void*, uint64_t item) { downloads.push_back(item); };
    fake.record = tworecord();
    fake.record.workshopitem = 77;
    std::strcpy(fake.record.mapname, "hill.grp");
    fake.hasrecord = true;
    // The cancelled round has to come first. The second leaves hill.grp on disk, and a join after
    // that would find the map already there.
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "downloaded");
        int32_t frames = 0;
        onframe = [&] {
            if (textof(element("messagebox", "messagebox-text")) != "Downloading map...") return;
            if (cancel) {
                shell->messageBox->OnCommand("messagebox-0");
            } else if (++frames == 3) {
                mkdir("workshop", 0755);
                mkdir("workshop/maps", 0755);
                mkdir("workshop/maps/77", 0755);
                ASSERT_TRUE(support::writefile("workshop/maps/77/hill.grp", "g"));
                // The file is written before the answer is posted, because the join looks for the
                // map once the download counts as finished.
                PostServiceCallback(12, 0, nullptr, 0);
            }
        };
        shell->joinRequestLobby = 0;
        show("menu-main", false);
        shell->JoinLobby(9);
        EXPECT_EQ(downloads.back(), 77u);
        EXPECT_EQ(shell->joinRequestLobby, cancel ? 0u : 9u);
        EXPECT_EQ(currentpage(), cancel ? "menu-main" : "menu-multiplayer-lobby");
    }
}

TEST_F(LobbyPagesTest, ChatSentIsCapped) {
    usefake();
    shell->joinRequestLobby = 3;
    show("menu-multiplayer-lobby");
    shell->ShowLobby(tworecord());
    EXPECT_EQ(element("menu-multiplayer-lobby", "message-input")->GetAttribute<int>("maxlength", -1), kLobbyChatMax);
    Element* input = element("menu-multiplayer-lobby", "message-input");
    // Setting the attribute directly goes around the field's maxlength, which limits only what is
    // typed, so the cut to kLobbyChatMax has to happen when the message is sent.
    input->SetAttribute("value", String(1000, 'y'));
    shell->OnCommand(element("menu-multiplayer-lobby", "say"), "send-chat-message");
    ASSERT_EQ(fake.chats.size(), 1u);
    EXPECT_EQ(fake.chats[0], std::string(kLobbyChatMax, 'y'));
    // The default "x" tells an attribute that was emptied from one that was removed.
    EXPECT_EQ(input->GetAttribute<String>("value", "x"), "");
}

// ---- Map lists ---------------------------------------------------------------------------------

TEST_F(LobbyPagesTest, UserMapsEmptyAndListed) {
    mkdir("maps", 0755);
    usergroupfd = 1234;  // a user map's group left open: closed by the page
    show("menu-usermaps");
    shell->FillUserMaps();
    EXPECT_EQ(usergroupfd, -1);
    EXPECT_EQ(text("menu-usermaps", "menu"), "[div]No maps found");
    EXPECT_EQ(highlighted("menu-usermaps"), "emptyhdr");
    EXPECT_TRUE(element("menu-usermaps", "emptyhdr")->IsClassSet("empty"));

    ASSERT_TRUE(support::writefile("maps/MyMap.map", "m"));
    ASSERT_TRUE(support::writefile("maps/zed.map", "z"));
    shell->FillUserMaps();
    EXPECT_EQ(text("menu-usermaps", "menu"), "[div]USER MAPS[div]mymap.map[div]zed.map");
    Element* item = element("menu-usermaps", "mymap.map");
    ASSERT_NE(item, nullptr);
    // The id and the shown text are in lower case, but the property keeps the name as it is on
    // disk. A case-sensitive file system would not find the map under the lower case name.
    EXPECT_EQ(item->GetProperty<String>("map-name"), "MyMap.map");
    EXPECT_EQ(item->GetAttribute<String>("command", ""), "load-usermap");
    EXPECT_EQ(highlighted("menu-usermaps"), "mymap.map");
}

TEST_F(LobbyPagesTest, MultiplayerListStopsAtTheFirstEmptyEpisode) {
    mkdir("maps", 0755);
    ASSERT_TRUE(support::writefile("maps/Arena.map", "a"));
    std::memset(episodenames, 0, sizeof episodenames);
    std::memset(levelnames, 0, sizeof levelnames);
    std::strcpy(episodenames[0], "First");
    std::strcpy(episodenames[2], "Third");  // after an empty second: not listed
    // Nine level names are set and only E1M1 to E1M7 are expected in the list. The next slot,
    // index 7, is the one a user map is started at.
    for (int l = 0; l < 9; l++) std::snprintf(levelnames[0][l], TITLELENGTH, "L%d", l + 1);
    std::strcpy(levelnames[2][0], "T1");
    show("menu-multiplayer-maps");
    shell->FillMapList(page("menu-multiplayer-maps"));
    EXPECT_EQ(text("menu-multiplayer-maps", "menu"),
              "[div]EPISODE 1: First[div]E1M1 - L1[div]E1M2 - L2[div]E1M3 - L3[div]E1M4 - L4[div]E1M5 - L5"
              "[div]E1M6 - L6[div]E1M7 - L7[div]USER MAPS[div]arena.map");
    // The highlight skips the episode header and goes to the first entry that can be chosen.
    EXPECT_EQ(highlighted("menu-multiplayer-maps"), "level-e1m1");
    Element* level = element("menu-multiplayer-maps", "level-e1m3");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetAttribute<String>("mapname", ""), "E1M3");
    EXPECT_TRUE(level->IsClassSet("builtin"));
    Element* menu = element("menu-multiplayer-maps", "menu");
    Element* user = menu->GetLastChild();
    EXPECT_TRUE(user->IsClassSet("usermap"));
    EXPECT_EQ(user->GetAttribute<String>("mapname", ""), "Arena.map");
    EXPECT_EQ(user->GetAttribute<String>("command", ""), "choose-mp-level");
}

TEST(WorkshopItemTest, EqualsComparesEveryText) {
    static WorkshopItem a{}, b{};
    a.item = b.item = 9;
    std::strcpy(a.title, "t");
    std::strcpy(b.title, "t");
    std::memset(a.description, 'd', sizeof a.description);  // unterminated: read no further
    // Both descriptions fill the whole field without a terminator, so the comparison must stop at
    // the field's size. It has to find them equal here.
    std::memcpy(b.description, a.description, sizeof a.description);
    EXPECT_TRUE(WorkshopItemEquals(a, b));
    b.filename[0] = 'x';
    EXPECT_FALSE(WorkshopItemEquals(a, b));
    // The file name is put back before the item number is changed, so each inequality comes from a
    // single field.
    b.filename[0] = 0;
    b.item = 10;
    EXPECT_FALSE(WorkshopItemEquals(a, b));
}

}  // namespace
