// The pixel drawers (columns, plane rows, sloped columns, tile spans, voxel
// slabs) over a shared drawer state, and the screen-tile and polygon
// rasterisers built on them.
#pragma once
#include <cstdint>

// Points of the polygon fill (the points and their loops: internal.h).
constexpr int32_t MAXPOLYPOINTS = 4096;

// Corners of the screen tile being drawn, clipped (internal.h).
constexpr int32_t MAXQUADPOINTS = 36;

// Column drawers, count + 1 pixels downwards (none when count < 0):
// colour = shaderow[texture[v >> drawershift]], v += step. The masked one
// skips texel 255; the translucent one also blends with the destination.
void columnpixels(uint8_t* dest, int32_t count, const uint8_t* texture, uint32_t v, uint32_t step,
                  const uint8_t* shaderow);
void maskedcolumnpixels(uint8_t* dest, int32_t count, const uint8_t* texture, uint32_t v, uint32_t step,
                        const uint8_t* shaderow);
void translucentcolumnpixels(uint8_t* dest, int32_t count, const uint8_t* texture, uint32_t v, uint32_t step,
                             const uint8_t* shaderow);

// One column of a batch: view rows top .. bottom - 1, dest at row top, the
// texture column, its remap row, v at row top and its step per row.
struct columnrun {
    uint8_t* dest;
    int32_t top, bottom;
    const uint8_t* texture;
    const uint8_t* shaderow;
    uint32_t v, step;
};
enum class columnkind : uint8_t { opaque, masked, translucent };
// Draws a batch of runs in distinct columns as columnpixels and its masked
// and translucent forms would, texel v >> drawershift; with wrapheight > 0
// a texel row at or past it wraps back by wrapheight (a v range of the next
// power of two above a tile's height). The rows are taken a band at a time
// across every run, so that a step down the frame stays within a few cache
// lines whatever the pitch.
void drawcolumnruns(columnrun* runs, int32_t count, columnkind kind, uint32_t wrapheight);
// Runs a batch holds at most.
constexpr int32_t MAXCOLUMNRUNS = 64;

// Plane rows over a power-of-two texture (drawertexture, drawerushift,
// drawershift). rowpixels: count + 1 pixels from dest leftwards, remap row
// drawerpalette + shadeoffset, u -= drawerustep, v -= drawervstep.
// maskedrowpixels and translucentrowpixels: count >> 16 pixels from dest
// rightwards, remap row rowshaderow, u += rowustep, v += rowvstep, texel 255 skipped.
void rowpixels(uint8_t* dest, int32_t count, uint32_t u, uint32_t v, int32_t shadeoffset);
void maskedrowpixels(uint8_t* dest, int32_t count, uint32_t u, uint32_t v);
void translucentrowpixels(uint8_t* dest, int32_t count, uint32_t u, uint32_t v);

// Sloped plane column: count pixels from dest, stepping drawerslopepitch.
// Per pixel r = fastreciprocal(z >> 6), u = r * ustep + ubase, v = r * vstep
// + vbase, colour = shaderows[i][texel(u, v)], z += zstep >> 3; shaderows
// moves one entry per pixel in the direction of the pitch.
void slopecolumnpixels(uint8_t* dest, int32_t count, const uint8_t* const* shaderows, int32_t z, int32_t zstep,
                       int32_t ustep, int32_t vstep, uint32_t ubase, uint32_t vbase);

// One sloped column of a batch: count pixels from dest (view row row), as
// slopecolumnpixels draws them with zstep already divided by 8.
struct sloperun {
    uint8_t* dest;
    int32_t row, count;
    const uint8_t* const* shaderows;
    int32_t z, zinc, ustep, vstep;
    uint32_t ubase, vbase;
};
// Draws a batch of sloped runs in distinct columns a band of rows at a time
// (see drawcolumnruns).
void drawsloperuns(sloperun* runs, int32_t count);

// Set at start when the processor has AVX2: plane rows and sloped batches
// then use vector registers. Cleared, they use their baseline loops, which
// draw the same pixels (set it only where it was set at start).
extern bool vectordrawers;

// Deferred drawing of a world view: between begindeferreddrawing and
// finishdeferreddrawing, the batches of columns and sloped runs and the
// plane rows are recorded, then drawn by renderthreads threads, each over
// its own bands of rows and taking the records in their order, so every
// pixel sees the same writes in the same order as when drawn at once.
// What a record points at must stay until the drawing is done: tiles are
// fetched through fetchframetile, and tables the drawers read through
// pointers come from frametable. Without begindeferreddrawing (or with one
// thread) everything is drawn at once.
void begindeferreddrawing();
// The threads renderthreads stands for.
int32_t drawingthreadcount();
// The threads that draw a view of the current view window: fewer for a
// small view, one below about 200000 pixels.
int32_t viewdrawingthreads();
void finishdeferreddrawing();
// Ends the world pass of a view with its records held back, to be drawn
// with those of the masked pass that follows (one meeting of the threads
// instead of two). Whatever comes first draws them: a pass over another
// view origin, drawheldback (the platform calls it before the frame is
// locked, presented or dropped and before the cache places or releases a
// block), or a change of render target. A frame whose memory may move
// while unlocked is drawn at once.
void holddeferreddrawing();
// The next frame lock is the masked pass's own: it leaves the held records
// to that pass.
void joinhelddrawing();
// Draws the records held back (nothing during a pass).
void drawheldback();
// Forgets the records held back, for when the memory they point at goes.
void discardheldback();
// Draws what is recorded so far (nothing when the drawing is not deferred).
void drawdeferred();
// Fetches a tile into the cache once the recorded drawing is done, as a
// fetch may evict a tile the records point at.
void fetchframetile(int32_t tile);
// A table of count remap-row pointers that stays until the deferred drawing is done.
const uint8_t** frametable(int32_t count);

// Tile spans, count - 1 pixels downwards (none when count <= 1): colour =
// drawershaderow[texture[(a >> 16) * drawershift + (b >> 16)]], a +=
// drawerustep, b += drawervstep. Masked skips texel 255; translucent blends.
void spanpixels(uint8_t* dest, int32_t count, const uint8_t* texture, uint32_t a, uint32_t b);
void maskedspanpixels(uint8_t* dest, int32_t count, const uint8_t* texture, uint32_t a, uint32_t b);
void translucentspanpixels(uint8_t* dest, int32_t count, const uint8_t* texture, uint32_t a, uint32_t b);

// Voxel slab: width pixels by height rows; row colour drawershaderow[data[a >> 16]], a += step per row.
void drawslab(uint8_t* dest, int32_t width, int32_t height, const uint8_t* data, uint32_t a, int32_t step);
// Reversed copy of 4 * count pixels: dest[-1 - i] = source[a >> 16], a -= step.
void reversecopypixels(uint8_t* dest, const uint8_t* source, int32_t count, uint32_t a, int32_t step);

// Set-ups of the drawers: what stays constant over many calls.
void setupspanpixels(int32_t vstep, const uint8_t* shaderow, int32_t ustep, int32_t stride);
void setupcolumnpixels(int32_t shift);
void setuprowpixels(int32_t ushift, int32_t vshift);
// Packed log2 sizes: width in the low byte, height in the byte above.
void setupslopecolumnpixels(int32_t log2sizes, const uint8_t* texture, int32_t pitch);
void setuprowsteps();                     // drawerustep/drawervstep from rowustep/rowvstep
void setupplanepalette(const uint8_t* remap);  // drawerpalette
void setupplanetexture(int32_t ushift, int32_t vshift);  // log2 sizes, drawertexture = planetexture
void setupblendreverse();                 // drawerblendreverse = 1
void setupblendforward();                 // drawerblendreverse = 0
void setupblendtable(const uint8_t* table);
void setupdrawerpitch(int32_t pitch);
void setupnothing();

// Draws a tile rotated and scaled on the render target. x, y, zoom 16.16,
// angle 2048 per turn, clip rectangle inclusive in pixels; hudid goes to the
// polygon renderer only. Flags: SCREENTILE_* of screen.h.
void rasterscreentile(int32_t x, int32_t y, int32_t zoom, int32_t angle, int32_t tile, int32_t shade, int32_t pal,
                      int32_t flags, int32_t cx1, int32_t cy1, int32_t cx2, int32_t cy2, int32_t hudid);
// Clips the four corners in quadpointx/y against [xmin, xmax] then
// [ymin, ymax]; the corner count, 0 when fewer than 3 remain.
int32_t clipquad(int64_t xmin, int64_t ymin, int64_t xmax, int64_t ymax);
// Fills the polygon of count points with the plane texture (planetexture,
// drawerushift, drawershift: the texture must hold 2^(ushift + shift)
// texels) and fillmode; viewposx and viewposy hold the u and v origins and
// are left advanced past the last row.
void fillscreenpolygon(int32_t count);
