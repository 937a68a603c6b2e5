// Adds arbitrary bytes as a ZIP archive, then finds, opens and reads its entries (stored and
// deflated) forwards, backwards and through two file handles at once.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/groupfile.h"
#include "platform/zipdir.h"
#include "tests/fuzz/fuzzinputfile.h"

namespace {

const char* inputpath() { return fuzzinputpath("input.zip"); }

// Reads at most this much of one entry, so a huge declared length costs no time.
constexpr int32_t kReadLimit = 1 << 18;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = inputpath();
    FILE* f = std::fopen(path, "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    if (zipdiraddarchive(path) == 0) {
        std::vector<std::string> names;
        zipdirfindbegin("*");
        char found[ZIPDIR_FINDNAMESIZE];
        while (names.size() < 16 && zipdirfindnext(found, sizeof(found)))
            if (found[0] == '|') names.push_back(found);
        static std::vector<uint8_t> buffer(4096);
        for (const std::string& name : names) {
            if (!zipdiropen(name.c_str())) continue;
            int32_t total = 0;
            int32_t n;
            while (total < kReadLimit && (n = zipdirread(buffer.data(), int32_t(buffer.size()))) > 0) total += n;
            zipdirseek(total / 2);
            zipdirread(buffer.data(), 100);
            zipdirseek(0);
            zipdirread(buffer.data(), 100);
            zipdirgetc();
            zipdireof();
            zipdirclose();
        }
        if (names.size() >= 2) {
            int32_t a = grpopen(names[0].c_str() + 1, 0);
            int32_t b = grpopen(names[1].c_str() + 1, 0);
            for (int i = 0; i < 8; i++) {
                grpread(a, buffer.data(), 777);
                grpread(b, buffer.data(), 555);
            }
            grpseek(a, -5, 1);
            grpread(a, buffer.data(), 10);
            grpclose(a);
            grpclose(b);
        }
    }
    resetfilesystem();
    return 0;
}
