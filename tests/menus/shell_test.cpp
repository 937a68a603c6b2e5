// The menu shell over the real documents: construction and the documents'
// ids, the layout scale, add-on documents, the command line, mode changes,
// and the input: key capture, the virtual cursor, Space, hidden menus.
#include <map>
#include <set>

#include "game/menuhelpers.h"
#include "platform/events.h"
#include "tests/menus/shellfixture.h"
#include "tools/sampleart.h"
#include "tools/samplecanvas.h"

namespace menutest {
namespace {

TEST_F(MenuShell, IsBuiltOnTheStartPageWithExitsReturningToTheTitle) {
    // Cleared first, so the 1 read after make() can only have been set while the shell was built.
    // SetUp saved the old value and TearDown puts it back.
    quittotitle = 0;
    make();
    EXPECT_EQ(quittotitle, 1);
    EXPECT_EQ(pageid(), "menu-start");
    // The current page and the page kept for the next opening are separate: the shell stands on
    // menu-start while pendingPage already names menu-ingame.
    EXPECT_EQ(shell->pendingPage, "menu-ingame");
    EXPECT_EQ(shell->forceShow, 1);
    EXPECT_EQ(shell->visible, 0);
    // The page table in TheDocumentsCarryTheIdsTheProgramReads has the same 31 rows, so a document
    // added to the shell changes both tests.
    EXPECT_EQ(shell->context->GetNumDocuments(), 31);
    Element* footer = shell->context->GetDocument("menu-main")->GetElementById("version-footer");
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->GetInnerRML(), "Version: zrKovo3D 1.3 (Quorvel 1.3.2)");
    // The credits go into the last element of the credits page's last element.
    Rocket::Core::ElementList credits;
    // The search covers the whole document, so a size of 1 also shows that the credits were put in
    // once and not twice.
    shell->context->GetDocument("menu-credits")->GetElementsByTagName(credits, "zrKovoCredits");
    EXPECT_EQ(credits.size(), 1u);
}

TEST_F(MenuShell, TheTitlePictureReplacesTheDocumentsTitleOnlyWithoutTheEditionsDefinitions) {
    // The flag is set before make() because the shell settles its title while it is built. Edition
    // 0 gives the two title pictures and the background class; edition 1 gives neither.
    for (uint8_t edition : {0, 1}) {
        editiondefinitions = edition;
        make();
        Element* header = shell->context->GetDocument("menu-main")->GetElementById("title-header");
        Element* bg = shell->context->GetDocument("menu-bg")->GetElementById("menu-bg");
        Rocket::Core::ElementList images;
        header->GetElementsByTagName(images, "img");
        // The flag is a uint8_t, which a stream prints as a character, so the failure message
        // casts it to int.
        EXPECT_EQ(images.size(), edition ? 0u : 2u) << int(edition);
        EXPECT_EQ(bg->IsClassSet("meridelMenuBG"), edition == 0) << int(edition);
    }
}

// The title pictures are placed by the page's own coordinates.
TEST_F(MenuShell, TheTitlePicturesSitAtTheirPageCoordinates) {
    make();
    Element* header = shell->context->GetDocument("menu-main")->GetElementById("title-header");
    Rocket::Core::ElementList images;
    header->GetElementsByTagName(images, "img");
    // The indexing below needs both pictures, so a wrong count ends the test here instead of
    // reading past the list.
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0]->GetAbsoluteLeft(), 452.0f);
    EXPECT_EQ(images[0]->GetAbsoluteTop(), 100.0f);
    EXPECT_EQ(images[1]->GetAbsoluteLeft(), 1166.0f);
    EXPECT_EQ(images[1]->GetAbsoluteTop(), 120.0f);
    // The second picture lies beside the logo's lettering, not over it:
    // where both pictures have a pixel, the logo's is clear.
    const std::map<int32_t, support::ArtTile> tiles = support::samplegametiles();
    // Both names are references into tiles, so the map has to live as long as they are used. at()
    // throws when a tile number is absent, which fails the test.
    const support::ArtTile &logo = tiles.at(2499), &emblem = tiles.at(2503);
    int32_t overlaps = 0;
    // Taking every second row and column samples 960 x 540 points, a quarter of the page's pixels.
    for (int32_t y = 0; y < 1080; y += 2)
        for (int32_t x = 0; x < 1920; x += 2) {
            // Turns a page point into a pixel of the picture: the distance from the element's
            // corner, divided by the element's size, is a fraction that is then scaled to the
            // tile's own size. For an element 400 wide at left 452, x = 652 gives u = 200 / 400 =
            // 0.5, the middle column of the tile. This way the element and its tile need not have
            // the same size.
            auto at = [&](const Element* e, const support::ArtTile& t) {
                const float w = e->GetOffsetWidth(), h = e->GetOffsetHeight();
                const float u = (float(x) - e->GetAbsoluteLeft()) / w, v = (float(y) - e->GetAbsoluteTop()) / h;
                // A point outside the element counts as clear. Refusing u or v of 1 and more also
                // keeps the column and row below the tile's width and height.
                if (u < 0 || v < 0 || u >= 1 || v >= 1) return support::TRANSPARENT;
                return t.at(int32_t(u * float(t.width)), int32_t(v * float(t.height)));
            };
            if (at(images[0], logo) != support::TRANSPARENT && at(images[1], emblem) != support::TRANSPARENT) overlaps++;
        }
    EXPECT_EQ(overlaps, 0);
}

// The ids the program reads from the documents, page by page.
TEST_F(MenuShell, TheDocumentsCarryTheIdsTheProgramReads) {
    make();
    // Each row holds a document's id and the ids of elements looked up in it. An empty list still
    // checks that the document exists and whether it is shown.
    std::vector<std::pair<const char*, std::vector<std::string>>> pages = {
        {"menu-bg", {"menu-bg"}},
        {"menu-start", {"start"}},
        {"menu-main", {"title-header", "version-footer", "multiplayer"}},
        {"menu-ingame", {"save-game", "load-game", "quit", "stop"}},
        {"menu-options", {}},
        {"menu-video", {"video-mode", "fullscreen-on", "fullscreen-off", "apply", "smooth", "retro", "gamma",
                        "vsync-on", "vsync-off", "max-fps", "accurate-lighting-on", "accurate-lighting-off"}},
        {"menu-sound", {"sound-on", "sound-off", "music-on", "music-off", "sound-volume", "music-volume", "talk-on",
                        "talk-off"}},
        {"menu-game-options", {"crosshair-on", "stats-off", "autoaim-on", "runkey-classic", "runkey-modern",
                               "autoswitch-0", "autoswitch-3", "statusbar-0", "statusbar-2", "messages-on",
                               "mature-content-off", "opponents-weapon-on"}},
        {"menu-mouse-setup", {"mouse-sens", "invert-y-on", "invert-y-off", "lock-y-on", "lock-y-off", "x-mouse-scale",
                              "y-mouse-scale"}},
        {"menu-keys-setup", {"Move_Forward", "Fire", "Show_Console", "Game_Menu"}},
        {"key-prompt", {}},
        {"menu-load", {"slot0", "slot9", "thumbnail", "skill", "episode", "level"}},
        {"menu-save", {"slot0", "slot9", "thumbnail", "skill", "episode", "level"}},
        {"menu-episodes", {"episode-0", "episode-3"}},
        {"menu-skill", {"skill-0", "skill-4"}},
        {"menu-help", {}},
        {"menu-credits", {}},
        {"menu-usermaps", {"menu"}},
        {"menu-multiplayer", {}},
        {"menu-multiplayer-join", {"menu"}},
        {"menu-multiplayer-create", {"gamemode", "mode-0", "mode-2", "creategame-level", "mp-level", "maxplayers",
                                     "fraglimit", "timelimit", "skill", "friendlyfire", "ff-enabled", "private-on",
                                     "markers-on"}},
        {"menu-multiplayer-lobby", {"member-list", "chat", "message-input", "info-mode", "info-maxplayers",
                                    "info-level", "info-fraglimit", "info-timelimit", "info-markers",
                                    "info-friendlyfire", "info-skill", "start-lobby", "invite-friend", "client-info"}},
        {"menu-multiplayer-maps", {"menu"}},
        {"menu-lobby-filter", {"gamemode-filter", "gamemode-filter-3", "show-full-on", "maps-filter-0"}},
        {"menu-mpinfo", {"continue"}},
        {"yesno", {"question", "yes", "no"}},
        {"video-confirm", {"yes", "no"}},
        {"quit-confirm", {"yes", "no"}},
        {"ok", {"question", "yes"}},
        {"messagebox", {"messagebox-text", "messagebox-menu"}},
        {kWaitingPageId, {}},
    };
    std::set<std::string> seen;
    for (auto& [id, elements] : pages) {
        ElementDocument* document = shell->context->GetDocument(id);
        ASSERT_NE(document, nullptr) << id;
        // Right after construction menu-start is the one page on show; even the background
        // document menu-bg is still hidden.
        EXPECT_EQ(document->IsVisible(), std::string(id) == "menu-start") << id;
        seen.insert(id);
        for (const std::string& e : elements) EXPECT_NE(document->GetElementById(e.c_str()), nullptr) << id << " " << e;
    }
    // The set drops repeats, so 31 means that the rows name 31 different documents. That equals
    // the count GetNumDocuments gives in the first test, so the table leaves no document out.
    EXPECT_EQ(seen.size(), 31u);
    // Every bindable function has its key chooser, named after the function.
    ElementDocument* keys = shell->context->GetDocument("menu-keys-setup");
    EXPECT_EQ(shell->plugin->GetMenuItemCount(keys), kNumGameFunctions);
    for (int32_t f = 0; f < kNumGameFunctions; f++) {
        // An item's place on the page is its function number: item f must carry the name that
        // gamefunctionbyname turns back into f. Reordering the choosers in the document without
        // the same change to the functions breaks this.
        Element* item = shell->plugin->GetMenuItem(keys, f);
        EXPECT_EQ(gamefunctionbyname(item->GetId().c_str()), f);
        EXPECT_NE(GetKeyData(item), nullptr) << item->GetId().c_str();
    }
    // The widgets of the settings pages were made.
    ElementDocument* video = shell->context->GetDocument("menu-video");
    EXPECT_NE(GetOptionsData(video->GetElementById("vertical-sync")), nullptr);
    EXPECT_NE(GetRangeData(video->GetElementById("gamma")), nullptr);
    ElementDocument* mouse = shell->context->GetDocument("menu-mouse-setup");
    MenuRangeData* scale = GetRangeData(mouse->GetElementById("x-mouse-scale"));
    // The reads below go through this pointer, so a slider that was not made has to stop the test
    // here.
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->min, 1);
    EXPECT_EQ(scale->max, 20);
    EXPECT_EQ(scale->value, 10);
    // The message box's menu is found by its class.
    EXPECT_EQ(GetDocumentData(shell->context->GetDocument("messagebox"))->menu,
              shell->context->GetDocument("messagebox")->GetElementById("messagebox-menu"));
}

TEST_F(MenuShell, TheLayoutScaleFollowsTheScreen) {
    struct row {
        int32_t width, height;
        float scale, xoffset, yoffset;
        int32_t screenx, layoutx;  // a screen column and the layout column under it
    };
    // The offsets are in layout units. A 1600 x 1200 screen at scale 1200 / 1080 has room for 1440
    // layout columns, and (1440 - 1920) / 2 = -240, so 240 columns fall off each side. On 2560 x
    // 1080 the spare width gives (2560 - 1920) / 2 = 320. The 1920 x 1200 screen keeps scale 1 and
    // leaves (1200 - 1080) / 2 = 60 rows above the layout.
    const row rows[] = {
        {1920, 1200, 1.0f, 0.0f, 60.0f, 0, 0},
        {1600, 1200, 1200.0f / 1080.0f, -240.0f, 0.0f, 0, 240},
        {2560, 1080, 1.0f, 320.0f, 0.0f, 320, 0},
        {1024, 768, 768.0f / 1080.0f, -240.0f, 0.0f, 1023, 1678},
    };
    make();
    for (const row& r : rows) {
        // One shell goes through all the sizes, so a value left over from the row before would
        // show up as a wrong scale or offset.
        shell->Resize(r.width, r.height);
        EXPECT_FLOAT_EQ(shell->scale, r.scale) << r.width << "x" << r.height;
        EXPECT_NEAR(shell->xOffset, r.xoffset, 1e-3) << r.width << "x" << r.height;
        EXPECT_FLOAT_EQ(shell->yOffset, r.yoffset) << r.width << "x" << r.height;
        Rocket::Core::Vector2i at;
        // The expected column is the screen column divided by the scale, less the offset, with the
        // fraction dropped. On 1024 x 768 that is 1023 / 0.7111, about 1438.6, plus 240, which
        // gives 1678.
        shell->ScreenToLayout(&at, r.screenx, 0);
        EXPECT_EQ(at.x, r.layoutx) << r.width << "x" << r.height;
    }
}

TEST_F(MenuShell, AnAddOnsOwnDocumentIsLoadedWhereItExistsElseThePlainOne) {
    // The _1 in the file name matches addonid 1, while the body keeps the id menu-bg, so the
    // lookup finds whichever document was loaded. The extra div tells the two apart.
    ASSERT_TRUE(support::writefile(dir.file("data/menubg_1.rml"),
                                   std::string("<rml><body id='menu-bg'><div id='addon-backdrop'/></body></rml>")));
    addonid = 1;
    make();
    EXPECT_NE(shell->context->GetDocument("menu-bg")->GetElementById("addon-backdrop"), nullptr);
    // The test wrote no _1 file for the main menu, so this page shows that an add-on need not
    // replace every document.
    EXPECT_NE(shell->context->GetDocument("menu-main"), nullptr);
    // The _1 file still lies in the folder, but it belongs to another add-on and must not be
    // picked up for number 2.
    addonid = 2;
    make();
    EXPECT_EQ(shell->context->GetDocument("menu-bg")->GetElementById("addon-backdrop"), nullptr);
}

TEST_F(MenuShell, ALobbyIsTakenFromTheCommandLineOnlyWhenANumberFollows) {
    struct row {
        std::vector<std::string> args;
        bool has;
        uint64_t lobby;
    };
    // The first lobby number is above 4294967295, the largest value 32 bits can hold, so it checks
    // that the full uint64_t is kept. The second and third rows end with the option itself, so
    // there is nothing after it to read; in the fourth a word follows that is not a number.
    const row rows[] = {
        {{"kovo3d", "+connect_lobby", "109775240917"}, true, 109775240917ull},
        {{"kovo3d", "+connect_lobby"}, false, 0},
        {{"kovo3d", "-noanim", "+connect_lobby"}, false, 0},
        {{"kovo3d", "+connect_lobby", "lobby"}, false, 0},
        {{"kovo3d", "+connect_lobby", "x", "+connect_lobby", "7"}, false, 0},  // only the first is read
    };
    for (const row& r : rows) {
        // The arguments have to be in place before make(), because the shell reads them while it
        // is built.
        setarguments(r.args);
        make();
        EXPECT_EQ(shell->hasConnectLobby, r.has ? 1 : 0) << r.args.size();
        EXPECT_EQ(shell->connectLobby, r.lobby);
    }
}

TEST_F(MenuShell, AModeChangeKeepsTheTexturesOnceAndTakesTheNewSize) {
    make();
    // The MENU_ functions work on the global menushell, so the test points it at its own shell.
    menushell = shell.get();
    MENU_EndModeChange(1024, 768);  // no change began: nothing
    EXPECT_EQ(shell->width, 1920);
    MENU_BeginModeChange();
    // menutexturessaved acts as a flag, not a count: the second begin leaves it at 1, and the
    // single end below clears it.
    MENU_BeginModeChange();
    EXPECT_EQ(menutexturessaved, 1);
    MENU_EndModeChange(2560, 1080);
    EXPECT_EQ(menutexturessaved, 0);
    EXPECT_EQ(shell->width, 2560);
    EXPECT_FLOAT_EQ(shell->xOffset, 320);
    // The end above already cleared the flag, so this one finds no change under way and the width
    // stays 2560.
    MENU_EndModeChange(1024, 768);
    EXPECT_EQ(shell->width, 2560);
    // Cleared before TearDown destroys the shell, so the global is not left pointing at a dead
    // object.
    menushell = nullptr;
}

TEST_F(MenuShell, ThePageAskedForDuringAGameOpensWhenTheMenusNextAppear) {
    make();
    menushell = shell.get();
    // Replaces the MODE_DEMO that SetUp put there, so the request comes from a running game with
    // no menu open.
    gameplayers[localplayer].modeflags = MODE_GAME;
    MENU_RequestLoadGame();
    EXPECT_TRUE(gameplayers[localplayer].modeflags & MODE_MENU);
    // forceShow is 1 after construction. It is cleared so that openRequested decides whether the
    // menus are shown.
    shell->forceShow = 0;
    shell->openRequested = 1;
    // Draw uses the request up: this call shows the menus on the page MENU_RequestLoadGame chose,
    // and the next one, with no new request, hides them.
    shell->Draw();
    EXPECT_EQ(shell->visible, 1);
    EXPECT_EQ(pageid(), "menu-load");
    shell->Draw();  // no request this frame: the menus go
    EXPECT_EQ(shell->visible, 0);
    menushell = nullptr;
}

TEST_F(MenuShell, TheGameMenuFollowsThePlayerCount) {
    struct row {
        int16_t players;
        int32_t master;
        bool disabled;
        const char* stop;
    };
    // One player keeps saving, loading and quitting; with two they are disabled. The stop item
    // then depends on masterplayer as well: 0 reads STOP SERVER and 1 reads DISCONNECT.
    const row rows[] = {{1, 0, false, "QUIT TO TITLE"}, {2, 0, true, "STOP SERVER"}, {2, 1, true, "DISCONNECT"}};
    make();
    // The fixture does not save masterplayer, so the test does it. The checks in the loop are
    // EXPECTs, which let a failing run still reach the line that puts it back.
    int32_t savedmaster = masterplayer;
    for (const row& r : rows) {
        gameplayers[localplayer].modeflags = MODE_GAME | MODE_MENU;
        gamesettings.playercount = r.players;
        masterplayer = r.master;
        // Showing the menus brings the game menu up to date with the player count. Each row hides
        // them again at its end, so the next row starts from hidden menus.
        shell->SetVisible(true);
        ElementDocument* ingame = shell->context->GetDocument("menu-ingame");
        for (const char* id : {"save-game", "load-game", "quit"}) {
            Element* e = ingame->GetElementById(id);
            EXPECT_EQ(e->IsClassSet("disabled"), r.disabled) << id;
            // The class and the display property are checked together: a disabled item is marked
            // as such and also takes no room on the page.
            EXPECT_EQ(e->GetProperty<int>("display") == Rocket::Core::DISPLAY_NONE, r.disabled) << id;
        }
        EXPECT_EQ(ingame->GetElementById("stop")->GetInnerRML(), r.stop);
        shell->SetVisible(false);
    }
    masterplayer = savedmaster;
}

TEST_F(MenuShell, AQuitReasonIsShownAsTextOverTheMainMenu) {
    // The reason has to be set before makevisible(), since it is read when the menus appear. Its
    // tags, ampersand and quotes would change the text if it were taken as markup.
    std::snprintf(quitreason, sizeof quitreason, "%s", "<b>Host</b> left & \"closed\"");
    makevisible();
    EXPECT_EQ(pageid(), "ok");
    Element* question = shell->context->GetDocument("ok")->GetElementById("question");
    Rocket::Core::ElementList bold;
    question->GetElementsByTagName(bold, "b");
    EXPECT_TRUE(bold.empty());
    // A single child that is a text node means that nothing in the reason was parsed into
    // elements. The cast gives null for another kind of node.
    ASSERT_EQ(question->GetNumChildren(), 1);
    auto* text = dynamic_cast<Rocket::Core::ElementText*>(question->GetChild(0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), "<b>Host</b> left & \"closed\"");
    EXPECT_TRUE(shell->context->GetDocument("menu-main")->IsVisible());
    EXPECT_EQ(quitreason[0], 0);  // taken
}

TEST_F(MenuShell, AtTheTitleTheMenusOpenOnTheMainMenuAndEscapeGoesBackToTheStart) {
    makevisible();
    EXPECT_EQ(pageid(), "menu-main");
    EXPECT_EQ(highlighted(), "new-game");
    EXPECT_TRUE(press(SDLK_DOWN));
    EXPECT_EQ(highlighted(), "multiplayer");
    // Escape on the main menu steps back to menu-start, and Return there opens the main menu
    // again.
    EXPECT_TRUE(press(SDLK_ESCAPE));
    EXPECT_EQ(pageid(), "menu-start");
    EXPECT_TRUE(gameplayers[localplayer].modeflags & MODE_DEMO);  // nothing resumed at the title
    EXPECT_TRUE(press(SDLK_RETURN));
    EXPECT_EQ(pageid(), "menu-main");
}

TEST_F(MenuShell, EscapeOnTheGameMenuResumesTheGame) {
    make();
    shell->forceShow = 0;
    gameplayers[localplayer].modeflags = MODE_GAME | MODE_MENU;
    shell->SetVisible(true);
    EXPECT_EQ(pageid(), "menu-ingame");
    // Set to another page first, so that finding menu-ingame afterwards proves that resuming the
    // game resets it.
    shell->pendingPage = "menu-save";
    EXPECT_TRUE(press(SDLK_ESCAPE));
    EXPECT_FALSE(gameplayers[localplayer].modeflags & MODE_MENU);
    EXPECT_EQ(shell->pendingPage, "menu-ingame");
}

class KeyCapture : public MenuShell {
protected:
    void SetUp() override {
        // The base class goes first: it saves the key bindings that are changed below, and its
        // TearDown puts them back.
        MenuShell::SetUp();
        makevisible();
        shell->plugin->ShowDocument(shell->context, "menu-keys-setup", true);
        shell->plugin->HighlightItem(shell->context, "Fire");
        // Fire starts on 324, which the tests do not send, so a change to it is plain to see. Jump
        // holds b, so giving b to Fire has to take it away from Jump.
        keybindings[gamefunc_Fire] = {324, 0};
        keybindings[gamefunc_Jump] = {'b', 0};
    }
    // Starts the capture of Fire's first key.
    void capture() {
        // press() sends Return down and up, so this also checks that the release of the key that
        // opened the prompt does not end the capture. The function returns void because the ASSERT
        // macros need that.
        EXPECT_TRUE(press(SDLK_RETURN));
        ASSERT_EQ(shell->keyCapture, 1);
        ASSERT_TRUE(shell->context->GetDocument("key-prompt")->IsVisible());
    }
};

TEST_F(KeyCapture, AKeyIsBoundOnTheReleaseOfTheKeyPressedLast) {
    capture();
    EXPECT_TRUE(send(keyevent(SDL_KEYDOWN, 'a')));
    EXPECT_TRUE(send(keyevent(SDL_KEYDOWN, 'b')));
    // By now b has replaced a as the captured key, so the release of a matches nothing: the
    // capture goes on and Fire keeps 324. Only the release of b binds.
    EXPECT_TRUE(send(keyevent(SDL_KEYUP, 'a')));
    EXPECT_EQ(shell->keyCapture, 1);
    EXPECT_EQ(keybindings[gamefunc_Fire].key1, 324);
    EXPECT_TRUE(send(keyevent(SDL_KEYUP, 'b')));
    EXPECT_EQ(shell->keyCapture, 0);
    EXPECT_FALSE(shell->context->GetDocument("key-prompt")->IsVisible());
    EXPECT_EQ(keybindings[gamefunc_Fire].key1, 'b');
    EXPECT_EQ(keybindings[gamefunc_Jump].key1, 0);  // taken from Jump
    Element* fire = shell->context->GetDocument("menu-keys-setup")->GetElementById("Fire");
    EXPECT_EQ(shell->plugin->GetKeyName(fire, 0), "B");  // the page was filled again
}

TEST_F(KeyCapture, TheRightButtonIsCapturedLikeAnyOtherButton) {
    capture();
    EXPECT_TRUE(send(buttonevent(SDL_MOUSEBUTTONDOWN, 3)));
    EXPECT_EQ(shell->keyCapture, 1);
    // Button 3 is held as key code 326. Outside a capture the same button goes back a page, so the
    // capture has to see it first.
    EXPECT_EQ(shell->capturedKey, 326);
    EXPECT_TRUE(send(buttonevent(SDL_MOUSEBUTTONUP, 3)));
    EXPECT_EQ(shell->keyCapture, 0);
    EXPECT_EQ(keybindings[gamefunc_Fire].key1, 326);
}

TEST_F(KeyCapture, EscapeCancelsTheCaptureAndThenActsAsAnOrdinaryKey) {
    capture();
    // Escape ends the capture on the press, while other keys wait for their release, and it leaves
    // the old binding alone.
    EXPECT_TRUE(send(keyevent(SDL_KEYDOWN, SDLK_ESCAPE)));
    EXPECT_EQ(shell->keyCapture, 0);
    EXPECT_FALSE(shell->context->GetDocument("key-prompt")->IsVisible());
    EXPECT_EQ(keybindings[gamefunc_Fire].key1, 324);
    EXPECT_EQ(pageid(), "menu-keys-setup");  // the same press did not leave the page
    // The release belongs to the press that cancelled. With the capture over it must bind nothing;
    // the next full press is the one that leaves the page.
    EXPECT_TRUE(send(keyevent(SDL_KEYUP, SDLK_ESCAPE)));
    EXPECT_EQ(keybindings[gamefunc_Fire].key1, 324);
    EXPECT_TRUE(press(SDLK_ESCAPE));
    EXPECT_EQ(pageid(), "menu-main");
}

TEST_F(MenuShell, TheCursorIgnoresJumpsAndStaysOnTheLayoutRows) {
    makevisible(1600, 1200);
    shell->cursorX = 800;
    shell->cursorY = 600;
    // A movement of 200 on either axis is dropped, and 199 is the largest step accepted here: 800
    // + 199 = 999 and 600 + 199 = 799.
    EXPECT_TRUE(send(motionevent(200, 0)));
    EXPECT_TRUE(send(motionevent(0, -200)));
    EXPECT_EQ(shell->cursorX, 800);
    EXPECT_EQ(shell->cursorY, 600);
    EXPECT_TRUE(send(motionevent(199, 199)));
    EXPECT_EQ(shell->cursorX, 999);
    EXPECT_EQ(shell->cursorY, 799);
    // Steps of 150 stay under the jump limit. Ten of them would reach 2499 and 2299, but the
    // cursor stops at 1600, the screen's width, and at 1080, the layout's height, not the screen's
    // 1200.
    for (int i = 0; i < 10; i++) send(motionevent(150, 150));
    EXPECT_EQ(shell->cursorX, 1600);
    EXPECT_EQ(shell->cursorY, 1080);
    for (int i = 0; i < 20; i++) send(motionevent(-150, -150));
    EXPECT_EQ(shell->cursorX, 0);
    EXPECT_EQ(shell->cursorY, 0);
}

TEST_F(MenuShell, SpaceTypesIntoATextFieldAndElseRefreshesTheItem) {
    makevisible();
    RecordingHandler handler;
    shell->plugin->ShowDocument(shell->context, "menu-multiplayer-lobby", true);
    shell->plugin->HighlightItem(shell->context, "say");
    // Installed after the page is shown and the item highlighted, so the list holds just what the
    // key presses cause.
    shell->plugin->SetHandler(&handler);
    // The second argument is the character that the key types. The text field takes it, and no
    // refresh reaches the handler.
    EXPECT_TRUE(press(SDLK_SPACE, ' '));
    EXPECT_TRUE(press('x', 'x'));
    Element* input = shell->context->GetDocument("menu-multiplayer-lobby")->GetElementById("message-input");
    EXPECT_EQ(input->GetAttribute<String>("value", ""), " x");
    EXPECT_TRUE(handler.calls.empty());
    shell->plugin->HighlightItem(shell->context, "start-lobby");
    EXPECT_TRUE(press(SDLK_SPACE, ' '));
    EXPECT_EQ(handler.calls, std::vector<std::string>{"refresh:start-lobby"});
    EXPECT_EQ(input->GetAttribute<String>("value", ""), " x");
    // The handler is a local object and dies before TearDown destroys the shell, so the plugin
    // must be given the shell again first.
    shell->plugin->SetHandler(shell.get());
}

TEST_F(MenuShell, HiddenMenusConsumeNothingButStillHearEscape) {
    make();
    shell->plugin->ShowDocument(shell->context, "menu-options", true);
    ASSERT_EQ(shell->visible, 0);
    // False tells the caller that the event was not consumed and is free for the game. The
    // highlight and the cursor stay where they were.
    EXPECT_FALSE(press(SDLK_DOWN));
    EXPECT_FALSE(send(motionevent(10, 10)));
    EXPECT_FALSE(send(buttonevent(SDL_MOUSEBUTTONDOWN, 1)));
    EXPECT_EQ(shell->cursorX, 0);
    EXPECT_EQ(highlighted(), "game-options");
    // The return value says whether the event was consumed, not whether it had an effect: this
    // press gives false and still changes the page.
    EXPECT_FALSE(send(buttonevent(SDL_MOUSEBUTTONDOWN, 3)));  // the right button goes back like Escape
    EXPECT_EQ(pageid(), "menu-start");
}

}  // namespace
}  // namespace menutest
