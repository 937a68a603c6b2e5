// PLACEHOLDER until the menu shell is built; see menus.h.
#include "menus/menus.h"

void MENU_BeginModeChange() {}
void MENU_EndModeChange(int32_t, int32_t) {}
void MENU_Draw() {}
int MENU_HandleEvent(SDL_Event*) { return 0; }
