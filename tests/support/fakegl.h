// A stand-in OpenGL library for tests without a GL context: every entry
// point of the binding resolves to a stub that does nothing and answers zero,
// except the few whose answers a test sets here.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/glapi.h"

namespace support {

// Installs the stand-in as the binding's loader; the names in missing do not
// resolve, and with failload set the library itself does not load.
void installfakegl(const std::vector<std::string>& missing = {}, bool failload = false);
// Puts SDL's loader back.
void removefakegl();

// Installs the stand-in and loads the binding from it, the loading message
// kept off the output; false when the binding does not load.
inline bool loadfakegl() {
    installfakegl();
    testing::internal::CaptureStdout();
    const int loaded = glapiload(nullptr);
    testing::internal::GetCapturedStdout();
    return loaded == 0;
}

// What glGetString answers (a null extension list answers null).
void setfakeglstrings(const char* vendor, const char* renderer, const char* version, const char* extensions);
// What glGetFloatv answers for every query.
void setfakeglfloat(float value);

// What glGetIntegerv answers for one query (every other query answers 0).
void setfakeglinteger(unsigned which, int value);

// Every later call of the named entry point leaves the error that the next
// glGetError answers (an empty name: none).
void setfakeglerroron(const std::string& name, unsigned error);

// A texture level given to glTexImage2D (4-byte texels, 1-byte for alpha
// and luminance) or
// glCompressedTexImage2DARB: the texture bound then, the call's arguments
// and a copy of its bytes.
struct fakegltexlevel {
    uint32_t texture;
    int level, internalformat, width, height, format;
    std::vector<uint8_t> bytes;
};
// Every level given since the stand-in was installed or the log was cleared.
const std::vector<fakegltexlevel>& fakegltexlevels();

// Calls of an entry point since the stand-in was installed.
int fakeglcalls(const std::string& name);

// One recorded call: the entry point and its numeric arguments in order
// (pointers are recorded as 0; glLoadMatrixf records its sixteen values).
struct fakeglcall {
    std::string name;
    std::vector<double> args;
};
// Every call since the stand-in was installed or the log was cleared.
const std::vector<fakeglcall>& fakeglcalllog();
// The recorded calls of one entry point.
std::vector<fakeglcall> fakeglcallsof(const std::string& name);
void clearfakeglcalllog();
// The count argument of each library glGenTextures call; names are handed
// out from 1 upwards.
const std::vector<int>& fakeglgencalls();

}  // namespace support
