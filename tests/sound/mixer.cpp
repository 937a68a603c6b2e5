// The mixer driven by hand on the silent driver row: formats, levels,
// priorities, pitch, 3D placement and echo, read straight from the ring.
#include "sound/mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "sound/mvvoice.h"
#include "sound/sounddrivers.h"

namespace {

// These tests start the mixer in a chosen format, hand it voices over sample data, and compare the
// mixed samples with values worked out in the test. The usual path is start, then startpcm, then
// mix, which runs the mixer one buffer at a time, so nothing depends on real time. The done
// callback adds each ended voice's callback value to donevalues, which shows which voices ended
// and in what order. The mixer and this list are global, so the fixture shuts one down and empties
// the other after each test.
std::vector<int32_t> donevalues;
void recorddone(int32_t value)
{
    donevalues.push_back(value);
}

std::vector<uint8_t> noise(size_t bytes, uint32_t seed)
{
    // A linear congruential generator, so one seed gives the same bytes on every run and a failure
    // can be repeated. Bits 16 to 23 are used because the lowest bits of such a generator repeat
    // after very few steps.
    std::vector<uint8_t> out(bytes);
    for (auto& b : out) {
        seed = seed * 1103515245u + 12345u;
        b = uint8_t(seed >> 16);
    }
    return out;
}

// A voice over raw samples of any format, as the sound-data voices make them.
int32_t startpcm(const std::vector<uint8_t>& bytes, int bits, int channels, int32_t rate, int32_t left, int32_t right,
                 int32_t priority = 1, int32_t callbackvalue = 0, int32_t pitch = 0, bool loop = false,
                 uint32_t framecount = 0)
{
    // The lock is held from the allocation until the handle has been read, while the voice's
    // fields are still being filled in. Both ways out have to release it.
    MV_EnterLock();
    mvvoice* v = MV_AllocVoice(priority);
    if (!v) {
        MV_LeaveLock();
        return -1;
    }
    v->kind = mv_raw;
    v->bits = uint8_t(bits);
    v->channels = uint8_t(channels);
    v->GetSound = MV_GetNextRawBlock;
    // The voice keeps a pointer into the caller's vector, not a copy, so the vector must neither
    // be destroyed nor resized while the voice plays.
    v->sound = bytes.data();
    // Counted in frames: 1200 bytes of 16-bit stereo at 4 bytes a frame are 300 frames. A nonzero
    // framecount overrides this, so a test can place further data after the end of the block.
    v->blockremaining = framecount ? framecount : uint32_t(bytes.size() / size_t(bits / 8 * channels));
    // A looping voice goes back to the start of its data and repeats the whole block. A null
    // loopstart marks a voice that plays once, although loopsize is set for it too.
    v->loopstart = loop ? bytes.data() : nullptr;
    v->loopsize = int32_t(v->blockremaining);
    v->samplingrate = uint32_t(rate);
    v->pitchscale = MV_GetPitchScale(pitch);
    v->priority = priority;
    v->callbackvalue = callbackvalue;
    v->playing = 1;
    // This call gets nothing but the voice, so the sampling rate and pitch scale must be stored
    // before it.
    MV_SetVoiceMixRate(v);
    MV_SetVoiceVolume(v, 255, left, right);
    MV_PlayVoice(v);
    int32_t handle = v->handle;
    MV_LeaveLock();
    return handle;
}

struct Mixer : ::testing::Test {
    void start(int32_t rate, int32_t channels, int32_t bits, int32_t voices = 8)
    {
        // The mixer writes the format it really chose back through these pointers. They point to
        // this method's own parameters, so the caller doesn't see a changed format.
        ASSERT_EQ(MV_Startup(0, voices, &rate, &channels, &bits, nullptr), 0);
        MV_SetDoneCallback(recorddone);
        // Emptied at each start because some tests start the mixer several times and count the
        // callbacks of each run separately.
        donevalues.clear();
    }
    void TearDown() override
    {
        // Teardown ends the voices still playing and reports them through the callback, so the
        // list is cleared after it. Otherwise those values would show up in the next test.
        MV_Teardown();
        SD_ResetSelection();
        donevalues.clear();
    }
    // Mixes n buffers and returns their bytes in order.
    static std::vector<uint8_t> mix(int32_t buffers)
    {
        std::vector<uint8_t> out;
        // Each service call fills one page, which MV_GetMixPage then names. The page is copied at
        // once because the ring is reused: in 16-bit stereo it has four pages, so a longer run
        // overwrites the first ones.
        for (int32_t i = 0; i < buffers; i++) {
            MV_ServiceMix();
            const uint8_t* page = MV_MixBufferAt(MV_GetMixPage());
            out.insert(out.end(), page, page + MV_BufferBytes);
        }
        return out;
    }
    static int32_t s16(const std::vector<uint8_t>& b, size_t sample)
    {
        // Joins two bytes, low byte first, and restores the sign through int16_t: bytes 0x00 0x80
        // give -32768. The index counts samples, not frames, so the right side of stereo frame f
        // is sample 2 * f + 1.
        return int16_t(uint16_t(b[2 * sample] | (b[2 * sample + 1] << 8)));
    }
};

TEST_F(Mixer, RingFollowsTheOutputFormat)
{
    // The first two numbers are the request, the rest what the mixer must settle on. The last row
    // asks for 3 channels at 12 bits and falls back to mono at 8 bits.
    struct Case {
        int32_t channels, bits;
        int32_t gotchannels, gotbits, framebytes, buffers;
    } cases[] = {
        {1, 8, 1, 8, 1, 16}, {2, 8, 2, 8, 2, 8}, {1, 16, 1, 16, 2, 8}, {2, 16, 2, 16, 4, 4}, {3, 12, 1, 8, 1, 16},
    };
    for (const auto& c : cases) {
        int32_t rate = 22050, channels = c.channels, bits = c.bits;
        ASSERT_EQ(MV_Startup(0, 4, &rate, &channels, &bits, nullptr), 0);
        EXPECT_EQ(channels, c.gotchannels);
        EXPECT_EQ(bits, c.gotbits);
        EXPECT_EQ(MV_FrameBytes, c.framebytes);
        // A buffer is 256 frames in every format while the ring stays at 4096 bytes, so the number
        // of buffers varies: 16-bit stereo has 4 * 256 = 1024 bytes a buffer and room for 4.
        EXPECT_EQ(MV_BufferBytes, c.framebytes * 256);
        EXPECT_EQ(MV_BufferCount, c.buffers);
        EXPECT_EQ(MV_BufferCount * MV_BufferBytes, 4096);
        EXPECT_EQ(MV_ReverbDelayFrames(), 3 * 256);
        EXPECT_EQ(MV_GetMixPage(), 1);
        // Unsigned 8-bit sound rests at the middle of its range, 0x80, and signed 16-bit sound at
        // 0.
        uint8_t silence = c.gotbits == 16 ? 0 : 0x80;
        const uint8_t* ring = MV_MixBufferAt(0);
        for (int32_t i = 0; i < 4096; i++)
            ASSERT_EQ(ring[i], silence);
        MV_Teardown();
    }
}

TEST_F(Mixer, StartupRefusesBadRequests)
{
    // The first three rows name the working driver row 0 and fail on the rate or voice count. The
    // last two have good numbers and fail on the driver row.
    struct Case {
        int32_t row, voices, rate;
        const char* text;
    } cases[] = {
        {0, 8, 0, "Invalid mix mode request in Davozive."},
        {0, 8, -44100, "Invalid mix mode request in Davozive."},
        {0, -1, 44100, "Invalid mix mode request in Davozive."},
        {7, 8, 44100, "Selected sound card is not supported by Davozive."},
        {2, 8, 44100, "Selected sound card is not supported by Davozive."},
    };
    for (const auto& c : cases) {
        int32_t rate = c.rate, channels = 2, bits = 16;
        EXPECT_EQ(MV_Startup(c.row, c.voices, &rate, &channels, &bits, nullptr), -1);
        EXPECT_EQ(MV_Running, 0);
        EXPECT_STREQ(MV_ErrorText(-1), c.text);
    }
    // Nothing that needs a running mixer works.
    uint8_t data[4] = {};
    EXPECT_EQ(MV_StartRaw(data, 4, 11025, 0, 255, 255, 255, 1, 0), -1);
    EXPECT_STREQ(MV_ErrorText(MV_LastError), "Davozive not installed.");
    EXPECT_EQ(MV_RetireAllVoices(), -1);
    EXPECT_EQ(MV_StopVoiceLooping(1), -1);
    EXPECT_EQ(MV_SetVoicePan(1, 1, 1, 1), -1);
    // The two queries answer 0 when no mixer runs, unlike the calls above, which return -1.
    EXPECT_EQ(MV_IsVoiceActive(1), 0);
    EXPECT_EQ(MV_VoiceCount(), 0);
}

TEST_F(Mixer, EveryFormatMixesExactlyAtFullVolume)
{
    for (int outbits : {8, 16})
        for (int outchannels : {1, 2})
            for (int srcbits : {8, 16})
                for (int srcchannels : {1, 2}) {
                    SCOPED_TRACE(::testing::Message() << "out " << outbits << "/" << outchannels << " source "
                                                      << srcbits << "/" << srcchannels);
                    start(11025, outchannels, outbits);
                    // 300 frames cross a buffer boundary: the voice fills the first 256-frame
                    // buffer, ends 44 frames into the second, and the remaining 212 frames must be
                    // silent.
                    const int32_t frames = 300;
                    auto src = noise(size_t(frames * srcchannels * srcbits / 8), uint32_t(outbits * srcchannels));
                    ASSERT_GT(startpcm(src, srcbits, srcchannels, 11025, 255, 255), 0);
                    auto out = mix(2);
                    // One sample of the source at 16-bit scale and at 8-bit scale.
                    auto v16 = [&](int32_t frame, int32_t ch) {
                        size_t i = size_t(frame * srcchannels + (srcchannels == 2 ? ch : 0));
                        if (srcbits == 8)
                            return (int32_t(src[i]) - 128) * 256;
                        return int32_t(int16_t(uint16_t(src[2 * i] | (src[2 * i + 1] << 8))));
                    };
                    // The shift rounds down where a division would round toward zero: -1 becomes
                    // -1 here, not 0.
                    auto v8 = [&](int32_t frame, int32_t ch) { return v16(frame, ch) >> 8; };
                    for (int32_t f = 0; f < 512; f++) {
                        for (int32_t ch = 0; ch < outchannels; ch++) {
                            int32_t expect, got;
                            size_t at = size_t(f * outchannels + ch);
                            if (outbits == 16) {
                                got = s16(out, at);
                                // Stereo mixed to mono is the mean of both sides, rounded toward
                                // zero: 3 and -6 give -1.
                                if (f >= frames)
                                    expect = 0;
                                else if (outchannels == 1 && srcchannels == 2)
                                    expect = (v16(f, 0) + v16(f, 1)) / 2;
                                else
                                    expect = v16(f, ch);
                            } else {
                                got = out[at];
                                // For 8-bit output each side is cut to 8 bits before the mean is
                                // taken, and the order matters: 255 and 257 become 0 and 1 with
                                // mean 0, while their 16-bit mean of 256 would become 1.
                                if (f >= frames)
                                    expect = 128;
                                else if (outchannels == 1 && srcchannels == 2)
                                    expect = 128 + (v8(f, 0) + v8(f, 1)) / 2;
                                else
                                    expect = 128 + v8(f, ch);
                            }
                            ASSERT_EQ(got, expect) << "frame " << f << " channel " << ch;
                        }
                    }
                    // startpcm left the callback value at 0 here, so this also shows that a value
                    // of 0 is still reported.
                    EXPECT_EQ(donevalues.size(), 1u);
                    MV_Teardown();
                }
}

TEST_F(Mixer, LevelsQuietVoicesAndOneSidedVoices)
{
    start(11025, 2, 16);
    // 1024 frames outlast the longest use below, three buffers or 768 frames, so no voice ends by
    // itself while its level is being checked.
    std::vector<uint8_t> loud(1024, 255);
    // A level from 0 to 255 picks a row of the volume table in steps of four: 128 gives row 32, 64
    // gives row 16, and 3 gives the silent row 0.
    auto row = [](int32_t r) { return int32_t(MV_VolumeLookup[r][255]); };
    struct Case {
        int32_t left, right;
        int32_t expectleft, expectright;
    } cases[] = {
        {3, 3, 0, 0}, {255, 0, 32512, 0}, {0, 255, 0, 32512}, {128, 64, row(32), row(16)}, {255, 255, 32512, 32512},
    };
    for (const auto& c : cases) {
        int32_t h = startpcm(loud, 8, 1, 11025, c.left, c.right);
        auto out = mix(1);
        EXPECT_EQ(s16(out, 0), c.expectleft) << c.left << "," << c.right;
        EXPECT_EQ(s16(out, 1), c.expectright) << c.left << "," << c.right;
        EXPECT_EQ(s16(out, 511), c.expectright);
        // The voice must go before the next case starts, or both would be added together in the
        // next buffer.
        MV_RetireVoice(h);
    }

    // Master volume 0 silences every row; the voice plays on.
    int32_t h = startpcm(loud, 8, 1, 11025, 255, 255);
    MV_ApplyMasterVolume(0);
    EXPECT_EQ(MV_GetMasterVolume(), 0);
    auto out = mix(1);
    EXPECT_EQ(s16(out, 0), 0);
    EXPECT_EQ(MV_IsVoiceActive(h), 1);
    // 300 is clamped to 255. The voice kept its own levels while the master volume was 0, so it
    // returns at full strength without being set again.
    MV_ApplyMasterVolume(300);
    EXPECT_EQ(MV_GetMasterVolume(), 255);
    out = mix(1);
    EXPECT_EQ(s16(out, 0), 32512);

    // Swapped stereo exchanges the sides of voices set afterwards.
    MV_SetSwapStereo(1);
    // The arguments ask for full left and no right; with the sides exchanged the sound comes out
    // on the right.
    MV_SetVoicePan(h, 0, 255, 0);
    out = mix(1);
    EXPECT_EQ(s16(out, 0), 0);
    EXPECT_EQ(s16(out, 1), 32512);
    EXPECT_EQ(MV_SetVoicePan(h + 100, 0, 0, 0), -2);
}

TEST_F(Mixer, FullPoolStealsTheOldestOfTheLowest)
{
    start(11025, 1, 8, 3);
    // Nothing is mixed in this test, so no voice can reach its end and each entry in donevalues
    // comes from a voice being replaced.
    std::vector<uint8_t> data(100000, 200);
    int32_t a = startpcm(data, 8, 1, 11025, 255, 255, 5, 100);
    int32_t b = startpcm(data, 8, 1, 11025, 255, 255, 3, 101);
    int32_t c = startpcm(data, 8, 1, 11025, 255, 255, 3, 102);
    ASSERT_GT(c, 0);
    // The pool of three is full and its lowest priority is 3, so a request at 2 finds nothing to
    // replace while one at 3 does.
    EXPECT_EQ(MV_HasVoiceFor(2), 0);
    EXPECT_EQ(MV_HasVoiceFor(3), 1);

    EXPECT_EQ(startpcm(data, 8, 1, 11025, 255, 255, 2, 103), -1);
    EXPECT_STREQ(MV_ErrorText(-2), "No free voices available to Davozive.");
    // A refused start must not have ended any voice on its way to failing.
    EXPECT_TRUE(donevalues.empty());

    // Equal priority replaces the oldest voice of the lowest priority.
    int32_t d = startpcm(data, 8, 1, 11025, 255, 255, 3, 104);
    ASSERT_GT(d, 0);
    // The replaced voice calls back during the new start, without waiting for the next mix.
    EXPECT_EQ(donevalues, std::vector<int32_t>({101}));
    EXPECT_EQ(MV_IsVoiceActive(b), 0);
    EXPECT_EQ(MV_IsVoiceActive(c), 1);
    // a is the oldest voice of all but has priority 5. The lowest priority is 3, shared by c and
    // d, so the older of these two, c, has to go.
    int32_t e = startpcm(data, 8, 1, 11025, 255, 255, 9, 105);
    ASSERT_GT(e, 0);
    EXPECT_EQ(donevalues, std::vector<int32_t>({101, 102}));
    EXPECT_EQ(MV_IsVoiceActive(a), 1);
    EXPECT_EQ(MV_IsVoiceActive(d), 1);
    EXPECT_EQ(MV_VoiceCount(), 3);
    // Handles are fresh for every start.
    EXPECT_NE(d, b);
    EXPECT_NE(e, c);
}

TEST_F(Mixer, PitchScalesByCents)
{
    // Scales are 16.16 fixed point, so 65536 is unchanged pitch and 1200 cents, an octave, doubles
    // it. The row for -1 expects the scale of 1196 cents halved, not that of 1199, so single cents
    // are not told apart. A fall of 100000 cents leaves nothing in the fixed-point range and gives
    // 0.
    struct Case {
        int32_t cents;
        uint32_t scale;
    } cases[] = {
        {0, 65536},
        {1200, 131072},
        {-1200, 32768},
        {2400, 262144},
        {100, uint32_t(std::floor(65536.0 * std::pow(2.0, 1.0 / 12)))},
        {-1, uint32_t(std::floor(65536.0 * std::pow(2.0, 1196.0 / 1200))) >> 1},
        {-100000, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MV_GetPitchScale(c.cents), c.scale) << c.cents;

    // A fifth up on a 44.1 kHz source mixed at 11025 Hz steps about six
    // samples per frame: the step must not wrap in 32 bits.
    start(11025, 1, 8);
    // Multiplying by 7 before cutting to a byte gives 256 different values before they repeat, so
    // a position wrong by even one sample shows.
    std::vector<uint8_t> ramp(4000);
    for (size_t i = 0; i < ramp.size(); i++)
        ramp[i] = uint8_t(i * 7);
    startpcm(ramp, 8, 1, 44100, 255, 255, 1, 0, 700);
    // The scale for 700 cents is about 98193, and times 44100 that is about 4.33 billion, just
    // above what 32 bits hold.
    uint64_t step = uint64_t(MV_GetPitchScale(700)) * 44100 / 11025;
    auto out = mix(1);
    for (uint64_t i = 0; i < 256; i++)
        ASSERT_EQ(out[i], ramp[(i * step) >> 16]) << i;

    MV_RetireAllVoices();
    startpcm(ramp, 8, 1, 11025, 255, 255, 1, 0, -1200);
    out = mix(1);
    // An octave down at matching rates steps half a sample per frame, so each source sample is
    // heard twice, with no value blended in between.
    for (size_t i = 0; i < 256; i++)
        ASSERT_EQ(out[i], ramp[i / 2]) << i;
}

TEST_F(Mixer, PanTableAndThreeDimensionalPlacement)
{
    // There are 32 angles to a turn, with 8 fully right and 24 fully left. The second number is
    // the distance step, from 0 at full level to 63, where both sides are silent.
    struct Case {
        int32_t angle, step, left, right;
    } cases[] = {
        {0, 0, 255, 255}, {4, 0, 128, 255}, {8, 0, 0, 255}, {16, 0, 255, 255}, {20, 0, 255, 128},
        {23, 0, 255, 0},  {24, 0, 255, 0},  {31, 0, 255, 255}, {8, 63, 0, 0},   {0, 32, 125, 125},
    };
    for (const auto& c : cases) {
        int32_t l = -1, r = -1;
        MV_GetPan(c.angle, c.step, &l, &r);
        EXPECT_EQ(l, c.left) << c.angle << "/" << c.step;
        EXPECT_EQ(r, c.right) << c.angle << "/" << c.step;
    }

    start(11025, 2, 16);
    std::vector<uint8_t> loud(4096, 255);
    int32_t h = startpcm(loud, 8, 1, 11025, 255, 255);
    // Behind-left mirrored: angle 8 at distance -10 is angle 24 at 10.
    ASSERT_EQ(MV_SetVoice3D(h, 8, -10), 0);
    int32_t l, r;
    // Distances are turned into the table's 64 steps, so 10 becomes 640 >> 8 = 2.
    MV_GetPan(24, (10 * 64) >> 8, &l, &r);
    auto out = mix(1);
    EXPECT_EQ(s16(out, 0), MV_VolumeLookup[l / 4][255]);
    EXPECT_EQ(s16(out, 1), 0);
    // 255 gives the last step, 63, and larger distances must be silent too. INT32_MIN is included
    // because its positive counterpart doesn't fit in 32 bits.
    for (int32_t far : {255, 1000, INT32_MIN}) {
        ASSERT_EQ(MV_SetVoice3D(h, 3, far), 0);
        out = mix(1);
        EXPECT_EQ(s16(out, 0), 0) << far;
        EXPECT_EQ(s16(out, 1), 0) << far;
    }
    EXPECT_EQ(MV_SetVoice3D(h + 1, 0, 0), -2);
}

TEST_F(Mixer, EchoDelayClampsAndFeedsLaterBuffers)
{
    start(11025, 1, 16);
    // Requests below one buffer rise to 256 frames. The upper bound of 2048 frames is the whole
    // 4096-byte ring in 16-bit mono. The row with 300 shows that a delay need not be a whole
    // number of buffers.
    struct Case {
        int32_t request, frames;
    } cases[] = {{0, 256}, {-5, 256}, {100, 256}, {300, 300}, {2048, 2048}, {5000, 2048}};
    EXPECT_EQ(MV_MaxReverbDelayFrames(), 2048);
    for (const auto& c : cases) {
        MV_SetReverbDelayFrames(c.request);
        EXPECT_EQ(MV_ReverbDelayFrames(), c.frames) << c.request;
        EXPECT_EQ(MV_ReverbLagBytes.load(), c.frames * 2);
    }

    MV_SetReverbDelayFrames(256);
    MV_SetReverbShift(1);
    std::vector<uint8_t> loud(256, 255);  // exactly one buffer
    startpcm(loud, 8, 1, 11025, 255, 255);
    // With a delay of one buffer and a shift of 1, each buffer hears the one before it at half
    // strength, echo included: 32512, then 16256, then 8128.
    auto out = mix(3);
    EXPECT_EQ(s16(out, 0), 32512);
    EXPECT_EQ(s16(out, 256), 16256);
    EXPECT_EQ(s16(out, 767), 8128);

    MV_SetReverbVolume(128);
    EXPECT_EQ(MV_ReverbLevel.load(), 32);
    out = mix(1);
    const int16_t* row = MV_VolumeLookup[32];
    uint32_t u = uint16_t(8128);
    // The echo sample is scaled through two table lookups, one for each byte. 8128 is 0x1FC0;
    // flipping its top bit makes the high byte index 0x9F, and the low byte index is 0xC0.
    EXPECT_EQ(s16(out, 0), row[(u ^ 0x8000) >> 8] + (row[u & 0xFF] >> 8) + 128);
    MV_SetReverbShift(0);
    out = mix(1);
    EXPECT_EQ(s16(out, 0), 0);
}

TEST_F(Mixer, HighestPriorityOutlivesRetireAllButNotTeardown)
{
    start(11025, 1, 8);
    std::vector<uint8_t> data(100000, 90);
    int32_t keep = startpcm(data, 8, 1, 11025, 255, 255, MV_MaxPriority, 7);
    int32_t gone = startpcm(data, 8, 1, 11025, 255, 255, 10, 8);
    // Retiring all voices passes over one at MV_MaxPriority and still returns 0.
    ASSERT_EQ(MV_RetireAllVoices(), 0);
    EXPECT_EQ(donevalues, std::vector<int32_t>({8}));
    EXPECT_EQ(MV_IsVoiceActive(keep), 1);
    EXPECT_EQ(MV_IsVoiceActive(gone), 0);
    // Teardown ends the spared voice as well and its callback still runs. The fixture calls
    // teardown again afterwards, so it has to accept a mixer that is already stopped.
    MV_Teardown();
    EXPECT_EQ(donevalues, std::vector<int32_t>({8, 7}));
}

TEST_F(Mixer, EndingVoiceCallsBackOnceAndFreesItsHandle)
{
    start(11025, 1, 8);
    std::vector<uint8_t> data(300, 10);
    int32_t h = MV_StartRaw(data.data(), int32_t(data.size()), 11025, 0, 255, 0, 0, 1, 77);
    ASSERT_GT(h, 0);
    mix(4);
    EXPECT_EQ(donevalues, std::vector<int32_t>({77}));
    EXPECT_EQ(MV_IsVoiceActive(h), 0);
    EXPECT_EQ(MV_RetireVoice(h), -1);
    EXPECT_STREQ(MV_ErrorText(-1), "No voice with matching handle found.");

    // A looped voice plays on until its looping is stopped.
    int32_t l = MV_StartLoopedRaw(data.data(), 300, data.data() + 100, data.data() + 300, 11025, 0, 255, 0, 0, 1, 78);
    mix(8);
    EXPECT_EQ(MV_IsVoiceActive(l), 1);
    EXPECT_EQ(MV_StopVoiceLooping(l), 0);
    EXPECT_EQ(MV_StopVoiceLooping(l + 50), -2);
    // Once looping is off, what is left of the current pass is at most 300 frames, well within
    // these 768.
    mix(3);
    EXPECT_EQ(MV_IsVoiceActive(l), 0);
    EXPECT_EQ(donevalues, std::vector<int32_t>({77, 78}));

    // Paused voices keep their place and stay silent.
    int32_t p = MV_StartRaw(data.data(), 300, 11025, 0, 255, 0, 0, 1, 79);
    ASSERT_EQ(MV_PauseVoice(p, 1), 0);
    EXPECT_EQ(MV_IsVoicePaused(p), 1);
    auto out = mix(3);
    EXPECT_EQ(out[0], 128);
    EXPECT_EQ(MV_IsVoiceActive(p), 1);
    MV_PauseVoice(p, 0);
    // One buffer takes 256 of the 300 frames. The voice is therefore still active for the count at
    // the end of the test, which a second buffer would break.
    out = mix(1);
    EXPECT_EQ(out[0], 10);

    // Bad raw starts are refused without taking a voice.
    EXPECT_EQ(MV_StartRaw(data.data(), 300, 0, 0, 255, 0, 0, 1, 0), -1);
    EXPECT_EQ(MV_StartRaw(nullptr, 300, 11025, 0, 255, 0, 0, 1, 0), -1);
    EXPECT_EQ(MV_VoiceCount(), 1);
}

// A two-channel block whose 16.16 length ends one unit past the position
// the runs reach: the mixer must still make progress and end the voice.
int32_t oneoddblock(mvvoice* v)
{
    // Hands out one block on the first call, relying on length starting at 0. With a step of 65536
    // the sixth frame begins at 5 * 65536, one unit before the end, so it must still be played.
    // blockremaining is then 0, so the next call stops the voice.
    if (v->length == 0 && v->blockremaining) {
        v->length = 5 * 65536 + 1;
        v->blockremaining = 0;
        v->position = 0;
        return 1;
    }
    v->playing = 0;
    return 0;
}

TEST_F(Mixer, TwoChannelBlockEndingMidFrameMakesProgress)
{
    start(11025, 2, 16);
    std::vector<uint8_t> frames(6 * 4, 0);
    for (int i = 0; i < 6; i++) {
        frames[size_t(4 * i + 1)] = uint8_t(i + 1);  // left = (i + 1) * 256
        frames[size_t(4 * i + 3)] = uint8_t(i + 1);
    }
    MV_EnterLock();
    mvvoice* v = MV_AllocVoice(1);
    ASSERT_NE(v, nullptr);
    v->bits = 16;
    v->channels = 2;
    v->GetSound = oneoddblock;
    v->sound = frames.data();
    v->blockremaining = 6;
    v->samplingrate = 11025;
    v->pitchscale = 65536;
    v->playing = 1;
    v->callbackvalue = 5;
    MV_SetVoiceMixRate(v);
    MV_SetVoiceVolume(v, 255, 255, 255);
    MV_PlayVoice(v);
    MV_LeaveLock();
    auto out = mix(1);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(s16(out, size_t(2 * i)), (i + 1) * 256) << i;
    // Sample 12 is the left side of frame 6, the first frame after the block.
    EXPECT_EQ(s16(out, 12), 0);
    EXPECT_EQ(donevalues, std::vector<int32_t>({5}));
}

TEST_F(Mixer, TwoChannelRunsStayInsideTheirBlock)
{
    // 101 quiet stereo frames, then loud frames the voice must never read,
    // looped at a step of 2: each pass takes 51 output frames, so a pass
    // starts with 52 frames left in the first buffer, where a span counted
    // one frame short would read past the block.
    start(22050, 2, 16);
    const uint32_t blockframes = 101;
    std::vector<int16_t> frames(2 * (blockframes + 8), 32000);
    for (size_t i = 0; i < 2 * blockframes; i++)
        frames[i] = int16_t(int(i % 200) - 100);
    std::vector<uint8_t> bytes(frames.size() * 2);
    memcpy(bytes.data(), frames.data(), bytes.size());
    // The rate is twice the output's, hence the step of 2. Four passes take 204 of the buffer's
    // 256 frames and leave 52, one more than a pass needs. The vector holds more than the block,
    // so the block's length is passed explicitly.
    startpcm(bytes, 16, 2, 44100, 255, 255, 1, 0, 0, true, blockframes);
    auto out = mix(4);
    for (size_t i = 0; i < out.size() / 2; i++)
        ASSERT_LE(std::abs(s16(out, i)), 100) << "sample " << i;
}

std::vector<uint8_t> feeddata(64, 240);
int32_t feeds = 0;
void feedtwice(uint8_t** data, uint32_t* length)
{
    // The count rises on empty calls too, which lets the test see that the voice keeps asking.
    // From the third call on both arguments stay untouched, which counts as no data.
    if (feeds++ < 2) {
        *data = feeddata.data();
        *length = uint32_t(feeddata.size());
    }
}

TEST_F(Mixer, DemandFeedPlaysWhatItIsGivenAndWaits)
{
    start(11025, 1, 8);
    feeds = 0;
    int32_t h = MV_StartDemandFeed(feedtwice, 11025, 0, 255, 0, 0, 1, 3);
    ASSERT_GT(h, 0);
    auto out = mix(1);
    EXPECT_EQ(out[0], 240);
    // Two feeds of 64 bytes make 128 frames, so frame 127 is the last one fed and 128 is already
    // silence.
    EXPECT_EQ(out[127], 240);
    EXPECT_EQ(out[128], 128);
    out = mix(2);
    EXPECT_EQ(out[0], 128);
    EXPECT_EQ(MV_IsVoiceActive(h), 1);  // silent, asking again
    // Two calls delivered data, so at least two more must have come back empty during the three
    // buffers.
    EXPECT_GE(feeds, 4);
    EXPECT_TRUE(donevalues.empty());
}

}  // namespace
