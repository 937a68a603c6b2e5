// Shared by the engine's own files only: the rows the upper layers installed.
#pragma once
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "engine/engine.h"
#include "engine/tiles.h"
#include "engine/world.h"

// The polygon renderer's row in force (the default until one is installed).
extern polyrenderer_t polyrenderer;
// The game's tic handler in force.
extern void (*tichandler)();

// Tile numbers outside the tile table, negative ones too, draw tile 0.
inline int32_t validtile(int32_t tile) { return tile >= 0 && tile < MAXTILES ? tile : 0; }
// A sector number of the loaded map.
inline bool validsector(int32_t s) { return s >= 0 && s < sectorcount; }
// Writes every byte to a file descriptor, again after interruptions; false
// when the descriptor refuses some.
inline bool writeall(int fd, const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}
// A sprite number of the sprite table.
inline bool validsprite(int32_t i) { return i >= 0 && i < MAXSPRITES; }
// Marks a tile drawn this frame and keeps an ART tile's cache block in use.
inline void marktiledrawn(int32_t tile) {
    if (tilelocks[tile] < 200) tilelocks[tile] = 199;
    tilesdrawn[tile >> 3] |= uint8_t(1 << (tile & 7));
}
