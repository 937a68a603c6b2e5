// The game script compiler: a single-pass, recursive-descent translator over the text in
// memory. Each keyword writes its opcode word and reads its operands, resolving labels
// as it goes (a label is defined before it is used).
#include "game/scriptcompiler.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/scriptwords.h"
#include "platform/groupfile.h"
#include "platform/osd.h"
#include "platform/platform.h"
#include "platform/util.h"

// Name of the script compiled first. resetscriptcompiler puts this default back.
char mainscriptname[260] = "game.con";
// Handed to grpopen as 1 for the main script and each include. compilescriptfile also sets it as
// its answer: when it turns from 0 to 1 during a run, compilegamescripts compiles a second time.
int32_t usedefaultscripts = 0;
// While this is negative, compilescriptfile never offers the default scripts; a run with errors
// then just returns with its error count set.
int32_t maingroupdescriptor = -1;
char maingroupname[260] = "kovo3d.grp";
char scriptfilename[260] = "(none)";
// Both counters stop at 255 in vreport. If they wrapped to 0, a script full of errors would pass
// for one without any.
uint8_t scripterrorcount = 0;
uint8_t scriptwarningcount = 0;
// Line within the file being read, not within the whole script: includefile starts it at 1 for the
// new file and puts the old value back afterwards.
int32_t scriptlinenumber = 1;
// Sum of the last line number of each included file. The main file's lines are added only when the
// run ends without errors and keeps its result.
int32_t scripttotallines = 0;

namespace {

// The text goes in as an argument, not as the format, because label names and file names taken
// from a script may hold percent signs.
void printtolog(const char* text) { logprintf("%s", text); }
int askonconsole(const char* question, const char*) { return askyesno("%s", question); }
void exitfatally(const char* message) { FatalError("%s", message); }

}  // namespace

const scriptcompilerhooks defaultscriptcompilerhooks = {printtolog, askonconsole, exitfatally};
// All output, questions and exits of the compiler go through this table, so another program can
// put in its own. An exit function put here may return, which is why the code after each exitgame
// call has to leave by itself.
scriptcompilerhooks scriptcompilerservices = defaultscriptcompilerhooks;

namespace {

// Words that hold references to other words.
constexpr int32_t REFERENCEKINDS = LABEL_STATE | LABEL_ACTION | LABEL_AI | LABEL_MOVE;
// compilescripttoken stops when the error count goes above this, so 13 errors end a run. Warnings
// alone don't stop it; they only count towards the "Too many" message in compilescriptfile.
constexpr int32_t MAXERRORS = 12;

// Compiler state of one compilation.
const char* textpos = "";
// Index of the next free word of scriptcode. It starts at 1 because word 0 is filled at the end
// with a reference to the end of the code. That also leaves 0 free to mean "no actor open" in
// currentactorheader.
int32_t scriptwritepos = 1;
int32_t scriptbracedepth = 0;
int32_t currentactorheader = 0;  // index of the open actor's header, 0 outside actors
bool instatedefinition = false;
// Conditions already compiled that an "else" may still belong to. A condition adds one after its
// statement and an "else" takes one away. The count starts afresh for each actor and each included
// file.
int32_t openifcount = 0;
// How many compilescripttoken calls are running inside each other. Blocks, branches and includes
// all recurse through it, so its limit bounds the use of the program's stack.
int32_t nesting = 0;
int32_t includedepth = 0;
bool halted = false;       // stop reading statements (nesting too deep, or an exit below)
bool exitrequested = false;  // an exit was requested; nothing more is done
char token[SCRIPTTOKENLENGTH];

// The label table while compiling; afterwards names and values move to heap blocks.
char labelnamestore[MAXSCRIPTLABELS][SCRIPTLABELLENGTH];
// A plain number for a define. For the kinds in REFERENCEKINDS it is what scriptreference made of
// a code index, so a word written from it has to be marked as a reference too.
int32_t labelvaluestore[MAXSCRIPTLABELS];
// Parallel to the two stores above. It isn't copied to the heap with them, since kinds are looked
// up only while compiling.
int32_t scriptlabelkinds[MAXSCRIPTLABELS];
char (*keptlabelnames)[SCRIPTLABELLENGTH] = nullptr;
// Owned here and released by freekeptlabels. After a finished run scriptlabelnames and
// scriptlabelvalues point at these same blocks, so freeing them means setting those two pointers
// anew.
int32_t* keptlabelvalues = nullptr;

// Operand ranges checked where the operand is a constant.
struct operandrange {
    // The index of the command in scriptwords; operand counts from 0, and both limits belong to
    // the allowed range.
    int32_t opcode;
    int32_t operand;
    int32_t low, high;
};
// A value outside its range gives a warning only and stays in the code as written. The limit of
// debris is two lower than the others because the last tile used, N + 2, must still be at most
// MAXSCRIPTTILES - 1.
constexpr operandrange operandranges[] = {
    {80, 0, 0, MAXQUOTES - 1},      // quote
    {15, 0, 0, MAXSOUNDS - 1},      // sound
    {87, 0, 0, MAXSOUNDS - 1},      // soundonce
    {89, 0, 0, MAXSOUNDS - 1},      // stopsound
    {92, 0, 0, MAXSOUNDS - 1},      // globalsound
    {31, 0, 0, MAXSCRIPTTILES - 1}, // spawn
    {13, 0, 0, MAXSCRIPTTILES - 1}, // shoot
    {37, 0, 0, MAXSCRIPTTILES - 3}, // debris (tiles N to N + 2)
    {2, 0, 0, MAXWEAPONS - 1},      // addammo
    {23, 0, 0, MAXWEAPONS - 1},     // addweapon
};

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
    char text[2048];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    scriptcompilerservices.print(text);
}

// Which counter a report raises. The choice matters beyond the totals, as a count above zero makes
// compilescriptfile ask about the default scripts.
enum class counted { none, error, warning };

void vreport(const char* prefix, counted kind, int32_t line, const char* format, va_list ap) {
    char text[2048];
    // Builds a start such as "  * ERROR!(L12 game.con) ". The return value is the full length
    // wanted, even if the text was cut, so it must be compared with the buffer size before it
    // serves as an offset for the message.
    int n = std::snprintf(text, sizeof(text), "%s(L%ld %s) ", prefix, long(line), scriptfilename);
    if (n < 0) n = 0;
    if (n < int(sizeof(text))) std::vsnprintf(text + n, sizeof(text) - size_t(n), format, ap);
    scriptcompilerservices.print(text);
    if (kind == counted::error && scripterrorcount < 255) scripterrorcount++;
    if (kind == counted::warning && scriptwarningcount < 255) scriptwarningcount++;
}

void reporterror(const char* format, ...) __attribute__((format(printf, 1, 2)));
void reporterror(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    vreport("  * ERROR!", counted::error, scriptlinenumber, format, ap);
    va_end(ap);
}

void erroratline(int32_t line, const char* format, ...) __attribute__((format(printf, 2, 3)));
// For a fault that is noticed only after reading on: the report names the line where the construct
// began, not the one scriptlinenumber has reached.
void erroratline(int32_t line, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    vreport("  * ERROR!", counted::error, line, format, ap);
    va_end(ap);
}

void reportwarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void reportwarning(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    vreport("  * WARNING!", counted::warning, scriptlinenumber, format, ap);
    va_end(ap);
}

// The duplicate-definition warnings carry a full stop where the others have "!".
void duplicatewarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void duplicatewarning(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    vreport("  * WARNING.", counted::warning, scriptlinenumber, format, ap);
    va_end(ap);
}

void notice(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Looks like a warning in the log but raises no counter, so it can't by itself lead to the
// question about default scripts.
void notice(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    vreport("  * WARNING!", counted::none, scriptlinenumber, format, ap);
    va_end(ap);
}

// Ends the game through the exit service; when that returns, compiling stops.
void exitgame(const char* message) {
    // Both flags are set before the call because the exit function may return. halted then ends
    // each statement list on its next step, and exitrequested keeps compilescriptfile and
    // compilegamescripts from finishing their work.
    exitrequested = true;
    halted = true;
    scriptcompilerservices.exit(message);
}

void exitoverflow() {
    exitgame("FATAL ERROR: Compiled size of CON code exceeds maximum size!\n"
             "Please notify Tovrin so the maximum may be increased in a future release.");
}

// Writing words.

void emit(int32_t word, bool reference = false) {
    // With the array full the word is dropped and the position stays put, so scriptwritepos never
    // passes SCRIPTCODESIZE. Testing exitrequested keeps further dropped words from asking for the
    // exit again.
    if (scriptwritepos >= SCRIPTCODESIZE) {
        if (!exitrequested) exitoverflow();
        return;
    }
    scriptcode[scriptwritepos] = word;
    // The mark is written for plain numbers as well, so that it always fits the word just stored.
    markscriptreference(scriptwritepos, reference);
    scriptwritepos++;
}

// Undoes the last emit, clearing both the word and its reference mark. It removes the opcode of a
// definition, which leaves no opcode in the code, and the operands that readvalue only borrows
// space for. Word 0 is never taken back.
void takeback() {
    if (scriptwritepos <= 1) return;
    scriptwritepos--;
    scriptcode[scriptwritepos] = 0;
    markscriptreference(scriptwritepos, false);
}

// Fills a word left open earlier with a reference to the next free position. The range test
// matters when the code array is full: compilebranch may then hand in SCRIPTCODESIZE itself, as no
// word was written there.
void settarget(int32_t target) {
    if (target < 0 || target >= SCRIPTCODESIZE) return;
    scriptcode[target] = scriptreference(scriptwritepos);
    markscriptreference(target, true);
}

// Reading text.

bool isletterordigit(int32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool isdecimaldigit(int32_t c) { return c >= '0' && c <= '9'; }
char toupperascii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Passes over everything that is not a token character, counting line feeds.
void skiptotoken() {
    // Commas, quotation marks, brackets and tabs count as separators just like spaces, because
    // isscripttokenchar accepts none of them.
    while (*textpos && !isscripttokenchar(static_cast<unsigned char>(*textpos))) {
        if (*textpos == '\n') scriptlinenumber++;
        textpos++;
    }
}

size_t tokenlength(const char* p) {
    size_t n = 0;
    while (p[n] && isscripttokenchar(static_cast<unsigned char>(p[n]))) n++;
    return n;
}

// Reads the next token into `token`; false at the end of the text. A token longer than
// the buffer is an error; its first part is kept and the rest passed over.
const char* tokenstart = "";
bool readtoken() {
    skiptotoken();
    if (!*textpos) return false;
    // Lets readscriptoperand put a keyword back. The line feeds before the token are counted by
    // now and the token holds none, so reading it again from here doesn't count a line twice.
    tokenstart = textpos;
    size_t n = tokenlength(textpos);
    size_t kept = n < size_t(SCRIPTTOKENLENGTH - 1) ? n : size_t(SCRIPTTOKENLENGTH - 1);
    std::memcpy(token, textpos, kept);
    token[kept] = 0;
    // Moves past the whole token even when only its start was kept; otherwise the tail would be
    // read as a token of its own.
    textpos += n;
    if (kept < n) reporterror("Token '%.32s...' exceeds the limit of %ld characters.\n", token, long(SCRIPTTOKENLENGTH - 1));
    return true;
}

// The opcode of the next token without consuming it or counting lines; -1 when it is
// not a keyword, 0 at the end of the text.
int32_t peekscriptkeyword() {
    // Works on a copy of the position, so a look ahead changes neither textpos nor the line
    // number. Loops that read operands go on while the result is -1, and so they stop at a keyword
    // and at the end of the text alike.
    const char* p = textpos;
    while (*p && !isscripttokenchar(static_cast<unsigned char>(*p))) p++;
    if (!*p) return 0;
    size_t n = tokenlength(p);
    for (int32_t i = 0; i < SCRIPTKEYWORDCOUNT; i++) {
        const char* name = scriptwords[i].name;
        if (std::strlen(name) == n && std::memcmp(name, p, n) == 0) return i;
    }
    return -1;
}

void skipspaces() {
    while (*textpos == ' ') textpos++;
}

void skiptolineend() {
    while (*textpos && *textpos != '\n') textpos++;
}

// Copies text up to a stop character into dest. Reaching `limit` characters ends the copy
// and returns true (the caller reports it); at most capacity - 1 are kept.
template <typename Stop>
bool copytext(char* dest, size_t capacity, size_t limit, bool upper, Stop stop) {
    // Counts the characters passed, including those that no longer fit. With capacity 8 and limit
    // 8, seven characters are copied and give false; an eighth gives true with seven kept, and
    // textpos stands just behind it. The rest of the text is left for the caller to pass over.
    size_t n = 0;
    bool over = false;
    while (*textpos && !stop(*textpos)) {
        char c = upper ? toupperascii(*textpos) : *textpos;
        if (n < capacity - 1) dest[n] = c;
        n++;
        textpos++;
        if (n >= limit) {
            over = true;
            break;
        }
    }
    dest[n < capacity - 1 ? n : capacity - 1] = 0;
    return over;
}

bool lineend(char c) { return c == '\n' || c == '\r'; }
bool nameend(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Names given by a script as paths stay inside the game's folders.
bool pathallowed(const char* name) {
    // Two dots are refused anywhere in the name, so "a..b" fails as well as "../a".
    if (std::strstr(name, "..")) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    // Refuses names with a drive letter such as "c:x". The first character is tested beforehand so
    // that an empty name isn't read past its end.
    if (name[0] && name[1] == ':') return false;
    return true;
}

// Labels.

int32_t findlabel(const char* name) {
    // Upper and lower case differ here, and the first label of a name wins.
    for (int32_t i = 0; i < scriptlabelcount; i++)
        if (std::strcmp(labelnamestore[i], name) == 0) return i;
    return -1;
}

// A full table ends the compilation through exitgame; false tells the caller that no label was
// made.
bool addlabel(const char* name, int32_t kind, int32_t value) {
    if (scriptlabelcount >= MAXSCRIPTLABELS) {
        exitgame("Error: too many labels defined!");
        return false;
    }
    std::snprintf(labelnamestore[scriptlabelcount], SCRIPTLABELLENGTH, "%s", name);
    labelvaluestore[scriptlabelcount] = value;
    scriptlabelkinds[scriptlabelcount] = kind;
    scriptlabelcount++;
    return true;
}

// Reads a label name: from the next letter or digit up to a space or line end. False at
// the end of the text. A name longer than a slot is an error; its start is kept.
bool readlabelname(char (&name)[SCRIPTLABELLENGTH]) {
    name[0] = 0;
    while (*textpos && !isletterordigit(static_cast<unsigned char>(*textpos))) {
        if (*textpos == '\n') scriptlinenumber++;
        textpos++;
    }
    if (!*textpos) return false;
    auto stop = [](char c) { return c == ' ' || c == '\r' || c == '\n'; };
    // The limit is the whole slot, so a name of SCRIPTLABELLENGTH - 1 characters still passes
    // without an error. The tail of a longer one is skipped here so that it isn't taken for the
    // label's first operand.
    if (copytext(name, sizeof(name), SCRIPTLABELLENGTH, false, stop)) {
        while (*textpos && !stop(*textpos)) textpos++;
        reporterror("Label name '%s...' exceeds the limit of %ld characters.\n", name, long(SCRIPTLABELLENGTH - 1));
    }
    return true;
}

// Operands.

// Reads one operand and writes one word: the label's kind set when a label of an accepted
// kind was found, 0 for a number, -1 otherwise (a label of another kind writes 0; an
// unknown name, a keyword or the end of the text writes nothing; a keyword is not
// consumed).
int32_t readscriptoperand(int32_t mask) {
    if (!readtoken()) return -1;
    // Labels are tried before numbers because a label's name may begin with a digit.
    int32_t label = findlabel(token);
    if (label >= 0) {
        int32_t kinds = scriptlabelkinds[label];
        if (kinds & mask) {
            emit(labelvaluestore[label], (kinds & REFERENCEKINDS) != 0);
            return kinds;
        }
        // The 0 keeps the operand's place in the code. It also means that readvalue sees a value
        // here, namely 0, and not a missing operand.
        emit(0);
        // labelkindnames returns a fresh heap buffer on each call, so both have to be freed after
        // the report.
        char* expected = labelkindnames(mask);
        char* found = labelkindnames(kinds);
        reportwarning("Expected a '%s' label but found a '%s' label instead.\n", expected, found);
        std::free(expected);
        std::free(found);
        return -1;
    }
    if (findscriptkeyword(token) >= 0) {
        reporterror("Symbol '%s' is a key word.\n", token);
        // An operand was left out and this is already the next statement. Putting the keyword back
        // lets the statement loop compile it; without that, one missing operand would also swallow
        // the command behind it.
        textpos = tokenstart;
        return -1;
    }
    if (isdecimaldigit(static_cast<unsigned char>(token[0])) || token[0] == '-') {
        emit(decimaltoint(token));
        return 0;
    }
    reporterror("Parameter '%s' is undefined.\n", token);
    return -1;
}

// One operand in a word of its own: an operand that cannot be read leaves 0 there, so the
// compiled layout keeps its shape. Returns what readscriptoperand returned.
int32_t readslot(int32_t mask) {
    // Comparing positions is the way to tell whether a word was written, since a result of -1 also
    // covers the label of a wrong kind, which did write its 0.
    int32_t start = scriptwritepos;
    int32_t result = readscriptoperand(mask);
    if (scriptwritepos == start) emit(0);
    return result;
}

// An operand whose value is taken back off the code; false when none was read.
bool readvalue(int32_t* value, int32_t mask = LABEL_DEFINE) {
    // readscriptoperand can only deliver through the code array, so the operand is written, copied
    // out and removed again. For "5" at position 40, word 40 becomes 5, the caller gets 5 and the
    // position is 40 again. On false the caller's variable keeps the value it had, which serves as
    // the default.
    int32_t start = scriptwritepos;
    readscriptoperand(mask);
    if (scriptwritepos == start) return false;
    *value = scriptcode[scriptwritepos - 1];
    takeback();
    return true;
}

// The OR of all numbers up to the next keyword, as one word.
void emitflags() {
    // The numbers 1 2 4 become the single word 7, and no number at all gives 0. A name that can't
    // be resolved is reported and adds nothing; its token is used up, so the loop still moves on.
    int32_t flags = 0;
    while (!halted && peekscriptkeyword() == -1) {
        int32_t value = 0;
        if (readvalue(&value)) flags |= value;
    }
    emit(flags);
}

void checkrange(int32_t opcode, int32_t operand, int32_t value) {
    for (const operandrange& r : operandranges) {
        if (r.opcode == opcode && r.operand == operand && (value < r.low || value > r.high))
            reportwarning("Value %ld of '%s' is outside %ld..%ld.\n", long(value), scriptwords[opcode].name, long(r.low),
                    long(r.high));
    }
}

// Numbers of a command or a condition, each in its own word.
void emitnumbers(int32_t opcode, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        int32_t at = scriptwritepos;
        // A negative result means that the word holds a filler 0, which would only bring a second,
        // misleading message from the range check. The index test covers a full code array, where
        // nothing was written at that position.
        if (readslot(LABEL_DEFINE) >= 0 && at < SCRIPTCODESIZE) checkrange(opcode, i, scriptcode[at]);
    }
}

int32_t compilescripttoken();

// The target word of a condition or an else, then the one statement it governs.
void compilebranch(bool skipcomments) {
    // Remembers the place of the target word, which can be known only after the governed statement
    // is compiled. With a condition at word 10, its operand at 11 and a statement in words 13 to
    // 15, word 12 is left open here and in the end refers to word 16.
    int32_t target = scriptwritepos;
    emit(0);
    if (skipcomments) {
        // A comment counts as a statement to compilescripttoken, so one standing between a
        // condition and its command would otherwise be the thing governed. The loop has to leave
        // on a result other than 0: a halted compiler reads no more text, and the peek would find
        // the same comment for ever.
        for (int32_t next = peekscriptkeyword(); next == OP_LINECOMMENT || next == OP_BLOCKCOMMENT;
             next = peekscriptkeyword())
            if (compilescripttoken() != 0) break;
    }
    compilescripttoken();
    settarget(target);
}

// Definitions.

void definelabel(int32_t opcode) {
    char name[SCRIPTLABELLENGTH];
    if (!readlabelname(name)) return;
    if (findscriptkeyword(name) >= 0) {
        reporterror("Symbol '%s' is a key word.\n", name);
        return;
    }
    // The first definition stays in force. The operands of a duplicate are read all the same,
    // because the text has to move on to the next keyword.
    bool duplicate = findlabel(name) >= 0;
    switch (opcode) {
    case OP_DEFINE: {
        if (duplicate) duplicatewarning("Duplicate definition '%s' ignored.\n", name);
        int32_t value = 0;
        if (readvalue(&value) && !duplicate) addlabel(name, LABEL_DEFINE, value);
        return;
    }
    case OP_ACTION:
    case OP_MOVE: {
        bool action = opcode == OP_ACTION;
        if (duplicate) duplicatewarning(action ? "Duplicate action '%s' ignored.\n" : "Duplicate move '%s' ignored.\n", name);
        else addlabel(name, action ? LABEL_ACTION : LABEL_MOVE, scriptreference(scriptwritepos));
        // An action always takes five words and a move two. Fewer numbers are filled up with 0, so
        // an action given as "0 4" is stored as 0 4 0 0 0. The label was made before these words
        // were written and therefore refers to the first of them. The words of a duplicate are
        // written too, but no label leads to them.
        int32_t words = action ? 5 : 2;
        int32_t j = 0;
        for (; j < words && !halted && peekscriptkeyword() == -1; j++) readslot(LABEL_DEFINE);
        for (; j < words; j++) emit(0);
        return;
    }
    case OP_AI: {
        if (duplicate) duplicatewarning("Duplicate ai '%s' ignored.\n", name);
        else addlabel(name, LABEL_AI, scriptreference(scriptwritepos));
        // Three words again: an action, a move, and all remaining numbers joined into one word of
        // flags. With only an action given, the other two words are 0.
        int32_t j = 0;
        for (; j < 3 && peekscriptkeyword() == -1; j++) {
            if (j == 2) emitflags();
            else readslot(j == 0 ? LABEL_ACTION : LABEL_MOVE);
        }
        for (; j < 3; j++) emit(0);
        return;
    }
    }
}

void definestate() {
    char name[SCRIPTLABELLENGTH];
    if (!readlabelname(name)) return;
    // The opcode word is taken back before this runs, so the label refers to the first word of the
    // body. It exists before the body is compiled, which lets a state call itself. From here until
    // "ends", the word "state" means a call and not a definition.
    if (addlabel(name, LABEL_STATE, scriptreference(scriptwritepos))) instatedefinition = true;
}

void callstate() {
    char name[SCRIPTLABELLENGTH];
    readlabelname(name);
    if (findscriptkeyword(name) >= 0) {
        reporterror("Symbol '%s' is a key word.\n", name);
        emit(0);
        return;
    }
    int32_t label = findlabel(name);
    if (label < 0) {
        reporterror("State '%s' not found.\n", name);
        emit(0);
        return;
    }
    if (scriptlabelkinds[label] & LABEL_STATE) {
        emit(labelvaluestore[label], true);
        return;
    }
    // The opcode is already in the code, just before the write position. It is turned into one
    // without an operand, and so no word follows it, unlike the error paths above, which keep the
    // opcode and give it a 0.
    scriptcode[scriptwritepos - 1] = OP_NULLOP;
    char* kinds = labelkindnames(scriptlabelkinds[label]);
    notice("Expected a state label, found a %s instead. Neutering.\n", kinds);
    std::free(kinds);
}

void defineactor(bool useractor) {
    if (instatedefinition) reporterror(useractor ? "Found 'useritem' within 'state'.\n" : "Found 'actor' within 'state'.\n");
    if (currentactorheader) reporterror(useractor ? "Found 'useritem' within 'actor'.\n" : "Found 'actor' within 'actor'.\n");
    scriptbracedepth = 0;
    openifcount = 0;
    // Taken before the kind and the tile are read. Those two are removed from the code again by
    // readvalue, so this is the index of the first of the four header words written below.
    int32_t header = scriptwritepos;
    currentactorheader = header;
    int32_t kind = 0, tile = 0;
    if (useractor) readvalue(&kind);
    if (readvalue(&tile)) {
        // The tile becomes an index into actorscripts and actorkinds. If it is out of range
        // nothing is entered there, but the header and the body are still compiled so that later
        // errors are found as well.
        if (tile < 0 || tile >= MAXSCRIPTTILES) {
            reporterror("Actor tile %ld is outside 0..%ld.\n", long(tile), long(MAXSCRIPTTILES - 1));
        } else {
            actorscripts[tile] = scriptreference(header);
            if (useractor) actorkinds[tile] = uint8_t(kind);
        }
    }
    // Kinds accepted by the first three header words: a number, an action, and either a number or
    // a move. The fourth word joins all further numbers as flags, and whatever is left out becomes
    // 0.
    static constexpr int32_t masks[3] = {LABEL_DEFINE, LABEL_ACTION, LABEL_DEFINE | LABEL_MOVE};
    int32_t j = 0;
    for (; j < 4 && peekscriptkeyword() == -1; j++) {
        if (j == 3) emitflags();
        else readslot(masks[j]);
    }
    for (; j < 4; j++) emit(0);
}

void definequote() {
    int32_t n = 0;
    if (!readvalue(&n)) return;
    skipspaces();
    if (n < 0 || n >= MAXQUOTES) {
        reporterror("Quote amount exceeds limit of %ld characters.\n", long(MAXQUOTES));
        // The line holds free text. Left in place, its words would be read as keywords and bring a
        // row of further errors.
        skiptolineend();
        return;
    }
    if (copytext(quotes[n], QUOTELENGTH, QUOTELENGTH, false, lineend)) {
        reporterror("Quote exceeds character size limit of %ld.\n", long(QUOTELENGTH));
        skiptolineend();
    }
}

// Used for episodes and for skills, with the table, its size and both messages given by the
// caller. The title runs to the end of the line and is put in upper case. One that is too long is
// stored cut, and the rest of its line is passed over.
void definetitle(char (*titles)[TITLELENGTH], int32_t count, const char* numbererror, const char* lengtherror) {
    int32_t n = 0;
    if (!readvalue(&n)) return;
    skipspaces();
    if (n < 0 || n >= count) {
        reporterror("%s", numbererror);
        skiptolineend();
        return;
    }
    if (copytext(titles[n], TITLELENGTH, TITLELENGTH - 1, true, lineend)) {
        reporterror("%s", lengtherror);
        skiptolineend();
    }
}

void definebetaname() {
    skipspaces();
    // No report if the text is too long: it is cut, and the next call drops the rest of the line.
    copytext(betanametext, BETANAMELENGTH, BETANAMELENGTH - 1, false, lineend);
    skiptolineend();
}

void definesound() {
    int32_t n = -1;
    bool valid = readvalue(&n);
    // A wrong number doesn't end the definition here. The name and the five values are still read,
    // so that the next statement starts at the right place, and only the storing is left out.
    if (valid && (n < 0 || n >= MAXSOUNDS)) {
        reporterror("Exceeded sound limit of %ld.\n", long(MAXSOUNDS));
        valid = false;
    }
    skipspaces();
    char name[SOUNDNAMELENGTH];
    if (copytext(name, sizeof(name), SOUNDNAMELENGTH - 1, false, nameend)) {
        say("%s\n", name);
        reporterror("Sound filename exceeded limit of %ld characters.\n", long(SOUNDNAMELENGTH - 1));
        while (*textpos && !nameend(*textpos)) textpos++;
    }
    if (valid && !pathallowed(name)) {
        reporterror("File name '%s' leaves the game's folders.\n", name);
        // The sound is still entered with its values, but without a file name.
        name[0] = 0;
    }
    int32_t values[5] = {};
    // A value that can't be read leaves its 0 from the line above.
    for (int32_t& v : values) readvalue(&v);
    if (!valid) return;
    std::memcpy(soundfilenames[n], name, sizeof(name));
    soundpitchstart[n] = int16_t(values[0]);
    soundpitchend[n] = int16_t(values[1]);
    soundpriority[n] = uint8_t(values[2]);
    soundflags[n] = uint8_t(values[3]);
    soundvolumebias[n] = int16_t(values[4]);
}

void definemusic() {
    int32_t episode = 0;
    bool valid = readvalue(&episode);
    if (valid && episode > MAXEPISODES) {
        reporterror("Volume number exceeds maximum volume count.\n");
        valid = false;
    }
    char (*slots)[MUSICNAMELENGTH] = specialsongs;
    int32_t capacity = MAXSPECIALSONGS;
    if (valid && episode > 0) {
        // Episodes count from 1 here, as 0 selects the special songs. Each has MAXLEVELSPEREPISODE
        // slots in one flat table: episode 1 starts at slot 0, episode 2 at slot
        // MAXLEVELSPEREPISODE.
        slots = levelmusicnames + (episode - 1) * MAXLEVELSPEREPISODE;
        capacity = MAXLEVELSPEREPISODE;
    }
    // For a valid episode the loop ends when its slots are used up. For an invalid one it runs to
    // the next keyword just to pass over the names.
    for (int32_t i = 0; peekscriptkeyword() == -1 && (!valid || i < capacity); i++) {
        if (!readtoken()) break;
        if (!valid) continue;
        if (std::strlen(token) >= size_t(MUSICNAMELENGTH))
            reporterror("Music file name exceeds character size limit of %ld.\n", long(MUSICNAMELENGTH - 1));
        if (!pathallowed(token)) {
            reporterror("File name '%s' leaves the game's folders.\n", token);
            slots[i][0] = 0;
            continue;
        }
        std::snprintf(slots[i], MUSICNAMELENGTH, "%s", token);
    }
}

void definestartup() {
    // All values are collected here before any setting changes. If one can't be read, the function
    // returns and the game's settings stay as they were.
    int32_t values[EXTENDEDSTARTUPCOUNT] = {};
    for (int32_t i = 0; i < STANDARDSTARTUPCOUNT; i++)
        if (!readvalue(&values[i])) return;
    // The two layouts differ in length. If something other than a keyword follows the last
    // standard value, the longer list is being read.
    bool extended = peekscriptkeyword() == -1;
    if (extended) {
        say("Looks like Meridel Edition CON files.\n");
        for (int32_t i = STANDARDSTARTUPCOUNT; i < EXTENDEDSTARTUPCOUNT; i++)
            if (!readvalue(&values[i])) return;
        scriptversion = 14;
    } else {
        say("Looks like Standard CON files.\n");
        scriptversion = 13;
    }
    for (const startupvalue& v : startupvalues) {
        int32_t position = extended ? v.extended : v.standard;
        // A negative position means that this layout has no such value, and the variable keeps
        // what it had.
        if (position < 0) continue;
        int32_t value = values[position];
        if (v.variable == &spentspritelimit) value = value < 0 ? 0 : value > 1024 ? 1024 : value;
        // The cast must fit the real width of the variable: a wider store would write over its
        // neighbours. Values too large for 16 or 8 bits lose their upper bits.
        if (v.bits == 32) *static_cast<int32_t*>(v.variable) = value;
        if (v.bits == 16) *static_cast<int16_t*>(v.variable) = int16_t(value);
        if (v.bits == 8) *static_cast<uint8_t*>(v.variable) = uint8_t(value);
    }
}

// Five fixed characters: two minute digits, a separator, two second digits; in 1/26 s.
int32_t readtime() {
    // "01:45" gives the digits 0, 1, 4 and 5 around a separator that is read but not used: (1 * 60
    // + 45) * 26 = 2730. At the end of the text each missing character counts as 0, and the
    // position stays on the terminating zero.
    int32_t digits[5];
    for (int32_t& d : digits) {
        unsigned char c = static_cast<unsigned char>(*textpos);
        if (c) {
            if (c == '\n') scriptlinenumber++;
            textpos++;
        } else {
            c = '0';
        }
        d = int32_t(c) - '0';
    }
    return ((10 * digits[0] + digits[1]) * 60 + 10 * digits[3] + digits[4]) * 26;
}

void definelevel() {
    int32_t episode = 0, level = 0;
    if (!readvalue(&episode) || !readvalue(&level)) return;
    if (episode < 0 || episode >= MAXEPISODES) {
        reportwarning("Volume number exceeds maximum volume count.\n");
        skiptolineend();
        return;
    }
    if (level < 0 || level >= MAXLEVELSPEREPISODE) {
        reportwarning("Level number exceeds maximum levels-per-episode count.\n");
        skiptolineend();
        return;
    }
    skipspaces();
    char* file = levelfilenames[episode][level];
    auto fileend = [](char c) { return c == ' ' || c == '\n' || c == '\r'; };
    if (copytext(file, LEVELFILENAMELENGTH, LEVELFILENAMELENGTH, false, fileend)) {
        reporterror("Level file name exceeds character size limit of %ld.\n", long(LEVELFILENAMELENGTH));
        while (*textpos && !fileend(*textpos)) textpos++;
    }
    if (!pathallowed(file)) {
        reporterror("File name '%s' leaves the game's folders.\n", file);
        // Only the file name is dropped. The times and the title behind it are still read, which
        // keeps the text position right.
        file[0] = 0;
    }
    // The times lie in flat tables, unlike the names, which are indexed by episode and level.
    // Level 2 of episode 1, both counted from 0, is entry MAXLEVELSPEREPISODE + 2.
    int32_t index = episode * MAXLEVELSPEREPISODE + level;
    skipspaces();
    levelpartimes[index] = readtime();
    skipspaces();
    leveldesignertimes[index] = readtime();
    skipspaces();
    if (copytext(levelnames[episode][level], TITLELENGTH, TITLELENGTH - 1, true, lineend)) {
        reporterror("Level name exceeds character size limit of %ld.\n", long(TITLELENGTH - 1));
        skiptolineend();
    }
}

void skipblockcomment() {
    // Kept for the error report, since a comment without an end runs the line count up to the last
    // line of the file.
    int32_t startline = scriptlinenumber;
    while (*textpos && !(textpos[0] == '*' && textpos[1] == '/')) {
        if (*textpos == '\n') scriptlinenumber++;
        textpos++;
    }
    if (!*textpos) {
        erroratline(startline, "Found '/*' with no '*/'.\n");
        return;
    }
    textpos += 2;
}

// Loads a whole file opened through the group-file layer into a new zero-terminated
// buffer; null when it cannot be allocated (length holds the file's length).
char* loadtext(int32_t handle, int64_t* length) {
    int32_t size = grplength(handle);
    *length = size < 0 ? 0 : size;
    // One byte more than the file, for the zero on which all the reading functions stop. The
    // caller owns the buffer and releases it with free.
    char* text = static_cast<char*>(std::malloc(size_t(*length) + 1));
    if (!text) return nullptr;
    int64_t got = 0;
    while (got < *length) {
        int32_t n = grpread(handle, text + got, int32_t(*length - got));
        if (n <= 0) break;
        got += n;
    }
    // Set behind the bytes really read, so that after a short read the text ends there and the
    // unfilled rest of the buffer is never parsed.
    text[got] = 0;
    return text;
}

void includefile() {
    if (!readtoken()) return;
    if (std::strlen(token) >= sizeof(scriptfilename)) {
        reporterror("Include name '%.32s...' exceeds the limit of %ld characters.\n", token, long(sizeof(scriptfilename) - 1));
        return;
    }
    if (!pathallowed(token)) {
        reporterror("File name '%s' leaves the game's folders.\n", token);
        return;
    }
    // This also ends the recursion of a file that includes itself.
    if (includedepth >= MAXSCRIPTINCLUDEDEPTH) {
        reporterror("Includes nested deeper than %ld.\n", long(MAXSCRIPTINCLUDEDEPTH));
        return;
    }
    char name[sizeof(scriptfilename)];
    // The name needs a copy of its own, because compiling the included text overwrites token.
    std::memcpy(name, token, std::strlen(token) + 1);
    int32_t handle = grpopen(name, usedefaultscripts ? 1 : 0);
    if (handle < 0) {
        reporterror("Could not find '%s'.\n", name);
        return;
    }
    int64_t length = 0;
    char* text = loadtext(handle, &length);
    grpclose(handle);
    if (!text) {
        reporterror("Could not allocate %ld bytes to include '%s'.\n", long(length + 1), name);
        return;
    }
    say("Including: %s (%ld bytes)\n", name, long(length));

    // Position, file name, line number and open conditions belong to one file and are put back
    // afterwards. Brace depth and an open actor or state are deliberately not among them here, so
    // they carry on across the border between files.
    const char* savedpos = textpos;
    char savedname[sizeof(scriptfilename)];
    std::memcpy(savedname, scriptfilename, sizeof(savedname));
    int32_t savedline = scriptlinenumber;
    int32_t savedifs = openifcount;

    textpos = text;
    std::memcpy(scriptfilename, name, sizeof(name));
    scriptlinenumber = 1;
    openifcount = 0;
    includedepth++;
    // Ends at the end of the included text, at a "}" that closes no block opened in it, or when
    // compiling stops altogether.
    while (compilescripttoken() == 0) {
    }
    includedepth--;
    scripttotallines += scriptlinenumber;

    textpos = savedpos;
    std::memcpy(scriptfilename, savedname, sizeof(savedname));
    scriptlinenumber = savedline;
    openifcount = savedifs;
    std::free(text);
}

// Called with the opcode word already taken back. What remains of a definition is its table
// entries, labels and operand words.
void compiledefinition(int32_t opcode) {
    switch (opcode) {
    case OP_DEFINELEVELNAME: definelevel(); break;
    case OP_ACTOR: defineactor(false); break;
    case OP_USERACTOR: defineactor(true); break;
    case OP_STATE: definestate(); break;
    case OP_DEFINE:
    case OP_ACTION:
    case OP_AI:
    case OP_MOVE: definelabel(opcode); break;
    case OP_LINECOMMENT: skiptolineend(); break;
    case OP_BLOCKCOMMENT: skipblockcomment(); break;
    case OP_MUSIC: definemusic(); break;
    case OP_INCLUDE: includefile(); break;
    case OP_DEFINESOUND: definesound(); break;
    case OP_GAMESTARTUP: definestartup(); break;
    case OP_BETANAME: definebetaname(); break;
    case OP_DEFINEQUOTE: definequote(); break;
    case OP_DEFINEVOLUMENAME:
        definetitle(episodenames, MAXEPISODES, "Volume number exceeds maximum volume count.\n",
                    "Volume name exceeds character size limit of 32.\n");
        break;
    case OP_DEFINESKILLNAME:
        definetitle(skillnames, MAXSKILLS, "Skill number exceeds maximum skill count.\n",
                    "Skill name exceeds character size limit of 32.\n");
        break;
    }
}

// Reads the next token, which must be a keyword: writes its opcode word and returns the
// opcode; -1 at the end of the text or after reporting what was found instead.
int32_t readscriptkeyword() {
    if (!readtoken()) return -1;
    int32_t opcode = findscriptkeyword(token);
    if (opcode >= 0) {
        // Written before the operands, so that they follow it. compileword takes it back when the
        // keyword turns out to be a definition.
        emit(opcode);
        return opcode;
    }
    // Braces and comment marks are token characters themselves, so "{ifdead" arrives as one
    // unknown token. These cases recognise such a start and name the missing space instead of an
    // unknown word.
    size_t n = std::strlen(token);
    if (n > 1 && token[0] == '{')
        reporterror("Expecting a SPACE or CR between '{' and '%s'.\n", token + 1);
    else if (n > 1 && token[0] == '}')
        reporterror("Expecting a SPACE or CR between '}' and '%s'.\n", token + 1);
    else if (n > 2 && std::strncmp(token, "//", 2) == 0)
        reporterror("Expecting a SPACE between '//' and '%s'.\n", token + 2);
    else if (n > 2 && std::strncmp(token, "/*", 2) == 0)
        reporterror("Expecting a SPACE between '/*' and '%s'.\n", token + 2);
    else if (n > 2 && std::strncmp(token, "*/", 2) == 0)
        reporterror("Expecting a SPACE between '*/' and '%s'.\n", token + 2);
    else
        reporterror("Expecting key word, but found '%s'.\n", token);
    return -1;
}

int32_t compileword() {
    int32_t opcode = readscriptkeyword();
    // An unknown word has been reported and used up, so 0 lets the list go on with the next one.
    // At the end of the text it is the following compilescripttoken call that ends the list.
    if (opcode < 0) return 0;
    const scriptword& word = scriptwords[opcode];
    // The same four keywords define something outside actors and states and use it inside them, so
    // this flag decides how they are compiled.
    bool incode = currentactorheader != 0 || instatedefinition;
    switch (word.form) {
    case scriptform::definition:
        takeback();
        compiledefinition(opcode);
        return 0;
    case scriptform::action:
    case scriptform::ai:
    case scriptform::move:
    case scriptform::state:
        if (!incode) {
            takeback();
            if (word.form == scriptform::state) definestate();
            else definelabel(opcode);
            return 0;
        }
        if (word.form == scriptform::state) {
            callstate();
        } else if (word.form == scriptform::action) {
            readslot(LABEL_ACTION);
        } else if (word.form == scriptform::ai) {
            readslot(LABEL_AI);
        } else {
            readslot(LABEL_MOVE);
            emitflags();
        }
        return 0;
    case scriptform::command:
        emitnumbers(opcode, word.operands);
        return 0;
    case scriptform::palfrom: {
        // Always four words, with 0 for each number left out.
        int32_t j = 0;
        for (; j < 4 && peekscriptkeyword() == -1; j++) readslot(LABEL_DEFINE);
        for (; j < 4; j++) emit(0);
        return 0;
    }
    case scriptform::condition:
    case scriptform::labelcondition:
    case scriptform::ifp:
        // For a label condition the operands field of the keyword table holds the mask of accepted
        // label kinds, not a number of operands.
        if (word.form == scriptform::condition) emitnumbers(opcode, word.operands);
        else if (word.form == scriptform::labelcondition) readslot(word.operands);
        else emitflags();
        compilebranch(true);
        // Counted only after the governed statement is done, so an "else" can't be matched with
        // the condition whose statement is still being compiled.
        openifcount++;
        return 0;
    case scriptform::elseword:
        if (openifcount == 0) {
            takeback();
            reporterror("Found 'else' with no 'if'.\n");
            return 0;
        }
        openifcount--;
        compilebranch(false);
        return 0;
    case scriptform::openblock:
        scriptbracedepth++;
        // The "}" ends this inner loop by returning 1. The block itself returns 0, so the list
        // around it goes on.
        while (compilescripttoken() == 0) {
        }
        return 0;
    case scriptform::closeblock:
        scriptbracedepth--;
        if (scriptbracedepth < 0) reporterror("Found more '}' than '{'.\n");
        return 1;
    case scriptform::enda:
        if (!currentactorheader) reporterror("Found 'enda' without defining 'actor'.\n");
        if (scriptbracedepth > 0) reporterror("Found more '{' than '}' before 'enda'.\n");
        // The actor is closed even after an error; otherwise every later actor would be reported
        // as lying inside this one.
        currentactorheader = 0;
        return 0;
    case scriptform::ends:
        if (!instatedefinition) reporterror("Found 'ends' with no 'state'.\n");
        if (scriptbracedepth > 0) reporterror("Found more '{' than '}' before 'ends'.\n");
        if (scriptbracedepth < 0) reporterror("Found more '}' than '{' before 'ends'.\n");
        instatedefinition = false;
        return 0;
    }
    return 0;
}

// Compiles one keyword with its operands; 1 ends the current statement list (end of the
// text, a "}", too many errors), 0 continues.
int32_t compilescripttoken() {
    // Every loop that compiles statements comes through here, so this one test unwinds all open
    // blocks, branches and includes after a stop.
    if (halted) return 1;
    if (scriptwritepos > SCRIPTCODEWORDS) {
        exitoverflow();
        return 1;
    }
    if (scripterrorcount > MAXERRORS) return 1;
    if (!textpos[0] || !textpos[1]) return 1;
    if (nesting >= MAXSCRIPTNESTING) {
        reporterror("Blocks and conditions nested deeper than %ld.\n", long(MAXSCRIPTNESTING));
        // Returning 1 alone would only end the innermost list, and the outer ones would go on in
        // the middle of an unfinished block.
        halted = true;
        return 1;
    }
    nesting++;
    int32_t result = compileword();
    nesting--;
    return result;
}

// Clearing the pointers makes a repeated call harmless, since freeing null does nothing.
// scriptlabelnames and scriptlabelvalues aren't touched, so each caller must point them elsewhere.
void freekeptlabels() {
    std::free(keptlabelnames);
    std::free(keptlabelvalues);
    keptlabelnames = nullptr;
    keptlabelvalues = nullptr;
}

}  // namespace

int32_t isscripttokenchar(int32_t c) {
    if (isletterordigit(c)) return 1;
    return c == '{' || c == '}' || c == '/' || c == '*' || c == '-' || c == '_' || c == '.';
}

// A tab is not a blank here.
int32_t isscriptblank(int32_t c) { return c == ' ' || c == '\r' || c == '\n'; }

char* labelkindnames(int32_t mask) {
    static constexpr const char* names[] = {"define", "state", "actor", "action", "ai", "move"};
    std::string text;
    // The order of the names must match the label kind bits. Mask 9, with bits 0 and 3, gives
    // "define or action"; a mask of 0 gives an empty text. The caller frees the copy.
    for (int32_t bit = 0; bit < 6; bit++) {
        if (!(mask & (1 << bit))) continue;
        if (!text.empty()) text += " or ";
        text += names[bit];
    }
    char* copy = static_cast<char*>(SafeMalloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

void compilescriptfile() {
    halted = false;
    exitrequested = false;
    int32_t handle = grpopen(mainscriptname, usedefaultscripts ? 1 : 0);
    if (handle < 0) {
        if (usedefaultscripts) {
            exitgame("\nMissing con file(s).");
        } else {
            char message[1024];
            std::snprintf(message, sizeof(message),
                          "CON file \"%s\" was not found.\n\nCheck that the \"%s\" file is in the TqKovo3D directory "
                          "and try running the game again.",
                          mainscriptname, maingroupname);
            exitgame(message);
        }
        return;
    }
    int32_t length = grplength(handle);
    say("Compiling: %s (%ld bytes)\n", mainscriptname, long(length < 0 ? 0 : length));
    int64_t size = 0;
    char* text = loadtext(handle, &size);
    grpclose(handle);
    if (!text) {
        char message[128];
        std::snprintf(message, sizeof(message), "Failed allocating %ld byte CON text buffer.", long(size + 1));
        exitgame(message);
        return;
    }

    // The old tables are cleared only once the new text is in memory, so a missing file or a
    // failed allocation leaves them as they were.
    std::memset(actorscripts, 0, sizeof(actorscripts));
    std::memset(actorkinds, 0, sizeof(actorkinds));
    std::memset(scriptcode, 0, sizeof(scriptcode));
    std::memset(scriptreferencebits, 0, sizeof(scriptreferencebits));
    freekeptlabels();
    // During the run the public pointers show the fixed stores. compilegamescripts later moves
    // them to heap copies of just the needed size.
    scriptlabelnames = labelnamestore;
    scriptlabelvalues = labelvaluestore;
    scriptlabelcount = 0;
    scriptlinenumber = 1;
    scriptwritepos = 1;
    scripterrorcount = 0;
    scriptwarningcount = 0;
    scripttotallines = 0;
    scriptbracedepth = 0;
    currentactorheader = 0;
    instatedefinition = false;
    openifcount = 0;
    nesting = 0;
    includedepth = 0;
    std::snprintf(scriptfilename, sizeof(scriptfilename), "%s", mainscriptname);

    textpos = text;
    while (compilescripttoken() == 0) {
    }
    // No pointer into the text may stay behind, as the buffer is freed below.
    textpos = "";
    if (exitrequested) {
        std::free(text);
        return;
    }
    if (scripterrorcount + scriptwarningcount > MAXERRORS) say("  * ERROR! Too many warnings or errors.\n");
    // Word 0 refers to the first position behind the code; it could not be filled earlier because
    // the size was unknown.
    scriptcode[0] = scriptreference(scriptwritepos);
    markscriptreference(0, true);
    std::free(text);

    if (scripterrorcount || scriptwarningcount)
        say("Found %ld warning(s), %ld error(s).\n", long(scriptwarningcount), long(scripterrorcount));

    if (scripterrorcount == 0) {
        // Warnings alone still give usable code. The question is put only if the group file is
        // open and the default scripts aren't the ones just compiled.
        if (scriptwarningcount && maingroupdescriptor >= 0 && !usedefaultscripts &&
            scriptcompilerservices.askyesno("Warnings found when compiling CON files. Use default CONs instead?",
                                            "CON File Compilation Warning")) {
            say(" Yes\n");
            usedefaultscripts = 1;
            return;
        }
        scripttotallines += scriptlinenumber;
        // Four bytes for each word without word 0: a write position of 101 means 100 words and 400
        // bytes.
        say("Code Size: %ld bytes (%ld labels).\n", long(4 * scriptwritepos - 4), long(scriptlabelcount));
        return;
    }
    // With the default scripts themselves failing there is nothing left to fall back on.
    if (usedefaultscripts) {
        exitgame("\nError compiling CON files.");
        return;
    }
    if (maingroupdescriptor < 0) return;
    if (scriptcompilerservices.askyesno("Errors found when compiling CON files. Use default CONs instead?",
                                        "CON File Compilation Error")) {
        say(" Yes\n");
        usedefaultscripts = 1;
    } else {
        // The player declined the default scripts, and there is no usable code to go on with.
        exitgame("");
    }
}

void compilegamescripts() {
    // The value from before the run shows whether the player has just agreed to the default
    // scripts. The second run can't offer them again, so there are at most two.
    int32_t before = usedefaultscripts;
    compilescriptfile();
    if (exitrequested) return;
    if (!before && usedefaultscripts) {
        say("  * Using default CONs.\n");
        compilescriptfile();
        if (exitrequested) return;
    }
    if (scriptlabelcount > MAXSCRIPTLABELS) {
        exitgame("Error: too many labels defined!");
        return;
    }
    char (*names)[SCRIPTLABELLENGTH] = nullptr;
    int32_t* values = nullptr;
    // Without labels both pointers stay null, and no zero-sized block is requested.
    if (scriptlabelcount > 0) {
        names = static_cast<char (*)[SCRIPTLABELLENGTH]>(std::malloc(size_t(scriptlabelcount) * SCRIPTLABELLENGTH));
        values = static_cast<int32_t*>(std::malloc(size_t(scriptlabelcount) * sizeof(int32_t)));
        if (!names || !values) {
            // One of the two allocations may have succeeded; freeing the null one does nothing.
            std::free(names);
            std::free(values);
            exitgame("Error: out of memory retaining labels\n");
            return;
        }
        std::memcpy(names, labelnamestore, size_t(scriptlabelcount) * SCRIPTLABELLENGTH);
        std::memcpy(values, labelvaluestore, size_t(scriptlabelcount) * sizeof(int32_t));
    }
    freekeptlabels();
    keptlabelnames = names;
    keptlabelvalues = values;
    scriptlabelnames = names;
    scriptlabelvalues = values;
}

void extractdefaultscripts() {
    static constexpr const char* names[] = {"GAME.CON", "USER.CON", "DEFS.CON"};
    for (const char* name : names) {
        int32_t handle = grpopen(name, 1);
        if (handle < 0) continue;
        int64_t length = 0;
        char* text = loadtext(handle, &length);
        grpclose(handle);
        if (!text) continue;
        // Written beside the old file, then renamed over it.
        std::string temporary = std::string(name) + ".new";
        if (FILE* f = std::fopen(temporary.c_str(), "wb")) {
            bool ok = std::fwrite(text, 1, size_t(length), f) == size_t(length);
            // The file is closed in every case. Its result counts too, because buffered data may
            // fail to reach the disk only at that moment.
            ok = std::fclose(f) == 0 && ok;
            // Until this succeeds the previous file keeps its content; after any failure only the
            // temporary one is removed.
            if (ok) ok = std::rename(temporary.c_str(), name) == 0;
            if (!ok) std::remove(temporary.c_str());
        }
        std::free(text);
    }
}

void resetscriptcompiler() {
    // Frees the label blocks first and then clears the public pointers, which may have been
    // showing them.
    freekeptlabels();
    scriptlabelnames = nullptr;
    scriptlabelvalues = nullptr;
    scriptlabelcount = 0;
    std::snprintf(scriptfilename, sizeof(scriptfilename), "(none)");
    std::snprintf(mainscriptname, sizeof(mainscriptname), "game.con");
    std::snprintf(maingroupname, sizeof(maingroupname), "kovo3d.grp");
    usedefaultscripts = 0;
    maingroupdescriptor = -1;
    scripterrorcount = 0;
    scriptwarningcount = 0;
    scriptlinenumber = 1;
    scripttotallines = 0;
    halted = false;
    exitrequested = false;
    scriptcompilerservices = defaultscriptcompilerhooks;
    resetscripttables();
}
