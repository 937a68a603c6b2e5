// Deflate by zlib, the oracle our own inflate is checked against (tests only).
#pragma once
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

// Deflates with zlib: windowbits -15 gives a raw stream, 15 a zlib stream.
inline std::vector<uint8_t> zlibdeflate(const std::vector<uint8_t>& in, int level, int strategy = Z_DEFAULT_STRATEGY,
                                        int windowbits = -15) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, windowbits, 8, strategy), Z_OK);
    std::vector<uint8_t> out(deflateBound(&z, uLong(in.size())) + 16);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}
