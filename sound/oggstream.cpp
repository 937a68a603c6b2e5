// The Ogg Vorbis music streamer and the CD-track emulation.
#include "sound/oggstream.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/dirlist.h"
#include "platform/util.h"
#include "sound/dsoundpcm.h"

// Streams one Ogg Vorbis file through a circling sound buffer split into two halves, and answers
// the CD calls by playing files. Open decodes the first bufferful, Play settles what follows a
// short first fill and starts the buffer, and Refill then has to be called often enough to catch
// each crossing of the play cursor into the other half. The decoder, the scratch memory and the
// end flags are shared by these steps. The CD functions remember the last request, so that asking
// again for what is already selected does not restart it.
OggMusicStream* CD_MusicStream = nullptr;

namespace {

// At 44100 Hz, 16-bit stereo, the buffer holds 1310720 / 176400, about 7.4 seconds, so a half
// lasts about 3.7 seconds between refills.
constexpr uint32_t kBufferBytes = 0x140000;
constexpr uint32_t kHalfBytes = 0xA0000;

// Decimal value of a comment tag's first value; false when it is absent.
bool tagvalue(vorbis_comment* vc, const char* tag, int32_t* out)
{
    char* text = vorbis_comment_query(vc, tag, 0);
    if (!text)
        return false;
    errno = 0;
    long long v = strtoll(text, nullptr, 10);
    *out = int32_t(std::clamp<long long>(v, 0, INT32_MAX));
    return true;
}

int32_t centibels(float volume)
{
    // DirectSound volume is in hundredths of a decibel: 1.0 gives 0, 0.5 gives -2500 and 0.0 gives
    // -5000.
    return int32_t((volume * 0.5f + 0.5f) * 10000.0f - 10000.0f);
}

}  // namespace

OggMusicStream::OggMusicStream() = default;

OggMusicStream::~OggMusicStream()
{
    Close();
    if (device)
        dsdevicerelease(device);
}

void OggMusicStream::AttachDevice(dsdevice* d)
{
    // The new reference is taken before the old one is dropped, so attaching the same device again
    // cannot free it in between.
    if (d)
        dsdeviceaddref(d);
    if (device)
        dsdevicerelease(device);
    device = d;
    ready = d != nullptr;
}

void OggMusicStream::ReleaseFile()
{
    if (decoder) {
        ov_clear(decoder);  // closes the file too
        delete decoder;
        decoder = nullptr;
    }
}

// Decodes into out[pos, size); returns size when full, or the bytes written
// when the loop end or the file's end came first. The loop end is checked
// after every read, and a read that passes it keeps only what lies before it.
int32_t OggMusicStream::Decode(uint8_t* out, int32_t size, int32_t pos)
{
    if (!decoder)
        return pos;
    int holes = 0;
    while (pos < size) {
        int bitstream = 0;
        long n = ov_read(decoder, reinterpret_cast<char*>(out + pos), size - pos, 0, 2, 1, &bitstream);
        // A hole is a gap in the data that decoding can pass; after 63 of them in one call the
        // next is treated as the end.
        if (n == OV_HOLE && ++holes < 64)
            continue;
        if (n <= 0)
            return pos;
        int64_t tell = ov_pcm_tell(decoder);
        // The decoder's position is counted in sample frames after the read. With loopend 1000,
        // tell 1024 and 4 bytes a frame, the last 96 bytes are dropped; a read wholly past the end
        // keeps nothing.
        if (tell >= loopend) {
            int64_t over = (tell - loopend) * blockalign;
            return pos + int32_t(n - std::min<int64_t>(over, n));
        }
        pos += int32_t(n);
    }
    return size;
}

// Fills out[pos, size): at the loop end a looping stream goes back to the
// loop start; otherwise the rest is silence and the end is reached. A loop
// that gives no sound after going back ends as well.
void OggMusicStream::Fill(uint8_t* out, int32_t size, int32_t pos)
{
    bool afterseek = false;
    for (;;) {
        int32_t start = pos;
        pos = Decode(out, size, pos);
        if (pos >= size)
            return;
        // The afterseek test breaks an endless circle: if the decode straight after a seek added
        // no bytes, seeking again would add none either.
        if (looping && decoder && !(afterseek && pos == start) && ov_pcm_seek(decoder, loopstart) == 0) {
            afterseek = true;
            continue;
        }
        memset(out + pos, 0, size_t(size - pos));
        endreached = true;
        return;
    }
}

void OggMusicStream::Copy(uint32_t offset, const uint8_t* bytes, uint32_t count)
{
    void *p1, *p2;
    uint32_t n1, n2;
    if (dsbufferlock(buffer, offset, count, &p1, &n1, &p2, &n2, 0) != DS_OK)
        return;
    memcpy(p1, bytes, n1);
    if (p2 && n2)
        memcpy(p2, bytes + n1, n2);
    dsbufferunlock(buffer, p1, n1, p2, n2);
}

bool OggMusicStream::Open(const char* path)
{
    if (!ready || !path)
        return false;
    if (loaded) {
        dsbufferrelease(buffer);
        buffer = nullptr;
        loaded = false;
    }
    ReleaseFile();
    char found[4096];
    const char* name = findfilenocase("", path, found, sizeof(found)) == 0 ? found : path;
    FILE* f = fopen(name, "rb");
    if (!f)
        return false;
    decoder = new OggVorbis_File;
    // A failed ov_open leaves the file to the caller, so it is closed here; after success the
    // decoder owns it and ReleaseFile closes both.
    if (ov_open(f, decoder, nullptr, 0) < 0) {
        fclose(f);
        delete decoder;
        decoder = nullptr;
        return false;
    }
    vorbis_info* info = ov_info(decoder, -1);
    vorbis_comment* comments = ov_comment(decoder, -1);
    if (!info || (info->channels != 1 && info->channels != 2)) {
        ReleaseFile();
        return false;
    }
    loopstart = loopend = 0;
    tagvalue(comments, "LOOP_START", &loopstart);
    tagvalue(comments, "LOOPSTART", &loopstart);
    tagvalue(comments, "LOOP_END", &loopend);
    tagvalue(comments, "LOOPEND", &loopend);
    // Without a usable end the file's length is taken. LOOPSTART 5000 alone therefore loops from
    // 5000 to the end, and no tags at all loop the whole file.
    if (loopstart >= loopend)
        loopend = int32_t(std::clamp<ogg_int64_t>(ov_pcm_total(decoder, -1), 0, INT32_MAX));

    dsformat format = dsmakeformat(info->channels, int32_t(info->rate), 16);
    blockalign = format.blockalign;
    dsbufferdesc desc{DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2, kBufferBytes, &format};
    if (dscreatebuffer(device, &desc, &buffer) != DS_OK) {
        buffer = nullptr;
        ReleaseFile();
        return false;
    }
    // The first fill stops at the loop end; Play goes on from there.
    scratch.assign(kBufferBytes, 0);
    int32_t filled = Decode(scratch.data(), int32_t(kBufferBytes), 0);
    // Whether the file loops is not known until Play, so a short fill only records the byte where
    // it stopped.
    pendingfill = filled < int32_t(kBufferBytes) ? filled : -1;
    Copy(0, scratch.data(), uint32_t(filled));
    filledhalf = playinghalf = 0;
    endreached = finished = false;
    loaded = true;
    return true;
}

void OggMusicStream::Play(bool loop)
{
    if (!ready || !loaded || !buffer)
        return;
    looping = loop;
    endreached = false;
    // The rest of the buffer is written before playback starts, with more music from the loop
    // start or with silence. Clearing pendingfill keeps a second Play from writing it over again.
    if (pendingfill >= 0) {
        int32_t from = pendingfill;
        pendingfill = -1;
        Fill(scratch.data(), int32_t(kBufferBytes), from);
        Copy(uint32_t(from), scratch.data() + from, kBufferBytes - uint32_t(from));
    }
    dsbufferplay(buffer, DSBPLAY_LOOPING);
    dsbuffersetvolume(buffer, centibels(volume));
}

void OggMusicStream::Stop()
{
    if (ready && loaded)
        dsbufferstop(buffer);
}

void OggMusicStream::Close()
{
    loaded = false;
    if (buffer)
        dsbufferrelease(buffer);
    buffer = nullptr;
    ReleaseFile();
}

void OggMusicStream::SetVolume(float v)
{
    volume = std::clamp(v, 0.0f, 1.0f);
    if (buffer)
        dsbuffersetvolume(buffer, centibels(volume));
}

int32_t OggMusicStream::IsFinished() const
{
    // The result is the reverse of the name: 1 until Refill has set finished.
    return finished ? 0 : 1;
}

void OggMusicStream::Refill()
{
    if (!ready || !buffer)
        return;
    uint32_t play = 0, write = 0;
    if (dsbuffergetcurrentposition(buffer, &play, &write) != DS_OK)
        return;
    playinghalf = play >= kHalfBytes ? 1 : 0;
    if (playinghalf == filledhalf)
        return;
    // The order of these two tests lets the last sound be heard. When a refill has met the end,
    // the next crossing sets finished, as the cursor enters the half with the last sound, and the
    // crossing after that stops the buffer.
    if (finished && !looping)
        dsbufferstop(buffer);
    if (endreached && !looping)
        finished = true;
    if (scratch.size() < kHalfBytes)
        scratch.resize(kHalfBytes);
    Fill(scratch.data(), int32_t(kHalfBytes), 0);
    Copy(uint32_t(filledhalf) * kHalfBytes, scratch.data(), kHalfBytes);
    filledhalf = playinghalf;
}

int32_t OggMusic_Create()
{
    OggMusicStream* stream = new (std::nothrow) OggMusicStream;
    if (!stream)
        return -1;
    stream->AttachDevice(DSOUND_GetDevice());
    delete CD_MusicStream;
    CD_MusicStream = stream;
    return 0;
}

void OggMusic_Destroy()
{
    delete CD_MusicStream;
    CD_MusicStream = nullptr;
}

void OggMusic_Refill()
{
    if (CD_MusicStream)
        CD_MusicStream->Refill();
}

int32_t OggMusic_Open(const char* path)
{
    return CD_MusicStream && CD_MusicStream->Open(path) ? 0 : -1;
}

void OggMusic_Play(int32_t loop)
{
    if (CD_MusicStream)
        CD_MusicStream->Play(loop != 0);
}

void OggMusic_Stop()
{
    if (CD_MusicStream)
        CD_MusicStream->Stop();
}

void OggMusic_SetVolume(float volume)
{
    if (CD_MusicStream)
        CD_MusicStream->SetVolume(volume);
}

int32_t OggMusic_IsPlaying()
{
    return CD_MusicStream ? CD_MusicStream->IsFinished() : 0;
}

namespace {

int32_t cdtrack = -1;
int32_t cdloop = -1;
std::string cdname;

void cdprint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void cdprint(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    debugoutput(text);
}

}  // namespace

int32_t CD_Init()
{
    cdprint("CD_Init\n");
    // The stream lives for the whole run; a later start-up keeps it.
    if (CD_MusicStream) {
        // The driver may have made a new device since; with none, the stream keeps its old one.
        if (dsdevice* d = DSOUND_GetDevice())
            CD_MusicStream->AttachDevice(d);
        return 0;
    }
    return OggMusic_Create();
}

void CD_Shutdown()
{
    cdprint("CD_Shutdown\n");
}

int32_t CD_Play(int32_t track, int32_t loop)
{
    if (track == cdtrack && loop == cdloop)
        return 0;
    // The by-name record is cleared here, and CD_PlayByName clears the track number, so a request
    // of one kind is not mistaken for a repeat of the other.
    cdname.clear();
    cdtrack = track;
    cdloop = loop;
    cdprint("CD_Play: track %d, loop %d\n", int(track), int(loop));
    char path[64];
    snprintf(path, sizeof(path), "classic/MUSIC/Track%02d.ogg", int(track));
    cdprint("%s\n", path);
    OggMusic_Stop();
    if (OggMusic_Open(path) != 0)
        return -1;
    OggMusic_Play(loop != 0);
    return 0;
}

void CD_Stop()
{
    cdprint("CD_Stop\n");
    cdname.clear();
    // Forgetting the request lets the same track be started again.
    cdtrack = cdloop = -1;
    OggMusic_Stop();
}

void CD_Pause(int32_t on)
{
    // Streamed music plays on through a pause.
    cdprint("CD_Pause: pauseon %d\n", int(on));
}

int32_t CD_IsPlaying()
{
    cdprint("CD_IsPlaying\n");
    return OggMusic_IsPlaying();
}

void CD_SetVolume(int32_t volume)
{
    cdprint("CD_SetVolume: volume %d\n", int(volume));
    // 128 becomes about 0.502, which centibels turns into -2490.
    OggMusic_SetVolume(float(volume) / 255.0f);
}

int32_t CD_PlayByName(const char* name, const char* folder)
{
    if (!name || !folder)
        return -1;
    cdprint("CD_PlayByName %s\n", name);
    // The name is refused before any state changes, so what is playing goes on.
    if (!pathissafe(name))
        return -1;
    std::string path = std::string(folder) + "/" + name;
    if (path == cdname && cdloop == 1)
        return 0;
    cdname = path;
    cdtrack = -1;
    cdloop = 1;
    OggMusic_Stop();
    if (OggMusic_Open(path.c_str()) != 0)
        return -1;
    OggMusic_Play(1);
    return 0;
}

void CD_ResetState()
{
    OggMusic_Destroy();
    cdtrack = cdloop = -1;
    cdname.clear();
}
