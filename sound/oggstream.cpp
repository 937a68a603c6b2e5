// PLACEHOLDER until the Ogg music streamer is built; see oggstream.h.
#include "sound/oggstream.h"

OggMusicStream* CD_MusicStream = nullptr;

void OggMusicStream::Refill() {}
