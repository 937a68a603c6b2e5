// Feeds arbitrary bytes to the block-stream readers and the stand-alone
// decoder, and checks that what the writers write reads back the same.
// Input: uint16 item size (1 + value % 20000), uint8 count (% 64), uint8
// unused, then the stream bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/blockstream.h"
#include "platform/cache.h"
#include "platform/groupfile.h"
#include "tests/support/support.h"

namespace {

alignas(16) uint8_t cachememory[1 << 19];
support::TempDir* workdir;  // removed at exit
char startdir[4096];

bool prepare() {
    static support::TempDir dir;
    workdir = &dir;
    initcache(cachememory, sizeof(cachememory));
    return getcwd(startdir, sizeof(startdir)) != nullptr;
}

bool putfile(const char* name, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(workdir->file(name).c_str(), "wb");
    if (!f) return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// Group-file names are relative: the file is opened from inside the work
// folder, which is left again at once.
int32_t readgroup(const char* name, std::vector<uint8_t>& items, int32_t size, int32_t count) {
    if (chdir(workdir->path().c_str()) != 0) std::abort();
    int32_t handle = grpopen(name, 0);
    if (chdir(startdir) != 0 || handle < 0) std::abort();
    int32_t result = readcompressedgroup(items.data(), size, count, handle);
    grpclose(handle);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = prepare();
    if (!ready || size < 4) return 0;
    const int32_t itemsize = 1 + int32_t(data[0] | data[1] << 8) % 20000;
    const int32_t count = data[2] % 64;
    const uint8_t* stream = data + 4;
    const size_t length = size - 4;

    // Arbitrary bytes as one block, as a group of items, as a stand-alone stream.
    if (length > 0) {
        FILE* f = fmemopen(const_cast<uint8_t*>(stream), length, "rb");
        if (f) {
            std::vector<uint8_t> plain(16384);
            readcompressedblock(plain.data(), int32_t(data[3]) * 64, f);
            std::fclose(f);
        }
    }
    if (!putfile("in.bin", stream, length)) std::abort();
    std::vector<uint8_t> items(size_t(itemsize) * size_t(count) + 1);
    int32_t got = readgroup("in.bin", items, itemsize, count);
    int32_t whole = itemsize > 16384 ? itemsize * count : count;
    if (got != -1 && got != whole) std::abort();
    std::vector<uint8_t> out(length * 4 + 16);
    if (lzwuncompress(stream, int32_t(length), out.data(), int32_t(out.size())) > int32_t(out.size())) std::abort();

    // The stream bytes as items: written, read back, compared.
    const int32_t n = int32_t(length) / itemsize;
    if (n > 0) {
        FILE* w = std::fopen(workdir->file("out.bin").c_str(), "wb");
        if (!w) std::abort();
        if (writecompressed(stream, itemsize, n, w) != 0) std::abort();
        std::fclose(w);
        std::vector<uint8_t> back(size_t(itemsize) * size_t(n));
        int32_t expected = itemsize > 16384 ? itemsize * n : n;
        if (readgroup("out.bin", back, itemsize, n) != expected) std::abort();
        for (size_t i = 0; i < back.size(); i++)
            if (back[i] != stream[i]) std::abort();
    }
    if (length > 0) {
        std::vector<uint8_t> packed(length + 15), again(length);
        int32_t p = lzwcompress(stream, int32_t(length), packed.data());
        if (p <= 0 || lzwuncompress(packed.data(), p, again.data(), int32_t(length)) != int32_t(length)) std::abort();
        for (size_t i = 0; i < length; i++)
            if (again[i] != stream[i]) std::abort();
    }
    return 0;
}
