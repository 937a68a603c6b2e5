// Writers of group files and ZIP archives; see groupwriter.h.
#include "tests/support/groupwriter.h"

#include <cstring>

#include "platform/crc.h"
#include "tests/support/support.h"

namespace support {

// Builds group files and ZIP archives as byte vectors in memory. A group is a signature, a count,
// a table of names and lengths, then the data in table order, so a reader finds each file by
// adding up the lengths before it. Names are padded with zeros, and one of 12 characters has no
// terminator. The ZIP writer makes a single pass, filling the archive and its central directory
// side by side, and appends the directory last.
std::vector<uint8_t> makegroupfile(const std::vector<GroupEntry>& entries) {
    std::vector<uint8_t> out;
    putbytes(out, "Tolvanderisk", 12);
    put32(out, uint32_t(entries.size()));
    for (const GroupEntry& e : entries) {
        char name[12] = {};
        std::memcpy(name, e.name.data(), e.name.size() < 12 ? e.name.size() : 12);
        putbytes(out, name, 12);
        put32(out, uint32_t(e.data.size()));
    }
    for (const GroupEntry& e : entries) putbytes(out, e.data.data(), e.data.size());
    return out;
}

bool writegroupfile(const std::string& path, const std::vector<GroupEntry>& entries) {
    return writefile(path, makegroupfile(entries));
}

std::vector<uint8_t> makezipfile(const std::vector<ZipEntry>& entries, const std::string& comment) {
    // The table has to exist before the first crc32buffer call below.
    crc32maketable();
    std::vector<uint8_t> out;
    std::vector<uint8_t> central;
    for (const ZipEntry& e : entries) {
        const std::vector<uint8_t>& body = e.method == 0 ? e.data : e.packed;
        // The checksum covers the original data even when the packed bytes are what is stored.
        uint32_t crc = crc32buffer(e.data.data(), e.data.size());
        // Taken before the local header is written, because the central record must point at that
        // header's first byte.
        uint32_t offset = uint32_t(out.size());
        uint16_t flags = e.datadescriptor ? 8 : 0;
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, flags);
        put16(out, e.method);
        put32(out, 0);  // time and date
        put32(out, e.datadescriptor ? 0 : crc);
        put32(out, e.datadescriptor ? 0 : uint32_t(body.size()));
        put32(out, e.datadescriptor ? 0 : uint32_t(e.data.size()));
        put16(out, uint32_t(e.name.size()));
        put16(out, 0);
        putbytes(out, e.name.data(), e.name.size());
        putbytes(out, body.data(), body.size());
        if (e.datadescriptor) {
            put32(out, 0x08074b50);
            put32(out, crc);
            put32(out, uint32_t(body.size()));
            put32(out, uint32_t(e.data.size()));
        }
        // The central record carries the real checksum and sizes even when the local header has
        // zeros.
        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, flags);
        put16(central, e.method);
        put32(central, 0);
        put32(central, crc);
        put32(central, uint32_t(body.size()));
        put32(central, uint32_t(e.data.size()));
        put16(central, uint32_t(e.name.size()));
        put16(central, 0);  // extra field
        put16(central, 0);  // comment
        put16(central, 0);  // disk
        put16(central, 0);  // internal attributes
        put32(central, 0);  // external attributes
        put32(central, offset);
        putbytes(central, e.name.data(), e.name.size());
    }
    // Taken before the directory is appended: one stored entry named "A" with 3 bytes gives 30 + 1
    // + 3 = 34.
    uint32_t directory = uint32_t(out.size());
    putbytes(out, central.data(), central.size());
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint32_t(entries.size()));
    put16(out, uint32_t(entries.size()));
    put32(out, uint32_t(central.size()));
    put32(out, directory);
    put16(out, uint32_t(comment.size()));
    putbytes(out, comment.data(), comment.size());
    return out;
}

}  // namespace support
