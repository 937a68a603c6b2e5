// PLACEHOLDER until level set-up is built.
#include "game/pending_gamesound.h"

char usermapname[MAXPATHNAME];
