// The sample game's script.
#include "tools/samplescript.h"

#include <cstdio>
#include <string>

namespace support {

// Kinds: 0 shot, 1 explosion, 2 pickup, 3 door, 4 pain, 5 death, 6 blip, 7 switch, 8 splash, 9 voice.
const SampleSoundFile samplesoundfiles[] = {
    {"shot.voc", 0}, {"boom.voc", 1}, {"pickup.wav", 2}, {"door.wav", 3}, {"pain.voc", 4},
    {"death.voc", 5}, {"blip.wav", 6}, {"switch.wav", 7}, {"splash.wav", 8}, {"voice.voc", 9},
};
// Counted from the array itself, so a new sound file needs no second edit here. The header
// declares the array without a size, so code that includes it can't work out the length and needs
// this number. Both constants can be reached from outside because the header's extern declarations
// come first; a const at namespace scope is otherwise private to its file.
const int32_t samplesoundfilecount = int32_t(sizeof(samplesoundfiles) / sizeof(samplesoundfiles[0]));

namespace {

// The sounds of the game by number that are not blips.
struct soundrow {
    // Both ends belong to the range: {25, 28, 4} covers 25, 26, 27 and 28, and a single number has
    // first equal to last, as in {3, 3, 0}.
    int16_t first, last;
    // An index into samplesoundfiles, from 0 to 9. samplescriptfiles uses it without a range
    // check, so a larger number here would read past the end of that array.
    int8_t file;
};
// The rows rise and don't overlap, so one number matches at most one row. Keep it so, because the
// first match wins. The numbers must also agree with the sound names in kDefs: ENEMY_PAIN is 25
// and lands on file 4, "pain.voc", while ENEMY_DIE is 34 and lands on file 5, "death.voc". Giving
// a name in kDefs another number without changing the table changes what is heard.
constexpr soundrow soundrows[] = {
    {0, 0, 0},    {1, 2, 0},    {3, 3, 0},    {6, 7, 0},    {9, 9, 1},     {10, 11, 0},  {14, 15, 1},
    {18, 19, 3},  {20, 20, 8},  {21, 22, 7},  {25, 28, 4},  {34, 36, 5},   {38, 40, 2},  {42, 43, 8},
    {69, 70, 2},  {74, 76, 3},  {79, 79, 7},  {81, 83, 7},  {92, 92, 4},   {109, 109, 0}, {125, 128, 4},
    {149, 149, 2}, {158, 160, 9}, {163, 163, 3}, {166, 169, 3}, {177, 177, 9}, {195, 199, 9}, {200, 200, 5},
    {210, 213, 7}, {218, 219, 1}, {229, 232, 4}, {243, 247, 9}, {249, 249, 6}, {288, 293, 9}, {303, 303, 1},
    {342, 342, 9}, {351, 352, 0}, {371, 371, 9},
};

// Named values of the script.
const char* kDefs = R"(// Kovo Tarsk 3D sample game: names, start-up values and definitions.
define MAXPLAYERHEALTH 100
define STARTARMOR 0
define PLAYERFRICTION 52224
define GRAVITY 176

// Tiles.
define APLAYER 1405
define TROOPER 1680
define BRUTE 2000
define CRAWLER 2120
define PISTOLPICKUP 21
define CHAINGUNPICKUP 22
define SHOTGUNPICKUP 28
define HEALTHBOX 30
define AMMOBOX 31
define BULLETS 40
define SHELLS 49
define SODA 51
define MEDKIT 53
define ARMOR 54
define KEYCARD 60
define BIGHEALTH 100
define SHOTSPARK 2595
define KICKHIT 2521
define SPREADSHOT 2536
define SHOTGUNSHOT 2613
define LASERBOLT 1625
define BLOODSPRAY 2296
define PUFF 2329
define GIBS 2245

// Player states for ifp.
define pstanding 1
define pwalking 2
define prunning 4
define pducking 8
define pfalling 16
define pjumping 32
define phigher 64
define pwalkingback 128
define prunningback 256
define pkicking 512
define pshrunk 1024
define ponground 8192
define palive 16384
define pdead 32768
define pfacing 65536

// Move flags.
define faceplayer 1
define geth 2
define getv 4
define randomangle 8
define faceplayerslow 16
define spin 32
define faceplayersmart 64
define fleeenemy 128
define seekplayer 512
define dodgebullet 4096

// Weapons.
define KNEE_WEAPON 0
define PISTOL_WEAPON 1
define SHOTGUN_WEAPON 2
define CHAINGUN_WEAPON 3

// Sounds.
define KICK_HIT 0
define PISTOL_FIRE 3
define SHOTGUN_FIRE 109
define GUN_PICKUP 38
define ITEM_PICKUP 39
define HEALTH_PICKUP 40
define ENEMY_PAIN 25
define ENEMY_DIE 34
define ENEMY_ROAM 158
define PLAYER_PAIN 26
define PLAYER_DIE 35

// The start-up values, in the extended form: view shade, impact damage,
// player health, starting armour, respawn times, friction, gravity, seven
// blast radii, the ten weapons' largest ammunition, pickups block, freeze
// bounces, explosive owner, spent sprites, object mode.
gamestartup 9 5 MAXPLAYERHEALTH STARTARMOR 768 768 PLAYERFRICTION GRAVITY
  1780 2500 650 3880 2500 2500 2048
  200 50 200 50 50 50 99 10 99 50
  1 3 1 64 0

definevolumename 0 THE SAMPLE EPISODE
defineskillname 0 EASY GOING
defineskillname 1 STEADY
defineskillname 2 HARD
defineskillname 3 BRUTAL

definelevelname 0 0 level1.map 01:30 00:40 THE ENTRY HALL
definelevelname 0 1 level2.map 02:30 01:10 THE WORKS
definelevelname 0 2 level3.map 02:00 01:00 THE OLD YARD

music 0 title.mid title.mid title.mid
music 1 lev1.mid lev2.mid lev3.mid
)";

// The quotes the game shows by number, and the script's own.
const char* kQuotes[][2] = {
    {"0", "AUTO AIMING"},           {"1", "SHOW MAP: OFF"},          {"2", "ACTIVATED"},
    {"3", "PORTABLE MEDKIT"},       {"4", "LOCKED"},                 {"5", "GIVING EVERYTHING!"},
    {"6", "BOOTS"},                 {"7", "WASTED!"},                {"8", "UNLOCKED"},
    {"9", "A SECRET PLACE!"},       {"10", "SQUISHED!"},             {"11", "ALL DOORS UNLOCKED"},
    {"12", "USED STEROIDS"},        {"13", "PRESS SPACE TO RESTART LEVEL"}, {"14", "AMMO FOR SHOTGUN"},
    {"15", "DEACTIVATED"},          {"16", "SWITCH OPERATED ONLY!"}, {"17", "GOD MODE: ON"},
    {"18", "GOD MODE: OFF"},        {"19", "ATOMIC HEALTH!"},        {"20", "CROSSHAIR: ON"},
    {"21", "CROSSHAIR: OFF"},       {"22", "YOU CAN'T DO THAT!"},    {"23", "HEALTH"},
    {"24", "ARMOR"},                {"25", "AMMO"},                  {"26", "SHOTGUN!"},
    {"27", "CHAINGUN!"},            {"28", "PISTOL!"},               {"29", "MEDKIT"},
    {"30", "SODA"},                 {"31", "KEY CARD"},              {"32", "BIG HEALTH"},
    {"70", "YOU NEED THE BLUE KEY CARD"}, {"71", "YOU NEED THE RED KEY CARD"},
    {"72", "YOU NEED THE YELLOW KEY CARD"}, {"101", "HIT"},          {"102", "LEVEL COMPLETE"},
    {"115", "ENTERING THE WORKS"},  {"116", "SAVED"},                {"122", "MESSAGES: ON"},
};

// The actors.
const char* kUser = R"(// Kovo Tarsk 3D sample game: the player, the enemies, the items and the shots.

// Shots: their strength is the damage of the impact.
actor SHOTSPARK 6 enda
actor KICKHIT 10 enda
actor SPREADSHOT 5 enda
actor SHOTGUNSHOT 10 enda
actor LASERBOLT 8 enda

// The player: standing, walking, shooting, pain and falling frames.
action PSTAND 0 1 1 1 1
action PWALK 1 4 1 1 12
action PFIRE 5 2 1 1 8
action PPAIN 7 1 1 1 10
action PDYING 8 4 1 1 18
action PDEAD 12 1 1 1 1

actor APLAYER MAXPLAYERHEALTH PSTAND
  // Lying dead, the Open key plays the level again.
  ifaction PDEAD
  {
    ifhitspace resetplayer
    break
  }
  ifaction PDYING
  {
    ifactioncount 4 action PDEAD
    break
  }
  ifhitweapon
  {
    ifdead
    {
      sound PLAYER_DIE
      action PDYING
      break
    }
    sound PLAYER_PAIN
    palfrom 32 48
    action PPAIN
    break
  }
  ifaction PPAIN
  {
    ifactioncount 2 action PSTAND
    break
  }
  ifp pwalking prunning pwalkingback prunningback
  {
    ifaction PSTAND action PWALK
  }
  else ifaction PWALK action PSTAND
enda

// What every enemy does when hit: pain, or the fall and a kill.
state enemyhit
  ifdead
  {
    sound ENEMY_DIE
    addkills 1
    guts GIBS 2
    cstat 0
  }
  else
  {
    sound ENEMY_PAIN
    shoot BLOODSPRAY
  }
ends

// The trooper: sees, walks up, fires single shots, dies.
action TSTAND 0 1 1 1 1
action TWALK 1 4 1 1 12
action TAIM 5 1 1 1 8
action TFIRE 6 1 1 1 8
action TPAIN 7 1 1 1 10
action TDYING 8 4 1 1 14
action TDEAD 12 1 1 1 1
move TWALKVEL 72
move TSTOP
ai AITSEEK TWALK TWALKVEL seekplayer
ai AITSHOOT TAIM TSTOP faceplayer
ai AITPAIN TPAIN TSTOP faceplayer
ai AITWAIT TSTAND TSTOP faceplayerslow

actor TROOPER 20 TSTAND
  ifaction TDEAD break
  ifaction TDYING
  {
    ifactioncount 4 action TDEAD
    break
  }
  ifhitweapon
  {
    state enemyhit
    ifdead
    {
      action TDYING
      move TSTOP
      break
    }
    ai AITPAIN
    break
  }
  ifai 0 ai AITWAIT
  ifai AITWAIT
  {
    ifcansee
    {
      sound ENEMY_ROAM
      ai AITSEEK
    }
    break
  }
  ifai AITPAIN
  {
    ifactioncount 2 ai AITSEEK
    break
  }
  ifai AITSEEK
  {
    ifcansee ifpdistl 6144 ifcanshoottarget
    {
      ai AITSHOOT
      break
    }
    ifcount 180 ifrnd 16 ai AITWAIT
  }
  ifai AITSHOOT
  {
    ifactioncount 3
    {
      ifaction TAIM
      {
        action TFIRE
        sound PISTOL_FIRE
        shoot SHOTSPARK
      }
      else action TAIM
      resetactioncount
      ifrnd 64 ai AITSEEK
    }
    ifcansee nullop else ai AITSEEK
  }
enda

// The brute: slower, tougher, fires spread shots up close.
action BSTAND 0 1 1 1 1
action BWALK 1 4 1 1 16
action BFIRE 6 1 1 1 10
action BPAIN 7 1 1 1 12
action BDYING 8 4 1 1 16
action BDEAD 12 1 1 1 1
move BWALKVEL 56
move BSTOP
ai AIBSEEK BWALK BWALKVEL seekplayer
ai AIBSHOOT BFIRE BSTOP faceplayer
ai AIBWAIT BSTAND BSTOP faceplayerslow

actor BRUTE 40 BSTAND
  ifaction BDEAD break
  ifaction BDYING
  {
    ifactioncount 4 action BDEAD
    break
  }
  ifhitweapon
  {
    state enemyhit
    ifdead
    {
      action BDYING
      move BSTOP
      break
    }
    action BPAIN
    break
  }
  ifaction BPAIN
  {
    ifactioncount 2 ai AIBSEEK
    break
  }
  ifai 0 ai AIBWAIT
  ifai AIBWAIT
  {
    ifcansee ai AIBSEEK
    break
  }
  ifai AIBSEEK
  {
    ifpdistl 4096 ifcanshoottarget
    {
      ai AIBSHOOT
      sound SHOTGUN_FIRE
      shoot SPREADSHOT
      shoot SPREADSHOT
    }
  }
  ifai AIBSHOOT
  {
    ifactioncount 4 ai AIBSEEK
  }
enda

// The crawler: fast, bites from close by.
action CSTAND 0 1 1 1 1
action CWALK 1 4 1 1 8
action CBITE 5 2 1 1 8
action CDYING 8 4 1 1 12
action CDEAD 12 1 1 1 1
move CRUN 120
move CSTOP
ai AICRUN CWALK CRUN seekplayer
ai AICBITE CBITE CSTOP faceplayer

actor CRAWLER 12 CSTAND
  ifaction CDEAD break
  ifaction CDYING
  {
    ifactioncount 4 action CDEAD
    break
  }
  ifhitweapon
  {
    state enemyhit
    ifdead
    {
      action CDYING
      move CSTOP
    }
    break
  }
  ifai 0
  {
    ifcansee ai AICRUN
    break
  }
  ifai AICRUN
  {
    ifpdistl 1280
    {
      ai AICBITE
      sound KICK_HIT
      wackplayer
      addphealth -4
    }
  }
  ifai AICBITE
  {
    ifactioncount 2 ai AICRUN
  }
enda

// Items: each gives its thing once, says so and goes.
state pickedup
  sound ITEM_PICKUP
  killit
ends

actor MEDKIT
  fall
  ifpdistl 768 ifp palive ifphealthl MAXPLAYERHEALTH
  {
    addphealth 25
    quote 29
    state pickedup
  }
enda

actor SODA
  fall
  ifpdistl 768 ifp palive ifphealthl MAXPLAYERHEALTH
  {
    addphealth 10
    quote 30
    state pickedup
  }
enda

actor BIGHEALTH
  fall
  ifpdistl 768 ifp palive
  {
    addphealth 50
    quote 32
    state pickedup
  }
enda

actor HEALTHBOX
  fall
  ifpdistl 768 ifp palive ifphealthl MAXPLAYERHEALTH
  {
    addphealth 15
    quote 23
    state pickedup
  }
enda

actor ARMOR
  fall
  ifpdistl 768 ifp palive ifpinventory 1 100
  {
    addinventory 1 100
    quote 24
    state pickedup
  }
enda

actor BULLETS
  fall
  ifpdistl 768 ifp palive
  {
    addammo PISTOL_WEAPON 24
    quote 25
    state pickedup
  }
enda

actor AMMOBOX
  fall
  ifpdistl 768 ifp palive
  {
    addammo CHAINGUN_WEAPON 50
    quote 25
    state pickedup
  }
enda

actor SHELLS
  fall
  ifpdistl 768 ifp palive
  {
    addammo SHOTGUN_WEAPON 10
    quote 14
    state pickedup
  }
enda

actor PISTOLPICKUP
  fall
  ifpdistl 768 ifp palive
  {
    addweapon PISTOL_WEAPON 24
    quote 28
    sound GUN_PICKUP
    killit
  }
enda

actor SHOTGUNPICKUP
  fall
  ifpdistl 768 ifp palive
  {
    addweapon SHOTGUN_WEAPON 12
    quote 26
    sound GUN_PICKUP
    killit
  }
enda

actor CHAINGUNPICKUP
  fall
  ifpdistl 768 ifp palive
  {
    addweapon CHAINGUN_WEAPON 50
    quote 27
    sound GUN_PICKUP
    killit
  }
enda

actor KEYCARD
  ifpdistl 768 ifp palive
  {
    addinventory 6 1
    quote 31
    sound HEALTH_PICKUP
    killit
  }
enda
)";

}  // namespace

// Looks through the ranges from the top and returns the file of the first that holds the number.
// Sound 27 lies in 25 to 28 and gives 4, "pain.voc"; sound 5 lies in a gap between rows and gives
// the fallback. Negative numbers and those above the last row get the fallback too, so the result
// can index samplesoundfiles for whatever number comes in.
int32_t samplesoundfor(int32_t sound) {
    for (const soundrow& r : soundrows)
        if (sound >= r.first && sound <= r.last) return r.file;
    // The fallback is the place of "blip.wav" in samplesoundfiles. samplescriptfiles compares with
    // the same 6, so if that entry moves, both places have to follow.
    return 6;
}

// Puts the three script texts together in memory. "user.con" is the constant text as it stands,
// "defs.con" is the constant text followed by generated sound and quote definitions, and
// "game.con" just includes the other two. It reads constants alone, so repeated calls give the
// same bytes, which matters to a group whose checksum is fixed.
std::vector<GroupEntry> samplescriptfiles() {
    std::string defs = kDefs;
    defs += "\n// Sounds: every number the game plays.\n";
    // The end is included, so numbers 0 to 399 give 400 definitions. Numbers without a row in
    // soundrows are defined as well, with the blip.
    for (int32_t n = 0; n <= SAMPLELASTSOUND; n++) {
        // The longest line, a three-digit number with a ten-letter file name such as "pickup.wav",
        // takes 37 characters, so 64 leaves room. A much longer file name would be cut short by
        // snprintf and lose its newline, which would run two definitions together.
        char line[64];
        // Sound 3 becomes "definesound 3 shot.voc 0 0 4 0 0" and sound 5 becomes "definesound 5
        // blip.wav 0 0 1 0 0". The third number after the file name is the one that varies: 1 for
        // the blip, 4 for the other files.
        std::snprintf(line, sizeof line, "definesound %d %s 0 0 %d 0 0\n", int(n),
                      samplesoundfiles[samplesoundfor(n)].name, samplesoundfor(n) == 6 ? 1 : 4);
        defs += line;
    }
    defs += "\n// Quotes.\n";
    // Entry 4 becomes "definequote 4 LOCKED". The quote is written bare up to the end of the line,
    // so its text must not hold a newline. The first piece is made a std::string because two plain
    // character pointers can't be joined with a plus sign.
    for (const auto& q : kQuotes) defs += std::string("definequote ") + q[0] + " " + q[1] + "\n";
    // "defs.con" comes first because "user.con" uses names it defines, such as TROOPER,
    // MAXPLAYERHEALTH and PISTOL_FIRE. The names in the include lines must match the entry names
    // returned below.
    std::string game = "// Kovo Tarsk 3D sample game.\ninclude defs.con\ninclude user.con\n";
    // Copies one byte for each character, without a terminating zero, so an entry is exactly as
    // long as its text. kUser is turned into a std::string on the way in, which would end at the
    // first zero character.
    auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    return {{"game.con", bytes(game)}, {"defs.con", bytes(defs)}, {"user.con", bytes(kUser)}};
}

}  // namespace support
