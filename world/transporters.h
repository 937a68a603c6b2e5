// Transporters (list 9), the players' sprites and decoys (list 10), sound
// sprites and respawners (list 11), and the followers of wading players
// (list 13).
#pragma once
#include <cstdint>

// Runs list 13.
void updateplayerfollowers();
// Runs list 9: carries players and objects to the partner transporter.
void updateteleporters();
// Runs list 10: the players' scripts, dead players' views and decoys.
void updateplayersprites();
// Runs list 11: echo zones, ambient and random sector sounds, respawners.
void updateambientsounds();

// The mixer's answer whether a voice can be had for a priority; tests
// install their own (null puts the mixer's back). Returns the previous one.
using voicecheck = int32_t (*)(int32_t priority);
voicecheck setambientvoicecheck(voicecheck check);
