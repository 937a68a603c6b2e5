// The inflate of deflate streams (RFC 1951), shared by the ZIP reader and the PNG decoder.
#pragma once
#include <cstdint>

// Results: bytes produced (0 or more) or one of these.
constexpr int32_t INFLATE_ERROR_DATA = -1;    // damaged stream: bad block, table, code or distance
constexpr int32_t INFLATE_ERROR_INPUT = -2;   // the compressed data ended before the final block
constexpr int32_t INFLATE_ERROR_READ = -3;    // the input callback failed
constexpr int32_t INFLATE_ERROR_OUTPUT = -4;  // one-shot only: the output did not fit the buffer

constexpr int32_t INFLATE_WINDOW = 32768;
constexpr int32_t INFLATE_INPUTSIZE = 65536;

// Supplies up to capacity compressed bytes; returns the count, 0 at the end, negative on failure.
using inflateinput_t = int32_t (*)(void* context, uint8_t* buffer, int32_t capacity);

// A canonical Huffman code: a 9-bit (literal/length) or 6-bit (distance) lookup of the
// next bits, with the canonical counts and symbols for the longer codes.
struct inflatehuffman_t {
    uint16_t counts[16];
    uint16_t symbols[288];
    uint16_t fast[512];  // (length << 9) | symbol, 0 when the code is longer than the lookup
    int32_t fastbits;
};

// The state of one stream. Owned by the caller; start it with inflatebegin.
struct inflater_t {
    // Input: the current span, and the callback (with its buffer) that refills it.
    const uint8_t* input;
    int32_t inputlength;
    int32_t inputpos;
    inflateinput_t refill;
    void* context;
    bool inputended;
    uint8_t inputbuffer[INFLATE_INPUTSIZE];

    // Bit reader, least-significant bit first; padded counts zero bits past the input's end.
    uint64_t bits;
    int32_t bitcount;
    int32_t padded;

    // Block in progress: 0 waiting for a header, 1 stored, 2 Huffman, 3 finished, -1 failed.
    int32_t blockkind;
    int32_t finalblock;
    int32_t storedleft;
    int32_t copyleft;     // a match still to be copied
    int32_t copydistance;
    int32_t error;
    inflatehuffman_t literals;
    inflatehuffman_t distances;

    // The last 32768 decoded bytes; byte i of the output sits at window[i % 32768].
    uint8_t window[INFLATE_WINDOW];
    int64_t decoded;
};

// Makes the length and distance base tables and the fixed codes (once; later calls do nothing).
void inflatemaketables();

// Starts a stream over a buffer of compressed bytes (refill null) or over a callback
// (data and length ignored).
void inflatebegin(inflater_t* state, const uint8_t* data, int32_t length, inflateinput_t refill, void* context);

// Decodes the next count bytes into out (null discards them). Returns the bytes produced,
// fewer than count only at the end of the final block, or a negative error (which stays).
int32_t inflateread(inflater_t* state, uint8_t* out, int32_t count);

// 1 when the final block has been decoded to its end.
int32_t inflatefinished(const inflater_t* state);

// Copies decoded bytes [from, from + count) out of the window; -1 unless all of them are
// among the last 32768 decoded.
int32_t inflatewindowcopy(const inflater_t* state, int64_t from, uint8_t* out, int32_t count);

// One-shot: inflates a whole raw deflate stream (skipzlibheader 1: a zlib stream, whose
// 2-byte header is skipped unchecked and whose checksum is not read) into out. Returns the
// decoded length, or a negative error (INFLATE_ERROR_OUTPUT when it does not fit).
int32_t inflatebuffer(const uint8_t* data, int32_t length, uint8_t* out, int32_t capacity, int32_t skipzlibheader);
