// Ogg Vorbis fixtures made with libvorbisenc.
#include "tests/support/oggwriter.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>

namespace support {

namespace {

bool writepage(FILE* f, const ogg_page& page)
{
    return fwrite(page.header, 1, size_t(page.header_len), f) == size_t(page.header_len) &&
           fwrite(page.body, 1, size_t(page.body_len), f) == size_t(page.body_len);
}

}  // namespace

// Writes the header pages, then the audio in chunks, then the end of the stream. A failure after
// the file is opened leaves a partial file behind.
bool writeoggfile(const std::string& path, int channels, int rate, const std::vector<OggSegment>& segments,
                  const std::vector<std::pair<std::string, std::string>>& tags)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    vorbis_info vi;
    vorbis_info_init(&vi);
    // Only the info struct has been set up by now, so it alone is cleared on failure.
    if (vorbis_encode_init_vbr(&vi, channels, rate, 0.1f) != 0) {
        vorbis_info_clear(&vi);
        fclose(f);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    for (const auto& [tag, value] : tags)
        vorbis_comment_add_tag(&vc, tag.c_str(), value.c_str());
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x4B6F766F);
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    bool ok = true;
    ogg_page page;
    // Flushing forces the headers out even when a page isn't full, because Vorbis audio has to
    // begin on a fresh page.
    while (ok && ogg_stream_flush(&os, &page))
        ok = writepage(f, page);

    // Moves every block the encoder has ready through analysis and bitrate management into pages.
    // It has to run after each vorbis_analysis_wrote. Once a write fails, packets are still taken
    // but no more pages are written.
    auto drain = [&] {
        ogg_packet packet;
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ok && ogg_stream_pageout(&os, &page))
                    ok = writepage(f, page);
            }
        }
    };
    // Counts across segments, so the tone keeps its phase where one segment meets the next.
    int64_t frame = 0;
    for (const OggSegment& s : segments) {
        for (int64_t done = 0; done < s.frames && ok;) {
            // Bounds the analysis buffer: 10000 frames go in as 4096, 4096 and 1808.
            int n = int(std::min<int64_t>(4096, s.frames - done));
            float** buffer = vorbis_analysis_buffer(&vd, n);
            for (int i = 0; i < n; i++) {
                float v = s.amplitude * float(std::sin(2.0 * M_PI * 440.0 * double(frame + i) / rate));
                for (int c = 0; c < channels; c++)
                    buffer[c][i] = v;
            }
            vorbis_analysis_wrote(&vd, n);
            drain();
            done += n;
            frame += n;
        }
    }
    // Zero frames signal the end of input, which lets the encoder release its last blocks and mark
    // the final packet as the end of the stream.
    vorbis_analysis_wrote(&vd, 0);
    drain();
    // Pageout holds back a partly filled page, so the rest is flushed here.
    while (ok && ogg_stream_flush(&os, &page))
        ok = writepage(f, page);
    // The block and encoder state go before the info they were built on.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    // Closing comes first in the expression so that it happens even after a failure, and it also
    // reports errors from buffered writes.
    return fclose(f) == 0 && ok;
}

}  // namespace support
