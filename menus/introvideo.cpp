// The intro video player; see introvideo.h.
#include "menus/introvideo.h"

#include <SDL.h>
#include <vpx/vp8dx.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "menus/menugl.h"
#include "platform/clock.h"
#include "platform/osd.h"
#include "platform/video.h"

namespace {

// The largest picture side the player converts and uploads.
constexpr int32_t kMaxPictureSide = 4096;

// Assembles the value byte by byte, so it does not depend on the machine's byte order or on
// alignment: 10 27 00 00 in hex gives 10000.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

uint8_t clampbyte(int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// The quad over the picture, first row at the top, and its texture coordinates.
constexpr GLfloat kQuadVertices[8] = {-1, 1, 1, 1, -1, -1, 1, -1};
constexpr GLfloat kQuadTexCoords[8] = {0, 0, 1, 0, 0, 1, 1, 1};

}  // namespace

// Each chroma sample serves a block of 2 x 2 pixels, hence the halved row and column. With an odd
// width or height the chroma planes must be rounded up, as the last column or row still reads a
// sample. Strides are in bytes and may exceed the width; the output is packed without padding and
// needs width x height x 3 bytes.
void yuvtorgb(const uint8_t* y, int32_t ystride, const uint8_t* u, int32_t ustride, const uint8_t* v,
              int32_t vstride, int32_t width, int32_t height, uint8_t* rgb) {
    for (int32_t row = 0; row < height; row++) {
        const uint8_t* yrow = y + size_t(row) * size_t(ystride);
        const uint8_t* urow = u + size_t(row / 2) * size_t(ustride);
        const uint8_t* vrow = v + size_t(row / 2) * size_t(vstride);
        uint8_t* out = rgb + size_t(row) * size_t(width) * 3;
        for (int32_t x = 0; x < width; x++) {
            const int32_t cu = urow[x / 2], cv = vrow[x / 2];
            // Fixed-point factors in 256ths, with 128 as neutral chroma. Luma 100, cu 128 and cv
            // 228 give offsets 137, -69 and 0, thus the colour 237, 31, 100. Sums can leave the
            // byte range, so they are clamped below.
            const int32_t dr = (351 * (cv - 128)) / 256;
            const int32_t dg = (86 * (128 - cu)) / 256 + (179 * (128 - cv)) / 256;
            const int32_t db = (444 * (cu - 128)) / 256;
            const int32_t luma = yrow[x];
            out[0] = clampbyte(luma + dr);
            out[1] = clampbyte(luma + dg);
            out[2] = clampbyte(luma + db);
            out += 3;
        }
    }
}

IvfPlayer::IvfPlayer() = default;

IvfPlayer::~IvfPlayer() { Close(); }

void IvfPlayer::Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    // Looks at the format, not the printed text, so a newline that comes from an argument is not
    // noticed.
    const size_t n = std::strlen(format);
    if (n == 0 || format[n - 1] != '\n') std::printf("\n");
}

// The decoder is asked for its error text only while decoderstarted is set; otherwise a fixed text
// stands in.
void IvfPlayer::ReportCodecError(const char* message) {
    std::printf("%s: %s\n", message, decoderstarted ? vpx_codec_error(&decoder) : "Invalid parameter");
    const char* detail = decoderstarted ? vpx_codec_error_detail(&decoder) : nullptr;
    if (detail) std::printf("    %s\n", detail);
}

void IvfPlayer::Warn(const char* text) { std::fprintf(stderr, "playvpx: %s\n", text); }

// Only forgets the handles: it closes no file, destroys no decoder and deletes no texture. Close
// must release them first.
void IvfPlayer::Reset() {
    open = 0;
    filename[0] = 0;
    failed = 0;
    picture.clear();
    picture.shrink_to_fit();
    picturewidth = pictureheight = 0;
    texture = 0;
    decoder = {};
    decoderstarted = false;
    decoderflags = 0;
    framenumber = 0;
    std::memset(fileheader, 0, sizeof fileheader);
    std::memset(frameheader, 0, sizeof frameheader);
    framedata.clear();
    framedata.shrink_to_fit();
    framesize = 0;
    iterator = nullptr;
    image = nullptr;
    file = nullptr;
}

// Returns 0 on success and -1 on failure. Since open is set last, Close does nothing for a
// half-opened player, so each failure path has to release the file itself.
int32_t IvfPlayer::Open(const char* name) {
    Close();
    Reset();
    std::snprintf(filename, sizeof filename, "%s", name ? name : "");
    file = std::fopen(filename, "rb");
    if (!file) {
        Log("unable to open file: '%s'", filename);
        return -1;
    }
    if (std::fread(fileheader, 1, sizeof fileheader, file) != sizeof fileheader ||
        std::memcmp(fileheader, "DKIF", 4) != 0) {
        Log("this is not an IVF file: '%s'", filename);
        std::fclose(file);
        file = nullptr;
        return -1;
    }
    std::printf("Using %s\n", vpx_codec_iface_name(vpx_codec_vp8_dx()));
    if (vpx_codec_dec_init(&decoder, vpx_codec_vp8_dx(), nullptr, decoderflags) != VPX_CODEC_OK) {
        // Raised just for the report, because ReportCodecError reads the context only when it is
        // set.
        decoderstarted = true;  // the context holds the error text
        ReportCodecError("Failed to initialize decoder");
        vpx_codec_destroy(&decoder);
        decoderstarted = false;
        std::fclose(file);
        file = nullptr;
        return -1;
    }
    decoderstarted = true;
    // Sized once for the largest frame accepted, so ReadFrame can read into it without growing it.
    framedata.resize(kMaxIvfFrameSize);
    open = 1;
    return 0;
}

// False means either the end of the file or an error; only an error sets failed, which then blocks
// further reading and converting. True does not promise a picture, since a frame may decode to
// none.
bool IvfPlayer::ReadFrame() {
    if (!open || failed) return false;
    if (std::fread(frameheader, 1, sizeof frameheader, file) != sizeof frameheader) return false;
    framenumber++;
    // A null iterator makes the decoder list its pictures from the beginning. The old image
    // belongs to the decoder and must not be used after the next decode.
    iterator = nullptr;
    image = nullptr;
    framesize = le32(frameheader);
    // This check must come before the read, as the size is taken from the file and the buffer is
    // fixed.
    if (framesize > kMaxIvfFrameSize) {
        Log("Frame %u data too big for example code buffer", unsigned(framesize));
        failed = -1;
        return false;
    }
    if (std::fread(framedata.data(), 1, framesize, file) != framesize) {
        Log("Frame %d failed to read complete frame", int(framenumber));
        failed = -1;
        return false;
    }
    if (vpx_codec_decode(&decoder, framedata.data(), framesize, nullptr, 0) != VPX_CODEC_OK) {
        ReportCodecError("Failed to decode frame");
        failed = -1;
        return false;
    }
    int32_t pictures = 0;
    // When a frame yields several pictures, the last one is kept.
    while (vpx_image_t* next = vpx_codec_get_frame(&decoder, &iterator)) {
        image = next;
        pictures++;
    }
    if (pictures >= 2) std::fprintf(stderr, "%d frames in 1\n", int(pictures));
    // The converter expects three planes with half-size chroma. The side limit also bounds the RGB
    // buffer to 4096 x 4096 x 3 bytes, about 50 million.
    if (image && (image->fmt != VPX_IMG_FMT_I420 || image->d_w == 0 || image->d_h == 0 ||
                  image->d_w > unsigned(kMaxPictureSide) || image->d_h > unsigned(kMaxPictureSide))) {
        Log("Frame %d has a picture of %ux%u the player cannot show", int(framenumber), image->d_w, image->d_h);
        image = nullptr;
        failed = -1;
        return false;
    }
    return true;
}

void IvfPlayer::ConvertFrame() {
    if (!open || failed || !image) return;
    const int32_t w = int32_t(image->d_w), h = int32_t(image->d_h);
    // The buffer follows the picture's size, which a stream may change.
    if (w != picturewidth || h != pictureheight) {
        picture.assign(size_t(w) * size_t(h) * 3, 0);
        picturewidth = w;
        pictureheight = h;
    }
    yuvtorgb(image->planes[VPX_PLANE_Y], image->stride[VPX_PLANE_Y], image->planes[VPX_PLANE_U],
             image->stride[VPX_PLANE_U], image->planes[VPX_PLANE_V], image->stride[VPX_PLANE_V], w, h, picture.data());
}

// Returns 0 when there is no picture or no OpenGL. The texture name is made once and refilled for
// each frame, and glTexImage2D sets the size anew, so a change of picture size needs no new name.
uint32_t IvfPlayer::GetFrameTexture() {
    if (!open || failed || !image) return 0;
    ConvertFrame();
    const menugl_t* gl = menugl();
    if (!gl) return 0;
    if (!texture) {
        GLuint name = 0;
        gl->glGenTextures(1, &name);
        if (!name) return 0;
        texture = name;
        gl->glBindTexture(GL_TEXTURE_2D, texture);
        // The default minifying filter expects mipmaps, and without them the texture would not be
        // usable.
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    // RGB rows are width x 3 bytes, aligned to nothing.
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, picturewidth, pictureheight, 0, GL_RGB, GL_UNSIGNED_BYTE,
                     picture.data());
    // Puts back GL's default alignment for uploads made elsewhere.
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return texture;
}

// Can be called repeatedly: Reset clears open at the end, so the destructor finds nothing to do
// after an explicit Close. The decoder is destroyed before Reset so that an error can still be
// reported from its context.
void IvfPlayer::Close() {
    if (!open) return;
    std::printf("Processed %d frames.\n", int(framenumber));
    if (vpx_codec_destroy(&decoder) != VPX_CODEC_OK) ReportCodecError("Failed to destroy codec");
    std::fclose(file);
    if (texture) {
        if (const menugl_t* gl = menugl()) {
            const GLuint name = texture;
            gl->glDeleteTextures(1, &name);
        }
    }
    Reset();
}

void PlayIntroVideo(const char* filename, void (*framecallback)(int32_t frame)) {
    const menugl_t* gl = menugl();
    if (!gl) {
        logprintf("Intro video %s not shown: the video mode has no OpenGL.\n", filename ? filename : "");
        return;
    }
    logprintf("Intro video %s\n", filename ? filename : "");
    videoshowcursor(SDL_DISABLE);

    const float aspect = ydim > 0 ? float(xdim) / float(ydim) : 16.0f / 9.0f;
    gl->glEnable(GL_TEXTURE_2D);
    gl->glDisable(GL_DEPTH_TEST);
    gl->glDisable(GL_CULL_FACE);  // the strip winds clockwise
    gl->glEnableClientState(GL_VERTEX_ARRAY);
    gl->glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl->glDisableClientState(GL_COLOR_ARRAY);
    gl->glEnable(GL_BLEND);
    // An RGB texture has alpha 1, so with these factors the picture fully replaces what lies
    // beneath.
    gl->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl->glColor4f(1, 1, 1, 1);
    gl->glMatrixMode(GL_PROJECTION);
    gl->glLoadIdentity();
    // Fits a 16:9 picture by height. On a 4:3 screen the factor is about 1.33 and the sides are
    // cut off; on a screen wider than 16:9 it falls below 1 and leaves bars.
    gl->glScalef(1.7777778f / aspect, 1, 1);
    gl->glMatrixMode(GL_MODELVIEW);
    gl->glLoadIdentity();
    gl->glVertexPointer(2, GL_FLOAT, 0, kQuadVertices);
    gl->glTexCoordPointer(2, GL_FLOAT, 0, kQuadTexCoords);

    IvfPlayer player;
    // The result can be ignored: after a failure open is 0, ReadFrame returns false and the loop
    // never runs.
    player.Open(filename);
    int32_t shown = 0;
    bool quit = false;
    while (!quit && player.ReadFrame()) {
        SDL_Event event;
        // Empties the whole event queue for each frame. After a key or click the frame already
        // read is still shown, and then the loop ends.
        while (SDL_PollEvent(&event))
            if (event.type == SDL_KEYDOWN || event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_QUIT) quit = true;
        const uint32_t texture = player.GetFrameTexture();
        // A frame without a picture is passed over, neither counted nor reported to the callback.
        // After an error the next ReadFrame ends the loop.
        if (!texture) continue;
        gl->glBindTexture(GL_TEXTURE_2D, texture);
        gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        SDL_GL_SwapBuffers();
        limitframerate(40);
        // Clears the back buffer for the next picture, which need not cover the whole screen.
        gl->glClear(GL_COLOR_BUFFER_BIT);
        shown++;
        // The callback gets the number of pictures shown so far, starting at 1, which can lag
        // behind the frames read.
        if (framecallback) framecallback(shown);
    }
    player.Close();
}
