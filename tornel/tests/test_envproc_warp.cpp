// Frequency warping of envelopes: the resampling along warp points against
// numpy.interp, the warps one frame's header and settings produce, dense
// warp functions and the parabolic peak offset against numpy.polyfit.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "envproc_fixture.h"
#include "envproc_sizing.h"
#include "testing/python.h"
#include "tornel/envelope/warping.h"

using trn_internal::EnvelopeProcessor;
using trntest::errorOf;
using trntest::setValues;
using trntest::valuesOf;

namespace {

// A warp is a pair of point lists, targets and sources, in bins: the output at target bin k is the
// input read at the matching source position. The free function freqDistort applies such lists and
// is checked against numpyWarp on its own. The fixture then checks which lists warpEnvelope builds
// from the header's factor, the limit and the warp parameters, and what it does to both envelopes.
// After a warp the lists can be read in the processor's mSourceSpec (targets) and mSourcePhaSpec
// (sources). vec only converts a list to the library's vector type.
dorix::DoriXVector<float> vec(const std::vector<float> &x)
{
  dorix::DoriXVector<float> v(int(x.size()));
  for (std::size_t i = 0; i < x.size(); ++i)
    v[int(i)] = x[i];
  return v;
}

// numpy's piecewise-linear warp: in read at np.interp(k, targets, sources).
std::vector<double> numpyWarp(const std::vector<float> &t, const std::vector<float> &o,
                              const std::vector<float> &in)
{
  // The first interp turns each output bin into a position in the input, and the second reads the
  // input there. Both hold their end values, so a position beyond the last bin gives the last
  // value.
  return tavotest::numpy("t, o, x = ins\n"
                         "pos = np.interp(np.arange(len(x)), t, o)\n"
                         "out = np.interp(pos, np.arange(len(x)), x)\n",
                         {t, o, in});
}

std::vector<float> distorted(const std::vector<float> &t, const std::vector<float> &o,
                             const std::vector<float> &in)
{
  dorix::DoriXVectorDC<float> x, out;
  setValues(x, in);
  freqDistort(vec(t), vec(o), x, out);
  return valuesOf(out);
}

// make() builds the processor from p as it stands, so settings have to be in p before the call;
// later changes go to the members of ep. The mask 10, the log flag and the factor 0.25 on the
// source differ from one another so that warpEnvelope can be seen to pass each of them on.
struct Warp : ::testing::Test {
  trntest::EnvEngine e;
  ParametresAnalyseur p;
  std::unique_ptr<EnvelopeProcessor> ep;
  std::unique_ptr<FrameHeader> h = trntest::headerAt(0);
  EnvelopeProcessor::AmpEnv src, dst;
  EnvelopeProcessor::PhaEnv srcPha, dstPha;

  void make(int n, double sr)
  {
    ep = std::make_unique<EnvelopeProcessor>(e.g.get(), p, false, 0, 0);
    trntest::sizeProcessor(*ep, n, sr);
    std::vector<float> v(n / 2 + 1), ph(n / 2 + 1);
    for (int k = 0; k <= n / 2; ++k) {
      v[std::size_t(k)] = std::sin(0.3f * k) + 0.1f * k;
      // A quadratic phase has a different step at each bin, so reading it at a wrong position
      // changes the result.
      ph[std::size_t(k)] = 0.01f * k * k;
    }
    setValues(src, v);
    setValues(srcPha, ph);
    src.mCont = 10;
    src.mIsLog = true;
    src.enerNormFact = 0.25f;
    srcPha.mCont = 10;
  }
  void warp(double g, float f0 = 100)
  {
    h->mEnvTransFactor = g;
    ep->warpEnvelope(*h, f0, src, srcPha, dst, dstPha);
  }
};

} // namespace

TEST(FreqDistort, RandomMonotoneWarpsAgainstNumpy)
{
  // The fixed seed makes the trials repeatable.
  std::mt19937 rng(66);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  for (int trial = 0; trial < 12; ++trial) {
    // Lengths run from 17 to 72 and lists from 2 to 6 points.
    const int L = 17 + trial * 5, m = 2 + trial % 5;
    std::vector<float> t{0.0f}, o{0.0f}, in(static_cast<std::size_t>(L));
    for (auto &x : in)
      x = 4 * u(rng) - 2;
    for (int i = 1; i < m; ++i)
      t.push_back(float(L - 1) * float(i) / float(m - 1) * (0.7f + 0.3f * u(rng)));
    // The targets must reach the last bin, L - 1, or freqDistort refuses them. The inner points
    // are below L - 1, so this one stays last after sorting, and 0 stays first.
    t.back() = float(L - 1) * (1 + u(rng));
    std::sort(t.begin(), t.end());
    for (int i = 1; i < m; ++i)
      // Rising mostly, falling on odd trials (a fold of the envelope).
      o.push_back(trial % 2 ? float(L) * u(rng) : o.back() + float(L) * u(rng) / float(m - 1));
    SCOPED_TRACE(trial);
    const std::vector<float> got = distorted(t, o, in);
    const std::vector<double> ref = numpyWarp(t, o, in);
    ASSERT_EQ(ref.size(), got.size());
    for (std::size_t k = 0; k < got.size(); ++k)
      EXPECT_NEAR(got[k], ref[k], 1e-4) << k;
  }
}

TEST(FreqDistort, PointListsAndTheirFaults)
{
  // Squares make a read between bins visible: in the first check output bin 3 lies halfway between
  // sources 1 and 4, at 2.5, and gives (4 + 9) / 2 = 6.5.
  const std::vector<float> in{0, 1, 4, 9, 16};
  // A repeated point is accepted.
  EXPECT_EQ(distorted({0, 2, 2, 4}, {0, 1, 1, 4}, in), (std::vector<float>{0, 0.5f, 1, 6.5f, 16}));
  // Empty lists mean no warp, and the input comes back as it was.
  EXPECT_EQ(distorted({}, {}, in), in);
  // Falling sources: the envelope read backwards.
  EXPECT_EQ(distorted({0, 4}, {4, 0}, in), (std::vector<float>{16, 9, 4, 1, 0}));

  trntest::EnvEngine e; // the catalogue
  // The lists fail for different sizes, for ending at bin 3 when the last bin is 4, and for a
  // target that falls from 3 to 2.
  const struct {
    std::vector<float> t, o;
    std::string error;
  } bad[] = {
      {{0, 4},
       {0},
       "Tornel::InternalError::freqDistort::Target and Original frequency warping "
       "vectors have different size\n"},
      {{0, 3},
       {0, 3},
       "Tornel::InternalError::freqDistort::Target frequency warping vector has "
       "to cover the complete frequency axis\n"},
      {{0, 3, 2, 4},
       {0, 3, 2, 4},
       "Tornel::ParameterFileError" + trntest::text("envelope-warp:targfreq_decreasing")},
  };
  for (const auto &c : bad)
    EXPECT_EQ(errorOf([&] { distorted(c.t, c.o, in); }), c.error);
}

TEST_F(Warp, NoWarpCopiesBothEnvelopes)
{
  make(8, 8000);
  // Interpolating with an infinite value could turn it into NaN, so this bin shows that the
  // envelope is copied and not resampled.
  src[0] = -INFINITY;
  // A factor that differs from 1 by 1e-8 is still treated as no warp.
  for (double g : {1.0, 1.0 + 1e-8}) {
    warp(g);
    EXPECT_EQ(valuesOf(dst), valuesOf(src));
    EXPECT_EQ(valuesOf(dstPha), valuesOf(srcPha));
    EXPECT_EQ(dst.mCont, 10u);
    EXPECT_TRUE(dst.mIsLog);
    EXPECT_EQ(dst.enerNormFact, 0.25f);
    EXPECT_EQ(dstPha.mCont, 10u);
  }
  // The second input's chain does not warp under a transposition mode.
  ep->mInputIndex = 1;
  ep->mTransMode = 1;
  warp(2.0);
  EXPECT_EQ(valuesOf(dst), valuesOf(src));
}

TEST_F(Warp, TranspositionFactorScalesTheAxis)
{
  make(8, 8000);
  warp(2.0);
  EXPECT_EQ(valuesOf(ep->mSourceSpec), (std::vector<float>{0, 4}));
  EXPECT_EQ(valuesOf(ep->mSourcePhaSpec), (std::vector<float>{0, 8}));
  // Output bins 1 and 2 read bins 2 and 4; bins 3 and 4 would read 6 and 8 and get the last value
  // instead.
  EXPECT_EQ(valuesOf(dst), (std::vector<float>{src[0], src[2], src[4], src[4], src[4]}));
  EXPECT_EQ(dst.enerNormFact, 0.25f);
  // Without a phase envelope the phase is not warped.
  EXPECT_EQ(dstPha.size(), 0);

  make(64, 8000);
  // The phase is warped only with this flag on, and then along the same points as the amplitude.
  ep->mEnvPhase = true;
  warp(0.5);
  const std::vector<double> ref =
      numpyWarp({0, 32}, {0, 16}, std::vector<float>(src.data, src.data + src.size()));
  const std::vector<double> refPha =
      numpyWarp({0, 32}, {0, 16}, std::vector<float>(srcPha.data, srcPha.data + srcPha.size()));
  ASSERT_EQ(ref.size(), 33u);
  for (int k = 0; k <= 32; ++k) {
    EXPECT_NEAR(dst[k], ref[std::size_t(k)], 1e-5);
    EXPECT_NEAR(dstPha[k], refPha[std::size_t(k)], 1e-5);
  }
  // With factor 0.5 the upper half of the envelope is never read: the last output bin, 32, takes
  // source bin 16.
  EXPECT_EQ(dst[32], src[16]);
}

TEST_F(Warp, TheLimitKeepsTheLowBand)
{
  p.mEnvTr = 1000;
  p.mEnvTrHz = true;
  make(512, 16000);
  warp(2.0, -1);
  // 1000 Hz is bin 32 at 31.25 Hz per bin. Up to there the points are equal, and above it the
  // sources rise to 2 * 256 = 512, so the warp stays continuous at the limit.
  EXPECT_EQ(valuesOf(ep->mSourceSpec), (std::vector<float>{0, 32, 256}));
  EXPECT_EQ(valuesOf(ep->mSourcePhaSpec), (std::vector<float>{0, 32, 512}));
  for (int k = 0; k <= 32; ++k)
    EXPECT_EQ(dst[k], src[k]);
  const std::vector<double> ref = numpyWarp({0, 32, 256}, {0, 32, 512}, valuesOf(src));
  for (int k = 0; k <= 256; ++k)
    EXPECT_NEAR(dst[k], ref[std::size_t(k)], 1e-4) << k;

  // A multiple of f0, with the envelope's first peak standing in for f0.
  ep->mEnvTransInHz = false;
  ep->mEnvTrans = 2;
  // The first peak is at bin 5, and its neighbours are both 4, so there is no offset between bins.
  // Twice that gives the break at bin 10, used because the f0 of -1 is no valid one.
  std::vector<float> bump(257, 0.0f);
  const float rise[] = {0, 1, 2, 3, 4, 6, 4, 3, 2, 1};
  std::copy(std::begin(rise), std::end(rise), bump.begin());
  setValues(src, bump);
  warp(2.0, -1);
  EXPECT_EQ(valuesOf(ep->mSourceSpec), (std::vector<float>{0, 10, 256}));
  warp(2.0, 100); // 200 Hz is bin 6.4
  EXPECT_NEAR(ep->mSourceSpec[1], 6.4f, 1e-6);
  // A break above the half spectrum makes the targets decrease.
  ep->mEnvTrans = 100;
  // 100 times 100 Hz is 10000 Hz, or bin 320, which puts the targets at 0, 320 and 256.
  EXPECT_EQ(errorOf([&] { warp(2.0, 100); }),
            "Tornel::ParameterFileError" + trntest::text("envelope-warp:targfreq_decreasing"));
}

TEST_F(Warp, WarpParametersFromTheirSource)
{
  p.mEnvWarp = e.file("w.txt", "2\n0 0 0 2000 4000\n");
  make(16, 8000);
  warp(1.0);
  // Hz to bins: 4000 Hz is bin 8, 2000 Hz bin 4.
  EXPECT_EQ(valuesOf(ep->mSourceSpec), (std::vector<float>{0, 8}));
  EXPECT_EQ(valuesOf(ep->mSourcePhaSpec), (std::vector<float>{0, 4}));
  EXPECT_NEAR(dst[8], src[4], 1e-6);
  warp(1.5); // sources scaled by the factor
  EXPECT_EQ(valuesOf(ep->mSourcePhaSpec), (std::vector<float>{0, 6}));

  // An empty warp from a real-time row is the factor's plain scaling.
  p.mEnvWarp = "@0@";
  make(16, 8000);
  // The frame has one row and it is empty, so no points come from the parameters, and the last
  // source is 8 * 2 = 16.
  trntest::setRows(*h, {{}});
  h->mvRtParams.resize(1);
  h->mvRtParams[0] = 0;
  warp(2.0);
  EXPECT_EQ(valuesOf(ep->mSourcePhaSpec), (std::vector<float>{0, 16}));

  // A requested warp without an envelope is an error, not a silent copy.
  src.resize(0);
  EXPECT_EQ(errorOf([&] { warp(2.0); }), " trn::EnvelopeProcessor::warpEnvelope:: envelope "
                                         "transformation requested but no envelope available!!");
}

TEST_F(Warp, DenseWarpFunctions)
{
  make(16, 8000);
  dorix::Range<int> range;
  dorix::DoriXVector<float> w;
  // Without a limit the function covers the whole half spectrum. The end of the range is
  // inclusive, so 0 to 8 gives nine values.
  ep->getWarpFun(1.5f, 100, ep->mSourceSpec, range, w);
  EXPECT_EQ(range.start, 0);
  EXPECT_EQ(range.end, 8);
  EXPECT_EQ(valuesOf(w), (std::vector<float>{0, 1.5f, 3, 4.5f, 6, 7.5f, 9, 10.5f, 12}));
  const dorix::Range<int> r(0, 8);
  // A break at 0, at the last bin or beyond it leaves no room for two segments, so the whole axis
  // is scaled by 1.5.
  for (float b : {0.0f, 8.0f, 20.0f}) {
    ep->createWarpScale(1.5f, b, r, w);
    EXPECT_EQ(w[8], 12.0f);
    EXPECT_EQ(w[3], 4.5f);
  }
  // Identity up to bin 4, then linear to 1.5 times the end.
  ep->createWarpScale(1.5f, 4, r, w);
  // The end is 1.5 * 8 = 12, so the part above the break climbs from 4 to 12 in four bins, with a
  // slope of 2 instead of 1.5.
  EXPECT_EQ(valuesOf(w), (std::vector<float>{0, 1, 2, 3, 4, 6, 8, 10, 12}));
  // With the limit: 1000 Hz at 8000 Hz and N 16 is bin 2.
  ep->mEnvTrans = 1000;
  ep->mEnvTransInHz = true;
  ep->getWarpFun(2.0f, -1, ep->mSourceSpec, range, w);
  EXPECT_EQ(w[2], 2.0f);
  EXPECT_EQ(w[8], 16.0f);
  // From bin 2 the function climbs to 2 * 8 = 16 in six bins, so bin 5 is at 2 + 3 * 14 / 6 = 9.
  EXPECT_NEAR(w[5], 2 + 3 * 14.0f / 6, 1e-5);
}

TEST(GetMaxLoc, AgainstTheVertexOfAFittedParabola)
{
  // Three equal values have no curvature, and the vertex formula would divide by zero; the offset
  // is then 0.
  EXPECT_EQ(trn_internal::getMaxLoc(1, 1, 1), 0.0f);
  EXPECT_EQ(trn_internal::getMaxLoc(1, 2, 1), 0.0f);
  // The peak leans towards the larger neighbour, on the right here, but stays within half a bin of
  // the middle value.
  const float rising = trn_internal::getMaxLoc(1, 3, 2);
  EXPECT_GT(rising, 0.0f);
  EXPECT_LT(rising, 0.5f);
  const std::vector<std::vector<float>> triples = {
      {1, 3, 2}, {2, 3, 1}, {0.5f, 4, 3.9f}, {1e-3f, 2e-3f, 1.5e-3f}, {10, 11, 2}, {3, 5, 4.99f}};
  std::vector<float> flat;
  for (const auto &t : triples)
    flat.insert(flat.end(), t.begin(), t.end());
  // The parabola goes through the logarithms of the three values at -1, 0 and 1, and its vertex is
  // at -c1 / (2 * c0).
  const std::vector<double> ref = tavotest::numpy(
      "v = np.log(ins[0].astype(np.float64)).reshape(-1, 3)\n"
      "out = [-c[1] / (2 * c[0]) for c in (np.polyfit([-1, 0, 1], r, 2) for r in v)]\n",
      {flat});
  ASSERT_EQ(ref.size(), triples.size());
  for (std::size_t i = 0; i < triples.size(); ++i)
    EXPECT_NEAR(trn_internal::getMaxLoc(triples[i][0], triples[i][1], triples[i][2]), ref[i], 1e-5);
  // Values at or below the smallest double are fitted as they stand.
  EXPECT_NEAR(trn_internal::getMaxLoc(0, 2, 1), -0.5 * (1 - 0) / (2 * 0.5 * (1 + 0 - 4)), 1e-6);
}
