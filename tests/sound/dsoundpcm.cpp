// The DirectSound PCM driver on the shared output in manual mode: the test
// renders frames, then waits for the fill thread's answer.
#include "sound/dsoundpcm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "sound/audioout.h"
#include "sound/mixer.h"
#include "tests/support/support.h"

namespace {

std::vector<uint8_t> testring;
// Counts the driver's requests for another ring buffer, which come from the caller's thread during
// the start and from the fill thread later. The tests read it after waitfills has seen the fill
// they are interested in.
int32_t services = 0;
void countservice()
{
    services++;
}

// Polls until the running total of fills reaches count, so callers pass a base value plus the
// fills they expect. The deadline of 20 seconds turns a missing fill into a failed test instead of
// a hang.
bool waitfills(int64_t count)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (DSOUND_FillCount() < count)
        if (std::chrono::steady_clock::now() > until)
            return false;
        else
            std::this_thread::yield();
    return true;
}

std::vector<int16_t> render(int32_t frames)
{
    std::vector<int16_t> out(size_t(frames) * 2);
    audiooutrender(reinterpret_cast<uint8_t*>(out.data()), frames * 4);
    return out;
}

std::vector<uint8_t> secondarybytes()
{
    void *p1, *p2;
    uint32_t n1 = 0, n2 = 0;
    std::vector<uint8_t> bytes;
    // The entire-buffer flag makes the offset and size of 0 irrelevant and puts everything into
    // the first part. A refused lock gives an empty vector.
    if (dsbufferlock(DSOUND_SecondaryBuffer(), 0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER) != DS_OK)
        return bytes;
    bytes.assign(static_cast<uint8_t*>(p1), static_cast<uint8_t*>(p1) + n1);
    dsbufferunlock(DSOUND_SecondaryBuffer(), p1, n1, p2, n2);
    return bytes;
}

struct PCMDriver : ::testing::Test {
    int64_t fills0 = 0;
    void SetUp() override
    {
        audiooutsetmanual(true, 44100, 2, 16);
        // A ring of four 1024-byte buffers, each of its own byte value.
        testring.assign(4096, 0);
        // The buffers hold 0x10, 0x20, 0x30 and 0x40, so any copied byte tells which ring buffer
        // it came from.
        for (int i = 0; i < 4; i++)
            memset(testring.data() + 1024 * i, 0x10 * (i + 1), 1024);
        services = 0;
    }
    void TearDown() override
    {
        // The mixer goes down before the driver it feeds. The counts are checked only after both
        // are gone, and each call also has to work for tests that never started them.
        MV_Teardown();
        DSOUND_Shutdown();
        SD_ResetSelection();
        EXPECT_EQ(dsdevicecount(), 0);
        EXPECT_EQ(dsbuffercount(), 0);
        EXPECT_EQ(audiooutusers(), 0);
        audiooutsetmanual(false);
    }
    void startdriver()
    {
        int32_t rate = 44100, channels = 2, bits = 16;
        ASSERT_EQ(DSOUND_PCM_Startup(&rate, &channels, &bits, nullptr), 0);
        // The count is a running total, so the tests measure from the value it has after start-up.
        fills0 = DSOUND_FillCount();
    }
};

TEST_F(PCMDriver, MixingNeedsStartupAndCodesHaveTexts)
{
    EXPECT_EQ(DSOUND_PCM_StartMixing(testring.data(), 1024, 4, countservice), -1);
    // Code -1 stands for the last error, here the uninitialised state, which also has the code -2
    // of its own. Codes past the table, such as 15, get the unknown text.
    EXPECT_STREQ(DSOUND_ErrorText(-1), "DirectSound uninitialised.");
    EXPECT_STREQ(DSOUND_ErrorText(-2), "DirectSound uninitialised.");
    EXPECT_STREQ(DSOUND_ErrorText(0), "DirectSound ok.");
    EXPECT_STREQ(DSOUND_ErrorText(7), "DirectSound error: secondary buffer SetFormat failed.");
    EXPECT_STREQ(DSOUND_ErrorText(14), "DirectSound error: failed creating mix mutex.");
    EXPECT_STREQ(DSOUND_ErrorText(15), "Unknown DirectSound error code.");
}

TEST_F(PCMDriver, HalvesAreRefilledFromTheRingAtTheirNotifications)
{
    startdriver();
    // 16384 bytes are 4096 frames, which the driver treats as two halves of 8192.
    EXPECT_EQ(secondarybytes().size(), 16384u);
    ASSERT_EQ(DSOUND_PCM_StartMixing(testring.data(), 1024, 4, countservice), 0);
    // The first half comes from the ring on the caller's thread.
    EXPECT_EQ(services, 7);
    auto bytes = secondarybytes();
    // The ring is gone through twice in a half. Byte 5000, for example, lies in buffer 5000 / 1024
    // = 4, which wraps to ring buffer 0 and its value 0x10.
    for (int i = 0; i < 8192; i++)
        ASSERT_EQ(bytes[size_t(i)], 0x10 * ((i / 1024) % 4 + 1)) << i;

    render(1);  // the cursor at 0: half 1 is filled
    ASSERT_TRUE(waitfills(fills0 + 1));
    EXPECT_EQ(services, 15);
    // These 2047 frames bring the cursor to byte 8192 without playing the frame there, so the
    // count must not move yet.
    render(2046);
    render(1);
    EXPECT_EQ(DSOUND_FillCount(), fills0 + 1);
    render(1);  // byte 8192: half 0 is filled
    ASSERT_TRUE(waitfills(fills0 + 2));
    EXPECT_EQ(services, 23);
}

TEST_F(PCMDriver, StopEndsTheFillThreadAndRestartMakesANewOne)
{
    startdriver();
    ASSERT_EQ(DSOUND_PCM_StartMixing(testring.data(), 1024, 4, countservice), 0);
    render(1);
    ASSERT_TRUE(waitfills(fills0 + 1));
    DSOUND_PCM_StopMixing();  // returns once the thread has ended
    // Plays as many frames as the whole secondary buffer has; with the thread gone neither
    // notification brings a fill.
    render(4096);
    EXPECT_EQ(DSOUND_FillCount(), fills0 + 1);
    uint32_t status = 1;
    dsbuffergetstatus(DSOUND_SecondaryBuffer(), &status);
    EXPECT_EQ(status, 0u);

    ASSERT_EQ(DSOUND_PCM_StartMixing(testring.data(), 1024, 4, countservice), 0);
    render(1);
    ASSERT_TRUE(waitfills(fills0 + 2));
    DSOUND_PCM_Teardown();
    EXPECT_EQ(DSOUND_PCM_StartMixing(testring.data(), 1024, 4, countservice), -1);
}

TEST_F(PCMDriver, LostBufferIsRestoredOnceAndAFailedRestoreSkipsTheFill)
{
    startdriver();
    ASSERT_EQ(DSOUND_PCM_StartMixing(testring.data(), 1024, 4, countservice), 0);
    // With false a restore works, so the fill thread gets the buffer back and fills half 1 as
    // usual: 7 + 8 = 15 calls, and the lost bit is clear afterwards.
    dsbuffersetlost(DSOUND_SecondaryBuffer(), false);
    render(1);
    ASSERT_TRUE(waitfills(fills0 + 1));
    uint32_t status = 0;
    dsbuffergetstatus(DSOUND_SecondaryBuffer(), &status);
    EXPECT_EQ(status & DSBSTATUS_BUFFERLOST, 0u);
    EXPECT_EQ(services, 15);
    auto bytes = secondarybytes();
    EXPECT_EQ(bytes[8192], 0x10);  // half 1 came from the ring (it was silence)

    render(2047);
    // A new value in the ring would show up in half 0 if the fill copied anything. The fill still
    // counts as done when its restore fails, which is why waitfills returns below.
    testring.assign(testring.size(), 0x77);
    dsbuffersetlost(DSOUND_SecondaryBuffer(), true);
    render(1);
    ASSERT_TRUE(waitfills(fills0 + 2));
    EXPECT_EQ(services, 15);  // nothing was copied
    dsbuffersetlost(DSOUND_SecondaryBuffer(), false);
    dsbufferrestore(DSOUND_SecondaryBuffer());
    bytes = secondarybytes();
    EXPECT_EQ(bytes[0], 0x10);  // half 0 kept its old contents
}

TEST_F(PCMDriver, StartupFailuresReportTheirStepAndLeaveNothing)
{
    struct Case {
        dsfault fault;
        int32_t code;
    } cases[] = {
        {dsfault::createdevice, 2}, {dsfault::cooperativelevel, 3}, {dsfault::createprimary, 4},
        {dsfault::setformat, 6},    {dsfault::createsecondary, 5},  {dsfault::getnotify, 8},
        {dsfault::setpositions, 10}, {dsfault::playprimary, 11},
    };
    // Each failed start-up must report the code of its step and give back everything it had
    // created before that step.
    for (const auto& c : cases) {
        dsinjectfault(c.fault);
        int32_t rate = 44100, channels = 2, bits = 16;
        EXPECT_EQ(DSOUND_PCM_Startup(&rate, &channels, &bits, nullptr), -1);
        EXPECT_EQ(DSOUND_GetErrorCode(), c.code);
        EXPECT_EQ(dsdevicecount(), 0) << c.code;
        EXPECT_EQ(dsbuffercount(), 0) << c.code;
        EXPECT_EQ(DSOUND_GetDevice(), nullptr);
    }
    dsinjectfault(dsfault::none);

    // A secondary buffer that will not play leaves no thread behind.
    startdriver();
    // A fault strikes once: the second StartMixing succeeds without the fault being cleared. It
    // also shows that a failed start leaves the driver ready for another try.
    dsinjectfault(dsfault::playsecondary);
    EXPECT_EQ(DSOUND_PCM_StartMixing(testring.data(), 1024, 4, countservice), -1);
    EXPECT_STREQ(DSOUND_ErrorText(-1), "DirectSound error: secondary buffer Play failed.");
    EXPECT_EQ(DSOUND_PCM_StartMixing(testring.data(), 1024, 4, countservice), 0);
}

TEST_F(PCMDriver, RestartReleasesItsOwnObjectsButNotTheStreamers)
{
    startdriver();
    // Starting again without a shutdown replaces the driver's own objects, so there is still one
    // device with its primary and secondary buffer.
    startdriver();
    EXPECT_EQ(dsdevicecount(), 1);
    EXPECT_EQ(dsbuffercount(), 2);

    // The music streamer's buffer on the first device keeps that device.
    dsformat f = dsmakeformat(2, 22050, 16);
    dsbufferdesc desc{DSBCAPS_CTRLVOLUME, 4096, &f};
    dsbuffer* music = nullptr;
    ASSERT_EQ(dscreatebuffer(DSOUND_GetDevice(), &desc, &music), DS_OK);
    // The music buffer keeps the old device alive, so the new one cannot get the same address and
    // comparing the pointers means something.
    dsdevice* old = DSOUND_GetDevice();
    startdriver();
    EXPECT_NE(DSOUND_GetDevice(), old);
    EXPECT_EQ(dsdevicecount(), 2);
    EXPECT_EQ(dsbufferplay(music, DSBPLAY_LOOPING), DS_OK);
    render(16);
    dsbufferrelease(music);
    EXPECT_EQ(dsdevicecount(), 1);
}

TEST_F(PCMDriver, MixerOutputArrivesExactlyAfterTheLead)
{
    int32_t rate = 44100, channels = 2, bits = 16;
    ASSERT_EQ(MV_Startup(3, 8, &rate, &channels, &bits, nullptr), 0);
    std::vector<uint8_t> voice(5000);
    // The pattern repeats only after 251 samples, a length that fits no buffer size, so a lost,
    // doubled or misplaced buffer shows as a wrong value.
    for (size_t i = 0; i < voice.size(); i++)
        voice[i] = uint8_t((i * 37 + 11) % 251 + 2);
    ASSERT_GT(MV_StartRaw(voice.data(), int32_t(voice.size()), 44100, 0, 255, 255, 255, 1, 0), 0);
    int64_t fills = DSOUND_FillCount();
    std::vector<int16_t> out;
    for (int half = 0; half < 5; half++) {
        // Waiting after each half makes sure the fill it caused is finished before the next half
        // is played. Five halves are 10240 frames, enough for the lead of 2304 and the 5000 of the
        // voice.
        auto part = render(2048);
        out.insert(out.end(), part.begin(), part.end());
        ASSERT_TRUE(waitfills(fills + half + 1));
    }
    // The first half was filled at start-up and the mixer runs one buffer
    // ahead of the copy: 2048 + 256 frames of silence.
    const size_t lead = 2048 + 256;
    for (size_t f = 0; f < lead; f++)
        ASSERT_EQ(out[2 * f], 0) << f;
    for (size_t i = 0; i < voice.size(); i++) {
        int32_t expect = (int32_t(voice[i]) - 128) * 256;
        ASSERT_EQ(out[2 * (lead + i)], expect) << i;
        ASSERT_EQ(out[2 * (lead + i) + 1], expect) << i;
    }
    EXPECT_EQ(out[2 * (lead + voice.size())], 0);
}

// Counts sign changes and the peak of the left channel of raw 16-bit
// stereo output.
void analyse(const std::vector<uint8_t>& file, size_t firstframe, size_t frames, int32_t* crossings, int32_t* peak)
{
    *crossings = 0;
    *peak = 0;
    // Keeps the last sample that was not zero, so a wave passing through zero counts once: 5, 0,
    // -5 is one crossing.
    int32_t last = 0;
    for (size_t f = firstframe; f < firstframe + frames; f++) {
        int32_t s = int16_t(uint16_t(file[4 * f] | (file[4 * f + 1] << 8)));
        *peak = std::max(*peak, std::abs(s));
        if (s != 0) {
            if (last != 0 && (s > 0) != (last > 0))
                (*crossings)++;
            last = s;
        }
    }
}

TEST(PCMDiskOutput, ToneReachesTheFileAtItsFrequencyAndLevel)
{
    support::TempDir dir;
    std::string path = dir.file("out.raw");
    const char* olddriver = getenv("SDL_AUDIODRIVER");
    // Copied because a later setenv may invalidate the pointer from getenv. An unset and an empty
    // variable are both treated as unset when it is put back.
    std::string keep = olddriver ? olddriver : "";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);

    // 441 Hz: 100 samples a period at 44100 Hz, amplitude 100 of 127.
    std::vector<uint8_t> tone(100);
    for (int i = 0; i < 100; i++)
        tone[size_t(i)] = uint8_t(128 + std::lround(100 * std::sin(2 * M_PI * i / 100.0)));
    int32_t rate = 44100, channels = 2, bits = 16;
    ASSERT_EQ(MV_Startup(3, 8, &rate, &channels, &bits, nullptr), 0) << MV_ErrorText(-1);
    ASSERT_GT(MV_StartLoopedRaw(tone.data(), 100, tone.data(), tone.data() + 100, 44100, 0, 255, 255, 255, 1, 0), 0);
    const size_t wanted = size_t(44100) * 4 * 6 / 10;  // 0.6 s of output
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Only waits; a file that stays too short is reported by the size check further down, after
    // the mixer is closed and the environment restored.
    while (support::readfile(path).size() < wanted && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    MV_Teardown();
    DSOUND_Shutdown();
    SD_ResetSelection();
    if (keep.empty())
        unsetenv("SDL_AUDIODRIVER");
    else
        setenv("SDL_AUDIODRIVER", keep.c_str(), 1);
    unsetenv("SDL_DISKAUDIOFILE");

    auto file = support::readfile(path);
    ASSERT_GE(file.size(), wanted);
    // Skip the silent lead; measure a quarter second.
    int32_t crossings, peak;
    // Starts at 8820 frames, 0.2 s, and measures 11025, 0.25 s.
    analyse(file, 8820, 11025, &crossings, &peak);
    // A period has two sign changes, so about 220 crossings in a quarter second give 220 / 2 /
    // 0.25 = 440 Hz.
    double frequency = crossings / 2.0 / 0.25;
    EXPECT_NEAR(frequency, 441.0, 441.0 * 0.03);
    EXPECT_NEAR(peak, 100 * 256, 300);
}

}  // namespace

namespace {

// Atomic because voices may end on the fill thread as well as on the game thread.
std::atomic<int32_t> donecount{0};

// The game thread starts, moves, re-pitches and stops voices and changes
// the echo and the volume while another thread renders the output and the
// fill thread mixes: nothing may race (the ThreadSanitizer run checks).
TEST_F(PCMDriver, GameThreadChangesVoicesWhileTheFillThreadMixes)
{
    int32_t rate = 44100, channels = 2, bits = 16;
    ASSERT_EQ(MV_Startup(3, 8, &rate, &channels, &bits, nullptr), 0);
    donecount = 0;
    MV_SetDoneCallback([](int32_t) { donecount++; });
    std::vector<uint8_t> sound(3000);
    for (size_t i = 0; i < sound.size(); i++)
        sound[i] = uint8_t(128 + 60 * std::sin(double(i) / 5));
    std::atomic<bool> stop{false};
    std::thread output([&] {
        while (!stop)
            render(512);
    });
    int32_t started = 0;
    for (int i = 0; i < 300; i++) {
        // Length, rate, volumes and priority change with i, so voices end at different times. A
        // start may fail when all eight voices are taken; the calls below then get an unusable
        // handle and must cope with it.
        int32_t h = MV_StartRaw(sound.data(), int32_t(sound.size()) - (i % 7) * 300, 22050 + i * 10, 0, 255,
                                i % 256, 255 - i % 256, i % 4, i);
        if (h > 0)
            started++;
        MV_SetVoicePan(h, 200, i % 200, 100);
        MV_SetVoice3D(h, i % 32, i % 300);
        // Runs from -1200 to 1200 in steps of 100.
        MV_SetVoicePitch(h, (i % 25) * 100 - 1200);
        MV_SetVoiceRate(h, 11025 + i);
        if (i % 5 == 0)
            MV_RetireVoice(h);
        if (i % 11 == 0)
            MV_SetReverbVolume(i % 256);
        if (i % 13 == 0)
            MV_SetReverbShift(i % 17);
        if (i % 17 == 0)
            MV_SetReverbDelayFrames(i * 3);
        if (i % 19 == 0)
            MV_ApplyMasterVolume(i % 256);
        if (i % 23 == 0)
            MV_PauseVoice(h, 1);
        MV_HasVoiceFor(i % 4);
        std::this_thread::yield();
    }
    // Ends the voices that are still playing or paused, so that each successful start has its done
    // call by the time the two counts are compared.
    MV_RetireAllVoices();
    stop = true;
    // The rendering thread has to be finished before the teardown takes the driver's objects away.
    output.join();
    MV_Teardown();
    EXPECT_EQ(donecount.load(), started);
}

}  // namespace
