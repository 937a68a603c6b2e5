// The engine's packet layer: in-game packets per peer with sequence numbers,
// acknowledgements and a CRC-16, sent in one bundle per peer; the arrival
// side of bundles; time-outs, drops and termination packets.
#pragma once
#include <cstdint>

constexpr int32_t NETMAXPEERS = 16;
constexpr int32_t NETWINDOW = 512;          // packets in flight per peer
constexpr int32_t NETACKBITS = 256;         // sequences acknowledged per bundle
constexpr int32_t NETRINGSIZE = 4194304;    // packet bodies in flight, all peers
constexpr int32_t NETBUNDLEBUFSIZE = 1048576;
constexpr int32_t NETBUNDLEHEADER = 38;     // length, receive base, mask
constexpr int32_t NETEMPTYBUNDLE = 40;      // header and terminator, without the CRC
constexpr int32_t NETMAXBUNDLE = 65535;     // the 16-bit length field's limit
constexpr int32_t NETHELLOSIZE = 9;
// The largest packet body; a receive buffer holds this many bytes.
constexpr int32_t MAXNETPACKET = 32767;
constexpr int32_t NETHELLOINTERVAL = 250;
constexpr int32_t NETSERVERTIMEOUT = 3000;  // a server with clients
constexpr int32_t NETCLIENTTIMEOUT = 6000;

// Per peer, by player number.
extern uint64_t netpeerids[NETMAXPEERS];     // 0 = no peer
extern int32_t netsendseq[NETMAXPEERS];      // sequence of the next packet queued
extern int32_t netackbase[NETMAXPEERS];      // oldest unacknowledged sequence
extern int32_t netrecvseq[NETMAXPEERS];      // next sequence to deliver
extern int32_t netsendwindow[NETMAXPEERS][NETWINDOW];  // ring offsets, 0 = free
extern int32_t netrecvwindow[NETMAXPEERS][NETWINDOW];  // ring offsets, 0 = not received
extern int32_t netlastsend[NETMAXPEERS];     // clock of the last bundle or hello built
extern int32_t netlasttime[NETMAXPEERS];     // clock when last heard, 0 = not since the last clear
extern int32_t netdropped[NETMAXPEERS];      // a fake quit packet is pending
extern int32_t netkicked[NETMAXPEERS];
extern int32_t netpeerready[NETMAXPEERS];    // answered the hello

// The ring of packet bodies (u16 length, then the bytes; offset 0 is never
// used) and the bundle being built.
extern uint8_t netring[NETRINGSIZE];
extern int32_t netringpos;
extern uint8_t netbundlebuf[NETBUNDLEBUFSIZE];
extern uint16_t netcrctable[256];
extern uint64_t netlocalid;
extern int32_t netclock;      // the clock read by the last flush or hello poll
extern int32_t netallpeers;   // non-zero: every member flushes and reads every peer
extern int32_t netconnected;  // the hello exchange is done (both sides)
// The peer and sequence of the last packet delivered; -1 after an empty receive.
extern int32_t netlastsourcepeer, netlastsourceseq;

// Called with every packet queued (tests watch the game's sends through it);
// null for none.
extern void (*netqueuehook)(int32_t peer, const uint8_t* data, int32_t length);

// The layer's clock: the high-resolution counter's milliseconds as 32 bits.
// Compare two readings by their difference, never by their order.
int32_t netclockms();

// Starts the packet state of a session: the peers' IDs, their count (at
// most 16) as the player list 0 .. count - 1, this machine the last index
// of localid (0 when none); clears the game's input queues. 0.
int32_t netinitsession(const uint64_t* ids, int32_t count, uint64_t localid);
// Ends the session's packet state: sequences, windows, ring and peers
// cleared, the hello exchange to be done again.
void netresetstate();
// Queues a packet of 1 .. 32767 bytes for a peer and flushes it (10 ms).
// 0 when queued; -1 alone, for a bad peer or length, or when the peer's
// 512 packets in flight or the ring's free space are used up (the packet is
// held back rather than overwriting one not yet acknowledged).
int32_t netqueuepacket(int32_t peer, const uint8_t* data, int32_t length);
// Builds and sends the peer's bundle, at most once per interval ms.
void netflushpeer(int32_t peer, int32_t interval);
// The next packet for the game in sequence order (buffer of MAXNETPACKET
// bytes) and its peer; a pending fake quit comes first. 0 when none. With
// no buffer it only reads arrivals and flushes.
int32_t netreceive(int32_t* peer, uint8_t* buffer);
// The empty receive: peer and markers -1; 0.
int32_t netnopacket(int32_t* peer);
// Queues and flushes the termination packet (0xFE, reason) for every peer
// after the list head.
void netsendtermination(int32_t reason);
// "Server quit" for 2, "Kicked" for 3, else "".
const char* netterminationtext(int32_t reason);
// Kicks peers silent beyond the time-out (on the server) and ends the game
// when the server is silent.
void netchecktimeouts();
// On the server: marks a client kicked and dropped.
void netkickpeer(int32_t peer);
// Delivers a fake quit packet for the peer at the next receive.
void netdroppeer(int32_t peer);
// The hello exchange: 1 while waiting, 0 once connected.
int32_t netpollhandshake();
// The CRC-16 of the first length bytes of netbundlebuf (fed last byte first).
uint16_t netbundlecrc(int32_t length);
// The same rule over any bytes.
uint16_t netcrc16(const uint8_t* data, int32_t length);
void netinitcrctable();
void netclearpeerids();
void netclearlasttimes();

// The arrival side. Takes one datagram of the bundle channel from a user:
// a hello, or a bundle whose length matches the datagram, whose CRC holds,
// whose every packet lies inside it and whose receive base is one this
// machine has sent up to. 0 when taken; -1 when dropped (an unknown sender
// included), with nothing changed.
int32_t netarrival(uint64_t sender, const uint8_t* data, int32_t length);
// Takes every datagram waiting on the service's bundle channel.
void netpollarrivals();
// Datagrams dropped by the arrival side since the last reset.
extern int32_t netrefusedcount;
