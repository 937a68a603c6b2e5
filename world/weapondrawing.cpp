// The weapon and hand pictures of the viewed player, placed in the 320 x 200
// virtual screen from the player's sway, look, raise and counters.
#include "world/weapondrawing.h"

#include <cstdlib>

#include "engine/engine.h"
#include "engine/palette.h"
#include "engine/tiles.h"
#include "engine/world.h"
#include "game/gamerecords.h"
#include "game/settings.h"
#include "game/statusbar.h"
#include "world/worldutil.h"

using namespace worldutil;

namespace {

// Swing phase of a shrunk player's hands, kept between frames.
int16_t shrunkhandphase = 0;

// Vertical offsets of the hand overlays by counter, the stomping leg's by
// counter and the idle gesture's frame by half counter.
constexpr int16_t handoffsets[21] = {0,    -8,   -16,  -32,  -64,  -84,  -108, -108, -108, -108, -108,
                                     -108, -108, -108, -108, -108, -96,  -72,  -64,  -32,  -16};
constexpr int16_t legoffsets[12] = {0, -8, -16, -32, -64, -84, -108, -108, -108, -72, -32, -8};
constexpr uint8_t idleframes[11] = {0, 1, 2, 2, 3, 3, 3, 2, 2, 1, 0};

// Frame steps of the weapons' pictures by counter.
constexpr uint8_t weapon1frames[5] = {0, 1, 2, 0, 0};
constexpr uint8_t weapon5frames[21] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2};
constexpr uint8_t weapon7kick[7] = {0, 4, 12, 24, 12, 4, 0};
constexpr uint8_t weapon9frames[6] = {0, 0, 1, 1, 2, 2};
constexpr uint8_t weapon10frames[11] = {0, 0, 1, 2, 1, 1, 0, 0, 0, 0, 0};

// A table entry with the index held to the table: counters that scripts or
// savegames leave outside the range the pictures were made for draw the
// nearest picture instead of reading past the table.
template <typename T, size_t N>
int32_t entry(const T (&table)[N], int32_t index) {
    // A counter of 30 on a table of 21 reads entry 20, and -2 reads entry 0.
    return table[index < 0 ? 0 : index >= int32_t(N) ? int32_t(N) - 1 : index];
}

constexpr int32_t MIRRORED = 4;

bool validsprite(int32_t i) { return i >= 0 && i < MAXSPRITES && sprites[i].status < MAXSTATUS; }

// The quantities every picture of one call is placed by.
struct placing {
    int32_t g;     // shade
    int32_t a;     // look arc
    int32_t h;     // half the look angle
    int32_t bx;    // base x
    int32_t d;     // drop
    int32_t t;     // turn
    int32_t v;     // vertical look
    int32_t p8;    // landing dip
    int32_t pal;   // the view palette
    int32_t palfb; // the view palette, the player's own when the floor has none
    bool nojitter; // the sprite's palette is 1
    // Half the look angle is taken off x, so the pictures slide sideways as the player looks
    // aside. X() and Y() read the fields as they are now, so a drawer that shifts bx, a or d must
    // do so before it calls them.
    int32_t X() const { return bx - h; }
    int32_t Y() const { return a - d; }
};

int32_t floorpalette(const gameplayer& p) { return validsector(p.sector) ? sectors[p.sector].floorpal : 0; }

int32_t viewpalette(const gameplayer& p) {
    if (validsprite(p.playersprite) && sprites[p.playersprite].pal == 1) return 1;
    return floorpalette(p);
}

// With floor palette 0 and a playerpal of 12 this gives 12 where viewpalette gives 0. The kick and
// stomp pictures use it, so the leg keeps the player's own palette.
int32_t viewpalettefallback(const gameplayer& p) {
    if (validsprite(p.playersprite) && sprites[p.playersprite].pal == 1) return 1;
    const int32_t f = floorpalette(p);
    return f ? f : p.playerpal;
}

// Works by pointer distance, so p must be an element of gameplayers itself; a copied record has no
// meaningful index.
int32_t playerindex(const gameplayer& p) { return int32_t(&p - gameplayers); }

// Gathers the sway, look and input values for one call. The weapon drawers take the result by
// value, so their own shifts do not leak into later pictures. A player without a usable sprite is
// placed from an empty record, whose scalex of 0 selects the small player's bob.
placing place(int32_t g, const gameplayer& p) {
    static const spriterecord none{};
    const spriterecord& s = validsprite(p.playersprite) ? sprites[p.playersprite] : none;
    placing q{};
    q.g = g;
    q.a = std::abs(int32_t(p.lookang)) / 9;
    q.h = p.lookang >> 1;
    const int32_t bob = s.scalex < 32 ? std::abs(sinetable[(p.swaycounter & 511) * 4] >> 9)
                                      : std::abs(sine(p.swaycounter >> 1) >> 10);
    q.bx = 12 - sine((p.swaycounter >> 1) + 512) / 1536 - p.weaponxoffset;
    // The raise is squared, so both signs lower the weapon: 10 takes 100 off the drop and -9 takes
    // 81, and Y() grows by the same amount.
    q.d = 80 - int32_t(p.weaponraise) * p.weaponraise - bob - 8 * p.landingdip;
    const int32_t pi = playerindex(p);
    const int32_t turn = (pi >= 0 && pi < MAXPLAYERS) ? currentinput[pi].turnspeed : 0;
    q.t = turn >> 4;
    q.v = (p.horizon - p.horizonoffset) >> 4;
    q.p8 = 8 * p.landingdip;
    q.pal = viewpalette(p);
    q.palfb = viewpalettefallback(p);
    q.nojitter = s.pal == 1;
    return q;
}

int32_t health(const gameplayer& p) { return validsprite(p.playersprite) ? sprites[p.playersprite].usertag : 0; }

// A picture in the view window at whole virtual-screen units.
void pic(int32_t x, int32_t y, int32_t tile, int32_t shade, int32_t pal, int32_t orientation = 0) {
    // drawweapontile takes the orientation before the palette, the reverse of pic's own order.
    drawweapontile(x, y, tile, shade, orientation, pal);
}

// Unlike pic, x and y are 16.16 fixed point here, so callers multiply virtual units by 65536.
// viewclip cuts the picture at the view window instead of the screen edges.
void screenpic(int32_t x, int32_t y, int32_t zoom, int32_t angle, int32_t tile, int32_t shade, int32_t pal,
               int32_t flags, bool viewclip) {
    if (viewclip)
        hudscreen.tile(x, y, zoom, angle, tile, shade, pal, flags, viewleft, viewtop, viewright, viewbottom);
    else
        hudscreen.tile(x, y, zoom, angle, tile, shade, pal, flags, 0, 0, screenwidth - 1, screenheight - 1);
}

// Runtime-library jitter: for looks only, outside the world's generator.
int32_t jitter(int32_t mask) { return std::rand() & mask; }

void drawkick(placing q, int32_t c) {
    if (c <= 0) return;
    if (c >= 5 && c <= 9)
        pic(q.X() + 160, q.Y() + 214, 2522, q.g, q.palfb);
    else
        pic(q.X() + 220, q.Y() + 250, 2521, q.g, q.palfb);
}

// Runs through the counter in stages and draws nothing past 26. From 5 on, x comes from constants
// less the look shift and not from X(), so the sideways sway stops. Tile 2530 slides out and back:
// count 10 puts it at 164, 290 and 14 at 132, 354, then 15 at 154, 310 and 19 at 162, 278, before
// h and Y are applied.
void drawweapon1(placing q, int32_t c) {
    constexpr int32_t O = 2;  // the frames' orientation, drawn as 0
    const int32_t h = q.h, Y = q.Y();
    if (c < 5) {
        pic(q.X() + 183 - (c == 2 ? 3 : 0), Y + 244, 2524 + entry(weapon1frames, c), q.g, q.pal, O);
    } else if (c <= 9) {
        pic(194 - h, Y + 230, 2528, q.g, q.pal, O);
    } else if (c <= 14) {
        pic(244 - 8 * c - h, Y + 130 + 16 * c, 2530, q.g, q.pal, O);
        pic(224 - h, Y + 220, 2529, q.g, q.pal, O);
    } else if (c <= 19) {
        pic(124 + 2 * c - h, Y + 430 - 8 * c, 2530, q.g, q.pal, O);
        pic(224 - h, Y + 220, 2529, q.g, q.pal, O);
    } else if (c <= 22) {
        pic(184 - h, Y + 235, 2532, q.g, q.pal, O);
        pic(224 - h, Y + 210, 2529, q.g, q.pal, O);
    } else if (c <= 24) {
        pic(164 - h, Y + 245, 2532, q.g, q.pal, O);
        pic(224 - h, Y + 220, 2529, q.g, q.pal, O);
    } else if (c <= 26) {
        pic(194 - h, Y + 235, 2529, q.g, q.pal, O);
    }
}

void drawweapon2(placing q, int32_t c) {
    const int32_t X = q.X() - 8, Y = q.Y();
    if (c == 1 || c == 2) {
        pic(X + 168, Y + 201, 2615, -128, q.pal);
        pic(X + 146, Y + 202, 2613, q.g, q.pal);
    } else if (c == 0 || (c >= 6 && c <= 8)) {
        pic(X + 146, Y + 202, 2613, q.g, q.pal);
    } else if (c == 3 || c == 4) {
        pic(X + 198, Y + 234, 2615, -128, q.pal);
        pic(X + 178, Y + 260, 2616, q.g, q.pal);
    } else if (c == 5 || (c >= 9 && c <= 12)) {
        pic(X + 158, Y + 220, 2616, q.g, q.pal);
    } else if (c >= 13 && c <= 15) {
        pic(X + 198, Y + 210, 2617, q.g, q.pal);
    } else if ((c >= 16 && c <= 19) || (c >= 24 && c <= 27)) {
        pic(X + 234, Y + 196, 2618, q.g, q.pal);
    } else if (c >= 20 && c <= 23) {
        pic(X + 240, Y + 196, 2619, q.g, q.pal);
    } else if (c >= 28 && c <= 30) {
        pic(X + 188, Y + 206, 2617, q.g, q.pal);
    }
}

void drawweapon3(placing q, int32_t c) {
    // These shifts must come before X and Y are taken below. The sideways one runs from -2 to 1,
    // since jitter(3) gives 0 to 3.
    if (c > 0) {
        q.d -= sine(c * 128) >> 12;
        if (!q.nojitter) q.bx += 1 - jitter(3);
    }
    const int32_t X = q.X(), Y = q.Y();
    pic(X + 168, Y + 260, 2536, q.g, q.pal);
    if (c == 0) {
        pic(X + 178, Y + 233, 2537, q.g, q.pal);
        return;
    }
    // One random value moves a flash on both axes, so it shakes along a diagonal, and the two
    // flashes shake independently. The tile is 2541 for counts 5 to 8 and 2542 for 9 to 11.
    if (c >= 5 && c <= 11) {
        const int32_t j = q.nojitter ? 0 : jitter(7);
        const int32_t j2 = q.nojitter ? 0 : jitter(7);
        const int32_t flash = 2541 + (c - 4) / 5;
        pic(X + 136 + j, Y + 208 + j - (c >> 1), flash, q.g, q.pal);
        pic(X + 180 + j2, Y + 208 + j2 - (c >> 1), flash, q.g, q.pal);
    }
    if (c >= 1 && c <= 7) {
        // The third flash shakes at any palette.
        const int32_t j3 = jitter(7);
        pic(X + 158 + j3, Y + 208 + j3 - (c >> 1), 2541 + (c - 2) / 5, q.g, q.pal);
        pic(X + 178, Y + 233, 2537 + (c >> 1), q.g, q.pal);
    } else if (c >= 8) {
        pic(X + 178, Y + 233, 2537, q.g, q.pal);
    }
}

void drawweapon4(placing q, int32_t c) {
    const int32_t s = sine((c + 6) * 128) >> 11;
    q.bx -= s;
    q.d += s;
    // The look arc counts double and the look shift h is left out, so X() and Y() cannot serve
    // here.
    const int32_t x = q.bx + 164, y = 2 * q.a + 176 - q.d;
    if (c > 0 && c < 8) pic(x, y, 2544 + (c >> 1), q.g, q.pal);
    pic(x, y, 2544, q.g, q.pal);
}

void drawweapon5(placing q, int32_t c) {
    if (c == 0) {
        pic(q.X() + 190, q.Y() + 260, 2573, q.g, q.pal);
        return;
    }
    // Three ramps on the drop that nearly meet: counts 6 and 7 both give -60, 10 gives 0, 11 gives
    // 20, 12 gives 18 and 19 gives -45. The picture sinks, comes up past its rest height and sinks
    // again; from 20 on there is no shift.
    if (c < 7)
        q.d -= 10 * c;
    else if (c <= 11)
        q.d += 20 * (c - 10);
    else if (c <= 19)
        q.d += 9 * (14 - c);
    pic(q.X() + 190, q.a - q.d + 250, 2573 + entry(weapon5frames, c), q.g, q.pal);
}

// Weapons 6 and 11 share their placing and differ in the gun tile and the glow's palette. The glow
// is drawn first so that the gun lies over it: at rest its shade pulses with weaponanim, in use it
// cycles through tiles 2559 to 2562.
void drawweapon6or11(placing q, int32_t c, bool eleven, const gameplayer& p) {
    q.bx += 28;
    q.a += 18;
    const int32_t glowpal = eleven ? 2 : 0;
    if (c == 0) {
        pic(q.X() + 184, q.Y() + 240, 2558, 16 - (sine(p.weaponanim) >> 10), glowpal);
        pic(q.X() + 188, q.Y() + 240, eleven ? 2554 : 2556, q.g, q.pal);
        return;
    }
    if (!q.nojitter) {
        q.bx += jitter(3);
        q.d += jitter(3);
    }
    pic(q.X() + 184, q.Y() + 240, 2559 + (c & 3), -32, glowpal);
    pic(q.X() + 188, q.Y() + 240, eleven ? 2555 : 2557, q.g, q.pal);
}

void drawweapon7(placing q, int32_t c, const gameplayer& p) {
    const int32_t X = q.X(), Y = q.Y();
    if (c == 0) {
        pic(X + 268, Y + 238, 2510, q.g, q.pal);
        pic(X + 30, Y + 240, 2510, q.g, q.pal, MIRRORED);
        return;
    }
    const int32_t j = entry(weapon7kick, c);
    const int32_t f = c < 4 ? 2510 : 2511;
    // weaponaux picks the side that kicks; the other keeps its resting picture. At count 3 the
    // kick is 24, which moves that side 12 outwards and 24 down.
    if (p.weaponaux != 0) {
        pic(X + 268 + (j >> 1), Y + j + 238, f, -32, q.pal);
        pic(X + 30, Y + 240, 2510, q.g, q.pal, MIRRORED);
    } else {
        pic(X + 30 - (j >> 1), Y + j + 240, f, -32, q.pal, MIRRORED);
        pic(X + 268, Y + 238, 2510, q.g, q.pal);
    }
}

void drawweapon8(placing q, int32_t c) {
    q.bx += 8;
    q.d -= 10;
    if (c > 6) q.a += 8 * c;
    const int32_t X = q.X(), Y = q.Y();
    if (c < 4) pic(X + 142, Y + 234, 2566, q.g, q.pal);
    pic(X + 130, Y + 249, 2563 + (c >> 2), q.g, q.pal);
    pic(X + 152, Y + 249, 2563 + (c >> 2), q.g, q.pal, MIRRORED);
}

void drawweapon9(placing q, int32_t c) {
    if (c == 0) {
        pic(q.X() + 210, q.Y() + 261, 2548, q.g, q.pal);
        return;
    }
    if (!q.nojitter) {
        q.bx += jitter(3);
        q.a += jitter(3);
    }
    q.d -= 16;
    pic(q.X() + 210, q.Y() + 261, 2550, -32, q.pal);
    // The inner % gives a negative result for a negative counter, so 6 is added: -1 becomes 5. A
    // counter of 8 becomes 2, which shows tile 2552.
    pic(q.X() + 210, q.Y() + 235, 2551 + weapon9frames[((c % 6) + 6) % 6], -32, q.pal);
}

void drawweapon10(placing q, int32_t c) { pic(102 - q.h, q.Y() + 258, 2570 + entry(weapon10frames, c), q.g, q.pal); }

void drawshownweapon(const placing& q, const gameplayer& p) {
    // During a change prevweapon holds the old weapon, which stays on show while it is put away.
    // At -1 there is none to put away and curweapon shows at once.
    const int32_t weapon = p.prevweapon >= 0 ? p.prevweapon : p.curweapon;
    const int32_t c = p.weaponcounter;
    switch (weapon) {
        case 0: drawkick(q, c); break;
        case 1: drawweapon1(q, c); break;
        case 2: drawweapon2(q, c); break;
        case 3: drawweapon3(q, c); break;
        case 4: drawweapon4(q, c); break;
        case 5: drawweapon5(q, c); break;
        case 6: drawweapon6or11(q, c, false, p); break;
        case 7: drawweapon7(q, c, p); break;
        case 8: drawweapon8(q, c); break;
        case 9: drawweapon9(q, c); break;
        case 10: drawweapon10(q, c); break;
        case 11: drawweapon6or11(q, c, true, p); break;
        default: break;
    }
}

}  // namespace

void resetweapondrawing() { shrunkhandphase = 0; }

bool drawfistoverlay(int32_t g, const gameplayer& p) {
    if (p.effectlock < 1) return false;
    const placing q = place(g, p);
    const int32_t e = p.effectlock > 32 ? 32 : p.effectlock;
    int32_t zoom = 65536 - 4 * sine((e + 8) * 64);
    if (zoom > 90612) zoom = 90612;
    if (zoom < 40920) zoom = 40290;
    screenpic((q.t + 222 - e) * 65536, (q.a + 194 + (sine((e + 6) * 128) >> 9)) * 65536, zoom, 0, 1640, g, q.pal,
              2, false);
    return true;
}

bool drawidlegesture(int32_t g, const gameplayer& p) {
    // drawplayerweapon lets a sprite of palette 1 through at zero health, so health has to be
    // asked for here as well.
    if (p.idlegesture == 0 || health(p) <= 0) return false;
    const placing q = place(g, p);
    screenpic((q.t - q.h + 160) * 65536, (q.a - q.p8 - q.v + 180) * 65536, 65536, 1024,
              2324 + entry(idleframes, p.idlegesture >> 1), g, q.pal, 6, true);
    return true;
}

bool drawhandgesture(int32_t g, const gameplayer& p) {
    if (p.handanim == 0) return false;
    const placing q = place(g, p);
    // The script starts the counter at 26; the table's last entry holds above 20.
    const int32_t counter = p.handanim < 0 ? 0 : p.handanim > 26 ? 26 : p.handanim;
    // The tile is 2576 for counters 26 down to 11 and 2577 from 10 down. The table's negative
    // offsets lift the hand: counter 16 gives -96, halved to -48.
    screenpic((q.t - q.h + 170) * 65536, ((entry(handoffsets, counter) >> 1) - q.v + q.a - q.p8 + 240) * 65536,
              65536, 0, 2576 + ((26 - counter) >> 4), g, q.pal, 2, true);
    return true;
}

bool drawkeycardhand(int32_t g, const gameplayer& p) {
    if (p.switchhand == 0 || health(p) <= 0) return false;
    const placing q = place(g, p);
    const int32_t counter = p.switchhand < 0 ? 0 : p.switchhand > 20 ? 20 : p.switchhand;
    const int32_t e = entry(handoffsets, counter);
    const int32_t pal = validsprite(p.switchsprite) ? sprites[p.switchsprite].pal : 0;
    const int32_t x = q.t + (e >> 2) - q.h + 170, y = q.a - q.p8 + e - q.v + 266;
    if (counter >= 11)
        pic(x, y, 2563 + (counter >> 3), g, pal);
    else
        pic(x, y, 2568, g, pal, MIRRORED);
    return true;
}

bool drawstompleg(int32_t g, const gameplayer& p) {
    if (p.stompcounter < 1 || p.stompcounter > 11 || health(p) <= 0) return false;
    const placing q = place(g, p);
    // The range test above is what makes this direct index valid. At counter 6 the offset is -108,
    // which puts the leg 108 up and 27 to the left.
    const int32_t e = legoffsets[p.stompcounter];
    pic(q.t + (e >> 2) - q.h + 105, q.a - q.p8 + e - q.v + 280, 2521, g, q.palfb, MIRRORED);
    return true;
}

// A blob's phase is the counter plus its number, so neighbours swing and turn out of step. A lower
// counter puts the blobs further down: 10 gives a y of 160 and 1 gives 196, before splattery is
// added.
void drawsplatter(const gameplayer& p) {
    const int32_t c = p.splattercounter;
    if (c == 0) return;
    const int32_t pi = playerindex(p);
    const int32_t turn = (pi >= 0 && pi < MAXPLAYERS) ? currentinput[pi].turnspeed : 0;
    const int32_t count = p.splatternumber < 0 ? 0 : p.splatternumber > 64 ? 64 : p.splatternumber;
    for (int32_t i = 0; i < count; i++) {
        const int32_t k = c + i;
        screenpic(((sine(k * 64) >> 10) - turn + p.splatterx[i]) * 65536, (p.splattery[i] - 4 * c + 200) * 65536,
                  (k + 8) * 512 - 256 * i, 256 - (std::abs(int32_t(sine(k * 32))) >> 5), 1637, 0, 0, 2, false);
    }
}

void drawplayerweapon() {
    if (viewplayer < 0 || viewplayer >= MAXPLAYERS) return;
    const gameplayer& p = gameplayers[viewplayer];
    if (p.viewsprite >= 0 || gamesettings.democamerasprite >= 0 || p.thirdpersonview > 0) return;
    if (!validsprite(p.playersprite)) return;
    const spriterecord& s = sprites[p.playersprite];
    if (s.pal != 1 && s.usertag < 1) return;

    // Larger shades are darker, so the limit keeps the weapon visible in a dark place.
    const int32_t g = s.shade > 24 ? 24 : s.shade;
    // The order of these calls is their priority. The first that draws ends the whole call, so the
    // leg, the weapon and the splatter are left out of that frame.
    if (drawfistoverlay(g, p) || drawidlegesture(g, p) || drawhandgesture(g, p) || drawkeycardhand(g, p)) return;
    drawstompleg(g, p);

    placing q = place(g, p);
    if (p.quickkick != 0) {
        // The quick kick starts at 14, set by handleplayeractionkeys, so k turns the remaining
        // count into an elapsed one; tile 2522 shows while quickkick is 9 to 5.
        const int32_t k = 14 - p.quickkick;
        if (k >= 5 && k <= 9)
            pic(q.bx - q.h + 144, q.Y() + 214, 2522, g, q.palfb, MIRRORED);
        else
            pic(q.bx - q.h + 80, q.Y() + 250, 2521, g, q.palfb, MIRRORED);
    }

    if (s.scalex < 40) {
        if (!p.jetpack) {
            const int32_t m = s.velx >> 1;
            // Half the speed both lifts the hands and moves the swing on: a velx of 40 lowers them
            // by 12 instead of 32 and adds 20 to the phase. The phase advances once per drawn
            // frame, so the swing depends on the frame rate.
            q.a += 32 - m;
            shrunkhandphase = int16_t(shrunkhandphase + m);
        }
        const int32_t sw = sine(shrunkhandphase);
        drawweapontilesectorpal(q.bx + (sw >> 10) - q.h + 250, q.a - std::abs(sw >> 8) + 258, g, 0);
        drawweapontilesectorpal(q.bx - (sw >> 10) - q.h + 40, q.a + std::abs(sw >> 8) + 200, g, MIRRORED);
        drawsplatter(p);
        return;
    }

    drawshownweapon(q, p);
    drawsplatter(p);
}

void drawmaskoverlay() {
    if (viewplayer < 0 || viewplayer >= MAXPLAYERS) return;
    const gameplayer& p = gameplayers[viewplayer];
    if (!p.underwatergear) return;
    const int32_t lift = (gamesettings.ScreenSize > 4 && !screenwide) ? 8 : 0;
    // Puts the tile's lower edge at 200, the bottom of the virtual screen, or at 192 when the lift
    // applies.
    const int32_t y = (200 - tileheights[2581] - lift) * 65536;
    const int32_t pal = viewpalette(p);
    screenpic(44 * 65536, y, 65536, 0, 2581, 0, pal, 18, true);
    screenpic(43 * 65536, y, 65536, 0, 2581, 0, pal, 18, true);
    // The right half is the same tile turned by 1024, with 4 added to the left half's flags: 18 +
    // 4 = 22.
    screenpic(277 * 65536, y, 65536, 1024, 2581, 0, pal, 22, true);
}
