// Game script words: the keyword table with the compiled form of each word, the code
// area with its reference bitmap, and the tables the compiler fills.
#pragma once
#include <cstdint>

// MAXEPISODES and MAXWEAPONS, shared with the command line and the game records.
#include "game/commandline.h"
#include "game/gamerecords.h"

// The code area: 23,040 usable words and 16 spare ones. Compiled code starts at word 1;
// word 0 holds a reference to the first unused word.
constexpr int32_t SCRIPTCODEWORDS = 23040;
constexpr int32_t SCRIPTCODESPARE = 16;
constexpr int32_t SCRIPTCODESIZE = SCRIPTCODEWORDS + SCRIPTCODESPARE;

// A reference word names another word of the code area by position.
constexpr int32_t SCRIPTREFERENCEBASE = 0x00400000;

constexpr int32_t MAXSCRIPTTILES = 9500;
constexpr int32_t MAXSCRIPTLABELS = 11264;
constexpr int32_t SCRIPTLABELLENGTH = 64;  // bytes per name, terminator included
constexpr int32_t SCRIPTKEYWORDCOUNT = 112;

constexpr int32_t MAXLEVELSPEREPISODE = 11;
constexpr int32_t MAXSKILLS = 5;
constexpr int32_t MAXQUOTES = 192;
constexpr int32_t QUOTELENGTH = 64;
constexpr int32_t MAXSOUNDS = 450;
constexpr int32_t SOUNDNAMELENGTH = 14;
constexpr int32_t MUSICNAMELENGTH = 13;
constexpr int32_t MAXSPECIALSONGS = 4;
constexpr int32_t LEVELFILENAMELENGTH = 128;
constexpr int32_t TITLELENGTH = 33;
constexpr int32_t BETANAMELENGTH = 128;

// Label kinds (a label has one; masks combine them).
enum : int32_t {
    LABEL_DEFINE = 1,
    LABEL_STATE = 2,
    LABEL_ACTOR = 4,
    LABEL_ACTION = 8,
    LABEL_AI = 16,
    LABEL_MOVE = 32,
};

// The opcodes that the compiler and the interpreter name.
enum scriptopcode : int32_t {
    OP_DEFINELEVELNAME = 0,
    OP_ACTOR = 1,
    OP_ENDA = 4,
    OP_ACTION = 7,
    OP_ELSE = 10,
    OP_PALFROM = 14,
    OP_STATE = 17,
    OP_ENDS = 18,
    OP_DEFINE = 19,
    OP_LINECOMMENT = 20,
    OP_AI = 24,
    OP_OPENBLOCK = 29,
    OP_CLOSEBLOCK = 30,
    OP_MOVE = 32,
    OP_BLOCKCOMMENT = 39,
    OP_IFP = 51,
    OP_MUSIC = 54,
    OP_INCLUDE = 55,
    OP_DEFINESOUND = 57,
    OP_IFSPAWNEDBY = 59,
    OP_GAMESTARTUP = 60,
    OP_BETANAME = 76,
    OP_DEFINEQUOTE = 79,
    OP_USERACTOR = 98,
    OP_NULLOP = 106,
    OP_DEFINEVOLUMENAME = 107,
    OP_DEFINESKILLNAME = 108,
};

// How a keyword compiles.
enum class scriptform : uint8_t {
    definition,     // writes no opcode word: tables, labels, records, comments, includes
    command,        // opcode, then `operands` numbers
    palfrom,        // opcode, up to four numbers padded to four
    action,         // inside code: opcode, action reference; else a definition
    ai,             // inside code: opcode, ai reference; else a definition
    move,           // inside code: opcode, move reference, OR of flags; else a definition
    state,          // inside code: opcode, state reference; else a definition
    condition,      // opcode, `operands` numbers, target, statement
    labelcondition, // opcode, a label of kind `operands`, target, statement
    ifp,            // opcode, OR of numbers, target, statement
    elseword,       // opcode, target, statement
    openblock,      // opcode, statements up to the closing one
    closeblock,     // opcode
    enda,           // opcode
    ends,           // opcode
};

struct scriptword {
    const char* name;
    scriptform form;
    uint8_t operands;  // number count, or the label kind of a labelcondition
};

// The keyword table: a keyword's opcode is its row.
extern const scriptword scriptwords[SCRIPTKEYWORDCOUNT];
// The opcode of a whole-token keyword (case-sensitive), -1 when it is none.
int32_t findscriptkeyword(const char* token);

// The code area and the bitmap of its words that hold references.
extern int32_t scriptcode[SCRIPTCODESIZE];
extern uint32_t scriptreferencebits[(SCRIPTCODESIZE + 31) / 32];

// The reference word naming word `index`.
constexpr int32_t scriptreference(int32_t index) { return SCRIPTREFERENCEBASE + 4 * index; }
// The index a reference names, -1 when the value is not a reference into the area.
int32_t scriptreferenceindex(int32_t value);
// 1 when word `index` of the code area holds a reference, else 0 (also out of range).
int32_t isscriptreference(int32_t index);
void markscriptreference(int32_t index, bool reference);

// Per-tile tables: a reference to the tile's actor header (0 none) and its actor kind.
extern int32_t actorscripts[MAXSCRIPTTILES];
extern uint8_t actorkinds[MAXSCRIPTTILES];

// The label table: during a compilation it lives in the compiler's own storage; after
// compilegamescripts it is kept in heap blocks of exactly scriptlabelcount entries.
extern char (*scriptlabelnames)[SCRIPTLABELLENGTH];
extern int32_t* scriptlabelvalues;
extern int32_t scriptlabelcount;
// The index of the first label with that name, -1 when none.
int32_t findscriptlabel(const char* name);

// Definition tables.
extern char levelfilenames[MAXEPISODES][MAXLEVELSPEREPISODE][LEVELFILENAMELENGTH];
extern char levelnames[MAXEPISODES][MAXLEVELSPEREPISODE][TITLELENGTH];
extern int32_t levelpartimes[MAXEPISODES * MAXLEVELSPEREPISODE];
extern int32_t leveldesignertimes[MAXEPISODES * MAXLEVELSPEREPISODE];
extern char episodenames[MAXEPISODES][TITLELENGTH];
extern char skillnames[MAXSKILLS][TITLELENGTH];
extern char quotes[MAXQUOTES][QUOTELENGTH];
extern char soundfilenames[MAXSOUNDS][SOUNDNAMELENGTH];
extern int16_t soundpitchstart[MAXSOUNDS];
extern int16_t soundpitchend[MAXSOUNDS];
extern uint8_t soundpriority[MAXSOUNDS];
extern uint8_t soundflags[MAXSOUNDS];
extern int16_t soundvolumebias[MAXSOUNDS];
extern char levelmusicnames[MAXEPISODES * MAXLEVELSPEREPISODE][MUSICNAMELENGTH];
extern char specialsongs[MAXSPECIALSONGS][MUSICNAMELENGTH];
extern char betanametext[BETANAMELENGTH];
// 13 for the standard start-up values, 14 for the extended form.
extern int32_t scriptversion;

// Start-up values of the script's `gamestartup`.
extern int32_t defaultviewshade;
extern int32_t impactdamage;
extern int32_t maxplayerhealth;
extern int16_t startitemamount;
extern int32_t unusedstartupvalue;
extern int32_t objectlifetime;
extern int32_t playerfriction;  // 52224 until set
extern int32_t gravity;         // 176 until set
extern int32_t blastradiusa, blastradiusb, blastradiusc, blastradiusd;
extern int32_t blastradiuse, blastradiusf, blastradiusg;
extern int32_t maxammo[MAXWEAPONS];
extern uint8_t blockingpickups;
extern int32_t weaponstartupvalue;
extern uint8_t explosiveownerflag;
extern int16_t spentspritelimit;  // 64 until set
extern uint8_t objectmode;

// One start-up value: where it lands and its position in each form (-1: absent).
struct startupvalue {
    void* variable;
    uint8_t bits;  // 32, 16 or 8
    int8_t standard;
    int8_t extended;
};
constexpr int32_t STANDARDSTARTUPCOUNT = 26;
constexpr int32_t EXTENDEDSTARTUPCOUNT = 30;
extern const startupvalue startupvalues[EXTENDEDSTARTUPCOUNT];

// Clears the code area, the per-tile and definition tables and puts the start-up values
// and `scriptversion` back to their values at program start (for tests).
void resetscripttables();
