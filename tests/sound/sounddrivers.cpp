// The driver table, its dispatch texts and the CD-audio layer.
#include "sound/sounddrivers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The selected rows are globals, so each test has to give them back or the next one would not
// begin with nothing selected.
struct DriverTable : ::testing::Test {
    void TearDown() override { SD_ResetSelection(); }
};

TEST_F(DriverTable, NothingSelectedBeforeStartUp)
{
    EXPECT_STREQ(SD_PCM_ErrorText(-1), "No sound driver selected.");
    EXPECT_STREQ(SD_MIDI_ErrorText(-1), "No sound driver selected.");
    EXPECT_STREQ(SD_CD_ErrorText(-1), "No sound driver selected.");
    EXPECT_EQ(SD_PCM_GetErrorCode(), -1);
    EXPECT_EQ(SD_CD_IsPlaying(), 0);
    EXPECT_EQ(CDAudio_IsPlaying(), 0);
    // These calls have no result to check; the test is that they return although there is no row
    // to dispatch to.
    SD_CD_Stop();
    SD_MIDI_Shutdown();
    CDAudio_Stop();
    // A call that needs a row finds none and fails instead of jumping.
    int32_t rate = 44100, channels = 2, bits = 16;
    EXPECT_EQ(SD_PCM_Startup(&rate, &channels, &bits, nullptr), -1);
}

TEST_F(DriverTable, RowsOfferTheirKinds)
{
    // Rows -2 and -1 lie below the table and must answer 0 instead of being read. Row 0, the
    // silent driver, offers all three kinds.
    struct Case {
        int32_t row;
        int32_t pcm, midi, cd;
    } cases[] = {
        {-2, 0, 0, 0}, {-1, 0, 0, 0}, {0, 1, 1, 1}, {1, 0, 0, 0}, {2, 0, 0, 0},
        {3, 1, 0, SD_IsCDSupported(3)}, {5, 0, 0, 0}, {6, 0, 0, 0}, {7, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SD_IsPCMSupported(c.row), c.pcm) << c.row;
        EXPECT_EQ(SD_IsMIDISupported(c.row), c.midi) << c.row;
        EXPECT_EQ(SD_IsCDSupported(c.row), c.cd) << c.row;
    }
    EXPECT_EQ(SD_IsPCMSupported(4), 0);  // WinMM offers no PCM output
}

TEST_F(DriverTable, SilentRowAnswersOkAndClearsMidiOps)
{
    SoundDriver_PCMIndex = 0;
    SoundDriver_MIDIIndex = 0;
    SoundDriver_CDIndex = 0;
    // The silent driver has no errors to tell apart, so whatever the code, the text is the same.
    for (int32_t code : {-2, -1, 0, 5, 99}) {
        EXPECT_STREQ(SD_PCM_ErrorText(code), "No sound, Ok.");
        EXPECT_STREQ(SD_MIDI_ErrorText(code), "No sound, Ok.");
        EXPECT_STREQ(SD_CD_ErrorText(code), "No sound, Ok.");
    }
    EXPECT_EQ(SD_PCM_GetErrorCode(), 0);
    // One Hz, seven channels and three bits make no usable format, yet the silent row accepts
    // them, as it does the null callback below.
    int32_t rate = 1, channels = 7, bits = 3;
    EXPECT_EQ(SD_PCM_Startup(&rate, &channels, &bits, nullptr), 0);
    EXPECT_EQ(SD_PCM_StartMixing(nullptr, 0, 0, nullptr), 0);
    // Play reports success without anything starting, so the playing state stays 0.
    EXPECT_EQ(SD_CD_Play(2, 1), 0);
    EXPECT_EQ(SD_CD_IsPlaying(), 0);

    // The lambda captures nothing, so unary plus can turn it into the plain function pointer that
    // the slots hold.
    auto dummy = [](int32_t, int32_t, int32_t) {};
    // Not initialised here: the lines below fill each of the twelve slots, so a null found after
    // SD_MIDI_Init was put there by that call.
    midioutops ops;
    ops.NoteOff = ops.NoteOn = ops.PolyAftertouch = ops.ControlChange = +dummy;
    ops.ProgramChange = [](int32_t, int32_t) {};
    ops.ChannelAftertouch = ops.ProgramChange;
    ops.PitchBend = +dummy;
    ops.ReleasePatches = [] {};
    ops.LoadPatch = ops.SetVolume = [](int32_t) {};
    ops.GetVolume = [] { return int32_t(1); };
    ops.SysEx = [](const uint8_t*, int32_t) {};
    ASSERT_EQ(SD_MIDI_Init(&ops), 0);
    // The slots have different signatures; casting them to one pointer type lets a single loop
    // check them.
    const void* const slots[12] = {
        reinterpret_cast<const void*>(ops.NoteOff), reinterpret_cast<const void*>(ops.NoteOn),
        reinterpret_cast<const void*>(ops.PolyAftertouch), reinterpret_cast<const void*>(ops.ControlChange),
        reinterpret_cast<const void*>(ops.ProgramChange), reinterpret_cast<const void*>(ops.ChannelAftertouch),
        reinterpret_cast<const void*>(ops.PitchBend), reinterpret_cast<const void*>(ops.ReleasePatches),
        reinterpret_cast<const void*>(ops.LoadPatch), reinterpret_cast<const void*>(ops.SetVolume),
        reinterpret_cast<const void*>(ops.GetVolume), reinterpret_cast<const void*>(ops.SysEx),
    };
    for (const void* slot : slots)
        EXPECT_EQ(slot, nullptr);
}

TEST_F(DriverTable, EmptyRowIsUnsupported)
{
    // Row 2 is inside the table but has no driver. The text differs from that of index -1, where
    // nothing was selected at all.
    SoundDriver_PCMIndex = 2;
    EXPECT_STREQ(SD_PCM_ErrorText(-1), "Unsupported sound driver selected.");
    EXPECT_EQ(SD_PCM_GetErrorCode(), -1);
    // A row that exists but lacks the kind asked for gives the same text as an empty one.
    SoundDriver_MIDIIndex = 3;  // DirectSound has no MIDI
    EXPECT_STREQ(SD_MIDI_ErrorText(-1), "Unsupported sound driver selected.");
}

TEST_F(DriverTable, CDAudioLayerErrors)
{
    // This layer picks its driver itself: row 3 when that offers CD audio, otherwise the silent
    // row 0, so starting succeeds either way.
    ASSERT_EQ(CDAudio_Init(), 0);
    EXPECT_EQ(SoundDriver_CDIndex, SD_IsCDSupported(3) ? 3 : 0);
    struct Case {
        int32_t error;
        const char* text;
    } cases[] = {
        {0, "No error."}, {1, "Invalid or unsupported card."}, {3, "Unknown error code."}, {-1, "Unknown error code."},
    };
    for (const auto& c : cases) {
        // Set directly, since the layer reads its last error from this variable. Codes it does not
        // know, on both sides of the range, share one text.
        CD_LastError = c.error;
        EXPECT_EQ(CDAudio_GetError(), c.error);
        EXPECT_STREQ(CDAudio_ErrorText(), c.text);
    }
    // Code 2 has no text of its own but passes on that of the selected driver. Making one side a
    // std::string has the characters compared and not the pointers.
    CD_LastError = 2;
    EXPECT_EQ(std::string(CDAudio_ErrorText()), SD_CD_ErrorText(SD_CD_GetErrorCode()));
}

}  // namespace
