// The synthesis module's records, construction, generator, bin-mapping
// cache, settings report and connection.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "synthesis_fixture.h"
#include "tornel/analysis/PeakProcessor.h"
#include "tornel/envelope/EnvelopeProcessor.h"
#include "testing/python.h"
#include "tornel/kernel/patch.h"
#include "testing/thrown.h"
#include "tornel/util/langmessages.h"

using namespace trntest;
using dorix::cplx;
using dorix::DoriXVectorDC;

namespace {

TEST(SynthesisRecords, AssignToAndWindowIndex)
{
  // Three windows of the slot: 512, 724 and 1024 samples.
  SynthRig r(1024, 2048, 44100, 1, [](Globals &g) {
    g.mBreakPoints.initBP(BP_WINSIZE_0, 512 / 44100.0);
    BPF &b = g.mBreakPoints[BP_WINSIZE_0];
    b.clear();
    b.push_back(0.0, 512 / 44100.0);
    b.push_back(1.0, 1024 / 44100.0);
    g.mWindowTable[0].mNumSteps = 2;
  });
  const dorix::DoriXVector<int> &sizes = r.g.mWindowLengths[0];
  ASSERT_EQ(sizes.length, 3);
  Module_Synthese *m = r.m[0].get();
  // A tie between two windows gives the lower index.
  const int mid = (sizes[0] + sizes[1]) / 2;
  if ((sizes[0] + sizes[1]) % 2 == 0) {
    EXPECT_EQ(getWindowIndex(m, mid), 0);
  }
  EXPECT_EQ(getWindowIndex(m, sizes[2] + 500), 2);
  EXPECT_EQ(getWindowIndex(m, sizes[1] + 1), 1);

  SynthFrame f(m, sizes[2], 77, 2048, 44100);
  EXPECT_EQ(f.mTag, TAG_SYNTHFRAME);
  EXPECT_EQ(f.windowIndex, 2);
  EXPECT_EQ(f.mWriterType, 1024);
  EXPECT_EQ(f.mBD.length, 2050);
  f.outputOffset = 5;
  f.use = false;
  f.dup = true;
  f.assignTo(f, true);
  EXPECT_EQ(f.outputOffset, 5);
  EXPECT_FALSE(f.use);
  // From another synthesis frame.
  SynthFrame g(m, sizes[0], 3, 2048, 44100);
  g.assignTo(f, true);
  EXPECT_EQ(g.winsize, sizes[2]);
  EXPECT_EQ(g.windowIndex, 2);
  EXPECT_EQ(g.fhead.mWindowSize, 77);
  EXPECT_EQ(g.outputOffset, 5);
  EXPECT_TRUE(g.dup);
  EXPECT_EQ(g.owner, m);
  // From an analysis frame: the window size of its extended header.
  DataFrameAna a(2050, eAMPPHAS_REP);
  a.fhead.mWinSize = sizes[0];
  a.fhead.mWindowSize = 9;
  g.assignTo(a, true);
  EXPECT_EQ(g.winsize, sizes[0]);
  EXPECT_EQ(g.windowIndex, 0);
  EXPECT_EQ(g.outputOffset, 0);
  EXPECT_TRUE(g.use);
  EXPECT_FALSE(g.dup);
  // A frame without extended header.
  DataFrame plain(2050, eAMPPHAS_REP, false);
  EXPECT_EQ(tavotest::thrownText([&] { g.assignTo(plain, true); }),
            "SynthFrame::assignTocannot retrieve extended header info\n");
}

TEST(SynthesisRecords, OneWindowAndNoWindow)
{
  SynthRig r(1024, 1024);
  EXPECT_EQ(getWindowIndex(r.m[0].get(), 3), 0);
  EXPECT_EQ(getWindowIndex(r.m[0].get(), 100000), 0);
  Globals g;
  g.mNumChannels = 1;
  std::unique_ptr<Module_Synthese> m(new_synthetiseur(&g, 0));
  EXPECT_EQ(tavotest::thrownText([&] { getWindowIndex(m.get(), 10); }),
            "dorix error: min/max_elem called for empty expression \n");
}

TEST(SynthesisConstruction, RemixFields)
{
  struct Case {
    const char *remix;
    bool belowVuf;
    float nf0;
    bool noiseBound;
  };
  for (Case c : {Case{"1,0.5,F2.5", false, 2.5f, true}, Case{"1,0.5,V", true, 0.0f, true},
                 Case{"0.7", false, 0.0f, true}}) {
    SynthRig r(1024, 1024, 44100, 1, [&](Globals &g) {
      g.mAnalysisParams[0].mSyntr = true;
      g.mAnalysisParams[0].mVuRemix = c.remix;
    });
    Module_Synthese &m = *r.m[0];
    EXPECT_TRUE(m.mVuSinMix.mBound) << c.remix;
    EXPECT_EQ(m.mMixBelowVuf, c.belowVuf) << c.remix;
    EXPECT_FLOAT_EQ(m.mMixBelowNF0, c.nf0) << c.remix;
    EXPECT_EQ(m.mVuNoiseMix.mBound, c.noiseBound) << c.remix;
    if (std::string(c.remix) == "0.7") {
      EXPECT_EQ(m.mVuNoiseMix.mSpec, "");
      EXPECT_FLOAT_EQ(m.mVuNoiseMix(0.0, r.g.mRtParams), 1.0f);
    }
  }
}

TEST(SynthesisConstruction, ChannelListOfThePhaseSynchronisation)
{
  {
    SynthRig r(1024, 1024, 44100, 2, [](Globals &g) { g.mParams.mIcpsFreq = 3000; });
    const DoriXVectorDC<int> &l = r.m[0]->mIcpsChannels;
    ASSERT_EQ(l.length, 2);
    EXPECT_EQ(l[0], 0);
    EXPECT_EQ(l[1], 1);
    // Synchronised bins: min(round(N f / rate), N / 2) + 1.
    EXPECT_EQ(r.m[0]->mNumSyncBins, int(std::lround(1024 * 3000 / 44100.0)) + 1);
    EXPECT_EQ(r.g.mSynthModules.size(), 2u);
  }
  {
    SynthRig r(1024, 1024, 44100, 1, [](Globals &g) { g.mParams.mIcpsFreq = 3000; });
    EXPECT_EQ(r.m[0]->mIcpsChannels.length, 0);
    EXPECT_EQ(r.m[0]->mNumSyncBins, 0);
  }
  {
    SynthRig r(1024, 1024, 44100, 2, [](Globals &g) { g.mParams.mIcpsFreq = 30000; });
    EXPECT_EQ(r.m[0]->mNumSyncBins, 513);
  }
  // A channel at the count: the range error, and the module is not listed.
  roadInit();
  Globals g;
  g.mNumChannels = 2;
  g.mParams.mIcpsFreq = 3000;
  g.mParams.mIcpsChannels = {0, 2};
  const std::string t = tavotest::thrownText([&] { delete new_synthetiseur(&g, 0); });
  EXPECT_EQ(t, "Tornel::Parameter Error::leccmd::\n" +
                   text("leccmd:parameterrangei", 1, 2, "-icps channel list", 3));
  EXPECT_TRUE(g.mSynthModules.empty());
}

TEST(SynthesisConstruction, GeneratorIsRand48AndRestartsAtReset)
{
  // glibc's srand48(1) / lrand48() through ctypes.
  const std::vector<double> ref = tavotest::numpy(R"(
import ctypes
libc = ctypes.CDLL('libc.so.6')
libc.lrand48.restype = ctypes.c_long
libc.srand48(ctypes.c_long(1))
out = [libc.lrand48() for _ in range(1000)]
)",
                                                  {});
  ASSERT_EQ(ref.size(), 1000u);
  SynthRig r;
  Module_Synthese &m = *r.m[0];
  for (int i = 0; i < 1000; ++i) {
    const double x = m.drand();
    ASSERT_EQ(x, ref[size_t(i)] * std::ldexp(1.0, -31)) << i;
  }
  m.reset();
  EXPECT_EQ(m.drand(), ref[0] * std::ldexp(1.0, -31));
}

TEST(SynthesisConstruction, MappedSpectrumIsCachedAndMapsLikeAddAt)
{
  SynthRig r(1024, 1024);
  Module_Synthese &m = *r.m[0];
  DoriXVectorDC<cplx<float>> spec;
  DoriXVectorDC<int> map;
  std::vector<float> re, im, mp;
  for (int j = 0; j < 40; ++j) {
    const float a = j < 3 ? 0.0f : float(std::sin(0.3 * j)), b = float(std::cos(0.7 * j));
    spec.push_back(cplx<float>(a, j < 3 ? 0.0f : b));
    const int off = (j * 7) % 5 - 2;
    map.push_back(j + off >= 0 && j + off < 40 ? off : 0);
    re.push_back(spec[j].re);
    im.push_back(spec[j].im);
    mp.push_back(float(map[j]));
  }
  // Mode 0 without a cache.
  EXPECT_EQ(tavotest::thrownText([&] { m.mappedSinCplx(map, spec, 1024, 30, 0.5, 0); }),
            "Tornel::InternalError::Module_Synthese::mappedSinCplx:: RefPos is uninitialized \n");
  // Mode 1: no linear phase removed; the map adds bins ref ... 30.
  DoriXVectorDC<cplx<float>> &a = m.mappedSinCplx(map, spec, 1024, 30, 0.5, 1);
  const std::vector<double> ref = tavotest::numpy(R"(
re, im, mp = ins
x = re + 1j * im
ref = 3
out_c = np.zeros(len(x), complex)
idx = np.arange(ref, 31)
np.add.at(out_c, idx + mp[idx].astype(int), x[idx])
out = np.concatenate([out_c.real, out_c.imag])
)",
                                                  {re, im, mp});
  ASSERT_EQ(ref.size(), 80u);
  EXPECT_EQ(m.RefPos, 3);
  for (int j = 0; j < 40; ++j) {
    EXPECT_NEAR(a[j].re, ref[size_t(j)], 1e-6) << j;
    EXPECT_NEAR(a[j].im, ref[size_t(40 + j)], 1e-6) << j;
  }
  // Same spectrum and position: the cached result, even in mode 0.
  a[5] = cplx<float>(99, 99);
  DoriXVectorDC<cplx<float>> &b = m.mappedSinCplx(map, spec, 1024, 30, 0.5, 0);
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(b[5].re, 99.0f);
  // Another position computes again.
  DoriXVectorDC<cplx<float>> &c = m.mappedSinCplx(map, spec, 1024, 30, 0.25, 1);
  EXPECT_NEAR(c[5].re, ref[5], 1e-6);
  // lastBin 0 or an empty map in mode 1: the spectrum itself.
  EXPECT_EQ(&m.mappedSinCplx(map, spec, 1024, 0, 0.5, 1), &spec);
  EXPECT_EQ(&m.mappedSinCplx(DoriXVectorDC<int>(), spec, 1024, 30, 0.5, 1), &spec);
}

TEST(SynthesisConstruction, PrintShowsTheSettings)
{
  SynthRig r(1024, 1024, 44100, 2, [](Globals &g) {
    g.mAnalysisParams[0].mSyntr = true;
    g.mAnalysisParams[0].mVuRemix = "1,1,F2.5";
    g.mParams.mIcpsFreq = 3000;
  });
  clearCaptured();
  r.m[0]->print();
  const std::string t = capturedText();
  size_t at = t.find(LookupMessage("synthese:moduletype"));
  ASSERT_NE(at, std::string::npos) << t;
  // Each key's line after the one before.
  auto line = [&](const char *key, const auto &...args) {
    const std::string s = trn_internal::formatText(
        1000, trn_internal::paramLineFormat(LookupMessage(key)).c_str(), args...);
    const size_t p = t.find(s, at);
    EXPECT_NE(p, std::string::npos) << key << ": " << s << "\n" << t;
    if (p != std::string::npos)
      at = p;
  };
  const char *on = LookupMessage("general:on"), *off = LookupMessage("general:off");
  line("window:windowtype", "hanning");
  line("synthese:windowsize", 1024);
  line("synthese:fftsize", 1024);
  line("synthese:dillimits", 1.0, 1.0);
  line("synthese:diltranlimits", 1.0, 1.0);
  line("analyse-fft:icps_freq", 3000.0);
  line("analyse-fft:icps_chan", " 0, 1");
  line("analyse-fft:vu_sinmix", 1.0);
  line("analyse-fft:vu_noimix", 1.0);
  line("analyse-fft:vu_mix_below_vuf", off);
  line("analyse-fft:vu_mix_below_nf0", on, "(n=2.50)");
  line("analyse-fft:vu_mix_use_residual", off);
}

TEST(SynthesisConnection, OutputFrameTablesAndRefusal)
{
  SynthRig r(1024, 1024, 44100, 1, [](Globals &g) { g.mAnalysisParams[0].mSyntr = true; });
  Module_Synthese &m = *r.m[0];
  ASSERT_NE(m.mOut, nullptr);
  EXPECT_EQ(m.mOut->mCode, 4096);
  EXPECT_EQ(m.mOut->mWriterType, 1024);
  EXPECT_EQ(m.mFftSize, 1024);
  EXPECT_DOUBLE_EQ(m.mBinWidth, 44100.0 / 1024);
  // Overlap table B against numpy.
  const DoriXVectorDC<float> &w = r.g.mWindows[0][0].mWin;
  const std::vector<double> ref = tavotest::numpy(R"(
w = ins[0].astype(np.float64)
top = int(np.argmax(w)); L = w[top]
out = [1.0]
for i in range(1, 24):
    M = len(w) // i
    S = np.sum(w[top + M::M] ** 2) if M >= 1 else 0.0
    out.append((2 * S + L * L) / (L * L + S))
)",
                                                  {std::vector<float>(w.begin(), w.end())});
  ASSERT_EQ(ref.size(), 24u);
  ASSERT_EQ(r.g.mOverlapTableB.length, 24);
  for (int i = 0; i < 24; ++i) {
    EXPECT_NEAR(r.g.mOverlapTableB[i], ref[size_t(i)], 1e-5) << i;
    EXPECT_EQ(r.g.mOverlapTableA[i], float(i));
  }
  // A second connect keeps the tables.
  const float *before = r.g.mOverlapTableB.data;
  m.connect(r.in[0].get());
  EXPECT_EQ(r.g.mOverlapTableB.data, before);
  // A synthesised signal frame is refused.
  std::unique_ptr<DataFrame> sig(new_connexion(1026, 4096, false));
  sig->fhead.mSampleRate = 44100;
  EXPECT_EQ(tavotest::thrownText([&] { m.connect(sig.get()); }),
            std::string("Tornel::Parameter Error::<<Module_Synthese::connect()>>\n") +
                LookupMessage("synthese:connectformaterror"));
}

// With "-syntr": the envelope and peak processors are sized for the input,
// and the slope tables are built when the slope request or the residual
// with a sinusoid remix asks for them, once for the engine.
TEST(SynthesisConnection, SizesTheProcessorsAndBuildsTheSlopeTables)
{
  struct Case {
    int slopeRequest;
    bool residual;
    bool tables;
  } cases[] = {{0, false, false}, {1, false, true}, {2, false, true}, {0, true, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.slopeRequest);
    SCOPED_TRACE(c.residual);
    SynthRig r(1024, 1024, 44100, 1, [&](Globals &g) {
      ParametresAnalyseur &a = g.mAnalysisParams[0];
      a.mSyntr = true;
      a.mTransLimit = c.slopeRequest;
      a.mVuRes = c.residual;
      if (c.residual)
        a.mVuRemix = "1,0";
      a.mVuPeakCount = 20;
      a.mVuPeakFactor = 5;
      a.mVuPeakLength = 2;
    });
    Module_Synthese &m = *r.m[0];
    ASSERT_NE(m.mEnvProcessor, nullptr);
    EXPECT_EQ(m.mEnvProcessor->mFftSize, 1024);
    EXPECT_EQ(m.mEnvProcessor->mSampleRate, 44100);
    EXPECT_EQ(m.mEnvProcessor->mBinWidth, float(44100.0 / 1024));
    ASSERT_NE(m.mEnvProcessor->mEnvScalingBase, nullptr);
    EXPECT_EQ(m.mEnvProcessor->mEnvScalingBase->mAmpWeights.length, 513);
    ASSERT_NE(m.mPeakProcessor, nullptr);
    EXPECT_EQ(m.mPeakProcessor->mFftSize, 1024);
    EXPECT_EQ(m.mPeakProcessor->mBinHz, float(44100.0 / 1024));
    const auto &tables = r.g.mPeakSLInfo[0];
    if (!c.tables) {
      EXPECT_TRUE(tables.empty());
      continue;
    }
    ASSERT_EQ(tables.size(), r.g.mWindows[0].size());
    const PeakSLInfo2<float> &t = *tables[0];
    const SWindow &w = r.g.mWindows[0][0];
    // H = max(1, 2 / (N / W)) = 2: tables of an FFT of N H.
    EXPECT_EQ(t.mOversampling, 2);
    EXPECT_EQ(t.mCentreBin, 2048 / 4);
    EXPECT_EQ(t.mWinLength, w.size());
    EXPECT_EQ(t.mWinType, w.mType);
    EXPECT_DOUBLE_EQ(t.mSlopeStep, 5.0 / 20);
    ASSERT_EQ(t.mSlopeSpectra.length, 20);
    ASSERT_EQ(t.mSlopeSpectra[0].length, 2049 / 2 + 1);
    // The lobes of slopes 0 and 10 steps around the centre against numpy:
    // |DFT| of the normalised window under the chirp exp(-i r (k - c)^2).
    std::vector<float> mags;
    for (int j : {0, 10})
      for (int d = -8; d <= 8; ++d)
        mags.push_back(std::abs(std::complex<float>(t.mSlopeSpectra[j][t.mCentreBin + d].re,
                                                    t.mSlopeSpectra[j][t.mCentreBin + d].im)));
    const std::vector<double> ref =
        tavotest::numpy(R"(
w = ins[0].astype(np.float64); L = len(w); c = (L - 1) / 2.0
k = np.arange(L); out = []
for j in (0, 10):
    r = (j * 5.0 / 20 / L) * np.pi / (L - 1)
    X = np.fft.fft(w / w.sum() * np.exp(-1j * r * (k - c) ** 2), 2048)
    out += list(np.abs(X[np.arange(-8, 9) % 2048]))
)",
                        {std::vector<float>(w.mWin.begin(), w.mWin.end())});
    ASSERT_EQ(ref.size(), mags.size());
    for (size_t i = 0; i < mags.size(); ++i)
      EXPECT_NEAR(mags[i], ref[i], 2e-6) << i;
    EXPECT_NEAR(mags[8], 1.0, 1e-6); // the centre of slope 0: the window's sum
    // A second connect keeps the tables and the sized processors.
    const PeakSLInfo2<float> *before = tables[0].get();
    const trn_internal::EnvelopeProcessor *ep = m.mEnvProcessor;
    m.connect(r.in[0].get());
    EXPECT_EQ(r.g.mPeakSLInfo[0][0].get(), before);
    EXPECT_EQ(m.mEnvProcessor, ep);
  }
}

// Another input size after the first: the envelope processor, sized once,
// is replaced by one of the new size.
TEST(SynthesisConnection, AnotherInputSizeGetsAFreshEnvelopeProcessor)
{
  SynthRig r(1024, 1024, 44100, 1, [](Globals &g) { g.mAnalysisParams[0].mSyntr = true; });
  Module_Synthese &m = *r.m[0];
  std::unique_ptr<DataFrameAna> big(new DataFrameAna(2048 + 2, eCOMPLEX_REP));
  big->fhead.mSampleRate = 44100;
  m.connect(big.get());
  EXPECT_EQ(m.mFftSize, 2048);
  EXPECT_EQ(m.mEnvProcessor->mFftSize, 2048);
  EXPECT_EQ(m.mEnvProcessor->mBinWidth, float(44100.0 / 2048));
  EXPECT_EQ(m.mPeakProcessor->mFftSize, 2048);
}

// An analysis frame source for a patch.
class AnaSource : public Module {
public:
  explicit AnaSource(int N) : Module("analysis source", nullptr, 0x001, 0)
  {
    mOut = new DataFrameAna(N + 2, eCOMPLEX_REP);
    mOut->mWriter = this;
    mOut->fhead.mSampleRate = 44100;
    mOut->fhead.mWinSize = N;
    mOut->fhead.mWindowSize = N;
  }
  int run(bool) override { return 0; }
};

// A synthesis module whose connection is refused, before ("-shape") or
// after (slope tables out of range) it became a reader of its input, is
// released by the patch: it leaves the engine's list and its input's
// readers (and no leak is left behind).
TEST(SynthesisConnection, RefusedInAPatchReleasesTheModule)
{
  struct Case {
    const char *what;
    std::function<void(Globals &)> cfg;
    std::string where;
  } cases[] = {
      {"shape order", [](Globals &g) { g.mParams.mShape = 65536; },
       "<<Module_Synthese::connect()>>\n"},
      {"slope tables",
       [](Globals &g) {
         ParametresAnalyseur &a = g.mAnalysisParams[0];
         a.mSyntr = true;
         a.mTransLimit = 1;
         a.mVuPeakCount = 100000;
       },
       "PeakSLInfo2::init\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    roadInit();
    Globals g;
    g.mNumChannels = 1;
    g.mBreakPoints.initBP(BP_WINSIZE_0, 1024 / 44100.0);
    c.cfg(g);
    auto *src = new AnaSource(1024);
    std::unique_ptr<Module_Patch> p(new_patch(src));
    Module *m = new_synthetiseur(&g, 0);
    ASSERT_EQ(g.mSynthModules.size(), 1u);
    const std::string t = tavotest::thrownText([&] { push_module(p.get(), m); });
    EXPECT_NE(t.find(c.where), std::string::npos) << t;
    EXPECT_TRUE(g.mSynthModules.empty());
    EXPECT_TRUE(src->mOut->mReaders.empty());
    EXPECT_EQ(p->mCount, 1);
  }
}

// With "-syntr" the envelope measures of each frame are taken before its
// peaks are processed: with the loudness option and a mean dilation above 1
// the weighted energy and the loudness of the critical bands (numpy);
// without "-syntr", or at dilation 1, the frame keeps its unset levels.
TEST(SynthesisPeaks, EnvelopeWeightsBeforeThePeakStep)
{
  struct Case {
    bool syntr;
    double transposition;
    bool measured;
  } cases[] = {{false, 0.5, false}, {true, 1.0, false}, {true, 0.5, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.syntr);
    SCOPED_TRACE(c.transposition);
    SynthRig r(
        1024, 1024, 44100, 1,
        [&](Globals &g) {
          g.mAnalysisParams[0].mSyntr = c.syntr;
          g.mAnalysisParams[0].mEnvPl = true;
        },
        eAMPPHAS_REP);
    DataFrameAna &f = *r.in[0];
    r.time(0, 0.1, 256);
    f.fhead.mvTransposition[0] = f.fhead.mvTransposition[1] = c.transposition;
    std::vector<float> a(size_t(f.mAmp.size()));
    for (int k = 0; k < f.mAmp.size(); ++k)
      f.mAmp[k] = a[size_t(k)] = 1.0f / (1 + k);
    r.m[0]->sfpProcessPeaks(&f);
    if (!c.measured) {
      EXPECT_EQ(f.mEnvRefLevels[3], -1.0f);
      EXPECT_EQ(f.mEnvRefLevels[4], -1.0f);
      continue;
    }
    const dorix::DoriXVector<float> &w = r.m[0]->mEnvProcessor->mEnvScalingBase->mAmpWeights;
    const std::vector<double> ref = tavotest::numpy(R"(
a = ins[0].astype(np.float64); w = ins[1].astype(np.float64)
y = (a * w)[:min(len(a), len(w))]
bw = 44100 / 1024; lim = int(1024 * min(0.5, 8000 / 44100))
edges = [100, 200, 300, 400, 510, 630, 770, 920, 1080, 1270, 1480, 1720, 2000, 2320,
         2700, 3150, 3700, 4400, 5300, 6400, 7700, 12000, 15000, 20500, 27000]
b = [int(np.floor(e / bw + 0.5)) for e in edges]
bands = [(0, b[0])]; start = b[0]
for e in b[1:]:
    if e < lim:
        bands.append((start, e)); start = e
E = [np.sum(y[s:e] ** 2) for s, e in bands]
out = [np.sum(y ** 2), np.sum(np.power(E, 0.23))]
)",
                                                    {a, std::vector<float>(w.begin(), w.end())});
    ASSERT_EQ(ref.size(), 2u);
    EXPECT_NEAR(f.mEnvRefLevels[3], ref[0], 1e-5 * ref[0]);
    EXPECT_NEAR(f.mEnvRefLevels[4], ref[1], 1e-5 * ref[1]);
  }
}

} // namespace
