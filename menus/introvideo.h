// The intro video player: VP8 streams in IVF files, decoded with libvpx,
// turned into RGB and drawn full height on one OpenGL quad.
#pragma once
#include <vpx/vpx_decoder.h>

#include <cstdint>
#include <cstdio>
#include <vector>

// The largest compressed frame the player takes.
constexpr uint32_t kMaxIvfFrameSize = 0x40000;

// Converts a YUV 4:2:0 picture into RGB rows (3 bytes a texel, width x 3 a
// row). Every texel is written: an odd last row or column takes the chroma
// of the block it starts.
void yuvtorgb(const uint8_t* y, int32_t ystride, const uint8_t* u, int32_t ustride, const uint8_t* v,
              int32_t vstride, int32_t width, int32_t height, uint8_t* rgb);

class IvfPlayer {
public:
    IvfPlayer();
    ~IvfPlayer();
    IvfPlayer(const IvfPlayer&) = delete;
    IvfPlayer& operator=(const IvfPlayer&) = delete;

    // Opens an IVF file and starts the decoder; 0 on success, -1 when the
    // file is missing, not an IVF file or the decoder does not start.
    int32_t Open(const char* filename);
    // Reads and decodes the next frame; false at the end or after a failure
    // (and for every later call then).
    bool ReadFrame();
    // The current picture as a GL texture (made on the first call); 0 when
    // there is none or no GL context.
    uint32_t GetFrameTexture();
    // Turns the current picture into the RGB buffer.
    void ConvertFrame();
    void Close();

    bool IsOpen() const { return open != 0; }
    bool HasFailed() const { return failed != 0; }
    int32_t FrameNumber() const { return framenumber; }
    // The current picture's size (0 x 0 without one) and its RGB rows.
    int32_t PictureWidth() const { return picturewidth; }
    int32_t PictureHeight() const { return pictureheight; }
    const std::vector<uint8_t>& Picture() const { return picture; }
    bool HasImage() const { return image != nullptr; }

    static void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
    void ReportCodecError(const char* message);
    static void Warn(const char* text);

private:
    void Reset();

    int32_t open = 0;
    char filename[512] = {};
    int32_t failed = 0;
    std::vector<uint8_t> picture;
    int32_t picturewidth = 0, pictureheight = 0;
    uint32_t texture = 0;
    vpx_codec_ctx_t decoder = {};
    bool decoderstarted = false;
    int32_t decoderflags = 0;
    int32_t framenumber = 0;
    uint8_t fileheader[32] = {};
    uint8_t frameheader[12] = {};
    std::vector<uint8_t> framedata;
    uint32_t framesize = 0;
    vpx_codec_iter_t iterator = nullptr;
    vpx_image_t* image = nullptr;
    FILE* file = nullptr;
};

// Plays one video full screen at 40 frames per second until it ends or a
// key, a mouse button or closing the window stops it; the callback gets the
// number of frames shown so far after each one. Nothing is played in 8-bit
// modes.
void PlayIntroVideo(const char* filename, void (*framecallback)(int32_t frame));
