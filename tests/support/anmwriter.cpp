/*
 * Builds an animation file in memory from lists of records, with 16-bit values written low byte
 * first. The header, a table of pages and the fixed-size pages are laid out by makeanmfile(). The
 * functions after it append single drawing commands to a byte vector, which a caller can use as
 * the delta of a record and close with anmend().
 */
#include "tests/support/anmwriter.h"

#include <cstring>

namespace support {

namespace {
void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void push16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
}  // namespace

std::vector<uint8_t> makeanmfile(const std::vector<std::vector<AnmRecord>>& pages) {
    // Sized in full and zeroed first, so later writes go to fixed offsets and whatever they leave
    // out reads as 0.
    std::vector<uint8_t> file(ANM_PAGES + ANM_PAGEBYTES * pages.size(), 0);
    std::memcpy(file.data(), "LPF ", 4);
    put16(file, ANM_PAGECOUNT, uint32_t(pages.size()));
    uint32_t frames = 0;
    for (const auto& page : pages) frames += uint32_t(page.size());
    put16(file, ANM_FRAMECOUNT, frames & 0xFFFF);
    put16(file, ANM_FRAMECOUNT + 2, frames >> 16);
    // The three values differ within an entry, so swapped bytes would show: entry 100 holds 100,
    // 50 and 155. The fourth byte stays 0.
    for (int i = 0; i < 256; i++) {
        file[256 + i * 4] = uint8_t(i);
        file[256 + i * 4 + 1] = uint8_t(i / 2);
        file[256 + i * 4 + 2] = uint8_t(255 - i);
    }
    uint32_t first = 0;
    for (size_t p = 0; p < pages.size(); p++) {
        // An entry takes six bytes: the number of the page's first record, its record count, and
        // two bytes left at 0.
        put16(file, ANM_PAGETABLE + p * 6, first);
        put16(file, ANM_PAGETABLE + p * 6 + 2, uint32_t(pages[p].size()));
        std::vector<uint8_t> body;
        std::vector<uint8_t> sizes;
        for (const AnmRecord& r : pages[p]) {
            std::vector<uint8_t> rec = {0, uint8_t(r.extra.empty() ? 0 : 1)};
            push16(rec, uint32_t(r.extra.size()));
            rec.insert(rec.end(), r.extra.begin(), r.extra.end());
            // Keeps the delta on an even offset; the stored size leaves the padding out. Three
            // extra bytes are stored as 4 + 3 + 1 = 8 before the delta.
            if (r.extra.size() & 1) rec.push_back(0);
            rec.insert(rec.end(), r.delta.begin(), r.delta.end());
            // This size does count the four leading bytes and the padding, as it spans the whole
            // record.
            push16(sizes, uint32_t(rec.size()));
            body.insert(body.end(), rec.begin(), rec.end());
        }
        // The first eight bytes of a page stay 0; the size list follows, and then the records
        // without gaps.
        size_t at = ANM_PAGES + ANM_PAGEBYTES * p + 8;
        std::memcpy(file.data() + at, sizes.data(), sizes.size());
        std::memcpy(file.data() + at + sizes.size(), body.data(), body.size());
        first += uint32_t(pages[p].size());
    }
    return file;
}

void anmfill(std::vector<uint8_t>& out, uint8_t count, uint8_t value) { out.insert(out.end(), {0, count, value}); }
// The count is the command byte itself, so it has to be 1 to 127: 0 starts a fill and 128 upwards
// are skips.
void anmcopy(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
    out.push_back(uint8_t(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
}
void anmskip(std::vector<uint8_t>& out, uint8_t count) { out.push_back(uint8_t(128 + count)); }
void anmlongskip(std::vector<uint8_t>& out, uint16_t count) {
    out.push_back(128);
    push16(out, count);
}
// The top two bits of the word choose the command: below 0x8000 a skip, from 0x8000 a copy, from
// 0xC000 a fill. Counts for copy and fill therefore stay below 0x4000.
void anmlongcopy(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
    out.push_back(128);
    push16(out, uint32_t(0x8000 + bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
}
void anmlongfill(std::vector<uint8_t>& out, uint16_t count, uint8_t value) {
    out.push_back(128);
    push16(out, uint32_t(0xC000 + count));
    out.push_back(value);
}
// A long skip of length 0 marks the end, so anmlongskip() must not be given 0.
void anmend(std::vector<uint8_t>& out) { out.insert(out.end(), {128, 0, 0}); }

}  // namespace support
