// The log-normal density against scipy, and the segmental Viterbi search
// against a brute force over every boundary sequence.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "roradi/viterbi.h"
#include "roradi_test_support.h"
#include "testing/python.h"

using dorix::DoriXMatrix;
using dorix::DoriXVector;
using roraditest::values;
using roraditest::vec;

namespace {

DoriXMatrix<float> observations(const std::vector<float> &nucleus,
                                const std::vector<float> &boundary)
{
  DoriXMatrix<float> m(2, int(nucleus.size()), 0.0f);
  for (size_t t = 0; t < nucleus.size(); ++t) {
    m(0, int(t)) = nucleus[t];
    m(1, int(t)) = boundary[t];
  }
  return m;
}

std::vector<int> labels(const std::vector<float> &nucleus, const std::vector<float> &boundary,
                        int D, float w = 1)
{
  return values(FviterbiSegmental(vec<float>({0, 1}), observations(nucleus, boundary),
                                  DoriXVector<float>(D, 1.0f), w)
                    .labels);
}

// Every boundary sequence from the first to the last candidate scored as
// the search scores it (single precision, same order of additions); per case
// the labels of the unique best finite path, padded to 16 with -1, then 1, or
// 17 values of 0 when the best is not unique or not finite.
const char *kBruteForce = R"(
f32 = np.float32
eps = f32(2.0 ** -23)
def lg(v):
    v = f32(v)
    return np.log(eps if v == 0 else v)
lnEps = np.log(eps)
data = ins[0]
pos = 1
res = []
for case in range(int(data[0])):
    T, D, w = int(data[pos]), int(data[pos + 1]), data[pos + 2]
    pos += 3
    O = data[pos:pos + 2 * T].reshape(T, 2).T
    pos += 2 * T
    lD = [lg(v) for v in data[pos:pos + D]]
    pos += D
    lA1 = lg(data[pos])
    pos += 1
    lB0 = [lg(v) for v in O[0]]
    lB1 = [lg(v) for v in O[1]]
    lw = lg(w)
    cand = [t for t in range(T) if (eps if O[1][t] == 0 else O[1][t]) > eps]
    c0, L = cand[0], cand[-1]
    mid = cand[1:-1]
    best, paths = None, []
    for mask in range(2 ** len(mid)):
        path = [c0] + [mid[i] for i in range(len(mid)) if mask >> i & 1] + [L]
        score = f32(f32(lD[0] + lA1) + lB1[c0])
        nuclei, ok = [], True
        for s, t in zip(path, path[1:]):
            d = t - s
            if d >= D or d < 3:
                ok = False
                break
            nuc, interior = s + 1, f32(0)
            for f in range(s + 1, t):
                if lB0[f] > lB0[nuc]:
                    nuc = f
                if lB0[f] > lnEps:
                    interior = f32(interior + lB0[f])
            score = f32(f32(f32(f32(score + lw) + interior) + lB1[t]) + lD[d - 1])
            nuclei.append(nuc)
        if not ok or not np.isfinite(score):
            continue
        if best is None or score > best:
            best, paths = score, [(path, nuclei)]
        elif score == best:
            paths.append((path, nuclei))
    row = [0] * 17
    if len(paths) == 1:
        lab = [0] * (L + 1)
        for b in paths[0][0]:
            lab[b] = 2
        for n in paths[0][1]:
            lab[n] = 1
        row = lab + [-1] * (16 - len(lab)) + [1]
    res += row
out = res
)";

} // namespace

TEST(Lognpdf, AgainstScipy)
{
  const std::vector<float> x = {-1, 0, 1e-3f, 0.5f, 1, 2, 10, 50, 99.5f};
  const auto ref = tavotest::numpy("import scipy.stats\nx = ins[0].astype(np.float64)\n"
                                   "out = [scipy.stats.lognorm(s, scale=np.exp(mu)).pdf(x)"
                                   " for mu, s in ((0, 1), (np.log(50), 0.5), (1.5, 0.2))]\n",
                                   {x});
  ASSERT_EQ(ref.size(), 3 * x.size());
  const float params[3][2] = {{0, 1}, {float(std::log(50.0)), 0.5f}, {1.5f, 0.2f}};
  for (int p = 0; p < 3; ++p) {
    const auto y = lognpdf(vec(x), params[p][0], params[p][1]);
    ASSERT_EQ(y.length, int(x.size()));
    for (size_t i = 0; i < x.size(); ++i) {
      const double r = ref[size_t(p) * x.size() + i];
      EXPECT_NEAR(y[int(i)], r, 3e-5 * r + 1e-30) << p << " " << x[i];
    }
  }
  const auto y = lognpdf(vec<float>({0, -1, 1}), 0, 1);
  EXPECT_EQ(y[0], 0.0f);
  EXPECT_EQ(y[1], 0.0f);
  EXPECT_NEAR(y[2], 0.39894228f, 1e-7);
}

TEST(FviterbiSegmental, AgainstABruteForceOnRandomMatrices)
{
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(0, 1);
  const int cases = 200;
  std::vector<float> data = {float(cases)};
  struct Case {
    std::vector<float> nuc, bnd, dur;
    float w, a1;
  };
  std::vector<Case> all;
  const float weights[] = {0, 0.5f, 1, 2};
  for (int c = 0; c < cases; ++c) {
    Case k;
    const int T = 4 + int(u(rng) * 11); // 4 .. 14
    const int D = 4 + int(u(rng) * 13);
    for (int t = 0; t < T; ++t) {
      k.nuc.push_back(u(rng) < 0.2f ? 0 : u(rng));
      k.bnd.push_back(t == 0 || t == T - 1 ? 0.05f + u(rng) : (u(rng) < 0.4f ? 0 : u(rng)));
    }
    for (int d = 0; d < D; ++d)
      k.dur.push_back(u(rng) < 0.1f ? 0 : u(rng));
    k.w = weights[c % 4];
    k.a1 = 0.1f + u(rng);
    data.insert(data.end(), {float(T), float(D), k.w});
    for (int t = 0; t < T; ++t)
      data.insert(data.end(), {k.nuc[size_t(t)], k.bnd[size_t(t)]});
    data.insert(data.end(), k.dur.begin(), k.dur.end());
    data.push_back(k.a1);
    all.push_back(k);
  }
  const auto ref = tavotest::numpy(kBruteForce, {data});
  ASSERT_EQ(ref.size(), size_t(cases) * 17);
  int compared = 0;
  for (int c = 0; c < cases; ++c) {
    const Case &k = all[size_t(c)];
    const double *row = ref.data() + size_t(c) * 17;
    if (row[16] != 1)
      continue;
    ++compared;
    const auto got =
        values(FviterbiSegmental(vec<float>({0, k.a1}), observations(k.nuc, k.bnd), vec(k.dur), k.w)
                   .labels);
    std::vector<int> want;
    for (int i = 0; i < 16 && row[i] >= 0; ++i)
      want.push_back(int(row[i]));
    ASSERT_EQ(got, want) << "case " << c;
  }
  EXPECT_GT(compared, cases / 2);
}

TEST(FviterbiSegmental, SmallCases)
{
  const std::vector<float> nuc = {0.1f, 0.2f, 0.3f, 0.9f, 0.4f, 0.9f, 0.2f, 0.1f, 0.3f, 0.2f};
  std::vector<float> two(10, 0), three(10, 0);
  two[0] = two[9] = 1;
  three[0] = three[2] = three[9] = 1;
  // One segment of 9 frames; the first of two equal largest nuclei.
  const std::vector<int> one = {2, 0, 0, 1, 0, 0, 0, 0, 0, 2};
  EXPECT_EQ(labels(nuc, two, 20), one);
  // A segment of 2 frames scores -inf: 0 -> 9 wins over 0 -> 2 -> 9.
  EXPECT_EQ(labels(nuc, three, 20), one);

  // Equal totals: the nearer predecessor (the shorter last segment) wins.
  std::vector<float> ones(9, 1), b3(9, 0);
  b3[0] = b3[4] = b3[8] = 1;
  EXPECT_EQ(labels(ones, b3, 20), std::vector<int>({2, 1, 0, 0, 2, 1, 0, 0, 2}));

  // A last candidate farther than D - 1 frames from every other: no label.
  std::vector<float> far(26, 0), n26(26, 0.5f);
  far[0] = far[25] = 1;
  EXPECT_EQ(labels(n26, far, 20), std::vector<int>(26, 0));

  // Zero nucleus frames add nothing: with a segment weight of 0.5 one segment
  // beats two; had frame 3 added ln(eps), two would win.
  std::vector<float> zn(11, 0), zb(11, 0);
  zn[1] = zn[2] = 1;
  zb[0] = zb[3] = zb[10] = 1;
  std::vector<int> single(11, 0);
  single[0] = single[10] = 2;
  single[1] = 1;
  EXPECT_EQ(labels(zn, zb, 20, 0.5f), single);

  // A segment weight of 0 is eps.
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> u(0, 1);
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<float> n(30), b(30);
    for (int t = 0; t < 30; ++t) {
      n[size_t(t)] = u(rng);
      b[size_t(t)] = u(rng) < 0.5f ? 0 : u(rng);
    }
    b[0] = b[29] = 1;
    EXPECT_EQ(labels(n, b, 12, 0), labels(n, b, 12, 1.1920929e-07f)) << trial;
  }
}

TEST(FviterbiSegmental, DegenerateInputsGiveNoLabels)
{
  const std::vector<float> nuc(10, 0.5f);
  std::vector<float> b(10, 0);
  b[0] = b[9] = 1;
  // No duration table: nothing read past it, all labels 0.
  EXPECT_EQ(labels(nuc, b, 0), std::vector<int>(10, 0));
  // A single candidate frame.
  std::vector<float> single(10, 0);
  single[4] = 1;
  EXPECT_EQ(labels(nuc, single, 20), std::vector<int>(5, 0));
  // No candidate, or fewer than two rows.
  EXPECT_EQ(labels(nuc, std::vector<float>(10, 0), 20).size(), 0u);
  EXPECT_EQ(FviterbiSegmental(vec<float>({0, 1}), DoriXMatrix<float>(1, 5, 1.0f),
                              DoriXVector<float>(5, 1.0f), 1)
                .labels.length,
            0);
}
