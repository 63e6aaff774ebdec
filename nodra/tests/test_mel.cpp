// Mel filter bank and cepstral coefficients against independent numpy and
// scipy constructions.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "chain.h"
#include "nodra/Mel.h"
#include "testing/python.h"

using namespace chain;
using quenorcommon_float::MelMap;
using quenorcommon_float::MfccFromMel;

// Rebuilds the filter matrix from the map's sparse slots and compares it, with the band centres,
// against a dense matrix computed in numpy. The bank sizes include a single triangle over the
// whole range.
TEST(NodraMel, BankAgainstNumpy)
{
  for (int B : {1, 5, 24}) {
    const int n = 1024;
    const float sr = 22050;
    MelMap map(B, n, sr);
    // Bins 1 to n/2 - 1 get a slot, so DC and the Nyquist bin have none: 511 slots for n = 1024,
    // with slot i standing for bin i + 1.
    const int L = n / 2 - 1;
    ASSERT_EQ(static_cast<int>(map.slots.size()), L);
    std::vector<float> dense(static_cast<size_t>(B * L), 0.0f);
    for (int i = 0; i < L; ++i) {
      const auto &s = map.slots[static_cast<size_t>(i)];
      // The weight is tested before its band number is used, so a number that comes with weight 0
      // never addresses the matrix.
      if (s.firstWeight != 0)
        dense[static_cast<size_t>(s.first * L + i)] += s.firstWeight;
      if (s.secondWeight != 0)
        dense[static_cast<size_t>(s.second * L + i)] += s.secondWeight;
    }
    // The reference pads missing centres with -1, so an entry that centerFrequencies leaves alone
    // must still hold -1 to match.
    std::vector<float> centres(static_cast<size_t>(B), -1.0f);
    dorix::VectorRange<float> c(centres.data(), B);
    map.centerFrequencies(c);
    // Triangles have height 2 and half-width s/2 on the scale ln(1 + f/700). For B = 1, s equals M
    // and the triangle peaks at M/2. A centre is where the envelope d stops rising: if it falls at
    // index i, the peak was d[i-1], which is bin i, hence i*w.
    const auto ref = tavotest::numpy(
        "B, n, sr = " + std::to_string(B) +
            ", 1024, 22050.0\nw = sr/n\nM = np.log(1 + sr/1400)\ns = 2*M/(B + 1)\n"
            "m = np.log(1 + np.arange(1, n//2)*w/700)\n"
            "W = np.array([2*np.maximum(0, 1 - np.abs(m - (b + 1)*s/2)/(s/2)) for b in range(B)])\n"
            "d = W.max(axis=0)\nprev, pd, cs = 0.0, -1.0, []\n"
            "for i in range(len(d)):\n"
            "  df = d[i] - prev\n"
            "  if pd > 0 and df < 0: cs.append(i*w)\n"
            "  prev, pd = d[i], df\n"
            "cs = (cs + [-1]*B)[:B]\nout = np.concatenate([W.ravel(), cs])",
        {});
    ASSERT_EQ(ref.size(), dense.size() + static_cast<size_t>(B));
    for (size_t i = 0; i < dense.size(); ++i)
      EXPECT_NEAR(dense[i], ref[i], 1e-4) << B << " " << i;
    for (int b = 0; b < B; ++b)
      EXPECT_NEAR(centres[static_cast<size_t>(b)], ref[dense.size() + static_cast<size_t>(b)], 1e-2)
          << B << " centre " << b;
  }
  // n/2 - 1 is 0 for both sizes in integer division. Applying such an empty map must still
  // overwrite the bands with 0, while centerFrequencies leaves its output as it was.
  for (int n : {2, 3}) {
    MelMap tiny(4, n, 8000);
    EXPECT_TRUE(tiny.slots.empty());
    std::vector<float> spec(4, 1.0f), bands(4, 9.0f), centres(4, 7.0f);
    dorix::VectorRange<float> sp(spec.data(), 4), bd(bands.data(), 4), cs(centres.data(), 4);
    tiny(sp, bd);
    EXPECT_EQ(bands, std::vector<float>(4, 0.0f));
    tiny.centerFrequencies(cs);
    EXPECT_EQ(centres, std::vector<float>(4, 7.0f));
  }
}

TEST(NodraMel, MfccAgainstScipyDct)
{
  const int N = 24, K = 13;
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> d(0, 2);
  std::vector<float> b(N);
  for (auto &v : b)
    v = d(rng);
  b[5] = 1e-6f; // floored at 1e-3 of the maximum
  // With first set, coefficients 0 to 12 are kept, otherwise 1 to 13. Dividing by the maximum
  // shifts each logarithm by the same amount, so norm can change only coefficient 0.
  for (bool first : {true, false})
    for (bool norm : {false, true}) {
      MfccFromMel m(N, K, first, norm);
      // The bands go in as a mutable range, so each run gets a copy and b keeps the values for the
      // reference.
      std::vector<float> bands = b, out(K);
      dorix::VectorRange<float> br(bands.data(), N);
      m(br, dorix::VectorSlice<float>(out.data(), K, 1));
      const auto ref = tavotest::numpy(
          std::string("import scipy.fft as sf\nb = ins[0].astype(np.float64)\n") +
              (norm ? "b = b/b.max()\n" : "") +
              "c = sf.dct(np.log(np.maximum(b, 1e-3*b.max())), type=2, norm='ortho')\n" +
              (first ? "out = c[0:13]" : "out = c[1:14]"),
          {b});
      ASSERT_EQ(ref.size(), static_cast<size_t>(K));
      for (int j = 0; j < K; ++j)
        EXPECT_NEAR(out[static_cast<size_t>(j)], ref[static_cast<size_t>(j)], 1e-4)
            << first << norm << " " << j;
    }
  // Constant bands v: coefficient 0 is sqrt(N) ln v, the others 0; zero bands give zeros.
  MfccFromMel m(N, K, true, false);
  std::vector<float> c(N, 3.0f), out(K, 5.0f);
  dorix::VectorRange<float> cr(c.data(), N);
  m(cr, dorix::VectorSlice<float>(out.data(), K, 1));
  // A constant has no part in the higher cosines, and the orthonormal scaling gives 24 * ln 3 /
  // sqrt(24), about 5.382.
  EXPECT_NEAR(out[0], std::sqrt(24.0f) * std::log(3.0f), 1e-5);
  for (int j = 1; j < K; ++j)
    EXPECT_NEAR(out[static_cast<size_t>(j)], 0.0f, 1e-5);
  // With a maximum of 0 the relative floor is 0 too and gives no finite logarithm. out still holds
  // the previous result, so the zeros must really be written.
  std::vector<float> z(N, 0.0f);
  dorix::VectorRange<float> zr(z.data(), N);
  m(zr, dorix::VectorSlice<float>(out.data(), K, 1));
  EXPECT_EQ(out, std::vector<float>(K, 0.0f));
}

TEST(NodraMel, DescriptorRoutine)
{
  static const float bands[] = {0, 100};
  static const int ld = 2;
  dorix::exDoriXMatrix<const float> bm(bands, 2, &ld, 1);
  ModelingSpace s(22050, 22050, 11025, 0.0232f, 0.01f, ModelingSpace::ChromaInit(), false, 512, 1,
                  24, bm, 14, 12, 20, 0);
  // The source supplies the constant frame first and the zero frame second, matching the two
  // passes of the loop below.
  std::vector<float> model(24, 2.0f), zero(24, 0.0f);
  Source_t<1> src(&s, 24, {model, zero});
  quenordescriptor_float::utils::FD_MFCC fd(false, false);
  Fn_t<1, Source_t<1>> M(&s, 13, 1, [&](const Reader &r, const Writer &w) { fd(r, w); });
  M.onInit = [&] { fd.init(M, src); };
  s.init(nullptr, -1, 0, 0);
  for (int call = 0; call < 2; ++call) {
    for (AbstractDescriptor *d : s.schedule.sequence)
      d->schedule();
    const LLDMetaInfo *m = s.meta(typeid(M));
    // position counts on past the frame just written, so the newest one is at position - 1.
    const auto &f = *m->frames[static_cast<size_t>(m->position - 1)];
    EXPECT_NEAR(f.data[0], call == 0 ? std::sqrt(24.0f) * std::log(2.0f) : 0.0f, 1e-5);
    EXPECT_EQ(model[0], 2.0f); // the model frame is not modified
  }
}
