// The Ogg Vorbis music streamer and the CD-track emulation on it (the CD
// slots of driver row 3). One file plays at a time from a two-half buffer of
// its own on the PCM driver's DirectSound device; the event pump asks it to
// refill the half the play cursor has left once per frame.
#pragma once
#include <cstdint>
#include <vector>

#include "sound/dsound.h"

struct OggVorbis_File;

class OggMusicStream {
public:
    OggMusicStream();
    ~OggMusicStream();
    OggMusicStream(const OggMusicStream&) = delete;
    OggMusicStream& operator=(const OggMusicStream&) = delete;

    // Uses the device (keeping a reference on it); ready when it is not null.
    void AttachDevice(dsdevice* device);
    // Opens the file, reads its loop tags and fills the buffer; false when
    // the file cannot be opened or decoded, or has other than 1 or 2 channels.
    bool Open(const char* path);
    // Plays the open file, looping between its loop points when loop is set.
    void Play(bool loop);
    void Stop();
    void Close();
    // Volume 0.0..1.0; the buffer is set from 0 dB down to -50 dB.
    void SetVolume(float volume);
    // 1 while the file has not played out (the CD row's is-playing answer).
    int32_t IsFinished() const;
    // Decodes into the half the play cursor has left, when it has left one.
    void Refill();
    // The current file's buffer, null when none (tests read its state).
    dsbuffer* Buffer() const { return buffer; }

private:
    int32_t Decode(uint8_t* out, int32_t size, int32_t pos);
    void Fill(uint8_t* out, int32_t size, int32_t pos);
    void Copy(uint32_t offset, const uint8_t* bytes, uint32_t count);
    void ReleaseFile();

    bool ready = false;
    bool loaded = false;
    dsdevice* device = nullptr;
    dsbuffer* buffer = nullptr;
    OggVorbis_File* decoder = nullptr;
    int32_t filledhalf = 0;
    int32_t playinghalf = 0;
    bool endreached = false;
    bool finished = false;
    bool looping = false;
    float volume = 1.0f;
    int32_t loopstart = 0;
    int32_t loopend = 0;
    int32_t blockalign = 4;
    // Where Open's first fill stopped at the loop end; Play goes on from it.
    int32_t pendingfill = -1;
    std::vector<uint8_t> scratch;  // decoded outside the buffer's lock
};

// The one stream, made by CD_Init; null until then.
extern OggMusicStream* CD_MusicStream;

// Plain entry points over CD_MusicStream. Create makes it attached to the PCM
// driver's device (0, or -1 when it cannot be made); refill is the event
// pump's per-frame poll; open answers 0 or -1.
int32_t OggMusic_Create();
void OggMusic_Destroy();
void OggMusic_Refill();
int32_t OggMusic_Open(const char* path);
void OggMusic_Play(int32_t loop);
void OggMusic_Stop();
void OggMusic_SetVolume(float volume);
int32_t OggMusic_IsPlaying();

// The CD slots of driver row 3: tracks are "classic/MUSIC/Track%02d.ogg".
int32_t CD_Init();
void CD_Shutdown();
int32_t CD_Play(int32_t track, int32_t loop);
void CD_Stop();
void CD_Pause(int32_t on);
int32_t CD_IsPlaying();
void CD_SetVolume(int32_t volume);
// Plays folder/name looping, unless that file already loops; 0 or -1. The
// name is refused when it would reach outside the folder.
int32_t CD_PlayByName(const char* name, const char* folder);
// Back to the program-start state of the CD emulation (tests).
void CD_ResetState();
