// The wave, multiwave, sonogram and pixels tables on container tracks.
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "fixture.h"
#include "testing/python.h"

using namespace ikelotest;

namespace {

// The largest finite float written as a double; searches that find no value report it or its
// negative, so it marks "nothing found" in the expected results below.
constexpr double kFloatMax = 3.4028234663852886e38;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Equal, both NaN, or within a relative tolerance.
::testing::AssertionResult same(double expected, double actual, double tolerance = 1e-5)
{
  // The `==` is needed for infinities, because inf - inf is NaN and would fail the tolerance test.
  // The tolerance is absolute up to magnitude 1 and relative above it: with 1e-5, an expected 0.5
  // allows 1e-5 and an expected 1000 allows 0.01. NaN against a number fails every branch.
  if ((std::isnan(expected) && std::isnan(actual)) || expected == actual ||
      std::fabs(expected - actual) <= tolerance * std::max(1.0, std::fabs(expected)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected " << expected << ", got " << actual;
}

// The interface tables are looked up by name once per test. They work on the same tracks, so a
// test can write through one table and check the result through another or directly in mxData.
struct Sampled : ContainerTest {
  _drelGuiInterfaceWave *wave = table<_drelGuiInterfaceWave>("wave");
  _drelGuiInterfaceMultiwave *multi = table<_drelGuiInterfaceMultiwave>("multiwave");
  _drel_guiInterfaceSono *sono = table<_drel_guiInterfaceSono>("sonogram");
  _drel_guiInterfacePixels *pixels = table<_drel_guiInterfacePixels>("pixels");
};

// Listener counting the calls and keeping the last flags.
struct Changes {
  int calls = 0;
  int flags = 0;
};

// `client` is the Changes address handed to keloTrack_addListener. The flags are overwritten on
// each call rather than combined.
void onChange(void *client, KeLoTrackSt *, int, int, int flags)
{
  Changes *c = static_cast<Changes *>(client);
  ++c->calls;
  c->flags = flags;
}

} // namespace

TEST_F(Sampled, StatisticsAgainstNumpyOnAWrappedRing)
{
  // 1 x 3 frames, 150 kept of 190 written through 170 storage frames.
  KeLoTrackSt *t = makeTrack({150, 1, 3, 0, false, false, 20}, 0);
  std::mt19937 rng(7);
  std::normal_distribution<float> g(0.0f, 2.0f);
  std::vector<float> written(190 * 3);
  for (float &v : written)
    v = g(rng);
  // The ring keeps written frames 40 to 189, so these four land inside the kept range at logical
  // frames 60, 80, 130 and 140. NaN must be skipped by the wave statistics, while infinities take
  // part there and are skipped only by the sonogram.
  written[3 * 100 + 1] = kNaN;
  written[3 * 120 + 0] = kNaN;
  written[3 * 170 + 2] = kInf;
  written[3 * 180 + 1] = -kInf;
  keloTrack_ringAppend(t, nullptr, written.data(), 3, 190, 0);
  keloTrack_changedSilently(t);
  ASSERT_EQ(t->size, 150);
  int head, storage, ring;
  double offset;
  wave->get_ring(t, nullptr, &head, &storage, &ring, &offset);
  ASSERT_GT(head, 0) << "the ring wrapped";
  ASSERT_EQ(storage, 170);
  // All 170 storage frames are copied, not just the 150 committed ones, because the reference
  // reads them both in logical order, (head + i) % 170, and in plain storage order.
  std::vector<float> store(t->mxData, t->mxData + 170 * 3);

  // A count below 1 means up to the last frame. A negative start is clamped before the count is
  // applied, so {-5, 20} covers frames 0 to 19 and not 0 to 14; {140, 100} ends at frame 149.
  struct Range {
    int start, count;
  } ranges[] = {{0, 0}, {10, 50}, {-5, 20}, {140, 100}, {149, 1}, {60, 0}};
  // Layout read by the script: head, size, then one start and count pair per range. They travel as
  // floats, which hold integers this small exactly.
  std::vector<float> spec{(float)head, (float)t->size};
  for (const Range &r : ranges) {
    spec.push_back((float)r.start);
    spec.push_back((float)r.count);
  }
  // Per range and column: min, max, positive RMS, negative RMS of the
  // logical frames (NaN in no group); then per range the sonogram's finite
  // min, max, second min, second max over storage frames; then mean and
  // standard deviation of every storage value of the committed frames.
  std::vector<double> ref = tavotest::numpy(R"(
store = ins[0].reshape(-1, 3)
head, size = int(ins[1][0]), int(ins[1][1])
rs = ins[1][2:].reshape(-1, 2).astype(int)
logical = store[(np.arange(size) + head) % len(store)]
F = 3.4028234663852886e38
out = []
for start, count in rs:
    first = max(start, 0)
    end = min(first + count if count >= 1 else size, size)
    for c in range(3):
        v = logical[first:end, c] if end > first else np.zeros(0, np.float32)
        ok = v[~np.isnan(v)]
        p, n = v[v >= 0], v[v < 0]
        out += [ok.min() if len(ok) else F, ok.max() if len(ok) else -F,
                np.sqrt(np.sum(p.astype(np.float64)**2) / len(p)) if len(p) else 0,
                -np.sqrt(np.sum(n.astype(np.float64)**2) / len(n)) if len(n) else 0]
for start, count in rs:
    first = start if 0 < start < size else 0
    end = min(first + count if count >= 1 else first + size, size)
    v = store[first:end].ravel()
    f = v[np.isfinite(v)]
    mn, mx = f.min(), f.max()
    above, below = f[f > mn], f[f < mx]
    out += [mn, mx, above.min() if len(above) else F, below.max() if len(below) else -F]
v = store[:size].ravel()
f = v[np.isfinite(v)].astype(np.float64)
mean = f.sum() / len(v)
out += [mean, np.sqrt(max((f**2).sum() / len(v) - mean**2, 0))]
)",
                                            {store, spec});
  const size_t nr = sizeof ranges / sizeof ranges[0];
  // Six ranges give 6 * 12 wave values (3 columns of 4), 6 * 4 sonogram values and the final mean
  // and deviation: 98 in all.
  ASSERT_EQ(ref.size(), nr * 12 + nr * 4 + 2);
  // `k` walks the reference in the order the script appended it, so the loops and the checks
  // inside them must keep that order.
  size_t k = 0;
  for (const Range &r : ranges)
    for (int c = 0; c < 3; ++c) {
      double mn, mx, pos, neg, mn2, mx2, pos2, neg2;
      wave->get_min_max_mean(t, nullptr, c, r.start, r.count, &mn, &mx, &pos, &neg);
      multi->get_min_max_mean(t, nullptr, c, r.start, r.count, &mn2, &mx2, &pos2, &neg2);
      std::string at =
          std::to_string(r.start) + "," + std::to_string(r.count) + " c" + std::to_string(c);
      EXPECT_TRUE(same(ref[k++], mn)) << at;
      EXPECT_TRUE(same(ref[k++], mx)) << at;
      EXPECT_TRUE(same(ref[k++], pos)) << at;
      EXPECT_TRUE(same(ref[k++], neg)) << at;
      // Wave and multiwave are compared exactly, without a tolerance: both tables must give
      // identical results for the same column and range.
      EXPECT_EQ(mn, mn2);
      EXPECT_EQ(mx, mx2);
      EXPECT_EQ(pos, pos2);
      EXPECT_EQ(neg, neg2);
    }
  for (const Range &r : ranges) {
    double mn, mx, smn, smx, a, b;
    // The second smallest and second largest come out before the minimum and maximum, whereas the
    // reference lists the minimum and maximum first. The start and count here select storage
    // frames, not logical ones.
    sono->get_two_min_max(t, nullptr, r.start, r.count, &smn, &smx, &mn, &mx);
    std::string at = std::to_string(r.start) + "," + std::to_string(r.count);
    EXPECT_TRUE(same(ref[k++], mn)) << at;
    EXPECT_TRUE(same(ref[k++], mx)) << at;
    EXPECT_TRUE(same(ref[k++], smn)) << at;
    EXPECT_TRUE(same(ref[k++], smx)) << at;
    sono->get_min_max(t, nullptr, r.start, r.count, &a, &b);
    EXPECT_EQ(a, mn) << at;
    EXPECT_EQ(b, mx) << at;
  }
  double mean, sd;
  // Non-finite values add nothing to the sums but still count in the divisor: 1, NaN, 3 would give
  // a mean of 4/3, not 2.
  sono->get_mean_stddev(t, nullptr, &mean, &sd);
  EXPECT_TRUE(same(ref[k], mean, 1e-9));
  EXPECT_TRUE(same(ref[k + 1], sd, 1e-9));
  keloTrack_release(t);
}

TEST_F(Sampled, StatisticsOfSmallColumns)
{
  // RMS values are taken per sign: 0.5, -0.5, 1 gives sqrt((0.25 + 1) / 2) for the positive group
  // and -0.5 for the negative one. The run fields depend on the order of the values: 1, 2, 3 and
  // 3, 2, 1 differ in runSecondMin, while the two-pass results are 2 and 2 for both.
  struct Row {
    std::vector<float> values;
    double min, max, positiveRms, negativeRms;
    double runMin, runMax, runSecondMin, runSecondMax;
    double secondMin, secondMax; // two passes
  } rows[] = {
      {{0.5f, -0.5f, 1.0f}, -0.5, 1, std::sqrt(1.25 / 2), -0.5, -0.5, 1, 1, -0.5, 0.5, 0.5},
      {{1, 2, 3}, 1, 3, std::sqrt(14.0 / 3), 0, 1, 3, 2, -kFloatMax, 2, 2},
      {{3, 2, 1}, 1, 3, std::sqrt(14.0 / 3), 0, 1, 3, kFloatMax, 2, 2, 2},
      {{5, 3}, 3, 5, std::sqrt(17.0), 0, 3, 5, kFloatMax, 3, 5, 3},
  };
  for (const Row &r : rows) {
    KeLoTrackSt *t = makeTrack({200, 1, 1}, (int)r.values.size(), r.values);
    double mn, mx, a, b;
    wave->get_min_max_mean(t, nullptr, 0, 0, 0, &mn, &mx, &a, &b);
    EXPECT_EQ(mn, r.min);
    EXPECT_EQ(mx, r.max);
    EXPECT_TRUE(same(r.positiveRms, a, 1e-7));
    EXPECT_TRUE(same(r.negativeRms, b, 1e-7));
    wave->get_two_min_max(t, nullptr, 0, 0, 0, &mn, &mx, &a, &b);
    EXPECT_EQ(mn, r.runMin);
    EXPECT_EQ(mx, r.runMax);
    EXPECT_EQ(a, r.runSecondMin);
    EXPECT_EQ(b, r.runSecondMax);
    multi->get_two_min_max_values(t, nullptr, 0, 0, 0, &mn, &mx, &a, &b);
    EXPECT_EQ(a, r.runSecondMin);
    EXPECT_EQ(b, r.runSecondMax);
    // This table returns the second values first, the reverse of the wave call above, hence the
    // swapped arguments. Its second values do not depend on order: 5, 3 gives a second minimum of
    // 5 and a second maximum of 3.
    pixels->get_two_min_max(t, nullptr, &a, &b, &mn, &mx);
    EXPECT_EQ(a, r.secondMin);
    EXPECT_EQ(b, r.secondMax);
    EXPECT_EQ(mn, r.min);
    EXPECT_EQ(mx, r.max);
    keloTrack_release(t);
  }
}

TEST_F(Sampled, DefaultsOfEmptyTracksAndColumns)
{
  KeLoTrackSt *t = makeTrack({200, 1, 2}, 0);
  double mn, mx, a, b;
  wave->get_min_max_mean(t, nullptr, 0, 0, 0, &mn, &mx, &a, &b);
  // With no values the wave range stays inverted, minimum above maximum, so a caller can tell it
  // from a real range. The sonogram and pixels tables fall back to 0 and 1 instead.
  EXPECT_EQ(mn, 3.4028235e38f);
  EXPECT_EQ(mx, -3.4028235e38f);
  EXPECT_EQ(a + b, 0.0);
  wave->get_two_min_max(t, nullptr, 0, 0, 0, &mn, &mx, &a, &b);
  EXPECT_EQ(mn + mx + a + b, 0.0);
  sono->get_min_max(t, nullptr, 0, 0, &mn, &mx);
  EXPECT_EQ(mn, 0.0);
  EXPECT_EQ(mx, 1.0);
  pixels->get_two_min_max(t, nullptr, &a, &b, &mn, &mx);
  EXPECT_EQ(mn, 0.0);
  EXPECT_EQ(mx, 1.0);
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(b, 1.0);
  sono->get_mean_stddev(t, nullptr, &mn, &mx);
  EXPECT_EQ(mn + mx, 0.0);
  keloTrack_setSize(t, 2);
  // Every comparison with NaN is false, so a search that started from it would never move off it.
  t->mxData[0] = kNaN; // the first value is never the start of the range
  t->mxData[1] = 4;
  t->mxData[2] = -2;
  sono->get_min_max(t, nullptr, 0, 0, &mn, &mx);
  EXPECT_EQ(mn, -2.0);
  EXPECT_EQ(mx, 4.0);
  wave->get_min_max_mean(t, nullptr, 2, 0, 0, &mn, &mx, &a, &b);
  EXPECT_EQ(mn, 3.4028235e38f) << "a column beyond the frame reads nothing";
  keloTrack_release(t);
}

TEST_F(Sampled, LinesIncrementsShiftsAndDeletionsStayInsideTheTrack)
{
  // Reads one column of the committed frames; the factor 2 ties it to tracks with two values per
  // frame.
  auto column = [](KeLoTrackSt *t, int c) {
    std::vector<float> v;
    for (int i = 0; i < t->size; ++i)
      v.push_back(t->mxData[i * 2 + c]);
    return v;
  };
  using V = std::vector<float>;
  KeLoTrackSt *t = makeTrack({200, 1, 2}, 5, {1, 10, 2, 20, 3, 30, 4, 40, 5, 50});
  // Both end frames are included in a line, and equal ends leave no span to divide by.
  wave->interpolate(t, nullptr, 0, 2, 2, 7, 9);
  EXPECT_EQ(column(t, 0), (V{1, 2, 7, 4, 5})) << "from = to writes the start value";
  // The slope is (8 - 0) / (6 + 2) = 1 per frame, so frame 0, two steps into the line, gets 2 and
  // frame 4 gets 6. Clipping the ends before computing the slope would give other values.
  wave->interpolate(t, nullptr, 0, -2, 6, 0, 8);
  EXPECT_EQ(column(t, 0), (V{2, 3, 4, 5, 6})) << "the line keeps its slope when clipped";
  EXPECT_EQ(column(t, 1), (V{10, 20, 30, 40, 50}));
  wave->interpolate(t, nullptr, 0, 3, 1, 0, 0);
  EXPECT_EQ(column(t, 0), (V{2, 3, 4, 5, 6})) << "to < from writes nothing";
  wave->increment(t, nullptr, 1, 3, 9, 1);
  EXPECT_EQ(column(t, 1), (V{10, 20, 30, 41, 51}));
  // From frame 2 on, each frame takes the value that stood two frames earlier before the call: 10,
  // 20, 30, 41, 51 becomes 10, 20, 10, 20, 30. The size stays, so the last values drop out.
  wave->shift_data(t, nullptr, 1, 2, 2);
  EXPECT_EQ(column(t, 1), (V{10, 20, 10, 20, 30}));
  // The end frame is excluded here, unlike in interpolate and increment: frames 1 and 2 go, the
  // rest moves up, and zeros fill the tail because the size does not change.
  wave->delete_interval(t, nullptr, 1, 1, 3);
  EXPECT_EQ(column(t, 1), (V{10, 20, 30, 0, 0}));
  wave->delete_interval(t, nullptr, 0, 3, 99);
  EXPECT_EQ(column(t, 0), (V{2, 3, 4, 0, 0}));
  multi->delete_interval(t, nullptr, 0, 1);
  EXPECT_EQ(column(t, 0), (V{3, 4, 0, 0, 0}));
  EXPECT_EQ(column(t, 1), (V{20, 30, 0, 0, 0}));
  multi->shift_data(t, nullptr, 1, 1);
  EXPECT_EQ(column(t, 0), (V{3, 3, 4, 0, 0}));
  EXPECT_EQ(column(t, 1), (V{20, 20, 30, 0, 0}));
  // Values are interleaved, so without a column check column 2 of frame 0 would be column 0 of
  // frame 1. The comparison of column 0 further down would show such a write.
  for (int c : {-1, 2, 1000}) {
    wave->interpolate(t, nullptr, c, 0, 4, 9, 9);
    wave->increment(t, nullptr, c, 0, 4, 9);
    wave->set(t, nullptr, c, 0, 9);
    wave->shift_data(t, nullptr, c, 1, 1);
    wave->delete_interval(t, nullptr, c, 0, 2);
    EXPECT_EQ(wave->get(t, nullptr, c, 0), 0.0);
  }
  wave->set(t, nullptr, 0, 5, 9);
  wave->set(t, nullptr, 0, -1, 9);
  EXPECT_EQ(column(t, 0), (V{3, 3, 4, 0, 0}));
  EXPECT_EQ(t->mxData[10], 0.0f) << "frame 5 is beyond the size";
  wave->set(t, nullptr, 1, 4, 9);
  EXPECT_EQ(wave->get(t, nullptr, 1, 4), 9.0);
  EXPECT_EQ(multi->get(t, nullptr, 1, 5), 0.0);
  keloTrack_release(t);

  // Storage past the committed size and frames before the first stay as they were.
  t = makeTrack({8, 1, 1}, 4, {1, 2, 3, 4});
  wave->increment(t, nullptr, 0, 2, 9, 1);
  wave->increment(t, nullptr, 0, -3, -1, 1);
  EXPECT_EQ((V(t->mxData, t->mxData + 8)), (V{1, 2, 4, 5, 0, 0, 0, 0}));
  // Frames 0 and 1 have no source two frames earlier and keep their values; frames 2 and 3 take 1
  // and 2.
  wave->shift_data(t, nullptr, 0, 0, 2);
  EXPECT_EQ((V(t->mxData, t->mxData + 8)), (V{1, 2, 1, 2, 0, 0, 0, 0}))
      << "a shift past the first frame moves only the frames it has";
  multi->shift_data(t, nullptr, 1, 3);
  EXPECT_EQ((V(t->mxData, t->mxData + 8)), (V{1, 2, 1, 1, 0, 0, 0, 0}));
  keloTrack_release(t);
}

TEST_F(Sampled, AppendStopsAtTheCapacity)
{
  KeLoTrackSt *t = makeTrack({200, 1, 1}, 198);
  add(t, "w");
  Changes ch;
  keloTrack_addListener(t, &ch, onChange);
  // The step is (3 - 1) / 4 = 0.5, so the four values would start 1, 1.5; only two fit. The
  // listener hears one call for the whole append, not one per frame.
  wave->append(t, &c, 0, 4, 1.0, 3.0);
  ASSERT_EQ(t->size, 200);
  EXPECT_EQ(t->mxData[198], 1.0f);
  EXPECT_EQ(t->mxData[199], 1.5f);
  EXPECT_EQ(ch.calls, 1);
  wave->append(t, &c, 0, 4, 1.0, 3.0);
  EXPECT_EQ(ch.calls, 1) << "a full track is not marked";
  wave->interpolate(t, &c, 0, 0, 1, 5, 6);
  EXPECT_EQ(ch.calls, 2);
  EXPECT_TRUE(ch.flags & KELO_CHANGED_VALUES);
  // The listener data lives on this test's stack, so it must be unregistered before the function
  // returns.
  keloTrack_removeListener(t, &ch);
}

TEST_F(Sampled, PointersStepAndNames)
{
  KeLoTrackSt *t = makeTrack({200, 1, 3}, 4);
  keloTrack_setSampleRate(t, 500);
  int i = add(t, "m");
  // Only two of the three columns are named, so the third shows the fallback name built from its
  // index.
  columns(i, {"x", "y"});
  float *values;
  int size, stride, head, storage, ring;
  double offset;
  wave->get_ptr(t, &c, 2, &values, &size, &stride, &head, &storage, &ring, &offset);
  EXPECT_EQ(values, t->mxData + 2);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(stride, 3);
  wave->get_ptr(t, &c, 3, &values, &size, &stride, &head, &storage, &ring, &offset);
  EXPECT_EQ(values, nullptr);
  EXPECT_EQ(size, 0);
  // 1000 / 500 frames per second gives 2 milliseconds per frame.
  EXPECT_EQ(wave->get_step(t, &c), 2.0);
  EXPECT_EQ(multi->get_waves_num(t, &c), 3);
  EXPECT_STREQ(multi->get_wave_name(t, &c, 1), "y");
  EXPECT_STREQ(multi->get_wave_name(t, &c, 2), "wave 2");
  EXPECT_EQ(multi->get_wave_index_by_name(t, &c, "y"), 1);
  EXPECT_EQ(multi->get_wave_index_by_name(t, &c, "z"), -1);
  char buffer[IKELO_TEXT_BUFFER_SIZE];
  // The name is written through this pointer, so it has to point at the buffer before get_wave is
  // called.
  char *name = buffer;
  void *object = nullptr;
  _drel_guiInterface *single = nullptr;
  EXPECT_EQ(multi->get_wave(t, &c, 2, &object, &single, &name), 6);
  EXPECT_STREQ(buffer, "wave 2");
  EXPECT_EQ(object, t);
  EXPECT_EQ(single, (_drel_guiInterface *)wave);
}

TEST_F(Sampled, SonogramFramesByTime)
{
  KeLoTrackSt *t = makeTrack({200, 1, 2, 0, true}, 3, {1, 2, 3, 4, 5, 6});
  // A lookup returns the last frame at or before the given time, so 399 still gives frame 1. A
  // time before the first frame, such as 50, gives frame 0.
  setTimes(t, {100, 200, 400});
  double time, duration;
  int bins, one, index = -1;
  float *values;
  EXPECT_EQ(sono->get_by_time(t, nullptr, &time, &duration, &bins, &one, 50, &values, &index), 0);
  EXPECT_EQ(time, 100);
  EXPECT_EQ(sono->get_by_time(t, nullptr, &time, &duration, &bins, &one, 399, &values, &index), 1);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(values, t->mxData + 2);
  EXPECT_EQ(bins, 2);
  EXPECT_EQ(one, 1);
  EXPECT_EQ(sono->get_next(t, nullptr, 1, &time, &duration, &bins, &one, &values), 2);
  EXPECT_EQ(time, 400);
  EXPECT_EQ(sono->get_next(t, nullptr, 2, &time, &duration, &bins, &one, &values), -1);
  EXPECT_EQ(sono->get_prev(t, nullptr, 1, &time, &duration, &bins, &one, &values), 0);
  EXPECT_EQ(sono->get_prev(t, nullptr, 0, &time, &duration, &bins, &one, &values), -1);
  EXPECT_EQ(sono->get_prev(t, nullptr, 4, &time, &duration, &bins, &one, &values), -1);
  EXPECT_EQ(sono->get_first(t, nullptr, &time, &bins, &one, &values), 0);
  EXPECT_EQ(values, t->mxData);
  EXPECT_EQ(sono->get_duration(t, nullptr), 400);
  EXPECT_EQ(sono->get_null(t, nullptr), -1);
  KeLoTrackSt *sampled = makeTrack({200, 1, 2}, 7);
  // Without time tags the duration follows from the frame count, and the walk by time has no first
  // frame.
  EXPECT_EQ(sono->get_duration(sampled, nullptr), 7.0);
  EXPECT_EQ(sono->get_first(sampled, nullptr, &time, &bins, &one, &values), -1);
  keloTrack_release(sampled);
  keloTrack_release(t);
}

TEST_F(Sampled, PixelsAddressOneLinePerFrame)
{
  // In a single row or column the element is used as the index. Element 5 of the 1x1 frame and
  // element 1 of the 2x2 frame both land on value 0.
  struct Row {
    int rows, cols, element;
    long at; // element of the frame read and written
  } rows[] = {{1, 1, 5, 0}, {3, 1, 2, 2}, {1, 4, 3, 3}, {2, 2, 1, 0}};
  for (const Row &r : rows) {
    KeLoTrackSt *t = makeTrack({200, r.rows, r.cols}, 2);
    long n = (long)r.rows * r.cols;
    pixels->set_value(t, nullptr, 1, r.element, 8);
    EXPECT_EQ(t->mxData[n + r.at], 8.0f) << r.rows << "x" << r.cols;
    EXPECT_EQ(pixels->get_value(t, nullptr, 1, r.element), 8.0);
    EXPECT_EQ(pixels->get_length(t, nullptr), n);
    keloTrack_release(t);
  }
  KeLoTrackSt *t = makeTrack({200, 1, 4}, 2);
  // Frame 2 equals the size but lies within the storage, and element 4 of frame 0 would be element
  // 0 of frame 1. Scanning all 200 frames below therefore catches writes that a look at the
  // committed frames would miss.
  for (auto [frame, element] : {std::pair{2, 0}, {-1, 0}, {0, 4}, {0, -1}, {500, 2}}) {
    pixels->set_value(t, nullptr, frame, element, 9);
    EXPECT_EQ(pixels->get_value(t, nullptr, frame, element), 0.0) << frame << "," << element;
  }
  for (int k = 0; k < 200 * 4; ++k)
    ASSERT_EQ(t->mxData[k], 0.0f);
  float *values = nullptr;
  EXPECT_EQ(pixels->get_values(t, nullptr, &values), t->mxData);
  EXPECT_EQ(values, t->mxData);
  keloTrack_release(t);
}
