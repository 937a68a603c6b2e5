// The command table and the page set-up: a new game's record, the message
// box's answers and its end on Escape, questions as markup and boxes as
// text, escaping without a limit, the information page shown once, the
// mouse page written back, and the user and workshop maps.
#include <sys/stat.h>

#include <cstring>

#include "game/commandline.h"
#include "game/scriptwords.h"
#include "platform/events.h"
#include "platform/groupfile.h"
#include "tests/menus/pagesfixture.h"
#include "tests/support/groupwriter.h"

namespace {

using pages::PagesTest;
using Rocket::Core::String;

// The suite adds nothing to PagesTest: build, show, choose, page, element, highlighted and
// currentpage all come from there. Tests that use the shell call build() first. Much of the state
// they touch is global, so several tests save values at the start and put them back at the end.
class Commands : public PagesTest {};

TEST_F(Commands, GameStartFillsTheNewGameRecord) {
    struct Case {
        const char* skill;
        const char* episode;
        const char* usermap;
        int32_t addon;
        // What the record must hold after the start. The fields are bytes, to match how the record
        // is compared below.
        uint8_t level, expectepisode, expectskill, respawn;
    };
    // Plain cases take the numbers from the ids: skill-2 and episode-1 give skill 2 and episode 1.
    // A user map overrides the episode and gives episode 0, level 7. With add-on 2 the episode
    // comes from addontable[2], whatever is highlighted. Only skill-4 sets the respawn byte.
    const Case cases[] = {
        {"skill-2", "episode-1", "", 0, 0, 1, 2, 0},
        {"skill-4", "episode-2", "", 0, 0, 2, 4, 1},
        {"skill-1", "episode-2", "maps/mine.map", 0, 7, 0, 1, 0},
        {"skill-3", "episode-1", "", 2, 0, uint8_t(addontable[2].episode), 3, 0},
    };
    build();
    const int32_t savedaddon = addonid;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.skill) + " " + c.episode + " " + c.usermap);
        // Emptied for each case, so the size check below counts this case's start alone.
        recorded.started.clear();
        addonid = c.addon;
        shell->plugin->HighlightItem(page("menu-skill"), c.skill);
        shell->plugin->HighlightItem(page("menu-episodes"), c.episode);
        std::snprintf(usermapname, sizeof usermapname, "%s", c.usermap);
        // Both flags are set beforehand, so the check after the command proves that starting a
        // game clears them.
        gameplayers[0].modeflags = MODE_MENU | MODE_DEMO;
        EXPECT_TRUE(shell->OnCommand(element("menu-skill", c.skill), "game-start"));
        ASSERT_EQ(recorded.started.size(), 1u);
        const newgamerecord& r = recorded.started[0];
        EXPECT_EQ(r.level, c.level);
        EXPECT_EQ(r.episode, c.expectepisode);
        EXPECT_EQ(r.skill, c.expectskill);
        // The record is also read as raw bytes, so that those without a field checked above are
        // covered: byte 4 is the respawn flag, and byte 3 and everything from byte 5 on must be
        // zero.
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&r);
        EXPECT_EQ(bytes[4], c.respawn);
        EXPECT_EQ(bytes[3], 0);
        for (size_t i = 5; i < sizeof r; i++) EXPECT_EQ(bytes[i], 0) << "byte " << i;
        EXPECT_EQ(gameplayers[0].modeflags & (MODE_MENU | MODE_DEMO), 0);
        EXPECT_EQ(currentpage(), "menu-ingame");
    }
    addonid = savedaddon;
}

TEST_F(Commands, ShowingTheEpisodesForgetsAChosenUserMap) {
    build();
    // Gives episode 0 a first level, so that it is offered and can take the highlight when the
    // page is shown.
    std::snprintf(levelfilenames[0][0], LEVELFILENAMELENGTH, "first.map");
    std::snprintf(usermapname, sizeof usermapname, "maps/mine.map");
    show("menu-episodes");
    EXPECT_EQ(usermapname[0], 0);
    EXPECT_EQ(highlighted("menu-episodes"), "episode-0");
    // An empty name marks the level as undefined again for the tests that follow.
    levelfilenames[0][0][0] = 0;
}

TEST_F(Commands, OnlyEpisodesWithLevelsAreOffered) {
    // The script defines the first level of episodes 1 and 3 only; the
    // highlight was left on episode 2.
    build();
    // The first index is the number in the item's id: episode-1 and episode-2 get a level here,
    // while episode-0 has none and must be hidden.
    std::snprintf(levelfilenames[1][0], LEVELFILENAMELENGTH, "second.map");
    std::snprintf(levelfilenames[2][0], LEVELFILENAMELENGTH, "third.map");
    // The highlight starts on the item that is about to be disabled, so showing the page has to
    // move it to episode-1, the first one offered.
    shell->plugin->HighlightItem(page("menu-episodes"), "episode-0");
    show("menu-episodes");
    for (const char* id : {"episode-0", "episode-1", "episode-2"}) {
        SCOPED_TRACE(id);
        const bool offered = std::string(id) != "episode-0";
        EXPECT_EQ(element("menu-episodes", id)->IsClassSet("disabled"), !offered);
        EXPECT_EQ(element("menu-episodes", id)->GetProperty<int>("display") == Rocket::Core::DISPLAY_NONE, !offered);
    }
    EXPECT_EQ(highlighted("menu-episodes"), "episode-1");
    levelfilenames[1][0][0] = levelfilenames[2][0][0] = 0;
}

// The waiting frame of the box's loop, run by the test: each frame takes
// the next step; a loop that outlives its steps is stopped and fails.
std::vector<std::function<void()>> frames;
// Index of the next step. Set it back to 0 whenever frames is replaced; afterwards it tells how
// many frames the loop took.
size_t framecount = 0;
void scriptedframe() {
    if (framecount < frames.size()) {
        // The index moves on before the step runs, so a step that itself led to another wait would
        // get the next step and not repeat this one.
        frames[framecount++]();
        return;
    }
    ADD_FAILURE() << "the message box is still waiting";
    menushell->messageBox->open = 0;
}

TEST_F(Commands, MessageBoxAnswersAndKeepsTheFirst) {
    build();
    show("menu-main");
    MenuMessageBox& box = *shell->messageBox;
    // Labels are numbered from 0, so "Yes" becomes messagebox-0 and "No" messagebox-1. Each item's
    // command carries the same number, which is what Run returns.
    box.Show("Leave <this> lobby?", {"Yes", "No"});
    EXPECT_EQ(currentpage(), "messagebox");
    EXPECT_NE(element("messagebox", "messagebox-0"), nullptr);
    EXPECT_EQ(element("messagebox", "messagebox-1")->GetAttribute<String>("command", ""), "messagebox-1");
    // The box's text is text: its markup characters arrive escaped.
    EXPECT_EQ(element("messagebox", "messagebox-text")->GetInnerRML(), "Leave &lt;this&gt; lobby?");

    // An answer needs neither an item nor a matching label: the number is read from the command
    // itself.
    frames = {[this] { shell->OnCommand(nullptr, "messagebox-999"); }};
    framecount = 0;
    menuwaitframe = scriptedframe;
    EXPECT_EQ(box.Run(), 999);
    // 999 answers but leaves the page up; a later answer changes nothing.
    EXPECT_EQ(currentpage(), "messagebox");
    EXPECT_TRUE(shell->OnCommand(nullptr, "messagebox-1"));
    EXPECT_EQ(box.GetResult(), 999);
    EXPECT_EQ(currentpage(), "menu-main");

    // A fresh box: "No" is answer 1.
    box.Show("Again?", {"Yes", "No"});
    // This answer goes through the item's own action and not straight to OnCommand, so the command
    // attribute set by Show is tested too.
    frames = {[this] { shell->plugin->DoItemAction(kItemChoose, element("messagebox", "messagebox-1")); }};
    framecount = 0;
    EXPECT_EQ(box.Run(), 1);
    EXPECT_EQ(currentpage(), "menu-main");
}

TEST_F(Commands, MessageBoxRunEndsWhenEscapeClosesIt) {
    build();
    show("menu-main");
    shell->visible = 1;
    MenuMessageBox& box = *shell->messageBox;
    box.Show("Nothing to choose", {});
    // Without labels a hidden item keeps the page navigable.
    EXPECT_NE(element("messagebox", "messagebox-dummy"), nullptr);
    frames = {[this] {
        SDL_Event escape{};
        escape.type = SDL_KEYDOWN;
        escape.key.keysym.sym = SDLK_ESCAPE;
        shell->HandleEvent(&escape);
    }};
    framecount = 0;
    menuwaitframe = scriptedframe;
    // -1 means closed without an answer, which keeps it apart from answer 0, the first label.
    EXPECT_EQ(box.Run(), -1);
    EXPECT_EQ(framecount, 1u);
    EXPECT_EQ(currentpage(), "menu-main");

    // A box that cannot open (another modal page is up) does not wait at all.
    shell->plugin->OpenModal(shell->context, "ok");
    box.Show("Refused", {"Close"});
    framecount = 0;
    frames = {[] {}};
    EXPECT_EQ(box.Run(), -1);
    // Run is expected to call the wait frame once even here, using up the empty step, and then
    // return -1. A second call would find no step left and fail the test.
    EXPECT_EQ(framecount, 1u);
}

TEST_F(Commands, QuestionsAreMarkupAndTheLastOneWins) {
    build();
    show("menu-main");
    shell->ShowNotice("menu-main", "<b>Bold</b> notice");
    Rocket::Core::Element* question = element("ok", "question");
    ASSERT_NE(question, nullptr);
    // The tags are parsed: the b element is one child and the text after it the other. Escaped
    // text would have given a single text node.
    ASSERT_EQ(question->GetNumChildren(), 2);
    EXPECT_EQ(question->GetChild(0)->GetTagName(), "b");
    EXPECT_TRUE(shell->questionOpen);
    // A second question deletes the first action without running it.
    struct Counting : ConfirmAction {
        // All three callbacks raise the same counter, so a count of 0 proves that none of them
        // ran.
        int* runs;
        explicit Counting(int* r) : runs(r) {}
        void OnYes() override { ++*runs; }
        void OnNo() override { ++*runs; }
        void OnDismiss() override { ++*runs; }
    };
    int runs = 0;
    // The shell takes ownership of the action, so the test must not delete it. The counter lives
    // outside the action and can still be read once the action is gone.
    auto* first = new Counting(&runs);
    first->callingDocument = page("menu-main");
    shell->AskQuestion(first, "yesno", "First?", "yes");
    shell->AskQuitGame(element("menu-main", "new"));
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(element("yesno", "question")->GetInnerRML(), "Quit Game?");
}

TEST_F(Commands, EscapeXmlGrowsWithTheText) {
    String text(70000, '<');
    text += "a&b\"c'd>";
    String out = EscapeXml(text);
    // Each '<' grows to four characters, giving 280000. The tail adds 25: four plain letters, then
    // 5 for the ampersand, 6 for each kind of quote and 4 for '>'.
    EXPECT_EQ(out.size(), 70000u * 4 + 4 + 5 + 6 + 6 + 4);
    // The last 29 characters are those 25 plus the final "&lt;" of the long run, so the join
    // between the two parts is checked as well.
    EXPECT_EQ(out.substr(out.size() - 29), "&lt;a&amp;b&quot;c&apos;d&gt;");
    // The in-place form must give the same result as the one that returns a copy.
    EscapeXmlString(text);
    EXPECT_EQ(text, out);
}

TEST_F(Commands, UnknownCommandsAreHandledAndLeavingALobbyIsNot) {
    build();
    EXPECT_TRUE(shell->OnCommand(nullptr, "no-such-command"));
    EXPECT_TRUE(shell->OnCommand(nullptr, "start"));
    show("menu-multiplayer");
    // Leaving asks first; "No" keeps the lobby.
    frames = {[this] { shell->OnCommand(nullptr, "messagebox-1"); }};
    framecount = 0;
    menuwaitframe = scriptedframe;
    // The step above answers while this call is still running, since the command waits in the
    // box's loop. The single frame used shows that the question was really asked.
    EXPECT_FALSE(shell->OnCommand(nullptr, "leave-lobby"));
    EXPECT_EQ(framecount, 1u);
}

TEST_F(Commands, TheInformationPageIsOfferedOnce) {
    const int32_t savedinfo = ShowInfo;
    ShowInfo = 1;
    build();
    show("menu-main");
    // Showing the main page picks the item's target from ShowInfo: the information page while it
    // is set, the multiplayer page once it is 0.
    EXPECT_EQ(element("menu-main", "multiplayer")->GetAttribute<String>("submenu", ""), "menu-mpinfo");
    choose("menu-main", "multiplayer");
    EXPECT_EQ(currentpage(), "menu-mpinfo");
    Rocket::Core::Element* more = element("menu-mpinfo", "continue");
    EXPECT_FALSE(more->IsClassSet("disabled"));
    // Opening the information page clears the flag, yet "continue" stays enabled for this first
    // visit. Only a later visit, made with the flag at 0, disables it.
    EXPECT_EQ(ShowInfo, 0);
    show("menu-main");
    EXPECT_EQ(element("menu-main", "multiplayer")->GetAttribute<String>("submenu", ""), "menu-multiplayer");
    show("menu-mpinfo");
    EXPECT_TRUE(more->IsClassSet("disabled"));
    ShowInfo = savedinfo;
}

TEST_F(Commands, TheMousePageIsWrittenBackWhenLeft) {
    struct Case {
        float slider;
        double turn;
    };
    // The turn value is 1 + 16 * slider, so 0.5 gives 9. A slider below 0 counts as 0 and gives 1,
    // and the top end stops just short of 17.
    const Case cases[] = {{1.0f, 16.99975586}, {0.5f, 9.0}, {-0.25f, 1.0}};
    build();
    const double savedturn = mousesensitivity, savedlook = looksensitivity;
    const int32_t savedflag = AimingFlag, savedaim = AutoAim;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slider);
        show("menu-mouse-setup");
        MenuRangeData* range = GetRangeData(element("menu-mouse-setup", "mouse-sens"));
        ASSERT_NE(range, nullptr);
        range->value = c.slider;  // as the slider's own change leaves it
        shell->plugin->SelectOptionByValue(element("menu-mouse-setup", "lock-y-axis"), "lock-y-on", false);
        // Leaving the page is what writes the values back, so the checks must come after this.
        show("menu-main");
        EXPECT_NEAR(mousesensitivity, c.turn, 1e-8);
        // Looking follows turning at a fixed ratio: a turn of 9 gives a look of 10.8.
        EXPECT_NEAR(looksensitivity, 1.2 * c.turn, 1e-8);
        EXPECT_EQ(AimingFlag, 0);
        EXPECT_EQ(AutoAim, 1);
        EXPECT_EQ(gameplayers[0].horizon, 100);
    }
    mousesensitivity = savedturn, looksensitivity = savedlook;
    AimingFlag = savedflag, AutoAim = savedaim;
}

TEST_F(Commands, UserMapsAndWorkshopMapsFromTheUserMapPage) {
    build();
    RegisterMapItemProperties();
    show("menu-main");
    // The page is filled from the "maps" folder each time it is shown.
    ASSERT_EQ(mkdir("maps", 0755), 0);
    ASSERT_TRUE(support::writefile("maps/Cellar.map", "m"));
    show("menu-usermaps");
    // The item's id is the file name in lower case, while map-name keeps the spelling on disk. The
    // load uses map-name, which matters where file names are case-sensitive.
    Rocket::Core::Element* item = element("menu-usermaps", "cellar.map");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetProperty<String>("map-name"), "Cellar.map");
    EXPECT_TRUE(shell->OnCommand(item, "load-usermap"));
    EXPECT_STREQ(usermapname, "maps/Cellar.map");
    EXPECT_EQ(currentpage(), "menu-skill");

    // A workshop map opens under the game's own folder; a name from the
    // service that leaves its folder is refused; the stub knows no item.
    ASSERT_EQ(mkdir("workshop", 0755), 0);
    // mkdir makes one level at a time and fails if the folder exists, so parents come first and
    // the test needs a working directory without these folders.
    ASSERT_EQ(mkdir("workshop/maps", 0755), 0);
    ASSERT_EQ(mkdir("workshop/maps/77", 0755), 0);
    ASSERT_TRUE(support::writegroupfile("workshop/maps/77/hill.grp", {{"hill.map", {1, 2, 3}}}));
    // Static, so the lambda below can read it without a capture.
    static const char* servicename = nullptr;
    auto savedlookup = GetWorkshopItemFile;
    GetWorkshopItemFile = [](uint64_t id, String* file) {
        if (id != 77 || !servicename) return false;
        *file = servicename;
        return true;
    };
    struct Case {
        const char* name;
        bool opens;
    };
    // The second name leads back to the very same file, so its refusal comes from the form of the
    // name and not from a missing file. The null name makes the lookup fail.
    for (const Case& c : {Case{"hill.grp", true}, Case{"../77/hill.grp", false}, Case{nullptr, false}}) {
        SCOPED_TRACE(c.name ? c.name : "(no item)");
        servicename = c.name;
        show("menu-usermaps");
        // The page is filled anew on each showing, so the item is looked up again and given its id
        // again.
        item = element("menu-usermaps", "cellar.map");
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->SetProperty("item-id", "77"));
        EXPECT_TRUE(shell->OnCommand(item, "load-workshopitem"));
        if (c.opens) {
            EXPECT_NE(usergroupfd, -1);
            EXPECT_STREQ(usermapname, "hill.grp");
            EXPECT_EQ(currentpage(), "menu-skill");
            // Closes the group opened by this case before the next one runs.
            menucloseusergroup();
        } else {
            EXPECT_EQ(currentpage(), "ok");
            EXPECT_EQ(element("ok", "question")->GetInnerRML(), "The map isn&apos;t downloaded yet");
        }
    }
    GetWorkshopItemFile = savedlookup;
}

}  // namespace
