// The game's shared records and their byte codecs.
#include "game/gamerecords.h"

#include <cstring>
#include <type_traits>

#include "platform/byteorder.h"

// Holds the storage for the shared game records and turns input, player and sprite records into
// little-endian bytes and back. The codecs hand a fieldwriter or fieldreader to the header's visit
// templates, so the visiting order is the byte layout and both directions share it. Nothing checks
// buffer lengths: the caller must supply exactly 12, 940 or 72 bytes.
gameplayer gameplayers[MAXPLAYERS];
spritestate spritestates[MAXSPRITESTATES];

playerticinput inputfifo[INPUTFIFOSIZE][MAXPLAYERS];
int32_t inputfifoend[MAXPLAYERS];
int32_t inputfifopos;
playerticinput currentinput[MAXPLAYERS];
playerticinput localinput;

int32_t localplayer = 0;
int32_t masterplayer = 0;
int32_t nextplayer[MAXPLAYERS] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int32_t networkplayers = 1;
int16_t viewplayer = 0;
int32_t networkmode = 255;
int32_t inputsperpacket = 1;

uint8_t redrawborder;
uint8_t redrawstatusbar;
uint8_t actorfreeze;
uint8_t quaketimer;
uint8_t quitpending;
int32_t quitdeadline;
saverequestrecord saverequest;
uint8_t goreoff;
int16_t fragtable[16][16];
int32_t muzzleflashuntil;

void clearinputfifo() {
    std::memset(inputfifo, 0, sizeof inputfifo);
    std::memset(inputfifoend, 0, sizeof inputfifoend);
    inputfifopos = 0;
    std::memset(currentinput, 0, sizeof currentinput);
    localinput = {};
}

// Leaves networkmode and inputsperpacket as they are.
void resetplayerlist() {
    localplayer = 0;
    masterplayer = 0;
    networkplayers = 1;
    viewplayer = 0;
    for (int32_t& n : nextplayer) n = -1;
}

namespace {

// Writes integers and arrays of integers little-endian, in visit order.
struct fieldwriter {
    // The cursor lives in the functor, and the visit templates use one functor object for the
    // whole record, so each field starts where the last one ended.
    uint8_t* p;
    template <class T>
    void operator()(const T& v) {
        if constexpr (std::is_array_v<T>) {
            for (const auto& e : v) (*this)(e);
        } else if constexpr (sizeof(T) == 1) {
            *p++ = uint8_t(v);
        } else if constexpr (sizeof(T) == 2) {
            // The unsigned cast keeps the bit pattern: -2 becomes 0xFFFE and is stored as FE FF.
            putle16(p, uint16_t(v));
            p += 2;
        } else {
            // A field of any other width stops the build here instead of shifting the layout.
            static_assert(sizeof(T) == 4);
            putle32(p, uint32_t(v));
            p += 4;
        }
    }
};

struct fieldreader {
    const uint8_t* p;
    template <class T>
    void operator()(T& v) {
        if constexpr (std::is_array_v<T>) {
            for (auto& e : v) (*this)(e);
        } else if constexpr (sizeof(T) == 1) {
            // The cast restores the sign: a stored FF read into an int8_t gives -1.
            v = T(*p++);
        } else if constexpr (sizeof(T) == 2) {
            v = T(getleu16(p));
            p += 2;
        } else {
            static_assert(sizeof(T) == 4);
            v = T(getleu32(p));
            p += 4;
        }
    }
};

}  // namespace

void encodeticinput(const playerticinput& in, uint8_t* out) { visitticinput(in, fieldwriter{out}); }
void decodeticinput(const uint8_t* in, playerticinput& out) { visitticinput(out, fieldreader{in}); }
void encodegameplayer(const gameplayer& in, uint8_t* out) { visitgameplayer(in, fieldwriter{out}); }
void decodegameplayer(const uint8_t* in, gameplayer& out) { visitgameplayer(out, fieldreader{in}); }
void encodespritestate(const spritestate& in, uint8_t* out) { visitspritestate(in, fieldwriter{out}); }
void decodespritestate(const uint8_t* in, spritestate& out) { visitspritestate(out, fieldreader{in}); }
