// PLACEHOLDER until the menu shell is built: the menu shell the game main
// makes, which shows nothing and leaves quittotitle at 0 (so an exit request
// ends the program). The intro video player is the real one.
#pragma once
#include <cstdint>

#include "menus/introvideo.h"

// While 1 an exit request returns to the title screen.
extern int32_t quittotitle;

class RocketMenuShell {
public:
    RocketMenuShell(int32_t width, int32_t height);
    ~RocketMenuShell();
    void ShowBackground(int32_t show);
    // The menu pages the game's keys ask for; here nothing opens.
    void RequestHelp();
    void RequestSaveGame();
    void RequestLoadGame();
    void RequestSoundOptions();
    void RequestGameOptions();
    void RequestQuitConfirm();
    void RequestVideoOptions();
};

// Asks the menus to open over the running game; here nothing opens.
void MENU_RequestOpen();

void MENU_ShowBackground(int32_t show);
