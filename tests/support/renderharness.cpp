// The headless drawing set-up.
#include "tests/support/renderharness.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/drawers.h"
#include "engine/engine.h"
#include "engine/palette.h"
#include "engine/tiles.h"
#include "platform/crc.h"
#include "platform/picture.h"
#include "platform/platform.h"
#include "platform/png.h"
#include "platform/video.h"
#include "tests/support/mapwriter.h"
#include "tests/support/palettewriter.h"
#include "tests/support/pngwriter.h"
#include "tools/sampledata.h"

namespace support {

int32_t loadkvxinto(int32_t slot, const char* filename) {
    // The lambda below captures nothing, so the slot is passed to it through a static variable.
    static int32_t wanted;
    wanted = slot;
    polyrenderer_t row{};
    row.nextvoxelslot = [] { return wanted; };
    installpolyrenderer(&row);
    int32_t result = loadkvxfile(filename);
    // row lives on the stack, so it has to be uninstalled before the function returns, whether or
    // not the load worked.
    installpolyrenderer(nullptr);
    return result;
}

RenderHarness::RenderHarness() {
    char buf[4096];
    // If the directory cannot be read, oldcwd_ stays empty and the destructor does not try to go
    // back.
    if (getcwd(buf, sizeof(buf))) oldcwd_ = buf;
}

RenderHarness::~RenderHarness() {
    // The body of the destructor runs before dir_ is destroyed, so the process has left the
    // temporary directory by then.
    if (!oldcwd_.empty() && chdir(oldcwd_.c_str()) != 0) std::perror("chdir");
    // A world view's drawing held for its masked pass goes to the frame
    // before the frame goes.
    drawheldback();
    if (sdl_) SDL_Quit();
}

// The order matters: the files are written under relative names, so the directory changes first,
// and each file is written before its loader runs. Any failure returns at once; the destructor
// still restores the directory.
bool RenderHarness::start(const std::vector<ArtTile>* tiles, bool ownsdl) {
    if (dir_.path().empty() || chdir(dir_.path().c_str()) != 0) return false;
    if (!writepalettefile("palette.dat", makepalette()) || !writetablesfile("tables.dat")) return false;
    if (!writeartfile("tiles000.art", 0, tiles ? *tiles : sampletiles())) return false;
    crc32maketable();
    if (readtablesfile() != 0) return false;
    readpalettefile();
    if (!palettefileloaded || loadpics() != 0) return false;
    // The engine start's voxel defaults: no tile has a voxel model until one
    // is loaded (the sample's barrel has), and the slab drawer's reciprocals.
    for (int32_t i = 1; i < 1024; i++) lowreciprocals[i] = 0xFFFFFF / i;
    // These defaults must be set before loadsamplevoxels, or they would wipe out the model it
    // assigns.
    std::fill(std::begin(tilevoxel), std::end(tilevoxel), -1);
    std::fill(std::begin(voxelscale), std::end(voxelscale), 65536);
    if (!tiles && (!writefile(SAMPLEVOXELNAME, samplevoxelfile()) || loadsamplevoxels() != 0)) return false;
    if (!ownsdl) return true;
    // The final 0 keeps a driver already named in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    resetvideo();  // a harness before this one may have left its mode behind
    setsdlstartsettings();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    // Set only after SDL has started, so the destructor never quits an SDL that the harness did
    // not start.
    sdl_ = true;
    return true;
}

bool RenderHarness::setmode(int32_t width, int32_t height) {
    if (setgraphicsmode(0, width, height, 8, 0) != 0) return false;
    // Success also requires a frame buffer, which is looked at only while the frame is locked.
    lockframe();
    bool ok = framebuffer != nullptr;
    unlockframe();
    return ok;
}

std::vector<uint8_t> RenderHarness::frame() const {
    std::vector<uint8_t> out;
    lockframe();
    if (framebuffer) {
        out.resize(size_t(xdim) * size_t(ydim));
        // Rows are copied one by one because framepitch may be larger than xdim. Without a frame
        // buffer the result stays empty.
        for (int32_t y = 0; y < ydim; y++)
            std::memcpy(&out[size_t(y) * size_t(xdim)], framebuffer + size_t(y) * size_t(framepitch), size_t(xdim));
    }
    unlockframe();
    return out;
}

void RenderHarness::fill(uint8_t colour) const {
    lockframe();
    // Stops at xdim in each row, so any padding bytes keep their values.
    if (framebuffer)
        for (int32_t y = 0; y < ydim; y++) std::memset(framebuffer + size_t(y) * size_t(framepitch), colour, size_t(xdim));
    unlockframe();
}

uint32_t RenderHarness::crc() const {
    std::vector<uint8_t> f = frame();
    // Needs the checksum table that start makes.
    return crc32buffer(f.data(), f.size());
}

bool loadscene(MapData map) {
    // The map is the function's own copy, so fitting does not change the caller's. It comes first
    // because the version is chosen for, and the bytes made from, the fitted map.
    fitwalltextures(map);
    return loadmapbytes(encodemap(map, mapversionfor(map))) == 0;
}

std::string RenderHarness::savebeside(const std::string& name) const {
    // The path starts with the old directory because the current one is the temporary directory.
    std::string path = oldcwd_ + "/" + name + ".png";
    savepng(path);
    return path;
}

std::string RenderHarness::comparegolden(const std::string& path) const {
    std::vector<uint8_t> f = frame();
    // Writing comes before reading, so a newly written picture is also decoded and compared in the
    // same call. A frame over 307200 pixels is not written but is still compared if a picture is
    // stored.
    if (std::getenv("KOVO_WRITE_GOLDEN") && xdim * ydim <= 640 * 480 && !savepng(path)) return "cannot write " + path;
    std::vector<uint8_t> png = readfile(path);
    if (png.empty()) return "";
    std::vector<uint32_t> stored(size_t(xdim) * size_t(ydim));
    if (pngdecode(png.data(), int32_t(png.size()), makepicdest(stored.data(), xdim * 4, xdim, ydim)) != 0)
        return path + " does not decode at " + std::to_string(xdim) + "x" + std::to_string(ydim);
    size_t differences = 0;
    for (size_t i = 0; i < f.size(); i++) {
        const uint8_t* c = basepalette[f[i]];
        // Scales the 6-bit components just as savepng does, and the two must stay the same: 63, 0,
        // 10 becomes 0xFC0028. Alpha is masked out of the comparison.
        uint32_t want = uint32_t(c[0] * 4) << 16 | uint32_t(c[1] * 4) << 8 | uint32_t(c[2] * 4);
        differences += (stored[i] & 0xFFFFFF) != want;
    }
    return differences ? std::to_string(differences) + " pixels differ from " + path : "";
}

bool RenderHarness::savepng(const std::string& path) const {
    std::vector<uint8_t> f = frame();
    uint8_t palette[768];
    // i / 3 is the colour and i % 3 its component. Multiplying by 4 makes 63 into 252.
    for (int32_t i = 0; i < 768; i++) palette[i] = uint8_t(basepalette[i / 3][i % 3] * 4);
    return writepng(path, f.data(), xdim, ydim, xdim, palette);
}

}  // namespace support
