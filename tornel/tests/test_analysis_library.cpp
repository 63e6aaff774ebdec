// The analysis end to end through the library: the segmentation module's
// vector without the remix runs the direct mode; a tone with noise gives, at
// each frame's own time, the spectra of numpy's rfft; silence gives zero
// frames; the stream ends after draining; two engines on two threads agree
// bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "road.h"
#include "testing/python.h"
#include "tornel/analysis/analyse-fft.h"
#include "tornel/kernel/patch.h"
#include "tornel/data/connexion.h"
#include "tornel/kernel/trn.h"
#include "tornel/lib/trn_dataframe.h"
#include "tornel/lib/trnlib.h"

namespace {

using namespace trn_2_103_6;
using trntest::Args;

// The pointers are to string literals, so they outlive each copy of the vector. "--data_frame" is
// kept as the last entry because the f0 test inserts its option just before it.
std::vector<const char *> vectorOf(bool normalise)
{
  // The window of 2205 samples is 50 ms at 44100 Hz, and 2205 / 9.977376 = 221 samples from frame
  // to frame. One second then holds 44100 / 221 = 199.5 steps, which is where the tests' bound of
  // more than 190 frames comes from.
  std::vector<const char *> v = {"trn",   "-nmt",    "-numC",     "1",        "-M2205",
                                 "-Np1",  "-R44100", "-oversamp", "9.977376", "-Wblackman",
                                 "-Imem", "-A",      "-D1",       "-P0"};
  if (normalise)
    v.push_back("-ns");
  v.push_back("--data_frame");
  return v;
}

// A frame copied out of the engine's DataFrame. The data are pairs of amplitude and phase for the
// bins 0 .. N/2, so N = 8192 gives 8194 floats.
struct Frame {
  double time;
  bool zero;
  int code;
  std::vector<float> data;
};

// Runs x through the engine to its end and keeps every frame it returns.
std::vector<Frame> runThrough(P_handle *h, const std::vector<float> &x)
{
  std::vector<Frame> frames;
  DataFrame *f = createDataFrame();
  // One DataFrame serves for every frame, so its fields and values are copied before the next
  // getOutput call.
  auto take = [&] {
    while (getOutput(h, &f, 1) > 0)
      frames.push_back({f->fhead.mInTime, f->mZero, f->mCode,
                        std::vector<float>(f->mBD.data, f->mBD.data + f->mBD.size())});
  };
  // 44100 samples make ten blocks of 4096 and a last one of 3140. An empty x skips the loop and
  // goes straight to the end of the input.
  for (std::size_t pos = 0; pos < x.size(); pos += 4096) {
    const int n = int(std::min<std::size_t>(4096, x.size() - pos));
    // The extra parentheses keep the macro from taking the comma between the template arguments as
    // its own. No audio output is asked for; the results come through getOutput alone.
    EXPECT_GE((process<const float, const float>(h, x.data() + pos, n, nullptr, 0)), 0);
    take();
  }
  // Frames that still wait for samples come out only once the end is announced, hence the second
  // take().
  EXPECT_GE(processToEOF(h, 0), 0);
  take();
  EXPECT_EQ(getOutput(h, &f, 1), 0); // drained
  destroyDataFrame(f);
  return frames;
}

// Runs x through a fresh engine and keeps every frame it returns.
std::vector<Frame> analyse(const std::vector<float> &x, bool normalise, Globals **state = nullptr,
                           P_handle **keep = nullptr)
{
  const std::vector<const char *> v = vectorOf(normalise);
  P_handle *h = nullptr;
  // A failed start gives an empty list and leaves state and keep unwritten. The callers' size
  // checks then fail before they use either pointer.
  if (trninit(int(v.size()), v.data(), &h, 0, 0))
    return {};
  std::vector<Frame> frames = runThrough(h, x);
  // With both pointers given the engine stays alive for inspection, and the caller has to shut it
  // down.
  if (state && keep) {
    *state = static_cast<Globals *>(h);
    *keep = h;
  } else {
    shutdown(h);
  }
  return frames;
}

std::vector<float> toneAndNoise()
{
  // The fixed seed makes every call return the same signal, so separate runs can be compared value
  // by value.
  std::mt19937 rng(9);
  std::normal_distribution<float> d(0.0f, 0.01f);
  std::vector<float> x(44100);
  for (int i = 0; i < 44100; ++i)
    x[std::size_t(i)] = float(0.5 * std::sin(2 * M_PI * 1000 * i / 44100.0)) + d(rng);
  return x;
}

TEST(AnalysisLibrary, ToneAndNoiseAgainstNumpy)
{
  trntest::roadInit();
  const std::vector<float> x = toneAndNoise();
  for (bool normalise : {false, true}) {
    Globals *g = nullptr;
    P_handle *h = nullptr;
    const std::vector<Frame> frames = analyse(x, normalise, &g, &h);
    ASSERT_GT(frames.size(), 190u);
    // w refers to the window inside the engine. Its values are copied to win below, because w, g
    // and fft must not be used after the shutdown.
    const SWindow &w = g->mWindows[0].back();
    const int W = w.size(), N = g->mAnalysisParams[0].mFftSize;
    ASSERT_EQ(W, 2205);
    ASSERT_EQ(N, 8192);
    const std::vector<float> win(w.mWin.data, w.mWin.data + W);
    // Without the remix the analyser runs its direct mode.
    const Fft *fft = nullptr;
    for (const refcnt_ptr<Module> &m : g->mPatches[0]->mModules)
      if (m->mType == MT_FFT)
        fft = static_cast<const Fft *>(static_cast<Module_Analyseur &>(*m).mAnalysisMethod);
    ASSERT_NE(fft, nullptr);
    EXPECT_FALSE(fft->mLookAhead);
    EXPECT_FALSE(fft->mVuSinMix.mBound);
    shutdown(h);
    // Every 20th frame: its window starts (W - 1) / 2 samples before its time.
    std::vector<float> starts, got;
    // With W = 2205 the offset is 1102, so a frame at time 0 would start at sample -1102; the
    // reference fills such samples with zeros. Rounding takes out the error of the time in
    // seconds, and a float holds these whole numbers exactly.
    for (std::size_t i = 0; i < frames.size(); i += 20) {
      const Frame &f = frames[i];
      EXPECT_EQ(f.code & 0x1f00, 2048);
      ASSERT_EQ(f.data.size(), std::size_t(N + 2));
      starts.push_back(float(std::lround(f.time * 44100 - (W - 1) / 2.0)));
      // Amplitude and phase are turned into real and imaginary parts, so a phase that differs by a
      // full turn, or the phase of a nearly empty bin, does not count as an error.
      for (int k = 0; k <= N / 2; ++k) {
        const float a = f.data[std::size_t(2 * k)], p = f.data[std::size_t(2 * k + 1)];
        got.push_back(a * std::cos(p));
        got.push_back(a * std::sin(p));
      }
    }
    // The rotation by k * pi * (W - 1) / N moves the phase reference from the first sample to the
    // middle of the window. Bins 0 and N/2 are left unrotated and so stay real. With normalisation
    // the spectrum is scaled by 2 / sum(w).
    const std::vector<double> ref = tavotest::numpy(
        "x = ins[0].astype(np.float64); w = ins[1].astype(np.float64); W = w.size; N = 8192\n"
        "theta = (W - 1) * 2 * np.pi / (2 * N); k = np.arange(N // 2 + 1)\n"
        "rot = np.exp(1j * k * theta); rot[0] = 1; rot[-1] = 1\n"
        "res = []\n"
        "for s in ins[2].astype(int):\n"
        "    seg = np.zeros(W)\n"
        "    lo, hi = max(s, 0), min(s + W, x.size)\n"
        "    if hi > lo: seg[lo - s:hi - s] = x[lo:hi]\n"
        "    C = np.fft.rfft(seg * w, N) * rot * (2 / w.sum() if ins[3][0] else 1.0)\n"
        "    res.append(np.stack([C.real, C.imag], 1).ravel())\n"
        "out = np.concatenate(res)",
        {x, win, starts, {normalise ? 1.0f : 0.0f}});
    ASSERT_EQ(ref.size(), got.size());
    const std::size_t per = std::size_t(N + 2);
    for (std::size_t j = 0; j < starts.size(); ++j) {
      // The largest error over the bins is judged against the peak of the same frame, so weak
      // frames at the edges are held to the same relative accuracy.
      double peak = 0, worst = 0;
      for (std::size_t i = 0; i < per; i += 2)
        peak = std::max(peak, std::hypot(ref[j * per + i], ref[j * per + i + 1]));
      for (std::size_t i = 0; i < per; i += 2)
        worst = std::max(worst, std::hypot(got[j * per + i] - ref[j * per + i],
                                           got[j * per + i + 1] - ref[j * per + i + 1]));
      EXPECT_LT(worst, 1e-5 * peak) << "frame " << j * 20 << " normalise " << normalise;
    }
  }
}

TEST(AnalysisLibrary, SilenceGivesZeroFrames)
{
  trntest::roadInit();
  const std::vector<Frame> frames = analyse(std::vector<float>(22050, 0.0f), false);
  // 22050 / 221 is about 99 frames, well above the bound.
  ASSERT_GT(frames.size(), 50u);
  for (const Frame &f : frames) {
    EXPECT_TRUE(f.zero) << f.time;
    float sum = 0;
    // The step of 2 picks the amplitudes; the phases are not checked.
    for (std::size_t k = 0; k < f.data.size(); k += 2)
      sum += std::fabs(f.data[k]);
    EXPECT_EQ(sum, 0.0f) << f.time;
  }
}

// After the end of the input, reset returns the engine to streaming: the same
// input gives the same frames again.
TEST(AnalysisLibrary, ResetAfterTheEndStreamsAgain)
{
  trntest::roadInit();
  const std::vector<float> x = toneAndNoise();
  const std::vector<Frame> first = analyse(x, false);
  const std::vector<const char *> v = vectorOf(false);
  P_handle *h = nullptr;
  ASSERT_FALSE(trninit(int(v.size()), v.data(), &h, 0, 0));
  // The first pass runs on a fresh engine, the second on the same one after reset. Both must equal
  // the separate engine's frames exactly, times included.
  for (int run = 0; run < 2; ++run) {
    const std::vector<Frame> frames = runThrough(h, x);
    ASSERT_EQ(frames.size(), first.size()) << run;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      ASSERT_EQ(frames[i].time, first[i].time) << run << " " << i;
      ASSERT_EQ(frames[i].data, first[i].data) << run << " " << i;
    }
    reset(h);
  }
  shutdown(h);
}

// "-F0" gives every frame of input 1 its f0: a number, or a break-point file.
TEST(AnalysisLibrary, F0OfTheInputReachesTheFrames)
{
  trntest::roadInit();
  const std::string file = ::testing::TempDir() + "/analysis_f0.txt";
  {
    std::FILE *out = std::fopen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    // A single point at time 0 stands for the whole signal, since the last value holds after the
    // end of the curve.
    std::fputs("0 150\n", out);
    std::fclose(out);
  }
  const std::vector<float> x = toneAndNoise();
  for (const auto &[given, f0] : {std::pair<std::string, double>{"200", 200.0}, {file, 150.0}}) {
    std::vector<const char *> v = vectorOf(false);
    // The option goes in before the final "--data_frame". The text belongs to the pair of this
    // loop pass and so lives until the engine is shut down.
    v.insert(v.end() - 1, {"-F0", given.c_str()});
    P_handle *h = nullptr;
    ASSERT_FALSE(trninit(int(v.size()), v.data(), &h, 0, 0)) << given;
    DataFrame *f = createDataFrame();
    int frames = 0;
    for (std::size_t pos = 0; pos < x.size(); pos += 4096) {
      const int n = int(std::min<std::size_t>(4096, x.size() - pos));
      ASSERT_GE((process<const float, const float>(h, x.data() + pos, n, nullptr, 0)), 0);
      // Only frames that come out while streaming are counted; the input is never ended here, so
      // the bound is low.
      for (; getOutput(h, &f, 1) > 0; ++frames)
        EXPECT_EQ(f->fhead.mF0, f0) << given << " " << f->fhead.mInTime;
    }
    EXPECT_GT(frames, 10) << given;
    destroyDataFrame(f);
    shutdown(h);
  }
}

TEST(AnalysisLibrary, TwoEnginesOnTwoThreadsAgree)
{
  // The shared set-up is done before the threads start. After that they share only x, which they
  // read, and each writes its own result.
  trntest::roadInit();
  const std::vector<float> x = toneAndNoise();
  std::vector<Frame> a, b;
  std::thread ta([&] { a = analyse(x, false); });
  std::thread tb([&] { b = analyse(x, false); });
  ta.join();
  tb.join();
  ASSERT_EQ(a.size(), b.size());
  ASSERT_GT(a.size(), 190u);
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].time, b[i].time);
    ASSERT_EQ(a[i].data.size(), b[i].data.size());
    // The bytes are compared, so even 0.0 and -0.0 would differ. The size check above keeps memcmp
    // inside both vectors.
    EXPECT_EQ(std::memcmp(a[i].data.data(), b[i].data.data(), a[i].data.size() * sizeof(float)), 0)
        << i;
  }
}

} // namespace
