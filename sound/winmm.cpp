// The WinMM MIDI stream driver and the MCI CD-audio slots of row 4.
#include "sound/winmm.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "sound/midistream.h"
#include "sound/winthreads.h"

namespace {

// A stream buffer: list links, whether its header is prepared, the header,
// and the event bytes.
struct streambuffer {
    // Links for whichever list holds the buffer. One pair serves both lists, so a buffer can be in
    // only one at a time, and `current` is in neither.
    streambuffer* next = nullptr;
    streambuffer* prev = nullptr;
    bool prepared = false;
    // The stream works from this header in place, so the buffer must not be freed between
    // preparing and unpreparing it.
    midiheader_t header;
    // Owned by the buffer and released in freebuffer; header.data points at the same storage.
    uint8_t* bytes = nullptr;
};

struct bufferlist {
    streambuffer* first = nullptr;
    streambuffer* last = nullptr;
};

// MCI error of opening a device that does not exist.
constexpr int32_t kMciInvalidDevice = 263;
// Smallest capacity of a buffer made while streaming, so that many short events share one. A
// longer event gets a buffer of its own size.
constexpr uint32_t kMinBuffer = 1536;

bool initialised = false;
winmutex* midiMutex = nullptr;
winthread* feeder = nullptr;
winevent* quitevent = nullptr;
// While false, writeevent sends each event at once and releasefinished frees buffers instead of
// keeping them.
bool streaming = false;  // events go into stream buffers (a feeder runs)
bool streamstarted = false;
// Playback then starts no thread, and WinMM_FeedOnce does the feeder's work on the caller's
// thread.
bool manualfeed = false;
soundserviceroutine service = nullptr;
// Time division last set. MIDI_Init zeroes it, so the first MIDI_SetTempo with a nonzero division
// counts as a change.
int32_t division = 0;
// Ticks in a tenth of a second at the present tempo, at least 1; this is how far ahead of the
// stream the feeder produces.
int32_t chunk = 1;
// The tick being produced, normally ahead of the stream's own position.
uint32_t nexttick = 0;
// Tick of the last event written; the next event's delta is counted from here.
uint32_t eventbase = 0;
// The feeder runs the service routine until nexttick reaches this tick.
uint32_t target = 0;
streambuffer* current = nullptr;
// Buffers handed to the stream and not yet unprepared, oldest first.
bufferlist inflight;
bufferlist freelist;
// Last failure, as a WinMM_ErrorText code; a later success does not clear it.
int32_t errorcode = 0;

void logline(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logline(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
}

const char* mmerrorname(uint32_t result)
{
    static const char* const names[] = {
        "MMSYSERR_NOERROR", "?", "MMSYSERR_BADDEVICEID", "MMSYSERR_NOTENABLED", "MMSYSERR_ALLOCATED",
        "MMSYSERR_INVALHANDLE", "MMSYSERR_NODRIVER", "MMSYSERR_NOMEM", "MMSYSERR_NOTSUPPORTED",
        "MMSYSERR_BADERRNUM", "MMSYSERR_INVALFLAG", "MMSYSERR_INVALPARAM", "MMSYSERR_HANDLEBUSY",
        "MMSYSERR_INVALIDALIAS", "MMSYSERR_BADDB", "MMSYSERR_KEYNOTFOUND", "MMSYSERR_READERROR",
        "MMSYSERR_WRITEERROR", "MMSYSERR_DELETEERROR", "MMSYSERR_VALNOTFOUND", "MMSYSERR_NODRIVERCB",
    };
    return result < sizeof(names) / sizeof(names[0]) ? names[result] : "?";
}

// The message, then " err %d (%s)" with the result and its name.
void logmmerror(uint32_t result, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logmmerror(uint32_t result, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fprintf(stderr, " err %d (%s)\n", int(result), mmerrorname(result));
}

// `ms` must stay below 1000, since nanosleep rejects a nanosecond field of a full second or more.
// A signal may end the sleep early, which the callers' loops tolerate.
void sleepms(int32_t ms)
{
    timespec ts{0, long(ms) * 1000000L};
    nanosleep(&ts, nullptr);
}

void append(bufferlist& list, streambuffer* b)
{
    b->next = nullptr;
    b->prev = list.last;
    if (list.last)
        list.last->next = b;
    else
        list.first = b;
    list.last = b;
}

// `b` must be in `list`: at either end it is that list's first or last pointer that gets updated.
void unlink(bufferlist& list, streambuffer* b)
{
    (b->prev ? b->prev->next : list.first) = b->next;
    (b->next ? b->next->prev : list.last) = b->prev;
    b->next = b->prev = nullptr;
}

void freebuffer(streambuffer* b)
{
    delete[] b->bytes;
    delete b;
}

// Returns null when either allocation fails, with nothing left allocated. The caller owns the
// result.
streambuffer* newbuffer(uint32_t capacity)
{
    streambuffer* b = new (std::nothrow) streambuffer;
    if (!b)
        return nullptr;
    b->bytes = new (std::nothrow) uint8_t[capacity];
    if (!b->bytes) {
        delete b;
        return nullptr;
    }
    b->header.data = b->bytes;
    b->header.bufferlength = capacity;
    return b;
}

// Readies a used buffer for new events, keeping its storage and capacity. Clearing the flags drops
// the old MHDR_DONE, which releasefinished takes as the sign that the stream is done with it.
void clearbuffer(streambuffer* b)
{
    b->prepared = false;
    b->header.bytesrecorded = 0;
    b->header.flags = 0;
    b->header.queuenext = nullptr;
    b->header.offset = 0;
}

void freelistall(bufferlist& list)
{
    while (streambuffer* b = list.first) {
        unlink(list, b);
        freebuffer(b);
    }
}

// Unprepares every in-flight buffer the stream has finished with; it is kept
// for reuse while streaming, else freed.
void releasefinished(const char* caller)
{
    streambuffer* b = inflight.first;
    while (b) {
        // Read before the buffer is handled, because unlink clears its links and freebuffer may
        // delete it.
        streambuffer* next = b->next;
        if (b->header.flags & MHDR_DONE) {
            uint32_t r = midioutunprepareheader(&b->header);
            // A failure is only logged; the buffer still leaves the list, so MIDI_HaltPlayback's
            // wait for an empty list can end.
            if (r != MMSYSERR_NOERROR)
                logmmerror(r, "WinMM %s/midi_dispose_buffer midiOutUnprepareHeader", caller);
            unlink(inflight, b);
            if (streaming) {
                clearbuffer(b);
                append(freelist, b);
            } else {
                freebuffer(b);
            }
        }
        b = next;
    }
}

// Sends `current` and leaves it null, except when a streaming buffer cannot be prepared. While
// streaming the buffer moves to `inflight`; otherwise its single event is sent directly and the
// buffer is freed.
void flushcurrent()
{
    streambuffer* b = current;
    if (!b)
        return;
    current = nullptr;
    if (streaming) {
        uint32_t r = midioutprepareheader(&b->header);
        if (r != MMSYSERR_NOERROR) {
            logmmerror(r, "WinMM midi_flush_current_buffer midiOutPrepareHeader");
            current = b;  // kept: its events go out with the next flush
            return;
        }
        b->prepared = true;
        append(inflight, b);
        r = midistreamout(&b->header);
        if (r != MMSYSERR_NOERROR) {
            logmmerror(r, "WinMM midi_flush_current_buffer midiStreamOut");
            // A refused buffer will not be marked done by the stream, so it is taken back here,
            // and its events are lost.
            unlink(inflight, b);
            midioutunprepareheader(&b->header);
            freebuffer(b);
        }
        return;
    }
    // Not streaming: the one event goes out at once.
    uint32_t word;
    // The event word follows the 4-byte delta and the 4-byte stream id.
    memcpy(&word, b->bytes + 8, 4);
    if (word & MEVT_LONGMSG) {
        // A header on the stack, pointing past the event's own header to the message bytes. The
        // device must be done with it before this function returns, hence the wait below.
        midiheader_t h;
        h.data = b->bytes + MIDISTREAMEVENT_SIZE;
        h.bufferlength = h.bytesrecorded = word & 0xFFFFFF;
        uint32_t r = midioutprepareheader(&h);
        if (r == MMSYSERR_NOERROR)
            r = midioutlongmsg(&h);
        if (r != MMSYSERR_NOERROR) {
            logmmerror(r, "WinMM midi_flush_current_buffer midiOutLongMsg");
        } else {
            // Waits only after the message was accepted; a refused one would have no completion to
            // wait for.
            while (!(h.flags & MHDR_DONE))
                sleepms(1);
        }
        midioutunprepareheader(&h);
    } else {
        uint32_t r = midioutshortmsg(word & 0xFFFFFF);
        if (r != MMSYSERR_NOERROR)
            logmmerror(r, "WinMM midi_flush_current_buffer midiOutShortMsg");
    }
    freebuffer(b);
}

// Writes one event (a short message word, or a long message of n bytes);
// false when no buffer can be had.
bool writeevent(uint32_t word, const uint8_t* longdata, uint32_t n)
{
    // Long data is padded to a multiple of four: 5 bytes take (5 + 3) & ~3 = 8.
    uint32_t size = MIDISTREAMEVENT_SIZE + (longdata ? (n + 3) & ~3u : 0);
    if (!current || current->header.bufferlength - current->header.bytesrecorded < size) {
        flushcurrent();
        if (current)
            return false;  // a buffer that could not be prepared stays
        if (streaming) {
            // Takes the first kept buffer that is large enough; a new one is made only when none
            // fits.
            for (streambuffer* b = freelist.first; b; b = b->next)
                if (b->header.bufferlength >= size) {
                    unlink(freelist, b);
                    clearbuffer(b);
                    current = b;
                    break;
                }
            if (!current)
                current = newbuffer(size > kMinBuffer ? size : kMinBuffer);
        } else {
            current = newbuffer(size);
        }
        if (!current)
            return false;
    }
    uint8_t* e = current->bytes + current->header.bytesrecorded;
    // Ticks since the previous event: with eventbase 100 and nexttick 104 the delta is 4, and a
    // second event in the same tick gets 0.
    uint32_t delta = streaming ? nexttick - eventbase : 0;
    uint32_t id = 0;
    // A long event carries its byte count in the low 24 bits, which is why Func_SysEx refuses more
    // than 0xFFFFFF bytes.
    uint32_t event = longdata ? MEVT_LONGMSG | n : word;
    memcpy(e, &delta, 4);
    memcpy(e + 4, &id, 4);
    memcpy(e + 8, &event, 4);
    if (longdata) {
        memcpy(e + MIDISTREAMEVENT_SIZE, longdata, n);
        memset(e + MIDISTREAMEVENT_SIZE + n, 0, size - MIDISTREAMEVENT_SIZE - n);
    }
    current->header.bytesrecorded += size;
    // Moved only once the event is stored, so after a dropped event the next delta still spans the
    // whole gap.
    if (streaming)
        eventbase = nexttick;
    else
        flushcurrent();
    return true;
}

// Packs the status into the low byte and the data above it: note on, channel 2, key 60, velocity
// 100 gives 0x643C92. The top byte stays zero. Data is cut to seven bits, but the channel is not
// masked, so it must be 0 to 15.
void shortevent(const char* name, int32_t status, int32_t d1, int32_t d2)
{
    uint32_t word = uint32_t(status & 0xFF) | uint32_t(d1 & 0x7F) << 8 | uint32_t(d2 & 0x7F) << 16;
    if (!writeevent(word, nullptr, 0))
        logline("WinMM %s error\n", name);
}

void Func_NoteOff(int32_t c, int32_t key, int32_t velocity) { shortevent("Func_NoteOff", 0x80 | c, key, velocity); }
void Func_NoteOn(int32_t c, int32_t key, int32_t velocity) { shortevent("Func_NoteOn", 0x90 | c, key, velocity); }
void Func_PolyAftertouch(int32_t c, int32_t key, int32_t pressure)
{
    shortevent("Func_PolyAftertouch", 0xA0 | c, key, pressure);
}
void Func_ControlChange(int32_t c, int32_t controller, int32_t value)
{
    shortevent("Func_ControlChange", 0xB0 | c, controller, value);
}
void Func_ProgramChange(int32_t c, int32_t program) { shortevent("Func_ProgramChange", 0xC0 | c, program, 0); }
void Func_ChannelAftertouch(int32_t c, int32_t pressure)
{
    shortevent("Func_ChannelAftertouch", 0xD0 | c, pressure, 0);
}
// The bend is sent as two seven-bit halves, low half first; the centre is lsb 0, msb 64.
void Func_PitchBend(int32_t c, int32_t lsb, int32_t msb) { shortevent("Func_PitchBend", 0xE0 | c, lsb, msb); }
// The bytes are copied into the stream buffer, so the caller may reuse them on return.
void Func_SysEx(const uint8_t* bytes, int32_t length)
{
    if (!bytes || length <= 0 || length > 0xFFFFFF || !writeevent(0, bytes, uint32_t(length)))
        logline("WinMM Func_SysEx error\n");
}

uint32_t streamtick()
{
    uint32_t ticks = 0;
    uint32_t r = midistreamposition(&ticks);
    if (r != MMSYSERR_NOERROR) {
        logmmerror(r, "WinMM midi_get_tick midiStreamPosition");
        return 0;
    }
    return ticks;
}

// Waits without limit for the lock that MIDI_Acquire also takes; whoever holds it keeps the feeder
// from running the service routine.
void takemutex()
{
    uint32_t r = winwaitformutex(midiMutex, WIN_INFINITE);
    if (r != WIN_WAIT_OBJECT_0)
        logline("WinMM midiMutex lock: wfso %d\n", int(r));
}

// Begins at the stream's present position, so the first event's delta is counted from there, and
// asks for one chunk.
void feederstart()
{
    logline("WinMM midiDataThread: started\n");
    uint32_t p = streamtick();
    nexttick = eventbase = p;
    target = p + uint32_t(chunk);
}

// One batch: releases finished buffers, runs the service routine up to the
// target and flushes. At most a few service periods are run under the lock
// at once; true when the target is not reached yet.
bool feederbatch()
{
    takemutex();
    releasefinished("midiDataThread");
    uint32_t limit = uint32_t(chunk) * 8;
    uint32_t done = 0;
    // The signed difference keeps the comparison right when the tick counter wraps past 32 bits.
    while (int32_t(target - nexttick) > 0 && done < limit) {
        if (service)
            service();
        // Advanced after the service call, so events the routine writes carry the tick it was
        // called for.
        nexttick++;
        done++;
    }
    // Flushed under the lock, because other callers may write into `current` too.
    flushcurrent();
    winreleasemutex(midiMutex);
    return int32_t(target - nexttick) > 0;
}

// After a wait: a new target when the stream has come within one service
// period of what was produced.
bool feederpoll()
{
    uint32_t p = streamtick();
    // With chunk 20 and nexttick 125, a stream at 100 is 25 ticks behind, so nothing is due. At
    // 106 it is 19 behind, the target becomes 126 and one more tick is produced. A stream that has
    // overtaken nexttick gives a negative lead and also qualifies.
    if (int64_t(chunk) >= int64_t(int32_t(nexttick - p))) {
        target = p + uint32_t(chunk);
        return true;
    }
    return false;
}

// Produces up to the target, then polls the stream position until more is needed. Repeating
// feederbatch releases the lock between batches, so other threads can get in during a long
// catch-up.
uint32_t midiDataThread(void*)
{
    feederstart();
    for (;;) {
        while (feederbatch()) {
        }
        uint32_t timeout = 10;
        for (;;) {
            // Serves as both the sleep between polls and the check for quitting: 10 ms first, then
            // 5 ms until feederpoll sets a new target.
            uint32_t r = winwaitforevent(quitevent, timeout);
            if (r == WIN_WAIT_OBJECT_0) {
                logline("WinMM midiDataThread: exiting\n");
                return 0;
            }
            if (r != WIN_WAIT_TIMEOUT) {
                logline("WinMM midiDataThread: wfmo err %d\n", int(r));
                continue;
            }
            if (feederpoll())
                break;
            timeout = 5;
        }
    }
}

}  // namespace

int32_t WinMM_GetErrorCode()
{
    return errorcode;
}

const char* WinMM_ErrorText(int32_t code)
{
    // The calls here return -1 on failure, so passing that result straight in gives the text of
    // the last error.
    if (code == -1 || code == -2)
        code = errorcode;
    switch (code) {
    case 0: return "WinMM ok.";
    case 1: return "WinMM uninitialised.";
    case 2: return "Failed creating notification window for CD/MIDI.";
    case 3: return "MCI error: failed opening CD audio device.";
    case 4: return "MCI error: failed setting time format for CD audio device.";
    case 5: return "MCI error: failed playing CD audio track.";
    case 6: return "MIDI error: failed opening stream.";
    case 7: return "MIDI error: failed starting stream.";
    case 8: return "MIDI error: failed creating play thread quit event.";
    case 9: return "MIDI error: failed creating play thread.";
    case 10: return "MIDI error: failed creating play mutex.";
    default: return "Unknown WinMM error code.";
    }
}

// There is no MCI "cdaudio" device here: opening it fails, and the other
// slots find no device.
int32_t WinMM_CD_Init()
{
    WinMM_CD_Shutdown();
    logline("WinMM CD_Init MCI_OPEN err %d\n", int(kMciInvalidDevice));
    errorcode = 3;
    return -1;
}

void WinMM_CD_Shutdown() {}

int32_t WinMM_CD_Play(int32_t, int32_t)
{
    errorcode = 1;
    return -1;
}

void WinMM_CD_Stop() {}
void WinMM_CD_Pause(int32_t) {}
int32_t WinMM_CD_IsPlaying() { return 0; }
void WinMM_CD_SetVolume(int32_t) {}

// Opens the stream and fills the caller's table with the functions that write events. A second
// call shuts the first session down. On failure the table stays cleared, the mutex is closed and
// errorcode is set.
int32_t MIDI_Init(midioutops* ops)
{
    if (initialised)
        MIDI_Shutdown();
    if (ops)
        *ops = midioutops{};
    freelistall(inflight);
    freelistall(freelist);
    midiMutex = wincreatemutex(false);
    if (!midiMutex) {
        errorcode = 10;
        return -1;
    }
    uint32_t r = midistreamopen();
    if (r != MMSYSERR_NOERROR) {
        winclosemutex(midiMutex);
        midiMutex = nullptr;
        logmmerror(r, "WinMM MIDI_Init midiStreamOpen");
        errorcode = 6;
        return -1;
    }
    division = 0;
    chunk = 1;
    if (ops) {
        ops->NoteOff = Func_NoteOff;
        ops->NoteOn = Func_NoteOn;
        ops->PolyAftertouch = Func_PolyAftertouch;
        ops->ControlChange = Func_ControlChange;
        ops->ProgramChange = Func_ProgramChange;
        ops->ChannelAftertouch = Func_ChannelAftertouch;
        ops->PitchBend = Func_PitchBend;
        ops->SysEx = Func_SysEx;
    }
    initialised = true;
    return 0;
}

void MIDI_Shutdown()
{
    if (!initialised)
        return;
    // Playback ends first: the feeder uses the mutex and the stream, and the buffers in flight
    // must be back before the stream closes.
    MIDI_HaltPlayback();
    uint32_t r = midistreamclose();
    if (r != MMSYSERR_NOERROR)
        logmmerror(r, "WinMM MIDI_Shutdown midiStreamClose");
    winclosemutex(midiMutex);
    midiMutex = nullptr;
    initialised = false;
}

// Restarts the stream and begins feeding it with `routine`, which is called once per tick and may
// be null. Playback already running is halted first, and a failure halts again to undo what was
// set up.
int32_t MIDI_StartPlayback(soundserviceroutine routine)
{
    MIDI_HaltPlayback();
    service = routine;
    quitevent = wincreateevent(false, false);
    if (!quitevent) {
        errorcode = 8;
        return -1;
    }
    if (!streamstarted) {
        uint32_t r = midistreamrestart();
        if (r != MMSYSERR_NOERROR) {
            logmmerror(r, "MIDI_StartPlayback midiStreamRestart");
            MIDI_HaltPlayback();
            errorcode = 7;
            return -1;
        }
        streamstarted = true;
    }
    // Set before the feeder exists, so that its first events go into stream buffers rather than
    // out at once.
    streaming = true;
    if (manualfeed) {
        feederstart();
        return 0;
    }
    feeder = wincreatethread(midiDataThread, nullptr);
    if (!feeder) {
        MIDI_HaltPlayback();
        errorcode = 9;
        return -1;
    }
    return 0;
}

// Stops the feeder, then the stream, then waits for the buffers. The caller must not hold the MIDI
// lock or be the service routine: the feeder may need that lock to finish, and this waits for it
// without limit.
void MIDI_HaltPlayback()
{
    if (feeder) {
        winsetevent(quitevent);
        winwaitthread(feeder, WIN_INFINITE);
        logline("WinMM MIDI_HaltPlayback synched\n");
        winclosethread(feeder);
        feeder = nullptr;
    }
    if (quitevent) {
        wincloseevent(quitevent);
        quitevent = nullptr;
    }
    // Cleared before the releases below, so that finished buffers are freed instead of going back
    // to the free list.
    streaming = false;
    // Events written since the feeder's last flush are dropped with it.
    if (current) {
        freebuffer(current);
        current = nullptr;
    }
    if (streamstarted) {
        logline("stopping stream\n");
        uint32_t r = midistreamstop();
        if (r != MMSYSERR_NOERROR)
            logmmerror(r, "WinMM MIDI_HaltPlayback midiStreamStop");
        logline("stream stopped\n");
        streamstarted = false;
    }
    // Polls every 10 ms until the stream has marked each buffer done; none may be freed before
    // that.
    for (;;) {
        releasefinished("MIDI_HaltPlayback");
        if (!inflight.first)
            break;
        sleepms(10);
    }
    freelistall(freelist);
}

// Sets tempo in beats per minute and division in ticks per beat. Returns the new chunk, or -1 when
// playback could not be restarted. A changed division halts playback, dropping queued events; a
// tempo change alone does not.
int32_t MIDI_SetTempo(int32_t tempo, int32_t newdivision)
{
    if (tempo < 1)
        tempo = 1;
    bool changed = newdivision != division;
    // Noted now because MIDI_HaltPlayback clears streamstarted; `service` survives the halt and is
    // used for the restart.
    bool wasstarted = streamstarted;
    if (changed) {
        MIDI_HaltPlayback();
        uint32_t r = midistreamsettimediv(uint32_t(newdivision));
        if (r != MMSYSERR_NOERROR)
            logmmerror(r, "WinMM MIDI_SetTempo midiStreamProperty timediv");
    }
    // The stream takes microseconds per beat: 120 beats a minute gives 500000.
    uint32_t r = midistreamsettempo(uint32_t(60000000 / tempo));
    if (r != MMSYSERR_NOERROR)
        logmmerror(r, "WinMM MIDI_SetTempo midiStreamProperty tempo");
    // A tenth of a second in ticks, rounded up: tempo 120 and division 96 give (11520 + 599) / 600
    // = 20. The 64-bit product avoids overflow before the clamp.
    int64_t ticks = (int64_t(tempo) * newdivision + 599) / 600;
    chunk = int32_t(ticks < 1 ? 1 : ticks > 0x7FFFFFFF ? 0x7FFFFFFF : ticks);
    if (changed) {
        division = newdivision;
        if (wasstarted && MIDI_StartPlayback(service) != 0)
            return -1;
    }
    return chunk;
}

// Holds off the feeder's batches until MIDI_Release. Needs a successful MIDI_Init, which creates
// the mutex.
void MIDI_Acquire()
{
    takemutex();
}

void MIDI_Release()
{
    winreleasemutex(midiMutex);
}

// MIDI_StartPlayback reads this when it chooses between a thread and manual feeding, so set it
// before starting.
void WinMM_SetManualFeed(bool manual)
{
    manualfeed = manual;
}

void WinMM_FeedOnce()
{
    if (!streaming || !manualfeed)
        return;
    // The result is not needed: with no new target, feederbatch still runs once, releasing
    // finished buffers and flushing pending events.
    feederpoll();
    while (feederbatch()) {
    }
}
