// Installs, at start, the rows through which the lower layers (the platform,
// the engine) reach the game, the menus, the sound, the GL renderer and the
// platform service.
#pragma once

void installlayers();
