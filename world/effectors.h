// Sector effectors: the per-tic dispatcher over status list 3, the
// moving-sector step shared by the kinds that move whole sectors, and the
// level-start alignment of linked elevator shafts.
#pragma once
#include <cstdint>

// The push of the conveyor or escalator under the local player this tic,
// handed to the local input.
extern int32_t conveyorpushx, conveyorpushy;
// The screen-shake timer (quaketimer) the quakes and explosions set.
#include "game/gamerecords.h"

// One tic of every sector effector.
void updatesectoreffectors();
// Moves the effector by velx along ang and sets its sector's walls to the
// effector's position plus their stored offsets turned by temp2.
void stepmovingsector(int32_t effector);
// Gives every kind-17 shaft the heights of its marked starting floor.
void alignlinkedsectorheights();

