// The game script interpreter: runs an actor's compiled code for one tic,
// applies its current move with steering, sight and dodge helpers, and the
// floor and ceiling probe and gravity step the movers share.
#pragma once
#include <cstdint>

// Interpreter state, valid while one actor runs. scriptip is the index in
// scriptcode of the word being executed.
extern int32_t scriptip;
extern int32_t scriptsprite;
extern int32_t scriptplayer;
extern int32_t scriptdistance;
// The running actor's six script temps: counter, move, action frame counter,
// frame offset, action and ai.
extern int32_t* scripttemps;
// 0 while the code runs; 1 after killit (deleted afterwards); 2 when the code
// stopped and the actor stays (a pickup found the player full, or a fault).
extern uint8_t scriptkilled;

// Move flags of an actor's hitag.
enum : int32_t {
    MOVE_FACEPLAYER = 0x1,
    MOVE_EASESPEED = 0x2,
    MOVE_EASEVERTICAL = 0x4,
    MOVE_RANDOMANGLE = 0x8,
    MOVE_FACEPLAYERSLOW = 0x10,
    MOVE_WOBBLE = 0x20,
    MOVE_FACEPLAYERAHEAD = 0x40,
    MOVE_OPENDIRECTION = 0x80,
    MOVE_JUMP = 0x100,
    MOVE_SEEKTARGET = 0x200,
    MOVE_OPENRETARGET = 0x400,
    MOVE_DODGE = 0x1000,
};

// Deepest nesting of blocks, states and branches one actor may reach; a state
// that calls itself stops there.
constexpr int32_t MAXSCRIPTDEPTH = 384;
// Most statements one actor may run in one tic.
constexpr int32_t MAXSCRIPTSTEPS = 1 << 20;

// Runs the actor's code for one tic on behalf of the player at that distance
// and applies its movement; may delete the sprite.
void runactorscript(int32_t sprite, int32_t player, int32_t distance);
// Executes one statement at scriptip; 1 ends the enclosing statement list.
int32_t interpretscript();
// Finishes a condition whose last operand is at scriptip; always 0.
int32_t scriptconditionstep(int32_t truth);
// Moves the running actor by its current move and flags.
void moveactorbyscript();
// Speed easing and the seek and open-direction behaviour of the move flags.
void steeractor(int32_t flags);
// A point near the target that the running actor can see: its sector, with
// the point in x and y, or -1 (also on tics the counter does not permit).
int32_t findsightpoint(int32_t target, int32_t* x, int32_t* y);
// The angle of the longest free ray of n around the sprite.
int32_t findopenangle(int32_t sprite, int32_t n);
// The length (|dx| + |dy|) of the longest free ray of n around the sprite.
int32_t findopendistance(int32_t sprite, int32_t n);
// 1 when a projectile comes at the running actor, which then turns away.
int32_t dodgeprojectiles();
// The signed turn from angle a to angle b, -1024..1024.
int32_t angledelta(int32_t a, int32_t b);
// Refreshes the sprite state's floor and ceiling z.
void probeactorfloorceiling(int32_t sprite);
// The gravity in a valid sector: none with a space floor, a sixth under a
// space ceiling or under water.
int32_t sectorgravity(int32_t sector);
// One tic of falling.
void applyactorgravity(int32_t sprite);

// Forgets the faults already reported (for tests).
void resetscriptinterpreter();

// Between the interpreter and the opcode effects.
// Runs the effect of a command or condition opcode at scriptip; the
// statement's result.
int32_t runscriptopcode(int32_t opcode);
// The word at an index of the code area; 0, with the script stopped, outside it.
int32_t scriptwordat(int32_t index);
// The code index a reference word at `index` names; -1, with the script
// stopped, when it names no word of the code area.
int32_t scripttargetat(int32_t index);
// The code index of an action, move or ai reference whose record of `words`
// words lies inside the code area; -1 otherwise (a plain number is no reference).
int32_t scriptrecordindex(int32_t reference, int32_t words);
// Stops the actor's code for this tic, with the message logged once.
void scriptfault(const char* what);
