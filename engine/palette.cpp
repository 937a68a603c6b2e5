// Palettes and lookup tables.
#include "engine/palette.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "engine/drawers.h"
#include "engine/fixedpoint.h"
#include "engine/internal.h"
#include "engine/walls.h"
#include "platform/byteorder.h"
#include "platform/cache.h"
#include "platform/crc.h"
#include "platform/groupfile.h"
#include "platform/osd.h"
#include "platform/video.h"

// Loads the palette and the sine and arctangent data, builds the square-root, reciprocal and
// brightness tables, and prepares the colours the display shows. Colours go from basepalette, or a
// caller's palette, through applybrightness into currentpalette, then through fadepalette into
// fadedpalette, which leaves by the replaceable display hand-over. readtablesfile must succeed
// before either of those two runs, because it fills gammatables. readpalettefile must succeed
// before makepaletteremap does anything; it also builds the index that nearestcolor searches.
uint8_t basepalette[256][3];
uint8_t currentpalette[256][4];
uint8_t fadedpalette[256][4];
int16_t shadecount;
uint8_t* palettemaps[MAXPALETTES];
uint8_t* blendtable;
uint8_t fadecolor[3];
uint8_t fadeamount;
int32_t brightness;
uint8_t gammatables[16][256];
int16_t sinetable[2048];
int16_t arctantable[1280];
uint16_t sqrttable[4096];
int16_t sqrtshifts[4096 + 256];
int32_t reciprocaltable[2048];
uint8_t palettefileloaded;
const char* engineerror = "No error";

namespace {

constexpr int32_t kTablesBytes = 4096 + 1280;
constexpr int32_t kPaletteHeader = 768 + 2;
constexpr int32_t kBlendBytes = 65536;

bool tablesdone = false;

// The fade level as asked (0..64); fadeamount holds at most 63 of it.
int32_t fadelevel = 0;

// Where each remap table and the translucency table came from: the heap,
// or (when the heap failed) the cache under a permanent lock.
bool mapfromcache[MAXPALETTES];
uint8_t maplocks[MAXPALETTES];
bool blendfromcache = false;
uint8_t blendlock = 0;

uint32_t lastpalettecrc = 0;
bool crctableready = false;

// Colour index of nearestcolor: 1000 cells of 8 x 8 x 8 levels (offset so
// that every neighbour offset stays at or above 0), each with a chain of
// the palette colours in it.
constexpr int32_t kCells = 1000;
uint8_t cellmarks[(kCells + 7) / 8];
// Lowest palette index in each cell. Every byte value is a valid colour, so none can mean "empty":
// cellmarks alone tells that, and the head of an unmarked cell may be stale.
uint8_t cellhead[kCells];
int32_t colorcellnext[256];

// Weighted squares 30d², 59d², 11d² for d = -64..64, at index d + 64.
constexpr std::array<std::array<int32_t, 129>, 3> kSquares = [] {
    std::array<std::array<int32_t, 129>, 3> t{};
    constexpr int32_t weights[3] = {30, 59, 11};
    for (int32_t w = 0; w < 3; w++)
        for (int32_t d = -64; d <= 64; d++) t[w][d + 64] = weights[w] * d * d;
    return t;
}();

// The 27 neighbour offsets, own cell (0) moved to the last entry.
constexpr std::array<int32_t, 27> kCellOffsets = [] {
    std::array<int32_t, 27> t{};
    int32_t n = 0;
    for (int32_t o : {-64, 0, 64})
        for (int32_t p : {-8, 0, 8})
            for (int32_t q : {-1, 0, 1}) t[n++] = o + p + q;
    // Entry 13 is the zero offset. nearestcolor walks from entry 26 down, so the swap makes it
    // search the colour's own cell first, which tightens its bound early.
    int32_t swap = t[13];
    t[13] = t[26];
    t[26] = swap;
    return t;
}();

// Indexed by the low three bits of a component. A colour outside the 27 searched cells differs in
// some component by at least 8 plus this value: at low bits 4, the nearest outside level is 12
// away.
constexpr int32_t kCellBias[8] = {0, 1, 2, 3, 4, 3, 2, 1};

// The 73 is 64 + 8 + 1, one step back in each component, so black sits in cell 73 and its lowest
// neighbour in cell 0. The highest cell is 584, its highest neighbour 657.
int32_t colorcell(int32_t r, int32_t g, int32_t b) { return (r >> 3) * 64 + (g >> 3) * 8 + (b >> 3) + 73; }
bool cellmarked(int32_t c) { return (cellmarks[c >> 3] >> (c & 7)) & 1; }

// Components must be 0..63 on both sides, which keeps each difference inside the 129 entries of a
// kSquares row.
int32_t colordistance(int32_t i, int32_t r, int32_t g, int32_t b) {
    return kSquares[0][r - basepalette[i][0] + 64] + kSquares[1][g - basepalette[i][1] + 64] +
           kSquares[2][b - basepalette[i][2] + 64];
}




// The integer square root of the table maker: about 2 * sqrt(x).
uint32_t tablesquareroot(uint32_t x) {
    // Finds one root bit per round: r holds the trial value and s half the current bit. The result
    // is twice the whole root, with bit 0 possibly set as a leftover that makesqrttables masks
    // off.
    uint32_t r = 1u << 30, s = 1u << 29;
    do {
        if (x >= r) {
            x -= r;
            r += 4 * s;
        }
        r = (r - s) >> 1;
        s >>= 2;
    } while (s != 0);
    if (x >= r) r += 1;
    return r;
}

// Number of powers of four (1, 4, 16, ...) not above k.
int32_t powersoffour(int32_t k) {
    int32_t a = 0;
    for (int32_t p = 1; p <= k; p *= 4) a++;
    return a;
}

void makesqrttables() {
    // Entry i is about 1024 * sqrt(i + 0.5). The largest input stays below 2^30, so the doubled
    // root fits 16 bits.
    for (int32_t i = 0; i < 4096; i++) sqrttable[i] = uint16_t(tablesquareroot(uint32_t(4 * i + 2) * 65536u) & ~1u);
    for (int32_t k = 0; k < 4096; k++) {
        int32_t a = powersoffour(k);
        // Low byte: the right shift that brings n below 4096. High byte: the right shift that
        // scales the table's root back. The second part of the table, for n from 2^24 up, is
        // indexed by n >> 24 and packed the same way.
        sqrtshifts[k] = int16_t(((10 - a) << 8) | (2 * a));
    }
    for (int32_t k = 0; k < 256; k++) {
        int32_t a = powersoffour(k);
        sqrtshifts[4096 + k] = int16_t(((4 - a) << 8) | (12 + 2 * a));
    }
}

void makereciprocaltable() {
    // Entry 0 is 2^30, the largest, so each entry fits a signed 32-bit value.
    for (int32_t i = 0; i < 2048; i++) reciprocaltable[i] = int32_t((int64_t(1) << 41) / (i + 2048));
}

void makegammatables() {
    for (int32_t i = 0; i < 16; i++) {
        double e = 8.0 / double(i + 8);
        // Scales the curve so that 255 maps to about 255 whatever the exponent. In row 8 the
        // exponent is 0.5, and 64 becomes 127.
        double k = 255.0 / std::pow(255.0, e);
        for (int32_t j = 0; j < 256; j++) gammatables[i][j] = uint8_t(k * std::pow(double(j), e));
    }
}

// A table of the heap, or of the cache under a permanent lock when the heap fails.
void alloctable(uint8_t** owner, int32_t bytes, uint8_t* lock, bool* fromcache) {
    *owner = static_cast<uint8_t*>(std::malloc(size_t(bytes)));
    *fromcache = false;
    if (*owner) return;
    *lock = 255;
    ALLOCACHE(reinterpret_cast<void**>(owner), bytes, lock);
    *fromcache = true;
}

void freetable(uint8_t** owner, bool* fromcache) {
    // Clearing the pointer below makes a second call do nothing, and lets alloctable's owner be
    // filled again.
    if (!*owner) return;
    if (*fromcache)
        evictcacheentry(*owner);
    else
        std::free(*owner);
    *owner = nullptr;
    *fromcache = false;
}

// Default hand-over: the platform's display gamma and palette output, and
// the GL renderer's texture invalidation.
int programgamma() { return hardwaregamma; }

void sendfadedpalette() { applypalette(fadedpalette); }
void invalidatetextures() { polyrenderer.invalidatetextures(); }

constexpr palettedisplay kDefaultDisplay = {applygamma, sendfadedpalette, programgamma, invalidatetextures};
palettedisplay display = kDefaultDisplay;

}  // namespace

// The struct is copied, so the caller's need not outlive the call.
void setpalettedisplay(const palettedisplay* ops) { display = ops ? *ops : kDefaultDisplay; }

int32_t readtablesfile() {
    if (tablesdone) return 0;
    // These two need no file, so they are filled even when "tables.dat" can't be read.
    makesqrttables();
    makereciprocaltable();

    int32_t handle = grpopen("tables.dat", 0);
    if (handle < 0) {
        engineerror = "Failed to load TABLES.DAT!";
        logprintf("ERROR: %s\n", engineerror);
        return 1;
    }
    uint8_t bytes[kTablesBytes];
    int32_t got = grpread(handle, bytes, kTablesBytes);
    grpclose(handle);
    if (got != kTablesBytes) {
        engineerror = "TABLES.DAT is too short!";
        logprintf("ERROR: %s\n", engineerror);
        return 1;
    }
    for (int32_t i = 0; i < 2048; i++) sinetable[i] = getle16(bytes + 2 * i);
    for (int32_t k = 0; k < 640; k++) {
        arctantable[k] = getle16(bytes + 4096 + 2 * k);
        // The file holds only the first half; the second is its mirror with the sign turned, so
        // entry 1279 is minus entry 0.
        arctantable[1279 - k] = int16_t(-arctantable[k]);
    }
    makegammatables();
    // Set last, so a failed call can be tried again.
    tablesdone = true;
    return 0;
}

void readpalettefile() {
    int32_t handle = grpopen("palette.dat", 0);
    if (handle < 0) return;

    uint8_t header[kPaletteHeader];
    if (grpread(handle, header, kPaletteHeader) != kPaletteHeader) {
        grpclose(handle);
        logprintf("readpalettefile(): palette.dat is too short\n");
        return;
    }
    int32_t shades = getleu16(header + 768);
    if (shades < 1 || shades > MAXSHADES) {
        grpclose(handle);
        logprintf("readpalettefile(): shade count %d outside 1..%d in palette.dat\n", shades, MAXSHADES);
        return;
    }
    for (int32_t i = 0; i < 768; i++) {
        // Larger values would overflow a byte when multiplied by 4 and run past the kSquares rows
        // in colordistance.
        if (header[i] > 63) {
            grpclose(handle);
            logprintf("readpalettefile(): colour component above 63 in palette.dat\n");
            return;
        }
    }
    // The file goes on with the shade rows, then the translucency table: 32 shades give 8192 +
    // 65536 bytes. Everything is read and checked before the old tables are freed, so a refused
    // file leaves an earlier palette in place.
    int32_t mapbytes = 256 * shades;
    std::vector<uint8_t> tables(size_t(mapbytes + kBlendBytes));
    int32_t got = grpread(handle, tables.data(), int32_t(tables.size()));
    grpclose(handle);
    if (got != int32_t(tables.size())) {
        logprintf("readpalettefile(): palette.dat is too short\n");
        return;
    }

    // A second read replaces everything the first one made.
    freepalettetables();
    std::memcpy(basepalette, header, 768);
    shadecount = int16_t(shades);
    alloctable(&palettemaps[0], mapbytes, &maplocks[0], &mapfromcache[0]);
    alloctable(&blendtable, kBlendBytes, &blendlock, &blendfromcache);

    drawerpalette = palettemaps[0];
    drawerblendtable = blendtable;
    drawpal = 0;

    std::memcpy(palettemaps[0], tables.data(), size_t(mapbytes));
    std::memcpy(blendtable, tables.data() + mapbytes, kBlendBytes);
    makecolorindex();
    palettefileloaded = 1;
}

void makecolorindex() {
    std::memset(cellmarks, 0, sizeof(cellmarks));
    // Going down and inserting at the head leaves each chain in ascending order, ended by -1.
    for (int32_t i = 255; i >= 0; i--) {
        int32_t c = colorcell(basepalette[i][0] & 63, basepalette[i][1] & 63, basepalette[i][2] & 63);
        colorcellnext[i] = cellmarked(c) ? cellhead[c] : -1;
        cellhead[c] = uint8_t(i);
        cellmarks[c >> 3] |= uint8_t(1 << (c & 7));
    }
}

int32_t nearestcolor(int32_t r, int32_t g, int32_t b) {
    r = clampint(r, 0, 63);
    g = clampint(g, 0, 63);
    b = clampint(b, 0, 63);
    // The bound is the least distance a colour outside the searched cells can have, so a match
    // within it is truly nearest. Blue always sets it: its term is at most 11 * 144 = 1584, while
    // red's is at least 30 * 64 = 1920.
    int32_t bound = 30 * (8 + kCellBias[r & 7]) * (8 + kCellBias[r & 7]);
    int32_t gb = 59 * (8 + kCellBias[g & 7]) * (8 + kCellBias[g & 7]);
    int32_t bb = 11 * (8 + kCellBias[b & 7]) * (8 + kCellBias[b & 7]);
    if (gb < bound) bound = gb;
    if (bb < bound) bound = bb;
    // Lets a colour exactly at the bound pass the strict comparison below.
    bound += 1;

    int32_t best = -1;
    int32_t cell = colorcell(r, g, b);
    for (int32_t e = 26; e >= 0; e--) {
        // Past level 7 an offset carries into an unrelated cell; that does no harm, since its
        // colours are judged by real distance.
        int32_t c = cell + kCellOffsets[e];
        if (!cellmarked(c)) continue;
        for (int32_t i = cellhead[c]; i >= 0; i = colorcellnext[i]) {
            int32_t d = colordistance(i, r, g, b);
            if (d < bound) {
                bound = d;
                best = i;
            }
        }
    }
    if (best >= 0) return best;

    // Nothing lay within the bound, so the whole palette is compared. Here the highest index wins
    // a tie, while within a cell the lowest does.
    int32_t bestdistance = INT32_MAX;
    for (int32_t i = 255; i >= 0; i--) {
        int32_t d = colordistance(i, r, g, b);
        if (d < bestdistance) {
            bestdistance = d;
            best = i;
        }
    }
    return best;
}

void makepaletteremap(int32_t p, const uint8_t* remap) {
    // Table 0 is the source for each remap, so changing it with p = 0 also changes the tables made
    // afterwards.
    if (!palettefileloaded || p < 0 || p >= MAXPALETTES || !remap || !palettemaps[0]) return;
    if (!palettemaps[p]) alloctable(&palettemaps[p], 256 * shadecount, &maplocks[p], &mapfromcache[p]);
    // Row by row through a copy, so that remapping table 0 onto itself reads the old row.
    for (int32_t s = 0; s < shadecount; s++) {
        uint8_t row[256];
        const uint8_t* source = palettemaps[0] + s * 256;
        for (int32_t i = 0; i < 256; i++) row[i] = source[remap[i]];
        std::memcpy(palettemaps[p] + s * 256, row, 256);
    }
    polyrenderer.clearpalettefog(p);
}

void fadepalette(int32_t r, int32_t g, int32_t b, int32_t level) {
    // Level 64 is the target itself; beyond it the blend would overshoot and wrap.
    level = clampint(level, 0, 64);
    fadelevel = level;
    fadecolor[0] = uint8_t(clampint(r, 0, 63) * 4);
    fadecolor[1] = uint8_t(clampint(g, 0, 63) * 4);
    fadecolor[2] = uint8_t(clampint(b, 0, 63) * 4);
    // Level 64 would give 256 and wrap to 0 in a byte, hence the cap at 63.
    fadeamount = uint8_t((level < 63 ? level : 63) * 4);

    const uint8_t* curve = gammatables[clampint(brightness, 0, 15)];
    bool softwaregamma = !display.programgamma();
    for (int32_t i = 0; i < 256; i++) {
        for (int32_t c = 0; c < 3; c++) {
            int32_t v = currentpalette[i][c];
            if (softwaregamma) v = curve[v];
            // Blends from currentpalette, so repeated fades don't add up. With v = 200, target 0
            // and level 32: 200 + (-6400 >> 6) = 100.
            fadedpalette[i][c] = uint8_t(v + (((fadecolor[c] - v) * level) >> 6));
        }
        fadedpalette[i][3] = 0;
    }
    display.sendpalette();
}

// Uses fadelevel because fadeamount can't tell level 64 from 63.
void refreshpalettefade() { fadepalette(fadecolor[0] >> 2, fadecolor[1] >> 2, fadecolor[2] >> 2, fadelevel); }

void applybrightness(int32_t level, const uint8_t* palette, int32_t flags) {
    if (!(flags & 4)) brightness = clampint(level, 0, 15);
    if (!palette) palette = &basepalette[0][0];

    float gamma = 1.0f + float(brightness) / 10.0f;
    // When the display took the gamma, row 0 leaves the colours unchanged, so brightness isn't
    // applied twice.
    int32_t row = display.setgamma(gamma, gamma, gamma) == 0 ? 0 : brightness;

    for (int32_t i = 0; i < 256; i++) {
        for (int32_t c = 0; c < 3; c++) {
            currentpalette[i][c] = uint8_t(palette[i * 3 + c] * 4);
            fadedpalette[i][c] = gammatables[row][currentpalette[i][c]];
        }
        currentpalette[i][3] = 0;
        fadedpalette[i][3] = 0;
    }
    if (!(flags & 1)) display.sendpalette();

    if (rendermode == 3) {
        if (!crctableready) {
            crc32maketable();
            crctableready = true;
        }
        uint32_t crc = crc32buffer(fadedpalette, sizeof(fadedpalette));
        if (!(flags & 2) && crc != lastpalettecrc) display.invalidatetextures();
        // Stored even when flag 2 held back the invalidation, so a later call with the same
        // colours won't trigger it either.
        lastpalettecrc = crc;
    }

    // The palette just built has no fade in it, so refreshpalettefade must not bring the old one
    // back.
    fadecolor[0] = fadecolor[1] = fadecolor[2] = 0;
    fadeamount = 0;
    fadelevel = 0;
}

int32_t tablesqrt(uint32_t n) {
    // For n = 10000 the index is 2 and the entry holds shifts 2 and 9: m = 2500, sqrttable[2500] =
    // 51204, and 51204 >> 9 = 100.
    int32_t e = n < (1u << 24) ? sqrtshifts[n >> 12] : sqrtshifts[4096 + (n >> 24)];
    uint32_t m = n >> (e & 0xFF);
    return sqrttable[m] >> (e >> 8);
}

int32_t fastreciprocal(int32_t n) {
    int32_t a = std::bit_cast<int32_t>(float(n));
    // Adding one to the exponent field and keeping five bits turns the bias of 127 into 0, leaving
    // the power of two of n. For n = 3 the shift is 1 and the table index 1024: 715827882 >> 1 =
    // 357913941.
    int32_t shift = int32_t(((uint32_t(a) + 0x800000u) >> 23) & 31);
    // The sign mask inverts the bits for negative n, so -3 gives -357913942, one below the exact
    // negation. Zero causes no division and gives 2^29.
    return (a >> 31) ^ (reciprocaltable[(a >> 12) & 0x7FF] >> shift);
}

void freepalettetables() {
    for (int32_t p = 0; p < MAXPALETTES; p++) freetable(&palettemaps[p], &mapfromcache[p]);
    freetable(&blendtable, &blendfromcache);
    // The drawers share these tables' memory, so their pointers must go with them.
    drawerpalette = nullptr;
    drawerblendtable = nullptr;
    palettefileloaded = 0;
}

void resetpalettes() {
    freepalettetables();
    tablesdone = false;
    lastpalettecrc = 0;
    fadelevel = 0;
}
