// Game-state snapshots: the world and game tables copied into one fixed
// image (script and sector references as offsets), packed with LZ4, checked
// in full and copied back; and deltas between two images.
#pragma once
#include <cstdint>

constexpr int32_t KT_SNAPSHOTSIZE = 3147098;
constexpr int32_t KT_SNAPSHOTBOUND = 3159455;  // LZ4's bound for the image
constexpr int32_t KT_DELTAMASKSIZE = (KT_SNAPSHOTSIZE + 7) / 8;

// The image, overwritten by each take or unpack.
extern uint8_t ktSnapshotImage[KT_SNAPSHOTSIZE];

// Fills the image from the live tables.
void ktTakeSnapshot();
// Checks the whole image (counts, links, references, targets) and only then
// copies it into the live tables, keeping each player's mode flags and view
// palette. 0 when restored; -1 with the world untouched.
int32_t ktRestoreSnapshot();
// Checks the image without restoring it; 0 when sound, else -1 with the
// reason in message (when given).
int32_t ktCheckSnapshot(const uint8_t* image, char* message, int32_t size);
// The image packed: a new block (malloc) of the u32 packed length and the
// LZ4 bytes; null when out of memory. The caller frees it.
uint8_t* ktPackSnapshot();
// Unpacks LZ4 bytes (without, or with the u32 length prefix) into the image.
// 0 only when they decode to exactly the image size; else -1 and the image
// is left as it was.
int32_t ktUnpackSnapshotData(const uint8_t* data, int32_t size);
int32_t ktUnpackSnapshot(const uint8_t* packed, int32_t size);
// Restores the image and restarts the level's clocks, interpolations,
// prediction and local input; 0, or -1 when the image was refused.
int32_t ktLoadSnapshot();

// A delta: the change mask (one bit per image byte) packed with LZ4, and the
// changed bytes in order.
struct snapshot_delta_t {
    uint8_t* packedmask;
    int32_t packedsize;
    uint8_t* bytes;
    int32_t count;
};
// Makes the delta from base to image; 0, or -1 when out of memory.
int32_t ktMakeDelta(const uint8_t* image, const uint8_t* base, snapshot_delta_t* delta);
// Builds image from base and delta; 0, or -1 when the delta is damaged (its
// mask does not unpack to the mask size, or it names more bytes than it has).
int32_t ktApplyDelta(uint8_t* image, const uint8_t* base, const snapshot_delta_t* delta);
void ktFreeDelta(snapshot_delta_t* delta);
// The size a delta between the two would have; prints it and keeps running
// figures of those below 8000 bytes.
int32_t ktDeltaStats(const uint8_t* image, const uint8_t* previous);
