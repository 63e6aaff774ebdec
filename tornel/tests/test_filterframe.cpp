// A filter curve over frames and their analysis data, frequency moves into
// phases, phase decoding and the prewarped cut-off position.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "testing/python.h"
#include "tornel/data/DataFrameAna.h"
#include "tornel/data/connexion.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/filterframe.h"

namespace {

using trn_internal::AnaFilterData;
using trn_internal::filterFrame;

// 513 bins of amplitude/phase.
DataFrame makeFrame(int tag, float amp = 1.0f)
{
  DataFrame d(1026, eAMPPHAS_REP, false);
  d.mTag = tag;
  for (int k = 0; k < d.mAmp.size(); ++k)
    d.mAmp[k] = amp;
  return d;
}

TEST(FilterFrame, SizeMismatchChangesNothing)
{
  DataFrame d = makeFrame(0, 2.0f);
  ASSERT_EQ(d.mAmp.size(), 513);
  std::vector<float> f(1025, 0.5f);
  const struct {
    int count, step;
  } bad[] = {{0, 1}, {512, 1}, {514, 1}, {1024, 2}};
  for (const auto &b : bad) {
    try {
      filterFrame(&d, f.data(), b.count, b.step);
      ADD_FAILURE() << b.count;
    } catch (const trn_2_103_6::TRNError &e) {
      const int n = b.count == 0 ? 0 : (b.count - 1) / b.step + 1;
      EXPECT_EQ(std::string(e.what()), "filterFrame::filter size " + std::to_string(n) +
                                           " does not match internal dataframe size 513\n");
      EXPECT_EQ(e.getType(), trn_2_103_6::ExcGeneral);
      EXPECT_EQ(e.getCode(), -1);
    }
  }
  EXPECT_EQ(d.mAmp[0], 2.0f);
  // Step 2 over 2n - 1 values: bin k takes f[2k].
  for (int i = 0; i < 1025; ++i)
    f[i] = i % 2 ? 100.0f : float(i);
  filterFrame(&d, f.data(), 1025, 2);
  for (int k = 0; k < 513; ++k)
    ASSERT_EQ(d.mAmp[k], 4.0f * k) << k;
  // Double values, products back to float.
  std::vector<double> g(513, 0.1);
  filterFrame(&d, g.data(), 513, 1);
  EXPECT_EQ(d.mAmp[3], static_cast<float>(12.0f * 0.1));
}

struct AnaFixture {
  dorix::DoriXVectorDC<float> env{513, 1.0f};
  dorix::DoriXVectorDC<double> fr;
  dorix::DoriXVectorDC<double> am;
  std::vector<dorix::cplx<float>> spec = std::vector<dorix::cplx<float>>(513, {2.0f, 3.0f});
  AnaFilterData data;
  AnaFixture(std::vector<double> freqs)
  {
    fr.resize(int(freqs.size()));
    am.resize(int(freqs.size()));
    for (int i = 0; i < fr.size(); ++i) {
      fr[i] = freqs[i];
      am[i] = 1.0;
    }
    data.envelope = &env;
    data.peakFreqs = &fr;
    data.peakAmps = &am;
    data.spectra[1] = spec.data();
    data.spectraCount[1] = 513;
  }
};

TEST(FilterFrame, OnlyAnalysisFramesHaveTheirDataFiltered)
{
  std::vector<float> f(513);
  for (int k = 0; k < 513; ++k)
    f[k] = 1.0f + k;
  for (int tag : {0, 2, 1, 3}) {
    DataFrame d = makeFrame(tag);
    AnaFixture a({-0.1, 0.25, 0.5});
    filterFrame(&d, &a.data, f.data(), 513, 1);
    EXPECT_EQ(d.mAmp[512], 513.0f);
    const bool ana = tag == 1 || tag == 3;
    EXPECT_EQ(a.env[10], ana ? 11.0f : 1.0f) << tag;
    EXPECT_EQ(a.am[0], ana ? 1.0 : 1.0) << tag;   // f[0] is 1
    EXPECT_EQ(a.am[1], ana ? 257.0 : 1.0) << tag; // x = 256 exactly
    EXPECT_EQ(a.am[2], ana ? 513.0 : 1.0) << tag; // the last value
    EXPECT_EQ(a.spec[0].re, ana ? 2.0f : 2.0f);
    EXPECT_EQ(a.spec[0].im, ana ? 3.0f * 513 : 3.0f);
    EXPECT_EQ(a.spec[7].re, ana ? 16.0f : 2.0f);
  }
}

// The two-argument form reaches an analysis frame's own envelope, peaks and
// analysed spectra; a plain frame tagged as analysis keeps to its amplitudes.
TEST(FilterFrame, AnalysisFrameMembers)
{
  std::vector<float> f(513);
  for (int k = 0; k < 513; ++k)
    f[k] = 1.0f + k;
  for (bool log : {false, true}) {
    DataFrameAna a(1026, eAMPPHAS_REP);
    for (int k = 0; k < 513; ++k)
      a.mAmp[k] = 1.0f;
    a.mvEnv.values() = dorix::DoriXVectorDC<float>(513, 1.0f);
    a.mvEnv.mIsLog = log;
    a.mvSinPar0.resize(2);
    a.mvSinPar1.resize(2);
    a.mvSinPar0[0] = 0.25;
    a.mvSinPar0[1] = 0.5;
    a.mvSinPar1[0] = a.mvSinPar1[1] = 1.0;
    for (auto *c : {&a.mvOriCplx, &a.mvOriCplx_Sin, &a.mvCplxAux}) {
      c->resize(512);
      for (int k = 0; k < 512; ++k)
        (*c)[k] = dorix::cplx<float>(2.0f, 3.0f);
    }
    trn_internal::filterFrame(static_cast<DataFrame *>(&a), f.data(), 513, 1);
    EXPECT_EQ(a.mAmp[512], 513.0f);
    EXPECT_EQ(a.mvEnv[10], log ? static_cast<float>(1.0f + std::log(11.0f)) : 11.0f);
    EXPECT_EQ(a.mvSinPar1[0], 257.0);
    EXPECT_EQ(a.mvSinPar1[1], 513.0);
    for (auto *c : {&a.mvOriCplx, &a.mvOriCplx_Sin, &a.mvCplxAux}) {
      EXPECT_EQ((*c)[0].im, 3.0f * 513);
      EXPECT_EQ((*c)[7].re, 16.0f);
    }
    // A spectrum longer than the filter: refused before anything changes.
    a.mvCplxAux.resize(514);
    EXPECT_THROW(trn_internal::filterFrame(static_cast<DataFrame *>(&a), f.data(), 513, 1),
                 trn_2_103_6::TRNError);
    EXPECT_EQ(a.mAmp[512], 513.0f);
  }
  DataFrame plain = makeFrame(1);
  trn_internal::filterFrame(&plain, f.data(), 513, 1);
  EXPECT_EQ(plain.mAmp[512], 513.0f);
}

TEST(FilterFrame, PeaksAndEnvelopeEdges)
{
  std::vector<float> f(513, 0.0f);
  f[0] = 3.0f;
  DataFrame d = makeFrame(1);
  AnaFixture a({-0.2, -0.1, 0.1, 0.3, 0.6});
  a.am[2] = 0.0;
  a.am[3] = -1.0;
  filterFrame(&d, &a.data, f.data(), 513, 1);
  EXPECT_EQ(a.am[0], 3.0); // below 0 Hz: multiplied whatever the amplitude
  EXPECT_EQ(a.am[1], 3.0);
  EXPECT_EQ(a.am[2], 0.0); // not interpolated
  EXPECT_EQ(a.am[3], -1.0);
  EXPECT_EQ(a.am[4], 0.0);
  EXPECT_EQ(a.env[5], 1.1754943508222875e-36f);
  AnaFixture b({0.1});
  b.data.envelopeIsLog = true;
  filterFrame(&d, &b.data, f.data(), 513, 1);
  EXPECT_EQ(b.env[5], -82.73137664794922f);
  EXPECT_EQ(b.env[0], static_cast<float>(1.0f + std::log(3.0f)));
}

TEST(FilterFrame, OneBinAndOverlongSpectrum)
{
  DataFrame d(2, eAMPPHAS_REP, false);
  d.mTag = 3;
  ASSERT_EQ(d.mAmp.size(), 1);
  d.mAmp[0] = 1.0f;
  AnaFixture a({0.2});
  a.data.spectraCount[1] = 1;
  const float f[1] = {5.0f};
  filterFrame(&d, &a.data, f, 1, 1);
  EXPECT_EQ(a.am[0], 5.0); // x = 0: the one value, nothing read past it
  EXPECT_EQ(a.spec[0].re, 10.0f);
  EXPECT_EQ(a.spec[0].im, 15.0f);
  // A supplementary spectrum of more bins than the filter: refused first.
  DataFrame e = makeFrame(1, 2.0f);
  AnaFixture b({0.2});
  b.data.spectraCount[2] = 514;
  b.data.spectra[2] = b.spec.data();
  std::vector<float> g(513, 0.5f);
  EXPECT_THROW(filterFrame(&e, &b.data, g.data(), 513, 1), trn_2_103_6::TRNError);
  EXPECT_EQ(e.mAmp[0], 2.0f);
  EXPECT_EQ(b.am[0], 1.0);
}

TEST(FilterFrame, RandomAnalysisFramesAgainstNumpy)
{
  std::mt19937 rng(57);
  std::uniform_real_distribution<float> pos(0.01f, 2.0f), fq(-0.05f, 0.55f);
  for (bool log : {false, true}) {
    const int n = 513, np = 40, m = 300;
    std::vector<float> f(n), amp(n), env(n), fr(np), pa(np), spec(2 * m);
    for (auto *v : {&f, &amp, &env, &pa, &spec})
      for (float &x : *v)
        x = pos(rng);
    for (float &x : fr)
      x = fq(rng);
    std::sort(fr.begin(), fr.end());
    pa[3] = 0.0f;
    DataFrame d = makeFrame(3);
    for (int k = 0; k < n; ++k)
      d.mAmp[k] = amp[k];
    AnaFixture a(std::vector<double>(fr.begin(), fr.end()));
    a.data.envelopeIsLog = log;
    for (int k = 0; k < n; ++k)
      a.env[k] = env[k];
    for (int i = 0; i < np; ++i)
      a.am[i] = pa[i];
    a.spec.resize(m);
    for (int k = 0; k < m; ++k)
      a.spec[k] = {spec[2 * k], spec[2 * k + 1]};
    a.data.spectra[1] = a.spec.data();
    a.data.spectraCount[1] = m;
    filterFrame(&d, &a.data, f.data(), n, 1);

    const std::vector<double> want = tavotest::numpy(
        "f, amp, env, fr, pa, spec = ins\n"
        "n = len(f)\n"
        "amp = amp * f\n"
        "env = np.maximum(env + np.log(f), np.float32(-82.73137664794922)) if " +
            std::string(log ? "True" : "False") +
            " else np.maximum(env * f, np.float32(1.1754943508222875e-36))\n"
            "pa = pa.astype(np.float64)\n"
            "for i in range(len(fr)):\n"
            "  if fr[i] < 0: pa[i] *= f[0]\n"
            "  elif fr[i] >= 0.5: pa[i] *= f[n - 1]\n"
            "  elif pa[i] > 0:\n"
            "    x = np.float32(fr[i]) * np.float32(2 * n - 2); j = int(x)\n"
            "    pa[i] *= np.float32((x - np.float32(j)) * f[j + 1] + (np.float32(j + 1) - x) "
            "* f[j])\n"
            "c = spec.reshape(-1, 2).copy()\n"
            "c[0, 0] *= f[0]; c[0, 1] *= f[n - 1]\n"
            "c[1:, 0] *= f[1:len(c)]; c[1:, 1] *= f[1:len(c)]\n"
            "out = np.concatenate([amp, env, pa, c.ravel()])\n",
        {f, amp, env, fr, pa, spec});
    ASSERT_EQ(want.size(), size_t(2 * n + np + 2 * m));
    for (int k = 0; k < n; ++k) {
      ASSERT_EQ(d.mAmp[k], float(want[k])) << k;
      ASSERT_NEAR(a.env[k], want[n + k], 1e-6 * std::max(1.0, std::fabs(want[n + k]))) << k;
    }
    for (int i = 0; i < np; ++i)
      ASSERT_NEAR(a.am[i], want[2 * n + i], 1e-6 * std::fabs(want[2 * n + i])) << i;
    for (int k = 0; k < m; ++k) {
      ASSERT_EQ(a.spec[k].re, float(want[2 * n + np + 2 * k])) << k;
      ASSERT_EQ(a.spec[k].im, float(want[2 * n + np + 2 * k + 1])) << k;
    }
  }
}

TEST(FrequencyMoves, LimitsAndPhases)
{
  dorix::DoriXVector<float> target(3), tracked(3);
  dorix::DoriXVectorDC<float> phases(3, 1.0f);
  const float t[3] = {10.0f, -5.0f, 1.0f};
  auto load = [&] {
    for (int i = 0; i < 3; ++i) {
      target[i] = t[i];
      tracked[i] = 2.0f;
      phases[i] = 1.0f;
    }
  };
  load();
  filterFreqLim(target, tracked, 0.0f, 0.5, phases);
  EXPECT_EQ(tracked[0], 2.0f);
  EXPECT_EQ(phases[1], 1.0f);
  load();
  filterFreqLim(target, tracked, -1.0f, 0.5, phases);
  EXPECT_EQ(tracked[0], 10.0f);
  EXPECT_EQ(tracked[1], -5.0f);
  EXPECT_EQ(phases[0], 5.0f);
  EXPECT_EQ(phases[1], -2.5f);
  load();
  filterFreqLim(target, tracked, 3.0f, 2.0, phases);
  EXPECT_EQ(tracked[0], 5.0f);
  EXPECT_EQ(tracked[1], -1.0f);
  EXPECT_EQ(tracked[2], 1.0f);
  EXPECT_EQ(phases[1], -5.0f);
  // Strided views, and an empty phase vector changing nothing.
  float raw[6] = {4, 0, 6, 0, 8, 0};
  dorix::VectorSlice<float> cur(raw, 3, 2);
  dorix::VectorSlice<float> prev(raw + 1, 3, 2);
  load();
  filterFreq(cur, prev, 0.25, phases);
  EXPECT_EQ(phases[2], 1.0f + 2.0f);
  dorix::DoriXVectorDC<float> none;
  filterFreqLim(cur, prev, -1.0f, 1.0, none);
  EXPECT_EQ(raw[1], 0.0f);
}

TEST(FrequencyMoves, DecodingCopiesThePhases)
{
  dorix::DoriXVectorDC<float> stored(4, 0.5f, true);
  dorix::DoriXVector<float> grown(2, 9.0f);
  decodePhaseNewPC(stored, grown);
  EXPECT_EQ(grown.size(), 4);
  EXPECT_TRUE(grown.column);
  EXPECT_EQ(grown[3], 0.5f);
  float raw[6] = {};
  dorix::VectorSlice<float> slice(raw, 2, 3);
  decodePhaseNewPC(stored, slice);
  EXPECT_EQ(raw[0], 0.5f);
  EXPECT_EQ(raw[3], 0.5f);
  EXPECT_EQ(raw[1], 0.0f);
  EXPECT_EQ(raw[5], 0.0f);
}

TEST(FrequencyMoves, PrewarpedPosition)
{
  EXPECT_EQ(getPrewarpedVufPosition(true, 2.0f, 1000.0f, 600.0f), 600.0f);
  EXPECT_EQ(getPrewarpedVufPosition(true, 2.0f, 3000.0f, 600.0f), 1500.0f);
  EXPECT_EQ(getPrewarpedVufPosition(false, 2.0f, 3000.0f, 600.0f), 3000.0f);
  EXPECT_TRUE(std::isnan(getPrewarpedVufPosition(true, 0.0f, 0.0f, 600.0f)));
}

} // namespace
