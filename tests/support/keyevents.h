// Keys put into SDL's event queue as the keyboard would send them.
#pragma once
#include <SDL.h>

#include <cstdint>

namespace support {

// One key going down or up, with the character it types; false when the
// queue did not take it.
inline bool pushkey(int32_t sym, bool down, uint16_t unicode = 0) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.type = e.type;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = SDLKey(sym);
    e.key.keysym.unicode = unicode;
    return SDL_PushEvent(&e) == 0;
}

// A key pressed and let go, typing its own character when it has one.
inline bool presskey(int32_t sym) {
    const uint16_t unicode = uint16_t(sym > 0 && sym < 128 ? sym : 0);
    return pushkey(sym, true, unicode) && pushkey(sym, false, unicode);
}

}  // namespace support
