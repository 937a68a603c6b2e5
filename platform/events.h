// PLACEHOLDER until the event pump is built: the key table start-up and the
// mouse grab calls the platform start, shutdown and mode set use.
#pragma once
#include <cstdint>

// 1 while input is grabbed (or a grab is pending for an inactive window).
extern uint8_t mousegrabbed;

// Fills the SDL-key-to-scancode table.
void initscancodemap();
// Grabs or releases input as the window and mouse allow; clears the motion.
void setmousegrab(int32_t grab);
// Gives the mouse up.
void releasemouse();
