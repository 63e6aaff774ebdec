// Memory in, resampled, memory out: the sample input channel with a hop of
// one window feeding the resampler and the memory sample output, a 1 kHz
// sine pushed hop by hop and read back through the output buffer, against a
// numpy least-squares sinusoid at the expected frequency.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

#include "road.h"
#include "road_frames.h"
#include "testing/python.h"
#include "tornel/channels/ica-num-mem.h"
#include "tornel/channels/ocanal-mem.h"
#include "tornel/data/connexion.h"
#include "tornel/kernel/factory_table.h"
#include "tornel/kernel/trn.h"
#include "tornel/modules/resample.h"

namespace {

// One length serves as window and as hop, so successive input windows neither overlap nor leave a
// gap; the length checks below also use it as their unit of tolerance.
constexpr int kRate = 44100, kWindow = 1024;

// The globals are declared before the modules, so they are destroyed after them: the modules were
// built with a pointer to g. The modules themselves go in the order output, resampler, input, so
// none outlives the one it is connected to.
struct Chain {
  Globals g;
  std::unique_ptr<Canal_Num_Mem> in;
  std::unique_ptr<Module_Resampler> res;
  std::unique_ptr<Module> out;

  Chain(double newRate, bool transp, double cents)
  {
    trntest::roadInit();
    g.mNumChannels = 1;
    g.mOutputParams.mSampleSize = 4;
    g.mOutputParams.mSampleCode = 0;
    g.mBreakPoints.initBP(BP_TRANS, cents);
    ParametresCanal &p = g.mChannelParams[0];
    p.mChannelType = "num-mem";
    p.mSampleRate = kRate;
    p.mWindowSamples = kWindow;
    p.mDerivedHop = false;
    p.mStepSamples = kWindow;
    // The modules are built from the input downwards, because each connect call needs the mOut of
    // the module before it.
    in.reset(new_canal_num_mem(&g, &p, 0, 0));
    res = std::make_unique<Module_Resampler>(&g, 0);
    res->init(newRate, transp, 70, float(cents), 0.1f, 0, 0);
    res->connect(in->mOut);
    out.reset(new_ocanal_mem(&g, 0));
    out->connect(res->mOut);
  }
  // One pass down the chain; the output channel runs on delivered samples.
  int pass()
  {
    const int a = in->run(true);
    // A negative result without the end flag is passed up at once, and nothing downstream runs.
    // With the flag set the pass goes on, since the resampler may still hold samples.
    if (a < 0 && !in->mOut->fhead.mEndOfStream)
      return a;
    int b, spins = 0;
    // Before the end of the stream the resampler runs once per pass. After it, it runs until it
    // stops returning 0, and the output takes every block in between; the spin limit turns an
    // endless tail into a test failure.
    while ((b = res->run(true)) == 0 && in->mOut->fhead.mEndOfStream) {
      out->run(true);
      if (++spins > 1000) {
        ADD_FAILURE() << "no end: segments " << res->mSegments.size() << " fill " << res->mFill
                      << " x " << res->mFracPos << " k " << res->mSegIndex << " len "
                      << res->mSegOutLen << " pending " << res->mPending;
        return -1;
      }
    }
    if (b == 0)
      out->run(true);
    // The output runs once more after the resampler has ended, so that the end reaches it too. A
    // positive result runs no output in this pass.
    if (b < 0)
      out->run(true);
    drain();
    return b < 0 ? -1 : a;
  }
  void drain()
  {
    const std::int64_t n = g.mOutBuffer.availableFrames();
    const std::size_t at = y.size();
    y.resize(at + std::size_t(n));
    // The vector is first grown by the frames on offer, then cut to the number really delivered.
    // With one channel, frames and samples are the same count.
    y.resize(at + std::size_t(g.mOutBuffer.getData(y.data() + at, int(n))));
  }
  std::vector<float> y;
  std::vector<float> stream(const std::vector<float> &x)
  {
    std::vector<float> &ring = g.mInputRing[0];
    for (float v : x) {
      ring[std::size_t(g.mWritePos[0]++)] = v;
      if (g.mWritePos[0] >= int(ring.size()))
        g.mWritePos[0] = 0;
      // The count is only taken down here; the input channel has to renew it during the pass,
      // otherwise a pass would follow every further sample.
      if (--g.mRequiredFrames[0] <= 0)
        pass();
    }
    g.mEndOfInput = true;
    // The input is no whole number of hops (43 x 1024 = 44032 of 44100), so the rest comes out in
    // these passes. The first negative result ends them.
    for (int guard = 0; guard < 50 && pass() >= 0; ++guard) {
    }
    drain();
    return y;
  }
};

// Residual of y[from:to] against its best sinusoid at f Hz, in dB.
double fitResidualDb(const std::vector<float> &y, double f, double rate, int from, int to)
{
  // Sine and cosine are fitted together, which leaves amplitude and phase free but holds the
  // frequency. The caller must make sure that y reaches the index "to", which is itself excluded.
  const std::vector<float> cut(y.begin() + from, y.begin() + to);
  char w[64];
  std::snprintf(w, sizeof w, "%.17g", 2 * M_PI * f / rate);
  const std::vector<double> r =
      tavotest::numpy(std::string("n = np.arange(len(ins[0]))\n"
                                  "A = np.stack([np.sin(") +
                          w + " * n), np.cos(" + w +
                          " * n)], 1)\n"
                          "c = np.linalg.lstsq(A, ins[0].astype(np.float64), rcond=None)[0]\n"
                          "e = ins[0] - A @ c\n"
                          "out = [10 * np.log10(np.sum(e ** 2) / np.sum((A @ c) ** 2))]\n",
                      {cut});
  // An empty answer gives 0 dB, which fails the callers' limit of -60 dB.
  return r.empty() ? 0 : r[0];
}

std::vector<float> sine(int n)
{
  std::vector<float> x(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    x[std::size_t(i)] = float(0.5 * std::sin(2 * M_PI * 1000.0 * i / kRate));
  return x;
}

TEST(MemChain, RateChangeThroughTheChain)
{
  Chain c(48000, false, 0);
  const std::vector<float> y = c.stream(sine(kRate));
  EXPECT_NEAR(double(y.size()), 48000, 3 * kWindow);
  ASSERT_GT(y.size(), 40000u);
  // A change of rate keeps the pitch, so 1000 Hz is sought at 48000. The fit leaves out both ends
  // of the output; -60 dB means an error energy of one millionth of the tone's.
  EXPECT_LT(fitResidualDb(y, 1000, 48000, 4000, 40000), -60);
  EXPECT_TRUE(c.g.mOutBuffer.endFlags()[0]);
}

TEST(MemChain, TranspositionThroughTheChain)
{
  // An octave up by resampling at the input's rate.
  Chain c(0, true, 1200);
  const std::vector<float> y = c.stream(sine(kRate));
  // A ratio of 2 at an unchanged rate halves the length, to 22050 samples, and moves the tone to
  // 2000 Hz.
  EXPECT_NEAR(double(y.size()), kRate / 2, 3 * kWindow);
  ASSERT_GT(y.size(), 18000u);
  EXPECT_LT(fitResidualDb(y, 2000, kRate, 3000, 18000), -60);
}

Module *makeSynth(Globals *g, int ch)
{
  return new trntest::TestPass("synth", g, ch, 0, 0);
}

TEST(MemChain, BuilderGivesMemoryOutputFloats)
{
  // No sample format asked for: the patch ends in the memory output, which
  // takes 32-bit floats only.
  trntest::roadInit();
  trn_internal::TRNFactoryTable &t = trn_internal::gTRNFactories;
  // This is a copy by value, while t refers to the global table. The table is put back before the
  // assertion on the result, because a failed assertion leaves the test and would hand the test
  // modules to later tests.
  const trn_internal::TRNFactoryTable saved = t;
  trntest::installTestModules();
  t.synthetiseur = makeSynth;
  const char *argv[] = {"trn", "-nmt", "-numC", "1", "-M256", "-R44100", "-Imem", "-A", "-Z", "--"};
  P_handle *h = nullptr;
  const int failed = trn_2_103_6::trninit(int(std::size(argv)), argv, &h, 0, 0);
  t = saved;
  ASSERT_FALSE(failed) << trntest::lastError();
  Globals &g = *static_cast<Globals *>(h);
  EXPECT_EQ(g.mOutputParams.mSampleSize, 4);
  EXPECT_EQ(g.mOutputParams.mSampleCode, 0);
  EXPECT_TRUE(g.mMemoryOutput);
  EXPECT_STREQ(g.mPatches.at(0)->mModules.back()->mName, "ocanal-mem module");
  trn_2_103_6::shutdown(h);
}

} // namespace
