// The frame of a time in a phrase track: a sampled track's frame time gives
// that frame back, at every rate, after an offset and hours in; a time
// between frames gives the frame before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "frame_at_time.h"
#include "kelodata/keloFrameTime.h"

namespace {

// A sampled track of frames without values (no storage), released at the end.
struct Sampled {
  KeLoTrackSt *t;
  explicit Sampled(int frames) : t(keloTrack_createEmpty(frames, 1, 0, 0, 0, 0))
  {
    keloTrack_retain(t);
    keloTrack_append(t, frames);
    keloTrack_changedSilently(t);
  }
  ~Sampled() { keloTrack_release(t); }
};

TEST(HxFrameAtTime, ASampledFramesTimeIsThatFrame)
{
  const int frames = 3 * 3600 * 48000; // three hours at 48 kHz
  Sampled s(frames);
  ASSERT_EQ(s.t->size, frames);
  for (double rate : {44100.0, 48000.0, 22050.0, 96000.0, 11025.0}) {
    for (double offset : {0.0, 100.25, -250.0}) {
      SCOPED_TRACE(std::to_string(rate) + " Hz from " + std::to_string(offset) + " ms");
      keloTrack_setSampleRate(s.t, rate);
      keloTrack_setSampleOffset(s.t, offset);
      // The first 2^20 frames, and 2^16 about one hour and about the end.
      std::vector<int64_t> at;
      for (int64_t n = 0; n < (1 << 20); ++n)
        at.push_back(n);
      for (int64_t from : {(int64_t)(3600 * rate), (int64_t)frames - (1 << 16)})
        for (int64_t n = from; n < from + (1 << 16) && n < frames; ++n)
          at.push_back(n);
      long long wrong = 0, wrongBefore = 0;
      for (int64_t n : at) {
        const int i = (int)n;
        // The track's own frame time, and a marker's time of that sample.
        wrong += hx::hx_frameAtTime(s.t, keloTrack_getTime(s.t, i)) != i;
        wrong += hx::hx_frameAtTime(s.t, offset + keloFrameTime_ms((double)n, rate)) != i;
        wrongBefore += hx::hx_frameAtTime(s.t, offset + keloFrameTime_ms(n + 0.999, rate)) != i;
      }
      EXPECT_EQ(wrong, 0);
      EXPECT_EQ(wrongBefore, 0);
    }
  }
}

// Between frames the frame before; before the first -1; from the last on the
// last; a time-tagged track by its tags.
TEST(HxFrameAtTime, ATimeBetweenFramesKeepsTheFrameBefore)
{
  Sampled s(100000);
  keloTrack_setSampleRate(s.t, 44100);
  struct Case {
    double ms;
    int frame;
  } cases[] = {
      {0.03, 1}, {250, 11025}, {1000, 44100}, {2050, 90405}, {-0.001, -1}, {1e9, 99999}, {NAN, -1},
  };
  for (const Case &k : cases)
    EXPECT_EQ(hx::hx_frameAtTime(s.t, k.ms), k.frame) << k.ms << " ms";

  KeLoTrackSt *m = keloTrack_createEmpty(10, 1, 1, 0, 1, 0);
  keloTrack_retain(m);
  ASSERT_EQ(keloTrack_append(m, 3), 3);
  const double tags[] = {10, 20, 20.5};
  for (int i = 0; i < 3; ++i)
    m->timeTags[i] = tags[i];
  keloTrack_changedSilently(m);
  const Case tagged[] = {{9.99, -1}, {10, 0}, {19.99, 0}, {20, 1}, {20.49, 1}, {20.5, 2}, {99, 2}};
  for (const Case &k : tagged)
    EXPECT_EQ(hx::hx_frameAtTime(m, k.ms), k.frame) << k.ms << " ms, tagged";
  keloTrack_release(m);
  EXPECT_EQ(hx::hx_frameAtTime(nullptr, 0), -1);
}

// A phrase frame's stamp (its index times the period, in single precision)
// is that frame at every period; below the next frame's stamp and its exact
// time the frame before; a time before 0 truncated toward zero.
TEST(HxFrameAtTime, AFramesStampIsThatFrame)
{
  for (float period : {20.0f, 16.666666f, 11.61f, 23.2199f, 5.8f, 1.0f, 33.333333f}) {
    SCOPED_TRACE(period);
    long long wrong = 0, wrongBetween = 0;
    for (int f = 0; f < (1 << 20); ++f) {
      const double stamp = static_cast<float>(f) * period;
      const double next = static_cast<float>(f + 1) * period;
      wrong += hx::hx_frameOfTime(stamp, period) != f;
      wrongBetween += hx::hx_frameOfTime(0.5 * (stamp + next), period) != f;
      // Below the next stamp and the next frame's exact time.
      const double below = std::min(next, (f + 1) * static_cast<double>(period));
      wrongBetween += hx::hx_frameOfTime(std::nextafter(below, 0.0), period) != f;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(wrongBetween, 0);
    EXPECT_EQ(hx::hx_frameOfTime(-0.5 * period, period), 0);
    EXPECT_EQ(hx::hx_frameOfTime(-2.5 * period, period), -2);
  }
  EXPECT_EQ(hx::hx_frameOfTime(300, 20), 15);
  EXPECT_EQ(hx::hx_frameOfTime(1e300, 20), INT_MAX);
  EXPECT_EQ(hx::hx_frameOfTime(NAN, 20), 0);
}

} // namespace
