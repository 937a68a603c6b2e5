// The DirectSound PCM driver over the DirectSound layer.
#include "sound/dsoundpcm.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "sound/winthreads.h"

namespace {

// Length of the secondary buffer in frames, both halves together: 16-bit stereo has a blockalign
// of 4, so the buffer is 16384 bytes and each half 8192.
constexpr int32_t bufferframes = 4096;

dsdevice* device = nullptr;
dsbuffer* primarybuffer = nullptr;
dsbuffer* secondarybuffer = nullptr;
dsnotify* notifyinterface = nullptr;
winevent* events[3] = {};  // half 0, half 1, stop
winmutex* mutex = nullptr;
winthread* fillthread = nullptr;
// Entries 0 and 1 are indexed by half: fillbuffer takes the start of the half it locks from here,
// so their order must match events.
dsnotifyposition notifications[3];
int32_t started = 0;
int32_t playing = 0;
int32_t errorcode = 0;
uint32_t halfbytes = 0;

// The mixer's ring and the copy's place in it; the fill thread reads and
// moves them under the mutex.
uint8_t* ring = nullptr;
int32_t ringbufferbytes = 0;
int32_t ringbuffercount = 0;
soundserviceroutine service = nullptr;
// The mix buffer being copied and the bytes of it already used; the position carries over between
// fills, so a mix buffer need not match a half in size.
int32_t readindex = 0;
int32_t readoffset = 0;

// Atomic because the fill thread counts while DSOUND_FillCount reads without the mutex.
std::atomic<int64_t> fills{0};

// Stopping the buffer sets events[2], which ends the fill thread, so joinfillthread must come
// after this and not before. The rewind lets the next play start at half 0, the half filled in
// advance.
void stopplay()
{
    if (!playing)
        return;
    dsbufferstop(secondarybuffer);
    dsbuffersetcurrentposition(secondarybuffer, 0);
    playing = 0;
}

// Waits for a fill thread that the stop notification has told to end.
void joinfillthread()
{
    // The wait has no limit, and the thread may need the mutex to finish a fill, so the caller
    // must not hold it here.
    if (!fillthread)
        return;
    winwaitthread(fillthread, WIN_INFINITE);
    winclosethread(fillthread);
    fillthread = nullptr;
}

// Works on a half-finished start-up, since pointers not yet set are null, and can be repeated
// because it nulls them all. The fill thread must have ended first: it waits on the events and
// mutex closed here.
void cleanup(dsresult result)
{
    if (result < 0)
        fprintf(stderr, "Dying error: %x\n", uint32_t(result));
    if (notifyinterface)
        dsnotifyrelease(notifyinterface);
    for (auto*& e : events) {
        wincloseevent(e);
        e = nullptr;
    }
    winclosemutex(mutex);
    if (secondarybuffer)
        dsbufferrelease(secondarybuffer);
    if (primarybuffer)
        dsbufferrelease(primarybuffer);
    if (device)
        dsdevicerelease(device);
    notifyinterface = nullptr;
    mutex = nullptr;
    secondarybuffer = nullptr;
    primarybuffer = nullptr;
    device = nullptr;
}

// Returns -1 in every case so that a start-up step can return it directly; code is an index into
// the texts of DSOUND_ErrorText.
int32_t fail(int32_t code, dsresult result)
{
    cleanup(result);
    errorcode = code;
    return -1;
}

// Copies n bytes of the mixer's ring, calling the service routine each
// time one mix buffer is used up.
void ringcopy(uint8_t* destination, uint32_t n)
{
    while (n > 0) {
        // Tested before copying, so the service routine runs only when more bytes are wanted. With
        // 4096-byte mix buffers and 8192 bytes asked from offset 0, it runs once, between the two
        // pieces; the next call then begins by running it.
        if (readoffset == ringbufferbytes) {
            service();
            readindex = (readindex + 1) % ringbuffercount;
            readoffset = 0;
        }
        uint32_t piece = std::min(n, uint32_t(ringbufferbytes - readoffset));
        memcpy(destination, ring + size_t(readindex) * size_t(ringbufferbytes) + size_t(readoffset), piece);
        destination += piece;
        readoffset += int32_t(piece);
        n -= piece;
    }
}

// Copies the next halfbytes of the ring into one half. A lost buffer is restored and locked once
// more; if that fails, nothing is copied and the ring position stays where it was.
void fillbuffer(int32_t half)
{
    void* region1 = nullptr;
    void* region2 = nullptr;
    uint32_t bytes1 = 0, bytes2 = 0;
    dsresult rc = dsbufferlock(secondarybuffer, notifications[half].offset, halfbytes, &region1, &bytes1, &region2,
                               &bytes2, 0);
    if (rc == DSERR_BUFFERLOST) {
        if (dsbufferrestore(secondarybuffer) != DS_OK)
            return;
        rc = dsbufferlock(secondarybuffer, notifications[half].offset, halfbytes, &region1, &bytes1, &region2,
                          &bytes2, 0);
    }
    if (rc != DS_OK) {
        fprintf(stderr, "DirectSound FillBuffer: err %x\n", uint32_t(rc));
        return;
    }
    ringcopy(static_cast<uint8_t*>(region1), bytes1);
    if (region2)
        ringcopy(static_cast<uint8_t*>(region2), bytes2);
    // The output lock is held from the lock above to here, service calls included, so a slow
    // service routine holds up the output.
    dsbufferunlock(secondarybuffer, region1, bytes1, region2, bytes2);
}

// The event of a half is set as the cursor enters it, which leaves the other half free to write.
// The start of play sets event 0, so half 1 is filled while the prepared half 0 is heard.
uint32_t filldatathread(void*)
{
    for (;;) {
        uint32_t rc = winwaitforany(3, events, WIN_INFINITE);
        if (rc == WIN_WAIT_OBJECT_0 || rc == WIN_WAIT_OBJECT_0 + 1) {
            uint32_t wait = winwaitformutex(mutex, WIN_INFINITE);
            if (wait != WIN_WAIT_OBJECT_0) {
                fprintf(stderr, "DirectSound fillDataThread: wfso err %d\n", int32_t(wait));
                continue;
            }
            // The event of half 0 fills half 1, and the reverse.
            fillbuffer(rc == WIN_WAIT_OBJECT_0 ? 1 : 0);
            // Counts fills attempted, including those where fillbuffer could not lock.
            fills++;
            winreleasemutex(mutex);
        } else if (rc == WIN_WAIT_OBJECT_0 + 2) {
            fprintf(stderr, "DirectSound fillDataThread: exiting\n");
            return 0;
        } else {
            fprintf(stderr, "DirectSound fillDataThread: wfmo err %d\n", int32_t(rc));
        }
    }
}

}  // namespace

int32_t DSOUND_GetErrorCode()
{
    return errorcode;
}

const char* DSOUND_ErrorText(int32_t code)
{
    // The position in this table is the error code, so the order must stay in step with the
    // numbers stored in errorcode.
    static const char* const texts[] = {
        "DirectSound ok.",
        "DirectSound uninitialised.",
        "DirectSound error: DirectSoundCreate failed.",
        "DirectSound error: SetCooperativeLevel failed.",
        "DirectSound error: primary CreateSoundBuffer failed.",
        "DirectSound error: secondary CreateSoundBuffer failed.",
        "DirectSound error: primary buffer SetFormat failed.",
        "DirectSound error: secondary buffer SetFormat failed.",
        "DirectSound error: failed querying secondary buffer for notify interface.",
        "DirectSound error: failed creating notify events.",
        "DirectSound error: failed setting notification positions.",
        "DirectSound error: primary buffer Play failed.",
        "DirectSound error: secondary buffer Play failed.",
        "DirectSound error: failed creating mix thread.",
        "DirectSound error: failed creating mix mutex.",
    };
    if (code == -1 || code == -2)
        code = errorcode;
    if (code < 0 || code >= int32_t(sizeof texts / sizeof texts[0]))
        return "Unknown DirectSound error code.";
    return texts[code];
}

int32_t DSOUND_PCM_Startup(int32_t* rate, int32_t* channels, int32_t* bits, void* window)
{
    if (!rate || !channels || !bits) {
        errorcode = 6;
        return -1;
    }
    // The thread has to be gone before cleanup closes what it waits on.
    if (started) {
        stopplay();
        joinfillthread();
        started = 0;
    }
    // What an earlier start-up made goes; a buffer the music streamer still
    // holds keeps its own reference on the old device.
    cleanup(DS_OK);

    dsresult rc = dscreatedevice(&device);
    if (rc != DS_OK) {
        device = nullptr;
        errorcode = 2;
        return -1;
    }
    if ((rc = dssetcooperativelevel(device, window, DSSCL_PRIORITY)) != DS_OK)
        return fail(3, rc);
    dsbufferdesc primarydesc{DSBCAPS_PRIMARYBUFFER, 0, nullptr};
    if ((rc = dscreatebuffer(device, &primarydesc, &primarybuffer)) != DS_OK)
        return fail(4, rc);
    dsformat format = dsmakeformat(*channels, *rate, *bits);
    if ((rc = dsbuffersetformat(primarybuffer, &format)) != DS_OK)
        return fail(6, rc);
    dsbufferdesc desc{DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_LOCSOFTWARE,
                      uint32_t(format.blockalign) * uint32_t(bufferframes), &format};
    if ((rc = dscreatebuffer(device, &desc, &secondarybuffer)) != DS_OK)
        return fail(5, rc);
    if ((rc = dsbuffergetnotify(secondarybuffer, &notifyinterface)) != DS_OK)
        return fail(8, rc);
    for (auto*& e : events)
        if (!(e = wincreateevent(false, false)))
            return fail(9, DS_OK);
    // For a 16384-byte buffer the events fall at offsets 0 and 8192. They are set before any play,
    // as positions cannot be replaced on a playing buffer.
    halfbytes = desc.bytes / 2;
    notifications[0] = {0, events[0]};
    notifications[1] = {halfbytes, events[1]};
    notifications[2] = {DSBPN_OFFSETSTOP, events[2]};
    if ((rc = dsnotifysetpositions(notifyinterface, 3, notifications)) != DS_OK)
        return fail(10, rc);
    if ((rc = dsbufferplay(primarybuffer, DSBPLAY_LOOPING)) != DS_OK)
        return fail(11, rc);
    if (!(mutex = wincreatemutex(false)))
        return fail(14, DS_OK);
    started = 1;
    fprintf(stderr, "DirectSound Init: yay\n");
    return 0;
}

// Ends playback but keeps the device and buffers, which go at the next start-up or in
// DSOUND_Shutdown.
void DSOUND_PCM_Teardown()
{
    if (!started)
        return;
    stopplay();
    joinfillthread();
    started = 0;
}

// The ring is used in place, not copied, so it must stay valid until mixing stops. Mix buffer 0 is
// read before the first service call and must already hold sound.
int32_t DSOUND_PCM_StartMixing(uint8_t* buffers, int32_t bufferbytes, int32_t buffercount, soundserviceroutine routine)
{
    if (!started) {
        errorcode = 1;
        return -1;
    }
    // The old thread reads the ring fields set below, so it must end before they change.
    stopplay();
    joinfillthread();
    if (!buffers || bufferbytes <= 0 || buffercount <= 0 || !routine) {
        errorcode = 12;
        return -1;
    }
    ring = buffers;
    ringbufferbytes = bufferbytes;
    ringbuffercount = buffercount;
    service = routine;
    readindex = 0;
    readoffset = 0;

    // Notifications of an earlier play must not wake the new thread.
    for (auto* e : events)
        winresetevent(e);
    fillbuffer(0);  // before the thread exists: no mutex needed

    fillthread = wincreatethread(filldatathread, nullptr);
    if (!fillthread) {
        errorcode = 13;
        return -1;
    }
    winsetthreadpriority(fillthread, WIN_THREAD_PRIORITY_HIGHEST);
    if (dsbufferplay(secondarybuffer, DSBPLAY_LOOPING) != DS_OK) {
        // The thread would wait for ever: tell it to end.
        winsetevent(events[2]);
        joinfillthread();
        errorcode = 12;
        return -1;
    }
    playing = 1;
    return 0;
}

void DSOUND_PCM_StopMixing()
{
    stopplay();
    joinfillthread();
}

// Keeps the fill thread, and so the service routine it runs, out until DSOUND_PCM_Release. Don't
// stop or restart mixing in between: the join could wait for ever.
void DSOUND_PCM_Acquire()
{
    if (!mutex)
        return;
    uint32_t rc = winwaitformutex(mutex, WIN_INFINITE);
    if (rc != WIN_WAIT_OBJECT_0)
        fprintf(stderr, "DirectSound lock: wfso %d\n", int32_t(rc));
}

void DSOUND_PCM_Release()
{
    if (mutex)
        winreleasemutex(mutex);
}

// Lends the pointer without adding a reference; null when no start-up has succeeded.
dsdevice* DSOUND_GetDevice()
{
    return device;
}

void DSOUND_Shutdown()
{
    DSOUND_PCM_Teardown();
    cleanup(DS_OK);
    errorcode = 0;
    ring = nullptr;
    service = nullptr;
}

dsbuffer* DSOUND_SecondaryBuffer()
{
    return secondarybuffer;
}

// Runs on across restarts, so compare two readings to see progress.
int64_t DSOUND_FillCount()
{
    return fills;
}
