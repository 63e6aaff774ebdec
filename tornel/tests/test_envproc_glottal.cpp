// The glottal formant envelope: flat for frames without f0, the pulse
// model's normalised power spectrum plus a level floor against numpy, and
// unwrapped phases.
#include <gtest/gtest.h>

#include <cmath>

#include "envproc_fixture.h"
#include "envproc_sizing.h"
#include "testing/python.h"

using trn_internal::EnvelopeProcessor;
using trntest::valuesOf;

namespace {

// The tests call createGlottalFormantEnvelope directly on a processor sized for N 1024 at 16000
// Hz, so each envelope has 513 bins, 15.625 Hz apart. level goes in and out: a positive value is
// used as it is, while -1 asks for one derived from the pulse spectrum. amp and pha belong to the
// fixture and are reused by successive calls, so each call has to overwrite what the one before
// left there.
struct Glottal : ::testing::Test {
  trntest::EnvEngine e;
  ParametresAnalyseur p;
  std::unique_ptr<EnvelopeProcessor> ep =
      std::make_unique<EnvelopeProcessor>(e.g.get(), p, false, 0, 0);
  dorix::DoriXVectorDC<float> amp, pha;
  Glottal() { trntest::sizeProcessor(*ep, 1024, 16000); }
};

} // namespace

TEST_F(Glottal, FlatWithoutAPulse)
{
  // Each row takes away one condition for a pulse: no f0, no te, an fmax of 15 Hz that lies below
  // the first bin at 15.625 Hz, and a negative fmax.
  const struct {
    float f0, te, fmax;
  } cases[] = {{0, 0.6f, 4000}, {150, 0, 4000}, {150, 0.6f, 15}, {150, 0.6f, -4}};
  for (const auto &c : cases) {
    float level = -1;
    ep->createGlottalFormantEnvelope(c.f0, 100, 0.75f, c.te, 0.03f, 1, c.fmax, level, amp, &pha);
    EXPECT_EQ(valuesOf(amp), std::vector<float>(513, 1.0f));
    EXPECT_EQ(valuesOf(pha), std::vector<float>(513, 0.0f));
    // A flat envelope leaves level untouched, so the -1 still shows that none was derived.
    EXPECT_EQ(level, -1.0f);
  }
}

TEST_F(Glottal, AmplitudesAgainstNumpy)
{
  const float f0 = 150, asym = 0.75f, te = 0.6f, ta = 0.03f;
  float x = 0;
  const float alpha = ep->mGlottModel.getGlottPars(asym, te, ta, x);
  // The model's spectrum at the bins, as the envelope asks for it.
  dorix::DoriXVector<float> fr(513);
  // The model takes frequencies in multiples of f0: bin 10 is 156.25 Hz, which is 1.04 for an f0
  // of 150.
  for (int k = 0; k <= 512; ++k)
    fr[k] = float(k * 16000.0 / (1024.0 * f0));
  dorix::DoriXVector<dorix::cplx<float>> S;
  trn_internal::LFGlottModel model;
  model.createLFModelSpectrum(te, asym, ta, 1.0f, alpha, x, false, fr, S);
  std::vector<float> re, im;
  for (int k = 0; k <= 512; ++k)
    re.push_back(S[k].re), im.push_back(S[k].im);

  for (float given : {-1.0f, 0.02f}) {
    SCOPED_TRACE(given);
    float level = given;
    ep->createGlottalFormantEnvelope(f0, alpha, asym, te, ta, x, 4000, level, amp, &pha);
    if (given > 0) {
      EXPECT_EQ(level, given);
    }
    // The bin nearest f0, round(9.6) = 10, is scaled to the magnitude te * te = 0.36. A derived
    // level is the largest power within h = 6 bins of bin 256 (4000 Hz), so bins 250 to 262. A
    // quarter of the level is added to the power before the root, and the level itself is appended
    // as value 514.
    const std::vector<double> ref =
        tavotest::numpy("re, im, lv = ins\n"
                        "S = re.astype(np.float64) + 1j * im\n"
                        "S[0] = abs(S[1])\n"
                        "N, sr, f0, te, d = 1024, 16000.0, 150.0, 0.6, 256\n"
                        "S = S * te * te / abs(S[int(round(N * f0 / sr))])\n"
                        "P = abs(S) ** 2\n"
                        "level = float(lv[0])\n"
                        "if level <= 0:\n"
                        "    h = int(round(N * 0.5 * f0 * np.sqrt(np.pi / 2) / sr))\n"
                        "    level = max(P[d - h:d + h + 1].max(), 2.019484e-28)\n"
                        "out = np.append(np.sqrt(P + 0.25 * level), level)\n",
                        {re, im, {given}});
    ASSERT_EQ(ref.size(), 514u);
    EXPECT_NEAR(level, ref[513], 1e-6 * ref[513]);
    for (int k = 0; k <= 512; ++k)
      ASSERT_NEAR(amp[k], ref[std::size_t(k)], 2e-5 * ref[std::size_t(k)]) << k;
  }
  // Unwrapped phases: no step beyond pi.
  ASSERT_EQ(pha.size(), 513);
  for (int k = 1; k <= 512; ++k)
    EXPECT_LE(std::fabs(pha[k] - pha[k - 1]), float(M_PI)) << k;
  EXPECT_TRUE(std::fabs(pha[0]) <= float(M_PI));
}

// An f0 above the Nyquist frequency takes its reference at the last bin.
TEST_F(Glottal, ReferenceBinLimitedToTheSpectrum)
{
  float level = -1;
  // 9000 Hz would be bin 576, but the spectrum ends at 512. An index that is not limited would
  // read past the end, which the checks for finite values may reveal.
  ep->createGlottalFormantEnvelope(9000, 100, 0.75f, 0.6f, 0.03f, 1, 8000, level, amp, &pha);
  ASSERT_EQ(amp.size(), 513);
  ASSERT_EQ(pha.size(), 513);
  for (int k = 0; k < 513; ++k) {
    ASSERT_TRUE(std::isfinite(amp[k])) << k;
    ASSERT_TRUE(std::isfinite(pha[k])) << k;
  }
}
