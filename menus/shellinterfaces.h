// The menus' system interface (time and logging) and file interface (files
// under a root folder, then the current one).
#pragma once
#include "rocket/Core.h"

class MenuSystemInterface : public Rocket::Core::SystemInterface {
public:
    // Seconds since SDL started.
    float GetElapsedTime() override;
    // Writes the message and a line end to the debugger output; returns true.
    bool LogMessage(Rocket::Core::Log::Type type, const Rocket::Core::String& message) override;
};

class MenuFileInterface : public Rocket::Core::FileInterface {
public:
    explicit MenuFileInterface(const Rocket::Core::String& root) : root(root) {}
    // root + path, else path itself; 0 when neither opens, and for a path
    // that would leave the game's folders ("..", a leading "/" or a drive).
    Rocket::Core::FileHandle Open(const Rocket::Core::String& path) override;
    void Close(Rocket::Core::FileHandle file) override;
    size_t Read(void* buffer, size_t size, Rocket::Core::FileHandle file) override;
    bool Seek(Rocket::Core::FileHandle file, long offset, int origin) override;
    size_t Tell(Rocket::Core::FileHandle file) override;

private:
    Rocket::Core::String root;
};

// True when a name read from a document stays inside the folder it is
// looked up in: relative, without a drive and without a ".." segment.
bool menupathisinside(const char* path);
