/*
 * Draws one frame of the world through a player's eyes, a chase camera, a looked-through sprite or
 * a demo camera. Each view takes the same three steps in order: renderworld collects the visible
 * sprites, adjustvisiblesprites rewrites the collected copies, and rendermasked draws them.
 * renderplayerview brackets this with the interpolated world values, and draws portal views and
 * the mirror ahead of the main view. Sprite looks are changed in the copies, whose parent field
 * leads back to the world's sprite. Where sprites, walls or sectors themselves are altered for the
 * drawing, they are put back once the views are done.
 */
#include "game/playerview.h"

#include <cstdlib>
#include <cstring>

#include "engine/engine.h"
#include "engine/geometry.h"
#include "engine/palette.h"
#include "engine/rendertarget.h"
#include "engine/screen.h"
#include "engine/sectorscan.h"
#include "engine/sprites.h"
#include "engine/tiles.h"
#include "engine/trace.h"
#include "engine/world.h"
#include "game/gamemain.h"
#include "game/gamerecords.h"
#include "game/levelsetup.h"
#include "game/menurequests.h"
#include "game/overlay.h"
#include "game/scriptinterp.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "game/statusbar.h"
#include "game/tics.h"
#include "game/worldtic.h"
#include "glrender/glstate.h"
#include "glrender/models.h"
#include "menus/menushell.h"
#include "platform/cache.h"
#include "platform/clock.h"
#include "platform/video.h"
#include "world/fixedobjects.h"
#include "world/interactions.h"
#include "world/interpolation.h"
#include "world/spawn.h"
#include "world/viewstate.h"

// The engine's copies of the sprites the last world view collected.
extern spriterecord visiblesprites[MAXVISIBLESPRITES];
// Grows while adjustvisiblesprites runs, because shadows and held weapons are appended; the loops
// there work on the count taken at entry.
extern int32_t visiblespritecount;

// Nonzero while the mirror's copies are adjusted. It lets the viewed player's own body show, and
// flips sprites that have no script action.
uint8_t mirrorpass;
// A request for a small picture of the view: the next frame drawn without a demo camera goes into
// THUMBNAILTILE, not the screen, and clears the request.
uint8_t thumbnailpending;
// The gameclock value up to which recovervisibility eases the shade back; from then on it takes
// the default level at once.
int32_t flashendclock;
// The distance shade each player's view is drawn with. It is kept apart from the player's
// viewshade, so a flash seen on this machine leaves the world's value alone.
int32_t viewvisibility[16];
// The tile last chosen for each sprite, by sprite number. A negative entry is not a tile but a
// countdown of adjusting passes, so code that stores a tile first tests for 0 or above.
int16_t displayedtiles[16384];

namespace {

constexpr int32_t PLAYERSPRITETILE = 1405;
constexpr int16_t ADDEDCOPY = 99;  // status of copies this pass adds

// The last range given to setviewaspect; -1 matches no range and forces the next ordinary frame to
// set it again.
int32_t lastviewrange = -1;
// The viewshade each player had when the view last looked, so that a new
// value the world writes is taken over.
int32_t lastworldshade[MAXPLAYERS];
// Needed because a first viewshade of 0 would equal the zeroed lastworldshade and would not be
// noticed as new.
bool lastworldshadeknown[MAXPLAYERS];
// The displayed tile as the world last wrote it, per sprite.
int16_t lastworldviewtile[MAXSPRITES];

// Saved sector heights and pictures of the portal views.
int32_t savedheights[MAXSECTORS];
// One height and one picture per sector are enough, since a portal view moves either ceilings or
// floors, not both.
int16_t savedpics[MAXSECTORS];

// A status of MAXSTATUS or above counts as an unused slot, so a number in range is not enough to
// make a sprite valid.
bool validsprite(int32_t i) { return i >= 0 && i < MAXSPRITES && sprites[i].status < MAXSTATUS; }
bool validsectorindex(int32_t s) { return s >= 0 && s < sectorcount && s < MAXSECTORS; }
// One bit per tile: tile 13 is bit 5 of byte 1. The tile must not be negative.
bool tiledrawn(int32_t t) { return (tilesdrawn[t >> 3] >> (t & 7)) & 1; }
void cleartiledrawn(int32_t t) { tilesdrawn[t >> 3] &= uint8_t(~(1 << (t & 7))); }

// A full turn is 2048, and the mask also folds negative angles: -512 reads entry 1536.
int32_t sine(int32_t a) { return sinetable[a & 2047]; }
// The fraction runs from 0 (prev) to 65536 (cur): 100 to 200 at 16384 gives 125. The product needs
// 64 bits, since a difference of 32768 times 65536 already overflows 32.
int32_t interpolate(int32_t prev, int32_t cur, int32_t fraction) {
    return prev + int32_t(int64_t(cur - prev) * fraction / 65536);
}
// Turns the short way round. From 2000 to 100 the difference folds to 148, so at half way the
// result is 2000 + 74 = 2074, which wraps to 26.
int32_t interpolateangle(int32_t prev, int32_t cur, int32_t fraction) {
    int32_t d = ((cur - prev + 1024) & 2047) - 1024;
    return (prev + int32_t(int64_t(d) * fraction / 65536)) & 2047;
}

// A tile sum kept inside the tile table.
int16_t clamptile(int32_t t) { return int16_t(t < 0 ? 0 : t >= MAXSCRIPTTILES ? MAXSCRIPTTILES - 1 : t); }

bool respawnmarkerson() { return gamesettings.respawnmarkers != 0; }

// A tile bound to a model is drawn as the model in a video mode above 8 bits:
// it picks no rotation frame and is never mirrored.
bool drawnasmodel(int32_t tile) { return usemodels && modelsinited && bpp > 8 && mdtilemodel(tile) >= 0; }
// The tile is left alone; just the mirroring is taken off, as a model is turned by its own angle.
void keepmodeltile(spriterecord& c) { c.cstat &= uint16_t(~SPRITE_XFLIP); }

// The sector's shade that copies take: the ceiling's under a parallax sky.
int32_t sectorshade(int32_t sector) {
    if (!validsectorindex(sector)) return 0;
    const sectorrecord& s = sectors[sector];
    int32_t shade = (s.ceilingflags & PLANE_PARALLAX) ? s.ceilingshade : s.floorshade;
    return shade == -128 ? -127 : shade;
}

// Tiles the parental lock hides.
constexpr int16_t parentalhidden[] = {
    568,  577,  603,  693,  753,  768,  769,  774,  779,  869,  963,  964,  965,  1280, 1289, 1294, 1298,
    1306, 1312, 1317, 1321, 1323, 1324, 1325, 1334, 1335, 1336, 1347, 1358, 1359, 1395, 2254, 2300, 2301,
    2302, 2303, 2304, 2305, 2307, 2308, 2309, 3450, 4427, 4470, 4498, 4545, 4557, 4560, 4561, 4562, 4591,
    4592, 4864, 4866, 4871, 4872, 4874, 4946, 4947, 4957};

bool parentalhides(int32_t tile) {
    for (int16_t t : parentalhidden)
        if (t == tile) return true;
    return false;
}

// The first pass's rules: tile ranges and what each gets.
struct shadingrow {
    // Both ends belong to the range.
    int16_t first, last;
    tileshading rule;
};
// The ranges do not overlap, so their order is free; a new row must keep that or be placed with
// care, since tileshadingrule returns the first match. Tiles in no row take the sector's shade.
constexpr shadingrow shadingrows[] = {
    {546, 549, tileshading::shade16},          {952, 952, tileshading::shade16},
    {925, 926, tileshading::keep},             {1007, 1009, tileshading::keep},
    {1046, 1046, tileshading::keep},           {3190, 3190, tileshading::respawnmarker},
    {3200, 3200, tileshading::respawnmarker},  {3210, 3210, tileshading::respawnmarker},
    {2296, 2299, tileshading::parental},       {680, 680, tileshading::rotations8},
    {2370, 2377, tileshading::alwayssector},   {550, 550, tileshading::sectorunless127},
    {672, 674, tileshading::sectorunless127},  {1226, 1226, tileshading::sectorunless127},
    {4389, 4389, tileshading::sectorunless127},
};

// The copy keeps its slot with a size of zero, so the indexes of the other copies do not shift
// during a pass.
void hide(spriterecord& c) { c.scalex = 0, c.scaley = 0; }

// Rotation of 8 views with mirroring above 4: tile base + r or base + 8 - r.
void eightrotations(spriterecord& c, int32_t base, int32_t r) {
    // Five tiles serve eight views. With base 680, r = 3 gives tile 683 unmirrored, and r = 6
    // gives 688 - 6 = 682 mirrored. The flip is cleared as well as set, because the copy may bring
    // one from the world.
    if (r <= 4) {
        c.picnum = clamptile(base + r);
        c.cstat &= uint16_t(~SPRITE_XFLIP);
    } else {
        c.picnum = clamptile(base + 8 - r);
        c.cstat |= SPRITE_XFLIP;
    }
}

// Squares are taken in 64 bits: a distance of 100000 along one axis squares to 10000000000, beyond
// 32 bits.
int64_t squaredistance(const spriterecord& a, const spriterecord& b) {
    const int64_t dx = int64_t(a.x) - b.x, dy = int64_t(a.y) - b.y;
    return dx * dx + dy * dy;
}

// The viewed player sees through the eyes: no camera, no sprite looked
// through, no mirror, no chase camera.
bool firstpersonview() {
    const gameplayer& p = gameplayers[viewplayer];
    return gamesettings.democamerasprite < 0 && p.viewsprite < 0 && !mirrorpass && !p.thirdpersonview;
}

// The direction from the camera to the copy. Rotations based on it depend on where the sprite
// stands, whereas those based on the view angle are the same across the whole screen.
int32_t anglefromcamera(int32_t camx, int32_t camy, const spriterecord& c) {
    return vectorangle(c.x - camx, c.y - camy);
}

// Adds a copy after the collected ones (status ADDEDCOPY); null when full.
spriterecord* addcopy(const spriterecord& from) {
    // Callers must test for null: a full list drops the extra copy and changes nothing else.
    if (visiblespritecount >= MAXVISIBLESPRITES) return nullptr;
    spriterecord& c = visiblesprites[visiblespritecount++];
    // The whole record is copied, so the new entry keeps the same parent and position until the
    // caller changes them.
    c = from;
    c.status = ADDEDCOPY;
    return &c;
}

// A player's sprite copy: the weapon shown in other players' hands, the
// body's rotations and offsets, and hidden in the first-person view.
void playercopy(spriterecord& c, int32_t j, int32_t angle) {
    // Works on copy c of world sprite j. The player is found by sprite number; a sprite that
    // belongs to no player is left as it is. A negative parent marks a body left behind, which
    // takes a different path from a player still in control.
    const spriterecord& src = sprites[j];
    const int32_t owner = src.parent;
    int32_t player = -1;
    for (int32_t p = 0; p < MAXPLAYERS; p++)
        if (gameplayers[p].playersprite == j) player = p;
    if (player < 0) return;
    gameplayer& p = gameplayers[player];
    // renderplayerview raises the eye by the same 4608 for this palette, so body and eye stay
    // together.
    if (src.pal == 1) c.z -= 4608;
    const bool other = player != viewplayer || mirrorpass || owner < 0;
    if (other && gamesettings.playercount > 1 && gamesettings.showopponentweapons && src.usertag > 0 &&
        p.curweapon > 0 && p.curweapon < MAXWEAPONS) {
        static constexpr int16_t weapontiles[MAXWEAPONS] = {0, 21, 28, 22, 23, 26, 25, 29, 27, 24, 26, 32};
        // The weapon is copied from c before the body is turned or hidden below, so it starts with
        // the interpolated position; tile, size, palette, flags and height are then its own.
        if (spriterecord* w = addcopy(c)) {
            w->picnum = weapontiles[p.curweapon];
            w->scalex = w->scaley = p.curweapon == 5 ? 10 : 16;
            w->pal = 0;
            w->cstat = 0;
            w->z = owner >= 0 ? p.z - 3072 : src.z - 13056;
            if (c.scaley < 4) c.scaley = 4;
        }
    }
    if (owner < 0) {
        // A body left behind: five rotations, in water or high above the floor another set.
        int32_t r = ((c.ang - angle - 896) / 256) & 7;
        // The other sets lie 390 tiles on in a sector of lotag 2, or 60 on when the floor is more
        // than 0x4000 below. Heights grow downward, so floorheight - c.z is the height above the
        // floor.
        int32_t base = c.picnum;
        if (validsectorindex(c.sector) && sectors[c.sector].lotag == 2)
            base += 390;
        else if (validsectorindex(c.sector) && sectors[c.sector].floorheight - c.z > 0x4000)
            base += 60;
        // A model turns by itself, so it gets the first tile of the chosen set with no rotation
        // added.
        if (drawnasmodel(c.picnum)) {
            c.picnum = clamptile(base);
            keepmodeltile(c);
        } else {
            eightrotations(c, base, r);
        }
        c.pal = p.playerpal;
    } else if (p.viewsprite < 0 && validsectorindex(c.sector) && sectors[c.sector].lotag != 1) {
        // Positive means the copy's origin, lowered by 768, is under the floor. Past 1024 the
        // picture is offset to make up for it: a height of 2048 at scaley 40 gives 2048 / 160 =
        // 12.
        const int32_t height = c.z + 768 - sectors[c.sector].floorheight;
        if (height > 1024) {
            const int32_t off = (c.scaley < 33 || src.usertag == 0) ? 0 : height / (4 * c.scaley);
            // yoffset is a signed byte; without the limit a large offset would wrap to the other
            // sign.
            c.yoffset = int8_t(off > 127 ? 127 : off < -128 ? -128 : off);
        }
    }
    const bool firstperson = gamesettings.democamerasprite < 0 && p.viewsprite < 0 && !mirrorpass &&
                             !gameplayers[viewplayer].thirdpersonview;
    // In a game of one player any player sprite is hidden from the first-person view; with more
    // players, only the viewed player's own.
    if (firstperson && (gamesettings.playercount <= 1 || player == viewplayer)) {
        hide(c);
        if (owner >= 0 && spritestates[j].floorz > c.z && c.scalex < 32) c.z = spritestates[j].floorz;
    }
}

}  // namespace

tileshading tileshadingrule(int32_t tile) {
    for (const shadingrow& r : shadingrows)
        if (tile >= r.first && tile <= r.last) return r.rule;
    return tileshading::sectorshade;
}

// Values outside 0..199 go to an extreme, not to the nearest edge. renderplayerview stores the
// result back, and that is stable: -100 maps to -100 again and 300 to 300.
int32_t camerahorizon(int32_t stored) {
    if (stored < 0) return -100;
    if (stored > 199) return 300;
    return stored;
}

// Drops what the view remembers between frames. viewvisibility needs no clearing, because the
// cleared known flags make the next frame take each player's viewshade anew.
void resetplayerview() {
    lastviewrange = -1;
    flashendclock = 0;
    mirrorpass = 0;
    thumbnailpending = 0;
    std::memset(displayedtiles, 0, sizeof displayedtiles);
    std::memset(lastworldviewtile, 0, sizeof lastworldviewtile);
    for (int32_t p = 0; p < MAXPLAYERS; p++) lastworldshadeknown[p] = false;
}

// Must run after renderworld has filled the list and before rendermasked draws it. The position
// and angle are the camera's, for choosing rotations, and fraction (0..65536) places moving
// sprites between two tics. Pass 1 settles shades by the copy's tile; pass 2 settles position,
// tile, palette and shadows, mostly by the source's tile.
void adjustvisiblesprites(int32_t x, int32_t y, int32_t angle, int32_t fraction) {
    // Fixed here, so that copies appended in pass 2 are not adjusted in their turn.
    const int32_t count = visiblespritecount;
    // Pass 1, by the copy's tile.
    for (int32_t i = 0; i < count; i++) {
        spriterecord& c = visiblesprites[i];
        // In a copy, parent is the number of the world sprite it was made from. The world sprite's
        // own parent, read later through src, is a different link, such as a holder or owner.
        const int32_t j = c.parent;
        const int32_t shade = sectorshade(c.sector);
        switch (tileshadingrule(c.picnum)) {
            case tileshading::shade16: c.shade = 16; continue;
            case tileshading::keep: continue;
            case tileshading::respawnmarker:
                if (!respawnmarkerson()) hide(c);
                continue;
            case tileshading::parental:
                if (gamesettings.Out)
                    hide(c);
                else
                    c.shade = int8_t(c.pal == 6 ? -127 : 16);
                continue;
            case tileshading::rotations8: {
                // The offset of 896 centres the eight steps of 256. A difference of 1024 gives 128
                // / 256 = 0 and tile 680; a difference of 0 gives -896 / 256 = -3, which & 7 makes
                // 5, tile 683 mirrored.
                const int32_t r = ((c.ang - angle - 896) / 256) & 7;
                if (drawnasmodel(c.picnum))
                    keepmodeltile(c);
                else
                    eightrotations(c, c.picnum, r);
                c.shade = int8_t(shade);
                continue;
            }
            case tileshading::alwayssector: c.shade = int8_t(shade); continue;
            case tileshading::sectorunless127:
                // A shade of 127 is treated as set on purpose and is kept.
                if (c.shade != 127) c.shade = int8_t(shade);
                continue;
            case tileshading::sectorshade:
                // Wall sprites keep their own shade, and so do the living enemies and status 10
                // sprites tested next.
                if (c.cstat & SPRITE_WALL) continue;
                if (validsprite(j) && isenemysprite(j) && sprites[j].usertag > 0) continue;
                if (validsprite(j) && sprites[j].status == 10) continue;
                c.shade = int8_t(shade);
                continue;
        }
    }

    // Pass 2, for the collected copies.
    for (int32_t i = 0; i < count; i++) {
        spriterecord& c = visiblesprites[i];
        const int32_t j = c.parent;
        if (!validsprite(j) || c.status == ADDEDCOPY) continue;
        const spriterecord& src = sprites[j];
        spritestate& st = spritestates[j];
        // The world's tile is taken over only when it has changed. Otherwise the tile chosen by
        // the last view, or a running countdown, would be overwritten in each pass.
        if (st.viewtile != lastworldviewtile[j]) displayedtiles[j] = lastworldviewtile[j] = st.viewtile;

        if (gamesettings.Out && parentalhides(c.picnum)) {
            hide(c);
            continue;
        }
        if (c.picnum == 4890) c.shade = -127;
        // Sprites of picture 1 are hidden, except those of lotag 27 in demo states 1 and 3. Either
        // way the rest of the pass is skipped.
        if (src.picnum == 1) {
            if (src.lotag == 27 && (gamesettings.demostate == 1 || gamesettings.demostate == 3)) {
                // Alternates between tiles 11 and 12 every 8 ticks of the clock.
                c.picnum = int16_t(11 + ((gameclock >> 3) & 1));
                c.cstat |= SPRITE_CENTRED;
            } else {
                hide(c);
            }
            continue;
        }

        // Interpolation between the previous tic's position and this one.
        const int32_t status = src.status;
        if ((status == 0 && src.picnum != 1221) || status == 1 || status == 4 || status == 5 || status == 6 ||
            status == 10) {
            // Counted back from the current position: with x 1000, prevx 800 and fraction 16384,
            // back is 49152 and x becomes 1000 - 150 = 850. At 65536 nothing moves.
            const int32_t back = 65536 - fraction;
            c.x -= int32_t(int64_t(c.x - st.prevx) * back / 65536);
            c.y -= int32_t(int64_t(c.y - st.prevy) * back / 65536);
            c.z -= int32_t(int64_t(c.z - st.prevz) * back / 65536);
        }

        // Set when a case has finished the copy: animation, shadow, night vision and the second
        // tile switch are then all skipped.
        bool done = false;
        switch (src.picnum) {
            // 16 * 128 is 2048, so the shade runs through one full sine turn every 128 ticks.
            case 46: c.shade = int8_t(sine(16 * (gameclock & 127)) / 1024); break;
            case 100: c.z -= 1024; break;
            case 550: case 672: case 673: case 674: case 1226:
                if (c.pal == 6) c.shade = -127;
                break;
            case 1233: case 1234: case 4389: case 4410: case 4411: case 4460: case 4461:
                if (gamesettings.Out && src.pal == 2) {
                    hide(c);
                    done = true;
                }
                break;
            case 661:
                if (validsectorindex(c.sector) && sectors[c.sector].floorpic == 200) c.pal = 7;
                break;
            case PLAYERSPRITETILE:
                if (src.status != 1) playercopy(c, j, angle);
                break;
            case 1518: c.z += 6144; break;
            // Four tiles in turn, 16 ticks each, counted from the source's tile so that the offset
            // does not build up.
            case 1646: case 2448: c.picnum = int16_t(src.picnum + ((gameclock / 16) & 3)); break;
            case 1960: case 2605: {
                if (drawnasmodel(c.picnum)) {
                    keepmodeltile(c);
                    break;
                }
                // Steps of 170 split the turn into twelve views with seven tiles. Above 6 they
                // fold back: 7 becomes 5 and 11 becomes 1. The last few angles, 2040 to 2047, give
                // 12, which folds to 0.
                int32_t r = ((c.ang - anglefromcamera(x, y, c) - 896) & 2047) / 170;
                const bool mirrored = r >= 7;
                if (mirrored) r = 12 - r;
                // Tile 2605 has separate tiles for the folded side, counted down from 2617, so r =
                // 5 shows 2612; tile 1960 reuses its own. Both are flipped there.
                if (src.picnum == 2605)
                    c.picnum = clamptile(mirrored ? 2617 - r : 2605 + r);
                else
                    c.picnum = clamptile(1960 + r);
                if (mirrored)
                    c.cstat |= SPRITE_XFLIP;
                else
                    c.cstat &= uint16_t(~SPRITE_XFLIP);
                break;
            }
            case 499: case 502:
                // A camera screen: static while its camera restarts, else the camera's picture.
                if (activecamerascreen < 0) break;
                if (validsprite(src.parent) && spritestates[src.parent].temp[0] == 1) {
                    c.picnum = 351;
                    // The growth by 8 stops at 255, since a byte would otherwise wrap to a tiny
                    // size.
                    c.scalex = uint8_t(c.scalex > 247 ? 255 : c.scalex + 8);
                    c.scaley = uint8_t(c.scaley > 247 ? 255 : c.scaley + 8);
                    // Both flips are drawn at random in each pass, which makes the static flicker.
                    c.cstat = uint16_t((c.cstat & ~(SPRITE_XFLIP | SPRITE_YFLIP)) |
                                       (std::rand() & (SPRITE_XFLIP | SPRITE_YFLIP)));
                } else if (tilehaspixels(SCRATCHTILE) && tilelocks[SCRATCHTILE] > 200) {
                    // Reached only when the tile has pixels and its lock is above 200; without a
                    // ready picture the screen keeps its own tile.
                    c.picnum = int16_t(SCRATCHTILE);
                }
                break;
            case 2270: case 2310: {
                // Held by a player: just in front of the player, turned to the camera.
                const int32_t owner = src.parent;
                // Without a status 10 holder the sprite stays where it is and just takes a nonzero
                // floor palette.
                if (!validsprite(owner) || sprites[owner].status != 10) {
                    if (validsectorindex(c.sector) && sectors[c.sector].floorpal) c.pal = sectors[c.sector].floorpal;
                    break;
                }
                const spriterecord& o = sprites[owner];
                // An angle of 512 more turns the sine into a cosine, so this is a short step from
                // the holder along the way it faces.
                c.x = o.x + sine(o.ang + 512) / 1024;
                c.y = o.y + sine(o.ang) / 1024;
                c.ang = int16_t((vectorangle(x - c.x, y - c.y)) & 2047);
                // Hidden only for the holder's own eyes; mirrors, the chase camera and other
                // players still show it.
                if (owner == gameplayers[viewplayer].playersprite && firstpersonview()) c.scalex = 0;
                break;
            }
            case 2590:
                if (src.status != 5) {
                    done = true;
                    break;
                }
                if (validsprite(src.parent) && validsprite(gameplayers[viewplayer].playersprite)) {
                    const spriterecord& o = sprites[src.parent];
                    const spriterecord& me = sprites[gameplayers[viewplayer].playersprite];
                    const gameplayer& vp = gameplayers[viewplayer];
                    const int32_t fromplayer = vectorangle(o.x - vp.x, o.y - vp.y);
                    const int32_t fromsprite = vectorangle(o.x - src.x, o.y - src.y);
                    // Hidden when it lies on the far side of its owner from the viewer, more than
                    // a quarter turn apart, and is also nearer to the owner than the viewer's
                    // sprite is.
                    if (std::abs(angledelta(fromplayer, fromsprite)) > 512 &&
                        squaredistance(src, o) < squaredistance(me, o))
                        hide(c);
                }
                break;
            case 2566: done = true; break;
            case 1520: case 1528: case 1536: case 1768: case 1772: case 1776: case 2201: case 2205:
            case 2209: case 2245: case 2250: case 2255: case 2260: case 2265: case 2286:
                if (gamesettings.Out) {
                    hide(c);
                    done = true;
                    break;
                }
                if (c.pal == 6) c.shade = -120;
                [[fallthrough]];
            case 2390: case 2391: case 2392: case 2393: case 2394: case 2395: case 2396: case 2397:
            case 2400: case 2404: case 2408: case 2412: case 2416:
                // In this one case velz supplies the tile number directly; otherwise the frame
                // comes from temp[0].
                if (src.picnum == 2400 && st.hittile == 3400 && src.velz >= 0)
                    c.picnum = clamptile(src.velz);
                else
                    c.picnum = clamptile(c.picnum + st.temp[0]);
                // Held at -128, as a signed byte would wrap: -125 less 6 is -131, which would come
                // out as a positive shade.
                c.shade = int8_t(c.shade - 6 < -128 ? -128 : c.shade - 6);
                if (validsectorindex(c.sector) && sectors[c.sector].floorpal) c.pal = sectors[c.sector].floorpal;
                break;
            default:
                // A floor palette of 0 leaves the sprite's own in place.
                if (validsectorindex(c.sector) && sectors[c.sector].floorpal) c.pal = sectors[c.sector].floorpal;
                break;
        }
        if (done) continue;

        // Actor animation from its action.
        if (src.picnum >= 0 && src.picnum < MAXSCRIPTTILES && actorscripts[src.picnum] && st.temp[4]) {
            // temp[4] refers to the action's record of five words. A negative index means no
            // usable record, and the copy keeps its tile.
            const int32_t a = scriptrecordindex(st.temp[4], 5);
            if (a >= 0) {
                // Word 2 of the record is the number of tiles per frame, one for each view, and
                // word 0 is the offset of the first frame.
                const int32_t v = scriptcode[a + 2];
                const int32_t d = (c.ang - angle) & 2047;
                int32_t r = 0;
                bool mirrored = false;
                switch (v) {
                    // Two views alternate with every 256 units of turn.
                    case 2: r = (((c.ang - angle - 128) & 256) == 0) ? 1 : 0; break;
                    case 3: case 4:
                        // Folds the turn onto r = 0..3. A difference of 512 gives 4 + 1 = 5; 512 +
                        // 128 has bit 512 set, so it is mirrored and r becomes 7 - 5 = 2.
                        r = ((c.ang - angle) / 128 + 1) & 7;
                        if ((c.ang - angle + 128) & 512) mirrored = true, r = 7 - r;
                        break;
                    case 5:
                        r = ((c.ang - anglefromcamera(x, y, c) - 896) / 256) & 7;
                        if (r > 4) mirrored = true, r = 8 - r;
                        break;
                    case 7:
                        r = ((c.ang - anglefromcamera(x, y, c) - 896) & 2047) / 170;
                        if (r >= 7) mirrored = true, r = 12 - r;
                        break;
                    // All eight views have their own tiles, so nothing is mirrored.
                    case 8: r = ((c.ang - angle - 896) / 256) & 7; break;
                    default: break;
                }
                (void)d;
                // A model still follows the frame below, but always from the frame's first view.
                if (drawnasmodel(c.picnum)) r = 0, mirrored = false;
                if (mirrored)
                    c.cstat |= SPRITE_XFLIP;
                else if (v >= 3)
                    c.cstat &= uint16_t(~SPRITE_XFLIP);
                // With picnum 1680, offset 0, frame 2, five views and r = 3 the tile is 1680 + 0 +
                // 10 + 3 = 1693.
                int32_t t = c.picnum + scriptcode[a] + st.temp[3] * v + r;
                // Clamped before it indexes tilewidths. A tile of width 0 then steps back by whole
                // frames of v tiles, so an empty frame shows an earlier one from the same side.
                t = clamptile(t);
                while (v > 0 && t > 0 && t < MAXTILES && tilewidths[t] == 0 && t - v >= 0) t -= v;
                c.picnum = int16_t(t);
            }
        } else if (mirrorpass) {
            c.cstat |= SPRITE_XFLIP;
        }
        // A countdown must survive here, so a negative entry is not replaced by the tile.
        if (displayedtiles[j] >= 0) displayedtiles[j] = c.picnum;

        // Shadows and night vision of actors and players.
        const bool living = (isenemysprite(j) && src.usertag > 0) || src.status == 10;
        if ((src.status == 13 || living) && src.picnum != 551 && src.picnum != 979 && src.picnum != 1890 &&
            src.picnum != 4427) {
            // An entry of -3 makes three passes leave the sprite without shadow, night vision or
            // the tile cases below; the fourth finds 0 and goes on. Portal and mirror passes count
            // too.
            if (displayedtiles[j] < 0) {
                displayedtiles[j]++;
                continue;
            }
            if (gamesettings.Shadows && visiblespritecount < MAXVISIBLESPRITES - 2 && validsectorindex(c.sector)) {
                // In sectors whose low lotag byte is 3 or more, and for some statuses and tiles,
                // the shadow lies on the sector's own floor height; elsewhere on the floor
                // recorded for the sprite.
                const int32_t floor = ((sectors[c.sector].lotag & 255) >= 3 || src.status == 4 || src.status == 5 ||
                                       src.picnum == 1880 || src.picnum == 1920)
                                          ? sectors[c.sector].floorheight
                                          : st.floorz;
                // A shadow needs the sprite less than 2048 above that floor and the viewer above
                // it, since from below it would not be seen.
                if (floor - c.z < 2048 && gameplayers[viewplayer].z < floor) {
                    if (c.scaley < 4) c.scaley = 4;
                    spriterecord* s = addcopy(c);
                    if (s) {
                        // A dark copy laid on the floor and flattened to an eighth: a scaley of 40
                        // becomes 5.
                        s->z = floor, s->shade = 127, s->pal = 4;
                        s->cstat |= SPRITE_TRANSLUCENT;
                        s->scaley = uint8_t(c.scaley / 8);
                        if (drawnasmodel(c.picnum)) {
                            s->scaley = 0;
                            s->cstat |= 0x600;
                        }
                    }
                }
            }
            // Comes after the shadow was copied, so the shadow keeps its own shade and palette.
            if (gameplayers[viewplayer].nightvisionon) c.shade = 0, c.pal = 6;
        }

        // Second tile cases, by the source's tile.
        switch (src.picnum) {
            case 578: c.picnum = clamptile(c.picnum + st.temp[2]); break;
            case 621: case 1267: {
                // The base below is the source's tile, not the copy's, so rotations start from the
                // unturned picture.
                const int32_t r = ((c.ang - angle - 896) / 256) & 7;
                if (drawnasmodel(c.picnum))
                    keepmodeltile(c);
                else
                    eightrotations(c, src.picnum, r);
                break;
            }
            // Here the source's shade serves as a frame counter: 7 >> 1 adds 3 tiles. It is read
            // from src because the copy's shade has just been replaced.
            case 1360: c.shade = -127; c.picnum = clamptile(c.picnum + (src.shade >> 1)); break;
            case 1380: c.picnum = clamptile(1380 + st.temp[1]); break;
            case 2533: c.picnum = clamptile(c.picnum + (st.temp[0] & 1)); [[fallthrough]];
            case 2535:
                // Values 0 and 1 of temp[0] show both flips, 2 just the vertical one, and 3 or
                // more none, giving four steps a different look from one tile.
                c.cstat |= SPRITE_XFLIP | SPRITE_YFLIP;
                if (st.temp[0] > 1) c.cstat &= uint16_t(~SPRITE_XFLIP);
                if (st.temp[0] > 2) c.cstat &= uint16_t(~(SPRITE_XFLIP | SPRITE_YFLIP));
                break;
            case 3999: case 4095: {
                if (src.picnum == 3999 && scriptversion == 14) break;
                const int32_t parent = src.parent;
                if (!validsprite(parent)) break;
                const spriterecord& ps = sprites[parent];
                const bool viewed = gameplayers[viewplayer].playersprite == parent && ps.picnum == PLAYERSPRITETILE;
                if (viewed && gamesettings.democamerasprite < 0 && !mirrorpass) {
                    // The viewed player's own double is cut loose with a parent of -1 in place of
                    // getting the player's looks.
                    c.parent = -1;
                } else if (!(ps.cstat & SPRITE_INVISIBLE)) {
                    // Takes the parent's tile as last adjusted, which may come from the view
                    // before if the parent stands later in the list. clamptile turns a running
                    // countdown into tile 0.
                    c.picnum = clamptile(displayedtiles[parent]);
                    c.pal = ps.pal, c.shade = ps.shade, c.ang = ps.ang;
                    c.cstat = uint16_t(ps.cstat | SPRITE_TRANSLUCENT);
                }
                break;
            }
            case 1420: {
                int32_t r = ((c.ang - anglefromcamera(x, y, c) - 896) / 256) & 7;
                if (drawnasmodel(src.picnum)) {
                    keepmodeltile(c);
                    c.picnum = clamptile(src.picnum + (st.temp[0] < 4 ? 5 : 0));
                } else if (st.temp[0] < 4) {
                    // The second set of five rotations.
                    eightrotations(c, src.picnum + 5, r);
                } else {
                    eightrotations(c, src.picnum, r);
                }
                if (validsprite(src.parent)) c.shade = sprites[src.parent].shade;
                break;
            }
            case 2270: case 2271: case 2310: case 2311: {
                const int32_t ownertile = validsprite(src.parent) ? sprites[src.parent].picnum : -1;
                // Sprites held by tiles 908 and 910 keep their height; all others are set on the
                // floor. The x and y chosen in the first switch stay.
                if (ownertile != 908 && ownertile != 910 && validsectorindex(c.sector))
                    c.z = sectors[c.sector].floorheight;
                c.shade = -127;
                break;
            }
            case 2567:
                if (validsectorindex(c.sector) && sectors[c.sector].lotag == 2) c.pal = 8;
                if (validsprite(src.parent)) c.z = sprites[src.parent].z - 768;
                // In this mode the sprite shows only to a viewer with night vision.
                if (objectmode == 2 && !gameplayers[viewplayer].nightvisionon) c.scaley = 0;
                [[fallthrough]];
            case 100: case 1625: case 1641: case 1646: case 1656: case 1890: case 2219:
            case 2333: case 2448: case 2536: case 2605:
                c.shade = -127;
                if (c.picnum == 1890) {
                    // Starts a 32-tick flash in this view. distanceshade was read before the
                    // drawing, so the change shows from the next frame, already one step eased by
                    // recovervisibility.
                    viewvisibility[viewplayer] = -127;
                    flashendclock = gameclock + 32;
                }
                break;
            default: break;
        }
        // Runs after every tile choice above, so it shifts the final tile: 1470..1474 become
        // 1465..1469.
        if (addonid == 2 && c.picnum >= 1470 && c.picnum <= 1474) c.picnum = int16_t(c.picnum - 5);
        if (displayedtiles[j] >= 0) displayedtiles[j] = c.picnum;
        if (validsectorindex(c.sector) && sectors[c.sector].floorpic == MIRRORTILE) hide(c);
    }
}

// Draws what lies beyond a portal, seen from the matching spot at its other end. Sectors marked
// for this end have their surface moved away and tiled with PORTALTILE while it is drawn. Returns
// 512 for a sprite that is no portal and 0 otherwise, whether or not anything was drawn.
int32_t drawlinkedview(int32_t x, int32_t y, int32_t z, int32_t sprite, int32_t angle, int32_t horizon,
                       int32_t fraction) {
    if (!validsprite(sprite) || sprites[sprite].ang != 512) return 512;
    if (!tiledrawn(PORTALTILE)) return 0;
    // Cleared before the drawing, so the bit set afterwards tells whether this newer view met the
    // tile.
    cleartiledrawn(PORTALTILE);
    const spriterecord& portal = sprites[sprite];
    // Lotags 42 and 44 use the ceiling end, 40; others use the floor end, 41. The partner is 81 -
    // m, so 40 looks for 41 and the reverse, and a shared hitag ties the pair together.
    const int32_t m = (portal.lotag == 42 || portal.lotag == 44) ? 40 : 41;
    int32_t a = sprite, b = 0;
    for (int32_t i = 0; i < MAXSPRITES; i++)
        if (sprites[i].status < MAXSTATUS && sprites[i].picnum == 1 && sprites[i].lotag == m &&
            sprites[i].hitag == portal.hitag) {
            a = i;
            break;
        }
    for (int32_t i = 0; i < MAXSPRITES; i++)
        if (sprites[i].status < MAXSTATUS && sprites[i].picnum == 1 && sprites[i].lotag == 81 - m &&
            sprites[i].hitag == sprites[a].hitag) {
            b = i;
            break;
        }
    // Works out as 43 for m = 40 and 42 for m = 41: the lotag of the sprites whose sectors are
    // moved.
    const int32_t surface = 123 - m - 40;
    int16_t moved[MAXSECTORS / 4];
    int32_t movedcount = 0;
    // Stops when the list of moved sectors is full, so each sector that was changed can be
    // restored.
    for (int32_t i = 0; i < MAXSPRITES && movedcount < int32_t(sizeof moved / sizeof moved[0]); i++) {
        const spriterecord& s = sprites[i];
        if (s.status >= MAXSTATUS || s.picnum != 1 || s.lotag != surface || s.hitag != sprites[a].hitag) continue;
        if (!validsectorindex(s.sector)) continue;
        sectorrecord& sec = sectors[s.sector];
        moved[movedcount++] = s.sector;
        if (m == 40) {
            savedheights[s.sector] = sec.ceilingheight, savedpics[s.sector] = sec.ceilingpic;
            // Shifts by whole steps of 32768 to a height well above the eye: a ceiling at 0 with z
            // 100000 goes to 98304 - 32768 = 65536, which is 34464 above. The floor case mirrors
            // this downward.
            sec.ceilingheight = sec.ceilingheight + ((z - sec.ceilingheight) / 32768) * 32768 - 32768;
            sec.ceilingpic = PORTALTILE;
        } else {
            savedheights[s.sector] = sec.floorheight, savedpics[s.sector] = sec.floorpic;
            sec.floorheight = sec.floorheight + ((z - sec.floorheight) / 32768) * 32768 + 32768;
            sec.floorpic = PORTALTILE;
        }
    }
    if (validsectorindex(sprites[b].sector)) {
        // The eye moves by the offset between the two end markers; its height and angle stay.
        renderworld(x + sprites[b].x - sprites[a].x, y + sprites[b].y - sprites[a].y, z, angle, horizon,
                    sprites[b].sector);
        adjustvisiblesprites(x, y, angle, fraction);
        rendermasked();
    }
    // The surfaces must be back before the next view is drawn, as later views use the same
    // sectors.
    for (int32_t k = movedcount - 1; k >= 0; k--) {
        sectorrecord& sec = sectors[moved[k]];
        if (m == 40)
            sec.ceilingheight = savedheights[moved[k]], sec.ceilingpic = savedpics[moved[k]];
        else
            sec.floorheight = savedheights[moved[k]], sec.floorpic = savedpics[moved[k]];
    }
    return 0;
}

void drawlinkedviews(int32_t x, int32_t y, int32_t z, int32_t angle, int32_t horizon, int32_t fraction) {
    const int32_t sector = gameplayers[viewplayer].sector;
    for (int32_t i = firstinstatus[15]; i >= 0; i = nextinstatus[i]) {
        const spriterecord& s = sprites[i];
        if (s.lotag < 42 || s.lotag > 45 || s.sector != sector || s.ang != 512) continue;
        // Drawing a portal clears the bit, so the walk ends unless that view met the tile again.
        if (!tiledrawn(PORTALTILE)) break;
        drawlinkedview(x, y, z, i, angle, horizon, fraction);
    }
}

// Moves the eye back along a ray until something is in the way. chasecameralimit, 65536 for the
// full distance, carries over between frames: the camera comes in at once at an obstacle but moves
// out again gradually.
void placechasecamera(gameplayer& p, int32_t* x, int32_t* y, int32_t* z, int16_t* sector, int32_t angle,
                      int32_t horizon) {
    // Points backward: a quarter turn less makes the negative cosine and half a turn less the
    // negative sine.
    const int32_t dx = sine(angle - 512) / 16, dy = sine(angle - 1024) / 16;
    const int32_t dz = (horizon - 100) * 128;
    const bool hasprite = validsprite(p.playersprite);
    uint16_t bits = 0;
    if (hasprite) {
        // The player's own sprite must not stop the ray. Only the bits that were set are
        // remembered, and every way out from here has to call restore.
        bits = sprites[p.playersprite].cstat & (SPRITE_BLOCKING | SPRITE_HITSCAN);
        sprites[p.playersprite].cstat &= uint16_t(~(SPRITE_BLOCKING | SPRITE_HITSCAN));
    }
    auto restore = [&] {
        if (hasprite) sprites[p.playersprite].cstat |= bits;
    };
    findsectorz(*x, *y, *z, sector);
    int16_t hitsector = -1, hitwall = -1, hitsprite = -1;
    int32_t hx = 0, hy = 0, hz = 0;
    // With no sector or no usable hit, the eye stays where it is and the limit is not touched.
    if (*sector < 0 || traceray(*x, *y, *z, *sector, dx, dy, dz, &hitsector, &hitwall, &hitsprite, &hx, &hy, &hz,
                                0x1000040) != 0 ||
        hitsector < 0) {
        restore();
        return;
    }
    int32_t factor = chasecameralimit;
    int32_t ex = hx - *x, ey = hy - *y;
    if (std::abs(ex) + std::abs(ey) < std::abs(dx) + std::abs(dy)) {
        *sector = hitsector;
        // The longer axis is used for the distance, so the division below is by the larger number
        // and loses the least.
        const bool xdominant = std::abs(dx) > std::abs(dy);
        if (hitwall >= 0) {
            const wallrecord& w = walls[hitwall];
            const wallrecord& w2 = walls[w.nextpoint];
            const int32_t nx = w2.y - w.y, ny = -(w2.x - w.x);
            const int32_t pull = int32_t((int64_t(dx) * ny - int64_t(dy) * nx) >> 28);
            (void)pull;
            // Pull back from the wall by a small step along the ray.
            if (xdominant)
                ex -= (dx > 0 ? 1 : -1) * (std::abs(dx) / 32 + 1);
            else
                ey -= (dy > 0 ? 1 : -1) * (std::abs(dy) / 32 + 1);
        } else if (hitsprite < 0) {
            // A hit on neither wall nor sprite, so on a floor or ceiling, is shortened by a 32nd
            // of the ray. A sprite hit is not shortened.
            if (xdominant)
                ex -= dx / 32;
            else
                ey -= dy / 32;
        }
        // The share of the ray that is free, in 65536ths: a dx of -1024 with an ex of -512 gives
        // 32768, half the distance.
        if (xdominant)
            factor = dx ? int32_t((int64_t(ex) << 16) / dx) : 0;
        else
            factor = dy ? int32_t((int64_t(ey) << 16) / dy) : 0;
        // The step back from a close wall can pass the eye, and a negative share would put the
        // camera in front of it.
        if (factor < 0) factor = 0;
        if (factor > chasecameralimit) factor = chasecameralimit;
    }
    *x += int32_t(int64_t(dx) * factor / 65536);
    *y += int32_t(int64_t(dy) * factor / 65536);
    *z += int32_t(int64_t(dz) * factor / 65536);
    // Grows by 1024 per tick from the distance just used, so 64 ticks bring the camera from the
    // eye to full distance. The sum is 64 bits wide, because after a long gap the product would
    // overflow.
    int64_t limit = int64_t(factor) + int64_t(gameclock - chasecameraclock) * 1024;
    chasecameralimit = int32_t(limit < 65536 ? limit : 65536);
    chasecameraclock = gameclock;
    findsectorz(*x, *y, *z, sector);
    restore();
}

void drawviewborder() {
    clearscreentilequeue();
    // The tile's size is divided by below, so an empty border tile must end here.
    if (BORDERTILE >= MAXTILES || tilewidths[BORDERTILE] <= 0 || tileheights[BORDERTILE] <= 0) return;
    const bool running = tickready && (gameplayers[localplayer].modeflags & MODE_GAME);
    // Outside a running game the menu background fills the screen, except in demo state 2, which
    // gets the normal border.
    if (!running && gamesettings.demostate != 2) {
        if (menushell) menushell->ShowBackground(1);
        return;
    }
    const int32_t sw = screenwidth, sh = screenheight;
    // Worked out on a 200-line screen and then scaled: a bar 34 high at scale 100 on 480 lines
    // starts at 166 * 480 / 200 = 398.
    const int32_t bartop = (200 - tileheights[statusbartile()] * gamesettings.StatusBarScale / 100) * sh / 200;
    int32_t top = 0;
    if (gamesettings.playercount > 1 && gamesettings.gametype != 1) top = sh * 8 / 200 * (gamesettings.playercount > 4 ? 2 : 1);
    auto fill = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        // Strips may be empty, as when the view reaches a screen edge.
        if (x2 < x1 || y2 < y1) return;
        const int32_t w = tilewidths[BORDERTILE], h = tileheights[BORDERTILE];
        // Starts on a multiple of the tile's size, so the pattern runs on unbroken from strip to
        // strip; the clip rectangle cuts off what sticks out.
        for (int32_t y = (y1 / h) * h; y <= y2; y += h)
            for (int32_t x = (x1 / w) * w; x <= x2; x += w)
                hudscreen.tile(x << 16, y << 16, 65536, 0, BORDERTILE, 8, 0, 0xd8, x1, y1, x2, y2);
    };
    if (gamesettings.ScreenSize > 8) {
        fill(0, top, sw - 1, viewtop - 1);
        fill(0, viewtop, viewleft - 1, viewbottom);
        fill(viewright + 1, viewtop, sw - 1, viewbottom);
        fill(0, viewbottom + 1, sw - 1, bartop - 1);
        if (gamesettings.StatusBarScale < 100) {
            const int32_t barleft = statusbarx(0) >> 16, barright = statusbarx(320) >> 16;
            fill(0, bartop, barleft - 1, sh - 1);
            fill(barright, bartop, sw - 1, sh - 1);
        }
        const int32_t l = viewleft, t = viewtop, r = viewright, b = viewbottom;
        auto edge = [&](int32_t x, int32_t y, int32_t angle, int32_t cx1, int32_t cy1, int32_t cx2, int32_t cy2) {
            hudscreen.tile(x << 16, y << 16, 65536, angle, BORDEREDGETILE, 0, 0, 0xd8, cx1, cy1, cx2, cy2);
        };
        // The frame lies in the 4 pixels outside the view, and one edge tile, turned by quarter
        // turns, serves all four sides. The clip limits cut the last 64-pixel piece.
        for (int32_t x = l; x <= r; x += 64) {
            edge(x, t - 4, 0, l, t - 4, r, t - 1);
            edge(x, b + 1, 1024, l, b + 1, r, b + 4);
        }
        for (int32_t y = t; y <= b; y += 64) {
            edge(l - 4, y, 512, l - 4, t, l - 1, b);
            edge(r + 1, y, 1536, r + 1, t, r + 4, b);
        }
        hudscreen.tile((l - 4) << 16, (t - 4) << 16, 65536, 0, BORDERCORNERTILE, 0, 0, 0xd8, 0, 0, sw - 1, sh - 1);
        hudscreen.tile((r + 1) << 16, (t - 4) << 16, 65536, 512, BORDERCORNERTILE, 0, 0, 0xd8, 0, 0, sw - 1, sh - 1);
        hudscreen.tile((l - 4) << 16, (b + 1) << 16, 65536, 1536, BORDERCORNERTILE, 0, 0, 0xd8, 0, 0, sw - 1, sh - 1);
        hudscreen.tile((r + 1) << 16, (b + 1) << 16, 65536, 1024, BORDERCORNERTILE, 0, 0, 0xd8, 0, 0, sw - 1, sh - 1);
    }
    redrawstatusbar = 1;
    // Left set for other callers; renderplayerview clears it after its own call.
    redrawborder = 1;
}

namespace {

// Takes over a viewshade the world wrote since the view last looked.
void followworldvisibility(int32_t player) {
    // An unchanged viewshade is ignored, so it cannot cut short a flash that is still fading in
    // viewvisibility.
    const gameplayer& p = gameplayers[player];
    if (!lastworldshadeknown[player] || p.viewshade != lastworldshade[player]) {
        viewvisibility[player] = p.viewshade;
        lastworldshade[player] = p.viewshade;
        lastworldshadeknown[player] = true;
    }
}

// Fades by a quarter of the gap per frame: from -127 towards 0 it goes to -96, then -72. It stops
// within 8 of the level, and the end of the flash closes the rest in one step.
void recovervisibility(int32_t player) {
    const int32_t level = defaultviewshade;
    int32_t& v = viewvisibility[player];
    if (gameclock < flashendclock) {
        if (std::abs(v - level) > 8) v += (level - v) / 4;
    } else {
        v = level;
    }
}

// Serves both the wider aspect the tilted view is drawn with and the zoom it is shown with. The
// two must come from the same formula, or the picture would change size as it rolls.
int32_t tiltzoom(int32_t r) {
    // r: the roll folded to 0..256.
    return 5 * sine(r) + 8 * sine(r + 512);
}

}  // namespace

// While this machine records a demo, every demo camera shows as a marker:
// its sprite is made visible at 64 x 64 for the drawing only and put back
// afterwards, since whether a machine records is no part of the world.
namespace {
class cameramarkers {
public:
    cameramarkers() {
        const int32_t state = gamesettings.demostate;
        if ((state != 1 && state != 3) || gamesettings.nodemocameras) return;
        // Cameras past the 64th are not kept and so are not changed either.
        for (int32_t i = firstinstatus[STAT_EFFECTOR]; i >= 0 && count < MAXMARKERS; i = nextinstatus[i]) {
            spriterecord& s = sprites[i];
            if (s.picnum != 1 || s.lotag != 27) continue;
            // Stored before the change, since the destructor has nothing else to restore from.
            kept[count++] = {i, s.cstat, s.scalex, s.scaley};
            s.cstat &= uint16_t(~0x8000);
            s.scalex = s.scaley = 64;
        }
    }
    ~cameramarkers() {
        while (count > 0) {
            const marker& m = kept[--count];
            sprites[m.sprite].cstat = m.cstat;
            sprites[m.sprite].scalex = m.scalex;
            sprites[m.sprite].scaley = m.scaley;
        }
    }
    // A copy would restore the same sprites a second time when it ended.
    cameramarkers(const cameramarkers&) = delete;
    cameramarkers& operator=(const cameramarkers&) = delete;

private:
    static constexpr int32_t MAXMARKERS = 64;
    struct marker {
        int32_t sprite;
        uint16_t cstat;
        uint8_t scalex, scaley;
    };
    marker kept[MAXMARKERS];
    int32_t count = 0;
};

// With the parental lock on, the walls of pictures 1280, 1289 and 1298 show
// 1293, 268 and 268 while the view is drawn; the world keeps its pictures,
// since the lock is this machine's setting.
class parentalwalls {
public:
    parentalwalls() {
        if (!gamesettings.Out) return;
        // Walls past the room in kept stay as they are, so every swapped wall can be put back.
        for (int32_t i = 0; i < animatedwallcount && i < MAXANIMATEDWALLS && count < MAXKEPT; i++) {
            const int32_t w = animatedwalls[i].wall;
            if (w < 0 || w >= wallcount) continue;
            const int16_t picture = walls[w].picnum;
            if (picture != 1280 && picture != 1289 && picture != 1298) continue;
            kept[count++] = {w, picture};
            walls[w].picnum = int16_t(picture == 1280 ? 1293 : 268);
        }
    }
    ~parentalwalls() {
        while (count > 0) {
            const keptwall& k = kept[--count];
            walls[k.wall].picnum = k.picnum;
        }
    }
    parentalwalls(const parentalwalls&) = delete;
    parentalwalls& operator=(const parentalwalls&) = delete;

private:
    static constexpr int32_t MAXKEPT = 256;
    struct keptwall {
        int32_t wall;
        int16_t picnum;
    };
    keptwall kept[MAXKEPT];
    int32_t count = 0;
};
}  // namespace

// Draws the frame for one player. Between applyinterpolations and the two restore calls at the end
// there must be no return, or the world would keep values meant only for drawing.
void renderplayerview(int32_t player, int32_t fraction) {
    if (player < 0 || player >= MAXPLAYERS) return;
    gameplayer& p = gameplayers[player];

    if (redrawborder || rendermode == 3) {
        if (gamesettings.ScreenSize > 8 || (gamesettings.ScreenSize == 8 && gamesettings.StatusBarScale < 100))
            drawviewborder();
        redrawborder = 0;
    }
    // A full map, a help screen or a player outside all sectors draws no world; nothing has been
    // changed yet that would need restoring.
    if (gamesettings.mapmode == 2 || gamesettings.helpscreen || !validsectorindex(p.sector)) return;

    followworldvisibility(player);
    fraction = fraction < 0 ? 0 : fraction > 65536 ? 65536 : fraction;
    distanceshade = viewvisibility[player];
    // With the game paused or a sprite looked through, the current tic's values are shown without
    // interpolation.
    if (gamesettings.pause || p.viewsprite >= 0) fraction = 65536;

    applyinterpolations(fraction);
    updatecamerascreen();
    applyviewpanning();

    // Lives until the function ends, so all views below see the markers.
    const cameramarkers markers;
    const parentalwalls lockedwalls;
    const int32_t camera = gamesettings.democamerasprite;
    if (validsprite(camera)) {
        // The camera's angle, the angle of the tic before and its horizon
        // are this machine's view state.
        const spriterecord& s = sprites[camera];
        cameraview& view = cameraviews[camera];
        const int32_t horizon = camerahorizon(view.horizon);
        // The limited horizon is stored back; camerahorizon returns it unchanged next time.
        view.horizon = int16_t(horizon);
        const int32_t start = view.prevang;
        const int32_t angle = (start + int32_t(int64_t(angledelta(view.ang, start)) * fraction / 65536)) & 2047;
        drawlinkedviews(s.x, s.y, s.z, angle, horizon, fraction);
        if (validsectorindex(s.sector)) {
            renderworld(s.x, s.y, s.z - 1024, angle, horizon, s.sector);
            adjustvisiblesprites(s.x, s.y, angle, fraction);
            rendermasked();
        }
    } else {
        const int32_t scaley = validsprite(p.playersprite) ? sprites[p.playersprite].scaley : 0;
        // The 28 keeps the divisor above zero, also without a sprite. A scaley of 36 gives
        // 0x400000 / 64 = 65536.
        const int32_t range = 0x400000 / (scaley + 28);
        if (range != lastviewrange) {
            setviewaspect(range, yxratio);
            lastviewrange = range;
        }

        bool tilted = false;
        int32_t s = 320, rollfold = 0;
        // Read once, so that the setup here and the finish after drawing agree.
        const bool thumbnail = thumbnailpending != 0;
        if (thumbnail) {
            if (!tilepixels[THUMBNAILTILE]) {
                // The size first: a size change releases the tile's pixels.
                definetilesize(THUMBNAILTILE, 200, 320, 0);
                tilelocks[THUMBNAILTILE] = 199;
                ALLOCACHE(reinterpret_cast<void**>(&tilepixels[THUMBNAILTILE]), 64000, &tilelocks[THUMBNAILTILE]);
            }
            rendertotile(THUMBNAILTILE, 200, 320);
        } else if (rendermode == 0) {
            // A rolled view, or low detail, is drawn into a square tile first and then put on the
            // screen turned and scaled.
            if ((gamesettings.Tilt && p.screentilt != 0) || gamesettings.Detail == 0) {
                tilted = true;
                const bool big = screenwidth > 320 || screenheight > 240;
                s = big ? 640 : 320;
                // The highest lock while the tile is being drawn into; it drops to 199 once the
                // picture is on the screen.
                tilelocks[TILTTILE] = 255;
                if (!tilepixels[TILTTILE] || tilewidths[TILTTILE] != s) {
                    tilepixels[TILTTILE] = nullptr;
                    ALLOCACHE(reinterpret_cast<void**>(&tilepixels[TILTTILE]), s * s, &tilelocks[TILTTILE]);
                    definetilesize(TILTTILE, s, s, 0);
                }
                // Is 1 when Detail is 0: the view is then drawn at half size, 320 x 240 in place
                // of 640 x 480.
                const int32_t shift = 1 - (gamesettings.Detail != 0 ? 1 : 0);
                const int32_t w = big ? 640 : 320, h = big ? 480 : 200;
                rendertotile(TILTTILE, w >> shift, h >> shift);
                const int32_t roll = p.screentilt & 2047;
                // On its side, the picture's outer columns fall outside the screen. A top of 1
                // over a bottom of 0 leaves those columns no rows to draw.
                if ((roll & 1023) == 512) {
                    const int32_t band = big ? 120 : 60;
                    for (int32_t x = 0; x < band && x < MAXXDIM; x++) columntop[x] = 1, columnbottom[x] = 0;
                    for (int32_t x = (w >> shift) - band; x < (w >> shift); x++)
                        if (x >= 0 && x < MAXXDIM) columntop[x] = 1, columnbottom[x] = 0;
                }
                // Folds the roll to 0..256: 600 gives 88, and 400 gives 512 - 400 = 112.
                rollfold = roll & 511;
                if (rollfold > 256) rollfold = 512 - rollfold;
                setviewaspect(tiltzoom(rollfold) / 2, yxratio);
                // The tilt has replaced the aspect, so the next ordinary frame must set its own
                // again.
                lastviewrange = -1;
            }
        } else {
            static int32_t lastroll;
            const int32_t roll = lastroll + int32_t(int64_t(angledelta(lastroll, p.screentilt)) * fraction / 65536);
            setviewroll(roll);
            lastroll = p.screentilt;
        }

        int32_t x, y, z, angle, horizon;
        int16_t sector = p.sector;
        // In a network game the local player is shown at the predicted position. The history is a
        // ring of 256: at predictpos 256 the current entry is 0 and the one before 255.
        if (player == localplayer && networkplayers > 1) {
            const int32_t cur = predictpos & 255, prev = (predictpos - 1) & 255;
            x = interpolate(predictedxs[prev], predictedxs[cur], fraction);
            y = interpolate(predictedys[prev], predictedys[cur], fraction);
            z = interpolate(predictedzs[prev], predictedzs[cur], fraction);
            angle = interpolateangle(predictedangs[prev], predictedangs[cur], fraction);
            horizon = interpolate(predictedhorizons[prev], predictedhorizons[cur], fraction);
            if (validsectorindex(prediction.sector)) sector = prediction.sector;
        } else {
            x = interpolate(p.lastx, p.x, fraction);
            y = interpolate(p.lasty, p.y, fraction);
            z = interpolate(p.prevz, p.z, fraction);
            // lookang is added at both ends, so it takes effect in full at once while the body's
            // turn is smoothed.
            angle = interpolateangle(p.prevang + p.lookang, p.ang + p.lookang, fraction);
            horizon = interpolate(p.prevhorizon + p.prevhorizonoffset, p.horizon + p.horizonoffset, fraction);
        }
        if (p.viewsprite >= 0 && validsprite(p.viewsprite)) {
            x = p.x, y = p.y, z = p.z;
            angle = (p.ang + p.lookang) & 2047;
            sector = sprites[p.viewsprite].sector;
            // The sprite looked through stores its view pitch in its shade, with 100 as the level
            // horizon.
            horizon = sprites[p.viewsprite].shade + 100;
        } else if (p.thirdpersonview) {
            placechasecamera(p, &x, &y, &z, &sector, angle, horizon);
        } else {
            // Only the view from the eyes bobs with the steps.
            z += interpolate(p.prevbobheight, p.bobheight, fraction);
        }

        if (validsprite(p.playersprite)) {
            const spriterecord& ps = sprites[p.playersprite];
            const spritestate& pst = spritestates[p.playersprite];
            // A quake's countdown shakes the eyes of a player on the ground.
            if (quaketimer && p.onground == 1) {
                // Odd counts lift the eye by 256 and even ones lower it, while the angle shifts by
                // 8 on two counts out of four.
                z += (quaketimer & 1) ? -256 : 256;
                if (!(quaketimer & 2)) angle = (angle + 8) & 2047;
            }
            if (ps.pal == 1) z -= 4608;
            if (p.viewsprite < 0 && p.landingdip == 0) {
                if (z < p.ceilingheight + 1024)
                    z = pst.ceilingz + 1024;
                else if (z > p.floorheight - 1024)
                    z = pst.floorz - 1024;
            }
        }
        if (validsectorindex(sector)) {
            int32_t cz, fz;
            // A second limit with the plane heights at this very point, since the eye may have
            // left the player's position. The floor is tested last, so it wins where there is less
            // than 2048 of room.
            planeheightsat(sector, x, y, &cz, &fz);
            if (z < cz + 1024) z = cz + 1024;
            if (z > fz - 1024) z = fz - 1024;
        }
        horizon = horizon < -99 ? -99 : horizon > 299 ? 299 : horizon;

        // Must come before the main view, whose drawing shows the portal surfaces and sets the bit
        // for the next frame.
        drawlinkedviews(x, y, z, angle, horizon, fraction);

        // The bit was left by earlier drawing, so a mirror coming into sight is filled one frame
        // later. Only the mirror nearest to the eye is drawn.
        if (tiledrawn(MIRRORTILE)) {
            int32_t best = -1, bestdist = 0x7fffffff;
            for (int32_t k = 0; k < mirrorlistcount && k < MAXMIRRORS; k++) {
                const int32_t w = mirrorlistwalls[k];
                if (w < 0 || w >= wallcount) continue;
                // Measured to the wall's first point as the sum of both axes, which is enough for
                // picking the nearest; equal distances keep the earlier one.
                const int32_t d = std::abs(walls[w].x - x) + std::abs(walls[w].y - y);
                if (d < bestdist) bestdist = d, best = k;
            }
            if (best >= 0 && walls[mirrorlistwalls[best]].maskpicnum == MIRRORTILE &&
                validsectorindex(mirrorlistsectors[best])) {
                int32_t mx, my, mangle;
                beginmirror(x, y, z, angle, horizon, mirrorlistwalls[best], sector, &mx, &my, &mangle);
                const int32_t kept = distanceshade;
                // The reflection uses three quarters of the shade, 16 becoming 12; the full value
                // returns before the main view.
                distanceshade = (distanceshade * 3) >> 2;
                renderworld(mx, my, z, mangle, horizon, mirrorlistsectors[best] + 4096);
                // Set just around this call, so the main view below does not treat its sprites as
                // mirrored.
                mirrorpass = 1;
                adjustvisiblesprites(mx, my, mangle, fraction);
                mirrorpass = 0;
                rendermasked();
                finishmirror();
                distanceshade = kept;
            }
            // Cleared whether or not a mirror was drawn, so that the main view reports afresh for
            // the next frame.
            cleartiledrawn(MIRRORTILE);
        }

        if (validsectorindex(sector)) {
            renderworld(x, y, z, angle, horizon, sector);
            adjustvisiblesprites(x, y, angle, fraction);
            rendermasked();
        }
        if (thumbnail) {
            rendertoscreen();
            thumbnailpending = 0;
        } else if (tilted) {
            rendertoscreen();
            tileanims[TILTTILE] &= 0xff0000ffu;
            int32_t zoom = tiltzoom(rollfold);
            // A full-detail picture is twice the size of a low-detail one, so it needs half the
            // zoom; a 640 tile halves it once more.
            if (gamesettings.Detail == 1) zoom >>= 1;
            if (s == 640) zoom >>= 1;
            // The picture lies in the tile turned by a quarter, so 512 is added to the player's
            // roll to set it upright.
            hudscreen.tile(160 << 16, 100 << 16, zoom, (p.screentilt + 512) & 2047, TILTTILE, 0, 0, 70, viewleft,
                           viewtop, viewright, viewbottom);
            tilelocks[TILTTILE] = 199;
        }
    }

    restoreviewpanning();
    restoreinterpolatedvalues();
    // Comes last, so the frame is drawn with the shade as it stood before this step of fading.
    recovervisibility(player);
}
