// The window and its video modes: the mode list, mode setting, the locked
// software frame buffer, frame presentation, palette, gamma and caption.
#pragma once
#include <SDL.h>

#include <cstdint>

// The current mode (written only by setdisplaymode): size, bits per pixel
// (8 software, above 8 OpenGL) and full screen (bit 0).
extern int32_t xdim, ydim, bpp, fullscreen;
// The surface of the last successful mode set (null before the first).
extern SDL_Surface* screensurface;

// The locked software frame buffer (null when not locked and in OpenGL
// modes), the lock depth, bytes per line and bytes per frame.
extern uint8_t* framebuffer;
extern int32_t framelockcount;
extern int32_t framepitch;
extern int32_t framebytes;
// Set by every mode set: the next lock recomputes the row offsets.
extern uint8_t modeswitched;
// Set by the engine while it draws into a target of its own: lock, unlock
// and present then leave the surface and framebuffer alone.
extern uint8_t drawingoffscreen;
// Display pages: 1 in software modes, 2 in OpenGL modes.
extern int32_t framebuffercount;

// One entry of the mode list.
struct videomode_t {
    int32_t xdim;
    int32_t ydim;
    uint8_t bpp;
    uint8_t fullscreen;  // 1 full screen, 0 windowed
};
constexpr int kMaxVideoModes = 256;
extern videomode_t videomodes[kMaxVideoModes];
extern int32_t videomodecount;
// Makes the next setdisplaymode apply the mode even when it is the current one.
extern uint8_t forcemodereset;

// The window caption; the last byte is always the terminator.
extern char windowtitle[256];
// 1 while the desktop's gamma ramps are saved and the display gamma is ours.
extern int32_t hardwaregamma;
extern uint16_t savedgammaramps[3][256];

// Fills videomodes once (later calls do nothing until invalidatevideomodes).
void listvideomodes();
// Makes the next listvideomodes list again and the next mode set apply.
void invalidatevideomodes();
// Index of the listed mode chosen for the size (adjusted through the
// pointers), 0x7fffffff for an accepted windowed size not in the list, -1
// when nothing fits.
int32_t findvideomode(int32_t* x, int32_t* y, int32_t c, int32_t fs);
// Sort order of the mode list: full screen, depth, width, height, ascending.
int comparevideomodes(const videomode_t* a, const videomode_t* b);
// Sets a video mode; 0 on success, -1 when it cannot be chosen or set.
int setdisplaymode(int32_t x, int32_t y, int32_t c, int32_t fs, int32_t force);

// The current surface's width, height, depth and full-screen flag (1 or 0).
struct displaymode_t {
    int32_t xdim, ydim, bpp, fullscreen;
};
void getdisplaymode(displaymode_t* mode);

// Counted lock of the software frame buffer.
void lockframe();
void unlockframe();
// Presents the finished frame.
void showframe();
// Sends a palette (red, green, blue and a fourth byte, which is cleared) to
// the 8-bit surface; nothing in OpenGL modes.
void applypalette(uint8_t palette[256][4]);
// Sets the display gamma per channel; 0 on success, -1 when refused.
int applygamma(float r, float g, float b);
// Copies a non-null text into windowtitle and sets the caption from it.
void setwindowtitle(const char* text);

// Window placement. The window system here places windows itself: these
// change nothing and report the window at 0, 0.
void* getwindowhandle();
void movewindowto(int32_t x, int32_t y);
void getwindowposition(int32_t* x, int32_t* y);
void centrewindow(int32_t width, int32_t height);
// The desktop's size as it was when the platform started (0 x 0 unknown).
void getmonitorsize(int32_t* width, int32_t* height);
// Remembers the desktop's size; called by the platform start before any mode set.
void notedesktopsize();

// The SDL calls of this module, so that tests can stand in for SDL.
struct videobackend_t {
    SDL_Rect** (*listmodes)(SDL_PixelFormat* format, Uint32 flags);
    SDL_Surface* (*setvideomode)(int width, int height, int bpp, Uint32 flags);
    int (*glsetattribute)(SDL_GLattr attribute, int value);
    int (*locksurface)(SDL_Surface* surface);
    void (*unlocksurface)(SDL_Surface* surface);
    int (*flip)(SDL_Surface* surface);
    void (*glswapbuffers)();
    int (*setcolors)(SDL_Surface* surface, SDL_Color* colors, int first, int count);
    int (*getgammaramp)(Uint16* r, Uint16* g, Uint16* b);
    int (*setgammaramp)(const Uint16* r, const Uint16* g, const Uint16* b);
    int (*setgamma)(float r, float g, float b);
    void (*setcaption)(const char* title, const char* icon);
    SDL_GrabMode (*grabinput)(SDL_GrabMode mode);
    int (*showcursor)(int toggle);
    // 0 when the display runs no window manager, 1 when it runs one or that
    // is unknown; a row without it counts as 1.
    int (*windowmanager)();
};
// The input grab and the cursor through the installed row (the event pump's
// mouse grab uses them).
SDL_GrabMode videograbinput(SDL_GrabMode mode);
int videoshowcursor(int toggle);
// SDL's own row.
const videobackend_t* sdlvideobackend();
// Installs a row (null for SDL's).
void setvideobackend(const videobackend_t* backend);
// Forgets the mode list, the unusable depths and the current mode.
void resetvideo();
