// Console command lines and keystrokes, with the platform's own commands
// registered: any text runs or is refused cleanly.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/events.h"
#include "platform/glcaps.h"
#include "platform/osd.h"

namespace {

// Reads every argument through so a bad pointer shows.
int touch(const consoleargs_t* args) {
    size_t total = std::string(args->command).size() + std::string(args->line).size();
    for (int32_t i = 0; i < args->argc; i++) total += std::string(args->argv[i]).size();
    return total % 3 == 0 ? 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        started = true;
        OSD_RegisterFunction("echo", "echo: prints", touch);
        OSD_RegisterFunction("map", nullptr, touch);
        OSD_RegisterFunction("mapinfo", nullptr, touch);
        // The platform's own commands take arguments from the line too.
        registerbasecommands();
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    OSD_ExecuteLine(text.c_str());

    // The same bytes as key presses: a scancode, then a typed character.
    OSD_SetVisible(1);
    for (size_t i = 0; i + 1 < size; i += 2) {
        if (data[i + 1] && data[i + 1] < 128) {
            int32_t next = (charringwrite + 1) % kCharRingSize;
            if (next != charringread) {
                charring[charringwrite] = char(data[i + 1]);
                charringwrite = next;
            }
        }
        OSD_ProcessKey(data[i], 1);
        if (!osdshown) OSD_SetVisible(1);
    }
    OSD_ExecuteQueued();
    OSD_Render();
    return 0;
}
