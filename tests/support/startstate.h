// Start state of the test programs: every case begins with the globals and
// module state of the platform (and of the layers that add theirs) as they
// were at program start.
#pragma once
#include <cstddef>
#include <type_traits>

namespace support {

// A global whose bytes are saved at program start and put back before each case.
struct global {
    void* address;
    size_t size;
};
template <typename T>
constexpr global startglobal(T& value) {
    static_assert(std::is_trivially_copyable_v<std::remove_all_extents_t<T>>);
    return {static_cast<void*>(&value), sizeof(T)};
}

// Restores the state saved when the test program started: the folder, SDL
// not started, each added layer's reset, the file system, the console, the
// keys, the clock, the video state, and every saved global. Does nothing
// before the start.
void restorestartstate();

// Registers the listener that saves the state at program start and restores
// it before each case; call it from one static initialiser per program.
bool installstartstate();

// Adds a layer's globals and its reset (run before the platform's); call it
// before the program starts.
void addstartstate(const global* globals, size_t count, void (*reset)());

// The engine's globals and reset (engine test support).
bool installenginestartstate();

}  // namespace support
