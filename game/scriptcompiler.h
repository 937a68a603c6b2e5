// The game script compiler: one pass from the script text to the code area and the
// definition tables, with labels, includes, and counted warnings and errors.
#pragma once
#include <cstdint>

// The main script file (the command line and the add-on choose another).
extern char mainscriptname[260];
// When set, scripts (and the game's sounds, demos and levels) are opened from the main
// group file only.
extern int32_t usedefaultscripts;
// Descriptor of the main group file, -1 while it is not open; its name for messages.
extern int32_t maingroupdescriptor;
extern char maingroupname[260];

// The file being compiled, for messages ("(none)" before the first compilation).
extern char scriptfilename[260];
// Counters of the last compilation (they stop at 255), the line being compiled and the
// lines of the finished files.
extern uint8_t scripterrorcount;
extern uint8_t scriptwarningcount;
extern int32_t scriptlinenumber;
extern int32_t scripttotallines;

// Limits of nesting: blocks and conditions inside each other, and included files.
constexpr int32_t MAXSCRIPTNESTING = 256;
constexpr int32_t MAXSCRIPTINCLUDEDEPTH = 32;
// Longest token the compiler reads; a longer one is an error.
constexpr int32_t SCRIPTTOKENLENGTH = 1024;

// The services the compiler calls outside itself. `exit` ends the game with a message
// (it may return, to the title screen or in a test; compiling then stops); `askyesno`
// answers 1 for yes; `print` gets every message line.
struct scriptcompilerhooks {
    void (*print)(const char* text);
    int (*askyesno)(const char* question, const char* title);
    void (*exit)(const char* message);
};
// The defaults: the log print, the platform's yes/no question, the fatal exit.
extern const scriptcompilerhooks defaultscriptcompilerhooks;
extern scriptcompilerhooks scriptcompilerservices;

// Compiles the main script (and once more from the main group file when the player
// chose the default scripts), then keeps the label names and values.
void compilegamescripts();
// Compiles the main script file mainscriptname.
void compilescriptfile();
// Writes "GAME.CON", "USER.CON" and "DEFS.CON" from the main group file into the current
// directory; a file missing from the group is skipped.
void extractdefaultscripts();

// Frees the kept labels and puts the compiler's state back as at program start, with
// resetscripttables (for tests).
void resetscriptcompiler();

// The newly allocated text of the kind names of a mask joined by " or "; the caller
// frees it.
char* labelkindnames(int32_t mask);
// 1 for the characters a token is made of. isscriptblank: 1 for space, CR and LF.
int32_t isscripttokenchar(int32_t c);
int32_t isscriptblank(int32_t c);
