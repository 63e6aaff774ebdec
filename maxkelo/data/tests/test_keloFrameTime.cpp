// A frame's time in ms goes back to that frame, at every rate and to hours;
// a time between frames gives the frame before it.
//
// Why the frame comes back, in closed form: frame N's time, N x 1000 / rate
// (N x 1000 exact below 2^53), is the exact time times (1 + d1); the position
// of that time, (t x 0.001) x rate, multiplies in (1 + d0) (0.001 held in a
// double), (1 + d2) and (1 + d3) (the two products), each |d| <= 2^-53. So
// the position is within N x 2^-51 (1 + 2^-50) of N, below the slack of
// N x 2^-44 that the floor adds; and the floor stays below N + 1 while
// N x (2^-44 + 2^-50) < 1, past any frame count (below 2^31). The same holds
// for the track's own frame times (offset + N x period), whose errors are a
// few units of the last place of the offset and of N x period, within the
// slack taken of |time| + |offset|. The loops below check what this says.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kelodata/keloFrameTime.h"
#include "kelodata/keloTrack.h"

namespace {

const double kRates[] = {11025, 22050, 44100, 48000, 96000, 8000, 88200, 192000};

// The frames checked at a rate: every one of the first 2^21 (48 s at
// 44.1 kHz) and of 2^18 around 1, 10 and 24 hours, and 2^18 spread over all
// (2^31 frames and more) by a fixed sequence.
std::vector<int64_t> framesToCheck(double rate)
{
  std::vector<int64_t> v;
  for (int64_t n = 0; n < (1 << 21); ++n)
    v.push_back(n);
  for (double hours : {1.0, 10.0, 24.0}) {
    const int64_t at = (int64_t)(hours * 3600 * rate);
    for (int64_t n = at - (1 << 17); n < at + (1 << 17); ++n)
      v.push_back(n);
  }
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < (1 << 18); ++i) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    v.push_back((int64_t)(x >> 31)); // below 2^33
  }
  return v;
}

TEST(FrameTime, EveryFramesTimeGoesBackToTheFrame)
{
  for (double rate : kRates) {
    SCOPED_TRACE(rate);
    const double period = 1000.0 / rate;
    long long wrong = 0, wrongTrack = 0, wrongCeil = 0;
    for (int64_t n : framesToCheck(rate)) {
      const double f = (double)n;
      // The markers' conversion, and the track's frame time after an offset.
      wrong += keloFrameTime_floor(keloFrameTime_ms(f, rate), 0, rate) != f;
      wrongCeil += keloFrameTime_ceil(keloFrameTime_ms(f, rate), 0, rate) != f;
      for (double offset : {0.0, 1234.5678, -250.0})
        wrongTrack += keloFrameTime_floor(offset + f * period, offset, rate) != f;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(wrongCeil, 0);
    EXPECT_EQ(wrongTrack, 0);
  }
}

// Between two frames, a time gives the frame before it (floor) or after it
// (ceiling), down to a thousandth of a frame from either up to 2^31 frames.
TEST(FrameTime, ATimeBetweenFramesKeepsTheFrameBefore)
{
  struct Case {
    double rate, ms, floor;
  } cases[] = {
      {44100, 1000, 44100}, {44100, 250, 11025},       {44100, 0.03, 1},
      {44100, 2050, 90405}, {48000, 18.125, 870},      {48000, 9.0625, 435},
      {48000, 0.01, 0},     {96000, 1000.0001, 96000}, {11025, -0.05, -1},
  };
  for (const Case &k : cases) {
    EXPECT_EQ(keloFrameTime_floor(k.ms, 0, k.rate), k.floor) << k.rate << " Hz, " << k.ms << " ms";
    const double ceil = keloFrameTime_ceil(k.ms, 0, k.rate);
    EXPECT_EQ(ceil, k.ms * k.rate / 1000 == k.floor ? k.floor : k.floor + 1) << k.ms;
  }
  for (double rate : kRates)
    for (double n : {1.0, 1e6, 1e8, 2147483646.0}) {
      EXPECT_EQ(keloFrameTime_floor(keloFrameTime_ms(n + 0.999, rate), 0, rate), n) << rate;
      EXPECT_EQ(keloFrameTime_ceil(keloFrameTime_ms(n + 0.001, rate), 0, rate), n + 1) << rate;
    }
  EXPECT_TRUE(std::isnan(keloFrameTime_floor(NAN, 0, 44100)));
  EXPECT_EQ(keloFrameTime_floor(-INFINITY, 0, 44100), -INFINITY);
  EXPECT_EQ(keloFrameTime_ceil(INFINITY, 0, 44100), INFINITY);
}

// The track's search finds each frame at its own time, and the frame before
// a time a thousandth of a frame short of the next one.
TEST(FrameTime, ATracksFrameAtItsTimeIsThatFrame)
{
  const int frames = INT_MAX / 2; // no values: frames without storage
  KeLoTrackSt *t = keloTrack_createEmpty(frames, 1, 0, 0, 0, 0);
  ASSERT_NE(t, nullptr);
  keloTrack_retain(t);
  ASSERT_EQ(keloTrack_append(t, frames), frames);
  keloTrack_changedSilently(t);
  ASSERT_EQ(t->size, frames);
  for (double rate : {44100.0, 48000.0, 22050.0}) {
    for (double offset : {0.0, 100.25}) {
      SCOPED_TRACE(std::to_string(rate) + " Hz from " + std::to_string(offset) + " ms");
      keloTrack_setSampleRate(t, rate);
      keloTrack_setSampleOffset(t, offset);
      long long wrong = 0, wrongBefore = 0;
      for (int64_t n : framesToCheck(rate)) {
        if (n >= frames)
          continue;
        const int i = (int)n;
        wrong += keloTrack_getCurrentIndex(t, -1, keloTrack_getTime(t, i)) != i;
        wrong += keloTrack_getCurrentIndex(t, -1, offset + keloFrameTime_ms(n, rate)) != i;
        wrongBefore +=
            i + 1 < frames &&
            keloTrack_getCurrentIndex(t, -1, offset + keloFrameTime_ms(n + 0.999, rate)) != i;
      }
      EXPECT_EQ(wrong, 0);
      EXPECT_EQ(wrongBefore, 0);
      EXPECT_EQ(keloTrack_getCurrentIndex(t, -1, offset - 0.001), -1);
    }
  }
  keloTrack_release(t);
}

} // namespace
