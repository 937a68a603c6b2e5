// The definitions-script loader: replacement textures, skyboxes, tints,
// models, voxels and tiles made from pictures, read from ".def" files.
#pragma once
#include <cstdint>

struct deftokenizer;

// The voxel slot the definitions scripts load into next (at most 4096).
extern int32_t nextvoxelslot;
// The model the model statements act on (-1 none), the skin numbers of the
// frames and skins being defined, whether frames came since the last skin,
// and the voxel slot the voxel statements act on (-1 none).
extern int32_t defcurrentmodel;
extern int32_t defcurrentskin;
extern int32_t deflastskin;
extern int32_t defframesince;
extern int32_t defcurrentvoxel;

// One keyword of a statement table and its token number.
struct deftokenrow {
    const char* keyword;
    int32_t token;
};

// Loads a definitions file and the files it includes, then forgets the
// symbols it defined. -1 when the file cannot be opened, else 0 (errors
// inside are reported with file and line, and skipped).
int32_t loaddefscript(const char* filename);
// Parses statements until the end of the tokens; returns 0.
int32_t parsedefscript(deftokenizer* tok);
// Reads a token: the token number of the first row whose keyword equals it
// ignoring case, -1 when none does, -2 at the end of the text.
int32_t matchdeftoken(deftokenizer* tok, const deftokenrow* table, int32_t rows);
// Makes a tile's 8-bit pixels (kept LZ4-compressed until first use) from
// 32-bit texels (blue, green, red, alpha; rows of the tile's width); texels
// with alpha below alphacut become colour 255. 0, or -1 when memory fails.
int32_t maketilefromtexture(int32_t tile, const uint32_t* pixels, int32_t alphacut);

// The model operations the statements call; tests install their own.
struct defmodelops {
    int32_t (*loadfile)(const char* filename);
    int32_t (*setparams)(int32_t shade, float scale, float zadd);
    int32_t (*bindframe)(const char* framename, int32_t tile, int32_t skin);
    int32_t (*addanim)(const char* startframe, const char* endframe, int32_t speed, int32_t flags);
    int32_t (*addskin)(const char* filename, int32_t palette, int32_t skin, int32_t surface);
    int32_t (*sethud)(int32_t tile, float xadd, float yadd, float zadd, float angadd, int32_t flags);
    void (*unbindtile)(int32_t tile);
    int32_t (*tilemodel)(int32_t tile);
    int32_t (*deletemodel)(int32_t model);
};
// Installs model operations (null for the model registry's); returns the
// previous ones (null for the registry's).
const defmodelops* defsetmodelops(const defmodelops* ops);
// Puts the loader's current model, skin and voxel state back to its start (tests).
void defresetstate();
