// The FX layer and the VOC, WAV and Ogg Vorbis voices, mixed by hand on the
// silent driver row and compared sample by sample.
#include "sound/fx.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "sound/audioout.h"
#include "sound/dsoundpcm.h"
#include "sound/sounddrivers.h"
#include "tests/support/pictures.h"
#include "tests/support/soundwriter.h"

namespace {

using support::VocBlock;

// Collects the values of ended voices in the order they end, so the tests can check both that a
// voice finished and that it reported just once.
std::vector<int32_t> donevalues;
void recorddone(int32_t value)
{
    donevalues.push_back(value);
}

// Each step adds 13 and wraps at 256; as 13 is odd, 256 samples pass before the ramp repeats. The
// seed moves the start: seed 1 begins 31, 44, 57.
std::vector<uint8_t> ramp8(size_t n, uint32_t seed)
{
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; i++)
        out[i] = uint8_t(seed * 31 + i * 13);
    return out;
}

// Interleaves the channels and gives the second one a longer period and an offset of 500 instead
// of -500, so that swapped or merged channels cannot pass for right ones. The peak, 12500, stays
// well inside 16 bits.
std::vector<int16_t> tone16(size_t n, int32_t channels, int32_t period)
{
    std::vector<int16_t> out(n * size_t(channels));
    for (size_t i = 0; i < n; i++)
        for (int32_t c = 0; c < channels; c++)
            out[i * size_t(channels) + size_t(c)] =
                int16_t(12000 * std::sin(2 * M_PI * double(i) / (period + 3 * c)) + (c ? 500 : -500));
    return out;
}

// Stereo 16-bit output frames.
struct Frame {
    int32_t left, right;
    // The comparison lets whole vectors be checked with EXPECT_EQ, and the stream operator below
    // makes a failure print readable numbers.
    bool operator==(const Frame& o) const { return left == o.left && right == o.right; }
};

std::ostream& operator<<(std::ostream& os, const Frame& f)
{
    return os << "(" << f.left << ", " << f.right << ")";
}

// Works out what the mixer should give for 8-bit samples at full volume: (v - 128) * 256, with
// mono on both sides. An incomplete frame at the end is dropped by the loop's bound.
std::vector<Frame> frames8(const std::vector<uint8_t>& samples, int32_t channels)
{
    std::vector<Frame> out;
    for (size_t i = 0; i + size_t(channels) <= samples.size(); i += size_t(channels)) {
        int32_t l = (samples[i] - 128) * 256;
        out.push_back({l, channels == 2 ? (samples[i + 1] - 128) * 256 : l});
    }
    return out;
}

// The same for 16-bit samples, which pass through unchanged.
std::vector<Frame> frames16(const std::vector<int16_t>& samples, int32_t channels)
{
    std::vector<Frame> out;
    for (size_t i = 0; i + size_t(channels) <= samples.size(); i += size_t(channels))
        out.push_back({samples[i], channels == 2 ? samples[i + 1] : samples[i]});
    return out;
}

void append(std::vector<Frame>& to, const std::vector<Frame>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

struct Fx : ::testing::Test {
    // Starts the silent row with 16-bit stereo. Most tests pass the sound's own rate, so that one
    // sample makes one output frame and the comparison can be exact.
    void start(int32_t rate, int32_t voices = 8)
    {
        int32_t channels = 2, bits = 16;
        ASSERT_EQ(FX_Startup(0, voices, &channels, &bits, &rate, nullptr), 0) << FX_ErrorText(-1);
        FX_SetDoneCallback(recorddone);
        donevalues.clear();
    }
    void TearDown() override
    {
        // Runs also for tests that never started anything. The last error is a global and would
        // otherwise reach the next test.
        FX_Shutdown();
        SD_ResetSelection();
        donevalues.clear();
        FX_LastError = FX_Ok;
    }
    // Mixes n buffers of 16-bit stereo output.
    static std::vector<Frame> mix(int32_t buffers)
    {
        std::vector<Frame> out;
        for (int32_t b = 0; b < buffers; b++) {
            // Each call mixes one more buffer, which is then read from the page the mixer names. A
            // buffer is 256 frames of two little-endian 16-bit samples, and the cast through
            // uint16_t brings the sign back.
            MV_ServiceMix();
            const uint8_t* page = MV_MixBufferAt(MV_GetMixPage());
            for (int32_t f = 0; f < 256; f++) {
                const uint8_t* p = page + 4 * f;
                out.push_back({int16_t(uint16_t(p[0] | p[1] << 8)), int16_t(uint16_t(p[2] | p[3] << 8))});
            }
        }
        return out;
    }
    // The played frames up to the first of `silent` silent frames in a row.
    static std::vector<Frame> played(const std::vector<Frame>& out)
    {
        // Cuts silent frames off the end only; silence inside a sound stays. A sound whose own
        // last sample is silent, 128 in 8 bits, would come back too short, so the test data must
        // not end that way. Output with no sound at all gives an empty vector.
        size_t end = out.size();
        while (end > 0 && out[end - 1] == Frame{0, 0})
            end--;
        return std::vector<Frame>(out.begin(), out.begin() + long(end));
    }
};

TEST_F(Fx, StartupSelectsTheRowAndTakesChannelsBitsRate)
{
    // Row 3 is the DirectSound driver, which opens the shared output; manual mode lets it do so
    // without a device.
    audiooutsetmanual(true, 44100, 2, 16);
    // Request, expected result and expected driver row. Only -2 and 3 lead to row 3, the other
    // accepted numbers lead to row 0, and -1 and 7 are refused.
    struct Case {
        int32_t request, result, row;
    } cases[] = {
        {-2, 0, 3}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 3}, {4, 0, 0},
        {5, 0, 0},  {6, 0, 0}, {7, -1, -1}, {-1, -1, -1},
    };
    for (const auto& c : cases) {
        int32_t channels = 1, bits = 8, rate = 22050;
        // A row left over from the case before must not pass for a fresh choice.
        SoundDriver_PCMIndex = -1;
        EXPECT_EQ(FX_Startup(c.request, 4, &channels, &bits, &rate, nullptr), c.result) << c.request;
        if (c.result == 0) {
            EXPECT_EQ(SoundDriver_PCMIndex, c.row) << c.request;
            EXPECT_EQ(MV_Channels, 1);
            EXPECT_EQ(MV_Bits, 8);
            EXPECT_EQ(MV_MixRate, 22050);
            EXPECT_EQ(FX_Running, 1);
        } else {
            EXPECT_STREQ(FX_ErrorText(-1), "Invalid Sound Fx device.");
        }
        // Must also succeed after a start-up that was refused.
        EXPECT_EQ(FX_Shutdown(), 0);
        EXPECT_EQ(FX_Running, 0);
    }
    // The silent row's texts stand for every driver error.
    int32_t channels = 2, bits = 16, rate = 44100;
    ASSERT_EQ(FX_Startup(1, 4, &channels, &bits, &rate, nullptr), 0);
    // Sets the errors of two layers by hand. The text for -1 is looked up from the FX code to the
    // mixer's code and from there to the driver, whose row supplies the words.
    MV_LastError = MV_DriverError;
    FX_LastError = FX_MultiVocError;
    EXPECT_STREQ(FX_ErrorText(-1), "No sound, Ok.");
    EXPECT_STREQ(FX_ErrorText(FX_SoundCardError), "No sound, Ok.");
    EXPECT_STREQ(FX_ErrorText(FX_Ok), "Fx ok.");
    EXPECT_STREQ(FX_ErrorText(9), "Unknown Fx error code.");
    FX_Shutdown();
    DSOUND_Shutdown();
    audiooutsetmanual(false);
}

TEST_F(Fx, SoundKindFromTheBytesThatExist)
{
    auto voc = support::vocfile({support::vocterminator()});
    // Differs from the good file only in byte 19, where 0x1A should end the signature.
    auto badvoc = support::vocfile({support::vocterminator()}, 0x00);
    auto wav = support::wavfile(1, 11025, 8, {128});
    // The first 12 bytes hold RIFF, a size and WAVE; changing byte 8 spoils WAVE while RIFF stays.
    std::vector<uint8_t> riffonly(wav.begin(), wav.begin() + 12);
    riffonly[8] = 'X';
    std::vector<uint8_t> ogg = {'O', 'g', 'g', 'S'};
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        int32_t length;
        fxkind kind;
    } cases[] = {
        {"voc", voc, int32_t(voc.size()), fxkind::voc},
        {"voc with 0x00 at 19", badvoc, int32_t(badvoc.size()), fxkind::unknown},
        {"voc cut before 0x1A", voc, 19, fxkind::unknown},
        {"wav", wav, int32_t(wav.size()), fxkind::wav},
        {"wav cut", wav, 11, fxkind::unknown},
        {"riff without wave", riffonly, 12, fxkind::unknown},
        {"ogg", ogg, 4, fxkind::vorbis},
        {"ogg cut", ogg, 3, fxkind::unknown},
        {"nothing", ogg, 0, fxkind::unknown},
    };
    // The length passed in decides, not the vector's size: the same Ogg bytes are known at 4,
    // unknown at 3, and at 0 nothing may be read at all.
    for (const auto& c : cases)
        EXPECT_EQ(FX_SoundKind(c.data.data(), c.length), c.kind) << c.name;

    start(11025);
    // An unknown kind is refused before a voice is taken, and the FX layer reports it as a mixer
    // error.
    EXPECT_EQ(FX_PlaySound(badvoc.data(), int32_t(badvoc.size()), 0, 255, 255, 255, 1, 0), FX_Warning);
    EXPECT_EQ(FX_LastError, FX_MultiVocError);
    EXPECT_EQ(FX_PlaySound3D(badvoc.data(), int32_t(badvoc.size()), 0, 0, 0, 1, 0), FX_Warning);
    // The mixer itself checks the 19 characters only.
    EXPECT_GT(MV_StartVOC(badvoc.data(), int32_t(badvoc.size()), 0, 255, 255, 255, 1, 0), 0);
}

TEST_F(Fx, PlayLengthComesFromTheImageAsTheVoiceWouldPlayIt)
{
    // A rate byte of 165 means 1000000 / (256 - 165) = 10989 Hz.
    const std::vector<uint8_t> second8(10989, 128);  // one second at 10989 Hz
    // 44100 bytes at 4 a frame are 11025 frames, half a second at 22050 Hz.
    const std::vector<uint8_t> half16stereo(22050 * 4 / 2, 0);
    std::vector<int16_t> frames(11025, 0);
    auto cut = [](std::vector<uint8_t> image, size_t size) {
        image.resize(size);
        return image;
    };
    // The length counts what a voice would play, not what the file describes. Silence, text,
    // formats the voice skips and blocks behind the terminator add nothing. In the extended case,
    // 10989 stereo frames and 22050 frames at 22050 Hz give one second each.
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        int32_t milliseconds;
    } cases[] = {
        {"VOC sound block", support::vocfile({support::vocsound(165, second8), support::vocterminator()}), 1000},
        {"VOC silence, text and an unplayed format add nothing",
         support::vocfile({support::vocsilence(10000, 165), support::voctext("hi"), support::vocsound(165, second8),
                           support::vocnew(22050, 8, 1, 1, std::vector<uint8_t>(22050, 1)), support::vocterminator()}),
         1000},
        {"VOC continuation at the last block's rate",
         support::vocfile({support::vocsound(165, second8), support::voccontinue(second8), support::vocterminator()}),
         2000},
        {"VOC extended stereo and a new 16-bit stereo block",
         support::vocfile({support::vocextended(65536 - 11648, 0, 1),
                           support::vocsound(0, std::vector<uint8_t>(2 * 10989, 128)),
                           support::vocnew(22050, 16, 2, 4, std::vector<uint8_t>(22050 * 4, 0)),
                           support::vocterminator(), support::voccontinue(second8)}),
         2000},
        {"WAV 16-bit stereo after another chunk", support::wavfile(2, 22050, 16, half16stereo, {{"LIST", {1, 2, 3, 4}}}),
         500},
        {"WAV mono 8-bit", support::wavfile(1, 1000, 8, std::vector<uint8_t>(1501, 0)), 1501},
        {"Ogg Vorbis", support::oggvorbis(1, 22050, frames, 3), 500},
        {"no sound image", std::vector<uint8_t>(64, 7), -1},
        {"WAV cut before its data", cut(support::wavfile(1, 11025, 8, second8), 36), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FX_SoundMilliseconds(c.image.data(), int32_t(c.image.size())), c.milliseconds) << c.name;
    // A null image is refused even when the length says there are bytes.
    EXPECT_EQ(FX_SoundMilliseconds(nullptr, 10), -1);
}

TEST_F(Fx, VocBlocksOfEveryKindPlayInOrder)
{
    // 256000000 / (65536 - 165 * 256) = 10989 Hz for the mono blocks.
    const int32_t rate = 10989;
    // The parts are 40, 30, 25 and 35 frames long, 130 in all, so two buffers hold them with
    // silence to spare.
    auto a = ramp8(40, 1), b = ramp8(30, 2), st = ramp8(2 * 25, 3);
    auto w = tone16(35, 2, 9);
    auto voc = support::vocfile({
        support::vocsound(165, a),
        support::vocsilence(100, 165),
        support::vocmarker(7),
        support::voctext("hello"),
        support::voccontinue(b),
        support::vocextended(65536 - 11648, 0, 1),  // stereo at the same rate
        support::vocsound(0, st),
        support::vocnew(uint32_t(rate), 16, 2, 4, support::pcm16bytes(w)),
        support::vocnew(uint32_t(rate), 8, 1, 1, ramp8(20, 4)),  // format 1: skipped
        support::vocterminator(),
        support::voccontinue(ramp8(20, 5)),  // after the end: never played
    });
    start(rate);
    int32_t h = FX_PlaySound(voc.data(), int32_t(voc.size()), 0, 255, 255, 255, 1, 42);
    ASSERT_GT(h, 0) << FX_ErrorText(-1);
    auto out = mix(2);
    // The silence block is left out of the expected frames, because the voice passes over it and
    // goes straight on to the next samples.
    std::vector<Frame> expect = frames8(a, 1);
    append(expect, frames8(b, 1));
    append(expect, frames8(st, 2));
    append(expect, frames16(w, 2));
    ASSERT_EQ(played(out).size(), expect.size());
    for (size_t i = 0; i < expect.size(); i++)
        ASSERT_EQ(out[i], expect[i]) << i;
    // One value for the whole file: the voice is done once, not after each block.
    EXPECT_EQ(donevalues, std::vector<int32_t>({42}));
}

TEST_F(Fx, VocRepeatBlocksRepeatTheirPart)
{
    auto a = ramp8(10, 1), b = ramp8(12, 2), c = ramp8(9, 3);
    // Builds a, then b inside a repeat, then c, and only the repeat count differs between the two
    // files.
    auto make = [&](uint16_t count) {
        return support::vocfile({support::vocsound(165, a), support::vocrepeat(count), support::voccontinue(b),
                                 support::vocendrepeat(), support::voccontinue(c), support::vocterminator()});
    };
    start(10989);
    auto three = make(3);
    ASSERT_GT(FX_PlayVOC(three.data(), int32_t(three.size()), 0, 255, 255, 255, 1, 1), 0);
    auto out = played(mix(2));
    std::vector<Frame> expect = frames8(a, 1);
    // The count gives the repeats after the first pass, so 3 plays the part four times: 10 + 4 *
    // 12 + 9 = 67 frames.
    for (int i = 0; i < 4; i++)
        append(expect, frames8(b, 1));
    append(expect, frames8(c, 1));
    EXPECT_EQ(out, expect);

    // 0xFFFF repeats until looping is stopped, then the rest plays.
    auto endless = make(0xFFFF);
    int32_t h = FX_PlayVOC(endless.data(), int32_t(endless.size()), 0, 255, 255, 255, 1, 2);
    out = mix(40);
    EXPECT_EQ(FX_IsVoiceActive(h), 1);
    // Frame 10 + 12 * 700 = 8410, within the 10240 mixed, is the first of the 701st pass, so the
    // loop has kept its place exactly.
    EXPECT_EQ(out[10 + 12 * 700], frames8(b, 1)[0]);
    // The voice is not cut off: it finishes the current pass, plays c and ends by itself within
    // the two buffers mixed next.
    ASSERT_EQ(FX_StopVoiceLooping(h), 0);
    mix(2);
    EXPECT_EQ(FX_IsVoiceActive(h), 0);
    EXPECT_EQ(donevalues, std::vector<int32_t>({1, 2}));
}

TEST_F(Fx, VocWalksWithoutSamplesEnd)
{
    auto a = ramp8(10, 1), c = ramp8(9, 3);
    start(10989);
    // Files in which a repeat or a loop never meets a sample. The walk through the blocks has to
    // notice this and go on or end, because otherwise it would circle forever inside a single mix
    // call.
    struct Case {
        const char* name;
        std::vector<uint8_t> voc;
        bool looped;
        std::vector<Frame> expect;
    } cases[] = {
        {"endless repeat of silence", support::vocfile({support::vocsound(165, a), support::vocrepeat(0xFFFF),
                                                        support::vocsilence(10, 165), support::vocmarker(1),
                                                        support::vocendrepeat(), support::voccontinue(c),
                                                        support::vocterminator()}),
         false, frames8(a, 1)},
        {"looped without samples", support::vocfile({support::vocsilence(10, 165), support::vocmarker(1),
                                                     support::vocterminator()}),
         true, {}},
        {"looped empty repeat", support::vocfile({support::vocrepeat(3), support::vocendrepeat(),
                                                  support::vocterminator()}),
         true, {}},
        {"rate 0 and empty blocks", support::vocfile({support::voccontinue(a), support::vocnew(0, 8, 1, 0, a),
                                                      support::vocsound(165, {}), support::vocterminator()}),
         false, {}},
        {"cut in a block", {}, false, frames8(std::vector<uint8_t>(a.begin(), a.begin() + 6), 1)},
    };
    auto cut = support::vocfile({support::vocsound(165, a), support::vocterminator()});
    // 26 bytes of file header, 4 of block header and 2 for rate and codec leave 6 samples, though
    // the block claims 10. Those 6 are played.
    cut.resize(26 + 4 + 2 + 6);
    cases[4].voc = cut;
    cases[0].expect = frames8(a, 1);
    // The endless repeat holds only silence, so the walk leaves it and the sound after it still
    // plays.
    append(cases[0].expect, frames8(c, 1));
    int32_t value = 10;
    for (const auto& k : cases) {
        donevalues.clear();
        int32_t h = k.looped ? FX_PlaySoundLooped(k.voc.data(), int32_t(k.voc.size()), 0, 255, 255, 255, 1, value)
                             : FX_PlaySound(k.voc.data(), int32_t(k.voc.size()), 0, 255, 255, 255, 1, value);
        // A file without samples still starts and gives a handle; it ends in the mix and reports
        // its value like any other voice.
        ASSERT_GT(h, 0) << k.name;
        auto out = mix(2);
        EXPECT_EQ(played(out), k.expect) << k.name;
        EXPECT_EQ(FX_IsVoiceActive(h), 0) << k.name;
        EXPECT_EQ(donevalues, std::vector<int32_t>({value})) << k.name;
        value++;
    }

    // A header whose first block lies outside the image starts nothing.
    auto voc = support::vocfile({support::vocterminator()});
    // Byte 20 is the low byte of the first block's offset, so 26 becomes 255, far behind the end
    // of this short image.
    voc[20] = 0xFF;
    EXPECT_EQ(FX_PlaySound(voc.data(), int32_t(voc.size()), 0, 255, 255, 255, 1, 0), FX_Warning);
    EXPECT_STREQ(FX_ErrorText(-1), "Invalid VOC file passed in to Davozive.");
}

TEST_F(Fx, LoopedVocRestartsAtItsTerminator)
{
    auto a = ramp8(50, 7);
    auto voc = support::vocfile({support::vocsound(165, a), support::vocterminator()});
    start(10989);
    int32_t h = FX_PlaySoundLooped(voc.data(), int32_t(voc.size()), 0, 255, 255, 255, 1, 3);
    // 512 frames of a 50-frame sound cross the loop point ten times, and the index modulo 50 finds
    // any frame lost or added there.
    auto out = mix(2);
    auto one = frames8(a, 1);
    for (size_t i = 0; i < out.size(); i++)
        ASSERT_EQ(out[i], one[i % one.size()]) << i;
    EXPECT_EQ(FX_IsVoiceActive(h), 1);
    EXPECT_EQ(FX_StopVoice(h), 0);
    EXPECT_EQ(donevalues, std::vector<int32_t>({3}));
    // Stopping the voice made its handle invalid, so the second stop finds nothing.
    EXPECT_EQ(FX_StopVoice(h), FX_Warning);
    EXPECT_STREQ(FX_ErrorText(-1), "No voice with matching handle found.");
}

TEST_F(Fx, WavMonoAndStereoMixExactly)
{
    start(22050);
    auto mono = ramp8(300, 9);
    auto stereo = tone16(280, 2, 17);
    auto m = support::wavfile(1, 22050, 8, mono);
    auto s = support::wavfile(2, 22050, 16, support::pcm16bytes(stereo));
    ASSERT_GT(FX_PlaySound(m.data(), int32_t(m.size()), 0, 255, 255, 255, 1, 5), 0);
    // Three buffers are 768 frames, so the 300 of the sound end well inside them and the voice is
    // gone before the next one starts.
    EXPECT_EQ(played(mix(3)), frames8(mono, 1));
    ASSERT_GT(FX_PlaySound(s.data(), int32_t(s.size()), 0, 255, 255, 255, 1, 6), 0);
    EXPECT_EQ(played(mix(3)), frames16(stereo, 2));
    EXPECT_EQ(donevalues, std::vector<int32_t>({5, 6}));

    // Looped, it plays again from its first sample.
    ASSERT_GT(FX_PlaySoundLooped(m.data(), int32_t(m.size()), 0, 255, 255, 255, 1, 7), 0);
    auto out = mix(3);
    auto one = frames8(mono, 1);
    for (size_t i = 0; i < out.size(); i++)
        ASSERT_EQ(out[i], one[i % one.size()]) << i;

    // A WAV placed hard right by angle: the left side is silent.
    FX_StopAll();
    // Angle 8 at distance 0 silences the left side and leaves the right one at full level.
    ASSERT_GT(FX_PlaySound3D(m.data(), int32_t(m.size()), 0, 8, 0, 1, 8), 0);
    out = mix(1);
    EXPECT_EQ(out[0].left, 0);
    EXPECT_EQ(out[0].right, one[0].right);
}

TEST_F(Fx, BadWavImagesAreRefused)
{
    start(22050);
    auto samples = ramp8(100, 1);
    auto good = support::wavfile(1, 22050, 8, samples);
    // The voice refuses a chunk between the format and the data, although FX_SoundMilliseconds
    // passes over one and gives a length.
    auto withlist = support::wavfile(1, 22050, 8, samples, {{"LIST", {'I', 'N', 'F', 'O'}}});
    // Returns a copy of the good file with a little-endian number written over it. The offsets
    // used are fields of the standard header: 16 format size, 20 tag, 22 channels, 24 rate, 34
    // bits and 40 data size.
    auto patch = [&](size_t at, uint32_t value, int bytes) {
        auto w = good;
        for (int i = 0; i < bytes; i++)
            w[at + size_t(i)] = uint8_t(value >> (8 * i));
        return w;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> wav;
        int32_t length;
    } cases[] = {
        {"LIST before data", withlist, int32_t(withlist.size())},
        {"format tag 3", patch(20, 3, 2), int32_t(good.size())},
        {"three channels", patch(22, 3, 2), int32_t(good.size())},
        {"24 bits", patch(34, 24, 2), int32_t(good.size())},
        {"rate 0", patch(24, 0, 4), int32_t(good.size())},
        {"fmt size past the end", patch(16, 0x7FFFFFF0, 4), int32_t(good.size())},
        {"cut in the header", good, 30},
        {"cut before data", good, 40},
    };
    for (const auto& c : cases) {
        // Cleared so that the text below comes from this case and not from the one before.
        FX_LastError = FX_Ok;
        EXPECT_EQ(FX_PlaySound(c.wav.data(), c.length, 0, 255, 255, 255, 1, 0), FX_Warning) << c.name;
        EXPECT_STREQ(FX_ErrorText(-1), "Invalid WAV file passed in to Davozive.") << c.name;
    }
    EXPECT_EQ(FX_CountVoices(), 0);

    // A data size past the end plays the samples that are there.
    auto longer = patch(40, 100000, 4);
    // The header promises 100000 bytes and 100 are there; the voice stops at the end of the image.
    ASSERT_GT(FX_PlaySound(longer.data(), int32_t(longer.size()), 0, 255, 255, 255, 1, 0), 0);
    EXPECT_EQ(played(mix(2)), frames8(samples, 1));
}

// Decodes an Ogg image with vorbisfile directly, frame by frame, as the
// oracle of what the voice must play.
std::vector<Frame> decodeogg(const std::vector<uint8_t>& ogg)
{
    std::vector<Frame> out;
    OggVorbis_File vf;
    // ov_open_memory is not in every version: a FILE over the bytes.
    FILE* f = fmemopen(const_cast<uint8_t*>(ogg.data()), ogg.size(), "rb");
    // An image that does not open gives an empty vector, so callers should check the size before
    // they trust the comparison.
    if (!f || ov_open(f, &vf, nullptr, 0) != 0)
        return out;
    ov_pcm_seek(&vf, 0);  // an opened chain may sit at its last stream
    char buffer[4096];
    int link = 0;
    long n;
    // Asks for little-endian, two-byte, signed samples. The result is a number of bytes, so half
    // as many samples; zero or an error ends the loop.
    while ((n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &link)) > 0) {
        // Asked again after each read, because the next stream of a chain may have another number
        // of channels.
        int channels = ov_info(&vf, link)->channels;
        std::vector<int16_t> s(size_t(n / 2));
        memcpy(s.data(), buffer, size_t(n));
        append(out, frames16(s, channels));
    }
    // Closes the FILE as well, which ov_open took over.
    ov_clear(&vf);
    return out;
}

TEST_F(Fx, OggVoicesFollowTheirChain)
{
    start(22050);
    auto mono = support::oggvorbis(1, 22050, tone16(9000, 1, 50), 11);
    auto stereo = support::oggvorbis(2, 22050, tone16(7000, 2, 30), 12);
    ASSERT_FALSE(mono.empty());
    auto chain = mono;
    // Ogg streams placed one after the other form a valid chain, here mono followed by stereo.
    chain.insert(chain.end(), stereo.begin(), stereo.end());
    auto expect = decodeogg(chain);
    // Makes sure the decoder read both streams, 16000 frames together; otherwise a voice that
    // stops after the first could match a short expectation.
    ASSERT_GT(expect.size(), 15000u);

    int32_t h = FX_PlaySound(chain.data(), int32_t(chain.size()), 0, 255, 255, 255, 1, 9);
    ASSERT_GT(h, 0) << FX_ErrorText(-1);
    // The three extra buffers cover the rounding down and let the voice run into its end.
    auto out = mix(int32_t(expect.size() / 256 + 3));
    ASSERT_EQ(played(out).size(), expect.size());
    for (size_t i = 0; i < expect.size(); i++)
        ASSERT_EQ(out[i], expect[i]) << i;
    EXPECT_EQ(donevalues, std::vector<int32_t>({9}));

    // Looped, the stream starts again after its end.
    h = FX_PlaySoundLooped(mono.data(), int32_t(mono.size()), 0, 255, 255, 255, 1, 10);
    auto once = decodeogg(mono);
    out = mix(int32_t(2 * once.size() / 256 + 2));
    EXPECT_EQ(FX_IsVoiceActive(h), 1);
    // Lies 100 frames into the second pass, where sound shows that the stream was started again.
    EXPECT_NE(out[once.size() + 100], (Frame{0, 0}));
    FX_StopVoice(h);
}

TEST_F(Fx, OggRateChangeInAChainChangesTheStep)
{
    start(44100);
    auto slow = support::oggvorbis(1, 22050, tone16(3000, 1, 40), 21);
    auto fast = support::oggvorbis(2, 44100, tone16(3000, 2, 20), 22);
    auto chain = slow;
    chain.insert(chain.end(), fast.begin(), fast.end());
    auto a = decodeogg(slow), b = decodeogg(fast);
    std::vector<Frame> expect;
    for (const auto& f : a) {
        // The first stream has half the output rate, so the voice steps half a sample a frame and
        // repeats each one without interpolation. The second has the full rate and must go one to
        // one from its first frame.
        expect.push_back(f);
        expect.push_back(f);  // half the rate: every sample twice
    }
    append(expect, b);
    ASSERT_GT(FX_PlaySound(chain.data(), int32_t(chain.size()), 0, 255, 255, 255, 1, 0), 0);
    auto out = played(mix(int32_t(expect.size() / 256 + 3)));
    ASSERT_EQ(out.size(), expect.size());
    EXPECT_EQ(out, expect);
}

TEST_F(Fx, DamagedOggStartsNothingOrEndsItsVoice)
{
    start(22050);
    auto good = support::oggvorbis(1, 22050, tone16(20000, 1, 50), 31);
    // Has the signature that marks it as Ogg, so it is the decoder and not the kind check that
    // refuses it.
    std::vector<uint8_t> garbage = {'O', 'g', 'g', 'S', 0, 2, 1, 2, 3, 4};
    EXPECT_EQ(FX_PlaySound(garbage.data(), int32_t(garbage.size()), 0, 255, 255, 255, 1, 0), FX_Warning);
    EXPECT_STREQ(FX_ErrorText(-1), "Invalid OggVorbis file passed in to Davozive.");
    // Cut or scrambled after the headers: plays what decodes, then ends.
    for (size_t keep : {good.size() / 2, good.size() - 7}) {
        // One cut loses half the file and the other just the last 7 bytes.
        auto cut = std::vector<uint8_t>(good.begin(), good.begin() + long(keep));
        donevalues.clear();
        int32_t h = FX_PlaySound(cut.data(), int32_t(cut.size()), 0, 255, 255, 255, 1, 4);
        // Both outcomes are allowed, as a cut stream may or may not open. If it plays, 100 buffers
        // are 25600 frames, more than the 20000 of the whole sound, so the voice must have ended
        // and reported once.
        if (h > 0) {
            mix(100);
            EXPECT_EQ(FX_IsVoiceActive(h), 0);
            EXPECT_EQ(donevalues, std::vector<int32_t>({4}));
        }
    }
    auto scrambled = good;
    // Changes every seventh byte from a third of the way on and leaves the start as it was.
    for (size_t i = scrambled.size() / 3; i < scrambled.size(); i += 7)
        scrambled[i] ^= 0x5A;
    int32_t h = FX_PlaySoundLooped(scrambled.data(), int32_t(scrambled.size()), 0, 255, 255, 255, 1, 4);
    if (h > 0) {
        mix(100);
        // Whether the damage has already ended the looped voice is left open, so the result is
        // ignored; the count of zero below is what matters.
        FX_StopVoice(h);
    }
    EXPECT_EQ(FX_CountVoices(), 0);
}

TEST_F(Fx, FailuresOfTheMixerBecomeOneCode)
{
    auto w = support::wavfile(1, 11025, 8, ramp8(10, 1));
    // Nothing has been started yet, so each call fails with the warning code and the voice count
    // is simply 0.
    EXPECT_EQ(FX_PlaySound(w.data(), int32_t(w.size()), 0, 255, 255, 255, 1, 0), FX_Warning);
    EXPECT_STREQ(FX_ErrorText(-1), "Davozive not installed.");
    EXPECT_EQ(FX_PlaySound3D(w.data(), int32_t(w.size()), 0, 0, 0, 1, 0), FX_Warning);
    EXPECT_EQ(FX_StopAll(), FX_Warning);
    EXPECT_EQ(FX_CountVoices(), 0);

    start(11025, 1);
    // Takes the only voice with priority 5. The next sound has priority 4 and may not push it out,
    // and FX_HasVoiceFor must agree with what the start does.
    int32_t h = FX_PlaySound(w.data(), int32_t(w.size()), 0, 255, 255, 255, 5, 0);
    ASSERT_GT(h, 0);
    EXPECT_EQ(FX_PlaySound(w.data(), int32_t(w.size()), 0, 255, 255, 255, 4, 0), FX_Warning);
    EXPECT_STREQ(FX_ErrorText(-1), "No free voices available to Davozive.");
    EXPECT_EQ(FX_HasVoiceFor(4), 0);
    EXPECT_EQ(FX_CountVoices(), 1);
    FX_LastError = FX_Ok;
    // No voice has this handle. Setting the pan fails without touching the last error, while
    // setting the pitch records a mixer error.
    EXPECT_EQ(FX_SetVoicePan(h + 1, 255, 255, 255), FX_Warning);
    EXPECT_EQ(FX_LastError, FX_Ok);
    EXPECT_EQ(FX_SetVoicePitch(h + 1, 100), FX_Warning);
    EXPECT_EQ(FX_LastError, FX_MultiVocError);
    FX_SetVolume(100);
    EXPECT_EQ(FX_GetVolume(), 100);
    // A delay of 0 is raised to 256 frames, the length of one mixed buffer.
    FX_SetReverbDelayFrames(0);
    EXPECT_EQ(FX_ReverbDelayFrames(), 256);
    EXPECT_EQ(FX_MaxReverbDelayFrames(), 16 * 256 / 4);
}

}  // namespace

namespace {

// Run by hand (--gtest_also_run_disabled_tests) to write the seeds of the
// voice fuzz targets.
TEST(FxSeeds, DISABLED_WritesFuzzSeeds)
{
    // The seeds go below the source tree, in a group for each fuzz target.
    const std::string root = KOVO_SOURCE_DIR;
    auto a = ramp8(40, 1), b = ramp8(30, 2);
    // One file with sound, silence, marker, text, continuation, extended and new-format blocks;
    // 53888 is 65536 - 11648, the same extended rate as in the tests above.
    support::writefuzzseed(root, "vocvoice", "kinds",
                           support::vocfile({support::vocsound(165, a), support::vocsilence(10, 165),
                                             support::vocmarker(1), support::voctext("t"), support::voccontinue(b),
                                             support::vocextended(53888, 0, 1), support::vocsound(0, b),
                                             support::vocnew(11025, 16, 2, 4, support::pcm16bytes(tone16(20, 2, 7))),
                                             support::vocterminator()}));
    // Holds a counted repeat around samples and an endless one around silence, the case the walk
    // has to break out of.
    support::writefuzzseed(root, "vocvoice", "repeat",
                           support::vocfile({support::vocsound(165, a), support::vocrepeat(3), support::voccontinue(b),
                                             support::vocendrepeat(), support::vocrepeat(0xFFFF),
                                             support::vocsilence(4, 100), support::vocendrepeat(),
                                             support::vocterminator()}));
    support::writefuzzseed(root, "wavvoice", "mono8", support::wavfile(1, 11025, 8, ramp8(200, 3)));
    support::writefuzzseed(root, "wavvoice", "stereo16",
                           support::wavfile(2, 44100, 16, support::pcm16bytes(tone16(150, 2, 11))));
    support::writefuzzseed(root, "wavvoice", "list",
                           support::wavfile(1, 8000, 16, support::pcm16bytes(tone16(50, 1, 5)),
                                            {{"LIST", {'I', 'N', 'F', 'O'}}}));
    auto mono = support::oggvorbis(1, 11025, tone16(1500, 1, 20), 1, 0.0f);
    auto stereo = support::oggvorbis(2, 22050, tone16(1200, 2, 30), 2, 0.0f);
    support::writefuzzseed(root, "oggvoice", "mono", mono);
    // Going from mono at 11025 Hz to stereo at 22050 Hz changes both the channels and the rate at
    // the joint.
    auto chain = mono;
    chain.insert(chain.end(), stereo.begin(), stereo.end());
    support::writefuzzseed(root, "oggvoice", "chain", chain);
}

}  // namespace
