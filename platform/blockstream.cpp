// The compressed block stream and its LZW coder.
//
// A block is int16 packed length L, then L bytes: int16 plain length P,
// int16 N (0 = stored, else 256 + number of codes), then the P plain bytes
// or the code bits from bit 32, least significant bit first. Code j is read
// against t = 256 + j dictionary entries: its width is that of t - 1, one
// bit less for values whose low bits exceed those of t - 1.
#include "platform/blockstream.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/cache.h"
#include "platform/groupfile.h"

namespace {

constexpr int32_t kPlainBytes = 16384;   // the most plain bytes of one block
constexpr int32_t kPackedBytes = 17408;  // the packed work buffer
constexpr int32_t kTableEntries = 17408; // dictionary entries of one block
constexpr uint8_t kLockBusy = 200;
constexpr uint8_t kLockIdle = 1;

// The five work buffers live in the cache between calls, cheap to evict.
void* plainbuffer = nullptr;
void* packedbuffer = nullptr;
void* tablea = nullptr;  // first child (coding) or string start (decoding)
void* tableb = nullptr;  // next sibling (coding) or string length (decoding)
void* bytetable = nullptr;  // last byte of an entry (coding)
uint8_t plainlock, packedlock, tablealock, tableblock, bytetablelock;

struct workbuffer {
    void** owner;
    int32_t bytes;
    uint8_t* lock;
};
const workbuffer workbuffers[] = {
    {&plainbuffer, kPlainBytes, &plainlock},
    {&packedbuffer, kPackedBytes, &packedlock},
    {&tablea, kTableEntries * 2, &tablealock},
    {&tableb, kTableEntries * 2, &tableblock},
    {&bytetable, kTableEntries, &bytetablelock},
};

// Pins the work buffers for one operation, allocating those the cache
// evicted, and leaves them evictable again at the end.
struct WorkBuffers {
    WorkBuffers() {
        for (const workbuffer& b : workbuffers) *b.lock = kLockBusy;
        for (const workbuffer& b : workbuffers)
            if (!*b.owner) ALLOCACHE(b.owner, b.bytes, b.lock);
    }
    ~WorkBuffers() {
        for (const workbuffer& b : workbuffers) *b.lock = kLockIdle;
    }
    WorkBuffers(const WorkBuffers&) = delete;
    WorkBuffers& operator=(const WorkBuffers&) = delete;
};

uint8_t* plain() { return static_cast<uint8_t*>(plainbuffer); }
uint8_t* packed() { return static_cast<uint8_t*>(packedbuffer); }

int32_t get16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }
void put16(uint8_t* p, int32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// ORs the low width bits of value in at bit position pos.
void putbits(uint8_t* out, int64_t pos, uint64_t value, int32_t width) {
    if (width <= 0) return;
    uint64_t bits = (value & ((uint64_t(1) << width) - 1)) << (pos & 7);
    int64_t last = (pos + width - 1) >> 3;
    for (int64_t at = pos >> 3; at <= last; at++, bits >>= 8) out[at] |= uint8_t(bits);
}

// width bits from bit position pos; bits past the end read as 0.
uint64_t getbits(const uint8_t* in, int64_t nbytes, int64_t pos, int32_t width) {
    uint64_t bits = 0;
    int64_t first = pos >> 3, last = (pos + width - 1) >> 3;
    for (int64_t at = last; at >= first; at--) bits = bits << 8 | (at < nbytes ? in[at] : 0);
    return (bits >> (pos & 7)) & ((uint64_t(1) << width) - 1);
}

// The width rule for a code read against t entries.
struct codewidth {
    int32_t full;    // bits of t - 1
    uint64_t low;    // mask of the low full - 1 bits
    uint64_t limit;  // (t - 1) & low
};
codewidth widthfor(int64_t t) {
    int32_t full = int32_t(std::bit_width(uint64_t(t - 1)));
    uint64_t low = (uint64_t(1) << (full - 1)) - 1;
    return {full, low, uint64_t(t - 1) & low};
}

void putcode(uint8_t* out, int64_t& pos, uint64_t value, int64_t t) {
    codewidth w = widthfor(t);
    int32_t width = (value & w.low) > w.limit ? w.full - 1 : w.full;
    putbits(out, pos, value, width);
    pos += width;
}

// Reads one code; false when it names an entry not yet defined or runs
// past the end of the data.
bool getcode(const uint8_t* in, int64_t nbytes, int64_t& pos, int64_t t, uint64_t* value) {
    codewidth w = widthfor(t);
    uint64_t bits = getbits(in, nbytes, pos, w.full);
    if ((bits & w.low) > w.limit) {
        *value = bits & w.low;
        pos += w.full - 1;
    } else {
        *value = bits;
        pos += w.full;
    }
    return *value < uint64_t(t) && pos <= nbytes * 8;
}

// Codes in[0..length) into out (cleared) from bit 32, stopping as soon as
// the bit position reaches 8 x length. Returns the bit position; *next
// receives 256 + the number of codes.
template <class Dictionary>
int64_t lzwcode(const uint8_t* in, int32_t length, uint8_t* out, Dictionary& dict, int64_t* next) {
    int64_t pos = 32, t = 256;
    const int64_t stop = int64_t(length) * 8;
    int32_t at = 0;
    while (at < length) {
        int32_t current = in[at++];
        while (at < length) {
            int32_t child = dict.find(current, in[at]);
            if (child < 0) break;
            current = child;
            at++;
        }
        putcode(out, pos, uint64_t(current), t);
        if (at < length) dict.add(current, in[at], int32_t(t));
        t++;
        if (pos >= stop) break;
    }
    *next = t;
    return pos;
}

// The block coder's trie: children in creation order on a sibling list.
struct listdictionary {
    int16_t* child;
    int16_t* sibling;
    uint8_t* last;
    int32_t tail = 0;  // last child seen by the failed find, for add
    int32_t find(int32_t entry, uint8_t byte) {
        tail = 0;
        for (int32_t e = child[entry]; e != 0; e = sibling[e]) {
            if (last[e] == byte) return e;
            tail = e;
        }
        return -1;
    }
    void add(int32_t entry, uint8_t byte, int32_t e) {
        child[e] = 0;
        sibling[e] = 0;
        last[e] = byte;
        if (tail)
            sibling[tail] = int16_t(e);
        else
            child[entry] = int16_t(e);
    }
};

// The stand-alone coder's trie: children in a binary tree by byte value.
struct treedictionary {
    int32_t* child;
    int32_t* left;
    int32_t* right;
    uint8_t* last;
    int32_t* link = nullptr;  // where the failed find would hang the entry
    int32_t find(int32_t entry, uint8_t byte) {
        link = &child[entry];
        while (*link != 0) {
            int32_t e = *link;
            if (last[e] == byte) return e;
            link = byte < last[e] ? &left[e] : &right[e];
        }
        return -1;
    }
    void add(int32_t, uint8_t byte, int32_t e) {
        child[e] = left[e] = right[e] = 0;
        last[e] = byte;
        *link = e;
    }
};

// Expands ncodes codes read from bit 32 of in[0..nbytes) into
// out[0..outlength). Returns the bytes produced; *damaged is set when a
// code is bad or would not fit the output. Every dictionary entry is the
// string of the code before it plus one byte, so it is already in the
// output where that code's string was written: an entry is kept as its
// start there and its length, and expanding it is a copy.
template <class Index>
int32_t lzwexpand(const uint8_t* in, int64_t nbytes, int64_t ncodes, uint8_t* out, int32_t outlength, Index* start,
                  Index* length, bool* damaged) {
    *damaged = false;
    int64_t pos = 32, previous = -1;
    int32_t at = 0, previousat = 0, previouslength = 0;
    for (int64_t j = 0; j < ncodes; j++) {
        const int64_t t = 256 + j;
        uint64_t value;
        if (!getcode(in, nbytes, pos, t, &value)) {
            *damaged = true;
            return at;
        }
        const int64_t code = int64_t(value);
        const int64_t completed = t - 1;  // the entry this code completes
        if (previous >= 0) {
            start[completed] = Index(previousat);
            length[completed] = Index(previouslength + 1);
        }
        const int32_t n = code < 256 ? 1 : int32_t(length[code]);
        if (n > outlength - at) {
            *damaged = true;
            return at;
        }
        if (code < 256) {
            out[at] = uint8_t(code);
        } else if (code == completed) {
            // The entry ends with its own first byte, which is being written.
            std::memcpy(out + at, out + previousat, size_t(n - 1));
            out[at + n - 1] = out[previousat];
        } else {
            // An older entry lies wholly before at.
            std::memcpy(out + at, out + int32_t(start[code]), size_t(n));
        }
        previousat = at;
        previouslength = n;
        at += n;
        previous = code;
    }
    return at;
}

// Codes the plain work buffer (plainlength bytes) into the packed one;
// returns the packed length.
int32_t encodeblock(int32_t plainlength) {
    uint8_t* out = packed();
    std::memset(out, 0, kPackedBytes);
    listdictionary dict{static_cast<int16_t*>(tablea), static_cast<int16_t*>(tableb),
                        static_cast<uint8_t*>(bytetable)};
    std::memset(dict.child, 0, 256 * sizeof(int16_t));
    int64_t next;
    int64_t bits = lzwcode(plain(), plainlength, out, dict, &next);
    int32_t packedlength = int32_t((bits + 7) >> 3);
    put16(out, plainlength);
    if (packedlength < plainlength) {
        put16(out + 2, int32_t(next));
        return packedlength;
    }
    put16(out + 2, 0);
    std::memcpy(out + 4, plain(), size_t(plainlength));
    return plainlength + 4;
}

// Decodes the packed work buffer (packedlength bytes) into the plain one;
// returns the plain length, -1 when the block is damaged.
int32_t decodeblock(int32_t packedlength) {
    if (packedlength < 4 || packedlength > kPackedBytes) return -1;
    const uint8_t* in = packed();
    const int32_t plainlength = get16(in);
    const int32_t entries = get16(in + 2);
    if (plainlength < 1 || plainlength > kPlainBytes) return -1;
    if (entries == 0) {
        if (packedlength != plainlength + 4) return -1;
        std::memcpy(plain(), in + 4, size_t(plainlength));
        return plainlength;
    }
    const int32_t ncodes = entries - 256;
    if (ncodes < 1 || ncodes > plainlength) return -1;
    bool damaged;
    int32_t produced = lzwexpand(in, packedlength, ncodes, plain(), plainlength, static_cast<int16_t*>(tablea),
                                 static_cast<int16_t*>(tableb), &damaged);
    return damaged || produced != plainlength ? -1 : plainlength;
}

// Items larger than a block are handled as bytes. False when the total
// does not fit.
bool normalise(int32_t& size, int32_t& count) {
    if (size <= kPlainBytes) return true;
    int64_t total = int64_t(size) * count;
    if (total > INT32_MAX) return false;
    count = int32_t(total);
    size = 1;
    return true;
}

// Writes the items through sink(bytes, n) -> bool; 0, or -1 on failure.
template <class Sink>
int32_t writeitems(const void* items, int32_t size, int32_t count, Sink&& sink) {
    if (size <= 0 || count < 0 || (count > 0 && !items)) return -1;
    if (count == 0) return 0;
    if (!normalise(size, count)) return -1;
    WorkBuffers pinned;
    const uint8_t* in = static_cast<const uint8_t*>(items);
    auto emit = [&](int32_t filled) {
        int32_t packedlength = encodeblock(filled);
        uint8_t header[2];
        put16(header, packedlength);
        return sink(header, 2) && sink(packed(), packedlength);
    };
    uint8_t* buffer = plain();
    std::memcpy(buffer, in, size_t(size));
    int32_t filled = size;
    if (filled > kPlainBytes - size) {
        if (!emit(filled)) return -1;
        filled = 0;
    }
    for (int32_t k = 1; k < count; k++) {
        const uint8_t* item = in + size_t(k) * size_t(size);
        const uint8_t* before = item - size;
        for (int32_t i = 0; i < size; i++) buffer[filled + i] = uint8_t(item[i] - before[i]);
        filled += size;
        if (filled > kPlainBytes - size) {
            if (!emit(filled)) return -1;
            filled = 0;
        }
    }
    if (filled > 0 && !emit(filled)) return -1;
    return 0;
}

// Reads one block through source(buffer, n) -> bool into the plain work
// buffer; its plain length, or -1.
template <class Source>
int32_t readblock(Source& source) {
    uint8_t header[2];
    if (!source(header, 2)) return -1;
    int32_t packedlength = get16(header);
    if (packedlength < 4 || packedlength > kPackedBytes) return -1;
    if (!source(packed(), packedlength)) return -1;
    return decodeblock(packedlength);
}

// Adds the differences to the item before, byte by byte modulo 256, over
// bytes bytes of whole items of stride bytes: out[p] = out[p - stride] +
// differences[p]. Eight bytes at a time when the item before ends at least
// eight bytes back (top bits apart, so that no carry crosses a byte), the
// rest one by one.
// An unaligned eight-byte word that may alias any bytes.
typedef uint64_t __attribute__((may_alias, aligned(1))) byteword;

void adddifferences(uint8_t* out, const uint8_t* differences, int32_t bytes, int32_t stride) {
    constexpr uint64_t high = 0x8080808080808080u;
    int32_t p = 0;
    if (stride >= 8)
        for (; p + 8 <= bytes; p += 8) {
            const uint64_t a = *reinterpret_cast<const byteword*>(out + p - stride);
            const uint64_t d = *reinterpret_cast<const byteword*>(differences + p);
            *reinterpret_cast<byteword*>(out + p) = ((a & ~high) + (d & ~high)) ^ ((a ^ d) & high);
        }
    for (; p < bytes; p++) out[p] = uint8_t(out[p - stride] + differences[p]);
}

template <class Source>
int32_t readitems(void* items, int32_t size, int32_t count, Source&& source) {
    if (size <= 0 || count < 0 || (count > 0 && !items)) return -1;
    if (count == 0) return 0;
    if (!normalise(size, count)) return -1;
    WorkBuffers pinned;
    uint8_t* out = static_cast<uint8_t*>(items);
    int32_t blocklength = readblock(source);
    if (blocklength < size) return -1;
    std::memcpy(out, plain(), size_t(size));
    int32_t used = size;
    for (int32_t k = 1; k < count;) {
        if (used >= blocklength) {
            blocklength = readblock(source);
            if (blocklength < 0) return -1;
            used = 0;
        }
        if (size > blocklength - used) return -1;
        // The whole items left in the block, as many as are still wanted.
        const int32_t items = std::min((blocklength - used) / size, count - k);
        adddifferences(out + size_t(k) * size_t(size), plain() + used, items * size, size);
        used += items * size;
        k += items;
    }
    return count;
}

}  // namespace

int32_t writecompressed(const void* items, int32_t size, int32_t count, FILE* stream) {
    if (!stream) return -1;
    int32_t result = writeitems(items, size, count, [stream](const uint8_t* bytes, int32_t n) {
        return std::fwrite(bytes, 1, size_t(n), stream) == size_t(n);
    });
    // Flushed here so that a full disk shows before the caller counts the
    // data as written.
    if (std::fflush(stream) != 0 || std::ferror(stream)) return -1;
    return result;
}

int32_t writecompressedfd(const void* items, int32_t size, int32_t count, int descriptor) {
    if (descriptor < 0) return -1;
    return writeitems(items, size, count, [descriptor](const uint8_t* bytes, int32_t n) {
        while (n > 0) {
            ssize_t done = write(descriptor, bytes, size_t(n));
            if (done < 0 && errno == EINTR) continue;
            if (done <= 0) return false;
            bytes += done;
            n -= int32_t(done);
        }
        return true;
    });
}

int32_t readcompressedgroup(void* items, int32_t size, int32_t count, int32_t handle) {
    return readitems(items, size, count,
                     [handle](uint8_t* buffer, int32_t n) { return grpread(handle, buffer, n) == n; });
}

int32_t readcompressedblock(void* buffer, int32_t length, FILE* stream) {
    if (!stream || length < 0 || (length > 0 && !buffer)) return -1;
    WorkBuffers pinned;
    auto source = [stream](uint8_t* bytes, int32_t n) { return std::fread(bytes, 1, size_t(n), stream) == size_t(n); };
    int32_t blocklength = readblock(source);
    if (blocklength < length) return -1;
    if (length > 0) std::memcpy(buffer, plain(), size_t(length));
    return 1;
}

int32_t lzwcompress(const void* input, int32_t length, void* output) {
    if (length <= 0 || length > INT32_MAX - 512) return 0;
    const uint8_t* in = static_cast<const uint8_t*>(input);
    uint8_t* out = static_cast<uint8_t*>(output);
    const size_t entries = size_t(length) + 257;
    int32_t* child = static_cast<int32_t*>(std::calloc(entries, sizeof(int32_t)));
    int32_t* left = static_cast<int32_t*>(std::malloc(entries * sizeof(int32_t)));
    int32_t* right = static_cast<int32_t*>(std::malloc(entries * sizeof(int32_t)));
    uint8_t* last = static_cast<uint8_t*>(std::malloc(entries));
    int32_t result = 0;
    if (child && left && right && last) {
        std::memset(out, 0, size_t(length) + 8);
        treedictionary dict{child, left, right, last};
        int64_t next;
        int64_t bits = lzwcode(in, length, out, dict, &next);
        int64_t packedlength = (bits + 7) >> 3;
        if (packedlength < length) {
            uint32_t n = uint32_t(next);
            for (int i = 0; i < 4; i++) out[i] = uint8_t(n >> (8 * i));
            result = int32_t(packedlength);
        } else {
            std::memcpy(out, in, size_t(length));
            result = length;
        }
    }
    std::free(child);
    std::free(left);
    std::free(right);
    std::free(last);
    return result;
}

int32_t lzwuncompress(const void* packedinput, int32_t packedlength, void* output, int32_t length) {
    if (length <= 0 || packedlength < 0) return 0;
    const uint8_t* in = static_cast<const uint8_t*>(packedinput);
    uint8_t* out = static_cast<uint8_t*>(output);
    if (packedlength >= length) {
        std::memcpy(out, in, size_t(length));
        return length;
    }
    if (packedlength < 4) return 0;
    const int32_t entries = int32_t(uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 |
                                    uint32_t(in[3]) << 24);
    if (entries <= 0 || int64_t(entries) >= int64_t(length) + 256) return 0;
    // Every code takes at least 8 bits: a count the data cannot hold is damaged.
    if (entries <= 256 || int64_t(entries) - 256 > int64_t(packedlength) - 4) return 0;
    int32_t* starts = static_cast<int32_t*>(std::malloc(size_t(entries) * sizeof(int32_t)));
    int32_t* lengths = static_cast<int32_t*>(std::malloc(size_t(entries) * sizeof(int32_t)));
    int32_t produced = 0;
    if (starts && lengths) {
        bool damaged;
        produced = lzwexpand(in, packedlength, int64_t(entries) - 256, out, length, starts, lengths, &damaged);
    }
    std::free(starts);
    std::free(lengths);
    return produced;
}

uint8_t* lzwplainbuffer() {
    WorkBuffers taken;
    return plain();
}

uint8_t* lzwpackedbuffer() {
    WorkBuffers taken;
    return packed();
}

int32_t lzwencodeblock(int32_t plainlength) {
    if (plainlength < 1 || plainlength > kPlainBytes) return -1;
    WorkBuffers pinned;
    return encodeblock(plainlength);
}

int32_t lzwdecodeblock(int32_t packedlength) {
    WorkBuffers pinned;
    return decodeblock(packedlength);
}

void resetblockstream() {
    for (const workbuffer& w : workbuffers) {
        *w.owner = nullptr;
        *w.lock = 0;
    }
}
