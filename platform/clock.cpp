// The time base, the 120-tick game clock, the frame-rate sample and the frame limiter.
#include "platform/clock.h"

#include <cstdio>

#include "platform/osd.h"
#include "platform/oslayer.h"

int32_t gameclock = 0;
int32_t measuredfps = 0;

namespace {

constexpr clocksource_t kSystemClock = {oscounter, oscounterfrequency, ossleep};
const clocksource_t* source = &kSystemClock;

int64_t perfcounterbase = 0;
double unitspermillisecond = 0.0;  // counter frequency / 1000; 0 while there is no base

uint32_t timerrunning = 0;  // milliseconds per second while running, 0 when stopped
uint32_t timerrate = 0;     // ticks per second
uint32_t timerlastsample = 0;
void (*timercallback)() = nullptr;

double lastframetime = 0.0;

int32_t fpsframes = 0;
uint32_t fpslastsample = 0;
bool fpshavesample = false;

}  // namespace

const clocksource_t* setclocksource(const clocksource_t* newsource) {
    const clocksource_t* old = source;
    source = newsource ? newsource : &kSystemClock;
    return old == &kSystemClock ? nullptr : old;
}

void resetclock() {
    timerrunning = 0;
    timerrate = 0;
    timerlastsample = 0;
    timercallback = nullptr;
    perfcounterbase = 0;
    unitspermillisecond = 0.0;
    lastframetime = 0.0;
    fpsframes = 0;
    fpslastsample = 0;
    fpshavesample = false;
    measuredfps = 0;
    gameclock = 0;
}

void initperfcounter() {
    uint64_t frequency = source->frequency();
    if (frequency == 0) std::printf("QueryPerformanceFrequency failed!\n");
    unitspermillisecond = double(frequency) / 1000.0;
    perfcounterbase = int64_t(source->counter());
}

// Linux timers are already fine-grained: only the time base is started.
void begintimerperiod() { initperfcounter(); }

void endtimerperiod() {}

double elapsedms() {
    if (unitspermillisecond <= 0.0) return 0.0;
    return double(int64_t(source->counter()) - perfcounterbase) / unitspermillisecond;
}

// Through 64 bits, so that a count past 2^32 wraps instead of overflowing
// the conversion.
uint32_t currentmilliseconds() {
    double ms = elapsedms();
    return ms > 0.0 ? uint32_t(uint64_t(ms)) : 0;
}

uint32_t currentmicroseconds() {
    double us = elapsedms() * 1000.0;
    return us > 0.0 ? uint32_t(uint64_t(us)) : 0;
}

int starttimer() {
    if (timerrunning != 0) return 0;
    begintimerperiod();
    logprintf("Initialising timer\n");
    timerrunning = 1000;
    timerrate = 120;
    timercallback = nullptr;
    timerlastsample = (currentmilliseconds() * timerrate / 1000) % 14400;
    return 0;
}

void stoptimer() {
    if (timerrunning == 0) return;
    endtimerperiod();
    timerrunning = 0;
}

int timerisrunning() { return timerrunning != 0; }

void advanceclock() {
    if (timerrunning == 0) return;
    uint32_t period = timerrate * timerrunning;  // 120000 ms: 14400 ticks
    uint32_t m = currentmilliseconds() % period;
    uint32_t t = timerrate * m / 1000;
    // The tick position is taken from the total milliseconds, so no
    // fraction of a tick is lost between samples; a position below the
    // last one means the count passed a period boundary.
    if (timerlastsample > t) m += period;
    uint32_t now = timerrate * m / 1000;
    int32_t n = int32_t(now - timerlastsample);
    if (n <= 0) return;
    gameclock += n;
    timerlastsample = now % (timerrate * timerrate);
    for (int32_t i = 0; i < n && timercallback; i++) timercallback();
}

void (*settimercallback(void (*callback)()))() {
    void (*old)() = timercallback;
    timercallback = callback;
    return old;
}

uint32_t gettimerrate() { return timerrate; }

void samplefps() {
    if (++fpsframes < 50) return;
    fpsframes = 0;
    uint32_t now = currentmilliseconds();
    // Fifty frames within one millisecond give no rate to divide by.
    if (fpshavesample && now != fpslastsample) measuredfps = int32_t(50000.0 / double(now - fpslastsample));
    fpslastsample = now;
    fpshavesample = true;
}

void limitframerate(int32_t rate) {
    double now = elapsedms();
    if (lastframetime == 0.0) {
        lastframetime = now;
        return;
    }
    if (rate <= 0) return;  // no period to wait for
    double period = 1000.0 / double(rate);
    for (;;) {
        double remaining = period - (now - lastframetime);
        if (remaining < 0.00001) break;
        if (remaining > 2.0) {
            source->sleep(1);
        } else {
            // The last two milliseconds are yielded away rather than slept,
            // so the frame ends close to the period.
            for (int i = 0; i < 10; i++) source->sleep(0);
        }
        now = elapsedms();
    }
    lastframetime = now;
}

void pausebriefly() { source->sleep(50); }
