// PLACEHOLDER until the polygon renderer is built: the hand-over of the
// world view, and the fog mode the view's shading depends on.
#pragma once
#include <cstdint>

// 2 when the polygon renderer's fog is linear.
extern int32_t polyfogmode;

// Draws the whole view in render modes 1 to 3 (here: nothing); nothing in mode 0.
void polydrawview();
