// Weapon handling: the pistol's reload, mine placement, the edge latch, the
// steroids key, an empty weapon's swap back, the detonator, the medical kit,
// the weapon order and hostile weapon numbers.
#include "tests/world/playertest.h"

namespace worldtest {
namespace {

constexpr uint32_t FIRE = 1u << 2, STEROIDS = 1u << 12, MEDKIT = 1u << 16;
// Packs weapon number v into the action word from bit 8 up. Four bits lie there before the
// steroids key: 15 gives 0xF00, while 16 would set bit 12. Key v asks for weapon v - 1, so
// weaponkey(4) selects weapon 3.
constexpr uint32_t weaponkey(uint32_t v) { return v << 8; }

class WeaponTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        loadrooms();
        // A high limit for each weapon keeps the small loads of these tests from being clamped;
        // the ammunition test lowers the one it needs.
        for (int32_t& m : maxammo) m = 200;
    }
};

// The count left after the shot decides. From 14 it is 13, and 13 % 12 = 1 gives 4 more tics
// without reload sounds. From 13 it is 12, with remainder 0, which gives 26 tics and sounds 4 and
// 5.
TEST_F(WeaponTest, PistolReloadsOnlyAtMultiplesOfTwelve) {
    for (int32_t ammo : {14, 13}) {
        gameplayer& p = addplayer(0, 1024, 1024, 0);
        p.ownedweapons[1] = 1;
        p.curweapon = 1;
        p.ammo[1] = int16_t(ammo);
        // Both passes record into one shared list, so sounds left from the first would distort the
        // checks of the second.
        soundcalls.clear();
        currentinput[0].actionbits = FIRE;
        updateplayer(0);
        EXPECT_EQ(p.ammo[1], ammo - 1);
        // The button is released before counting, so the loop times one shot instead of starting
        // another. The firing update is not part of tics.
        currentinput[0].actionbits = 0;
        int32_t tics = 0;
        while (p.weaponcounter && tics < 100) updateplayer(0), tics++;
        const bool reload = (ammo - 1) % 12 == 0;
        EXPECT_EQ(tics, reload ? 26 : 4) << ammo;
        EXPECT_EQ(played(4, p.playersprite), reload) << ammo;
        EXPECT_EQ(played(5, p.playersprite), reload) << ammo;
        EXPECT_TRUE(played(3, p.playersprite));
        freesprite(p.playersprite);
    }
}

// The wall is 196 units away from x = 3900 and 596 from x = 3500. The last three cases keep the
// near position and change one condition that must block the mine.
TEST_F(WeaponTest, MineNeedsANearPlainWall) {
    struct Case {
        const char* what;
        int32_t x;
        int16_t ang;
        bool minethere, masked;
        int16_t lotag;
        bool starts;
    };
    // The rooms' outer wall at x = 4096 (sector 1), facing east.
    for (const Case& c : {Case{"near wall", 3900, 0, false, false, 0, true},
                          Case{"far wall", 3500, 0, false, false, 0, false},
                          Case{"mine already there", 3900, 0, true, false, 0, false},
                          Case{"masked wall", 3900, 0, false, true, 0, false},
                          Case{"sector lotag 3", 3900, 0, false, false, 3, false}}) {
        gameplayer& p = addplayer(0, c.x, 1024, 1);
        p.ang = c.ang;
        p.ownedweapons[8] = 1;
        p.curweapon = 8;
        p.ammo[8] = 3;
        sectors[1].lotag = c.lotag;
        int32_t mine = -1;
        if (c.minethere) mine = createsprite(1, 4090, 1024, p.z, 2566, 0, 8, 8, 0, 0, 0, -1, STAT_STATIC);
        // The cases share one map, so the flag is cleared as well as set; otherwise the masked
        // case would also decide the lotag case after it.
        for (int32_t w = sectors[1].firstwall; w < sectors[1].firstwall + sectors[1].wallsinsector; w++)
            if (c.masked) walls[w].cstat |= WALL_MASKED;
            else walls[w].cstat &= uint16_t(~WALL_MASKED);
        currentinput[0].actionbits = FIRE;
        updateplayer(0);
        EXPECT_EQ(p.weaponcounter != 0, c.starts) << c.what;
        freesprite(p.playersprite);
        if (mine >= 0) freesprite(mine);
        // The next pass adds its player before it sets its own lotag, so the old value must be
        // gone by then.
        sectors[1].lotag = 0;
    }
}

TEST_F(WeaponTest, WeaponKeyActsOncePerPress) {
    gameplayer& p = addplayer(0, 1024, 1024, 0);
    for (int32_t w : {2, 3}) p.ownedweapons[w] = 1, p.ammo[w] = 10;
    // Sends one key state without running a tic. A call with 0 is the release that lets the next
    // number act.
    auto keys = [&](uint32_t v) {
        currentinput[0].actionbits = weaponkey(v);
        handleplayeractionkeys(0);
        p.weaponraise = 0, p.prevweapon = -1;  // no lowering in the way
    };
    keys(3);
    EXPECT_EQ(p.curweapon, 2);
    // Put back to 0 so that a second action of the held key would show as weapon 2.
    p.curweapon = 0;
    keys(3);  // still held
    EXPECT_EQ(p.curweapon, 0);
    keys(4);  // another number without a tic between
    EXPECT_EQ(p.curweapon, 0);
    keys(0);
    keys(4);
    EXPECT_EQ(p.curweapon, 3);
}

// With 200 or with 400 left, the steroids key ends the handling before the medical kit is reached,
// so kit and health stay as they were. The checks after the loop see the second pass, where 400
// drops to 399.
TEST_F(WeaponTest, HalfUsedSteroidsBlockTheTic) {
    gameplayer& p = addplayer(0, 1024, 1024, 0);
    health(p) = 50;
    p.medkit = 30;
    for (int16_t steroids : {int16_t(200), int16_t(400)}) {
        p.steroids = steroids;
        p.heldbits = 0;
        currentinput[0].actionbits = STEROIDS | MEDKIT;
        handleplayeractionkeys(0);
        EXPECT_EQ(p.medkit, 30) << steroids;
        EXPECT_EQ(health(p), 50) << steroids;
    }
    EXPECT_EQ(p.steroids, 399);
    EXPECT_EQ(p.curitem, 2);
}

TEST_F(WeaponTest, MedicalKitPaysWhatIsMissing) {
    gameplayer& p = addplayer(0, 1024, 1024, 0);
    maxplayerhealth = 100;
    struct Case {
        int16_t kit, health, kitafter, healthafter;
    };
    // Health 80 lacks 20, so the kit falls from 30 to 10. Health 60 lacks 40, more than the kit
    // holds, so it gains 30 and the kit is empty. Full health costs nothing.
    for (const Case& c : {Case{30, 80, 10, 100}, Case{30, 60, 0, 90}, Case{30, 100, 30, 100}}) {
        p.medkit = c.kit;
        health(p) = c.health;
        p.heldbits = 0;
        currentinput[0].actionbits = MEDKIT;
        handleplayeractionkeys(0);
        EXPECT_EQ(p.medkit, c.kitafter) << c.health;
        EXPECT_EQ(health(p), c.healthafter) << c.health;
    }
}

TEST_F(WeaponTest, EmptyWeaponShowsForThirtyTwoTicsThenReverts) {
    gameplayer& p = addplayer(0, 1024, 1024, 0);
    p.ownedweapons[1] = p.ownedweapons[3] = 1;
    p.curweapon = 1;
    p.ammo[1] = 10;
    tic(0, weaponkey(4));
    EXPECT_EQ(p.curweapon, 3);
    EXPECT_EQ(p.nextweapon, 1);
    // Starts at 1 because the tic that carried the key press already counts towards the 32.
    int32_t tics = 1;
    while (p.curweapon == 3 && tics < 100) tic(0, 0), tics++;
    EXPECT_EQ(tics, 32);
    EXPECT_EQ(p.curweapon, 1);
}

TEST_F(WeaponTest, DetonatorForABombInTheWorld) {
    gameplayer& p = addplayer(0, 1024, 1024, 0);
    p.ammo[5] = 0;
    currentinput[0].actionbits = weaponkey(6);
    handleplayeractionkeys(0);
    EXPECT_EQ(p.curweapon, 0);  // no bomb out: nothing
    int32_t bomb = createsprite(0, 1500, 1500, 0, 26, 0, 9, 9, 0, 0, 0, p.playersprite, STAT_ACTOR);
    ASSERT_GE(bomb, 0);
    // The input still holds key 6 from the first attempt; without clearing the latch the second
    // call would see no new press.
    p.heldbits = 0;
    handleplayeractionkeys(0);
    EXPECT_EQ(p.curweapon, 10);
    EXPECT_EQ(p.ownedweapons[5], 1);
    // Firing the detonator: bombout clears at 2, and at 10 the hand goes back.
    p.weaponraise = 0;
    // Set by hand so that its clearing during the firing sequence can be seen.
    p.bombout = 1;
    tic(0, FIRE);
    for (int32_t i = 0; i < 10; i++) tic(0, 0);
    EXPECT_EQ(p.bombout, 0);
    EXPECT_EQ(p.weaponcounter, 0);
    EXPECT_EQ(p.curweapon, 0);  // no bombs left: the weapon order gives the kick
}

TEST_F(WeaponTest, WeaponOrderSkipsEmptyAndBadEntries) {
    gameplayer& p = addplayer(0, 1024, 1024, 0);
    p.weaponswitch = 2;
    p.ownedweapons[3] = p.ownedweapons[4] = p.ownedweapons[7] = 1;
    p.ammo[4] = 5, p.ammo[7] = 5;
    // An entry n stands for weapon n - 1. Entry 8 names weapon 7, which is also loaded but comes
    // later, so choosing weapon 4 shows that the order decides.
    int32_t order[10] = {4, 99, -3, 5, 8, 1, 2, 3, 6, 7};  // 4 empty, two bad entries, then weapon 4
    for (int32_t i = 0; i < 10; i++) gamesettings.weaponorder[0][i] = order[i];
    p.curweapon = 3;
    selectnextavailableweapon(p);
    EXPECT_EQ(p.curweapon, 4);
    EXPECT_EQ(p.prevweapon, 3);
    EXPECT_EQ(p.weaponraise, -1);
}

// The stomp runs its 15 tics at both distances; only the near enemy is removed and counted as a
// kill.
TEST_F(WeaponTest, StompLandsOnlyOnANearTarget) {
    for (int32_t distance : {300, 3000}) {
        gameplayer& p = addplayer(0, 1024, 1024, 0);
        int32_t enemy = createsprite(0, 1024 + distance, 1024, 0, 1680, 0, 8, 8, 0, 0, 0, -1, STAT_ACTOR);
        ASSERT_GE(enemy, 0);
        p.stompcounter = 1;
        p.stomptarget = int16_t(enemy);
        int32_t tics = 0;
        while (p.stompcounter && tics < 50) updateplayer(0), tics++;
        EXPECT_EQ(tics, 15) << distance;
        EXPECT_EQ(p.stomptarget, -1);
        EXPECT_EQ(spriteinuse(enemy), distance > 1400) << distance;
        EXPECT_EQ(p.kills, distance > 1400 ? 0 : 1) << distance;
        // The near enemy's sprite is already gone here, so it must not be freed a second time.
        if (spriteinuse(enemy)) freesprite(enemy);
        freesprite(p.playersprite);
    }
}

TEST_F(WeaponTest, InventoryChoiceStepsOverEmptyItemsAndWraps) {
    gameplayer& p = addplayer(0, 1024, 1024, 0);
    p.medkit = 10, p.jetpackfuel = 10, p.boots = 10;
    struct Case {
        uint8_t from;
        uint32_t key;
        uint8_t to;
    };
    constexpr uint32_t LEFT = 1u << 20, RIGHT = 1u << 27;
    // Only items 1, 4 and 7 have contents. Right from 7 wraps to 1, left from 1 wraps to 7, and 0
    // works as a start in both directions.
    for (const Case& c : {Case{1, RIGHT, 4}, Case{4, RIGHT, 7}, Case{7, RIGHT, 1}, Case{1, LEFT, 7}, Case{0, LEFT, 7},
                          Case{0, RIGHT, 1}}) {
        p.curitem = c.from;
        p.heldbits = 0;
        currentinput[0].actionbits = c.key;
        handleplayeractionkeys(0);
        EXPECT_EQ(p.curitem, c.to) << int(c.from) << " " << c.key;
        EXPECT_EQ(p.invbartimer, 52);
    }
    p.medkit = p.jetpackfuel = p.boots = 0;
    p.heldbits = 0;
    // The right key of the last case is still in the input; with nothing to choose, the choice
    // falls back to 0.
    handleplayeractionkeys(0);
    EXPECT_EQ(p.curitem, 0);
}

TEST_F(WeaponTest, PauseKeyTogglesThePauseWord) {
    gameplayer& p = addplayer(0, 1024, 1024, 0);
    constexpr uint32_t PAUSE = 1u << 21, RUN = 1u << 5;
    keystate[0x59] = 1;
    struct Case {
        uint32_t bits;
        int16_t pause;
    };
    // The latch is not reset between cases, so the rows with 0 are the releases that let the next
    // press act.
    for (const Case& c : {Case{PAUSE, 1}, Case{0, 1}, Case{PAUSE, 0}, Case{0, 0}, Case{PAUSE | RUN, 2}}) {
        currentinput[0].actionbits = c.bits;
        handleplayeractionkeys(0);
        EXPECT_EQ(gamesettings.pause, c.pause) << c.bits;
        if (c.bits) { EXPECT_EQ(keystate[0x59], 0); }
        keystate[0x59] = 1;
    }
    // Nothing else acts while paused.
    p.medkit = 30;
    health(p) = 50;
    // The last case left the pause word at 2, so this press must change neither kit nor health.
    currentinput[0].actionbits = MEDKIT;
    handleplayeractionkeys(0);
    EXPECT_EQ(p.medkit, 30);
    gamesettings.pause = 0;
}

TEST_F(WeaponTest, HostileWeaponNumbersAreIgnored) {
    gameplayer& p = addplayer(0, 1024, 1024, 0);
    // These are the top values of the four-bit field and would mean weapons 12 to 14.
    for (uint32_t v : {13u, 14u, 15u}) {
        p.heldbits = 0;
        currentinput[0].actionbits = weaponkey(v);
        handleplayeractionkeys(0);
        EXPECT_EQ(p.curweapon, 0) << v;
    }
}

TEST_F(WeaponTest, AmmoIsClampedAndOwnershipPlaysThePickupSound) {
    gameplayer& p = addplayer(0, 1024, 1024, 0);
    maxammo[3] = 50;
    EXPECT_EQ(grantammo(3, p, 40), 40);
    // 40 + 40 would be 80, so the limit of 50 applies; the call returns the new total.
    EXPECT_EQ(grantammo(3, p, 40), 50);
    EXPECT_EQ(grantammo(12, p, 40), 0);
    // Owning weapon 6 also brings weapon 11.
    setweaponowned(p, 6);
    EXPECT_EQ(p.ownedweapons[11], 1);
    EXPECT_EQ(soundcalls.back(), "at 219 " + std::to_string(p.playersprite));
    setweaponowned(p, 1);
    EXPECT_TRUE(played(5, p.playersprite));
}

}  // namespace
}  // namespace worldtest
