// The menus' system and file interfaces; see shellinterfaces.h.
#include "menus/shellinterfaces.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/util.h"

using namespace Rocket::Core;

// Gives the Rocket menu library its clock, its log output and its file access on top of SDL and C
// stdio. Open passes a path through menupathisinside before it touches the disk, then hands out
// the FILE pointer itself as the handle. The other file calls cast that handle back and accept 0
// as "no file". A handle stays usable until Close.
float MenuSystemInterface::GetElapsedTime() { return float(SDL_GetTicks()) * 0.001f; }

bool MenuSystemInterface::LogMessage(Log::Type, const String& message) {
    debugoutput(message.c_str());
    debugoutput("\n");
    return true;
}

bool menupathisinside(const char* path) {
    if (!path || !path[0]) return false;
    if (path[0] == '/' || path[0] == '\\') return false;
    if (std::strchr(path, ':')) return false;  // a drive, or a scheme
    const char* segment = path;
    for (const char* p = path;; p++) {
        if (*p == '/' || *p == '\\' || *p == 0) {
            // A segment of exactly two dots is refused: "a/../b" fails, while "a..b" and "..."
            // pass. The terminating zero closes the last segment too, so "a/.." also fails.
            if (p - segment == 2 && segment[0] == '.' && segment[1] == '.') return false;
            if (*p == 0) break;
            segment = p + 1;
        }
    }
    return true;
}

FileHandle MenuFileInterface::Open(const String& path) {
    if (!menupathisinside(path.c_str())) return 0;
    FILE* file = std::fopen((root + path).c_str(), "rb");
    if (!file) file = std::fopen(path.c_str(), "rb");
    // A failed fopen leaves a null pointer, which becomes handle 0.
    return FileHandle(file);
}

void MenuFileInterface::Close(FileHandle file) {
    if (file) std::fclose(reinterpret_cast<FILE*>(file));
}

size_t MenuFileInterface::Read(void* buffer, size_t size, FileHandle file) {
    return file ? std::fread(buffer, 1, size, reinterpret_cast<FILE*>(file)) : 0;
}

bool MenuFileInterface::Seek(FileHandle file, long offset, int origin) {
    return file && std::fseek(reinterpret_cast<FILE*>(file), offset, origin) == 0;
}

size_t MenuFileInterface::Tell(FileHandle file) {
    if (!file) return 0;
    const long at = std::ftell(reinterpret_cast<FILE*>(file));
    return at < 0 ? 0 : size_t(at);
}
