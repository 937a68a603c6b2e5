// PLACEHOLDER until the world simulation is built: the debris showers make
// nothing here.
#include "world/debris.h"

void spawngibs(int32_t, int32_t, int32_t, int32_t) {}
void scatterpaper(int32_t) {}
void scattermail(int32_t) {}
void scattermoney(int32_t, int32_t) {}
void scatterglass(int32_t) {}
