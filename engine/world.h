// The world tables: sectors, walls, sprites and their display extras, and
// the per-sector and per-status sprite lists over them.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t MAXSECTORS = 4096;
constexpr int32_t MAXWALLS = 16384;
constexpr int32_t MAXSPRITES = 16384;
constexpr int32_t MAXSTATUS = 1024;
// One extra per sprite, then 256 for the models drawn on the HUD.
constexpr int32_t MAXSPRITEEXTRAS = MAXSPRITES + 256;

// Sprite cstat bits that the engine reads.
constexpr uint16_t SPRITE_BLOCKING = 0x0001;
constexpr uint16_t SPRITE_TRANSLUCENT = 0x0002;
constexpr uint16_t SPRITE_XFLIP = 0x0004;
constexpr uint16_t SPRITE_YFLIP = 0x0008;
constexpr uint16_t SPRITE_ORIENTATION = 0x0030;  // one of the four below
constexpr uint16_t SPRITE_FACE = 0x0000, SPRITE_WALL = 0x0010, SPRITE_FLOOR = 0x0020, SPRITE_VOXEL = 0x0030;
constexpr uint16_t SPRITE_ONESIDED = 0x0040;
constexpr uint16_t SPRITE_CENTRED = 0x0080;
constexpr uint16_t SPRITE_HITSCAN = 0x0100;
constexpr uint16_t SPRITE_BLENDREVERSE = 0x0200;  // translucency table read the other way
constexpr uint16_t SPRITE_INVISIBLE = 0x8000;

// Wall cstat bits that the engine reads.
constexpr uint16_t WALL_BLOCKING = 0x0001;
constexpr uint16_t WALL_BOTTOMSWAP = 0x0002;   // lower part from the far wall
constexpr uint16_t WALL_ALIGNBOTTOM = 0x0004;  // texture reference height
constexpr uint16_t WALL_XFLIP = 0x0008;
constexpr uint16_t WALL_MASKED = 0x0010;
constexpr uint16_t WALL_ONEWAY = 0x0020;
constexpr uint16_t WALL_TRANSLUCENT = 0x0080;
constexpr uint16_t WALL_YFLIP = 0x0100;
constexpr uint16_t WALL_BLENDREVERSE = 0x0200;

// Plane flag bits of ceilingflags and floorflags.
constexpr uint16_t PLANE_PARALLAX = 0x0001;
constexpr uint16_t PLANE_SLOPED = 0x0002;
constexpr uint16_t PLANE_SWAPXY = 0x0004;
constexpr uint16_t PLANE_DOUBLE = 0x0008;
constexpr uint16_t PLANE_FLIPX = 0x0010;
constexpr uint16_t PLANE_FLIPY = 0x0020;
constexpr uint16_t PLANE_ALIGNED = 0x0040;
constexpr uint16_t PLANE_MASKED = 0x0080;       // with PLANE_TRANSLUCENT: the blend read the other way
constexpr uint16_t PLANE_TRANSLUCENT = 0x0100;

// Version of the last map read or written (7 at first).
extern int32_t mapfileversion;

struct sectorrecord {
    int16_t firstwall;
    int16_t wallsinsector;
    int32_t ceilingheight;
    int32_t floorheight;
    uint16_t ceilingflags;
    uint16_t floorflags;
    int16_t ceilingpic;
    int16_t ceilingslope;
    int8_t ceilingshade;
    uint8_t ceilingpal;
    uint8_t ceilingpanx;
    uint8_t ceilingpany;
    int16_t floorpic;
    int16_t floorslope;
    int8_t floorshade;
    uint8_t floorpal;
    uint8_t floorpanx;
    uint8_t floorpany;
    uint8_t shadeadjust;
    uint8_t reserved;
    int16_t lotag;
    int16_t hitag;
    int16_t usertag;
};

// A directed edge from its own start point to the start of its nextpoint.
struct wallrecord {
    int32_t x;
    int32_t y;
    int16_t nextpoint;
    int16_t otherwall;    // -1 for a solid wall
    int16_t othersector;  // -1 for a solid wall
    uint16_t cstat;
    int16_t picnum;
    int16_t maskpicnum;
    int8_t shade;
    uint8_t pal;
    uint8_t scalex;
    uint8_t scaley;
    uint8_t panx;
    uint8_t pany;
    int16_t lotag;
    int16_t hitag;
    int16_t usertag;
};

struct spriterecord {
    int32_t x;
    int32_t y;
    int32_t z;
    uint16_t cstat;
    int16_t picnum;
    int8_t shade;
    uint8_t pal;
    uint8_t clipdist;
    uint8_t reserved;
    uint8_t scalex;
    uint8_t scaley;
    int8_t xoffset;
    int8_t yoffset;
    int16_t sector;  // MAXSECTORS while free
    int16_t status;  // MAXSTATUS while free
    int16_t ang;
    int16_t parent;
    int16_t velx;
    int16_t vely;
    int16_t velz;
    int16_t lotag;
    int16_t hitag;
    int16_t usertag;
};

// Model and voxel display state of one sprite.
struct spriteextra {
    uint32_t animstarttime;
    int16_t animframe;
    int16_t angleoffset;
    uint8_t flags;  // SPRITEEXTRA_NOMODEL, SPRITEEXTRA_NOANIM
    uint8_t padding[3];
};
constexpr uint8_t SPRITEEXTRA_NOMODEL = 0x01;
constexpr uint8_t SPRITEEXTRA_NOANIM = 0x02;

static_assert(sizeof(sectorrecord) == 40);
static_assert(offsetof(sectorrecord, ceilingheight) == 4 && offsetof(sectorrecord, floorheight) == 8);
static_assert(offsetof(sectorrecord, ceilingflags) == 12 && offsetof(sectorrecord, ceilingpic) == 16);
static_assert(offsetof(sectorrecord, ceilingslope) == 18 && offsetof(sectorrecord, ceilingshade) == 20);
static_assert(offsetof(sectorrecord, ceilingpal) == 21 && offsetof(sectorrecord, ceilingpanx) == 22);
static_assert(offsetof(sectorrecord, ceilingpany) == 23 && offsetof(sectorrecord, floorpic) == 24);
static_assert(offsetof(sectorrecord, floorpal) == 29 && offsetof(sectorrecord, floorpanx) == 30);
static_assert(offsetof(sectorrecord, floorslope) == 26 && offsetof(sectorrecord, floorshade) == 28);
static_assert(offsetof(sectorrecord, floorpany) == 31 && offsetof(sectorrecord, shadeadjust) == 32);
static_assert(offsetof(sectorrecord, reserved) == 33 && offsetof(sectorrecord, lotag) == 34);
static_assert(offsetof(sectorrecord, hitag) == 36 && offsetof(sectorrecord, usertag) == 38);

static_assert(sizeof(wallrecord) == 32);
static_assert(offsetof(wallrecord, y) == 4 && offsetof(wallrecord, nextpoint) == 8);
static_assert(offsetof(wallrecord, otherwall) == 10 && offsetof(wallrecord, othersector) == 12);
static_assert(offsetof(wallrecord, cstat) == 14 && offsetof(wallrecord, picnum) == 16);
static_assert(offsetof(wallrecord, maskpicnum) == 18 && offsetof(wallrecord, shade) == 20);
static_assert(offsetof(wallrecord, scalex) == 22 && offsetof(wallrecord, panx) == 24);
static_assert(offsetof(wallrecord, lotag) == 26 && offsetof(wallrecord, usertag) == 30);

static_assert(sizeof(spriterecord) == 44);
static_assert(offsetof(spriterecord, z) == 8 && offsetof(spriterecord, cstat) == 12);
static_assert(offsetof(spriterecord, picnum) == 14 && offsetof(spriterecord, shade) == 16);
static_assert(offsetof(spriterecord, clipdist) == 18 && offsetof(spriterecord, scalex) == 20);
static_assert(offsetof(spriterecord, xoffset) == 22 && offsetof(spriterecord, sector) == 24);
static_assert(offsetof(spriterecord, status) == 26 && offsetof(spriterecord, ang) == 28);
static_assert(offsetof(spriterecord, parent) == 30 && offsetof(spriterecord, velx) == 32);
static_assert(offsetof(spriterecord, velz) == 36 && offsetof(spriterecord, lotag) == 38);
static_assert(offsetof(spriterecord, usertag) == 42);

static_assert(sizeof(spriteextra) == 12);
static_assert(offsetof(spriteextra, animframe) == 4 && offsetof(spriteextra, angleoffset) == 6);
static_assert(offsetof(spriteextra, flags) == 8);

extern sectorrecord sectors[MAXSECTORS];
extern wallrecord walls[MAXWALLS];
extern spriterecord sprites[MAXSPRITES];
extern spriteextra spriteextras[MAXSPRITEEXTRAS];
extern int16_t sectorcount;
extern int16_t wallcount;

// List heads (-1 empty; the last entry heads the free list) and links.
extern int16_t firstinsector[MAXSECTORS + 1];
extern int16_t nextinsector[MAXSPRITES];
extern int16_t previnsector[MAXSPRITES];
extern int16_t firstinstatus[MAXSTATUS + 1];
extern int16_t nextinstatus[MAXSPRITES];
extern int16_t previnstatus[MAXSPRITES];

// One bit per sector, wall and sprite for the overhead map.
extern uint8_t seensectors[MAXSECTORS / 8];
extern uint8_t seenwalls[MAXWALLS / 8];
extern uint8_t seensprites[MAXSPRITES / 8];

// Identifies the HUD model whose animation state a screen tile uses.
extern int32_t hudmodelid;

// Empties every list and chains all sprites, in index order, into both
// free lists with sector MAXSECTORS and status MAXSTATUS.
void resetspritelists();

// Takes the first free sprite into the head of a status (or sector) list;
// returns the sprite, or -1 for a bad list number or no free sprite.
int32_t linkspritestatus(int32_t status);
int32_t linkspritesector(int32_t sector);
// Gives a sprite back to the free list of one family; -1 when it is free there.
int32_t unlinkspritestatus(int32_t sprite);
int32_t unlinkspritesector(int32_t sprite);

// A free sprite into both lists; returns it, or -1 with nothing changed.
int32_t allocsprite(int32_t sector, int32_t status);
// Returns a sprite to both free lists; -1 when it was free.
int32_t freesprite(int32_t sprite);

// Moves a sprite in use to another list, keeping its index; 0 when done or
// unchanged, -1 for a bad list number or a free sprite.
int32_t movespritestatus(int32_t sprite, int32_t status);
int32_t movespritesector(int32_t sprite, int32_t sector);

// Stores the position and moves the sprite into the sector that holds it
// (also checking z against the planes for the z form); -1 when no sector
// holds the point (the position stays written, the sector unchanged).
int32_t placesprite(int32_t sprite, int32_t x, int32_t y, int32_t z);
int32_t placespritez(int32_t sprite, int32_t x, int32_t y, int32_t z);

// Bytes of a record in its stored form (little-endian, field by field), as
// map files and savegames hold it.
void encodesector(const sectorrecord& record, uint8_t out[sizeof(sectorrecord)]);
void decodesector(const uint8_t in[sizeof(sectorrecord)], sectorrecord* record);
void encodewall(const wallrecord& record, uint8_t out[sizeof(wallrecord)]);
void decodewall(const uint8_t in[sizeof(wallrecord)], wallrecord* record);
void encodesprite(const spriterecord& record, uint8_t out[sizeof(spriterecord)]);
void decodesprite(const uint8_t in[sizeof(spriterecord)], spriterecord* record);
void encodespriteextra(const spriteextra& record, uint8_t out[sizeof(spriteextra)]);
void decodespriteextra(const uint8_t in[sizeof(spriteextra)], spriteextra* record);
