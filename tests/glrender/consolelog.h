// What the console and the general log printed during a test, read back
// from a log file in a temporary folder.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/osd.h"
#include "tests/support/support.h"

namespace glrendertest {

class ConsoleLog {
public:
    ConsoleLog() { EXPECT_EQ(OSD_OpenLogFile(dir_.file("kovo3d.log").c_str()), 0); }
    // The text logged since the last call.
    std::string fresh() {
        std::vector<uint8_t> bytes = support::readfile(dir_.file("kovo3d.log"));
        std::string all(bytes.begin(), bytes.end());
        std::string out = all.size() >= seen_ ? all.substr(seen_) : all;
        seen_ = all.size();
        return out;
    }

private:
    support::TempDir dir_;
    size_t seen_ = 0;
};

}  // namespace glrendertest
