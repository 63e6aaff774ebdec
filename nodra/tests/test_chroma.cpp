// Chroma filter bank: the weight window, the filter matrix, the per-frame
// conditioning, peak picking and the descriptor routine.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "dorix/base_algo/iunique.h"
#include "dorix/shf/circshift.h"
#include "nodra/Chroma.h"
#include "testing/python.h"

using quenorcommon_float::ChromaNote;
using quenorcommon_float::Fcomparepics2;
using quenorcommon_float::Fcreatefilter_chromaband;

TEST(NodraChroma, WindowShiftAndUnique)
{
  using quenor::shf::common::FLfenetre;
  EXPECT_NEAR(FLfenetre(0.0f), 0.998136f, 1e-6);
  EXPECT_NEAR(FLfenetre(0.25f), 0.958576f, 1e-6);
  EXPECT_FLOAT_EQ(FLfenetre(0.5f), 0.5f);
  EXPECT_NEAR(FLfenetre(1.0f), 0.001864f, 1e-6);

  dorix::DoriXMatrix<float> m(1, 4, 0.0f);
  for (int j = 0; j < 4; ++j)
    m.data[j] = static_cast<float>(j);
  dorix::shf::circshift(m, 1);
  EXPECT_EQ(std::vector<float>(m.data, m.data + 4), (std::vector<float>{3, 0, 1, 2}));

  const float v[] = {3, 1, 3, NAN, 2, 1};
  dorix::DoriXVector<float> u;
  dorix::base_algo::iunique(v, v + 6, u);
  ASSERT_EQ(u.length, 4);
  EXPECT_EQ(u[0], 1);
  EXPECT_EQ(u[2], 3);
  EXPECT_TRUE(std::isnan(u[3]));
}

TEST(NodraChroma, FilterMatrix)
{
  dorix::DoriXMatrix<float> F;
  Fcreatefilter_chromaband(1024, 22050, 77, 1500, 1, 440, F);
  ASSERT_EQ(F.rows, 513);
  ASSERT_EQ(F.cols, 12);
  for (int k = 0; k < 513; ++k) {
    float s = 0;
    for (int c = 0; c < 12; ++c)
      s += F(k, c);
    if (k >= 4 && k <= 69)
      EXPECT_NEAR(s, 1.0f, 1e-6) << k;
    else
      EXPECT_EQ(s, 0.0f) << k;
  }
  // 440 Hz: bin 20.43; the nearest bin 20 (430.66 Hz, a bit below A) weighs most on column 9.
  int best = 0;
  for (int c = 1; c < 12; ++c)
    if (F(20, c) > F(20, best))
      best = c;
  EXPECT_EQ(best, 9);

  // A pitch on a multiple of 12 -> column 0; half a semitone up -> 0.5 and 0.5; a quarter ->
  // 0.958576 and 0.041424 (row sums 1): tunings that put bin 10 there.
  const float f10 = 10 * 22050.0f / 1024;
  struct Case {
    float semis;
    float w0, w1;
  } cases[] = {
      {0, 1, 0}, {0.5f, 0.5f, 0.5f}, {0.25f, 0.958576f / (0.958576f + 0.041424f), 0.041424f}};
  for (const auto &c : cases) {
    const float tuning = f10 / std::pow(2.0f, (60 + c.semis - 69) / 12);
    Fcreatefilter_chromaband(1024, 22050, 77, 1500, 1, tuning, F);
    EXPECT_NEAR(F(10, 0), c.w0, 2e-3) << c.semis;
    EXPECT_NEAR(F(10, 1), c.w1, 2e-3) << c.semis;
  }
  // Tunings that put bin 10 a hair below a multiple of 12: every weight stays in the matrix.
  for (int j = -300; j <= 300; ++j) {
    const float tuning = f10 / std::pow(2.0f, -9.0f / 12) * (1 + static_cast<float>(j) * 1e-8f);
    Fcreatefilter_chromaband(1024, 22050, 77, 1500, 1, tuning, F);
    ASSERT_EQ(F.cols, 12);
    float s = 0;
    for (int c = 0; c < 12; ++c)
      s += F(10, c);
    EXPECT_NEAR(s, 1.0f, 1e-5) << j;
  }
  // 24 bins are rotated by one: column 1 is centred on pitch class 0.
  const float t0 = f10 / std::pow(2.0f, -9.0f / 12);
  Fcreatefilter_chromaband(1024, 22050, 77, 1500, 0.5f, t0, F);
  ASSERT_EQ(F.cols, 24);
  EXPECT_NEAR(F(10, 1), 1.0f, 2e-3);
}

TEST(NodraChroma, FramesAndPeaks)
{
  ChromaNote note;
  note.init(1024, 22050, 77, 1500, 12, true, ChromaNote::Power, nullptr, 0, 0.001f, 0, true, 440);
  std::vector<float> S(513, 0.0f), out(12, 7.0f);
  dorix::VectorRange<float> chroma(out.data(), 12);
  note.compute(dorix::VectorRange<const float>(S.data(), 513), chroma);
  EXPECT_EQ(out, std::vector<float>(12, 0.0f)); // silence
  S[20] = 4;
  note.compute(dorix::VectorRange<const float>(S.data(), 513), chroma);
  EXPECT_FLOAT_EQ(out[9], 1.0f);

  // A constant spectrum with peak picking has no peak.
  ChromaNote peaks;
  peaks.init(1024, 22050, 77, 1500, 12, true, ChromaNote::Power, nullptr, 0, 0, 2, true, 440);
  std::vector<float> flat(513, 1.0f);
  peaks.compute(dorix::VectorRange<const float>(flat.data(), 513), chroma);
  EXPECT_EQ(out, std::vector<float>(12, 0.0f));

  // Peak picking against a numpy reimplementation on random spectra.
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> d(0, 1);
  std::vector<float> x(200);
  for (auto &v : x)
    v = d(rng);
  dorix::dorix_indices::FortranIndex found;
  Fcomparepics2(dorix::VectorRange<const float>(x.data(), 200), 3, 12, 0, found);
  const auto ref =
      tavotest::numpy("x = ins[0]; n = len(x); h = 3; out = []\n"
                      "ok = lambda i: all(x[i] > x[j] for j in range(max(0, i - h), i)) and "
                      "all(x[i] >= x[j] for j in range(i + 1, min(n - 1, i + h) + 1))\n"
                      "if x[0] > x[1] and ok(0): out.append(1)\n"
                      "i = 1\n"
                      "while i <= n - 2:\n"
                      "  if x[i] > x[i-1] and x[i] >= x[i+1]:\n"
                      "    if ok(i): out.append(i + 1)\n"
                      "    i += 1\n"
                      "  i += 1\n"
                      "if x[n-1] > x[n-2] and ok(n - 1): out.append(n)\n",
                      {x});
  ASSERT_EQ(static_cast<size_t>(found.length), ref.size());
  for (int i = 0; i < found.length; ++i)
    EXPECT_EQ(found[i], static_cast<int>(ref[static_cast<size_t>(i)]));
  EXPECT_TRUE(found.column);

  // Band gating: a noise-like band is removed when its flatness exceeds the threshold.
  ChromaNote gated;
  const float limits[] = {77, 1500};
  dorix::VectorRange<const float> lim(limits, 2);
  gated.init(1024, 22050, 77, 1500, 12, true, ChromaNote::Power, &lim, 0.5f, 0, 0, true, 440);
  gated.compute(dorix::VectorRange<const float>(flat.data(), 513), chroma);
  EXPECT_EQ(out, std::vector<float>(12, 0.0f));
  std::vector<float> tone(513, 0.0f);
  tone[20] = 1;
  gated.compute(dorix::VectorRange<const float>(tone.data(), 513), chroma);
  EXPECT_FLOAT_EQ(out[9], 1.0f);
}
