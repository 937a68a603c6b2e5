// A song rendered through the MIDI driver and FluidSynth into SDL's disk
// audio driver: the file it writes must hold sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "sound/music.h"
#include "sound/sounddrivers.h"
#include "sound/synth.h"
#include "tests/support/midiwriter.h"
#include "tests/support/support.h"

using support::MidiTrack;
using support::midifile;

namespace {

// Sets an environment variable for the test's time and puts it back after.
struct ScopedEnv {
    std::string name;
    bool had;
    std::string old;
    ScopedEnv(const char* n, const std::string& value) : name(n)
    {
        const char* v = getenv(n);
        had = v != nullptr;
        if (v)
            old = v;
        setenv(n, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

TEST(MusicRender, TwoNotesThroughTheSynthesizerReachTheDiskOutput)
{
    // The library loads soundfonts on OpenMP threads, which the thread
    // checker cannot see into; one thread is enough here. Read when the
    // library is first loaded, below.
    ScopedEnv openmp("OMP_NUM_THREADS", "1");
    if (!synthavailable())
        GTEST_SKIP() << "FluidSynth or a General MIDI soundfont is not installed";
    support::TempDir dir;
    std::string path = dir.file("music.raw");
    {
        ScopedEnv driver("SDL_AUDIODRIVER", "disk");
        ScopedEnv file("SDL_DISKAUDIOFILE", path);
        // A few milliseconds per buffer: faster than real time, slower than
        // the feeder's service periods.
        ScopedEnv delay("SDL_DISKAUDIODELAY", "5");

        MidiTrack t;
        t.program(0, 0, 0).noteon(0, 0, 60, 110).noteoff(96, 0, 60).noteon(0, 0, 67, 110).noteoff(96, 0, 67).end(96);
        std::vector<uint8_t> song = midifile(0, 96, {t});
        ASSERT_EQ(MUSIC_Startup(-2), 0) << MUSIC_ErrorText(-1);
        ASSERT_EQ(MUSIC_StartSong(song.data(), song.size()), 0);
        MUSIC_SetLoop(0);
        // Wait, boundedly, until the song has played to its end.
        for (int i = 0; i < 2000 && MUSIC_IsSongPlaying(); i++) {
            timespec ts{0, 5000000};
            nanosleep(&ts, nullptr);
        }
        EXPECT_EQ(MUSIC_IsSongPlaying(), 0);
        MUSIC_Teardown();
        SEQ_ResetState();
        SD_ResetSelection();
    }
    std::vector<uint8_t> bytes = support::readfile(path);
    ASSERT_GT(bytes.size(), 44100u * 4 / 2) << "less than half a second was written";
    std::vector<int16_t> samples(bytes.size() / 2);
    memcpy(samples.data(), bytes.data(), samples.size() * 2);
    double sum = 0;
    int peak = 0;
    for (int16_t s : samples) {
        sum += double(s) * s;
        peak = std::max(peak, std::abs(int(s)));
    }
    double rms = std::sqrt(sum / double(samples.size()));
    EXPECT_GT(peak, 1000);
    EXPECT_GT(rms, 100.0);
}

}  // namespace
