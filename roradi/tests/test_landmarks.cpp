// Framing and landmark picking.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "roradi/landmarks.h"
#include "roradi_test_support.h"
#include "testing/python.h"

using dorix::DoriXMatrix;
using dorix::DoriXVector;
using roraditest::values;
using roraditest::vec;

namespace {

// Each sample equals its storage index, so a wrong position shows up as a wrong value. A 2 by 3
// matrix is one run of six samples, 0 to 5, taken column by column.
DoriXMatrix<float> signal(int rows, int cols)
{
  DoriXMatrix<float> m(rows, cols, 0.0f);
  for (int i = 0; i < rows * cols; ++i)
    m.data[i] = float(i);
  return m;
}

// A column of the index matrix is one frame, so this lists that frame's source positions in order.
std::vector<int> column(const DoriXMatrix<int> &m, int c)
{
  std::vector<int> v;
  for (int r = 0; r < m.rows; ++r)
    v.push_back(m(r, c));
  return v;
}

// Thresholds that remove nothing: heights, distances and widths are never below 0, and no finite
// value is below minus infinity. The two drop limits keep their defaults.
Preferences::SelectionPreferences neutral()
{
  Preferences::SelectionPreferences s;
  s.height = 0;
  s.minOffsetMax = 0;
  s.lowThreshold = -std::numeric_limits<float>::infinity();
  s.minWidthMin = 0;
  return s;
}

// As a drop limit this switches the test off, since no finite drop exceeds it.
const float kInf = std::numeric_limits<float>::infinity();

} // namespace

TEST(Fenframe, CountsClampingAndErrors)
{
  // Centred frame k has its middle on sample k * hop, and positions beyond either end repeat the
  // end sample: size 3 and hop 3 on ten samples give centres 0, 3, 6 and 9, with -1 read as 0 and
  // 10 as 9. Leading frames must fit whole: size 4 and hop 3 give 1 + (10 - 4) / 3 = 3.
  struct {
    const char *name;
    int rows, cols, size, hop;
    EnframeMode mode;
    int frames;
    std::vector<int> first, last; // source positions of the first and last frame
  } table[] = {
      {"centred", 10, 1, 3, 3, EnframeCentred, 4, {0, 0, 1}, {8, 9, 9}},
      {"leading", 10, 1, 4, 3, EnframeLeading, 3, {0, 1, 2, 3}, {6, 7, 8, 9}},
      {"storage order", 2, 3, 2, 2, EnframeLeading, 3, {0, 1}, {4, 5}},
      {"short signal", 90, 1, 100, 5, EnframeLeading, 0, {}, {}},
      {"centred, wide", 4, 1, 5, 1, EnframeCentred, 4, {0, 0, 0, 1, 2}, {1, 2, 3, 3, 3}},
  };
  for (const auto &c : table) {
    const auto m = signal(c.rows, c.cols);
    const auto r = Fenframe(m, c.size, c.hop, c.mode);
    ASSERT_EQ(r.frames.rows, c.size) << c.name;
    ASSERT_EQ(r.frames.cols, c.frames) << c.name;
    ASSERT_EQ(r.indices.rows, c.size) << c.name;
    ASSERT_EQ(r.indices.cols, c.frames) << c.name;
    // With no frames there is no first or last column to read; index -1 would fall outside the
    // storage.
    if (c.frames == 0)
      continue;
    EXPECT_EQ(column(r.indices, 0), c.first) << c.name;
    EXPECT_EQ(column(r.indices, c.frames - 1), c.last) << c.name;
    // Ties the two outputs together and also covers the frames between the first and the last,
    // which the table does not list.
    for (int i = 0; i < c.size * c.frames; ++i)
      EXPECT_EQ(r.frames.data[i], m.data[r.indices.data[i]]) << c.name;
  }
  // An even size has no middle sample to centre on. Both errors are thrown as C strings, the only
  // type thrownCString catches.
  EXPECT_EQ(roraditest::thrownCString([] { Fenframe(signal(10, 1), 4, 1, EnframeCentred); }),
            "Frame size must be odd");
  EXPECT_EQ(roraditest::thrownCString([] { Fenframe(signal(10, 1), 3, 1, EnframeMode(2)); }),
            "unknown mode");
  // A hop of 0 or an empty signal is not an error: it yields no frames.
  EXPECT_EQ(Fenframe(signal(10, 1), 3, 0, EnframeLeading).frames.cols, 0);
  EXPECT_EQ(Fenframe(DoriXMatrix<float>(0, 0), 3, 1, EnframeCentred).frames.cols, 0);
}

TEST(Fenframe, LeadingFramesAreNumpysSlidingWindows)
{
  const int rows = 7, cols = 9, W = 5, H = 2;
  std::vector<float> v(rows * cols);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-1, 1);
  DoriXMatrix<float> m(rows, cols, 0.0f);
  for (int i = 0; i < rows * cols; ++i)
    m.data[i] = v[size_t(i)] = u(rng);
  // The reshape and transpose rebuild the 7 by 9 matrix, and order='F' reads it column by column,
  // back into the order of v. Taking every second of the 59 windows is the hop of 2, which leaves
  // 30 frames of 5.
  const auto ref = tavotest::numpy("x = ins[0].reshape(9, 7).T.ravel(order='F')\n"
                                   "out = np.lib.stride_tricks.sliding_window_view(x, 5)[::2]\n",
                                   {v});
  const auto r = Fenframe(m, W, H, EnframeLeading);
  ASSERT_EQ(ref.size(), size_t(r.frames.rows * r.frames.cols));
  for (size_t i = 0; i < ref.size(); ++i)
    EXPECT_EQ(r.frames.data[i], float(ref[i])) << i;

  // Copies own their storage.
  ReturnFenframe copy(r), assigned;
  assigned = r;
  // 42 can be in neither place beforehand, as the samples lie between -1 and 1 and the first index
  // is 0, so shared storage would show up in r.
  copy.frames.data[0] = 42;
  assigned.indices.data[0] = 42;
  EXPECT_NE(r.frames.data[0], 42);
  EXPECT_NE(r.indices.data[0], 42);
}

// A maximum is higher than the sample before it and at least as high as the one after, so a flat
// top reports its first sample. Tied minima also report the first, 2 and not 3 in the ties row.
// Without a maximum no minima are reported either.
TEST(Fgetminmax, LandmarksOfSmallCurves)
{
  struct {
    const char *name;
    std::vector<float> curve;
    std::vector<int> maxima, minima;
  } table[] = {
      {"one peak", {0, 1, 0}, {1}, {0, 2}},
      {"flat top", {0, 2, 2, 0}, {1}, {0, 3}},
      {"monotonic", {0, 1, 2, 3}, {}, {}},
      {"minimum ties", {0, 2, 0, 0, 2, 0}, {1, 4}, {0, 2, 5}},
      {"empty", {}, {}, {}},
      {"one sample", {5}, {}, {}},
  };
  for (const auto &c : table) {
    const auto r = Fgetminmax(vec(c.curve));
    EXPECT_EQ(values(r.maxima), c.maxima) << c.name;
    EXPECT_EQ(values(r.minima), c.minima) << c.name;
  }
}

TEST(Fgetminmax, PruningByThresholdsAndWeights)
{
  // Height is measured from the higher of the two bounding minima. In the first row the peak of 1
  // stands only 0.1 above the 0.9 at position 2, so both go, and 0 and 4 are left around the peak
  // at 3.
  auto height = neutral();
  height.height = 0.5f;
  struct {
    const char *name;
    std::vector<float> curve, weights;
    Preferences::SelectionPreferences sel;
    std::vector<int> maxima, minima;
  } table[] = {
      {"height 0.5", {0, 1, 0.9f, 2, 0}, {}, height, {3}, {0, 4}},
      // equal bounding minima: the right one goes
      {"equal minima", {0, 1, 0.5f, 0.6f, 0.5f, 3, 0}, {}, height, {1, 5}, {0, 2, 6}},
      {"weight 0", {0, 1, 0, 2, 0}, {1, 0, 1, 1, 1}, neutral(), {3}, {0, 4}},
      {"weight 0.5", {0, 1, 0, 2, 0}, {1, 0.5f, 1, 1, 1}, neutral(), {1, 3}, {0, 2, 4}},
      {"weight 1.5", {0, 1, 0, 2, 0}, {1, 1.5f, 1, 1, 1}, neutral(), {1, 3}, {0, 2, 4}},
      {"weight 2", {0, 1, 0, 2, 0}, {1, 1, 1, 2, 1}, neutral(), {1}, {0, 2}},
      {"NaN weight", {0, 1, 0, 2, 0}, {1, NAN, 1, 1, 1}, neutral(), {3}, {0, 4}},
      {"short weights read 1", {0, 1, 0, 2, 0}, {1, 1}, neutral(), {1, 3}, {0, 2, 4}},
  };
  // In the weight rows a maximum stays with 0.5, 1 or 1.5 and goes with 0, 2 or NaN, even though
  // the thresholds are neutral.
  for (const auto &c : table) {
    const auto r = Fgetminmax(vec(c.curve), vec(c.weights), c.sel);
    EXPECT_EQ(values(r.maxima), c.maxima) << c.name;
    EXPECT_EQ(values(r.minima), c.minima) << c.name;
  }
  // The two-argument form: neutral thresholds, weights still apply.
  const auto two = Fgetminmax(vec<float>({0, 1, 0, 2, 0}), vec<float>({1, 0, 1, 1, 1}));
  EXPECT_EQ(values(two.maxima), std::vector<int>({3}));
  // A NaN minimum never lets a threshold remove its maximum.
  const auto nan = Fgetminmax(vec<float>({NAN, 0, 1, 0.9f, 2, 0}), vec<float>({}), height);
  EXPECT_EQ(values(nan.maxima), std::vector<int>({2, 4}));
  // The same curve with 0 in place of NaN: the peak at 2 rises just 0.1 above its right minimum
  // and is removed, which shows that the NaN alone saved it above.
  const auto no = Fgetminmax(vec<float>({0, 0, 1, 0.9f, 2, 0}), vec<float>({}), height);
  EXPECT_EQ(values(no.maxima), std::vector<int>({4}));
}

// Raw maxima of plateau-free random curves are scipy's relative maxima, and
// random thresholds keep the minima interleaved with the kept maxima.
TEST(Fgetminmax, RandomCurvesAgainstScipyAndInterleaved)
{
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(0, 1);
  std::vector<std::vector<float>> curves;
  // The curves travel in one array; their lengths, 5 to 278, tell the script where to cut.
  std::vector<float> all, lengths;
  for (int trial = 0; trial < 40; ++trial) {
    std::vector<float> x(static_cast<size_t>(5 + trial * 7));
    for (auto &v : x)
      v = u(rng);
    curves.push_back(x);
    all.insert(all.end(), x.begin(), x.end());
    lengths.push_back(float(x.size()));
  }
  // Per curve: its number of maxima, then their positions.
  const auto ref =
      tavotest::numpy("import scipy.signal\n"
                      "out, at = [], 0\n"
                      "for n in ins[1].astype(int):\n"
                      "    m = scipy.signal.argrelextrema(ins[0][at:at + n], np.greater)[0]\n"
                      "    out += [len(m)] + list(m)\n"
                      "    at += n\n",
                      {all, lengths});
  ASSERT_FALSE(ref.empty());
  size_t at = 0;
  for (const auto &x : curves) {
    // A block is a count followed by that many positions, so stepping on by 1 + count reaches the
    // next curve's block.
    const size_t count = size_t(ref[at]);
    const std::vector<int> want(ref.begin() + long(at) + 1, ref.begin() + long(at + 1 + count));
    at += 1 + count;
    const auto raw = Fgetminmax(vec(x));
    ASSERT_EQ(values(raw.maxima), want) << x.size();
    // There is one more minimum than maxima, or none at all when there is no maximum.
    ASSERT_EQ(raw.minima.length, raw.maxima.length + (raw.maxima.length ? 1 : 0));

    Preferences::SelectionPreferences s;
    s.height = u(rng) * 0.5f;
    s.minOffsetMax = float(int(u(rng) * 4));
    s.localDropMax = u(rng) < 0.5f ? kInf : u(rng);
    s.globalDropMax = u(rng) < 0.5f ? kInf : u(rng);
    s.lowThreshold = u(rng) * 0.5f;
    s.minWidthMin = float(int(u(rng) * 4));
    const auto r = Fgetminmax(vec(x), vec<float>({}), s);
    if (r.maxima.length == 0)
      continue;
    ASSERT_EQ(r.minima.length, r.maxima.length + 1);
    for (int j = 0; j < r.maxima.length; ++j) {
      ASSERT_LT(r.minima[j], r.maxima[j]);
      ASSERT_LT(r.maxima[j], r.minima[j + 1]);
      // every minimum is the lowest sample between its neighbouring kept maxima
      const int from = j == 0 ? 0 : r.maxima[j - 1], to = r.maxima[j];
      // This survives pruning because a removed maximum takes the higher of its two minima with
      // it, leaving the lower one for the joined stretch.
      for (int i = from; i <= to; ++i)
        ASSERT_GE(x[size_t(i)], x[size_t(r.minima[j])]);
    }
  }
}

namespace {

// The pruning written out on plain lists: maxima visited by increasing
// value, each tested against the thresholds on the current lists and
// removed with the higher of its two minima (the right one on ties). Per
// case: the counts of kept maxima and minima, then both lists.
const char *kPruning = R"(
f32 = np.float32
inf = float('inf')
data = ins[0]
pos, res = 1, []
for case in range(int(data[0])):
    n = int(data[pos])
    x = [f32(v) for v in data[pos + 1:pos + 1 + n]]
    height, offset, globalDrop, localDrop, low, width = data[pos + 1 + n:pos + 7 + n]
    pos += 7 + n
    M = []
    for i in range(n):
        before = x[i - 1] if i > 0 else f32(x[0] + f32(1))
        after = x[i + 1] if i + 1 < n else f32(x[n - 1] + f32(1))
        if x[i] >= after and x[i] > before:
            M.append(i)
    if not M:
        res += [0, 0]
        continue
    mins = [int(np.argmin(x[:M[0] + 1]))]
    mins += [M[j - 1] + int(np.argmin(x[M[j - 1]:M[j] + 1])) for j in range(1, len(M))]
    mins.append(M[-1] + int(np.argmin(x[M[-1]:])))
    top = max(x[p] for p in M)
    kept = list(M)
    for p in sorted(M, key=lambda p: x[p]):
        j = kept.index(p)
        v = x[p]
        a, b = x[mins[j]], x[mins[j + 1]]
        pp, pv = (kept[j - 1], x[kept[j - 1]]) if j > 0 else (-inf, v)
        nq, nv = (kept[j + 1], x[kept[j + 1]]) if j + 1 < len(kept) else (inf, v)
        if (v - max(a, b) < height or min(nq - p, p - pp) < offset
                or max(pv, nv) - v > localDrop or top - v > globalDrop or v < low
                or mins[j + 1] - mins[j] < width):
            del kept[j]
            del mins[j if a > b else j + 1]
    res += [len(kept), len(mins)] + kept + mins
out = res
)";

} // namespace

// Each threshold alone and all together, on random curves, against the
// pruning written out on plain lists.
TEST(Fgetminmax, ThresholdPruningAgainstAReference)
{
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> u(0, 1);
  // Slot 0 is held for the number of cases, filled in after the loop.
  std::vector<float> data = {0};
  std::vector<std::pair<std::vector<float>, Preferences::SelectionPreferences>> cases;
  for (int trial = 0; trial < 140; ++trial) {
    std::vector<float> x(size_t(10 + (trial * 13) % 50));
    float y = 0;
    for (auto &v : x) // a random walk, so that maxima lie at varied distances
      v = y += u(rng) - 0.5f;
    auto s = neutral();
    // The 140 trials give each of the seven settings 20 curves, so a failing case number modulo 7
    // tells which threshold is involved.
    const int which = trial % 7; // 0..5 one threshold, 6 all of them
    if (which == 0 || which == 6)
      s.height = u(rng) * 0.6f;
    if (which == 1 || which == 6)
      s.minOffsetMax = float(int(u(rng) * 6));
    if (which == 2 || which == 6)
      s.globalDropMax = u(rng) * 1.5f;
    if (which == 3 || which == 6)
      s.localDropMax = u(rng) * 0.8f;
    if (which == 4 || which == 6)
      s.lowThreshold = u(rng) * 2 - 1;
    if (which == 5 || which == 6)
      s.minWidthMin = float(int(u(rng) * 8));
    data.push_back(float(x.size()));
    data.insert(data.end(), x.begin(), x.end());
    // The script unpacks the six values in this order, the global drop before the local one. With
    // the length and n samples, a case takes n + 7 floats.
    data.insert(data.end(), {s.height, s.minOffsetMax, s.globalDropMax, s.localDropMax,
                             s.lowThreshold, s.minWidthMin});
    cases.push_back({x, s});
  }
  data[0] = float(cases.size());
  const auto ref = tavotest::numpy(kPruning, {data});
  ASSERT_FALSE(ref.empty());
  size_t at = 0;
  int pruned = 0;
  for (size_t c = 0; c < cases.size(); ++c) {
    ASSERT_LT(at + 1, ref.size());
    // A result block is two counts and then both lists: 2 maxima and 3 minima make 7 values.
    const size_t nMax = size_t(ref[at]), nMin = size_t(ref[at + 1]);
    const std::vector<int> wantMax(ref.begin() + long(at + 2), ref.begin() + long(at + 2 + nMax));
    const std::vector<int> wantMin(ref.begin() + long(at + 2 + nMax),
                                   ref.begin() + long(at + 2 + nMax + nMin));
    at += 2 + nMax + nMin;
    const auto r = Fgetminmax(vec(cases[c].first), vec<float>({}), cases[c].second);
    // An exact match also tests the visiting order, since each removal changes the neighbours and
    // minima that later maxima are judged by.
    ASSERT_EQ(values(r.maxima), wantMax) << "case " << c;
    ASSERT_EQ(values(r.minima), wantMin) << "case " << c;
    // The one-argument call gives the unpruned count to compare with.
    if (r.maxima.length < Fgetminmax(vec(cases[c].first)).maxima.length)
      ++pruned;
  }
  // Leftover values would mean that the blocks and the cases had gone out of step.
  EXPECT_EQ(at, ref.size());
  EXPECT_GT(pruned, int(cases.size()) / 2); // the thresholds did remove maxima
}
