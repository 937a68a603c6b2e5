// Voices over sound images in memory: Creative Voice (VOC) blocks,
// RIFF/WAVE data and Ogg Vorbis streams decoded through memory callbacks.
// Every read is checked against the image's length.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sound/fx.h"
#include "sound/mixer.h"
#include "sound/mvvoice.h"

namespace {

// The most frames put into a voice's length at once. The length holds frames in the upper 16 bits
// of a 32-bit value: 0x8000 << 16 still fits, while 0x10000 << 16 would come out as 0.
constexpr uint32_t maxchunk = 0x8000;
constexpr char vocsignature[] = "Creative Voice File";

// Put together byte by byte, lowest first, so neither the pointer's alignment nor the host's byte
// order matters: 0x1A 0x00 gives 26. The caller must have checked the range.
uint32_t read16(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

uint32_t read24(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

uint32_t read32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// use3d decides which group of fields counts; applylevels never reads the other one. This lets one
// start function per format serve the plain and the 3D entry points.
struct levels {
    bool use3d;
    int32_t volume, left, right;  // plain
    int32_t angle, distance;      // 3D
};

void applylevels(mvvoice* v, const levels& l)
{
    if (l.use3d)
        MV_SetVoice3DLevels(v, l.angle, l.distance);
    else
        MV_SetVoiceVolume(v, l.volume, l.left, l.right);
}

levels plainlevels(int32_t volume, int32_t left, int32_t right)
{
    return {false, volume, left, right, 0, 0};
}

levels levels3d(int32_t angle, int32_t distance)
{
    return {true, 0, 0, 0, angle, distance};
}

// Gives a set-up voice its pitch, priority, callback value and levels, starts
// it and leaves the lock the start took; the voice's handle.
int32_t playvoice(mvvoice* v, int32_t pitchoffset, const levels& l, int32_t priority, int32_t callbackvalue)
{
    // Expects the lock to be held and the format fields, GetSound and data pointers to be filled
    // in already.
    v->pitchscale = MV_GetPitchScale(pitchoffset);
    v->priority = priority;
    v->callbackvalue = callbackvalue;
    v->playing = 1;
    MV_SetVoiceMixRate(v);
    applylevels(v, l);
    MV_PlayVoice(v);
    // Copied while the lock is still held, since the voice's record may change as soon as it is
    // left.
    int32_t handle = v->handle;
    MV_LeaveLock();
    return handle;
}

// Hands on the next chunk of the block being played; false when none remain.
bool nextchunk(mvvoice* v)
{
    if (v->blockremaining == 0)
        return false;
    // Subtracting the old length, rather than setting 0, keeps the distance by which the position
    // ran past the chunk, so the pitch step stays even across the seam.
    v->position -= v->length;
    // Moves past the chunk just played: its whole frames times the bytes per frame. This must
    // happen before length is overwritten below.
    v->sound += size_t(v->length >> 16) * v->channels * (v->bits / 8);
    // A block of 100000 frames goes out as three chunks of 32768 and a last one of 1696.
    uint32_t chunk = std::min(v->blockremaining, maxchunk);
    v->length = chunk << 16;
    v->blockremaining -= chunk;
    return true;
}

// ---- VOC -----------------------------------------------------------------

// Marks that the current pass (since the loop start was set or last
// jumped to) has played samples; a pass without any is not repeated.
struct vocstate {
    // Cleared when a loop start is set or jumped to, and set when a block with samples is handed
    // out.
    bool passplayed;
};

// Shared ending of the block walk: clears playing and gives the 0 that getnextvocblock returns for
// "no more sound".
int32_t vocended(mvvoice* v)
{
    v->playing = 0;
    return 0;
}

// The voice's GetSound hook. It first uses up the current block in chunks, then walks the image
// from nextblock until a block yields samples (returns 1) or the sound ends (returns 0).
int32_t getnextvocblock(mvvoice* v)
{
    if (nextchunk(v))
        return 1;

    auto* state = static_cast<vocstate*>(v->decoder);
    const uint8_t* end = v->dataend;
    const uint8_t* ptr = v->nextblock;
    v->playing = 1;
    // These four last for one call only. That is enough, because a type 8 or type 6 block never
    // returns by itself when valid, so the block after it is met in the same walk.
    int32_t channelmode = 0;
    uint32_t packing = 0;
    uint32_t timeconstant = 0;
    int32_t lasttype = -1;
    // A pass that plays nothing is not repeated: that, and the image's
    // bounds, keep the walk finite.
    for (;;) {
        // Also ends an image that lacks a terminator block: the walk then arrives exactly at end.
        if (!ptr || ptr < v->data || ptr >= end)
            return vocended(v);
        uint32_t type = ptr[0];
        if (type != 0 && end - ptr < 4)
            return vocended(v);  // no room for the block's length
        uint32_t blocklength = type == 0 ? 0 : read24(ptr + 1);
        const uint8_t* body = type == 0 ? end : ptr + 4;  // the terminator is one byte
        size_t room = size_t(end - body);
        // A block that claims more bytes than the image has left is cut to what is there, so
        // following never passes end.
        size_t bodylength = std::min<size_t>(blocklength, room);
        const uint8_t* following = body + bodylength;
        int32_t thistype = int32_t(type);

        const uint8_t* samples = nullptr;
        size_t samplebytes = 0;
        uint32_t rate = 0;
        switch (type) {
        case 0:
            // The end of the image repeats only backwards and only if the pass made sound. Without
            // the second test, a loop over silent or rejected blocks would spin here forever.
            if (v->loopstart && v->loopstart < ptr && state->passplayed) {
                state->passplayed = false;
                ptr = v->loopstart;
                v->position = 0;
                lasttype = thistype;
                continue;
            }
            return vocended(v);
        case 1: {
            if (bodylength < 2)
                return vocended(v);
            // A type 8 block directly before this one has already given the time constant and
            // packing, and its values win over this block's own two bytes.
            if (lasttype != 8) {
                timeconstant = uint32_t(body[0]) << 8;
                packing = body[1];
            }
            bool accepted = packing == 0 && (channelmode == 0 || channelmode == 1);
            if (accepted) {
                v->bits = 8;
                v->channels = uint8_t(channelmode + 1);
                // The time constant is at most 65535, so the divisor is never 0. A byte of 211
                // gives 211 << 8 = 54016, and 256000000 / 11520 = 22222 Hz in mono; two channels
                // halve that.
                rate = 256000000u / ((65536u - timeconstant) * v->channels);
            }
            // Cleared whether or not the block was accepted, so a stereo mode applies to a single
            // type 1 block.
            channelmode = 0;
            if (accepted) {
                samples = body + 2;
                samplebytes = bodylength - 2;
            }
            break;
        }
        case 2:
            // Continuation data has no header of its own and keeps the rate, bits and channels
            // last set on the voice.
            rate = v->samplingrate;
            samples = body;
            samplebytes = bodylength;
            break;
        case 3:
        case 4:
        case 5:
            break;
        case 6:
            if (bodylength < 2)
                return vocended(v);
            // The repeat starts at the block after this marker and replaces a loop start given at
            // the start of play.
            if (!v->loopend) {
                v->loopcount = int32_t(read16(body));
                v->loopstart = following;
                state->passplayed = false;
            }
            break;
        case 7:
            // A repeat with nothing between its two markers is dropped by clearing the count, so
            // no jump is made.
            if (lasttype == 6) {
                v->loopcount = 0;
            } else if (v->loopcount && v->loopstart) {
                if (!state->passplayed) {
                    // The repeated part holds no samples: leave it.
                    v->loopcount = 0;
                    v->loopstart = nullptr;
                    break;
                }
                state->passplayed = false;
                // The jump is taken before the count is lowered, so a count of 1 plays the part
                // twice: once on the way in and once more from here. 0xFFFF is never lowered and
                // repeats without end.
                following = v->loopstart;
                if (v->loopcount < 0xFFFF && --v->loopcount == 0)
                    v->loopstart = nullptr;
            }
            break;
        case 8:
            if (bodylength < 4)
                return vocended(v);
            v->bits = 8;
            v->channels = 1;
            // Nothing plays yet: the values wait for the type 1 block that follows, which also
            // turns mode 0 or 1 into one or two channels.
            timeconstant = read16(body);
            packing = body[2];
            channelmode = body[3];
            break;
        case 9: {
            if (bodylength < 12)
                return vocended(v);
            uint32_t blockrate = read32(body);
            uint32_t bits = body[4];
            uint32_t channels = body[5];
            uint32_t format = read16(body + 6);
            // Takes 8-bit data with format 0 or 16-bit data with format 4, in one or two channels.
            // Another combination leaves samples null, and the block is skipped rather than ending
            // the voice.
            if ((channels == 1 || channels == 2) && ((bits == 8 && format == 0) || (bits == 16 && format == 4))) {
                v->bits = uint8_t(bits);
                v->channels = uint8_t(channels);
                rate = blockrate;
                samples = body + 12;
                samplebytes = bodylength - 12;
            }
            break;
        }
        default:
            return vocended(v);
        }
        lasttype = thistype;
        ptr = following;

        // Bits is 8 or 16 and channels 1 or 2 by now, so this is never 0. The division below drops
        // a part frame at the end: 1003 bytes of 16-bit stereo give 250 frames.
        uint32_t framebytes = uint32_t(v->channels) * (v->bits / 8);
        uint32_t count = uint32_t(samplebytes / framebytes);
        // A block without samples or with a rate of 0 plays nothing.
        if (!samples || count == 0 || rate == 0)
            continue;
        state->passplayed = true;
        // Saved so that the next walk resumes after this block, or at the loop start when a repeat
        // marker led here.
        v->nextblock = following;
        v->samplingrate = rate;
        v->sound = samples;
        MV_SetVoiceMixRate(v);
        v->position = 0;
        uint32_t chunk = std::min(count, maxchunk);
        v->length = chunk << 16;
        // What is left over goes out through nextchunk on later calls, before another block header
        // is read.
        v->blockremaining = count - chunk;
        MV_SetVoiceMixMode(v);
        return 1;
    }
}

// Installed as the voice's release hook; from then on the voice owns the state.
void freevocstate(mvvoice* v)
{
    free(v->decoder);
}

int32_t startvoc(const uint8_t* data, int32_t length, int32_t loopstart, int32_t pitchoffset, const levels& l,
                 int32_t priority, int32_t callbackvalue)
{
    if (!MV_Running) {
        MV_LastError = MV_NotInstalled;
        return -1;
    }
    // 22 bytes are needed because the offset of the first block is read from bytes 20 and 21. The
    // signature is compared without the byte that follows its text.
    if (!data || length < 22 || memcmp(data, vocsignature, 19) != 0) {
        MV_LastError = MV_InvalidVOCFile;
        return -1;
    }
    uint32_t first = read16(data + 20);
    if (first >= uint32_t(length)) {
        MV_LastError = MV_InvalidVOCFile;
        return -1;
    }
    // Allocated before the lock is taken, so this failure has no lock to leave. Until release is
    // set below, each failing path has to free the state itself.
    auto* state = static_cast<vocstate*>(calloc(1, sizeof(vocstate)));
    if (!state) {
        MV_LastError = MV_NoMem;
        return -1;
    }
    MV_EnterLock();
    mvvoice* v = MV_AllocVoice(priority);
    if (!v) {
        MV_LeaveLock();
        free(state);
        return -1;
    }
    v->kind = mv_voc;
    v->bits = 8;
    v->channels = 1;
    v->GetSound = getnextvocblock;
    v->data = data;
    v->dataend = data + length;
    v->nextblock = data + first;
    v->loopcount = 0;
    // With nothing remaining and a length of 0, the first GetSound call goes straight to the block
    // walk.
    v->blockremaining = 0;
    v->length = 0;
    v->position = 0;
    // Only the sign of the argument counts: 0 or more repeats from the first block, whatever the
    // number.
    v->loopstart = loopstart >= 0 ? v->nextblock : nullptr;
    v->loopend = nullptr;
    v->decoder = state;
    v->release = freevocstate;
    return playvoice(v, pitchoffset, l, priority, callbackvalue);
}

// ---- WAV -----------------------------------------------------------------

int32_t startwav(const uint8_t* data, int32_t length, int32_t loopstart, int32_t pitchoffset, const levels& l,
                 int32_t priority, int32_t callbackvalue)
{
    if (!MV_Running) {
        MV_LastError = MV_NotInstalled;
        return -1;
    }
    auto bad = [] {
        MV_LastError = MV_InvalidWAVFile;
        return -1;
    };
    // Needs the "fmt " chunk right after the RIFF header; bits per sample, in bytes 34 and 35, is
    // the last field read, hence 36.
    if (!data || length < 36 || memcmp(data, "RIFF", 4) != 0 || memcmp(data + 8, "WAVE", 4) != 0
        || memcmp(data + 12, "fmt ", 4) != 0)
        return bad();
    // Held in 64 bits so that adding 20 to a huge size cannot wrap round and pass the range check
    // below.
    uint64_t fmtsize = read32(data + 16);
    uint32_t tag = read16(data + 20);
    uint32_t channels = read16(data + 22);
    uint32_t rate = read32(data + 24);
    uint32_t bits = read16(data + 34);
    if (fmtsize < 16 || tag != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate == 0)
        return bad();
    // The data chunk must directly follow the format chunk. With a format size of 16 its header is
    // at 36 and the samples begin at 44.
    uint64_t datachunk = 20 + fmtsize;
    if (datachunk + 8 > uint64_t(length) || memcmp(data + datachunk, "data", 4) != 0)
        return bad();
    // A data size past the image's end (a cut-off file) plays what is there.
    uint64_t datasize = std::min<uint64_t>(read32(data + datachunk + 4), uint64_t(length) - (datachunk + 8));
    // Counts frames, not bytes: 44100 bytes of 16-bit stereo make 11025. A part frame at the end
    // is dropped.
    uint32_t samples = uint32_t(datasize / (bits / 8) / channels);

    MV_EnterLock();
    mvvoice* v = MV_AllocVoice(priority);
    if (!v) {
        MV_LeaveLock();
        return -1;
    }
    v->kind = mv_wav;
    v->bits = uint8_t(bits);
    v->channels = uint8_t(channels);
    v->GetSound = MV_GetNextRawBlock;
    v->data = data;
    v->dataend = data + length;
    v->sound = v->nextblock = data + datachunk + 8;
    // The whole sound is one block; length stays 0 until the first chunk is fetched.
    v->blockremaining = samples;
    v->loopsize = int32_t(samples);
    // As with VOC, a loopstart of 0 or more only switches looping on; the loop covers all the
    // samples.
    v->loopstart = loopstart >= 0 ? v->sound : nullptr;
    v->loopend = nullptr;
    v->length = 0;
    v->position = 0;
    v->samplingrate = rate;
    return playvoice(v, pitchoffset, l, priority, callbackvalue);
}

// ---- Ogg Vorbis ----------------------------------------------------------

constexpr int32_t vorbisblockbytes = 32768;

// Everything one Vorbis voice needs, in a single allocation. It is also the data source handed to
// the callbacks, so it must stay at the same address while the stream is open.
struct vorbisstate {
    const uint8_t* data;
    size_t length;
    size_t position;
    OggVorbis_File stream;
    // The voice's sound pointer points into this buffer, and each GetSound call overwrites it.
    uint8_t block[vorbisblockbytes];
    // Logical stream whose format the voice now has; -1 before the first block.
    int32_t lastbitstream;
    // Decoded bytes of the next logical stream, kept for the next block
    // so that one block never holds two formats.
    uint8_t carry[vorbisblockbytes];
    // 0 when nothing is kept. A single read asks for at most one block, so what it returns fits
    // into carry.
    int32_t carrybytes;
    int32_t carrybitstream;
};

size_t vorbisread(void* destination, size_t size, size_t count, void* source)
{
    auto* s = static_cast<vorbisstate*>(source);
    // vorbisfile takes a return of 0 with errno set as a read error, so a stale errno would turn a
    // normal end into a failure.
    errno = 0;
    if (s->position >= s->length || size == 0 || count == 0)
        return 0;
    size_t left = s->length - s->position;
    // The first test keeps size * count from overflowing. With 10 bytes left, size 4 and count 5,
    // 5 > 3 holds, so all 10 are copied and 3 items reported.
    size_t wanted = count > left / size + 1 ? left : std::min(left, size * count);
    memcpy(destination, s->data + s->position, wanted);
    s->position += wanted;
    return (wanted + size - 1) / size;  // a part-copied last item counts as one
}

// A target outside the image goes to its end instead of failing. vorbisfile reads -1 as "cannot
// seek", and this never returns a negative value, so the stream counts as seekable.
int vorbisseek(void* source, ogg_int64_t offset, int whence)
{
    auto* s = static_cast<vorbisstate*>(source);
    int64_t off = int32_t(uint32_t(uint64_t(offset)));  // the low 32 bits
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_END ? int64_t(s->length) : int64_t(s->position);
    int64_t to = base + off;
    if (to < 0 || to > int64_t(s->length))
        to = int64_t(s->length);
    s->position = size_t(to);
    return int(std::min<int64_t>(to, 0x7FFFFFFF));
}

// The image belongs to the caller, so there is nothing to close.
int vorbisclose(void*)
{
    return 0;
}

long vorbistell(void* source)
{
    return long(static_cast<vorbisstate*>(source)->position);
}

void freevorbisstate(mvvoice* v)
{
    auto* s = static_cast<vorbisstate*>(v->decoder);
    if (!s)
        return;
    // Must come before the free, because the stream's own structure lies inside the state.
    ov_clear(&s->stream);
    free(s);
}

// Takes the format of the logical stream a block came from; false when it
// has no usable one.
bool takevorbisformat(mvvoice* v, vorbisstate* s, int32_t bitstream)
{
    // In a chained file the streams may differ in channels and rate, so the info is asked for by
    // number.
    vorbis_info* info = ov_info(&s->stream, bitstream);
    if (!info || (info->channels != 1 && info->channels != 2) || info->rate <= 0)
        return false;
    v->channels = uint8_t(info->channels);
    v->samplingrate = uint32_t(info->rate);
    // The mixing step and routine depend on the fields just stored, so both are chosen again.
    MV_SetVoiceMixRate(v);
    MV_SetVoiceMixMode(v);
    return true;
}

// The voice's GetSound hook. It fills the block with 16-bit frames of one logical stream, going
// back to the start when the voice loops, and returns 0 with playing cleared at the end or on an
// error.
int32_t getnextvorbisblock(mvvoice* v)
{
    auto* s = static_cast<vorbisstate*>(v->decoder);
    v->playing = 1;
    int32_t bytes = 0;
    int32_t bitstream = s->lastbitstream;
    // Bytes held over from the last call go first and decide the stream of this block, so first is
    // false below.
    if (s->carrybytes > 0) {
        memcpy(s->block, s->carry, size_t(s->carrybytes));
        bytes = s->carrybytes;
        bitstream = s->carrybitstream;
        s->carrybytes = 0;
    }
    bool sought = false;  // a seek back with nothing decoded since
    int32_t holes = 0;
    bool first = bytes == 0;
    while (bytes < vorbisblockbytes) {
        int current = 0;
        uint8_t* to = s->block + bytes;
        // Asks for little-endian, 16-bit, signed samples; current receives the number of the
        // stream they came from.
        long rc = ov_read(&s->stream, reinterpret_cast<char*>(to), vorbisblockbytes - bytes, 0, 2, 1, &current);
        if (rc == OV_HOLE) {
            // A hole is a gap in the data that decoding can go on from. The limit keeps a badly
            // damaged image from holding up the caller; what was decoded so far still plays.
            if (++holes > 1000)
                break;
            continue;
        }
        if (rc < 0) {
            fprintf(stderr, "MV_GetNextVorbisBlock ov_read: err %ld\n", rc);
            v->playing = 0;
            return 0;
        }
        if (rc == 0) {
            // If a seek back is followed at once by another end, the stream has no samples, and
            // looping would never finish.
            if (!v->loopstart || sought)
                break;
            // The lapping seek blends the end into the start, so the repeat makes no click. Both
            // can share one block.
            int err = ov_pcm_seek_page_lap(&s->stream, 0);
            if (err != 0) {
                fprintf(stderr, "MV_GetNextVorbisBlock ov_pcm_seek_page_lap: err %d\n", err);
                break;  // ends as a stream without loop does
            }
            sought = true;
            continue;
        }
        sought = false;
        // The first bytes decoded settle which stream this block belongs to.
        if (first) {
            bitstream = current;
            first = false;
        } else if (current != bitstream) {
            // These bytes already left the decoder and cannot be read again, so they are put aside
            // before the block is closed.
            memcpy(s->carry, to, size_t(rc));
            s->carrybytes = int32_t(rc);
            s->carrybitstream = current;
            break;
        }
        bytes += int32_t(rc);
    }
    if (bytes == 0) {
        v->playing = 0;
        return 0;
    }
    // True for the first block as well, since lastbitstream starts at -1.
    if (bitstream != s->lastbitstream) {
        if (!takevorbisformat(v, s, bitstream)) {
            v->playing = 0;
            return 0;
        }
        s->lastbitstream = bitstream;
    }
    int32_t framebytes = v->channels * 2;
    v->sound = s->block;
    v->position = 0;
    // A full block is 8192 stereo or 16384 mono frames, so the shift stays within 32 bits. It goes
    // out whole, with blockremaining at 0.
    v->length = uint32_t(bytes / framebytes) << 16;
    v->blockremaining = 0;
    return 1;
}

int32_t startvorbis(const uint8_t* data, int32_t length, int32_t loopstart, int32_t pitchoffset, const levels& l,
                    int32_t priority, int32_t callbackvalue)
{
    if (!MV_Running) {
        MV_LastError = MV_NotInstalled;
        return -1;
    }
    if (!data || length <= 0) {
        MV_LastError = MV_InvalidVorbisFile;
        return -1;
    }
    // Zeroed memory matters here: position and carrybytes must start at 0.
    auto* s = static_cast<vorbisstate*>(calloc(1, sizeof(vorbisstate)));
    if (!s) {
        MV_LastError = MV_NoMem;
        return -1;
    }
    s->data = data;
    s->length = size_t(length);
    s->lastbitstream = -1;
    ov_callbacks callbacks{vorbisread, vorbisseek, vorbisclose, vorbistell};
    int rc = ov_open_callbacks(s, &s->stream, nullptr, 0, callbacks);
    if (rc < 0) {
        fprintf(stderr, "MV_PlayLoopedVorbis: err %d\n", rc);
        // A failed open has already cleared the stream, so only the memory is left to free.
        free(s);
        MV_LastError = MV_InvalidVorbisFile;
        return -1;
    }
    // An opened chain can be left at the start of its last stream: begin
    // at the first one.
    if (ov_seekable(&s->stream) && ov_pcm_tell(&s->stream) != 0)
        ov_pcm_seek(&s->stream, 0);
    vorbis_info* info = ov_info(&s->stream, 0);
    if (!info || (info->channels != 1 && info->channels != 2) || info->rate <= 0) {
        ov_clear(&s->stream);
        free(s);
        MV_LastError = MV_InvalidVorbisFile;
        return -1;
    }
    // Opening and checking the stream are done before this, so the lock is not held while headers
    // are parsed.
    MV_EnterLock();
    mvvoice* v = MV_AllocVoice(priority);
    if (!v) {
        MV_LeaveLock();
        ov_clear(&s->stream);
        free(s);
        MV_LastError = MV_NoVoices;
        return -1;
    }
    v->kind = mv_vorbis;
    // Matches the two-byte samples that getnextvorbisblock asks for.
    v->bits = 16;
    v->channels = uint8_t(info->channels);
    v->GetSound = getnextvorbisblock;
    v->data = data;
    v->dataend = data + length;
    v->decoder = s;
    v->release = freevorbisstate;
    v->nextblock = s->block;
    // Serves only as a yes or no for looping; the repeat itself seeks the stream to its first
    // sample.
    v->loopstart = loopstart >= 0 ? s->block : nullptr;
    v->loopend = nullptr;
    v->loopsize = 0;
    v->paused = 0;
    v->samplingrate = uint32_t(info->rate);
    return playvoice(v, pitchoffset, l, priority, callbackvalue);
}

}  // namespace

// The -1 passed as loopstart turns off the loop at the end of the image; repeat markers inside it
// still work.
int32_t MV_StartVOC(const uint8_t* data, int32_t length, int32_t pitchoffset, int32_t volume, int32_t left,
                    int32_t right, int32_t priority, int32_t callbackvalue)
{
    return startvoc(data, length, -1, pitchoffset, plainlevels(volume, left, right), priority, callbackvalue);
}

// A negative loopstart makes this the same as MV_StartVOC.
int32_t MV_StartLoopedVOC(const uint8_t* data, int32_t length, int32_t loopstart, int32_t pitchoffset,
                          int32_t volume, int32_t left, int32_t right, int32_t priority, int32_t callbackvalue)
{
    return startvoc(data, length, loopstart, pitchoffset, plainlevels(volume, left, right), priority, callbackvalue);
}

int32_t MV_StartVOC3D(const uint8_t* data, int32_t length, int32_t pitchoffset, int32_t angle, int32_t distance,
                      int32_t priority, int32_t callbackvalue)
{
    return startvoc(data, length, -1, pitchoffset, levels3d(angle, distance), priority, callbackvalue);
}

int32_t MV_StartWAV(const uint8_t* data, int32_t length, int32_t pitchoffset, int32_t volume, int32_t left,
                    int32_t right, int32_t priority, int32_t callbackvalue)
{
    return startwav(data, length, -1, pitchoffset, plainlevels(volume, left, right), priority, callbackvalue);
}

int32_t MV_StartLoopedWAV(const uint8_t* data, int32_t length, int32_t loopstart, int32_t pitchoffset,
                          int32_t volume, int32_t left, int32_t right, int32_t priority, int32_t callbackvalue)
{
    return startwav(data, length, loopstart, pitchoffset, plainlevels(volume, left, right), priority, callbackvalue);
}

int32_t MV_StartWAV3D(const uint8_t* data, int32_t length, int32_t pitchoffset, int32_t angle, int32_t distance,
                      int32_t priority, int32_t callbackvalue)
{
    return startwav(data, length, -1, pitchoffset, levels3d(angle, distance), priority, callbackvalue);
}

int32_t MV_StartVorbis(const uint8_t* data, int32_t length, int32_t pitchoffset, int32_t volume, int32_t left,
                       int32_t right, int32_t priority, int32_t callbackvalue)
{
    return startvorbis(data, length, -1, pitchoffset, plainlevels(volume, left, right), priority, callbackvalue);
}

int32_t MV_PlayLoopedVorbis(const uint8_t* data, int32_t length, int32_t loopstart, int32_t pitchoffset,
                            int32_t volume, int32_t left, int32_t right, int32_t priority, int32_t callbackvalue)
{
    return startvorbis(data, length, loopstart, pitchoffset, plainlevels(volume, left, right), priority,
                       callbackvalue);
}

int32_t MV_StartVorbis3D(const uint8_t* data, int32_t length, int32_t pitchoffset, int32_t angle, int32_t distance,
                         int32_t priority, int32_t callbackvalue)
{
    return startvorbis(data, length, -1, pitchoffset, levels3d(angle, distance), priority, callbackvalue);
}

// ---- Play length -----------------------------------------------------------

namespace {

// Sums a VOC image's blocks in microseconds as the voice walks them: sound
// and continuation data at the rate and frame size last set, the new-format
// blocks it plays; silences, text and markers play nothing, a repeat is
// counted once, and an unknown block ends the walk.
int64_t vocmicroseconds(const uint8_t* data, int32_t length)
{
    if (length < 22 || memcmp(data, vocsignature, 19) != 0)
        return -1;
    const uint32_t end = uint32_t(length);
    uint32_t at = read16(data + 20);
    int64_t total = 0;
    int64_t rate = 0, framebytes = 1;
    uint32_t timeconstant = 0, packing = 0, channelmode = 0;
    int32_t lasttype = -1;
    // Stops at the terminator, at the image's end, or where fewer than 4 bytes are left for a
    // block header.
    while (at < end && data[at] != 0 && end - at >= 4) {
        const uint32_t type = data[at];
        const uint32_t size = read24(data + at + 1);
        const uint8_t* body = data + at + 4;
        // Cannot go below 0, as the loop has made sure that the 4 header bytes are there.
        const uint32_t room = std::min<uint32_t>(size, end - at - 4);
        int64_t bytes = 0;
        if (type == 1) {
            if (room < 2)
                break;
            if (lasttype != 8) {
                timeconstant = uint32_t(body[0]) << 8;
                packing = body[1];
            }
            const bool accepted = packing == 0 && channelmode <= 1;
            framebytes = channelmode + 1;
            rate = accepted ? 256000000 / ((65536 - int64_t(timeconstant)) * framebytes) : 0;
            channelmode = 0;
            bytes = accepted ? room - 2 : 0;
        } else if (type == 2) {
            bytes = room;
        } else if (type == 8) {
            if (room < 4)
                break;
            timeconstant = read16(body);
            packing = body[2];
            channelmode = body[3];
        } else if (type == 9) {
            if (room < 12)
                break;
            const uint32_t bits = body[4], channels = body[5], format = read16(body + 6);
            if ((channels == 1 || channels == 2) && ((bits == 8 && format == 0) || (bits == 16 && format == 4))) {
                rate = read32(body);
                framebytes = int64_t(channels) * (bits / 8);
                bytes = room - 12;
            }
        } else if (type > 7) {
            break;
        }
        // Dividing by the frame size first counts whole frames: 22222 bytes of 8-bit mono at 22222
        // Hz add 1000000. Fractions of a microsecond are dropped per block.
        if (rate > 0 && bytes > 0)
            total += bytes / framebytes * 1000000 / rate;
        lasttype = int32_t(type);
        // Steps by the stated size, not the clipped one, so a cut-off block is counted and then
        // ends the loop.
        at += 4 + size;
        if (size > end)
            break;
    }
    return total;
}

// A WAV image's data chunk at its format's rate and frame size.
int64_t wavmicroseconds(const uint8_t* data, int32_t length)
{
    // bytes stays -1 until a data chunk is found, which tells a missing chunk from an empty one.
    int64_t rate = 0, align = 0, bytes = -1;
    // Walks the chunks from byte 12, so unlike startwav it accepts other chunks before or between
    // the two it needs. The format has to come before the data, where the walk stops.
    for (uint32_t at = 12; at + 8 <= uint32_t(length);) {
        const uint32_t size = read32(data + at + 4);
        if (memcmp(data + at, "fmt ", 4) == 0 && at + 8 + 16 <= uint32_t(length)) {
            rate = read32(data + at + 12);
            align = read16(data + at + 20);
        } else if (memcmp(data + at, "data", 4) == 0) {
            bytes = std::min<int64_t>(size, int64_t(length) - at - 8);
            break;
        }
        // Chunks are padded to an even size: one of 5 bytes takes 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
        // A huge size may have wrapped the 32-bit offset back to a small value; leaving here keeps
        // the walk from starting over.
        if (size > uint32_t(length))
            break;
    }
    if (rate <= 0 || align <= 0 || bytes < 0)
        return -1;
    // 176400 bytes with 4-byte frames at 44100 Hz are 44100 frames, so 1000000.
    return bytes / align * 1000000 / rate;
}

// An Ogg Vorbis image's total frames at its first stream's rate.
int64_t vorbismicroseconds(const uint8_t* data, int32_t length)
{
    // Uses the voice's state type just to feed the callbacks; no voice is made and no lock taken.
    auto* s = static_cast<vorbisstate*>(calloc(1, sizeof(vorbisstate)));
    if (!s)
        return -1;
    s->data = data;
    s->length = size_t(length);
    ov_callbacks callbacks = {vorbisread, vorbisseek, vorbisclose, vorbistell};
    int64_t total = -1;
    if (ov_open_callbacks(s, &s->stream, nullptr, 0, callbacks) == 0) {
        const vorbis_info* info = ov_info(&s->stream, -1);
        // Sums the frames of all logical streams in the file; a negative result means the length
        // is unknown and leaves total at -1.
        const ogg_int64_t frames = ov_pcm_total(&s->stream, -1);
        if (info && info->rate > 0 && frames >= 0)
            total = int64_t(frames) * 1000000 / info->rate;
        ov_clear(&s->stream);
    }
    free(s);
    return total;
}

}  // namespace

// Picks the format by the leading bytes and returns -1 when it is unknown or no length can be
// worked out. It starts no voice, so it does not check MV_Running.
int32_t FX_SoundMilliseconds(const uint8_t* data, int32_t length)
{
    if (!data || length <= 0)
        return -1;
    int64_t us = -1;
    if (length >= 20 && memcmp(data, "Creative Voice File\x1A", 20) == 0)
        us = vocmicroseconds(data, length);
    else if (length >= 12 && memcmp(data, "RIFF", 4) == 0 && memcmp(data + 8, "WAVE", 4) == 0)
        us = wavmicroseconds(data, length);
    else if (length >= 4 && memcmp(data, "OggS", 4) == 0)
        us = vorbismicroseconds(data, length);
    if (us < 0)
        return -1;
    // Rounds up, so a sound of 1 microsecond counts as 1 millisecond and 2500 give 3; the result
    // is capped to fit the return type.
    return int32_t(std::min<int64_t>((us + 999) / 1000, 0x7FFFFFFF));
}
