// PLACEHOLDER until the world simulation is built: the calls the game's main
// loop, tic and level set-up make of it, in their smallest form. The movers
// do nothing, the input gatherer reports an idle player, map sprites are
// left as the map has them. Real modules replace each part of this file.
#pragma once
#include <cstdint>

#include "game/gamerecords.h"

// Per-tic movers.
void updateplayerfollowers();
void wakedormantactors();
void updateprojectiles();
void updateteleporters();
void updateplayersprites();
void updatefallingsprites();
void updateeffectsprites();
void updateactors();
void updatesectoreffectors();
void updatestaticobjects();
void stepsectoranimations();
void updateambientsounds();
void updateanimatedwalls();
void updatecyclingsectors();

// Per-player steps of a world tic.
void handleplayeractionkeys(int32_t player);
void updateplayer(int32_t player);
void checkplayerinteractions(int32_t player);

// One tic of the local controls into localinput; here all zero.
void gatherlocalinput(int32_t player);
// One tic of a computer player's input; here all zero.
void makecomputerplayerinput(int32_t player, playerticinput* input);

// Initialises a map sprite in place (parent -1) or makes a new object of the
// tile at the parent; the sprite index, -1 when none.
int32_t spawnobject(int32_t parent, int32_t tile);
// True when the sprite (index) is an enemy.
bool isenemysprite(int32_t sprite);
void alignlinkedsectorheights();
void gibplayer(gameplayer* player);

// The interpolation list: values drawn between two tics.
constexpr int32_t MAXINTERPOLATIONS = 2048;
extern int32_t* interpolationtargets[MAXINTERPOLATIONS];
extern int32_t interpolationprevious[MAXINTERPOLATIONS];
extern int32_t interpolationcount;
void addinterpolation(int32_t* value);
// Every previous value = its current value (start of a world tic).
void snapshotinterpolations();
void clearinterpolations();

// Sectors whose shades pulse, filled by the level scan.
struct cyclingsector {
    int16_t sector;
    int16_t phase;
    int16_t lowshade;
    int16_t highshade;
    int16_t activatortag;
    int16_t enabled;
};
static_assert(sizeof(cyclingsector) == 12);
constexpr int32_t MAXCYCLINGSECTORS = 256;
extern cyclingsector cyclingsectors[MAXCYCLINGSECTORS];
extern int16_t cyclingsectorcount;

// Palette fade from one level to another in steps (nothing in OpenGL modes).
void runpalettefade(int32_t colour, int32_t start, int32_t end, int32_t step);
