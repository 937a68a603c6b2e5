// PLACEHOLDER until the event pump is built; see events.h.
#include "platform/events.h"

uint8_t mousegrabbed = 0;

void initscancodemap() {}
void setmousegrab(int32_t grab) { mousegrabbed = grab != 0; }
void releasemouse() { mousegrabbed = 0; }
