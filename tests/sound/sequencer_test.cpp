// The MIDI sequencer against a recording output, ticked by hand.
#include "sound/sequencer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "sound/sounddrivers.h"
#include "tests/support/midiwriter.h"

using support::MidiTrack;
using support::midifile;

namespace {

// Log shared by the tests of this file: the r functions append one line per output call through
// record(), in call order, so comparing the whole vector checks order as well as content.
std::vector<std::string> calls;
int32_t outputvolume = 255;

void record(const char* format, int a, int b = 0, int c = 0)
{
    // A format with fewer than three conversions leaves the trailing arguments unused, which
    // printf allows, so b and c can default to 0.
    char text[64];
    snprintf(text, sizeof(text), format, a, b, c);
    calls.push_back(text);
}

void rNoteOff(int32_t ch, int32_t key, int32_t) { record("off %d %d", ch, key); }
void rNoteOn(int32_t ch, int32_t key, int32_t vel) { record("on %d %d %d", ch, key, vel); }
void rPoly(int32_t ch, int32_t key, int32_t p) { record("poly %d %d %d", ch, key, p); }
void rControl(int32_t ch, int32_t ctl, int32_t v) { record("cc %d %d %d", ch, ctl, v); }
void rProgram(int32_t ch, int32_t p) { record("pc %d %d", ch, p); }
void rChanPressure(int32_t ch, int32_t p) { record("cp %d %d", ch, p); }
void rBend(int32_t ch, int32_t l, int32_t m) { record("bend %d %d %d", ch, l, m); }
// Keeps the length and the second byte, the one after F0, which is enough to tell the messages of
// two makers apart. A message of one byte has no second byte and logs 00.
void rSysEx(const uint8_t* bytes, int32_t length) { record("sysex %d %02x", length, length > 1 ? bytes[1] : 0); }
void rSetVolume(int32_t v) { record("setvolume %d", v); outputvolume = v; }
int32_t rGetVolume() { return outputvolume; }
void rLoadPatch(int32_t n) { record("patch %d", n); }
void rRelease() { record("release %d", 0); }

// LoadPatch, ReleasePatches, SetVolume and GetVolume stay null here. Tests of those features
// install them in their own copy before handing it to the sequencer.
midioutops recorder()
{
    midioutops ops{};
    ops.NoteOff = rNoteOff;
    ops.NoteOn = rNoteOn;
    ops.PolyAftertouch = rPoly;
    ops.ControlChange = rControl;
    ops.ProgramChange = rProgram;
    ops.ChannelAftertouch = rChanPressure;
    ops.PitchBend = rBend;
    ops.SysEx = rSysEx;
    return ops;
}

void nosleep(int32_t) {}

int countof(const std::string& text)
{
    return int(std::count(calls.begin(), calls.end(), text));
}

int countprefix(const std::string& prefix)
{
    // rfind with start position 0 can match nowhere but at the front, so this is a starts-with
    // test.
    return int(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

// play() hands the sequencer raw pointers into ops and song. Both are members, so they outlive the
// SEQ_ResetState call in TearDown.
struct Sequencer : ::testing::Test {
    midioutops ops = recorder();
    std::vector<uint8_t> song;

    void SetUp() override
    {
        SoundDriver_MIDIIndex = 0;  // the silent row: start and halt do nothing
        SEQ_SetSleepFunction(nosleep);
        calls.clear();
        outputvolume = 255;
    }
    void TearDown() override
    {
        SEQ_ResetState();
        SoundDriver_MIDIIndex = -1;
    }
    int32_t play(std::vector<uint8_t> bytes)
    {
        song = std::move(bytes);
        SEQ_SetOutput(&ops);
        int32_t r = SEQ_PlaySong(song.data(), song.size());
        // Drops what the start itself sends, such as the reset SysEx, so a test sees just what its
        // ticks cause. Tests that check the start call SEQ_PlaySong directly instead.
        calls.clear();
        return r;
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; i++)
            SEQ_ServiceTick();
    }
};

TEST_F(Sequencer, RefusesWhatIsNotAPlayableFile)
{
    MidiTrack note;
    note.noteon(0, 0, 60).end(10);
    std::vector<uint8_t> badchunk = midifile(0, 96, {note});
    // The MThd chunk takes 4 + 4 + 6 = 14 bytes, so index 14 is the first letter of the first
    // MTrk.
    badchunk[14] = 'X';
    std::vector<uint8_t> notmidi = midifile(0, 96, {note});
    notmidi[0] = 'R';
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t code;
    } cases[] = {
        {"format 2", midifile(2, 96, {note}), SEQ_BadFormat},
        {"no tracks", midifile(1, 96, {}), SEQ_NoTracks},
        {"no MThd", notmidi, SEQ_NotMidi},
        {"short header", std::vector<uint8_t>(notmidi.begin(), notmidi.begin() + 10), SEQ_NotMidi},
        {"chunk not MTrk", badchunk, SEQ_BadTrack},
        {"more tracks than chunks", midifile(1, 96, 3, {note}), SEQ_BadTrack},
        {"division 0", midifile(0, 0, {note}), SEQ_NotMidi},
    };
    for (Case& c : cases) {
        EXPECT_EQ(play(c.bytes), c.code) << c.name;
        // A refused file must also leave no song marked as loaded, not merely return its code.
        EXPECT_EQ(SEQ_SongLoaded.load(), 0) << c.name;
    }
    // The file is good this time, so the missing output alone causes the refusal.
    song = midifile(0, 96, {note});
    SEQ_SetOutput(nullptr);
    EXPECT_EQ(SEQ_PlaySong(song.data(), song.size()), SEQ_NoOutput);
}

TEST_F(Sequencer, EventsPlayAtTheirTicksAndTheSongLoops)
{
    MidiTrack t;
    // The first argument is the delta: the note starts at tick 0, ends at tick 3, and the track
    // ends at tick 5. Notes have velocity 100 unless told otherwise.
    t.noteon(0, 0, 60).noteoff(3, 0, 60).end(2);
    ASSERT_EQ(play(midifile(0, 96, {t})), SEQ_Ok);
    // The first service call plays tick 0, so call n plays tick n - 1.
    ticks(1);
    EXPECT_EQ(calls, std::vector<std::string>{"on 0 60 100"});
    // Calls two and three play ticks 1 and 2; the note off at tick 3 has to wait for the fourth.
    ticks(2);
    EXPECT_EQ(countprefix("off"), 0);
    ticks(1);
    EXPECT_EQ(countof("off 0 60"), 1);
    ticks(2);  // the end at tick 5 restarts the song inside that tick
    EXPECT_EQ(countof("on 0 60 100"), 2);
    EXPECT_EQ(SEQ_IsRunning(), 1);

    // The restart already played tick 0, so six more calls pass the end at tick 5 again. Without
    // looping the song stops there but stays loaded.
    SEQ_SetLoop(0);
    ticks(6);
    EXPECT_EQ(SEQ_IsRunning(), 0);
    EXPECT_EQ(SEQ_SongLoaded.load(), 1);
}

TEST_F(Sequencer, Controller110IncludesOrExcludesTracks)
{
    struct Case {
        std::vector<int> values;
        bool plays;
    } cases[] = {
        {{5}, false},
        {{5, 127}, true},
        {{127, 5}, true},
        {{0}, true},
    };
    for (const Case& c : cases) {
        MidiTrack marked, other;
        // The values become controller 110 events at tick 0, ahead of the note. A 5 alone silences
        // the track, while 0 or 127 lets it play, and 127 does so whether it comes before or after
        // the 5.
        for (int v : c.values)
            marked.control(0, 1, 110, v);
        marked.noteon(0, 1, 64).end(4);
        other.noteon(0, 2, 70).end(4);
        ASSERT_EQ(play(midifile(1, 96, {marked, other})), SEQ_Ok);
        ticks(1);
        EXPECT_EQ(countof("on 1 64 100"), c.plays ? 1 : 0) << c.values.size() << " values, first " << c.values[0];
        // The second track carries no controller 110 and plays in each case, so exclusion works by
        // track and not by song.
        EXPECT_EQ(countof("on 2 70 100"), 1);
        // The controller is an instruction to the sequencer and must not reach the output.
        EXPECT_EQ(countprefix("cc 1 110"), 0);
        SEQ_StopSong();
    }
}

TEST_F(Sequencer, Controller111ExcludesAndAnAllExcludedSongStops)
{
    MidiTrack t;
    // Controller 111 turns the meaning round: 127, which lets a track play under 110, shuts it out
    // here. The end also lies at tick 0, so restarting would never move time forward.
    t.control(0, 0, 111, 127).noteon(0, 0, 60).end(0);
    ASSERT_EQ(play(midifile(0, 96, {t})), SEQ_Ok);
    ticks(3);  // nothing to play and no progress: it stops instead of spinning
    EXPECT_EQ(countprefix("on"), 0);
    EXPECT_EQ(SEQ_IsRunning(), 0);
}

TEST_F(Sequencer, LoopControllersRepeatAPart)
{
    // 116 with value 2 plays the part three times; with 0 it loops for ever.
    for (int value : {2, 0}) {
        MidiTrack t;
        // The note lies at tick 1 and the jump back at tick 2, so one pass takes two ticks. The
        // long end keeps the song from restarting within the 40 ticks.
        t.control(0, 0, 116, value).noteon(1, 0, 60).control(1, 0, 117, 127).noteon(1, 0, 72).end(50);
        ASSERT_EQ(play(midifile(0, 96, {t})), SEQ_Ok);
        ticks(40);
        // Value 2 means two repeats after the first pass: key 60 at ticks 1, 3 and 5, then key 72
        // at tick 7.
        if (value == 2) {
            EXPECT_EQ(countof("on 0 60 100"), 3);
            EXPECT_EQ(countof("on 0 72 100"), 1);
        } else {
            // An endless loop plays the note at ticks 1, 3, 5 up to 39, which is 20 times, and
            // never gets to key 72.
            EXPECT_EQ(countof("on 0 60 100"), 20);
            EXPECT_EQ(countof("on 0 72 100"), 0);
        }
        SEQ_StopSong();
    }
}

TEST_F(Sequencer, LoopsWithoutDelayTakeOneJumpPerTick)
{
    MidiTrack t;
    // Loop start, note and jump share tick 0, so an unlimited loop would hold the first service
    // call for ever.
    t.control(0, 0, 116, 0).noteon(0, 0, 60).control(0, 0, 117, 127).end(10);
    ASSERT_EQ(play(midifile(0, 96, {t})), SEQ_Ok);
    ticks(3);
    // At least one note per tick shows the loop goes on; at most two per tick shows that each call
    // returns.
    EXPECT_GE(countof("on 0 60 100"), 3);
    EXPECT_LE(countof("on 0 60 100"), 6);
}

TEST_F(Sequencer, GSResetIsSentOncePerSongStart)
{
    MidiTrack t;
    // The lists leave out the leading F0, but the recorded length counts it: 10 bytes are logged
    // as 11 and 8 as 9.
    t.sysex(0, {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7})
        .sysex(0, {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7})
        .noteon(1, 0, 60)
        .end(1);
    // Started without play(), which would clear the reset message this test counts.
    song = midifile(0, 96, {t});
    SEQ_SetOutput(&ops);
    ASSERT_EQ(SEQ_PlaySong(song.data(), song.size()), SEQ_Ok);
    EXPECT_EQ(countof("sysex 11 41"), 1);
    calls.clear();
    ticks(1);
    EXPECT_EQ(countof("sysex 11 41"), 0);  // the song's own copy is not sent
    EXPECT_EQ(countof("sysex 9 43"), 1);
    // Stopping resets the channels; the next start does not reset them again.
    calls.clear();
    // The log was cleared before the stop, so the single reset expected below covers stop and
    // start together.
    SEQ_StopSong();
    ASSERT_EQ(SEQ_PlaySong(song.data(), song.size()), SEQ_Ok);
    EXPECT_EQ(countof("sysex 11 41"), 1);
}

TEST_F(Sequencer, TotalVolumeScalesChannelVolumes)
{
    MidiTrack t;
    t.noteon(0, 0, 60).end(100);
    ASSERT_EQ(play(midifile(0, 96, {t})), SEQ_Ok);
    // The song sets no channel volume, so channels stand at 100, and 128 of 255 leaves 50.
    // Channels 0 and 15 are checked as the two ends of the range.
    EXPECT_EQ(SEQ_SetVolume(128), 0);
    EXPECT_EQ(countof("cc 0 7 50"), 1);
    EXPECT_EQ(countof("cc 15 7 50"), 1);
    EXPECT_EQ(SEQ_GetVolume(), 128);
    calls.clear();
    // The channel number counts from 1 here, while the output counts from 0. The scale multiplies
    // with the total volume: 50 is halved again to 25, and just the changed channel is sent.
    SEQ_SetChannelScale(1, 128);
    EXPECT_EQ(calls, std::vector<std::string>{"cc 0 7 25"});
    calls.clear();
    // Values above the range act as full volume: channel 1 returns to 100, and channel 0 keeps its
    // own scale and gets 50.
    EXPECT_EQ(SEQ_SetVolume(999), 0);
    EXPECT_EQ(countof("cc 0 7 50"), 1);
    EXPECT_EQ(countof("cc 1 7 100"), 1);

    // An output with its own volume gets the total and unscaled channels.
    SEQ_StopSong();
    ops.SetVolume = rSetVolume;
    ops.GetVolume = rGetVolume;
    // Takes back the scale set on channel 0 above, so that no channel is scaled in the second
    // half.
    SEQ_ResetChannelScales();
    ASSERT_EQ(play(midifile(0, 96, {t})), SEQ_Ok);
    EXPECT_EQ(SEQ_SetVolume(64), 0);
    // The log must hold no controller 7 at all, or the volume would be applied twice, once by the
    // output and once by the channels.
    EXPECT_EQ(calls, std::vector<std::string>{"setvolume 64"});
    EXPECT_EQ(SEQ_GetVolume(), 64);
}

TEST_F(Sequencer, RerouteFunctionSeesChannelMessagesFirst)
{
    // Static because the lambda must capture nothing to convert to a plain function pointer.
    static std::vector<int> seen;
    // Channel 3 counted from 1 is channel 2 in the messages. A result of 0 swallows the message
    // and 1 passes it on to the output.
    SEQ_SetReroute(3, [](int32_t status, int32_t d1, int32_t) -> int32_t {
        seen.push_back(status << 8 | d1);
        return d1 == 61 ? 1 : 0;  // lets key 61 through
    });
    MidiTrack t;
    t.noteon(0, 2, 60).noteon(0, 2, 61).noteon(0, 1, 62).end(5);
    ASSERT_EQ(play(midifile(0, 96, {t})), SEQ_Ok);
    // Forgets anything the start passed to the function, so the comparison covers the tick alone.
    seen.clear();
    ticks(1);
    // Status 0x92 with key 60 gives 0x923C, and with key 61 gives 0x923D. The note on channel 1
    // never comes by here, yet it is played.
    EXPECT_EQ(seen, (std::vector<int>{0x923C, 0x923D}));
    EXPECT_EQ(calls, (std::vector<std::string>{"on 2 61 100", "on 1 62 100"}));
    // Messages sent by the program take the same path: status 0xB2 and controller 10 give 0xB20A.
    // This channel number counts from 0.
    EXPECT_EQ(SEQ_SendControl(2, 10, 5), 0);
    EXPECT_EQ(seen.back(), 0xB20A);
}

TEST_F(Sequencer, ProgramAndVolumeLocksOfControllers112And113)
{
    SEQ_ProgramMap[5] = 9;
    MidiTrack locked, plain;
    // Controller 112 sets program 5, which the map turns into 9, and the later program 7 is
    // ignored. Controller 113 likewise sends volume 90 and shuts out the later 20.
    locked.control(0, 0, 112, 5).program(0, 0, 7).control(0, 0, 113, 90).control(0, 0, 7, 20).end(5);
    plain.program(0, 1, 5).control(0, 1, 7, 80).end(5);
    ASSERT_EQ(play(midifile(1, 96, {locked, plain})), SEQ_Ok);
    ticks(1);
    // Events of the same tick come out track by track. The unlocked track shows that ordinary
    // program changes go through the map too.
    EXPECT_EQ(calls, (std::vector<std::string>{"pc 0 9", "cc 0 7 90", "pc 1 9", "cc 1 7 80"}));
}

TEST_F(Sequencer, SeekingBackResetsAndReplaysWithoutNotes)
{
    MidiTrack t;
    // The deltas add up: key 60 at tick 0, program 3 at tick 5, key 62 at tick 10, key 64 at tick
    // 20, end at tick 120.
    t.noteon(0, 0, 60).program(5, 0, 3).noteon(5, 0, 62).noteon(10, 0, 64).end(100);
    ASSERT_EQ(play(midifile(0, 96, {t})), SEQ_Ok);
    ticks(30);
    songposition p{};
    SEQ_GetSongPosition(&p);
    // Thirty calls played ticks 0 to 29; the position names the tick to be played next.
    EXPECT_EQ(p.tickposition, 30u);
    calls.clear();
    SEQ_SeekTick(12);
    SEQ_GetSongPosition(&p);
    EXPECT_EQ(p.tickposition, 12u);
    EXPECT_EQ(SEQ_IsRunning(), 1);
    EXPECT_EQ(countof("sysex 11 41"), 1);  // the channels were reset
    // Keys 60 and 62 lie before the target and are passed over silently, as they would otherwise
    // all sound at once.
    EXPECT_EQ(countprefix("on"), 0);
    EXPECT_EQ(countof("pc 0 3"), 1);       // the program change before the target
    calls.clear();
    // Nine calls play ticks 12 to 20, and key 64 is due on the last of them.
    ticks(9);
    EXPECT_EQ(calls, std::vector<std::string>{"on 0 64 100"});

    // Forward by measure: 96 ticks a beat, four beats a measure.
    SEQ_SeekMeasure(1, 2, 1);
    SEQ_GetSongPosition(&p);
    EXPECT_EQ(p.beat, 2u);
    EXPECT_EQ(p.tick, 1u);
    EXPECT_EQ(p.tickposition, 97u);
}

TEST_F(Sequencer, SeekPastTheEndOfALoopingSongStopsAtItsStart)
{
    MidiTrack t;
    t.noteon(0, 0, 60).end(20);
    ASSERT_EQ(play(midifile(0, 96, {t})), SEQ_Ok);
    // The song ends at tick 20, so no pass can reach the target. The seek must come back with a
    // position inside the song and leave it running.
    SEQ_SeekTick(1000000);
    songposition p{};
    SEQ_GetSongPosition(&p);
    EXPECT_LT(p.tickposition, 21u);
    EXPECT_EQ(SEQ_IsRunning(), 1);
}

TEST_F(Sequencer, BeatsAndMeasuresCountAsTheTimeSignatureSays)
{
    MidiTrack t;
    t.timesig(0, 3, 3).end(200);  // 3/8: 48 ticks per beat at division 96
    ASSERT_EQ(play(midifile(0, 96, {t})), SEQ_Ok);
    songposition p{};
    ticks(48);
    SEQ_GetSongPosition(&p);
    EXPECT_EQ(p.beat, 1u);
    EXPECT_EQ(p.tick, 48u);  // the first beat counts 0 .. 48
    ticks(1);
    SEQ_GetSongPosition(&p);
    EXPECT_EQ(p.beat, 2u);
    EXPECT_EQ(p.tick, 1u);
    // That makes 145 ticks, one more than the 3 x 48 = 144 of a measure, hence measure 2, beat 1.
    ticks(96);
    SEQ_GetSongPosition(&p);
    EXPECT_EQ(p.measure, 2u);
    EXPECT_EQ(p.beat, 1u);
    // Time is kept in 1/65536 seconds: a tick at 120 beats a minute and division 96 is 65536 / 192
    // = 341, rounded down. So 145 ticks give 754 ms.
    EXPECT_EQ(p.milliseconds, (145u * 341u) * 1000u >> 16);

    SEQ_GetSongLength(&p);
    EXPECT_EQ(p.tickposition, 0u);
    EXPECT_EQ(p.milliseconds, (200u * 341u * 1000u) >> 16);
}

TEST_F(Sequencer, ExtremeTempoAndTimeSignatureDoNotDivideByZero)
{
    MidiTrack t;
    // The longest tempo is about 16.8 seconds a beat, or 3 whole beats a minute. The time
    // signature has no beats and a denominator of 2 to the 255th, which would shrink a beat to
    // nothing.
    t.tempo(0, 0xFFFFFF).timesig(0, 0, 255).tempo(1, 0).noteon(1, 0, 60).end(4);
    ASSERT_EQ(play(midifile(0, 1, {t})), SEQ_Ok);
    ticks(3);
    EXPECT_EQ(SEQ_GetTempo(), 3);  // the tempo of 0 was ignored
    EXPECT_EQ(countof("on 0 60 100"), 1);
    songposition p{};
    SEQ_GetSongPosition(&p);
    EXPECT_EQ(p.tick, 1u);  // one tick per beat, one beat per measure
    EXPECT_EQ(p.measure, 3u);
}

TEST_F(Sequencer, DamagedTracksEndAtTheirDamage)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> track;
    } cases[] = {
        {"no end of track", {0x00, 0x90, 60, 100}},
        {"cut inside a note", {0x00, 0x90, 60}},
        {"delta of five bytes", {0x00, 0x90, 60, 100, 0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 61, 100}},
        {"meta longer than the track", {0x00, 0x90, 60, 100, 0x00, 0xFF, 0x51, 0x7F, 1, 2, 3}},
        {"sysex longer than the track", {0x00, 0x90, 60, 100, 0x00, 0xF0, 0x8F, 0x7F, 1}},
        {"data byte without status", {0x00, 60, 100, 0x00, 0x90, 61, 100}},
        {"system common status", {0x00, 0x90, 60, 100, 0x00, 0xF2, 1, 2}},
        {"controller 126 at the end", {0x00, 0x90, 60, 100, 0x00, 0xB0, 126, 0}},
    };
    for (const Case& c : cases) {
        MidiTrack t;
        t.bytes = c.track;
        std::vector<uint8_t> file = midifile(0, 96, {t});
        // The chunk is cut with the file: its length says more than is there.
        file[21] = 0x40;
        play(file);
        // With looping off, running into the damage has to end the song, where a restart would
        // hide it.
        SEQ_SetLoop(0);
        ticks(5);
        // One note is the intact one before the damage; a second would mean that bytes after it
        // were still read as events.
        EXPECT_LE(countprefix("on"), 1) << c.name;
        EXPECT_EQ(SEQ_IsRunning(), 0) << c.name;
        SEQ_StopSong();
    }
}

TEST_F(Sequencer, PatchesOfTheSongAreLoadedWhenTheOutputCanLoad)
{
    ops.LoadPatch = rLoadPatch;
    ops.ReleasePatches = rRelease;
    MidiTrack t;
    // Program 5 and controller 112 with value 7 name patches directly. Key 36 on channel 9 is
    // percussion and becomes 128 + 36 = 164, while the same key on channel 0 adds no patch.
    t.program(0, 0, 5).noteon(0, 9, 36).control(0, 2, 112, 7).noteon(0, 0, 36).end(1);
    // Patches are loaded during the start, so play() would clear them from the log.
    song = midifile(0, 96, {t});
    SEQ_SetOutput(&ops);
    ASSERT_EQ(SEQ_PlaySong(song.data(), song.size()), SEQ_Ok);
    EXPECT_EQ(countprefix("patch"), 3);
    EXPECT_EQ(countof("patch 5"), 1);
    EXPECT_EQ(countof("patch 164"), 1);
    EXPECT_EQ(countof("patch 7"), 1);
    SEQ_StopSong();
    EXPECT_EQ(countof("release 0"), 1);
}

TEST_F(Sequencer, ContextSwitchOfController115)
{
    // Context 1 starts after the 114; selecting it makes 115 jump there.
    MidiTrack t;
    t.control(0, 0, 114, 1).noteon(1, 0, 50).noteon(1, 0, 51).control(1, 0, 115, 0).noteon(1, 0, 52).end(20);
    ASSERT_EQ(play(midifile(0, 96, {t})), SEQ_Ok);
    // In the starting context the 115 at tick 3 does nothing, and key 52 follows at tick 4.
    ticks(5);
    EXPECT_EQ(countof("on 0 52 100"), 1);
    SEQ_SetContext(1);
    EXPECT_EQ(SEQ_GetContext(), 1);
    SEQ_StopSong();
    ASSERT_EQ(play(midifile(0, 96, {t})), SEQ_Ok);
    SEQ_SetContext(1);
    // With context 1 the 115 at tick 3 jumps back, so key 50 sounds at ticks 1 and 4, and the next
    // jump at tick 6 ends the seven calls.
    ticks(7);
    EXPECT_EQ(countof("on 0 52 100"), 0);
    EXPECT_EQ(countof("on 0 50 100"), 2);
}

}  // namespace
