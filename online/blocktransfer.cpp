// Block transfer; see blocktransfer.h.
#include "online/blocktransfer.h"

#include <cstring>

#include "online/session.h"
#include "platform/crc.h"
#include "platform/util.h"

// Moves one block of data between machines in numbered chunks, with a bit mask recording which
// chunks are present. The sender fills the shared buffer with ktBeginBlockUpload and answers a
// client's status through ktSendNextChunk. The receiver calls ktResetBlock, then ktReceiveBlock,
// which keeps reporting its mask while ktMergeChunk copies arriving chunks into the same buffer.
// The buffer, size, mask and busy flag serve both directions, so one transfer runs at a time.
// Clearing the busy flag is what ends the download loop.
uint8_t ktBlockBuffer[KT_MAXBLOCK];
uint32_t ktBlockSize;
uint32_t ktBlockMask;
int32_t ktBlockBusy;

namespace {

// Far enough below any clock value that the first pass of the download loop sends its request at
// once.
constexpr double NEVER = -999999;
constexpr double STATUSREQUEST = 500;

// The clock of the last chunk merged (the download's time-out counts from
// it) and of the last answer to each client's status.
double lastprogress;
double lastanswer[KT_MAXPLAYERS];
// A separate flag, so that the first status of a transfer is answered whatever the clock reads.
bool answered[KT_MAXPLAYERS];

uint8_t chunkpacket[KT_CHUNKHEADERSIZE + KT_CHUNKSIZE];

// Assembles the value byte by byte, low byte first, because the packet fields start at unaligned
// offsets such as 6 and 10.
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}

uint32_t crc(const void* data, size_t size) {
    crc32maketable();
    return crc32buffer(data, size);
}

// Fills bytes 0 to 29 of the shared packet buffer; ktMergeChunk reads the same offsets, so both
// must change together. An index of -1 travels as 0xFFFFFFFF and is turned back by the cast to
// int32_t.
void putchunkheader(uint32_t statusmask, int32_t index, uint32_t offset, uint32_t length) {
    put32(chunkpacket, ktSessionKey);
    chunkpacket[4] = KT_CHUNK, chunkpacket[5] = 0;
    put32(chunkpacket + 6, ktBlockSize);
    put32(chunkpacket + 10, ktBlockMask);
    put32(chunkpacket + 14, statusmask);
    put32(chunkpacket + 18, uint32_t(index));
    put32(chunkpacket + 22, offset);
    put32(chunkpacket + 26, length);
}

void refusechunk(const char* why) { debuglogline("[KOVOMP] ktProcessPacket: chunk refused: %s", why); }

}  // namespace

// Rounds up: 2,000,000 bytes make 2 chunks, the largest block makes 6, and size 0 makes none. The
// sum is done in 64 bits so that a size near the 32-bit limit cannot wrap.
int32_t ktChunkCountOf(uint32_t size) { return int32_t((uint64_t(size) + KT_CHUNKSIZE - 1) / KT_CHUNKSIZE); }

int32_t ktChunkCount() { return ktChunkCountOf(ktBlockSize); }

uint32_t ktAllChunksMask(uint32_t size) {
    const int32_t count = ktChunkCountOf(size);
    // Six chunks give 0x3F. A shift by 32 would be undefined, hence the separate case.
    return count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1;
}

void ktBeginBlockUpload(const uint8_t* data, int32_t size) {
    // A refused call leaves the previous block and its flags untouched.
    if (size > KT_MAXBLOCK || size < 0 || (size > 0 && !data)) {
        debuglogline("[KOVOMP] ktBeginBlockUpload: data is too big");
        return;
    }
    if (size > 0) std::memcpy(ktBlockBuffer, data, size_t(size));
    ktBlockSize = uint32_t(size);
    ktBlockBusy = 1;
    ktBlockMask = ktAllChunksMask(ktBlockSize);
}

// Tells that no transfer is running, which is also so after a time-out; the result of
// ktReceiveBlock tells the two apart.
int32_t ktBlockDone() { return ktBlockBusy == 0 ? 1 : 0; }

void ktResetBlock() {
    ktBlockSize = 0;
    // With mask 0, ktMergeChunk accepts a block of any permitted size; the first chunk then fixes
    // the size.
    ktBlockMask = 0;
    ktBlockBusy = 1;
}

void ktResetChunkAnswers() {
    for (bool& a : answered) a = false;
}

void ktGetChunkBounds(int32_t index, uint32_t* offset, uint32_t* length) {
    if (index < 0 || index >= ktChunkCount()) {
        debuglogline("[KOVOMP] ktGetChunkBounds: wrong chunk index");
        return;
    }
    const uint32_t start = uint32_t(index) * KT_CHUNKSIZE;
    // For 2,000,000 bytes, chunk 1 starts at 1,043,456 and has 956,544 bytes left, so it is
    // shorter than a full chunk.
    const uint32_t rest = ktBlockSize - start;
    *offset = start;
    *length = rest < KT_CHUNKSIZE ? rest : KT_CHUNKSIZE;
}

void ktSendNextChunk(int32_t player) {
    if (player < 0 || player >= KT_MAXPLAYERS) return;
    // A status packet is answered with the whole rest of the block: a client
    // that asks again soon after gets nothing more until the time has passed.
    const double now = ktClock();
    if (answered[player] && now - lastanswer[player] < KT_CHUNKRESENDINTERVAL) return;
    answered[player] = true;
    lastanswer[player] = now;
    const int32_t count = ktChunkCount();
    const uint32_t status = ktBlockStatus[player].mask;
    for (int32_t i = 0; i < count; i++) {
        // With three chunks and status 1, chunks 1 and 2 are sent. Their headers carry the masks 3
        // and 5, since the client's mask is not accumulated over the loop.
        if (status & (1u << i)) continue;
        debuglogline("[KOVOMP] ktSendNextChunk: sending chunk %d of %d", int(i + 1), int(count));
        uint32_t offset = 0, length = 0;
        ktGetChunkBounds(i, &offset, &length);
        putchunkheader(status | (1u << i), i, offset, length);
        std::memcpy(chunkpacket + KT_CHUNKHEADERSIZE, ktBlockBuffer + offset, length);
        debuglogline("[KOVOMP] crc32 = %u", unsigned(crc(ktBlockBuffer + offset, length)));
        ktSendPacket(player, chunkpacket, int32_t(KT_CHUNKHEADERSIZE + length));
    }
    debuglogline("[KOVOMP] ktSendNextChunk: all chunks sent");
    // The end packet goes out even when the client lacked nothing, and it is a bare header.
    putchunkheader(status, -1, 0, 0);
    ktSendPacket(player, chunkpacket, KT_CHUNKHEADERSIZE);
}

void ktMergeChunk(const uint8_t* packet, int32_t length) {
    if (length < KT_CHUNKHEADERSIZE) return refusechunk("short packet");
    const uint32_t size = get32(packet + 6), all = get32(packet + 10);
    const int32_t index = int32_t(get32(packet + 18));
    const uint32_t offset = get32(packet + 22), n = get32(packet + 26);
    // Done in 64 bits so that a huge n cannot wrap around to the real length. From here on the
    // packet is known to hold n data bytes.
    if (uint64_t(length) != uint64_t(KT_CHUNKHEADERSIZE) + n) return refusechunk("length differs from the packet's");
    if (size > uint32_t(KT_MAXBLOCK)) return refusechunk("block too big");
    if (all != ktAllChunksMask(size)) return refusechunk("wrong chunk mask");
    if (index == -1 && (offset != 0 || n != 0)) return refusechunk("end packet with data");
    // The usual case after a full download: the last chunk has already cleared the busy flag, so
    // this end packet is no error.
    if (index == -1 && !ktBlockBusy) {
        debuglogline("[KOVOMP] ktProcessPacket: transmission is over");
        return;
    }
    if (!ktBlockBusy) return refusechunk("no transmission in progress");
    if (ktBlockMask != 0 && size != ktBlockSize) return refusechunk("chunk of another block");
    if (index == -1) {
        debuglogline("[KOVOMP] ktProcessPacket: transmission is over");
        // Ended only once every chunk is here; a client that lost one asks again.
        if ((ktBlockMask | ktAllChunksMask(size)) == ktBlockMask) {
            // An empty block finishes here: its full mask is 0, and no chunk packet comes to
            // complete it.
            ktBlockSize = size;
            ktBlockBusy = 0;
        }
        return;
    }
    if (index < 0 || index >= ktChunkCountOf(size)) return refusechunk("wrong chunk index");
    const uint32_t start = uint32_t(index) * KT_CHUNKSIZE;
    const uint32_t expect = size - start < KT_CHUNKSIZE ? size - start : KT_CHUNKSIZE;
    // Together with the size limit above, this keeps the copy inside ktBlockBuffer.
    if (offset != start || n != expect) return refusechunk("chunk bounds differ from its index");
    debuglogline("[KOVOMP] ktProcessPacket: merging chunk %d", int(index + 1));
    std::memcpy(ktBlockBuffer + offset, packet + KT_CHUNKHEADERSIZE, n);
    // A chunk that arrives twice is copied over itself and leaves the mask as it was, but still
    // restarts the time-out.
    ktBlockMask |= 1u << index;
    ktBlockSize = size;
    lastprogress = ktClock();
    debuglogline("[KOVOMP] crc32 = %u", unsigned(crc(packet + KT_CHUNKHEADERSIZE, n)));
    if (ktBlockMask == all) {
        debuglogline("[KOVOMP] ktProcessPacket: all chunks downloaded");
        ktBlockBusy = 0;
    }
}

int32_t ktReceiveBlock() {
    debuglogline("[KOVOMP] ktReceiveBlock: starting block downloading");
    double lastrequest = NEVER;
    lastprogress = ktClock();
    while (ktBlockBusy) {
        ktPumpFrame();
        // Read after the pump, so a chunk merged during it is already counted in lastprogress.
        const double now = ktClock();
        // Requests repeat every 500 ms, more often than the sender answers, so a lost status costs
        // little time.
        if (now > lastrequest + STATUSREQUEST) {
            debuglogline("[KOVOMP] ktReceiveBlock: request with mask %d", int(ktBlockMask));
            uint8_t status[KT_BLOCKSTATUSSIZE];
            put32(status, ktSessionKey);
            status[4] = KT_BLOCKSTATUS, status[5] = 0;
            put32(status + 6, ktBlockSize);
            put32(status + 10, ktBlockMask);
            ktSendPacket(0, status, KT_BLOCKSTATUSSIZE);
            lastrequest = now;
        }
        // The busy flag is tested again because the pump may just have completed the block.
        if (ktBlockBusy && now - lastprogress >= KT_BLOCKTIMEOUT) {
            debuglogline("[KOVOMP] ktReceiveBlock: server is not responding");
            ktBlockBusy = 0;
            return -1;
        }
    }
    debuglogline("[KOVOMP] ktReceiveBlock: block successfully downloaded");
    return 0;
}
