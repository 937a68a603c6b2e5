// What the fuzz targets share: a trap for a broken promise of the code under
// test, and a scratch folder each input is tried in (the loaders look their
// files up in the current folder; the corpus paths stay relative to the start).
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/support.h"

namespace fuzz {

inline void check(bool ok) {
    if (!ok) __builtin_trap();
}

inline support::TempDir* workdir = nullptr;
inline std::string startdir;

// Called once from LLVMFuzzerInitialize: silences what the loaders print,
// remembers the folder the fuzzer started in and makes the scratch folder,
// removed at exit after atexitfirst (which undoes what the target set up).
inline void startworkdir(void (*atexitfirst)() = nullptr) {
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    char cwd[4096];
    if (!getcwd(cwd, sizeof(cwd))) std::abort();
    startdir = cwd;
    workdir = new support::TempDir;
    static void (*undo)() = atexitfirst;
    std::atexit([] {
        if (undo) undo();
        delete workdir;
    });
}

// Inside the scratch folder for as long as it lives.
struct InWorkDir {
    InWorkDir() {
        if (chdir(workdir->path().c_str()) != 0) std::abort();
    }
    ~InWorkDir() {
        if (chdir(startdir.c_str()) != 0) std::abort();
    }
};

}  // namespace fuzz
