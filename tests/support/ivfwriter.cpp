// IVF files of VP8 frames; see ivfwriter.h.
#include "tests/support/ivfwriter.h"

#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

#include <algorithm>

#include "tests/support/support.h"

namespace support {

// Encodes generated pictures to VP8 with libvpx and wraps compressed frames in an IVF container.
// encodevp8() fills an I420 image from each picture's functions, passes it to the encoder and
// collects the packets; makeivf() takes such frames and only adds headers, without checking that
// the size given matches them. No pictures, or a failure in setting up or encoding, gives an empty
// list.
std::vector<std::vector<uint8_t>> encodevp8(const std::vector<yuvpicture>& pictures, bool keyframes) {
    std::vector<std::vector<uint8_t>> frames;
    if (pictures.empty()) return frames;
    vpx_codec_enc_cfg_t config;
    if (vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &config, 0) != VPX_CODEC_OK) return {};
    int32_t maxw = 0, maxh = 0;
    for (const yuvpicture& p : pictures) maxw = std::max(maxw, p.width), maxh = std::max(maxh, p.height);
    // The encoder starts at the largest size: a stream may shrink from it, never grow.
    config.g_w = unsigned(maxw);
    config.g_h = unsigned(maxh);
    config.g_timebase = {1, 40};
    // Without lag the encoder holds no pictures back to look ahead.
    config.g_lag_in_frames = 0;
    config.g_threads = 1;
    config.rc_end_usage = VPX_CQ;
    vpx_codec_ctx_t encoder;
    if (vpx_codec_enc_init(&encoder, vpx_codec_vp8_cx(), &config, 0) != VPX_CODEC_OK) return {};
    bool ok = true;
    // One round more than there are pictures: the last passes a null image, which tells the
    // encoder to flush.
    for (size_t n = 0; n <= pictures.size() && ok; n++) {
        vpx_image_t image;
        const bool flush = n == pictures.size();
        if (!flush) {
            const yuvpicture& p = pictures[n];
            if (unsigned(p.width) != config.g_w || unsigned(p.height) != config.g_h) {
                config.g_w = unsigned(p.width);
                config.g_h = unsigned(p.height);
                if (vpx_codec_enc_config_set(&encoder, &config) != VPX_CODEC_OK) ok = false;
            }
            vpx_img_alloc(&image, VPX_IMG_FMT_I420, unsigned(p.width), unsigned(p.height), 1);
            for (int32_t y = 0; y < p.height; y++)
                for (int32_t x = 0; x < p.width; x++) {
                    image.planes[0][y * image.stride[0] + x] = p.y(x, y);
                    // Each 2x2 block shares one chroma sample, taken at its top left texel: x = 3,
                    // y = 5 writes column 1 of row 2 from u(2, 4). The block's other texels write
                    // the same value again.
                    image.planes[1][(y / 2) * image.stride[1] + x / 2] = p.u(x & ~1, y & ~1);
                    image.planes[2][(y / 2) * image.stride[2] + x / 2] = p.v(x & ~1, y & ~1);
                }
        }
        const vpx_enc_frame_flags_t flags = keyframes ? VPX_EFLAG_FORCE_KF : 0;
        if (ok && vpx_codec_encode(&encoder, flush ? nullptr : &image, vpx_codec_pts_t(n), 1, flags,
                                   VPX_DL_GOOD_QUALITY) != VPX_CODEC_OK)
            ok = false;
        if (!flush) vpx_img_free(&image);
        vpx_codec_iter_t iterator = nullptr;
        // The packets are drained after every encode call and copied, since their buffers belong
        // to the encoder.
        while (const vpx_codec_cx_pkt_t* packet = vpx_codec_get_cx_data(&encoder, &iterator)) {
            if (packet->kind != VPX_CODEC_CX_FRAME_PKT) continue;
            const uint8_t* data = static_cast<const uint8_t*>(packet->data.frame.buf);
            frames.emplace_back(data, data + packet->data.frame.sz);
        }
    }
    vpx_codec_destroy(&encoder);
    // A failure part way discards the frames already made, so callers don't get a cut stream.
    if (!ok) frames.clear();
    return frames;
}

std::vector<uint8_t> makeivf(int32_t width, int32_t height, const std::vector<std::vector<uint8_t>>& frames) {
    std::vector<uint8_t> out;
    putbytes(out, "DKIF", 4);
    put16(out, 0);
    put16(out, 32);
    putbytes(out, "VP80", 4);
    put16(out, uint32_t(width));
    put16(out, uint32_t(height));
    put32(out, 40);
    put32(out, 1);
    put32(out, uint32_t(frames.size()));
    put32(out, 0);
    uint32_t timestamp = 0;
    for (const std::vector<uint8_t>& frame : frames) {
        put32(out, uint32_t(frame.size()));
        // Timestamps count frames; at rate 40/1, frame 40 falls at one second.
        put32(out, timestamp++);
        put32(out, 0);
        putbytes(out, frame.data(), frame.size());
    }
    return out;
}

}  // namespace support
