// MIDI stream output in the manner of WinMM streams: buffers of timed events
// queued on one stream and played at their ticks into the synthesizer, whose
// output is mixed into the shared audio output. The stream's clock is the
// number of frames rendered, so it runs as fast as the output pulls it.
#pragma once
#include <atomic>
#include <cstdint>

// Results (the WinMM values).
enum : uint32_t {
    MMSYSERR_NOERROR = 0,
    MMSYSERR_ALLOCATED = 4,
    MMSYSERR_INVALHANDLE = 5,
    MMSYSERR_NOMEM = 7,
    MMSYSERR_INVALPARAM = 11,
    MIDIERR_UNPREPARED = 64,
    MIDIERR_STILLPLAYING = 65,
};

// Header flags.
constexpr uint32_t MHDR_DONE = 1;
constexpr uint32_t MHDR_PREPARED = 2;
constexpr uint32_t MHDR_INQUEUE = 4;

// Event records in a stream buffer: delta time, stream id, event word; a
// short message has type 0 with status and data in the low three bytes; a
// long one has MEVT_LONGMSG | length and its bytes, padded to 4.
constexpr uint32_t MEVT_LONGMSG = 0x80000000u;
constexpr uint32_t MIDISTREAMEVENT_SIZE = 12;

struct midiheader_t {
    uint8_t* data = nullptr;
    uint32_t bufferlength = 0;
    uint32_t bytesrecorded = 0;
    std::atomic<uint32_t> flags{0};
    // Kept by the stream while the buffer is queued.
    midiheader_t* queuenext = nullptr;
    uint32_t offset = 0;
};

// Where the stream's messages go. `frame` counts the frames the stream has
// rendered since it opened, for tests that check timing.
struct midisink_t {
    void (*shortmsg)(uint32_t message, int64_t frame, void* user);
    void (*longmsg)(const uint8_t* bytes, uint32_t length, int64_t frame, void* user);
    // Adds output into `mix`; may be null.
    void (*render)(int32_t* mix, int32_t frames, int32_t channels, void* user);
    void* user;
};

// Opens the one stream (stopped, division 96, 500000 us a quarter). The
// synthesizer is opened with it; when it is missing the stream runs silent.
uint32_t midistreamopen();
uint32_t midistreamclose();
bool midistreamisopen();
uint32_t midistreamsettimediv(uint32_t division);
uint32_t midistreamsettempo(uint32_t microsperquarter);
// Starts or resumes playing the queued buffers.
uint32_t midistreamrestart();
// All notes off, every queued buffer marked done, the position back to 0.
uint32_t midistreamstop();
// Queues a prepared buffer; its events' delta times continue the stream's.
uint32_t midistreamout(midiheader_t* header);
// The playing position in ticks.
uint32_t midistreamposition(uint32_t* ticks);
uint32_t midioutprepareheader(midiheader_t* header);
uint32_t midioutunprepareheader(midiheader_t* header);
// Messages sent at once, outside the stream's timing.
uint32_t midioutshortmsg(uint32_t message);
uint32_t midioutlongmsg(midiheader_t* header);

// Test seams: a sink in place of the synthesizer (null restores it), and the
// number and bytes of the buffers queued and not yet done.
void midistreamsetsink(const midisink_t* sink);
void midistreamqueued(uint32_t* buffers, uint32_t* bytes);
