// Game script words and the tables the compiler fills.
#include "game/scriptwords.h"

#include <cstring>

namespace {

using F = scriptform;

}  // namespace

// A row's position is the opcode written into compiled code, and the scriptopcode constants repeat
// some positions: "state" is row 17 and OP_STATE is 17. Inserting, removing or moving a row
// therefore changes the meaning of every later opcode. The row count must stay equal to
// SCRIPTKEYWORDCOUNT, because a row left empty would hold a null name that findscriptkeyword
// passes to strcmp.
const scriptword scriptwords[SCRIPTKEYWORDCOUNT] = {
    {"definelevelname", F::definition, 0},  // 0
    {"actor", F::definition, 0},
    {"addammo", F::command, 2},
    {"ifrnd", F::condition, 1},
    {"enda", F::enda, 0},
    {"ifcansee", F::condition, 0},
    {"ifhitweapon", F::condition, 0},
    {"action", F::action, 0},
    {"ifpdistl", F::condition, 1},
    {"ifpdistg", F::condition, 1},
    {"else", F::elseword, 0},  // 10
    {"strength", F::command, 1},
    {"break", F::command, 0},
    {"shoot", F::command, 1},
    {"palfrom", F::palfrom, 4},
    {"sound", F::command, 1},
    {"fall", F::command, 0},
    {"state", F::state, 0},
    {"ends", F::ends, 0},
    {"define", F::definition, 0},
    {"//", F::definition, 0},  // 20
    {"ifai", F::labelcondition, LABEL_AI},
    {"killit", F::command, 0},
    {"addweapon", F::command, 2},
    {"ai", F::ai, 0},
    {"addphealth", F::command, 1},
    {"ifdead", F::condition, 0},
    {"ifsquished", F::condition, 0},
    {"sizeto", F::command, 2},
    {"{", F::openblock, 0},
    {"}", F::closeblock, 0},  // 30
    {"spawn", F::command, 1},
    {"move", F::move, 0},
    {"ifwasweapon", F::condition, 1},
    {"ifaction", F::labelcondition, LABEL_ACTION},
    {"ifactioncount", F::condition, 1},
    {"resetactioncount", F::command, 0},
    {"debris", F::command, 2},
    {"pstomp", F::command, 0},
    {"/*", F::definition, 0},
    {"cstat", F::command, 1},  // 40
    {"ifmove", F::labelcondition, LABEL_MOVE},
    {"resetplayer", F::command, 0},
    {"ifonwater", F::condition, 0},
    {"ifinwater", F::condition, 0},
    {"ifcanshoottarget", F::condition, 0},
    {"ifcount", F::condition, 1},
    {"resetcount", F::command, 0},
    {"addinventory", F::command, 2},
    {"ifactornotstayput", F::condition, 0},
    {"hitradius", F::command, 5},  // 50
    {"ifp", F::ifp, 0},
    {"count", F::command, 1},
    {"ifactor", F::condition, 1},
    {"music", F::definition, 0},
    {"include", F::definition, 0},
    {"ifstrength", F::condition, 1},
    {"definesound", F::definition, 0},
    {"guts", F::command, 2},
    {"ifspawnedby", F::condition, 1},
    {"gamestartup", F::definition, 0},  // 60
    {"wackplayer", F::command, 0},
    {"ifgapzl", F::condition, 1},
    {"ifhitspace", F::condition, 0},
    {"ifoutside", F::condition, 0},
    {"ifmultiplayer", F::condition, 0},
    {"operate", F::command, 0},
    {"ifinspace", F::condition, 0},
    {"debug", F::command, 1},
    {"endofgame", F::command, 1},
    {"ifbulletnear", F::condition, 0},  // 70
    {"ifrespawn", F::condition, 0},
    {"iffloordistl", F::condition, 1},
    {"ifceilingdistl", F::condition, 1},
    {"spritepal", F::command, 1},
    {"ifpinventory", F::condition, 2},
    {"betaname", F::definition, 0},
    {"cactor", F::command, 1},
    {"ifphealthl", F::condition, 1},
    {"definequote", F::definition, 0},
    {"quote", F::command, 1},  // 80
    {"ifinouterspace", F::condition, 0},
    {"ifnotmoving", F::condition, 0},
    {"respawnhitag", F::command, 0},
    {"tip", F::command, 0},
    {"ifspritepal", F::condition, 1},
    {"money", F::command, 1},
    {"soundonce", F::command, 1},
    {"addkills", F::command, 1},
    {"stopsound", F::command, 1},
    {"ifawayfromwall", F::condition, 0},  // 90
    {"ifcanseetarget", F::condition, 0},
    {"globalsound", F::command, 1},
    {"lotsofglass", F::command, 1},
    {"ifgotweaponce", F::condition, 1},
    {"getlastpal", F::command, 0},
    {"pkick", F::command, 0},
    {"mikesnd", F::command, 0},
    {"useractor", F::definition, 0},
    {"sizeat", F::command, 2},
    {"addstrength", F::command, 1},  // 100
    {"cstator", F::command, 1},
    {"mail", F::command, 1},
    {"paper", F::command, 1},
    {"tossweapon", F::command, 0},
    {"sleeptime", F::command, 1},
    {"nullop", F::command, 0},
    {"definevolumename", F::definition, 0},
    {"defineskillname", F::definition, 0},
    {"ifnosounds", F::condition, 0},
    {"clipdist", F::command, 1},  // 110
    {"ifangdiffl", F::condition, 1},
};

// The comparison takes in the whole string, so "ifp" finds row 51 and not "ifpdistl" in row 8,
// which shares its prefix. The token must not be null.
int32_t findscriptkeyword(const char* token) {
    for (int32_t i = 0; i < SCRIPTKEYWORDCOUNT; i++)
        if (std::strcmp(token, scriptwords[i].name) == 0) return i;
    return -1;
}

// A plain number can have the same value as a reference: 4194320 is also the reference to word 4.
// The value alone can't tell them apart, so the bitmap below records which words are references.
int32_t scriptcode[SCRIPTCODESIZE];
// One bit per code word, rounded up: 23,056 words need 720.5 groups of 32, so there are 721.
uint32_t scriptreferencebits[(SCRIPTCODESIZE + 31) / 32];

// Undoes scriptreference: 0x00400010 is 16 bytes past the base and gives word 4, while 0x00400012
// falls between two words and gives -1. The spare words at the end count as valid targets.
int32_t scriptreferenceindex(int32_t value) {
    // The subtraction is done in 64 bits, since a very negative value minus the base would
    // overflow 32 bits.
    int64_t offset = int64_t(value) - SCRIPTREFERENCEBASE;
    if (offset < 0 || (offset & 3) != 0 || offset / 4 >= SCRIPTCODESIZE) return -1;
    return int32_t(offset / 4);
}

// The upper bits of the index pick the bitmap word and the low five the bit: index 70 is bit 6 of
// word 2.
int32_t isscriptreference(int32_t index) {
    if (index < 0 || index >= SCRIPTCODESIZE) return 0;
    return (scriptreferencebits[index >> 5] >> (index & 31)) & 1;
}

// Call this with false when a plain number replaces a reference, or the stale bit keeps the word
// marked as one. An index outside the code area is ignored.
void markscriptreference(int32_t index, bool reference) {
    if (index < 0 || index >= SCRIPTCODESIZE) return;
    uint32_t bit = 1u << (index & 31);
    if (reference)
        scriptreferencebits[index >> 5] |= bit;
    else
        scriptreferencebits[index >> 5] &= ~bit;
}

// Zero can mean "no actor" because the lowest reference is SCRIPTREFERENCEBASE, which is not zero.
int32_t actorscripts[MAXSCRIPTTILES];
uint8_t actorkinds[MAXSCRIPTTILES];

// Names and values are parallel: an index from findscriptlabel serves both. These are pointers to
// storage held elsewhere, so sizeof can't give the size of the table; scriptlabelcount does.
char (*scriptlabelnames)[SCRIPTLABELLENGTH] = nullptr;
int32_t* scriptlabelvalues = nullptr;
int32_t scriptlabelcount = 0;

// With duplicate names the earliest entry wins. A null name or a table not yet set up gives -1,
// the same as an unknown label.
int32_t findscriptlabel(const char* name) {
    if (!name || !scriptlabelnames) return -1;
    for (int32_t i = 0; i < scriptlabelcount; i++)
        if (std::strcmp(scriptlabelnames[i], name) == 0) return i;
    return -1;
}

char levelfilenames[MAXEPISODES][MAXLEVELSPEREPISODE][LEVELFILENAMELENGTH];
char levelnames[MAXEPISODES][MAXLEVELSPEREPISODE][TITLELENGTH];
int32_t levelpartimes[MAXEPISODES * MAXLEVELSPEREPISODE];
int32_t leveldesignertimes[MAXEPISODES * MAXLEVELSPEREPISODE];
char episodenames[MAXEPISODES][TITLELENGTH];
char skillnames[MAXSKILLS][TITLELENGTH];
char quotes[MAXQUOTES][QUOTELENGTH];
char soundfilenames[MAXSOUNDS][SOUNDNAMELENGTH];
int16_t soundpitchstart[MAXSOUNDS];
int16_t soundpitchend[MAXSOUNDS];
uint8_t soundpriority[MAXSOUNDS];
uint8_t soundflags[MAXSOUNDS];
int16_t soundvolumebias[MAXSOUNDS];
char levelmusicnames[MAXEPISODES * MAXLEVELSPEREPISODE][MUSICNAMELENGTH];
char specialsongs[MAXSPECIALSONGS][MUSICNAMELENGTH];
char betanametext[BETANAMELENGTH];
int32_t scriptversion = 13;

int32_t defaultviewshade;
int32_t impactdamage;
int32_t maxplayerhealth;
int16_t startitemamount;
int32_t unusedstartupvalue;
int32_t objectlifetime;
// Non-zero starting values such as this one, gravity, spentspritelimit and scriptversion are
// repeated in resetscripttables; change both places together.
int32_t playerfriction = 52224;
int32_t gravity = 176;
int32_t blastradiusa, blastradiusb, blastradiusc, blastradiusd;
int32_t blastradiuse, blastradiusf, blastradiusg;
int32_t maxammo[MAXWEAPONS];
uint8_t blockingpickups;
int32_t weaponstartupvalue;
uint8_t explosiveownerflag;
int16_t spentspritelimit = 64;
uint8_t objectmode;

// Rows stand in the order of the extended form. Four rows have no place in the standard form,
// which closes the gaps: gravity is extended 7 and standard -1, so blastradiusa is extended 8 but
// standard 7. The bit width must match the real type of the variable, because the untyped pointer
// is cast by it.
const startupvalue startupvalues[EXTENDEDSTARTUPCOUNT] = {
    {&defaultviewshade, 32, 0, 0},
    {&impactdamage, 32, 1, 1},
    {&maxplayerhealth, 32, 2, 2},
    {&startitemamount, 16, 3, 3},
    {&unusedstartupvalue, 32, 4, 4},
    {&objectlifetime, 32, 5, 5},
    {&playerfriction, 32, 6, 6},
    {&gravity, 32, -1, 7},
    {&blastradiusa, 32, 7, 8},
    {&blastradiusb, 32, 8, 9},
    {&blastradiusc, 32, 9, 10},
    {&blastradiusd, 32, 10, 11},
    {&blastradiuse, 32, 11, 12},
    {&blastradiusf, 32, 12, 13},
    {&blastradiusg, 32, 13, 14},
    {&maxammo[1], 32, 14, 15},
    {&maxammo[2], 32, 15, 16},
    {&maxammo[3], 32, 16, 17},
    {&maxammo[4], 32, 17, 18},
    {&maxammo[5], 32, 18, 19},
    {&maxammo[6], 32, 19, 20},
    {&maxammo[7], 32, 20, 21},
    {&maxammo[8], 32, 21, 22},
    {&maxammo[9], 32, 22, 23},
    {&maxammo[11], 32, -1, 24},
    {&blockingpickups, 8, 23, 25},
    {&weaponstartupvalue, 32, 24, 26},
    {&explosiveownerflag, 8, 25, 27},
    {&spentspritelimit, 16, -1, 28},
    {&objectmode, 8, -1, 29},
};

// The sizeof calls give full sizes because these are true arrays. The label table is reached
// through pointers and is left as it is.
void resetscripttables() {
    std::memset(scriptcode, 0, sizeof(scriptcode));
    std::memset(scriptreferencebits, 0, sizeof(scriptreferencebits));
    std::memset(actorscripts, 0, sizeof(actorscripts));
    std::memset(actorkinds, 0, sizeof(actorkinds));
    std::memset(levelfilenames, 0, sizeof(levelfilenames));
    std::memset(levelnames, 0, sizeof(levelnames));
    std::memset(levelpartimes, 0, sizeof(levelpartimes));
    std::memset(leveldesignertimes, 0, sizeof(leveldesignertimes));
    std::memset(episodenames, 0, sizeof(episodenames));
    std::memset(skillnames, 0, sizeof(skillnames));
    std::memset(quotes, 0, sizeof(quotes));
    std::memset(soundfilenames, 0, sizeof(soundfilenames));
    std::memset(soundpitchstart, 0, sizeof(soundpitchstart));
    std::memset(soundpitchend, 0, sizeof(soundpitchend));
    std::memset(soundpriority, 0, sizeof(soundpriority));
    std::memset(soundflags, 0, sizeof(soundflags));
    std::memset(soundvolumebias, 0, sizeof(soundvolumebias));
    std::memset(levelmusicnames, 0, sizeof(levelmusicnames));
    std::memset(specialsongs, 0, sizeof(specialsongs));
    std::memset(betanametext, 0, sizeof(betanametext));
    scriptversion = 13;
    // Each variable is cleared through its declared width; a 32-bit store into an 8-bit variable
    // would overwrite its neighbours.
    for (const startupvalue& v : startupvalues) {
        if (v.bits == 32) *static_cast<int32_t*>(v.variable) = 0;
        if (v.bits == 16) *static_cast<int16_t*>(v.variable) = 0;
        if (v.bits == 8) *static_cast<uint8_t*>(v.variable) = 0;
    }
    // The start-up table has no rows for maxammo[0] and maxammo[10], so the loop above misses
    // them.
    std::memset(maxammo, 0, sizeof(maxammo));
    // These three come after the loop, which has just set them to zero.
    playerfriction = 52224;
    gravity = 176;
    spentspritelimit = 64;
}
