// PLACEHOLDER until the GL renderer's text is built; see polytext.h.
#include "glrender/polytext.h"

int polyprinttext(int32_t, int32_t, int16_t, int16_t, const char*, int32_t) { return -1; }
