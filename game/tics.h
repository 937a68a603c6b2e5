// PLACEHOLDER until the tic handler is built: the call the engine makes
// from its long loops so that input keeps flowing.
#pragma once

// Samples input when a tic is due. Cheap when none is.
void tickinputhandler();
