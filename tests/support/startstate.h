// Start state of the test programs: every case begins with the platform's
// and the engine's globals and module state as they were at program start.
#pragma once

namespace support {

// Restores the state saved when the test program started (the folder, SDL
// not started, the file system, the console, the clock, the video state and
// every public global of the platform and the engine). Does nothing before
// the start.
void restorestartstate();

// Registers the listener that saves the state at program start and restores
// it before each case; call it from one static initialiser per program.
bool installstartstate();

}  // namespace support
