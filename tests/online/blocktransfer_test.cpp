// Block transfer: chunk counts and bounds, the server's answers to status
// packets, a block carried chunk by chunk into a cleared buffer, the merge's
// refusals and the download's time limit.
#include <cstring>
#include <functional>
#include <vector>

#include "online/blocktransfer.h"
#include "online/service.h"
#include "tests/online/nettest.h"

namespace {

using namespace nettest;

// Reads four bytes, lowest first. The top byte is widened before the shift because 0x80 and above
// would not fit in an int; four bytes of 0xFF thus give 0xFFFFFFFF, which the tests read as -1.
uint32_t get32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }
void put32(uint8_t* p, uint32_t v) {
    for (int k = 0; k < 4; k++) p[k] = uint8_t(v >> (8 * k));
}

// Moves the fake clock on by 100 ms for each frame, so a wait that runs frames reaches its time
// limit without real time passing.
void tick() { fakems += 100; }
void nodraw(const char*) {}
const ktframeops_t slowframes = {tick, nodraw};

class BlockTransfer : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        net.addendpoint(100, "Server");
        net.addendpoint(101, "Client");
        // The player list is filled before ktCountPlayers() is called. The server stands at index
        // 0 and the client at index 1, which is the index used with ktBlockStatus and
        // ktSendNextChunk below.
        ktPlayerCount = 2;
        ktPlayerIDs[0] = 100, ktPlayerIDs[1] = 101;
        ktCountPlayers();
        ktSessionKey = 99;
        ktResetChunkAnswers();
    }
    // The block state is global, so it is cleared here, with the frame functions, before the base
    // class takes the network down.
    void TearDown() override {
        ktSetFrameOps(nullptr);
        ktBlockBusy = 0;
        ktBlockSize = ktBlockMask = 0;
        NetTest::TearDown();
    }
    // The session packets waiting for the client, taken.
    std::vector<std::vector<uint8_t>> takeclient() {
        net.install(101);
        std::vector<std::vector<uint8_t>> out;
        uint64_t sender;
        for (int32_t n; (n = ReadPeerPacket(ktPacketBuffer, KT_PACKETBUFFERSIZE, &sender, SERVICECHANNEL_SESSION)) > 0;)
            out.emplace_back(ktPacketBuffer, ktPacketBuffer + n);
        net.install(100);
        return out;
    }
    static std::vector<uint8_t> pattern(int32_t size) {
        std::vector<uint8_t> data(static_cast<size_t>(size));
        // i * 7 alone repeats every 256 bytes, and a chunk of 1043456 bytes is a multiple of 256,
        // so all chunks would look alike. Adding i / 1000 shifts them: the second chunk starts
        // with 1043 mod 256 = 19 where the first starts with 0, so a chunk put in the wrong place
        // shows.
        for (int32_t i = 0; i < size; i++) data[size_t(i)] = uint8_t(i * 7 + i / 1000);
        return data;
    }
    support::LoopbackNetwork net;
};

TEST_F(BlockTransfer, BlocksAreCutIntoChunksOfTheirSize) {
    struct Case {
        int32_t size, chunks;
        // 0x500000 is 5242880 bytes: five chunks of 1043456 make 5217280, which leaves 25600 for
        // the sixth. One byte above a full chunk opens a second chunk of length 1.
        uint32_t last;
    } cases[] = {{0x500000, 6, 25600}, {1043456, 1, 1043456}, {1043457, 2, 1}, {5, 1, 5}, {0, 0, 0}};
    std::vector<uint8_t> data(0x500000, 1);
    for (const Case& c : cases) {
        ktBlockBusy = 0;
        ktBeginBlockUpload(data.data(), c.size);
        EXPECT_EQ(ktBlockBusy, 1) << c.size;
        EXPECT_EQ(ktChunkCount(), c.chunks) << c.size;
        // One bit for each chunk: 6 chunks give 0b111111, and an empty block gives 0 although the
        // upload still counts as begun.
        EXPECT_EQ(ktBlockMask, (1u << c.chunks) - 1) << c.size;
        uint32_t offset = 77, length = 77;
        ktGetChunkBounds(c.chunks - 1, &offset, &length);
        if (c.chunks) {
            EXPECT_EQ(offset, uint32_t(c.chunks - 1) * KT_CHUNKSIZE) << c.size;
            EXPECT_EQ(length, c.last) << c.size;
        }
        // A wrong index leaves the outputs as they were.
        offset = length = 77;
        // The count itself is the first index past the end. The outputs keep their 77s, which add
        // up to 154.
        ktGetChunkBounds(c.chunks, &offset, &length);
        EXPECT_EQ(offset + length, 154u);
    }
    std::vector<uint8_t> more(0x500001, 1);
    ktBlockBusy = 0;
    // One byte above the largest size in the table is refused, and the block does not become busy.
    ktBeginBlockUpload(more.data(), 0x500001);
    EXPECT_EQ(ktBlockBusy, 0);
}

TEST_F(BlockTransfer, AStatusIsAnsweredWithTheMissingChunksThenTheEnd) {
    const std::vector<uint8_t> data = pattern(3 * KT_CHUNKSIZE - 100);
    net.install(100);
    ktBeginBlockUpload(data.data(), int32_t(data.size()));
    // The client reports that it has all three chunks, so the answer is the end packet alone: a
    // bare header with index -1.
    ktBlockStatus[1].mask = 0b111;
    ktSendNextChunk(1);
    auto sent = takeclient();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), size_t(KT_CHUNKHEADERSIZE));
    EXPECT_EQ(int32_t(get32(sent[0].data() + 18)), -1);
    EXPECT_EQ(get32(sent[0].data() + 14), 0b111u);

    // Asked again at once: nothing; a second later the chunks it lacks.
    ktBlockStatus[1].mask = 0b010;
    ktSendNextChunk(1);
    EXPECT_TRUE(takeclient().empty());
    fakems += KT_CHUNKRESENDINTERVAL;
    ktSendNextChunk(1);
    sent = takeclient();
    ASSERT_EQ(sent.size(), 3u);
    // The client has chunk 1, so 0 and 2 are sent, followed by the end packet. The status in a
    // chunk is the client's mask with that chunk's own bit added: 0b010 gives 0b011 for chunk 0
    // and 0b110 for chunk 2, without chunk 0's bit.
    const uint32_t indices[2] = {0, 2}, statuses[2] = {0b011, 0b110};
    for (int32_t k = 0; k < 2; k++) {
        const uint8_t* p = sent[size_t(k)].data();
        EXPECT_EQ(get32(p), 99u);
        EXPECT_EQ(p[4], KT_CHUNK);
        EXPECT_EQ(get32(p + 6), uint32_t(data.size()));
        EXPECT_EQ(get32(p + 10), 0b111u);
        EXPECT_EQ(get32(p + 14), statuses[k]);
        EXPECT_EQ(get32(p + 18), indices[k]);
        EXPECT_EQ(get32(p + 22), indices[k] * KT_CHUNKSIZE);
        EXPECT_EQ(sent[size_t(k)].size(), KT_CHUNKHEADERSIZE + get32(p + 26));
    }
    EXPECT_EQ(get32(sent[1].data() + 26), uint32_t(KT_CHUNKSIZE - 100));
}

TEST_F(BlockTransfer, ABlockArrivesWholeInAnyOrderAndRefusedChunksChangeNothing) {
    const std::vector<uint8_t> data = pattern(2 * KT_CHUNKSIZE + 5000);
    net.install(100);
    ktBeginBlockUpload(data.data(), int32_t(data.size()));
    ktBlockStatus[1].mask = 0;
    ktSendNextChunk(1);
    const auto sent = takeclient();
    ASSERT_EQ(sent.size(), 4u);

    // Now the client's side: an empty buffer waiting for the block.
    std::memset(ktBlockBuffer, 0, sizeof ktBlockBuffer);
    ktResetBlock();
    auto merge = [](const std::vector<uint8_t>& p) { ktMergeChunk(p.data(), int32_t(p.size())); };
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
    } cases[] = {
        {"index past the count", [](std::vector<uint8_t>& p) { put32(p.data() + 18, 3); }},
        {"offset not the index's", [](std::vector<uint8_t>& p) { put32(p.data() + 22, 1); }},
        {"length not the chunk's", [](std::vector<uint8_t>& p) {
             // The packet is shortened along with its length field, so the two still agree and the
             // refusal has to come from the length expected for that chunk.
             put32(p.data() + 26, get32(p.data() + 26) - 1);
             p.pop_back();
         }},
        {"length past the packet", [](std::vector<uint8_t>& p) { p.pop_back(); }},
        {"block above 5 MB", [](std::vector<uint8_t>& p) { put32(p.data() + 6, KT_MAXBLOCK + 1); }},
        {"chunk mask of another size", [](std::vector<uint8_t>& p) { put32(p.data() + 10, 0b1111); }},
        {"end packet with data", [](std::vector<uint8_t>& p) { put32(p.data() + 18, uint32_t(-1)); }},
    };
    for (const Case& c : cases) {
        // Each case spoils its own copy of chunk 1, so the packets in sent stay whole for the
        // merges further down.
        std::vector<uint8_t> p = sent[1];
        c.change(p);
        merge(p);
        EXPECT_EQ(ktBlockMask, 0u) << c.what;
        EXPECT_EQ(ktBlockBuffer[KT_CHUNKSIZE + 1], 0) << c.what;
    }
    merge(sent[2]);
    // The same chunk a second time does no harm; the mask still holds just bit 2 afterwards.
    merge(sent[2]);
    // The end packet does not end a block with chunks missing.
    merge(sent[3]);
    EXPECT_EQ(ktBlockBusy, 1);
    // A chunk of a block of another size mid-transfer is refused.
    std::vector<uint8_t> other = sent[0];
    put32(other.data() + 6, uint32_t(data.size() + 1));
    merge(other);
    EXPECT_EQ(ktBlockMask, 0b100u);
    merge(sent[0]);
    EXPECT_EQ(ktBlockBusy, 1);
    // This chunk fills the last gap, and the block is finished at once. The end packet came
    // earlier and is not needed again.
    merge(sent[1]);
    EXPECT_EQ(ktBlockBusy, 0);
    EXPECT_EQ(ktBlockSize, uint32_t(data.size()));
    EXPECT_EQ(std::memcmp(ktBlockBuffer, data.data(), data.size()), 0);

    // Chunks reach the merge only from the server.
    ktResetBlock();
    ktLocalIndex = 1;
    std::memcpy(ktPacketBuffer, sent[0].data(), sent[0].size());
    // Player 102 is added to the list, so it is refused for not being the server and not for being
    // unknown. The same packet is then accepted from 100.
    ktPlayerIDs[2] = 102, ktPlayerCount = 3;
    ktProcessPacket(102, int32_t(sent[0].size()));
    EXPECT_EQ(ktBlockMask, 0u);
    ktProcessPacket(100, int32_t(sent[0].size()));
    EXPECT_EQ(ktBlockMask, 1u);
}

TEST_F(BlockTransfer, ADownloadFromASilentServerEndsAfterThirtySeconds) {
    ktSetFrameOps(&slowframes);
    net.install(101);
    ktLocalIndex = 1;
    ktResetBlock();
    const double start = ktClock();
    EXPECT_EQ(ktReceiveBlock(), -1);
    // The clock moves in frames of 100 ms, so the end may come up to one frame away from the
    // limit.
    EXPECT_NEAR(ktClock() - start, KT_BLOCKTIMEOUT, 100);
    EXPECT_EQ(ktBlockBusy, 0);
    // It asked every half second.
    net.install(100);
    int32_t requests = 0;
    uint64_t sender;
    for (int32_t n; (n = ReadPeerPacket(ktPacketBuffer, KT_PACKETBUFFERSIZE, &sender, SERVICECHANNEL_SESSION)) > 0;) {
        EXPECT_EQ(n, KT_BLOCKSTATUSSIZE);
        requests++;
    }
    // The count assumes one request in 600 ms, a 100 ms frame more than the half second. Thirty
    // seconds make 30000 / 600 = 50 requests, give or take 2.
    EXPECT_NEAR(requests, KT_BLOCKTIMEOUT / 600, 2);
}

}  // namespace
