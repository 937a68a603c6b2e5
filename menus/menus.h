// PLACEHOLDER until the menu shell is built: the facade calls the video
// layer makes around mode changes and frames.
#pragma once
#include <cstdint>

// Keeps the menu textures across a video-mode change.
void MENU_BeginModeChange();
// Tells the menus the new screen size after a mode change.
void MENU_EndModeChange(int32_t width, int32_t height);
// Draws the menus over the frame (OpenGL modes), just before the swap.
void MENU_Draw();
