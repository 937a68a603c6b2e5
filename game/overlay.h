// What lies over the 3D view each frame: the level timers, the palette
// tint, help screens, the weapon and mask, the map, the status bar, quotes,
// the message prompt, crosshair, pause text, coordinates, frame rate and
// level statistics; and the Escape key that opens the menus in a game.
#pragma once
#include <cstdint>

// The quote the overlay showed last in this tic (-1 none).
extern int32_t overlayquote;
// The height of the user-quote stack (the y of its lowest line).
extern int32_t userquotestack;
// The message being typed (30 characters at most) and its recipient (-1 none).
extern char typedmessage[32];
extern int32_t messagerecipient;
// The overlay's tint byte: set while a player's own tint is shown.
extern uint8_t tintshown;
// The tint chosen in the last frame.
struct overlaytint {
    int32_t r, g, b, amount;
    bool considered;
};
extern overlaytint lasttint;
// The panning accumulators of the view-panned ceilings, one per listed
// sector; savegames keep them.
extern int16_t panx[128], pany[128];

void drawoverlay(int32_t fraction);
// Moves the accumulators of the view-panned ceilings.
void panceilingswithview();
// Puts the accumulated panning into the view-panned ceilings while the view
// is drawn, and back again afterwards; the world never sees it.
void applyviewpanning();
void restoreviewpanning();
void runmessageprompt();
int32_t editmessageline(int32_t y);
void drawquotes();
void drawcoordinates();
void drawfpscounter();
// Chooses the tint of this frame for the viewed player (step of drawoverlay).
overlaytint choosetint();
// The time texts of the level statistics.
void formatmilliseconds(char* out, int32_t size, const char* label, uint32_t ms);
void formattics(char* out, int32_t size, const char* label, uint32_t tics);
// Resets the overlay's state at level start.
void resetoverlay();
