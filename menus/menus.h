// PLACEHOLDER until the menu shell is built: the facade calls the video
// layer makes around mode changes and frames, and the event pump's offer.
#pragma once
#include <cstdint>

union SDL_Event;

// Keeps the menu textures across a video-mode change.
void MENU_BeginModeChange();
// Tells the menus the new screen size after a mode change.
void MENU_EndModeChange(int32_t width, int32_t height);
// Draws the menus over the frame (OpenGL modes), just before the swap.
void MENU_Draw();
// Offers an event to the menus; 1 when they consumed it, else 0.
int MENU_HandleEvent(SDL_Event* event);
