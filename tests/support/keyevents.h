// Keys put into SDL's event queue as the keyboard would send them.
#pragma once
#include <SDL.h>
#include <dlfcn.h>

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

// A key going down or up where the keyboard's events enter: the queue of
// SDL 2 under the SDL 1.2 layer, with SDL 2's key code and scancode (the
// layer translates them as it does the keyboard's). False when SDL 2 is not
// loaded or its queue did not take the event.
inline bool pushkeyboardkey(int32_t sdl2key, int32_t sdl2scancode, bool down) {
    struct keyevent20 {  // SDL 2's SDL_KeyboardEvent
        uint32_t type, timestamp, windowid;
        uint8_t state, repeat, padding2, padding3;
        int32_t scancode, sym;
        uint16_t mod;
        uint32_t unused;
    };
    union event20 {
        uint32_t type;
        keyevent20 key;
        uint8_t padding[56];
    };
    using pushfunction = int (*)(event20*);
    static pushfunction push = [] {
        void* sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
        return sdl2 ? reinterpret_cast<pushfunction>(dlsym(sdl2, "SDL_PushEvent")) : nullptr;
    }();
    if (!push) return false;
    event20 e{};
    e.key.type = down ? 0x300 : 0x301;  // SDL_KEYDOWN, SDL_KEYUP
    e.key.windowid = 1;
    e.key.state = down ? 1 : 0;
    e.key.scancode = sdl2scancode;
    e.key.sym = sdl2key;
    return push(&e) == 1;
}

}  // namespace support
