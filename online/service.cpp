// PLACEHOLDER until the platform-service layer is built; see service.h.
#include "online/service.h"

#include <cstdio>

int Initialization() {
    std::printf("*** NOSTEAM Initialization ***\n");
    return 1;
}
