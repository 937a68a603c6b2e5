// The mixer: voices, priority, lookup tables, the 16 mix routines, pitch,
// pan, echo, and the service routine the PCM driver calls.
#include "sound/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sound/mvvoice.h"
#include "sound/sounddrivers.h"

int32_t MV_Running = 0;
int32_t MV_LastError = MV_Ok;
int32_t MV_MixRate = 11025;
int32_t MV_Channels = 1;
int32_t MV_Bits = 8;
int32_t MV_FrameBytes = 1;
int32_t MV_BufferBytes = 256;
int32_t MV_BufferCount = 16;
int32_t MV_MasterVolume = 255;
int32_t MV_SwapStereo = 0;
int16_t MV_VolumeLookup[64][256];
std::atomic<int32_t> MV_ReverbLevel{0};
std::atomic<const int16_t*> MV_ReverbLookup{nullptr};
std::atomic<int32_t> MV_ReverbLagBytes{0};

namespace {

// Only the outermost lock of a thread takes the driver's lock: the count is
// kept per thread, since the done callback may lock on the fill thread
// while the main thread waits for it.
thread_local int32_t locknesting = 0;

std::atomic<mvdonecallback> donecallback{nullptr};
int32_t handlecounter = 1;

uint8_t* pool = nullptr;  // voices, then 4096 bytes (the clip table), then the ring
mvvoice* voices = nullptr;
int32_t voicecount = 0;
mvvoice freelist;
mvvoice activelist;
uint8_t* cliptable = nullptr;
uint8_t* ring = nullptr;
uint8_t* mixbuffers[MV_RingBytes / 256];
int32_t mixpage = 0;
int32_t rightoffset = 0;
uint8_t silencebyte = 0x80;

uint8_t pantable[32][64][2];
uint32_t pitchtable[12][25];
bool pitchtableready = false;
uint32_t servicestamp = 0;

// Samples per chunk a next-block routine hands on, so 16.16 lengths fit.
constexpr uint32_t maxchunk = 0x8000;

void listinit(mvvoice* head)
{
    head->next = head->prev = head;
}

void unlink(mvvoice* v)
{
    v->prev->next = v->next;
    v->next->prev = v->prev;
    v->next = v->prev = nullptr;
}

void linkafter(mvvoice* at, mvvoice* v)
{
    v->next = at->next;
    v->prev = at;
    at->next->prev = v;
    at->next = v;
}

void linktail(mvvoice* head, mvvoice* v)
{
    linkafter(head->prev, v);
}

struct lockguard {
    lockguard() { MV_EnterLock(); }
    ~lockguard() { MV_LeaveLock(); }
    lockguard(const lockguard&) = delete;
    lockguard& operator=(const lockguard&) = delete;
};

mvvoice* findvoice(int32_t handle)
{
    if (!voices)
        return nullptr;
    for (mvvoice* v = activelist.next; v != &activelist; v = v->next)
        if (v->handle == handle)
            return v;
    return nullptr;
}

const int16_t* volumerow(int32_t volume)
{
    volume = std::clamp(volume, 0, 255);
    return MV_VolumeLookup[(volume * 64) >> 8];
}

void buildpitchtable()
{
    if (pitchtableready)
        return;
    for (int s = 0; s < 12; s++)
        for (int c = 0; c < 25; c++)
            pitchtable[s][c] = uint32_t(std::floor(65536.0 * std::pow(2.0, double(100 * s + 4 * c) / 1200.0)));
    pitchtableready = true;
}

void buildpantable()
{
    for (int d = 0; d < 64; d++) {
        int32_t level = (255 * (63 - d)) / 63;
        auto ramp = [level](int32_t i) { return level - (i * level) / 8; };
        for (int a = 0; a < 32; a++) {
            int32_t left, right;
            if (a <= 8) {
                left = ramp(a);
                right = level;
            } else if (a <= 16) {
                left = ramp(16 - a);
                right = level;
            } else if (a <= 22) {
                left = level;
                right = ramp(a - 16);
            } else if (a <= 24) {
                left = level;
                right = 0;
            } else {
                left = level;
                right = ramp(31 - a);
            }
            pantable[a][d][0] = uint8_t(left);
            pantable[a][d][1] = uint8_t(right);
        }
    }
}

void buildvolumetables(int32_t master)
{
    for (int32_t r = 0; r < 64; r++) {
        int32_t b = (r * master) / 255;
        for (int32_t k = 0; k < 256; k++)
            MV_VolumeLookup[r][k] = MV_Bits == 16 ? int16_t((b * (256 * k - 32768)) / 63) : int16_t((b * (k - 128)) / 63);
    }
}

void buildcliptable()
{
    if (!cliptable)
        return;
    for (int32_t i = 0; i < 512; i++)
        cliptable[i] = uint8_t(std::clamp(i - 128, 0, 255));
}

// ---- Mix routines ------------------------------------------------------

inline int32_t sample16(const uint8_t* p)
{
    return int16_t(uint16_t(p[0] | (p[1] << 8)));
}

inline void store16(uint8_t* p, int32_t v)
{
    v = std::clamp(v, -32768, 32767);
    p[0] = uint8_t(v);
    p[1] = uint8_t(uint32_t(v) >> 8);
}

// The contribution of one source sample through a volume table.
template <int SourceBits, int OutputBits>
inline int32_t contribution(const int16_t* table, const uint8_t* p)
{
    if constexpr (SourceBits == 8) {
        return table[*p];
    } else {
        uint32_t s = uint16_t(sample16(p));
        uint32_t h = (s ^ 0x8000) >> 8;
        if constexpr (OutputBits == 16)
            return table[h] + (table[s & 0xFF] >> 8) + 128;
        else
            return table[h];
    }
}

// One routine per source format (bits, channels) and output format; a mono
// output routine also serves one side of a stereo output, with the stride
// of the output's frame.
template <int SourceBits, int SourceChannels, int OutputBits, int OutputChannels>
uint32_t mixroutine(uint32_t position, uint32_t step, const uint8_t* sound, int32_t frames, uint8_t* out,
                    const int16_t* lt, const int16_t* rt)
{
    constexpr int32_t srcframe = SourceChannels * SourceBits / 8;
    constexpr int32_t srcright = SourceBits / 8;
    constexpr int32_t outright = OutputBits / 8;
    const int32_t stride = MV_FrameBytes;
    const uint8_t* clip = cliptable;
    for (int32_t i = 0; i < frames; i++) {
        const uint8_t* s = sound + size_t(position >> 16) * srcframe;
        position += step;
        if constexpr (OutputChannels == 2) {
            int32_t cl = contribution<SourceBits, OutputBits>(lt, s);
            int32_t cr = contribution<SourceBits, OutputBits>(rt, SourceChannels == 2 ? s + srcright : s);
            if constexpr (OutputBits == 16) {
                store16(out, sample16(out) + cl);
                store16(out + outright, sample16(out + outright) + cr);
            } else {
                out[0] = clip[out[0] + cl + 128];
                out[outright] = clip[out[outright] + cr + 128];
            }
        } else {
            int32_t c;
            if constexpr (SourceChannels == 2)
                c = (contribution<SourceBits, OutputBits>(lt, s) + contribution<SourceBits, OutputBits>(lt, s + srcright))
                    / 2;
            else
                c = contribution<SourceBits, OutputBits>(lt, s);
            if constexpr (OutputBits == 16)
                store16(out, sample16(out) + c);
            else
                out[0] = clip[out[0] + c + 128];
        }
        out += stride;
    }
    return position;
}

// [output bits 8/16][output channels][source bits][source channels]
constexpr mvmixroutine mixroutines[2][2][2][2] = {
    {{{mixroutine<8, 1, 8, 1>, mixroutine<8, 2, 8, 1>}, {mixroutine<16, 1, 8, 1>, mixroutine<16, 2, 8, 1>}},
     {{mixroutine<8, 1, 8, 2>, mixroutine<8, 2, 8, 2>}, {mixroutine<16, 1, 8, 2>, mixroutine<16, 2, 8, 2>}}},
    {{{mixroutine<8, 1, 16, 1>, mixroutine<8, 2, 16, 1>}, {mixroutine<16, 1, 16, 1>, mixroutine<16, 2, 16, 1>}},
     {{mixroutine<8, 1, 16, 2>, mixroutine<8, 2, 16, 2>}, {mixroutine<16, 1, 16, 2>, mixroutine<16, 2, 16, 2>}}},
};

bool onesided(const mvvoice* v)
{
    return MV_Channels == 2 && v->channels == 1
           && (v->righttable == MV_VolumeLookup[0] || v->lefttable == MV_VolumeLookup[0]);
}

// ---- Voices ------------------------------------------------------------

// Unlinks an active voice into the free list; the Ogg Vorbis decoder goes.
void releasevoice(mvvoice* v)
{
    unlink(v);
    if (v->release)
        v->release(v);
    v->release = nullptr;
    v->decoder = nullptr;
    linktail(&freelist, v);
}

void calldone(int32_t value)
{
    if (mvdonecallback cb = donecallback.load())
        cb(value);
}

// Retires under the lock the caller holds; the callback runs after the lock
// is left when this is the outermost lock.
void retire(mvvoice* v)
{
    int32_t value = v->callbackvalue;
    releasevoice(v);
    MV_LeaveLock();
    calldone(value);
    MV_EnterLock();
}

void mixvoice(mvvoice* v, uint8_t* buffer)
{
    if (v->length == 0 && v->GetSound(v) != 1)
        return;
    int32_t c = MV_MixFrames;
    int32_t done = 0;
    uint64_t span = v->lookahead;
    while (c > 0) {
        uint64_t position = v->position;
        uint64_t length = v->length;
        uint64_t step = v->step;
        int32_t f;
        if (position + span >= length) {
            if (position >= length) {
                v->GetSound(v);
                return;
            }
            // Every frame whose position lies below the length, for either
            // channel count, so a run always makes progress.
            f = int32_t(std::min<uint64_t>((length - position + step - 1) / step, uint64_t(c)));
        } else {
            f = c;
        }
        uint8_t* out = buffer + size_t(done) * size_t(MV_FrameBytes);
        const int16_t* table = v->lefttable;
        if (MV_Channels == 2 && v->channels == 1 && v->lefttable == MV_VolumeLookup[0]
            && v->righttable != MV_VolumeLookup[0]) {
            out += rightoffset;
            table = v->righttable;
        }
        v->position = v->mix(v->position, v->step, v->sound, f, out, table, v->righttable);
        c -= f;
        done += f;
        if (v->position >= v->length) {
            if (v->GetSound(v) == 0)
                return;
            // The span of the frames left is that of their last frame for
            // either channel count, so no run reads past the block.
            if (c >= 1)
                span = uint64_t(c - 1) * v->step;
        }
    }
}

void fillsilence(uint8_t* page)
{
    memset(page, silencebyte, size_t(MV_BufferBytes));
}

void mixecho(uint8_t* page)
{
    int32_t level = MV_ReverbLevel.load();
    const int16_t* table = MV_ReverbLookup.load();
    int32_t lag = std::clamp(MV_ReverbLagBytes.load(), MV_BufferBytes, MV_BufferCount * MV_BufferBytes);
    lag -= lag % MV_FrameBytes;  // the game may set it directly: whole frames only
    int32_t ringbytes = MV_BufferCount * MV_BufferBytes;
    int32_t from = int32_t(page - ring) - lag;
    if (from < 0)
        from += ringbytes;
    int32_t left = MV_BufferBytes;
    uint8_t* out = page;
    while (left > 0) {
        int32_t piece = std::min(left, ringbytes - from);
        const uint8_t* in = ring + from;
        if (MV_Bits == 16) {
            for (int32_t i = 0; i < piece; i += 2) {
                int32_t s = sample16(in + i);
                int32_t v;
                if (table) {
                    uint32_t u = uint16_t(s);
                    v = table[(u ^ 0x8000) >> 8] + (table[u & 0xFF] >> 8) + 128;
                } else {
                    v = s >> std::clamp(level, 0, 16);
                }
                store16(out + i, v);
            }
        } else {
            for (int32_t i = 0; i < piece; i++) {
                uint32_t s = in[i];
                if (table) {
                    out[i] = uint8_t((table[s] + 128) & 0xFF);
                } else {
                    int32_t sh = std::clamp(level, 0, 16);
                    out[i] = uint8_t(((s >> sh) + 1 + 128 - (128 >> sh)) & 0xFF);
                }
            }
        }
        out += piece;
        left -= piece;
        from = (from + piece) % ringbytes;
    }
}

uint64_t computestep(uint32_t pitchscale, uint32_t rate)
{
    uint64_t step = (uint64_t(pitchscale) * rate) / uint64_t(std::max(MV_MixRate, 1));
    return std::clamp<uint64_t>(step, 1, 0x7FFFFFFF);
}

// Sets up a raw 8-bit mono voice over data; null with the error set.
mvvoice* startrawvoice(const uint8_t* data, int32_t length, const uint8_t* loopstart, const uint8_t* loopend,
                       int32_t rate, int32_t pitchoffset, int32_t priority, int32_t callbackvalue)
{
    if (!MV_Running) {
        MV_LastError = MV_NotInstalled;
        return nullptr;
    }
    if ((data == nullptr && length != 0) || length < 0 || rate <= 0) {
        MV_LastError = MV_InvalidMixMode;
        return nullptr;
    }
    mvvoice* v = MV_AllocVoice(priority);
    if (!v)
        return nullptr;
    v->kind = mv_raw;
    v->bits = 8;
    v->channels = 1;
    v->GetSound = MV_GetNextRawBlock;
    v->data = data;
    v->dataend = data + length;
    v->sound = data;
    v->nextblock = data;
    v->blockremaining = uint32_t(length);
    v->length = 0;
    v->position = 0;
    v->loopstart = nullptr;
    v->loopend = nullptr;
    v->loopsize = 0;
    if (loopstart && loopstart >= data && loopstart < data + length) {
        const uint8_t* end = loopend && loopend > loopstart && loopend <= data + length ? loopend : data + length;
        v->loopstart = loopstart;
        v->loopend = end;
        v->loopsize = int32_t(end - loopstart);
    }
    v->samplingrate = uint32_t(rate);
    v->pitchscale = MV_GetPitchScale(pitchoffset);
    v->priority = priority;
    v->callbackvalue = callbackvalue;
    v->playing = 1;
    v->paused = 0;
    MV_SetVoiceMixRate(v);
    return v;
}

}  // namespace

// ---- Lock ----------------------------------------------------------------

void MV_EnterLock()
{
    if (locknesting++ <= 0)
        SD_PCM_Acquire();
}

void MV_LeaveLock()
{
    if (--locknesting <= 0)
        SD_PCM_Release();
}

// ---- Voice helpers for the sound-data voices -----------------------------

mvvoice* MV_AllocVoice(int32_t priority)
{
    lockguard guard;
    if (freelist.next == &freelist && activelist.prev != &activelist) {
        // The oldest of the lowest priority: the first of the tail's group.
        mvvoice* lowest = activelist.prev;
        while (lowest->prev != &activelist && lowest->prev->priority == lowest->priority)
            lowest = lowest->prev;
        if (priority >= lowest->priority)
            retire(lowest);
    }
    if (freelist.next == &freelist) {
        MV_LastError = MV_NoVoices;
        return nullptr;
    }
    mvvoice* v = freelist.next;
    unlink(v);
    memset(static_cast<void*>(v), 0, sizeof *v);
    do {
        handlecounter++;
        if (handlecounter < 1)
            handlecounter = 1;
    } while (findvoice(handlecounter));
    v->handle = handlecounter;
    return v;
}

void MV_PlayVoice(mvvoice* v)
{
    lockguard guard;
    mvvoice* at = activelist.prev;
    while (at != &activelist && at->priority < v->priority)
        at = at->prev;
    linkafter(at, v);
}

void MV_SetVoiceMixRate(mvvoice* v)
{
    uint64_t step = computestep(v->pitchscale, v->samplingrate);
    v->step = uint32_t(step);
    v->lookahead = step * uint64_t(MV_MixFrames - 1);
}

void MV_SetVoiceMixMode(mvvoice* v)
{
    int32_t outchannels = onesided(v) ? 1 : MV_Channels;
    v->mix = mixroutines[MV_Bits == 16][outchannels == 2][v->bits == 16][v->channels == 2];
}

void MV_SetVoiceVolume(mvvoice* v, int32_t volume, int32_t left, int32_t right)
{
    if (MV_Channels == 1)
        left = right = volume;
    if (MV_SwapStereo)
        std::swap(left, right);
    v->lefttable = volumerow(left);
    v->righttable = volumerow(right);
    MV_SetVoiceMixMode(v);
}

void MV_SetVoice3DLevels(mvvoice* v, int32_t angle, int32_t distance)
{
    if (distance < 0) {
        distance = distance == INT32_MIN ? INT32_MAX : -distance;
        angle += 16;
    }
    angle &= 31;
    int32_t stepindex = (std::min(distance, 255) * 64) >> 8;
    int32_t volume = std::max(0, 255 - distance);
    MV_SetVoiceVolume(v, volume, pantable[angle][stepindex][0], pantable[angle][stepindex][1]);
}

int32_t MV_GetNextRawBlock(mvvoice* v)
{
    const uint32_t framebytes = uint32_t(v->channels) * v->bits / 8;
    if (v->blockremaining == 0) {
        if (!v->loopstart) {
            v->playing = 0;
            return 0;
        }
        v->sound = v->loopstart;
        v->blockremaining = uint32_t(v->loopsize);
        v->length = 0;
        v->position = 0;
        if (v->blockremaining == 0) {
            v->playing = 0;
            return 0;
        }
    } else {
        v->position -= v->length;
        v->sound += size_t(v->length >> 16) * framebytes;
    }
    uint32_t chunk = std::min(v->blockremaining, maxchunk);
    v->length = chunk << 16;
    v->blockremaining -= chunk;
    return 1;
}

namespace {

int32_t nextdemandfeedblock(mvvoice* v)
{
    if (v->blockremaining > 0) {
        v->position -= v->length;
        v->sound += v->length >> 16;
    } else {
        uint8_t* data = nullptr;
        uint32_t length = 0;
        v->length = 0;
        v->position = 0;
        v->demandfeed(&data, &length);
        v->sound = data;
        v->blockremaining = length;
        if (!data || length == 0) {
            v->blockremaining = 0;
            return 0;
        }
    }
    uint32_t chunk = std::min(v->blockremaining, maxchunk);
    v->length = chunk << 16;
    v->blockremaining -= chunk;
    return 1;
}

}  // namespace

// ---- Start-up and teardown -----------------------------------------------

int32_t MV_Startup(int32_t row, int32_t numvoices, int32_t* rate, int32_t* channels, int32_t* bits, void* initdata)
{
    if (MV_Running)
        MV_Teardown();
    MV_LastError = MV_Ok;
    if (!rate || !channels || !bits || *rate <= 0 || numvoices < 0) {
        MV_LastError = MV_InvalidMixMode;
        return -1;
    }
    if (!SD_IsPCMSupported(row)) {
        MV_LastError = MV_UnsupportedCard;
        return -1;
    }
    // The driver opens the format the mixer mixes in.
    *channels = *channels == 2 ? 2 : 1;
    *bits = *bits == 16 ? 16 : 8;

    size_t voicebytes = sizeof(mvvoice) * size_t(numvoices);
    pool = static_cast<uint8_t*>(calloc(1, voicebytes + 2 * size_t(MV_RingBytes)));
    if (!pool) {
        MV_LastError = MV_NoMem;
        return -1;
    }
    voices = reinterpret_cast<mvvoice*>(pool);
    voicecount = numvoices;
    cliptable = pool + voicebytes;
    ring = cliptable + MV_RingBytes;
    listinit(&freelist);
    listinit(&activelist);
    for (int32_t i = 0; i < numvoices; i++)
        linktail(&freelist, &voices[i]);

    MV_SwapStereo = 0;
    SoundDriver_PCMIndex = row;
    if (SD_PCM_Startup(rate, channels, bits, initdata) != 0) {
        MV_LastError = MV_DriverError;
        free(pool);
        pool = nullptr;
        voices = nullptr;
        voicecount = 0;
        cliptable = ring = nullptr;
        return -1;
    }
    MV_Running = 1;
    donecallback = nullptr;
    MV_ReverbLevel = 0;
    MV_ReverbLookup = nullptr;
    int32_t mixrate = *rate;

    MV_Channels = *channels == 2 ? 2 : 1;
    MV_Bits = *bits == 16 ? 16 : 8;
    MV_FrameBytes = MV_Channels * MV_Bits / 8;
    MV_BufferBytes = MV_FrameBytes * MV_MixFrames;
    MV_BufferCount = MV_RingBytes / MV_BufferBytes;
    rightoffset = MV_FrameBytes / 2;
    silencebyte = MV_Bits == 16 ? 0 : 0x80;
    MV_ReverbLagBytes = 3 * MV_BufferBytes;

    for (int32_t i = 0; i < MV_BufferCount; i++)
        mixbuffers[i] = ring + size_t(i) * size_t(MV_BufferBytes);
    buildpantable();
    buildpitchtable();
    MV_MasterVolume = 255;
    buildcliptable();
    buildvolumetables(MV_MasterVolume);

    memset(ring, silencebyte, size_t(MV_RingBytes));
    mixpage = 1;
    MV_MixRate = mixrate;
    if (SD_PCM_StartMixing(mixbuffers[0], MV_BufferBytes, MV_BufferCount, MV_ServiceMix) != 0) {
        MV_Teardown();
        MV_LastError = MV_DriverError;
        return -1;
    }
    return 0;
}

int32_t MV_Teardown()
{
    if (!MV_Running)
        return 0;
    MV_RetireAllVoices();
    MV_Running = 0;
    SD_PCM_StopMixing();
    {
        lockguard guard;
        while (activelist.next != &activelist)
            retire(activelist.next);
    }
    SD_PCM_Teardown();
    free(pool);
    pool = nullptr;
    voices = nullptr;
    voicecount = 0;
    cliptable = ring = nullptr;
    listinit(&freelist);
    listinit(&activelist);
    std::fill(std::begin(mixbuffers), std::end(mixbuffers), nullptr);
    return 0;
}

void MV_ServiceMix()
{
    if (!ring)
        return;
    mixpage = (mixpage + 1) % MV_BufferCount;
    uint8_t* page = mixbuffers[mixpage];
    if (MV_ReverbLevel.load() == 0)
        fillsilence(page);
    else
        mixecho(page);
    // A done callback may start or retire voices: after one, the walk starts
    // again and skips the voices this pass has mixed already.
    uint32_t stamp = ++servicestamp;
    mvvoice* v = activelist.next;
    while (v != &activelist) {
        mvvoice* next = v->next;
        if (v->servicestamp != stamp && !v->paused) {
            v->servicestamp = stamp;
            mixvoice(v, page);
            if (!v->playing) {
                int32_t value = v->callbackvalue;
                releasevoice(v);
                calldone(value);
                next = activelist.next;
            }
        }
        v = next;
    }
}

// ---- Volume and tables ---------------------------------------------------

void MV_SetMasterVolume(int32_t volume)
{
    lockguard guard;
    buildcliptable();
    buildvolumetables(std::clamp(volume, 0, 255));
}

void MV_ApplyMasterVolume(int32_t volume)
{
    MV_MasterVolume = std::clamp(volume, 0, 255);
    MV_SetMasterVolume(MV_MasterVolume);
}

int32_t MV_GetMasterVolume()
{
    return MV_MasterVolume;
}

uint32_t MV_GetPitchScale(int32_t pitchoffset)
{
    if (pitchoffset == 0)
        return 65536;
    buildpitchtable();
    int64_t offset = pitchoffset;
    int64_t r = offset % 1200;
    if (r < 0)
        r += 1200;
    int64_t octave = (offset - r) / 1200;
    uint64_t scale = pitchtable[r / 100][(r % 100) / 4];
    if (octave >= 0)
        scale = octave >= 32 ? UINT32_MAX : std::min<uint64_t>(scale << octave, UINT32_MAX);
    else
        scale = -octave >= 32 ? 0 : scale >> -octave;
    return uint32_t(scale);
}

void MV_GetPan(int32_t angle, int32_t distancestep, int32_t* left, int32_t* right)
{
    buildpantable();
    angle &= 31;
    distancestep = std::clamp(distancestep, 0, 63);
    if (left)
        *left = pantable[angle][distancestep][0];
    if (right)
        *right = pantable[angle][distancestep][1];
}

// ---- Voice starts --------------------------------------------------------

int32_t MV_StartRaw(const uint8_t* data, int32_t length, int32_t rate, int32_t pitchoffset, int32_t volume,
                    int32_t left, int32_t right, int32_t priority, int32_t callbackvalue)
{
    return MV_StartLoopedRaw(data, length, nullptr, nullptr, rate, pitchoffset, volume, left, right, priority,
                             callbackvalue);
}

int32_t MV_StartLoopedRaw(const uint8_t* data, int32_t length, const uint8_t* loopstart, const uint8_t* loopend,
                          int32_t rate, int32_t pitchoffset, int32_t volume, int32_t left, int32_t right,
                          int32_t priority, int32_t callbackvalue)
{
    lockguard guard;
    mvvoice* v = startrawvoice(data, length, loopstart, loopend, rate, pitchoffset, priority, callbackvalue);
    if (!v)
        return -1;
    MV_SetVoiceVolume(v, volume, left, right);
    MV_PlayVoice(v);
    return v->handle;
}

int32_t MV_StartDemandFeed(mvdemandfeed feed, int32_t rate, int32_t pitchoffset, int32_t volume, int32_t left,
                           int32_t right, int32_t priority, int32_t callbackvalue)
{
    if (!feed) {
        MV_LastError = MV_Running ? MV_InvalidMixMode : MV_NotInstalled;
        return -1;
    }
    lockguard guard;
    mvvoice* v = startrawvoice(nullptr, 0, nullptr, nullptr, rate, pitchoffset, priority, callbackvalue);
    if (!v)
        return -1;
    v->kind = mv_demandfeed;
    v->demandfeed = feed;
    v->GetSound = nextdemandfeedblock;
    MV_SetVoiceVolume(v, volume, left, right);
    MV_PlayVoice(v);
    return v->handle;
}

// ---- Voice control -------------------------------------------------------

// Runs change on the voice of handle under the lock and returns 0; without
// the mixer or without such a voice it sets the error and returns -1 or
// missing (the functions below keep their own "not found" codes).
template <typename Change>
static int32_t changevoice(int32_t handle, int32_t missing, Change change)
{
    if (!MV_Running) {
        MV_LastError = MV_NotInstalled;
        return -1;
    }
    lockguard guard;
    mvvoice* v = findvoice(handle);
    if (!v) {
        MV_LastError = MV_VoiceNotFound;
        return missing;
    }
    change(v);
    return 0;
}

int32_t MV_RetireVoice(int32_t handle)
{
    if (!MV_Running) {
        MV_LastError = MV_NotInstalled;
        return -1;
    }
    MV_EnterLock();
    mvvoice* v = findvoice(handle);
    if (!v) {
        MV_LeaveLock();
        MV_LastError = MV_VoiceNotFound;
        return -1;
    }
    int32_t value = v->callbackvalue;
    releasevoice(v);
    MV_LeaveLock();
    calldone(value);
    return 0;
}

int32_t MV_RetireAllVoices()
{
    if (!MV_Running) {
        MV_LastError = MV_NotInstalled;
        return -1;
    }
    lockguard guard;
    for (;;) {
        mvvoice* v = activelist.next;
        while (v != &activelist && v->priority == MV_MaxPriority)
            v = v->next;
        if (v == &activelist)
            break;
        retire(v);
    }
    return 0;
}

int32_t MV_PauseVoice(int32_t handle, int32_t pause)
{
    return changevoice(handle, -1, [&](mvvoice* v) {
        v->paused = pause;
    });
}

int32_t MV_IsVoicePaused(int32_t handle)
{
    if (!MV_Running)
        return 0;
    lockguard guard;
    mvvoice* v = findvoice(handle);
    return v ? v->paused : 0;
}

int32_t MV_IsVoiceActive(int32_t handle)
{
    if (!MV_Running)
        return 0;
    lockguard guard;
    return findvoice(handle) ? 1 : 0;
}

int32_t MV_StopVoiceLooping(int32_t handle)
{
    return changevoice(handle, -2, [&](mvvoice* v) {
        v->loopcount = 0;
        v->loopstart = nullptr;
        v->loopend = nullptr;
    });
}

int32_t MV_HasVoiceFor(int32_t priority)
{
    if (!MV_Running)
        return 0;
    lockguard guard;
    if (freelist.next != &freelist)
        return 1;
    return activelist.prev != &activelist && activelist.prev->priority <= priority ? 1 : 0;
}

int32_t MV_VoiceCount()
{
    if (!MV_Running) {
        MV_LastError = MV_NotInstalled;
        return 0;
    }
    lockguard guard;
    int32_t n = 0;
    for (mvvoice* v = activelist.next; v != &activelist; v = v->next)
        n++;
    return n;
}

// Level, 3D, pitch and rate changes are made under the lock, so the mixing
// thread never mixes a half-updated voice.
int32_t MV_SetVoicePan(int32_t handle, int32_t volume, int32_t left, int32_t right)
{
    return changevoice(handle, -2, [&](mvvoice* v) {
        MV_SetVoiceVolume(v, volume, left, right);
    });
}

int32_t MV_SetVoice3D(int32_t handle, int32_t angle, int32_t distance)
{
    return changevoice(handle, -2, [&](mvvoice* v) {
        MV_SetVoice3DLevels(v, angle, distance);
    });
}

int32_t MV_SetVoicePitch(int32_t handle, int32_t pitchoffset)
{
    return changevoice(handle, -1, [&](mvvoice* v) {
        v->pitchscale = MV_GetPitchScale(pitchoffset);
        MV_SetVoiceMixRate(v);
    });
}

int32_t MV_SetVoiceRate(int32_t handle, int32_t rate)
{
    if (MV_Running && rate <= 0) {
        MV_LastError = MV_InvalidMixMode;
        return -1;
    }
    return changevoice(handle, -1, [&](mvvoice* v) {
        v->samplingrate = uint32_t(rate);
        v->pitchscale = 65536;
        MV_SetVoiceMixRate(v);
    });
}

// ---- Echo ----------------------------------------------------------------

void MV_SetReverbVolume(int32_t level)
{
    int32_t l = (std::clamp(level, 0, 255) * 64) >> 8;
    lockguard guard;
    MV_ReverbLookup = volumerow(l * 4);
    MV_ReverbLevel = l;
}

void MV_SetReverbShift(int32_t shift)
{
    lockguard guard;
    MV_ReverbLookup = nullptr;
    MV_ReverbLevel = std::clamp(shift, 0, 16);
}

void MV_SetReverbDelayFrames(int32_t frames)
{
    int32_t f = std::clamp(frames, MV_MixFrames, MV_BufferCount * MV_MixFrames);
    MV_ReverbLagBytes = f * MV_FrameBytes;
}

int32_t MV_ReverbDelayFrames()
{
    return MV_ReverbLagBytes.load() / MV_FrameBytes;
}

int32_t MV_MaxReverbDelayFrames()
{
    return MV_BufferCount * MV_MixFrames;
}

void MV_SetSwapStereo(int32_t swap)
{
    MV_SwapStereo = swap;
}

int32_t MV_GetSwapStereo()
{
    return MV_SwapStereo;
}

void MV_SetDoneCallback(mvdonecallback callback)
{
    donecallback = callback;
}

const char* MV_ErrorText(int32_t code)
{
    if (code == -1 || code == -2)
        code = MV_LastError;
    switch (code) {
    case MV_Ok:
        return "Davozive ok.";
    case MV_UnsupportedCard:
        return "Selected sound card is not supported by Davozive.";
    case MV_NotInstalled:
        return "Davozive not installed.";
    case MV_DriverError:
        return SD_PCM_ErrorText(SD_PCM_GetErrorCode());
    case MV_NoVoices:
        return "No free voices available to Davozive.";
    case MV_NoMem:
        return "Out of memory in Davozive.";
    case MV_VoiceNotFound:
        return "No voice with matching handle found.";
    case MV_InvalidVOCFile:
        return "Invalid VOC file passed in to Davozive.";
    case MV_InvalidWAVFile:
        return "Invalid WAV file passed in to Davozive.";
    case MV_InvalidVorbisFile:
        return "Invalid OggVorbis file passed in to Davozive.";
    case MV_InvalidMixMode:
        return "Invalid mix mode request in Davozive.";
    case MV_NullRecordFunction:
        return "Null record function passed to MV_StartRecording.";
    default:
        return "Unknown Davozive error code.";
    }
}

uint8_t* MV_MixBufferAt(int32_t page)
{
    if (!ring || page < 0 || page >= MV_BufferCount)
        return nullptr;
    return mixbuffers[page];
}

int32_t MV_GetMixPage()
{
    return mixpage;
}
