// The command line: its options, the add-on table and the help text.
#include "game/commandline.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/gamerecords.h"
#include "game/scriptcompiler.h"
#include "game/settings.h"
#include "platform/clock.h"
#include "platform/dirlist.h"
#include "platform/groupfile.h"
#include "platform/osd.h"
#include "platform/platform.h"
#include "platform/util.h"
#include "platform/video.h"

// Turns the program's arguments into settings, file lists and request flags that start-up code can
// read. parsecommandline first writes the defaults, then offers each argument to longoption and,
// if that doesn't know it, to letteroption, so later options override earlier ones. Once "-net" is
// seen, all that follows is collected in netarguments instead. Values go to gamesettings or to the
// globals below; the two name lists and the netarguments array are heap memory that
// resetcommandline releases. The table itself is indexed by add-on number, and row 0, the game
// without an add-on, has no files.
const addon_t addontable[MAXADDONS] = {
    {nullptr, nullptr, nullptr, 0, "music"},
    {"Corvane zrKovo3D 1.3 (Quorvel 1.3.2)", "corvpack.grp", "addons/corvpk", 2, "music"},
    {"Kovo: Vindrel zrKovo3D 1.3 (Quorvel 1.3.2)", "vindpack.grp", "addons/vindpk", 1, "music/vindpack"},
    {"Kovo Sollaro zrKovo3D 1.3 (Quorvel 1.3.2)", "sollpack.grp", "addons/sollpack", 2, "music/sollpack"},
};
int32_t addonid = 0;

// Both lists keep the order in which names were added and own copies of their names.
namelist_t* commandlinepaths = nullptr;
namelist_t* commandlinegroups = nullptr;

// The array is allocated here but its strings are argv's own, so argv must outlive it. Being
// non-null also tells parsecommandline that "-net" has been passed.
char** netarguments = nullptr;
int32_t netargumentcount = 0;
int32_t netargumentindex = 0;

char commandlinename[32];
char commandlinemap[MAXPATHNAME];
char commandlinedemo[MAXPATHNAME];
char deffilename[MAXPATHNAME] = "kovo3d.def";
// Tells a file named with /h from the default, since deffilename is filled either way.
int32_t deffilegiven = 0;
int32_t setuprequested = 0;
int32_t soundoffrequested = 0;
int32_t musicoffrequested = 0;
int32_t noanimations = 0;
int32_t deletesavesrequested = 0;
int32_t weaponordergiven = 0;

const char commandlinehelp[] =
    "Command line help.\n?, /?\t\tThis help message\n/l##\t\tLevel (1-11)\n/v#\t\tVolume (1-4)\n"
    "/s#\t\tSkill (1-4)\n/r\t\tRecord Individual Level Demo\n/rc\t\tRecord Continuous Demo\n"
    "/dFILE\t\tStart to play demo FILE\n/k\t\tDisable demo cameras\n/m\t\tNo monsters\n/ns\t\tNo sound\n"
    "/nm\t\tNo music\n/t#\t\tRespawn, 1 = Monsters, 2 = Items, 3 = Inventory, x = All\n"
    "/c#\t\tMP mode, 1 = DaruDoraz(spawn), 2 = Coop, 3 = Darudoraz(no spawn)\n"
    "/q#\t\tFake multiplayer (2-8 players)\n/a\t\tUse player AI (fake multiplayer only)\n"
    "/i#\t\tNetwork mode (1/0) (multiplayer only) (default == 1)\n"
    "/f#\t\tSend fewer packets (1, 2, 4) (multiplayer only)\n/gFILE\t\tUse multiple group files\n"
    "/jDIRECTORY\t\tAdd a directory to the file path stack\n/hFILE\t\tUse FILE instead of KOVO3D.DEF\n"
    "/xFILE\t\tCompile FILE (default GAME.CON)\n/u#########\tUser's favorite weapon order (default: 3425689071)\n"
    "/#\t\tLoad and run a game (slot 0-9)\n-map FILE\tUse a map FILE\n-name NAME\tFoward NAME\n"
    "-net\t\tNet mode game\n-setup\t\tDisplays the configuration dialogue box\n"
    "-addon #\t\tSet which add-on to play (0 = Meridel [Default], 1 = Corvane, 2 = Vindrel, 3 = Sollaro)\n"
    "-noanim\t\tDisable animations\n-delete-saves\t\tDelete all saves from cloud and locally\n";

namespace {

constexpr int32_t kDefaultWeaponOrder[10] = {3, 4, 5, 7, 8, 6, 0, 2, 9, 1};

// Copies text into a buffer, cut to fit and terminated.
void copycut(char* out, size_t size, const char* text) {
    // The text goes in as an argument, not as the format, so a "%" in a file name stays as typed.
    std::snprintf(out, size, "%s", text);
}

// A copy of name with the extension added when the name has no ".".
void copywithextension(char* out, size_t size, const char* name, const char* extension) {
    // With ".dmo", "one" becomes "one.dmo" while "one.dm2" stays as it is.
    if (std::strchr(name, '.')) copycut(out, size, name);
    else std::snprintf(out, size, "%s%s", name, extension);
}

// The defaults of the fields the command line owns.
void setcommandlinedefaults() {
    // Has to run before any option is read, or it would undo them.
    settingsrecord& s = gamesettings;
    s.Messages = 1;
    s.nodemocameras = 0;
    s.playcommanddemo = 0;
    s.segmentnewgame = 0;
    s.realtimebase = 1;
    s.levelclockstopped = 0;
    s.classictotaltime = s.leveltics = s.earliertics = 0;
    s.realleveltime = s.realtotaltime = 0;
    s.keptclassictotal = s.kepttictotal = s.keptrealtotal = 0;
    s.lastrealtime = int32_t(currentmilliseconds());
    s.levelkilltotal = 0;
    s.levelratingbits = 0xFF;
    s.nodamage = 1;
    s.furthercategory = 1;
    s.episodesstarted = 0x0F;
    s.godmode = s.startmode = s.moneypickups = 0;
    s.nextrespawnitems = s.nextrespawnmonsters = s.nextrespawninventory = 0;
    // The current and the start value are set as a pair, as the options for skill, level and
    // episode also do.
    s.skill = s.startskill = 2;
    for (int32_t i = 0; i < 10; i++) s.weaponorder[0][i] = kDefaultWeaponOrder[i];
}

// The number after the option letter; *given is 0 when there are no digits.
int32_t optionnumber(const char* text, int32_t* given) {
    const char* p = text;
    // The sign is skipped just for the digit test; the conversion gets the text with its sign, so
    // "-3" stays negative and callers can refuse it.
    if (*p == '-' || *p == '+') p++;
    *given = *p >= '0' && *p <= '9';
    return decimaltoint(text);
}

void fakemultiplayer(const char* rest) {
    int32_t given;
    int32_t n = optionnumber(rest, &given);
    // No digits means one player. Otherwise the number wraps at MAXPLAYERS + 1, so it ends up in
    // 0..MAXPLAYERS; negative numbers and those that wrap to 0 are refused below.
    int32_t count = given ? (n < 0 ? 0 : n % (MAXPLAYERS + 1)) : 1;
    if (count == 0) {
        logprintf("Player count %s refused.\n", rest);
        return;
    }
    logprintf("Fake multiplayer mode.\n");
    settingsrecord& s = gamesettings;
    s.playercount = count;
    s.gametype = s.nextgametype = 0;
    s.respawnmarkers = s.nextrespawnmarkers = 1;
    // Sets the running values as well as the next ones, while /t changes just the next ones.
    s.respawnmonsters = s.respawnitems = s.respawninventory = 1;
    s.nextrespawnmonsters = s.nextrespawnitems = s.nextrespawninventory = 1;
}

// Reads up to ten digits, one per place in the order, and stops at the first character that is no
// digit.
void weaponorderoption(const char* rest) {
    weaponordergiven = 1;
    int32_t* order = gamesettings.weaponorder[0];
    if (!(*rest >= '0' && *rest <= '9')) {
        logprintf("Using default weapon orders.\n");
        for (int32_t i = 0; i < 10; i++) order[i] = kDefaultWeaponOrder[i];
        return;
    }
    logprintf("Using favorite weapon order(s).\n");
    int32_t n = 0;
    for (; n < 10 && rest[n] >= '0' && rest[n] <= '9'; n++) order[n] = rest[n] - '0';
    // Places without a digit are filled so that all ten hold a value: "341" gives 3, 4, 1, then
    // six times 2, then 1 in the last place.
    for (; n < 10; n++) order[n] = n == 9 ? 1 : 2;
}

// One letter option: the letter is arg[1], the rest starts at arg + 2.
void letteroption(const char* arg) {
    // The caller has checked that arg[1] isn't the terminator, so arg + 2 is inside the string and
    // rest is empty at worst.
    const char* rest = arg + 2;
    settingsrecord& s = gamesettings;
    int32_t given;
    char letter = char(std::tolower(static_cast<unsigned char>(arg[1])));
    char third = char(std::tolower(static_cast<unsigned char>(arg[2])));
    switch (letter) {
    case '?':
        showcommandlinehelp();
        std::exit(0);
    case 'a':
        logprintf("Other player AI.\n");
        s.computerplayers = 1;
        break;
    case 'c':
        // Digits 1, 2 and 3 become the types 0, 1 and 2; anything else falls back to 0.
        s.nextgametype = rest[0] == '1' ? 0 : rest[0] == '2' ? 1 : rest[0] == '3' ? 2 : 0;
        if (rest[0] == '1') logprintf("Darudoraz (spawn).\n");
        if (rest[0] == '2') logprintf("Cooperative play.\n");
        if (rest[0] == '3') logprintf("Darudoraz (no spawn).\n");
        break;
    case 'd':
        copywithextension(commandlinedemo, sizeof commandlinedemo, rest, ".dmo");
        logprintf("Play demo %s.\n", commandlinedemo);
        s.playcommanddemo = 1;
        // Playing a demo from the command line also switches the animations off.
        noanimations = 1;
        break;
    case 'f':
        // Other values leave the setting unchanged, without a message.
        if (rest[0] == '1') inputsperpacket = 1;
        if (rest[0] == '2') inputsperpacket = 2;
        if (rest[0] == '4') inputsperpacket = 4;
        break;
    case 'g': {
        char name[MAXPATHNAME];
        copywithextension(name, sizeof name, rest, ".grp");
        appendname(&commandlinegroups, name);
        break;
    }
    case 'h':
        copycut(deffilename, sizeof deffilename, rest);
        deffilegiven = 1;
        logprintf("Using DEF file %s.\n", deffilename);
        break;
    case 'i':
        if (rest[0] == '0') networkmode = 0;
        if (rest[0] == '1') networkmode = 1;
        logprintf("Network Mode %d\n", int(networkmode));
        break;
    case 'j':
        appendname(&commandlinepaths, rest);
        break;
    case 'k':
        s.nodemocameras = 1;
        break;
    case 'l': {
        int32_t n = optionnumber(rest, &given);
        if (n < 1) {
            logprintf("Level %s refused.\n", rest);
            break;
        }
        s.startmode = 1;
        // Numbers past the last level wrap around instead of being refused: MAXLEVELS + 1 gives
        // the first level again.
        s.level = s.startlevel = (n - 1) % MAXLEVELS;
        break;
    }
    case 'm':
        // A word starting with "ma" that isn't exactly "map", such as "-maps", lands here and must
        // not switch the monsters off.
        if (third == 'a') break;
        logprintf("Monsters off.\n");
        s.nextmonstersoff = 1;
        // The skill is overwritten too, so order counts: "/s3 /m" ends with skill 0, "/m /s3" with
        // skill 3 and still no monsters.
        s.skill = s.startskill = 0;
        break;
    case 'n':
        if (third == 's') {
            logprintf("Sound off.\n");
            soundoffrequested = 1;
        } else if (third == 'm') {
            logprintf("Music off.\n");
            musicoffrequested = 1;
        } else {
            // Any other word with "n" ends the program with the help text. "-net", "-name" and
            // "-noanim" don't get this far because longoption takes them first.
            showcommandlinehelp();
            std::exit(-1);
        }
        break;
    case 'q':
        fakemultiplayer(rest);
        break;
    case 'r':
        if (third == 'c') {
            logprintf("Continuous demo record mode on.\n");
            s.recordmode = 3;
        } else {
            logprintf("Individual level demo record mode on.\n");
            s.recordmode = 1;
        }
        break;
    case 's': {
        int32_t n = optionnumber(rest, &given);
        if (n < 0) {
            logprintf("Skill %s refused.\n", rest);
            break;
        }
        // Wraps at 5, so 7 gives skill 2. Skill 4 brings respawning monsters with it, in the
        // current and in the next game.
        s.skill = s.startskill = n % 5;
        if (s.skill == 4) s.respawnmonsters = s.nextrespawnmonsters = 1;
        break;
    }
    case 't':
        if (rest[0] == '1') {
            s.nextrespawnmonsters = 1;
        } else if (rest[0] == '2') {
            s.nextrespawnitems = 1;
        } else if (rest[0] == '3') {
            s.nextrespawninventory = 1;
        } else {
            s.nextrespawnmonsters = s.nextrespawnitems = s.nextrespawninventory = 1;
        }
        logprintf("Respawn on.\n");
        break;
    case 'u':
        weaponorderoption(rest);
        break;
    case 'v': {
        int32_t n = optionnumber(rest, &given);
        // Unlike the level, an episode out of range is refused and leaves both the episode and
        // startmode as they were.
        if (n < 1 || n > MAXEPISODES) {
            logprintf("Episode %s refused.\n", rest);
            break;
        }
        s.startmode = 1;
        s.episode = s.startepisode = n - 1;
        break;
    }
    case 'w':
        s.showcoordinates = 1;
        break;
    case 'x':
        copycut(mainscriptname, sizeof mainscriptname, rest);
        logprintf("Using con file: '%s'\n", mainscriptname);
        break;
    default:
        // Slots 0 to 9 become 2 to 11, since 0 means no start request and 1 is what /l and /v set.
        if (letter >= '0' && letter <= '9') s.startmode = uint8_t(letter - '0' + 2);
        break;
    }
}

// A long option; returns the number of following arguments it took (0 or 1),
// or -1 when the text is no long option.
int32_t longoption(const char* name, const char* next, int32_t argc, int32_t index) {
    if (!strcasecmp(name, "net")) {
        netargumentindex = index;
        // The number of arguments behind "-net": with argc 5 and index 2 it is 2. One more pointer
        // is allocated for the closing null, which is written at once so that an empty list is
        // valid too.
        netargumentcount = argc - index - 1;
        netarguments = static_cast<char**>(SafeMalloc(sizeof(char*) * size_t(netargumentcount + 1)));
        netarguments[0] = nullptr;
        return 0;
    }
    if (!strcasecmp(name, "setup")) {
        setuprequested = 1;
        return 0;
    }
    if (!strcasecmp(name, "noanim")) {
        logprintf("no animation\n");
        noanimations = 1;
        return 0;
    }
    if (!strcasecmp(name, "delete-saves")) {
        logprintf("delete all saves from cloud and locally\n");
        deletesavesrequested = 1;
        return 0;
    }
    bool takesvalue = !strcasecmp(name, "name") || !strcasecmp(name, "map") || !strcasecmp(name, "addon");
    if (!takesvalue) return -1;
    // Counts as handled. With -1 the word would go on to letteroption, where a last "-name" would
    // show the help and end the program.
    if (!next) return 0;  // stands last: ignored
    if (!strcasecmp(name, "name")) {
        copycut(commandlinename, sizeof commandlinename, next);
    } else if (!strcasecmp(name, "map")) {
        copycut(commandlinemap, sizeof commandlinemap, next);
    } else {
        int32_t n = decimaltoint(next);
        debuglogline("addon id is: %d", int(n));
        // A refused number still uses up its argument. 0 is accepted and changes nothing, since
        // chooseaddonscript returns at once for it.
        if (n < 0 || n >= MAXADDONS) logprintf("Add-on %s refused.\n", next);
        else chooseaddonscript(n);
    }
    return 1;
}

}  // namespace

// Copies the name, so the caller may reuse its buffer, as the /g option does with a local one.
// Walking to the end of the list keeps the order of the arguments.
void appendname(namelist_t** list, const char* name) {
    auto* node = static_cast<namelist_t*>(SafeMalloc(sizeof(namelist_t)));
    size_t length = std::strlen(name);
    node->name = static_cast<char*>(SafeMalloc(length + 1));
    std::memcpy(node->name, name, length + 1);
    node->next = nullptr;
    while (*list) list = &(*list)->next;
    *list = node;
}

// The head is moved on before its node is freed, so the list is null at the end and a second call
// does nothing.
void freenamelist(namelist_t** list) {
    while (namelist_t* node = *list) {
        *list = node->next;
        std::free(node->name);
        std::free(node);
    }
}

void freenetarguments() {
    // Frees the array alone, since the strings belong to argv; a null pointer is fine for free.
    std::free(netarguments);
    netarguments = nullptr;
    netargumentcount = 0;
}

// Takes effect at once, while the arguments are still being read, so the add-on's group file is
// queued at the place where "-addon" stands among the /g options.
void chooseaddonscript(int32_t number) {
    if (number <= 0 || number >= MAXADDONS) return;
    addonid = number;
    addsearchpath(addontable[number].folder);
    appendname(&commandlinegroups, addontable[number].groupfile);
    // Replaces a script named earlier with /x; an /x that comes after the add-on wins instead.
    if (number == 2) copycut(mainscriptname, sizeof mainscriptname, "vindpack.con");
}

void showcommandlinehelp() { errormessagetext(windowtitle, commandlinehelp); }

void parsecommandline(int32_t argc, char** argv) {
    setcommandlinedefaults();
    int32_t stored = 0;
    for (int32_t i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (netarguments) {
            // The network mode is picked out of the arguments here, but the argument is stored all
            // the same.
            if ((arg[0] == '/' || arg[0] == '-') && (arg[1] == 'n' || arg[1] == 'N')) {
                if (arg[2] == '0') {
                    networkmode = 0;
                    logprintf("Network mode: master/slave\n");
                } else if (arg[2] == '1') {
                    networkmode = 1;
                    logprintf("Network mode: peer-to-peer\n");
                }
            }
            // Can't run past the array: it was sized for all arguments behind "-net", and each is
            // stored once with the null moved up behind it.
            netarguments[stored++] = argv[i];
            netarguments[stored] = nullptr;
            continue;
        }
        if (arg[0] != '/' && arg[0] != '-') continue;
        int32_t took = longoption(arg + 1, i + 1 < argc ? argv[i + 1] : nullptr, argc, i);
        // Skips the value that "-name", "-map" or "-addon" used, so it isn't read as an option
        // itself.
        if (took > 0) i += took;
        if (took >= 0) continue;
        // A lone "/" or "-" is ignored.
        if (arg[1]) letteroption(arg);
    }
}

// Builds the file name of a user map. On any failure it returns -1, and out is an empty string as
// long as it has room for one; names marked as coming from outside must also pass pathissafe.
int32_t makeusermapname(char* out, size_t size, const char* name, int32_t fromoutside) {
    if (size == 0) return -1;
    out[0] = 0;
    if (!name || !name[0] || (fromoutside && !pathissafe(name))) return -1;
    const char* slash = std::strrchr(name, '/');
    if (!slash) slash = std::strrchr(name, '\\');
    const char* dot = std::strrchr(name, '.');
    // A dot counts only behind the last separator: "arena.map" stays as it is, while
    // "maps.v2/arena" gets ".map" added.
    bool hasextension = dot && (!slash || dot > slash);
    int n = std::snprintf(out, size, "%s%s", name, hasextension ? "" : ".map");
    // snprintf returns the length it needed, so a result of size or more means the name was cut. A
    // cut name could point to another file, so it is emptied.
    if (n < 0 || size_t(n) >= size) {
        out[0] = 0;
        return -1;
    }
    return 0;
}

// Puts the lists, names and request flags back to their starting values. gamesettings isn't
// touched; its fields get their defaults at the next parsecommandline.
void resetcommandline() {
    addonid = 0;
    freenamelist(&commandlinepaths);
    freenamelist(&commandlinegroups);
    freenetarguments();
    netargumentindex = 0;
    commandlinename[0] = commandlinemap[0] = commandlinedemo[0] = 0;
    copycut(deffilename, sizeof deffilename, "kovo3d.def");
    copycut(mainscriptname, sizeof mainscriptname, "game.con");
    deffilegiven = setuprequested = soundoffrequested = musicoffrequested = 0;
    noanimations = deletesavesrequested = weaponordergiven = 0;
}
