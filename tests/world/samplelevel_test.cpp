// The sample level with a door, a lift and a switch tagged in, operated the
// way the use key operates them, over scripted tics.
#include "tools/sampledata.h"
#include "world/sectors.h"
#include "tests/world/worldtest.h"

namespace {

using namespace worldtest;

class SampleLevelTest : public WorldTest {};

// Sectors of the sample map in the order it adds them.
constexpr int32_t ROOM = 0, CORRIDOR = 1, YARD = 3;

spriterecord marker(int32_t sector, int32_t x, int32_t y, int32_t z, int16_t tile, int16_t status) {
    spriterecord s{};
    s.x = x, s.y = y, s.z = z;
    s.picnum = tile;
    s.sector = int16_t(sector);
    s.status = status;
    s.scalex = s.scaley = 32;
    return s;
}

TEST_F(SampleLevelTest, DoorLiftAndSwitchOperatedOverScriptedTics) {
    support::MapData map = support::samplemap();
    // The courtyard is closed off by a ceiling door; the corridor is a lift
    // fired by a switch on the room's north wall through an activator.
    sectorrecord& yard = map.sectors[YARD];
    yard.ceilingheight = yard.floorheight;
    yard.lotag = 20;
    yard.usertag = 256;
    map.sectors[CORRIDOR].lotag = 16;
    map.sectors[CORRIDOR].usertag = 32;
    wallrecord& north = map.walls[size_t(map.sectors[ROOM].firstwall)];
    north.picnum = 132;
    north.lotag = 7;
    const size_t first = map.sprites.size();
    map.sprites.push_back(marker(ROOM, 1024, 2048, -6144 + 8192, 1405, STAT_PLAYER));
    spriterecord activator = marker(CORRIDOR, 6000, 2048, -2048, 2, STAT_ACTIVATOR);
    activator.lotag = 7;
    map.sprites.push_back(activator);
    for (int32_t sector : {YARD, CORRIDOR}) {
        spriterecord sound = marker(sector, sector == YARD ? 2048 : 5000, sector == YARD ? 6000 : 2048, 0, 5,
                                    STAT_AMBIENT);
        sound.lotag = int16_t(sector == YARD ? 30 : 40);
        sound.hitag = int16_t(sound.lotag + 1);
        map.sprites.push_back(sound);
    }
    ASSERT_EQ(support::loadmapbytes(support::encodemap(map, 7)), 0);
    const int32_t player = int32_t(first);
    const int32_t yardsound = player + 2, liftsound = player + 3;
    gameplayer& p = gameplayers[0];
    p.playersprite = int16_t(player);
    p.sector = ROOM;
    p.z = -6144;
    sprites[player].parent = int16_t(player);

    // The script: what the use key does on which tic.
    struct step {
        int32_t tic;
        const char* what;
    };
    const step script[] = {{0, "door"}, {10, "switch"}, {80, "door"}, {90, "switch"}};
    const int32_t doorsector = YARD, northwall = sectors[ROOM].firstwall;
    for (int32_t tic = 0; tic < 160; tic++) {
        for (const step& s : script) {
            if (s.tic != tic) continue;
            if (std::string(s.what) == "door") {
                ASSERT_TRUE(isoperablesectortype(sectors[doorsector].lotag));
                actuatesector(doorsector, player);
            } else {
                EXPECT_TRUE(pressswitch(northwall, 0, SWITCH_WALL));
            }
        }
        snapshotinterpolations();
        stepsectoranimations();
        if (tic == 70) {
            // Open door, lowered lift, switch on, everything at rest.
            EXPECT_EQ(sectors[YARD].ceilingheight, -16384);
            EXPECT_EQ(sectors[YARD].lotag & 0x8000, 0x8000);
            EXPECT_EQ(sectors[CORRIDOR].floorheight, 0);
            EXPECT_EQ(walls[northwall].picnum, 133);
            EXPECT_EQ(sectoranimcount, 0);
        }
    }
    // Closed door, raised lift, switch off.
    EXPECT_EQ(sectors[YARD].ceilingheight, sectors[YARD].floorheight);
    EXPECT_EQ(sectors[YARD].lotag & 0x8000, 0);
    EXPECT_EQ(sectors[CORRIDOR].floorheight, -2048);
    EXPECT_EQ(walls[northwall].picnum, 132);
    EXPECT_EQ(sectoranimcount, 0);
    EXPECT_EQ(interpolationcount, 0);
    // Each operation started its sector's sound and each stop played the stop sound.
    const std::string door = std::to_string(yardsound), lift = std::to_string(liftsound);
    const std::string me = std::to_string(player), act = std::to_string(player + 1);
    EXPECT_EQ(soundcalls, (std::vector<std::string>{"sprite 30 " + me, "sprite 40 " + act, "at 76 " + me,
                                                    "sprite 31 " + door, "sprite 41 " + lift, "sprite 30 " + me,
                                                    "sprite 40 " + act, "at 76 " + me, "sprite 31 " + door,
                                                    "sprite 41 " + lift}));
    EXPECT_EQ(spritestates[yardsound].temp[0], 0);
    EXPECT_EQ(spritestates[liftsound].temp[0], 0);
    EXPECT_EQ(support::worldhash(), 12531785192928822420ull);
}

}  // namespace
