// PLACEHOLDER until the menu shell is built; see pending_gamemain.h.
#include "menus/pending_gamemain.h"

// Gives the menu shell and the MENU functions empty bodies, so calling them has no effect;
// quittotitle, defined here without an initializer, starts at 0 because static storage is zeroed.
int32_t quittotitle;

RocketMenuShell::RocketMenuShell(int32_t, int32_t) {}
RocketMenuShell::~RocketMenuShell() {}
void RocketMenuShell::ShowBackground(int32_t) {}
void RocketMenuShell::RequestHelp() {}
void RocketMenuShell::RequestSaveGame() {}
void RocketMenuShell::RequestLoadGame() {}
void RocketMenuShell::RequestSoundOptions() {}
void RocketMenuShell::RequestGameOptions() {}
void RocketMenuShell::RequestQuitConfirm() {}
void RocketMenuShell::RequestVideoOptions() {}
void MENU_RequestOpen() {}

void MENU_ShowBackground(int32_t) {}
