// Writers of sound images for tests and fuzz seeds: Creative Voice files
// block by block, RIFF/WAVE files with optional extra chunks, and Ogg
// Vorbis streams encoded with libvorbisenc (chained by concatenation).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace support {

// One VOC block: type, then its body as given (the 24-bit length is added).
struct VocBlock {
    uint8_t type;
    std::vector<uint8_t> body;
};

VocBlock vocterminator();                                                         // type 0
VocBlock vocsound(uint8_t timeconstant, const std::vector<uint8_t>& samples, uint8_t packing = 0);  // type 1
VocBlock voccontinue(const std::vector<uint8_t>& samples);                         // type 2
VocBlock vocsilence(uint16_t frames, uint8_t timeconstant);                        // type 3
VocBlock vocmarker(uint16_t marker);                                               // type 4
VocBlock voctext(const std::string& text);                                         // type 5
VocBlock vocrepeat(uint16_t count);                                                // type 6
VocBlock vocendrepeat();                                                           // type 7
VocBlock vocextended(uint16_t timeconstant, uint8_t packing, uint8_t channelmode);  // type 8
VocBlock vocnew(uint32_t rate, uint8_t bits, uint8_t channels, uint16_t format,
                const std::vector<uint8_t>& samples);                              // type 9

// The header ("Creative Voice File", then `marker`, the first block's
// offset 26 and version 0x010A with its check word), then the blocks.
std::vector<uint8_t> vocfile(const std::vector<VocBlock>& blocks, uint8_t marker = 0x1A);

// A chunk placed between "fmt " and "data" (for instance "LIST").
struct WavChunk {
    std::string id;
    std::vector<uint8_t> body;
};

std::vector<uint8_t> wavfile(int32_t channels, int32_t rate, int32_t bits, const std::vector<uint8_t>& samples,
                             const std::vector<WavChunk>& before = {});

// Samples as little-endian bytes.
std::vector<uint8_t> pcm16bytes(const std::vector<int16_t>& samples);

// One Ogg Vorbis stream of interleaved 16-bit frames; serial tells the
// logical streams of a chain apart. Empty when encoding fails.
std::vector<uint8_t> oggvorbis(int32_t channels, int32_t rate, const std::vector<int16_t>& frames, int32_t serial,
                               float quality = 0.4f);

}  // namespace support
