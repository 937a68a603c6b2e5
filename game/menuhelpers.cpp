// Menu helpers: the return to the title, the user-map lists, the large menu
// font, the fade step and the classic menu state.
#include "game/menuhelpers.h"

#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "engine/palette.h"
#include "engine/screen.h"
#include "engine/tiles.h"
#include "engine/world.h"
#include "game/cheats.h"
#include "game/demo.h"
#include "game/gamerecords.h"
#include "game/levelend.h"
#include "game/levelsetup.h"
#include "game/menurequests.h"
#include "game/settings.h"
#include "game/tics.h"
#include "online/netlayer.h"
#include "online/playertable.h"
#include "online/session.h"
#include "platform/clock.h"
#include "platform/control.h"
#include "platform/dirlist.h"
#include "platform/events.h"
#include "platform/groupfile.h"
#include "platform/util.h"
#include "platform/video.h"

// Filled by ktQuitToTitle and emptied by takequitreason when the menus read it.
char quitreason[256];
filelistentry_t* usermapfolders;
filelistentry_t* usermapfiles;
int32_t usermapfoldercount, usermapfilecount;
uint8_t usermapsfound;
// Set while fadeandwait waits on gameclock. menuresumegame checks it before it sets the clock
// back, which would otherwise stretch that wait.
uint8_t fadewaiting;
int16_t classicmenu;
int16_t classiccursor;
int16_t classicprobe = -1;

namespace {

int16_t remembered0, remembered50, remembered300;

int32_t countlist(const filelistentry_t* e) {
    int32_t n = 0;
    for (; e; e = e->next) n++;
    return n;
}

}  // namespace

// Leaves the session and brings the game back to the title as a single player in slot 0. Whatever
// needs the session comes first: the quit packet and the end screens both depend on ktPlayerCount,
// which is cleared last.
void ktQuitToTitle(const char* reason) {
    debuglogline("ktQuitToTitle\n");
    if (ktPlayerCount > 0) {
        debuglogline("[KOVOMP] Sending quit packet\n");
        const uint8_t packet[3] = {1, 0x40, 4};
        netqueuepacket(masterplayer, packet, 3);
        netflushpeer(masterplayer, 10);
    }
    // A null reason becomes an empty one, and a long one is cut to 255 characters.
    std::snprintf(quitreason, sizeof quitreason, "%s", reason ? reason : "");
    flushtypedchars();
    lastscan = 0;
    std::memset(keystate, 0, sizeof keystate);
    functionbits[0] = functionbits[1] = 0;
    settingsrecord& s = gamesettings;
    // Must come before the loop below, which wipes the players' names and weapons.
    if (ktPlayerCount > 0 && s.gametype == 0) showlevelendscreens(1);
    gameplayers[localplayer].modeflags = MODE_DEMO;
    if (s.demostate == 1) closedemorecording();
    for (int32_t p = 0; p < MAXPLAYERS; p++) {
        resetplayerweapons(p);
        std::memset(s.playernames[p], 0, sizeof s.playernames[p]);
        resetplayerinventory(p);
    }
    localplayer = 0;
    // The line above the reset marked the old local slot; this marks slot 0, which is local from
    // now on. For a player who was number 3, both 3 and 0 end in title mode.
    gameplayers[0].modeflags = MODE_DEMO;
    networkplayers = 1;
    s.playercount = 1;
    s.lastlevel = -1;
    scoreboardplayercount = 1;
    tickready = 0;
    resetinputfifos();
    quitpending = 0;
    if (usergroupfd >= 0) closeusergroup();
    usergroupfd = -1;
    usermapname[0] = 0;
    ktSessionRunning = 0;
    ktSessionKey = 0xDEADBEEF;
    ktPlayerCount = 0;
    for (uint64_t& id : ktPlayerIDs) id = 0;
}

// Pointers, counts and flag are cleared together, so nothing refers to a freed entry. Pointers
// handed out by menuscanusermaps are dead after this.
void freeusermaplists() {
    freefilelist(usermapfolders);
    freefilelist(usermapfiles);
    usermapfolders = usermapfiles = nullptr;
    usermapfoldercount = usermapfilecount = 0;
    usermapsfound = 0;
}

// The old lists are freed first, or each scan would leak them. Only map files count as found:
// folders alone leave usermapsfound at 0.
void scanusermaps() {
    freeusermaplists();
    usermapfolders = listfiles("maps", "*", FILELIST_DIRECTORY);
    usermapfiles = listfiles("maps", "*.map", FILELIST_FILE);
    usermapfoldercount = countlist(usermapfolders);
    usermapfilecount = countlist(usermapfiles);
    usermapsfound = usermapfilecount > 0;
}

// Letters and digits sit in character order, so one offset serves each run: 'A' (65) is tile 2940,
// 'a' the same, and '0' (48) is 2930. With the edition's definitions the whole font lies 6500
// higher, 'A' at 9440. Returns -1 for a space or a character without a picture, which the callers
// turn into a gap.
int32_t menufonttile(char ch) {
    int32_t base = editiondefinitions ? 6500 : 0;
    // Without the cast a character above 127 could be negative where char is signed.
    int32_t c = uint8_t(ch);
    if (c >= 'a' && c <= 'z') c -= 32;
    if (c >= 'A' && c <= 'Z') return base + 2875 + c;
    if (c >= '0' && c <= '9') return base + 2882 + c;
    switch (c) {
    case '!': return base + 3004;
    case '\'': return base + 3022;
    case ',': return base + 3003;
    case '-': return base + 2929;
    case '.': return base + 3002;
    case ':': return base + 3007;
    case ';': return base + 3006;
    case '?': return base + 3005;
    default: return -1;
    }
}

namespace {
int32_t glyphwidth(int32_t tile) { return tile >= 0 && tile < MAXTILES ? tilewidths[tile] : 0; }
}  // namespace

int32_t menutextwidth(const char* text) {
    int32_t width = 0;
    for (const char* c = text; *c; c++) {
        int32_t tile = menufonttile(*c);
        // A glyph counts one less than its tile's width and a gap counts 5, so two glyphs of 11
        // with a space between measure 25.
        width += tile < 0 ? 5 : glyphwidth(tile) - 1;
    }
    return width;
}

// Centres the text on its measured width and returns the x after the last character, so a caller
// can go on from there.
int32_t drawmenutext(int32_t y, const char* text) {
    int32_t width = menutextwidth(text);
    // A width of 100 starts at (310 - 100) / 2 = 105; an empty text just returns 160.
    int32_t x = width == 0 ? 160 : (310 - width) / 2;
    for (const char* c = text; *c; c++) {
        int32_t tile = menufonttile(*c);
        if (tile < 0) {
            x += 5;
            continue;
        }
        // Positions are 16.16 fixed point, hence the shifts.
        drawscreentile(x << 16, (y - 12) << 16, 65536, 0, tile, 0, 0, 26, 0, 0, screenwidth - 1, screenheight - 1);
        x += glyphwidth(tile);
    }
    return x;
}

// The low seven bits of amount are the strength and bit 128 means do not wait: 20 fades, shows the
// frame and waits, while 148 fades by the same 20 and returns at once, leaving the frame to the
// caller.
void fadeandwait(int32_t r, int32_t g, int32_t b, int32_t amount) {
    fadepalette(r, g, b, amount & 127);
    if (bpp > 8) {
        redrawborder = 1;
        redrawstatusbar = 1;
    }
    if (amount & 128) return;
    fadewaiting = 1;
    int32_t start = gameclock;
    presentframe();
    // Lasts four counts of gameclock. Events and packets are still handled meanwhile, so the
    // window and the network do not stall during a fade.
    while (gameclock - start < 4) {
        pumpevents();
        receivegamepackets();
    }
    fadewaiting = 0;
}

// Menus 1000 to 1009 keep the cursor and probe of the menu they were opened from. Menus 0, 50 and
// 300 to 399 take up a remembered cursor, the latter sharing one, and others start at the top.
void setclassicmenu(int32_t menu) {
    classicmenu = int16_t(menu);
    if (menu >= 1000 && menu <= 1009) return;
    if (menu == 50)
        classiccursor = remembered50;
    else if (menu >= 300 && menu <= 399)
        classiccursor = remembered300;
    else if (menu == 0)
        classiccursor = remembered0;
    else
        classiccursor = 0;
    classicprobe = -1;
}

void resetclassicmenu() {
    // Cleared before the call below, which loads the cursor from remembered0.
    remembered0 = remembered50 = remembered300 = 0;
    setclassicmenu(0);
}

void setlastsaveslot(int32_t slot) { lastsaveslot = slot; }
int32_t playerhasnomode() { return gameplayers[localplayer].modeflags == 0; }

// The overhead map.

namespace {

// Eight entries to a byte, lowest bit first: entry 13 is bit 5 of byte 1.
bool seen(const uint8_t* bits, int32_t n) { return (bits[n >> 3] >> (n & 7)) & 1; }

// Turns map positions into screen positions around the centre cx, cy. Results are in 1/4096 pixel
// with the centre in mid-screen: at a width of 640 it is 640 << 11, or 320 * 4096.
struct maptransform {
    int32_t cx, cy;
    int32_t xv, yv, xv2, yv2;
    void apply(int32_t px, int32_t py, int32_t* sx, int32_t* sy) const {
        // Widened to 64 bits because an offset times a zoomed sine does not fit in 32.
        int64_t ox = int64_t(px) - cx, oy = int64_t(py) - cy;
        *sx = int32_t(((ox * xv - oy * yv) >> 16) + (int64_t(screenwidth) << 11));
        *sy = int32_t(((oy * xv2 + ox * yv2) >> 16) + (int64_t(screenheight) << 11));
    }
};

// Angles run 2048 to a turn, so the mask wraps negative ones. The second pair carries yxratio, a
// 16.16 factor, because only the vertical axis is corrected for the pixel shape. With a sine of
// 16384 and zoom 768, xv is 12582912, and 1024 map units become 196608, or 48 pixels.
maptransform maketransform(int32_t x, int32_t y, int32_t zoom, int32_t angle) {
    maptransform t{};
    t.cx = x;
    t.cy = y;
    t.xv = int32_t(int64_t(sinetable[(-angle) & 2047]) * zoom);
    t.yv = int32_t(int64_t(sinetable[(-angle - 512) & 2047]) * zoom);
    t.xv2 = int32_t((int64_t(t.xv) * yxratio) >> 16);
    t.yv2 = int32_t((int64_t(t.yv) * yxratio) >> 16);
    return t;
}

void line(const maptransform& t, maplinedrawer draw, int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t colour) {
    int32_t x1, y1, x2, y2;
    t.apply(ax, ay, &x1, &y1);
    t.apply(bx, by, &x2, &y2);
    draw(x1, y1, x2, y2, colour);
}

// Blocking sprites (cstat bit 1) get colour 234, others 71. Bits 0x30 choose the shape: 0x10 is
// drawn as a single line and only for tile 2567, 0x20 as a four-sided outline, and sprites of
// another kind draw nothing.
void spritelines(const maptransform& t, maplinedrawer draw, int32_t k) {
    const spriterecord& sp = sprites[k];
    int32_t colour = (sp.cstat & 1) ? 234 : 71;
    int32_t tile = sp.picnum;
    if (tile < 0 || tile >= MAXTILES) return;
    int32_t kind = sp.cstat & 0x30;
    int32_t c = sinetable[(sp.ang + 512) & 2047], s = sinetable[sp.ang & 2047];
    if (kind == 0x10 && tile == 2567) {
        // The tile's own offset is a signed byte packed in tileanims, so the cast must keep its
        // sign; the sprite's offset is added, and a flipped sprite mirrors the sum.
        int32_t xoff = int8_t((tileanims[tile] >> 8) & 0xFF) + sp.xoffset;
        if (sp.cstat & 4) xoff = -xoff;
        int32_t half = tilewidths[tile] >> 1;
        int32_t dax = int32_t((int64_t(s) * sp.scalex) >> 6), day = int32_t((int64_t(-c) * sp.scalex) >> 6);
        int32_t lx = sp.x + int32_t((int64_t(dax) * (half - xoff)) >> 14);
        int32_t ly = sp.y + int32_t((int64_t(day) * (half - xoff)) >> 14);
        int32_t ex = lx - int32_t((int64_t(dax) * tilewidths[tile]) >> 14);
        int32_t ey = ly - int32_t((int64_t(day) * tilewidths[tile]) >> 14);
        line(t, draw, lx, ly, ex, ey, colour);
    } else if (kind == 0x20) {
        int32_t w = tilewidths[tile], h = tileheights[tile];
        int32_t xoff = int8_t((tileanims[tile] >> 8) & 0xFF) + sp.xoffset;
        int32_t yoff = int8_t((tileanims[tile] >> 16) & 0xFF) + sp.yoffset;
        if (sp.cstat & 4) xoff = -xoff;
        if (sp.cstat & 8) yoff = -yoff;
        // The corners go round the outline in order, so joining each to (i + 1) & 3 closes it:
        // after 3 comes 0.
        int32_t corners[4][2] = {{-w / 2 - xoff, -h / 2 - yoff},
                                 {w / 2 - xoff, -h / 2 - yoff},
                                 {w / 2 - xoff, h / 2 - yoff},
                                 {-w / 2 - xoff, h / 2 - yoff}};
        int32_t px[4], py[4];
        for (int32_t i = 0; i < 4; i++) {
            int64_t u = int64_t(corners[i][0]) * sp.scalex * 4, v = int64_t(corners[i][1]) * sp.scaley * 4;
            px[i] = sp.x + int32_t((u * c - v * s) >> 14);
            py[i] = sp.y + int32_t((u * s + v * c) >> 14);
        }
        for (int32_t i = 0; i < 4; i++) line(t, draw, px[i], py[i], px[(i + 1) & 3], py[(i + 1) & 3], colour);
    }
}

void screenline(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour) {
    drawscreenline(x1, y1, x2, y2, colour);
}

}  // namespace

// Gives each line to draw in 1/4096 pixel, so the caller decides where it ends up. The three
// passes are borders between sectors, sprites and solid walls, and later ones land on top. Only
// sectors marked in seensectors contribute.
void overheadmaplines(int32_t x, int32_t y, int32_t zoom, int32_t angle, maplinedrawer draw) {
    maptransform t = maketransform(x, y, zoom, angle);
    for (int32_t sec = 0; sec < sectorcount; sec++) {
        if (!seen(seensectors, sec)) continue;
        const sectorrecord& here = sectors[sec];
        for (int32_t w = here.firstwall; w < here.firstwall + here.wallsinsector; w++) {
            const wallrecord& wall = walls[w];
            if (wall.othersector < 0 || wall.othersector >= sectorcount || wall.otherwall < 0) continue;
            const sectorrecord& far = sectors[wall.othersector];
            bool differs = far.ceilingheight != here.ceilingheight || far.floorheight != here.floorheight ||
                           ((wall.cstat | walls[wall.otherwall].cstat) & 0x30);
            // A border needs a step in floor or ceiling, or one of the 0x30 bits on either side of
            // the wall. It is left out when the sector beyond has been seen too, so these lines
            // mark the edge of the explored area.
            if (!differs || seen(seensectors, wall.othersector)) continue;
            const wallrecord& next = walls[wall.nextpoint];
            line(t, draw, wall.x, wall.y, next.x, next.y, 24);
        }
    }
    int32_t viewed = gameplayers[viewplayer].playersprite;
    for (int32_t sec = 0; sec < sectorcount; sec++) {
        if (!seen(seensectors, sec)) continue;
        for (int32_t k = firstinsector[sec]; k >= 0; k = nextinsector[k]) {
            const spriterecord& sp = sprites[k];
            // The viewed player's sprite is left out because drawoverheadmap draws players itself.
            // The test on 257 is for that exact value: 273 (257 + 16) goes on to spritelines.
            if (k == viewed || (sp.cstat & 0x8000) || sp.cstat == 257 || sp.scalex == 0) continue;
            if (!(sp.cstat & 257)) continue;
            spritelines(t, draw, k);
        }
    }
    for (int32_t sec = 0; sec < sectorcount; sec++) {
        if (!seen(seensectors, sec)) continue;
        const sectorrecord& here = sectors[sec];
        for (int32_t w = here.firstwall; w < here.firstwall + here.wallsinsector; w++) {
            const wallrecord& wall = walls[w];
            if (wall.othersector >= 0) continue;
            int32_t pic = wall.picnum;
            if (pic < 0 || pic >= MAXTILES || tilewidths[pic] == 0 || tileheights[pic] == 0) continue;
            const wallrecord& next = walls[wall.nextpoint];
            line(t, draw, wall.x, wall.y, next.x, next.y, 24);
        }
    }
}

// Other players show only in a game of type 1, so in other types the map does not give away their
// positions.
int32_t mapshowsplayer(int32_t player) {
    if (player == viewplayer) return 1;
    return gamesettings.gametype == 1 ? 1 : 0;
}

void drawoverheadmap(int32_t x, int32_t y, int32_t zoom, int32_t angle) {
    overheadmaplines(x, y, zoom, angle, screenline);
    maptransform t = maketransform(x, y, zoom, angle);
    for (int32_t p = 0; p >= 0; p = nextplayerinorder(p)) {
        // With mapfollowmode set, the viewed player gets no marker, while the others still do.
        if (p == viewplayer && gamesettings.mapfollowmode) continue;
        if (!mapshowsplayer(p)) continue;
        const gameplayer& pl = gameplayers[p];
        int32_t k = pl.playersprite;
        if (k < 0 || k >= MAXSPRITES) continue;
        const spriterecord& sp = sprites[k];
        int32_t tile = 1400;
        // Four walking pictures, 1400 to 1403, change every 16 clock counts: at 40 the tile is
        // 1402. A player who is slow or off the ground keeps 1400.
        if (sp.velx > 16 && pl.onground) tile = 1400 + ((gameclock / 16) & 3);
        int32_t sx, sy;
        if (p == viewplayer) {
            // The viewed player is put in mid-screen at angle 0, which fits a map centred on that
            // player and turned with him; others go through the same transform as the lines.
            sx = screenwidth << 11;
            sy = screenheight << 11;
        } else {
            t.apply(pl.x, pl.y, &sx, &sy);
        }
        int32_t dz = pl.floorheight - pl.z;
        if (dz < 0) dz = -dz;
        // The marker grows with the height above the floor: scaley 40 and a height of 2560 give 40
        // + 10 = 50, and at zoom 768 with yxratio 65536 a size of 38400. The limits below keep it
        // between 22000 and 131072 at extreme zooms.
        int64_t z = (int64_t(sp.scaley) + dz / 256) * zoom * yxratio / 65536;
        int32_t tz = int32_t(z < 22000 ? 22000 : z > 131072 ? 131072 : z);
        int32_t ang = p == viewplayer ? 0 : (sp.ang - angle) & 2047;
        // The shift by 4 takes 1/4096 pixel to the 16.16 that drawscreentile expects.
        drawscreentile(sx << 4, sy << 4, tz, ang, tile, sp.shade, sp.pal, (sp.cstat & 2) ? 1 : 0, viewleft, viewtop,
                       viewright, viewbottom);
    }
}
