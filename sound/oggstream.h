// PLACEHOLDER until the Ogg music streamer is built: the stream object the
// event pump asks to refill once per pass. Replaced by the real module.
#pragma once

class OggMusicStream {
public:
    // Decodes ahead into the half buffer the play cursor has left.
    void Refill();
};

// The one stream, made by the CD start-up; null until then.
extern OggMusicStream* CD_MusicStream;
