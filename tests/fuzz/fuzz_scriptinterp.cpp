// Compiles any text as the game script, overwrites words of the compiled code
// with the patches that follow a zero byte (4-byte little-endian pairs of a
// word index and a value), and runs every scripted actor a few tics in a
// small room: no code, however broken, may read or write outside the world.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/geometry.h"
#include "engine/tiles.h"
#include "engine/world.h"
#include "game/gamerecords.h"
#include "game/scriptcompiler.h"
#include "game/scriptinterp.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "platform/groupfile.h"
#include "tests/fuzz/fuzzinputfile.h"
#include "tests/support/enginetables.h"
#include "tests/support/mapwriter.h"
#include "world/spawn.h"

namespace {

void quiet(const char*) {}
int answerno(const char*, const char*) { return 0; }
void ignoreexit(const char*) {}

// The top byte is widened before its shift, since a value of 128 or more would not fit a signed
// int; bytes 1, 2, 0, 0 give 513.
uint32_t read32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Builds two rooms that meet at x 4096. It runs once, through the static in the entry point, and a
// failure makes every input return early.
bool setup() {
    if (!support::loadenginetables()) return false;
    support::MapBuilder b;
    b.addsector(support::MapBuilder::box(0, 0, 4096, 4096), -16384, 0);
    b.addsector(support::MapBuilder::box(4096, 0, 8192, 4096), -20000, 1024);
    b.joinall();
    return b.load() == 0 && addsearchpath(fuzzinputfolder().c_str()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    static bool ready = setup();
    if (!ready) return 0;
    // Without a zero byte the whole input is script text and there are no patches.
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    size_t textsize = end ? size_t(end - data) : size;
    FILE* f = std::fopen(fuzzinputpath("game.con"), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, textsize, f);
    std::fclose(f);

    resetscriptcompiler();
    // The exit request is ignored here, so whatever was compiled before it still gets patched and
    // run.
    scriptcompilerservices = {quiet, answerno, ignoreexit};
    compilegamescripts();
    // Patching after compilation puts words in place that the compiler never saw. With 10 bytes of
    // text the first pair starts at byte 11; the modulo keeps any index inside the array, and a
    // tail under 8 bytes is dropped.
    for (size_t at = textsize + 1; end && at + 8 <= size; at += 8)
        scriptcode[read32(data + at) % SCRIPTCODESIZE] = int32_t(read32(data + at + 4));

    resetspritelists();
    std::memset(spritestates, 0, sizeof(spritestates));
    std::memset(gameplayers, 0, sizeof(gameplayers));
    resetscriptinterpreter();
    // An even input size gives one player, an odd one two.
    gamesettings.playercount = 1 + (size & 1);
    maxplayerhealth = 100;
    gameplayer& p = gameplayers[0];
    // The memset left these at 0, which is a valid sprite index, so they are set to -1.
    p.decoysprite = p.viewsprite = p.stomptarget = -1;
    p.x = 3000, p.y = 2000, p.z = -9728;
    int32_t ps = createsprite(0, 3000, 2000, 0, 1405, 0, 42, 36, 0, 0, 0, -1, 10);
    p.playersprite = int16_t(ps);
    sprites[ps].parent = int16_t(ps);
    int32_t placed = 0;
    for (int32_t tile = 0; tile < MAXSCRIPTTILES && placed < 8; tile++) {
        if (!actorscripts[tile]) continue;
        int32_t a = createsprite(int16_t(placed & 1), 1000 + 800 * placed, 1000 + 300 * placed, 0, int16_t(tile), 0, 32,
                                 32, int16_t(placed * 256), 0, 0, -1, 1);
        // A negative index means no sprite was made, and it must not reach the arrays below.
        if (a < 0) break;
        spritestates[a].floorz = 0;
        spritestates[a].ceilingz = -16384;
        placed++;
    }
    // Seeding from the size makes the same input replay the same way.
    randomstate = uint32_t(size);
    for (int32_t tic = 0; tic < 6; tic++)
        for (int32_t i = firstinstatus[1], guard = 0; i >= 0 && guard < MAXSPRITES; guard++) {
            // The successor is read first because the script may delete the sprite or move it to
            // another list. The guard ends the walk after MAXSPRITES steps even if the links
            // change under it.
            int32_t next = nextinstatus[i];
            runactorscript(i, 0, 1000 + 500 * tic);
            i = next;
        }
    return 0;
}
