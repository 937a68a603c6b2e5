// PLACEHOLDER until the menus and the intro-video player are built: the
// menu shell the game main makes, which shows nothing and leaves
// quittotitle at 0 (so an exit request ends the program), and an intro
// video player that plays nothing.
#pragma once
#include <cstdint>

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

// Plays an IVF video full screen; the callback gets the frames shown so far.
// Here it logs the name and returns at once.
void PlayIntroVideo(const char* filename, void (*framecallback)(int32_t frame));
