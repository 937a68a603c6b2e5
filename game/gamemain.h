// The game's main function: the start-up sequence, the main loop with its
// frame pass, the title preparation, the exits and the orderly shutdown.
#pragma once
#include <cstdint>

// While 1 an exit request returns to the title screen instead of ending the
// program: the menus set it when they are made and clear it for a real quit.
extern int32_t quittotitle;
// Set while the title sequence or the level-end screens hold a black screen.
extern uint8_t fading;

// Runs the game; returns only when the window closed during start-up or an
// exit went back to the title from the frame pass.
int gamemain(int argc, char** argv);
// The second stage of the start-up: engine, game script, input, art,
// palettes, player list; 0.
int startupgame();
// Prepares the title screen.
void runtitlesequence();
// The orderly shutdown every real exit runs.
void shutdowngame();
// Leaves the running game: to the title screen while the menus ask for it,
// else the orderly shutdown and the end of the process. A blank message
// (" ") is a plain quit and ends with status 0; any other message is an
// error: it goes to standard error and the log, and the status is 1.
void exitwithmessage(const char* message);
// The same, always as an error (an empty message included).
void exitwitherror(const char* message);
// The same, always as an orderly end with status 0 (the message is kept
// for the title screen only).
void exitorderly(const char* message);
// Stops every voice and lowers the sound cache locks.
void stopallsounds();

// Accessors for the menus and the sound code.
const char* episodetitle(int32_t episode);
const char* leveltitle(int32_t episode, int32_t level);
const char* versiontext();
int32_t currentaddonid();
int32_t addonepisode();
const char* addonmusicfolder();
const char* addongroupfile();
