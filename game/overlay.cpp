/*
 * Keeps the level timers and draws the layers over the 3D view, from weapon and map up to status
 * bar, quotes, menu or prompt, and statistics. drawoverlay is the per-frame driver: it chooses the
 * tint early but applies it last, on the help-screen exit as well, so that the fade covers
 * everything drawn before it. The local player's modeflags decide whether Escape and typed
 * characters go to the message prompt or the menu. Ceiling panning runs beside this:
 * panceilingswithview moves the accumulators, while applyviewpanning and restoreviewpanning must
 * bracket the drawing of the view.
 */
#include "game/overlay.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "engine/geometry.h"
#include "engine/overheadmap.h"
#include "engine/palette.h"
#include "engine/screen.h"
#include "engine/tiles.h"
#include "engine/world.h"
#include "game/gamerecords.h"
#include "game/gamesound.h"
#include "game/levelsetup.h"
#include "game/menuhelpers.h"
#include "game/menurequests.h"
#include "game/playerview.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "game/statusbar.h"
#include "game/tics.h"
#include "menus/menushell.h"
#include "online/netlayer.h"
#include "online/session.h"
#include "platform/clock.h"
#include "platform/control.h"
#include "platform/events.h"
#include "sound/mixer.h"
#include "world/interpolation.h"
#include "world/weapondrawing.h"

int32_t overlayquote = -1;
int32_t userquotestack = 192;
char typedmessage[32];
int32_t messagerecipient = -1;
uint8_t tintshown;
overlaytint lasttint;
int16_t panx[128], pany[128];

namespace {

constexpr uint8_t SC_ESCAPE = 1, SC_ENTER = 28, SC_KPENTER = 156;

// The clocks of the last 16 frames; fpsindex points at the oldest, which is the next to be
// replaced.
int32_t fpsring[16];
int32_t fpsindex;
// The next clock the view-panned ceilings move.
int32_t pannext;
// The ceiling panning the view replaced, per listed sector.
uint8_t keptpanx[128], keptpany[128];
// True between apply and restore. It makes a repeated call of either harmless: a second apply
// would otherwise save the replaced panning as the original.
bool panapplied;

bool validsector(int32_t s) { return s >= 0 && s < sectorcount && s < MAXSECTORS; }

bool multiplayer() { return gamesettings.playercount > 1; }

void screentile(int32_t x, int32_t y, int32_t zoom, int32_t tile, int32_t shade, int32_t flags, bool viewclip) {
    if (viewclip)
        hudscreen.tile(x, y, zoom, 0, tile, shade, 0, flags, viewleft, viewtop, viewright, viewbottom);
    else
        hudscreen.tile(x, y, zoom, 0, tile, shade, 0, flags, 0, 0, screenwidth - 1, screenheight - 1);
}

void marksector(int32_t s) {
    // One bit per sector: sector 19 is bit 3 of byte 2.
    if (validsector(s)) seensectors[s >> 3] |= uint8_t(1 << (s & 7));
}

// Marks the sector and its direct neighbours, one wall deep. A neighbour is left out when either
// side of the shared wall has one of the 0x71 bits, when its lotag is 32767, or when its ceiling
// has met its floor; heights grow downwards, hence the >=.
void markseensectors(int32_t sector) {
    if (!validsector(sector)) return;
    marksector(sector);
    const sectorrecord& s = sectors[sector];
    for (int32_t w = s.firstwall; w < s.firstwall + s.wallsinsector && w < wallcount; w++) {
        const wallrecord& wall = walls[w];
        const int32_t n = wall.othersector;
        if (!validsector(n) || wall.otherwall < 0 || wall.otherwall >= wallcount) continue;
        if ((wall.cstat | walls[wall.otherwall].cstat) & 0x71) continue;
        if (sectors[n].lotag == 32767) continue;
        if (sectors[n].ceilingheight >= sectors[n].floorheight) continue;
        marksector(n);
    }
}

// Lets tics run again from the last tic clock (single player, no demo).
void resumetics() {
    // Winding gameclock back to the last tic's clock discards the time spent in the menu or help
    // screen, so it doesn't count as tics still owed. With several players, or during demo
    // playback, the clock is left alone.
    if (!multiplayer() && gamesettings.demostate != 2) {
        tickready = 1;
        gameclock = lasttickclock;
    }
}

// The order matters: the maximum is tested before 100% because a run can meet both. Without all
// secrets the kills don't count and the result is Any%.
const char* qualification(bool secrets, bool kills100, bool killsmax) {
    if (secrets && killsmax) return "Max%";
    if (secrets && kills100) return "100%";
    if (secrets) return "100S";
    return "Any%";
}

void statline(int32_t x, int32_t y, const char* text) { drawminitext(x, y, text, 0, 26); }

void drawlevelstats(int32_t T, int32_t L) {
    const settingsrecord& s = gamesettings;
    int32_t y = T;
    if (multiplayer() && s.gametype != 1 && s.ScreenSize >= 4) {
        y += 8;
        // Moves the block down 8 more for each further group of four players: a highest player of
        // 9 puts it at T + 24.
        const int32_t g = highestplayer();
        if (g >= 4) y += 8;
        if (g >= 8) y += 8;
        if (g >= 12) y += 8;
    }
    char line[96];
    auto right = [&](int32_t dy, int32_t edge) {
        // Right-aligns by assuming 4 pixels a character: 20 characters with edge 317 and L = 10
        // start at 317 - 80 - 10 = 227.
        statline(edge - 4 * int32_t(std::strlen(line)) - L, y + dy, line);
    };
    formatmilliseconds(line, sizeof line, "Real Total Time", uint32_t(s.realtotaltime));
    right(30, 317);
    formatmilliseconds(line, sizeof line, "Real Time", uint32_t(s.realleveltime));
    right(24, 318);
    formattics(line, sizeof line, "Total Time", uint32_t(s.earliertics) + uint32_t(s.leveltics));
    right(18, 318);
    formattics(line, sizeof line, "Lvl Time", uint32_t(s.leveltics));
    right(12, 318);
    const gameplayer& local = gameplayers[localplayer];
    // The classic times count 26 tics to the second (1560 to the minute), where formattics counts
    // 30. 4000 tics read 2:33 here but 2:13.333 there.
    const uint32_t classictotal = uint32_t(s.classictotaltime) + uint32_t(local.ticcounter);
    std::snprintf(line, sizeof line, "Classic Total Time: %lu:%02lu", (unsigned long)(classictotal / 1560),
                  (unsigned long)((classictotal / 26) % 60));
    right(6, 317);
    std::snprintf(line, sizeof line, "Classic Lvl Time: %ld:%02ld", long(local.ticcounter / 1560),
                  long((local.ticcounter / 26) % 60));
    right(0, 317);

    std::snprintf(line, sizeof line, "FPS: %d", int(measuredfps));
    statline(L, y + 36, line);
    std::snprintf(line, sizeof line, "Rec: %s", s.demostate == 1 ? "IL" : s.demostate == 3 ? "CN" : "OFF");
    statline(L, y + 30, line);
    if (s.skill < 4)
        std::snprintf(line, sizeof line, "Kills: %ld/%ld (Max: %lu)", long(local.kills), long(local.maxkills),
                      (unsigned long)uint32_t(s.levelkilltotal));
    else
        std::snprintf(line, sizeof line, "Kills: %ld", long(local.kills));
    statline(L, y + 24, line);
    std::snprintf(line, sizeof line, "Secrets: %ld/%ld", long(local.secrets), long(local.maxsecrets));
    statline(L, y + 18, line);
    std::snprintf(line, sizeof line, "Skill: %d", int(s.skill));
    statline(L, y + 12, line);
    const bool secrets = local.secrets >= local.maxsecrets;
    std::snprintf(line, sizeof line, "Curr IL Qualifies As: %s%s%s",
                  qualification(secrets, local.kills == local.maxkills, local.kills == s.levelkilltotal),
                  s.nodamage ? "(NoDMG)" : "", "");
    statline(L, y + 6, line);
    const uint8_t bits = s.levelratingbits;
    std::snprintf(line, sizeof line, "Prev Qualify As: %s%s%s",
                  qualification(bits & 1, bits & 2, (bits & 3) == 3), (bits & 4) ? "(NoDMG)" : "", "");
    statline(L, y, line);
}

}  // namespace

// Call this outside an apply/restore pair: it clears panapplied without putting the saved panning
// back into the sectors.
void resetoverlay() {
    userquotestack = 192;
    tintshown = 0;
    typedmessage[0] = 0;
    messagerecipient = -1;
    std::memset(panx, 0, sizeof panx);
    std::memset(pany, 0, sizeof pany);
    pannext = 0;
    panapplied = false;
}

void formatmilliseconds(char* out, int32_t size, const char* label, uint32_t ms) {
    // 61234 ms reads 1:01.234.
    std::snprintf(out, size_t(size), "%s: %lu:%02lu.%03lu", label, (unsigned long)(ms / 60000),
                  (unsigned long)((ms / 1000) % 60), (unsigned long)(ms % 1000));
}

void formattics(char* out, int32_t size, const char* label, uint32_t t) {
    // Widened to 64 bits because tics times 1000 passes 32 bits after about 4.29 million tics. At
    // 30 tics a second, 1845 tics scale to 1845000: 1 minute, then 61500 ms leaves 1.500 s, so
    // 1:01.500.
    const uint64_t scaled = uint64_t(t) * 1000;
    std::snprintf(out, size_t(size), "%s: %lu:%02lu.%03lu", label, (unsigned long)(scaled / 1800000),
                  (unsigned long)((scaled / 30 % 60000) / 1000), (unsigned long)(scaled / 30 % 1000));
}

overlaytint choosetint() {
    overlaytint t{0, 0, 0, 0, false};
    gameplayer& p = gameplayers[viewplayer];
    // The strongest candidate wins, compared as bytes; on a tie the tint already held stays. Being
    // considered is recorded even for a loser or a zero amount, which makes drawoverlay call the
    // fade anyway and so clear an earlier tint.
    auto candidate = [&](int32_t r, int32_t g, int32_t b, int32_t amount) {
        t.considered = true;
        if (uint8_t(amount) > uint8_t(t.amount)) t = {r, g, b, uint8_t(amount), true};
    };
    // In this render mode the view palette supplies a base tint of strength 8, which a candidate
    // must exceed to replace it.
    if (rendermode == 3) {
        if (p.viewpalette == VIEWPALETTE_WATER)
            t = {0, 0, 63, 8, false};
        else if (p.viewpalette == VIEWPALETTE_SPECIAL)
            t = {0, 63, 0, 8, false};
    }
    // A count of 0 still qualifies, giving a fade of zero strength. Once this condition fails, the
    // next call spends its turn restoring the player's palette, so a splatter tint can start only
    // on the call after that.
    if (p.tintcount >= 0 && p.splattercounter == 0) {
        candidate(p.tintred, p.tintgreen, p.tintblue, p.tintcount & 255);
        tintshown = 1;
    } else if (tintshown) {
        setplayerpalette(&p, p.viewpalette);
        tintshown = 0;
    } else if (p.splattercounter > 0) {
        // Half the counter is the strength: 20 gives 10, and 1 gives 0.
        candidate(0, 64, 0, p.splattercounter / 2);
    }
    return t;
}

void applyviewpanning() {
    if (panapplied) return;
    for (int32_t i = 0; i < pansectorcount && i < 128; i++) {
        const int32_t s = pansectors[i];
        if (!validsector(s)) continue;
        keptpanx[i] = sectors[s].ceilingpanx, keptpany[i] = sectors[s].ceilingpany;
        // The accumulators hold 1/64ths of a panning unit, so 640 gives 10. The axes cross over:
        // pany feeds the x panning and panx the y panning. When an accumulator wraps from 32767 to
        // -32768 the byte goes from 255 to 0, so there is no visible jump.
        sectors[s].ceilingpanx = uint8_t(pany[i] >> 6);
        sectors[s].ceilingpany = uint8_t(panx[i] >> 6);
    }
    panapplied = true;
}

// Saved values are matched by list position, so pansectors and its count must not change between
// apply and restore.
void restoreviewpanning() {
    if (!panapplied) return;
    for (int32_t i = 0; i < pansectorcount && i < 128; i++) {
        const int32_t s = pansectors[i];
        if (!validsector(s)) continue;
        sectors[s].ceilingpanx = keptpanx[i], sectors[s].ceilingpany = keptpany[i];
    }
    panapplied = false;
}

void panceilingswithview() {
    // Moves at most once in 7 ticks: after a move at clock 100, pannext is 106 and clocks 99 to
    // 106 are skipped. A clock set back below 99 moves at once, so a reset clock can't stall the
    // panning.
    if (gameclock >= pannext - 7 && gameclock <= pannext) return;
    pannext = gameclock + 6;
    const int32_t angle = gameplayers[viewplayer].ang;
    for (int32_t i = 0; i < pansectorcount && i < 128; i++) {
        // The sine table peaks near 16384, so a step is at most about 32, half a panning unit. The
        // offset of 512 is a quarter turn, which gives the other axis its cosine.
        panx[i] = int16_t(panx[i] + sinetable[angle & 2047] / 512);
        pany[i] = int16_t(pany[i] + sinetable[(angle + 512) & 2047] / 512);
    }
}

// Returns 1 on Enter, -1 on Escape and 0 while typing goes on. It drains the typed characters
// until one of the two keys ends the line; later characters stay queued for the next reader.
int32_t editmessageline(int32_t y) {
    while (typedcharwaiting()) {
        const char c = nexttypedchar();
        const int32_t n = int32_t(std::strlen(typedmessage));
        if (c == 8) {
            if (n > 0) typedmessage[n - 1] = 0;
        } else if (c == 13) {
            // The key state is cleared along with the character so that the same press isn't seen
            // again by code that polls keystate, such as the Escape handling in drawoverlay.
            keystate[SC_ENTER] = 0, keystate[SC_KPENTER] = 0;
            return 1;
        } else if (c == 27) {
            keystate[SC_ESCAPE] = 0;
            return -1;
        } else if (uint8_t(c) >= 32 && uint8_t(c) < 127 && n < 30) {
            // At most 30 characters are taken, which leaves room in the 32-byte buffer for the
            // terminator written next.
            typedmessage[n] = char(std::toupper(uint8_t(c)));
            typedmessage[n + 1] = 0;
        }
    }
    const int32_t end = drawgametext(160, y, typedmessage, 1, 26);
    // The cursor's brightness follows one full sine wave every 128 ticks, swinging about 8 to
    // either side of shade 4, while its tile steps through seven frames of 8 ticks each.
    const int32_t shade = 4 - sinetable[(16 * (gameclock & 127)) & 2047] / 2048;
    hudscreen.tile((end + 8) << 16, (y + 4) << 16, 32768, 0, 2813 + (gameclock / 8) % 7, shade, 0, 10, 0, 0,
                   screenwidth - 1, screenheight - 1);
    return 0;
}

// Works in two stages across frames: the text is edited until Enter sets MODE_SENDTOWHOM, then a
// recipient is awaited, then the message is sent. Enter falls through to the second stage in the
// same call. The recipient list is skipped with fewer than three players or when inputsperpacket
// is 4.
void runmessageprompt() {
    gameplayer& local = gameplayers[localplayer];
    const int32_t count = gamesettings.playercount;
    if (!(local.modeflags & MODE_SENDTOWHOM)) {
        const int32_t r = editmessageline(gamesettings.ScreenSize == 0 ? 192 : 155);
        if (r == 1) {
            keystate[SC_ENTER] = 0;
            local.modeflags |= MODE_SENDTOWHOM;
        } else if (r == -1) {
            local.modeflags &= uint8_t(~(MODE_TYPE | MODE_SENDTOWHOM));
            return;
        } else {
            redrawborder = 1;
            return;
        }
    }
    if (messagerecipient == -1 && count >= 3 && inputsperpacket != 4) {
        drawgametext(160, 50, "SEND MESSAGE TO...", 0, 26);
        int32_t y = 58;
        char row[64];
        for (int32_t i = firstplayer(); i >= 0; i = nextplayerinorder(i), y += 7) {
            if (i == localplayer) {
                drawminitextdark(121, y + 1, "A/ENTER - ALL", 0, 26);
                drawminitext(120, y, "A/ENTER - ALL", 0, 26);
            } else {
                std::snprintf(row, sizeof row, "      %d - %s", int(i + 1), gamesettings.playernames[i]);
                drawminitextdark(115, y + 1, row, 0, 26);
                drawminitext(114, y, row, 0, 26);
            }
        }
        drawminitextdark(117, y + 1, "    ESC - Abort", 0, 26);
        drawminitext(116, y, "    ESC - Abort", 0, 26);
        drawgametext(160, gamesettings.ScreenSize == 0 ? 192 : 155, typedmessage, 1, 26);
        if (typedcharwaiting()) {
            const char c = nexttypedchar();
            if (c == 13 || c == 'A' || c == 'a') {
                // The player count, one past the last valid index, stands for everybody; the
                // digits map to indices, so '3' gives 2.
                messagerecipient = count;
            } else if (c >= '1' && c < '1' + count) {
                messagerecipient = c - '1';
            } else if (c == 27) {
                messagerecipient = -1;
                local.modeflags &= uint8_t(~(MODE_TYPE | MODE_SENDTOWHOM));
            } else {
                messagerecipient = count;
                typedmessage[0] = 0;
            }
            // Released by hand so that the key that answered the question doesn't also act as a
            // game key.
            for (int32_t k = 2; k <= 9; k++) keystate[k] = 0;  // 1 .. 8
            keystate[30] = 0, keystate[SC_ESCAPE] = 0, keystate[SC_ENTER] = 0;
        }
        if (messagerecipient == -1) return;
    }
    // With two players 2 is already past the last index, so this means everybody. When
    // inputsperpacket is 4 the recipient may still be -1 here, and the test for everybody below
    // covers that.
    if (count < 3 && messagerecipient == -1) messagerecipient = 2;

    // Send.
    char text[128];
    std::snprintf(text, sizeof text, "%s: %s", gamesettings.playernames[localplayer], typedmessage);
    uint8_t packet[130];
    const int32_t length = int32_t(std::strlen(text));
    // Layout: type 4, then the recipient (255 for everybody), then the text without its
    // terminator. The text is cut to 127 characters, so at most 129 of the 130 bytes are used.
    packet[0] = 4;
    const bool everybody = messagerecipient >= count || inputsperpacket == 4;
    packet[1] = uint8_t(everybody ? 255 : messagerecipient);
    std::memcpy(packet + 2, text, size_t(length));
    if (everybody) {
        // In network mode 0 a player who isn't the master sends one packet to the first player
        // instead of one to each; a private message likewise goes to the master, with byte 1
        // naming whom it is for.
        if (networkmode == 0 && localplayer != masterplayer) {
            const int32_t first = firstplayer();
            if (first >= 0 && first != localplayer) netqueuepacket(first, packet, length + 2);
        } else {
            for (int32_t i = firstplayer(); i >= 0; i = nextplayerinorder(i))
                if (i != localplayer) netqueuepacket(i, packet, length + 2);
        }
        adduserquote(text);
        // Makes room for the new line, 8 high; drawquotes clamps the stack to its lowest allowed
        // position.
        userquotestack += 8;
    } else if (networkmode == 0 && localplayer != masterplayer) {
        netqueuepacket(masterplayer, packet, length + 2);
    } else {
        netqueuepacket(messagerecipient, packet, length + 2);
    }
    // The recipient must return to -1 or the next message would skip the question. Keys, typed
    // characters and the 64 function latches are emptied so that what was typed doesn't turn into
    // game actions.
    messagerecipient = -1;
    lastscan = 0;
    local.modeflags &= uint8_t(~(MODE_TYPE | MODE_SENDTOWHOM));
    std::memset(keystate, 0, sizeof keystate);
    flushtypedchars();
    for (int32_t f = 0; f < 64; f++) CONTROL_ClearButton(f);
}

void drawquotes() {
    const int32_t limit = gamesettings.ScreenSize > 0 ? 155 : 192;
    if (userquotestack > limit) userquotestack = limit;
    auto quoteflags = [](int32_t timer) { return timer < 3 ? 59 : timer < 5 ? 27 : 26; };
    // Lines go upwards from the lowest one, and the first expired timer ends the loop, so live
    // quotes must sit at the front of the array.
    int32_t y = userquotestack;
    for (int32_t i = 0; i < 4; i++) {
        if (userquotetimers[i] <= 0) break;
        drawgametext(160, y, userquotes[i], 0, quoteflags(userquotetimers[i]));
        y -= 8;
    }
    const gameplayer& p = gameplayers[viewplayer];
    if (p.quotetimer < 2 || p.quotenum < 0 || p.quotenum >= MAXQUOTES) return;
    int32_t qy = 0;
    if (multiplayer() && gamesettings.gametype != 1 && gamesettings.ScreenSize > 0) {
        const int32_t g = highestplayer();
        qy = g < 4 ? 8 : g <= 8 ? 16 : g <= 12 ? 24 : 32;
    }
    // These two quotes leave the top of the screen and sit 4 above the user quotes' lowest line,
    // replacing the offset worked out above.
    if (p.quotenum == 115 || p.quotenum == 116) qy = userquotestack - 4;
    const char* text = quotes[p.quotenum];
    if (p.quotenum == 13 && p.quotetimer >= 5)
        text = networkplayers > 1 ? "PRESS USE/OPEN KEY TO RESPAWN" : "PRESS USE/OPEN KEY TO RESTART LEVEL";
    drawgametext(160, qy, text, 0, quoteflags(p.quotetimer));
    overlayquote = p.quotenum;
}

void drawcoordinates() {
    const gameplayer& p = gameplayers[viewplayer];
    int32_t b = 0;
    if (multiplayer() && gamesettings.gametype != 1) b = gamesettings.playercount >= 5 ? 16 : 8;
    char line[48];
    // The sector is checked first because the player can be outside every valid one; 0 is shown
    // then.
    const int32_t sectorlotag = validsector(p.sector) ? sectors[p.sector].lotag : 0;
    const struct {
        int32_t dy;
        const char* format;
        long value;
    } rows[] = {
        {0, "X= %ld", p.x},          {7, "Y= %ld", p.y},          {14, "Z= %ld", p.z},
        {21, "A= %ld", p.ang},       {28, "ZV= %ld", p.velz},     {35, "OG= %ld", p.onground},
        {43, "AM= %ld", p.weaponanim}, {50, "LFW= %ld", p.prevweapon}, {57, "SECTL= %ld", sectorlotag},
        {64, "SEED= %ld", long(randomstate)}, {71, "THOLD= %ld", p.holocharge},
    };
    for (const auto& r : rows) {
        std::snprintf(line, sizeof line, r.format, r.value);
        hudscreen.text(250, b + r.dy, 31, -1, line, 1);
    }
}

void drawfpscounter() {
    // Skipping an unchanged clock also avoids a division by zero. 1920 is 16 frames times 120
    // ticks a second: 16 frames in 64 ticks give 30.
    if (gameclock != fpsring[fpsindex]) {
        char line[16];
        std::snprintf(line, sizeof line, "%" PRId32, 1920 / (gameclock - fpsring[fpsindex]));
        // The small font's glyphs start one column left of x: one in, the
        // counter's first column stays inside the view at the screen's edge.
        hudscreen.text(viewleft + 1, viewtop, 31, -21, line, 1);
        fpsring[fpsindex] = gameclock;
    }
    fpsindex = (fpsindex + 1) & 15;
}

void drawoverlay(int32_t fraction) {
    settingsrecord& s = gamesettings;
    gameplayer& p = gameplayers[viewplayer];
    gameplayer& local = gameplayers[localplayer];

    const double hs = double(screenheight) / 240.0, ws = double(screenwidth) / 320.0;
    const int32_t T = int32_t(10 / hs);
    // Converts a margin of 10 pixels to the 320-wide text space and moves it out by half the extra
    // width of a wide screen. At 640x480 it is 5; at 1280x720 it is 2 - 53.3, so -51.
    const int32_t L = int32_t(int32_t(10 / ws) - (ws / hs * 320 - 320) * 0.5);

    // Timers.
    const uint32_t now = currentmilliseconds();
    // Restarts the measurement from now, so time that passed before this frame isn't added to the
    // level.
    if (s.realtimebase) {
        s.lastrealtime = int32_t(now);
        s.realtimebase = 0;
    }
    const uint8_t stoppedbefore = s.levelclockstopped;
    for (int32_t i = firstplayer(); i >= 0; i = nextplayerinorder(i))
        s.levelclockstopped |= uint8_t(gameplayers[i].effectlock & 255);
    // The stop flag only gathers bits here, so it stays set once a player's effectlock has set it.
    // Testing the earlier value too lets the frame in which the clock stops still count; later
    // frames add nothing.
    if (s.levelclockstopped == 0 || stoppedbefore == 0) {
        const int32_t elapsed = int32_t(now - uint32_t(s.lastrealtime));
        s.realleveltime += elapsed;
        s.realtotaltime += elapsed;
    }
    // Advanced even while the clock is stopped, otherwise the stopped time would be added in one
    // lump when counting resumes.
    s.lastrealtime = int32_t(now);

    const overlaytint tint = choosetint();
    lasttint = tint;
    auto applytint = [&] {
        if (tint.amount != 0 || tint.considered) {
            fadepalette(tint.r, tint.g, tint.b, tint.amount);
            if (rendermode == 3) redrawborder = redrawstatusbar = 1;
        }
    };

    if (s.helpscreen) {
        if (s.helpscreen == 1 || s.helpscreen == 2)
            screentile(0, 0, 65536, s.helpscreen == 1 ? 3280 : 2445, 0, 90, false);
        if (keystate[SC_ESCAPE]) {
            // Consumed here so that closing the help screen doesn't also open the menu on the next
            // frame.
            keystate[SC_ESCAPE] = 0;
            s.helpscreen = 0;
            resumetics();
            updateviewwindow();
        }
        applytint();
        return;
    }

    markseensectors(p.sector);

    const bool camera = s.democamerasprite >= 0;
    if (!camera) {
        // Map mode 2 clears the view window further down, so weapon and mask would be drawn for
        // nothing.
        if (s.mapmode != 2) {
            if (p.viewsprite >= 0) {
                drawcameraoverlay(p.viewsprite);
            } else {
                drawplayerweapon();
                if (!p.thirdpersonview) drawmaskoverlay();
            }
        }
        panceilingswithview();
    }

    if (s.mapmode == 1 || s.mapmode == 2) {
        const int32_t f = fraction < 0 ? 0 : fraction > 65536 ? 65536 : fraction;
        // Puts in-between positions into the world for the map drawing only;
        // restoreinterpolatedvalues must follow before this block is left.
        applyinterpolations(f);
        int32_t x, y, angle;
        if (s.mapfollowmode) {
            // The free map camera, moved by the movement input the map takes.
            int32_t* c = s.mapcentre;
            // The two table lookups are the cosine and sine of the heading, so scroll input moves
            // the centre forwards: angle 0 changes only x, angle 512 only y. The 64-bit products
            // keep large inputs from overflowing.
            c[2] = (c[2] + s.mapscrollinput[1] / 8) & 2047;
            c[0] += int32_t(int64_t(sinetable[(512 - c[2]) & 2047]) * s.mapscrollinput[0] / 16384);
            c[1] += int32_t(int64_t(sinetable[(-1024 - c[2]) & 2047]) * s.mapscrollinput[0] / 16384);
            x = c[0], y = c[1], angle = c[2];
        } else if (p.viewsprite >= 0) {
            x = p.lastx, y = p.lasty, angle = p.prevang;
        } else {
            x = p.lastx + int32_t(int64_t(p.x - p.lastx) * f / 65536);
            y = p.lasty + int32_t(int64_t(p.y - p.lasty) * f / 65536);
            // Turns the short way round: from 2040 to 8 the difference becomes +16, not -2032, so
            // halfway gives 2048, which the mask at the draw calls turns into 0.
            angle = p.prevang + ((((p.ang - p.prevang + 1024) & 2047) - 1024) * f >> 16);
        }
        if (s.mapmode == 2) {
            clearviewwindow();
            renderoverheadmap(x, y, p.mapzoom, angle & 2047);
        }
        drawoverheadmap(x, y, p.mapzoom, angle & 2047);
        restoreinterpolatedvalues();
        if (s.mapmode == 2) {
            const int32_t e = s.episode, l = s.level;
            const int32_t y1 = s.ScreenSize == 0 ? 188 : 153;
            if (e >= 0 && e < MAXEPISODES) drawminitext(L, y1, episodenames[e], 0, 26);
            if (e >= 0 && e < MAXEPISODES && l >= 0 && l < MAXLEVELSPEREPISODE)
                drawminitext(L, y1 + 6, levelnames[e][l], 0, 26);
        }
    }

    drawstatusbar();
    drawquotes();

    // Escape toggles the menu only without a map and when not looking through a camera. While a
    // message is typed and no menu is up, the key is left for the prompt.
    if (keystate[SC_ESCAPE] && s.mapmode == 0 && local.viewsprite < 0) {
        if (local.modeflags & MODE_MENU) {
            keystate[SC_ESCAPE] = 0;
            local.modeflags &= uint8_t(~MODE_MENU);
            resumetics();
            chasecameraclock = lasttickclock;
            chasecameralimit = 65536;
            tilelocks[THUMBNAILTILE] = 199;
            updateviewwindow();
        } else if (!(local.modeflags & MODE_TYPE)) {
            keystate[SC_ESCAPE] = 0;
            // Voices are retired before the menu sound starts; the other way round that sound
            // would be cut off too.
            MV_RetireAllVoices();
            clampsoundlocks();
            playmenuopensound();
            local.modeflags |= MODE_MENU;
            // Tics stop only in a single-player game outside demo playback, the same cases in
            // which resumetics starts them again.
            if (!multiplayer() && s.demostate != 2) tickready = 0;
            viewplayer = int16_t(localplayer);
        }
    }

    // The crosshair slides against the sideways look by half its angle: lookang 40 puts it at x =
    // 140.
    if (local.viewsprite < 0 && s.mapmode == 0 && s.Crosshairs && !camera)
        screentile((160 - local.lookang / 2) << 16, 100 << 16, 65536, 2523, 0, 3, true);

    // The prompt takes precedence, so the menu isn't requested while a message is being typed.
    if (local.modeflags & MODE_TYPE)
        runmessageprompt();
    else if (local.modeflags & MODE_MENU)
        MENU_RequestOpen();

    if (s.pause == 1 && !(local.modeflags & MODE_MENU)) drawmenutext(100, "GAME PAUSED");
    if (s.showcoordinates) drawcoordinates();
    if (s.showframerate) drawfpscounter();
    if (s.ShowLevelStats) drawlevelstats(T, L);

    applytint();
}
