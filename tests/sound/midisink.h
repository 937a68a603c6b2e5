// A MIDI stream sink that records what the stream plays, for the stream's
// and the MIDI driver's tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sound/audioout.h"
#include "sound/midistream.h"

struct RecordedMessage {
    int64_t frame;
    uint32_t message;  // a short message, or 0xF0000000 | length for a long one
    bool operator==(const RecordedMessage&) const = default;
};

inline std::vector<RecordedMessage>& recordedmessages()
{
    static std::vector<RecordedMessage> messages;
    return messages;
}

inline const midisink_t* recordingsink()
{
    static const midisink_t sink = {
        [](uint32_t message, int64_t frame, void*) { recordedmessages().push_back({frame, message}); },
        [](const uint8_t*, uint32_t length, int64_t frame, void*) {
            recordedmessages().push_back({frame, 0xF0000000u | length});
        },
        nullptr,
        nullptr,
    };
    return &sink;
}

// The short messages other than the all-notes-off a stop sends.
inline std::vector<RecordedMessage> playedmessages()
{
    std::vector<RecordedMessage> out;
    for (const RecordedMessage& m : recordedmessages()) {
        uint32_t controller = (m.message >> 8) & 0xFF;
        if ((m.message & 0xF0) == 0xB0 && (controller == 64 || controller == 123))
            continue;
        out.push_back(m);
    }
    return out;
}

// Audio output driven by hand at 44.1 kHz, stereo, 16 bits, with the MIDI
// stream playing into the recording sink; render() pulls frames through.
// The output is released and left to its device afterwards.
struct RecordingSinkTest : ::testing::Test {
    void SetUp() override
    {
        audiooutsetmanual(true, 44100, 2, 16);
        recordedmessages().clear();
        midistreamsetsink(recordingsink());
    }
    void TearDown() override
    {
        midistreamsetsink(nullptr);
        while (audiooutusers() > 0)
            audiooutrelease();
        audiooutsetmanual(false);
    }
    static void render(int32_t frames)
    {
        std::vector<uint8_t> out(size_t(frames) * 4);
        audiooutrender(out.data(), int32_t(out.size()));
    }
};
