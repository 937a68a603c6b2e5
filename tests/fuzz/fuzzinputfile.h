// The file a fuzz target writes each input to, for loaders that read by name.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// A temporary folder of the fuzz run, made on the first call and removed with
// its input file at exit. The current directory stays, since libFuzzer reads
// its corpus by relative paths.
inline const std::string& fuzzinputfolder() {
    static std::string folder;
    if (folder.empty()) {
        char pattern[] = "/tmp/kovo-fuzz-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        folder = pattern;
        std::atexit([] { rmdir(folder.c_str()); });
    }
    return folder;
}

// The path of the input file NAME inside that folder (one name per run).
inline const char* fuzzinputpath(const char* name) {
    static std::string input;
    if (input.empty()) {
        input = fuzzinputfolder() + "/" + name;
        // Registered after the folder's handler, so it runs first.
        std::atexit([] { std::remove(input.c_str()); });
    }
    return input.c_str();
}
