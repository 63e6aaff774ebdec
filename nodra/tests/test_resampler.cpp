// The rational resampler: ratios, design values, block counts, the whole
// stream against scipy.signal.resample_poly, and its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "nodra/Resampler.h"
#include "testing/python.h"

using quenorcommon_float::GetResamplerRatio;
using quenorcommon_float::Resampler;

namespace {
// Writes a block after the kept history and processes it.
unsigned push(Resampler &r, const float *x, unsigned n, std::vector<float> &out)
{
  // The buffer starts with tapsPerPhase - 1 samples of history that the filter still needs, so new
  // samples go right behind them. n must not exceed the block size given to the constructor, since
  // the buffer has room for just that many more.
  std::copy(x, x + n, r.inputBuffer.data + r.tapsPerPhase - 1);
  const size_t at = out.size();
  // Grows the output by the expected count plus 2 for rounding, then cuts it back to what was
  // really produced. The range is built after the resize because growing the vector can move its
  // storage.
  out.resize(at + n * r.upFactor / r.downFactor + 2);
  dorix::VectorRange<float> range(out.data() + at, static_cast<int>(out.size() - at));
  const unsigned got = r.DoProcess(n, range);
  out.resize(at + got);
  return got;
}
void flush(Resampler &r, std::vector<float> &out)
{
  const size_t at = out.size();
  // The tail asked for is as long as the delay, which makes up for the samples dropped at the
  // start of the stream.
  out.resize(at + static_cast<size_t>(r.delay));
  dorix::VectorRange<float> range(out.data() + at, r.delay);
  r.FlushFilter(range);
}
} // namespace

TEST(NodraResampler, RatiosAgainstFractions)
{
  // Every ordered pair is tried, equal rates included, which must reduce to 1/1.
  const int rates[] = {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000};
  std::string pairs;
  std::vector<unsigned> got;
  for (int in : rates)
    for (int out : rates) {
      unsigned p = 0, q = 0;
      // The ratio is output over input in lowest terms, up factor first: 48000 to 22050 gives
      // 147/320.
      GetResamplerRatio(in, out, p, q);
      got.push_back(p);
      got.push_back(q);
      pairs += "(" + std::to_string(in) + "," + std::to_string(out) + "),";
    }
  const auto ref =
      tavotest::numpy("from fractions import Fraction\nout = []\nfor i, o in [" + pairs +
                          "]:\n  f = Fraction(o, i)\n  out += [f.numerator, "
                          "f.denominator]\n",
                      {});
  ASSERT_EQ(ref.size(), got.size());
  // Numerators and denominators alternate in the list, so i / 2 names the rate pair that failed.
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(got[i], static_cast<unsigned>(ref[i])) << i / 2;
  // Preset to 9 so that a call that leaves the outputs untouched would fail. An output rate of 0
  // must give 0/1, as a reduced fraction does.
  unsigned p = 9, q = 9;
  GetResamplerRatio(44100, 0, p, q);
  EXPECT_EQ(p, 0u);
  EXPECT_EQ(q, 1u);
}

TEST(NodraResampler, DesignValues)
{
  // L is the design length 20 * max(P, Q) + 1 and nz the zeros put before it, so that the centre
  // falls on a whole output sample. For 441/320 the half length is 4410, 4410 mod 320 = 250, nz =
  // 70, and the delay is 4480/320 = 14. X is R/P rounded up to a multiple of four: 8891/441 needs
  // 21 taps, stored as 24.
  struct Case {
    int in, out;
    unsigned P, Q;
    int L, nz, R, D, X;
  } cases[] = {
      {44100, 22050, 1, 2, 41, 2, 43, 11, 44},
      {22050, 44100, 2, 1, 41, 1, 42, 21, 24},
      {48000, 22050, 147, 320, 6401, 320, 6721, 11, 48},
      {8000, 11025, 441, 320, 8821, 70, 8891, 14, 24},
      {44100, 16000, 160, 441, 8821, 441, 9262, 11, 60},
  };
  for (const auto &c : cases) {
    Resampler r(c.in, c.out, 256);
    EXPECT_TRUE(r.active);
    EXPECT_EQ(r.upFactor, c.P);
    EXPECT_EQ(r.downFactor, c.Q);
    EXPECT_EQ(r.filterLength, c.R);
    EXPECT_EQ(r.filterLength - c.nz, c.L);
    EXPECT_EQ(r.delay, c.D);
    EXPECT_EQ(r.skipLeft, c.D);
    EXPECT_EQ(r.tapsPerPhase, c.X);
    // History plus one full block: 256 + 43 = 299 samples for the first case.
    EXPECT_EQ(r.inputBuffer.length, 256 + c.X - 1);
    EXPECT_TRUE(r.firstBlock);
    EXPECT_EQ(r.phase, 0);
    // Four tables, each X x P, aligned; table k is table 0 moved up k rows.
    for (int t = 0; t < 4; ++t) {
      EXPECT_EQ(r.phaseTables[t].rows, c.X);
      EXPECT_EQ(r.phaseTables[t].cols, static_cast<int>(c.P));
      EXPECT_EQ(reinterpret_cast<uintptr_t>(r.phaseTables[t].data) % 16, 0u);
      // Compares phase 0 only. Rows that would come from beyond the table must be zero: with X =
      // 44, row 41 of table 3 would need row 44.
      for (int i = 0; i < c.X; ++i)
        EXPECT_EQ(r.phaseTables[t](i, 0), i + t < c.X ? r.phaseTables[0](i + t, 0) : 0.0f);
    }
  }
}

TEST(NodraResampler, StreamEqualsResamplePoly)
{
  struct Case {
    int in, out, n;
  } cases[] = {{44100, 22050, 5000},
               {22050, 44100, 3001},
               {48000, 22050, 4000},
               {8000, 11025, 2500},
               {44100, 16000, 4410}};
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-1, 1);
  for (const auto &c : cases) {
    const int maxBlock = 512;
    Resampler r(c.in, c.out, maxBlock);
    std::vector<float> x(static_cast<size_t>(c.n));
    for (auto &v : x)
      v = u(rng);
    std::vector<float> y;
    // Random block sizes make block borders fall at arbitrary phases, so an error in the history
    // or phase carried between calls would show against the one-shot reference.
    std::uniform_int_distribution<int> blk(1, maxBlock);
    int pos = 0;
    bool first = true;
    while (pos < c.n) {
      // The first block is long enough to yield the whole delay.
      int n = first ? maxBlock : blk(rng);
      first = false;
      n = std::min(n, c.n - pos);
      push(r, x.data() + pos, static_cast<unsigned>(n), y);
      pos += n;
    }
    flush(r, y);
    const long P = r.upFactor, Q = r.downFactor;
    // After the flush the stream has ceil(n * P / Q) samples, the length of resample_poly's
    // result: 2500 samples at 441/320 give 3446.
    EXPECT_EQ(static_cast<long>(y.size()), (c.n * P + Q - 1) / Q) << c.in << "->" << c.out;
    // Ten zero crossings on each side of the centre. Only the 41-tap designs fall below the
    // script's limit of 200 for firls.
    const std::string L = std::to_string(2 * 10 * std::max(P, Q) + 1);
    const auto ref = tavotest::numpy(
        "import scipy.signal as ss\nP, Q = " + std::to_string(P) + ", " + std::to_string(Q) +
            "\nL = " + L +
            "\nx = np.float32((0.5/max(P, Q))*2)\n"
            // scipy's firls solves the full system: the long designs take the
            // ideal low-pass that it equals (checked in the matrix library).
            "n = np.arange(L) - L // 2\n"
            "h0 = ss.firls(L, [0, x, x, 1], [1, 1, 0, 0]) if L < 200 else x * np.sinc(x * n)\n"
            "h = h0 * ss.windows.kaiser(L, 5.0)\n"
            "out = ss.resample_poly(ins[0].astype(np.float64), P, Q, window=h)\n",
        {x});
    ASSERT_EQ(ref.size(), y.size()) << c.in << "->" << c.out;
    // Keeps the largest error and checks it once, so a mismatch gives one message per rate pair
    // instead of thousands.
    double worst = 0;
    for (size_t i = 0; i < y.size(); ++i)
      worst = std::max(worst, std::fabs(y[i] - ref[i]));
    EXPECT_LT(worst, 1e-5) << c.in << "->" << c.out;
  }
}

TEST(NodraResampler, LanesEqualThePlainLoop)
{
  for (int out : {22050, 16000, 11025}) {
    // Two equal resamplers are needed because a call advances the history and the phase; running
    // both loops on one object would feed them different states.
    Resampler a(44100, out, 300), b(44100, out, 300);
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<float> ya(400), yb(400);
    for (int call = 0; call < 5; ++call) {
      // Blocks of 37, 98, 159, 220 and 281 samples stay below the limit of 300 and, at these
      // ratios, within the 400 output places.
      const unsigned n = 37 + 61 * call;
      for (unsigned i = 0; i < n; ++i)
        a.inputBuffer.data[a.tapsPerPhase - 1 + i] = b.inputBuffer.data[b.tapsPerPhase - 1 + i] =
            u(rng);
      dorix::VectorRange<float> ra(ya.data(), 400), rb(yb.data(), 400);
      const unsigned na = a.DoProcess(n, ra), nb = b.DoProcessPlain(n, rb);
      ASSERT_EQ(na, nb);
      for (unsigned i = 0; i < na; ++i)
        EXPECT_NEAR(ya[i], yb[i], 1e-6f);
    }
  }
}

TEST(NodraResampler, BlockCounts)
{
  std::vector<float> ones(2048, 0.5f), y;
  {
    Resampler r(44100, 22050, 1024);
    // 1024 samples make 512 outputs, of which the first block drops the delay of 11. The flush
    // below returns 11, so the total is 512 again.
    EXPECT_EQ(push(r, ones.data(), 1024, y), 501u);
    EXPECT_FALSE(r.firstBlock);
    flush(r, y);
    EXPECT_EQ(y.size(), 512u);
  }
  {
    Resampler r(22050, 44100, 1024);
    y.clear();
    // 100 samples make 200 outputs, less the delay of 21.
    EXPECT_EQ(push(r, ones.data(), 100, y), 179u);
  }
  {
    // A call with no samples still ends the first block.
    Resampler r(44100, 22050, 1024);
    y.clear();
    EXPECT_EQ(push(r, ones.data(), 0, y), 0u);
    EXPECT_FALSE(r.firstBlock);
    // The empty call used up the first block, so nothing is dropped any more and all 50 outputs
    // appear.
    EXPECT_EQ(push(r, ones.data(), 100, y), 50u);
  }
  {
    // A first block shorter than the delay drops only what it yields.
    Resampler r(44100, 22050, 1024);
    y.clear();
    EXPECT_EQ(push(r, ones.data(), 10, y), 0u);
    // Ten samples make 5 outputs, all of them dropped, which leaves 11 - 5 = 6 on the counter. The
    // next block drops none of these, so the total below is 50 + 11 = 61.
    EXPECT_EQ(r.skipLeft, 6);
    EXPECT_EQ(push(r, ones.data(), 100, y), 50u);
    flush(r, y);
    EXPECT_EQ(y.size(), 61u);
  }
}

TEST(NodraResampler, InactiveAndRefused)
{
  // Equal rates make an inactive resampler without buffer or delay, and flushing it must leave the
  // caller's output as it was, which the sentinel checks.
  Resampler same(44100, 44100, 512);
  EXPECT_FALSE(same.active);
  EXPECT_EQ(same.delay, 0);
  EXPECT_EQ(same.inputBuffer.length, 0);
  float sentinel = 3;
  dorix::VectorRange<float> out(&sentinel, 1);
  same.FlushFilter(out);
  EXPECT_EQ(sentinel, 3);

  for (auto rates : {std::pair<int, int>(0, 44100), std::pair<int, int>(22050, 0)}) {
    // Stays empty if the constructor doesn't throw, so a missing exception fails the comparison
    // too.
    std::string what;
    try {
      Resampler r(rates.first, rates.second, 512);
    } catch (const dorix::error &e) {
      what = e.what();
    }
    EXPECT_EQ(what, "dorix error: The resampler can't operate with sampling rates equal to "
                    "zero.\n Check the user code for roundings.");
  }
}

TEST(NodraResampler, FactorsAboveTheBoundRefusedBeforeDesign)
{
  // Length grows with the larger factor, so 2^30 would call for 20 * 2^30 + 1 taps. The bound is
  // inclusive: 65536/1 is accepted. The expected ratios are those the resampler itself arrives at,
  // not always the exact fraction, as 2147483647 to 1 shows with 1/2147483648.
  struct Case {
    int in, out;
    const char *ratio; // empty: accepted
  } cases[] = {
      {1, 1 << 30, "1073741824/1"},
      {1 << 30, 1, "1/1073741824"},
      {2147483647, 1, "1/2147483648"},
      {100003, 100004, "99865/99864"},
      {100003, 1, "1/100003"},
      {1, 65536, ""},
      {44100, 48000, ""},
  };
  for (const auto &c : cases) {
    std::string what;
    try {
      Resampler r(c.in, c.out, 64);
      EXPECT_TRUE(r.active);
      EXPECT_LE(std::max(r.upFactor, r.downFactor), 65536u);
    } catch (const dorix::error &e) {
      what = e.what();
    }
    // An empty string selects the accepted branch, where no message may have been caught.
    if (*c.ratio)
      EXPECT_EQ(what, "dorix error: The resampler can't convert " + std::to_string(c.in) +
                          " Hz to " + std::to_string(c.out) + " Hz: the reduced ratio " + c.ratio +
                          " has a factor above 65536.");
    else
      EXPECT_EQ(what, "") << c.in << " " << c.out;
  }
}
