// Middle-ear weighting, perceptual filter banks and loudness descriptors
// against numpy constructions of the same formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "chain.h"
#include "nodra/Perceptual.h"
#include "testing/python.h"

using namespace chain;
namespace u = quenordescriptor_float::utils;

namespace {
std::unique_ptr<ModelingSpace> space()
{
  static const float bands[] = {0, 100};
  static const int ld = 2;
  dorix::exDoriXMatrix<const float> b(bands, 2, &ld, 1);
  return std::make_unique<ModelingSpace>(44100, 44100, 22050, 0.0232f, 0.01f,
                                         ModelingSpace::ChromaInit(), false, 512, 1, 24, b, 14, 12,
                                         20, 0);
}
// Reads the newest frame of the descriptor whose C++ type is the key, one row back from the write
// position. At least one frame must have been scheduled, because a position of 0 would make the
// index wrap. The copy is column after column, so element (row, col) of the result is at col *
// rows + row.
std::vector<float> frameOf(ModelingSpace &s, const std::type_info &key)
{
  const LLDMetaInfo *m = s.meta(key);
  const auto &f = *m->frames[static_cast<size_t>(m->position - 1)];
  return std::vector<float>(f.data, f.data + f.rows * f.cols);
}
// Breakpoints of the attenuation curve as Python source, to be put in front of a numpy script; the
// closing newline keeps the next statement on its own line. The dB values are positive
// attenuations, so the script negates them before it interpolates.
const std::string kTable =
    "fx = [0.0001, 20, 30, 50, 70, 100, 200, 300, 500, 700, 1000, 1250, 1650, 2000, 2500, 2900, "
    "3650, 5000, 8000, 10000, 11025, 24000, 30000]\n"
    "db = [99, 39, 26, 18, 15, 12.5, 8, 6, 3.5, 2.75, 2.5, 2.75, 3.5, 8.5, 10.5, 8, 6, 5.5, 11.5, "
    "10, 13, 40, 120]\n";
} // namespace

TEST(NodraPerceptual, MiddleEarGains)
{
  u::FD_MiddleEarFiltering me;
  // 882 bins up to 22050 Hz put bin i at 25 * i Hz, so table breakpoints fall exactly on bins:
  // 1000 Hz is bin 40 and 11025 Hz is bin 441.
  const int c = 882;
  const float F = 22050, scale = 0.37f;
  me.init(c, F, scale);
  ASSERT_EQ(me.gains.length, c);
  const auto ref = tavotest::numpy(kTable + "f = np.arange(882)/882*22050.0\n"
                                            "g = 10**(np.interp(f, fx, -np.array(db))/20)*0.37\n"
                                            "g[0] = 0\nout = g",
                                   {});
  ASSERT_EQ(ref.size(), static_cast<size_t>(c));
  // The tolerance is relative, as the gains span several decades; the 1e-12 only serves bin 0,
  // where the reference is zero.
  for (int i = 0; i < c; ++i)
    EXPECT_NEAR(me.gains[i], ref[static_cast<size_t>(i)],
                1e-5 * ref[static_cast<size_t>(i)] + 1e-12)
        << i;
  // Bin 0 must be exactly zero. Interpolating the curve there would still leave a small gain of
  // about 10^(-99/20) * 0.37.
  EXPECT_EQ(me.gains[0], 0.0f);
  EXPECT_NEAR(me.gains[40], std::pow(10.0f, -2.5f / 20) * scale, 1e-6);   // 1000 Hz
  EXPECT_NEAR(me.gains[441], std::pow(10.0f, -13.0f / 20) * scale, 1e-6); // 11025 Hz
  // Worked between the breakpoints 11025 Hz (13 dB) and 24000 Hz (40 dB): 8975/12975 of the 27 dB
  // step gives about -31.7 dB, hence a gain near 0.00965 after the scale.
  const float db20000 = -13 - 27 * (20000.0f - 11025) / (24000 - 11025);
  EXPECT_NEAR(me.gains[800], std::pow(10.0f, db20000 / 20) * scale, 1e-6); // 20000 Hz
}

TEST(NodraPerceptual, SparseBandsAndLoudness)
{
  const int binCount = 64;
  const float F = 8000; // bin width 125 Hz
  // The second band is narrower than a bin; the last reaches the maximum frequency.
  const std::vector<float> edges{100, 900, 1010, 1100, 1000, 3000, 3000, 8000};
  // One band per column, low edge above high edge. With 125 Hz bins the bands cover bins 1 to 7,
  // none (ceil 8.08 = 9 exceeds floor 8.8 = 8), 8 to 24, and 24 to 63, where the last is clipped
  // from 64 to the final bin.
  dorix::DoriXMatrix<float> bands(2, 4, 0.0f);
  std::copy(edges.begin(), edges.end(), bands.data);
  std::mt19937 rng(6);
  std::uniform_real_distribution<float> d(0, 1);
  std::vector<float> spec(binCount);
  for (auto &v : spec)
    v = d(rng);
  auto s = space();
  Source_t<1> src(s.get(), binCount, {spec});
  u::FD_PerceptualMapping pm;
  MultiVariationDescriptor<3> own;
  // The identity map asks for all three outputs in their natural columns: band energy, centre
  // frequency and specific loudness.
  for (int k = 0; k < 3; ++k)
    own[k] = k;
  pm.init(bands, binCount, F, own.map);
  u::FD_Loudness loud;
  u::FD_RelativeSpecificLoudness rel;
  u::FD_Sharpness sharp;
  u::FD_TimbralSpread spread;
  // Column 2 of the mapping holds the specific loudness, which is what all four descriptors read;
  // another map above would need another index here.
  loud.column = rel.column = sharp.column = spread.column = 2;
  using PM = Fn_t<1, Source_t<1>>;
  using LD = Fn_t<2, PM>;
  PM P(s.get(), 4, 3, [&](const Reader &r, const Writer &w) { pm(r, w); });
  LD L(s.get(), 1, 1, [&](const Reader &r, const Writer &w) { loud(r, w); });
  // Reads the total loudness first and the mapping second, and the lambda's argument order must
  // follow the template's. The number tag gives each descriptor its own type, which frameOf needs
  // to find it by typeid.
  Fn_t<3, LD, PM> R(s.get(), 4, 1,
                    [&](const Reader &l, const Reader &m, const Writer &w) { rel(l, m, w); });
  Fn_t<4, LD, PM> Sh(s.get(), 1, 1,
                     [&](const Reader &l, const Reader &m, const Writer &w) { sharp(l, m, w); });
  Fn_t<5, LD, PM> Sp(s.get(), 1, 1,
                     [&](const Reader &l, const Reader &m, const Writer &w) { spread(l, m, w); });
  s->init(nullptr, -1, 0, 0);
  for (AbstractDescriptor *dd : s->schedule.sequence)
    dd->schedule();
  // The parts must be joined in the order of the script's output: 12 mapping values, 1 loudness, 4
  // relative loudnesses, sharpness and spread, 19 in all.
  std::vector<float> got = frameOf(*s, typeid(P));
  for (const auto &part : {frameOf(*s, typeid(L)), frameOf(*s, typeid(R)), frameOf(*s, typeid(Sh)),
                           frameOf(*s, typeid(Sp))})
    got.insert(got.end(), part.begin(), part.end());
  // The reference weights are triangles on a logarithmic frequency axis, 0 at both edges and 2 in
  // the middle. A band's centre is the bin with the largest weight, and a zero total loudness is
  // replaced by 1 wherever it divides.
  const auto ref =
      tavotest::numpy("x = ins[0].astype(np.float64); e = ins[1].astype(np.float64).reshape(4, 2)\n"
                      "n, F = 64, 8000.0; w = F/n\nen = []; cf = []\n"
                      "for lo, hi in e:\n"
                      "  K = int(np.ceil(lo/w)); J = min(int(np.floor(hi/w)), n - 1)\n"
                      "  if J < K: en.append(0); cf.append((n + 1)*w); continue\n"
                      "  b = np.arange(K, J + 1); m = np.log(1 + b*w/700); ml, mh = np.log(1 + "
                      "lo/700), np.log(1 + hi/700)\n"
                      "  wt = 2 - 4*np.abs(0.5 - (m - ml)/(mh - ml))\n"
                      "  en.append((wt*x[K:J+1]).sum())\n"
                      "  pos = np.where(wt > 0, wt, -1); cf.append(b[np.argmax(pos)]*w if (wt > "
                      "0).any() else (n + 1)*w)\n"
                      "en = np.array(en); sl = en**0.46; N = sl.sum(); Ns = N if N != 0 else 1\n"
                      "z = np.arange(1, 5); g = np.where(z <= 14, 1, 0.066*np.exp(0.171*z))\n"
                      "out = np.concatenate([en, cf, sl, [N], sl/Ns, [0.11*(g*z*sl).sum()/Ns], "
                      "[((Ns - sl.max())/Ns)**2]])",
                      {spec, edges});
  ASSERT_EQ(ref.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_NEAR(got[i], ref[i], 1e-4 * std::max(1.0, std::fabs(ref[i]))) << i;
  EXPECT_EQ(got[1], 0.0f);                              // narrower than a bin
  // A band without bins reports 65 * 125 = 8125 Hz, one bin beyond the maximum frequency, so it
  // can't be mistaken for a real centre.
  EXPECT_EQ(got[4 + 1], (binCount + 1) * F / binCount); // its centre
}

TEST(NodraPerceptual, LoudnessEdges)
{
  // Expected values for inputs that stress the divisions by total loudness. Silence divides by 1
  // instead, so its spread is ((1 - 0)/1)^2 = 1, while a single sounding band gives ((3 - 3)/3)^2
  // = 0.
  struct Case {
    const char *what;
    std::vector<float> sl;
    float loudness, sharpRel, spread;
  } cases[] = {
      {"silence", std::vector<float>(20, 0.0f), 0, 0, 1},
      {"one band", {0, 0, 3, 0}, 3, 0.11f * 3, 0}, // z = 3
      {"band 15",
       [] {
         std::vector<float> v(20, 0.0f);
         // Index 14 is band number 15, the first one past 14, where the sharpness weight changes
         // from 1 to the exponential. The level 2 cancels out of the sharpness.
         v[14] = 2;
         return v;
       }(),
       2, 0.11f * 0.066f * std::exp(0.171f * 15) * 15, 0},
  };
  for (const auto &c : cases) {
    auto s = space();
    const int n = static_cast<int>(c.sl.size());
    // The source stands in for the mapping with a single column of specific loudness, so the
    // descriptors' column is left as constructed here.
    Source_t<1> model(s.get(), n, {c.sl});
    u::FD_Loudness loud;
    u::FD_Sharpness sharp;
    u::FD_TimbralSpread spread;
    u::FD_RelativeSpecificLoudness rel;
    using LD = Fn_t<2, Source_t<1>>;
    LD L(s.get(), 1, 1, [&](const Reader &r, const Writer &w) { loud(r, w); });
    Fn_t<4, LD, Source_t<1>> Sh(
        s.get(), 1, 1, [&](const Reader &l, const Reader &m, const Writer &w) { sharp(l, m, w); });
    Fn_t<5, LD, Source_t<1>> Sp(
        s.get(), 1, 1, [&](const Reader &l, const Reader &m, const Writer &w) { spread(l, m, w); });
    Fn_t<3, LD, Source_t<1>> R(
        s.get(), n, 1, [&](const Reader &l, const Reader &m, const Writer &w) { rel(l, m, w); });
    s->init(nullptr, -1, 0, 0);
    for (AbstractDescriptor *dd : s->schedule.sequence)
      dd->schedule();
    EXPECT_FLOAT_EQ(frameOf(*s, typeid(L))[0], c.loudness) << c.what;
    EXPECT_NEAR(frameOf(*s, typeid(Sh))[0], c.sharpRel, 1e-5) << c.what;
    EXPECT_FLOAT_EQ(frameOf(*s, typeid(Sp))[0], c.spread) << c.what;
    const auto r = frameOf(*s, typeid(R));
    // A lone band holds all of the loudness, so its share is 1; silence must give 0 rather than
    // the NaN of 0/0.
    const float mx = *std::max_element(r.begin(), r.end());
    EXPECT_FLOAT_EQ(mx, c.loudness == 0 ? 0.0f : 1.0f) << c.what;
  }
  // Pins the band 15 expectation to a plain number, with 2.565 = 0.171 * 15, so that a slip in the
  // formula of the table above would show.
  EXPECT_NEAR(0.11f * 0.066f * std::exp(2.565f) * 15, 1.4158f, 1e-3);
}
