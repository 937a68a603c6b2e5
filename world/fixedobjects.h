// Fixed objects of status list 6: pressure plates, master switches, camera
// screens, signs, bubbles, explosive and breakable objects, the crane, the
// trip mine and scripted props.
#pragma once
#include <cstdint>

// The camera screen the view draws through, -1 none. A screen's temp0 is 1
// while the view draws it; the view sets it, the screen's tic clears it.
extern int16_t activecamerascreen;

// One tic of every fixed object.
void updatestaticobjects();
