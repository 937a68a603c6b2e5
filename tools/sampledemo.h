// The sample game's attract-loop demo: the first level played by the game
// itself from scripted input and recorded through its own demo recording,
// then packed into the sample group. The game's cluster must be linked
// with whoever includes this.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/palette.h"
#include "engine/tiles.h"
#include "platform/crc.h"
#include "game/demo.h"
#include "game/gamemain.h"
#include "game/gamerecords.h"
#include "game/levelsetup.h"
#include "game/scriptcompiler.h"
#include "game/settings.h"
#include "game/tics.h"
#include "game/worldtic.h"
#include "platform/clock.h"
#include "platform/groupfile.h"
#include "tests/support/crcforce.h"
#include "tests/support/groupwriter.h"
#include "tests/support/support.h"
#include "tools/samplegame.h"

namespace support {

inline constexpr const char* SAMPLEDEMONAME = "demo1.dmo";
inline constexpr int32_t SAMPLEDEMOTICS = 600;
inline constexpr int32_t SAMPLEDEMOSKILL = 2;

// The scripted input of tic t: runs of tics with the same controls. The
// player starts facing east on the line through the door, the trooper, the
// shotgun and the exit; the demo ends before the exit.
inline playerticinput sampledemoinput(int32_t t) {
    struct run {
        int32_t tics, forward, turn;
        uint32_t bits;  // 1 << 2 fire, 1 << 29 open
    };
    static constexpr run runs[] = {
        {40, 60, 0, 0}, {4, 0, 0, 1u << 29}, {50, 0, 0, 0}, {30, 40, 0, 0}, {120, 0, 0, 1u << 2},
        {60, 60, 0, 0}, {40, 0, 6, 0},       {60, 30, 0, 0}, {40, 0, -6, 0}, {156, 20, 0, 0},
    };
    playerticinput in{};
    for (const run& r : runs) {
        if (t < r.tics) {
            in.movex = int16_t((16384 * r.forward) >> 9);
            in.turnspeed = int8_t(r.turn);
            in.actionbits = r.bits;
            return in;
        }
        t -= r.tics;
    }
    return in;
}

// Loads the sample group of the current folder into the game: the engine,
// the script, the tiles and the lookups. false when something is missing.
inline bool loadsamplegameheadless() {
    if (opengroupfile(SAMPLEGROUPNAME) < 0) return false;
    // The engine's start without a display: its tables, palette and tiles.
    crc32maketable();
    if (readtablesfile() != 0) return false;
    readpalettefile();
    if (!palettefileloaded || loadpics() != 0) return false;
    for (int32_t i = 1; i < 1024; i++) lowreciprocals[i] = 0xFFFFFF / i;
    std::fill(std::begin(tilevoxel), std::end(tilevoxel), -1);
    std::fill(std::begin(voxelscale), std::end(voxelscale), 65536);
    compilegamescripts();
    if (scripterrorcount) return false;
    return loadlookupfile() == 0;
}

// A clock that moves a millisecond each time it is read, so the level
// start's waits end at once and the same way on every run.
inline uint64_t sampledemocounter() {
    static uint64_t now = 0;
    return now++;
}
inline uint64_t sampledemofrequency() { return 1000; }
inline void sampledemosleep(uint32_t) {}

// Starts a level of the sample episode (0 the first) at the demo's skill,
// or a demo's own level when flags hold MODE_DEMO, on the stepped clock; 0
// when it runs.
inline int32_t startsamplelevel(int32_t level, int32_t flags) {
    static const clocksource_t source = {sampledemocounter, sampledemofrequency, sampledemosleep};
    const clocksource_t* before = setclocksource(&source);
    resetclock();
    starttimer();
    if (!(flags & MODE_DEMO)) gamesettings.startepisode = 0, gamesettings.startlevel = level, gamesettings.startskill = SAMPLEDEMOSKILL;
    setupnewgame(gamesettings.startepisode, gamesettings.startlevel, gamesettings.startskill);
    const int32_t r = startlevel(flags);
    resetclock();
    setclocksource(before);
    gameclock = worldclock;
    return r;
}
inline int32_t startsampledemolevel(int32_t flags) { return startsamplelevel(0, flags); }

// Plays the scripted tics on a level started for recording and records
// them into "demo1.dmo" in the current folder; each tic's world goes to
// each (when given). false when the recording failed.
inline bool recordsampledemo(const std::function<void()>& each = nullptr) {
    gamesettings.recordmode = 1;
    const bool started = startsampledemolevel(MODE_GAME) == 0;
    gamesettings.recordmode = 0;
    if (!started || gamesettings.demostate != 1) return false;
    for (int32_t t = 0; t < SAMPLEDEMOTICS; t++) {
        inputfifo[inputfifoslot(inputfifoend[0])][0] = sampledemoinput(t);
        inputfifoend[0]++;
        gameclock += 4;
        runpendingtics();
        if (each) each();
    }
    closedemorecording();
    return access(SAMPLEDEMONAME, R_OK) == 0;
}

// The sample group with the demo of the current folder added, its CRC
// forced back to its row.
inline std::vector<uint8_t> samplegroupwithdemo(const std::vector<uint8_t>& demo) {
    std::vector<GroupEntry> files = samplegamefiles();
    files.push_back({SAMPLEDEMONAME, demo});
    std::vector<uint8_t> bytes = makegroupfile(files);
    appendcrc32trailer(bytes, SAMPLEGAMECRC);
    return bytes;
}

}  // namespace support
