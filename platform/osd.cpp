// The console: command list, edit line, queue, scroll-back, log and drawing.
#include "platform/osd.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>

#include "platform/events.h"
#include "platform/util.h"
#include "platform/video.h"

// Runs a text console: it stores printed text, edits a command line, queues entered lines and
// draws the result. Text from OSD_Print goes to the log file, if one is open, and then into a
// scroll-back buffer of fixed-width lines. Typed characters and scancodes enter through
// OSD_ProcessKey; Enter copies the line to the history and the queue, and OSD_ExecuteQueued later
// hands it to runline, which looks up handlers in a sorted symbol list. OSD_Render draws all this
// through a callback table merged from defaults, screen and game. The state lives in file-level
// variables, and printing, registering or executing a line starts the console if it is not ready.
uint8_t osdshown = 0;
int32_t osdtogglekey = SCAN_NUMLOCK;
int32_t osdtogglekey2 = -1;

namespace {

constexpr int32_t kTextBufferSize = 16384;
constexpr int32_t kInputSize = 512;  // holds at most 511 characters
constexpr int32_t kRecentLines = 16;
constexpr int32_t kQueueLines = 16;
constexpr int32_t kMaxArguments = 512;
// Longest formatted message in characters; vsnprintf cuts the rest, so one print call adds at most
// 1023 characters.
constexpr int32_t kPrintLimit = 1023;

constexpr const char* kNoHelp = "(no description for this function)";

// Scancodes the edit line reacts to.

consolesymbol_t* osdsymbols = nullptr;
// Set by OSD_Startup and cleared by OSD_FreeSymbols. While it is false, keys pass through
// untouched and nothing is drawn.
bool osdready = false;
bool exithandlerset = false;

// Scroll-back, newest line first; line 0 is being written.
char osdtextbuffer[kTextBufferSize];
// Width of one stored line. Line n starts at n * osdcolumns in the buffer, so a change of width
// means laying out the whole buffer again, as fittosize does.
int32_t osdcolumns = 60;
// How many whole lines fit: 16384 / 60 = 273, with 4 bytes left over at the end.
int32_t osdlinecapacity = kTextBufferSize / 60;
int32_t osdusedlines = 1;
int32_t osdwritecolumn = 0;
// Number of newest lines skipped when drawing; 0 shows the latest output at the bottom.
int32_t osdscroll = 0;
int32_t osdrows = 20;
int32_t osdrowlimit = 20;

// The edit line.
char osdinputline[kInputSize];
int32_t inputlength = 0;
int32_t inputcursor = 0;
int32_t inputview = 0;     // first visible character
int32_t inputviewend = 56;  // inputview + columns - 4
bool overtype = false;
bool ctrlheld = false;
bool shiftheld = false;
bool capslock = false;
int32_t lastkeytime = 0;

// History, newest first, and the queue of entered commands kept apart from
// it, oldest first, so a full queue refuses the new line and keeps the old.
char osdrecentlines[kRecentLines][kInputSize];
int32_t recentcount = 0;
// Index into osdrecentlines of the entry being shown, or -1 when the history is not being browsed.
int32_t historypos = -1;
char osdqueue[kQueueLines][kInputSize];
int32_t osdqueuedcount = 0;

// The word as it stood at the first Tab. It is kept while Tab is repeated, because the edit line
// then holds a completed name instead of what was typed.
char completionprefix[kInputSize];
// Symbol put in by the last Tab, or null when the next Tab starts a new search. It points into the
// symbol list and owns nothing.
const consolesymbol_t* lastcompletion = nullptr;

osdcolours_t osdcolours = {0, 2, 0, 0, 4, 0};
FILE* osdlogfile = nullptr;

int32_t fitcount = 0;  // fits to the screen so far

// Default callbacks: nothing draws the console until the screen's drawing
// is installed.
void defaultdrawchar(int32_t, int32_t, char, int32_t, int32_t) {}
void defaultdrawtext(int32_t, int32_t, const char*, int32_t, int32_t, int32_t) {}
void defaultdrawcursor(int32_t, int32_t, int32_t, int32_t) {}
// A width of 640 gives 640 / 8 - 1 = 79 columns.
int32_t defaultcolumns(int32_t width) { return width / 8 - 1; }
int32_t defaultrows(int32_t height) { return height / 8; }
void defaultbackdrop(int32_t, int32_t) {}
int32_t defaulttime() { return 0; }
void defaultonshow(int32_t) {}

constexpr osdcallbacks_t kDefaultCallbacks = {defaultdrawchar, defaultdrawtext, defaultdrawcursor, defaultcolumns,
                                              defaultrows,     defaultbackdrop, defaulttime,       defaultonshow};
// The screen's drawing over the defaults, and the game's callbacks over both.
osdcallbacks_t screencallbacks = kDefaultCallbacks;
// Kept as given, with its null entries, so that the merge can be repeated when the screen's
// callbacks change.
osdcallbacks_t gamecallbacks = {};
osdcallbacks_t osdcallbacks = kDefaultCallbacks;

// Puts every entry that from has over the one in to.
void overlaycallbacks(osdcallbacks_t& to, const osdcallbacks_t& from) {
    // A null entry in from leaves the one in to alone. As the merge starts from a complete default
    // table, the merged table has no null entry and callers need not test for one.
    if (from.drawchar) to.drawchar = from.drawchar;
    if (from.drawtext) to.drawtext = from.drawtext;
    if (from.drawcursor) to.drawcursor = from.drawcursor;
    if (from.columns) to.columns = from.columns;
    if (from.rows) to.rows = from.rows;
    if (from.drawbackdrop) to.drawbackdrop = from.drawbackdrop;
    if (from.time) to.time = from.time;
    if (from.onshow) to.onshow = from.onshow;
}

// Each entry from the first row that has one.
void mergecallbacks() {
    osdcallbacks = screencallbacks;
    overlaycallbacks(osdcallbacks, gamecallbacks);
}

// --- Text buffer ---

void startnewline() {
    osdwritecolumn = 0;
    std::memmove(osdtextbuffer + osdcolumns, osdtextbuffer, size_t(osdlinecapacity - 1) * size_t(osdcolumns));
    std::memset(osdtextbuffer, ' ', size_t(osdcolumns));
    if (osdusedlines < osdlinecapacity) osdusedlines++;
}

void puttext(const char* text) {
    for (const char* p = text; *p; p++) {
        if (*p == '\r') {
            // The line is not cleared: what follows a carriage return overwrites it from the left,
            // and the tail of a longer old text stays.
            osdwritecolumn = 0;
        } else if (*p == '\n') {
            startnewline();
        } else {
            osdtextbuffer[osdwritecolumn++] = *p;
            // Wraps as soon as the last column is filled, so the write column stays below
            // osdcolumns. With 60 columns, 60 characters followed by a newline therefore leave an
            // empty line behind them.
            if (osdwritecolumn >= osdcolumns) startnewline();
        }
    }
}

void printtext(const char* text) {
    // Must come before puttext, because starting up blanks the text buffer and would wipe the
    // message.
    if (!osdready) OSD_Startup();
    if (osdlogfile) std::fputs(text, osdlogfile);
    puttext(text);
}

// --- Edit line ---

int32_t viewwidth() { return std::max<int32_t>(osdcolumns - 4, 1); }

// Moves the visible part of the edit line so that it holds the cursor.
void followcursor() {
    if (inputcursor < inputview) inputview = inputcursor;
    // With 60 columns the view is 56 wide: a cursor at 57 with the view at 0 moves the view to 1.
    // A cursor at 56 still fits, just behind the last visible character.
    if (inputcursor > inputview + viewwidth()) inputview = inputcursor - viewwidth();
    inputviewend = inputview + viewwidth();
}

void showlineend() {
    // A line of 100 characters in a view of 56 starts at 44; a line shorter than the view starts
    // at 0.
    inputview = std::max<int32_t>(inputlength - viewwidth(), 0);
    inputviewend = inputview + viewwidth();
}

void setinputline(const char* text) {
    std::snprintf(osdinputline, sizeof(osdinputline), "%s", text);
    inputlength = int32_t(std::strlen(osdinputline));
    inputcursor = inputlength;
    followcursor();
}

void clearinputline() {
    osdinputline[0] = 0;
    inputlength = inputcursor = 0;
    inputview = 0;
    inputviewend = viewwidth();
}

// Removes count characters starting at from.
void removechars(int32_t from, int32_t count) {
    // The + 1 moves the terminating zero along with the tail. The caller keeps from + count within
    // inputlength and adjusts the cursor itself.
    std::memmove(osdinputline + from, osdinputline + from + count, size_t(inputlength - from - count + 1));
    inputlength -= count;
}

// Skips the spaces before pos, then the word before them. In "set rows 10" position 9 leads to 8
// over the space and then to 4, the start of "rows".
int32_t wordstartbefore(int32_t pos) {
    while (pos > 0 && osdinputline[pos - 1] == ' ') pos--;
    while (pos > 0 && osdinputline[pos - 1] != ' ') pos--;
    return pos;
}

void completesymbol() {
    // Start of the word at the cursor. After an earlier completion the cursor stands at the line
    // end, so this finds the name that was just put in and the next match replaces it.
    int32_t start = inputcursor;
    while (start > 0 && osdinputline[start - 1] != ' ') start--;
    const consolesymbol_t* found;
    if (lastcompletion) {
        found = OSD_CompleteSymbol(lastcompletion);
        // Past the last match the search starts again from the head of the list, so repeated Tabs
        // go round in a circle.
        if (!found) found = OSD_CompleteSymbol(nullptr);
    } else {
        int32_t end = inputcursor;
        while (end < inputlength && osdinputline[end] != ' ') end++;
        // The prefix is the whole word around the cursor, including the part to its right. It is
        // shorter than kInputSize because it comes from the edit line.
        std::memcpy(completionprefix, osdinputline + start, size_t(end - start));
        completionprefix[end - start] = 0;
        found = OSD_CompleteSymbol(nullptr);
    }
    if (!found) return;
    // The name replaces everything from the start of the word, so the line ends right after it; a
    // name too long for the buffer is cut.
    std::snprintf(osdinputline + start, size_t(kInputSize - start), "%s", found->name);
    inputlength = inputcursor = int32_t(std::strlen(osdinputline));
    showlineend();
    lastcompletion = found;
}

void enterline() {
    if (inputlength == 0) return;
    // Moves 15 entries down by one to free slot 0; the sixteenth, the oldest, is lost.
    std::memmove(osdrecentlines[1], osdrecentlines[0], sizeof(osdrecentlines[0]) * (kRecentLines - 1));
    std::memcpy(osdrecentlines[0], osdinputline, size_t(inputlength + 1));
    if (recentcount < kRecentLines) recentcount++;
    // A full queue refuses the new line, but the history above already has it, so it can be
    // recalled with the Up key and entered again.
    if (osdqueuedcount >= kQueueLines) {
        OSD_Print("Command Buffer Warning: Failed queueing command for execution. Buffer full.\n");
    } else {
        std::memcpy(osdqueue[osdqueuedcount++], osdinputline, size_t(inputlength + 1));
    }
    historypos = -1;
}

// One typed character; false when the remaining characters must wait.
bool editcharacter(int ch) {
    switch (ch) {
    case 8:
    case 127:
        // Nothing to delete. Returning false makes OSD_ProcessKey stop reading, and characters
        // still waiting are taken with a later key press.
        if (inputcursor == 0 || inputlength == 0) return false;
        // In overtype mode backspace just moves the cursor left and leaves the text as it is.
        if (!overtype) removechars(inputcursor - 1, 1);
        inputcursor--;
        followcursor();
        return true;
    case 9:
        completesymbol();
        return true;
    case 13:
        // enterline copies the edit line, so clearing has to come after it. An empty line is
        // neither stored nor queued.
        enterline();
        clearinputline();
        return true;
    case 21:
        // Control-U: drops everything left of the cursor.
        removechars(0, inputcursor);
        inputcursor = 0;
        followcursor();
        return true;
    // Control-W: drops the word before the cursor and the spaces between them.
    case 23: {
        int32_t start = wordstartbefore(inputcursor);
        removechars(start, inputcursor - start);
        inputcursor = start;
        followcursor();
        return true;
    }
    default:
        break;
    }
    // Other control characters are swallowed but count as handled, so reading goes on.
    if (ch < 32 || ch == 127) return true;
    if (!overtype) {
        // Leaves room for the terminating zero: with 511 characters in the line a further one is
        // refused.
        if (inputlength >= kInputSize - 1) return false;
        std::memmove(osdinputline + inputcursor + 1, osdinputline + inputcursor, size_t(inputlength - inputcursor + 1));
        inputlength++;
    } else if (inputcursor == inputlength) {
        if (inputlength >= kInputSize - 1) return false;
        inputlength++;
        osdinputline[inputlength] = 0;
    }
    osdinputline[inputcursor++] = char(ch);
    followcursor();
    return true;
}

void hide() {
    osdshown = 0;
    ctrlheld = shiftheld = false;
    osdcallbacks.onshow(0);
}

void editkey(int32_t s) {
    switch (s) {
    case SCAN_ESCAPE:
        hide();
        break;
    case SCAN_LEFTCTRL:
    case SCAN_RIGHTCTRL:
        ctrlheld = true;
        break;
    case SCAN_LEFTSHIFT:
    case SCAN_RIGHTSHIFT:
        shiftheld = true;
        break;
    case SCAN_CAPSLOCK:
        capslock = !capslock;
        break;
    case SCAN_HOME:
        // Scrolls back until the oldest used line is the single one drawn, at the bottom row.
        if (ctrlheld) osdscroll = osdusedlines - 1;
        else inputcursor = 0;
        followcursor();
        break;
    case SCAN_END:
        if (ctrlheld) osdscroll = 0;
        else inputcursor = inputlength;
        followcursor();
        break;
    case SCAN_PAGEUP:
        if (osdscroll < osdusedlines - 1) osdscroll++;
        break;
    case SCAN_PAGEDOWN:
        if (osdscroll > 0) osdscroll--;
        break;
    case SCAN_LEFT:
        if (ctrlheld) inputcursor = wordstartbefore(inputcursor);
        else if (inputcursor > 0) inputcursor--;
        followcursor();
        break;
    case SCAN_RIGHT:
        if (ctrlheld) {
            while (inputcursor < inputlength && osdinputline[inputcursor] != ' ') inputcursor++;
            while (inputcursor < inputlength && osdinputline[inputcursor] == ' ') inputcursor++;
        } else if (inputcursor < inputlength) {
            inputcursor++;
        }
        followcursor();
        break;
    case SCAN_UP:
        // Stops at the oldest entry. From -1 the first press shows entry 0, the newest; the line
        // being edited is replaced without being saved.
        if (historypos + 1 < recentcount) {
            historypos++;
            setinputline(osdrecentlines[historypos]);
        }
        break;
    case SCAN_DOWN:
        if (historypos > 0) {
            historypos--;
            setinputline(osdrecentlines[historypos]);
        } else if (historypos == 0) {
            // Going down from the newest entry leaves the history with an empty edit line.
            clearinputline();
            historypos = -1;
        }
        break;
    case SCAN_INSERT:
        overtype = !overtype;
        break;
    case SCAN_DELETE:
        if (inputcursor < inputlength) removechars(inputcursor, 1);
        break;
    default:
        break;
    }
}

// --- Command lines ---

enum class tokenend { none, command, text };

// The next token of a line, cut out in place; end tells whether the command
// or the whole text stopped with it. Null when no token was left.
char* nexttoken(char*& p, tokenend& end) {
    // Stays none when the token ended at a space or at a closing quote; the following call then
    // finds the separator or the end of the text.
    end = tokenend::none;
    while (*p == ' ') p++;
    if (*p == ';') {
        p++;
        end = tokenend::command;
        return nullptr;
    }
    if (*p == 0) {
        end = tokenend::text;
        return nullptr;
    }
    if (*p == '"') {
        char* start = ++p;
        // Escapes shrink the text, so out never passes p and the token can be rewritten in its own
        // place.
        char* out = p;
        while (*p && *p != '"') {
            // A backslash keeps the next character, so \" does not close the token; \n and \r
            // become control characters. A backslash at the very end of the text is taken as
            // itself.
            if (*p == '\\' && p[1]) {
                p++;
                *out++ = *p == 'n' ? '\n' : *p == 'r' ? '\r' : *p;
                p++;
            } else {
                *out++ = *p++;
            }
        }
        if (*p == '"') {
            p++;
            // The character after the closing quote separates: it is cut off.
            if (*p == ';') {
                end = tokenend::command;
                p++;
            } else if (*p) {
                p++;
            }
        }
        *out = 0;
        // Quotes can yield an empty string, which still counts as a token because the pointer is
        // not null.
        return start;
    }
    char* start = p;
    while (*p && *p != ' ' && *p != ';') p++;
    if (*p == ';') {
        *p++ = 0;
        end = tokenend::command;
    } else if (*p == ' ') {
        *p++ = 0;
    }
    return start;
}

int runline(const char* text) {
    // Tokens are cut out of this copy, so the caller's text stays intact. The command word and
    // arguments point into it and are valid just until runline returns.
    std::string work(text);
    std::string whole(text);
    char* p = work.data();
    for (;;) {
        tokenend end;
        char* word = nexttoken(p, end);
        if (!word) {
            if (end == tokenend::text) return 0;
            // An empty command, as in ";;", is skipped and the next one is tried.
            continue;
        }
        consolesymbol_t* symbol = OSD_FindSymbol(word);
        if (!symbol) {
            OSD_Print("Error: \"%s\" is not defined\n", word);
            // An unknown command also drops the commands after it on the same line; those before
            // it have already run.
            return -1;
        }
        char* argv[kMaxArguments];
        int32_t argc = 0;
        while (end == tokenend::none) {
            char* token = nexttoken(p, end);
            if (!token) break;
            // Arguments beyond the limit are dropped but still parsed, so that the end of the
            // command is found.
            if (argc < kMaxArguments) argv[argc++] = token;
        }
        // A fresh copy of the full line, including its other commands, for each handler; changes a
        // handler makes to it do not reach the next one.
        std::string line(whole);
        consoleargs_t args = {argc, word, argv, line.data()};
        // A handler returns 1 to say that it was called wrongly, and its help text is printed.
        // Other results are ignored, and the line goes on.
        if (symbol->handler(&args) == 1) OSD_Print("%s\n", symbol->help);
        if (end == tokenend::text) return 0;
    }
}

// --- Built-in commands ---

int listsymbols(const consoleargs_t*) {
    OSD_Print("Symbol listing:\n");
    for (consolesymbol_t* s = osdsymbols; s; s = s->next) OSD_Print("     %s\n", s->name);
    return 0;
}

int help(const consoleargs_t* args) {
    // Makes runline print this command's own help text.
    if (args->argc != 1) return 1;
    consolesymbol_t* s = OSD_FindSymbol(args->argv[0]);
    if (s) OSD_Print("%s\n", s->help);
    else OSD_Print("Help Error: \"%s\" is not a defined variable or function\n", args->argv[0]);
    return 0;
}

int setosdrows(const consoleargs_t* args) {
    if (args->argc < 1) {
        OSD_Print("osdrows is %d\n", osdrows);
        return 0;
    }
    int32_t n = decimaltoint(args->argv[0]);
    // Clamped to 1..osdrowlimit: with a limit of 20, 100 gives 20, and 0 or less gives 1.
    osdrows = n > 0 ? std::min(n, osdrowlimit) : 1;
    return 0;
}

// --- Default drawing ---

void fittosize(int32_t width, int32_t height) {
    int32_t columns = std::max<int32_t>(osdcallbacks.columns(width), 1);
    int32_t capacity = kTextBufferSize / columns;
    static char newbuffer[kTextBufferSize];
    std::memset(newbuffer, ' ', sizeof(newbuffer));
    int32_t lines = std::min(capacity, osdlinecapacity);
    // Narrower lines are cut at the right and wider ones padded with spaces; text is not wrapped
    // again.
    int32_t keep = std::min(columns, osdcolumns);
    for (int32_t i = 0; i < lines; i++)
        std::memcpy(newbuffer + i * columns, osdtextbuffer + i * osdcolumns, size_t(keep));
    std::memcpy(osdtextbuffer, newbuffer, sizeof(osdtextbuffer));
    osdusedlines = std::min(osdusedlines, capacity);
    osdcolumns = columns;
    osdlinecapacity = capacity;
    osdrowlimit = osdcallbacks.rows(height) - 2;
    // Can only lower the row count. A larger screen raises the limit, and the osdrows command can
    // then use it.
    osdrows = std::min(osdrows, osdrowlimit);
    osdwritecolumn = 0;
    osdscroll = 0;
    inputview = 0;
    inputviewend = osdcolumns - 4;
    fitcount++;
}

}  // namespace

// Adds a command under a unique name, compared without case. Name and help are stored as pointers,
// so both strings must outlive the symbol. Each refusal returns -1 with a message on stdout and
// leaves the list unchanged.
int OSD_RegisterFunction(const char* name, const char* help, consolehandler_t handler) {
    if (!osdready) OSD_Startup();
    if (!name) {
        std::printf("OSD_RegisterFunction(): may not register a function with a null name\n");
        return -1;
    }
    if (!name[0]) {
        std::printf("OSD_RegisterFunction(): may not register a function with no name\n");
        return -1;
    }
    if (name[0] >= '0' && name[0] <= '9') {
        std::printf("OSD_RegisterFunction(): first character of function name \"%s\" must not be a numeral\n", name);
        return -1;
    }
    for (const char* p = name; *p; p++) {
        bool ok = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '_';
        if (!ok) {
            std::printf("OSD_RegisterFunction(): illegal character in function name \"%s\"\n", name);
            return -1;
        }
    }
    if (!handler) {
        std::printf("OSD_RegisterFunction(): may not register a null function\n");
        return -1;
    }
    if (OSD_FindSymbol(name)) {
        std::printf("OSD_RegisterFunction(): \"%s\" is already defined\n", name);
        return -1;
    }
    auto* symbol = new (std::nothrow) consolesymbol_t;
    if (!symbol) {
        std::printf("OSD_RegisterFunction(): Failed registering function \"%s\"\n", name);
        return -1;
    }
    symbol->name = name;
    symbol->help = help ? help : kNoHelp;
    symbol->handler = handler;
    // Walks the links rather than the nodes, so insertion at the head needs no special case. The
    // order, alphabetical without case, is also the order of listsymbols and of Tab completion.
    consolesymbol_t** link = &osdsymbols;
    while (*link && strcasecmp((*link)->name, name) <= 0) link = &(*link)->next;
    symbol->next = *link;
    *link = symbol;
    return 0;
}

consolesymbol_t* OSD_FindSymbol(const char* name) {
    for (consolesymbol_t* s = osdsymbols; s; s = s->next)
        if (strcasecmp(s->name, name) == 0) return s;
    return nullptr;
}

// Returns the next symbol behind after, or from the head when it is null, that begins with
// completionprefix. An empty prefix matches every symbol.
consolesymbol_t* OSD_CompleteSymbol(const consolesymbol_t* after) {
    size_t n = std::strlen(completionprefix);
    for (consolesymbol_t* s = after ? after->next : osdsymbols; s; s = s->next)
        if (strncasecmp(s->name, completionprefix, n) == 0) return s;
    return nullptr;
}

void OSD_Print(const char* format, ...) {
    char text[kPrintLimit + 1];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    printtext(text);
}

// Like OSD_Print, but the text also goes to stdout.
void logprintf(const char* format, ...) {
    char text[kPrintLimit + 1];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    std::fputs(text, stdout);
    printtext(text);
}

// Returns 0 when the console has used up the key and the scancode itself when the caller should
// handle it. While the console is shown, releases are used up as well.
int32_t OSD_ProcessKey(int32_t s, int32_t pressed) {
    if (!osdready) return s;
    // A key without a scancode (0) never matches a toggle key.
    if (pressed && s > 0 && (s == osdtogglekey || s == osdtogglekey2)) {
        osdshown = !osdshown;
        // The console may never see the release of a modifier held across the switch, so both
        // start as not held.
        ctrlheld = shiftheld = false;
        osdcallbacks.onshow(osdshown);
        KEYBOARD_FlushTyped();
        return 0;
    }
    if (!osdshown) return s;
    if (!pressed) {
        if (s == SCAN_LEFTSHIFT || s == SCAN_RIGHTSHIFT) shiftheld = false;
        if (s == SCAN_LEFTCTRL || s == SCAN_RIGHTCTRL) ctrlheld = false;
        return 0;
    }
    lastkeytime = osdcallbacks.time();
    // Any key but Tab ends a round of completions. This must happen before the typed characters
    // are read, since Tab's work is done in editcharacter.
    if (s != SCAN_TAB) lastcompletion = nullptr;
    while (KEYBOARD_CharWaiting()) {
        int ch = uint8_t(KEYBOARD_NextTypedChar());
        if (ch == 0) break;
        if (!editcharacter(ch)) return 0;
    }
    // Reached once the waiting characters are used up; it handles keys by scancode, such as
    // arrows, Home and Escape.
    editkey(s);
    return 0;
}

void OSD_ExecuteQueued() {
    // A command may run a frame loop that runs the queue again: work on a copy.
    int32_t count = osdqueuedcount;
    // Emptied before the first command runs, so lines entered meanwhile are queued from slot 0 and
    // a nested call does not run these again.
    osdqueuedcount = 0;
    char waiting[kQueueLines][kInputSize];
    std::memcpy(waiting, osdqueue, sizeof(waiting[0]) * size_t(count));
    for (int32_t i = 0; i < count; i++) runline(waiting[i]);
}

int OSD_ExecuteLine(const char* text) {
    if (!osdready) OSD_Startup();
    return text ? runline(text) : 0;
}

void OSD_Render() {
    if (!osdshown || !osdready) return;
    lockframe();
    osdcallbacks.drawbackdrop(osdcolumns, osdrows + 1);
    // Fewer lines than rows remain near the oldest text: 10 used lines scrolled by 5 leave 5 to
    // draw, and the rows above them stay empty.
    int32_t n = std::min(osdusedlines - osdscroll, osdrows);
    for (int32_t k = 0; k < n; k++)
        osdcallbacks.drawtext(0, osdrows - 1 - k, osdtextbuffer + (osdscroll + k) * osdcolumns, osdcolumns,
                              osdcolours.textshade, osdcolours.textpalette);
    // The edit line sits below the text, at row osdrows. Columns 0 and 1 show caps lock and shift,
    // column 2 the prompt, and the text starts at 3.
    osdcallbacks.drawchar(2, osdrows, '>', osdcolours.promptshade, osdcolours.promptpalette);
    if (capslock) osdcallbacks.drawchar(0, osdrows, 'C', osdcolours.promptshade, osdcolours.promptpalette);
    if (shiftheld) osdcallbacks.drawchar(1, osdrows, 'H', osdcolours.promptshade, osdcolours.promptpalette);
    int32_t visible = std::max<int32_t>(std::min(inputlength - inputview, osdcolumns - 4), 0);
    osdcallbacks.drawtext(3, osdrows, osdinputline + inputview, visible, osdcolours.editshade, osdcolours.editpalette);
    osdcallbacks.drawcursor(inputcursor - inputview + 3, osdrows, overtype, lastkeytime);
    unlockframe();
}

void OSD_FitToScreen() { fittosize(xdim, ydim); }

void OSD_SetVisible(int32_t visible) {
    if (visible) {
        osdshown = 1;
        ctrlheld = shiftheld = false;
        osdcallbacks.onshow(1);
    } else {
        hide();
    }
}

void OSD_ToggleVisible() { OSD_SetVisible(!osdshown); }

void OSD_SetToggleKeys(int32_t scancode, int32_t secondary) {
    // Zero or a negative scancode switches this toggle key off: -1 matches nothing, as
    // OSD_ProcessKey compares just positive scancodes.
    int32_t key = scancode > 0 ? scancode : -1;
    if (secondary) osdtogglekey2 = key;
    else osdtogglekey = key;
}

void OSD_DefaultStyle() { osdcolours = {0, 2, 0, 0, 4, 0}; }

void OSD_SetColours(const osdcolours_t* colours) {
    if (colours) osdcolours = *colours;
}

void OSD_InstallGameCallbacks(const osdcallbacks_t* callbacks) {
    // Null removes the game's callbacks, and the screen's or default ones take over again.
    gamecallbacks = callbacks ? *callbacks : osdcallbacks_t{};
    mergecallbacks();
}

void OSD_InstallScreenCallbacks(const osdcallbacks_t* callbacks) {
    // Starts from the defaults so that entries of a previously installed screen do not linger
    // where the new one has null.
    screencallbacks = kDefaultCallbacks;
    if (callbacks) overlaycallbacks(screencallbacks, *callbacks);
    mergecallbacks();
}

int32_t OSD_FitCount() { return fitcount; }

int OSD_OpenLogFile(const char* path) {
    if (osdlogfile) std::fclose(osdlogfile);
    osdlogfile = path ? std::fopen(path, "we") : nullptr;
    // Also the result for a null path, which just closes the current log.
    if (!osdlogfile) return -1;
    // Unbuffered, so each message is handed to the system at once and is not lost in a buffer if
    // the program dies.
    std::setvbuf(osdlogfile, nullptr, _IONBF, 0);
    return 0;
}

void OSD_Startup() {
    std::memset(osdtextbuffer, ' ', sizeof(osdtextbuffer));
    osdusedlines = 1;
    osdwritecolumn = 0;
    // Must be set before the registrations: OSD_RegisterFunction starts the console when it is not
    // ready and would otherwise call back here without end.
    osdready = true;
    OSD_RegisterFunction("listsymbols", "listsymbols: lists all the recognized symbols", listsymbols);
    OSD_RegisterFunction("help", "help: displays help on the named symbol", help);
    OSD_RegisterFunction("osdrows", "osdrows: sets the number of visible lines of the OSD", setosdrows);
    // The console can be started again after OSD_FreeSymbols, but the exit handler should be
    // registered once.
    if (!exithandlerset) {
        exithandlerset = true;
        std::atexit(OSD_FreeSymbols);
    }
}

void OSD_FreeSymbols() {
    while (osdsymbols) {
        consolesymbol_t* next = osdsymbols->next;
        delete osdsymbols;
        osdsymbols = next;
    }
    // The next print or registration starts the console again, which brings back the built-in
    // commands and blanks the scroll-back.
    osdready = false;
}

void resetconsole() {
    OSD_FreeSymbols();
    // Set directly rather than through hide, so the onshow callback is not called. An open log
    // file is also left as it is.
    osdshown = 0;
    osdtogglekey = 0x45;
    osdtogglekey2 = -1;
    std::memset(osdtextbuffer, 0, sizeof(osdtextbuffer));
    osdcolumns = 60;
    osdlinecapacity = kTextBufferSize / 60;
    osdusedlines = 1;
    osdwritecolumn = osdscroll = 0;
    osdrows = osdrowlimit = 20;
    std::memset(osdinputline, 0, sizeof(osdinputline));
    inputlength = inputcursor = inputview = 0;
    inputviewend = 56;
    overtype = ctrlheld = shiftheld = capslock = false;
    lastkeytime = 0;
    std::memset(osdrecentlines, 0, sizeof(osdrecentlines));
    recentcount = 0;
    historypos = -1;
    std::memset(osdqueue, 0, sizeof(osdqueue));
    osdqueuedcount = 0;
    std::memset(completionprefix, 0, sizeof(completionprefix));
    // It pointed into the list freed above and must not be followed any more.
    lastcompletion = nullptr;
    osdcolours = {0, 2, 0, 0, 4, 0};
    fitcount = 0;
    // The screen's drawing stays as installed; the game's callbacks go.
    gamecallbacks = {};
    mergecallbacks();
}

const char* OSD_TextLine(int32_t line) {
    if (line < 0 || line >= osdusedlines) return nullptr;
    return osdtextbuffer + line * osdcolumns;
}

int32_t OSD_Columns() { return osdcolumns; }
int32_t OSD_Rows() { return osdrows; }
int32_t OSD_UsedLines() { return osdusedlines; }
const char* OSD_InputLine() { return osdinputline; }
int32_t OSD_InputCursor() { return inputcursor; }
int32_t OSD_QueuedCount() { return osdqueuedcount; }
