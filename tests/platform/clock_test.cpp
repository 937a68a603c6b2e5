#include "platform/clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A clock that moves only when the test says so (counter in microseconds);
// a sleep of n ms moves it n ms, a yield 10 microseconds.
uint64_t fakenow = 0;
std::vector<uint32_t> sleeps;
uint64_t fakecounter() { return fakenow; }
uint64_t fakefrequency() { return 1000000; }
void fakesleep(uint32_t ms) {
    sleeps.push_back(ms);
    fakenow += ms ? uint64_t(ms) * 1000 : 10;
}
constexpr clocksource_t kFake = {fakecounter, fakefrequency, fakesleep};

void setms(double ms) { fakenow = uint64_t(ms * 1000.0); }

class Clock : public ::testing::Test {
protected:
    void SetUp() override {
        resetclock();
        fakenow = 0;
        sleeps.clear();
        setclocksource(&kFake);
    }
    void TearDown() override {
        resetclock();
        setclocksource(nullptr);
    }
    // Starts the clock with its base at the given millisecond of the fake counter.
    void startat(double ms) {
        setms(ms);
        ASSERT_EQ(starttimer(), 0);
    }
};

TEST_F(Clock, StoppedClockDoesNotAdvance) {
    setms(5000);
    advanceclock();
    EXPECT_EQ(gameclock, 0);
    startat(0);
    EXPECT_EQ(gettimerrate(), 120u);
    stoptimer();
    setms(1000);
    advanceclock();
    EXPECT_EQ(gameclock, 0);
}

TEST_F(Clock, QuarterSecondGivesThirtyTicks) {
    startat(1000);
    setms(1000 + 250);
    advanceclock();
    EXPECT_EQ(gameclock, 30);
    setms(1000 + 500);
    advanceclock();
    EXPECT_EQ(gameclock, 60);
}

TEST_F(Clock, MillisecondStepsKeepTheFraction) {
    startat(0);
    for (int i = 1; i <= 1000; i++) {
        int32_t before = gameclock;
        setms(i);
        advanceclock();
        EXPECT_LE(gameclock - before, 1);
        EXPECT_GE(gameclock - before, 0);
    }
    EXPECT_EQ(gameclock, 120);
}

TEST_F(Clock, PeriodBoundaryGivesTwoOrThreeTicks) {
    // Every millisecond whose tick position is 14399, then 20 ms later.
    for (int ms = 119992; ms < 120000; ms++) {
        resetclock();
        startat(0);
        setms(ms);
        advanceclock();
        int32_t before = gameclock;
        setms(ms + 20);
        advanceclock();
        int32_t n = gameclock - before;
        EXPECT_TRUE(n == 2 || n == 3) << ms << ": " << n;
    }
}

TEST_F(Clock, WholeTwoMinutePeriodsAreNotCounted) {
    startat(0);
    setms(150000);  // 2.5 minutes: only the half minute beyond the period counts
    advanceclock();
    EXPECT_EQ(gameclock, 3600);
}

TEST_F(Clock, CallbackRunsOncePerTick) {
    static int calls;
    calls = 0;
    startat(0);
    EXPECT_EQ(settimercallback([] { calls++; }), nullptr);
    setms(100);
    advanceclock();
    EXPECT_EQ(calls, 12);
    EXPECT_EQ(gameclock, 12);
}

TEST_F(Clock, GameClockSetBackCountsOnFromThere) {
    startat(0);
    setms(1000);
    advanceclock();
    gameclock = 0;
    setms(1100);
    advanceclock();
    EXPECT_EQ(gameclock, 12);
}

TEST_F(Clock, TimeBaseForms) {
    EXPECT_EQ(elapsedms(), 0.0);  // no base yet
    startat(10);
    setms(10 + 1.5);
    EXPECT_DOUBLE_EQ(elapsedms(), 1.5);
    EXPECT_EQ(currentmilliseconds(), 1u);
    EXPECT_EQ(currentmicroseconds(), 1500u);
    // Past 2^32 microseconds (71 minutes) the integer form wraps.
    setms(10 + 4294967.296 + 2.0);
    EXPECT_EQ(currentmicroseconds(), 2000u);
}

TEST_F(Clock, LimiterWaitsOutTheRestOfThePeriod) {
    startat(0);
    setms(100);
    limitframerate(60);  // first call: reference only
    EXPECT_TRUE(sleeps.empty());

    setms(105);  // a frame of 5 ms
    limitframerate(60);
    double waited = elapsedms() - 105;
    EXPECT_NEAR(waited, 1000.0 / 60 - 5, 0.05);
    EXPECT_GE(elapsedms() - 100, 1000.0 / 60 - 0.00001);
    // Whole milliseconds are slept while more than 2 remain, then yields.
    ASSERT_FALSE(sleeps.empty());
    EXPECT_EQ(sleeps.front(), 1u);
    EXPECT_EQ(sleeps.back(), 0u);
    size_t ones = 0;
    for (uint32_t s : sleeps) ones += s == 1;
    EXPECT_EQ(ones, 10u);  // 11.67 ms left: sleeps while above 2 ms
}

TEST_F(Clock, LimiterAfterALongFrameReturnsAtOnce) {
    startat(0);
    setms(100);
    limitframerate(60);
    setms(120);  // 20 ms frame
    limitframerate(60);
    EXPECT_TRUE(sleeps.empty());
    // The new reference is the time the call ended.
    setms(125);
    limitframerate(60);
    EXPECT_NEAR(elapsedms(), 120 + 1000.0 / 60, 0.05);
}

TEST_F(Clock, FrameRateKnownAfterHundredFrames) {
    startat(0);
    for (int i = 0; i < 99; i++) {
        setms(i * 10);
        samplefps();
    }
    EXPECT_EQ(measuredfps, 0);
    setms(99 * 10);  // frames 50 to 100 took 500 ms
    samplefps();
    EXPECT_EQ(measuredfps, 100);
}

TEST_F(Clock, FrameRateWithoutTimePassingKeepsTheOldValue) {
    startat(0);
    for (int i = 0; i < 100; i++) samplefps();
    EXPECT_EQ(measuredfps, 0);
}

}  // namespace
