// PLACEHOLDER until level set-up is built: the name of the user map being
// played, which the music start reads. Empty for episode levels.
#pragma once
#include "game/commandline.h"

extern char usermapname[MAXPATHNAME];
