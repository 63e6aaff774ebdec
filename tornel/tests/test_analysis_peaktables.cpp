// The peak-shape tables: every table against numpy's chirp spectrum through
// the same window, the bias coefficients by window type and their errors,
// a repeated request, another FFT size, the size limit, and the engine's
// tables built by the analyser's connection.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis_rig.h"
#include "testing/python.h"
#include "tornel/data/SWindow.h"
#include "tornel/kernel/trn.h"
#include "tornel/peaks/PeakSLInfo2.h"
#include "tornel/util/TRNError.h"

namespace {

using trntest::AnalysisRig;

// Table s of numpy's recipe, interleaved, for the window w.
std::vector<double> numpyTables(const std::vector<float> &w, int N, int S, double maxSlope)
{
  // Table s is a chirp centred in the window at pi/2 radians per sample, which is bin N/4. Across
  // the window its frequency falls by s * step bins of an L-point transform: with S = 8 and a
  // maximum of 5, table 1 falls by 0.625. Dividing by the window's sum gives the steady tone
  // magnitude 1, and the last factor moves the phase reference to the window's middle. A zero
  // slope leaves one table.
  return tavotest::numpy("w = ins[0].astype(np.float64); L = w.size; N = int(ins[1][0])\n"
                         "S = int(ins[1][1]); ms = float(ins[1][2]); step = ms / S\n"
                         "c = (L - 1) / 2; k = np.arange(L); out = []\n"
                         "for s in range(S if step else 1):\n"
                         "    rate = (s * step / L) * np.pi / (L - 1)\n"
                         "    ch = np.exp(1j * (np.pi / 2 * (k - c) - rate * (k - c)**2))\n"
                         "    buf = np.zeros(N, complex); buf[:L] = ch * w / np.float32(w.sum())\n"
                         "    T = np.fft.fft(buf)[:N // 2 + 1] * np.exp(1j * np.pi * (L - 1) / N * "
                         "np.arange(N // 2 + 1))\n"
                         "    out.append(np.stack([T.real, T.imag], 1))\n"
                         "out = np.array(out)\n",
                         {w, {float(N), float(S), float(maxSlope)}});
}

TEST(PeakTables, EqualNumpysChirpSpectra)
{
  // The rows cover even and odd window lengths, a negative maximum slope, which counts by its
  // size, and a slope of zero.
  struct Row {
    const char *window;
    int L, N, S;
    double maxSlope;
  } rows[] = {{"hanning", 512, 2048, 8, 5.0},
              {"blackman", 1023, 4096, 5, 3.0},
              {"hamming", 300, 1024, 3, -2.0},
              {"hanning", 256, 1024, 4, 0.0}};
  for (const Row &row : rows) {
    SWindow w;
    w.init(row.window, row.L, 0.0f);
    PeakSLInfo2<float> t;
    t.init(w.mWin, row.N, 2, w.mType, row.S, row.maxSlope, 0.0, nullptr);
    const int bins = row.N / 2 + 1;
    // Without a slope all tables would be the same, so a single one is built whatever S says.
    const int count = row.maxSlope == 0 ? 1 : row.S;
    ASSERT_EQ(t.mSlopeSpectra.length, count) << row.window;
    EXPECT_EQ(t.mCentreBin, row.N / 4);
    EXPECT_EQ(t.mOversampling, 2);
    // The bin width is that of the transform without oversampling: for N = 2048 and a factor of 2
    // it is 2 pi / 1024.
    EXPECT_DOUBLE_EQ(t.mBinWidth, 2 * 2 * M_PI / row.N);
    EXPECT_DOUBLE_EQ(t.mMaxSlope, std::fabs(row.maxSlope));
    EXPECT_DOUBLE_EQ(t.mSlopeStep, std::fabs(row.maxSlope) / row.S);
    EXPECT_EQ(t.mWinLength, row.L);
    EXPECT_EQ(t.mShapeOffset, 0);
    const std::vector<float> win(w.mWin.data, w.mWin.data + row.L);
    const std::vector<double> ref = numpyTables(win, row.N, row.S, std::fabs(row.maxSlope));
    ASSERT_EQ(ref.size(), std::size_t(count * bins * 2));
    double worst = 0;
    for (int s = 0; s < count; ++s)
      for (int k = 0; k < bins; ++k) {
        // The reference is flat: table, then bin, then real and imaginary part. With 1025 bins,
        // table 1 starts at 2050.
        const std::size_t at = 2 * (std::size_t(s) * bins + k);
        worst = std::max(worst, std::hypot(t.mSlopeSpectra[s][k].re - ref[at],
                                           t.mSlopeSpectra[s][k].im - ref[at + 1]));
      }
    // The limit can be absolute because the tables are scaled to a peak of 1.
    EXPECT_LT(worst, 1e-6) << row.window;
    // The stationary table peaks at N/4 with magnitude 1.
    const auto &z = t.mSlopeSpectra[0][row.N / 4];
    EXPECT_NEAR(std::hypot(z.re, z.im), 1.0, 1e-6);
  }
}

TEST(PeakTables, BiasCoefficientsAndTheirErrors)
{
  // These values are compared for exact equality below, so they have to match the library's
  // coefficients digit for digit.
  const double hanning[9] = {0.995354, 0.169257, 1.393056, 0.442406, -0.71798,
                             -0.25162, 0.177511, 0.15812,  -0.503299};
  const double hamming[9] = {0.995258,  0.132051, 1.28509,  0.343335, -0.779015,
                             -0.234583, 0.186698, 0.197343, -0.502182};
  const double blackman[9] = {0.997809, 0.103745, 1.210194, 0.230884, -0.826779,
                              -0.24622, 0.202421, 0.183014, -0.499939};
  // Three outcomes are covered: coefficients, an empty list without an error (type 4 with 7.05, 8
  // or 9.1), and an empty list with an error.
  struct Row {
    int type;
    double param;
    const double *coefs; // null: empty
    const char *error;   // null: none
  } rows[] = {
      {2, 0, hanning, nullptr},
      {3, 0, hamming, nullptr},
      {6, 0, blackman, nullptr},
      {4, 7.05, nullptr, nullptr},
      {4, 8, nullptr, nullptr},
      {4, 9.1, nullptr, nullptr},
      {4, 0, nullptr,
       "PeakSLInfo2::initBiasCorrection :: Error ::gaussian window with parameter 0.000000 is "
       "not supported for this analysis mode\n"},
      {4, 7.5, nullptr, "parameter 7.500000 is not supported"},
      {0, 0, nullptr,
       "PeakSLInfo2:: initBiasCorrection :: Error ::selected window type is not supported for "
       "this anaysis mode\n"},
      {5, 0, nullptr, "selected window type is not supported"},
  };
  for (const Row &row : rows) {
    PeakSLInfo2<float> t;
    // The list starts with nine entries, so a length of 0 afterwards shows that the call emptied
    // it.
    t.mBiasCoefs.resize(9);
    if (row.error) {
      try {
        t.initBiasCorrection(row.type, row.param);
        ADD_FAILURE() << "no error for type " << row.type;
      } catch (const dorix::error &e) {
        // Only a part of the message is looked for, so a row may give just the telling words.
        EXPECT_NE(std::string(e.what()).find(row.error), std::string::npos) << e.what();
      }
      // The type is kept: a second call returns without error.
      EXPECT_NO_THROW(t.initBiasCorrection(row.type, row.param));
    } else {
      t.initBiasCorrection(row.type, row.param);
    }
    // This holds after an error too, which is why the repeated call above returns early.
    EXPECT_EQ(t.mWinType, row.type);
    if (!row.coefs) {
      EXPECT_EQ(t.mBiasCoefs.length, 0) << row.type;
      continue;
    }
    ASSERT_EQ(t.mBiasCoefs.length, 9);
    for (int i = 0; i < 9; ++i)
      EXPECT_EQ(t.mBiasCoefs[i], row.coefs[i]) << row.type << " c" << i;
  }
}

TEST(PeakTables, RepeatedRequestOtherSizeAndLimit)
{
  SWindow w;
  w.init("hanning", 512, 0.0f);
  PeakSLInfo2<float> t;
  // The values before any init; -1 is none of the window types used here.
  EXPECT_EQ(t.mWinType, -1);
  EXPECT_EQ(t.mOversampling, 1);
  t.init(w.mWin, 2048, 2, w.mType, 4, 5.0, 0.0, nullptr);
  // The same request (another slope count) builds nothing.
  t.mSlopeSpectra[1][7] = dorix::cplx<float>(123, 4);
  // The value 123 written into table 1 marks the old tables. It survives and the count stays 4
  // although 9 is asked for, so the slope count alone does not cause a rebuild.
  t.init(w.mWin, 2048, 2, w.mType, 9, 5.0, 0.0, nullptr);
  EXPECT_EQ(t.mSlopeSpectra.length, 4);
  EXPECT_EQ(t.mSlopeSpectra[1][7].re, 123.0f);
  // Another maximum slope rebuilds.
  t.init(w.mWin, 2048, 2, w.mType, 4, 4.0, 0.0, nullptr);
  // A computed value cannot exceed magnitude 1, so the mark can only vanish by a rebuild.
  EXPECT_NE(t.mSlopeSpectra[1][7].re, 123.0f);
  // Another FFT size fails.
  try {
    // The FFT size is fixed by the first init: going from 2048 to 4096 is an error, not a rebuild.
    t.init(w.mWin, 4096, 2, w.mType, 4, 4.0, 0.0, nullptr);
    ADD_FAILURE() << "no error";
  } catch (const dorix::error &e) {
    EXPECT_NE(
        std::string(e.what()).find("PeakSLInfo2::init:: reinit of fftSize  should not happen \n"),
        std::string::npos);
  }
  // More than 2^24 values are refused before anything is built.
  PeakSLInfo2<float> big;
  // 40 tables of 2^19 + 1 bins are 20971560 values, above the limit of 16777216.
  EXPECT_THROW(big.init(w.mWin, 1 << 20, 2, w.mType, 40, 5.0, 0.0, nullptr),
               trn_2_103_6::ParameterError);
  // The refused object still looks newly made, with no tables and no window type.
  EXPECT_EQ(big.mSlopeSpectra.length, 0);
  EXPECT_EQ(big.mWinType, -1);
  // An unsupported window fails.
  SWindow rect;
  rect.init("rectangular", 512, 0.0f);
  PeakSLInfo2<float> r;
  // Type 0 is the one that the bias correction rejects, and its error comes out through init.
  EXPECT_THROW(r.init(rect.mWin, 2048, 2, 0, 4, 5.0, 0.0, nullptr), dorix::error);
}

// With the transposition mode the analyser's connection builds one table
// set per window of the source, once per engine.
TEST(PeakTables, BuiltByTheAnalyserOncePerEngine)
{
  // The window fills half of the FFT, so the transform already has two bins for each bin of the
  // window's own resolution.
  AnalysisRig r(1024, 2048, 256, [](AnalysisRig &rig) {
    rig.p.mTransLimit = 2;
    rig.p.mEncoding = 2048;
  });
  auto &tables = r.g.mPeakSLInfo[0];
  // The tables stand beside the windows, one set for each entry of mWindows[0].
  ASSERT_EQ(tables.size(), r.g.mWindows[0].size());
  const PeakSLInfo2<float> &t = *tables[0];
  EXPECT_EQ(t.mWinLength, 1024);
  EXPECT_EQ(t.mOversampling, 1); // 2 / (2048 / 1024)
  EXPECT_EQ(t.mSlopeSpectra.length, r.fft().mVuPeakSlNumSlopes);
  EXPECT_EQ(t.mSlopeSpectra[0].length, 2048 / 2 + 1);
  const PeakSLInfo2<float> *first = tables[0].get();
  r.fft().buildPeakShapeTables();
  // The same address after a second build request shows that the existing set was kept and not
  // replaced.
  EXPECT_EQ(tables[0].get(), first);
  // The remix alone builds none.
  AnalysisRig plain(1024, 2048, 256, [](AnalysisRig &rig) {
    rig.p.mVuRemix = "1,1";
    rig.p.mEncoding = 2048;
  });
  EXPECT_TRUE(plain.g.mPeakSLInfo[0].empty());
}

} // namespace
