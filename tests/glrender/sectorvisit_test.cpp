// The visible-sector scan: segments, bunches, the near-portal rule and the
// sprites collected, and the order of two bunches.
#include "glrender/sectorvisit.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/glrender/worldfixture.h"
#include "tests/support/mapwriter.h"

namespace {

class SectorVisit : public worldtest::WorldTest {
protected:
    void startframe() {
        std::memset(sectorsdrawn, 0, sizeof sectorsdrawn);
        scancount = bunchcount = visiblespritecount = 0;
        polyscanoverflow = 0;
    }
    bool visited(int32_t s) const { return sectorsdrawn[s >> 3] & (1 << (s & 7)); }
    // The walls of one bunch, in chain order.
    std::vector<int32_t> bunchwalls(int32_t b) const {
        std::vector<int32_t> out;
        for (int32_t z = bunchheads[b]; z >= 0; z = scannext[z]) out.push_back(scanwalls[z]);
        return out;
    }
};

// Seen from inside, the walls behind the camera are missing; the loop is
// cut there and the visible ones make one bunch whose first segment starts
// behind the near plane.
TEST_F(SectorVisit, SquareRoomFromInsideIsOneBunch) {
    support::MapBuilder b;
    b.addsector(support::MapBuilder::box(0, 0, 4096, 4096), -8192, 0);
    ASSERT_EQ(b.load(), 0);
    setview(2048, 2048, -4096, 0);
    startframe();
    polyvisitsector(0);
    EXPECT_EQ(scancount, 3);
    ASSERT_EQ(bunchcount, 1);
    int32_t first = sectors[0].firstwall;
    EXPECT_EQ(bunchwalls(0), (std::vector<int32_t>{first, first + 1, first + 2}));
    EXPECT_EQ(scanleftx[bunchheads[0]], -1e32);
    EXPECT_EQ(scanrightx[bunchtails[0]], 1e32);
    EXPECT_TRUE(visited(0));
}

struct portalcase {
    const char* name;
    int32_t camerax;
    uint16_t portalcstat;
    bool farsectorvisited;
};

// Two rooms side by side; the camera looks west, away from the portal at
// x = 1024, which lies behind it.
TEST_F(SectorVisit, NearPortalRule) {
    const portalcase cases[] = {
        {"10 units from the portal", 1014, 0, true},
        {"one-way portal", 1014, 32, false},
        {"far from the portal", 900, 0, false},
    };
    for (const portalcase& c : cases) {
        support::MapBuilder b;
        b.addsector(support::MapBuilder::box(0, 0, 1024, 1024), -8192, 0);
        b.addsector(support::MapBuilder::box(1024, 0, 2048, 1024), -8192, 0);
        b.joinall();
        int32_t face = b.addsprite(1, 1500, 512, 0, worldtest::TILE32);
        int32_t wall = b.addsprite(1, 1600, 512, 0, worldtest::TILE32);
        b.sprite(face).scalex = b.sprite(face).scaley = b.sprite(wall).scalex = b.sprite(wall).scaley = 32;
        b.sprite(wall).cstat = SPRITE_WALL;
        support::MapData map = b.build();
        for (wallrecord& w : map.walls)
            if (w.othersector == 1) w.cstat = c.portalcstat;
        ASSERT_EQ(support::loadmapbytes(support::encodemap(map, 7)), 0) << c.name;
        setview(c.camerax, 512, -4096, 1024);
        startframe();
        polyvisitsector(0);
        EXPECT_EQ(visited(1), c.farsectorvisited) << c.name;
        // Behind the camera only the wall sprite is collected.
        EXPECT_EQ(visiblespritecount, c.farsectorvisited ? 1 : 0) << c.name;
        if (visiblespritecount == 1) { EXPECT_EQ(visiblesprites[0].parent, 1) << c.name; }
    }
}

TEST_F(SectorVisit, SpritesCollected) {
    support::MapBuilder b;
    b.addsector(support::MapBuilder::box(0, 0, 4096, 4096), -8192, 0);
    b.spritedefaults.scalex = b.spritedefaults.scaley = 32;
    b.addsprite(0, 3000, 2048, 0, worldtest::TILE32);            // 0: face, in front
    b.addsprite(0, 1000, 2048, 0, worldtest::TILE32);            // 1: face, behind
    int32_t floor = b.addsprite(0, 1000, 2000, 0, worldtest::TILE32);  // 2: floor, behind
    int32_t hidden = b.addsprite(0, 3000, 1000, 0, worldtest::TILE32);  // 3: hidden, in front
    int32_t flat = b.addsprite(0, 3000, 3000, 0, worldtest::TILE32);    // 4: no width
    b.sprite(floor).cstat = SPRITE_FLOOR;
    b.sprite(hidden).cstat = SPRITE_INVISIBLE;
    b.sprite(flat).scalex = 0;
    ASSERT_EQ(b.load(), 0);
    setview(2048, 2048, -4096, 0);
    for (int32_t show : {0, 1}) {
        showhidden = show;
        startframe();
        polyvisitsector(0);
        std::vector<int32_t> parents;
        for (int32_t i = 0; i < visiblespritecount; i++) parents.push_back(visiblesprites[i].parent);
        std::sort(parents.begin(), parents.end());
        EXPECT_EQ(parents, show ? std::vector<int32_t>({0, 2, 3}) : std::vector<int32_t>({0, 2}));
    }
    showhidden = 0;
}

// A pillar in front of the room's far wall: its bunch is the nearer one.
TEST_F(SectorVisit, BunchOrder) {
    support::MapBuilder b;
    int32_t room = b.addsector(support::MapBuilder::box(0, 0, 8192, 4096), -8192, 0);
    b.addloop(room, support::MapBuilder::box(4096, 1792, 4608, 2304));
    ASSERT_EQ(b.load(), 0);
    setview(1024, 2048, -4096, 0);
    startframe();
    polyvisitsector(0);
    int32_t pillar = -1, outer = -1;
    int32_t pillarwalls = sectors[0].firstwall + 4;
    for (int32_t i = 0; i < bunchcount; i++) (scanwalls[bunchheads[i]] >= pillarwalls ? pillar : outer) = i;
    ASSERT_GE(pillar, 0);
    ASSERT_GE(outer, 0);
    EXPECT_EQ(polybunchorder(pillar, outer), 0);
    EXPECT_EQ(polybunchorder(outer, pillar), 1);
}

// A room of 14000 walls seen from its centre shows more walls than the
// segment table holds: the ones beyond are dropped.
TEST_F(SectorVisit, FullSegmentTableDropsTheRest) {
    std::vector<support::MapPoint> circle;
    constexpr int32_t kWalls = 14000;
    for (int32_t i = 0; i < kWalls; i++) {
        double a = -2 * M_PI * i / kWalls;  // clockwise with y south
        circle.push_back({int32_t(std::lround(60000 * std::cos(a))), int32_t(std::lround(60000 * std::sin(a)))});
    }
    support::MapBuilder b;
    b.addsector(circle, -8192, 0);
    ASSERT_EQ(support::loadmapbytes(b.bytes()), 0);
    setview(0, 0, -4096, 0);
    startframe();
    polyvisitsector(0);
    EXPECT_EQ(scancount, MAXSCANS);
    EXPECT_EQ(polyscanoverflow, 1);
    EXPECT_LE(bunchcount, scancount);
    for (int32_t i = 0; i < bunchcount; i++) {
        EXPECT_LT(bunchheads[i], scancount);
        EXPECT_LT(bunchtails[i], scancount);
    }
    // The whole view draws what it kept.
    renderworld(0, 0, -4096, 0, 100, 0);
    EXPECT_EQ(polyscanoverflow, 1);
    EXPECT_EQ(bunchcount, 0);
    polyscanoverflow = 0;
}

TEST_F(SectorVisit, NegativeSectorDoesNothing) {
    startframe();
    polyvisitsector(-1);
    EXPECT_EQ(scancount, 0);
    EXPECT_EQ(bunchcount, 0);
}

}  // namespace
