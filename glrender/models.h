// The model registry: MD2, MD3 and voxel models named by the definitions
// script, the tiles bound to them, their animations and skins, and the
// drawing of a sprite as its model.
#pragma once
#include <GL/gl.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct pthpic;
struct spriterecord;

// Common head of every model record.
struct modelrec {
    int32_t kind = 0;  // 1 voxel, 2 MD2, 3 MD3
    int32_t shade = 0;
    float basescale = 1.0f;
    float scale = 1.0f;
    float zadd = 0.0f;
    virtual ~modelrec() = default;
};

struct mdanim {
    int32_t startframe, endframe;
    int32_t speed;  // 16.16 frames per millisecond
    int32_t flags;  // 1 play once
};

struct mdskin {
    int32_t palette, skin, surface;
    std::string filename;
    pthpic* pics[4] = {};  // one per tint effect value
};

// The head shared by MD2 and MD3 records.
struct mdmodel : modelrec {
    int32_t framecount = 0;
    int32_t currentframe = 0, nextframe = 0;
    float blend = 0.0f;
    std::vector<mdanim> anims;  // newest first
    std::vector<mdskin> skins;  // in definition order
    int32_t skincount = 0;
    int32_t seethrough = 0;
    int32_t texadjusted = 0;   // skin number + 1 once coordinates were scaled
    std::vector<pthpic*> ownpics;  // skincount x 4
};

struct md2model : mdmodel {
    int32_t vertexcount = 0, glcmdcount = 0, framesize = 0;
    std::vector<uint8_t> frames;   // framecount x framesize bytes
    std::vector<int32_t> glcmds;   // checked: every index below vertexcount
    std::string folder;            // up to and including the last "/" or "\"
    std::vector<std::string> skinnames;
};

struct md3surface {
    std::string name;
    int32_t vertexcount = 0;
    std::vector<int32_t> triangles;  // 3 checked vertex indices each
    std::vector<float> texcoords;    // 2 per vertex
    std::vector<int16_t> vertices;   // per frame and vertex: x, y, z, normal
};

struct md3model : mdmodel {
    std::vector<std::string> framenames;
    std::vector<uint8_t> tags;  // tag count x 112 bytes, empty without tags
    std::vector<md3surface> surfaces;
};

struct tilemodel {
    int32_t model;  // -1 none
    int32_t skin;
    int32_t frame;
};

extern std::vector<modelrec*> modellist;  // a deleted model leaves a null slot
extern tilemodel tilemodelmap[9500];
extern uint8_t modelsinited;
extern int32_t modelmaxvertices;
// The clock the animations read (the engine's frame time by default).
extern uint32_t (*modelclock)();

// Reads MD2 and MD3 files from memory; null with a message when damaged.
md2model* md2read(const uint8_t* data, size_t size, const char* filename);
md3model* md3read(const uint8_t* data, size_t size);
// Reads an open file (the caller closes it).
md2model* md2load(int32_t handle, const char* filename);
md3model* md3load(int32_t handle);
// Index of the first frame named exactly so; the frame count when none.
int32_t mdfindframe(const modelrec* model, const char* name);

// Loads an MD2, MD3 or voxel model file; its model index, or -1.
int32_t mdloadfile(const char* filename);
// The operations below act on the current model of the definitions script
// (defcurrentmodel). Results: 0, -1 no current model, -2 and -3 invalid
// arguments, -4 memory.
int32_t mdsetparams(int32_t shade, float scale, float zadd);
int32_t mdbindframe(const char* framename, int32_t tile, int32_t skin);
int32_t mdaddanim(const char* startframe, const char* endframe, int32_t speed, int32_t flags);
int32_t mdaddskin(const char* filename, int32_t palette, int32_t skin, int32_t surface);
int32_t mdsethud(int32_t tile, float xadd, float yadd, float zadd, float angadd, int32_t flags);
// Unbinds a tile from its model.
void mdunbindtile(int32_t tile);
// The model bound to a tile, or -1.
int32_t mdtilemodel(int32_t tile);
// Deletes a model with all its bindings; -1 for an index out of range.
int32_t mddeletemodel(int32_t model);
// Frees every model and unbinds every tile.
void mdfreeall();

// Sets the current and next frame and the blend of the sprite's animation.
void mdanimate(mdmodel* model, const spriterecord* sprite);
// The skin's picture record, loaded on first use; null when there is none.
pthpic* fetchmodelskin(mdmodel* model, int32_t skin, int32_t palette, int32_t surface);
// Draws the sprite as the model bound to its tile; nonzero when drawn.
int32_t modeldrawbykind(const spriterecord* sprite);

// Drawing helpers shared with the voxel models: the model-view matrix of a
// model at world point (x, y, z) turned to ang, with the horizontal and
// vertical factors (flags 1 mirror sideways, 2 mirror vertically, 4 lay
// down); the colour of a shade under drawpal's tint; set in mirror views.
void mdloadmodelview(float x, float y, float z, int32_t ang, float horizontal, float vertical, int32_t flags);
void mdshadecolour(int32_t shade, float rgb[3]);
extern int32_t mdmirrorview;

// Deletes every model texture (the pictures stay, made again on next use).
void mdfreetextures();
// Calls fn with the GL name of every MD2 and MD3 skin texture made so far.
void mdforeachskintexture(void (*fn)(GLuint texture));
