/*
 * Compiles small actor scripts from text, runs them on sprites in a one-room map and checks the
 * world they leave behind. The fixture writes game.con into a temporary current directory,
 * compiles it, places an actor and passes it to runactorscript one tic at a time. Sprites, sprite
 * states, players, settings and compiled code are globals, so the usual order is resetworld, then
 * compile and place, then the test's own changes, then tic. The random generator is checked as
 * well: resetworld seeds it, and drawssince counts the draws, which catches a script that takes
 * one draw too many even when its visible result is right.
 */
#include "game/scriptinterp.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/palette.h"
#include "engine/tiles.h"
#include "engine/world.h"
#include "game/gamerecords.h"
#include "game/gamesound.h"
#include "game/levelsetup.h"
#include "game/menurequests.h"
#include "game/scriptcompiler.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "platform/clock.h"
#include "platform/groupfile.h"
#include "tests/support/fakevoices.h"
#include "tests/support/enginetables.h"
#include "tests/support/mapwriter.h"
#include "tests/support/soundwriter.h"
#include "tests/support/support.h"
#include "tests/support/worldhash.h"
#include "world/spawn.h"
#include "world/players.h"

namespace {

using support::MapBuilder;

constexpr int16_t ACTORTILE = 1000;   // a plain scripted object
constexpr int16_t ENEMYTILE = 1680;   // one of the fixed enemy tiles
constexpr int16_t PLAYERTILE = 1405;
// Loaded into randomstate by resetworld, so a test's random results repeat from run to run.
constexpr uint32_t SEED = 0x1234567;

// These three stand in for the compiler's print, ask and exit hooks, so a compile neither writes
// to the console nor waits for an answer nor ends the test program.
void quietprint(const char*) {}
int quietask(const char*, const char*) { return 0; }
void quietexit(const char*) {}

// Steps of the engine generator from `from` to the current state.
int32_t drawssince(uint32_t from) {
    // Replays the generator on a copy of the old state until it meets the present one; the
    // unsigned product wraps at 32 bits. An untouched generator gives 0.
    for (int32_t n = 0; n < 1000000; n++) {
        if (from == randomstate) return n;
        from = from * 27584621u + 1u;
    }
    // More than a million steps apart. A negative result cannot equal an expected count, so the
    // comparison fails visibly.
    return -1;
}

// A room 8192 square (floor 0, ceiling -32768) with the player's sprite in
// it, and scripts compiled from text in a fresh current directory.
class ScriptInterp : public ::testing::Test {
public:
    // Settings and current directory are saved before anything changes them, because TearDown puts
    // both back. resetworld comes last since it already loads a map and creates the player's
    // sprite.
    void SetUp() override {
        ASSERT_TRUE(support::loadenginetables());
        savedsettings = gamesettings;
        resetfilesystem();
        resetscriptcompiler();
        ASSERT_TRUE(getcwd(savedcwd, sizeof(savedcwd)));
        // The compiler is later given game.con by a bare name, so the process has to stand in the
        // temporary directory where compile writes that file.
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        scriptcompilerservices = {quietprint, quietask, quietexit};
        definetilesize(ACTORTILE, 32, 32, 0);
        definetilesize(ENEMYTILE, 32, 64, 0);
        definetilesize(PLAYERTILE, 32, 64, 0);
        support::installfakevoices();
        resetworld();
    }
    // Clears the globals that a test may have changed, so the next fixture does not inherit them.
    // Returning to the saved directory happens here, before the member dir is destroyed, so the
    // process is no longer inside the temporary directory at that point.
    void TearDown() override {
        resetscriptcompiler();
        resetfilesystem();
        resetgamesounds();
        support::removefakevoices();
        resetscriptinterpreter();
        scriptcompilerservices = defaultscriptcompilerhooks;
        gamesettings = savedsettings;
        std::memset(gameplayers, 0, sizeof(gameplayers));
        std::memset(spritestates, 0, sizeof(spritestates));
        std::memset(currentinput, 0, sizeof(currentinput));
        playerstartcount = 0;
        bodyscriptplayer = 0;
        resetspritelists();
        EXPECT_EQ(chdir(savedcwd), 0);
    }

    // The map, the player and the settings as every test starts.
    void resetworld() {
        // Loads the room first and then empties the sprite lists, so the player's sprite below is
        // the first one placed. Script code is not compiled here; a test that needs some calls
        // compile or actorwith afterwards.
        MapBuilder b;
        b.addsector(MapBuilder::box(0, 0, 8192, 8192), -32768, 0);
        ASSERT_EQ(b.load(), 0);
        resetspritelists();
        std::memset(spritestates, 0, sizeof(spritestates));
        std::memset(gameplayers, 0, sizeof(gameplayers));
        std::memset(currentinput, 0, sizeof(currentinput));
        resetgamesounds();
        resetscriptinterpreter();
        playerstartcount = 0;
        gamesettings.playercount = 1;
        gamesettings.gametype = 0;
        gamesettings.skill = 1;
        gamesettings.godmode = 0;
        // One assignment chain clears the three respawn switches, which ifrespawn, killed enemies
        // and the sleep countdown depend on in later tests.
        gamesettings.respawnmonsters = gamesettings.respawnitems = gamesettings.respawninventory = 0;
        gamesettings.demostate = 0;
        gamesettings.episodeended = 0;
        gamesettings.Messages = 1;
        localplayer = 0;
        viewplayer = 0;
        for (int32_t p = 0; p < MAXPLAYERS; p++) {
            gameplayer& g = gameplayers[p];
            g.playerindex = int16_t(p);
            // Sprite numbers start at 0, so the zeros left by memset would name a real sprite. -1
            // stands for no sprite.
            g.decoysprite = g.viewsprite = g.stomptarget = -1;
            g.playersprite = -1;
        }
        int32_t ps = placesprite(6000, 4096, 0, PLAYERTILE, 10);
        sprites[ps].scalex = 42;
        sprites[ps].scaley = 36;
        // The player sprite's usertag is the player's health: addphealth 10 takes it from 50 to
        // 60, and ifphealthl 60 turns on 59 against 60.
        sprites[ps].usertag = 50;
        sprites[ps].parent = int16_t(ps);
        gameplayer& p = gameplayers[0];
        p.playersprite = int16_t(ps);
        // The player's z is 9728 above the floor, while the sprite placed above stands at z 0. The
        // x and y of the two agree, because scripts may measure from either.
        p.x = 6000, p.y = 4096, p.z = -9728;
        p.sector = 0;
        p.ang = 1024;  // facing west, toward the actors
        maxplayerhealth = 100;
        // A limit of 50 for each weapon lets a test make a weapon full by setting its ammo to 50.
        for (int32_t w = 0; w < MAXWEAPONS; w++) maxammo[w] = 50;
        // Seeded last, so draws made while the room is built do not shift the sequence a test
        // sees.
        randomstate = SEED;
    }

    // A sprite at a point of the room with a fresh state, in a status list.
    int32_t placesprite(int32_t x, int32_t y, int32_t z, int16_t tile, int16_t status = 1) {
        // Both scales start at 32, which the sizeto tests count from: one step gives 33 when
        // growing and 31 when shrinking.
        int32_t i = createsprite(0, x, y, z, tile, 0, 32, 32, 0, 0, 0, -1, status);
        EXPECT_GE(i, 0);
        spritestates[i].floorz = 0;
        spritestates[i].ceilingz = -32768;
        // hitowner and parent name the sprite itself, so a fresh actor belongs to no other sprite.
        // The ifgotweaponce case with a full list relies on this.
        spritestates[i].hitowner = int16_t(i);
        sprites[i].parent = int16_t(i);
        sprites[i].clipdist = 32;
        return i;
    }

    // Writes the text as game.con, compiles it and requires zero errors; the text is printed on
    // failure. The health and ammo limits are set again afterwards, so they hold whatever the
    // compile left in them.
    void compile(const std::string& text) {
        ASSERT_TRUE(support::writefile(dir.file("game.con"), text));
        compilegamescripts();
        ASSERT_EQ(scripterrorcount, 0) << text;
        maxplayerhealth = 100;
        for (int32_t w = 0; w < MAXWEAPONS; w++) maxammo[w] = 50;
    }
    // Compiles the body as the code of the tile and puts an actor of it at (2048, 4096).
    int32_t actorwith(const std::string& body, int16_t tile = ACTORTILE, const std::string& definitions = "") {
        // Definitions go in front of the actor so their labels exist when its body is compiled.
        // The 0 after the tile is the strength in the header. placesprite does not copy header
        // values to the sprite, so a test that wants an action, move or flags sets them by hand.
        compile(definitions + "\nactor " + std::to_string(tile) + " 0\n" + body + "\nenda\n");
        return placesprite(2048, 4096, 0, tile);
    }
    // Runs the actor for one tic at its distance from the player.
    void tic(int32_t sprite, int32_t distance = -1) {
        // The default distance is the difference in x alone, which is exact while actor and player
        // share y 4096: 6000 - 2048 = 3952. Tests that need a given distance pass it.
        if (distance < 0) distance = std::abs(sprites[sprite].x - gameplayers[0].x);
        runactorscript(sprite, 0, distance);
    }
    // An unknown name is reported as a failure and gives 0, so the caller does not index the label
    // table with -1.
    int32_t label(const char* name) {
        int32_t i = findscriptlabel(name);
        EXPECT_GE(i, 0) << name;
        return i >= 0 ? scriptlabelvalues[i] : 0;
    }
    // Index of the first word holding this value after the actor's header.
    int32_t findword(int16_t tile, int32_t value) {
        // The header takes four words (strength, action, move, flags), so the search starts at the
        // first word of code. It compares plain values, so an operand equal to the wanted opcode
        // would match as well if it came first.
        int32_t h = scriptreferenceindex(actorscripts[tile]);
        for (int32_t i = h + 4; i < SCRIPTCODESIZE; i++)
            if (scriptcode[i] == value) return i;
        return -1;
    }

    // Being a member, the directory lasts for one test and is destroyed after TearDown has run.
    support::TempDir dir;
    char savedcwd[4096];
    settingsrecord savedsettings;
};

// One opcode: a few words of script, the world before, the world after and
// the number of random draws the tic takes.
struct OpcodeCase {
    const char* name;
    const char* body;
    // Runs after the script is compiled and the actor is placed, so what it sets overrides the
    // defaults of resetworld and placesprite.
    std::function<void(int32_t actor)> before;
    std::function<void(int32_t actor)> after;
    // Counted from just after before has run, so draws made by the setup do not matter.
    int32_t draws;
    int16_t tile = ACTORTILE;
};

// Returned as const, so a check that reads the player cannot change it by mistake; setups write to
// gameplayers directly.
const gameplayer& player0() { return gameplayers[0]; }

// Follows the linked list of the status until the -1 that ends it; an empty list gives 0.
int32_t countstatus(int32_t status) {
    int32_t n = 0;
    for (int32_t i = firstinstatus[status]; i >= 0; i = nextinstatus[i]) n++;
    return n;
}

// How far a clipped move of the world takes a sprite for a step of dx.
int32_t clippedstep(int32_t dx) { return (dx * 8192) >> 14; }

int32_t absvalueof(int32_t v) { return v < 0 ? -v : v; }

// Sprites of a tile in a status list.
int32_t countstatusof(int32_t status, int32_t tile) {
    int32_t n = 0;
    for (int32_t i = firstinstatus[status]; i >= 0; i = nextinstatus[i]) n += sprites[i].picnum == tile;
    return n;
}

// Each case gets a new world, a compiled one-line script and a single tic. Several bodies end in a
// strength command as a marker: its value in usertag shows that the code went on past the opcode
// under test, and a 0 shows that it stopped there.
TEST_F(ScriptInterp, OpcodeEffects) {
    auto none = [](int32_t) {};
    const OpcodeCase cases[] = {
        {"strength", "strength 55", none, [](int32_t a) { EXPECT_EQ(sprites[a].usertag, 55); }, 0},
        {"addstrength", "strength 5 addstrength -7", none, [](int32_t a) { EXPECT_EQ(sprites[a].usertag, -2); }, 0},
        {"ifrnd 255 is always true", "ifrnd 255 strength 1", none,
         [](int32_t a) { EXPECT_EQ(sprites[a].usertag, 1); }, 1},
        {"count keeps 16 bits", "count 70000", none, [](int32_t a) { EXPECT_EQ(spritestates[a].temp[0], 4464 + 1); },
         0},
        {"cstat and cstator", "cstat 16 cstator 257", none, [](int32_t a) { EXPECT_EQ(sprites[a].cstat, 273); }, 0},
        {"sizeat", "sizeat 20 30", none,
         [](int32_t a) {
             EXPECT_EQ(sprites[a].scalex, 20);
             EXPECT_EQ(sprites[a].scaley, 30);
         },
         0},
        {"sizeto steps one unit", "sizeto 40 20", none,
         [](int32_t a) {
             // Both scales start at 32. The target 40 pulls scalex up to 33, and the target 20
             // pulls scaley down to 31.
             EXPECT_EQ(sprites[a].scalex, 33);
             EXPECT_EQ(sprites[a].scaley, 31);  // shrinking always steps
         },
         0},
        {"palfrom", "palfrom 20 1 2 3", none,
         [](int32_t) {
             EXPECT_EQ(player0().tintcount, 20);
             EXPECT_EQ(player0().tintred, 1);
             EXPECT_EQ(player0().tintgreen, 2);
             EXPECT_EQ(player0().tintblue, 3);
         },
         0},
        {"spritepal then getlastpal", "spritepal 5 getlastpal", [](int32_t a) { sprites[a].pal = 7; },
         [](int32_t a) {
             // spritepal 5 puts the old 7 into savedpal before it changes pal. getlastpal then
             // brings the 7 back and clears savedpal.
             EXPECT_EQ(sprites[a].pal, 7);
             EXPECT_EQ(spritestates[a].savedpal, 0);
         },
         0},
        {"getlastpal of a player sprite with a wild player number", "getlastpal",
         [](int32_t a) {
             // For a sprite of the player tile, vely is the player number. 500 is no player, so
             // the colour must not be looked up and pal keeps its 9.
             sprites[a].vely = 500;
             sprites[a].pal = 9;
         },
         [](int32_t a) { EXPECT_EQ(sprites[a].pal, 9); }, 0, PLAYERTILE},
        {"quote in range", "quote 3", none, [](int32_t) { EXPECT_EQ(player0().quotenum, 3); }, 0},
        {"quote out of range", "quote 192", none, [](int32_t) { EXPECT_EQ(player0().quotetimer, 0); }, 0},
        {"sound out of range plays nothing", "sound 450 sound -1", none,
         [](int32_t a) { EXPECT_FALSE(isspritesoundplaying(a, -1)); }, 0},
        {"soundonce plays once", "soundonce 5 soundonce 5", none,
         [](int32_t a) {
             // The second soundonce finds the sound already playing on this sprite and starts no
             // further instance.
             EXPECT_EQ(soundcache[5].instances, 1);
             EXPECT_TRUE(isspritesoundplaying(a, 5));
         },
         0},
        {"stopsound", "sound 6 stopsound 6", none, [](int32_t) { EXPECT_EQ(soundcache[6].instances, 0); }, 0},
        {"mikesnd plays vely", "mikesnd", [](int32_t a) { sprites[a].vely = 7; },
         [](int32_t a) { EXPECT_TRUE(isspritesoundplaying(a, 7)); }, 0},
        {"mikesnd with a wild vely", "mikesnd", [](int32_t a) { sprites[a].vely = 9999; },
         [](int32_t a) { EXPECT_FALSE(isspritesoundplaying(a, -1)); }, 0},
        {"tossweapon with a wild vely", "tossweapon strength 3", [](int32_t a) { sprites[a].vely = -3; },
         [](int32_t a) { EXPECT_EQ(sprites[a].usertag, 3); }, 0},
        {"cactor refuses a wild tile", "cactor 20000", none,
         [](int32_t a) { EXPECT_EQ(sprites[a].picnum, ACTORTILE); }, 0},
        {"cactor", "cactor 50", none, [](int32_t a) { EXPECT_EQ(sprites[a].picnum, 50); }, 0},
        {"spawn", "spawn 50", none,
         [](int32_t a) {
             // The new sprite is looked for in status list 0, where a spawned tile 50 ends up.
             EXPECT_EQ(countstatusof(0, 50), 1);
             (void)a;
         },
         0},
        {"spawn refuses a wild tile", "spawn 9500 spawn -2", none,
         [](int32_t) { EXPECT_EQ(countstatusof(0, -2) + countstatusof(0, 9500 - 65536), 0); }, 0},
        {"addammo", "addammo 1 10", none, [](int32_t) { EXPECT_EQ(player0().ammo[1], 10); }, 0},
        {"addammo when full stops the code, the actor stays", "addammo 1 10 strength 7",
         [](int32_t) { gameplayers[0].ammo[1] = 50; },
         [](int32_t a) {
             // Ammo already stands at the limit of 50, so the code ends before strength 7 and
             // usertag keeps its 0. Status 1 shows that the item remains in the world to be picked
             // up later.
             EXPECT_EQ(sprites[a].usertag, 0);
             EXPECT_EQ(sprites[a].status, 1);
             EXPECT_EQ(player0().ammo[1], 50);
         },
         0},
        {"addammo of a wild weapon", "addammo 12 5 addammo -1 5 strength 4", none,
         [](int32_t a) { EXPECT_EQ(sprites[a].usertag, 4); }, 0},
        {"addweapon takes it up with switch mode 1", "addweapon 2 5", [](int32_t) { gameplayers[0].weaponswitch = 1; },
         [](int32_t) {
             EXPECT_EQ(player0().ownedweapons[2], 1);
             EXPECT_EQ(player0().curweapon, 2);
             EXPECT_EQ(player0().ammo[2], 5);
         },
         0},
        {"addweapon only owns it with switch mode 0", "addweapon 3 5", none,
         [](int32_t) {
             // The weapon is owned, but curweapon stays at the 0 that resetworld left, because
             // weaponswitch is 0.
             EXPECT_EQ(player0().ownedweapons[3], 1);
             EXPECT_EQ(player0().curweapon, 0);
         },
         0},
        {"addinventory item 0 selects item 2", "addinventory 0 100", none,
         [](int32_t) {
             EXPECT_EQ(player0().steroids, 100);
             EXPECT_EQ(player0().curitem, 2);
         },
         0},
        {"addinventory item 1 is capped", "addinventory 1 500", [](int32_t) { gameplayers[0].armor = 10; },
         [](int32_t) { EXPECT_EQ(player0().armor, 100); }, 0},
        {"addinventory item 6 by palette", "addinventory 6 1", [](int32_t a) { sprites[a].pal = 21; },
         [](int32_t) { EXPECT_EQ(player0().keycards, 2); }, 0},
        {"addphealth", "addphealth 10", none,
         [](int32_t) {
             // 50 + 10 = 60, and healthcopy has to follow the sprite's usertag. The sound case
             // below starts at 20 instead, so that 30 crosses a quarter of the maximum, 25.
             EXPECT_EQ(sprites[player0().playersprite].usertag, 60);
             EXPECT_EQ(player0().healthcopy, 60);
         },
         0},
        {"addphealth over a quarter plays sound 229", "addphealth 10",
         [](int32_t) { sprites[gameplayers[0].playersprite].usertag = 20; },
         [](int32_t) { EXPECT_TRUE(isspritesoundplaying(player0().playersprite, 229)); }, 0},
        {"addphealth in god mode stores nothing", "addphealth 10", [](int32_t) { gamesettings.godmode = 1; },
         [](int32_t) { EXPECT_EQ(sprites[player0().playersprite].usertag, 50); }, 0},
        {"addkills", "addkills 2", [](int32_t a) { spritestates[a].stayputsector = 0; },
         [](int32_t a) {
             // The setup puts stayputsector at 0, and addkills must turn it to -1, the value for
             // which ifactornotstayput is true.
             EXPECT_EQ(player0().kills, 2);
             EXPECT_EQ(spritestates[a].stayputsector, -1);
         },
         0},
        {"endofgame", "endofgame 52", none,
         [](int32_t) {
             EXPECT_EQ(gamesettings.episodeended, 1);
             EXPECT_EQ(player0().endleveltimer, 52);
             EXPECT_EQ(player0().endlevelnext, -1);
         },
         0},
        {"tip and pkick", "tip pkick", none,
         [](int32_t) {
             // The actor has a plain tile here. The next case runs pkick on a player sprite in
             // single player, where the kick must not start.
             EXPECT_EQ(player0().tipcounter, 26);
             EXPECT_EQ(player0().quickkick, 14);
         },
         0},
        {"pkick of a player sprite in single player", "pkick", none,
         [](int32_t) { EXPECT_EQ(player0().quickkick, 0); }, 0, PLAYERTILE},
        {"sleeptime and clipdist", "sleeptime 300 clipdist 99", none,
         [](int32_t a) {
             EXPECT_EQ(spritestates[a].sleeptimer, 299);  // counted down once after the code
             EXPECT_EQ(sprites[a].clipdist, 99);
         },
         0},
        {"move with flag 8 draws a random angle", "move 0 8", none,
         [](int32_t a) { EXPECT_EQ(sprites[a].hitag, 8); }, 1},
        {"killit deletes the actor", "killit strength 9", none,
         [](int32_t a) { EXPECT_EQ(sprites[a].status, MAXSTATUS); }, 0},
        {"debris with a count of 0", "debris 2400 0", none, [](int32_t) { EXPECT_EQ(countstatus(5), 0); }, 0},
        {"debris of three pieces", "debris 2400 3", none,
         [](int32_t a) {
             // Each piece takes nine draws, so three take 27. One of the nine picks the variant,
             // which is why picnum may lie anywhere from 2400 to 2402.
             EXPECT_EQ(countstatus(5), 3);
             for (int32_t i = firstinstatus[5]; i >= 0; i = nextinstatus[i]) {
                 EXPECT_GE(sprites[i].picnum, 2400);
                 EXPECT_LE(sprites[i].picnum, 2402);
                 EXPECT_EQ(sprites[i].vely, -1);
                 EXPECT_EQ(sprites[i].parent, a);
             }
         },
         27},
        {"debris of tile 3400 takes no variant draw", "debris 2400 2", none,
         [](int32_t) {
             // Without the variant draw a piece takes eight, so two take 16. The pieces carry 22
             // and 23 in vely, and both orders are accepted since the test does not depend on
             // where new sprites enter the list.
             EXPECT_EQ(countstatus(5), 2);
             std::vector<int16_t> vely;
             for (int32_t i = firstinstatus[5]; i >= 0; i = nextinstatus[i]) vely.push_back(sprites[i].vely);
             EXPECT_EQ(vely.size(), 2u);
             EXPECT_TRUE((vely == std::vector<int16_t>{22, 23} || vely == std::vector<int16_t>{23, 22}));
         },
         16, 3400},
        {"ifcanseetarget draws once", "ifcanseetarget strength 1", none,
         [](int32_t a) {
             EXPECT_EQ(sprites[a].usertag, 1);
             // Seeing the target sets the countdown to 1536, and the same tic counts it down once
             // after the code, leaving 1535. The ifpdistl case ends at the same number for the
             // same reason.
             EXPECT_EQ(spritestates[a].sleeptimer, 1535);
         },
         1},
        {"ifcansee without a decoy draws once", "ifcansee strength 1", none,
         [](int32_t a) {
             EXPECT_EQ(sprites[a].usertag, 1);
             // Seeing the player stores the player's x as the last seen position; seeking actors
             // head for it.
             EXPECT_EQ(spritestates[a].lastseenx, 6000);
         },
         1},
        {"ifgotweaponce list holds 16", "ifgotweaponce 1 strength 1",
         [](int32_t) {
             // Two players and game type 1 switch the weapon list on. With 16 entries already
             // counted it is full, so nothing may be appended and the count must stay at 16.
             gamesettings.playercount = 2;
             gamesettings.gametype = 1;
             gameplayers[0].takenweaponcount = 16;
         },
         [](int32_t a) {
             EXPECT_EQ(player0().takenweaponcount, 16);
             EXPECT_EQ(sprites[a].usertag, 1);  // its own parent
         },
         0},
        {"ifgotweaponce appends", "ifgotweaponce 1 nullop",
         [](int32_t) {
             gamesettings.playercount = 2;
             gamesettings.gametype = 1;
         },
         [](int32_t) {
             EXPECT_EQ(player0().takenweaponcount, 1);
             // The list stores tiles and not sprite numbers, so a later sprite of the same tile is
             // recognised too.
             EXPECT_EQ(player0().takenweapons[0], ACTORTILE);
         },
         0},
        {"ifpdistl far away sets the sleep countdown", "ifpdistl 100 nullop", [](int32_t) { gameplayers[0].x = 30000; },
         [](int32_t a) { EXPECT_EQ(spritestates[a].sleeptimer, 1535); }, 0},
        {"action resets the frame counters", "action 0",
         [](int32_t a) {
             // Values other than 0, so that the clearing by the action opcode can be seen.
             spritestates[a].temp[2] = 5;
             spritestates[a].temp[3] = 6;
         },
         [](int32_t a) {
             EXPECT_EQ(spritestates[a].temp[2], 0);
             EXPECT_EQ(spritestates[a].temp[3], 0);
         },
         0},
        {"ifcansee with a decoy in sight draws twice", "ifcansee strength 1",
         [](int32_t) { gameplayers[0].decoysprite = gameplayers[0].playersprite; },
         [](int32_t a) { EXPECT_EQ(sprites[a].usertag, 1); }, 2},
        {"addweapon owned and full stops the code", "addweapon 1 5 strength 6",
         [](int32_t) {
             // Both conditions are needed: the earlier cases give an unowned weapon, where the
             // code does not stop.
             gameplayers[0].ownedweapons[1] = 1;
             gameplayers[0].ammo[1] = 50;
         },
         [](int32_t a) { EXPECT_EQ(sprites[a].usertag, 0); }, 0},
        {"getlastpal of a player sprite takes that player's colour", "getlastpal",
         [](int32_t a) {
             // Here vely names player 3, so the colour must come from that player's playerpal and
             // not from player 0.
             sprites[a].vely = 3;
             gameplayers[3].playerpal = 11;
         },
         [](int32_t a) { EXPECT_EQ(sprites[a].pal, 11); }, 0, PLAYERTILE},
        {"pstomp in sight of the player", "pstomp", none,
         [](int32_t a) {
             // The counter starts at 1 and the actor becomes the target. killit has to clear that
             // target again, which a test near the end checks.
             EXPECT_EQ(player0().stompcounter, 1);
             EXPECT_EQ(player0().stomptarget, a);
             EXPECT_EQ(player0().weaponraise, -1);
         },
         0},
        {"ifgotweaponce 0 finds a listed tile when the weapon is out of ammunition", "ifgotweaponce 0 strength 1",
         [](int32_t) {
             // resetworld leaves curweapon and ammo at 0, so the weapon in hand is empty without
             // further setup. The tile is put into the list by hand because only one actor runs.
             gamesettings.playercount = 2;
             gamesettings.gametype = 1;
             gameplayers[0].takenweapons[0] = ACTORTILE;
             gameplayers[0].takenweaponcount = 1;
         },
         [](int32_t a) { EXPECT_EQ(sprites[a].usertag, 1); }, 0},
        {"ifgotweaponce in single player is false", "ifgotweaponce 1 strength 1", none,
         [](int32_t a) {
             EXPECT_EQ(sprites[a].usertag, 0);
             EXPECT_EQ(player0().takenweaponcount, 0);
         },
         0},
        {"debris stops when no sprite is free", "debris 2400 100000", none,
         [](int32_t) { EXPECT_EQ(countstatus(5), MAXSPRITES - 2); }, 9 * (MAXSPRITES - 1)},
        {"resetplayer in single player restarts the level", "resetplayer strength 3", none,
         [](int32_t a) {
             // The restart is requested through modeflags, and the code stops at once: strength 3
             // is not reached and the actor stays in its list.
             EXPECT_EQ(player0().modeflags, MODE_RESTART);
             EXPECT_EQ(sprites[a].usertag, 0);
             EXPECT_EQ(sprites[a].status, 1);
         },
         0, PLAYERTILE},
        {"resetplayer in multiplayer without player starts", "resetplayer",
         [](int32_t) {
             // playerstartcount is still 0 from resetworld, so the player has to be reset without
             // choosing a place, and no draw may be taken.
             gamesettings.playercount = 2;
             chasecameralimit = 65536, chasecameraclock = 0;
             gameclock = 500;
         },
         [](int32_t a) {
             EXPECT_EQ(chasecameralimit, 0);  // the chase camera pulls out again from now
             EXPECT_EQ(chasecameraclock, 500);
             // resetworld does not touch gameclock, so it is put back here for the cases that
             // follow.
             gameclock = 0;
             // The sprite gets the full health of 100 set by compile, and the player starts again
             // with weapon 1 in hand.
             EXPECT_EQ(sprites[a].usertag, 100);
             EXPECT_EQ(sprites[a].scalex, 42);
             EXPECT_EQ(player0().curweapon, 1);
             EXPECT_EQ(player0().ammo[1], 48);
         },
         0, PLAYERTILE},
        {"resetplayer in multiplayer picks a random start", "resetplayer",
         [](int32_t) {
             gamesettings.playercount = 2;
             // Both starts are the same place, so the expected position does not depend on which
             // one the draw picks.
             playerstarts[0] = {1000, 1000, -9728, 0, 0};
             playerstarts[1] = {1000, 1000, -9728, 0, 0};
             playerstartcount = 2;
         },
         [](int32_t a) {
             EXPECT_EQ(player0().x, 1000);
             EXPECT_EQ(sprites[a].x, 1000);
             // The start's z of -9728 is the height of the player; the sprite stands 9728 lower,
             // on the floor at 0.
             EXPECT_EQ(sprites[a].z, 0);
         },
         1, PLAYERTILE},
    };
    for (const OpcodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetworld();
        int32_t a = actorwith(c.body, c.tile);
        // vely is the player number of a player sprite, so these cases act on player 0. The sprite
        // is a second one with the player's tile, not the one in playersprite, unless an opcode
        // changes that.
        if (c.tile == PLAYERTILE) sprites[a].vely = 0;
        c.before(a);
        // Taken after before and just ahead of the tic, so the count covers the script and the
        // actor's movement alone.
        uint32_t seed = randomstate;
        tic(a);
        c.after(a);
        // Checks the draws along with the result. In the case that runs out of sprites, MAXSPRITES
        // - 2 pieces fit beside the player and the actor. The attempt that finds no room has drawn
        // its nine numbers too, hence 9 * (MAXSPRITES - 1).
        EXPECT_EQ(drawssince(seed), c.draws);
    }
}

// A condition with the world that makes it true and the world that makes it false.
struct ConditionCase {
    const char* condition;
    // The distance comes by reference, since it is an argument of the tic and not a part of the
    // world. A setup that leaves it alone gets 5000.
    std::function<void(int32_t actor, int32_t& distance)> maketrue;
    std::function<void(int32_t actor, int32_t& distance)> makefalse;
};

TEST_F(ScriptInterp, ConditionsTakeTheirBranchOrTheElse) {
    // Gives ifai, ifaction and ifmove real labels to compare with. The setups store the label
    // values straight into temp, which saves running the opcodes that would set them.
    const char* definitions = "action ACT 0 1 1 1 1\nmove MV 100\nai AI ACT MV 0\n";
    // The reference in the return type matters: without it the lambda would return a copy, and the
    // flags set through it would not reach the map. Sector 0 is the whole room.
    auto sector = []() -> sectorrecord& { return sectors[0]; };
    // Where a condition has a limit, the pair often sits right at it. ifstrength 10 is true at 10
    // and false at 11; iffloordistl 8 is true at 8 * 256 = 2048 above the floor and false at 2049;
    // ifangdiffl 100 is true for angle 1124 against the player's 1024 and false for 1125.
    const ConditionCase cases[] = {
        {"ifpdistl 1000", [](int32_t, int32_t& d) { d = 500; }, [](int32_t, int32_t& d) { d = 1500; }},
        {"ifpdistg 1000", [](int32_t, int32_t& d) { d = 1500; }, [](int32_t, int32_t& d) { d = 500; }},
        {"ifai AI", [this](int32_t a, int32_t&) { spritestates[a].temp[5] = label("AI"); },
         [](int32_t a, int32_t&) { spritestates[a].temp[5] = 0; }},
        {"ifaction ACT", [this](int32_t a, int32_t&) { spritestates[a].temp[4] = label("ACT"); },
         [](int32_t a, int32_t&) { spritestates[a].temp[4] = 0; }},
        {"ifmove MV", [this](int32_t a, int32_t&) { spritestates[a].temp[1] = label("MV"); },
         [](int32_t a, int32_t&) { spritestates[a].temp[1] = 0; }},
        {"ifactioncount 3", [](int32_t a, int32_t&) { spritestates[a].temp[2] = 3; },
         [](int32_t a, int32_t&) { spritestates[a].temp[2] = 2; }},
        {"ifcount 10", [](int32_t a, int32_t&) { spritestates[a].temp[0] = 10; },
         [](int32_t a, int32_t&) { spritestates[a].temp[0] = 9; }},
        {"ifdead", [](int32_t a, int32_t&) { sprites[a].usertag = -1; },
         [](int32_t a, int32_t&) { sprites[a].usertag = 0; }},
        {"ifwasweapon 99", [](int32_t a, int32_t&) { spritestates[a].hittile = 99; },
         [](int32_t a, int32_t&) { spritestates[a].hittile = 98; }},
        {"ifspawnedby 99", [](int32_t a, int32_t&) { spritestates[a].hittile = 99; },
         [](int32_t a, int32_t&) { spritestates[a].hittile = 98; }},
        {"ifstrength 10", [](int32_t a, int32_t&) { sprites[a].usertag = 10; },
         [](int32_t a, int32_t&) { sprites[a].usertag = 11; }},
        {"ifgapzl 64", [](int32_t a, int32_t&) { spritestates[a].ceilingz = -8192; },
         [](int32_t a, int32_t&) { spritestates[a].ceilingz = -32768; }},
        {"ifhitspace", [](int32_t, int32_t&) { currentinput[0].actionbits = 0x20000000; },
         [](int32_t, int32_t&) { currentinput[0].actionbits = 0x1FFFFFFF; }},
        {"ifoutside", [&](int32_t, int32_t&) { sector().ceilingflags = PLANE_PARALLAX; },
         [&](int32_t, int32_t&) { sector().ceilingflags = 0; }},
        {"ifmultiplayer", [](int32_t, int32_t&) { gamesettings.playercount = 2; },
         [](int32_t, int32_t&) { gamesettings.playercount = 1; }},
        {"ifinwater", [&](int32_t, int32_t&) { sector().lotag = 2; }, [&](int32_t, int32_t&) { sector().lotag = 1; }},
        {"ifonwater", [&](int32_t, int32_t&) { sector().lotag = 1; },
         [&](int32_t a, int32_t&) {
             // The sector still counts as water, but the sprite hangs 8192 above the floor, so
             // this tests the height and not the lotag.
             sector().lotag = 1;
             sprites[a].z = -8192;
         }},
        {"iffloordistl 8", [](int32_t a, int32_t&) { sprites[a].z = -2048; },
         [](int32_t a, int32_t&) { sprites[a].z = -2049; }},
        {"ifceilingdistl 8", [](int32_t a, int32_t&) { spritestates[a].ceilingz = -2048; },
         [](int32_t a, int32_t&) { spritestates[a].ceilingz = -2049; }},
        {"ifphealthl 60", [](int32_t, int32_t&) { sprites[gameplayers[0].playersprite].usertag = 59; },
         [](int32_t, int32_t&) { sprites[gameplayers[0].playersprite].usertag = 60; }},
        {"ifspritepal 3", [](int32_t a, int32_t&) { sprites[a].pal = 3; }, [](int32_t a, int32_t&) { sprites[a].pal = 0; }},
        {"ifnotmoving", [](int32_t a, int32_t&) { spritestates[a].lastmove = int16_t(HIT_WALL + 5); },
         [](int32_t a, int32_t&) { spritestates[a].lastmove = int16_t(HIT_SECTOR + 2); }},
        {"ifangdiffl 100", [](int32_t a, int32_t&) { sprites[a].ang = 1124; },
         [](int32_t a, int32_t&) { sprites[a].ang = 1125; }},
        {"ifactornotstayput", [](int32_t a, int32_t&) { spritestates[a].stayputsector = -1; },
         [](int32_t a, int32_t&) { spritestates[a].stayputsector = 0; }},
        {"ifrespawn", [](int32_t, int32_t&) { gamesettings.respawnitems = 1; },
         [](int32_t, int32_t&) { gamesettings.respawnmonsters = gamesettings.respawninventory = 1; }},
        {"ifp 1", [](int32_t a, int32_t&) { sprites[a].velx = 0; }, [](int32_t a, int32_t&) { sprites[a].velx = 8; }},
        {"ifp 16384", [](int32_t, int32_t&) {},
         [](int32_t, int32_t&) { gameplayers[0].endleveltimer = 5; }},
        {"ifpinventory 0 5", [](int32_t, int32_t&) { gameplayers[0].steroids = 4; },
         [](int32_t, int32_t&) { gameplayers[0].steroids = 5; }},
        {"ifpinventory 1 0", [](int32_t, int32_t&) { gameplayers[0].armor = 99; },
         [](int32_t, int32_t&) { gameplayers[0].armor = 100; }},
        {"ifinspace",
         [&](int32_t, int32_t&) {
             sector().ceilingflags = PLANE_PARALLAX;
             sector().ceilingpic = 80;
         },
         [&](int32_t, int32_t&) {
             // The ceiling is parallaxed in both worlds and only the tile differs, so the tile
             // number alone decides.
             sector().ceilingflags = PLANE_PARALLAX;
             sector().ceilingpic = 81;
         }},
        {"ifinouterspace",
         [&](int32_t, int32_t&) {
             sector().floorflags = PLANE_PARALLAX;
             sector().floorpic = 84;
         },
         [&](int32_t, int32_t&) { sector().floorpic = 84; }},
        {"ifawayfromwall", [](int32_t, int32_t&) {}, [](int32_t a, int32_t&) { sprites[a].x = 100; }},
        {"ifnosounds", [](int32_t, int32_t&) {},
         [](int32_t a, int32_t&) {
             // A second of sound, whose length the world reads from the file.
             ASSERT_TRUE(support::writefile("five.wav", support::wavfile(1, 11025, 8, std::vector<uint8_t>(11025, 128))));
             // The name has to be in the table before the sound is played, because it is what
             // leads the player to the file.
             std::snprintf(soundfilenames[5], SOUNDNAMELENGTH, "%s", "five.wav");
             playspritesound(5, a);
         }},
        {"ifhitweapon", [](int32_t a, int32_t&) { spritestates[a].pendingdamage = 5; },
         [](int32_t a, int32_t&) { spritestates[a].pendingdamage = -1; }},
        {"ifcanshoottarget", [](int32_t, int32_t& d) { d = 1024; },
         [](int32_t a, int32_t& d) {
             // The actor stands 300 units from the west wall and faces it, so what lies ahead is
             // near although the distance passed in is large. The true case needs only the short
             // distance.
             d = 5000;
             sprites[a].x = 300;
             sprites[a].ang = 1024;
         }},
        {"ifbulletnear",
         [this](int32_t, int32_t&) {
             // Status list 4 holds the shot. It is 952 units east of the actor and flies west
             // toward it, and its parent of -1 keeps it from belonging to the actor.
             int32_t b = placesprite(3000, 4096, 0, 1500, 4);
             sprites[b].ang = 1024;
             sprites[b].parent = -1;
         },
         [](int32_t, int32_t&) {}},
    };
    // Both worlds run the same script. The branches write 1 and 2, and a fresh actor has 0 in
    // usertag, so code that took neither branch fails as well.
    for (const ConditionCase& c : cases) {
        for (bool truth : {true, false}) {
            SCOPED_TRACE(std::string(c.condition) + (truth ? " true" : " false"));
            resetworld();
            int32_t a = actorwith(std::string(c.condition) + " strength 1 else strength 2", ACTORTILE, definitions);
            int32_t distance = 5000;
            (truth ? c.maketrue : c.makefalse)(a, distance);
            tic(a, distance);
            EXPECT_EQ(sprites[a].usertag, truth ? 1 : 2);
        }
    }
}

TEST_F(ScriptInterp, IfrndReadsTheTopEightBitsOfTheDraw) {
    // ifrnd 0 holds for the one top byte 255 in 256.
    int32_t a = actorwith("ifrnd 0 strength 1 else strength 2");
    int32_t seen[2] = {0, 0};
    // One byte value in 256 makes the condition true, so about 16 of the 4096 states should. The
    // factor 977 spreads the small seeds over the state's bits.
    for (uint32_t seed = 0; seed < 4096; seed++) {
        randomstate = seed * 977u;
        // Works out the state the interpreter will reach with its single draw, which tells the
        // right branch in advance.
        uint32_t next = randomstate * 27584621u + 1u;
        tic(a);
        EXPECT_EQ(sprites[a].usertag, (next >> 24) == 255 ? 1 : 2);
        seen[sprites[a].usertag - 1]++;
    }
    // Both branches must have been taken at least once; otherwise the loop would have compared
    // nothing but one outcome.
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
}

TEST_F(ScriptInterp, IfpWithMaskZeroIsFalse) {
    // A mask of 0 asks for no state of the player, and that must count as false and not as
    // trivially true.
    int32_t a = actorwith("ifp 0 strength 1 else strength 2");
    tic(a);
    EXPECT_EQ(sprites[a].usertag, 2);
}

TEST_F(ScriptInterp, ActorWithoutScriptDoesNothing) {
    compile("actor 1000 0 strength 5 enda");
    // 1001 is an ordinary tile with no script, while 9600 and -5 lie outside the table of scripts
    // and must not be used as an index into it.
    for (int16_t tile : {int16_t(1001), int16_t(9600), int16_t(-5)}) {
        int32_t a = placesprite(2048, 4096, 0, tile);
        uint32_t seed = randomstate;
        tic(a);
        EXPECT_EQ(sprites[a].x, 2048);
        // The mover counts temp[0] up, so a 0 shows that movement was skipped along with the code.
        EXPECT_EQ(spritestates[a].temp[0], 0);
        EXPECT_EQ(drawssince(seed), 0);
    }
}

TEST_F(ScriptInterp, KillitInsideBlockAndStateEndsTheActorWithoutMovement) {
    // temp[0] starts at 0, so ifcount 0 holds and the state is called. A strength command waits
    // behind killit on each level, in the state, in both blocks and in the actor, and none may run
    // once the actor is dead.
    int32_t a = actorwith("{ ifcount 0 { state die strength 3 } strength 4 } strength 5", ACTORTILE,
                          "state die { { killit } strength 2 } ends");
    // With this flag a mover that still ran would have work to do.
    sprites[a].hitag = MOVE_FACEPLAYER;
    tic(a);
    EXPECT_EQ(sprites[a].status, MAXSTATUS);
    EXPECT_EQ(sprites[a].usertag, 0);
    EXPECT_EQ(spritestates[a].temp[0], 0);  // moveactorbyscript did not run
}

TEST_F(ScriptInterp, BreakInsideBlockEndsTheWholeState) {
    // break skips the addstrength 100 in its block and the addstrength 1000 after it, then the
    // caller goes on: 1 + 10 = 11.
    int32_t a = actorwith("state s addstrength 10", ACTORTILE, "state s { addstrength 1 break addstrength 100 } addstrength 1000 ends");
    tic(a);
    EXPECT_EQ(sprites[a].usertag, 11);
}

TEST_F(ScriptInterp, BreakAtActorLevelEndsTheActorForTheTic) {
    // Outside a state there is no caller to go back to, so break ends the code for this tic.
    // strength 2 is not reached, but the actor lives on.
    int32_t a = actorwith("ifcount 0 { strength 1 break } strength 2");
    tic(a);
    EXPECT_EQ(sprites[a].usertag, 1);
    EXPECT_EQ(sprites[a].status, 1);
}

TEST_F(ScriptInterp, StateCallingItselfIsStoppedByTheDepthGuard) {
    // Each level of the call adds 1 to usertag before it calls again, so usertag counts the levels
    // reached.
    int32_t a = actorwith("state again strength 999", ACTORTILE, "state again addstrength 1 state again ends");
    testing::internal::CaptureStdout();
    // Runs twice so that the output can show whether the second stop is reported again.
    tic(a);
    tic(a);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(sprites[a].status, 1);
    EXPECT_GT(sprites[a].usertag, 100);
    // Two tics together must stay below twice the limit, while the check for more than 100 makes
    // sure that ordinary nesting is not cut short.
    EXPECT_LT(sprites[a].usertag, 2 * MAXSCRIPTDEPTH);
    // The fault is reported once, not every tic.
    size_t first = out.find("stopped");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find("stopped", first + 1), std::string::npos) << out;
}

TEST_F(ScriptInterp, StatesCallingEachOtherAreStoppedToo) {
    // pong comes first because ping names it. The reverse call cannot be written the same way in
    // the text, so it is patched into the compiled words below.
    int32_t a = actorwith("state ping", ACTORTILE,
                          "state pong nullop ends\nstate ping addstrength 1 state pong ends\n");
    // Make pong call ping: its two words become a call of ping.
    int32_t pong = scriptreferenceindex(label("pong"));
    scriptcode[pong] = OP_STATE;
    // This overwrites the ends of pong, so pong has no way back and nothing but the depth guard
    // can stop the pair.
    scriptcode[pong + 1] = label("ping");
    testing::internal::CaptureStdout();
    tic(a);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(sprites[a].status, 1);
    EXPECT_GT(sprites[a].usertag, 10);
}

// A word of the compiled code changed to a value that names no word of the
// code stops the actor's code for the tic; the actor stays.
TEST_F(ScriptInterp, WildReferencesAreRefused) {
    struct Case {
        const char* name;
        const char* body;
        int32_t opcode;  // the word after this opcode is made wild
        int32_t wild;
    };
    // A reference is the base plus four times the word's index. So the base plus 4 *
    // SCRIPTCODESIZE is the first value past the code, and the base plus 2 falls between two
    // words.
    const Case cases[] = {
        {"state target past the code", "state s strength 7", OP_STATE, SCRIPTREFERENCEBASE + 4 * SCRIPTCODESIZE},
        {"state target a plain number", "state s strength 7", OP_STATE, 5},
        {"condition target below the base", "ifcount 5 nullop strength 7", 46, -1},
        {"else target not word aligned", "ifcount 0 nullop else nullop strength 7", OP_ELSE, SCRIPTREFERENCEBASE + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetworld();
        int32_t a = actorwith(c.body, ACTORTILE, "state s ends");
        int32_t at = findword(ACTORTILE, c.opcode);
        ASSERT_GE(at, 0);
        // A state call and an else hold their target in the next word. ifcount, opcode 46, has its
        // number there and the target one word later. Its count of 5 does not match the starting
        // 0, so the false branch does use the target.
        scriptcode[at + (c.opcode == 46 ? 2 : 1)] = c.wild;
        testing::internal::CaptureStdout();
        tic(a);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("stopped"), std::string::npos);
        // strength 7 follows the patched word in each body, so a 0 shows that the interpreter did
        // not simply carry on behind it.
        EXPECT_EQ(sprites[a].usertag, 0);
        EXPECT_EQ(sprites[a].status, 1);
    }
}

TEST_F(ScriptInterp, WordsThatAreNoOpcodeEndTheActor) {
    // Two of these are words the compiler knows but an actor's code cannot run, and the others are
    // no words of the language. Unlike a wild reference, which only stops the tic, such a word
    // removes the actor.
    for (int32_t word : {-1, 112, 0x7FFFFFFF, int32_t(OP_DEFINE), int32_t(OP_USERACTOR)}) {
        SCOPED_TRACE(word);
        resetworld();
        int32_t a = actorwith("nullop strength 7");
        // The nullop is there to be replaced: it has no operands, so the words after it stay in
        // step.
        scriptcode[findword(ACTORTILE, OP_NULLOP)] = word;
        tic(a);
        EXPECT_EQ(sprites[a].status, MAXSTATUS);
        EXPECT_EQ(sprites[a].usertag, 0);
    }
}

TEST_F(ScriptInterp, CodeRunningOffTheEndOfTheAreaStops) {
    compile("actor 1000 0 strength 1 enda");
    // An actor header at the last words: its code would start past the area.
    actorscripts[ACTORTILE] = scriptreference(SCRIPTCODESIZE - 2);
    // The header at SCRIPTCODESIZE - 2 takes four words, so the code would begin two words beyond
    // the end of the area. No word may be read there.
    int32_t a = placesprite(2048, 4096, 0, ACTORTILE);
    testing::internal::CaptureStdout();
    tic(a);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(sprites[a].status, 1);
    // A header that is no reference at all.
    actorscripts[ACTORTILE] = 12345;
    tic(a);
    EXPECT_EQ(sprites[a].status, 1);
}

TEST_F(ScriptInterp, PlainNumbersAreNotFollowedAsRecords) {
    // An action, move or ai that is a plain number (10000 or less) is no
    // record: the animation, the move and the ai's fields are left alone.
    int32_t a = actorwith("ai 5000 strength 1", ACTORTILE);
    // Set by hand, since a plain-number ai has no record to load an action or a move from. Both
    // values must be unchanged after the tic.
    spritestates[a].temp[4] = 77;  // a plain-number action
    spritestates[a].temp[1] = 9999;
    // With a real move these flags would turn the actor and build up speed, so a velx of 0 shows
    // that 9999 was not read as a place in the code.
    sprites[a].hitag = MOVE_FACEPLAYER | MOVE_EASESPEED;
    sprites[a].lotag = 0;
    tic(a);
    EXPECT_EQ(sprites[a].usertag, 1);
    EXPECT_EQ(spritestates[a].temp[5], 5000);
    EXPECT_EQ(spritestates[a].temp[4], 77);
    EXPECT_EQ(sprites[a].lotag, 0);  // no action delay counting
    EXPECT_EQ(sprites[a].velx, 0);   // no move speed read
}

TEST_F(ScriptInterp, ActionAnimationAdvancesByDelayAndWraps) {
    // 3 frames, increment 1, delay 4: the counter grows by 4 a tic and the
    // frame steps when it exceeds 4, so every second tic.
    int32_t a = actorwith("nullop", ACTORTILE, "action ANIM 0 3 1 1 4\n");
    spritestates[a].temp[4] = label("ANIM");
    std::vector<int32_t> offsets;
    // The delay counter runs 4, 8, so the frame steps on the second tic and the counter starts
    // again. Steps fall on tics 2, 4, 6 and 8, and the third one wraps from frame 2 to 0.
    for (int32_t i = 0; i < 8; i++) {
        tic(a);
        offsets.push_back(spritestates[a].temp[3]);
    }
    EXPECT_EQ(offsets, (std::vector<int32_t>{0, 1, 1, 2, 2, 0, 0, 1}));
    // temp[2] counts the frame steps, four in eight tics, and does not wrap with the frame.
    // ifactioncount compares this number.
    EXPECT_EQ(spritestates[a].temp[2], 4);
}

TEST_F(ScriptInterp, SizetoRewritesAZeroOperandOnce) {
    int32_t a = actorwith("sizeto 0 32");
    // 28 is the opcode of sizeto; the word after it is the horizontal target.
    int32_t at = findword(ACTORTILE, 28);
    tic(a);
    // The 4 is written into the compiled code itself, so later tics and other actors of the tile
    // see it too. The first step then shrinks scalex from 32 to 31.
    EXPECT_EQ(scriptcode[at + 1], 4);
    EXPECT_EQ(sprites[a].scalex, 31);
    // With version 14 a zero operand is left as it is. The zero is put back by hand because the
    // first tic has replaced it, and the version is restored at the end since it is a global.
    scriptversion = 14;
    scriptcode[at + 1] = 0;
    tic(a);
    EXPECT_EQ(scriptcode[at + 1], 0);
    scriptversion = 13;
}

TEST_F(ScriptInterp, SleepCountdownOfOneSendsTheActorToSleep) {
    int32_t a = actorwith("nullop");
    // The first tic counts 2 down to 1 and the actor stays awake. The second finds 1 and moves it
    // to status list 2. A countdown of 0 does not run, which is why the other tests can take many
    // tics.
    spritestates[a].sleeptimer = 2;
    tic(a);
    EXPECT_EQ(sprites[a].status, 1);
    EXPECT_EQ(spritestates[a].sleeptimer, 1);
    tic(a);
    EXPECT_EQ(sprites[a].status, 2);
}

TEST_F(ScriptInterp, ActorOutsideTheSectorsIsDeletedAndAnEnemyCounted) {
    int32_t a = actorwith("strength 9", ENEMYTILE);
    // Out of the sector lists, with a sector number no sector has.
    unlinkspritesector(a);
    sprites[a].sector = 5000;
    tic(a);
    EXPECT_EQ(sprites[a].status, MAXSTATUS);
    // An enemy lost this way still counts as a kill.
    EXPECT_EQ(player0().kills, 1);
}

TEST(AngleDelta, TurnsTheShortWay) {
    struct Case {
        int32_t a, b, expected;
    };
    // A full turn is 2048. From 2000 to 40 the short way crosses zero: 48 + 40 = 88. In the last
    // case 4106 and -2038 both reduce to 10, so the difference is 0.
    const Case cases[] = {{0, 1024, 1024}, {1024, 0, -1024}, {0, 100, 100}, {100, 0, -100},
                          {2000, 40, 88},  {40, 2000, -88},  {4096 + 10, -2038, 0}};
    for (const Case& c : cases) EXPECT_EQ(angledelta(c.a, c.b), c.expected) << c.a << " " << c.b;
}

TEST_F(ScriptInterp, MoveSetWithFlagsZeroOnlyReplacesAPushedActor) {
    int32_t a = actorwith("nullop", ACTORTILE, "move MV 100\n");
    spritestates[a].temp[1] = label("MV");
    // Flags of 0 turn the mover's steering off, so velx stays 0 although the move asks for a speed
    // of 100.
    sprites[a].hitag = 0;
    spritestates[a].prevx = 2048;
    spritestates[a].prevy = 4096;
    tic(a);
    EXPECT_EQ(sprites[a].x, 2048);
    EXPECT_EQ(sprites[a].velx, 0);
    sprites[a].x = 2100;  // pushed
    // The pushed position is kept, and prevx catches up with it, so the following tic would see no
    // push.
    tic(a);
    EXPECT_EQ(sprites[a].x, 2100);
    EXPECT_EQ(spritestates[a].prevx, 2100);
}

TEST_F(ScriptInterp, FacingThePlayerTurnsAQuarterOfTheWay) {
    struct Case {
        int32_t playerx, playery, flags, expected;
    };
    // The actor stands at (2048, 4096) with angle 0, which is east, and y grows to the south. The
    // move has speed 0, so the angle is the only thing that changes. Shifting -33 right by two
    // gives -9, where a division would give -8.
    const Case cases[] = {
        {2048, 1000, MOVE_FACEPLAYER, 2048 - 128},      // player north: d = -512, a quarter of it
        {6000, 4096 + 200, MOVE_FACEPLAYER, 0},         // d = 17: its quarter 4 is taken
        {6000, 4096 - 200, MOVE_FACEPLAYER, 0},         // d = -16: a quarter in -7..-1 is dropped
        {6000, 4096 - 400, MOVE_FACEPLAYER, 2048 - 9},  // d = -33: its quarter (-9, shifted) is taken
        {2048, 1000, MOVE_FACEPLAYERSLOW, 2048 - 32},   // fixed steps of 32
        {6000, 4096, MOVE_FACEPLAYERSLOW, 0},           // facing it exactly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        resetworld();
        int32_t a = actorwith("nullop", ACTORTILE, "move MV 0\n");
        spritestates[a].temp[1] = label("MV");
        sprites[a].hitag = int16_t(c.flags);
        gameplayers[0].x = c.playerx;
        gameplayers[0].y = c.playery;
        tic(a);
        int32_t expected = c.expected;
        // Takes the expected turn from the engine's own angle function: a difference of 17 shifted
        // right by two gives 4.
        if (c.playery == 4096 + 200) expected = angledelta(0, vectorangle(6000 - 2048, 200)) >> 2;
        // Confirms the difference on which the -9 in the table rests.
        if (c.playery == 4096 - 400) { EXPECT_EQ(angledelta(0, vectorangle(6000 - 2048, -400)), -33); }
        // Masked to one full turn, so an angle below zero equals its positive form.
        EXPECT_EQ(sprites[a].ang & 2047, expected & 2047);
    }
}

TEST_F(ScriptInterp, PlainActorMovesEveryTicAlongItsAngle) {
    int32_t a = actorwith("nullop", ACTORTILE, "move MV 100\n");
    spritestates[a].temp[1] = label("MV");
    sprites[a].hitag = MOVE_EASESPEED;
    tic(a);
    // Flag 2 halves the gap (50), the steering then takes a fifth of the rest (10).
    EXPECT_EQ(sprites[a].velx, 60);
    // A step of 60 becomes 60 * 8192 >> 14 = 30, so the actor ends at x 2078.
    EXPECT_EQ(sprites[a].x, 2048 + clippedstep(60));
    EXPECT_EQ(spritestates[a].lastmove, 0);
}

TEST_F(ScriptInterp, EnemiesMoveEverySecondOrFourthTicWithALargerStep) {
    struct Case {
        int32_t skill, period;
    };
    for (const Case c : {Case{1, 2}, Case{2, 4}}) {
        SCOPED_TRACE(c.skill);
        resetworld();
        gamesettings.skill = c.skill;
        int32_t a = actorwith("nullop", ENEMYTILE, "move MV 40\n");
        spritestates[a].temp[1] = label("MV");
        sprites[a].hitag = MOVE_EASESPEED;
        // Gives the enemy some strength, so that it does not count as dead.
        sprites[a].usertag = 10;
        spritestates[a].prevz = 0;
        for (int32_t t = 0; t < 8; t++) {
            int32_t x = sprites[a].x;
            tic(a, 5000);
            int32_t counter = spritestates[a].temp[0];
            // On the tics in between the enemy stands still, and on the moving tic the step is
            // multiplied by the period. With period 2 and a velx of 20 the step is clippedstep(40)
            // = 20, the same average speed as moving each tic.
            if (counter % c.period == 0)
                EXPECT_EQ(sprites[a].x - x, clippedstep(c.period * sprites[a].velx)) << counter;
            else
                EXPECT_EQ(sprites[a].x, x) << counter;
        }
    }
}

TEST_F(ScriptInterp, SeekingTurnsOnlyInTheWindowsOfThe32TicCycle) {
    for (int32_t c = 0; c < 32; c++) {
        SCOPED_TRACE(c);
        resetworld();
        int32_t a = actorwith("nullop", ACTORTILE, "move MV 100\n");
        spritestates[a].temp[1] = label("MV");
        // For the first case this is -1, which the mover raises to 0.
        spritestates[a].temp[0] = c - 1;  // the mover counts it up first
        sprites[a].hitag = MOVE_SEEKTARGET;
        sprites[a].velx = 100;
        // The player's sprite is the target; its goal is the last seen position, due north.
        spritestates[a].lastseenx = 2048;
        spritestates[a].lastseeny = 1000;
        uint32_t seed = randomstate;
        tic(a);
        // Due north is 512 to the left of angle 0, and a quarter of that gives 2048 - 128. Outside
        // 19 to 25 the angle stays as it was.
        int32_t expected = (c >= 19 && c <= 25) ? 2048 - 128 : 0;
        EXPECT_EQ(sprites[a].ang & 2047, expected);
        // The sprite being sought is kept in parent, so seeking replaces the actor's own number
        // there even on tics without a turn.
        EXPECT_EQ(sprites[a].parent, player0().playersprite);
        EXPECT_EQ(drawssince(seed), 0);
    }
    // Nearly facing the goal at the start of the cycle: a random turn of 128.
    resetworld();
    int32_t a = actorwith("nullop", ACTORTILE, "move MV 100\n");
    spritestates[a].temp[1] = label("MV");
    // Counted up to 32, which is 0 within the cycle of 32. The goal lies 96 north over 3952 east,
    // so the actor at angle 0 already faces it almost exactly.
    spritestates[a].temp[0] = 31;
    sprites[a].hitag = MOVE_SEEKTARGET;
    sprites[a].velx = 100;
    spritestates[a].lastseenx = 6000;
    spritestates[a].lastseeny = 4000;
    uint32_t seed = randomstate;
    tic(a);
    EXPECT_EQ(drawssince(seed), 1);
    // The draw decides between left and right, so the size of the turn is compared and not its
    // sign.
    EXPECT_EQ(absvalueof(angledelta(0, sprites[a].ang)), 128);
}

TEST_F(ScriptInterp, OpenAngleSearchRunsOnlyOnPermittedTics) {
    int32_t a = actorwith("nullop");
    // From here the west wall is 7000 away, the east wall 1192, and the north and south walls 4096
    // each, so the longest ray is known.
    sprites[a].x = 7000;
    spritestates[a].temp[0] = 3;
    EXPECT_EQ(findopenangle(a, 4), 1024);  // counter & 63 above 2: straight back
    // 66 & 63 is 2, the last value of the counter for which the search is made.
    spritestates[a].temp[0] = 64 + 2;
    EXPECT_EQ(findopenangle(a, 4), 1024);  // searched: west is the longest ray
    // Facing south with two rays, the search tries 512 and 1536, both 4096 long. Straight back
    // would be 1536, so a result of 512 shows that the rays were compared.
    sprites[a].ang = 512;
    spritestates[a].temp[0] = 0;
    EXPECT_EQ(findopenangle(a, 2), 512);  // south and north tie: the first wins
    // The distance probe is a separate measure: never an angle.
    EXPECT_EQ(findopendistance(a, 4), 7000);
}

TEST_F(ScriptInterp, OpenDistanceOfABoxedInActorIsShort) {
    MapBuilder b;
    b.addsector(MapBuilder::box(0, 0, 300, 300), -32768, 0);
    ASSERT_EQ(b.load(), 0);
    resetspritelists();
    int32_t a = placesprite(150, 150, 0, ACTORTILE);
    // The walls are 150 away along the axes and the corners about 212, so no ray of the eight can
    // come near 512.
    EXPECT_LT(findopendistance(a, 8), 512);
    EXPECT_GE(findopendistance(a, 8), 150);
}

TEST_F(ScriptInterp, SightPointSearchOnlyOnEvery64thTic) {
    int32_t a = actorwith("nullop");
    // findsightpoint is called here without runactorscript around it, so the current sprite and
    // its temp words are set by hand.
    scriptsprite = a;
    scripttemps = spritestates[a].temp;
    int32_t x = 0, y = 0;
    scripttemps[0] = 5;
    uint32_t seed = randomstate;
    // A counter of 5 is no multiple of 64: the search is refused before it draws anything.
    EXPECT_EQ(findsightpoint(player0().playersprite, &x, &y), -1);
    EXPECT_EQ(drawssince(seed), 0);
    scripttemps[0] = 64;
    // In the open room the first ray's point is seen at once: two draws
    // (the ray's slope and no step) at the lowest skill.
    EXPECT_EQ(findsightpoint(player0().playersprite, &x, &y), 0);
    EXPECT_EQ(drawssince(seed), 1);
}

TEST_F(ScriptInterp, FallProbesTheFloorEverySeventhTicOnFlatFloors) {
    int32_t a = actorwith("fall");
    // Starts well above the floor, so the actor is still in the air while the countdown is
    // recorded.
    sprites[a].z = -20000;
    std::vector<int32_t> countdowns;
    for (int32_t t = 0; t < 9; t++) {
        tic(a);
        countdowns.push_back(spritestates[a].probecountdown);
    }
    // The countdown starts at 0, so the first tic probes and sets it to 6. It then runs down to 0,
    // and the tic after that probes again, seven tics after the first.
    EXPECT_EQ(countdowns, (std::vector<int32_t>{6, 5, 4, 3, 2, 1, 0, 6, 5}));
    // A sloped floor can change height under a moving actor, so it is probed on each tic. Two more
    // tics would have brought the countdown from 5 to 3 on a flat floor; here it reads 6.
    sectors[0].floorflags |= PLANE_SLOPED;
    tic(a);
    tic(a);
    EXPECT_EQ(spritestates[a].probecountdown, 6);
}

TEST_F(ScriptInterp, FallAcceleratesAndLands) {
    int32_t a = actorwith("fall");
    sprites[a].z = -2000;
    tic(a);
    EXPECT_EQ(sprites[a].velz, gravity);
    EXPECT_EQ(sprites[a].z, -2000 + gravity);
    for (int32_t t = 0; t < 20; t++) tic(a);
    // A landed actor rests 256 above the floor, not at 0, and its fall speed is cleared.
    EXPECT_EQ(sprites[a].z, -256);
    EXPECT_EQ(sprites[a].velz, 0);
    // An enemy landing hard is hurt by tile 2595.
    int32_t e = placesprite(3000, 3000, -1000, ENEMYTILE);
    compile("actor 1680 1 fall enda");
    // The enemy already is at its resting height, so a speed of 4000 makes it hit the floor in
    // this one tic.
    sprites[e].velz = 4000;
    sprites[e].usertag = 1;
    sprites[e].z = -256;
    runactorscript(e, 0, 5000);
    EXPECT_EQ(spritestates[e].pendingdamage, 1);
    EXPECT_EQ(spritestates[e].hittile, 2595);
    EXPECT_TRUE(isspritesoundplaying(e, 69));
}

TEST_F(ScriptInterp, GravityPullDependsOnSpaceAndWater) {
    struct Case {
        const char* name;
        std::function<void()> sector;
        int32_t pull;
    };
    // The parallax flag goes with the tile number, since both are needed for space. Water and a
    // space ceiling give 176 / 6 = 29 in whole numbers, and a space floor gives no pull.
    const Case cases[] = {
        {"plain", [] {}, 176},
        {"water", [] { sectors[0].lotag = 2; }, 176 / 6},
        {"space ceiling",
         [] {
             sectors[0].ceilingflags = PLANE_PARALLAX;
             sectors[0].ceilingpic = 84;
         },
         176 / 6},
        {"space floor",
         [] {
             sectors[0].floorflags = PLANE_PARALLAX;
             sectors[0].floorpic = 80;
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetworld();
        c.sector();
        int32_t a = placesprite(2048, 2048, -5000, ACTORTILE, 5);
        applyactorgravity(a);
        EXPECT_EQ(sprites[a].velz, c.pull);
        EXPECT_EQ(sprites[a].z, -5000 + c.pull);
    }
    resetworld();
    int32_t a = placesprite(2048, 2048, -20000, ACTORTILE, 5);
    // 6500 is above the greatest fall speed, so the next pull must bring it down to 6144 and not
    // add to it.
    sprites[a].velz = 6500;
    applyactorgravity(a);
    EXPECT_EQ(sprites[a].velz, 6144);
    EXPECT_EQ(sprites[a].z, -20000 + 6144);
    // From -13856 the sprite falls to -7712 and then -1568. The third step would pass through the
    // floor, so it ends at the resting height of -256.
    applyactorgravity(a);
    applyactorgravity(a);
    applyactorgravity(a);
    EXPECT_EQ(sprites[a].z, -256);
    EXPECT_EQ(sprites[a].velz, 0);
}

// A few actors that draw random numbers, see, chase, spawn debris and fall.
const char* const ROOMSCRIPT = R"(
action WALK 0 4 1 1 8
move RUN 120 0
move CREEP 40 0
ai HUNT WALK RUN 513
ai WANDER WALK CREEP 4226
actor 1680 20 WALK RUN 513
  ifcount 40 { ifrnd 64 ai WANDER else ai HUNT resetcount }
  ifcansee { ifrnd 16 debris 2400 1 }
  ifcanseetarget sound 5
  ifbulletnear nullop
  fall
enda
actor 1000 5
  ifrnd 128 move CREEP 8 else move RUN 2
  ifcount 20 { cstator 1 resetcount }
  fall
enda
)";

// Builds the room, fills it with six actors, runs a thousand tics and returns a hash of the world.
// It is a free function, which it can be because the fixture's members are public.
uint64_t runroom(ScriptInterp& t, uint32_t seed) {
    t.resetworld();
    t.compile(ROOMSCRIPT);
    for (int32_t k = 0; k < 6; k++) {
        // Odd numbers become enemies and even ones plain actors, three of each, spread over the
        // room.
        int32_t a = t.placesprite(1000 + 900 * k, 1000 + 1100 * (k % 3), -4096, k & 1 ? ENEMYTILE : ACTORTILE);
        int32_t h = scriptreferenceindex(actorscripts[sprites[a].picnum]);
        // Copies the four header words by hand, since placesprite leaves them out: strength,
        // action, move and flags. Without them the actors would start with no animation or
        // movement.
        sprites[a].usertag = int16_t(scriptcode[h]);
        spritestates[a].temp[4] = scriptcode[h + 1];
        spritestates[a].temp[1] = scriptcode[h + 2];
        sprites[a].hitag = int16_t(scriptcode[h + 3]);
        sprites[a].ang = int16_t(300 * k);
    }
    // Set after the actors are placed, so that the run depends on the given seed and not on the
    // one from resetworld.
    randomstate = seed;
    const gameplayer& p = gameplayers[0];
    for (int32_t tic = 0; tic < 1000; tic++) {
        for (int32_t i = firstinstatus[1]; i >= 0;) {
            // Read before the script runs, because an actor that dies or falls asleep leaves this
            // list and its link then no longer leads on through it.
            int32_t next = nextinstatus[i];
            runactorscript(i, 0, std::abs(sprites[i].x - p.x) + std::abs(sprites[i].y - p.y));
            i = next;
        }
    }
    return support::worldhash();
}

TEST_F(ScriptInterp, ThousandTicsOfARoomGiveTheSameWorldTwice) {
    uint64_t first = runroom(*this, 99);
    int32_t debris = countstatus(5);
    uint64_t second = runroom(*this, 99);
    EXPECT_EQ(first, second);
    EXPECT_EQ(countstatus(5), debris);
    // Without any debris the two runs could agree although little had happened; this shows that
    // the random branches were taken.
    EXPECT_GT(debris, 0);
    // Another seed must give another world, otherwise the hash would not react to what the actors
    // do.
    EXPECT_NE(runroom(*this, 100), first);
}

TEST_F(ScriptInterp, SleepCountdownRunsOnlyWhereItApplies) {
    struct Case {
        const char* name;
        int16_t tile, status;
        std::function<void(int32_t)> setup;
        bool counts;
    };
    const Case cases[] = {
        {"plain actor", ACTORTILE, 1, [](int32_t) {}, true},
        {"large enemy", ENEMYTILE, 1, [](int32_t a) { sprites[a].scalex = 61; }, false},
        {"dead enemy with respawning monsters", ENEMYTILE, 1,
         [](int32_t a) {
             sprites[a].usertag = 0;
             gamesettings.respawnmonsters = 1;
         },
         false},
        {"hidden item with respawning items", ACTORTILE, 1,
         [](int32_t a) {
             sprites[a].cstat = 0x8000;
             gamesettings.respawnitems = 1;
         },
         false},
        {"fixed object of a listed tile", 675, 6, [](int32_t) {}, true},
        {"fixed object of another tile", ACTORTILE, 6, [](int32_t) {}, false},
        {"other list", ACTORTILE, 5, [](int32_t) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetworld();
        compile("actor " + std::to_string(c.tile) + " 0 nullop enda");
        int32_t a = placesprite(2048, 4096, 0, c.tile, c.status);
        sprites[a].usertag = 10;
        spritestates[a].sleeptimer = 5;
        // Runs after the defaults, so a case can undo the strength of 10, as the dead enemy does.
        c.setup(a);
        tic(a);
        // One tic takes 1 from a running countdown of 5. A countdown that does not apply is left
        // alone and not cleared.
        EXPECT_EQ(spritestates[a].sleeptimer, c.counts ? 4 : 5);
    }
}

TEST_F(ScriptInterp, KilledActorClearsTheStompTargetAndTile60StaysInCooperativePlay) {
    int32_t a = actorwith("killit");
    // A target that still named the deleted sprite could later point at whatever sprite is created
    // under the same number.
    gameplayers[0].stomptarget = int16_t(a);
    tic(a);
    EXPECT_EQ(sprites[a].status, MAXSTATUS);
    EXPECT_EQ(player0().stomptarget, -1);

    resetworld();
    gamesettings.playercount = 2;
    gamesettings.gametype = 1;
    // In this game type, tile 60 has to stay for the other player, so killit leaves it in status
    // list 1.
    int32_t b = actorwith("killit", 60);
    tic(b);
    EXPECT_EQ(sprites[b].status, 1);
}

}  // namespace
