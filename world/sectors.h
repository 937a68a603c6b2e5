// Sector animations and sector operation: the table of moving heights and
// wall points with floor carrying, the operation of a sector by its kind, the
// sector sound, the elevator-transport start and the queries over them.
#pragma once
#include <cstdint>

// The switches' services (triggerrespawners and the rest) come with this header.
#include "world/switches.h"

// A target names a world value by code: the index times 4 plus the field.
enum : int32_t {
    ANIM_FLOOR = 0,    // sectors[index].floorheight
    ANIM_CEILING = 1,  // sectors[index].ceilingheight
    ANIM_WALLX = 2,    // walls[index].x
    ANIM_WALLY = 3,    // walls[index].y
};
constexpr int32_t sectoranimcode(int32_t index, int32_t field) { return index * 4 + field; }
// The value a code names; null when the code names no value of the map.
int32_t* sectoranimvalue(int32_t code);

constexpr int32_t MAXSECTORANIMS = 64;
extern int32_t sectoranimtargets[MAXSECTORANIMS];
extern int32_t sectoranimgoals[MAXSECTORANIMS];
extern int32_t sectoranimspeeds[MAXSECTORANIMS];
extern int16_t sectoranimsectors[MAXSECTORANIMS];
extern int32_t sectoranimcount;
// Set: the next playsectorsound clears it and does nothing.
extern uint8_t skipnextsectorsound;

// Empties the table (level start and tests).
void resetsectoranimations();
// Moves the coded value towards the goal at the speed's magnitude per tick;
// the slot, or -1 when 63 run already or the code names nothing.
int32_t startsectoranimation(int32_t sector, int32_t target, int32_t goal, int32_t speed);
// The slot moving the coded value (newest first), or -1.
int32_t findsectoranimation(int32_t target);
// One tic of every animation.
void stepsectoranimations();

// Operates the sector by its kind on behalf of the sprite (-1 none).
void actuatesector(int32_t sector, int32_t sprite);
// Fires the sector's activators when it holds any, else operates it.
void actuatesectororactivators(int32_t sector, int32_t sprite);
// The sector's start or stop sound from its sound sprite; the start sound,
// or -1 when the sector has none or the call was skipped.
int32_t playsectorsound(int32_t sector, int32_t source);
// Sets the effector's elevator group moving (-1 up, +1 down, 0 stop); true
// when nothing was started.
bool startelevatortransport(int32_t effector, int32_t direction);

// Kinds the use key operates in front of the player / in the player's sector.
bool isoperablesectortype(int32_t lotag);
bool isinsideoperablesectortype(int32_t lotag);
// True while a sector of the tag's activators still moves.
bool issectortagbusy(int32_t tag);
// The first player, in player order, whose sprite stands in the sector; -1.
int32_t findplayerinsector(int32_t sector);
// The nearest living other player and its distance (the player itself and
// 0x7fffffff when there is none).
int32_t nearestotherplayer(int32_t player, int32_t* distance);
