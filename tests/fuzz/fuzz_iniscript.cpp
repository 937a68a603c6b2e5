// Fuzzes the settings-script parser, the typed getters on every entry it
// keeps, and the writer with a read back of what it wrote.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/iniscript.h"

namespace {

std::string scratchfile;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The parser's messages would only slow the run down.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    // The writer goes to memory-backed storage when there is some.
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : nullptr;
    if (base) scratchfile = std::string(base) + "/fuzz_iniscript." + std::to_string(getpid()) + ".cfg";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    int32_t h = INI_Create();
    check(h >= 0);
    int rc = INI_ParseBuffer(h, reinterpret_cast<const char*>(data), int32_t(size));
    check(rc == 0 || rc == -1);

    settingshandle = h;
    int32_t sections = INI_SectionCount(h);
    for (int32_t s = 0; s < sections; s++) {
        const char* section = INI_SectionName(h, s);
        int32_t entries = INI_EntryCount(h, section);
        check(entries > 0);
        for (int32_t e = 0; e < entries; e++) {
            const char* entry = INI_EntryName(h, section, e);
            check(INI_EntryMissing(h, section, entry) == 0);
            int32_t n = 0;
            char small[4], big[64], second[8];
            check(INI_ReadNumber(section, entry, &n) == 0);
            check(INI_ReadBoolean(section, entry, &n) == 0);
            check(INI_ReadString(section, entry, small, sizeof(small)) == 0);
            check(INI_ReadString(section, entry, big, sizeof(big)) == 0);
            INI_ReadStringPair(entry, small, sizeof(small), second, sizeof(second));
            // A string stored by the putter reads back whole.
            std::string raw = INI_RawValue(h, section, entry);
            INI_WriteString(section, entry, raw.c_str());
            std::string back(raw.size() + 1, '\0');
            check(INI_ReadString(section, entry, back.data(), back.size()) == 0);
        }
    }

    if (!scratchfile.empty() && sections > 0) {
        check(INI_WriteFile(h, scratchfile.c_str()) == 0);
        std::string text;
        if (FILE* f = std::fopen(scratchfile.c_str(), "rb")) {
            char chunk[4096];
            for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), f)) > 0;) text.append(chunk, n);
            std::fclose(f);
        }
        int32_t again = INI_Create();
        INI_ParseBuffer(again, text.data(), int32_t(text.size()));
        INI_Release(again);
        unlink(scratchfile.c_str());
    }
    INI_Release(h);
    settingshandle = -1;
    return 0;
}
