// The game's shared records: per-player state, per-sprite state, per-tic
// input with its queue, and the player list; with their byte codecs.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t MAXPLAYERS = 16;
constexpr int32_t MAXWEAPONS = 12;
constexpr int32_t INPUTFIFOSIZE = 256;
constexpr int32_t MAXSPRITESTATES = 16384;

// Action bit of the player's quit request.
constexpr uint32_t INPUT_QUIT = 0x4000000;

// Mode flags of a player (gameplayer::modeflags).
constexpr uint8_t MODE_MENU = 0x01;
constexpr uint8_t MODE_DEMO = 0x02;
constexpr uint8_t MODE_GAME = 0x04;
constexpr uint8_t MODE_EOL = 0x08;
constexpr uint8_t MODE_TYPE = 0x10;
constexpr uint8_t MODE_RESTART = 0x20;
constexpr uint8_t MODE_SENDTOWHOM = 0x40;
constexpr uint8_t MODE_END = 0x80;

// One player's input for one tic (12 bytes, the same on the wire and in demos).
struct playerticinput {
    int8_t turnspeed;
    int8_t lookspeed;
    int16_t movex;  // already rotated by the player's angle
    int16_t movey;
    uint8_t unused[2];  // stored, never read
    uint32_t actionbits;
};
static_assert(sizeof(playerticinput) == 12);
static_assert(offsetof(playerticinput, movex) == 2 && offsetof(playerticinput, movey) == 4);
static_assert(offsetof(playerticinput, actionbits) == 8);

// Per-player game state, 940 bytes, saved whole and copied by session
// snapshots. The fields the game core names come in its record order; the
// world simulation's own fields fill the gaps between them. This is the one
// place where their widths and positions are fixed: savegames, demos and
// snapshots depend on them, so they never move. Reserved bytes keep the
// record free of hidden padding.
struct gameplayer {
    int32_t mapzoom;          // overhead map zoom, 48..2048
    int32_t splatterx[64];    // screen splatter blob positions
    int32_t splattery[64];
    int32_t splatternumber;   // blobs in use
    int32_t splattercounter;  // splatter countdown
    int32_t x, y, z;          // eye position
    int32_t horizon;          // view pitch, 100 = level
    int32_t prevhorizon;
    int32_t prevhorizonoffset;
    int32_t invbartimer;      // tics the inventory bar stays shown
    int32_t lastx, lasty;     // position at the previous tic
    int32_t safex, safey, prevz;  // body position while viewsprite is set; last safe position
    int32_t bobheight;
    int32_t prevbobheight;
    int32_t velx, vely;       // horizontal velocity
    int32_t velz;             // vertical velocity; the value the script's ifp tests
    int32_t floorheight, ceilingheight;
    int32_t ticcounter;       // level time in tics; / 26 gives seconds
    int32_t viewshade;        // visibility of the view (defaultviewshade)
    int32_t bobcounter;
    int32_t swaycounter;
    int32_t tintcount;        // palette-fade amount
    int32_t flashlevel;       // view state: the lightning's flash of the viewed player
    int32_t fixturetimer;
    int32_t activitytimer;
    int32_t screamvoice;
    uint32_t heldbits;
    int32_t aimmode;          // from the MouseAiming setting
    int32_t autoaim;          // from the AutoAim setting
    int32_t weaponswitch;     // from the WeaponSwitchMode setting
    int16_t ang;
    int16_t prevang;          // body angle while viewsprite is set
    int16_t angvel;
    int16_t sector;
    int16_t lookang;
    int16_t healthcopy;       // last health; above 0 while alive
    uint16_t altweaponbits;
    int16_t ammo[MAXWEAPONS];
    int16_t heldbyactor;
    int16_t frags;
    int16_t suicides;
    int16_t curweapon, prevweapon;
    int16_t tipcounter;       // set by the script's tip
    int16_t horizonoffset;
    int16_t pendingweapon;
    int16_t holocharge;       // item 3 amount
    int16_t viewsprite;       // sprite the player looks through, -1 none
    int16_t hurtdelay;
    int16_t airsupply;
    int16_t jumpcounter;      // the counter the script's ifp tests
    int16_t switchhand;
    int16_t stompcounter;     // stomp flag, set by pstomp
    int16_t switchwall, switchsprite;
    int16_t quotetimer, quotenum;  // view state: follows the local machine's Messages setting
    int16_t weaponcounter;    // weapon animation counter
    int16_t keycards;         // item-6 flags: bits 1, 2, 4
    int16_t weaponaux;
    int16_t weaponanim;
    int16_t medkit;           // item 9 amount
    int16_t heldbysprite;
    int16_t playersprite;
    int16_t thirdpersonview;
    int16_t weaponxoffset;
    int16_t effectlock;       // exit-button counter, 0 idle, up to 42
    int16_t turnaround;
    int16_t handanim;
    int16_t cheatstate;       // 0 idle, -1 prefix key seen, 1 typing a cheat word
    int16_t actionlock;
    int16_t quickkick;        // kick counter, set by pkick
    int16_t nightvision;      // item 7 amount
    int16_t stomptarget;      // -1 none
    int16_t endleveltimer;    // end-of-game countdown
    int16_t endlevelnext;     // level-end sound, -1 none
    int16_t takenweapons[16]; // weapon-pickup list
    int16_t takenweaponcount;
    int16_t screentilt;
    int16_t deathroll;
    int16_t lastattacker;
    int16_t killersprite;
    int16_t faceclinger;
    int16_t wadesplash;
    int16_t drowndamage;
    int16_t scuba;            // item 2 amount
    int16_t jetpackfuel;      // item 4 amount
    int16_t steroids;         // item 0 amount
    int16_t armor;            // item 1 amount
    int16_t decoysprite;      // item 3 on field, -1 none
    int16_t bobphase;
    int16_t teleportdelay;
    int16_t nextweapon;
    int16_t weaponswitchdelay;
    int16_t weaponraise;      // weapon-state field
    int16_t playerindex;
    int16_t boots;            // item 10 amount
    uint8_t reserved2[6];
    uint8_t modeflags;        // MODE_ flags; offset 844 (menu, typing and send-to: view state)
    uint8_t inteleporter;
    uint8_t footprints;
    uint8_t bombout;
    uint8_t jumpheld;
    uint8_t firelatch;
    uint8_t onground;         // the state byte the script's ifp tests
    uint8_t fallcounter;
    uint8_t curitem;          // selected inventory item
    uint8_t secretexit;       // the level was left through the secret exit
    uint8_t jetpack;          // the flag byte the script's ifp tests; item 4 on byte
    uint8_t onsprite;
    uint8_t underwatergear;
    uint8_t footprintpal;
    uint8_t footprintshade;
    uint8_t nightvisionon;    // item 5 on byte
    uint8_t holstered;
    uint8_t ownedweapons[MAXWEAPONS];
    uint8_t itemselectrequest;
    uint8_t idlegesture;
    uint8_t stepsoundlatch;
    int32_t viewpalette;      // palette number of the view (base or special)
    uint8_t uselatch;
    uint8_t usekeylatch;
    uint8_t playerpal;        // the player's colour
    uint8_t landingdip;
    uint8_t tintred, tintgreen, tintblue;
    uint8_t recentercounter;
    uint8_t usedpal;
    uint8_t reserved3[35];
    int32_t maxsecrets, secrets;  // the level's secret places and those found
    int32_t maxkills, kills;      // the level's enemies and those killed
};
static_assert(sizeof(gameplayer) == 940);
static_assert(offsetof(gameplayer, x) == 524 && offsetof(gameplayer, horizon) == 536);
static_assert(offsetof(gameplayer, velx) == 580 && offsetof(gameplayer, aimmode) == 640);
static_assert(offsetof(gameplayer, ang) == 652 && offsetof(gameplayer, ammo) == 666);
static_assert(offsetof(gameplayer, takenweapons) == 766 && offsetof(gameplayer, boots) == 836);
static_assert(offsetof(gameplayer, modeflags) == 844);
static_assert(offsetof(gameplayer, ownedweapons) == 861 && offsetof(gameplayer, viewpalette) == 876);
static_assert(offsetof(gameplayer, maxsecrets) == 924 && offsetof(gameplayer, kills) == 936);

// The game's data per sprite, 72 bytes, indexed like the engine's sprites.
struct spritestate {
    uint8_t probecountdown;
    uint8_t reserved;
    int16_t hittile;       // the creator's tile, later the tile of the last hit
    int16_t hitangle;
    int16_t pendingdamage; // -1 none
    int16_t hitowner;      // the creator, later the source of the last hit
    int16_t lastmove;      // hit code of the last clipped move
    int16_t savedpal;
    int16_t stayputsector; // -1 none
    int16_t viewtile;
    int16_t sleeptimer;
    int32_t floorz, ceilingz;
    int32_t lastseenx, lastseeny;
    int32_t prevx, prevy, prevz;
    // The script registers temp0 .. temp5: counter, move, action frame,
    // frame offset, action and AI. Move, action and AI are script positions.
    int32_t temp[6];
};
static_assert(sizeof(spritestate) == 72);
static_assert(offsetof(spritestate, hittile) == 2 && offsetof(spritestate, sleeptimer) == 18);
static_assert(offsetof(spritestate, floorz) == 20 && offsetof(spritestate, temp) == 48);

extern gameplayer gameplayers[MAXPLAYERS];
extern spritestate spritestates[MAXSPRITESTATES];

// The input queue: the n-th input of player p is inputfifo[n & 255][p].
extern playerticinput inputfifo[INPUTFIFOSIZE][MAXPLAYERS];
extern int32_t inputfifoend[MAXPLAYERS];  // inputs stored per player
extern int32_t inputfifopos;              // tics simulated
extern playerticinput currentinput[MAXPLAYERS];
extern playerticinput localinput;

// The player list.
extern int32_t localplayer;
extern int32_t masterplayer;
extern int32_t nextplayer[MAXPLAYERS];  // connection order, -1 at the end
extern int32_t networkplayers;          // 1 alone, 999 after a fatal server loss
extern int16_t viewplayer;
// 0 master/slave, 1 peer-to-peer, 255 unset (start-up makes it 1).
extern int32_t networkmode;
// Inputs sent per packet: 1, 2 or 4.
extern int32_t inputsperpacket;

// The game core's shared state that the world simulation, the view and the
// input gatherer read and write.
// Set when the status bar or the view border must be drawn again.
extern uint8_t redrawborder;
extern uint8_t redrawstatusbar;
// The actor-freeze cheat's state: 0 off, cycled 1, 2, 3.
extern uint8_t actorfreeze;
// Screen-shake tics.
extern uint8_t quaketimer;
// The local player's pending quit and the gameclock value stored with it.
extern uint8_t quitpending;
extern int32_t quitdeadline;
// The deferred save or load request: pending (1), save (1) or load (0), slot.
struct saverequestrecord {
    uint8_t request;
    uint8_t save;
    uint8_t slot;
};
extern saverequestrecord saverequest;
// Gore is off: no gib pieces.
extern uint8_t goreoff;
// Kills per killer and victim.
extern int16_t fragtable[16][16];
// The view shows the muzzle flash until this gameclock value.
extern int32_t muzzleflashuntil;

// Clears the input queue, its counters, currentinput and localinput.
void clearinputfifo();
// The player list as at start-up: alone, player 0 local and viewed.
void resetplayerlist();
// The fifo slot of the n-th input: n & 255, so slot 255 precedes slot 0.
inline int32_t inputfifoslot(int32_t n) { return n & (INPUTFIFOSIZE - 1); }

// Little-endian codecs, field by field. The buffers hold exactly the
// record's size (12, 940 or 72 bytes).
void encodeticinput(const playerticinput& in, uint8_t* out);
void decodeticinput(const uint8_t* in, playerticinput& out);
void encodegameplayer(const gameplayer& in, uint8_t* out);
void decodegameplayer(const uint8_t* in, gameplayer& out);
void encodespritestate(const spritestate& in, uint8_t* out);
void decodespritestate(const uint8_t* in, spritestate& out);

// Calls f on every field of a record in record order (arrays whole), the
// reserved bytes included; the codecs, the world-state hash and the layout
// test walk the records through these.
template <class R, class F>
void visitticinput(R& r, F&& f) {
    f(r.turnspeed), f(r.lookspeed), f(r.movex), f(r.movey), f(r.unused), f(r.actionbits);
}

template <class R, class F>
void visitspritestate(R& r, F&& f) {
    f(r.probecountdown), f(r.reserved), f(r.hittile), f(r.hitangle), f(r.pendingdamage);
    f(r.hitowner), f(r.lastmove), f(r.savedpal), f(r.stayputsector), f(r.viewtile);
    f(r.sleeptimer), f(r.floorz), f(r.ceilingz), f(r.lastseenx), f(r.lastseeny);
    f(r.prevx), f(r.prevy), f(r.prevz), f(r.temp);
}

template <class R, class F>
void visitgameplayer(R& r, F&& f) {
    f(r.mapzoom), f(r.splatterx), f(r.splattery), f(r.splatternumber), f(r.splattercounter);
    f(r.x), f(r.y), f(r.z), f(r.horizon), f(r.prevhorizon), f(r.prevhorizonoffset);
    f(r.invbartimer), f(r.lastx), f(r.lasty), f(r.safex), f(r.safey), f(r.prevz);
    f(r.bobheight), f(r.prevbobheight), f(r.velx), f(r.vely), f(r.velz);
    f(r.floorheight), f(r.ceilingheight), f(r.ticcounter), f(r.viewshade);
    f(r.bobcounter), f(r.swaycounter), f(r.tintcount), f(r.flashlevel), f(r.fixturetimer);
    f(r.activitytimer), f(r.screamvoice), f(r.heldbits), f(r.aimmode), f(r.autoaim);
    f(r.weaponswitch), f(r.ang), f(r.prevang), f(r.angvel), f(r.sector), f(r.lookang);
    f(r.healthcopy), f(r.altweaponbits), f(r.ammo), f(r.heldbyactor), f(r.frags);
    f(r.suicides), f(r.curweapon), f(r.prevweapon), f(r.tipcounter), f(r.horizonoffset);
    f(r.pendingweapon), f(r.holocharge), f(r.viewsprite), f(r.hurtdelay), f(r.airsupply);
    f(r.jumpcounter), f(r.switchhand), f(r.stompcounter), f(r.switchwall), f(r.switchsprite);
    f(r.quotetimer), f(r.quotenum), f(r.weaponcounter), f(r.keycards), f(r.weaponaux);
    f(r.weaponanim), f(r.medkit), f(r.heldbysprite), f(r.playersprite), f(r.thirdpersonview);
    f(r.weaponxoffset), f(r.effectlock), f(r.turnaround), f(r.handanim), f(r.cheatstate);
    f(r.actionlock), f(r.quickkick), f(r.nightvision), f(r.stomptarget), f(r.endleveltimer);
    f(r.endlevelnext), f(r.takenweapons), f(r.takenweaponcount), f(r.screentilt);
    f(r.deathroll), f(r.lastattacker), f(r.killersprite), f(r.faceclinger), f(r.wadesplash);
    f(r.drowndamage), f(r.scuba), f(r.jetpackfuel), f(r.steroids), f(r.armor);
    f(r.decoysprite), f(r.bobphase), f(r.teleportdelay), f(r.nextweapon);
    f(r.weaponswitchdelay), f(r.weaponraise), f(r.playerindex), f(r.boots);
    f(r.reserved2), f(r.modeflags), f(r.inteleporter), f(r.footprints), f(r.bombout);
    f(r.jumpheld), f(r.firelatch), f(r.onground), f(r.fallcounter), f(r.curitem);
    f(r.secretexit), f(r.jetpack), f(r.onsprite), f(r.underwatergear), f(r.footprintpal);
    f(r.footprintshade), f(r.nightvisionon), f(r.holstered), f(r.ownedweapons);
    f(r.itemselectrequest), f(r.idlegesture), f(r.stepsoundlatch), f(r.viewpalette);
    f(r.uselatch), f(r.usekeylatch), f(r.playerpal), f(r.landingdip), f(r.tintred);
    f(r.tintgreen), f(r.tintblue), f(r.recentercounter), f(r.usedpal), f(r.reserved3);
    f(r.maxsecrets), f(r.secrets), f(r.maxkills), f(r.kills);
}
