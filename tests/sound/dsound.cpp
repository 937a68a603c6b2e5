// DirectSound buffers over the shared output, rendered by hand.
#include "sound/dsound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sound/audioout.h"

namespace {

// Gives each test a device on a hand-rendered 44100 Hz stereo output. The closing counts make
// every test fail that leaves a buffer, a device or an output user behind.
struct DirectSound : ::testing::Test {
    dsdevice* device = nullptr;

    void SetUp() override
    {
        audiooutsetmanual(true, 44100, 2, 16);
        ASSERT_EQ(dscreatedevice(&device), DS_OK);
        dsbuffer* primary = nullptr;
        // A primary buffer is described with no size and no format; its format is set afterwards
        // by a call of its own.
        dsbufferdesc desc{DSBCAPS_PRIMARYBUFFER, 0, nullptr};
        ASSERT_EQ(dscreatebuffer(device, &desc, &primary), DS_OK);
        dsformat f = dsmakeformat(2, 44100, 16);
        ASSERT_EQ(dsbuffersetformat(primary, &f), DS_OK);
        EXPECT_EQ(dsbufferplay(primary, DSBPLAY_LOOPING), DS_OK);
        dsbufferrelease(primary);
    }
    void TearDown() override
    {
        // One test has already released the device and set the pointer to null, so this call has
        // to accept null.
        dsdevicerelease(device);
        EXPECT_EQ(dsdevicecount(), 0);
        EXPECT_EQ(dsbuffercount(), 0);
        EXPECT_EQ(audiooutusers(), 0);
        audiooutsetmanual(false);
    }

    dsbuffer* make(int32_t channels, int32_t rate, int32_t bits, uint32_t frames, uint32_t flags = 0)
    {
        dsformat f = dsmakeformat(channels, rate, bits);
        dsbufferdesc desc{flags, frames * uint32_t(f.blockalign), &f};
        dsbuffer* b = nullptr;
        // An ASSERT cannot stand in a function that returns a value, so a failure is only recorded
        // here and the caller goes on with what it got.
        EXPECT_EQ(dscreatebuffer(device, &desc, &b), DS_OK);
        return b;
    }
    static void fill(dsbuffer* b, const void* bytes, uint32_t n)
    {
        void *p1, *p2;
        uint32_t n1, n2;
        // A lock from offset 0 that stays within the buffer does not wrap, so the first part holds
        // all n bytes and the second needs no copy.
        ASSERT_EQ(dsbufferlock(b, 0, n, &p1, &n1, &p2, &n2, 0), DS_OK);
        memcpy(p1, bytes, n1);
        ASSERT_EQ(dsbufferunlock(b, p1, n1, p2, n2), DS_OK);
    }
    static std::vector<int16_t> render(int32_t frames)
    {
        std::vector<int16_t> out(size_t(frames) * 2);
        audiooutrender(reinterpret_cast<uint8_t*>(out.data()), frames * 4);
        return out;
    }
};

TEST_F(DirectSound, LockWrapsAroundTheEnd)
{
    dsbuffer* b = make(1, 44100, 16, 100);
    void *p1, *p2;
    uint32_t n1, n2;
    // The buffer has 100 frames of 2 bytes, 200 in all. Locking 100 bytes from 150 gives 50 up to
    // the end and 50 from the start, so the second pointer lies 150 bytes before the first.
    ASSERT_EQ(dsbufferlock(b, 150, 100, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 50u);
    EXPECT_EQ(n2, 50u);
    EXPECT_EQ(static_cast<uint8_t*>(p1) - static_cast<uint8_t*>(p2), 150);
    EXPECT_EQ(dsbufferlock(b, 0, 2, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDCALL);  // already locked
    ASSERT_EQ(dsbufferunlock(b, p1, n1, p2, n2), DS_OK);
    EXPECT_EQ(dsbufferunlock(b, p1, n1, p2, n2), DSERR_INVALIDCALL);
    // Offset 200 is one past the last byte, and 201 bytes are more than the buffer has; both are
    // refused, not wrapped.
    EXPECT_EQ(dsbufferlock(b, 200, 2, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(dsbufferlock(b, 0, 201, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    dsbufferrelease(b);
}

TEST_F(DirectSound, EqualRatesPlayExactlyAndFormatsConvert)
{
    int16_t stereo[8] = {1000, -1000, 32767, -32768, 5, 6, 7, 8};
    uint8_t mono8[4] = {0, 128, 255, 129};
    dsbuffer* a = make(2, 44100, 16, 4);
    dsbuffer* b = make(1, 44100, 8, 4);
    fill(a, stereo, sizeof stereo);
    fill(b, mono8, sizeof mono8);

    ASSERT_EQ(dsbufferplay(a, DSBPLAY_LOOPING), DS_OK);
    // Eight frames from a four-frame buffer play it twice, which also checks that the loop joins
    // without a lost or doubled frame.
    auto out = render(8);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(out[size_t(i)], stereo[i % 8]) << i;
    // Without this stop the first buffer would be summed into the second one's output.
    dsbufferstop(a);

    ASSERT_EQ(dsbufferplay(b, DSBPLAY_LOOPING), DS_OK);
    out = render(4);
    // An 8-bit sample is unsigned around 128 and becomes (v - 128) * 256: 0 gives -32768, 255
    // gives 32512 and 129 gives 256. Mono goes to both sides.
    const int16_t expect[4] = {-32768, 0, 32512, 256};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(out[size_t(2 * i)], expect[i]);
        EXPECT_EQ(out[size_t(2 * i + 1)], expect[i]);
    }
    dsbufferrelease(a);
    dsbufferrelease(b);
}

TEST_F(DirectSound, HalfRateIsInterpolatedAndVolumeScales)
{
    int16_t mono[4] = {0, 1000, 2000, 3000};
    dsbuffer* b = make(1, 22050, 16, 4, DSBCAPS_CTRLVOLUME);
    fill(b, mono, sizeof mono);
    ASSERT_EQ(dsbufferplay(b, DSBPLAY_LOOPING), DS_OK);
    auto out = render(8);
    // At half the output rate the cursor moves half a frame each time, so odd outputs are
    // midpoints, such as 500 between 0 and 1000. The last one lies between 3000 and the looped
    // first sample: 1500.
    const int16_t expect[8] = {0, 500, 1000, 1500, 2000, 2500, 3000, 1500};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(out[size_t(2 * i)], expect[i]) << i;

    // Volume is in hundredths of a decibel, and -6.02 dB is a factor of 0.5. The eight frames
    // before brought the cursor back to 0, so the next two outputs are 0 and 500 / 2 = 250.
    ASSERT_EQ(dsbuffersetvolume(b, -602), DS_OK);  // about one half
    out = render(2);
    EXPECT_NEAR(out[0], 0, 1);
    EXPECT_NEAR(out[2], 250, 2);
    ASSERT_EQ(dsbuffersetvolume(b, DSBVOLUME_MIN), DS_OK);
    out = render(2);
    // The second frame is checked because it would be 1500 at full volume, so a zero here can only
    // come from the mute.
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(dsbuffersetvolume(b, 1), DSERR_INVALIDPARAM);
    dsbufferrelease(b);

    dsbuffer* plain = make(1, 22050, 16, 4);
    EXPECT_EQ(dsbuffersetvolume(plain, -100), DSERR_CONTROLUNAVAIL);
    dsbufferrelease(plain);
}

TEST_F(DirectSound, NotificationsFireWhereTheCursorReachesThem)
{
    // 4096 frames of 4 bytes are 16384 bytes, so the notification at 8192 sits exactly at the
    // middle.
    dsbuffer* b = make(2, 44100, 16, 4096, DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GETCURRENTPOSITION2);
    dsnotify* n = nullptr;
    ASSERT_EQ(dsbuffergetnotify(b, &n), DS_OK);
    // A successful wait takes the signal away again; the timeouts below rely on this to show that
    // nothing new fired.
    winevent* e[3] = {wincreateevent(false, false), wincreateevent(false, false), wincreateevent(false, false)};
    dsnotifyposition pos[3] = {{0, e[0]}, {8192, e[1]}, {DSBPN_OFFSETSTOP, e[2]}};
    ASSERT_EQ(dsnotifysetpositions(n, 3, pos), DS_OK);
    ASSERT_EQ(dsbufferplay(b, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(dsnotifysetpositions(n, 3, pos), DSERR_INVALIDCALL);  // not while playing

    // A position fires when the frame at its byte is played, not when the cursor comes to rest
    // before it. Frame 0 fires at once, while after 2048 frames the cursor stands at 8192 and
    // nothing has fired until one more frame is rendered.
    render(1);
    EXPECT_EQ(winwaitforany(3, e, 0), WIN_WAIT_OBJECT_0);
    render(2046);
    EXPECT_EQ(winwaitforany(3, e, 0), WIN_WAIT_TIMEOUT);
    uint32_t play = 0;
    dsbuffergetcurrentposition(b, &play, nullptr);
    EXPECT_EQ(play, 2047u * 4);
    render(1);
    EXPECT_EQ(winwaitforany(3, e, 0), WIN_WAIT_TIMEOUT);
    render(1);  // frame 2048 is byte 8192
    EXPECT_EQ(winwaitforany(3, e, 0), WIN_WAIT_OBJECT_0 + 1);
    render(2047);
    EXPECT_EQ(winwaitforany(3, e, 0), WIN_WAIT_TIMEOUT);
    render(1);  // wrapped to 0
    EXPECT_EQ(winwaitforany(3, e, 0), WIN_WAIT_OBJECT_0);

    dsbufferstop(b);
    EXPECT_EQ(winwaitforany(3, e, 0), WIN_WAIT_OBJECT_0 + 2);
    dsnotifyrelease(n);
    dsbufferrelease(b);
    // The positions refer to these events, so they are closed after the buffer is gone.
    for (auto* x : e)
        wincloseevent(x);
}

TEST_F(DirectSound, OneShotPlayStopsAtTheEnd)
{
    int16_t mono[2] = {7, 9};
    dsbuffer* b = make(1, 44100, 16, 2, DSBCAPS_CTRLPOSITIONNOTIFY);
    fill(b, mono, sizeof mono);
    dsnotify* n = nullptr;
    ASSERT_EQ(dsbuffergetnotify(b, &n), DS_OK);
    winevent* stop = wincreateevent(false, false);
    dsnotifyposition pos{DSBPN_OFFSETSTOP, stop};
    ASSERT_EQ(dsnotifysetpositions(n, 1, &pos), DS_OK);
    ASSERT_EQ(dsbufferplay(b, 0), DS_OK);
    // Four frames are asked of a two-frame buffer: 7 and 9 play, the rest is silence, and reaching
    // the end fires the same event as an explicit stop.
    auto out = render(4);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[2], 9);
    EXPECT_EQ(out[4], 0);
    uint32_t status = 1;
    dsbuffergetstatus(b, &status);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(winwaitforevent(stop, 0), WIN_WAIT_OBJECT_0);
    dsnotifyrelease(n);
    dsbufferrelease(b);
    wincloseevent(stop);
}

TEST_F(DirectSound, LostBufferRefusesLocksUntilRestored)
{
    dsbuffer* b = make(1, 44100, 8, 16);
    void *p1, *p2;
    uint32_t n1, n2;
    dsbuffersetlost(b, true);
    EXPECT_EQ(dsbufferlock(b, 0, 4, &p1, &n1, &p2, &n2, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(dsbufferplay(b, DSBPLAY_LOOPING), DSERR_BUFFERLOST);
    EXPECT_EQ(dsbufferrestore(b), DSERR_BUFFERLOST);
    // With true a restore fails, with false it succeeds. The lock after it finds 0x80, which is
    // silence for 8-bit samples, so the old contents must be written again after a restore.
    dsbuffersetlost(b, false);
    EXPECT_EQ(dsbufferrestore(b), DS_OK);
    ASSERT_EQ(dsbufferlock(b, 0, 4, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(static_cast<uint8_t*>(p1)[0], 0x80);  // made silent
    dsbufferunlock(b, p1, n1, p2, n2);
    dsbufferrelease(b);
}

TEST_F(DirectSound, BuffersKeepTheirDeviceAndTheOutput)
{
    dsbuffer* b = make(1, 44100, 16, 16);
    dsdevicerelease(device);  // the buffer's reference keeps it
    // Cleared so that TearDown does not release the same reference a second time.
    device = nullptr;
    EXPECT_EQ(dsdevicecount(), 1);
    EXPECT_EQ(audiooutusers(), 1);
    dsbufferrelease(b);
    EXPECT_EQ(dsdevicecount(), 0);
    EXPECT_EQ(audiooutusers(), 0);
}

TEST_F(DirectSound, BadDescriptionsAreRefused)
{
    dsformat odd = dsmakeformat(3, 44100, 16);
    dsformat good = dsmakeformat(2, 44100, 16);
    struct Case {
        dsbufferdesc desc;
    } cases[] = {
        {{0, 400, &odd}},
        {{0, 0, &good}},
        {{0, 402, &good}},  // not whole frames
        {{0, 400, nullptr}},
        {{DSBCAPS_PRIMARYBUFFER, 400, nullptr}},
    };
    for (const auto& c : cases) {
        // Starts as a non-null value to show that a refused call sets the result to null.
        dsbuffer* b = reinterpret_cast<dsbuffer*>(1);
        EXPECT_EQ(dscreatebuffer(device, &c.desc, &b), DSERR_INVALIDPARAM);
        EXPECT_EQ(b, nullptr);
    }
}

}  // namespace
