// The game's entry points as the menu pages call them: one row of
// operations, the game's own by default, that tests replace.
#pragma once
#include <cstdint>

#include "game/menuentry.h"

struct menugameops_t {
    int32_t (*startgame)(const newgamerecord* record);
    int32_t (*loadgame)(int32_t slot);
    int32_t (*savegame)(int32_t slot);
    void (*resumegame)();
    void (*exitgame)(const char* message);
};
extern menugameops_t menugame;
// The game's own row.
extern const menugameops_t kGameMenuOps;
