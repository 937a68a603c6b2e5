// The command line: its options, the add-on table and the help text. "/x"
// and add-on 2 choose the game script through mainscriptname.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t MAXADDONS = 4;
constexpr int32_t MAXEPISODES = 4;
constexpr int32_t MAXLEVELS = 11;
constexpr size_t MAXPATHNAME = 260;

// One add-on: null texts where the base game has none.
struct addon_t {
    const char* title;
    const char* groupfile;
    const char* folder;
    int32_t episode;  // the episode a new game of the add-on starts in
    const char* musicfolder;
};
extern const addon_t addontable[MAXADDONS];
// The active add-on, 0 none or 1..3.
extern int32_t addonid;

// A list of names in the order given; each node and name on the heap.
struct namelist_t {
    namelist_t* next;
    char* name;
};
// Extra search paths ("/j") and extra group files ("/g" and the add-on's).
extern namelist_t* commandlinepaths;
extern namelist_t* commandlinegroups;
// Appends a copy of the name; frees a whole list and empties it.
void appendname(namelist_t** list, const char* name);
void freenamelist(namelist_t** list);

// The arguments after "-net", in order (pointers into the argument vector),
// and their count; null and 0 without "-net". netargumentindex is the index
// of "-net" itself, 0 when absent.
extern char** netarguments;
extern int32_t netargumentcount;
extern int32_t netargumentindex;
// Frees the "-net" list.
void freenetarguments();

// What the options chose for the later start-up steps; empty when not given.
extern char commandlinename[32];          // "-name"
extern char commandlinemap[MAXPATHNAME];  // "-map", as the user gave it
extern char commandlinedemo[MAXPATHNAME]; // "/d", with ".dmo" when it had no "."
extern char deffilename[MAXPATHNAME];     // "/h", "kovo3d.def" by default
extern int32_t deffilegiven;
extern int32_t setuprequested;            // "-setup": nothing reads it
extern int32_t soundoffrequested;         // "/ns": nothing reads it
extern int32_t musicoffrequested;         // "/nm"
extern int32_t noanimations;              // "-noanim", or "/d"
extern int32_t deletesavesrequested;      // "-delete-saves"
extern int32_t weaponordergiven;          // "/u": the settings files keep their hands off

// Sets the defaults the command line owns, then reads every argument from
// index 1 on. Ends the process for "/?" (status 0) and a bad "/n" (-1).
void parsecommandline(int32_t argc, char** argv);
// Makes add-on 1..3 active: its folder becomes a search path, its group file
// an extra group file, and add-on 2 its own game script. 0 does nothing.
void chooseaddonscript(int32_t number);
// Shows the help text in a message box captioned with the window title.
void showcommandlinehelp();
// The help text.
extern const char commandlinehelp[];

// Copies a user map name into out (size bytes), adding ".map" when its last
// "." does not come after its last separator. A name that arrives from
// elsewhere (fromoutside: packets, demos, saves, lobbies) must stay inside
// the game's folders. 0, or -1 (out emptied) when refused or too long.
int32_t makeusermapname(char* out, size_t size, const char* name, int32_t fromoutside);
// Forgets every choice of the command line (tests).
void resetcommandline();
