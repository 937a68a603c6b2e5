// The tic handler: one input record per tic from the local controls, sent
// to the other players as delta-coded records, and the reader of every
// in-game packet.
#pragma once
#include <cstdint>

#include "game/gamerecords.h"

// Lag statistics and clock correction.
extern int32_t peerlag[MAXPLAYERS];  // smallest lag seen in the window, 0x7FFFFFFF after a reset
extern int32_t maxpeerlag;
extern int32_t jitterallowance;  // tics runpendingtics keeps back, 1 at a reset
extern int32_t clockdrift;       // the lag the master reported for this machine

// Master bookkeeping (master/slave).
extern int32_t mastersendpos;
extern uint8_t playingflags[MAXPLAYERS];

// Sync bytes per player, with their write counts, and the local ones sent.
extern uint8_t syncring[MAXPLAYERS][256];
extern int32_t syncend[MAXPLAYERS];
extern int32_t syncsent;

// The clock of the last tic taken, and set while a level runs.
extern int32_t lasttickclock;
extern uint8_t tickready;

// Longest chat text shown.
constexpr int32_t MAXCHATLENGTH = 127;

extern uint8_t rtsdelay;      // tics before another RTS sound may be sent
extern uint8_t quickexitdone;
// Set while a savegame that a packet asked for is being loaded (2), with
// the packet's second byte for the loader.
extern uint8_t networkloadmarker;
extern uint8_t networkloadextra;

// The local controls of one tic into localinput (the world simulation's
// gatherer; tests install their own).
extern void (*ticinputsource)(int32_t player);

// The players in connection order: player 0, then the session's next
// present players; without a session the local slots 0 .. player count - 1.
// -1 ends the walk.
int32_t firstplayer();
int32_t nextplayerinorder(int32_t player);
// The highest player index of that walk; 0 when it holds no other.
int32_t highestplayer();

// Samples the controls when a tic is due and sends the record.
void tickinputhandler();
// Handles every waiting in-game packet.
void receivegamepackets();
// Carries out one received packet; 0, or -1 when it was refused (short,
// out of range or from a sender that may not send it).
int32_t handlegamepacket(int32_t sender, const uint8_t* data, int32_t length);
// Sends the local player's name and preferences.
void getnames();

// Delta-coded input records: a flag byte and the fields that differ from
// the previous record. The size of a record with the flag byte.
int32_t inputdeltasize(uint8_t flags);
// The flags of the leading fields that fit in a record of length bytes.
uint8_t fittingdeltaflags(uint8_t flags, int32_t length);
// Writes cur against prev into out (at most 11 bytes); the bytes written.
int32_t encodeinputdelta(const playerticinput& prev, const playerticinput& cur, uint8_t* out);
// Reads a record of length bytes at most against prev; the bytes read, or
// -1 when the record runs past the end.
int32_t decodeinputdelta(const uint8_t* in, int32_t length, const playerticinput& prev, playerticinput& out);

// Clears the accumulators of the local record and the master's and lag
// bookkeeping (part of the fifo reset).
void resetticstate();
