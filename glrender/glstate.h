// The GL renderer's settings and the GL state that outlives a frame: its
// console commands and variables, the fixed state set after a mode set, the
// reset of GL-side objects, texture filters and texture invalidation.
#pragma once
#include <GL/gl.h>
#include <cstdint>

// Renderer settings (the "bool" ones hold 0 or 1).
extern int32_t usemodels;             // draw tiles that have a model as models
extern int32_t usehightile;           // use replacement textures
extern int32_t glusetexcompr;         // compress textures on upload
extern int32_t gltexcomprquality;     // 0 fast, 1 slow, 2 very slow
extern int32_t glredbluemode;         // red-blue glasses mode
extern int32_t gltexturemodeindex;    // row of glfiltermodes
extern int32_t texanisotropy;         // 0 or above the card's maximum: the maximum
extern int32_t gltexturemaxsize;      // log2 of the largest texture side; 0 or below: the card's
extern int32_t gltexturemiplevel;     // mipmap levels dropped
extern int32_t usegoodalpha;          // better-looking alpha in the polygon drawer
extern int32_t glpolygonmode;         // 1 lines, 2 points, else filled
extern int32_t glusetexcache;         // compressed texture cache
extern int32_t glmultisample;         // antialiasing samples, 0 off; a failed mode set writes 0
extern int32_t glnvmultisamplehint;   // vendor multisample filter hint
extern int32_t polyrendtexverbosity;  // texture messages: 0 none, 1 errors, 2 all

// The texture filters a setting of gltexturemodeindex selects.
struct glfiltermode {
    const char* name;
    GLint minfilter;
    GLint magfilter;
};
constexpr int32_t kGLFilterModes = 6;
extern const glfiltermode glfiltermodes[kGLFilterModes];

// The font texture of the GL text (0 none), and the view's left edge
// (-1 makes the next 3D frame set its viewport and projection again).
extern GLuint polyfonttexture;
extern float polyviewleft;
// The camera's turn constants of the 3D view.
extern float polycos, polysin, polycosrange, polysinrange;

// The largest texture side as a shift for a card whose own limit is
// cardlog2: the setting when it is above 0, else the card's, kept in 1..15.
int32_t gltexturemaxsizeshift(int32_t cardlog2);

// Registers the renderer's console commands (flags unused).
void polyregistercvars(int32_t flags);
// Sets the fixed GL state after a mode set.
void polyinitgl();
// Resets GL-side objects around a GL context change: the first call only sets
// the neutral camera; later ones free every texture and model texture.
void polyresetgl();
// Applies the filter mode and anisotropy to every texture.
void polyapplytexfilter();
// Marks every texture to be made again and deletes the model skin textures.
void pthinvalidateall();
// Marks the textures of one tile and palette (flags bit 2: the clamped ones)
// to be made again.
void polyinvalidatetile(int32_t tile, int32_t palette, int32_t flags);

// Forgets the first-reset state and puts every setting back to its default
// (tests).
void polyresetsettings();
