// PLACEHOLDER until the world simulation is built; see pending_gamemain.h.
#include "world/pending_gamemain.h"

#include <cstring>

void updateplayerfollowers() {}
void wakedormantactors() {}
void updateprojectiles() {}
void updateteleporters() {}
void updateplayersprites() {}
void updatefallingsprites() {}
void updateeffectsprites() {}
void updateactors() {}
void updatesectoreffectors() {}
void updatestaticobjects() {}
void stepsectoranimations() {}
void updateambientsounds() {}
void updateanimatedwalls() {}
void updatecyclingsectors() {}

void handleplayeractionkeys(int32_t) {}
void updateplayer(int32_t) {}
void checkplayerinteractions(int32_t) {}

void gatherlocalinput(int32_t) { std::memset(&localinput, 0, sizeof localinput); }
void makecomputerplayerinput(int32_t, playerticinput* input) { std::memset(input, 0, sizeof *input); }

int32_t spawnobject(int32_t parent, int32_t tile) { return parent < 0 ? tile : -1; }
bool isenemysprite(int32_t) { return false; }
void alignlinkedsectorheights() {}
void gibplayer(gameplayer*) {}

int32_t* interpolationtargets[MAXINTERPOLATIONS];
int32_t interpolationprevious[MAXINTERPOLATIONS];
int32_t interpolationcount;

void addinterpolation(int32_t* value) {
    if (interpolationcount >= MAXINTERPOLATIONS) return;
    for (int32_t i = 0; i < interpolationcount; i++)
        if (interpolationtargets[i] == value) return;
    interpolationtargets[interpolationcount] = value;
    interpolationprevious[interpolationcount++] = *value;
}

void snapshotinterpolations() {
    for (int32_t i = 0; i < interpolationcount; i++) interpolationprevious[i] = *interpolationtargets[i];
}

void clearinterpolations() { interpolationcount = 0; }

cyclingsector cyclingsectors[MAXCYCLINGSECTORS];
int16_t cyclingsectorcount;

void runpalettefade(int32_t, int32_t, int32_t, int32_t) {}
