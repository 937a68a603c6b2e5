// This machine's controls into one tic's input record.
#pragma once
#include <cstdint>

// Polls the controls once and writes localinput for the local player.
void gatherlocalinput(int32_t player);
// Puts the input gatherer's remainders, clocks and latches back to their
// state at program start (level start and tests).
void resetlocalinput();

struct controlinput_t;
// The poll the gatherer calls once per tic; CONTROL_PollInput unless
// replaced (tests drive the gatherer through a fake). Null restores it.
void setcontrolpoller(void (*poll)(controlinput_t* input));
