// Writer of ANM animations: the header's page and frame counts, a palette
// of 4-byte blue, green, red entries, the page table and 64 KB pages of
// frame records, and builders of the delta codes a record holds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace support {

struct AnmRecord {
    std::vector<uint8_t> delta;  // delta codes, with their end code
    std::vector<uint8_t> extra;  // when not empty, the flag is set and these bytes precede the delta
};

// Frames are numbered on through the pages in order. Palette entry i is
// red 255 - i, green i / 2, blue i.
std::vector<uint8_t> makeanmfile(const std::vector<std::vector<AnmRecord>>& pages);
// Offsets of fields of a file made by makeanmfile, for tests that damage it.
constexpr size_t ANM_PAGECOUNT = 6;
constexpr size_t ANM_FRAMECOUNT = 8;
constexpr size_t ANM_PAGETABLE = 1280;
constexpr size_t ANM_PAGES = 2816;
constexpr size_t ANM_PAGEBYTES = 65536;

// Delta codes, appended to `out`.
void anmfill(std::vector<uint8_t>& out, uint8_t count, uint8_t value);          // 0, n, v
void anmcopy(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes);     // 1..127
void anmskip(std::vector<uint8_t>& out, uint8_t count);                         // 129..255 (1..127)
void anmlongskip(std::vector<uint8_t>& out, uint16_t count);                    // 128, w < 0x8000
void anmlongcopy(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes); // 128, 0x8000 + n
void anmlongfill(std::vector<uint8_t>& out, uint16_t count, uint8_t value);     // 128, 0xC000 + n, v
void anmend(std::vector<uint8_t>& out);                                         // 128, 0

}  // namespace support
