// The world tic: the runner of the tics whose inputs are all in, one tic of
// the world in its fixed order, the level-exit countdowns, and the local
// player's predicted movement in multiplayer.
#pragma once
#include <cstdint>

extern int32_t worldclock;      // +4 per tic
extern int32_t worldticcount;   // +1 per tic; the lowest bit picks the every-second-tic updates
extern int16_t ticrandom;       // the tic's random value
extern int32_t statuscountdown;
// The view window's height slides towards its target.
extern int32_t viewheighttarget, viewheightcurrent;
extern int32_t synccheckpos;
// Set when the master quit; the tic ends the game.
extern uint8_t serverquit;

// The local player's predicted state in multiplayer.
struct predictionstate {
    int32_t x, y, z, lastx, lasty;
    int32_t velx, vely, velz;
    int32_t horizon, horizonoffset;
    int16_t ang, sector, lookang;
    uint8_t onground;
};
extern predictionstate prediction;
extern int32_t predictpos;
extern int32_t predictedxs[256], predictedys[256], predictedzs[256], predictedhorizons[256];
extern int16_t predictedangs[256];

// Runs every tic whose inputs are in; 1 when a tic asks the main loop to
// restart its frame pass, else 0.
uint8_t runpendingtics();
// One tic of the world; always 0.
uint8_t runworldtic();
void runlevelexitcountdowns();
// One prediction step; the check after a world tic.
void predictionstep();
void checkprediction();
