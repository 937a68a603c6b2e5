// The mixer's voice record, shared by the mixer and the voices that read
// VOC, WAV and Ogg Vorbis data.
#pragma once
#include <cstdint>

#include "sound/mixer.h"

struct mvvoice;

using mvnextblock = int32_t (*)(mvvoice* voice);
using mvmixroutine = uint32_t (*)(uint32_t position, uint32_t step, const uint8_t* sound, int32_t frames,
                                  uint8_t* destination, const int16_t* lefttable, const int16_t* righttable);

enum mvkind : int32_t { mv_raw = 0, mv_voc = 1, mv_demandfeed = 2, mv_wav = 3, mv_vorbis = 4 };

struct mvvoice {
    mvvoice* next;
    mvvoice* prev;
    int32_t kind;
    uint8_t bits;
    uint8_t channels;
    mvnextblock GetSound;
    mvmixroutine mix;
    const uint8_t* nextblock;
    const uint8_t* loopstart;
    const uint8_t* loopend;
    int32_t loopcount;
    int32_t loopsize;
    uint32_t blockremaining;
    uint32_t pitchscale;
    uint64_t lookahead;
    const uint8_t* sound;
    uint32_t length;
    uint32_t samplingrate;
    uint32_t step;
    uint32_t position;
    int32_t playing;
    int32_t paused;
    int32_t handle;
    int32_t priority;
    mvdemandfeed demandfeed;
    void* decoder;
    const int16_t* lefttable;
    const int16_t* righttable;
    int32_t callbackvalue;
    // Bounds of the data the voice reads (VOC blocks are checked against it).
    const uint8_t* data;
    const uint8_t* dataend;
    // The service pass that mixed the voice last.
    uint32_t servicestamp;
    // Frees what the voice owns (the Ogg Vorbis decoder) when it is released.
    void (*release)(mvvoice* voice);
};

// For the voices of the sound-data module, called under the mixer lock.
// A free voice for priority, unlinked (retiring a lower one if need be);
// null with MV_NoVoices.
mvvoice* MV_AllocVoice(int32_t priority);
// Links the voice into the active list by its priority.
void MV_PlayVoice(mvvoice* voice);
// Step and look-ahead from the pitch scale and the sampling rate.
void MV_SetVoiceMixRate(mvvoice* voice);
// Levels from volume, left and right, or from an angle and a distance.
void MV_SetVoiceVolume(mvvoice* voice, int32_t volume, int32_t left, int32_t right);
void MV_SetVoice3DLevels(mvvoice* voice, int32_t angle, int32_t distance);
// Chooses the mix routine from the source's and the output's formats.
void MV_SetVoiceMixMode(mvvoice* voice);
// The raw next-block routine (chunks of at most 0x8000 samples).
int32_t MV_GetNextRawBlock(mvvoice* voice);
