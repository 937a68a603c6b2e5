// The process entry: hands the command line to the platform's main.
#include "platform/platform.h"

int main(int argc, char** argv) { return platformmain(argc, argv); }
