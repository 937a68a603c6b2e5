// The music layer: driver start-up, songs through the sequencer, error texts.
#include "sound/music.h"

#include <gtest/gtest.h>

#include <vector>

#include "sound/audioout.h"
#include "sound/midistream.h"
#include "sound/sounddrivers.h"
#include "sound/winmm.h"
#include "tests/sound/midisink.h"
#include "tests/support/midiwriter.h"

using support::MidiTrack;
using support::midifile;

namespace {

// The tests start the music layer on a chosen driver row and check result codes, error texts, or
// the messages that reach a recording sink. Songs move on only when a test ticks the sequencer, or
// feeds the stream and renders audio, since sleeping does nothing and feeding is manual. The
// fixture builds a one-note song before each test and afterwards puts the global driver choice and
// error state back.
void nosleep(int32_t) {}

struct Music : RecordingSinkTest {
    std::vector<uint8_t> song;

    void SetUp() override
    {
        RecordingSinkTest::SetUp();
        WinMM_SetManualFeed(true);
        SEQ_SetSleepFunction(nosleep);
        MidiTrack t;
        // One beat at 96 ticks a quarter note: key 60 starts at tick 0 and is released at tick 96,
        // where the track ends.
        t.noteon(0, 0, 60).noteoff(96, 0, 60).end(0);
        song = midifile(0, 96, {t});
    }
    void TearDown() override
    {
        MUSIC_Teardown();
        SEQ_ResetState();
        SD_ResetSelection();
        // The last error is global and would otherwise be carried into the next test.
        MUSIC_LastError = MUSIC_Ok;
        WinMM_SetManualFeed(false);
        RecordingSinkTest::TearDown();
    }
};

TEST_F(Music, StartupSelectsTheRequestedRow)
{
    struct Case {
        // -2 asks for the default, which is row 4, and 0 is the silent row. A refused request must
        // leave the selection at -1.
        int32_t row;
        int32_t result;
        int32_t selected;
    } cases[] = {
        {-2, 0, 4}, {3, -1, -1}, {0, 0, 0}, {1, -1, -1}, {7, -1, -1}, {-3, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MUSIC_Startup(c.row), c.result) << c.row;
        EXPECT_EQ(SoundDriver_MIDIIndex, c.selected) << c.row;
        if (c.result != 0) {
            EXPECT_STREQ(MUSIC_ErrorText(-1), "Invalid Music device.") << c.row;
        }
        MUSIC_Teardown();
        SD_ResetSelection();
    }
}

TEST_F(Music, TheSilentRowPlaysSongsWithoutOutput)
{
    ASSERT_EQ(MUSIC_Startup(0), 0);
    ASSERT_EQ(MUSIC_StartSong(song.data(), song.size()), 0);
    EXPECT_EQ(MUSIC_IsSongPlaying(), 1);
    for (int i = 0; i < 200; i++)
        SEQ_ServiceTick();
    songposition p{};
    MUSIC_SongPosition(&p);
    EXPECT_GT(p.tickposition, 0u);
    MUSIC_PauseSong();
    EXPECT_EQ(MUSIC_IsSongPlaying(), 0);
    MUSIC_ResumeSong();
    EXPECT_EQ(MUSIC_IsSongPlaying(), 1);
}

TEST_F(Music, SongsPlayThroughTheDefaultRowAtTheirTicks)
{
    ASSERT_EQ(MUSIC_Startup(-2), 0);
    ASSERT_EQ(MUSIC_StartSong(song.data(), song.size()), 0);
    MUSIC_SetLoop(0);
    // The channel reset went out at once, with one GS reset.
    int gs = 0;
    for (const RecordedMessage& m : recordedmessages())
        gs += m.message == 0xF000000B;
    EXPECT_EQ(gs, 1);
    // The reset messages are dropped so that the comparisons below see nothing but the song.
    recordedmessages().clear();
    WinMM_FeedOnce();
    render(100);
    // The message is packed with its first byte lowest: 0x90 is note on for channel 0, 0x3C is key
    // 60 and 0x64 is velocity 100.
    EXPECT_EQ(playedmessages(), (std::vector<RecordedMessage>{{0, 0x643C90}}));
    // Tick 96 is half a second at 120 beats a minute.
    for (int i = 0; i < 12; i++) {
        render(2000);
        WinMM_FeedOnce();
    }
    ASSERT_EQ(playedmessages().size(), 2u);
    EXPECT_EQ(playedmessages()[1], (RecordedMessage{22050, 0x3C80}));
}

TEST_F(Music, VolumeIsClampedToTheByteRange)
{
    ASSERT_EQ(MUSIC_Startup(-2), 0);
    MUSIC_ChangeVolume(300);
    EXPECT_EQ(MUSIC_QueryVolume(), 255);
    MUSIC_ChangeVolume(-5);
    EXPECT_EQ(MUSIC_QueryVolume(), 0);
}

TEST_F(Music, ErrorsOfSongsAndDrivers)
{
    ASSERT_EQ(MUSIC_Startup(-2), 0);
    std::vector<uint8_t> riff = song;
    // Spoils the first byte of the file header, so the song is refused while the driver stays
    // usable.
    riff[0] = 'R';
    EXPECT_EQ(MUSIC_StartSong(riff.data(), riff.size()), -2);
    EXPECT_STREQ(MUSIC_ErrorText(-1), "Error playing MIDI file.");
    EXPECT_EQ(MUSIC_HaltAll(), 0);
    EXPECT_STREQ(MUSIC_ErrorText(-2), "Music ok.");
    EXPECT_STREQ(MUSIC_ErrorText(2), "Invalid Music device.");
    EXPECT_STREQ(MUSIC_ErrorText(9), "Unknown Music error code.");
    MUSIC_Teardown();

    // A stream that cannot be opened fails the driver with its own text.
    ASSERT_EQ(midistreamopen(), MMSYSERR_NOERROR);
    EXPECT_EQ(MUSIC_Startup(-2), -1);
    EXPECT_STREQ(MUSIC_ErrorText(-1), "MIDI error: failed opening stream.");
    midistreamclose();
}

}  // namespace
