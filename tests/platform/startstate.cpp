// Every case of this program starts from the program's start state.
#include "tests/support/startstate.h"

namespace {
const bool installed = support::installstartstate();
}
