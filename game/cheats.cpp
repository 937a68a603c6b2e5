// The cheat matcher and its effects, and the in-game keys.
#include "game/cheats.h"

#include <cctype>
#include <cstring>

#include "engine/world.h"
#include "game/commandline.h"
#include "game/gamemain.h"
#include "game/gamerecords.h"
#include "game/gamesound.h"
#include "game/levelsetup.h"
#include "game/menurequests.h"
#include "game/overlay.h"
#include "game/rts.h"
#include "game/scriptwords.h"
#include "game/settings.h"
#include "game/statusbar.h"
#include "game/tics.h"
#include "online/netlayer.h"
#include "online/service.h"
#include "online/session.h"
#include "platform/clock.h"
#include "platform/control.h"
#include "platform/events.h"
#include "sound/fx.h"
#include "world/sectors.h"
#include "world/spawn.h"
#include "world/weapons.h"

// Matches cheat words, applies their effects, and handles the local player's keys for view, map,
// messages and sounds. checkcheatkeys takes a console request, or one typed character per call,
// which it adds to cheattyped; matchcheatword turns that text into a row and runcheat carries the
// row out. Table order and runcheat's case numbers must stay in step. The player's cheatstate
// tracks the typing: 0 idle, -1 once K was seen, 1 while the word is read. handleingamekeys does
// nothing while a word is being read, so its letters can't also act as game keys.
const char cheatwords[CHEATROWS][CHEATWORDLENGTH] = {
    "vembratul", "plimk", "wadreg###", "fenlux", "brot", "quav", "sprigo", "tolvern", "zarnd",
    "mulp", "trope#", "vosk", "glonk", "quibbern", "<episode end>", "<level end>", "rask",
    "plaverd", "fimb", "worpy", "drub", "vandrix", "pelgrinax", "nupt", "frazz", "",
};

// runcheat reads this too: while it still holds CHEAT_WARP, the warp takes its target from the two
// variables below and not from the typed digits.
int32_t consolecheat = -1;
int32_t consolecheatepisode, consolecheatlevel;
uint8_t showcachelocks;
int32_t actorbehaviour = 1;
// Kept terminated after each character, so it can go to matchcheatword at any point; the extra
// byte holds the terminator when all 11 characters are used.
char cheattyped[CHEATTYPEDMAX + 1];
uint8_t cheattypedlength;

namespace {

constexpr int32_t SCAN_K = 37, SCAN_T = 20;
constexpr int32_t SCAN_LEFTALT = 56, SCAN_RIGHTALT = 184, SCAN_F1 = 59;

// The inventory items' full amounts.
constexpr int16_t kFullSteroids = 400, kFullArmor = 100, kFullScuba = 6400, kFullHolo = 2400,
                  kFullJetpack = 1600, kFullNightVision = 1200, kFullMedkit = 100, kFullBoots = 200;

gameplayer& local() { return gameplayers[localplayer]; }

// Health is kept in the usertag of the player's sprite, so a player without a valid sprite index
// is left alone.
void fullhealth(gameplayer& p) {
    if (p.playersprite >= 0 && p.playersprite < MAXSPRITES) sprites[p.playersprite].usertag = int16_t(maxplayerhealth);
}

void allitems(gameplayer& p) {
    p.steroids = kFullSteroids;
    p.armor = kFullArmor;
    p.scuba = kFullScuba;
    p.holocharge = kFullHolo;
    p.jetpackfuel = kFullJetpack;
    p.nightvision = kFullNightVision;
    p.medkit = kFullMedkit;
    p.boots = kFullBoots;
    p.curitem = 1;
}

// 7 is 1 + 2 + 4: the three lowest bits, one per card.
void allkeys(gameplayer& p) { p.keycards = 7; }

// Every weapon becomes owned, but a weapon whose maximum is 0 gets no ammunition call.
void allweapons(gameplayer& p) {
    for (int32_t w = 0; w < MAXWEAPONS; w++) {
        setweaponowned(p, w);
        if (maxammo[w] > 0) grantammo(w, p, maxammo[w]);
    }
}

// Characters still waiting are thrown away, so what was typed behind the word isn't taken as text
// later.
void endcheat(gameplayer& p) {
    p.cheatstate = 0;
    flushtypedchars();
}

// Restarts at the start episode and level: packet 5 from the master in a
// network game, else a local restart.
void warp(gameplayer& p) {
    settingsrecord& s = gamesettings;
    if (networkplayers > 1 && localplayer == masterplayer) {
        // The receiver finds the fields by position: the type 5 first, then the level before the
        // episode, each cut to one byte.
        uint8_t packet[11] = {5,
                              uint8_t(s.startlevel),
                              uint8_t(s.startepisode),
                              uint8_t(s.startskill),
                              uint8_t(s.nextmonstersoff),
                              uint8_t(s.nextrespawnmonsters),
                              uint8_t(s.nextrespawnitems),
                              uint8_t(s.nextrespawninventory),
                              uint8_t(s.nextgametype),
                              uint8_t(s.nextrespawnmarkers),
                              uint8_t(s.nextfriendlyfire)};
        for (int32_t q = 0; q < MAXPLAYERS; q++)
            if (q != localplayer) netqueuepacket(q, packet, int32_t(sizeof packet));
    } else {
        // The restarted level is the one warped to, as packet 5 makes it
        // on every machine of a network game.
        s.episode = s.startepisode;
        s.level = s.startlevel;
        p.modeflags |= MODE_RESTART;
    }
}

int32_t lastepisodeofcheat() { return scriptversion == 14 ? 5 : 4; }

}  // namespace

// Rows are tried in table order and the first that agrees with all typed characters decides.
// "trope" agrees with row 10 but lacks its digit, so it gives CHEAT_MORE; "trope3" gives 10;
// "tropex" fits no row and gives CHEAT_NONE.
int32_t matchcheatword(const char* typed) {
    size_t length = std::strlen(typed);
    if (length == 0 || length > CHEATTYPEDMAX) return CHEAT_NONE;
    for (int32_t row = 0; row < CHEATROWS; row++) {
        const char* word = cheatwords[row];
        size_t k = 0;
        for (; k < length; k++) {
            char w = word[k];
            char t = typed[k];
            // The typed text is longer than this word. The empty row 25 also stops here at once,
            // so typing can't reach it.
            if (w == 0) break;
            if (w == '#' ? !std::isdigit(uint8_t(t)) : w != t) break;
        }
        if (k < length) continue;
        // k reached length, so every typed character fitted; the word is complete only if it ends
        // at the same place.
        return word[length] == 0 ? row : CHEAT_MORE;
    }
    return CHEAT_NONE;
}

// Expects a row from matchcheatword or the console; other numbers change nothing. A refused warp
// or skill leaves the switch early but still passes endcheat, so the typing state is reset in
// every case.
void runcheat(int32_t row) {
    gameplayer& p = local();
    settingsrecord& s = gamesettings;
    switch (row) {
    case 0:
    case 18:
        s.godmode ^= 1;
        // Health is filled only when the mode goes on; switching it off leaves the health as it
        // stands.
        if (s.godmode) {
            fullhealth(p);
            showplayerquote(17, &p);
        } else {
            showplayerquote(18, &p);
        }
        break;
    case 1:
        allweapons(p);
        allitems(p);
        fullhealth(p);
        allkeys(p);
        showplayerquote(5, &p);
        break;
    case CHEAT_WARP: {
        int32_t episode, level;
        if (consolecheat == CHEAT_WARP || cheattypedlength < 9) {
            // The console checked its own values ("map" goes to the user
            // map's level 7 of the first episode); they only have to lie
            // within the tables.
            episode = consolecheatepisode;
            level = consolecheatlevel;
            if (episode < 0 || episode >= MAXEPISODES || level < 0 || level >= MAXLEVELS) break;
        } else {
            // The digits sit at fixed places behind "wadreg". "wadreg204" gives episode 1 and
            // level 3, both 0-based. "wadreg107" gives episode 0 and level 6, which is refused
            // because the first episode has just levels 0 to 5 here.
            episode = cheattyped[6] - '1';
            level = (cheattyped[7] - '0') * 10 + (cheattyped[8] - '0') - 1;
            // The episode stays within the tables even where the extended
            // scripts name a fifth.
            int32_t episodes = lastepisodeofcheat() < MAXEPISODES ? lastepisodeofcheat() : MAXEPISODES;
            int32_t levels = episode == 0 ? 6 : MAXLEVELS;
            if (episode < 0 || episode >= episodes || level < 0 || level >= levels) break;
        }
        s.startepisode = episode;
        s.startlevel = level;
        warp(p);
        break;
    }
    case 3: s.showcoordinates ^= 1; break;
    case 4:
        p.thirdpersonview = int16_t(!p.thirdpersonview);
        if (p.thirdpersonview) chasecameralimit = 0;  // the camera pulls out again
        showplayerquote(22, &p);
        break;
    case 5: showplayerquote(21, &p); break;
    case 6:
        for (int32_t sec = 0; sec < sectorcount; sec++) {
            if (!(sectors[sec].lotag & 0x4000)) continue;
            // The bit goes before the sector is actuated, so actuatesector meets it without the
            // 0x4000 mark. Sectors that never had the bit are not touched.
            sectors[sec].lotag = int16_t(sectors[sec].lotag & ~0x4000);
            actuatesector(sec, p.playersprite);
        }
        showplayerquote(100, &p);
        break;
    case 7: s.moneypickups ^= 1; break;
    case 8:
        allitems(p);
        fullhealth(p);
        allkeys(p);
        showplayerquote(5, &p);
        break;
    case 9: s.showframerate ^= 1; break;
    case CHEAT_SKILL: {
        // The digit follows the five letters of "trope": "trope3" gives skill index 2.
        int32_t skill = cheattyped[5] - '1';
        if (skill < 0 || skill >= MAXSKILLS) break;  // "trope0" and "trope6".."9" name no skill
        s.skill = s.startskill = skill;
        warp(p);
        break;
    }
    case 11: showplayerquote(105, &p); break;
    case 12:
        p.steroids = 399;
        p.nightvision = 1200;
        showplayerquote(37, &p);
        break;
    // Steps 1, 2, 3 and back to 1.
    case 13: actorbehaviour = actorbehaviour >= 3 ? 1 : actorbehaviour + 1; break;
    case CHEAT_ENDEPISODE:
    case 25:
        s.episodeended = 1;
        p.modeflags |= MODE_EOL;
        break;
    // Assigned, not or-ed in as for the episode end above: all other mode flags are dropped.
    case CHEAT_ENDLEVEL: p.modeflags = MODE_EOL; break;
    case 16: showplayerquote(99, &p); break;
    case 17:
        s.wholemap ^= 1;
        // The two tables are overwritten as a whole, so switching the map off also forgets what
        // the player had already seen.
        std::memset(seensectors, s.wholemap ? 0xFF : 0, sizeof seensectors);
        std::memset(seenwalls, s.wholemap ? 0xFF : 0, sizeof seenwalls);
        if (s.wholemap) showplayerquote(111, &p);
        break;
    case 19: showplayerquote(79, &p); break;
    case CHEAT_CLIP:
        s.clipoff ^= 1;
        // 112 when clipping is back on, 113 when it is off.
        showplayerquote(int16_t(112 + s.clipoff), &p);
        break;
    case 21:
        allweapons(p);
        showplayerquote(119, &p);
        break;
    case 22:
        allitems(p);
        fullhealth(p);
        showplayerquote(120, &p);
        break;
    case 23:
        allkeys(p);
        showplayerquote(121, &p);
        break;
    case 24: showcachelocks ^= 1; break;
    default: break;
    }
    endcheat(p);
}

// Meant to be called repeatedly. A console request goes first and uses up the call; otherwise the
// K, T prefix is watched for and then one character is read. The prefix keys needn't be held
// together: cheatstate stays -1 after K until T comes.
void checkcheatkeys() {
    gameplayer& p = local();
    settingsrecord& s = gamesettings;
    int32_t pending = consolecheat;
    // A console request that arrives while a menu or the message prompt is open is dropped, not
    // kept for later.
    if (p.modeflags & (MODE_MENU | MODE_TYPE)) {
        consolecheat = -1;
        return;
    }
    bool alone = networkplayers < 2 && s.demostate != 2 && s.demostate != 4;
    if (pending >= 0) {
        if (alone) {
            if (networkplayers < 2) UnlockAchievement();
            runcheat(pending);
        }
        // Cleared after runcheat, which still needs the value to find the warp's target. A request
        // that isn't allowed is cleared as well, so it can't run later.
        consolecheat = -1;
        return;
    }
    if (p.cheatstate != 1) {
        if (keystate[SCAN_K] && p.cheatstate >= 0 && alone) p.cheatstate = -1;
        if (keystate[SCAN_T]) {
            if (p.cheatstate == -1) {
                // Skill index 4 refuses cheats at the prefix, so no word can be typed; requests
                // from the console don't pass this test.
                if (s.skill == 4) {
                    showplayerquote(22, &p);
                    p.cheatstate = 0;
                } else {
                    cheattypedlength = 0;
                    cheattyped[0] = 0;
                    p.cheatstate = 1;
                    // The K and T that opened the prefix may be waiting as characters too; left
                    // there, they would become the first letters of the word.
                    flushtypedchars();
                }
            } else if (p.cheatstate != 0) {
                p.cheatstate = 0;
                keystate[SCAN_K] = keystate[SCAN_T] = 0;
            }
        }
        if (p.cheatstate != 1) return;
    }
    if (!typedcharwaiting()) return;
    char c = char(std::tolower(uint8_t(nexttypedchar())));
    // A character that is neither letter nor digit ends the typing, which is also why the rows
    // with "<" can't be typed. The length test keeps the terminator inside cheattyped.
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) || cheattypedlength >= CHEATTYPEDMAX) {
        p.cheatstate = 0;
        return;
    }
    cheattyped[cheattypedlength++] = c;
    cheattyped[cheattypedlength] = 0;
    // The letter just read is also a key that is down; wiping the key table and the function bits
    // keeps it from triggering a game function.
    std::memset(keystate, 0, sizeof keystate);
    lastscan = 0;
    functionbits[0] = functionbits[1] = 0;
    int32_t row = matchcheatword(cheattyped);
    if (row == CHEAT_MORE) return;
    if (row == CHEAT_NONE) {
        p.cheatstate = 0;
        return;
    }
    if (networkplayers < 2) UnlockAchievement();
    runcheat(row);
}

// The step grows with the zoom above 256 and is constant below it. At 512, 4 ticks in add 512 * 4
// / 64 = 32 and give 544; at 100, 4 ticks out take 256 * 4 / 64 = 16 and give 84. The 64-bit
// product can't overflow, and the result is held to MAPZOOMMIN..MAPZOOMMAX.
int32_t zoommap(int32_t zoom, int32_t direction, int32_t dt) {
    int32_t rate = zoom > 256 ? zoom : 256;
    int64_t z = int64_t(zoom) + direction * (int64_t(rate) * dt / 64);
    if (z < MAPZOOMMIN) z = MAPZOOMMIN;
    if (z > MAPZOOMMAX) z = MAPZOOMMAX;
    return int32_t(z);
}

namespace {

// A function the game takes: 1 when it was set in the snapshot, which is
// then cleared.
bool takefunction(int32_t function) {
    if (!CONTROL_ButtonState(function)) return false;
    CONTROL_ClearButton(function);
    return true;
}

int32_t lastzoomclock;

// With networkmode 0 a player who isn't the master sends to the master alone; in the other cases
// each other player gets a copy.
void sendtoothers(const uint8_t* packet, int32_t length) {
    if (networkplayers < 2) return;
    if (networkmode == 0 && localplayer != masterplayer) {
        netqueuepacket(masterplayer, packet, length);
        return;
    }
    for (int32_t q = firstplayer(); q >= 0; q = nextplayerinorder(q))
        if (q != localplayer) netqueuepacket(q, packet, length);
}

// F1 to F10 have consecutive scan codes, so the result is 1 to 10, or 0 for none; with several
// held the lowest wins.
int32_t heldfunctionkey() {
    for (int32_t n = 0; n < 10; n++)
        if (keystate[SCAN_F1 + n]) return n + 1;
    return 0;
}

}  // namespace

void handleingamekeys() {
    gameplayer& p = local();
    settingsrecord& s = gamesettings;
    if (s.demostate == 2) {
        controlinput_t input{};
        CONTROL_PollInput(&input);
    }
    if (p.cheatstate == 1 || (p.modeflags & (MODE_MENU | MODE_TYPE))) return;

    // The order of the tests matters: taking the function first uses up the press even where the
    // view can't change. The follow-mode and message tests below check their condition first and
    // so leave the press standing.
    if (takefunction(gamefunc_See_Coop_View) && (s.gametype == 1 || s.demostate == 2)) {
        int32_t next = nextplayerinorder(viewplayer);
        // Past the last player the view goes back to the master.
        viewplayer = int16_t(next >= 0 ? next : masterplayer);
    }
    if (takefunction(gamefunc_Show_Opponents_Weapon) && networkplayers > 1) {
        s.showopponentweapons ^= 1;
        ShowOpponentWeapons = !ShowOpponentWeapons;
        showplayerquote(int16_t(82 - s.showopponentweapons), &p);
    }
    if (takefunction(gamefunc_Toggle_Crosshair)) {
        int32_t old = s.Crosshairs;
        s.Crosshairs = !old;
        // Uses the old value: 20 when the crosshair comes on, 21 when it goes off.
        showplayerquote(int16_t(20 + old), &p);
    }
    if (s.mapmode && takefunction(gamefunc_Map_Follow_Mode)) {
        s.mapfollowmode ^= 1;
        if (s.mapfollowmode) {  // the map stops following: it starts where the player is
            const gameplayer& v = gameplayers[viewplayer];
            s.mapcentre[0] = v.x;
            s.mapcentre[1] = v.y;
            s.mapcentre[2] = v.ang;
        }
        showplayerquote(int16_t(83 + s.mapfollowmode), &p);
    }
    int32_t fkey = heldfunctionkey();
    if (fkey && (keystate[SCAN_LEFTSHIFT] || keystate[SCAN_RIGHTSHIFT])) {
        // Clearing the key makes one press send one macro, not one per call.
        keystate[SCAN_F1 + fkey - 1] = 0;
        if (fkey == 5 && p.quotenum == 26 && p.quotetimer > 0) {
            // Shift+F5 while the song's name shows: the next song.
            takefunction(gamefunc_Next_Track);
            advancemusictrack();
        } else {
            const char* macro = s.chatmacros[fkey - 1];
            adduserquote(macro);
            // Type 4, then 255, then the text without a terminator; the receiver has to take the
            // length from the packet, which for "hello" is 7 bytes.
            uint8_t packet[64] = {4, 255};
            size_t length = strnlen(macro, sizeof s.chatmacros[0]);
            std::memcpy(packet + 2, macro, length);
            sendtoothers(packet, int32_t(2 + length));
        }
    } else if (fkey && (keystate[SCAN_LEFTALT] || keystate[SCAN_RIGHTALT])) {
        keystate[SCAN_F1 + fkey - 1] = 0;
        if (s.Out != 1 && SoundToggle && RTS_SoundCount() > 0 && rtsdelay == 0 && VoiceToggle) {
            // The sound list is 0-based while the packet and the voice's callback value use the
            // key number: F3 plays sound 2, sends 3 and passes -3.
            int32_t sound = fkey - 1;
            if (const uint8_t* lump = RTS_GetSound(sound))
                FX_PlaySound3D(lump, RTS_SoundLength(sound), 0, 0, 0, 255, -fkey);
            // Blocks further sounds until the delay has run down to 0, which happens outside this
            // function.
            rtsdelay = 7;
            uint8_t packet[2] = {7, uint8_t(fkey)};
            sendtoothers(packet, 2);
        }
    }
    if (networkplayers > 1 && takefunction(gamefunc_SendMessage)) {
        flushtypedchars();
        typedmessage[0] = 0;
        p.modeflags |= MODE_TYPE;
        messagerecipient = -1;
    }
    int32_t dt = gameclock - lastzoomclock;
    // Updated with the map closed as well, so that time doesn't count as one large step at the
    // first zoom.
    lastzoomclock = gameclock;
    if (s.mapmode) {
        // Read without being cleared, so holding the key keeps zooming; outside the map the same
        // functions are taken and move the size one step per press.
        if (CONTROL_ButtonState(gamefunc_Enlarge_Screen)) p.mapzoom = zoommap(p.mapzoom, 1, dt);
        if (CONTROL_ButtonState(gamefunc_Shrink_Screen)) p.mapzoom = zoommap(p.mapzoom, -1, dt);
    } else {
        if (takefunction(gamefunc_Shrink_Screen) && s.ScreenSize > 0) {
            playglobalsound(158);
            s.ScreenSize -= 4;
            updateviewwindow();
        }
        if (takefunction(gamefunc_Enlarge_Screen) && s.ScreenSize < 8) {
            playglobalsound(158);
            s.ScreenSize += 4;
            updateviewwindow();
        }
    }
    if (s.mapmode && keystate[SCAN_ESCAPE] && p.viewsprite < 0) {
        keystate[SCAN_ESCAPE] = 0;
        s.lastmapmode = s.mapmode;
        s.mapmode = 0;
        s.mapfollowmode = 0;
        updateviewwindow();
    }
    if (takefunction(gamefunc_AutoRun)) {
        s.autorun = !s.autorun;
        RunMode = s.autorun;
        showplayerquote(int16_t(85 + s.autorun), &p);
    }
    if (takefunction(gamefunc_Map)) {
        if (s.lastmapmode && s.lastmapmode != s.mapmode) {
            s.lastmapmode = 0;
            s.mapmode = 0;
        } else {
            // Cycles through 0 (off), 1 and 2.
            s.mapmode = uint8_t((s.mapmode + 1) % 3);
        }
        updateviewwindow();
    }
}
