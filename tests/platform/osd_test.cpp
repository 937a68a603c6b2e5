/*
 * Drives the console with scancodes, characters and command lines, then reads the outcome back
 * from its text lines, edit line, queue and recorded handler calls. Typed text goes from press
 * through the character ring into OSD_ProcessKey, Enter puts the line in a queue, and
 * OSD_ExecuteQueued or a direct OSD_ExecuteLine ends in the record handler, which appends to the
 * global calls. Tests that count handler calls clear that list just before they run the commands.
 * Console lines are numbered backwards: 0 is the line being written and 1 the newest finished one.
 * Expected wrapping assumes 60 columns until screensize changes the width.
 */
#include "platform/osd.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <cstring>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/font8x8.h"
#include "platform/video.h"
#include "tests/support/support.h"

namespace {

// What the recording handlers saw, one entry per call.
struct call {
    std::string command;
    std::vector<std::string> args;
    std::string line;
};
std::vector<call> calls;

// Copies the words into strings of its own, so an entry in calls does not depend on the console's
// buffers after the handler returns. The result 0 counts as success; 1 would make the console
// print the help text.
int record(const consoleargs_t* a) {
    call c{a->command, {}, a->line};
    for (int32_t i = 0; i < a->argc; i++) c.args.push_back(a->argv[i]);
    calls.push_back(c);
    return 0;
}

int wantshelp(const consoleargs_t*) { return 1; }

// A key press as the event pump hands it over: the character goes into the
// ring first, then the scancode to the console.
void press(int32_t scancode, int ch = 0) {
    if (ch) {
        charring[charringwrite] = char(ch);
        charringwrite = (charringwrite + 1) % kCharRingSize;
    }
    // Press and release are both sent, so no key stays held. A test that needs Ctrl held down
    // calls OSD_ProcessKey itself.
    OSD_ProcessKey(scancode, 1);
    OSD_ProcessKey(scancode, 0);
}

void type(const std::string& text) {
    for (char c : text) press(0x1e, c);  // any printable key's scancode
}

void enter() { press(0x1c, 13); }

void screensize(int32_t width, int32_t height) {
    // OSD_FitToScreen takes no arguments, so the globals must hold the new size before the call.
    xdim = width;
    ydim = height;
    OSD_FitToScreen();
}

std::string line(int32_t n) {
    const char* p = OSD_TextLine(n);
    if (!p) return "<none>";
    std::string s(p, size_t(OSD_Columns()));
    return s.substr(0, s.find_last_not_of(' ') + 1);
}


TEST(ConsoleRegistration, RefusesBadNamesWithTheirMessages) {
    OSD_Startup();
    struct Case {
        const char* name;
        consolehandler_t handler;
        const char* message;
    } cases[] = {
        {"9lives", record, "first character of function name \"9lives\" must not be a numeral"},
        {"bad-name", record, "illegal character in function name \"bad-name\""},
        {"", record, "may not register a function with no name"},
        {nullptr, record, "may not register a function with a null name"},
        {"nohandler", nullptr, "may not register a null function"},
        {"HELP", record, "\"HELP\" is already defined"},
    };
    // A refusal returns -1 and prints its reason to standard output, where the capture picks it
    // up. HELP collides with the built-in help because names are compared without regard to case.
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(OSD_RegisterFunction(c.name, "x", c.handler), -1);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
    EXPECT_EQ(OSD_RegisterFunction("good_name2", nullptr, record), 0);
    EXPECT_STREQ(OSD_FindSymbol("GOOD_name2")->help, "(no description for this function)");
}

TEST(ConsoleRegistration, ListsSymbolsSortedIgnoringCase) {
    for (const char* n : {"zeta", "Alpha", "mid", "beta"}) OSD_RegisterFunction(n, nullptr, record);
    OSD_ExecuteLine("listsymbols");
    std::vector<std::string> names;
    for (int32_t i = 1; line(i) != "Symbol listing:" && i < 50; i++) names.insert(names.begin(), line(i).substr(5));
    // The comparison is exact: three built-in names and the four added here. It fails if symbols
    // registered by another test are still present.
    std::vector<std::string> expected = {"Alpha", "beta", "help", "listsymbols", "mid", "osdrows", "zeta"};
    EXPECT_EQ(names, expected);
}

TEST(ConsoleCommandLine, SplitsCommandsAndQuotedArguments) {
    OSD_RegisterFunction("a", nullptr, record);
    OSD_RegisterFunction("b", nullptr, record);
    // Empty commands between semicolons are skipped, and a semicolon right after a closing quote
    // still separates commands. Inside quotes, backslash-quote gives a quote, a doubled backslash
    // gives one, and backslash-n gives a line feed.
    struct Case {
        const char* text;
        std::vector<std::vector<std::string>> commands;  // word, then arguments
    } cases[] = {
        {"a \"x y\";b z", {{"a", "x y"}, {"b", "z"}}},
        {"a x;b", {{"a", "x"}, {"b"}}},
        {";; a  one   two ;", {{"a", "one", "two"}}},
        {"A \"q\\\"uote\\\\\" \"l\\nf\"", {{"A", "q\"uote\\", "l\nf"}}},
        {"a \"x\"y z", {{"a", "x", "z"}}},     // the character after a quote is cut
        {"a \"open", {{"a", "open"}}},        // an unclosed quote runs to the end
        {"a \"tail\\", {{"a", "tail\\"}}},    // a backslash at the very end stays
        {"a \"\";b", {{"a", ""}, {"b"}}},
    };
    for (const Case& c : cases) {
        calls.clear();
        EXPECT_EQ(OSD_ExecuteLine(c.text), 0) << c.text;
        ASSERT_EQ(calls.size(), c.commands.size()) << c.text;
        for (size_t i = 0; i < calls.size(); i++) {
            std::vector<std::string> got = {calls[i].command};
            got.insert(got.end(), calls[i].args.begin(), calls[i].args.end());
            EXPECT_EQ(got, c.commands[i]) << c.text;
            // Each handler receives the whole line as typed, not just its own command.
            EXPECT_EQ(calls[i].line, c.text);
        }
    }
}

TEST(ConsoleCommandLine, UnknownCommandDropsTheRestOfTheLine) {
    OSD_RegisterFunction("a", nullptr, record);
    calls.clear();
    // The first command runs before the error is found, so one call is recorded although the line
    // as a whole returns -1.
    EXPECT_EQ(OSD_ExecuteLine("a 1; nosuch 2; a 3"), -1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(line(1), "Error: \"nosuch\" is not defined");
}

TEST(ConsoleCommandLine, KeepsTheFirst512Arguments) {
    OSD_RegisterFunction("a", nullptr, record);
    std::string text = "a";
    // The line grows to 2291 characters, far beyond the 511 of the edit line, which shows that
    // OSD_ExecuteLine is not bound by that limit. The command word does not count towards the 512,
    // so the last argument kept is "511".
    for (int i = 0; i < 600; i++) text += " " + std::to_string(i);
    calls.clear();
    OSD_ExecuteLine(text.c_str());
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].args.size(), 512u);
    EXPECT_EQ(calls[0].args[511], "511");
}

TEST(ConsoleCommandLine, HandlerAnsweringOnePrintsItsHelp) {
    OSD_RegisterFunction("needy", "needy <thing>: wants a thing", wantshelp);
    OSD_ExecuteLine("needy");
    EXPECT_EQ(line(1), "needy <thing>: wants a thing");
}

TEST(ConsoleBuiltins, HelpAndOsdrows) {
    OSD_ExecuteLine("help osdrows");
    EXPECT_EQ(line(1), "osdrows: sets the number of visible lines of the OSD");
    OSD_ExecuteLine("help nothing");
    EXPECT_EQ(line(1), "Help Error: \"nothing\" is not a defined variable or function");
    OSD_ExecuteLine("help");
    EXPECT_EQ(line(1), "help: displays help on the named symbol");

    screensize(640, 480);  // 480 / 8 - 2 = 58 rows at most
    struct Case {
        const char* text;
        int32_t rows;
    } cases[] = {{"osdrows 5", 5}, {"osdrows 0", 1}, {"osdrows -3", 1}, {"osdrows 999", 58}};
    for (const Case& c : cases) {
        OSD_ExecuteLine(c.text);
        EXPECT_EQ(OSD_Rows(), c.rows) << c.text;
    }
    // Without an argument the command reports the value, here still the 58 to which 999 was cut.
    OSD_ExecuteLine("osdrows");
    EXPECT_EQ(line(1), "osdrows is 58");
}

TEST(ConsoleOutput, WrapsAtTheWidthAndKeepsNewestFirst) {
    // The carriage return moves to the start of the line without erasing it, so the 2 replaces
    // just the s of "second".
    OSD_Print("first\nsecond\r2\n");
    EXPECT_EQ(line(0), "");
    EXPECT_EQ(line(1), "2econd");
    EXPECT_EQ(line(2), "first");
    OSD_Print("%s", std::string(65, 'x').c_str());
    EXPECT_EQ(line(1), std::string(60, 'x'));
    EXPECT_EQ(line(0), "xxxxx");
}

TEST(ConsoleOutput, OldestLinesFallOffAndLongTextIsCut) {
    for (int i = 0; i < 300; i++) OSD_Print("line %d\n", i);
    EXPECT_EQ(OSD_UsedLines(), 16384 / 60);
    EXPECT_EQ(line(OSD_UsedLines() - 1), "line " + std::to_string(300 - OSD_UsedLines() + 1));
    OSD_Print("%s\n", std::string(5000, 'y').c_str());
    // 1023 characters (the line feed is cut too): 17 full lines and 3 more.
    EXPECT_EQ(line(0), "yyy");
    EXPECT_EQ(line(17), std::string(60, 'y'));
    EXPECT_EQ(line(18), "line 299");
}

TEST(ConsoleLog, FileReceivesWhatTheConsolePrinted) {
    support::TempDir dir;
    ASSERT_EQ(OSD_OpenLogFile(dir.file("kovo3d.log").c_str()), 0);
    OSD_Print("console %d\n", 1);
    testing::internal::CaptureStdout();
    // The conversion marks are inside an argument and must come out as plain text in standard
    // output, console and log file alike.
    logprintf("log %s\n", "%s%n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "log %s%n\n");
    OSD_ExecuteLine("help help");
    // The log is read without being closed first, so the console must have written its output
    // through by now.
    std::vector<uint8_t> bytes = support::readfile(dir.file("kovo3d.log"));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "console 1\nlog %s%n\nhelp: displays help on the named symbol\n");
    EXPECT_EQ(line(2), "log %s%n");
    EXPECT_EQ(OSD_OpenLogFile(dir.file("missing/kovo3d.log").c_str()), -1);
}

TEST(ConsoleKeys, ToggleKeyShowsAndHidesAndShownConsoleTakesEveryKey) {
    OSD_Startup();
    // While the console is hidden a key comes back as its own scancode, for the caller to handle;
    // 0 means the console took it.
    EXPECT_EQ(OSD_ProcessKey(0x1e, 1), 0x1e);
    EXPECT_EQ(OSD_ProcessKey(0x45, 1), 0);  // NumLock
    EXPECT_EQ(osdshown, 1);
    EXPECT_EQ(OSD_ProcessKey(0x1e, 1), 0);
    EXPECT_EQ(OSD_ProcessKey(0x1e, 0), 0);
    EXPECT_EQ(OSD_ProcessKey(0x45, 0), 0);
    OSD_ProcessKey(0x01, 1);  // Escape hides it
    EXPECT_EQ(osdshown, 0);
    EXPECT_EQ(OSD_ProcessKey(0x45, 0), 0x45);
}

TEST(ConsoleKeys, KeyWithoutScancodeNeverToggles) {
    OSD_Startup();
    // Scancode 0 is stored as -1, which no key matches. The result 0 further down is therefore the
    // scancode passed through, and osdshown proves that nothing was toggled.
    OSD_SetToggleKeys(0, 0);
    OSD_SetToggleKeys(0, 1);
    EXPECT_EQ(osdtogglekey, -1);
    EXPECT_EQ(OSD_ProcessKey(0, 1), 0);
    EXPECT_EQ(osdshown, 0);
    OSD_SetToggleKeys(0x29, 1);
    OSD_ProcessKey(0x29, 1);
    EXPECT_EQ(osdshown, 1);
}

TEST(ConsoleEditLine, TypingEnterAndTheQueue) {
    OSD_RegisterFunction("a", nullptr, record);
    OSD_SetVisible(1);
    type("a one");
    EXPECT_STREQ(OSD_InputLine(), "a one");
    enter();
    EXPECT_STREQ(OSD_InputLine(), "");
    // Enter empties the edit line but only queues the command; it runs in OSD_ExecuteQueued.
    EXPECT_EQ(OSD_QueuedCount(), 1);
    calls.clear();
    OSD_ExecuteQueued();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, std::vector<std::string>{"one"});
    EXPECT_EQ(OSD_QueuedCount(), 0);
}

TEST(ConsoleEditLine, FullQueueRefusesTheNewCommandAndKeepsTheOld) {
    OSD_RegisterFunction("a", nullptr, record);
    OSD_SetVisible(1);
    for (int i = 0; i < 16; i++) {
        type("a " + std::to_string(i));
        enter();
    }
    EXPECT_EQ(OSD_QueuedCount(), 16);
    type("a 16");
    enter();
    EXPECT_EQ(OSD_QueuedCount(), 16);
    EXPECT_EQ(line(2) + line(1), "Command Buffer Warning: Failed queueing command for execution. Buffer full.");
    calls.clear();
    OSD_ExecuteQueued();
    ASSERT_EQ(calls.size(), 16u);
    for (int i = 0; i < 16; i++) EXPECT_EQ(calls[size_t(i)].args[0], std::to_string(i));
    // The refused line is still in the history.
    press(0xc8);
    EXPECT_STREQ(OSD_InputLine(), "a 16");
}

TEST(ConsoleEditLine, HistoryUpAndDown) {
    OSD_Startup();
    OSD_SetVisible(1);
    for (const char* t : {"one", "two", "three"}) {
        type(t);
        enter();
    }
    // Up stops at the oldest entry, hence "one" twice. Down then passes "two" and "three" and ends
    // on an empty line.
    const char* expected[] = {"three", "two", "one", "one"};
    for (const char* e : expected) {
        press(0xc8);
        EXPECT_STREQ(OSD_InputLine(), e);
    }
    press(0xd0);
    EXPECT_STREQ(OSD_InputLine(), "two");
    press(0xd0);
    press(0xd0);
    EXPECT_STREQ(OSD_InputLine(), "");
}

TEST(ConsoleEditLine, TabCompletionCyclesAndWraps) {
    for (const char* n : {"ostrich", "osxyz", "other"}) OSD_RegisterFunction(n, nullptr, record);
    OSD_SetVisible(1);
    type("os");
    // The cycle keeps matching the typed "os", not the word last filled in, and returns to the
    // first match after the third. "other" never fits.
    const char* expected[] = {"osdrows", "ostrich", "osxyz", "osdrows"};
    for (const char* e : expected) {
        press(0x0f, 9);
        EXPECT_STREQ(OSD_InputLine(), e);
        EXPECT_EQ(OSD_InputCursor(), int32_t(strlen(e)));
    }
    // Another key ends the cycle: the next Tab completes the new word.
    type(" he");
    press(0x0f, 9);
    EXPECT_STREQ(OSD_InputLine(), "osdrows help");
}

TEST(ConsoleEditLine, BackspaceAtColumnZeroLeavesTheRestForTheNextKey) {
    OSD_Startup();
    OSD_SetVisible(1);
    charring[charringwrite++] = 8;
    charring[charringwrite++] = 'q';
    // One key event finds two characters waiting. The backspace has nothing to delete and ends the
    // processing, so q stays in the ring until the next event.
    OSD_ProcessKey(0x0e, 1);
    EXPECT_STREQ(OSD_InputLine(), "");
    EXPECT_TRUE(KEYBOARD_CharWaiting());
    OSD_ProcessKey(0x10, 1);
    EXPECT_STREQ(OSD_InputLine(), "q");
}

TEST(ConsoleEditLine, LongLineKeepsTheFirst511) {
    OSD_Startup();
    OSD_SetVisible(1);
    std::string text;
    for (int i = 0; i < 600; i++) text += char('a' + i % 26);
    type(text);
    EXPECT_EQ(std::string(OSD_InputLine()), text.substr(0, 511));
    // Overtype at the end cannot grow the line past its size either.
    press(0xd2);
    type("zz");
    EXPECT_EQ(std::string(OSD_InputLine()), text.substr(0, 511));
}

TEST(ConsoleEditLine, CursorEditing) {
    OSD_Startup();
    OSD_SetVisible(1);
    type("alpha beta gamma");
    OSD_ProcessKey(0x1d, 1);  // Ctrl held
    // The words start at 0, 6 and 11, so the cursor goes from 16 to 11 and then to 6.
    OSD_ProcessKey(0xcb, 1);  // Ctrl+Left: start of "gamma"
    OSD_ProcessKey(0xcb, 1);  // start of "beta"
    OSD_ProcessKey(0x1d, 0);
    EXPECT_EQ(OSD_InputCursor(), 6);
    press(0xd3);  // Delete
    EXPECT_STREQ(OSD_InputLine(), "alpha eta gamma");
    // The word before the cursor goes together with its blank. Character 23 alone selects this,
    // with no Ctrl scancode held.
    press(0x11, 23);  // Ctrl+W
    EXPECT_STREQ(OSD_InputLine(), "eta gamma");
    press(0xcf);  // End
    press(0x0e, 8);
    EXPECT_STREQ(OSD_InputLine(), "eta gamm");
    press(0xcb);
    press(0xcb);
    // Everything before the cursor is deleted; two steps left of the end, that leaves "mm" with
    // the cursor at 0.
    press(0x16, 21);  // Ctrl+U
    EXPECT_STREQ(OSD_InputLine(), "mm");
    press(0xd2);  // overtype
    type("XY");
    EXPECT_STREQ(OSD_InputLine(), "XY");
}

TEST(ConsoleScreen, RefitPadsOrCutsOldLines) {
    OSD_Print("%s\n", std::string(50, 'w').c_str());
    // The width is the pixel width divided by 8, less one column: 808 / 8 - 1 = 100.
    screensize(8 * 101, 480);  // 100 columns
    EXPECT_EQ(OSD_Columns(), 100);
    EXPECT_EQ(OSD_UsedLines(), 2);
    EXPECT_EQ(std::string(OSD_TextLine(1), 100), std::string(50, 'w') + std::string(50, ' '));
    screensize(8 * 21, 480);  // 20 columns
    EXPECT_EQ(std::string(OSD_TextLine(1), 20), std::string(20, 'w'));
    // Only as many lines as fit remain.
    for (int i = 0; i < 900; i++) OSD_Print("x\n");
    screensize(8 * 201, 480);  // 200 columns, 81 lines
    EXPECT_EQ(OSD_UsedLines(), 16384 / 200);
    // A screen too small for one column still gets one.
    screensize(4, 4);
    EXPECT_EQ(OSD_Columns(), 1);
    OSD_Print("still fine\n");
}

TEST(ConsoleFont, PrintableCharactersHaveGlyphsAndOthersAreBlank) {
    for (int c = 0; c < 256; c++) {
        bool any = false;
        for (uint8_t row : font8x8[size_t(c)]) any |= row != 0;
        // The blank itself, 32, has no pixels set, so the range with glyphs runs from 33 to 126.
        EXPECT_EQ(any, c > 32 && c < 127) << c;
    }
}

}  // namespace
