// Break-point lists against numpy: random lists evaluated against
// numpy.interp and averaged against a trapezoid integral; every truncation
// of a small text and binary file loads; reading into a list of capacity 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "testing/python.h"
#include "testing/tempdir.h"
#include "tornel/data/bpf_list.h"

namespace {

// Random points kept twice: sorted in x and y for numpy, and in l as the library stores them. The
// object owns l and frees it at the end of its scope, so it is used in place and not copied.
struct List {
  BreakPoint *l;
  std::vector<float> x, y;
  explicit List(std::mt19937 &rng, int n)
  {
    // Steps of at least 0.05 keep the x values distinct, so no insertion overwrites an earlier
    // point and nb ends up equal to n.
    std::uniform_real_distribution<float> step(0.05f, 2.0f), val(-5.0f, 5.0f);
    l = bpf_CreateBreakPoint(0);
    float t = std::uniform_real_distribution<float>(-3, 3)(rng);
    for (int i = 0; i < n; ++i) {
      x.push_back(t);
      y.push_back(val(rng));
      t += step(rng);
    }
    // Inserted in a shuffled order: the list sorts them.
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i)
      order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    for (int i : order)
      EXPECT_TRUE(bpf_AddBreakPoint(l, x[i], y[i]));
  }
  ~List() { bpf_FreeBreakPoint(l); }
};

// The fixed seed repeats the same lists on each run. A single point, n = 1, is covered too and
// acts as a constant.
TEST(BpfRandom, EvaluationAgainstNumpyInterp)
{
  std::mt19937 rng(3);
  for (int n : {1, 2, 7, 40}) {
    List L(rng, n);
    ASSERT_EQ(L.l->nb, n);
    EXPECT_EQ(std::vector<float>(L.l->vectX, L.l->vectX + n), L.x);
    std::vector<float> at;
    // Queries reach 1 past both ends, where numpy.interp holds the end values as well.
    std::uniform_real_distribution<float> q(L.x.front() - 1, L.x.back() + 1);
    for (int i = 0; i < 200; ++i)
      at.push_back(q(rng));
    // Adds one query exactly on a break point, which random draws would hardly hit.
    at.push_back(L.x[n / 2]);
    const std::vector<double> ref = tavotest::numpy(
        "out = np.interp(ins[2].astype(np.float64), ins[0], ins[1])\n", {L.x, L.y, at});
    ASSERT_EQ(ref.size(), at.size());
    // The tolerance is absolute near zero and grows with the value: for a reference of 4 it is
    // 5e-4.
    for (size_t i = 0; i < at.size(); ++i)
      EXPECT_NEAR(bpf_EvalBreakPoint(L.l, at[i]), ref[i], 1e-4 * (1 + std::fabs(ref[i])))
          << n << " at " << at[i];
  }
}

// Limits are drawn in random order, so many pairs have a > b; the reference sorts them before it
// integrates.
TEST(BpfRandom, MeanAgainstNumpyTrapezoid)
{
  std::mt19937 rng(5);
  for (int n : {2, 5, 30}) {
    List L(rng, n);
    std::vector<float> ab;
    std::uniform_real_distribution<float> q(L.x.front() - 1, L.x.back() + 1);
    for (int i = 0; i < 40; ++i) {
      float a = q(rng), b = q(rng);
      // The mean divides by the width, so nearly equal limits would magnify float rounding; such
      // pairs are spread to 0.5.
      if (std::fabs(a - b) < 0.01f)
        b = a + 0.5f;
      ab.push_back(a);
      ab.push_back(b);
    }
    // Integrating over both limits and the break points between them is exact for straight
    // segments, so the reference has no sampling error.
    const std::vector<double> ref =
        tavotest::numpy("x, y = ins[0].astype(np.float64), ins[1].astype(np.float64)\n"
                        "out = []\n"
                        "for a, b in ins[2].reshape(-1, 2).astype(np.float64):\n"
                        "    lo, hi = min(a, b), max(a, b)\n"
                        "    t = np.concatenate([[lo], x[(x > lo) & (x < hi)], [hi]])\n"
                        "    out.append(np.trapz(np.interp(t, x, y), t) / (hi - lo))\n",
                        {L.x, L.y, ab});
    ASSERT_EQ(ref.size() * 2, ab.size());
    for (size_t i = 0; i < ref.size(); ++i)
      EXPECT_NEAR(bpf_EvalMeanBreakPoint(L.l, ab[2 * i], ab[2 * i + 1]), ref[i],
                  2e-4 * (1 + std::fabs(ref[i])))
          << n << " between " << ab[2 * i] << " and " << ab[2 * i + 1];
  }
}

TEST(BpfRandom, EveryTruncationLoads)
{
  tavotest::TempFolder dir;
  const std::string text = "0 1\n# a comment\n0.5 2.25\n\n1.75 -3\n2 4e-2\n";
  const float pts[8] = {0, 1, 0.5f, 2.25f, 1.75f, -3, 2, 0.04f};
  const auto *b = reinterpret_cast<const unsigned char *>(pts);
  const std::vector<unsigned char> binary(b, b + sizeof pts);
  const std::string path = dir.file("cut");
  // k runs up to and including the full size, so the uncut file is loaded too.
  for (size_t k = 0; k <= text.size(); ++k) {
    tavotest::writeFile(path, text.substr(0, k));
    BPFFormat f;
    BreakPoint *l = bpf_LoadBreakPoint2(path.c_str(), 0, &f);
    // An empty file is the one length that gives no list.
    if (k == 0) {
      EXPECT_EQ(l, nullptr);
      continue;
    }
    ASSERT_NE(l, nullptr) << k;
    EXPECT_EQ(f, BPF_TEXT);
    // Only bounds are checked, since a cut inside a number leaves another valid one: 2.25 can
    // become 2.2.
    EXPECT_LE(l->nb, 4);
    EXPECT_LE(l->nb, l->capacity);
    bpf_FreeBreakPoint(l);
  }
  for (size_t k = 1; k <= binary.size(); ++k) {
    // A zero byte first marks the file binary.
    std::vector<unsigned char> cut(binary.begin(), binary.begin() + long(k));
    tavotest::writeFile(path, cut);
    BreakPoint *l = bpf_LoadBreakPoint(path.c_str(), 0);
    ASSERT_NE(l, nullptr) << k;
    // Whole points only: an x without its y is dropped.
    EXPECT_EQ(l->nb, int(k / 8)) << k;
    for (int i = 0; i < l->nb; ++i) {
      EXPECT_EQ(l->vectX[i], pts[2 * i]);
      EXPECT_EQ(l->vectY[i], pts[2 * i + 1]);
    }
    bpf_FreeBreakPoint(l);
  }
}

TEST(BpfRandom, ReadingIntoCapacityZeroGrows)
{
  tavotest::TempFolder dir;
  const std::string path = dir.file("three.txt");
  tavotest::writeFile(path, "0 1\n1 2\n2 3\n");
  // Both text formats must read the same file alike. It is opened anew for each, and closing the
  // stream is left to the caller of bpf_ReadBreakPoint.
  for (BPFFormat f : {BPF_TEXT, BPF_TEXT_ALT}) {
    BreakPoint *l = bpf_CreateBreakPoint(0);
    std::FILE *in = std::fopen(path.c_str(), "r");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(bpf_ReadBreakPoint(in, l, f, 0), 3);
    std::fclose(in);
    EXPECT_EQ(l->nb, 3);
    EXPECT_GE(l->capacity, 10);
    EXPECT_EQ(l->vectY[2], 3);
    bpf_FreeBreakPoint(l);
  }
}

} // namespace
