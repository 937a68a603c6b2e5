// PLACEHOLDER until level setup is built: the player starts and animated
// walls of the map and the player resets the game script calls.
#pragma once
#include <cstdint>

constexpr int32_t MAXPLAYERSTARTS = 16;

// One player start of the map (16 bytes).
struct playerstart {
    int32_t x, y, z;
    int16_t ang;
    int16_t sector;
};
static_assert(sizeof(playerstart) == 16);

extern playerstart playerstarts[MAXPLAYERSTARTS];
extern uint8_t playerstartcount;

// Walls whose textures the world animates (8 bytes each), filled by the map scan.
struct animatedwall {
    int16_t wall;
    int32_t state;
};
static_assert(sizeof(animatedwall) == 8);
constexpr int32_t MAXANIMATEDWALLS = 512;
extern animatedwall animatedwalls[MAXANIMATEDWALLS];
extern int16_t animatedwallcount;

// Puts the player at a spawn point: a random one in a multiplayer game of a
// type other than 1, else the player's own. Without a player start nothing
// moves and no random number is drawn; -1 then, else the start's index.
int32_t pickspawnpoint(int32_t player);
// Items 0, 2, 3, 4, 7, 9, 10 to 0, item 1 to the start amount, no decoy,
// no item selected, the three item bytes cleared.
void resetplayerinventory(int32_t player);
// Only weapons 0, 1 and 10 owned, 48 rounds of weapon 1 and none of the others,
// weapon 1 in hand.
void resetplayerweapons(int32_t player);
