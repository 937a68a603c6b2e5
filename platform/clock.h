// The time base, the 120-tick game clock, the frame-rate sample and the frame limiter.
#pragma once
#include <cstdint>

// The game clock in ticks of 1/120 second. Only advanceclock moves it
// forward; the engine and the game set it back as they need.
extern int32_t gameclock;
// Frames per second measured over the last 50 presented frames (0 until known).
extern int32_t measuredfps;

// Starts the clock once (nothing when it already runs); returns 0.
int starttimer();
// Stops a running clock and ends its timer period.
void stoptimer();
// 1 while the clock runs.
int timerisrunning();
// Samples the time base and adds the whole ticks that passed to gameclock.
void advanceclock();
// Installs the function called once per new tick (null for none); returns the previous one.
void (*settimercallback(void (*callback)()))();
// Clock ticks per second: 120 once the clock runs.
uint32_t gettimerrate();

// Starts the time base.
void initperfcounter();
// Asks for a fine timer period and starts the time base; ends that period.
void begintimerperiod();
void endtimerperiod();

// Milliseconds since the time base started, and the same truncated to
// unsigned milliseconds and microseconds. 0 before the base is started.
double elapsedms();
uint32_t currentmilliseconds();
uint32_t currentmicroseconds();

// Counts one presented frame for measuredfps.
void samplefps();
// Waits until 1000 / rate milliseconds have passed since the previous call.
void limitframerate(int32_t rate);
// Sleeps 50 milliseconds.
void pausebriefly();

// Where the clock takes its time from: a counter with its frequency, and a
// sleep. Tests install their own to run the clock without waiting.
struct clocksource_t {
    uint64_t (*counter)();
    uint64_t (*frequency)();
    void (*sleep)(uint32_t milliseconds);
};
// Installs a time source (null for the system's); returns the previous one.
const clocksource_t* setclocksource(const clocksource_t* source);
// Stops the clock and forgets the time base, the limiter and the sample.
void resetclock();
