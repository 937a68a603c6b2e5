// DirectSound over the shared audio output.
#include "sound/dsound.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "sound/audioout.h"

// Implements DirectSound-style devices, buffers and position events on the shared audio output.
// One source callback mixes the playing secondary buffers, resampling each to the output rate,
// applying its gain and signalling events at its cursor. A device takes the output when its first
// secondary buffer is created or a primary format is set, and returns it when it is destroyed.
// Buffers keep their device alive and notify objects their buffer, so releasing a child can free
// its parent. The output lock guards the shared state, but acquiring and releasing the output
// happen outside it.
struct dsdevice {
    uint32_t refs = 1;
    bool output = false;  // holds a reference on the shared output
};

// The exact play position is frame plus fraction divided by the output rate, with fraction kept
// below that rate between steps. A primary buffer has an empty ring and no frames; it only carries
// a format.
struct dsbuffer {
    uint32_t refs = 1;
    dsdevice* device = nullptr;
    bool primary = false;
    uint32_t flags = 0;
    dsformat format{};
    std::vector<uint8_t> ring;
    uint32_t frames = 0;
    // Play state: the cursor's frame, the part of the next frame already
    // passed (in output-rate units), whether the cursor's frame has been
    // checked for notifications.
    bool playing = false;
    bool looping = false;
    uint32_t frame = 0;
    uint32_t fraction = 0;
    bool checked = false;
    int32_t volume = 0;
    int32_t gain = 65536;  // 16.16 factor of the volume
    bool lost = false;
    bool restorefails = false;
    bool locked = false;
    std::vector<dsnotifyposition> notifications;
};

// A handle for setting positions. The list itself lives in the buffer, so it stays in force after
// this object is released.
struct dsnotify {
    uint32_t refs = 1;
    dsbuffer* buffer = nullptr;
};

namespace {

std::vector<dsbuffer*> buffers;  // every buffer alive, under the output lock
int32_t devices = 0;
int sourcehandle = -1;
// One registered source serves all devices; this count tells when the last of them is gone and the
// source can be removed.
int32_t outputholders = 0;  // devices holding a reference on the output
dsfault pendingfault = dsfault::none;

// Holds the output lock for a scope. Copying is ruled out because a second destructor would unlock
// once too often.
struct outputguard {
    outputguard() { audiooutlock(); }
    ~outputguard() { audiooutunlock(); }
    outputguard(const outputguard&) = delete;
    outputguard& operator=(const outputguard&) = delete;
};

// Reports a fault once: a match clears it, while a call asking about another fault leaves it
// waiting. The callers hold the output lock.
bool faulted(dsfault fault)
{
    if (pendingfault != fault)
        return false;
    pendingfault = dsfault::none;
    return true;
}

// The derived fields must agree with the basic ones: 16-bit stereo at 44100 needs a blockalign of
// 4 and 176400 bytes per second.
bool validformat(const dsformat* f)
{
    return f && (f->channels == 1 || f->channels == 2) && (f->bits == 8 || f->bits == 16)
           && f->rate >= DSBFREQUENCY_MIN && f->rate <= DSBFREQUENCY_MAX
           && f->blockalign == f->channels * f->bits / 8 && f->bytespersecond == f->rate * f->blockalign;
}

// One sample of the buffer at 16-bit scale.
inline int32_t sampleat(const dsbuffer* b, uint32_t frame, int32_t channel)
{
    const uint8_t* p = b->ring.data() + size_t(frame) * size_t(b->format.blockalign);
    // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
    // 32512.
    if (b->format.bits == 8)
        return (int32_t(p[channel]) - 128) * 256;
    // Puts the bytes together low byte first, whatever the machine's own order.
    return int32_t(int16_t(uint16_t(p[2 * channel] | (p[2 * channel + 1] << 8))));
}

// The range includes its low end and excludes its high end. With 4-byte frames, frame 2 covers
// offsets 8 to 11, so a position at 10 fires there.
void firenotifications(dsbuffer* b, uint32_t offsetlow, uint32_t offsethigh)
{
    for (const auto& n : b->notifications)
        if (n.offset != DSBPN_OFFSETSTOP && n.offset >= offsetlow && n.offset < offsethigh)
            winsetevent(n.event);
}

void firestop(dsbuffer* b)
{
    for (const auto& n : b->notifications)
        if (n.offset == DSBPN_OFFSETSTOP)
            winsetevent(n.event);
}

void stopbuffer(dsbuffer* b)
{
    // Makes the stop event fire once per stop; stopping an idle buffer signals nothing.
    if (!b->playing)
        return;
    b->playing = false;
    firestop(b);
}

// Adds frames of one playing buffer into the mix.
void mixbuffer(dsbuffer* b, int32_t* mix, int32_t frames, const audiooutformat_t& out)
{
    const int32_t ba = b->format.blockalign;
    const uint32_t outrate = uint32_t(out.rate);
    const uint32_t srcrate = uint32_t(b->format.rate);
    const bool stereosource = b->format.channels == 2;
    const bool stereooutput = out.channels == 2;
    for (int32_t i = 0; i < frames && b->playing; i++) {
        // One source frame can feed several output samples, two when 22050 plays at 44100. The
        // flag keeps its events from firing for each of them.
        if (!b->checked) {
            b->checked = true;
            uint32_t at = b->frame * uint32_t(ba);
            firenotifications(b, at, at + uint32_t(ba));
        }
        uint32_t nextframe = b->frame + 1;
        // At the end a looping buffer blends into its first frame; otherwise the last frame is its
        // own neighbour, so nothing is read past the ring.
        if (nextframe >= b->frames)
            nextframe = b->looping ? 0 : b->frame;
        int32_t left = sampleat(b, b->frame, 0);
        int32_t right = stereosource ? sampleat(b, b->frame, 1) : left;
        if (b->fraction) {
            int32_t left2 = sampleat(b, nextframe, 0);
            int32_t right2 = stereosource ? sampleat(b, nextframe, 1) : left2;
            // Linear interpolation: between 100 and 200 with fraction 22050 of 44100 this gives
            // 150. The product is taken in 64 bits because it can exceed 32.
            left += int32_t(int64_t(left2 - left) * b->fraction / outrate);
            right += int32_t(int64_t(right2 - right) * b->fraction / outrate);
        }
        if (b->gain != 65536) {
            // Sixteen fractional bits are shifted away: a gain of 32768 halves the sample.
            left = int32_t((int64_t(left) * b->gain) >> 16);
            right = int32_t((int64_t(right) * b->gain) >> 16);
        }
        if (b->lost) {
            // A lost buffer is heard as silence; its cursor moves on.
        } else if (stereooutput) {
            mix[2 * i] += left;
            mix[2 * i + 1] += right;
        } else {
            // Stereo is averaged for a mono output. A mono source goes to both channels of a
            // stereo output at full level.
            mix[i] += stereosource ? (left + right) / 2 : left;
        }
        // Steps by the ratio of the rates without rounding drift: 48000 into 44100 moves one frame
        // and carries 3900 over to the next sample.
        b->fraction += srcrate;
        while (b->fraction >= outrate) {
            b->fraction -= outrate;
            b->checked = false;
            if (++b->frame >= b->frames) {
                // The cursor goes back to the start even when playback ends, so the next play
                // begins at the first frame.
                b->frame = 0;
                if (!b->looping) {
                    b->fraction = 0;
                    stopbuffer(b);
                    break;
                }
            }
        }
    }
}

// Runs inside the output's mix with its lock held, so the buffer list cannot change under the
// loop. Asking for the format takes the same lock again, which relies on it being re-entrant.
void outputsource(int32_t* mix, int32_t frames, void*)
{
    audiooutformat_t out{};
    if (!audiooutgetformat(&out))
        return;
    for (dsbuffer* b : buffers)
        if (!b->primary && b->playing)
            mixbuffer(b, mix, frames, out);
}

// Takes the output for a device on its first use. Called without the lock
// held by this module (acquiring may start the output's thread).
bool acquireoutput(dsdevice* device, const dsformat* format)
{
    {
        outputguard guard;
        // A device holds at most one output reference; from then on the format argument has no
        // effect.
        if (device->output)
            return true;
    }
    int rc = format ? audiooutacquire(format->rate, format->channels, format->bits) : audiooutacquire(44100, 2, 16);
    if (rc != 0)
        return false;
    bool extra = false;
    {
        outputguard guard;
        if (device->output) {
            extra = true;  // another thread got there first
        } else {
            device->output = true;
            outputholders++;
            if (sourcehandle < 0)
                sourcehandle = audiooutaddsource(outputsource, nullptr);
        }
    }
    // Two threads can both pass the first check. The one that comes second gives its reference
    // back here, since the device's end returns just one.
    if (extra)
        audiooutrelease();
    return true;
}

void releaseoutput()
{
    {
        outputguard guard;
        if (--outputholders == 0 && sourcehandle >= 0) {
            audiooutremovesource(sourcehandle);
            sourcehandle = -1;
        }
    }
    audiooutrelease();  // closing the device waits for its thread: not under the lock
}

// Volume is in hundredths of a decibel, turned into a 16.16 factor: -600 gives 65536 * 10^-0.3, or
// 32846. The minimum counts as complete silence, not as a very small factor.
int32_t gainof(int32_t volume)
{
    if (volume >= 0)
        return 65536;
    if (volume <= DSBVOLUME_MIN)
        return 0;
    return int32_t(std::lround(65536.0 * std::pow(10.0, double(volume) / 2000.0)));
}

}  // namespace

// Works out the two derived fields as validformat expects them, but checks no argument.
dsformat dsmakeformat(int32_t channels, int32_t rate, int32_t bits)
{
    dsformat f{};
    f.channels = channels;
    f.rate = rate;
    f.bits = bits;
    f.blockalign = channels * bits / 8;
    f.bytespersecond = rate * f.blockalign;
    return f;
}

// Opens no audio yet; that waits until the device needs it. The result is cleared first, so a
// failure leaves the caller with null.
dsresult dscreatedevice(dsdevice** device)
{
    if (!device)
        return DSERR_INVALIDPARAM;
    *device = nullptr;
    outputguard guard;
    if (faulted(dsfault::createdevice))
        return DSERR_NODRIVER;
    auto* d = new (std::nothrow) dsdevice;
    if (!d)
        return DSERR_OUTOFMEMORY;
    devices++;
    *device = d;
    return DS_OK;
}

uint32_t dsdeviceaddref(dsdevice* device)
{
    if (!device)
        return 0;
    outputguard guard;
    return ++device->refs;
}

uint32_t dsdevicerelease(dsdevice* device)
{
    if (!device)
        return 0;
    bool hadoutput = false;
    {
        outputguard guard;
        if (--device->refs > 0)
            return device->refs;
        // Read before the delete, because the output must be handed back after the lock is
        // dropped.
        hadoutput = device->output;
        devices--;
        delete device;
    }
    if (hadoutput)
        releaseoutput();
    return 0;
}

// The level is checked but not stored, so it does not affect later calls.
dsresult dssetcooperativelevel(dsdevice* device, void*, uint32_t level)
{
    if (!device || (level != DSSCL_NORMAL && level != DSSCL_PRIORITY && level != 3))
        return DSERR_INVALIDPARAM;
    outputguard guard;
    if (faulted(dsfault::cooperativelevel))
        return DSERR_GENERIC;
    return DS_OK;
}

dsresult dscreatebuffer(dsdevice* device, const dsbufferdesc* desc, dsbuffer** buffer)
{
    if (!buffer)
        return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (!device || !desc)
        return DSERR_INVALIDPARAM;
    bool primary = (desc->flags & DSBCAPS_PRIMARYBUFFER) != 0;
    {
        outputguard guard;
        // A waiting fault is used up before the description is checked, so it is reported even for
        // a bad one.
        if (faulted(primary ? dsfault::createprimary : dsfault::createsecondary))
            return DSERR_GENERIC;
    }
    if (primary) {
        if (desc->bytes != 0 || desc->format)
            return DSERR_INVALIDPARAM;
    } else {
        if (!validformat(desc->format) || desc->bytes < DSBSIZE_MIN || desc->bytes > DSBSIZE_MAX
            || desc->bytes % uint32_t(desc->format->blockalign) != 0)
            return DSERR_INVALIDPARAM;
        // Secondary buffers open the output with the default format. Primary ones do not open it
        // here, so dsbuffersetformat can still choose the format if it is called before the first
        // secondary buffer is made.
        if (!acquireoutput(device, nullptr))
            return DSERR_NODRIVER;
    }
    auto* b = new (std::nothrow) dsbuffer;
    if (!b)
        return DSERR_OUTOFMEMORY;
    b->primary = primary;
    b->flags = desc->flags;
    if (!primary) {
        b->format = *desc->format;
        try {
            // Fills the ring with silence, which for unsigned 8-bit samples is the middle value
            // 0x80.
            b->ring.assign(desc->bytes, b->format.bits == 8 ? 0x80 : 0);
        } catch (...) {
            delete b;
            return DSERR_OUTOFMEMORY;
        }
        b->frames = desc->bytes / uint32_t(b->format.blockalign);
    }
    outputguard guard;
    b->device = device;
    device->refs++;
    // Added only when complete, since the mixer can see it as soon as the lock is free.
    buffers.push_back(b);
    *buffer = b;
    return DS_OK;
}

uint32_t dsbufferaddref(dsbuffer* buffer)
{
    if (!buffer)
        return 0;
    outputguard guard;
    return ++buffer->refs;
}

uint32_t dsbufferrelease(dsbuffer* buffer)
{
    if (!buffer)
        return 0;
    dsdevice* device = nullptr;
    {
        outputguard guard;
        if (--buffer->refs > 0)
            return buffer->refs;
        // Taken off the list under the lock before the delete, so the mixer cannot reach a freed
        // buffer.
        buffers.erase(std::remove(buffers.begin(), buffers.end(), buffer), buffers.end());
        device = buffer->device;
        if (buffer->locked)
            audiooutunlock();  // released while locked: give the output back
        delete buffer;
    }
    // After the block, because this may drop the device's last reference and close the output.
    dsdevicerelease(device);
    return 0;
}

// For primary buffers only. The first call on a device without the output asks for this format;
// after that the format is merely recorded, and dsbuffergetformat returns it whatever the output
// really runs at.
dsresult dsbuffersetformat(dsbuffer* buffer, const dsformat* format)
{
    if (!buffer || !validformat(format))
        return DSERR_INVALIDPARAM;
    if (!buffer->primary)
        return DSERR_INVALIDCALL;
    dsdevice* device;
    {
        outputguard guard;
        if (faulted(dsfault::setformat))
            return DSERR_GENERIC;
        device = buffer->device;
    }
    if (!acquireoutput(device, format))
        return DSERR_NODRIVER;
    outputguard guard;
    buffer->format = *format;
    return DS_OK;
}

dsresult dsbuffergetformat(dsbuffer* buffer, dsformat* format)
{
    if (!buffer || !format)
        return DSERR_INVALIDPARAM;
    outputguard guard;
    *format = buffer->format;
    return DS_OK;
}

// Continues from the current cursor without rewinding. On a buffer already playing it changes only
// the looping flag. A primary buffer has no samples of its own: the call accepts looping play and
// changes nothing.
dsresult dsbufferplay(dsbuffer* buffer, uint32_t flags)
{
    if (!buffer)
        return DSERR_INVALIDPARAM;
    outputguard guard;
    if (faulted(buffer->primary ? dsfault::playprimary : dsfault::playsecondary))
        return DSERR_GENERIC;
    if (buffer->lost)
        return DSERR_BUFFERLOST;
    if (buffer->primary)
        return (flags & DSBPLAY_LOOPING) ? DS_OK : DSERR_INVALIDPARAM;
    buffer->looping = (flags & DSBPLAY_LOOPING) != 0;
    buffer->playing = true;
    return DS_OK;
}

dsresult dsbufferstop(dsbuffer* buffer)
{
    if (!buffer)
        return DSERR_INVALIDPARAM;
    outputguard guard;
    stopbuffer(buffer);
    return DS_OK;
}

dsresult dsbuffersetcurrentposition(dsbuffer* buffer, uint32_t offset)
{
    if (!buffer)
        return DSERR_INVALIDPARAM;
    outputguard guard;
    if (buffer->primary || offset >= buffer->ring.size())
        return DSERR_INVALIDPARAM;
    // Rounds down to a whole frame: offset 10 with 4-byte frames becomes frame 2.
    buffer->frame = offset / uint32_t(buffer->format.blockalign);
    buffer->fraction = 0;
    // Lets the events of the new frame fire, even if the cursor was already on it.
    buffer->checked = false;
    return DS_OK;
}

dsresult dsbuffergetcurrentposition(dsbuffer* buffer, uint32_t* play, uint32_t* write)
{
    if (!buffer)
        return DSERR_INVALIDPARAM;
    outputguard guard;
    if (buffer->primary)
        return DSERR_INVALIDCALL;
    // Both cursors are reported at the same place, in bytes and without the fraction.
    uint32_t at = buffer->frame * uint32_t(buffer->format.blockalign);
    if (play)
        *play = at;
    if (write)
        *write = at;
    return DS_OK;
}

dsresult dsbufferlock(dsbuffer* buffer, uint32_t offset, uint32_t bytes, void** region1, uint32_t* bytes1,
                      void** region2, uint32_t* bytes2, uint32_t flags)
{
    if (!buffer || !region1 || !bytes1)
        return DSERR_INVALIDPARAM;
    *region1 = nullptr;
    *bytes1 = 0;
    if (region2)
        *region2 = nullptr;
    if (bytes2)
        *bytes2 = 0;
    // Taken by hand, not with a guard, because on success it must outlast the call; each failure
    // below gives it back. Mixing stands still until dsbufferunlock, which has to come from the
    // same thread.
    audiooutlock();
    if (buffer->primary || buffer->locked) {
        audiooutunlock();
        return DSERR_INVALIDCALL;
    }
    if (buffer->lost) {
        audiooutunlock();
        return DSERR_BUFFERLOST;
    }
    uint32_t size = uint32_t(buffer->ring.size());
    // The flags replace the caller's values before the range check, so those values need not be
    // valid then.
    if (flags & DSBLOCK_FROMWRITECURSOR)
        offset = buffer->frame * uint32_t(buffer->format.blockalign);
    if (flags & DSBLOCK_ENTIREBUFFER)
        bytes = size;
    if (offset >= size || bytes == 0 || bytes > size || (offset + bytes > size && !region2)) {
        audiooutunlock();
        return DSERR_INVALIDPARAM;
    }
    *region1 = buffer->ring.data() + offset;
    *bytes1 = std::min(bytes, size - offset);
    // The range wraps: in a ring of 1000, offset 800 and 300 bytes give 200 bytes up to the end
    // and 100 from the start.
    if (bytes > size - offset) {
        *region2 = buffer->ring.data();
        *bytes2 = bytes - (size - offset);
    }
    buffer->locked = true;
    return DS_OK;  // the output lock stays taken until the unlock
}

dsresult dsbufferunlock(dsbuffer* buffer, void* region1, uint32_t bytes1, void* region2, uint32_t bytes2)
{
    if (!buffer)
        return DSERR_INVALIDPARAM;
    outputguard guard;
    if (!buffer->locked)
        return DSERR_INVALIDCALL;
    uint8_t* begin = buffer->ring.data();
    uint8_t* end = begin + buffer->ring.size();
    // An empty region passes with whatever pointer, so a lock that did not wrap can be undone with
    // a null second region.
    auto inside = [&](void* p, uint32_t n) {
        auto* q = static_cast<uint8_t*>(p);
        return n == 0 || (q >= begin && q + n <= end);
    };
    // A refusal leaves the buffer locked and the output lock held, so the caller still has to
    // unlock with proper regions.
    if (!inside(region1, bytes1) || !inside(region2, bytes2))
        return DSERR_INVALIDPARAM;
    buffer->locked = false;
    audiooutunlock();  // the lock's own hold; the guard's goes at return
    return DS_OK;
}

dsresult dsbuffersetvolume(dsbuffer* buffer, int32_t volume)
{
    if (!buffer)
        return DSERR_INVALIDPARAM;
    if (!(buffer->flags & DSBCAPS_CTRLVOLUME))
        return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
        return DSERR_INVALIDPARAM;
    // Worked out before taking the lock, so the mixer does not wait for it.
    int32_t gain = gainof(volume);
    outputguard guard;
    buffer->volume = volume;
    buffer->gain = gain;
    return DS_OK;
}

dsresult dsbuffergetvolume(dsbuffer* buffer, int32_t* volume)
{
    if (!buffer || !volume)
        return DSERR_INVALIDPARAM;
    if (!(buffer->flags & DSBCAPS_CTRLVOLUME))
        return DSERR_CONTROLUNAVAIL;
    outputguard guard;
    *volume = buffer->volume;
    return DS_OK;
}

// Looping is reported only during play, although the flag itself outlasts a stop.
dsresult dsbuffergetstatus(dsbuffer* buffer, uint32_t* status)
{
    if (!buffer || !status)
        return DSERR_INVALIDPARAM;
    outputguard guard;
    *status = (buffer->playing ? DSBSTATUS_PLAYING : 0) | (buffer->playing && buffer->looping ? DSBSTATUS_LOOPING : 0)
              | (buffer->lost ? DSBSTATUS_BUFFERLOST : 0);
    return DS_OK;
}

dsresult dsbufferrestore(dsbuffer* buffer)
{
    if (!buffer)
        return DSERR_INVALIDPARAM;
    outputguard guard;
    if (buffer->lost && buffer->restorefails)
        return DSERR_BUFFERLOST;
    // Only the flag changes; the samples in the ring are still there. Restoring a buffer that is
    // not lost succeeds as well.
    buffer->lost = false;
    return DS_OK;
}

dsresult dsbuffergetnotify(dsbuffer* buffer, dsnotify** notify)
{
    if (!notify)
        return DSERR_INVALIDPARAM;
    *notify = nullptr;
    if (!buffer)
        return DSERR_INVALIDPARAM;
    outputguard guard;
    if (faulted(dsfault::getnotify))
        return DSERR_GENERIC;
    if (buffer->primary || !(buffer->flags & DSBCAPS_CTRLPOSITIONNOTIFY))
        return DSERR_CONTROLUNAVAIL;
    auto* n = new (std::nothrow) dsnotify;
    if (!n)
        return DSERR_OUTOFMEMORY;
    n->buffer = buffer;
    // Keeps the buffer alive until dsnotifyrelease, even if its owner releases it first.
    buffer->refs++;
    *notify = n;
    return DS_OK;
}

uint32_t dsnotifyrelease(dsnotify* notify)
{
    if (!notify)
        return 0;
    dsbuffer* buffer;
    {
        outputguard guard;
        if (--notify->refs > 0)
            return notify->refs;
        buffer = notify->buffer;
        delete notify;
    }
    // Outside the lock, as it can free the buffer, then its device, and so close the output.
    dsbufferrelease(buffer);
    return 0;
}

dsresult dsnotifysetpositions(dsnotify* notify, int32_t count, const dsnotifyposition* positions)
{
    if (!notify || count < 0 || (count > 0 && !positions))
        return DSERR_INVALIDPARAM;
    outputguard guard;
    if (faulted(dsfault::setpositions))
        return DSERR_GENERIC;
    dsbuffer* b = notify->buffer;
    if (b->playing)
        return DSERR_INVALIDCALL;
    // The whole list is checked before it is stored, so one bad entry leaves the old positions in
    // force. A count of 0 clears them.
    for (int32_t i = 0; i < count; i++)
        if (!positions[i].event || (positions[i].offset != DSBPN_OFFSETSTOP && positions[i].offset >= b->ring.size()))
            return DSERR_INVALIDPARAM;
    b->notifications.assign(positions, positions + count);
    return DS_OK;
}

// The playing flag is left alone, so a playing buffer runs on in silence and still signals its
// events. New plays and locks fail until dsbufferrestore succeeds.
void dsbuffersetlost(dsbuffer* buffer, bool restorefails)
{
    if (!buffer)
        return;
    outputguard guard;
    buffer->lost = true;
    buffer->restorefails = restorefails;
}

// Holds a single fault: a new one replaces one still waiting, and none cancels it.
void dsinjectfault(dsfault fault)
{
    outputguard guard;
    pendingfault = fault;
}

// Includes devices whose creator has let go but which a buffer still holds.
int32_t dsdevicecount()
{
    outputguard guard;
    return devices;
}

// Primary buffers count too, as do those kept alive only by a notify object.
int32_t dsbuffercount()
{
    outputguard guard;
    return int32_t(buffers.size());
}
