// The inflate of deflate streams; see inflate.h.
#include "platform/inflate.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr int32_t kMaxBits = 15;
constexpr int32_t kLiteralBits = 9;
constexpr int32_t kDistanceBits = 6;

// Order in which the code-length code lengths are stored in a dynamic block header.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Base values and extra bits of length codes 257..285 and distance codes 0..29.
uint16_t lengthbase[29];
uint8_t lengthextra[29];
uint16_t distancebase[30];
uint8_t distanceextra[30];
bool tablesmade = false;

inflatehuffman_t fixedliterals;
inflatehuffman_t fixeddistances;

enum : int32_t { kHeader = 0, kStored = 1, kHuffman = 2, kFinished = 3, kFailed = -1 };

// Builds a canonical code from per-symbol code lengths. An over-subscribed set of lengths
// is refused; an incomplete one is kept, and its unused codes fail when met.
int32_t buildhuffman(inflatehuffman_t* h, const uint8_t* lengths, int32_t n, int32_t fastbits) {
    std::memset(h->counts, 0, sizeof(h->counts));
    for (int32_t i = 0; i < n; i++) h->counts[lengths[i]]++;
    h->counts[0] = 0;
    int32_t left = 1;
    for (int32_t len = 1; len <= kMaxBits; len++) {
        left <<= 1;
        left -= h->counts[len];
        if (left < 0) return -1;
    }
    uint16_t offsets[kMaxBits + 2];
    offsets[1] = 0;
    for (int32_t len = 1; len <= kMaxBits; len++) offsets[len + 1] = uint16_t(offsets[len] + h->counts[len]);
    for (int32_t i = 0; i < n; i++)
        if (lengths[i]) h->symbols[offsets[lengths[i]]++] = uint16_t(i);

    // The lookup of the next fastbits bits: every code that short fills the entries whose
    // low bits are its bit-reversed code.
    h->fastbits = fastbits;
    std::memset(h->fast, 0, sizeof(h->fast));
    int32_t code = 0;
    int32_t index = 0;
    for (int32_t len = 1; len <= fastbits; len++) {
        for (int32_t k = 0; k < h->counts[len]; k++, code++, index++) {
            int32_t reversed = 0;
            for (int32_t b = 0; b < len; b++)
                if (code & (1 << b)) reversed |= 1 << (len - 1 - b);
            for (int32_t fill = reversed; fill < (1 << fastbits); fill += 1 << len)
                h->fast[fill] = uint16_t((len << 9) | h->symbols[index]);
        }
        code <<= 1;
    }
    return 0;
}

// Takes the next input byte into the bit reader; past the end of the input it adds zero
// bits and counts them, so a decode that uses them is caught as truncated.
void pullbyte(inflater_t* s) {
    if (s->inputpos == s->inputlength && !s->inputended) {
        if (s->refill) {
            int32_t n = s->refill(s->context, s->inputbuffer, INFLATE_INPUTSIZE);
            if (n < 0) {
                s->error = INFLATE_ERROR_READ;
                n = 0;
            }
            if (n > INFLATE_INPUTSIZE) n = INFLATE_INPUTSIZE;
            s->input = s->inputbuffer;
            s->inputlength = n;
            s->inputpos = 0;
            if (n == 0) s->inputended = true;
        } else {
            s->inputended = true;
        }
    }
    if (s->inputpos < s->inputlength) s->bits |= uint64_t(s->input[s->inputpos++]) << s->bitcount;
    else s->padded += 8;
    s->bitcount += 8;
}

inline void needbits(inflater_t* s, int32_t n) {
    while (s->bitcount < n) pullbyte(s);
}

// Drops n bits; 0, or -1 when they reach past the end of the input.
inline int32_t dropbits(inflater_t* s, int32_t n) {
    s->bits >>= n;
    s->bitcount -= n;
    if (s->bitcount < s->padded) {
        s->error = s->error ? s->error : INFLATE_ERROR_INPUT;
        return -1;
    }
    return 0;
}

// The next n bits (n <= 32) as a number, or -1 (with the error set).
int32_t getbits(inflater_t* s, int32_t n) {
    if (n == 0) return 0;
    needbits(s, n);
    int32_t v = int32_t(s->bits & ((uint64_t(1) << n) - 1));
    if (dropbits(s, n) < 0) return -1;
    return v;
}

// The next symbol of a code, or -1.
int32_t decodesymbol(inflater_t* s, const inflatehuffman_t* h) {
    needbits(s, kMaxBits);
    uint16_t entry = h->fast[s->bits & ((1u << h->fastbits) - 1)];
    if (entry) {
        if (dropbits(s, entry >> 9) < 0) return -1;
        return entry & 511;
    }
    // Longer codes, one bit at a time through the canonical counts.
    int32_t code = 0, first = 0, index = 0;
    uint64_t bits = s->bits;
    for (int32_t len = 1; len <= kMaxBits; len++) {
        code |= int32_t(bits & 1);
        bits >>= 1;
        int32_t count = h->counts[len];
        if (code - count < first) {
            if (dropbits(s, len) < 0) return -1;
            return h->symbols[index + (code - first)];
        }
        index += count;
        first += count;
        first <<= 1;
        code <<= 1;
    }
    s->error = INFLATE_ERROR_DATA;
    return -1;
}

int32_t fail(inflater_t* s, int32_t error) {
    if (!s->error) s->error = error;
    s->blockkind = kFailed;
    return s->error;
}

// Reads the code lengths of a dynamic block and builds its two codes.
int32_t readdynamic(inflater_t* s) {
    int32_t hlit = getbits(s, 5);
    int32_t hdist = getbits(s, 5);
    int32_t hclen = getbits(s, 4);
    if (hlit < 0 || hdist < 0 || hclen < 0) return -1;
    int32_t nlit = hlit + 257, ndist = hdist + 1, ncode = hclen + 4;
    if (nlit > 286 || ndist > 30) return -1;

    uint8_t codelengths[19] = {};
    for (int32_t i = 0; i < ncode; i++) {
        int32_t v = getbits(s, 3);
        if (v < 0) return -1;
        codelengths[kCodeLengthOrder[i]] = uint8_t(v);
    }
    inflatehuffman_t lencode;
    if (buildhuffman(&lencode, codelengths, 19, 7) < 0) return -1;

    uint8_t lengths[286 + 30] = {};
    int32_t total = nlit + ndist;
    for (int32_t i = 0; i < total;) {
        int32_t sym = decodesymbol(s, &lencode);
        if (sym < 0) return -1;
        if (sym < 16) {
            lengths[i++] = uint8_t(sym);
            continue;
        }
        int32_t repeat;
        uint8_t value = 0;
        if (sym == 16) {
            if (i == 0) return -1;  // nothing to repeat
            value = lengths[i - 1];
            repeat = getbits(s, 2);
            if (repeat < 0) return -1;
            repeat += 3;
        } else if (sym == 17) {
            repeat = getbits(s, 3);
            if (repeat < 0) return -1;
            repeat += 3;
        } else {
            repeat = getbits(s, 7);
            if (repeat < 0) return -1;
            repeat += 11;
        }
        if (i + repeat > total) return -1;
        while (repeat--) lengths[i++] = value;
    }
    if (lengths[256] == 0) return -1;  // a block must be able to end
    if (buildhuffman(&s->literals, lengths, nlit, kLiteralBits) < 0) return -1;
    if (buildhuffman(&s->distances, lengths + nlit, ndist, kDistanceBits) < 0) return -1;
    return 0;
}

// Starts the next block: 0, or a negative error.
int32_t readblockheader(inflater_t* s) {
    int32_t final = getbits(s, 1);
    int32_t type = getbits(s, 2);
    if (final < 0 || type < 0) return fail(s, INFLATE_ERROR_INPUT);
    s->finalblock = final;
    if (type == 0) {
        dropbits(s, s->bitcount & 7);
        int32_t len = getbits(s, 16);
        int32_t nlen = getbits(s, 16);
        if (len < 0 || nlen < 0) return fail(s, INFLATE_ERROR_INPUT);
        if ((len ^ 0xFFFF) != nlen) return fail(s, INFLATE_ERROR_DATA);
        s->storedleft = len;
        s->blockkind = kStored;
    } else if (type == 1) {
        s->literals = fixedliterals;
        s->distances = fixeddistances;
        s->blockkind = kHuffman;
    } else if (type == 2) {
        if (readdynamic(s) < 0) return fail(s, s->error ? s->error : INFLATE_ERROR_DATA);
        s->blockkind = kHuffman;
    } else {
        // The reserved block type: the stream is damaged.
        return fail(s, INFLATE_ERROR_DATA);
    }
    return 0;
}

inline void emit(inflater_t* s, uint8_t byte, uint8_t* out, int32_t& produced) {
    s->window[s->decoded & (INFLATE_WINDOW - 1)] = byte;
    s->decoded++;
    if (out) out[produced] = byte;
    produced++;
}

// Copies as much of a pending match as the request takes.
void copymatch(inflater_t* s, uint8_t* out, int32_t& produced, int32_t count) {
    while (s->copyleft > 0 && produced < count) {
        uint8_t byte = s->window[(s->decoded - s->copydistance) & (INFLATE_WINDOW - 1)];
        emit(s, byte, out, produced);
        s->copyleft--;
    }
}

}  // namespace

void inflatemaketables() {
    if (tablesmade) return;
    // Length codes 257..284 in groups of four per extra-bit count; 285 is 258 exactly.
    int32_t base = 3;
    for (int32_t i = 0; i < 28; i++) {
        lengthextra[i] = uint8_t(i < 8 ? 0 : (i - 4) / 4);
        lengthbase[i] = uint16_t(base);
        base += 1 << lengthextra[i];
    }
    lengthbase[28] = 258;
    lengthextra[28] = 0;
    base = 1;
    for (int32_t i = 0; i < 30; i++) {
        distanceextra[i] = uint8_t(i < 4 ? 0 : (i - 2) / 2);
        distancebase[i] = uint16_t(base);
        base += 1 << distanceextra[i];
    }

    uint8_t lengths[288];
    for (int32_t i = 0; i < 288; i++) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    buildhuffman(&fixedliterals, lengths, 288, kLiteralBits);
    for (int32_t i = 0; i < 32; i++) lengths[i] = 5;
    buildhuffman(&fixeddistances, lengths, 32, kDistanceBits);
    tablesmade = true;
}

void inflatebegin(inflater_t* s, const uint8_t* data, int32_t length, inflateinput_t refill, void* context) {
    inflatemaketables();
    s->refill = refill;
    s->context = context;
    s->input = refill ? s->inputbuffer : data;
    s->inputlength = refill || !data || length < 0 ? 0 : length;
    s->inputpos = 0;
    s->inputended = false;
    s->bits = 0;
    s->bitcount = 0;
    s->padded = 0;
    s->blockkind = kHeader;
    s->finalblock = 0;
    s->storedleft = 0;
    s->copyleft = 0;
    s->copydistance = 0;
    s->error = 0;
    s->decoded = 0;
}

int32_t inflateread(inflater_t* s, uint8_t* out, int32_t count) {
    if (s->blockkind == kFailed) return s->error;
    int32_t produced = 0;
    while (produced < count) {
        if (s->blockkind == kFinished) break;
        if (s->blockkind == kHeader) {
            if (readblockheader(s) < 0) return s->error;
            continue;
        }
        if (s->blockkind == kStored) {
            while (s->storedleft > 0 && produced < count) {
                int32_t byte = getbits(s, 8);
                if (byte < 0) return fail(s, INFLATE_ERROR_INPUT);
                emit(s, uint8_t(byte), out, produced);
                s->storedleft--;
            }
            if (s->storedleft == 0) s->blockkind = s->finalblock ? kFinished : kHeader;
            continue;
        }
        // Huffman block: finish a pending match, then symbol by symbol.
        copymatch(s, out, produced, count);
        while (produced < count) {
            int32_t sym = decodesymbol(s, &s->literals);
            if (sym < 0) return fail(s, s->error ? s->error : INFLATE_ERROR_DATA);
            if (sym < 256) {
                emit(s, uint8_t(sym), out, produced);
                continue;
            }
            if (sym == 256) {
                s->blockkind = s->finalblock ? kFinished : kHeader;
                break;
            }
            sym -= 257;
            if (sym >= 29) return fail(s, INFLATE_ERROR_DATA);
            int32_t extra = getbits(s, lengthextra[sym]);
            if (extra < 0) return fail(s, INFLATE_ERROR_INPUT);
            int32_t length = lengthbase[sym] + extra;
            int32_t dsym = decodesymbol(s, &s->distances);
            if (dsym < 0) return fail(s, s->error ? s->error : INFLATE_ERROR_DATA);
            if (dsym >= 30) return fail(s, INFLATE_ERROR_DATA);
            extra = getbits(s, distanceextra[dsym]);
            if (extra < 0) return fail(s, INFLATE_ERROR_INPUT);
            int32_t distance = distancebase[dsym] + extra;
            // A distance reaching before the first decoded byte is damage, not a read.
            if (distance > s->decoded) return fail(s, INFLATE_ERROR_DATA);
            s->copyleft = length;
            s->copydistance = distance;
            copymatch(s, out, produced, count);
        }
    }
    if (s->error) return fail(s, s->error);
    return produced;
}

int32_t inflatefinished(const inflater_t* s) { return s->blockkind == kFinished ? 1 : 0; }

int32_t inflatewindowcopy(const inflater_t* s, int64_t from, uint8_t* out, int32_t count) {
    if (count < 0 || from < 0 || from + count > s->decoded || from < s->decoded - INFLATE_WINDOW) return -1;
    for (int32_t i = 0; i < count; i++) out[i] = s->window[(from + i) & (INFLATE_WINDOW - 1)];
    return 0;
}

int32_t inflatebuffer(const uint8_t* data, int32_t length, uint8_t* out, int32_t capacity, int32_t skipzlibheader) {
    if ((!data && length > 0) || length < 0 || capacity < 0 || (!out && capacity > 0)) return INFLATE_ERROR_DATA;
    if (skipzlibheader) {
        if (length < 2) return INFLATE_ERROR_INPUT;
        data += 2;
        length -= 2;
    }
    inflater_t* s = new (std::nothrow) inflater_t;
    if (!s) return INFLATE_ERROR_READ;
    inflatebegin(s, data, length, nullptr, nullptr);
    int32_t result = inflateread(s, out, capacity);
    if (result >= 0 && !inflatefinished(s)) {
        // The buffer is full: the stream must end here, without another byte.
        uint8_t probe;
        int32_t more = inflateread(s, &probe, 1);
        if (more < 0) result = more;
        else if (more > 0) result = INFLATE_ERROR_OUTPUT;
    }
    delete s;
    return result;
}
