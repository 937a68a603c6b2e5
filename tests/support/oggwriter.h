// Writer of Ogg Vorbis files for the music streamer's tests: runs of a
// 440 Hz tone or silence, with comment tags.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace support {

struct OggSegment {
    int64_t frames;
    float amplitude;  // 0 for silence, up to 1
};

// Encodes the segments one after another; false when encoding or writing fails.
bool writeoggfile(const std::string& path, int channels, int rate, const std::vector<OggSegment>& segments,
                  const std::vector<std::pair<std::string, std::string>>& tags = {});

}  // namespace support
