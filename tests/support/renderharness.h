// Sets the engine up to draw scenes without a screen: the sample palette,
// tables and tiles in a fresh directory, SDL's dummy video in an 8-bit mode.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/artwriter.h"
#include "tests/support/support.h"

namespace support {

struct MapData;

// A viewpoint of the classic renderer.
struct camera {
    int32_t x, y, z, angle, horizon, sector;
};

// Loads a test map into the world, with its wall textures fitted to their
// walls; false when the loader refuses it.
bool loadscene(MapData map);

// Loads a KVX file into a voxel slot (the slot the polygon renderer names:
// a row naming it is installed for the load, the default row afterwards);
// the result of loadkvxfile.
int32_t loadkvxinto(int32_t slot, const char* filename);

class RenderHarness {
public:
    RenderHarness();
    ~RenderHarness();
    RenderHarness(const RenderHarness&) = delete;
    RenderHarness& operator=(const RenderHarness&) = delete;

    // Writes the data files (the sample tiles and voxel model unless other
    // tiles are given) into the directory, makes it the current one and
    // loads them; false on failure. With ownsdl it also starts SDL's video
    // (SDL's dummy driver unless one is chosen), which the harness quits
    // at its end; without, SDL is left to the caller (the tests on a real
    // display start it through the platform and keep it).
    bool start(const std::vector<ArtTile>* tiles = nullptr, bool ownsdl = true);
    // Sets an 8-bit window of that size and the engine's graphics mode on it.
    bool setmode(int32_t width, int32_t height);

    // The screen's pixels, row by row without padding.
    std::vector<uint8_t> frame() const;
    // Fills the whole screen with one colour.
    void fill(uint8_t colour) const;
    // CRC-32 of frame().
    uint32_t crc() const;
    // Writes frame() as a PNG in the loaded palette; false on failure.
    bool savepng(const std::string& path) const;
    // Writes frame() as NAME.png in the directory the harness was made in,
    // for a look at a frame that went wrong; returns the path.
    std::string savebeside(const std::string& name) const;
    // The stored picture of a golden frame at path, for readers to see what
    // a test expects: written when KOVO_WRITE_GOLDEN is set, for frames of at
    // most 640 x 480 (larger ones keep only their checksum). Empty when the
    // frame equals the stored picture or none is stored; else why not.
    std::string comparegolden(const std::string& path) const;

    const std::string& directory() const { return dir_.path(); }
    // The current directory when the harness was made.
    const std::string& startdirectory() const { return oldcwd_; }

private:
    TempDir dir_;
    std::string oldcwd_;
    bool sdl_ = false;
};

}  // namespace support
