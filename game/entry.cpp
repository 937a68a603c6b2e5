// The process entry: installs the game's cluster into the lower layers'
// tables, then hands the command line to the platform's main.
#include "game/layers.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    installlayers();
    return platformmain(argc, argv);
}
