// Object creation: new sprites with their game state, the game-level
// constructor with the enemy count, the tile predicates the movers share,
// the quote display and the wake sounds of enemies.
#pragma once
#include <cstdint>

struct gameplayer;

// Status lists of the world's objects.
enum : int32_t {
    STAT_DEFAULT = 0,
    STAT_ACTOR = 1,
    STAT_DORMANT = 2,
    STAT_EFFECTOR = 3,
    STAT_PROJECTILE = 4,
    STAT_EFFECT = 5,
    STAT_STATIC = 6,
    STAT_LOCATOR = 7,
    STAT_ACTIVATOR = 8,
    STAT_TRANSPORTER = 9,
    STAT_PLAYER = 10,
    STAT_AMBIENT = 11,
    STAT_FALLING = 12,
    STAT_FOLLOWER = 13,
    STAT_VIEWEFFECTOR = 15,
};

// A free sprite linked into the sector and status lists, with every field of
// it and of its state set; -1 (logged) when no sprite is free or the sector
// or status is bad. Without a parent in use the heights come from the sector
// and the creator tile is the sprite's own.
int32_t createsprite(int16_t sector, int32_t x, int32_t y, int32_t z, int16_t tile, int8_t shade, uint8_t scalex,
                     uint8_t scaley, int16_t ang, int16_t velx, int16_t velz, int16_t parent, int8_t status);
// With a parent: a new object of the tile at the parent; with parent -1 the
// map sprite numbered by tile is initialised in place. Runs the per-tile
// set-up and the enemy count; the sprite, or -1 when none could be made.
int32_t spawnobject(int32_t parent, int32_t tile);

// The first locator (list 7) with the lotag, in the sector unless it is -1; -1 none.
int32_t findlocator(int32_t lotag, int32_t sector);
bool isswitchtile(int32_t sprite);
bool isenemysprite(int32_t sprite);
// True for the enemy tiles: the fixed list, else a nonzero actor kind.
bool isenemytile(int32_t tile);
// True for the tiles counted as enemies in the level statistics.
bool iscountedenemytile(int32_t tile);

// Shows quote n of the quote table to a player.
void showplayerquote(int16_t quote, gameplayer* player);
// The sound of an enemy that becomes active.
void playwakesound(int32_t sprite);

// The successor a list walk took before handling a sprite, or -1 when that
// handling deleted it or moved it to another list (the walk then ends for
// the tic rather than follow a link that now leads elsewhere).
int32_t nextinwalk(int32_t next, int32_t status);

// 1 when the sprite index is in range and the sprite is in use.
bool spriteinuse(int32_t sprite);
// The tile's actor header (strength, action, move, move flags); false when
// the tile has no script.
bool actorheader(int32_t tile, int32_t header[4]);
