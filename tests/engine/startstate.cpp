// Every case of this program starts from the program's start state, the
// engine's included.
#include "tests/support/startstate.h"

namespace {
const bool installed = support::installenginestartstate() && support::installstartstate();
}
