// The MIDI stream: buffers of timed events played on the clock of rendered
// output frames, into a recording sink.
#include "sound/midistream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sound/audioout.h"
#include "sound/synth.h"
#include "tests/sound/midisink.h"

namespace {

struct Events {
    std::vector<uint8_t> bytes;
    Events& shortmsg(uint32_t delta, uint32_t message)
    {
        put(delta);
        put(0);
        put(message);
        return *this;
    }
    Events& longmsg(uint32_t delta, std::vector<uint8_t> data, uint32_t claimed = 0)
    {
        put(delta);
        put(0);
        put(MEVT_LONGMSG | (claimed ? claimed : uint32_t(data.size())));
        data.resize((data.size() + 3) & ~size_t(3));
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    void put(uint32_t v)
    {
        uint8_t b[4];
        memcpy(b, &v, 4);
        bytes.insert(bytes.end(), b, b + 4);
    }
};

struct Buffer {
    std::vector<uint8_t> bytes;
    midiheader_t header;
    explicit Buffer(const Events& e) : bytes(e.bytes)
    {
        header.data = bytes.data();
        header.bufferlength = header.bytesrecorded = uint32_t(bytes.size());
    }
    bool done() const { return header.flags & MHDR_DONE; }
};

struct MidiStream : RecordingSinkTest {
    void SetUp() override
    {
        RecordingSinkTest::SetUp();
        ASSERT_EQ(midistreamopen(), MMSYSERR_NOERROR);
    }
    void TearDown() override
    {
        midistreamclose();
        RecordingSinkTest::TearDown();
    }
    static uint32_t position()
    {
        uint32_t t = 0;
        EXPECT_EQ(midistreamposition(&t), MMSYSERR_NOERROR);
        return t;
    }
    static void queue(Buffer& b)
    {
        ASSERT_EQ(midioutprepareheader(&b.header), MMSYSERR_NOERROR);
        ASSERT_EQ(midistreamout(&b.header), MMSYSERR_NOERROR);
    }
};

TEST_F(MidiStream, EventsPlayAtTheFrameTheirTickFallsOn)
{
    // 96 ticks a quarter at 500000 us: 192 ticks a second, 229.6875 frames a tick.
    Buffer a(Events().shortmsg(0, 0x643C90).shortmsg(10, 0x3C80).shortmsg(0, 0x0A07B0));
    Buffer b(Events().shortmsg(2, 0x654090));
    queue(a);
    queue(b);
    render(1000);
    EXPECT_TRUE(recordedmessages().empty());  // stopped until restarted
    EXPECT_EQ(position(), 0u);

    ASSERT_EQ(midistreamrestart(), MMSYSERR_NOERROR);
    render(2297);
    EXPECT_EQ(playedmessages(), (std::vector<RecordedMessage>{{1000, 0x643C90}}));
    EXPECT_FALSE(a.done());
    render(1);
    EXPECT_EQ(position(), 10u);
    EXPECT_TRUE(a.done());
    EXPECT_FALSE(b.done());
    render(459);
    EXPECT_EQ(playedmessages().size(), 3u);
    render(1);  // tick 12 at frame 1000 + 2757
    EXPECT_EQ(playedmessages(), (std::vector<RecordedMessage>{
                                    {1000, 0x643C90}, {3297, 0x3C80}, {3297, 0x0A07B0}, {3757, 0x654090}}));
    EXPECT_TRUE(b.done());
    EXPECT_FALSE(b.header.flags & MHDR_INQUEUE);
}

TEST_F(MidiStream, DivisionAndTempoSetTheTickRate)
{
    ASSERT_EQ(midistreamsettimediv(192), MMSYSERR_NOERROR);
    ASSERT_EQ(midistreamsettempo(250000), MMSYSERR_NOERROR);  // 768 ticks a second
    Buffer a(Events().shortmsg(40, 0x643C90));
    queue(a);
    midistreamrestart();
    render(2297);
    EXPECT_TRUE(playedmessages().empty());
    render(1);
    EXPECT_EQ(playedmessages(), (std::vector<RecordedMessage>{{2297, 0x643C90}}));
    render(44100 - 2298);
    EXPECT_EQ(position(), 768u);
    EXPECT_EQ(midistreamsettimediv(0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(midistreamsettempo(0), MMSYSERR_INVALPARAM);
}

TEST_F(MidiStream, StopSilencesChannelsAndReturnsEveryBuffer)
{
    Buffer a(Events().shortmsg(0, 0x643C90).shortmsg(100, 0x3C80));
    Buffer b(Events().shortmsg(0, 0x654090));
    queue(a);
    queue(b);
    midistreamrestart();
    render(500);
    ASSERT_EQ(midistreamstop(), MMSYSERR_NOERROR);
    EXPECT_TRUE(a.done());
    EXPECT_TRUE(b.done());
    EXPECT_EQ(position(), 0u);
    int notesoff = 0;
    for (const RecordedMessage& m : recordedmessages())
        notesoff += (m.message & 0xFFF0) == 0x7BB0;
    EXPECT_EQ(notesoff, 16);
    uint32_t buffers = 9;
    midistreamqueued(&buffers, nullptr);
    EXPECT_EQ(buffers, 0u);
    // After a restart the stream counts from 0 again; a late buffer plays at once.
    midistreamrestart();
    render(3000);
    recordedmessages().clear();
    Buffer late(Events().shortmsg(1, 0x7F3090));
    queue(late);
    render(1);
    EXPECT_EQ(playedmessages(), (std::vector<RecordedMessage>{{3500, 0x7F3090}}));
}

TEST_F(MidiStream, MessagesOutsideTheStreamGoAtOnce)
{
    render(100);
    EXPECT_EQ(midioutshortmsg(0x7F3C90), MMSYSERR_NOERROR);
    uint8_t sysex[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    midiheader_t h;
    h.data = sysex;
    h.bufferlength = sizeof(sysex);
    EXPECT_EQ(midioutlongmsg(&h), MIDIERR_UNPREPARED);
    ASSERT_EQ(midioutprepareheader(&h), MMSYSERR_NOERROR);
    EXPECT_EQ(midioutlongmsg(&h), MMSYSERR_NOERROR);
    EXPECT_TRUE(h.flags & MHDR_DONE);
    EXPECT_EQ(recordedmessages(), (std::vector<RecordedMessage>{{100, 0x7F3C90}, {100, 0xF0000006}}));
}

TEST_F(MidiStream, QueueRulesAndDamagedBuffers)
{
    Buffer a(Events().shortmsg(0, 0x643C90));
    EXPECT_EQ(midistreamout(&a.header), MIDIERR_UNPREPARED);
    queue(a);
    EXPECT_EQ(midistreamout(&a.header), MIDIERR_STILLPLAYING);
    EXPECT_EQ(midioutunprepareheader(&a.header), MIDIERR_STILLPLAYING);

    // A long event that claims more bytes than its buffer holds ends the buffer.
    Buffer damaged(Events().longmsg(0, {0xF0, 1, 2, 0xF7}, 400).shortmsg(0, 0x653C90));
    queue(damaged);
    Buffer after(Events().longmsg(0, {0xF0, 0x43, 0x10, 0x4C, 0xF7}).shortmsg(0, 0x663C90));
    queue(after);
    midistreamrestart();
    render(10);
    EXPECT_TRUE(damaged.done());
    EXPECT_EQ(playedmessages(),
              (std::vector<RecordedMessage>{{0, 0x643C90}, {0, 0xF0000005}, {0, 0x663C90}}));
    midistreamclose();
    EXPECT_EQ(midistreamout(&after.header), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midistreamopen(), MMSYSERR_NOERROR);
}

}  // namespace

namespace {

TEST(MidiStreamWithoutOutput, OpensAndRunsOnTheClock)
{
    const char* old = getenv("SDL_AUDIODRIVER");
    std::string saved = old ? old : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    recordedmessages().clear();
    midistreamsetsink(recordingsink());
    EXPECT_EQ(midistreamopen(), MMSYSERR_NOERROR);
    EXPECT_EQ(audiooutusers(), 0);
    Buffer a(Events().shortmsg(0, 0x643C90));
    ASSERT_EQ(midioutprepareheader(&a.header), MMSYSERR_NOERROR);
    ASSERT_EQ(midistreamout(&a.header), MMSYSERR_NOERROR);
    midistreamrestart();
    uint32_t tick = 99;
    EXPECT_EQ(midistreamposition(&tick), MMSYSERR_NOERROR);
    EXPECT_EQ(playedmessages().size(), 1u);
    EXPECT_TRUE(a.done());
    EXPECT_EQ(midistreamclose(), MMSYSERR_NOERROR);
    midistreamsetsink(nullptr);
    if (old)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}

}  // namespace

namespace {

// Queues the buffer, starts the stream and renders a second of the manual
// 44100 Hz stereo output into out.
void startandrender(Buffer& b, std::vector<int16_t>& out)
{
    ASSERT_EQ(midioutprepareheader(&b.header), MMSYSERR_NOERROR);
    ASSERT_EQ(midistreamout(&b.header), MMSYSERR_NOERROR);
    ASSERT_EQ(midistreamrestart(), MMSYSERR_NOERROR);
    out.assign(44100 * 2, 0);
    audiooutrender(reinterpret_cast<uint8_t*>(out.data()), int32_t(out.size() * 2));
}

// With no soundfont the synthesizer is absent: the stream still opens, plays
// its buffers on time and returns them, and the output stays silent.
TEST(MidiStreamWithoutSoundfont, RunsSilently)
{
    static const char* const nofonts[] = {"/nonexistent/none.sf2"};
    synthsetsoundfonts(nofonts, 1);
    EXPECT_FALSE(synthavailable());
    audiooutsetmanual(true, 44100, 2, 16);
    // The log says once what is missing, whatever the number of songs.
    testing::internal::CaptureStdout();
    ASSERT_EQ(midistreamopen(), MMSYSERR_NOERROR);
    ASSERT_EQ(midistreamclose(), MMSYSERR_NOERROR);
    ASSERT_EQ(midistreamopen(), MMSYSERR_NOERROR);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "MIDI music is silent: no General MIDI soundfont was found (looked for /nonexistent/none.sf2).\n");
    EXPECT_FALSE(synthisopen());
    Buffer a(Events().shortmsg(0, 0x7F3C90).shortmsg(96, 0x3C80));
    std::vector<int16_t> out;
    ASSERT_NO_FATAL_FAILURE(startandrender(a, out));
    EXPECT_TRUE(a.done());
    for (int16_t s : out)
        ASSERT_EQ(s, 0);
    EXPECT_EQ(midistreamclose(), MMSYSERR_NOERROR);
    while (audiooutusers() > 0)
        audiooutrelease();
    audiooutsetmanual(false);
    synthsetsoundfonts(nullptr, 0);
}

// The synthesizer loads off the opening thread: while it loads the stream
// is open and its clock waits, so that no event plays into a synthesizer
// that is not there yet; once it has loaded, the music starts from its
// first event.
TEST(MidiStreamWhileTheSynthesizerLoads, OpensAtOnceAndStartsWhenItHasLoaded)
{
    if (!synthavailable())
        GTEST_SKIP() << "FluidSynth or a General MIDI soundfont is not installed";
    audiooutsetmanual(true, 44100, 2, 16);
    synthholdload(true);
    ASSERT_EQ(midistreamopen(), MMSYSERR_NOERROR);
    EXPECT_TRUE(synthloading());
    EXPECT_FALSE(synthisopen());
    // Instrument 1 and a note at tick 0, its end half a second later.
    ASSERT_EQ(midioutshortmsg(0x00C0), MMSYSERR_NOERROR);
    Buffer a(Events().shortmsg(0, 0x7F3C90).shortmsg(96, 0x3C80));
    std::vector<int16_t> out;
    ASSERT_NO_FATAL_FAILURE(startandrender(a, out));
    uint32_t ticks = 1;
    EXPECT_EQ(midistreamposition(&ticks), MMSYSERR_NOERROR);
    EXPECT_EQ(ticks, 0u);
    EXPECT_FALSE(a.done());
    for (int16_t s : out)
        ASSERT_EQ(s, 0);

    synthholdload(false);
    synthwait();
    EXPECT_TRUE(synthisopen());
    audiooutrender(reinterpret_cast<uint8_t*>(out.data()), int32_t(out.size() * 2));
    EXPECT_TRUE(a.done());
    int peak = 0;
    for (int16_t s : out)
        peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 1000);
    EXPECT_EQ(midistreamclose(), MMSYSERR_NOERROR);
    while (audiooutusers() > 0)
        audiooutrelease();
    audiooutsetmanual(false);
}

// A program that ends while the stream is open and its synthesizer loads,
// or has loaded, ends as it asked.
TEST(MidiStreamWhileTheSynthesizerLoads, TheProgramEndsCleanly)
{
    if (!synthavailable())
        GTEST_SKIP() << "FluidSynth or a General MIDI soundfont is not installed";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            audiooutsetmanual(true, 44100, 2, 16);
            if (midistreamopen() != MMSYSERR_NOERROR)
                std::exit(2);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
