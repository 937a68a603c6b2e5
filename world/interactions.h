// The player's special sectors (level exits, secret places, one-shot sound
// sectors), the use key with what it operates, and camera screens.
#pragma once
#include <cstdint>

// activecamerascreen, the screen the fixed objects made active, is theirs (world/fixedobjects.h).
// The value a used tile-142 sprite leaves: its lotag when its palette is
// nonzero, else 0.
extern int16_t usedtilevalue;

// Per world tic, per player, after the player's tic.
void checkplayerinteractions(int32_t player);
// The approximate distance along the player's view from the eye to what a
// level ray hits, with the wall hit (-1 none).
int32_t playerfacingdistance(int32_t player, int16_t* wall);
// Renders the active camera screen's picture while the view is drawn. Its
// frame counter and the camera it shows are kept here, so drawing never
// changes what a world tic reads.
void updatecamerascreen();
// Replaces the drawing of the camera's view into the scratch tile (null:
// the game's camera view); tests count the calls instead.
void setcamerarenderer(void (*render)(int32_t camera));
// Forgets the camera screen's drawing state (level start and tests).
void resetcamerascreen();
