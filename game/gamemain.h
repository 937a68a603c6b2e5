// PLACEHOLDER until the game main is built: the entry the platform calls.
#pragma once

// Runs the game; the result becomes the process exit code.
int gamemain(int argc, char** argv);
