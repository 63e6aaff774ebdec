/*
 * Runs the true-envelope analyser frame by frame through a test rig and checks the data record,
 * amplitudes and phases it leaves in the output frame. The options are set in a callback when the
 * rig is built; after that, each frame is a load of log envelope and phases followed by
 * finishFrame. An analyser lives as long as its rig and carries its Newton start values from frame
 * to frame, so results can depend on the frames before. Line spectral frequencies are compared
 * with polynomial roots from numpy, edge cases with closed-form values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "road.h"
#include "tenv_rig.h"
#include "dorix/sig_proc/trueenv.h"
#include "testing/python.h"
#include "tornel/analysis/analyse-pre-fft.h"
#include "tornel/analysis/analyse-tenv.h"
#include "tornel/envelope/EnvelopeProcessor.h"
#include "tornel/kernel/factory_table.h"
#include "tornel/kernel/trn.h"
#include "tornel/util/TRNError.h"

namespace {

using trntest::allPoleLogEnvelope;
using trntest::TEnvRig;

// numpy: the Levinson fit of order p to the power spectrum exp(+-2 x) and
// the angles of the roots of A(z) +- z^-(p+1) A(1/z) in (0, pi), ascending.
const char *kLsfRef = R"(
x, pn = ins[0].astype(np.float64), ins[1].astype(np.int64)
p, N, inv = int(pn[0]), int(pn[1]), int(pn[2])
P = np.exp((-2.0 if inv else 2.0) * x)
r = np.fft.irfft(P, N)
import scipy.linalg
a = np.concatenate([[1.0], scipy.linalg.solve_toeplitz(r[:p], -r[1:p + 1])])
ae = np.concatenate([a, [0.0]])
S = ae + ae[::-1]
D = ae - ae[::-1]
ang = []
for poly in (S, D):
    w = np.angle(np.roots(poly))
    ang += [v for v in w if 1e-9 < v < np.pi - 1e-9]
out = np.sort(np.array(ang))
)";

TEST(TEnvAnalysis, LsfAgainstNumpyRootsAndNewton)
{
  const int N = 1024, p = 20;
  const std::vector<float> env = allPoleLogEnvelope(N);
  const std::vector<float> zeros(static_cast<std::size_t>(N / 2 + 1), 0.0f);
  for (int inv = 0; inv <= 1; ++inv) {
    const std::vector<double> ref =
        tavotest::numpy(kLsfRef, {env, {float(p), float(N), float(inv)}});
    // S and D have 21 roots each for p = 20. The roots at z = -1 (S) and z = 1 (D) fall to the
    // 1e-9 margins, and of the 20 conjugate pairs left only the upper halves count, which gives p
    // angles.
    ASSERT_EQ(ref.size(), std::size_t(p));
    for (int method : {1, 2}) {
      SCOPED_TRACE("inverse " + std::to_string(inv) + " method " + std::to_string(method));
      // A new rig for each method and direction, so that no start values carry over from another
      // combination.
      TEnvRig rig(inv ? "tenv_inv" : "tenv", N, N, [&](TEnvRig &r) {
        r.p.mDataOutput = true;
        r.p.mLsf = true;
        r.p.mLsfOrder = p;
        r.p.mLsfMethod = method;
      });
      // Two frames: Newton's second start is the first frame's solution.
      for (int frame = 0; frame < 2; ++frame) {
        rig.load(env, zeros);
        rig.tenv().finishFrame(&rig.out());
        const auto &c = rig.out().fhead.mvAnaData;
        ASSERT_EQ(rig.out().fhead.mAnaDataKind, 4);
        ASSERT_EQ(c.size(), p + 1);
        for (int k = 0; k < p; ++k)
          EXPECT_NEAR(c[k], ref[static_cast<std::size_t>(k)], 1e-5) << k;
        EXPECT_TRUE(std::isfinite(c[p]) && c[p] > 0);
        // The envelope leaves linear (or inverted).
        for (int i = 0; i <= N / 2; i += 37)
          EXPECT_NEAR(std::log(rig.out().mAmp[i]), inv ? -env[i] : env[i], 1e-5) << i;
      }
      // Newton refines its start values; reset returns them to init's.
      TEnv &t = rig.tenv();
      // The sum and the difference polynomial each keep p / 2 starts, one for each of their
      // conjugate root pairs.
      ASSERT_EQ(t.mLsfStartSum.size(), p / 2);
      if (method == 2) {
        EXPECT_NE(t.mLsfStartSum[0], 2.0 * (2.0 * 0.5 / (p / 2) - 1.0));
      }
      t.reset();
      for (int i = 0; i < p / 2; ++i) {
        // Evenly spaced starts inside (-2, 2): with p = 20 they run from -1.8 (i = 0) to 1.8 (i =
        // 9) in steps of 0.4. The comparison is exact, so the order of operations matters here.
        const double x0 = 2.0 * (2.0 * (i + 0.5) / (p / 2) - 1.0);
        EXPECT_EQ(t.mLsfStartSum[i], x0);
        EXPECT_EQ(t.mLsfStartDifference[i], x0);
      }
    }
  }
}

// Newton's start values after a frame whose iteration diverges are init's
// again: the next frame's line spectral frequencies are those of a fresh
// analyser on that frame.
TEST(TEnvAnalysis, LsfStartsAfterNewtonDivergence)
{
  const int N = 1024, p = 20, h = p / 2;
  const std::vector<float> env = allPoleLogEnvelope(N);
  const std::vector<float> zeros(static_cast<std::size_t>(N / 2 + 1), 0.0f);
  const std::vector<double> ref = tavotest::numpy(kLsfRef, {env, {float(p), float(N), 0.0f}});
  ASSERT_EQ(ref.size(), std::size_t(p));
  auto configure = [&](TEnvRig &r) {
    r.p.mDataOutput = true;
    r.p.mLsf = true;
    r.p.mLsfOrder = p;
    r.p.mLsfMethod = 2;
  };
  // Returns a copy of the data record, because the next finishFrame on the same rig writes to the
  // same output frame.
  auto frame = [&](TEnvRig &rig) {
    rig.load(env, zeros);
    rig.tenv().finishFrame(&rig.out());
    const auto &c = rig.out().fhead.mvAnaData;
    return std::vector<float>(c.data, c.data + c.size());
  };
  TEnvRig fresh("tenv", N, N, configure);
  const std::vector<float> want = frame(fresh);
  ASSERT_EQ(want.size(), std::size_t(p + 1));
  for (int k = 0; k < p; ++k)
    ASSERT_NEAR(want[k], ref[static_cast<std::size_t>(k)], 1e-5) << k;

  const double nan = std::nan("");
  // The mixed cases spoil one polynomial and leave the other a finite start within (-2, 2). Both
  // arrays must still return to init's values afterwards.
  const struct {
    const char *name;
    double sum, difference; // start values left by the frame before
  } cases[] = {
      {"both starts not a number", nan, nan},
      {"sum starts not a number", nan, 0.5},
      {"difference starts not a number", -0.5, nan},
      {"starts beyond the unit circle", 1e30, -1e30},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TEnvRig rig("tenv", N, N, configure);
    TEnv &t = rig.tenv();
    // A first frame, so that its solution became the start.
    frame(rig);
    // Confirms that the first frame moved the starts away from -1.8, so they really are state that
    // the next frame picks up.
    ASSERT_NE(t.mLsfStartSum[0], 2.0 * (2.0 * 0.5 / h - 1.0));
    for (int i = 0; i < h; ++i) {
      t.mLsfStartSum[i] = c.sum;
      t.mLsfStartDifference[i] = c.difference;
    }
    // The diverging frame: its values come from the fallback, and the
    // starts are init's again.
    const std::vector<float> diverged = frame(rig);
    ASSERT_EQ(diverged.size(), std::size_t(p + 1));
    for (int k = 0; k < p; ++k)
      EXPECT_NEAR(diverged[k], ref[static_cast<std::size_t>(k)], 1e-5) << k;
    for (int i = 0; i < h; ++i) {
      const double x0 = 2.0 * (2.0 * (i + 0.5) / h - 1.0);
      EXPECT_EQ(t.mLsfStartSum[i], x0) << i;
      EXPECT_EQ(t.mLsfStartDifference[i], x0) << i;
    }
    // The stable frame after it: as a fresh analyser's first frame.
    const std::vector<float> next = frame(rig);
    ASSERT_EQ(next.size(), want.size());
    // Exact equality on purpose: Newton from slightly different starts could still agree within
    // 1e-5, and a tolerance would hide starts that were not fully restored.
    for (std::size_t k = 0; k < want.size(); ++k)
      EXPECT_EQ(next[k], want[k]) << k;
  }
}

TEST(TEnvAnalysis, EdgeCases)
{
  const int N = 256, bins = N / 2 + 1;
  std::vector<float> env(bins), pha(bins);
  for (int i = 0; i < bins; ++i) {
    env[i] = std::sin(0.05f * i) - 2.0f;
    pha[i] = 4.0f * std::sin(0.1f * i) + 0.5f; // beyond pi in places
  }
  {
    SCOPED_TRACE("zero frame, LSF order 4");
    TEnvRig rig("tenv", N, N, [](TEnvRig &r) {
      r.p.mDataOutput = true;
      r.p.mLsf = true;
      r.p.mLsfOrder = 4;
    });
    rig.load(env, pha, true);
    rig.tenv().finishFrame(&rig.out());
    const auto &c = rig.out().fhead.mvAnaData;
    ASSERT_EQ(c.size(), 5);
    // These are the frequencies of a flat spectrum: with A(z) = 1 the polynomials are 1 +- z^-5,
    // whose angles in (0, pi) are pi/5, 2pi/5, 3pi/5 and 4pi/5. The fifth value is 0 for a zero
    // frame, where other frames give a positive one.
    for (int k = 0; k < 4; ++k)
      EXPECT_FLOAT_EQ(c[k], float(M_PI * (k + 1) / 5));
    EXPECT_EQ(c[4], 0.0f);
    EXPECT_FALSE(rig.out().mZero);
  }
  {
    SCOPED_TRACE("zero frame, cepstrum of order 40");
    TEnvRig rig("tenv", N, N, [](TEnvRig &r) {
      r.p.mDataOutput = true;
      r.p.mEnvOrderCoefs = 40;
    });
    // Checked before any frame is loaded: the record's kind is settled when the rig is built.
    EXPECT_EQ(rig.out().fhead.mAnaDataKind, 3);
    rig.load(env, pha, true);
    rig.tenv().finishFrame(&rig.out());
    const auto &c = rig.out().fhead.mvAnaData;
    ASSERT_EQ(c.size(), 40);
    for (int k = 0; k < 40; ++k)
      EXPECT_EQ(c[k], 0.0f);
    EXPECT_FALSE(rig.out().mZero);
  }
  {
    SCOPED_TRACE("without envelope phases every phase is 0");
    TEnvRig rig("tenv", N, N);
    rig.load(env, pha);
    rig.tenv().finishFrame(&rig.out());
    for (int i = 0; i < bins; ++i) {
      EXPECT_EQ(rig.out().mPha[i], 0.0f);
      EXPECT_NEAR(rig.out().mAmp[i], std::exp(double(env[i])), 1e-6) << i;
    }
  }
  {
    SCOPED_TRACE("inverse with envelope phases");
    TEnvRig rig("tenv_inv", N, N, [](TEnvRig &r) { r.p.mEnvp = true; });
    EXPECT_NE(rig.tenv().mTEnvData->optFlags & 0x400, 0);
    rig.load(env, pha);
    rig.tenv().finishFrame(&rig.out());
    for (int i = 0; i < bins; ++i) {
      // The inverse negates the phase and wraps it to [-pi, pi]: 4.5 becomes -4.5 + 6.283 = 1.783.
      // The last bin, at N / 2, is expected to be 0 whatever phase was loaded.
      const double want = i == bins - 1 ? 0.0 : std::remainder(-double(pha[i]), 2 * M_PI);
      EXPECT_NEAR(rig.out().mPha[i], want, 1e-5) << i;
      EXPECT_LE(std::fabs(rig.out().mPha[i]), float(M_PI) + 1e-6f);
      // The amplitudes reach exp(3) = 20.1, where neighbouring floats lie 1.9e-6 apart, so 1e-6
      // allows little more than the rounding to float.
      EXPECT_NEAR(rig.out().mAmp[i], std::exp(-double(env[i])), 1e-6) << i;
    }
  }
  {
    SCOPED_TRACE("LSF order equal to the window length");
    TEnvRig rig("tenv", N, N, [](TEnvRig &r) {
      r.p.mDataOutput = true;
      r.p.mLsf = true;
      r.p.mLsfOrder = 64;
    });
    rig.load(env, pha);
    // The order is checked against this count when the frame is finished, not at construction:
    // building the rig with order 64 succeeds, and equality is already an error.
    rig.out().fhead.mValidSamples = 64;
    EXPECT_THROW(rig.tenv().finishFrame(&rig.out()), dorix::error);
  }
  {
    SCOPED_TRACE("order above N/2");
    try {
      // Here the constructor itself must throw, with the rejected order 129 in its message. The
      // lambda can use N without capturing it because N is a compile-time constant.
      TEnvRig rig("tenv", N, N, [](TEnvRig &r) { r.p.mEnvOrderCoefs = N / 2 + 1; });
      ADD_FAILURE() << "no error";
    } catch (const trn_2_103_6::KernelExit &e) {
      EXPECT_NE(std::string(e.what()).find("129"), std::string::npos) << e.what();
    }
  }
}

TEST(TEnvAnalysis, ModuleAndFactory)
{
  // Asks for complex encoding to show that the module replaces the request with linear amplitude
  // and phase. The remaining checks cover what setup alone establishes, without running a frame.
  TEnvRig rig("tenv", 512, 512, [](TEnvRig &r) { r.p.mEncoding = CODE_COMPLEX; });
  EXPECT_STREQ(rig.ana->mName, "True Envelope analysis module");
  EXPECT_EQ(rig.p.mEncoding, CODE_LINAMPPHASE);
  EXPECT_EQ(rig.p.mEnvEstimator, MT_TENV);
  EXPECT_TRUE(rig.tenv().mOutputCepstrum);
  ASSERT_NE(rig.tenv().mEnvProcessor, nullptr);
  EXPECT_EQ(rig.tenv().mInverse, 0);
  EXPECT_EQ(trn_internal::gTRNFactories.tenv, &new_tenv);
}

} // namespace
