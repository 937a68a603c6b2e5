// Opens arbitrary bytes as a group file, then opens, reads, seeks and lists its entries.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/dirlist.h"
#include "platform/groupfile.h"
#include "platform/zipdir.h"
#include "tests/fuzz/fuzzinputfile.h"

namespace {

const char* inputpath() { return fuzzinputpath("input.grp"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = inputpath();
    FILE* f = std::fopen(path, "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    // A static, so the folder is added to the search path once and not again for each input.
    static bool searched = addsearchpath(fuzzinputfolder().c_str()) == 0;
    (void)searched;
    if (opengroupfile("input.grp") > 0) {
        int32_t count = groupentrycount(0);
        // Entries are taken from group 0, which relies on closeallgroups having run after the
        // previous input. The cap of 32 keeps a long directory from slowing the run.
        for (int32_t i = 0; i < count && i < 32; i++) {
            std::string name = groupentryname(0, i);
            int32_t h = grpopen(name.c_str(), 1);
            if (h < 0) continue;
            int32_t length = grplength(h);
            uint8_t buffer[1024];
            while (grpread(h, buffer, sizeof(buffer)) > 0) {
            }
            // The seeks aim outside the entry on purpose: ten bytes before the end falls before
            // the start of a shorter entry, 1000 back does so for many more, and length + 5 lies
            // past the end.
            grpseek(h, -10, 2);
            grpread(h, buffer, 100);
            grpseek(h, -1000, 1);
            grpread(h, buffer, 10);
            grpseek(h, length + 5, 0);
            grpread(h, buffer, 10);
            grpclose(h);
        }
        groupfilescrc();
        freefilelist(listfiles("", "*", FILELIST_FILE | FILELIST_NODISK));
    }
    // Runs even when the open failed, so no group or directory state reaches the next input.
    closeallgroups();
    zipdirfree();
    return 0;
}
