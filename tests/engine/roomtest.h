// The fixture of the collision tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/tiles.h"
#include "tests/support/enginetables.h"
#include "tests/support/mapwriter.h"

// The engine's tables, tile 10 of 32 x 32 and tile 11 of 64 x 64 texels for
// sprites, and a room to build in.
class RoomTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(support::loadenginetables());
        definetilesize(10, 32, 32, 0);
        definetilesize(11, 64, 64, 0);
    }
    // A room 2048 square, ceiling -16384, floor 0.
    static int32_t room(support::MapBuilder& b) {
        return b.addsector(support::MapBuilder::box(0, 0, 2048, 2048), -16384, 0);
    }
};
