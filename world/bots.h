// Computer players: an input record per tic that fights the nearest
// opponent, dodges projectiles and walks a breadth-first sector path.
#pragma once
#include <cstdint>

#include "game/gamerecords.h"

// Per computer player, by player index, kept for the whole run.
extern int32_t bottarget[MAXPLAYERS];
extern int32_t botgoalsector[MAXPLAYERS];
extern int32_t botgoalwall[MAXPLAYERS];
extern int32_t botgoalx[MAXPLAYERS], botgoaly[MAXPLAYERS], botgoalz[MAXPLAYERS];
extern int32_t botgoalitem[MAXPLAYERS];
extern int32_t botstuck[MAXPLAYERS];
// The bot's own random generator and the count of inputs it has made: its
// choices and its wobble follow them rather than the C library's generator,
// the drawn frames or the wall clock, so the same game gives the same
// computer players on every machine and in every run.
extern uint32_t botrandom[MAXPLAYERS];
extern int32_t botticks[MAXPLAYERS];

// Sectors the path search can hold.
constexpr int32_t BOTQUEUESIZE = 4096;

// One tic of the computer player's input.
void makecomputerplayerinput(int32_t player, playerticinput* input);
// What a pickup of the tile is worth to the player now (0 nothing).
int32_t computerplayeritemvalue(int32_t player, int32_t tile);
// Puts every computer player's state back to its start (level start and tests).
void resetcomputerplayers();
