// Time-index searches: the documented cases, random time tags against
// numpy.searchsorted, and a sampled track's frames found at their own times.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kelobinding/keloExt.h"
#include "testing/python.h"

namespace {

// Holds one reference to a track for the life of a test: both constructors retain and the
// destructor releases. It must not be copied, since the copy would release the same reference
// again, which is why the cases below point to the tracks.
struct Track {
  explicit Track(const std::vector<double> &tags)
      : t(keloTrack_createEmpty((int)tags.size(), 1, 1, 0, 1, 0))
  {
    keloTrack_retain(t);
    keloTrack_append(t, (int)tags.size());
    keloTrack_changed(t);
    // The tags are written after the append, which is what makes the frames exist.
    for (size_t i = 0; i < tags.size(); ++i)
      t->timeTags[i] = tags[i];
  }
  Track(int frames, double rate, double offset) : t(keloTrack_createEmpty(frames, 1, 1, 0, 0, 0))
  {
    keloTrack_retain(t);
    keloTrack_append(t, frames);
    keloTrack_changed(t);
    keloTrack_setSampleRate(t, rate);
    keloTrack_setSampleOffset(t, offset);
  }
  ~Track() { keloTrack_release(t); }
  KeLoTrkSt *t;
};

TEST(TrackSearch, DocumentedCases)
{
  Track tagged({0, 10, 10, 20});
  Track sampled(10, 1000.0, 0.0);
  Track empty(std::vector<double>{});
  enum Op { current, next, nearest, inter };
  // All cases run with the hint 7. It is outside the four tagged frames, so the guess is used
  // there, and the searches that return the hint for an empty track show it as 7.
  struct Case {
    const Track *track;
    Op op;
    double time;
    int index;
    double fraction; // inter only
  } cases[] = {
      {&tagged, current, 10, 2, 0},   {&tagged, current, 15, 2, 0},   {&tagged, current, 20, 3, 0},
      {&tagged, current, -1, -1, 0},  {&tagged, next, 10, 1, 0},      {&tagged, next, 15, 3, 0},
      {&tagged, next, 20, 4, 0},      {&tagged, next, 0, 0, 0},       {&tagged, nearest, 4, 0, 0},
      {&tagged, nearest, 5, 1, 0},    {&tagged, nearest, 16, 3, 0},   {&tagged, inter, 15, 2, 0.5},
      {&tagged, inter, 20, 3, 0},     {&sampled, current, 4.5, 4, 0}, {&sampled, next, 4.5, 5, 0},
      {&sampled, nearest, 4.5, 5, 0}, {&sampled, inter, 4.5, 4, 0.5}, {&sampled, current, 12, 9, 0},
      {&sampled, next, 12, 10, 0},    {&sampled, nearest, 12, 9, 0},  {&empty, current, 3, -1, 0},
      {&empty, next, 3, 0, 0},        {&empty, nearest, 3, 7, 0},     {&empty, inter, 3, 7, -3},
  };
  for (const Case &c : cases) {
    const KeLoTrkSt *t = c.track->t;
    // The start value -3 shows whether the search wrote a fraction: the empty track's case expects
    // it unchanged.
    double fraction = -3;
    int got = c.op == current   ? keloTrk_getCurrentIndex(t, 7, c.time)
              : c.op == next    ? keloTrk_getNextIndex(t, 7, c.time)
              : c.op == nearest ? keloTrk_getNearestIndex(t, 7, c.time)
                                : keloTrk_getInterIndex(t, 7, &fraction, c.time);
    EXPECT_EQ(got, c.index) << "op " << c.op << " time " << c.time << " size " << t->size;
    if (c.op == inter) {
      EXPECT_NEAR(fraction, c.fraction, 1e-12) << c.time;
    }
  }
  EXPECT_DOUBLE_EQ(keloTrk_getBegin(tagged.t), 0);
  EXPECT_DOUBLE_EQ(keloTrk_getEnd(tagged.t), 20);
  EXPECT_DOUBLE_EQ(keloTrk_getEnd(sampled.t), 10);
  EXPECT_DOUBLE_EQ(keloTrk_getEnd(empty.t), 0);
}

TEST(TrackSearch, RandomTagsAgreeWithSearchsorted)
{
  // A fixed seed makes the tags and times the same on each run.
  std::mt19937 rng(15);
  std::vector<double> tags;
  double now = 0;
  for (int i = 0; i < 200; ++i) {
    // Steps are multiples of 0.25 and the sum stays at or below 200 * 10 = 2000, so the tags
    // convert to float exactly and numpy sees the same values as the track.
    if (rng() % 5) // some tags repeat
      now += 0.25 * (1 + rng() % 40);
    tags.push_back(now);
  }
  std::vector<float> times, hints;
  std::uniform_real_distribution<float> u(-5.0f, (float)now + 5.0f);
  for (int i = 0; i < 300; ++i) {
    // Every fourth time is exactly a tag, which tests the equal and repeated cases that random
    // times would rarely hit.
    float time = (i % 4 == 0) ? (float)tags[rng() % (tags.size() - 1)] : u(rng);
    // At the last tag keloTrk_getNextIndex returns n, while searchsorted with side left returns an
    // index of that tag. Such times are moved 0.125 below it, less than the smallest step, so they
    // stay in the last gap.
    if (time >= tags.back())
      time = (float)tags.back() - 0.125f;
    times.push_back(time);
    // A third of the hints are -1 and a third 999, both out of range for 200 tags, and the rest
    // are valid but random. As 3 and 4 share no factor, each kind of hint meets each kind of time.
    int kind = i % 3;
    hints.push_back(kind == 0 ? -1.0f : kind == 1 ? (float)(rng() % tags.size()) : 999.0f);
  }
  std::vector<float> tagsF(tags.begin(), tags.end());
  // The script returns current, next and nearest indices one after another, m values each. The
  // clip to n - 2 keeps t[j + 1] in range, and the strict comparison sends ties to the later frame
  // as the C++ search does.
  std::vector<double> expected = tavotest::numpy(R"(
t, x = ins[0].astype(np.float64), ins[1].astype(np.float64)
n = len(t)
cur = np.searchsorted(t, x, side='right') - 1
nxt = np.searchsorted(t, x, side='left')
j = np.clip(cur, 0, n - 2)
near = np.where(x - t[j] < t[j + 1] - x, j, j + 1)
near = np.where(x <= t[0], 0, near)
out = np.concatenate([cur, nxt, near])
)",
                                                 {tagsF, times});
  ASSERT_EQ(expected.size(), 3 * times.size());
  Track track(tags);
  size_t m = times.size();
  for (size_t i = 0; i < m; ++i) {
    int hint = (int)hints[i];
    EXPECT_EQ(keloTrk_getCurrentIndex(track.t, hint, times[i]), (int)expected[i]) << times[i];
    EXPECT_EQ(keloTrk_getNextIndex(track.t, hint, times[i]), (int)expected[m + i]) << times[i];
    EXPECT_EQ(keloTrk_getNearestIndex(track.t, hint, times[i]), (int)expected[2 * m + i])
        << times[i];
  }
}

// A sampled track's frame n is found at its time, as the track counts it
// (offset + n x period) and as a sound file's cue at sample n reads
// (offset + n x 1000 / rate): where a time falls a rounding error below its
// frame, a plain floor gives the frame before. Between frames a time keeps
// the frame before (current) and after (next).
TEST(TrackSearch, ASampledTracksFrameAtItsTimeIsThatFrame)
{
  // Zero rows make a frame hold no values, so the track can have about a billion frames and reach
  // the index of an hour of audio.
  const int frames = INT_MAX / 2; // no values: frames without storage
  KeLoTrkSt *t = keloTrack_createEmpty(frames, 1, 0, 0, 0, 0);
  ASSERT_NE(t, nullptr);
  keloTrack_retain(t);
  ASSERT_EQ(keloTrack_append(t, frames), frames);
  keloTrack_changed(t);
  std::vector<int64_t> ns;
  for (int64_t n = 0; n < (1 << 20); ++n)
    ns.push_back(n);
  // 158760000 is 3600 * 44100. The 2^16 frames on either side test large times, where the rounding
  // error of a double is greater than near zero.
  for (int64_t n = 158760000 - (1 << 16); n < 158760000 + (1 << 16); ++n) // an hour at 44.1 kHz
    ns.push_back(n);
  for (double rate : {44100.0, 48000.0, 22050.0}) {
    for (double offset : {0.0, 100.25}) {
      SCOPED_TRACE(std::to_string(rate) + " Hz from " + std::to_string(offset) + " ms");
      keloTrack_setSampleRate(t, rate);
      keloTrack_setSampleOffset(t, offset);
      // Mismatches are counted and checked once per setting, because an expectation for each of
      // more than a million frames would be slow and flood the output.
      long long wrong = 0, wrongBetween = 0;
      for (int64_t n : ns) {
        const int i = (int)n;
        for (double time :
             {offset + (double)n * t->samplePeriod, offset + (double)n * 1000.0 / rate}) {
          double fraction = -1;
          wrong += keloTrk_getCurrentIndex(t, -1, time) != i;
          wrong += keloTrk_getNextIndex(t, -1, time) != i;
          // The negated comparison also counts a NaN fraction as wrong.
          wrong += keloTrk_getInterIndex(t, -1, &fraction, time) != i || !(fraction < 1e-6);
        }
        // A thousandth of a frame away from a frame has to count as between frames, so the
        // tolerance for rounding errors must stay smaller than that.
        const double before = offset + ((double)n + 0.999) * 1000.0 / rate;
        const double after = offset + ((double)n + 0.001) * 1000.0 / rate;
        wrongBetween += keloTrk_getCurrentIndex(t, -1, before) != i;
        wrongBetween += keloTrk_getNextIndex(t, -1, after) != i + 1;
      }
      EXPECT_EQ(wrong, 0);
      EXPECT_EQ(wrongBetween, 0);
      // 0.001 ms is about 0.02 to 0.05 of a frame at these rates, clearly before the first frame,
      // so there is no current frame and the next is 0.
      EXPECT_EQ(keloTrk_getCurrentIndex(t, -1, offset - 0.001), -1);
      EXPECT_EQ(keloTrk_getNextIndex(t, -1, offset - 0.001), 0);
    }
  }
  keloTrack_release(t);
}

} // namespace
