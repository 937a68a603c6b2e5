// The OpenGL binding lives with the platform, which loads it at start; this
// name keeps working for the renderer's files.
#pragma once
#include "platform/glapi.h"
