// The compressed block stream of savegames and demos: arrays of equal-sized
// items, stored after the first as byte differences, in LZW-coded blocks of
// at most 16384 plain bytes.
#pragma once
#include <cstdint>
#include <cstdio>

// Writes count items of size bytes to the stream and flushes it. 0 when
// written, -1 on a write error or bad arguments; a count of 0 writes nothing.
int32_t writecompressed(const void* items, int32_t size, int32_t count, FILE* stream);
// The same through a descriptor.
int32_t writecompressedfd(const void* items, int32_t size, int32_t count, int descriptor);
// Reads what writecompressed wrote with the same size and count through a
// file handle. Returns count (size x count when size > 16384), -1 when a
// block is short or damaged; a count of 0 reads nothing and returns 0.
int32_t readcompressedgroup(void* items, int32_t size, int32_t count, int32_t handle);
// Reads one block from the stream and copies its first length plain bytes
// (no item differences). 1, or -1 when the block is short, damaged or
// holds fewer than length bytes.
int32_t readcompressedblock(void* buffer, int32_t length, FILE* stream);

// Stand-alone coder in the same coding with its own tables: an int32 code
// count header (256 + codes) and the code bits, or the input alone when
// that is not longer. Returns the output length (0 when out of memory);
// output needs room for length + 15 bytes.
int32_t lzwcompress(const void* input, int32_t length, void* output);
// Undoes lzwcompress into length bytes of output. Returns the bytes
// produced; 0 for a bad header. Stops at a damaged code or a full output.
int32_t lzwuncompress(const void* packed, int32_t packedlength, void* output, int32_t length);

// The block coder of the stream over its work buffers, which live in the
// cache: the plain block (16384 bytes) and the packed block (17408 bytes,
// its header included). The pointers hold until the cache next evicts.
uint8_t* lzwplainbuffer();
uint8_t* lzwpackedbuffer();
// Codes plainlength bytes (1..16384) of the plain block into the packed
// block; returns the packed length, -1 for a bad length.
int32_t lzwencodeblock(int32_t plainlength);
// Decodes packedlength bytes of the packed block into the plain block;
// returns the plain length, -1 when the block is damaged.
int32_t lzwdecodeblock(int32_t packedlength);

// Forgets the work buffers, which a new cache no longer holds; for tests
// that set up the cache again in one process.
void resetblockstream();
