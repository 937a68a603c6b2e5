// Golden scenes, and the check of a drawn frame against its golden checksum
// and picture.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "tests/support/mapwriter.h"
#include "tests/support/renderharness.h"

// A golden scene: a map seen by a camera in a window of width x height, and
// the checksum of the frame drawn.
struct GoldenScene {
    const char* scene;
    support::MapData (*map)();
    support::camera camera;
    int32_t width, height;
    uint32_t crc;
};

// Success when the harness's frame has the checksum crc and matches the
// stored picture tests/engine/golden/NAME.png (see comparegolden). A frame
// of another checksum is written beside the harness for a look.
inline testing::AssertionResult goldenframe(const support::RenderHarness& harness, const std::string& name,
                                            uint32_t crc) {
    std::ostringstream why;
    const uint32_t got = harness.crc();
    if (got != crc) {
        why << "CRC 0x" << std::hex << got << ", expected 0x" << crc << "; frame written to "
            << harness.savebeside(name) << "; ";
    }
    // The picture beside the checksum, for a reader to see what is expected.
    const std::string golden =
        harness.comparegolden(std::string(KOVO_SOURCE_DIR) + "/tests/engine/golden/" + name + ".png");
    if (!golden.empty()) why << golden << "; ";
    if (why.str().empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << why.str();
}
