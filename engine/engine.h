// The engine's lifetime and graphics mode, the view window and its aspect,
// and the presentation of each frame with the permanent screen-tile queue.
#pragma once
#include <cstddef>
#include <cstdint>

// Largest render target: columns and rows.
constexpr int32_t MAXXDIM = 2560;
constexpr int32_t MAXYDIM = 1600;

// The engine's video mode: size, pixel aspect (16.16), wider or taller than 4:3.
extern int32_t screenwidth, screenheight;
extern int32_t pixelratio;
extern uint8_t screenwide, screentall;
// Byte offset of each row of the render target.
extern int32_t rowoffsets[MAXYDIM + 1];
// Size in pixels of the render target: the screen, or a tile drawn into.
// Every drawing routine clips to it.
extern int32_t targetwidth, targetheight;
// 0 classic software renderer, 1 and 2 software polygon modes, 3 OpenGL.
extern int32_t rendermode;
// 200 while the engine's 3D graphics mode is set.
extern int32_t graphicsmodestate;

// The 3D view window (inclusive), its 20.12 bounds, sizes and aspect terms.
extern int32_t viewleft, viewtop, viewright, viewbottom;
extern int32_t viewleft12, viewtop12, viewright12, viewbottom12;
extern int32_t viewwidth, viewheight, halfviewwidth;
extern int32_t viewwidthrecip;
extern int32_t viewrange, viewrangerecip;
extern int32_t yxratio, xyratio;
extern int32_t viewscale, pixelscale, viewheightscale;
// Set while the player view uses the aspect of modern wide screens.
extern int32_t modernaspect;
// Per screen column: first drawable row and the row below the last one.
extern int16_t columntop[MAXXDIM], columnbottom[MAXXDIM];
// Per-row plane tables (4 x screenheight entries each) and the horizon row index.
extern int32_t* planerowrecip;
extern int32_t* planerowscale;
extern int32_t planerowcentre;
// Further view tables, made by the world view.
extern int16_t columnangles[MAXXDIM];
extern int32_t depthreciprocals[65536];
// Entry i = 0xFFFFFF / i.
extern int32_t lowreciprocals[1024];
// The camera's position (the overhead map also passes texture origins here).
extern int32_t viewposx, viewposy;

// Settings of the classic renderer the game sets: the distance-shading
// rates of walls and planes and of skies; draw sprites with cstat bit 15;
// record the seen sectors and walls for the overhead map.
extern int32_t distanceshade, skydistanceshade;
extern int32_t showhidden, automaprecording;
// Threads that draw the pixels of a classic world view once its scan has
// decided what is visible, each over its own rows (1: the calling thread
// draws as it scans). The frame is the same for every count. 0, the
// default, takes the machine's processors, at most 8.
extern int32_t renderthreads;
// Sky settings the game sets for each level: column mode (0 linear in the
// screen column, 1 by the column's angle, 2 that and curved as a cylinder),
// vertical offset in texels, vertical scale (16.16), the tile offset of
// each sky piece and log2 of the pieces per turn.
extern uint8_t skymode;
extern int32_t skyyoffset;
extern int32_t skyyscale;
extern int16_t skytileoffsets[256];
extern int32_t skytilebits;

// The screen point the polygon renderer picks at: state, kind picked, column and row.
extern int32_t pickingstate, pickedkind, pickcolumn, pickrow;

// Frames presented, milliseconds at the last one, and 1 until the next
// world view starts.
extern int32_t framecount;
extern uint32_t frametimer;
extern int32_t beforeworldview;

// One entry of the permanent screen-tile queue.
struct queuedscreentile {
    int32_t x, y;     // 16.16 screen position
    int32_t zoom;     // 16.16
    int16_t angle;
    int16_t picnum;
    int8_t shade;
    uint8_t pal;
    uint8_t flags;
    uint8_t pagesleft;  // low 7 bits: frames still to draw; bit 7: queued before the world view
    int32_t clipx1, clipy1, clipx2, clipy2;
    int32_t hudmodelid;
};
static_assert(sizeof(queuedscreentile) == 40);
static_assert(offsetof(queuedscreentile, angle) == 12 && offsetof(queuedscreentile, shade) == 16);
static_assert(offsetof(queuedscreentile, clipx1) == 20 && offsetof(queuedscreentile, hudmodelid) == 36);
constexpr int32_t SCREENTILEQUEUESIZE = 512;
extern queuedscreentile screentilequeue[SCREENTILEQUEUESIZE];
extern int32_t screentilequeuehead, screentilequeuetail;

// Starts the platform, lists the video modes and makes the CRC table, once;
// later calls return 0. A failed platform start ends the program.
int prestartengine();
// Starts the engine: 0, the result of prestartengine, or 1 when "tables.dat"
// is missing or short.
int startengine();
// Stops the engine: GL resources, the platform, the tile and palette memory.
void stopengine();
// Frees the engine's tables and memory without stopping the platform and
// forgets the first start, as at process start; for tests that run many
// cases in one process.
void resetengine();
// Sets the engine's graphics mode over a video mode; 0, or -1 when the video
// mode cannot be set (the engine's mode is then unchanged).
int setgraphicsmode(int32_t fullscreen, int32_t width, int32_t height, int32_t bpp, int32_t force);
// Selects a rendering mode within what the video mode allows; returns 0.
int selectrendermode(int32_t mode);
// The rendering mode in force.
int32_t currentrendermode();
// Sets the 3D view window (inclusive bounds within the screen) and the
// default aspect; a window narrower or lower than one pixel is refused.
void setviewwindow(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Sets the field-of-view factor and the vertical stretch (16.16, non-zero).
void setviewaspect(int32_t range, int32_t yx);
// The aspect of the current mode (or of modern wide screens with modernaspect).
void setdefaultaspect();
// Replays the queued screen tiles, draws the console, flips, runs the tic
// handler and ages the cache.
void presentframe();
// Empties the screen-tile queue.
void clearscreentilequeue();
// Mouse motion since the last read and the button bits while the mouse is
// grabbed, active and focused; all 0 otherwise.
void readmouse(int32_t* dx, int32_t* dy, int32_t* buttons);

// --- What the engine asks of the layers above it ---

// The polygon renderer: what draws in render modes 1 to 3 and owns the GL
// textures, models and definitions. The engine reaches it only through the
// row installed here; the default row draws nothing, has no textures or
// models, and defines no voxel slot beyond slot 0.
struct polyrenderer_t {
    // The view after the sector scan, a masked wall, a sorted sprite.
    void (*drawview)() = nullptr;
    void (*drawmaskwall)(int32_t index) = nullptr;
    void (*drawsprite)(int32_t index) = nullptr;
    // Replacement textures on (1) or off; turned off around each handed-over sprite.
    void (*sethightile)(int32_t on) = nullptr;
    // A screen tile and a filled polygon in the polygon modes.
    void (*drawscreentile)(int32_t x, int32_t y, int32_t zoom, int32_t angle, int32_t tile, int32_t shade, int32_t pal,
                           int32_t flags, int32_t cx1, int32_t cy1, int32_t cx2, int32_t cy2, int32_t hudid) = nullptr;
    void (*fillpolygon)(int32_t count) = nullptr;
    // Text at pixel x, y in a palette colour (background -1 for none), in the
    // 8x8 font (font 0) or the small one: 0 when it drew, -1 when it cannot.
    int32_t (*printtext)(int32_t x, int32_t y, int16_t colour, int16_t backcolour, const char* text, int32_t font) = nullptr;
    // 2 when the renderer's fog is linear.
    int32_t (*fogmode)() = nullptr;
    // 1 when screen drawing must set the 2D projection (the renderer's 3D
    // frames unset it); the projection counts as set from then on.
    int32_t (*take2dprojection)() = nullptr;
    // The renderer's console commands and variables.
    void (*registercvars)(int32_t flags) = nullptr;
    // GL state after a mode set, and its reset.
    void (*initgl)() = nullptr;
    void (*resetgl)() = nullptr;
    // At engine start: the replacement-texture registry, the model tables
    // and the texture-cache index. At engine stop: the textures, the cache
    // index, the GL state, the registry and the models.
    void (*start)() = nullptr;
    void (*stop)() = nullptr;
    // Every texture to be made again (the palette changed).
    void (*invalidatetextures)() = nullptr;
    // The textures of a tile in a palette and kind (0 normal, 1 the other
    // kind) to be made again.
    void (*marktexture)(int32_t tile, int32_t pal, int32_t kind) = nullptr;
    // 1 when the tile's texture in that palette has no see-through texels,
    // so it can be drawn in any order.
    int32_t (*opaquetexture)(int32_t tile, int32_t pal) = nullptr;
    // A palette's fog colour back to black.
    void (*clearpalettefog)(int32_t pal) = nullptr;
    // The voxel slot the definitions scripts load into next, and the GL
    // model of a voxel file just loaded into a slot (replacing the old one).
    int32_t (*nextvoxelslot)() = nullptr;
    void (*loadvoxelmodel)(int32_t slot, const char* filename) = nullptr;
};
// Installs a row; its null entries, or a null row, take the default row's.
void installpolyrenderer(const polyrenderer_t* row);

// Installs the engine's entries into the platform's tables: the console's
// drawing, the frame's fade, pitch and view clearing, the palette after a
// mode set, the render-mode and screenshot-format commands. The engine's
// start and its graphics-mode set call it.
void installenginehooks();

// The game's tic handler, called from the engine's long loops so that input
// keeps flowing; cheap when no tic is due. Null installs the default, which
// does nothing.
void installtichandler(void (*handler)());
