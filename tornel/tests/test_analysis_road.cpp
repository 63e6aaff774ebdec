// The analysis on the syllable segmentation road: the FFT analyser built from
// the module's argument vector, and its main-lobe width against numpy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis_rig.h"
#include "testing/python.h"
#include "tornel/options/leccmd.h"

namespace {

const std::vector<std::string> kVector = {
    "trn",       "-nmt",      "-numC",      "1",     "-M2205",      "-Np1", "-R44100",
    "-oversamp", "9.977376",  "-Wblackman", "-Imem", "-A",          "-D1",  "-vu_errlev",
    "@0@",       "-vu_remix", "@1@,@2@",    "-P0",   "--data_frame"};

void parseVector(trntest::AnalysisRig &r)
{
  std::vector<const char *> argv;
  for (const std::string &t : kVector)
    argv.push_back(t.c_str());
  leccmd(int(argv.size()), argv.data(), &r.g, false);
  r.g.mNumChannels = 1;
  r.g.mBreakPoints.initBP(BP_WINSIZE_0, 2205 / 44100.0);
  r.p.mFftSize = 4096; // what the input channel asks for a 2205-sample window
}

TEST(AnalysisRoad, SegmentationRecordConfiguresTheAnalyser)
{
  trntest::AnalysisRig r(2205, 4096, 221, parseVector, 44100, "blackman");
  Fft &f = r.fft();
  EXPECT_EQ(r.p.mEncoding, 2048);
  EXPECT_EQ(f.mOutputCode, 2048);
  EXPECT_TRUE(f.mVuSinMix.mBound);
  EXPECT_TRUE(f.mVuNoiseMix.mBound);
  EXPECT_EQ(f.mVuSinMix.mSlot, 1);
  EXPECT_EQ(f.mVuNoiseMix.mSlot, 2);
  EXPECT_EQ(f.mVuNoiseErrLevel.mSlot, 0);
  EXPECT_FALSE(f.mTransProcessing);
  EXPECT_FALSE(f.mVufEnabled);
  EXPECT_EQ(f.mTranspositionMode, 0);
  EXPECT_EQ(f.mEnvProcessor, nullptr);
  EXPECT_TRUE(f.mLookAhead);
  EXPECT_EQ(f.mFftSize, 4096);
  // Amplitudes, phases and frequencies (4, 8, 16), TR and DD (32, 64: the
  // remix with detection mode 5), the spectrum with its trend (256) and the
  // windowed signal of transposed frames (512).
  EXPECT_EQ(r.g.mRawSpectrumRequest[0], 0x37C);

  // The main-lobe width from the zero-padded window spectrum in numpy.
  const SWindow &w = r.g.mWindows[0].back();
  ASSERT_EQ(w.size(), 2205);
  const std::vector<double> ref =
      tavotest::numpy("w = ins[0].astype(np.float64); L = w.size; N = 4096\n"
                      "M = 2 * N if N < 2 * L else N\n"
                      "mag = np.abs(np.fft.rfft(w, M))\n"
                      "up = np.nonzero(mag[1:] >= mag[:-1])[0]\n"
                      "l = up[0] if up.size else mag.size - 2\n"
                      "out = [l, (l + 2) * (2 if M == N else 1)]",
                      {std::vector<float>(w.mWin.data, w.mWin.data + w.size())});
  ASSERT_EQ(ref.size(), 2u);
  EXPECT_EQ(f.mMainLobeWidth, float(ref[1])) << "first minimum at " << ref[0];
}

} // namespace
