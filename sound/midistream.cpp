// The MIDI stream: a queue of event buffers played on the clock of the
// frames the audio output renders.
#include "sound/midistream.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <mutex>

#include "sound/audioout.h"
#include "sound/synth.h"

namespace {

// Turns queued event buffers into timed calls of a sink. runframes does the work: it plays the
// events that are due, renders up to the next one, moves the position on and repeats. With an
// audio output, audiosource drives it; without one, pumpclock does, and only when
// midistreamsettempo, midistreamout or midistreamposition is called. streamlock guards the queue,
// the position and the active sink. It is held while the sink's functions run, so a sink must not
// call a stream function that takes it.
std::mutex streamlock;
bool streamopen = false;
bool running = false;
uint32_t division = 96;
uint32_t tempo = 500000;  // microseconds per quarter note
int32_t rate = 44100;
int32_t channels = 2;

// The position: whole ticks and the remainder in units of 1 / (tempo x rate)
// of a tick; each frame adds division x 1000000 of those units.
uint64_t posticks = 0;
// Stays below tempo x rate, the units of one whole tick, so a change of tempo has to rescale or
// clear it.
uint64_t tickacc = 0;
// Delta times count from here and not from posticks, so rounding to whole frames does not add up
// from event to event.
uint64_t lasteventtick = 0;  // tick of the last event played
int64_t framecount = 0;

midiheader_t* queuehead = nullptr;
midiheader_t* queuetail = nullptr;

int sourcehandle = -1;
// Chooses the clock: when true, pumpclock returns at once, so the same time is not played twice.
bool haveoutput = false;
// Without an audio output the stream runs on the monotonic clock.
int64_t clocklast = 0;

// Kept beside the copy in sink because it also tells whether the synthesizer is in use at all.
const midisink_t* customsink = nullptr;
midisink_t sink{};

void synthshort(uint32_t message, int64_t, void*) { synthshortmsg(message); }
void synthlong(const uint8_t* bytes, uint32_t length, int64_t, void*) { synthlongmsg(bytes, length); }
void synthmix(int32_t* mix, int32_t frames, int32_t ch, void*) { synthrender(mix, frames, ch); }
const midisink_t synthsink = {synthshort, synthlong, synthmix, nullptr};

uint64_t unitspertick() { return uint64_t(tempo) * uint64_t(rate); }
uint64_t unitsperframe() { return uint64_t(division) * 1000000u; }

// At the defaults a tick is 500000 x 44100 = 22050000000 units and a frame adds 96000000, so 230
// frames give tick 1 and leave 30000000 units. The sum is 128 bits wide because a large frame
// count times the units per frame can exceed 64. framecount grows even while the stream is
// stopped.
void advanceframes(int64_t n)
{
    framecount += n;
    if (!running || n <= 0)
        return;
    unsigned __int128 acc = (unsigned __int128)tickacc + (unsigned __int128)n * unitsperframe();
    uint64_t d = unitspertick();
    posticks += uint64_t(acc / d);
    tickacc = uint64_t(acc % d);
}

// Frames until the position reaches tick t (0 when it has).
int64_t framesuntil(uint64_t t)
{
    if (posticks >= t)
        return 0;
    unsigned __int128 need = (unsigned __int128)(t - posticks) * unitspertick() - tickacc;
    unsigned __int128 perframe = unitsperframe();
    // Rounds up, so the tick has been reached after that many frames: from 0 to tick 1 at the
    // defaults is 229.6875 frames, which gives 230.
    unsigned __int128 f = (need + perframe - 1) / perframe;
    return f > (unsigned __int128)INT32_MAX ? INT32_MAX : int64_t(f);
}

uint32_t readword(const uint8_t* p)
{
    // Copied because the event may not lie on a 4-byte boundary.
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

void finishbuffer()
{
    // Needs a queue that is not empty. The flags are written last, since an owner who sees
    // MHDR_DONE may reuse the header at once; do not touch it after this call.
    midiheader_t* h = queuehead;
    queuehead = h->queuenext;
    if (!queuehead)
        queuetail = nullptr;
    h->queuenext = nullptr;
    h->flags = (h->flags & ~MHDR_INQUEUE) | MHDR_DONE;
}

// The tick of the next queued event; false when the queue is empty.
bool peekevent(uint64_t* tick)
{
    while (queuehead) {
        midiheader_t* h = queuehead;
        // Too few bytes for another event end the buffer: with 20 recorded and the offset at 12,
        // 24 is past the end. An empty buffer is finished here as well. The sum is 64-bit so that
        // it cannot wrap.
        if (uint64_t(h->offset) + MIDISTREAMEVENT_SIZE > h->bytesrecorded) {
            finishbuffer();
            continue;
        }
        *tick = lasteventtick + readword(h->data + h->offset);
        return true;
    }
    return false;
}

void playevent(uint64_t tick)
{
    midiheader_t* h = queuehead;
    const uint8_t* e = h->data + h->offset;
    uint32_t word = readword(e + 8);
    uint32_t size = MIDISTREAMEVENT_SIZE;
    lasteventtick = tick;
    if (word & MEVT_LONGMSG) {
        uint32_t length = word & 0xFFFFFF;
        if (uint64_t(h->offset) + size + length > h->bytesrecorded) {
            finishbuffer();  // a damaged buffer: its remaining events are dropped
            return;
        }
        sink.longmsg(e + size, length, framecount, sink.user);
        // The data is padded to 4: 5 bytes take 8, so the event is 20 bytes long. The check above
        // counts only the unpadded length, so the last event may lack its padding.
        size += (length + 3) & ~3u;
    } else if ((word >> 24) == 0) {
        // Type 0 is a short message. Types not handled here are passed over, but their delta time
        // still counts.
        sink.shortmsg(word & 0xFFFFFF, framecount, sink.user);
    } else if ((word >> 24) == 1 && (word & 0xFFFFFF)) {
        // A tempo of 0 was kept out by the condition, as it would make unitspertick() 0 and
        // advanceframes would divide by it.
        tempo = word & 0xFFFFFF;  // a tempo event
        tickacc = 0;
    }
    h->offset += size;
    if (h->offset >= h->bytesrecorded)
        finishbuffer();
}

void playdue()
{
    uint64_t tick;
    // Events on the same tick are played in queue order.
    while (running && peekevent(&tick) && tick <= posticks)
        playevent(tick);
}

// The synthesizer is still loading: the stream's clock waits for it, so
// that the music starts, from its beginning, once it can be heard.
bool waitingforsynth()
{
    return !customsink && synthloading();
}

// Renders `frames` frames, playing each event at the frame its tick falls on.
void runframes(int32_t* mix, int64_t frames)
{
    // Leaves the position and framecount alone, so the loading time is not taken from the music.
    if (waitingforsynth())
        return;
    int64_t done = 0;
    while (done < frames) {
        int64_t n = frames - done;
        if (running) {
            uint64_t tick;
            playdue();
            // Cuts the step at the next event. At the defaults, 1024 frames from position 0 with
            // one event on tick 1 become steps of 230 and 794, with the event between them. The
            // minimum of 1 makes sure the loop moves on.
            if (peekevent(&tick))
                n = std::min(n, std::max<int64_t>(framesuntil(tick), 1));
        }
        if (mix && sink.render)
            sink.render(mix + done * channels, int32_t(n), channels, sink.user);
        advanceframes(n);
        done += n;
    }
}

void audiosource(int32_t* mix, int32_t frames, void*)
{
    std::lock_guard<std::mutex> guard(streamlock);
    if (streamopen)
        runframes(mix, frames);
}

int64_t nowns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Clock mode: plays what the time since the last call covers.
void pumpclock()
{
    if (!streamopen || haveoutput)
        return;
    int64_t now = nowns();
    if (waitingforsynth()) {
        // Moves the start mark along, or the loading time would be played in one jump afterwards.
        clocklast = now;
        return;
    }
    int64_t frames = (now - clocklast) * rate / 1000000000;
    if (frames > 0) {
        // Moves on by the time of the whole frames only, so the rest counts next time: 1 ms at
        // 44100 is 44 frames, clocklast gains 997732 ns and 2268 ns remain.
        clocklast += frames * 1000000000 / rate;
        runframes(nullptr, frames);
    }
    playdue();
}

void allnotesoff()
{
    for (uint32_t c = 0; c < 16; c++) {
        // Controller 64 with value 0 lifts the sustain pedal first, because held notes would
        // otherwise ring on after controller 123, all notes off. For channel 3 the messages are
        // 0x40B3 and 0x7BB3.
        sink.shortmsg(0xB0 | c | 64 << 8, framecount, sink.user);
        sink.shortmsg(0xB0 | c | 123 << 8, framecount, sink.user);
    }
}

}  // namespace

uint32_t midistreamopen()
{
    {
        std::lock_guard<std::mutex> guard(streamlock);
        if (streamopen)
            return MMSYSERR_ALLOCATED;
    }
    // A failure here is no error: the stream then runs on the monotonic clock.
    bool output = audiooutacquire(44100, 2, 16) == 0;
    audiooutformat_t format{44100, 2, 16};
    // The output may run in another format than the one asked for, and the tick arithmetic needs
    // the real rate.
    if (output)
        audiooutgetformat(&format);
    if (!customsink)
        synthopen(format.rate);
    {
        std::lock_guard<std::mutex> guard(streamlock);
        sink = customsink ? *customsink : synthsink;
        rate = format.rate;
        channels = format.channels;
        division = 96;
        tempo = 500000;
        posticks = tickacc = lasteventtick = 0;
        framecount = 0;
        running = false;
        queuehead = queuetail = nullptr;
        haveoutput = output;
        clocklast = nowns();
        streamopen = true;
    }
    // Added after the state is set and the lock is free, because audiosource takes the lock and
    // reads that state.
    if (output)
        sourcehandle = audiooutaddsource(audiosource, nullptr);
    return MMSYSERR_NOERROR;
}

uint32_t midistreamclose()
{
    if (!midistreamisopen())
        return MMSYSERR_INVALHANDLE;
    midistreamstop();
    // Removed while the lock is free, since audiosource takes it.
    if (sourcehandle >= 0)
        audiooutremovesource(sourcehandle);
    sourcehandle = -1;
    bool output;
    {
        std::lock_guard<std::mutex> guard(streamlock);
        streamopen = false;
        output = haveoutput;
        haveoutput = false;
        synthclose();
    }
    // Releases the output only if midistreamopen acquired it, so the two calls stay paired.
    if (output)
        audiooutrelease();
    return MMSYSERR_NOERROR;
}

bool midistreamisopen()
{
    std::lock_guard<std::mutex> guard(streamlock);
    return streamopen;
}

uint32_t midistreamsettimediv(uint32_t value)
{
    std::lock_guard<std::mutex> guard(streamlock);
    if (!streamopen)
        return MMSYSERR_INVALHANDLE;
    // A division of 0 would add nothing per frame and make framesuntil divide by zero.
    if (value == 0 || value > 0x7FFF)
        return MMSYSERR_INVALPARAM;
    division = value;
    tickacc = 0;
    return MMSYSERR_NOERROR;
}

uint32_t midistreamsettempo(uint32_t microsperquarter)
{
    std::lock_guard<std::mutex> guard(streamlock);
    if (!streamopen)
        return MMSYSERR_INVALHANDLE;
    if (microsperquarter == 0)
        return MMSYSERR_INVALPARAM;
    // Plays the time already passed at the old tempo before the new one takes over.
    pumpclock();
    // Keep the fraction of the current tick at the new rate.
    tickacc = uint64_t((unsigned __int128)tickacc * microsperquarter / tempo);
    tempo = microsperquarter;
    return MMSYSERR_NOERROR;
}

uint32_t midistreamrestart()
{
    std::lock_guard<std::mutex> guard(streamlock);
    if (!streamopen)
        return MMSYSERR_INVALHANDLE;
    // Time spent stopped is left out in clock mode; a restart while running must not drop time
    // that is still to be played.
    if (!running)
        clocklast = nowns();
    running = true;
    return MMSYSERR_NOERROR;
}

uint32_t midistreamstop()
{
    std::lock_guard<std::mutex> guard(streamlock);
    if (!streamopen)
        return MMSYSERR_INVALHANDLE;
    running = false;
    allnotesoff();
    // Hands the buffers back unplayed, which lets their owners unprepare them. Tempo and division
    // keep their values.
    while (queuehead)
        finishbuffer();
    posticks = tickacc = lasteventtick = 0;
    return MMSYSERR_NOERROR;
}

uint32_t midistreamout(midiheader_t* h)
{
    std::lock_guard<std::mutex> guard(streamlock);
    if (!streamopen)
        return MMSYSERR_INVALHANDLE;
    if (!h || h->bytesrecorded > h->bufferlength || (h->bytesrecorded && !h->data))
        return MMSYSERR_INVALPARAM;
    if (!(h->flags & MHDR_PREPARED))
        return MIDIERR_UNPREPARED;
    if (h->flags & MHDR_INQUEUE)
        return MIDIERR_STILLPLAYING;
    // Settles the time passed so far before the new buffer joins. If the last event was on tick 96
    // and the position is 200, a first delta of 48 means tick 144, so that event is played as soon
    // as the stream runs on.
    pumpclock();
    h->flags = (h->flags & ~MHDR_DONE) | MHDR_INQUEUE;
    h->offset = 0;
    h->queuenext = nullptr;
    if (queuetail)
        queuetail->queuenext = h;
    else
        queuehead = h;
    queuetail = h;
    return MMSYSERR_NOERROR;
}

uint32_t midistreamposition(uint32_t* ticks)
{
    std::lock_guard<std::mutex> guard(streamlock);
    if (!streamopen)
        return MMSYSERR_INVALHANDLE;
    if (!ticks)
        return MMSYSERR_INVALPARAM;
    pumpclock();
    *ticks = uint32_t(posticks);
    return MMSYSERR_NOERROR;
}

uint32_t midioutprepareheader(midiheader_t* h)
{
    if (!h || (h->bufferlength && !h->data))
        return MMSYSERR_INVALPARAM;
    h->flags |= MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

uint32_t midioutunprepareheader(midiheader_t* h)
{
    if (!h)
        return MMSYSERR_INVALPARAM;
    if (h->flags & MHDR_INQUEUE)
        return MIDIERR_STILLPLAYING;
    h->flags &= ~MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

uint32_t midioutshortmsg(uint32_t message)
{
    std::lock_guard<std::mutex> guard(streamlock);
    if (!streamopen)
        return MMSYSERR_INVALHANDLE;
    sink.shortmsg(message & 0xFFFFFF, framecount, sink.user);
    return MMSYSERR_NOERROR;
}

uint32_t midioutlongmsg(midiheader_t* h)
{
    std::lock_guard<std::mutex> guard(streamlock);
    if (!streamopen)
        return MMSYSERR_INVALHANDLE;
    if (!h || (h->bufferlength && !h->data))
        return MMSYSERR_INVALPARAM;
    if (!(h->flags & MHDR_PREPARED))
        return MIDIERR_UNPREPARED;
    // Sends bufferlength bytes and does not look at bytesrecorded. The sink is called directly, so
    // the buffer is done on return.
    sink.longmsg(h->data, h->bufferlength, framecount, sink.user);
    h->flags |= MHDR_DONE;
    return MMSYSERR_NOERROR;
}

void midistreamsetsink(const midisink_t* s)
{
    std::lock_guard<std::mutex> guard(streamlock);
    // The pointer is kept and read again by midistreamopen, so the structure must still exist
    // then; an open stream works on its own copy.
    customsink = s;
    if (streamopen)
        sink = s ? *s : synthsink;
}

void midistreamqueued(uint32_t* buffers, uint32_t* bytes)
{
    std::lock_guard<std::mutex> guard(streamlock);
    uint32_t n = 0, b = 0;
    for (midiheader_t* h = queuehead; h; h = h->queuenext) {
        n++;
        // A buffer that is partly played still counts with all its recorded bytes.
        b += h->bytesrecorded;
    }
    if (buffers)
        *buffers = n;
    if (bytes)
        *bytes = b;
}
