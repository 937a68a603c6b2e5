// Writers of small pictures for tests and fuzz seeds.
#include "tests/support/pictures.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

#include "tests/support/support.h"

namespace support {

namespace {

// Colours are 0xAARRGGBB, so the shifts take red, green and blue in that order, and the alpha byte
// is not stored.
void putrgb(std::vector<uint8_t>& out, uint32_t colour) {
    put8(out, colour >> 16);
    put8(out, colour >> 8);
    put8(out, colour);
}

// Writes exactly the given number of entries: a shorter palette is filled up with black and a
// longer one is cut, so the table has the size its header promises.
void putpalette(std::vector<uint8_t>& out, const std::vector<uint32_t>& palette, size_t entries) {
    for (size_t i = 0; i < entries; i++) putrgb(out, i < palette.size() ? palette[i] : 0);
}

// Size field of a colour table: 2^(field + 1) entries hold the palette.
int32_t tablefield(size_t entries) {
    // The field is the smallest one whose table holds all entries: 5 entries step past 2 and 4 to
    // 8, giving field 2. None gives 0, and callers then leave the table out. Only three bits are
    // free for it in the flag bytes, so a palette may have at most 256 colours.
    int32_t field = 0;
    while ((size_t(2) << field) < entries) field++;
    return field;
}

// LZW codes packed least-significant bit first into data sub-blocks.
std::vector<uint8_t> gifcompress(const std::vector<uint8_t>& indices, int32_t mincodesize) {
    std::vector<uint8_t> packed;
    // Fewer than 8 bits are left over between calls of emit, and a code has at most 12, so 32 bits
    // hold both.
    uint32_t bits = 0;
    int32_t count = 0;
    int32_t width = mincodesize + 1;
    // The lambda takes width by reference, so each code is written in the width current at that
    // moment. Changing width before or after a call therefore matters.
    auto emit = [&](int32_t code) {
        bits |= uint32_t(code) << count;
        count += width;
        while (count >= 8) {
            packed.push_back(uint8_t(bits));
            bits >>= 8;
            count -= 8;
        }
    };
    // The indices themselves are codes 0 to clear - 1, so each index must be below 1 <<
    // mincodesize. With 8, clear is 256, end is 257 and the first dictionary entry is 258.
    const int32_t clear = 1 << mincodesize, end = clear + 1;
    std::map<std::pair<int32_t, uint8_t>, int32_t> table;
    int32_t next = end + 1;
    emit(clear);
    // current is the code of the longest string matched so far, or -1 before the first index. It
    // stays -1 for an empty picture, which then holds just the clear and end codes.
    int32_t current = -1;
    for (uint8_t index : indices) {
        if (current < 0) {
            current = index;
            continue;
        }
        // The key is a known string's code plus one more index. While the pair is known the string
        // grows and nothing is written.
        auto found = table.find({current, index});
        if (found != table.end()) {
            current = found->second;
            continue;
        }
        emit(current);
        if (next < 4096) {
            table[{current, index}] = next++;
            // The decoder adds each entry one code later than this table does, so the width grows
            // only once code 1 << width itself has been given out: at 9 bits, when entry 512 is
            // made and next becomes 513.
            if (next > (1 << width) && width < 12) width++;
        } else {
            // The clear code still goes out in the old width, because the decoder narrows its
            // codes only after reading it. The table, next and width must then be reset together.
            emit(clear);
            table.clear();
            next = end + 1;
            width = mincodesize + 1;
        }
        // The index that broke the match starts the next string, as it is not part of the code
        // just written.
        current = index;
    }
    if (current >= 0) emit(current);
    emit(end);
    if (count > 0) packed.push_back(uint8_t(bits));

    std::vector<uint8_t> out;
    put8(out, mincodesize);
    // A sub-block's length is one byte, so data is cut at 255 bytes: 600 bytes become blocks of
    // 255, 255 and 90. The zero length after the loop ends the list.
    for (size_t i = 0; i < packed.size(); i += 255) {
        size_t n = std::min<size_t>(255, packed.size() - i);
        put8(out, uint32_t(n));
        putbytes(out, packed.data() + i, n);
    }
    put8(out, 0);
    return out;
}

}  // namespace

std::vector<uint8_t> makegif(const gifpicture& p) {
    std::vector<uint8_t> out;
    putbytes(out, "GIF89a", 6);
    put16(out, p.screenwidth);
    put16(out, p.screenheight);
    const bool global = !p.globalpalette.empty();
    const int32_t globalfield = tablefield(p.globalpalette.size());
    // The top bit says that a global table follows, and the low three bits give its size. The
    // table written below must use the same field, or the reader loses its place.
    put8(out, global ? 0x80 | globalfield : 0);
    put8(out, p.background);
    put8(out, p.aspect);
    if (global) putpalette(out, p.globalpalette, size_t(2) << globalfield);
    if (p.transparent >= 0) {
        // The 4 is the block's length and the 1 after it the flag that makes the transparent index
        // count; the delay is zero.
        const uint8_t control[] = {0x21, 0xF9, 4, 1, 0, 0, uint8_t(p.transparent), 0};
        putbytes(out, control, sizeof control);
    }
    // A comment extension goes into each picture, so a reader has to skip a block it does not need
    // before it reaches the image.
    const uint8_t comment[] = {0x21, 0xFE, 3, 'k', 'o', 'v', 0};
    putbytes(out, comment, sizeof comment);

    put8(out, 0x2C);
    put16(out, p.left);
    put16(out, p.top);
    put16(out, p.width);
    put16(out, p.height);
    const bool local = !p.localpalette.empty();
    const int32_t localfield = tablefield(p.localpalette.size());
    put8(out, (local ? 0x80 | localfield : 0) | (p.interlaced ? 0x40 : 0));
    if (local) putpalette(out, p.localpalette, size_t(2) << localfield);

    // Interlaced rows are stored pass by pass.
    std::vector<uint8_t> stored;
    // order lists the picture rows in the order they are stored. For 10 interlaced rows it is 0,
    // 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    std::vector<int32_t> order;
    if (p.interlaced) {
        const int32_t starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
        for (int32_t pass = 0; pass < 4; pass++)
            for (int32_t y = starts[pass]; y < p.height; y += steps[pass]) order.push_back(y);
    } else {
        for (int32_t y = 0; y < p.height; y++) order.push_back(y);
    }
    // indices must hold at least width x height entries, since the row ranges are taken without a
    // check.
    for (int32_t y : order) stored.insert(stored.end(), p.indices.begin() + y * p.width, p.indices.begin() + (y + 1) * p.width);
    std::vector<uint8_t> coded = gifcompress(stored, p.mincodesize);
    putbytes(out, coded.data(), coded.size());
    put8(out, 0x3B);
    return out;
}

std::vector<uint8_t> makebmp(const bmppicture& p) {
    const bool fields = !p.masks.empty();
    const int32_t header = p.core ? 12 : 40;
    const int32_t entrysize = p.core ? 3 : 4;
    const int32_t paletteentries = p.bits <= 8 ? int32_t(p.palette.size()) : 0;
    // The pixels start after the 14-byte file header, the information header, the masks and the
    // palette. The masks count as 12 bytes, so a non-empty list must have exactly three. An 8-bit
    // picture with 256 colours and the 40-byte header starts its pixels at 14 + 40 + 1024 = 1078.
    const int32_t pixeloffset = 14 + header + (fields ? 12 : 0) + paletteentries * entrysize;
    // Rows are rounded up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, which gives 103
    // / 32 = 3 words or 12 bytes.
    const int32_t rowbytes = (p.bits * p.width + 31) / 32 * 4;

    std::vector<uint8_t> out;
    putbytes(out, "BM", 2);
    put32(out, pixeloffset + rowbytes * p.height);
    put32(out, 0);
    put32(out, pixeloffset);
    put32(out, header);
    if (p.core) {
        put16(out, p.width);
        put16(out, p.height);
        put16(out, 1);
        put16(out, p.bits);
    } else {
        put32(out, p.width);
        // A negative height is how the format marks rows stored from the top down.
        put32(out, p.topdown ? -p.height : p.height);
        put16(out, 1);
        put16(out, p.bits);
        // Compression 3 tells the reader that colour masks follow the header.
        put32(out, fields ? 3 : 0);
        put32(out, rowbytes * p.height);
        put32(out, 2835);
        put32(out, 2835);
        put32(out, paletteentries);
        put32(out, 0);
    }
    for (uint32_t m : p.masks) put32(out, m);
    // Entries are stored blue, green, red, with a fourth zero byte except after the core header.
    // This has to agree with entrysize, which placed the pixels.
    for (int32_t i = 0; i < paletteentries; i++) {
        put8(out, p.palette[i]);
        put8(out, p.palette[i] >> 8);
        put8(out, p.palette[i] >> 16);
        if (!p.core) put8(out, 0);
    }
    for (int32_t r = 0; r < p.height; r++) {
        // r counts stored rows and y picture rows; a bottom-up file stores the last picture row
        // first.
        const int32_t y = p.topdown ? r : p.height - 1 - r;
        std::vector<uint8_t> row(rowbytes, 0);
        for (int32_t x = 0; x < p.width; x++) {
            uint32_t v = p.values[y * p.width + x];
            if (p.bits <= 8) {
                int32_t bit = x * p.bits;
                // The leftmost pixel takes the highest bits. At 4 bits, x = 0 shifts by 4 and x =
                // 1 by 0; at 1 bit, x = 9 lands in byte 1 shifted by 6. The values are or-ed into
                // a zeroed row, so each must fit its bits or it would spoil its neighbour.
                row[bit / 8] |= uint8_t(v << (8 - p.bits - bit % 8));
            } else {
                for (int32_t b = 0; b < p.bits / 8; b++) row[x * (p.bits / 8) + b] = uint8_t(v >> (8 * b));
            }
        }
        putbytes(out, row.data(), row.size());
    }
    return out;
}

std::vector<uint8_t> maketga(const tgapicture& p) {
    const int32_t size = p.bits / 8;
    // Map entries take whole bytes, so 15 and 16 bits both give 2.
    const int32_t entrysize = (p.mapbits + 7) / 8;
    std::vector<uint8_t> out;
    put8(out, 3);  // identification field length
    put8(out, p.map.empty() ? 0 : 1);
    put8(out, p.type);
    put16(out, p.mapfirst);
    put16(out, uint32_t(p.map.size()));
    put8(out, p.map.empty() ? 0 : p.mapbits);
    put16(out, 0);
    put16(out, 0);
    put16(out, p.width);
    put16(out, p.height);
    put8(out, p.bits);
    put8(out, p.descriptor);
    // The three identification bytes promised by the first header byte come before the map, and a
    // reader must skip them.
    putbytes(out, "kov", 3);
    auto putvalue = [&](uint32_t v, int32_t n) {
        for (int32_t b = 0; b < n; b++) put8(out, v >> (8 * b));
    };
    for (uint32_t m : p.map) putvalue(m, entrysize);
    // Types below 9 are stored plainly; the others go on to the packets below.
    if (p.type < 9) {
        for (uint32_t v : p.values) putvalue(v, size);
        return out;
    }
    // Run packets for repeats of 2 or more, raw packets otherwise.
    for (size_t i = 0; i < p.values.size();) {
        // A packet's count is stored less one in seven bits, so it covers 1 to 128 values. The
        // values A A B C C become 0x81 A, 0x00 B, 0x81 C.
        size_t run = 1;
        while (i + run < p.values.size() && run < 128 && p.values[i + run] == p.values[i]) run++;
        if (run >= 2) {
            put8(out, 0x80 | uint32_t(run - 1));
            putvalue(p.values[i], size);
            i += run;
            continue;
        }
        // The value at i is known to differ from its successor, so one raw value is certain. The
        // packet then grows until the next two values are equal, which leaves that pair to a run
        // packet.
        size_t raw = 1;
        while (i + raw < p.values.size() && raw < 128 &&
               !(i + raw + 1 < p.values.size() && p.values[i + raw] == p.values[i + raw + 1]))
            raw++;
        put8(out, uint32_t(raw - 1));
        for (size_t k = 0; k < raw; k++) putvalue(p.values[i + k], size);
        i += raw;
    }
    return out;
}

std::vector<uint8_t> makepcx(const pcxpicture& p) {
    const int32_t linebytes = p.linebytes ? p.linebytes : (p.width + 1) / 2 * 2;
    std::vector<uint8_t> out;
    put8(out, 10);
    put8(out, 5);
    put8(out, 1);
    put8(out, 8);
    put16(out, 0);
    put16(out, 0);
    // The window's corners are inclusive, hence the last column and row instead of the size.
    put16(out, p.width - 1);
    put16(out, p.height - 1);
    put16(out, 72);
    put16(out, 72);
    // Zeros fill the gap up to the plane count at offset 65, and the later resize completes the
    // 128-byte header. Both rely on the fields before them having their exact sizes.
    out.resize(65, 0);
    put8(out, p.planes);
    put16(out, linebytes);
    put16(out, 1);
    out.resize(128, 0);

    // The rows as planes, padded to linebytes with zeros.
    std::vector<uint8_t> stream;
    for (int32_t y = 0; y < p.height; y++) {
        for (int32_t plane = 0; plane < p.planes; plane++) {
            for (int32_t x = 0; x < linebytes; x++) {
                uint32_t v = x < p.width ? p.values[y * p.width + x] : 0;
                // With three planes the shift is 16, 8 and 0, giving a row of red, then green,
                // then blue.
                stream.push_back(p.planes == 1 ? uint8_t(v) : uint8_t(v >> (16 - 8 * plane)));
            }
        }
    }
    const size_t rowlength = size_t(linebytes) * p.planes;
    for (size_t i = 0; i < stream.size();) {
        // Without crossrows a run stops at the end of its row but may pass from one plane to the
        // next. With a row length of 12, position 13 has its limit at 24.
        size_t limit = p.crossrows ? stream.size() : (i / rowlength + 1) * rowlength;
        size_t run = 1;
        while (i + run < limit && run < 63 && stream[i + run] == stream[i]) run++;
        // A byte with both top bits set is a run count of up to 63, so a single value from 0xC0 up
        // must also be written as a run: 0xC8 becomes 0xC1 0xC8.
        if (run > 1 || stream[i] >= 0xC0) {
            put8(out, 0xC0 | uint32_t(run));
            put8(out, stream[i]);
        } else {
            put8(out, stream[i]);
        }
        i += run;
    }
    if (p.planes == 1) {
        // The byte 12 marks the palette, and readers look for it 769 bytes before the end, so
        // nothing may follow the palette.
        put8(out, 12);
        putpalette(out, p.palette, 256);
    }
    return out;
}

std::vector<uint8_t> makecel(int32_t width, int32_t height, const std::vector<uint32_t>& palette,
                             const std::vector<uint8_t>& indices) {
    std::vector<uint8_t> out;
    put8(out, 0x19);
    put8(out, 0x91);
    put16(out, width);
    put16(out, height);
    put16(out, 0);
    put16(out, 0);
    put8(out, 8);
    put8(out, 0);
    out.resize(32, 0);
    for (int32_t i = 0; i < 256; i++) {
        uint32_t c = i < int32_t(palette.size()) ? palette[i] : 0;
        // Components lose their low two bits to become 6-bit: 255 gives 63. Palette entries that
        // were not given are black.
        put8(out, (c >> 16 & 255) >> 2);
        put8(out, (c >> 8 & 255) >> 2);
        put8(out, (c & 255) >> 2);
    }
    putbytes(out, indices.data(), indices.size());
    return out;
}

std::vector<uint8_t> makedds(int32_t width, int32_t height, const char* fourcc, const std::vector<uint8_t>& payload,
                             uint32_t bits, uint32_t redmask) {
    std::vector<uint8_t> out;
    putbytes(out, "DDS ", 4);
    put32(out, 124);
    put32(out, 0x1007);
    put32(out, height);
    put32(out, width);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    // The pixel format starts at offset 76, and both branches below must end at 108, where the
    // capability field belongs.
    out.resize(76, 0);
    put32(out, 32);
    if (fourcc) {
        put32(out, 4);
        // Four characters are read from fourcc, so it must not be shorter.
        putbytes(out, fourcc, 4);
        out.resize(108, 0);
    } else {
        put32(out, 0x41);
        put32(out, 0);
        put32(out, bits);
        // Only the red mask can be chosen; green, blue and alpha keep their places.
        put32(out, redmask);
        put32(out, 0xFF00);
        put32(out, 0xFF);
        put32(out, 0xFF000000u);
    }
    put32(out, 0x1000);
    out.resize(128, 0);
    putbytes(out, payload.data(), payload.size());
    return out;
}

bool writefuzzseed(const std::string& root, const std::string& target, const std::string& name,
                   const std::vector<uint8_t>& data) {
    std::filesystem::path folder = std::filesystem::path(root) / "tests" / "fuzz" / "corpus" / target;
    std::error_code ec;
    // An existing folder is no error, and ec keeps a failure from throwing; writefile's result is
    // what the caller gets.
    std::filesystem::create_directories(folder, ec);
    return writefile((folder / name).string(), data);
}

}  // namespace support
