// The level-end screens.
#include "game/levelend.h"

#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "engine/palette.h"
#include "engine/screen.h"
#include "game/anim.h"
#include "game/commandline.h"
#include "game/gamemain.h"
#include "game/gamerecords.h"
#include "game/gamesound.h"
#include "game/levelsetup.h"
#include "game/menuhelpers.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "game/statusbar.h"
#include "game/tics.h"
#include "online/playertable.h"
#include "online/service.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/video.h"
#include "sound/fx.h"
#include "sound/mixer.h"
#include "world/items.h"

// Runs the blocking screens that follow a level. showlevelendscreens asks planlevelend which of
// them apply, blanks the view, then runs the episode's ending, the multiplayer totals and the
// bonus screen in that order. The screens wait for keys in their own loops and pump events there,
// and the animated ones take their timing from gameclock, which they set to 0 first. The decisions
// that depend on a clock or a count (ending frames, categories, column width, clock jumps) are
// separate functions that get their input as arguments. The totals table takes its number of rows
// and columns from the count below.
uint8_t scoreboardplayercount;

namespace {

// Takes whole screen units and shifts them to 16.16 fixed point, so x = 160 is passed as 10485760.
// The last four arguments open the clip rectangle to the entire screen.
void drawfull(int32_t x, int32_t y, int32_t tile, int32_t shade, int32_t pal, int32_t flags) {
    drawscreentile(x << 16, y << 16, 65536, 0, tile, shade, pal, flags, 0, 0, screenwidth - 1, screenheight - 1);
}

void pump() {
    pumpevents();
    receivegamepackets();
}

// Characters typed before the call are dropped first, so a key pressed during the previous picture
// cannot skip this one.
void waitforkey() {
    flushtypedchars();
    while (!typedcharwaiting()) pump();
}

// The sign of the step must match the direction: positive here, negative for fadein. A larger step
// means a shorter fade: 1 crosses the 64 levels in about 64 steps, 7 in about nine.
void fadeout(int32_t step) { runpalettefade(0, 64, step); }
void fadein(int32_t step) { runpalettefade(63, 0, step); }

// Puts the normal palette back after a picture or animation that brought its own, such as the
// first ending's endscreenpalette.
void basepal() { applybrightness(brightness, reinterpret_cast<const uint8_t*>(basepalette), 0); }

// In the software modes: black at once, the fading byte held over a present
// and four clock ticks of events and packets.
void blackout() {
    if (rendermode >= 3) return;
    fadepalette(0, 0, 0, 63);
    fading = 1;
    presentframe();
    int32_t until = gameclock + 4;
    while (gameclock < until) pump();
    fading = 0;
}

bool sessionexists() { return ktPlayerCount > 0 || networkplayers > 1; }

// The result points either into the caller's buffer or at a stored name, so the buffer must live
// as long as the title is used.
const char* finishedtitle(char* buffer, int32_t size) {
    const settingsrecord& s = gamesettings;
    if (s.demostate == 2) {
        int32_t n = s.democount;
        // A count of 3 gives "demo3.dmo"; a count outside 1 to 9 has no single digit and gives
        // "demox.dmo".
        std::snprintf(buffer, size_t(size), "demo%c.dmo", n >= 1 && n <= 9 ? char('0' + n) : 'x');
        return buffer;
    }
    // lastlevel is one-based, as startlevel stores level + 1. Episode 0 with index 7 is the user
    // map's slot and is titled by its file name.
    int32_t level = s.lastlevel - 1;
    if (s.episode == 0 && level == 7) return usermaptitle(usermapname);
    if (s.episode >= 0 && s.episode < MAXEPISODES && level >= 0 && level < MAXLEVELSPEREPISODE)
        return levelnames[s.episode][level];
    // Reached when no level has been finished, for instance after setupnewgame has set lastlevel
    // to -1.
    return "";
}

// Minutes do not roll over into hours: 125678 ms gives "02:05.678", and 6000000 ms gives
// "100:00.000".
void clockline(char* out, size_t size, uint32_t ms) {
    std::snprintf(out, size, "%02u:%02u.%03u", ms / 60000, (ms / 1000) % 60, ms % 1000);
}

// These tics run at 30 a second, so 45 tics are 1500 ms. The product is taken in 64 bits because
// 32 would overflow past 2147483 tics.
uint32_t ticsms(int32_t tics) { return uint32_t(int64_t(tics) * 1000 / 30); }

void episodeending() {
    settingsrecord& s = gamesettings;
    // The lock leaves out parts of an ending, such as the animated picture of episode 0, but its
    // closing picture is still shown and still waits for a key.
    bool locked = s.Out == 1;
    switch (s.episode) {
    case 0:
        if (!locked) {
            applybrightness(gamesettings.ScreenGamma / 4, endscreenpalette, 0);
            drawfull(0, 50, 3260, 0, 0, 218);
            presentframe();
            fadein(-1);
            // The clock and the typed keys are reset after the fade, so the animation starts at
            // its first frame and a key pressed during the fade does not end it.
            gameclock = 0;
            flushtypedchars();
            int32_t step = 0;
            while (!typedcharwaiting()) {
                clearviewwindow();
                drawfull(0, 50, 3260, 0, 0, 218);
                // The array sizes are the limits that firstendingframe keeps to. step lives
                // outside the loop so that a sound starts once and not on each frame.
                endingtile tiles[4];
                int32_t sounds[2], count = 0;
                int32_t n = firstendingframe(gameclock, &step, tiles, sounds, &count);
                for (int32_t i = 0; i < n; i++) drawfull(tiles[i].x, tiles[i].y, tiles[i].tile, 0, 0, 218);
                for (int32_t i = 0; i < count; i++) playglobalsound(sounds[i]);
                pump();
                presentframe();
            }
            fadeout(1);
        }
        basepal();
        drawfull(0, 0, 3292, 0, 0, 90);
        presentframe();
        fadein(-1);
        waitforkey();
        fadeout(1);
        stopmusic();
        stopallsounds();
        break;
    case 1:
        stopmusic();
        clearviewwindow();
        presentframe();
        if (!locked) playanm("cineov2.anm", 1);
        playglobalsound(14);
        fadeout(1);
        basepal();
        drawfull(0, 0, 3293, 0, 0, 90);
        presentframe();
        fadein(-1);
        waitforkey();
        if (bpp == 8) fadeout(1);
        break;
    case 2:
        stopmusic();
        clearviewwindow();
        presentframe();
        if (!locked) {
            playanm("cineov3.anm", 2);
            int32_t until = gameclock + 200;
            while (gameclock < until) pump();
        }
        clearviewwindow();
        presentframe();
        FX_StopAll();
        playanm("KELDLOGO.ANM", 3);
        if (!locked && !typedcharwaiting()) {
            // The five sounds play one after another. A key ends both loops and stays in the
            // queue, so the wait that follows ends at once too.
            for (int32_t sound = 289; sound <= 293 && !typedcharwaiting(); sound++) {
                playglobalsound(sound);
                while (getsoundstat(sound, 1) > 0 && !typedcharwaiting()) pump();
            }
        }
        // With script version 14 the last wait gives up after 120 clock ticks; with other versions
        // it lasts until a key.
        gameclock = 0;
        while (!typedcharwaiting() && (scriptversion != 14 || gameclock < 120)) pump();
        // Needed for version 14 above all: no waitforkey follows there to drop the key, and it
        // would carry over into the next screen.
        flushtypedchars();
        if (scriptversion != 14) {
            FX_StopAll();
            playglobalsound(288);
            clearviewwindow();
            presentframe();
            playanm("VEVEROZE.ANM", 4);
            waitforkey();
        }
        FX_StopAll();
        break;
    case 3:
        stopmusic();
        clearviewwindow();
        presentframe();
        if (!locked) {
            for (auto [name, kind] : {std::pair{"vol4e1.anm", 8}, {"vol4e2.anm", 10}, {"vol4e3.anm", 11}}) {
                playanm(name, kind);
                clearviewwindow();
                presentframe();
            }
        }
        FX_StopAll();
        playglobalsound(288);
        basepal();
        drawmenutext(60, "THANKS TO ALL OUR");
        drawmenutext(76, "FANS FOR GIVING");
        drawmenutext(92, "US BIG HEADS.");
        drawmenutext(118, "LOOK FOR A KOVO TARSK 3D");
        drawmenutext(134, "SEQUEL SOON.");
        presentframe();
        fadein(-3);
        waitforkey();
        fadeout(3);
        clearviewwindow();
        presentframe();
        playanm("VEVEROZE.ANM", 4);
        waitforkey();
        clearviewwindow();
        presentframe();
        if (rendermode < 3) fadepalette(0, 0, 0, 63);
        FX_StopAll();
        break;
    default: break;
    }
}

void totals(const char* title) {
    // The sound stands in for music, so it needs the music switch on and a music device present.
    if (MusicToggle && MusicDevice >= 0) playglobalsound(249);
    if (editiondefinitions)
        drawfull(160, 100, 9411, 0, 0, 74);
    else
        drawfull(0, 0, 2456, 0, 16, 90);
    drawfull(160, 34, 2499, 0, 0, 10);
    if (scriptversion == 14) drawfull(260, 36, 2503, 0, 0, 10);
    drawgametext(160, 60, "MULTIPLAYER TOTALS", 0, 26);
    drawgametext(160, 68, title, 0, 26);
    drawgametext(160, 165, "PRESS ENTER TO CONTINUE", 0, 26);
    char text[64];
    int32_t n = scoreboardplayercount;
    drawminitext(23, 80, "   NAME                                           KILLS", 8, 154);
    for (int32_t j = 0; j < n; j++) {
        std::snprintf(text, sizeof text, "%-4d", j + 1);
        drawminitext(92 + 23 * j, 80, text, 3, 154);
    }
    // Row i, column j holds i's kills of j; the diagonal shows i's suicides and takes them off the
    // row's total. With 5 kills of the second player and 1 suicide, the first row totals 4.
    for (int32_t i = 0; i < n && i < MAXPLAYERS; i++) {
        int32_t y = 90 + 7 * i;
        int32_t total = 0;
        std::snprintf(text, sizeof text, "%d", i + 1);
        drawminitext(30, y, text, 0, 154);
        std::snprintf(text, sizeof text, "%.10s", gamesettings.playernames[i]);
        drawminitext(38, y, text, gameplayers[i].playerpal, 154);
        for (int32_t j = 0; j < n && j < MAXPLAYERS; j++) {
            if (j == i) {
                std::snprintf(text, sizeof text, "%-4d", gameplayers[i].suicides);
                drawminitext(92 + 23 * j, y, text, 2, 154);
                total -= gameplayers[i].suicides;
            } else {
                std::snprintf(text, sizeof text, "%-4d", fragtable[i][j]);
                drawminitext(92 + 23 * j, y, text, 0, 154);
                total += fragtable[i][j];
            }
        }
        std::snprintf(text, sizeof text, "%-4d", total);
        drawminitext(285, y, text, 2, 154);
    }
    drawminitext(45, 152, "DEATHS", 8, 154);
    for (int32_t j = 0; j < n && j < MAXPLAYERS; j++) {
        // Deaths are read down a column: the player's suicides plus that column of fragtable. A
        // player killed 5 times who also has 2 suicides shows 7.
        int32_t deaths = gameplayers[j].suicides;
        for (int32_t i = 0; i < n && i < MAXPLAYERS; i++) deaths += fragtable[i][j];
        std::snprintf(text, sizeof text, "%-4d", deaths);
        drawminitext(92 + 23 * j, 152, text, 2, 154);
    }
    presentframe();
    // The wait after this fade reads held keys and not typed characters, so a key already down
    // ends the screen at once.
    fadein(-7);
    while (!keystate[28] && !keystate[1] && !keystate[88]) pump();
}

void bonusscreen(const char* title) {
    settingsrecord& s = gamesettings;
    gameplayer& p = gameplayers[localplayer];
    // The par and designer times lie in one flat table of MAXLEVELSPEREPISODE entries per episode.
    // An index outside it leaves both times at 0.
    int32_t index = s.episode * MAXLEVELSPEREPISODE + (s.lastlevel - 1);
    bool known = index >= 0 && index < MAXEPISODES * MAXLEVELSPEREPISODE;
    int32_t par = known ? levelpartimes[index] : 0;
    int32_t designers = known ? leveldesignertimes[index] : 0;
    // The best time is filed under the map's file name. The user map's slot uses the user map's
    // own path, so different user maps keep separate times.
    const char* mapkey = s.episode == 0 && s.lastlevel == 8 ? usermapname
                         : known ? levelfilenames[s.episode][s.lastlevel - 1] : "";
    auto header = [&] {
        drawfull(0, 0, 3245, 0, 0, 218);
        drawmenutext(14, title);
        drawmenutext(30, "COMPLETED");
        drawgametext(160, 192, "PRESS ANY KEY TO CONTINUE", 0, 26);
    };
    header();
    if (MusicToggle && MusicDevice >= 0) playglobalsound(249);
    presentframe();
    fadein(-1);
    // Watching a demo counts for no achievement.
    if (s.demostate != 2) AchievementOnLevelEnd(s.episode, s.lastlevel - 1, p.ticcounter, p.maxkills, p.kills);
    gameclock = 0;
    // A negative result means no time is on file. The first time for a map is then stored without
    // being announced as a new best; best keeps the old value, which is shown as the previous one.
    int32_t best = readmaptime(mapkey);
    bool newbest = false;
    if (best < 0 || p.ticcounter < best) {
        writemaptime(mapkey, p.ticcounter);
        newbest = best >= 0;
    }
    int32_t w = minutewidth(p.ticcounter, par, designers, best);
    int32_t step = 0;
    char text[128], a[32], b[32];
    while (p.modeflags & MODE_EOL) {
        // The clock is read once per frame, so that all the stages below judge the same moment.
        int32_t t = gameclock;
        drawfull(0, 0, 3245, 0, 0, 218);
        int32_t face = -1;
        // The face changes every 32 ticks through none, 3246, 3247, 3246. At t = 70, 70 >> 5 is 2,
        // which gives 3247.
        if (t <= 10360) {
            int32_t f = (t >> 5) & 3;
            face = f == 1 || f == 3 ? 3246 : f == 2 ? 3247 : -1;
        } else if (t >= BONUSLEAVING) {
            // Each step lasts 16 ticks. BONUSLEAVING >> 4 is 62500000, which is 10 modulo 15, so f
            // reaches 0 after five steps, 80 ticks into the phase; the faces then run for 96
            // ticks.
            int32_t f = (t >> 4) % 15;
            face = (f == 0 || f == 1 || f == 4 || f == 5) ? 3248 : (f == 2 || f == 3) ? 3249 : -1;
            // step is 6 once the last statistics have appeared, and moving it to 7 keeps the pair
            // of sounds from starting again while f stays 0.
            if (f == 0 && step == 6) {
                step = 7;
                playglobalsound(169);
                static const int16_t laughs[4] = {195, 196, 197, 199};
                playglobalsound(laughs[gameclock & 3]);
            }
            if (t - BONUSLEAVING > 320) break;
        } else {
            break;
        }
        if (face >= 0) drawfull(199, 31, face, 0, 0, 218);
        drawmenutext(14, title);
        drawmenutext(30, "COMPLETED");
        drawgametext(160, 192, "PRESS ANY KEY TO CONTINUE", 0, 26);
        // The blocks from here on appear as the clock passes their thresholds, and step lets each
        // sound start once. They test step in rising order, so when a key moves the clock to 780 a
        // single frame can run through all the stages.
        if (t > 180) {
            drawgametext(10, 39, "Prev Lvls Met:", 0, 26);
            drawgametext(10, 49, "Curr IL Meets:", 0, 26);
            drawgametext(10, 59, newbest ? "New Best IL Time:" : "IL Time:", 0, 26);
            drawgametext(10, 69, "Total Time:", 0, 26);
            drawgametext(10, 79, "Real IL Time:", 0, 26);
            drawgametext(10, 89, "Total Real Time:", 0, 26);
            drawgametext(10, 104, "Par Time:", 0, 26);
            drawgametext(10, 114, "Halvorn' Time:", 0, 26);
            drawgametext(10, 124, newbest ? "Previous IL Best:" : "Best IL Time:", 0, 26);
            if (step == 0) step = 1;
        }
        if (t > 240) {
            if (step == 1) {
                playglobalsound(14);
                step = 2;
            }
            earliercategories(s.levelratingbits, text, sizeof text);
            drawgametext(151, 39, text, 0, 26);
            levelcategories(p.secrets, p.maxsecrets, p.kills, p.maxkills, s.levelkilltotal, s.nodamage != 0, text,
                            sizeof text);
            drawgametext(151, 49, text, 0, 26);
            clockline(a, sizeof a, ticsms(s.leveltics));
            // ticcounter runs at 26 a second and so 1560 a minute: 4000 gives 2 minutes and 153 %
            // 60 = 33 seconds, "02:33" at width 2. The time before the brackets comes from the
            // separate 30-a-second count.
            std::snprintf(text, sizeof text, "%s (%0*d:%02d)", a, w, p.ticcounter / 1560, (p.ticcounter / 26) % 60);
            drawgametext(151, 59, text, 0, 26);
            int32_t alltime = s.classictotaltime + p.ticcounter;
            clockline(a, sizeof a, ticsms(s.earliertics + s.leveltics));
            std::snprintf(text, sizeof text, "%s (%02d:%02d)", a, alltime / 1560, (alltime / 26) % 60);
            drawgametext(151, 69, text, 0, 26);
            // The real times are already in milliseconds and need no conversion.
            clockline(a, sizeof a, uint32_t(s.realleveltime));
            drawgametext(151, 79, a, 0, 26);
            clockline(b, sizeof b, uint32_t(s.realtotaltime));
            drawgametext(151, 89, b, 0, 26);
            std::snprintf(text, sizeof text, "%0*d:%02d", w, par / 1560, (par / 26) % 60);
            drawgametext(151, 104, text, 0, 26);
            std::snprintf(text, sizeof text, "%0*d:%02d", w, designers / 1560, (designers / 26) % 60);
            drawgametext(151, 114, text, 0, 26);
            if (best >= 0)
                std::snprintf(text, sizeof text, "%0*d:%02d", w, best / 1560, (best / 26) % 60);
            else
                std::snprintf(text, sizeof text, "None");
            drawgametext(151, 124, text, 0, 26);
        }
        bool skill4 = s.skill == 4;
        if (t > 360) {
            drawgametext(10, 139, "Enemies Killed:", 0, 26);
            drawgametext(10, 149, "Enemies Left:", 0, 26);
            drawgametext(10, 159, "Enemies Left (Max%):", 0, 26);
            if (step == 2) {
                playglobalsound(244);
                step = 3;
            }
        }
        if (t > 420) {
            if (step == 3) {
                playglobalsound(14);
                step = 4;
            }
            std::snprintf(text, sizeof text, "%-3d", p.kills);
            drawgametext(150, 139, text, 0, 26);
            if (skill4) {
                drawgametext(150, 149, "N/A", 0, 26);
            } else {
                std::snprintf(text, sizeof text, "%-3d", p.maxkills - p.kills);
                drawgametext(150, 149, text, 0, 26);
                std::snprintf(text, sizeof text, "%-3d", s.levelkilltotal - p.kills);
                drawgametext(150, 159, text, 0, 26);
            }
        }
        int32_t secretsrow = skill4 ? 164 : 174;
        if (t > 540) {
            drawgametext(10, secretsrow, "Secrets Found:", 0, 26);
            drawgametext(10, secretsrow + 10, "Secrets Missed:", 0, 26);
            if (step == 4) step = 5;
        }
        if (t > 600) {
            if (step == 5) {
                playglobalsound(14);
                step = 6;
            }
            std::snprintf(text, sizeof text, "%-3d", p.secrets);
            drawgametext(150, secretsrow, text, 0, 26);
            std::snprintf(text, sizeof text, "%-3d", p.maxsecrets - p.secrets);
            drawgametext(150, secretsrow + 10, text, 0, 26);
        }
        // Idle waiting wraps the clock back before the face code above ends the screen past 10360.
        // 1024 is beyond 780, so everything stays on show.
        if (t >= 10241 && t <= 20479) gameclock = 1024;
        if ((typedcharwaiting() || (MOUSE_GetButtons() & 7)) && t > 120) {
            MOUSE_ClearButtons();
            // Before 780 the whole queue is dropped, so a burst of keys reveals the statistics but
            // does not also leave the screen. Afterwards one character is taken per press.
            if (t < 780) flushtypedchars();
            else if (typedcharwaiting()) nexttypedchar();
            // Comes after the wrap above, so that a key wins over it.
            gameclock = bonusclockafterkey(t);
        }
        presentframe();
        pumpevents();
    }
    (void)header;
}

}  // namespace

int32_t firstendingframe(int32_t t, int32_t* step, endingtile tiles[4], int32_t sounds[2], int32_t* soundcount) {
    struct entry {
        int32_t start, end, tile, x, y;
    };
    // One cycle of 390 ticks. Start is exclusive and end inclusive, and entries may overlap: the
    // last one draws a second tile beside the first.
    static constexpr entry tableA[] = {{0, 120, 3263, 86, 59},  {220, 260, 3264, 86, 59}, {260, 290, 3265, 86, 59},
                                       {290, 320, 3266, 86, 59}, {320, 350, 3267, 86, 59}, {350, 380, 3268, 86, 59},
                                       {0, 30, 3261, 176, 59}};
    // One cycle of 120 ticks without overlaps. Tile -1 is a pause in which nothing is drawn.
    static constexpr entry tableB[] = {{0, 30, 3261, 176, 59}, {30, 60, 3262, 176, 59}, {60, 90, 3261, 176, 59},
                                       {90, 120, -1, 0, 0}};
    int32_t n = 0;
    *soundcount = 0;
    if (t >= 391 && t <= 779) {
        int32_t m = t % 390;
        for (int32_t i = 0; i < 7; i++) {
            const entry& e = tableA[i];
            if (!(e.start < m && m <= e.end)) continue;
            if (n < 4) tiles[n++] = {e.x, e.y, e.tile};
            // The two sounds belong to the entry from 260 to 290. They first fall due at t = 651,
            // where t % 390 is 261, and need step 1, which the second loop sets earlier.
            if (i == 2 && *step == 1) {
                sounds[0] = 109;
                sounds[1] = 69;
                *soundcount = 2;
                *step = 2;
            }
        }
    }
    if (t < 450 || t >= 750) {
        int32_t m = t % 120;
        for (int32_t i = 0; i < 4; i++) {
            const entry& e = tableB[i];
            if (!(e.start < m && m <= e.end)) continue;
            if (e.tile >= 0 && n < 4) tiles[n++] = {e.x, e.y, e.tile};
            // First met at t = 31, when tile 3262 appears. This step opens the chain 0, 1, 2, 3 on
            // which the later sounds depend.
            if (i == 1 && *step == 0) {
                sounds[(*soundcount)++] = 230;
                *step = 1;
            }
            break;
        }
    }
    // From here the last picture stays up for good, and its sound waits until the pair at step 1
    // has been played.
    if (t >= 750) {
        if (n < 4) tiles[n++] = {86, 59, 3268};
        if (*step == 2 && *soundcount < 2) {
            sounds[(*soundcount)++] = 56;
            *step = 3;
        }
    }
    return n;
}

// Argument 1 rules out the ending and the bonus screen. In a session with gametype 0 such a call
// yields the totals alone; with gametype 1 it yields nothing.
levelendplan planlevelend(int32_t argument) {
    const settingsrecord& s = gamesettings;
    levelendplan plan{};
    // A return level is pending while it is above 0 (the level-exit countdowns' reading).
    plan.ending = argument == 0 && networkplayers < 2 && s.episodeended && s.returnlevel <= 0 && s.episode >= 0 &&
                  s.episode <= 3;
    plan.totals = sessionexists() && s.gametype != 1;
    plan.bonus = argument == 0 && networkplayers < 2;
    return plan;
}

// startlevel ANDs the bits level by level, so a set bit means that each finished level has met it.
// Bits 6 give "100%(NoDMG)".
void earliercategories(uint8_t bits, char* out, int32_t size) {
    const char* category = (bits & 3) == 3 ? "Max%" : (bits & 2) ? "100%" : (bits & 1) ? "100S" : "Any%";
    std::snprintf(out, size_t(size), "%s%s%s", category, (bits & 4) ? "(NoDMG)" : "", "");
}

void levelcategories(int32_t secrets, int32_t maxsecrets, int32_t kills, int32_t maxkills, int32_t maxpercent,
                     bool nodamage, char* out, int32_t size) {
    const char* category = "Any%";
    // Secrets come first: with one missing the result is "Any%" whatever the kills. "Max%" is
    // tested before "100%", so it wins when both kill totals are equal.
    if (secrets >= maxsecrets) category = kills == maxpercent ? "Max%" : kills == maxkills ? "100%" : "100S";
    std::snprintf(out, size_t(size), "%s%s", category, nodamage ? "(NoDMG)" : "");
}

int32_t minutewidth(int32_t leveltime, int32_t par, int32_t designers, int32_t best) {
    int32_t width = 2;
    auto digits = [](int32_t minutes) {
        int32_t n = 1;
        // The negation is done in 64 bits because the lowest 32-bit value has no positive
        // counterpart. A time of 156000 is 100 minutes and so needs three digits.
        for (uint32_t m = uint32_t(minutes < 0 ? -int64_t(minutes) : minutes); m >= 10; m /= 10) n++;
        return n;
    };
    for (int32_t time : {leveltime, par, designers}) width = std::max(width, digits(time / 1560));
    if (best > 0) width = std::max(width, digits(best / 1560));
    return width;
}

// 300 becomes 780 and 900 becomes BONUSLEAVING. A clock already past BONUSLEAVING is kept, so more
// keys do not restart the leaving phase.
int32_t bonusclockafterkey(int32_t t) { return t < 780 ? 780 : std::max(t, BONUSLEAVING); }

// Returns a pointer into path, not a copy. A backslash wins even when a slash follows it: "a\b/c"
// gives "b/c", while "maps/x.map" gives "x.map".
const char* usermaptitle(const char* path) {
    const char* slash = std::strrchr(path, '\\');
    if (!slash) slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void showlevelendscreens(int32_t argument) {
    settingsrecord& s = gamesettings;
    levelendplan plan = planlevelend(argument);
    // The fade comes before the window and screen are cleared, so the finished level goes dark
    // instead of vanishing.
    fadeout(7);
    setviewwindow(0, 0, screenwidth - 1, screenheight - 1);
    clearviewwindow();
    presentframe();
    clearscreentilequeue();
    stopallsounds();
    MV_SetReverbVolume(0);
    MV_SetReverbDelayFrames(0);
    if (plan.ending) {
        episodeending();
        // The ending may leave its own palette, music and a running clock behind; these are put
        // right before the next screen draws.
        basepal();
        blackout();
        gameclock = 0;
        stopmusic();
        stopallsounds();
    }
    // Lives here because title may point into it until the last screen is done.
    char titlebuffer[32];
    const char* title = finishedtitle(titlebuffer, sizeof titlebuffer);
    if (plan.totals) {
        totals(title);
        if (!plan.bonus) return;
        fadeout(7);
    } else if (!plan.bonus) {
        // With no bonus screen to report the level's end, it is reported here, again not for a
        // demo.
        if (s.demostate != 2) {
            const gameplayer& p = gameplayers[localplayer];
            AchievementOnLevelEnd(s.episode, s.lastlevel - 1, p.ticcounter, p.maxkills, p.kills);
        }
        return;
    }
    bonusscreen(title);
    (void)s;
}

// Argument 1 keeps the ending and the bonus screen out of the plan.
void showmultiplayerendscreens() { showlevelendscreens(1); }
