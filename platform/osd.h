// The console: named commands, the edit line with history and completion,
// the command queue, the scroll-back text, the log file and the drawing.
#pragma once
#include <cstdint>

// The arguments a command handler receives. All texts point into a private
// copy of the entered line that lives only during the call.
struct consoleargs_t {
    int32_t argc;   // arguments after the command word, at most 512
    char* command;  // the command word as typed
    char** argv;    // the arguments
    char* line;     // the whole entered line, unsplit
};

// A handler answers 1 to have its help text printed, anything else when done.
using consolehandler_t = int (*)(const consoleargs_t*);

// One registered command; the list is sorted by name ignoring case.
struct consolesymbol_t {
    const char* name;  // not copied: must live as long as the program
    consolesymbol_t* next;
    const char* help;
    consolehandler_t handler;
};

// The drawing callbacks. Text cells are counted in columns and rows.
struct osdcallbacks_t {
    void (*drawchar)(int32_t x, int32_t y, char ch, int32_t shade, int32_t palette);
    void (*drawtext)(int32_t x, int32_t y, const char* text, int32_t length, int32_t shade, int32_t palette);
    void (*drawcursor)(int32_t x, int32_t y, int32_t overtype, int32_t lastkeytime);
    int32_t (*columns)(int32_t screenwidth);
    int32_t (*rows)(int32_t screenheight);
    void (*drawbackdrop)(int32_t columns, int32_t rows);
    int32_t (*time)();
    void (*onshow)(int32_t shown);
};

// Shade and palette of the three kinds of console text.
struct osdcolours_t {
    int32_t promptshade, promptpalette;
    int32_t editshade, editpalette;
    int32_t textshade, textpalette;
};

// 1 while the console is shown.
extern uint8_t osdshown;
// The scancodes that show and hide the console; -1 for none.
extern int32_t osdtogglekey;
extern int32_t osdtogglekey2;

// Registers a command; 0, or -1 with a printed reason when refused.
int OSD_RegisterFunction(const char* name, const char* help, consolehandler_t handler);
// The command whose name equals the text ignoring case, or null.
consolesymbol_t* OSD_FindSymbol(const char* name);
// The first command after `after` (from the start when null) whose name
// begins with the completion prefix ignoring case; null when none.
consolesymbol_t* OSD_CompleteSymbol(const consolesymbol_t* after);

// Console output: into the scroll-back and the log file; cut at 1023 characters.
void OSD_Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The general log: standard output, then the console and the log file.
void logprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Key handling for the event pump: 0 when the console took the key, else
// the scancode.
int32_t OSD_ProcessKey(int32_t scancode, int32_t pressed);
// Runs the commands waiting in the queue, oldest first.
void OSD_ExecuteQueued();
// Runs a line at once; 0, or -1 when it named an unknown command.
int OSD_ExecuteLine(const char* text);

// Draws the console while it is shown, with the frame locked.
void OSD_Render();
// Recomputes columns and rows for the screen size and reflows the text.
void OSD_FitToScreen();

void OSD_SetVisible(int32_t visible);
void OSD_ToggleVisible();
// Sets the first (secondary 0) or second toggle key; 0 or -1 means none.
void OSD_SetToggleKeys(int32_t scancode, int32_t secondary);
// The default colours.
void OSD_DefaultStyle();
void OSD_SetColours(const osdcolours_t* colours);
// Installs the game's callbacks; null entries keep the screen's drawing
// (see OSD_InstallScreenCallbacks), else the default.
void OSD_InstallGameCallbacks(const osdcallbacks_t* callbacks);
// Installs the screen's drawing of the console (the engine's, installed at
// its start); null entries keep the defaults, which draw nothing.
void OSD_InstallScreenCallbacks(const osdcallbacks_t* callbacks);
// Fits of the console to the screen so far: a drawing that looks its colour
// up once per fit compares it.
int32_t OSD_FitCount();
// Opens the log file for writing, unbuffered (closing an earlier one);
// 0, or -1 when it cannot be opened.
int OSD_OpenLogFile(const char* path);
// Clears the text, marks the console ready and registers the built-ins.
void OSD_Startup();
// Frees every command and marks the console not ready (exit handler).
void OSD_FreeSymbols();
// Puts the whole console back as it is at process start (the log file stays
// open); for tests that run many cases in one process.
void resetconsole();

// The scroll-back as the drawing sees it: line 0 is the newest, each line
// OSD_Columns() characters, not terminated. Null past the lines in use.
const char* OSD_TextLine(int32_t line);
int32_t OSD_Columns();
int32_t OSD_Rows();
int32_t OSD_UsedLines();
// The edit line, its cursor, and the number of commands waiting.
const char* OSD_InputLine();
int32_t OSD_InputCursor();
int32_t OSD_QueuedCount();
