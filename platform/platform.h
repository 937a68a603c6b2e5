// The program's main, the start and shutdown of SDL, message boxes, the
// yes/no question, the file test and the relaunch of the program.
#pragma once
#include <cstdint>

// The command line passed to platformmain.
extern int32_t programargc;
extern char** programargv;

// The program's main: starts the platform service and the key table, keeps
// the command line, registers the base commands and runs the game.
int platformmain(int argc, char** argv);
// Starts SDL and loads the OpenGL library: 0, -1 when SDL does not start,
// 1 when the OpenGL library cannot be loaded.
int startplatform();
// Sets the environment SDL reads when it starts (OpenGL draws into the window
// itself); what the user set stands. startplatform calls it; so does any other
// code that starts SDL's video, so that it draws as the program does.
void setsdlstartsettings();
// The exit handler: releases the mouse, stops the timer, quits SDL and
// unloads the OpenGL binding.
void platformshutdown();

// Shows a formatted error text (at most 2000 characters) in a message box.
void errormessage(const char* caption, const char* format, ...) __attribute__((format(printf, 2, 3)));
void errormessagetext(const char* caption, const char* text);
// Asks a yes/no question on standard output and reads the answer from
// standard input: 1 yes, 0 no (also when the input ends first).
int askyesno(const char* format, ...) __attribute__((format(printf, 1, 2)));
// 1 when the path names an existing file that is not a directory, else 0.
int fileexists(const char* path);
// Ends this process and starts the program again with the arguments of the
// text (split at blanks, double quotes grouping; no shell is involved). Only
// returns when the text cannot be split; a failed start is fatal.
int relaunchprogram(const char* arguments);
// Splits an argument text as relaunchprogram does.
int splitarguments(const char* text, char** out, int max, char* storage, int storagesize);
