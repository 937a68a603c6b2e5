// The Ogg music streamer and the CD-track emulation, on Ogg files made at
// test time, rendered through the DirectSound layer by hand.
#include "sound/oggstream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "sound/audioout.h"
#include "sound/dsoundpcm.h"
#include "sound/music.h"
#include "sound/sounddrivers.h"
#include "tests/support/oggwriter.h"
#include "tests/support/support.h"

using support::OggSegment;

namespace {

// The tests write short Ogg files of silence and tone, start them by file or by track, and render
// the output by hand. They then judge by loudness which part of a file was heard at which frame.
// Each render call alternates output with refills, so playback moves no further than a test asks.
// The fixture works in a temporary directory because the music paths are relative, and it opens
// the sound device before the CD layer and closes them in the opposite order.
constexpr float kTone = 0.5f;

struct OggStream : ::testing::Test {
    support::TempDir dir;
    std::string oldcwd;
    std::vector<int16_t> out;  // everything rendered, stereo

    void SetUp() override
    {
        char cwd[4096];
        ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
        oldcwd = cwd;
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        // Manual output has to be in place before the sound layer starts, so that the layer opens
        // on it.
        audiooutsetmanual(true, 44100, 2, 16);
        int32_t rate = 44100, channels = 2, bits = 16;
        ASSERT_EQ(DSOUND_PCM_Startup(&rate, &channels, &bits, nullptr), 0);
        ASSERT_EQ(CD_Init(), 0);
        ASSERT_TRUE(CD_MusicStream);
    }
    void TearDown() override
    {
        // The CD layer lets go of its stream first; the buffer count checked below would otherwise
        // not be 0.
        CD_ResetState();
        DSOUND_Shutdown();
        SD_ResetSelection();
        EXPECT_EQ(dsbuffercount(), 0);
        // Gives back any uses of the output that are still held before manual mode is switched
        // off.
        while (audiooutusers() > 0)
            audiooutrelease();
        audiooutsetmanual(false);
        // Leaves the temporary directory before it is removed, which happens when the fixture's
        // members are destroyed after this method.
        EXPECT_EQ(chdir(oldcwd.c_str()), 0);
    }

    static void makefile(const std::string& path, const std::vector<OggSegment>& segments,
                         const std::vector<std::pair<std::string, std::string>>& tags = {}, int channels = 2)
    {
        size_t slash = 0;
        // Makes each parent directory in turn: for Classic/music/x.ogg first Classic, then
        // Classic/music. A directory that already exists makes mkdir fail, which is ignored.
        while ((slash = path.find('/', slash + 1)) != std::string::npos)
            mkdir(path.substr(0, slash).c_str(), 0755);
        ASSERT_TRUE(support::writeoggfile(path, channels, 44100, segments, tags));
    }
    // Renders frames as the event pump would: a refill after every 4096.
    void render(int32_t frames)
    {
        while (frames > 0) {
            int32_t n = std::min(frames, 4096);
            size_t at = out.size();
            out.resize(at + size_t(n) * 2);
            // The address is taken after the resize, which may have moved the samples. A stereo
            // 16-bit frame is 4 bytes.
            audiooutrender(reinterpret_cast<uint8_t*>(out.data() + at), n * 4);
            OggMusic_Refill();
            frames -= n;
        }
    }
    // Root mean square of the left channel over frames [a, b).
    double rms(int32_t a, int32_t b) const
    {
        // The range must not be empty, because the sum is divided by its length, and its frames
        // must have been rendered already.
        double sum = 0;
        for (int32_t i = a; i < b; i++)
            sum += double(out[size_t(i) * 2]) * out[size_t(i) * 2];
        return std::sqrt(sum / (b - a));
    }
    // Levels between the two limits are neither loud nor quiet, so a range that fails one check
    // doesn't automatically pass the other.
    bool loud(int32_t a, int32_t b) const { return rms(a, b) > 4000; }
    bool quiet(int32_t a, int32_t b) const { return rms(a, b) < 200; }
    static int32_t volume()
    {
        // Starts at 1, above the highest valid volume of 0, so a value that was never written
        // can't pass for a real one.
        int32_t v = 1;
        EXPECT_EQ(dsbuffergetvolume(CD_MusicStream->Buffer(), &v), DS_OK);
        return v;
    }
    static uint32_t cursor()
    {
        uint32_t play = 0, write = 0;
        dsbuffergetcurrentposition(CD_MusicStream->Buffer(), &play, &write);
        return play;
    }
};

TEST_F(OggStream, LoopStartAloneLoopsFromThereToTheEnd)
{
    makefile("music/a.ogg", {{100000, 0}, {50000, kTone}}, {{"LOOP_START", "100000"}});
    ASSERT_EQ(CD_PlayByName("a.ogg", "music"), 0);
    render(400000);
    // The checked ranges stay 5000 frames away from each change between silence and tone. The file
    // is 150000 frames long, so a loop back to its beginning would bring silence again after that
    // point.
    EXPECT_TRUE(quiet(1000, 95000));
    EXPECT_TRUE(loud(105000, 145000));
    EXPECT_TRUE(loud(155000, 395000));  // the tone again and again
    EXPECT_EQ(CD_IsPlaying(), 1);
}

TEST_F(OggStream, LoopStartAboveLoopEndPlaysToTheEndAndLoopsToTheStart)
{
    makefile("music/b.ogg", {{50000, kTone}, {50000, 0}, {50000, kTone}},
             {{"LOOPSTART", "100000"}, {"LOOPEND", "50000"}});
    ASSERT_EQ(CD_PlayByName("b.ogg", "music"), 0);
    render(300000);
    EXPECT_TRUE(loud(1000, 45000));
    EXPECT_TRUE(quiet(55000, 95000));  // no turn at the end tag
    // The second pass starts at frame 150000 and contains 50000 silent frames of its own. The
    // level is taken over the whole range, and the tone around them keeps it loud.
    EXPECT_TRUE(loud(155000, 295000));
}

TEST_F(OggStream, ALoopShorterThanHalfABufferStillLoops)
{
    // The loop ends inside the first fill and inside every refill.
    makefile("music/c.ogg", {{20000, kTone}, {130000, 0}}, {{"LOOP_START", "0"}, {"LOOP_END", "20000"}});
    ASSERT_EQ(CD_PlayByName("c.ogg", "music"), 0);
    // This is 35 turns of the 20000-frame loop; without it the tone would be over after the first.
    render(700000);
    EXPECT_TRUE(loud(1000, 699000));
}

TEST_F(OggStream, TheEndIsPaddedAndTheStreamStopsOverThreeRefills)
{
    makefile("music/d.ogg", {{400000, kTone}});
    ASSERT_EQ(OggMusic_Open("music/d.ogg"), 0);
    OggMusic_Play(0);
    uint32_t status = 0;
    render(200000);  // first refill: half 0 gets the end and silence
    EXPECT_EQ(OggMusic_IsPlaying(), 1);
    render(140000);  // second: finished
    // The stream reports its end at 340000 rendered frames, although the tone lasts to 400000. The
    // rest is already in the buffer, which must keep running until the third refill or the end
    // would be cut off.
    EXPECT_EQ(OggMusic_IsPlaying(), 0);
    dsbuffergetstatus(CD_MusicStream->Buffer(), &status);
    EXPECT_TRUE(status & DSBSTATUS_PLAYING);
    render(160000);  // third: stopped
    dsbuffergetstatus(CD_MusicStream->Buffer(), &status);
    EXPECT_FALSE(status & DSBSTATUS_PLAYING);
    EXPECT_TRUE(loud(1000, 395000));
    EXPECT_TRUE(quiet(405000, 500000));
}

TEST_F(OggStream, CDTracksAreFoundWithoutRegardToCaseAndRepeatsDoNothing)
{
    makefile("Classic/music/TRACK03.OGG", {{30000, 0}, {300000, kTone}});
    makefile("Classic/music/track04.ogg", {{300000, kTone}});
    ASSERT_EQ(CD_Play(3, 1), 0);
    render(50000);
    dsbuffer* first = CD_MusicStream->Buffer();
    // Asking again for the track that is playing succeeds and keeps the same buffer.
    EXPECT_EQ(CD_Play(3, 1), 0);
    EXPECT_EQ(CD_MusicStream->Buffer(), first);
    render(10000);
    EXPECT_TRUE(quiet(1000, 25000));
    EXPECT_TRUE(loud(35000, 60000));  // went on: no new start from the silent part

    ASSERT_EQ(CD_Play(4, 1), 0);  // Track04
    render(20000);
    EXPECT_TRUE(loud(61000, 80000));
    EXPECT_EQ(CD_Play(9, 1), -1);
}

TEST_F(OggStream, PlayByNameOfTheLoopingFileDoesNothingUntilStopped)
{
    makefile("music/theme.ogg", {{200000, kTone}});
    ASSERT_EQ(CD_PlayByName("theme.ogg", "music"), 0);
    render(20000);
    uint32_t at = cursor();
    // A cursor still at 0 would make the comparison below pass even after a restart.
    EXPECT_GT(at, 0u);
    EXPECT_EQ(CD_PlayByName("theme.ogg", "music"), 0);
    // Nothing is rendered in between, so the cursor could differ only if the second call had
    // started the file anew.
    EXPECT_EQ(cursor(), at);
    CD_Stop();
    ASSERT_EQ(CD_PlayByName("theme.ogg", "music"), 0);
    EXPECT_EQ(cursor(), 0u);  // from its beginning
    EXPECT_EQ(CD_PlayByName("../theme.ogg", "music"), -1);
    EXPECT_EQ(CD_PlayByName("missing.ogg", "music"), -1);
}

TEST_F(OggStream, VolumeGoesFromZeroDecibelsDownToMinusFifty)
{
    makefile("music/v.ogg", {{50000, kTone}});
    ASSERT_EQ(CD_PlayByName("v.ogg", "music"), 0);
    EXPECT_EQ(volume(), 0);
    CD_SetVolume(0);
    // Volumes are in hundredths of a decibel, so -5000 is -50 dB. The scale is linear in decibels:
    // half volume lands halfway, at -2500.
    EXPECT_EQ(volume(), -5000);
    OggMusic_SetVolume(0.5f);
    EXPECT_EQ(volume(), -2500);

    // The music layer sets the CD volume too, clamped to 255.
    ASSERT_EQ(CDAudio_Init(), 0);
    EXPECT_EQ(SoundDriver_CDIndex, 3);
    MUSIC_ChangeVolume(300);
    EXPECT_EQ(volume(), 0);
    MUSIC_ChangeVolume(0);
    EXPECT_EQ(volume(), -5000);
}

TEST_F(OggStream, OnlyMonoAndStereoOggFilesOpen)
{
    makefile("music/three.ogg", {{10000, kTone}}, {}, 3);
    makefile("music/mono.ogg", {{10000, kTone}}, {}, 1);
    // Begins with the four letters that mark an Ogg page but holds no stream, so the check has to
    // go beyond them.
    ASSERT_TRUE(support::writefile("music/fake.ogg", std::string("OggS but not really")));
    EXPECT_EQ(OggMusic_Open("music/three.ogg"), -1);
    EXPECT_EQ(OggMusic_Open("music/fake.ogg"), -1);
    EXPECT_EQ(OggMusic_Open("music/none.ogg"), -1);
    // A failed open must not leave a buffer behind.
    EXPECT_EQ(CD_MusicStream->Buffer(), nullptr);
    EXPECT_EQ(OggMusic_Open("music/mono.ogg"), 0);
    OggMusic_Play(0);
    render(5000);
    EXPECT_TRUE(loud(1000, 5000));
}

TEST(OggStreamWithoutDevice, DoesNothing)
{
    // No fixture is used, so no device has been started. Open reports failure, the other calls
    // must return without a buffer to work on, and the stream counts as finished.
    OggMusicStream stream;
    EXPECT_FALSE(stream.Open("anything.ogg"));
    stream.Play(true);
    stream.Refill();
    stream.Stop();
    EXPECT_EQ(stream.IsFinished(), 1);
}

}  // namespace
