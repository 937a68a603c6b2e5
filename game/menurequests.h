// The menu and music keys turned into requests once per frame pass, the
// game clock for the console and the input layer, and the overlay of a
// security camera the player looks through.
#pragma once
#include <cstdint>

// The music track Next_Track plays last (0..43).
extern int32_t musictrack;
// The text of the song now playing ("PLAYING " and its name).
extern char currentsongtext[64];
// The last savegame slot used, -1 none (the savegame code fills it).
extern int32_t lastsaveslot;
// The chase camera's distance limit (16.16, 0..65536) and the clock of its last update.
extern int32_t chasecameralimit;
extern int32_t chasecameraclock;

// The next music track (after the last comes the first): its song plays,
// its name is the current song's text and quote 26 shows it.
void advancemusictrack();
// Acts on the latched menu and music functions; nothing while a Shift or an
// Alt key is down.
void handlemenurequests();
// The game clock in ticks.
int32_t readgameclock();
// Draws the overlay of the camera sprite the player looks through.
void drawcameraoverlay(int32_t sprite);
