// Writers of VOC, WAV and Ogg Vorbis images.
#include "tests/support/soundwriter.h"

#include <vorbis/vorbisenc.h>

#include <cstring>

#include "tests/support/support.h"

namespace support {

// Assembles sound files in memory, byte by byte for VOC and WAV and through libvorbisenc for Ogg
// Vorbis. The VOC helpers make just a type and a body; the file writer adds the header and the
// block lengths, so blocks can be combined in any order, including invalid ones. Values are
// written as given, without checks against the samples.
VocBlock vocterminator()
{
    return {0, {}};
}

VocBlock vocsound(uint8_t timeconstant, const std::vector<uint8_t>& samples, uint8_t packing)
{
    VocBlock b{1, {}};
    put8(b.body, timeconstant);
    put8(b.body, packing);
    putbytes(b.body, samples.data(), samples.size());
    return b;
}

VocBlock voccontinue(const std::vector<uint8_t>& samples)
{
    return {2, samples};
}

VocBlock vocsilence(uint16_t frames, uint8_t timeconstant)
{
    VocBlock b{3, {}};
    put16(b.body, frames);
    put8(b.body, timeconstant);
    return b;
}

VocBlock vocmarker(uint16_t marker)
{
    VocBlock b{4, {}};
    put16(b.body, marker);
    return b;
}

VocBlock voctext(const std::string& text)
{
    // The closing zero counts towards the block's length: "hi" makes a body of 3 bytes.
    VocBlock b{5, std::vector<uint8_t>(text.begin(), text.end())};
    b.body.push_back(0);
    return b;
}

VocBlock vocrepeat(uint16_t count)
{
    VocBlock b{6, {}};
    put16(b.body, count);
    return b;
}

VocBlock vocendrepeat()
{
    return {7, {}};
}

VocBlock vocextended(uint16_t timeconstant, uint8_t packing, uint8_t channelmode)
{
    VocBlock b{8, {}};
    put16(b.body, timeconstant);
    put8(b.body, packing);
    put8(b.body, channelmode);
    return b;
}

VocBlock vocnew(uint32_t rate, uint8_t bits, uint8_t channels, uint16_t format, const std::vector<uint8_t>& samples)
{
    // The fields before the samples take 4 + 1 + 1 + 2 + 4 = 12 bytes.
    VocBlock b{9, {}};
    put32(b.body, rate);
    put8(b.body, bits);
    put8(b.body, channels);
    put16(b.body, format);
    put32(b.body, 0);
    b.body.insert(b.body.end(), samples.begin(), samples.end());
    return b;
}

std::vector<uint8_t> vocfile(const std::vector<VocBlock>& blocks, uint8_t marker)
{
    std::vector<uint8_t> out;
    putbytes(out, "Creative Voice File", 19);
    put8(out, marker);
    // The signature, marker and three words take 19 + 1 + 6 = 26 bytes, so this offset must change
    // if the header does.
    put16(out, 26);
    put16(out, 0x010A);
    // For version 0x010A the inverse is 0xFEF5; adding 0x1234 and keeping 16 bits gives 0x1129.
    put16(out, uint16_t(~0x010A + 0x1234));
    for (const auto& b : blocks) {
        put8(out, b.type);
        // Blocks after a terminator are still written, since the loop goes on.
        if (b.type == 0)
            continue;  // the terminator has no length
        uint32_t n = uint32_t(b.body.size());
        // The length has three bytes, low byte first: 300 becomes 2C 01 00. A body must stay below
        // 16 MiB for it to match.
        put8(out, n & 0xFF);
        put8(out, (n >> 8) & 0xFF);
        put8(out, (n >> 16) & 0xFF);
        putbytes(out, b.body.data(), b.body.size());
    }
    return out;
}

std::vector<uint8_t> wavfile(int32_t channels, int32_t rate, int32_t bits, const std::vector<uint8_t>& samples,
                             const std::vector<WavChunk>& before)
{
    // The body is built apart so that its size is known for the RIFF header. With 100 sample bytes
    // and no extra chunks it is 4 + 24 + 8 + 100 = 136.
    std::vector<uint8_t> body;
    putbytes(body, "WAVE", 4);
    putbytes(body, "fmt ", 4);
    put32(body, 16);
    put16(body, 1);
    put16(body, uint32_t(channels));
    put32(body, uint32_t(rate));
    // Bytes per second, then bytes per frame: 44100 Hz, 16-bit stereo gives 176400 and 4.
    put32(body, uint32_t(rate * channels * bits / 8));
    put16(body, uint32_t(channels * bits / 8));
    put16(body, uint32_t(bits));
    for (const auto& c : before) {
        // Four bytes are copied whatever the id's length, so it must have four characters.
        putbytes(body, c.id.data(), 4);
        put32(body, uint32_t(c.body.size()));
        putbytes(body, c.body.data(), c.body.size());
    }
    putbytes(body, "data", 4);
    put32(body, uint32_t(samples.size()));
    putbytes(body, samples.data(), samples.size());
    std::vector<uint8_t> out;
    putbytes(out, "RIFF", 4);
    put32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<uint8_t> pcm16bytes(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> out;
    for (int16_t s : samples)
        put16(out, uint16_t(s));
    return out;
}

std::vector<uint8_t> oggvorbis(int32_t channels, int32_t rate, const std::vector<int16_t>& frames, int32_t serial,
                               float quality)
{
    std::vector<uint8_t> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "ENCODER", "kovo test writer");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page page;
    auto putpage = [&] {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    // Flushing forces the headers out now, so that audio starts on a fresh page as Vorbis
    // requires.
    while (ogg_stream_flush(&os, &page) != 0)
        putpage();

    // Samples that don't fill a last frame are dropped: 5 stereo samples make 2 frames.
    size_t total = frames.size() / size_t(channels);
    bool eos = false;
    auto drain = [&] {
        // Encodes the blocks that are ready and passes their packets through the bitrate stage to
        // the stream. Only pages that have filled up come out here; the remainder waits for the
        // final flush.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (!eos && ogg_stream_pageout(&os, &page) != 0) {
                    putpage();
                    eos = ogg_page_eos(&page) != 0;
                }
            }
        }
    };
    // Input goes in by pieces of at most 1024 frames, so 2500 frames make 1024, 1024 and 452.
    for (size_t at = 0; at < total; at += 1024) {
        size_t n = std::min<size_t>(1024, total - at);
        float** buffer = vorbis_analysis_buffer(&vd, int(n));
        // Splits interleaved samples into one float array per channel, scaled so that -32768
        // becomes -1.0. In stereo, frame 1025 of channel 1 is sample 2051.
        for (size_t i = 0; i < n; i++)
            for (int32_t c = 0; c < channels; c++)
                buffer[c][i] = frames[(at + i) * size_t(channels) + size_t(c)] / 32768.0f;
        vorbis_analysis_wrote(&vd, int(n));
        drain();
    }
    // Zero frames tells the encoder that the input has ended. The drain after it yields the last
    // packets, including the one that marks the end of the stream.
    vorbis_analysis_wrote(&vd, 0);
    drain();
    while (!eos && ogg_stream_flush(&os, &page) != 0) {
        putpage();
        eos = ogg_page_eos(&page) != 0;
    }
    // The block and encoder state go before the info they were set up from. Pages and packets
    // aren't freed, as they point into the library's memory.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

}  // namespace support
