// Block transfer: a block of up to 5 MB sent from the server to a client in
// chunks, answering the client's status packets.
#pragma once
#include <cstdint>

constexpr int32_t KT_MAXBLOCK = 0x500000;
constexpr int32_t KT_CHUNKSIZE = 0xFEC00;  // 1,043,456
constexpr int32_t KT_MAXCHUNKS = (KT_MAXBLOCK + KT_CHUNKSIZE - 1) / KT_CHUNKSIZE;
// A download with no new chunk for this long gives up.
constexpr int32_t KT_BLOCKTIMEOUT = 30000;
// A client's status packets are answered with chunks at most this often.
constexpr int32_t KT_CHUNKRESENDINTERVAL = 1000;

extern uint8_t ktBlockBuffer[KT_MAXBLOCK];
extern uint32_t ktBlockSize;
extern uint32_t ktBlockMask;
extern int32_t ktBlockBusy;

// Starts an upload of size bytes (refused above 0x500000).
void ktBeginBlockUpload(const uint8_t* data, int32_t size);
// Chunks of a block of size bytes, and of the current block.
int32_t ktChunkCountOf(uint32_t size);
int32_t ktChunkCount();
// The mask of every chunk of a block of size bytes.
uint32_t ktAllChunksMask(uint32_t size);
int32_t ktBlockDone();
// Size 0, mask 0, ready to receive.
void ktResetBlock();
// Offset and length of a chunk of the current block; the outputs stay as
// they are for a wrong index (logged).
void ktGetChunkBounds(int32_t index, uint32_t* offset, uint32_t* length);
// Answers a client's status with every chunk it lacks and the end packet.
void ktSendNextChunk(int32_t player);
// Merges a chunk packet (the whole packet, length bytes) from the server; a
// chunk that is not one of its block's, or a block of another size, is
// refused. The end packet ends the transfer once every chunk is present.
void ktMergeChunk(const uint8_t* packet, int32_t length);
// The client's download loop; 0 when the block is complete, -1 when the
// server stayed silent for KT_BLOCKTIMEOUT ms.
int32_t ktReceiveBlock();
// Forgets the resend times of the status answers (a new transfer).
void ktResetChunkAnswers();
