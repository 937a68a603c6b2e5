// PLACEHOLDER until the software polygon modes are built: draws nothing.
#include "glrender/softpoly.h"

void polyrasterise8(int32_t, const double*, const double*, const double*, const double*, const double*, int32_t,
                    int32_t) {}
