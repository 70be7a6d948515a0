/*
 * Tests Stopwatch and Countdown on a millisecond counter that moves only when a test moves it. The
 * fixture sets the counter to 1000 and installs it as the tick source before each test body
 * creates its clocks, then takes it out again. The tests switch clocks between running and
 * stopped, step the counter and compare exact readings.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "host/clocks.h"

namespace {

std::uint32_t fakeNow = 0;
std::uint32_t fakeTick() { return fakeNow; }

// Time steps by hand, so the cases are exact and take no real time.
class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakeNow = 1000;
    setTickSource(fakeTick);
  }
  void TearDown() override { setTickSource(nullptr); }
  static void advance(std::uint32_t ms) { fakeNow += ms; }
};

TEST_F(ClockTest, PausedTimeDoesNotCount) {
  Stopwatch watch;
  watch.start();
  advance(300);
  EXPECT_EQ(watch.stop(), 300u);
  advance(1000);
  EXPECT_EQ(watch.elapsed(), 300u);
  watch.resume();
  advance(200);
  EXPECT_EQ(watch.elapsed(), 500u);
}

TEST_F(ClockTest, StartClearsAndResetStops) {
  Stopwatch watch;
  watch.start();
  advance(50);
  watch.start();
  advance(20);
  EXPECT_EQ(watch.elapsed(), 20u);
  watch.reset();
  advance(100);
  EXPECT_EQ(watch.elapsed(), 0u);
  EXPECT_FALSE(watch.isRunning());
}

TEST_F(ClockTest, SetElapsedClampsNegativeAndRestartsARunningWatch) {
  Stopwatch watch;
  watch.setElapsed(-5);
  EXPECT_EQ(watch.elapsed(), 0u);
  watch.start();
  advance(400);
  // The new value replaces the 400 ms already run and counting goes on from this moment, so 30 ms
  // later the watch reads 1030, not 1430.
  watch.setElapsed(1000);
  advance(30);
  EXPECT_EQ(watch.elapsed(), 1030u);
}

TEST_F(ClockTest, IntervalAcrossTheTickWrapKeepsItsLength) {
  fakeNow = 0xFFFFFFFFu - 9;  // 10 ms before the wrap
  Stopwatch watch;
  watch.start();
  advance(20);  // 10 ms after it
  EXPECT_EQ(fakeNow, 10u);
  // Modulo 2^32, going from 0xFFFFFFF6 to 10 is 20 ms, so elapsed time must come from an unsigned
  // difference.
  EXPECT_EQ(watch.elapsed(), 20u);
  Countdown countdown;
  fakeNow = 0xFFFFFFFFu - 99;
  countdown.start();
  countdown.arm(500);
  advance(300);
  EXPECT_EQ(countdown.remaining(), 200u);
}

TEST_F(ClockTest, ArmedStoppedCountdownKeepsItsLimitUntilResumed) {
  Countdown countdown;
  countdown.arm(2000);
  advance(700);
  EXPECT_EQ(countdown.remaining(), 2000u);
  countdown.resume();
  advance(700);
  EXPECT_EQ(countdown.remaining(), 1300u);
  // start() drops the 700 ms used so far but keeps the 2000 ms limit.
  countdown.start();
  advance(2500);
  EXPECT_EQ(countdown.remaining(), 0u);  // never below zero
  EXPECT_EQ(countdown.elapsed(), 2500u);
}

TEST_F(ClockTest, ArmRestartsARunningCountdownAndClampsNegativeLimits) {
  Countdown countdown;
  countdown.start();
  advance(800);
  countdown.arm(1000);
  EXPECT_TRUE(countdown.isRunning());
  advance(100);
  EXPECT_EQ(countdown.remaining(), 900u);
  countdown.arm(-3);
  EXPECT_EQ(countdown.limit(), 0u);
  EXPECT_EQ(countdown.remaining(), 0u);
  countdown.arm(400);
  countdown.reset();
  EXPECT_EQ(countdown.limit(), 0u);
}

}  // namespace
