// The game script interpreter and the actor movement that follows each
// actor's code.
#include "game/scriptinterp.h"

#include "engine/clipmove.h"
#include "engine/fixedpoint.h"
#include "engine/geometry.h"
#include "engine/palette.h"
#include "engine/trace.h"
#include "engine/world.h"
#include "game/gamerecords.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "online/service.h"
#include "platform/osd.h"
#include "world/motion.h"
#include "world/players.h"
#include "world/spawn.h"

// Runs the word code of one sprite at a time and then moves that sprite by what the code left
// behind. runactorscript binds the sprite, player and distance to the globals here,
// interpretscript walks the words through scriptip, and moveactorbyscript turns the resulting move
// and flags into angle, speed and position. Because all helpers share these globals, they work
// only for the actor bound last. A nonzero scriptkilled makes every nested call unwind: 1 leads to
// the sprite being freed, 2 marks a fault and leaves it alive.
int32_t scriptip;
int32_t scriptsprite;
int32_t scriptplayer;
int32_t scriptdistance;
// Points into the bound sprite's own state, so values last between runs. Slot 0 counts runs, 1
// refers to the move record, 4 to the action record, and 2 and 3 hold that action's progress.
int32_t* scripttemps;
uint8_t scriptkilled;

namespace {

constexpr int16_t PLAYERTILE = 1405;

// Each level is also a level of native recursion, so its limit bounds stack use.
int32_t depth;        // nesting of interpretscript calls
int32_t steps;        // statements run by the current actor this tic
bool faultreported;   // a fault message has been logged

// A full circle is 2048 units, so 512 is a quarter turn. The mask wraps negative and oversized
// angles into the table.
int32_t cosine(int32_t a) { return sinetable[(a + 512) & 2047]; }
int32_t sine(int32_t a) { return sinetable[a & 2047]; }

bool validsector(int32_t s) { return s >= 0 && s < MAXSECTORS; }
bool validsprite(int32_t s) { return s >= 0 && s < MAXSPRITES; }

// Opcodes that only the compiler reads: reaching one ends the actor.
bool isdefinitionopcode(uint32_t op) {
    switch (op) {
        case 0: case 1: case 19: case 20: case 39: case 54: case 55: case 57: case 60:
        case 76: case 79: case 98: case 107: case 108:
            return true;
        default:
            return false;
    }
}

// Tiles of the fixed-object list whose sleep countdown runs.
bool countsdownasfixed(int32_t tile) {
    static constexpr int16_t tiles[] = {675, 904, 1026, 1062, 1227, 1228, 1229, 1232, 1238, 1240, 2566};
    for (int16_t t : tiles)
        if (t == tile) return true;
    return false;
}

gameplayer& runningplayer() { return gameplayers[scriptplayer]; }

// The position actors steer for: the body while the player looks through a sprite.
void playerposition(const gameplayer& p, int32_t* x, int32_t* y) {
    *x = p.viewsprite >= 0 ? p.safex : p.x;
    *y = p.viewsprite >= 0 ? p.safey : p.y;
}

// Runs statements until one ends the list.
void runstatements() {
    // Ends even on endless code, since interpretscript returns 1 once the step limit has set
    // scriptkilled.
    while (!interpretscript()) {
    }
}

}  // namespace

void resetscriptinterpreter() {
    faultreported = false;
    depth = 0;
    steps = 0;
    scriptkilled = 0;
}

// Logs only the first fault after a reset, but stops the actor each time. A scriptkilled already
// at 1 is kept, so a fault cannot cancel a removal.
void scriptfault(const char* what) {
    if (!faultreported) {
        logprintf("Script of tile %d stopped: %s at word %d.\n", validsprite(scriptsprite) ? sprites[scriptsprite].picnum : -1,
                  what, int(scriptip));
        faultreported = true;
    }
    if (!scriptkilled) scriptkilled = 2;
}

// Returns 0 on a bad index, which is also a valid word, so callers must look at scriptkilled
// before they use the result.
int32_t scriptwordat(int32_t index) {
    if (index < 0 || index >= SCRIPTCODESIZE) {
        scriptfault("a word outside the code");
        return 0;
    }
    return scriptcode[index];
}

// Gives -1 whenever scriptkilled is set, even if the word itself was readable, so callers need
// just one test.
int32_t scripttargetat(int32_t index) {
    int32_t target = scriptreferenceindex(scriptwordat(index));
    if (target < 0 && !scriptkilled) scriptfault("a reference outside the code");
    return scriptkilled ? -1 : target;
}

// A result of 0 or more promises that all the given words can be read. Unlike scripttargetat it
// raises no fault, so a bad record is merely ignored by the caller.
int32_t scriptrecordindex(int32_t reference, int32_t words) {
    int32_t i = scriptreferenceindex(reference);
    if (i < 0 || i + words > SCRIPTCODESIZE) return -1;
    return i;
}

// Signed shortest turn from a to b, between -1024 and 1024. For a = 2000 and b = 40 the gap is
// 1960, so a becomes -48 and the result is 88 rather than -1960.
int32_t angledelta(int32_t a, int32_t b) {
    a &= 2047;
    b &= 2047;
    if (absvalue(a - b) < 1024) return b - a;
    if (b > 1024) b -= 2048;
    if (a > 1024) a -= 2048;
    return b - a;
}

void runactorscript(int32_t sprite, int32_t player, int32_t distance) {
    if (!validsprite(sprite) || player < 0 || player >= MAXPLAYERS) return;
    scriptdistance = distance;
    scriptsprite = sprite;
    scriptplayer = player;
    spriterecord& s = sprites[sprite];
    spritestate& st = spritestates[sprite];
    scripttemps = st.temp;
    if (s.picnum < 0 || s.picnum >= MAXSCRIPTTILES || actorscripts[s.picnum] == 0) return;
    int32_t header = scriptreferenceindex(actorscripts[s.picnum]);
    scriptkilled = 0;
    steps = 0;
    depth = 0;
    if (header < 0) {
        scriptip = 0;
        scriptfault("an actor header outside the code");
        return;
    }
    // The statements start after the four header words.
    scriptip = header + 4;

    // A sprite outside every sector can be neither run nor moved, so it is removed here, and an
    // enemy still counts as a kill.
    if (!validsector(s.sector)) {
        if (isenemysprite(sprite)) {
            gameplayers[player].kills++;
            if (gamesettings.playercount <= 1) StatAddKill();
        }
        freesprite(sprite);
        return;
    }

    if (scripttemps[4]) {
        int32_t a = scriptrecordindex(scripttemps[4], 5);
        if (a >= 0) {
            // The action's clock gains 4 per run and must exceed word 4 of the record. With a
            // delay of 10 it goes 4, 8, 12, so the third run advances the action and restarts the
            // clock.
            s.lotag = int16_t(s.lotag + 4);
            if (s.lotag > scriptcode[a + 4]) {
                scripttemps[2]++;
                s.lotag = 0;
                scripttemps[3] += scriptcode[a + 3];
            }
            // Slot 3 wraps after word 1 steps of word 3 each: 4 steps of 5 give 5, 10, 15, then 0.
            // Absolute values let a negative step wrap too. The test runs without an advance as
            // well, so a value too large for a newly set action also drops to 0.
            if (absvalue(scripttemps[3]) >= absvalue(scriptcode[a + 3] * scriptcode[a + 1])) scripttemps[3] = 0;
        }
    }

    runstatements();

    // Only 1 removes the sprite. After a fault the value is 2, and the actor goes on to move and
    // count down as usual.
    if (scriptkilled == 1) {
        if (s.picnum == 2200 && player == localplayer && gamesettings.demostate != 2) AchievementOnPlayerEvent();
        // In this mode the sprite stays in the world, and the early return also skips its
        // movement.
        if (s.picnum == 60 && gamesettings.gametype == 1 && gamesettings.playercount > 1) return;
        // Cleared before the sprite is freed, so the player does not keep an index to a sprite
        // that is gone.
        if (gameplayers[player].stomptarget == sprite) gameplayers[player].stomptarget = -1;
        freesprite(sprite);
        return;
    }

    moveactorbyscript();

    // Decides whether the sleep timer runs. With monster respawning on, enemies whose usertag is 0
    // or less are left out, as are items with cstat bit 0x8000 when items respawn.
    bool counts = false;
    if (s.status == 1) {
        if (isenemysprite(sprite))
            counts = !(s.scalex > 60) && !(s.usertag <= 0 && gamesettings.respawnmonsters);
        else
            counts = !((s.cstat & 0x8000) && gamesettings.respawnitems);
    } else if (s.status == 6) {
        counts = countsdownasfixed(s.picnum);
    }
    if (counts) {
        // A timer of 3 goes to 2, then 1, and the third run moves the sprite to status 2. A timer
        // of 0 means no countdown.
        if (st.sleeptimer > 1)
            st.sleeptimer--;
        else if (st.sleeptimer == 1)
            movespritestatus(sprite, 2);
    }
}

// Runs one statement at scriptip. A result of 1 ends the enclosing list and 0 lets it go on.
int32_t interpretscript() {
    if (scriptkilled) return 1;
    if (++steps > MAXSCRIPTSTEPS) {
        scriptfault("too many statements in one tic");
        return 1;
    }
    if (depth >= MAXSCRIPTDEPTH) {
        scriptfault("states or blocks nested too deeply");
        return 1;
    }
    // The destructor lowers depth on every return path, so the count stays right however a
    // statement ends.
    struct nesting {
        nesting() { depth++; }
        ~nesting() { depth--; }
    } level;

    int32_t word = scriptwordat(scriptip);
    // Must come before the opcode test: a failed read yields 0, which is a definition opcode and
    // would turn the fault into a removal.
    if (scriptkilled) return 1;
    // A negative word is no opcode.
    uint32_t op = uint32_t(word);
    if (op >= uint32_t(SCRIPTKEYWORDCOUNT) || isdefinitionopcode(op)) {
        // The 0 returned here does not continue the script, because the next call sees
        // scriptkilled and returns 1.
        scriptkilled = 1;
        return 0;
    }
    switch (op) {
        // The inner list ends at the closing word, which steps past itself, so the outer list
        // resumes right after the block.
        case OP_OPENBLOCK:
            scriptip++;
            runstatements();
            return 0;
        case OP_CLOSEBLOCK:
            scriptip++;
            return 1;
        // scriptip stays on this word on purpose. Each enclosing block returns 0, its list reads
        // the same word again and ends too, so the exit spreads outward until a state call
        // restores scriptip or the actor's run ends.
        case OP_ENDA:
        case OP_ENDS:
        case 12:  // break
            return 1;
        case OP_STATE: {
            int32_t target = scripttargetat(scriptip + 1);
            if (target < 0) return 1;
            // The opcode and its target take two words. The position is kept in a local, so states
            // can call further states.
            int32_t back = scriptip + 2;
            scriptip = target;
            runstatements();
            scriptip = back;
            return 0;
        }
        // Met in sequence only after a true branch has run, so it jumps over the alternative.
        case OP_ELSE: {
            int32_t target = scripttargetat(scriptip + 1);
            if (target < 0) return 1;
            scriptip = target;
            return 0;
        }
        default:
            return runscriptopcode(int32_t(op));
    }
}

// Expects scriptip on the word before the false target. With scriptip at 100, a true condition
// runs the statement at 102. A false one jumps to the target held in word 101, and if that is an
// else at 110, runs the statement at 112. The inner result can be dropped, since an ending word is
// read again by the caller's list.
int32_t scriptconditionstep(int32_t truth) {
    if (scriptkilled) return 0;
    if (truth) {
        scriptip += 2;
        interpretscript();
        return 0;
    }
    int32_t target = scripttargetat(scriptip + 1);
    if (target < 0) return 0;
    scriptip = target;
    // Left to interpretscript, this else would jump past its own body, so its two words are
    // skipped here.
    if (scriptwordat(scriptip) == OP_ELSE && !scriptkilled) {
        scriptip += 2;
        interpretscript();
    }
    return 0;
}

// Applies the flags in order: turning first, then speed, height limits and the clipped move. Later
// steps use the angle and speed set by earlier ones. A hitag of 0xFFFF counts as no flags.
void moveactorbyscript() {
    spriterecord& s = sprites[scriptsprite];
    spritestate& st = spritestates[scriptsprite];
    gameplayer& p = runningplayer();
    int32_t flags = uint16_t(s.hitag) == 0xFFFF ? 0 : uint16_t(s.hitag);
    scripttemps[0]++;
    int32_t counter = scripttemps[0];
    int32_t px, py;
    playerposition(p, &px, &py);

    if (flags & MOVE_FACEPLAYER) {
        // Turns a quarter of the remaining angle per run, so an error of 100 gives 25. Quarter
        // turns from -7 to -1 are skipped.
        int32_t d = angledelta(s.ang, vectorangle(px - s.x, py - s.y)) >> 2;
        if (d < -7 || d > -1) s.ang = int16_t(s.ang + d);
    }
    // One full swing takes 256 runs.
    if (flags & MOVE_WOBBLE) s.ang = int16_t(s.ang + (sine((counter & 255) * 8) >> 6));
    // Turns by a fixed 32 units whatever the error, so it can step past the goal and swing around
    // it.
    if (flags & MOVE_FACEPLAYERSLOW) {
        int32_t d = angledelta(s.ang, vectorangle(px - s.x, py - s.y));
        s.ang = int16_t(s.ang + 32 * signof(d));
    }
    // Negative velz is upward. The sine starts near its peak at angle 528 and falls off, so the
    // push weakens over the first 15 runs.
    if ((flags & MOVE_FACEPLAYER) && (flags & MOVE_JUMP) && counter < 16)
        s.velz = int16_t(s.velz - sine(((counter + 32) * 16) & 2047) / 32);
    if (flags & MOVE_FACEPLAYERAHEAD) {
        // Aims ahead of the player by a share of the player's velocity.
        int32_t gx = px + p.velx / 768, gy = py + p.vely / 768;
        int32_t d = angledelta(s.ang, vectorangle(gx - s.x, gy - s.y)) >> 2;
        if (d < -7 || d > -1) s.ang = int16_t(s.ang + d);
    }

    bool enemy = isenemysprite(scriptsprite);
    int32_t move = scriptrecordindex(scripttemps[1], 2);
    // Without a usable move or flags only the angle and the stored position are kept up to date.
    // Enemies with usertag 0 or less are placed again even when they stood still.
    if (move < 0 || flags == 0) {
        if ((!enemy || s.usertag > 0) && s.x == st.prevx && s.y == st.prevy) return;
        st.prevx = s.x;
        st.prevy = s.y;
        placesprite(scriptsprite, s.x, s.y, s.z);
        return;
    }

    // Halves the gap to the move's speed: from 0 towards 100 it gives 50, then 75 and 87.
    // steeractor then closes a further fifth for tiles other than the player's.
    if (flags & MOVE_EASESPEED) s.velx = int16_t(s.velx + ((scriptcode[move] - s.velx) >> 1));
    if (flags & MOVE_EASEVERTICAL) s.velz = int16_t(s.velz + ((16 * scriptcode[move + 1] - s.velz) >> 1));
    if (flags & MOVE_DODGE) dodgeprojectiles();
    if (s.picnum != PLAYERTILE) steeractor(flags);
    // The easing divides by 5 in integers, so a speed of 4 heading for 0 would never change. This
    // band lets the actor come to rest.
    if (s.velx >= -5 && s.velx <= 5) s.velx = 0;

    if (s.velx != 0 || s.velz != 0) {
        if (enemy && s.picnum != 2360) {
            // These two tiles keep a clearance from floor and ceiling while usertag is positive.
            // Since z grows downward, subtracting from the floor height raises the sprite.
            if ((s.picnum == 1880 || s.picnum == 1920) && s.usertag > 0) {
                if (s.picnum == 1920) {
                    int32_t f = floorheightat(s.sector, s.x, s.y);
                    if (s.z > f - 2048) {
                        s.z = f - 2048;
                        st.floorz = f;
                        s.velz = 0;
                    }
                    int32_t c = ceilingheightat(s.sector, s.x, s.y);
                    if (s.z - c < 20480) {
                        s.z = c + 20480;
                        s.velz = 0;
                    }
                } else if (s.velz > 0) {
                    int32_t f = floorheightat(s.sector, s.x, s.y);
                    if (s.z > f - 7680) s.z = f - 7680;
                } else {
                    int32_t c = ceilingheightat(s.sector, s.x, s.y);
                    if (s.z - c < 12800) {
                        s.z = c + 12800;
                        s.velz = 0;
                    }
                }
            } else if (s.picnum != 2420) {
                // Falling is limited by the floor stored at the last probe, rising by the ceiling
                // at the current point. Near the ceiling the climb is halved rather than stopped.
                if (s.velz > 0 && s.z > st.floorz) s.z = st.floorz;
                if (s.velz < 0) {
                    int32_t c = ceilingheightat(s.sector, s.x, s.y);
                    if (s.z - c < 16896) {
                        s.z = c + 16896;
                        s.velz = int16_t(s.velz >> 1);
                    }
                }
            }
        } else if (s.picnum == PLAYERTILE) {
            if (s.z - st.ceilingz < 8192) s.z = st.ceilingz + 8192;
        }

        int32_t speed = s.velx, direction = s.ang;
        bool moves = true;
        if (enemy && s.picnum != 2360) {
            // Close to the player the speed turns negative along the line to the player, so the
            // actor backs off: at distance 900 it is -124. The player is slowed as well, or halted
            // below 512.
            if (scriptdistance < 960 && s.scalex > 16) {
                direction = vectorangle(p.x - s.x, p.y - s.y);
                speed = scriptdistance - 1024;
                if (scriptdistance < 512) {
                    p.velx = 0;
                    p.vely = 0;
                } else {
                    p.velx = mulshift<16>(p.velx, playerfriction - 8192);
                    p.vely = mulshift<16>(p.vely, playerfriction - 8192);
                }
            } else if (s.picnum != 1880 && s.picnum != 1550 && s.picnum != 1920) {
                bool stomped = p.stomptarget == scriptsprite;
                // Moves in fewer, longer steps: every fourth run at four times the speed, or every
                // second at twice, which keeps the average horizontal speed. velz is not scaled,
                // and a stomped actor skips the move altogether.
                if (s.z == st.prevz && (gamesettings.playercount >= 2 || gamesettings.skill >= 2)) {
                    moves = (counter & 3) == 0 && !stomped;
                    speed *= 4;
                } else {
                    moves = (counter & 1) == 0 && !stomped;
                    speed *= 2;
                }
            }
        }
        if (moves) {
            int32_t dx = mulshift<14>(speed, cosine(direction));
            int32_t dy = mulshift<14>(speed, sine(direction));
            st.lastmove = int16_t(movespriteclipped(scriptsprite, dx, dy, s.velz, CLIPMASK_MOVE));
        }
    }

    if (enemy && validsector(s.sector) && s.status != MAXSTATUS) {
        const sectorrecord& sec = sectors[s.sector];
        // A parallax ceiling lights the enemy by the ceiling's shade, otherwise the floor's is
        // used. The shade covers half the gap per run, and integer division leaves a gap of 1 as
        // it is.
        int32_t target = (sec.ceilingflags & PLANE_PARALLAX) ? sec.ceilingshade : sec.floorshade;
        s.shade = int8_t(s.shade + (target - s.shade) / 2);
        if (sec.floorpic == 560) freesprite(scriptsprite);
    }
}

// Works in a cycle of 32 runs taken from slot 0, so different turns happen at different phases.
void steeractor(int32_t flags) {
    spriterecord& s = sprites[scriptsprite];
    spritestate& st = spritestates[scriptsprite];
    gameplayer& p = runningplayer();
    int32_t c = scripttemps[0] & 31;
    int32_t move = scriptrecordindex(scripttemps[1], 2);
    if (move >= 0) {
        // Closes a fifth of the gap per run: from 0 towards 100 it gives 20, 36, 48.
        s.velx = int16_t(s.velx + (scriptcode[move] - s.velx) / 5);
        if (s.velz < 648) s.velz = int16_t(s.velz + (16 * scriptcode[move + 1] - s.velz) / 5);
    }

    if (flags & MOVE_SEEKTARGET) {
        int32_t decoy = p.decoysprite;
        if (validsprite(decoy) && sprites[decoy].status != MAXSTATUS &&
            lineofsight(sprites[decoy].x, sprites[decoy].y, sprites[decoy].z, sprites[decoy].sector, s.x, s.y, s.z,
                        s.sector))
            s.parent = int16_t(decoy);
        else
            s.parent = p.playersprite;
        // For a player target the actor heads for its stored last seen point, while a decoy is
        // followed at its actual position.
        int32_t gx = st.lastseenx, gy = st.lastseeny;
        if (validsprite(s.parent) && sprites[s.parent].picnum != PLAYERTILE) {
            gx = sprites[s.parent].x;
            gy = sprites[s.parent].y;
        }
        int32_t goal = vectorangle(gx - s.x, gy - s.y);
        if (s.velx == 0 || s.picnum == 1880) {
            s.ang = int16_t(goal);
        } else {
            int32_t d = angledelta(s.ang, goal);
            if (c == 0 || c == 1) {
                if (absvalue(d) < 256) {
                    // The turn is 128 or -128 at random, and is undone if less than 844 units are
                    // free ahead.
                    int32_t turn = 128 - (enginerandom() & 256);
                    s.ang = int16_t(s.ang + turn);
                    if (probeaheaddistance(scriptsprite) < 844) s.ang = int16_t(s.ang - turn);
                }
            } else if (c >= 19 && c <= 25) {
                // An error of 600 turns by 150, while one of 400 would give only 100 and snaps
                // straight to the goal.
                if (absvalue(d / 4) >= 128)
                    s.ang = int16_t(s.ang + d / 4);
                else
                    s.ang = int16_t(goal);
            }
        }
    }

    // Once per cycle. Slot 0 is then a multiple of 32, so findopenangle traces on multiples of 64
    // and simply reverses the actor on the others.
    if (c == 0) {
        if (flags & MOVE_OPENRETARGET) {
            s.ang = int16_t(findopenangle(scriptsprite, 2));
            s.parent = p.playersprite;
        }
        if (flags & MOVE_OPENDIRECTION) s.ang = int16_t(findopenangle(scriptsprite, 2));
    }
}

// Looks for a point in view of the target that also sees the actor and lies nearer to the target
// than the actor does. Returns its sector, or -1 with x and y untouched. Works on one run in 64.
int32_t findsightpoint(int32_t target, int32_t* x, int32_t* y) {
    if (scripttemps[0] & 63) return -1;
    if (!validsprite(target)) return -1;
    const spriterecord& s = sprites[scriptsprite];
    const spriterecord& t = sprites[target];
    int32_t step = 1024;
    if (gamesettings.playercount > 1 || gamesettings.skill >= 3) step = 2048 / (1 + (enginerandom() & 1));
    int32_t actordistance = absvalue(s.x - t.x) + absvalue(s.y - t.y);
    for (int32_t a = t.ang; a < t.ang + 2048;) {
        int16_t hitsector, hitwall, hitsprite;
        int32_t hx, hy, hz;
        int32_t vz = 16384 - (enginerandom() & 32767);
        traceray(t.x, t.y, t.z - 4096, t.sector, cosine(a), sine(a), vz, &hitsector, &hitwall, &hitsprite, &hx, &hy,
                 &hz, CLIPMASK_TRACE);
        if (hitsector >= 0 && absvalue(hx - t.x) + absvalue(hy - t.y) < actordistance &&
            lineofsight(hx, hy, hz, hitsector, s.x, s.y, s.z - 4096, s.sector)) {
            *x = hx;
            *y = hy;
            return hitsector;
        }
        // At most 511 is taken from a step of 1024 or more, so the angle always advances and at
        // most four rays are traced.
        a += step - (enginerandom() & 511);
    }
    return -1;
}

// The longest free ray of n from the sprite, from 2048 above it, starting at its angle.
static void longestfreeray(int32_t sprite, int32_t n, int32_t* angle, int32_t* distance) {
    const spriterecord& s = sprites[sprite];
    // Keeps the step at 1 or more, without which the loop below would not end.
    if (n < 1) n = 1;
    if (n > 2048) n = 2048;
    // A count that does not divide 2048 gives one ray more: for 3 the step is 682 and the rays
    // start at 0, 682, 1364 and 2046.
    int32_t step = 2048 / n;
    int32_t best = -1, bestangle = s.ang;
    for (int32_t a = s.ang; a < s.ang + 2048; a += step) {
        int16_t hitsector, hitwall, hitsprite;
        int32_t hx, hy, hz;
        traceray(s.x, s.y, s.z - 2048, s.sector, cosine(a), sine(a), 0, &hitsector, &hitwall, &hitsprite, &hx, &hy,
                 &hz, CLIPMASK_TRACE);
        int32_t d = absvalue(hx - s.x) + absvalue(hy - s.y);
        // On a tie the earlier ray wins, which favours the current angle.
        if (d > best) {
            best = d;
            bestangle = a;
        }
    }
    *angle = bestangle & 2047;
    *distance = best < 0 ? 0 : best;
}

int32_t findopenangle(int32_t sprite, int32_t n) {
    if (!validsprite(sprite)) return 0;
    const spriterecord& s = sprites[sprite];
    // Saves the traces on most runs by answering with the reverse direction. This result is not
    // wrapped to 2047.
    if (s.picnum != PLAYERTILE && (spritestates[sprite].temp[0] & 63) > 2) return s.ang + 1024;
    int32_t angle, distance;
    longestfreeray(sprite, n, &angle, &distance);
    return angle;
}

int32_t findopendistance(int32_t sprite, int32_t n) {
    if (!validsprite(sprite)) return 0;
    int32_t angle, distance;
    longestfreeray(sprite, n, &angle, &distance);
    return distance;
}

// Turns the actor a quarter circle away from the first approaching sprite of status 4 in its
// sector, and returns 1 if it did.
int32_t dodgeprojectiles() {
    spriterecord& s = sprites[scriptsprite];
    int64_t ax = cosine(s.ang), ay = sine(s.ang);
    int32_t guard = 0;
    // The guard stops the walk even if the list links back on itself.
    for (int32_t i = firstinstatus[4]; i >= 0 && guard < MAXSPRITES; guard++) {
        int32_t next = nextinstatus[i];
        const spriterecord& b = sprites[i];
        if (b.parent != i && b.sector == s.sector) {
            // The products of map distances and table values are kept in 64 bits so they cannot
            // overflow.
            int64_t dx = b.x - s.x, dy = b.y - s.y;
            int64_t bx = cosine(b.ang), by = sine(b.ang);
            int64_t cross = bx * dy - by * dx;
            // Three tests: the sprite is ahead of the actor, it is heading towards it, and its
            // path passes close by. Table values are scaled by 16384, so 0x400000 means a miss
            // distance of 256 units.
            if (ax * dx + ay * dy >= 0 && bx * dx + by * dy < 0 && (cross < 0 ? -cross : cross) < 0x400000) {
                // Subtracting 1536 equals adding 512 on the circle, so the two cases are opposite
                // sides.
                s.ang = int16_t(s.ang - ((enginerandom() & 0x400) ? 512 : 1536));
                return 1;
            }
        }
        i = next;
    }
    return 0;
}

void probeactorfloorceiling(int32_t sprite) {
    if (!validsprite(sprite)) return;
    spriterecord& s = sprites[sprite];
    spritestate& st = spritestates[sprite];
    if (!validsector(s.sector)) return;
    int32_t status = s.status;
    if (status == 1 || status == 2 || status == 4 || status == 6 || status == 10) {
        int32_t ceilz, ceilhit, floorz, floorhit;
        findzbounds(s.x, s.y, s.z - 256, s.sector, &ceilz, &ceilhit, &floorz, &floorhit, status == 4 ? 4 : 127,
                    CLIPMASK_MOVE);
        st.ceilingz = ceilz;
        st.floorz = floorz;
        // The top two bits tell what kind of thing was hit, and the low bits give the sprite's
        // index.
        if (floorhit >= 0 && (floorhit & 0xC000) == HIT_SPRITE) {
            int32_t j = floorhit & (MAXSPRITES - 1);
            const spriterecord& under = sprites[j];
            if ((under.cstat & SPRITE_ORIENTATION) == 0) {
                bool push = false;
                if (isenemysprite(j) && under.pal != 1)
                    push = status != 4;
                else if (under.picnum == PLAYERTILE && isenemysprite(sprite))
                    push = true;
                else if (status == 4 && under.picnum == PLAYERTILE && s.parent == j) {
                    // A shot above its own parent takes the sector's planes, so the player who
                    // fired it does not count as its floor.
                    st.ceilingz = sectors[s.sector].ceilingheight;
                    st.floorz = sectors[s.sector].floorheight;
                }
                if (push) {
                    st.viewtile = -4;
                    // A negative speed shoves the sprite backward, off the one it stands on.
                    s.velx = -256;
                    movespriteforward(sprite, CLIPMASK_MOVE);
                }
            }
        }
    } else {
        st.ceilingz = sectors[s.sector].ceilingheight;
        st.floorz = sectors[s.sector].floorheight;
    }
}

// Needs a valid sector, as the index is not checked. A space floor wins over the other cases.
int32_t sectorgravity(int32_t sector) {
    if (floorisspace(sector)) return 0;
    if (ceilingisspace(sector) || sectors[sector].lotag == 2) return gravity / 6;
    return gravity;
}

void applyactorgravity(int32_t sprite) {
    if (!validsprite(sprite)) return;
    spriterecord& s = sprites[sprite];
    spritestate& st = spritestates[sprite];
    if (!validsector(s.sector)) return;
    const sectorrecord& sec = sectors[s.sector];
    int32_t g = sectorgravity(s.sector);
    int32_t status = s.status;
    if (status == 1 || status == 2 || status == 6 || status == 10) {
        int32_t ceilhit, floorhit;
        // The search starts 256 above the sprite and writes its bounds straight into the sprite's
        // state.
        findzbounds(s.x, s.y, s.z - 256, s.sector, &st.ceilingz, &ceilhit, &st.floorz, &floorhit, 127, CLIPMASK_MOVE);
    } else {
        st.ceilingz = sec.ceilingheight;
        st.floorz = sec.floorheight;
    }
    if (s.z < st.floorz - 256) {
        // The fall speed is capped before this run's gravity is added, both here and at 6144
        // below.
        if (sec.lotag == 2 && s.velz > 3122) s.velz = 3144;
        if (s.velz > 6143)
            s.velz = 6144;
        else
            s.velz = int16_t(s.velz + g);
        s.z += s.velz;
    }
    // Tested after the fall, so a sprite that dropped past the floor in this run is set back to
    // 256 above it at once.
    if (s.z >= st.floorz - 256) {
        s.z = st.floorz - 256;
        s.velz = 0;
    }
}
