// DirectSound over the shared audio output: devices, a primary buffer that
// sets the output format, and secondary buffers that are byte rings the
// output consumes, each at its own format and rate, summed with saturation.
//
// - A device acquires the shared output (sound/audioout.h) when its primary
//   buffer's format is set or its first secondary buffer is made, and
//   releases it when its last reference goes. Every buffer holds a reference
//   on its device, so a buffer outlives the caller's own device reference.
//   A caller that keeps a device pointer beyond its buffers takes its own
//   reference (dsdeviceaddref).
// - A playing secondary buffer is read frame by frame at its own rate
//   (linear interpolation, exact at equal rates), converted to the output's
//   channels and scaled by its volume in hundredths of a decibel (0 is
//   unchanged, DSBVOLUME_MIN silent). The play cursor moves as the output
//   renders; a notification event is set when the cursor reaches its
//   offset (at the start of play too), the DSBPN_OFFSETSTOP ones when the
//   buffer stops.
// - dsbufferlock takes the output lock and dsbufferunlock gives it back, so
//   the output never reads bytes while they are written. Keep the two close.
// - A lost buffer is a state a test sets (dsbuffersetlost): lock and play
//   then answer DSERR_BUFFERLOST until dsbufferrestore succeeds; a playing
//   lost buffer is heard as silence while its cursor moves on.
// Every call is safe from any thread.
#pragma once
#include <cstdint>

#include "sound/winthreads.h"

using dsresult = int32_t;

constexpr dsresult DS_OK = 0;
constexpr dsresult DSERR_GENERIC = int32_t(0x80004005u);
constexpr dsresult DSERR_INVALIDPARAM = int32_t(0x80070057u);
constexpr dsresult DSERR_OUTOFMEMORY = int32_t(0x8007000Eu);
constexpr dsresult DSERR_INVALIDCALL = int32_t(0x88780032u);
constexpr dsresult DSERR_CONTROLUNAVAIL = int32_t(0x8878001Eu);
constexpr dsresult DSERR_NODRIVER = int32_t(0x88780078u);
constexpr dsresult DSERR_BUFFERLOST = int32_t(0x88780096u);

// Buffer capabilities.
constexpr uint32_t DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr uint32_t DSBCAPS_LOCSOFTWARE = 0x00000008;
constexpr uint32_t DSBCAPS_CTRLVOLUME = 0x00000080;
constexpr uint32_t DSBCAPS_CTRLPOSITIONNOTIFY = 0x00000100;
constexpr uint32_t DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;

constexpr uint32_t DSSCL_NORMAL = 1;
constexpr uint32_t DSSCL_PRIORITY = 2;

constexpr uint32_t DSBPLAY_LOOPING = 0x00000001;

constexpr uint32_t DSBLOCK_FROMWRITECURSOR = 0x00000001;
constexpr uint32_t DSBLOCK_ENTIREBUFFER = 0x00000002;

constexpr uint32_t DSBSTATUS_PLAYING = 0x00000001;
constexpr uint32_t DSBSTATUS_BUFFERLOST = 0x00000002;
constexpr uint32_t DSBSTATUS_LOOPING = 0x00000004;

constexpr uint32_t DSBPN_OFFSETSTOP = 0xFFFFFFFFu;

constexpr int32_t DSBVOLUME_MIN = -10000;
constexpr int32_t DSBVOLUME_MAX = 0;

// Smallest and largest buffer, and the rates a buffer may have.
constexpr uint32_t DSBSIZE_MIN = 4;
constexpr uint32_t DSBSIZE_MAX = 0x0FFFFFFF;
constexpr int32_t DSBFREQUENCY_MIN = 100;
constexpr int32_t DSBFREQUENCY_MAX = 200000;

// PCM format: 1 or 2 channels, 8 (unsigned) or 16 (signed) bits;
// blockalign = channels * bits / 8, bytespersecond = rate * blockalign.
struct dsformat {
    int32_t channels;
    int32_t rate;
    int32_t bits;
    int32_t blockalign;
    int32_t bytespersecond;
};

// Fills blockalign and bytespersecond from the other three.
dsformat dsmakeformat(int32_t channels, int32_t rate, int32_t bits);

struct dsbufferdesc {
    uint32_t flags;           // DSBCAPS_ values
    uint32_t bytes;           // 0 for the primary buffer
    const dsformat* format;   // null for the primary buffer
};

struct dsnotifyposition {
    uint32_t offset;  // byte offset, or DSBPN_OFFSETSTOP
    winevent* event;
};

struct dsdevice;
struct dsbuffer;
struct dsnotify;

// Makes a device on the default output; DS_OK, or an error with *device null.
dsresult dscreatedevice(dsdevice** device);
uint32_t dsdeviceaddref(dsdevice* device);
// Drops a reference; returns the count left (0: the device is gone).
uint32_t dsdevicerelease(dsdevice* device);
// Accepted for any window (there is nothing to share the output with).
dsresult dssetcooperativelevel(dsdevice* device, void* window, uint32_t level);
// Makes the primary buffer (DSBCAPS_PRIMARYBUFFER, no size or format) or a
// secondary buffer of desc->bytes in desc->format, filled with silence.
dsresult dscreatebuffer(dsdevice* device, const dsbufferdesc* desc, dsbuffer** buffer);

uint32_t dsbufferaddref(dsbuffer* buffer);
uint32_t dsbufferrelease(dsbuffer* buffer);
// Primary buffer only: the output format (the first one set opens the output).
dsresult dsbuffersetformat(dsbuffer* buffer, const dsformat* format);
dsresult dsbuffergetformat(dsbuffer* buffer, dsformat* format);
// Starts playing from the current position; DSBPLAY_LOOPING wraps at the
// end, else the buffer stops there.
dsresult dsbufferplay(dsbuffer* buffer, uint32_t flags);
dsresult dsbufferstop(dsbuffer* buffer);
dsresult dsbuffersetcurrentposition(dsbuffer* buffer, uint32_t offset);
// The play cursor and the first byte that is safe to write (the same here).
dsresult dsbuffergetcurrentposition(dsbuffer* buffer, uint32_t* play, uint32_t* write);
// Locks bytes from offset; the part past the end wraps to the start and
// comes back as the second region (null and 0 when there is none).
dsresult dsbufferlock(dsbuffer* buffer, uint32_t offset, uint32_t bytes, void** region1, uint32_t* bytes1,
                      void** region2, uint32_t* bytes2, uint32_t flags);
dsresult dsbufferunlock(dsbuffer* buffer, void* region1, uint32_t bytes1, void* region2, uint32_t bytes2);
// Hundredths of a decibel, DSBVOLUME_MIN..0; needs DSBCAPS_CTRLVOLUME.
dsresult dsbuffersetvolume(dsbuffer* buffer, int32_t volume);
dsresult dsbuffergetvolume(dsbuffer* buffer, int32_t* volume);
dsresult dsbuffergetstatus(dsbuffer* buffer, uint32_t* status);
dsresult dsbufferrestore(dsbuffer* buffer);

// The notification interface of a buffer made with DSBCAPS_CTRLPOSITIONNOTIFY.
dsresult dsbuffergetnotify(dsbuffer* buffer, dsnotify** notify);
uint32_t dsnotifyrelease(dsnotify* notify);
// Replaces the buffer's notifications; the buffer must not be playing.
dsresult dsnotifysetpositions(dsnotify* notify, int32_t count, const dsnotifyposition* positions);

// Test seams: marks a buffer lost (restore fails while restorefails is set);
// makes the next call of one kind fail with DSERR_GENERIC.
void dsbuffersetlost(dsbuffer* buffer, bool restorefails);
enum class dsfault { none, createdevice, cooperativelevel, createprimary, createsecondary, setformat, getnotify,
                     setpositions, playprimary, playsecondary };
void dsinjectfault(dsfault fault);
// Number of devices and buffers alive (tests check that nothing is left).
int32_t dsdevicecount();
int32_t dsbuffercount();
