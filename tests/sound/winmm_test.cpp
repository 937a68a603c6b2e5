// The WinMM MIDI driver over the MIDI stream, its feeder woken by hand, and
// the MCI CD slots.
#include "sound/winmm.h"

#include <gtest/gtest.h>

#include <vector>

#include "sound/audioout.h"
#include "sound/midistream.h"
#include "tests/sound/midisink.h"

namespace {

// Filled by MIDI_Init in SetUp. It is global because service() is a plain function without
// arguments and has to reach the slots.
midioutops ops;
int32_t served = 0;
std::vector<int32_t> noteticks;  // service calls that write a note

void service()
{
    // The key is 60 plus the number of the call, so a recorded note tells which tick wrote it: key
    // 65 (0x41) is tick 5.
    for (int32_t t : noteticks)
        if (t == served)
            ops.NoteOn(0, 60 + t, 100);
    served++;
}

uint32_t queuedbytes()
{
    uint32_t bytes = 0;
    midistreamqueued(nullptr, &bytes);
    return bytes;
}

uint32_t queuedbuffers()
{
    uint32_t buffers = 0;
    midistreamqueued(&buffers, nullptr);
    return buffers;
}

struct WinMMDriver : RecordingSinkTest {
    void SetUp() override
    {
        RecordingSinkTest::SetUp();
        // Comes before MIDI_Init, so that the driver starts with its feeder in the hands of the
        // test; filling then happens just when WinMM_FeedOnce is called. TearDown undoes the steps
        // in reverse.
        WinMM_SetManualFeed(true);
        served = 0;
        noteticks.clear();
        ops = midioutops{};
        ASSERT_EQ(MIDI_Init(&ops), 0);
    }
    void TearDown() override
    {
        MIDI_Shutdown();
        WinMM_SetManualFeed(false);
        RecordingSinkTest::TearDown();
    }
};

TEST_F(WinMMDriver, InitFillsTheEightOutputSlots)
{
    EXPECT_TRUE(ops.NoteOff && ops.NoteOn && ops.PolyAftertouch && ops.ControlChange && ops.ProgramChange &&
                ops.ChannelAftertouch && ops.PitchBend && ops.SysEx);
    EXPECT_FALSE(ops.ReleasePatches || ops.LoadPatch || ops.SetVolume || ops.GetVolume);
}

TEST_F(WinMMDriver, MessagesWithoutPlaybackGoOutAtOnce)
{
    // Moves the sink to frame 10, so the expected stamps show the messages go out at the present
    // time.
    render(10);
    ops.ProgramChange(3, 19);
    ops.PitchBend(2, 0, 64);
    const uint8_t gs[11] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
    ops.SysEx(gs, 11);
    // Short messages are packed with the status in the low byte: program 19 on channel 3 is
    // 0x13C3. A SysEx is recorded as 0xF0 in the top byte with its length, 11, below.
    EXPECT_EQ(recordedmessages(),
              (std::vector<RecordedMessage>{{10, 0x13C3}, {10, 0x4000E2}, {10, 0xF000000B}}));
    EXPECT_EQ(queuedbuffers(), 0u);
}

TEST_F(WinMMDriver, FeederStaysOneServicePeriodAheadAndEventsPlayOnTime)
{
    noteticks = {0, 5, 25};
    // 120 beats of 96 ticks are 192 ticks a second. A tenth of that is 19.2, rounded up to 20.
    EXPECT_EQ(MIDI_SetTempo(120, 96), 20);  // 0.1 s of ticks
    ASSERT_EQ(MIDI_StartPlayback(service), 0);
    WinMM_FeedOnce();
    EXPECT_EQ(served, 20);
    WinMM_FeedOnce();
    EXPECT_EQ(served, 20);  // the stream has not moved
    // Renders frames 0 to 1148. Tick 5 is due on frame 1149, so just the first note may have
    // played.
    render(1149);
    EXPECT_EQ(playedmessages(), (std::vector<RecordedMessage>{{0, 0x643C90}}));
    render(1);  // tick 5 falls on frame ceil(5 x 229.6875)
    EXPECT_EQ(playedmessages().back(), (RecordedMessage{1149, 0x644190}));
    // Tick 10 begins at frame 2297 (10 x 229.6875, rounded up). The feeder then tops up to 10 + 20
    // = 30 calls.
    render(2297 - 1150);  // the stream at tick 10
    WinMM_FeedOnce();
    EXPECT_EQ(served, 30);
    // Tick 25 is due on frame 5743, the first one not rendered here, so the count of notes stays
    // at two.
    render(5743 - 2297);
    EXPECT_EQ(playedmessages().size(), 2u);
    render(1);
    EXPECT_EQ(playedmessages().back(), (RecordedMessage{5743, 0x645590}));
}

TEST_F(WinMMDriver, TempoWithTheSameDivisionKeepsTheStreamANewOneRestartsIt)
{
    noteticks = {0, 15};
    MIDI_SetTempo(120, 96);
    ASSERT_EQ(MIDI_StartPlayback(service), 0);
    WinMM_FeedOnce();
    render(100);
    ASSERT_EQ(queuedbuffers(), 1u);
    // 140 x 96 / 60 = 224 ticks a second give 22.4, rounded up to 23. The queued buffer stays,
    // because its ticks still mean the same.
    EXPECT_EQ(MIDI_SetTempo(140, 96), 23);
    EXPECT_EQ(queuedbuffers(), 1u);
    uint32_t tick = 0;
    midistreamposition(&tick);
    EXPECT_EQ(tick, 0u);
    // 500 frames are now rendered: 2.2 ticks at the old tempo or 2.5 at the new one, so the
    // position is 2 either way.
    render(400);
    midistreamposition(&tick);
    EXPECT_EQ(tick, 2u);

    EXPECT_EQ(MIDI_SetTempo(120, 192), 39);
    EXPECT_EQ(queuedbuffers(), 0u);  // halted: the buffers came back
    midistreamposition(&tick);
    EXPECT_EQ(tick, 0u);
    WinMM_FeedOnce();  // and the feeder runs again
    // The counter is not reset with the stream: 20 calls from the first feed plus 39 for the new
    // period, 38.4 rounded up.
    EXPECT_EQ(served, 20 + 39);
}

TEST_F(WinMMDriver, StreamedEventsTakeTheirRecordSizes)
{
    MIDI_SetTempo(120, 96);
    ASSERT_EQ(MIDI_StartPlayback(service), 0);
    const uint8_t gs[11] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
    // The test writes from outside the service function here, so it brackets the call with acquire
    // and release.
    MIDI_Acquire();
    ops.SysEx(gs, 11);
    MIDI_Release();
    WinMM_FeedOnce();
    // A record has 12 bytes of header, and the 11 bytes of the SysEx are padded to 12, giving 24.
    // A short message fits in the header and takes 12.
    EXPECT_EQ(queuedbytes(), 24u);
    MIDI_Acquire();
    ops.ControlChange(0, 7, 100);
    MIDI_Release();
    render(5000);
    WinMM_FeedOnce();
    EXPECT_EQ(queuedbytes(), 12u);
    render(100);
    // The controller was written before the 5000 frames were rendered but queued by the feed after
    // them, so it plays at frame 5000.
    EXPECT_EQ(playedmessages(), (std::vector<RecordedMessage>{{0, 0xF000000B}, {5000, 0x6407B0}}));
}

TEST_F(WinMMDriver, HaltReturnsEveryBufferAndStopsTheNotes)
{
    noteticks = {0, 19};
    MIDI_SetTempo(120, 96);
    ASSERT_EQ(MIDI_StartPlayback(service), 0);
    WinMM_FeedOnce();
    ASSERT_EQ(queuedbuffers(), 1u);
    MIDI_HaltPlayback();
    EXPECT_EQ(queuedbuffers(), 0u);
    int notesoff = 0;
    for (const RecordedMessage& m : recordedmessages())
        notesoff += (m.message & 0xFFF0) == 0x7BB0;
    EXPECT_EQ(notesoff, 16);
    recordedmessages().clear();
    ops.NoteOn(0, 1, 1);  // no feeder: straight out
    EXPECT_EQ(recordedmessages().size(), 1u);
    // After the halt a feed must not call the service again, so the count stays at 20.
    WinMM_FeedOnce();
    EXPECT_EQ(served, 20);
}

TEST(WinMMCD, TheCDSlotsFindNoDevice)
{
    // Tried before the init on purpose: playing without an opened device has to fail by itself.
    EXPECT_EQ(WinMM_CD_Play(3, 1), -1);
    EXPECT_STREQ(WinMM_ErrorText(-1), "WinMM uninitialised.");
    EXPECT_EQ(WinMM_CD_IsPlaying(), 0);
    EXPECT_EQ(WinMM_CD_Init(), -1);
    EXPECT_STREQ(WinMM_ErrorText(-2), "MCI error: failed opening CD audio device.");
    EXPECT_STREQ(WinMM_ErrorText(99), "Unknown WinMM error code.");
    // With no device open these have nothing to act on and simply have to return.
    WinMM_CD_Stop();
    WinMM_CD_Pause(1);
    WinMM_CD_Shutdown();
}

}  // namespace
