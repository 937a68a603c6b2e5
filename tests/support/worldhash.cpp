// The world-state hash: FNV-1a over the stored forms of the records.
#include "tests/support/worldhash.h"

#include "engine/geometry.h"
#include "engine/world.h"
#include "game/gamerecords.h"

namespace support {

namespace {

struct hasher {
    uint64_t h = 1469598103934665603ull;
    void bytes(const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; i++) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    }
    void value(uint32_t v) {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        bytes(b, 4);
    }
};

}  // namespace

uint64_t worldhash() {
    hasher hash;
    uint8_t buffer[sizeof(gameplayer)];
    hash.value(uint32_t(sectorcount));
    hash.value(uint32_t(wallcount));
    for (int32_t i = 0; i < sectorcount; i++) {
        encodesector(sectors[i], buffer);
        hash.bytes(buffer, sizeof(sectorrecord));
    }
    for (int32_t i = 0; i < wallcount; i++) {
        encodewall(walls[i], buffer);
        hash.bytes(buffer, sizeof(wallrecord));
    }
    for (int32_t i = 0; i < MAXSPRITES; i++) {
        encodesprite(sprites[i], buffer);
        hash.bytes(buffer, sizeof(spriterecord));
        hash.value(uint32_t(nextinsector[i]));
        hash.value(uint32_t(nextinstatus[i]));
        encodespritestate(spritestates[i], buffer);
        hash.bytes(buffer, sizeof(spritestate));
    }
    for (int32_t i = 0; i <= MAXSECTORS; i++) hash.value(uint32_t(firstinsector[i]));
    for (int32_t i = 0; i <= MAXSTATUS; i++) hash.value(uint32_t(firstinstatus[i]));
    for (int32_t p = 0; p < MAXPLAYERS; p++) {
        encodegameplayer(gameplayers[p], buffer);
        hash.bytes(buffer, sizeof(gameplayer));
    }
    hash.value(randomstate);
    return hash.h;
}

}  // namespace support
