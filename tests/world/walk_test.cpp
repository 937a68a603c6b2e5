// A player driven by scripted controls through the sample level for 2000
// tics: the path every 100 tics and the world hash at the end against a
// golden trace taken when the behaviour was checked.
#include "tests/world/playertest.h"
#include "tools/sampledata.h"

namespace worldtest {
namespace {

struct Step {
    int32_t x, y, z, ang, sector;
    bool operator==(const Step&) const = default;
};

// The functions held on a tic of the script.
std::vector<int32_t> scriptedfunctions(int32_t t) {
    std::vector<int32_t> f;
    if (t < 300) {
        f = {gamefunc_Move_Forward, gamefunc_Run};
    } else if (t < 360) {
        f = {gamefunc_Turn_Right};
    } else if (t < 700) {
        f = {gamefunc_Move_Forward};
        if (t == 400 || t == 600) f.push_back(gamefunc_Jump);
    } else if (t < 900) {
        f = {gamefunc_Strafe_Left, gamefunc_Turn_Left};
    } else if (t < 1200) {
        f = {gamefunc_Move_Backward};
        if (t >= 1000 && t < 1050) f.push_back(gamefunc_Crouch);
    } else if (t < 1500) {
        f = {gamefunc_Turn_Left, gamefunc_Move_Forward};
        if (t >= 1300 && t < 1320) f.push_back(gamefunc_Aim_Up);
    } else {
        f = {gamefunc_Move_Forward, gamefunc_Run};
        if (t % 5 == 0) f.push_back(gamefunc_Turn_Right);
        if (t % 50 == 0) f.push_back(gamefunc_Fire);
    }
    return f;
}

class WalkTest : public PlayerTest {};

TEST_F(WalkTest, ScriptedWalkThroughTheSampleLevel) {
    support::MapData start;
    ASSERT_EQ(support::loadmapbytes(support::encodemap(support::samplemap(), 7), &start), 0);
    gameplayer& p = addplayer(0, start.x, start.y, start.sector);
    p.ang = start.angle;
    std::vector<Step> path;
    for (int32_t t = 0; t < 2000; t++) {
        polledfunctionbits[0] = polledfunctionbits[1] = 0;
        for (int32_t f : scriptedfunctions(t)) press(f);
        gameclock += 4;
        gatherlocalinput(0);
        currentinput[0] = localinput;
        handleplayeractionkeys(0);
        updateplayer(0);
        if (t % 100 == 99) path.push_back({p.x, p.y, p.z, p.ang, p.sector});
    }
    // x, y, z, angle and sector after tics 100, 200, ... 2000.
    const std::vector<Step> golden = {
#include "walk_golden.inc"
    };
    EXPECT_EQ(path, golden);
    EXPECT_EQ(support::worldhash(), UINT64_C(0x496b1b7cfd7678bc));
    EXPECT_GT(health(p), 0);
}

}  // namespace
}  // namespace worldtest
