/*
 * Feeds short scripts to compilegamescripts and checks the code words, reference marks, labels,
 * text tables and messages it leaves behind. The fixture writes a script as game.con in a
 * temporary current directory and replaces the compiler's print, ask and exit hooks with recorders
 * that fill one Record, which the tests then search. The results are global, so a test that
 * compiles several scripts resets the compiler in between and installs the recorders again. A
 * derived fixture adds a main group file with default scripts, to test what happens after warnings
 * and errors.
 */
#include "game/scriptcompiler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "game/scriptwords.h"
#include "platform/groupfile.h"
#include "tests/support/groupwriter.h"
#include "tests/support/support.h"

namespace {

using support::GroupEntry;

// What the compiler said, asked and how it tried to end the game.
struct Record {
    // One entry for each call of the print hook, line end included. The tests look for whole
    // entries, so text that the compiler prints in two calls cannot be found as one.
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    // The recorder returns where a real exit would not, so the compiler runs on after asking to
    // end the game. The tests therefore check that there is exactly one entry.
    std::vector<std::string> exits;
    // What the ask hook returns: 0 is no, and the tests use 1 for yes.
    int answer = 0;
};
// The hooks are plain functions with no place for a context, so they reach the running test's log
// through this pointer. It must be set before a script is compiled.
Record* record = nullptr;

void recordprint(const char* text) { record->messages.push_back(text); }
// Title and question are joined as "title: question", so one comparison covers both.
int recordask(const char* question, const char* title) {
    record->questions.push_back(std::string(title) + ": " + question);
    return record->answer;
}
void recordexit(const char* message) { record->exits.push_back(message); }

std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Each test compiles in a fresh current directory with a fresh file system and compiler.
class ScriptCompiler : public ::testing::Test {
protected:
    // The recorders go in after the reset, and a test that resets midway installs them again. The
    // current directory is remembered before it is changed, because the compiler opens game.con by
    // its bare name.
    void SetUp() override {
        resetfilesystem();
        resetscriptcompiler();
        ASSERT_TRUE(getcwd(saved, sizeof(saved)));
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        record = &log;
        scriptcompilerservices = {recordprint, recordask, recordexit};
    }
    // The compiler and the file system are reset while the log can still be reached. The directory
    // is left here, before the member dir is destroyed.
    void TearDown() override {
        resetscriptcompiler();
        resetfilesystem();
        record = nullptr;
        EXPECT_EQ(chdir(saved), 0);
    }
    void write(const std::string& name, const std::string& text) { ASSERT_TRUE(support::writefile(dir.file(name), text)); }
    // Replaces game.con and compiles it. What an earlier call left in the compiler stays unless
    // the test resets it first.
    void compile(const std::string& text) {
        write("game.con", text);
        compilegamescripts();
    }
    // Compares whole messages. A part of one does not match, so the expected text needs its "\n".
    bool said(const std::string& message) const {
        for (const std::string& m : log.messages)
            if (m == message) return true;
        return false;
    }
    std::string everything() const {
        std::string all;
        for (const std::string& m : log.messages) all += m;
        return all;
    }
    // Gives a label's value by name. An unknown name fails the test but lets it go on with 0,
    // because an index of -1 would read in front of the table.
    int32_t label(const char* name) const {
        int32_t i = findscriptlabel(name);
        EXPECT_GE(i, 0) << name;
        return i >= 0 ? scriptlabelvalues[i] : 0;
    }
    // Word 0 of the code refers to the first word after the compiled ones. For an empty script
    // that is word 1.
    int32_t endword() const { return scriptreferenceindex(scriptcode[0]); }
    // Index of the first of the four header words of an actor, so its own code starts at
    // header(tile) + 4.
    int32_t header(int32_t tile) const { return scriptreferenceindex(actorscripts[tile]); }

    support::TempDir dir;
    char saved[4096];
    Record log;
};

// A compiled word as a test expects it: a number, a label's value, or a reference to a
// word of the case's own code (counted from its first word).
struct W {
    // number must match exactly and be unmarked. The other two kinds must be marked as references:
    // labelvalue is looked up by name, and local is turned into a word index once the actor's
    // place in the code is known.
    enum { number, labelvalue, local } kind;
    int32_t value;
    const char* name;
};
W num(int32_t v) { return {W::number, v, nullptr}; }
W lab(const char* name) { return {W::labelvalue, 0, name}; }
// Here k counts from the first word of the case's code: if that code starts at word 17, at(4)
// means word 21.
W at(int32_t k) { return {W::local, k, nullptr}; }

// Goes in front of each case. It fills words 1 to 12: five for the action, two for the move, three
// for the ai and two for the state; the define takes none. The actor's header is then at 13 to 16
// and the case's code starts at 17.
constexpr const char* kLabels =
    "define TEN 10\n"
    "action STAND 1 2\n"
    "move WALK 100 5\n"
    "ai IDLE STAND WALK 1\n"
    "state helper nullop ends\n";

// Compares each case word by word, value and mark. In "ifcansee killit else fall" the condition's
// target is word 3, the else word itself, and the target stored with else is word 6, just after
// its branch. Loose flags are joined into one word, as in ifp 1 4 16, which gives 21, and palfrom
// is filled up to four operands with zeros.
TEST_F(ScriptCompiler, EachWordCompilesToItsLayoutAndMarksItsReferences) {
    struct Case {
        const char* code;
        std::vector<W> words;
    } cases[] = {
        {"killit", {num(22)}},
        {"strength TEN", {num(11), num(10)}},
        {"addammo 3 -20", {num(2), num(3), num(-20)}},
        {"hitradius 1 2 3 4 5", {num(50), num(1), num(2), num(3), num(4), num(5)}},
        {"palfrom 10 20", {num(14), num(10), num(20), num(0), num(0)}},
        {"palfrom", {num(14), num(0), num(0), num(0), num(0)}},
        {"action STAND", {num(7), lab("STAND")}},
        {"ai IDLE", {num(24), lab("IDLE")}},
        {"move WALK", {num(32), lab("WALK"), num(0)}},
        {"move WALK 2 8 1", {num(32), lab("WALK"), num(11)}},
        {"state helper", {num(17), lab("helper")}},
        {"state TEN", {num(106)}},
        {"ifrnd 5 killit", {num(3), num(5), at(4), num(22)}},
        {"ifp 1 4 16 killit", {num(51), num(21), at(4), num(22)}},
        {"ifpinventory 3 100 killit", {num(75), num(3), num(100), at(5), num(22)}},
        {"ifaction STAND killit", {num(34), lab("STAND"), at(4), num(22)}},
        {"ifspawnedby 1405 killit", {num(59), num(1405), at(4), num(22)}},
        {"ifcansee killit else fall", {num(5), at(3), num(22), num(10), at(6), num(16)}},
        {"ifrnd 1 // a note\n /* and another */ killit", {num(3), num(1), at(4), num(22)}},
        {"{ killit fall }", {num(29), num(22), num(16), num(30)}},
        {"ifdead { killit } else { fall }",
         {num(26), at(5), num(29), num(22), num(30), num(10), at(10), num(29), num(16), num(30)}},
        {"ifcansee ifrnd 9 killit", {num(5), at(6), num(3), num(9), at(6), num(22)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Without the reset the second case would define the labels of kLabels again, and each of
        // them would count as a warning.
        resetscriptcompiler();
        scriptcompilerservices = {recordprint, recordask, recordexit};
        compile(std::string(kLabels) + "actor 100\n" + c.code + "\nenda\n");
        EXPECT_EQ(scripterrorcount, 0);
        EXPECT_EQ(scriptwarningcount, 0);
        int32_t first = header(100) + 4;
        int32_t n = int32_t(c.words.size());
        for (int32_t i = 0; i < n; i++) {
            const W& w = c.words[i];
            // Only now can a local target be worked out, since first depends on how many words the
            // labels took.
            int32_t want = w.kind == W::number ? w.value : w.kind == W::local ? scriptreference(first + w.value) : label(w.name);
            EXPECT_EQ(scriptcode[first + i], want) << "word " << i;
            // The mark must agree with the kind in both directions: a number marked as a reference
            // is as wrong as a reference left unmarked.
            EXPECT_EQ(isscriptreference(first + i), w.kind == W::number ? 0 : 1) << "word " << i;
        }
        // Word 4 is what enda compiles to. Finding it right after the expected words shows that
        // the case produced no extra ones.
        EXPECT_EQ(scriptcode[first + n], 4);
        EXPECT_EQ(endword(), first + n + 1);
    }
}

TEST_F(ScriptCompiler, RecordsAndHeadersArePaddedAndReferenceTheirLabels) {
    compile(
        "define FLAGS 8\n"
        "action A1 0 3\n"      // words 1..5
        "action A2\n"          // 6..10
        "move M1 200\n"        // 11..12
        "ai I1 A1\n"           // 13..15
        "ai I2 A2 M1 1 2 4\n"  // 16..18
        "actor 1 enda\n"       // header 19..22, enda 23
        "actor 2 30 A1 M1 1 FLAGS enda\n"  // header 24..27, 28
        "useractor 3 4 50 0 FLAGS enda\n");  // header 29..32, 33
    EXPECT_EQ(scripterrorcount + scriptwarningcount, 0);
    // Words 1 to 12 in order. "A1 0 3" becomes 0 3 0 0 0, A2 five zeros, and "M1 200" becomes 200
    // 0: missing values are filled with zeros up to the record's length.
    const std::vector<int32_t> records = {0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 200, 0};
    for (int32_t i = 0; i < 12; i++) EXPECT_EQ(scriptcode[1 + i], records[i]) << i;
    EXPECT_EQ(label("A1"), scriptreference(1));
    EXPECT_EQ(label("A2"), scriptreference(6));
    EXPECT_EQ(label("M1"), scriptreference(11));
    EXPECT_EQ(label("I1"), scriptreference(13));
    // An ai with only an action still takes three words.
    EXPECT_EQ(scriptcode[13], scriptreference(1));
    EXPECT_EQ(scriptcode[14], 0);
    EXPECT_EQ(scriptcode[15], 0);
    EXPECT_EQ(scriptcode[16], scriptreference(6));
    EXPECT_EQ(scriptcode[17], scriptreference(11));
    // The loose numbers 1, 2 and 4 end up in a single flags word, 1 + 2 + 4 = 7.
    EXPECT_EQ(scriptcode[18], 7);

    EXPECT_EQ(actorscripts[1], scriptreference(19));
    // An actor given only its tile still takes all four header words, so its code starts at a
    // fixed distance from the header.
    for (int32_t i = 19; i < 23; i++) EXPECT_EQ(scriptcode[i], 0);
    EXPECT_EQ(scriptcode[23], 4);
    EXPECT_EQ(actorscripts[2], scriptreference(24));
    EXPECT_EQ(scriptcode[24], 30);
    EXPECT_EQ(scriptcode[25], scriptreference(1));
    EXPECT_EQ(scriptcode[26], scriptreference(11));
    // The flags 1 and FLAGS, which is 8, are joined to 9.
    EXPECT_EQ(scriptcode[27], 9);
    // A define label as the header's move is a number, not a reference.
    EXPECT_EQ(actorscripts[4], scriptreference(29));
    // The kind is the first number after useractor. A plain actor, checked next, has kind 0.
    EXPECT_EQ(actorkinds[4], 3);
    EXPECT_EQ(actorkinds[2], 0);
    EXPECT_EQ(scriptcode[29], 50);
    EXPECT_EQ(scriptcode[31], 8);
    // The last enda is at word 33, so the end is word 34.
    EXPECT_EQ(endword(), 34);

    // Looks through the whole code table, so a stray mark anywhere is found. Word 0 is the end
    // reference, 13, 16 and 17 are filled places in the ai records, and 25 and 26 are the action
    // and move of actor 2. Word 14 is zero filling and word 31 holds a define's value, so neither
    // is marked.
    std::vector<int32_t> marked;
    for (int32_t i = 0; i < SCRIPTCODESIZE; i++)
        if (isscriptreference(i)) marked.push_back(i);
    EXPECT_EQ(marked, (std::vector<int32_t>{0, 13, 16, 17, 25, 26}));
}

TEST_F(ScriptCompiler, EmptyTextEndsAtWordOne) {
    // With nothing compiled the only word in use is word 0, which the printed size leaves out: 0
    // bytes.
    compile("");
    EXPECT_EQ(scriptcode[0], scriptreference(1));
    EXPECT_TRUE(isscriptreference(0));
    EXPECT_TRUE(said("Compiling: game.con (0 bytes)\n"));
    EXPECT_TRUE(said("Code Size: 0 bytes (0 labels).\n"));
    EXPECT_TRUE(log.exits.empty());
}

// One line of a script that uses every word, with the words it compiles to.
struct Line {
    const char* text;
    // Words the text compiles to, counting branch targets and operands filled in with zeros.
    // "palfrom 20 1" is 5, not 3.
    int32_t words;
};

TEST_F(ScriptCompiler, ScriptWithEveryWordCompilesCleanly) {
    // Everything the actor's code uses by name is defined here, since a label must come before its
    // use. Level names, sounds, music and quotes go into tables of their own and add no code
    // words.
    const std::string prefix =
        "// every word of the language\n"
        "/* a block\n   comment */\n"
        "define TEN 10\n"
        "action STAND 1 2 3 4 5\n"
        "move WALK 100 5\n"
        "ai IDLE STAND WALK 1 2\n"
        "state helper\n nullop\nends\n"
        "definelevelname 0 0 e1l1.map 01:30 00:45 First Level\n"
        "music 1 e1l1.mid\n"
        "include extra.con\n"
        "definesound 0 blip.voc 0 0 1 0 0\n"
        "gamestartup 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26\n"
        "betaname TEST\n"
        "definequote 0 Hello\n"
        "definevolumename 0 Episode\n"
        "defineskillname 0 Easy\n"
        "useractor 1 200 10 enda\n"
        "actor 100 50 STAND WALK 4\n";
    const Line body[] = {
        {"addammo 1 10", 3}, {"ifrnd 1 killit", 4}, {"ifcansee break", 3}, {"ifhitweapon nullop", 3},
        {"action STAND", 2}, {"ifpdistl 100 fall", 4}, {"ifpdistg 100 fall else fall", 7},
        {"strength TEN", 2}, {"shoot 2", 2}, {"palfrom 20 1", 5}, {"sound 1", 2}, {"state helper", 2},
        {"ifai IDLE killit", 4}, {"addweapon 1 5", 3}, {"ai IDLE", 2}, {"addphealth 10", 2},
        {"ifdead killit", 3}, {"ifsquished killit", 3}, {"sizeto 32 32", 3}, {"{ resetcount }", 3},
        {"spawn 3", 2}, {"move WALK 1 2", 3}, {"ifwasweapon 5 killit", 4}, {"ifaction STAND killit", 4},
        {"ifactioncount 2 resetactioncount", 4}, {"debris 10 4", 3}, {"pstomp", 1}, {"cstat 257", 2},
        {"ifmove WALK killit", 4}, {"resetplayer", 1}, {"ifonwater killit", 3}, {"ifinwater killit", 3},
        {"ifcanshoottarget killit", 3}, {"ifcount 10 killit", 4}, {"addinventory 2 100", 3},
        {"ifactornotstayput killit", 3}, {"hitradius 1024 1 2 3 4", 6}, {"ifp 1 4 16 killit", 4},
        {"count 3", 2}, {"ifactor 100 killit", 4}, {"ifstrength 5 killit", 4}, {"guts 20 5", 3},
        {"ifspawnedby 1405 killit", 4}, {"wackplayer", 1}, {"ifgapzl 10 killit", 4},
        {"ifhitspace killit", 3}, {"ifoutside killit", 3}, {"ifmultiplayer killit", 3}, {"operate", 1},
        {"ifinspace killit", 3}, {"debug 7", 2}, {"endofgame 52", 2}, {"ifbulletnear killit", 3},
        {"ifrespawn killit", 3}, {"iffloordistl 8 killit", 4}, {"ifceilingdistl 8 killit", 4},
        {"spritepal 1", 2}, {"ifpinventory 2 0 killit", 5}, {"cactor 101", 2}, {"ifphealthl 50 killit", 4},
        {"quote 0", 2}, {"ifinouterspace killit", 3}, {"ifnotmoving killit", 3}, {"respawnhitag", 1},
        {"tip", 1}, {"ifspritepal 1 killit", 4}, {"money 3", 2}, {"soundonce 1", 2}, {"addkills 1", 2},
        {"stopsound 1", 2}, {"ifawayfromwall killit", 3}, {"ifcanseetarget killit", 3},
        {"globalsound 1", 2}, {"lotsofglass 5", 2}, {"ifgotweaponce 0 killit", 4}, {"getlastpal", 1},
        {"pkick", 1}, {"mikesnd", 1}, {"sizeat 40 40", 3}, {"addstrength 1", 2}, {"cstator 1", 2},
        {"mail 2", 2}, {"paper 2", 2}, {"tossweapon", 1}, {"sleeptime 300", 2}, {"ifnosounds killit", 3},
        {"clipdist 64", 2}, {"ifangdiffl 128 killit", 4},
    };
    std::string text = prefix;
    int32_t words = 0;
    for (const Line& l : body) {
        text += std::string(l.text) + "\n";
        words += l.words;
    }
    text += "enda\n";
    // The test itself must use every keyword as a token.
    for (const scriptword& w : scriptwords) {
        // Looks for the keyword as a whole token. "sound" also occurs inside "globalsound" and
        // "soundonce", and those must not count, so a match with a token character on either side
        // is passed over and the search goes on one character further.
        bool found = false;
        for (size_t p = text.find(w.name); p != std::string::npos && !found; p = text.find(w.name, p + 1)) {
            size_t e = p + std::strlen(w.name);
            // The check for p == 0 keeps text[p - 1] inside the string, and the cast keeps a
            // negative char from reaching the function.
            bool before = p == 0 || !isscripttokenchar(static_cast<unsigned char>(text[p - 1]));
            bool after = e >= text.size() || !isscripttokenchar(static_cast<unsigned char>(text[e]));
            found = before && after;
        }
        EXPECT_TRUE(found) << w.name;
    }
    // The include is opened while game.con is being compiled, so this file has to exist first.
    write("extra.con", "define EXTRA 1\n");
    compile(text);
    EXPECT_EQ(scripterrorcount, 0) << everything();
    EXPECT_EQ(scriptwarningcount, 0) << everything();
    // Records (10 words), the state (2) and the user actor (5) come before the actor.
    EXPECT_EQ(header(100), 18);
    // The actor starts at word 18; four header words, its code and one word for enda follow. A
    // wrong count in a single line above is enough to fail this.
    EXPECT_EQ(endword(), 18 + 4 + words + 1);
    EXPECT_TRUE(said("Including: extra.con (15 bytes)\n"));
    EXPECT_TRUE(said("Looks like Standard CON files.\n"));
    EXPECT_EQ(label("EXTRA"), 1);
    // Every marked word names a word inside the compiled code.
    for (int32_t i = 0; i < endword(); i++) {
        if (!isscriptreference(i)) continue;
        int32_t to = scriptreferenceindex(scriptcode[i]);
        // No reference may name word 0. The end word itself is allowed, because word 0 refers to
        // it.
        EXPECT_GE(to, 1) << i;
        EXPECT_LE(to, endword()) << i;
    }
}

TEST_F(ScriptCompiler, LabelsMustBeDefinedBeforeTheirUse) {
    compile(
        "actor 1\n"
        "  strength LATER\n"
        "  state laterstate\n"
        "enda\n"
        "define LATER 5\n"
        "state laterstate ends\n"
        "actor 2 strength LATER state laterstate enda\n");
    EXPECT_TRUE(said("  * ERROR!(L2 game.con) Parameter 'LATER' is undefined.\n"));
    EXPECT_TRUE(said("  * ERROR!(L3 game.con) State 'laterstate' not found.\n"));
    // Only the first actor causes errors. The second uses the same names after their definitions
    // and compiles without one.
    EXPECT_EQ(scripterrorcount, 2);
    int32_t second = header(2) + 4;
    EXPECT_EQ(scriptcode[second + 1], 5);
    EXPECT_EQ(scriptcode[second + 3], label("laterstate"));
    // A failed operand still holds its word, so the layout keeps its shape.
    int32_t first = header(1) + 4;
    EXPECT_EQ(scriptcode[first], 11);
    EXPECT_EQ(scriptcode[first + 2], 17);
    EXPECT_EQ(scriptcode[first + 3], 0);
    // The place kept for the missing state holds 0 and is unmarked, so it cannot be taken for a
    // reference to a real word.
    EXPECT_FALSE(isscriptreference(first + 3));
}

TEST_F(ScriptCompiler, IncludesNestAndReportTheirOwnNamesAndLines) {
    const std::string defs = "define A 1\n\ninclude more.con\nbadword\n";
    const std::string more = "define B 2\n}\ndefine NOTREACHED 3\n";
    write("defs.con", defs);
    write("more.con", more);
    compile("include defs.con\nactor 1 strength A strength B enda\ninclude none.con\n");
    EXPECT_TRUE(said("Including: defs.con (" + std::to_string(defs.size()) + " bytes)\n"));
    EXPECT_TRUE(said("Including: more.con (" + std::to_string(more.size()) + " bytes)\n"));
    // A top-level "}" ends the included file; the including file goes on.
    EXPECT_TRUE(said("  * ERROR!(L2 more.con) Found more '}' than '{'.\n"));
    EXPECT_TRUE(said("  * ERROR!(L4 defs.con) Expecting key word, but found 'badword'.\n"));
    EXPECT_TRUE(said("  * ERROR!(L3 game.con) Could not find 'none.con'.\n"));
    EXPECT_EQ(findscriptlabel("NOTREACHED"), -1);
    // header + 4 is the first strength word and + 5 its operand, A's value; + 7 is the operand of
    // the second strength, B's value from the nested file.
    EXPECT_EQ(scriptcode[header(1) + 5], 1);
    EXPECT_EQ(scriptcode[header(1) + 7], 2);
    EXPECT_EQ(scripterrorcount, 3);
}

// The first actor's else belongs to its ifrnd and is accepted. In the second the condition of the
// actor before must not be carried over, so the else is an error.
TEST_F(ScriptCompiler, ElseAfterTheActorsFirstConditionButNotRightAfterActor) {
    compile("actor 1 ifrnd 1 killit else fall enda\nactor 2 else fall enda\n");
    EXPECT_EQ(scripterrorcount, 1);
    EXPECT_TRUE(said("  * ERROR!(L2 game.con) Found 'else' with no 'if'.\n"));
    // The stray else leaves no word: fall follows the header.
    EXPECT_EQ(scriptcode[header(2) + 4], 16);
}

TEST_F(ScriptCompiler, MessagesNameFileAndLineAndAreCounted) {
    struct Case {
        const char* script;
        // The one message looked for. The counts cover the whole script, so "define fall 3"
        // expects 2 errors though only one is named here. The message about neutering a state is
        // printed but counted as neither error nor warning.
        const char* message;
        int errors, warnings;
    } cases[] = {
        {"\n{foo", "  * ERROR!(L2 game.con) Expecting a SPACE or CR between '{' and 'foo'.\n", 1, 0},
        {"}foo", "  * ERROR!(L1 game.con) Expecting a SPACE or CR between '}' and 'foo'.\n", 1, 0},
        {"//foo", "  * ERROR!(L1 game.con) Expecting a SPACE between '//' and 'foo'.\n", 1, 0},
        {"/*foo", "  * ERROR!(L1 game.con) Expecting a SPACE between '/*' and 'foo'.\n", 1, 0},
        {"*/x", "  * ERROR!(L1 game.con) Expecting a SPACE between '*/' and 'x'.\n", 1, 0},
        {"blah", "  * ERROR!(L1 game.con) Expecting key word, but found 'blah'.\n", 1, 0},
        {"define fall 3", "  * ERROR!(L1 game.con) Symbol 'fall' is a key word.\n", 2, 0},
        {"actor 1 strength killit enda", "  * ERROR!(L1 game.con) Symbol 'killit' is a key word.\n", 1, 0},
        {"define A 1\ndefine A 2", "  * WARNING.(L2 game.con) Duplicate definition 'A' ignored.\n", 0, 1},
        {"action A\naction A 1", "  * WARNING.(L2 game.con) Duplicate action 'A' ignored.\n", 0, 1},
        {"ai A\nai A", "  * WARNING.(L2 game.con) Duplicate ai 'A' ignored.\n", 0, 1},
        {"define A 1\nmove A", "  * WARNING.(L2 game.con) Duplicate move 'A' ignored.\n", 0, 1},
        {"define D 1\nactor 1 action D enda",
         "  * WARNING!(L2 game.con) Expected a 'action' label but found a 'define' label instead.\n", 0, 1},
        {"move M\nactor 1 0 0 M enda\nactor 2 0 0 M enda", "Code Size: 48 bytes (1 labels).\n", 0, 0},
        {"action A\nactor 1 0 0 A enda",
         "  * WARNING!(L2 game.con) Expected a 'define or move' label but found a 'action' label instead.\n", 0, 1},
        {"define D 1\nactor 1 state D enda",
         "  * WARNING!(L2 game.con) Expected a state label, found a define instead. Neutering.\n", 0, 0},
        {"state s\nactor 1 enda\nends", "  * ERROR!(L2 game.con) Found 'actor' within 'state'.\n", 1, 0},
        {"state s\nuseractor 0 1 enda\nends", "  * ERROR!(L2 game.con) Found 'useritem' within 'state'.\n", 1, 0},
        {"actor 1\nactor 2 enda", "  * ERROR!(L2 game.con) Found 'actor' within 'actor'.\n", 1, 0},
        {"actor 1\nuseractor 0 2 enda", "  * ERROR!(L2 game.con) Found 'useritem' within 'actor'.\n", 1, 0},
        {"\nenda", "  * ERROR!(L2 game.con) Found 'enda' without defining 'actor'.\n", 1, 0},
        {"actor 1 {\nenda", "  * ERROR!(L2 game.con) Found more '{' than '}' before 'enda'.\n", 1, 0},
        {"ends", "  * ERROR!(L1 game.con) Found 'ends' with no 'state'.\n", 1, 0},
        {"state s {\nends", "  * ERROR!(L2 game.con) Found more '{' than '}' before 'ends'.\n", 1, 0},
        {"state s ifrnd 1 }\nends", "  * ERROR!(L2 game.con) Found more '}' than '{' before 'ends'.\n", 2, 0},
        {"actor 1 }\nenda", "  * ERROR!(L1 game.con) Found more '}' than '{'.\n", 1, 0},
        {"\n\n/* open\n\n", "  * ERROR!(L3 game.con) Found '/*' with no '*/'.\n", 1, 0},
        {"definequote 192 x", "  * ERROR!(L1 game.con) Quote amount exceeds limit of 192 characters.\n", 1, 0},
        {"definequote -1 x", "  * ERROR!(L1 game.con) Quote amount exceeds limit of 192 characters.\n", 1, 0},
        {"definequote 1 0123456789012345678901234567890123456789012345678901234567890123",
         "  * ERROR!(L1 game.con) Quote exceeds character size limit of 64.\n", 1, 0},
        {"definevolumename 4 x", "  * ERROR!(L1 game.con) Volume number exceeds maximum volume count.\n", 1, 0},
        {"definevolumename 0 01234567890123456789012345678901",
         "  * ERROR!(L1 game.con) Volume name exceeds character size limit of 32.\n", 1, 0},
        {"defineskillname 5 x", "  * ERROR!(L1 game.con) Skill number exceeds maximum skill count.\n", 1, 0},
        {"defineskillname -2 x", "  * ERROR!(L1 game.con) Skill number exceeds maximum skill count.\n", 1, 0},
        {"defineskillname 0 01234567890123456789012345678901",
         "  * ERROR!(L1 game.con) Skill name exceeds character size limit of 32.\n", 1, 0},
        {"definesound 450 a.voc 0 0 0 0 0", "  * ERROR!(L1 game.con) Exceeded sound limit of 450.\n", 1, 0},
        {"definesound 1 abcdefghijklmno.voc 0 0 0 0 0", "abcdefghijklm\n", 1, 0},
        {"definesound 1 abcdefghijklmno.voc 0 0 0 0 0",
         "  * ERROR!(L1 game.con) Sound filename exceeded limit of 13 characters.\n", 1, 0},
        {"definelevelname 4 0 a.map 01:00 01:00 X",
         "  * WARNING!(L1 game.con) Volume number exceeds maximum volume count.\n", 0, 1},
        {"definelevelname 0 11 a.map 01:00 01:00 X",
         "  * WARNING!(L1 game.con) Level number exceeds maximum levels-per-episode count.\n", 0, 1},
        {"definelevelname 0 -1 a.map 01:00 01:00 X",
         "  * WARNING!(L1 game.con) Level number exceeds maximum levels-per-episode count.\n", 0, 1},
        {"definelevelname 0 0 a.map 01:00 01:00 01234567890123456789012345678901",
         "  * ERROR!(L1 game.con) Level name exceeds character size limit of 32.\n", 1, 0},
        {"include nosuch.con", "  * ERROR!(L1 game.con) Could not find 'nosuch.con'.\n", 1, 0},
        // Checks of counts, names and limits.
        {"actor 9500 enda", "  * ERROR!(L1 game.con) Actor tile 9500 is outside 0..9499.\n", 1, 0},
        {"useractor 1 -1 enda", "  * ERROR!(L1 game.con) Actor tile -1 is outside 0..9499.\n", 1, 0},
        {"music 5 a.mid", "  * ERROR!(L1 game.con) Volume number exceeds maximum volume count.\n", 1, 0},
        {"music 1 abcdefghijklm.mid", "  * ERROR!(L1 game.con) Music file name exceeds character size limit of 12.\n",
         1, 0},
        {"music 0 ../up.mid", "  * ERROR!(L1 game.con) File name '../up.mid' leaves the game's folders.\n", 1, 0},
        {"include ../up.con", "  * ERROR!(L1 game.con) File name '../up.con' leaves the game's folders.\n", 1, 0},
        {"include /etc/passwd", "  * ERROR!(L1 game.con) File name '/etc/passwd' leaves the game's folders.\n", 1, 0},
        {"definesound 2 ..\\x.voc 0 0 0 0 0",
         "  * ERROR!(L1 game.con) File name '..\\x.voc' leaves the game's folders.\n", 1, 0},
        {"definelevelname 0 0 /maps/a.map 01:00 01:00 X",
         "  * ERROR!(L1 game.con) File name '/maps/a.map' leaves the game's folders.\n", 1, 0},
        // Constant operands the game would not accept.
        {"actor 1 quote 192 enda", "  * WARNING!(L1 game.con) Value 192 of 'quote' is outside 0..191.\n", 0, 1},
        {"actor 1 sound 450 enda", "  * WARNING!(L1 game.con) Value 450 of 'sound' is outside 0..449.\n", 0, 1},
        {"actor 1 globalsound -1 enda", "  * WARNING!(L1 game.con) Value -1 of 'globalsound' is outside 0..449.\n", 0, 1},
        {"actor 1 spawn 9500 enda", "  * WARNING!(L1 game.con) Value 9500 of 'spawn' is outside 0..9499.\n", 0, 1},
        {"actor 1 shoot -1 enda", "  * WARNING!(L1 game.con) Value -1 of 'shoot' is outside 0..9499.\n", 0, 1},
        {"actor 1 debris 9498 2 enda", "  * WARNING!(L1 game.con) Value 9498 of 'debris' is outside 0..9497.\n", 0, 1},
        {"define W 12\nactor 1 addweapon W 1 enda",
         "  * WARNING!(L2 game.con) Value 12 of 'addweapon' is outside 0..11.\n", 0, 1},
        {"actor 1 addammo 12 1 enda", "  * WARNING!(L1 game.con) Value 12 of 'addammo' is outside 0..11.\n", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        resetscriptcompiler();
        scriptcompilerservices = {recordprint, recordask, recordexit};
        // An emptied log keeps a message from an earlier row from passing for this one.
        log = Record();
        // The added line end matters, since a single character at the very end of a text is not
        // compiled, as a later test shows.
        compile(std::string(c.script) + "\n");
        EXPECT_TRUE(said(c.message)) << everything();
        EXPECT_EQ(scripterrorcount, c.errors) << everything();
        EXPECT_EQ(scriptwarningcount, c.warnings) << everything();
        // The summary line is looked for only where something was counted.
        if (c.errors || c.warnings) {
            char summary[64];
            std::snprintf(summary, sizeof(summary), "Found %d warning(s), %d error(s).\n", c.warnings, c.errors);
            EXPECT_TRUE(said(summary));
        }
    }
}

// Twelve errors still let the define after them be compiled. The thirteenth stops the compiler, so
// LATE stays unknown and the closing message is printed.
TEST_F(ScriptCompiler, ThirteenthErrorStopsCompiling) {
    for (int errors : {12, 13}) {
        SCOPED_TRACE(errors);
        resetscriptcompiler();
        scriptcompilerservices = {recordprint, recordask, recordexit};
        log = Record();
        std::string text;
        for (int i = 0; i < errors; i++) text += "oops\n";
        compile(text + "define LATE 1\n");
        EXPECT_EQ(scripterrorcount, errors);
        EXPECT_EQ(findscriptlabel("LATE") >= 0, errors == 12);
        EXPECT_EQ(said("  * ERROR! Too many warnings or errors.\n"), errors == 13);
    }
}

// A compiled "}" would be an error here, as none is open. The count of 0 shows it was passed over;
// four header words and enda fill words 1 to 5, so the end is word 6.
TEST_F(ScriptCompiler, LastSingleCharacterOfTheTextIsNotCompiled) {
    // The "}" directly after the comment is the text's last character.
    compile("actor 1 enda /* end */}");
    EXPECT_EQ(scripterrorcount, 0);
    EXPECT_EQ(endword(), 6);
}

TEST_F(ScriptCompiler, TextDefinitionsFillTheirTables) {
    // 31 and 63 characters are the longest names that still leave room for the final zero in slots
    // of 32 and 64.
    const std::string level31(31, 'n');
    const std::string quote63(63, 'q');
    const std::string seventy = "0123456789012345678901234567890123456789012345678901234567890123456789";
    compile(
        "definelevelname 1 2 maps/e2l3.map 02:05 10:30 " + level31 + "\n"
        "definelevelname 0 0 e1l1.map 1:30 00:10 short\n"
        "definequote 5   " + quote63 + "\r\n"
        "definequote 6 " + seventy + "\n"
        "definevolumename 1 the second\n"
        "defineskillname 4 hard one\n"
        "definesound 7 boom.voc -100 200 250 3 -40\n"
        "music 0 title.mid intro.mid\n"
        "music 2 a.mid b.mid c.mid\n"
        "betaname  beta text\n");
    EXPECT_STREQ(levelfilenames[1][2], "maps/e2l3.map");
    // Times are kept in tics, 26 to the second: 02:05 is 125 seconds and so 3250. The flat index
    // is the episode times 11 plus the level, here 13.
    EXPECT_EQ(levelpartimes[1 * 11 + 2], (2 * 60 + 5) * 26);
    EXPECT_EQ(leveldesignertimes[1 * 11 + 2], (10 * 60 + 30) * 26);
    std::string upper31(31, 'N');
    EXPECT_STREQ(levelnames[1][2], upper31.c_str());
    // A one-digit minute shifts the fixed fields: "1:30 " reads as 1, ':', '3', '0', ' '.
    EXPECT_EQ(levelpartimes[0], ((10 * 1 + (':' - '0')) * 60 + 10 * 0 + (' ' - '0')) * 26);
    // The spaces before the quote and the carriage return after it are not part of it. The next
    // quote, with 70 characters, is an error but still keeps its first 63.
    EXPECT_STREQ(quotes[5], quote63.c_str());
    EXPECT_EQ(std::string(quotes[6]), std::string(seventy).substr(0, 63));
    // Episode, skill and level names are stored in capitals; quotes and the beta text keep their
    // case.
    EXPECT_STREQ(episodenames[1], "THE SECOND");
    EXPECT_STREQ(skillnames[4], "HARD ONE");
    EXPECT_STREQ(soundfilenames[7], "boom.voc");
    EXPECT_EQ(soundpitchstart[7], -100);
    EXPECT_EQ(soundpitchend[7], 200);
    EXPECT_EQ(soundpriority[7], 250);
    EXPECT_EQ(soundflags[7], 3);
    EXPECT_EQ(soundvolumebias[7], -40);
    // Music number 0 fills the special songs. A higher number n fills the levels of episode n - 1,
    // so "music 2" starts at entry 11.
    EXPECT_STREQ(specialsongs[0], "title.mid");
    EXPECT_STREQ(specialsongs[1], "intro.mid");
    EXPECT_STREQ(levelmusicnames[11], "a.mid");
    EXPECT_STREQ(levelmusicnames[13], "c.mid");
    EXPECT_STREQ(betanametext, "beta text");
    // Only the overlong quote is an error; the level name of 31 characters is not.
    EXPECT_EQ(scripterrorcount, 1) << everything();
    EXPECT_TRUE(said("  * ERROR!(L4 game.con) Quote exceeds character size limit of 64.\n"));
}

TEST_F(ScriptCompiler, LongNamesAreCutToTheirSlots) {
    // 140 characters are too long for a level file name. It is cut to 127 and a final zero, and
    // the level name behind it is still read correctly.
    const std::string file(140, 'f');
    compile("definelevelname 0 1 " + file + " 01:00 01:00 name\n"
            "define L" + std::string(62, 'x') + " 1\n"
            "define M" + std::string(63, 'x') + " 2\n"
            "music 1 " + std::string(20, 'm') + "\n");
    EXPECT_EQ(std::strlen(levelfilenames[0][1]), 127u);
    EXPECT_STREQ(levelnames[0][1], "NAME");
    EXPECT_TRUE(said("  * ERROR!(L1 game.con) Level file name exceeds character size limit of 128.\n"));
    // The L label has exactly 63 characters and is accepted. The M label has 64 and is refused,
    // with its first 63 shown in the message.
    EXPECT_GE(findscriptlabel(("L" + std::string(62, 'x')).c_str()), 0);
    EXPECT_TRUE(said("  * ERROR!(L3 game.con) Label name 'M" + std::string(62, 'x') +
                     "...' exceeds the limit of 63 characters.\n"));
    EXPECT_EQ(std::strlen(levelmusicnames[0]), 12u);
    // One error each for the level file, the M label and the music name, which is cut from 20
    // characters to 12.
    EXPECT_EQ(scripterrorcount, 3);
}

TEST_F(ScriptCompiler, OverlongTokensAndIncludeNamesAreErrors) {
    // Both tokens are longer than the compiler takes, and the messages show only their first 32
    // characters. Each costs one error, and the second is still given its proper line, 3.
    compile("define A 1\nactor 1 strength " + std::string(2000, '7') +
            " enda\ninclude " + std::string(300, 'i') + "\n");
    EXPECT_TRUE(said("  * ERROR!(L2 game.con) Token '" + std::string(32, '7') +
                     "...' exceeds the limit of 1023 characters.\n"));
    EXPECT_TRUE(said("  * ERROR!(L3 game.con) Include name '" + std::string(32, 'i') +
                     "...' exceeds the limit of 259 characters.\n"));
    EXPECT_EQ(scripterrorcount, 2);
}

TEST_F(ScriptCompiler, StartupValuesInBothForms) {
    // Value i of the standard form is 100 + i, so an expected number tells its own place in the
    // list: 107 is the eighth value. The extended form uses 200 + i from its ninth value on.
    std::string standard = "gamestartup";
    for (int i = 0; i < 26; i++) standard += " " + std::to_string(100 + i);
    std::string extended = "gamestartup 70000 1 2 3 4 5 6 7";
    for (int i = 8; i < 28; i++) extended += " " + std::to_string(200 + i);
    struct Form {
        std::string text;
        const char* looks;
        int32_t version;
    };
    // The number of values tells the forms apart: 26 make version 13 and 30 make version 14. In
    // the extended form 5000 is cut down to 1024, and 258 leaves 258 - 256 = 2.
    const Form forms[] = {
        {standard + "\nactor 1 enda\n", "Looks like Standard CON files.\n", 13},
        {extended + " 5000 258\nactor 1 enda\n", "Looks like Meridel Edition CON files.\n", 14},
    };
    // Each value as the standard and the extended form leave it (ANY: not
    // checked for that form).
    constexpr int32_t ANY = INT32_MIN;
    struct Value {
        const char* name;
        // A reader without captures for each global, so one table covers variables of different
        // widths; the narrower ones are converted to int32_t.
        int32_t (*read)();
        int32_t standard, extended;
    };
    const Value values[] = {
        {"gravity", [] { return gravity; }, 176, 7},
        {"defaultviewshade", [] { return defaultviewshade; }, 100, 70000},
        {"maxplayerhealth", [] { return maxplayerhealth; }, 102, ANY},
        {"playerfriction", [] { return playerfriction; }, 106, ANY},
        {"startitemamount", [] { return int32_t(startitemamount); }, ANY, 3},
        {"blastradiusa", [] { return blastradiusa; }, 107, 208},
        {"blastradiusg", [] { return blastradiusg; }, 113, ANY},
        {"maxammo[1]", [] { return maxammo[1]; }, 114, 215},
        {"maxammo[9]", [] { return maxammo[9]; }, 122, 223},
        {"maxammo[11]", [] { return maxammo[11]; }, 0, 224},
        {"blockingpickups", [] { return int32_t(blockingpickups); }, 123, 225},
        {"weaponstartupvalue", [] { return weaponstartupvalue; }, 124, 226},
        {"explosiveownerflag", [] { return int32_t(explosiveownerflag); }, 125, 227},
        {"spentspritelimit", [] { return int32_t(spentspritelimit); }, 64, 1024},
        {"objectmode", [] { return int32_t(objectmode); }, ANY, 2},  // keeps the low 8 bits
    };
    for (size_t f = 0; f < std::size(forms); f++) {
        SCOPED_TRACE(forms[f].looks);
        // SetUp has already prepared the compiler for the first form. The second needs a reset, or
        // values it does not set would be left over from the first.
        if (f > 0) {
            resetscriptcompiler();
            scriptcompilerservices = {recordprint, recordask, recordexit};
        }
        compile(forms[f].text);
        EXPECT_TRUE(said(forms[f].looks));
        EXPECT_EQ(scriptversion, forms[f].version);
        for (const Value& v : values) {
            const int32_t want = f == 0 ? v.standard : v.extended;
            if (want != ANY) { EXPECT_EQ(v.read(), want) << v.name; }
        }
    }
    EXPECT_EQ(scripterrorcount, 0);

    resetscriptcompiler();
    scriptcompilerservices = {recordprint, recordask, recordexit};
    // A negative limit is raised to 0, just as one that is too high is lowered to 1024.
    compile(extended + " -5 1\n");
    EXPECT_EQ(spentspritelimit, 0);
}

// Goes past one limit in each part. Too many labels or too much code end the game through the exit
// hook, while nesting that is too deep is an ordinary error and must be reported once, not again
// for every level above it.
TEST_F(ScriptCompiler, LimitsOfLabelsCodeAndNesting) {
    {
        SCOPED_TRACE("labels");
        std::string text;
        // The loop runs up to and including the limit, which makes one define too many.
        for (int i = 0; i <= MAXSCRIPTLABELS; i++) text += "define L" + std::to_string(i) + " 1\n";
        compile(text);
        // The size is asserted first because the next line reads exits[0].
        ASSERT_EQ(log.exits.size(), 1u);
        EXPECT_EQ(log.exits[0], "Error: too many labels defined!");
        EXPECT_EQ(scriptlabelcount, MAXSCRIPTLABELS);
    }
    {
        SCOPED_TRACE("code");
        resetscriptcompiler();
        scriptcompilerservices = {recordprint, recordask, recordexit};
        log = Record();
        std::string text = "actor 1\n";
        // Each strength takes two words, so half the code size plus ten lines runs over the end of
        // the table.
        for (int i = 0; i < SCRIPTCODEWORDS / 2 + 10; i++) text += "strength 1\n";
        compile(text + "enda\n");
        ASSERT_EQ(log.exits.size(), 1u);
        EXPECT_EQ(log.exits[0],
                  "FATAL ERROR: Compiled size of CON code exceeds maximum size!\n"
                  "Please notify Tovrin so the maximum may be increased in a future release.");
    }
    {
        SCOPED_TRACE("nesting");
        resetscriptcompiler();
        scriptcompilerservices = {recordprint, recordask, recordexit};
        log = Record();
        std::string text = "actor 1\n";
        for (int i = 0; i < 2000; i++) text += "ifrnd 1 { ";
        compile(text + "\n");
        EXPECT_TRUE(log.exits.empty());
        EXPECT_EQ(scripterrorcount, 1);
        EXPECT_TRUE(said("  * ERROR!(L2 game.con) Blocks and conditions nested deeper than 256.\n"));
    }
    {
        SCOPED_TRACE("includes");
        resetscriptcompiler();
        scriptcompilerservices = {recordprint, recordask, recordexit};
        log = Record();
        // A file that includes itself never ends on its own; the depth limit of 32 stops it. The
        // error names self.con, the file that was open at the time.
        write("self.con", "include self.con\n");
        compile("include self.con\n");
        EXPECT_EQ(scripterrorcount, 1);
        EXPECT_TRUE(said("  * ERROR!(L1 self.con) Includes nested deeper than 32.\n"));
    }
}

TEST_F(ScriptCompiler, KeptLabelsAreFoundByNameAfterCompiling) {
    // The state is the single word 1 and the action takes words 2 to 6. These six words are the 24
    // bytes printed below; the defines add none.
    compile("define TEN 10\nstate s ends\naction A\ndefine TEN 11\n");
    ASSERT_EQ(scriptlabelcount, 3);
    EXPECT_EQ(scriptlabelvalues[findscriptlabel("TEN")], 10);
    EXPECT_EQ(scriptlabelvalues[findscriptlabel("s")], scriptreference(1));
    EXPECT_EQ(scriptlabelvalues[findscriptlabel("A")], scriptreference(2));
    // Label names are case-sensitive.
    EXPECT_EQ(findscriptlabel("ten"), -1);
    // Warnings alone without a main group file keep the code and print its size.
    EXPECT_EQ(scriptwarningcount, 1);
    EXPECT_TRUE(log.questions.empty());
    EXPECT_TRUE(said("Code Size: 24 bytes (3 labels).\n"));
}

TEST_F(ScriptCompiler, MissingMainScriptEndsTheGame) {
    // No script was written to the directory. The second run has the default scripts chosen with
    // no group open, and ends the game with a different message.
    compilegamescripts();
    ASSERT_EQ(log.exits.size(), 1u);
    EXPECT_EQ(log.exits[0],
              "CON file \"game.con\" was not found.\n\nCheck that the \"kovo3d.grp\" file is in the TqKovo3D "
              "directory and try running the game again.");
    log = Record();
    usedefaultscripts = 1;
    compilegamescripts();
    ASSERT_EQ(log.exits.size(), 1u);
    EXPECT_EQ(log.exits[0], "\nMissing con file(s).");
}

// The main group file holds the default scripts; a loose script of the same name is tried first.
class DefaultScripts : public ScriptCompiler {
protected:
    // Writes a group file with two scripts and opens it as the main group. Without an open main
    // group the compiler has nothing to fall back on and asks no question, so a test must call
    // this before it compiles.
    void opengroup(const std::string& gamecon) {
        ASSERT_TRUE(support::writegroupfile(dir.file("kovo3d.grp"),
                                            {GroupEntry{"GAME.CON", bytes(gamecon)},
                                             GroupEntry{"DEFS.CON", bytes("define INGROUP 1\n")}}));
        maingroupdescriptor = opengroupfile("kovo3d.grp");
        ASSERT_GT(maingroupdescriptor, 0);
    }
};

TEST_F(DefaultScripts, WarningsAskAndYesCompilesTheGroupsScripts) {
    opengroup("include defs.con\nactor 1 enda\n");
    // A loose file with the name of one in the group. If the second run read it, LOOSE would be
    // defined and INGROUP would not.
    write("defs.con", "define LOOSE 1\n");
    log.answer = 1;
    compile("define A 1\ndefine A 2\n");
    ASSERT_EQ(log.questions.size(), 1u);
    EXPECT_EQ(log.questions[0],
              "CON File Compilation Warning: Warnings found when compiling CON files. Use default CONs instead?");
    EXPECT_TRUE(said(" Yes\n"));
    EXPECT_TRUE(said("  * Using default CONs.\n"));
    EXPECT_EQ(usedefaultscripts, 1);
    // Includes come from the group too, not from the loose file.
    EXPECT_GE(findscriptlabel("INGROUP"), 0);
    EXPECT_EQ(findscriptlabel("LOOSE"), -1);
    // The loose script's own label is gone as well, so the second run did not build on the first
    // one's results.
    EXPECT_EQ(findscriptlabel("A"), -1);
    EXPECT_NE(actorscripts[1], 0);
    EXPECT_TRUE(log.exits.empty());
}

TEST_F(DefaultScripts, WarningsWithTheDefaultScriptsInUseAskNothing) {
    opengroup("define A 1\ndefine A 2\n");
    // With the default scripts already in use there is nothing else to offer, so the warning is
    // counted and the code kept.
    usedefaultscripts = 1;
    compilegamescripts();
    EXPECT_TRUE(log.questions.empty());
    EXPECT_EQ(scriptwarningcount, 1);
    EXPECT_TRUE(said("Code Size: 0 bytes (1 labels).\n"));
}

TEST_F(DefaultScripts, ErrorsAskAndNoEndsTheGame) {
    opengroup("actor 1 enda\n");
    // The log's answer is still 0, so the question gets a no and the game ends with an empty
    // message.
    compile("oops\n");
    ASSERT_EQ(log.questions.size(), 1u);
    EXPECT_EQ(log.questions[0],
              "CON File Compilation Error: Errors found when compiling CON files. Use default CONs instead?");
    ASSERT_EQ(log.exits.size(), 1u);
    EXPECT_EQ(log.exits[0], "");
}

TEST_F(DefaultScripts, ErrorsInTheDefaultScriptsEndTheGame) {
    opengroup("oops\n");
    // Yes leads to the group's script, which is broken too. The game then has to end, not ask a
    // second time.
    log.answer = 1;
    compile("oops\n");
    ASSERT_EQ(log.exits.size(), 1u);
    EXPECT_EQ(log.exits[0], "\nError compiling CON files.");
}

TEST_F(DefaultScripts, EndOfInputAnswersNo) {
    opengroup("actor 1 enda\n");
    // Puts the real question hook back in place of the recorder; the other two stay recorded.
    scriptcompilerservices.askyesno = defaultscriptcompilerhooks.askyesno;
    write("empty", "");
    // The hook reads standard input, so the stream is swapped for an empty file. Assigning to
    // stdin works on the platform's C library but is not promised by the language.
    FILE* savedin = stdin;
    stdin = std::fopen(dir.file("empty").c_str(), "r");
    ASSERT_TRUE(stdin);
    // Keeps the printed question out of the test's own output.
    testing::internal::CaptureStdout();
    compile("oops\n");
    testing::internal::GetCapturedStdout();
    std::fclose(stdin);
    stdin = savedin;
    ASSERT_EQ(log.exits.size(), 1u);
    EXPECT_EQ(log.exits[0], "");
}

// The failed operand still takes its word, so killit is at header + 6 and enda at + 7. With no
// group to turn to, the code stays and the game is not ended.
TEST_F(ScriptCompiler, ErrorsWithoutAMainGroupKeepTheCodeAsCompiled) {
    compile("actor 1 strength NOPE killit enda\n");
    EXPECT_EQ(scripterrorcount, 1);
    EXPECT_TRUE(log.questions.empty());
    EXPECT_TRUE(log.exits.empty());
    EXPECT_EQ(scriptcode[header(1) + 6], 22);
    EXPECT_EQ(endword(), header(1) + 8);
}

TEST_F(DefaultScripts, ExtractWritesTheGroupsScripts) {
    opengroup("actor 1 enda\n");
    // An older file of the same name must be overwritten, not kept.
    write("GAME.CON", "old");
    extractdefaultscripts();
    EXPECT_EQ(support::readfile(dir.file("GAME.CON")), bytes("actor 1 enda\n"));
    EXPECT_EQ(support::readfile(dir.file("DEFS.CON")), bytes("define INGROUP 1\n"));
    // USER.CON is not in this group, and no empty file may be made for it.
    EXPECT_FALSE(access(dir.file("USER.CON").c_str(), F_OK) == 0);
}

}  // namespace
