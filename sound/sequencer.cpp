// The MIDI sequencer over a song held whole in memory.
#include "sound/sequencer.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "sound/sounddrivers.h"

// Plays a standard MIDI file straight from the caller's bytes. SEQ_PlaySong checks the chunks,
// prescan walks each track for its length, loops and contexts, and the driver then calls
// SEQ_ServiceTick, which runs one tick of the active tracks through runtick, playevent and
// controller to the output record. Seeks drive the same runtick without notes. Position, tracks
// and channel volumes are shared with the driver's ticks, which is what lock and unlock are for.
// SEQ_SetOutput must come before a song, and the song's bytes must stay in place until
// SEQ_StopSong.
uint8_t SEQ_ProgramMap[128];
std::atomic<int32_t> SEQ_SongLoaded{0};
std::atomic<int32_t> SEQ_Running{0};

namespace {

// A song position: time in 16.16 seconds and the measure counters.
struct position_t {
    uint32_t time;
    uint32_t secondspertick;
    // tick is 0 at a start and then runs from 1 to ticksperbeat; beat and measure count from 1.
    int32_t tick;
    int32_t beat;
    int32_t measure;
    int32_t beatspermeasure;
    int32_t ticksperbeat;
    int32_t beattype;
};

// A place a track can jump to, with what is needed to go on from there: resume is where a loop end
// returns, loopstart is where a context switch enters. A null resume or loopstart means that jump
// does not exist.
struct looprecord {
    const uint8_t* loopstart;
    const uint8_t* resume;
    int16_t count;  // -1 endless
    int16_t runningstatus;
    uint32_t time;
    uint32_t secondspertick;
    int16_t tick, beat, measure, beatspermeasure, ticksperbeat, beattype;
    int32_t delay;
    int16_t active;
    // Saved while its own track read an event: the read point sits before the
    // next delta time, which must be read when another track restores it.
    bool pendingdelta;
};

struct seqtrack {
    const uint8_t* start;
    const uint8_t* end;  // end of the track's chunk, clamped to the file
    const uint8_t* read;
    int32_t delay;
    int16_t active;
    int16_t runningstatus;
    int16_t context;
    // Entry 0 is the loop now open on the track; entries 1 to 6 are the contexts that prescan
    // found.
    looprecord contexts[7];
    uint8_t included;
    // Set by prescan when the track holds controller 112; ordinary program changes are then
    // ignored and 112 selects the programs. volumeby113 does the same for controller 7 against
    // 113.
    uint8_t programby112;
    uint8_t volumeby113;
    uint32_t jumptick;  // service count of the last jump back, 0 none
    bool skipdelta;     // a jump put the read point on an event, not a delta
};

struct midievent {
    enum { Channel, Meta, SysEx } kind;
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
    uint8_t metatype;
    const uint8_t* data;
    uint32_t length;
};

constexpr uint8_t kGSReset[11] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
// Data bytes per status high nibble (0x8 .. 0xE).
constexpr int kDataBytes[16] = {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 1, 1, 2, 0};

// playevent and controller use this without a null check. That holds because SEQ_PlaySong loads no
// song without an output, so it must not be set to null while a song is loaded.
midioutops* output = nullptr;
seqtrack* tracks = nullptr;
int32_t trackcount = 0;
int32_t division = 96;
int32_t tempo = 120;
position_t pos{};
// Counts on through loop jumps, which move pos back but leave this alone; a reset of the tracks
// sets it to 0.
uint32_t totalticks = 0;
int32_t contextindex = 0;
int32_t activecount = 0;
int32_t loopflag = 1;
// True while the channels are still as SEQ_ResetChannels left them, so a song started after a stop
// skips a second reset with its sleeps.
bool channelsreset = false;
position_t songlength{};

int32_t chanvolume[16];
int32_t chanscale[16];
seqreroutefn reroute[16];
int32_t totalvolume = 255;

// Progress guards: ticks since the tracks were last reset, the number of
// ticks run (so a jump back happens at most once per track and tick), and
// whether a loop restored the position in this tick and since a seek began.
uint32_t ticksincereset = 0;
uint32_t servicecount = 0;
uint32_t globaljumptick = 0;
bool positionrestored = false;
bool seekrestored = false;
int32_t currenttrack = -1;

void defaultsleep(int32_t ms)
{
    timespec ts{ms / 1000, long(ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}
void (*sleepfn)(int32_t) = defaultsleep;

// Full channel volumes, no reroutes and every program mapped to itself.
void resetchannelstate()
{
    for (int i = 0; i < 16; i++) {
        chanvolume[i] = 100;
        chanscale[i] = 256;
        reroute[i] = nullptr;
    }
    for (int i = 0; i < 128; i++)
        SEQ_ProgramMap[i] = uint8_t(i);
}

struct channelstate_init {
    channelstate_init() { resetchannelstate(); }
} channelstate_initialiser;

void lock()
{
    // Without a driver there is no tick to keep out. The lock must nest: a seek holds it while
    // controller calls SEQ_SetChannelVolume, which takes it again.
    if (SoundDriver_MIDIIndex >= 0)
        SD_MIDI_Acquire();
}
void unlock()
{
    if (SoundDriver_MIDIIndex >= 0)
        SD_MIDI_Release();
}

// A variable-length quantity of at most four bytes inside [p, end).
bool readvlq(const uint8_t*& p, const uint8_t* end, uint32_t& out)
{
    // Seven bits per byte, with the high bit meaning more: 0x81 0x48 is (1 << 7) | 72 = 200. Four
    // bytes give at most 28 bits, so the result fits an int32_t delay.
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) {
        if (p >= end)
            return false;
        uint8_t b = *p++;
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) {
            out = v;
            return true;
        }
    }
    return false;
}

// Reads the event at the track's read point; false when the track is damaged
// or ends without an end-of-track event.
bool readevent(seqtrack& t, midievent& e)
{
    const uint8_t* p = t.read;
    const uint8_t* end = t.end;
    if (p >= end)
        return false;
    uint8_t status = *p;
    // A data byte here means the last channel status is repeated; with none seen yet runningstatus
    // is 0 and the event is refused.
    if (status < 0x80) {
        if (t.runningstatus < 0x80 || t.runningstatus >= 0xF0)
            return false;
        status = uint8_t(t.runningstatus);
    } else {
        p++;
    }
    e.status = status;
    if (status < 0xF0) {
        int n = kDataBytes[status >> 4];
        if (end - p < n)
            return false;
        e.kind = midievent::Channel;
        e.data1 = p[0];
        e.data2 = n > 1 ? p[1] : 0;
        p += n;
        t.runningstatus = status;
    } else if (status == 0xFF) {
        if (p >= end)
            return false;
        e.kind = midievent::Meta;
        e.metatype = *p++;
        // The length is compared with the bytes left rather than added to the pointer, so a huge
        // length cannot run past the track.
        if (!readvlq(p, end, e.length) || e.length > uint32_t(end - p))
            return false;
        e.data = p;
        p += e.length;
    } else if (status == 0xF0 || status == 0xF7) {
        e.kind = midievent::SysEx;
        if (!readvlq(p, end, e.length) || e.length > uint32_t(end - p))
            return false;
        e.data = p;
        p += e.length;
    } else {
        return false;
    }
    t.read = p;
    return true;
}

uint32_t computesecondspertick()
{
    // 120 * 96 / 60 = 192 ticks a second gives 65536 / 192 = 341 per tick. The floor of 1 prevents
    // a division by zero at very slow tempos.
    int64_t tps = int64_t(tempo) * division / 60;
    if (tps < 1)
        tps = 1;
    return uint32_t(65536 / tps);
}

position_t startposition()
{
    position_t p{};
    p.time = 0;
    // Taken from the current position, so pos.secondspertick must be set before a caller starts
    // over.
    p.secondspertick = pos.secondspertick;
    p.tick = 0;
    p.beat = 1;
    p.measure = 1;
    p.beatspermeasure = 4;
    p.ticksperbeat = division;
    p.beattype = 4;
    return p;
}

// Moves the position on by d ticks, as d single steps would.
void advance(position_t& p, uint32_t& total, uint32_t d)
{
    if (d == 0)
        return;
    p.time += p.secondspertick * d;
    total += d;
    int64_t tick = int64_t(p.tick) + d;
    int64_t tpb = std::max(p.ticksperbeat, 1);
    // tick may equal the beat's length and wraps on the step after. With 96 ticks a beat, beat 1
    // tick 90 plus 10 is 100: one wrap, giving beat 2 tick 4.
    if (tick > tpb) {
        int64_t wraps = (tick - 1) / tpb;
        tick -= wraps * tpb;
        int64_t beat = p.beat + wraps;
        int64_t bpm = std::max(p.beatspermeasure, 1);
        if (beat > bpm) {
            int64_t m = (beat - 1) / bpm;
            beat -= m * bpm;
            p.measure = int32_t(p.measure + m);
        }
        p.beat = int32_t(beat);
    }
    p.tick = int32_t(tick);
}

void timesignature(const midievent& e)
{
    if (e.length < 2)
        return;
    // A new signature starts a new measure. At the end of a 4/4 measure the counters still read
    // beat 4 tick 96, so this step also does the ordinary move to the next measure.
    if (pos.tick > 0 || pos.beat > 1)
        pos.measure++;
    pos.beatspermeasure = std::max<int32_t>(e.data[0], 1);
    pos.tick = 0;
    pos.beat = 1;
    // A denominator above 2^6 would leave no ticks in a beat.
    pos.beattype = 1 << std::min<int32_t>(e.data[1], 6);
    // For 6/8 the second byte is 3, so beattype is 8 and a beat has 96 * 4 / 8 = 48 ticks.
    pos.ticksperbeat = std::max(division * 4 / pos.beattype, 1);
}

void saveposition(looprecord& r)
{
    r.time = pos.time;
    r.secondspertick = pos.secondspertick;
    r.tick = int16_t(pos.tick);
    r.beat = int16_t(pos.beat);
    r.measure = int16_t(pos.measure);
    r.beatspermeasure = int16_t(pos.beatspermeasure);
    r.ticksperbeat = int16_t(pos.ticksperbeat);
    r.beattype = int16_t(pos.beattype);
}

void restoreposition(const looprecord& r)
{
    // seekrestored is set even when the position is kept, since seek must learn of any jump. Only
    // the first jump of a tick moves pos; with controller 119 the tracks jump together, and the
    // first record restored decides the position.
    seekrestored = true;
    if (positionrestored)
        return;
    positionrestored = true;
    pos.time = r.time;
    pos.secondspertick = r.secondspertick;
    pos.tick = r.tick;
    pos.beat = r.beat;
    pos.measure = r.measure;
    pos.beatspermeasure = r.beatspermeasure;
    pos.ticksperbeat = r.ticksperbeat;
    pos.beattype = r.beattype;
}

void setactive(seqtrack& t, int16_t active)
{
    active = active ? 1 : 0;
    activecount += active - t.active;
    t.active = active;
}

void endtrack(seqtrack& t)
{
    setactive(t, 0);
}

// Sends a channel message through the channel's reroute function, then the
// output. Returns -1 when neither exists.
int32_t sendchannel(int32_t status, int32_t d1, int32_t d2)
{
    int32_t c = status & 15;
    bool rerouted = reroute[c] != nullptr;
    if (rerouted && reroute[c](status, d1, d2) == 0)
        return 0;
    if (!output)
        return rerouted ? 0 : -1;
    switch (status >> 4) {
    case 0x8:
        if (output->NoteOff) { output->NoteOff(c, d1, d2); return 0; }
        break;
    case 0x9:
        if (output->NoteOn) { output->NoteOn(c, d1, d2); return 0; }
        break;
    case 0xA:
        if (output->PolyAftertouch) { output->PolyAftertouch(c, d1, d2); return 0; }
        break;
    case 0xB:
        if (output->ControlChange) { output->ControlChange(c, d1, d2); return 0; }
        break;
    case 0xC:
        if (output->ProgramChange) { output->ProgramChange(c, d1); return 0; }
        break;
    case 0xD:
        if (output->ChannelAftertouch) { output->ChannelAftertouch(c, d1); return 0; }
        break;
    case 0xE:
        if (output->PitchBend) { output->PitchBend(c, d1, d2); return 0; }
        break;
    }
    return rerouted ? 0 : -1;
}

void sendvolume(int32_t c)
{
    int32_t v = chanvolume[c];
    int32_t scale = chanscale[c];
    // The reroute function gets the total volume worked in. With volume 100, scale 128 and total
    // 128 that is 128 * 128 * 100 / 255 = 6425, and >> 8 gives 25.
    if (reroute[c] && reroute[c](0xB0 + c, 7, (scale * totalvolume * v / 255) >> 8) == 0)
        return;
    if (!output || !output->ControlChange)
        return;
    // A driver with its own SetVolume is given the total separately, so it gets 100 * 128 >> 8 =
    // 50 for the same channel; working the total in here as well would count it twice.
    int32_t x = output->SetVolume ? (v * scale) >> 8 : ((v * scale * totalvolume) / 255) >> 8;
    output->ControlChange(c, 7, x);
}

void sendallvolumes()
{
    for (int32_t c = 0; c < 16; c++)
        sendvolume(c);
}

// The loop start of controllers 116 and 118 on one track.
void setloopstart(seqtrack& t, int32_t value, bool owntrack)
{
    looprecord& r = t.contexts[0];
    // t.read already lies past the controller event, so the loop body starts with what follows.
    // For the track's own event that is a delta time; for other tracks the delta was read before
    // and its rest is in delay.
    r.loopstart = r.resume = t.read;
    r.count = int16_t(value == 0 ? -1 : value);
    r.runningstatus = t.runningstatus;
    r.delay = t.delay;
    r.active = t.active;
    r.pendingdelta = owntrack;
    saveposition(r);
}

// Continues a track at a record's read point. A record saved by its own track
// during an event still has the delta time to read, unless that track is the
// one reading now (its caller reads the delta).
void jumpto(int32_t ti, const uint8_t* read, const looprecord& r)
{
    seqtrack& t = tracks[ti];
    t.read = read;
    t.runningstatus = r.runningstatus;
    // The reading track's delta is taken by runtick after the event returns; skipdelta tells it
    // that none is there to read.
    if (ti == currenttrack) {
        t.skipdelta = !r.pendingdelta;
    } else if (r.pendingdelta) {
        uint32_t d;
        if (!readvlq(t.read, t.end, d))
            endtrack(t);
        else
            t.delay = int32_t(d);
    }
}

// Controller 117 (and 119 for each track): back to the loop's resume point.
// A track jumps back at most once per tick, so a loop that takes no time
// cannot spin inside one tick; returns false when the jump must wait.
bool loopback(int32_t ti)
{
    seqtrack& t = tracks[ti];
    looprecord& r = t.contexts[0];
    // No loop, or one whose count is used up, lets the track play on. A count of 2 jumps back
    // twice, so the body is played three times.
    if (!r.resume || r.count == 0)
        return true;
    if (t.jumptick == servicecount)
        return false;
    t.jumptick = servicecount;
    if (r.count != -1)
        r.count--;
    // delay and active are set before jumpto, which may replace the delay with a fresh delta or
    // end the track.
    t.delay = r.delay;
    setactive(t, r.active);
    jumpto(ti, r.resume, r);
    restoreposition(r);
    return true;
}

bool switchcontext(int32_t ti)
{
    seqtrack& t = tracks[ti];
    // A context change waits until a track meets controller 115. A track without that context's
    // entry point stays in its present one.
    if (contextindex < 0 || contextindex == t.context || contextindex > 6)
        return true;
    looprecord& r = t.contexts[contextindex];
    if (!r.loopstart)
        return true;
    if (t.jumptick == servicecount)
        return false;
    t.jumptick = servicecount;
    t.context = int16_t(contextindex);
    // Loop ends read entry 0, so the loop that was open at the context's entry is copied there.
    t.contexts[0].resume = r.resume;
    t.contexts[0].count = r.count;
    t.delay = 0;
    jumpto(ti, r.loopstart, r);
    restoreposition(r);
    return true;
}

// Handles a controller event; false when its jump waits for the next tick.
bool controller(int32_t ti, int32_t c, int32_t ctl, int32_t value)
{
    seqtrack& t = tracks[ti];
    switch (ctl) {
    case 7:
        if (!t.volumeby113)
            SEQ_SetChannelVolume(c, value);
        break;
    // These were used up by prescan and do nothing during play.
    case 110:
    case 111:
    case 114:
        break;
    case 112:
        if (t.programby112 && output->ProgramChange)
            output->ProgramChange(c, SEQ_ProgramMap[value & 0x7F]);
        break;
    case 113:
        if (t.volumeby113)
            SEQ_SetChannelVolume(c, value);
        break;
    case 115:
        return switchcontext(ti);
    case 116:
        setloopstart(t, value, true);
        break;
    case 118:
        for (int32_t i = 0; i < trackcount; i++)
            setloopstart(tracks[i], value, i == ti);
        break;
    case 117:
        return value != 127 || loopback(ti);
    case 119:
        if (value == 127) {
            if (globaljumptick == servicecount)
                return false;
            globaljumptick = servicecount;
            // Loops on all tracks jump in the same tick, which can also bring back tracks that
            // have already ended.
            for (int32_t i = 0; i < trackcount; i++)
                loopback(i);
            activecount = 0;
            for (int32_t i = 0; i < trackcount; i++)
                activecount += tracks[i].active;
        }
        break;
    case 126:
        if (t.read < t.end)
            t.read++;
        break;
    default:
        if (output->ControlChange)
            output->ControlChange(c, ctl, value);
        break;
    }
    return true;
}

// Plays the event at the track's read point; false when the track ended.
bool playevent(int32_t ti, bool seeking)
{
    seqtrack& t = tracks[ti];
    const uint8_t* eventstart = t.read;
    midievent e;
    if (!readevent(t, e)) {
        endtrack(t);
        return false;
    }
    if (e.kind == midievent::Channel) {
        int32_t c = e.status & 15;
        int32_t type = e.status >> 4;
        // Notes are dropped while seeking; programs, controllers and tempo still act, so they are
        // in force where playback goes on.
        if (seeking && (type == 0x8 || type == 0x9))
            return true;
        if (reroute[c] && reroute[c](e.status, e.data1, e.data2) == 0)
            return true;
        switch (type) {
        case 0x9:
            if (output->NoteOn) output->NoteOn(c, e.data1, e.data2);
            break;
        case 0xA:
            if (output->PolyAftertouch) output->PolyAftertouch(c, e.data1, e.data2);
            break;
        case 0xB:
            if (!controller(ti, c, e.data1, e.data2)) {
                // Read the event again in the next tick.
                t.read = eventstart;
                // runtick sees skipdelta, leaves its event loop because delay is 1, and counts it
                // down to 0, so the next tick starts at this event.
                t.delay = 1;
                t.skipdelta = true;
            }
            break;
        case 0xC:
            if (!t.programby112 && output->ProgramChange)
                output->ProgramChange(c, SEQ_ProgramMap[e.data1 & 0x7F]);
            break;
        case 0xD:
            if (output->ChannelAftertouch) output->ChannelAftertouch(c, e.data1);
            break;
        case 0xE:
            if (output->PitchBend) output->PitchBend(c, e.data1, e.data2);
            break;
        case 0x8:
            if (output->NoteOff) output->NoteOff(c, e.data1, e.data2);
            break;
        }
        return true;
    }
    if (e.kind == midievent::Meta) {
        if (e.metatype == 0x2F) {
            endtrack(t);
            return false;
        }
        if (e.metatype == 0x51 && e.length >= 3) {
            // Microseconds per beat in three bytes, high first: 07 A1 20 is 500000, and 60000000 /
            // 500000 = 120.
            uint32_t us = uint32_t(e.data[0]) << 16 | uint32_t(e.data[1]) << 8 | e.data[2];
            if (SEQ_SongLoaded && us > 0)
                SEQ_SetTempo(int32_t(60000000 / us));
        } else if (e.metatype == 0x58) {
            timesignature(e);
        }
        return true;
    }
    if (SEQ_SongLoaded && output->SysEx) {
        std::vector<uint8_t> msg(e.length + 1);
        // The data in the file starts after the status byte, so 0xF0 is put in front before the
        // compare and the send. A song's own GS reset is dropped.
        msg[0] = 0xF0;
        if (e.length)
            memcpy(msg.data() + 1, e.data, e.length);
        if (!(msg.size() == sizeof(kGSReset) && memcmp(msg.data(), kGSReset, sizeof(kGSReset)) == 0))
            output->SysEx(msg.data(), int32_t(msg.size()));
    }
    return true;
}

// Puts each track at its first event with the first delta in delay, and keeps what prescan stored:
// included decides which tracks take part, and contexts 1 to 6 stay valid.
void resettracks()
{
    pos = startposition();
    totalticks = 0;
    contextindex = 0;
    ticksincereset = 0;
    activecount = 0;
    for (int32_t i = 0; i < trackcount; i++) {
        seqtrack& t = tracks[i];
        t.read = t.start;
        uint32_t d = 0;
        bool ok = readvlq(t.read, t.end, d);
        t.delay = int32_t(d);
        t.active = ok ? t.included : 0;
        t.runningstatus = 0;
        t.context = 0;
        t.contexts[0].resume = t.start;
        t.contexts[0].count = 0;
        t.contexts[0].pendingdelta = false;
        t.jumptick = 0;
        t.skipdelta = false;
        activecount += t.active;
    }
}

// Walks one track from its start to its end, giving each event to `visit`
// with the position advanced by the deltas. Stops at a damaged event.
template <typename Visit>
void walktrack(seqtrack& t, Visit visit)
{
    // The walk moves the read point, pos and totalticks, so resettracks must run before playback.
    // Controllers that jump are not obeyed, which is why the walk always ends.
    t.read = t.start;
    t.runningstatus = 0;
    for (;;) {
        uint32_t d;
        if (!readvlq(t.read, t.end, d))
            return;
        advance(pos, totalticks, d);
        midievent e;
        if (!readevent(t, e))
            return;
        if (e.kind == midievent::Meta && e.metatype == 0x2F)
            return;
        visit(e);
    }
}

void prescan()
{
    songlength = startposition();
    for (int32_t i = 0; i < trackcount; i++) {
        seqtrack& t = tracks[i];
        t.active = 1;
        t.included = 1;
        t.programby112 = 0;
        t.volumeby113 = 0;
        memset(t.contexts, 0, sizeof(t.contexts));
        pos = startposition();
        totalticks = 0;
        contextindex = -1;
        bool seen110 = false;
        walktrack(t, [&](const midievent& e) {
            if (e.kind == midievent::Meta) {
                if (e.metatype == 0x58)
                    timesignature(e);
                return;
            }
            if (e.kind != midievent::Channel || (e.status >> 4) != 0xB)
                return;
            int32_t ctl = e.data1, value = e.data2;
            looprecord& r0 = t.contexts[0];
            switch (ctl) {
            case 110:
                // Values 0 and 127 include the track. Another value excludes it only if it is the
                // first 110 seen: 5 alone excludes, 0 then 5 still includes.
                if (value == 127 || value == 0)
                    t.included = 1;
                else if (!seen110)
                    t.included = 0;
                seen110 = true;
                break;
            case 111:
                if (value == 127 || value == 0)
                    t.included = 0;
                break;
            case 112:
                t.programby112 = 1;
                break;
            case 113:
                t.volumeby113 = 1;
                break;
            case 114:
                if (value >= 1 && value <= 6) {
                    looprecord& r = t.contexts[value];
                    // The context is entered just after this event and inherits the loop open at
                    // this point; a loop closed by 117 or 119 has been cleared from r0 and is not
                    // inherited.
                    r.loopstart = t.read;
                    r.resume = r0.resume;
                    r.count = r0.count;
                    r.runningstatus = t.runningstatus;
                    r.delay = 0;
                    r.active = 1;
                    r.pendingdelta = true;
                    saveposition(r);
                }
                break;
            case 116:
            case 118:
                setloopstart(t, value, true);
                break;
            case 117:
            case 119:
                if (value == 127) {
                    r0.resume = nullptr;
                    r0.count = 0;
                }
                break;
            }
        });
        if (pos.time > songlength.time)
            songlength = pos;
    }
}

void loadpatches()
{
    for (int32_t i = 0; i < trackcount; i++) {
        walktrack(tracks[i], [&](const midievent& e) {
            if (e.kind != midievent::Channel)
                return;
            int32_t c = e.status & 15, type = e.status >> 4;
            // Channel 9 is percussion, where the note picks the instrument: note 36 asks for patch
            // 164. Other channels ask by program number.
            if (type == 0xC && c != 9)
                output->LoadPatch(e.data1);
            else if (type == 0x9 && c == 9)
                output->LoadPatch(128 + e.data1);
            else if (type == 0xB && e.data1 == 112)
                output->LoadPatch(e.data2);
        });
    }
}

enum { TickDone, TickStopped, TickRestarted };

// One tick of every track; `seeking` plays no notes.
int runtick(bool seeking)
{
    // 0 is skipped on wrap-around because a jumptick of 0 means no jump yet.
    servicecount++;
    if (servicecount == 0)
        servicecount = 1;
    positionrestored = false;
    int result = TickDone;
    for (int32_t i = 0; i < trackcount; i++) {
        seqtrack& t = tracks[i];
        if (t.active) {
            currenttrack = i;
            while (t.active && t.delay == 0) {
                if (!playevent(i, seeking))
                    break;
                if (t.skipdelta) {
                    t.skipdelta = false;
                    continue;
                }
                uint32_t d;
                if (!readvlq(t.read, t.end, d)) {
                    endtrack(t);
                    break;
                }
                t.delay = int32_t(d);
            }
            currenttrack = -1;
            if (t.active)
                t.delay--;
        }
        if (activecount <= 0) {
            // A song that ends without having taken a tick cannot loop.
            bool progressed = ticksincereset > 0;
            // The restart happens inside this tick: i goes back to the first track, so the
            // repeat's first events are not late. A second end in the same tick finds
            // ticksincereset at 0 and stops the song, where it would otherwise restart forever.
            resettracks();
            seekrestored = true;
            if (!loopflag || !progressed) {
                SEQ_Running = 0;
                result = TickStopped;
                break;
            }
            result = TickRestarted;
            i = -1;
        }
    }
    advance(pos, totalticks, 1);
    ticksincereset++;
    return result;
}

template <typename Before, typename Reached>
void seek(Before before, Reached reached)
{
    if (!SEQ_SongLoaded)
        return;
    // Clearing this first makes later SEQ_ServiceTick calls return at once, so the driver's ticks
    // do not move the song during the seek.
    SEQ_Running = 0;
    SEQ_AllNotesOff();
    // Ticks only run forward, so a target behind the position is reached from the start of the
    // song. The channel reset sleeps, so it is called outside the lock.
    if (before()) {
        lock();
        resettracks();
        unlock();
        SEQ_ResetChannels();
    }
    lock();
    seekrestored = false;
    while (!reached()) {
        // A loop or restart sends the position back, perhaps over and over, so the seek ends there
        // even short of its target.
        if (runtick(true) == TickStopped || seekrestored)
            break;
    }
    sendallvolumes();
    unlock();
    // This also sets a paused song going again.
    SEQ_Running = 1;
}

void freetracks()
{
    delete[] tracks;
    tracks = nullptr;
    trackcount = 0;
}

uint32_t readbe32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t readbe16(const uint8_t* p)
{
    return uint32_t(p[0]) << 8 | p[1];
}

}  // namespace

void SEQ_SetOutput(midioutops* ops)
{
    output = ops;
}

int32_t SEQ_PlaySong(const uint8_t* song, size_t length)
{
    if (SEQ_SongLoaded)
        SEQ_StopSong();
    loopflag = 1;
    if (!output)
        return SEQ_NoOutput;
    if (!song || length < 14 || memcmp(song, "MThd", 4) != 0)
        return SEQ_NotMidi;
    uint32_t headerlength = readbe32(song + 4);
    if (headerlength < 6 || headerlength > length - 8)
        return SEQ_NotMidi;
    uint32_t format = readbe16(song + 8);
    uint32_t count = readbe16(song + 10);
    uint32_t div = readbe16(song + 12);
    if (format > 1)
        return SEQ_BadFormat;
    if (count == 0)
        return SEQ_NoTracks;
    // A set top bit marks SMPTE timing instead of ticks per beat; 96 is used in its place.
    if (div & 0x8000)
        div = 96;
    if (div == 0)
        return SEQ_NotMidi;
    const uint8_t* end = song + length;
    const uint8_t* p = song + 8 + headerlength;
    // Each track needs at least its 8-byte chunk header, so a count the file cannot hold is
    // refused before memory is taken for it.
    if (uint64_t(end - p) < uint64_t(count) * 8)
        return SEQ_BadTrack;
    tracks = new (std::nothrow) seqtrack[count]();
    if (!tracks)
        return SEQ_NoMemory;
    trackcount = int32_t(count);
    for (uint32_t i = 0; i < count; i++) {
        if (end - p < 8 || memcmp(p, "MTrk", 4) != 0) {
            freetracks();
            return SEQ_BadTrack;
        }
        uint32_t chunk = readbe32(p + 4);
        p += 8;
        tracks[i].start = p;
        // A chunk that claims more than the file holds ends with the file.
        tracks[i].end = chunk > uint32_t(end - p) ? end : p + chunk;
        p = tracks[i].end;
    }
    division = int32_t(div);
    if (output->GetVolume)
        totalvolume = std::clamp<int32_t>(output->GetVolume(), 0, 255);
    tempo = 120;
    pos.secondspertick = computesecondspertick();
    prescan();
    if (output->LoadPatch)
        loadpatches();
    resettracks();
    if (!channelsreset)
        SEQ_ResetChannels();
    SEQ_SetTempo(120);
    // Loaded and running before the driver's thread first ticks.
    SEQ_SongLoaded = 1;
    SEQ_Running = 1;
    if (SoundDriver_MIDIIndex < 0 || SD_MIDI_StartPlayback(SEQ_ServiceTick) != 0) {
        SEQ_SongLoaded = 0;
        SEQ_Running = 0;
        freetracks();
        return SEQ_DriverFailed;
    }
    channelsreset = false;
    return SEQ_Ok;
}

void SEQ_StopSong()
{
    if (!SEQ_SongLoaded)
        return;
    // The driver's playback is halted before the tracks its ticks read are freed.
    if (SoundDriver_MIDIIndex >= 0)
        SD_MIDI_HaltPlayback();
    SEQ_Running = 0;
    SEQ_SongLoaded = 0;
    SEQ_ResetChannels();
    resettracks();
    if (output && output->ReleasePatches)
        output->ReleasePatches();
    freetracks();
    songlength = {};
}

void SEQ_ServiceTick()
{
    if (!SEQ_Running || !SEQ_SongLoaded)
        return;
    runtick(false);
}

void SEQ_Pause()
{
    if (!SEQ_SongLoaded)
        return;
    lock();
    // Read points and position stay, so SEQ_Resume goes on from here. Notes are silenced after the
    // flag falls, or a later tick could start new ones.
    SEQ_Running = 0;
    unlock();
    SEQ_AllNotesOff();
}

void SEQ_Resume()
{
    if (SEQ_SongLoaded)
        SEQ_Running = 1;
}

int32_t SEQ_IsRunning()
{
    return SEQ_Running;
}

void SEQ_SetLoop(int32_t flag)
{
    lock();
    loopflag = flag;
    unlock();
}

void SEQ_SetTempo(int32_t bpm)
{
    tempo = std::max(bpm, 1);
    if (SoundDriver_MIDIIndex >= 0)
        SD_MIDI_SetTempo(tempo, division);
    pos.secondspertick = computesecondspertick();
}

int32_t SEQ_GetTempo()
{
    return tempo;
}

int32_t SEQ_SetVolume(int32_t volume)
{
    if (!output)
        return 1;
    lock();
    totalvolume = std::clamp(volume, 0, 255);
    if (output->SetVolume) {
        output->SetVolume(totalvolume);
        // The driver now has the total volume, but reroute functions get it only inside the
        // channel value, so their channels are sent again.
        for (int32_t c = 0; c < 16; c++)
            if (reroute[c])
                sendvolume(c);
    } else {
        sendallvolumes();
    }
    unlock();
    return 0;
}

int32_t SEQ_GetVolume()
{
    if (!output)
        return 1;
    if (output->GetVolume)
        return output->GetVolume();
    lock();
    int32_t v = totalvolume;
    unlock();
    return v;
}

void SEQ_SetChannelVolume(int32_t channel, int32_t volume)
{
    // Channels count from 0 here; SEQ_SetChannelScale and SEQ_SetReroute count from 1.
    if (channel < 0 || channel > 15)
        return;
    lock();
    chanvolume[channel] = std::clamp(volume, 0, 127);
    sendvolume(channel);
    unlock();
}

void SEQ_SetChannelScale(int32_t channel, int32_t scale)
{
    if (channel < 1 || channel > 16)
        return;
    lock();
    chanscale[channel - 1] = std::clamp(scale, 0, 256);
    sendvolume(channel - 1);
    unlock();
}

void SEQ_ResetChannelScales()
{
    lock();
    for (int32_t c = 0; c < 16; c++)
        chanscale[c] = 256;
    sendallvolumes();
    unlock();
}

void SEQ_SetReroute(int32_t channel, seqreroutefn fn)
{
    if (channel < 1 || channel > 16)
        return;
    lock();
    reroute[channel - 1] = fn;
    unlock();
}

void SEQ_AllNotesOff()
{
    lock();
    for (int32_t c = 0; c < 16; c++) {
        // In MIDI, 64 and 66 are the sustain and sostenuto pedals. They are lifted before 123, all
        // notes off, since a held pedal can keep notes sounding; 120 cuts what is left.
        sendchannel(0xB0 + c, 64, 0);
        sendchannel(0xB0 + c, 66, 0);
        sendchannel(0xB0 + c, 123, 0);
        sendchannel(0xB0 + c, 120, 0);
    }
    unlock();
}

void SEQ_ResetChannels()
{
    SEQ_AllNotesOff();
    sleepfn(50);
    lock();
    for (int32_t c = 0; c < 16; c++) {
        int32_t s = 0xB0 + c;
        sendchannel(s, 121, 0);
        // 100 and 101 at 0 select the pitch bend range, which 6 and 38 then set to 2 semitones;
        // the selection has to come first.
        sendchannel(s, 100, 0);
        sendchannel(s, 101, 0);
        sendchannel(s, 6, 2);
        sendchannel(s, 38, 0);
        chanvolume[c] = 100;
        sendchannel(s, 10, 64);
        sendchannel(s, 91, 40);
        sendchannel(s, 93, 0);
        // The bank goes before the program because a bank takes effect with the next program
        // change.
        sendchannel(s, 0, 0);
        sendchannel(s, 32, 0);
        sendchannel(0xC0 + c, 0, 0);
    }
    unlock();
    // Volumes follow the GS reset, which would undo them.
    SEQ_SendGSReset();
    lock();
    sendallvolumes();
    unlock();
    channelsreset = true;
}

void SEQ_SendGSReset()
{
    if (!output || !output->SysEx)
        return;
    output->SysEx(kGSReset, int32_t(sizeof(kGSReset)));
    sleepfn(50);
}

int32_t SEQ_SendControl(int32_t channel, int32_t controller, int32_t value)
{
    if (channel < 0 || channel > 15)
        return -1;
    // This goes past chanvolume: a controller 7 sent here is not remembered, and the channel's
    // next volume update replaces it.
    return sendchannel(0xB0 + channel, controller, value);
}

int32_t SEQ_ResetProgram(int32_t channel)
{
    if (channel < 0 || channel > 15)
        return -1;
    return sendchannel(0xC0 + channel, 0, 0);
}

void SEQ_SetContext(int32_t context)
{
    if (context < 1 || context > 6)
        return;
    lock();
    contextindex = context;
    unlock();
}

int32_t SEQ_GetContext()
{
    lock();
    int32_t c = contextindex;
    unlock();
    return c;
}

static void fillposition(songposition* out, const position_t& p, uint32_t total)
{
    out->tickposition = total;
    // Whole seconds and the fraction are converted apart to stay within 32 bits: 0x18000 is 1000 +
    // (0x8000 * 1000 >> 16) = 1500.
    out->milliseconds = (p.time >> 16) * 1000 + (((p.time & 0xFFFF) * 1000) >> 16);
    out->measure = uint32_t(p.measure);
    out->beat = uint32_t(p.beat);
    out->tick = uint32_t(p.tick);
}

void SEQ_GetSongPosition(songposition* out)
{
    if (!out)
        return;
    lock();
    fillposition(out, pos, totalticks);
    unlock();
}

void SEQ_GetSongLength(songposition* out)
{
    if (!out)
        return;
    lock();
    fillposition(out, songlength, 0);
    unlock();
}

void SEQ_SeekTick(int32_t tick)
{
    uint32_t target = uint32_t(std::max(tick, 0));
    seek([&] { return target < totalticks; }, [&] { return totalticks >= target; });
}

void SEQ_SeekTime(int32_t milliseconds)
{
    // The product is formed in 64 bits so that it cannot overflow: 1500 ms becomes 98304, which is
    // 1.5 * 65536.
    uint32_t target = uint32_t(uint64_t(std::max(milliseconds, 0)) * 65536 / 1000);
    seek([&] { return target < pos.time; }, [&] { return pos.time >= target; });
}

void SEQ_SeekMeasure(int32_t measure, int32_t beat, int32_t tick)
{
    // One number orders the three parts: measure 2, beat 3, tick 10 is 131072 + 1536 + 10 =
    // 132618.
    auto key = [](int64_t m, int64_t b, int64_t t) { return m * 65536 + b * 512 + t; };
    int64_t target = key(measure, beat, tick);
    seek([&] { return target < key(pos.measure, pos.beat, pos.tick); },
         [&] { return key(pos.measure, pos.beat, pos.tick) >= target; });
}

void SEQ_SetSleepFunction(void (*sleep)(int32_t milliseconds))
{
    sleepfn = sleep ? sleep : defaultsleep;
}

void SEQ_ResetState()
{
    // The song is stopped while output is still set, so that its channel resets and patch release
    // reach the driver.
    SEQ_StopSong();
    freetracks();
    output = nullptr;
    SEQ_SongLoaded = 0;
    SEQ_Running = 0;
    loopflag = 1;
    channelsreset = false;
    tempo = 120;
    division = 96;
    pos = {};
    totalticks = 0;
    contextindex = 0;
    songlength = {};
    totalvolume = 255;
    resetchannelstate();
    sleepfn = defaultsleep;
}
