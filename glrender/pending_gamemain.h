// PLACEHOLDER until the GL renderer's full-bright colours are built: the
// value game start-up sets.
#pragma once
#include <cstdint>

// The first palette index drawn full bright.
extern int32_t polyfullbrightstart;
