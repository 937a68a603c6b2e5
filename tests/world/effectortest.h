// The fixture of the sector effector tests.
#pragma once
#include <cstdint>

#include "game/worldtic.h"
#include "tests/world/worldtest.h"
#include "world/effectors.h"
#include "world/effectorkinds.h"

namespace worldtest {

// A world test without a quake or a conveyor push, whose tic random number
// goes back afterwards; tics() runs the effectors alone.
class EffectorTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        quaketimer = 0;
        conveyorpushx = conveyorpushy = 0;
        savedticrandom = ticrandom;
    }
    void TearDown() override {
        quaketimer = 0;
        conveyorpushx = conveyorpushy = 0;
        ticrandom = savedticrandom;
        WorldTest::TearDown();
    }
    void tics(int32_t n) {
        for (int32_t k = 0; k < n; k++) updatesectoreffectors();
    }
    int16_t savedticrandom = 0;
};

}  // namespace worldtest
