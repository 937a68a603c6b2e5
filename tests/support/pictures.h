// Writers of small GIF, BMP, TGA, PCX, CEL and DDS pictures for tests and
// fuzz seeds. Colours are 0xAARRGGBB, as the picture decoders write them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace support {

struct gifpicture {
    int32_t screenwidth = 0, screenheight = 0;
    std::vector<uint32_t> globalpalette;  // empty: no global table
    int32_t background = 0;
    int32_t aspect = 0;
    int32_t transparent = -1;  // a graphic control extension names it when >= 0
    int32_t left = 0, top = 0, width = 0, height = 0;
    std::vector<uint32_t> localpalette;  // empty: no local table
    bool interlaced = false;
    std::vector<uint8_t> indices;  // width x height, rows top to bottom
    int32_t mincodesize = 8;
};
// LZW-codes the image (with dictionary growth up to 12 bits and a clear
// code when the dictionary is full).
std::vector<uint8_t> makegif(const gifpicture& picture);

// A BMP with the 40-byte header (12-byte core header when core is set).
// bits 1, 4 or 8 take indices into palette; 16 and 32 take pixel values
// as stored (masks: empty for none, else red, green, blue bit fields);
// 24 takes colours.
struct bmppicture {
    int32_t width = 0, height = 0;
    int32_t bits = 24;
    bool topdown = false;
    bool core = false;
    std::vector<uint32_t> palette;
    std::vector<uint32_t> values;  // width x height, rows top to bottom
    std::vector<uint32_t> masks;
};
std::vector<uint8_t> makebmp(const bmppicture& picture);

// A TGA of the given type; values are the stored pixel values (indices,
// grey levels, 16-, 24- or 32-bit values) in storage order; rle types are
// packed across row ends.
struct tgapicture {
    int32_t type = 2;
    int32_t width = 0, height = 0;
    int32_t bits = 24;
    int32_t descriptor = 0;
    int32_t mapfirst = 0, mapbits = 24;
    std::vector<uint32_t> map;  // stored map values; empty: no colour map
    std::vector<uint32_t> values;
};
std::vector<uint8_t> maketga(const tgapicture& picture);

// A version-5 RLE PCX of one plane (with the 768-byte palette at the end)
// or three planes. Each row holds planes x linebytes bytes (linebytes 0:
// the width rounded up to even); runs go across row ends when crossrows.
struct pcxpicture {
    int32_t width = 0, height = 0;
    int32_t planes = 1;
    int32_t linebytes = 0;
    std::vector<uint32_t> palette;  // one plane: up to 256 colours
    std::vector<uint32_t> values;   // one plane: indices; three planes: colours
    bool crossrows = false;
};
std::vector<uint8_t> makepcx(const pcxpicture& picture);

// A CEL: 32-byte header, 256 palette entries of 6-bit components, indices.
std::vector<uint8_t> makecel(int32_t width, int32_t height, const std::vector<uint32_t>& palette,
                             const std::vector<uint8_t>& indices);

// A DDS header of 128 bytes followed by the data: fourcc "DXT1" to "DXT5"
// with its blocks, or null for uncompressed 32-bit pixels (masks of the
// usual layout unless given).
std::vector<uint8_t> makedds(int32_t width, int32_t height, const char* fourcc, const std::vector<uint8_t>& payload,
                             uint32_t bits = 32, uint32_t redmask = 0xFF0000);

// Writes one seed file of a fuzz target: root/tests/fuzz/corpus/target/name.
bool writefuzzseed(const std::string& root, const std::string& target, const std::string& name,
                   const std::vector<uint8_t>& data);

}  // namespace support
