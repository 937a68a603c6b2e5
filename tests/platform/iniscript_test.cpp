/*
 * Checks the store for settings scripts: parsing text into sections and entries, looking values
 * up, changing them and writing them back to a file. A script is a slot in a fixed table and its
 * handle is the slot's number; it is created, filled by parsing or by setting values, queried and
 * then released. The INI_Read getters and most of the INI_Write setters take no handle and work on
 * the script named by the global settingshandle, so a test sets that first. Slots are shared by
 * all tests in the process, and some tests count on the lowest ones being free, so each script has
 * to be released.
 */
#include "platform/iniscript.h"
#include "platform/groupfile.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "tests/support/support.h"

namespace {

// The script as text: "[section]" then "name=value;" per entry.
std::string dump(int32_t h) {
    std::string out;
    for (int32_t s = 0; s < INI_SectionCount(h); s++) {
        const char* section = INI_SectionName(h, s);
        // Entries that stand before any section header belong to a section with an empty name,
        // which shows as "[]".
        out += std::string("[") + section + "]";
        for (int32_t e = 0; e < INI_EntryCount(h, section); e++) {
            const char* name = INI_EntryName(h, section, e);
            // The value is looked up by name and not by index, so the dump also passes through the
            // search that other callers use.
            out += std::string(name) + "=" + INI_RawValue(h, section, name) + ";";
        }
    }
    return out;
}

// Parses text into a new script; the messages printed go to *messages.
int32_t parse(const std::string& text, std::string* messages = nullptr, int* result = nullptr) {
    int32_t h = INI_Create();
    EXPECT_GE(h, 0);
    // The parser prints its complaints to standard output, so they are captured to be compared
    // word for word. The caller has to release the returned script.
    testing::internal::CaptureStdout();
    int rc = INI_ParseBuffer(h, text.data(), int32_t(text.size()));
    std::string printed = testing::internal::GetCapturedStdout();
    if (messages) *messages = printed;
    if (result) *result = rc;
    return h;
}

// The order of the names is whatever readdir gives, so the result suits comparison with a single
// expected name.
std::vector<std::string> listdir(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

TEST(IniParse, LinesBecomeSectionsAndEntries) {
    // The table fixes the line rules. A value runs to the end of its line, semicolons included,
    // without the blanks around it. A name repeated in another letter case replaces the value but
    // keeps its place and first spelling. A section without entries is not created, and a last
    // line without a line end is dropped. After a broken header the entries go on into the section
    // before.
    struct Case {
        const char* text;
        const char* expected;
        const char* messages;
    } cases[] = {
        {"a = 1\n[S]\nb = 2\n", "[]a=1;[S]b=2;", ""},
        {"  \tname\t=\tvalue  \n", "[]name=value;", ""},
        {"[S] ignored\r\nk = v = w ; kept\r\n", "[S]k=v = w ; kept;", ""},
        {"; comment\n\n[S]\nempty =\n", "[S]empty=;", ""},
        {"[Section Name]\nmy key = 1\n", "[Section Name]my key=1;", ""},
        {"[Empty]\n[S]\nk = 1\n", "[S]k=1;", ""},
        {"k = 1\nj = 2\nK = 3\n", "[]k=3;j=2;", ""},
        {"[s]\nk = 1\n[S]\nj = 2\n", "[s]k=1;j=2;", ""},
        {"k = no line end", "", ""},
        {"[One]\nx = 1\n[Two\ny = 2\n", "[One]x=1;y=2;", "Unexpected newline on line 3.\n"},
        {"9lives = 3\nok = 1\n", "[]ok=1;", "Illegal character (ASCII 57) on line 1.\n"},
        {"k ; c\nz = 1\n", "[]z=1;", "Unexpected comment on line 1.\nUnexpected newline on line 1.\n"},
        {"k\nz = 1\n", "[]z=1;", "Unexpected newline on line 1.\n"},
        {"a=1\r\n\r\n\rx\r\n", "[]a=1;", "Unexpected newline on line 4.\n"},
        {"\xE9t\xE9 = 1\n", "", "Illegal character (ASCII 233) on line 1.\n"},
        {"=1\n[S\n\n", "", "Illegal character (ASCII 61) on line 1.\nUnexpected newline on line 2.\n"},
    };
    for (const auto& c : cases) {
        std::string messages;
        // A start value that the parser does not return, so a result that was not set shows up.
        int rc = 99;
        int32_t h = parse(c.text, &messages, &rc);
        EXPECT_EQ(dump(h), c.expected) << c.text;
        EXPECT_EQ(messages, c.messages) << c.text;
        // Any complaint makes the result -1, yet the good lines of the same text are kept.
        EXPECT_EQ(rc, c.messages[0] ? -1 : 0) << c.text;
        INI_Release(h);
    }
}

// Calls with no text, a negative length or a handle without a script return 1, unlike the -1 for
// faulty text, and add nothing to the script.
TEST(IniParse, RefusesNoTextAndBadHandles) {
    int32_t h = INI_Create();
    EXPECT_EQ(INI_ParseBuffer(h, nullptr, 3), 1);
    EXPECT_EQ(INI_ParseBuffer(h, "a=1\n", -1), 1);
    EXPECT_EQ(INI_ParseBuffer(-1, "a=1\n", 4), 1);
    EXPECT_EQ(INI_ParseBuffer(kMaxIniScripts, "a=1\n", 4), 1);
    EXPECT_EQ(INI_ParseBuffer(h + 1, "a=1\n", 4), 1);  // an empty slot
    EXPECT_EQ(INI_SectionCount(h), 0);
    INI_Release(h);
}

TEST(IniParse, SectionTakenOutOfItsListIsFreedWithItsEntries) {
    int32_t h = parse("[A]\na = 1\n[B]\nb = 2\nc = 3\n");
    inisection_t* b = INI_FindSection(h, "B");
    ASSERT_NE(b, nullptr);
    // The last section's next pointer leads back to itself and is not null. Pointing A at itself
    // takes B out of the list, so releasing the script later does not reach the freed section.
    b->prev->next = b->prev;  // A is the last section now
    INI_FreeSection(b);
    EXPECT_EQ(INI_SectionCount(h), 1);
    EXPECT_STREQ(INI_RawValue(h, "A", "a"), "1");
    INI_Release(h);
}

TEST(IniQueries, CountsNamesAndMissingEntries) {
    int32_t h = parse("[A]\na = 1\nb = 2\n[B]\nc = 3\n");
    EXPECT_EQ(INI_SectionCount(h), 2);
    EXPECT_STREQ(INI_SectionName(h, 0), "A");
    // An index past the end gives the last name and not an error, for sections and for entries
    // alike, so a loop has to be bounded by the counts.
    EXPECT_STREQ(INI_SectionName(h, 7), "B");  // past the end: the last
    EXPECT_EQ(INI_EntryCount(h, "a"), 2);
    EXPECT_EQ(INI_EntryCount(h, "missing"), 0);
    EXPECT_STREQ(INI_EntryName(h, "A", 1), "b");
    EXPECT_STREQ(INI_EntryName(h, "A", 9), "b");
    EXPECT_STREQ(INI_EntryName(h, "missing", 0), "");
    EXPECT_STREQ(INI_RawValue(h, "b", "C"), "3");
    EXPECT_STREQ(INI_RawValue(h, "B", "nope"), "");
    EXPECT_EQ(INI_EntryMissing(h, "A", "b"), 0);
    EXPECT_EQ(INI_EntryMissing(h, "A", "c"), 1);

    int32_t empty = INI_Create();
    EXPECT_EQ(INI_SectionCount(empty), 0);
    EXPECT_STREQ(INI_SectionName(empty, 0), "");
    // A script with no sections gives null for a raw value, while a script that has some gives an
    // empty string for a missing entry. Callers have to be ready for both.
    EXPECT_EQ(INI_RawValue(empty, "A", "a"), nullptr);
    EXPECT_EQ(INI_EntryMissing(empty, "A", "a"), 1);
    EXPECT_EQ(INI_RawValue(empty + 1, "A", "a"), nullptr);  // an empty slot
    INI_Release(empty);
    INI_Release(h);
}

TEST(IniScripts, TheTwentyFirstIsRefused) {
    std::vector<int32_t> handles;
    for (int i = 0; i < kMaxIniScripts; i++) handles.push_back(INI_CreateNamed("s.cfg"));
    for (int i = 0; i < kMaxIniScripts; i++) EXPECT_EQ(handles[i], i);
    EXPECT_EQ(INI_Create(), -1);
    // A missing file would end the program, so the -1 shows that the full table is noticed before
    // the file is opened.
    EXPECT_EQ(INI_ReadFile("anything.cfg"), -1);
    INI_Release(7);
    // The lowest free slot is used, here the one just released. The loop below releases it again
    // along with the others, which leaves 0 as the lowest.
    EXPECT_EQ(INI_Create(), 7);
    for (int32_t h : handles) INI_Release(h);
    EXPECT_EQ(INI_Create(), 0);
    INI_Release(0);
}

TEST(IniGetters, NumbersAndBooleans) {
    settingshandle = parse(
        "[N]\nhex = 0x1F\nword = 12abc\nneg = -7\nnone = abc\nwide = 4294967297\nbig = 0xFFFFFFFF\n"
        "upper = 0X1F\nneghex = -0x10\nplushex = +0x10\nhexword = 0x1Fg\nbarex = 0xg\nzeros = 010\ntwosigns = --5\n"
        "[B]\nT = TRUE\nF = False\nTr = truest\none = 1 x\nzero = 0\tx\nten = 10\nyes = yes\n");
    // The number is read from the start of the text as far as it makes sense. Values are cut to 32
    // bits, so 4294967297, which is 2^32 + 1, becomes 1 and 0xFFFFFFFF becomes -1. Leading zeros
    // do not mean octal: 010 is 10. Text without a number gives 0.
    struct NumberCase {
        const char* entry;
        int32_t expected;
    } numbers[] = {{"hex", 31}, {"word", 12}, {"neg", -7}, {"none", 0}, {"wide", 1}, {"big", -1},
                   {"upper", 31}, {"neghex", -16}, {"plushex", 16}, {"hexword", 31}, {"barex", 0},
                   {"zeros", 10}, {"twosigns", 0}};
    for (const auto& c : numbers) {
        // None of the cases expects 1234, so a getter that left the variable alone would be
        // noticed.
        int32_t v = 1234;
        EXPECT_EQ(INI_ReadNumber("N", c.entry, &v), 0) << c.entry;
        EXPECT_EQ(v, c.expected) << c.entry;
    }
    // A text that begins with "true" or "false" in any letter case counts, as does a 1 or 0
    // standing alone as the first word. Others, such as 10 or yes, leave the variable as it was,
    // though the call still returns 0 because the entry exists.
    struct BoolCase {
        const char* entry;
        int32_t expected;  // 5: left unchanged
    } booleans[] = {{"T", 1}, {"F", 0}, {"Tr", 1}, {"one", 1}, {"zero", 0}, {"ten", 5}, {"yes", 5}};
    for (const auto& c : booleans) {
        int32_t v = 5;
        EXPECT_EQ(INI_ReadBoolean("B", c.entry, &v), 0) << c.entry;
        EXPECT_EQ(v, c.expected) << c.entry;
    }
    int32_t v = 5;
    EXPECT_EQ(INI_ReadNumber("N", "missing", &v), 1);
    EXPECT_EQ(INI_ReadNumber("missing", "hex", &v), 1);
    EXPECT_EQ(INI_ReadBoolean("B", "missing", &v), 1);
    EXPECT_EQ(v, 5);
    INI_Release(settingshandle);
    // With no script chosen the getters report a missing entry and leave the variable alone.
    settingshandle = -1;
    EXPECT_EQ(INI_ReadNumber("N", "hex", &v), 1);
}

TEST(IniGetters, StringsAndPairs) {
    settingshandle = parse(
        "[S]\ntab = \"a\\tb\"\nwords = two words\nesc = \"q\\\"x\\\\ \\n\\r\\z\"\nopen = \"unterminated\n"
        "long = \"abcdef\"\nempty =\nquotes = \"\"\n"
        "[KeyDefinitions]\nBoth = \"A\" \"B\"\nOne = Up\nSpaced = \"Left Arrow\"  \tKp4\nNone =\n");
    // Without quotes just the first word is taken. Within quotes the escapes are resolved, an
    // unknown one such as \z giving its letter, and a missing closing quote is accepted. A size of
    // 4 leaves room for three characters and the null. An entry with no value leaves the buffer
    // unchanged, while a pair of quotes empties it.
    struct Case {
        const char* entry;
        size_t size;
        const char* expected;
    } cases[] = {
        {"tab", 64, "a\tb"},
        {"words", 64, "two"},
        {"esc", 64, "q\"x\\ \n\rz"},
        {"open", 64, "unterminated"},
        {"long", 4, "abc"},
        {"empty", 64, "unchanged"},
        {"quotes", 64, ""},
    };
    for (const auto& c : cases) {
        char buffer[64] = "unchanged";
        EXPECT_EQ(INI_ReadString("S", c.entry, buffer, c.size), 0) << c.entry;
        EXPECT_STREQ(buffer, c.expected) << c.entry;
    }
    char buffer[8] = "keep";
    EXPECT_EQ(INI_ReadString("S", "missing", buffer, sizeof(buffer)), 1);
    EXPECT_STREQ(buffer, "keep");

    // Pairs come from the KeyDefinitions section, each half quoted or a bare word. Unlike
    // INI_ReadString, a half that is missing sets its buffer to an empty string.
    struct PairCase {
        const char* entry;
        const char* first;
        const char* second;
    } pairs[] = {{"Both", "A", "B"}, {"One", "Up", ""}, {"Spaced", "Left Arrow", "Kp4"}, {"None", "", ""}};
    for (const auto& c : pairs) {
        char a[32] = "x", b[32] = "y";
        EXPECT_EQ(INI_ReadStringPair(c.entry, a, sizeof(a), b, sizeof(b)), 0) << c.entry;
        EXPECT_STREQ(a, c.first) << c.entry;
        EXPECT_STREQ(b, c.second) << c.entry;
    }
    char a[4] = "x", b[4] = "y";
    // Cutting the first half short affects just the copy: "Left Arrow" becomes "Lef", yet the
    // second half is still found after the full quoted text.
    EXPECT_EQ(INI_ReadStringPair("Spaced", a, sizeof(a), b, sizeof(b)), 0);
    EXPECT_STREQ(a, "Lef");
    EXPECT_STREQ(b, "Kp4");
    EXPECT_EQ(INI_ReadStringPair("Missing", a, sizeof(a), b, sizeof(b)), 1);
    INI_Release(settingshandle);
}

TEST(IniPutters, StringsAreQuotedAndEscaped) {
    settingshandle = INI_Create();
    // Quotes, backslashes, line ends and tabs are written as escapes, so that a value stays on one
    // line. Other control characters such as the bell are dropped and do not come back. A null
    // text is stored like an empty one.
    struct Case {
        const char* text;
        const char* raw;
        const char* readback;
    } cases[] = {
        {"say \"hi\"\nbye", "\"say \\\"hi\\\"\\nbye\"", "say \"hi\"\nbye"},
        {"a\\b\tc\rd", "\"a\\\\b\\tc\\rd\"", "a\\b\tc\rd"},
        {"bell\a\x7F.", "\"bell.\"", "bell."},
        {"", "\"\"", ""},
        {nullptr, "\"\"", ""},
    };
    for (const auto& c : cases) {
        INI_WriteString("S", "k", c.text);
        EXPECT_STREQ(INI_RawValue(settingshandle, "S", "k"), c.raw);
        char buffer[64] = "unchanged";
        ASSERT_EQ(INI_ReadString("S", "k", buffer, sizeof(buffer)), 0);
        EXPECT_STREQ(buffer, c.readback);
    }
    INI_WriteStringPair("Fire", "Left \"Ctrl\"", nullptr);
    EXPECT_STREQ(INI_RawValue(settingshandle, "KeyDefinitions", "Fire"), "\"Left \\\"Ctrl\\\"\" \"\"");
    // The smallest value has no positive counterpart in 32 bits, so printing it by negating first
    // would go wrong.
    INI_WriteNumber("N", "min", INT32_MIN);
    EXPECT_STREQ(INI_RawValue(settingshandle, "N", "min"), "-2147483648");
    INI_WriteDouble(settingshandle, "N", "d", 0.25);
    EXPECT_STREQ(INI_RawValue(settingshandle, "N", "d"), "0.25");
    // Any value other than zero is stored as 1.
    INI_WriteBoolean("N", "b", 7);
    EXPECT_STREQ(INI_RawValue(settingshandle, "N", "b"), "1");
    INI_Release(settingshandle);
}

TEST(IniFile, WriterPrintsSectionsInOrder) {
    support::TempDir dir;
    int32_t h = INI_CreateNamed("t.cfg");
    INI_SetValue(h, "", "Top", "1");
    INI_SetValue(h, "Screen Setup", "ScreenWidth", "640");
    INI_SetValue(h, "Misc", "RunMode", "0");
    // This name differs from the earlier section in letter case alone, so the entry joins that
    // section and the first spelling is kept in the file.
    INI_SetValue(h, "screen setup", "ScreenHeight", "480");
    std::string path = dir.file("t.cfg");
    ASSERT_EQ(INI_WriteFile(h, path.c_str()), 0);
    auto bytes = support::readfile(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "Top = 1\n\n[Screen Setup]\nScreenWidth = 640\nScreenHeight = 480\n\n[Misc]\nRunMode = 0\n");
    // The folder holds just the target, so the writer has left no helper file behind.
    EXPECT_EQ(listdir(dir.path()), std::vector<std::string>{"t.cfg"});
    INI_Release(h);
}

TEST(IniFile, WriteThenReadGivesEveryValueBack) {
    // Data files are found through the search paths: the root as one finds the fixtures by full path.
    addsearchpath("/");
    support::TempDir dir;
    std::string path = dir.file("kovo3d.cfg");
    settingshandle = INI_CreateNamed("kovo3d.cfg");
    const int32_t numbers[] = {0, 1, -1, INT32_MAX, INT32_MIN, 123456};
    for (int i = 0; i < 6; i++) INI_WriteNumber("Numbers", ("N" + std::to_string(i)).c_str(), numbers[i]);
    // These hold the characters that have a meaning in the file format, as well as line ends and
    // the empty string; each has to come back unchanged.
    const char* strings[] = {"plain", "two words", "quote \" and \\ back", "lines\r\nand\ttabs", "", "; = [x]"};
    for (int i = 0; i < 6; i++) INI_WriteString("Strings", ("S" + std::to_string(i)).c_str(), strings[i]);
    INI_WriteBoolean("Flags", "On", 1);
    INI_WriteBoolean("Flags", "Off", 0);
    INI_WriteStringPair("Move_Forward", "Up", "Kpad8");
    INI_WriteStringPair("Fire", "Right Ctrl", "");
    INI_WriteDouble(settingshandle, "Flags", "Gamma", 1.5);
    ASSERT_EQ(INI_WriteFile(settingshandle, path.c_str()), 0);
    // The dump is taken before the script is released and serves below as the measure for the
    // script read back.
    std::string written = dump(settingshandle);
    INI_Release(settingshandle);

    testing::internal::CaptureStdout();
    settingshandle = INI_ReadFile(path.c_str());
    // Nothing printed means that the parser had no complaint about any line the writer produced.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_GE(settingshandle, 0);
    EXPECT_EQ(dump(settingshandle), written);
    for (int i = 0; i < 6; i++) {
        int32_t v = 77;
        // The names were stored with capitals and are asked for in lower case, as lookups ignore
        // the case.
        EXPECT_EQ(INI_ReadNumber("numbers", ("n" + std::to_string(i)).c_str(), &v), 0);
        EXPECT_EQ(v, numbers[i]);
        char buffer[64] = "unchanged";
        EXPECT_EQ(INI_ReadString("Strings", ("S" + std::to_string(i)).c_str(), buffer, sizeof(buffer)), 0);
        EXPECT_STREQ(buffer, strings[i]);
    }
    int32_t on = 5, off = 5;
    INI_ReadBoolean("Flags", "On", &on);
    INI_ReadBoolean("Flags", "Off", &off);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(off, 0);
    EXPECT_STREQ(INI_RawValue(settingshandle, "Flags", "Gamma"), "1.5");
    char a[32], b[32];
    INI_ReadStringPair("move_forward", a, sizeof(a), b, sizeof(b));
    EXPECT_STREQ(a, "Up");
    EXPECT_STREQ(b, "Kpad8");
    INI_ReadStringPair("Fire", a, sizeof(a), b, sizeof(b));
    EXPECT_STREQ(a, "Right Ctrl");
    EXPECT_STREQ(b, "");
    INI_Release(settingshandle);
}

TEST(IniFile, LastLineWithoutLineEndStillCounts) {
    // Data files are found through the search paths: the root as one finds the fixtures by full path.
    addsearchpath("/");
    support::TempDir dir;
    std::string path = dir.file("local.cfg");
    // INI_ParseBuffer drops a last line that has no line end, so INI_ReadFile has to make up for
    // it or the height would be lost.
    ASSERT_TRUE(support::writefile(path, "[Screen Setup]\r\nScreenWidth = 800\r\nScreenHeight = 600"));
    settingshandle = INI_ReadFile(path.c_str());
    ASSERT_GE(settingshandle, 0);
    int32_t v = 0;
    EXPECT_EQ(INI_ReadNumber("Screen Setup", "ScreenHeight", &v), 0);
    EXPECT_EQ(v, 600);
    INI_Release(settingshandle);
}

TEST(IniFile, LineBreaksInRawValuesCannotAddLines) {
    // Data files are found through the search paths: the root as one finds the fixtures by full path.
    addsearchpath("/");
    support::TempDir dir;
    std::string path = dir.file("t.cfg");
    int32_t h = INI_Create();
    // INI_SetValue takes the raw text without quoting it. Written as it is, this value would
    // become three lines and set ScreenWidth in another section; the line breaks are left out on
    // writing, so it stays one value of map.
    INI_SetValue(h, "MapTimes", "map", "5\n[Screen Setup]\nScreenWidth = 1");
    ASSERT_EQ(INI_WriteFile(h, path.c_str()), 0);
    INI_Release(h);
    testing::internal::CaptureStdout();
    h = INI_ReadFile(path.c_str());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(dump(h), "[MapTimes]map=5[Screen Setup]ScreenWidth = 1;");
    INI_Release(h);
}

TEST(IniFile, FailedWriteLeavesTheOldFileIntact) {
    support::TempDir dir;
    std::string path = dir.file("kovo3d.cfg");
    const std::string old = "[Setup]\nForceSetup = 1\n";
    ASSERT_TRUE(support::writefile(path, old));
    int32_t h = INI_Create();
    // Each line takes at least 20 bytes, so the script comes to more than 4000 bytes, far over the
    // limit of 256 set below.
    for (int i = 0; i < 200; i++) INI_SetValue(h, "Controls", ("Key" + std::to_string(i)).c_str(), "a long value");

    // The file system refuses the bytes part way through.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // Just the soft limit is lowered. The hard limit stays, so the process can raise the soft one
    // again afterwards.
    small.rlim_cur = 256;
    // By default this signal ends the process when the limit is passed. Ignoring it makes the
    // write itself fail, which is the case to be tested.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStdout();
    int rc = INI_WriteFile(h, path.c_str());
    std::string messages = testing::internal::GetCapturedStdout();
    // The limit holds for each file this process writes, so it is lifted before the checks, which
    // may print to a file themselves.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(rc, -1);
    EXPECT_NE(messages.find("Could not write " + path), std::string::npos);
    auto bytes = support::readfile(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), old);
    // The unfinished new file must be gone as well; only the old one is left.
    EXPECT_EQ(listdir(dir.path()), std::vector<std::string>{"kovo3d.cfg"});

    // A path whose folder is a file cannot be created.
    testing::internal::CaptureStdout();
    EXPECT_EQ(INI_WriteFile(h, (path + "/inner.cfg").c_str()), -1);
    testing::internal::GetCapturedStdout();
    bytes = support::readfile(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), old);

    // No path, an empty slot: nothing is written.
    EXPECT_EQ(INI_WriteFile(h, nullptr), -1);
    EXPECT_EQ(INI_WriteFile(h + 1, path.c_str()), -1);
    EXPECT_EQ(listdir(dir.path()), std::vector<std::string>{"kovo3d.cfg"});
    INI_Release(h);
}

TEST(IniFile, AWriteRemovesTheLeftoverOfAnInterruptedOne) {
    // A write killed part way leaves its new file beside the target; the
    // next write takes the same name, so leftovers never pile up.
    support::TempDir dir;
    std::string path = dir.file("kovo3d.cfg");
    // This is the name the writer uses for its unfinished file, the target with ".new" added. If
    // that name changes, this test no longer covers a real leftover.
    ASSERT_TRUE(support::writefile(path + ".new", std::string("[Setup]\nForce")));
    int32_t h = INI_Create();
    INI_SetValue(h, "Setup", "ForceSetup", "1");
    for (int i = 0; i < 3; i++) ASSERT_EQ(INI_WriteFile(h, path.c_str()), 0);
    EXPECT_EQ(listdir(dir.path()), std::vector<std::string>{"kovo3d.cfg"});
    INI_Release(h);
}

TEST(IniFileDeathTest, MissingFileIsFatal) {
    // The call ends the process, so gtest runs it in a child and compares the message with what
    // was printed to standard error. The DeathTest ending of the suite name makes gtest run it
    // before the other suites.
    EXPECT_EXIT(INI_ReadFile("/nonexistent/kovo3d.cfg"), testing::ExitedWithCode(1), "Error opening");
}

}  // namespace
