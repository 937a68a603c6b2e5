// The sample game's script: "game.con" with its includes "defs.con" (names,
// start-up values, sounds, quotes, levels and music) and "user.con" (the
// player, the enemies, the items and the shots).
#pragma once
#include <string>
#include <vector>

#include "tests/support/groupwriter.h"

namespace support {

// The highest sound number the sample script defines, and its sound files.
constexpr int32_t SAMPLELASTSOUND = 399;
struct SampleSoundFile {
    const char* name;
    int32_t kind;  // what the generator synthesizes: see samplesoundfile
};
extern const SampleSoundFile samplesoundfiles[];
extern const int32_t samplesoundfilecount;
// The sound file number that sound n plays.
int32_t samplesoundfor(int32_t sound);

// The script files, "game.con" first.
std::vector<GroupEntry> samplescriptfiles();

}  // namespace support
