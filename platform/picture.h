// Picture library: recognises PNG, JPEG, GIF, CEL, BMP, PCX, DDS and TGA
// pictures held in memory and decodes them into 32-bit 0xAARRGGBB pixels.
#pragma once
#include <cstdint>
#include <cstring>

// Largest picture accepted: width x height x 4 bytes, computed in 64 bits.
constexpr int64_t PICTURE_MAXBYTES = int64_t(1) << 28;

// 1 when a picture of this size is positive in both directions and within
// PICTURE_MAXBYTES, else 0.
inline int picturesizeok(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width * height * 4 <= PICTURE_MAXBYTES;
}

// The caller's destination. Every store is clipped to its width and height,
// so decoders never write outside it whatever the picture's size.
struct picdest {
    uint8_t* pixels;
    int32_t pitch;  // bytes from one row to the next
    int32_t width;
    int32_t height;

    bool inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    void put(int64_t x, int64_t y, uint32_t colour) const {
        if (!inside(x, y)) return;
        std::memcpy(pixels + y * pitch + x * 4, &colour, 4);
    }
};

// Makes a destination; a null buffer or a size below 1 makes an empty one.
picdest makepicdest(void* pixels, int32_t pitch, int32_t width, int32_t height);

// The picture's size from its header; 0 x 0 when the data is shorter than
// 16 bytes or not a recognised picture.
void picgetsize(const uint8_t* data, int32_t length, int32_t* width, int32_t* height);

// Recognises the picture and decodes it into the destination (pitch in
// bytes); 0, or -1 for unrecognised data or a header its decoder refuses.
// Data that ends early leaves the pixels not reached as they were.
int32_t picdecode(const uint8_t* data, int32_t length, void* pixels, int32_t pitch, int32_t width, int32_t height);

// Loads a picture file (disk first, then archives; a leading "|" means
// archives only) into a new buffer of width x height pixels with pitch
// 4 x width, which the caller frees with free(). Null on any failure.
void picloadfile(const char* name, uint32_t** pixels, int32_t* pitch, int32_t* width, int32_t* height);

// The decoders of the single formats, for callers that already know the
// format; same destination and results as picdecode.
int32_t gifdecode(const uint8_t* data, int32_t length, const picdest& dest);
int32_t bmpdecode(const uint8_t* data, int32_t length, const picdest& dest);
int32_t tgadecode(const uint8_t* data, int32_t length, const picdest& dest);
int32_t pcxdecode(const uint8_t* data, int32_t length, const picdest& dest);
int32_t celdecode(const uint8_t* data, int32_t length, const picdest& dest);
int32_t ddsdecode(const uint8_t* data, int32_t length, const picdest& dest);
// PNG and JPEG have their own modules: platform/png.h, platform/jpeg.h.
