// f0 estimator: configuration, derived settings, arrays, peaks, histogram,
// scoring helpers, the direct-search measures and the command-line front end.
#include "libfft/QuenorF0.h"
#include "testing/tempdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using namespace QuenorF0;

namespace {

// Bundles an estimator with direct access to its configuration. Members initialise in declaration
// order, so f0 exists before init runs, and initConfig has to come before config() is
// dereferenced. c refers to the configuration that f0 hands out, so setters called on f0 show up
// through c.
struct Facade {
  F0 f0;
  F0Config &c;
  Facade() : c(init(f0)) {}
  static F0Config &init(F0 &f)
  {
    f.initConfig();
    return *f.config();
  }
};

// The defaults fit together: 16000 Hz over a transform of 1024 gives steps of 15.625 Hz, 8000 /
// 15.625 gives k_max 512, and 16000 / 50 gives 320 histogram bands.
TEST(F0Config, DerivedSettings)
{
  Facade f;
  f.f0.completeInitialisations();
  EXPECT_FLOAT_EQ(f.c.param.pas_freq, 15.625f);
  EXPECT_FLOAT_EQ(f.c.param.freq_maximum, 8000);
  EXPECT_EQ(f.c.param.k_max, 512);
  EXPECT_FLOAT_EQ(f.c.param.freq_max_histo, 16000);
  EXPECT_EQ(f.c.param.nb_max_histo, 320);
  EXPECT_EQ(f.c.param.nb_max_pics, 256);
  EXPECT_EQ(f.c.param.k_min, 0);

  Facade g;
  // 513 bins are 1024/2 + 1 and the default 512 are 1024/2, so both counts mean a transform of
  // 1024 and the same step.
  g.f0.setFFTSizeParam(0, 513);
  g.f0.setFreqParams(0, 50, 200, 100);
  g.f0.completeInitialisations();
  EXPECT_FLOAT_EQ(g.c.param.pas_freq, 16000.f / 1024);
  // 100 / 15.625 is 6.4, cut down to 6.
  EXPECT_EQ(g.c.param.k_min, 6);

  // Refused settings leave everything as it was.
  struct Bad {
    const char *what;
    void (*set)(F0Config &);
  };
  // Each entry spoils one input field, so a missing check for that field shows under its own
  // label. Lambdas without captures convert to the plain function pointer.
  const Bad bad[] = {
      {"f0 minimum 0", [](F0Config &c) { c.param.f0_minimum = 0; }},
      {"sample rate -1", [](F0Config &c) { c.param.freq_ech = -1; }},
      {"subdivision 0", [](F0Config &c) { c.param.subdivision = 0; }},
      {"one bin", [](F0Config &c) { c.param.nb_pts_fft = 1; }},
  };
  for (const Bad &b : bad) {
    // A fresh estimator for each case keeps one bad value from causing the next refusal.
    Facade h;
    h.f0.completeInitialisations();
    // Taken before the bad value goes in, so it holds the derived values of a valid run. The
    // checks below compare derived fields, because the input field itself does change.
    const F0Config::Param before = h.c.param;
    b.set(h.c);
    EXPECT_THROW(h.f0.completeInitialisations(), std::runtime_error) << b.what;
    EXPECT_EQ(h.c.param.nb_max_histo, before.nb_max_histo) << b.what;
    EXPECT_EQ(h.c.param.pas_freq, before.pas_freq) << b.what;
  }
}

TEST(F0Config, ModeSetters)
{
  Facade f;
  // With 0 as the fourth argument one best score is kept, with 7 three are.
  f.f0.setScoreParams(0.3, 0.2, -1, 0, 0.5);
  EXPECT_EQ(f.f0.getBestScoreCount(), 1);
  f.f0.setScoreParams(0.3, 0.2, -1, 7, 0.5);
  EXPECT_EQ(f.f0.getBestScoreCount(), 3);
  EXPECT_FALSE(f.f0.getIsDIP());

  // A weight of 0 switches its measure off and a positive one switches it on; the count of best
  // scores follows the last argument.
  f.f0.setDIPParams(0, 2, 0.7, 0.9, 0.4, 100, 2);
  EXPECT_EQ(f.c.param.use_iprimes, 0);
  EXPECT_EQ(f.c.param.use_diff_stat, 1);
  EXPECT_EQ(f.f0.getIPrimesWeight(), 0);
  EXPECT_EQ(f.f0.getDiffStatWeight(), 2);
  EXPECT_TRUE(f.f0.getIsDIP());
  EXPECT_EQ(f.f0.getBestScoreCount(), 2);

  // No weight: refused with its text; the six values set before the test stay.
  f.f0.setViterbiparams(0.3, 0.9, 0, 0.5, 1);
  try {
    // Both weights count as missing, one being 0 and the other negative. The values are stored
    // before the weights are tested, hence the mix of new and old settings checked below.
    f.f0.setDIPParams(0, -1, 0.25, 0.75, 0.1, 50, 3);
    FAIL() << "no exception";
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(),
                 "F0::setDIPr at least one of the weights for iprimes and freq_diff_stat has to be "
                 "> 0");
  }
  EXPECT_EQ(f.c.param.use_iprimes, 0);
  EXPECT_EQ(f.c.param.iprimes_weight, 0);
  EXPECT_EQ(f.c.param.use_diff_stat, 0);
  EXPECT_EQ(f.c.param.diff_stat_weight, -1);
  EXPECT_EQ(f.c.param.pre_process_exp, 0.25f);
  EXPECT_EQ(f.c.param.anti_harmonic_peak_weight, 0.75f);
  EXPECT_EQ(f.c.param.use_viterbi, 1) << "unchanged after the refusal";
  // 0.5 comes from the Viterbi call; the 0.1 of the refused call was never stored, because the
  // exception comes first.
  EXPECT_EQ(f.c.param.primes_weight_exp, 0.5f);

  f.f0.setAmpThreshParam(50);
  EXPECT_NEAR(f.f0.getAmpThreshParam(), 50, 1e-5);
  // 50 dB as an amplitude ratio is 10^(50/20) = 316.2278. The getter converts back to dB, which is
  // why it is compared with a tolerance.
  EXPECT_NEAR(f.c.param.seuil_normalisation_inv, 316.2278, 1e-3);
}

TEST(F0Config, ArraysFollowTheMode)
{
  Facade f;
  f.f0.completeInitialisations();
  f.f0.adjustArrays();
  ASSERT_NE(f.c.histo, nullptr);
  // Kept to compare the pointer itself: with the flag off, adjustArrays must neither free nor
  // replace the table.
  int **old = f.c.histo;
  f.f0.setUseHistoFlag(false);
  f.f0.adjustArrays();
  EXPECT_EQ(f.c.histo, old) << "no histogram allocated, the earlier one kept";
  EXPECT_NE(f.c.pics, nullptr);
}

// A spectrum of the default configuration (512 bins) with the given bins set.
struct Spectrum {
  std::vector<struct_fft> bins;
  explicit Spectrum(int n = 512) : bins(size_t(n), struct_fft{0, 0}) {}
  float &operator[](int k) { return bins[size_t(k)].ampl; }
};

// An estimator ready to process a spectrum. The order matters: the histogram flag and frequency
// limits feed the derived settings, and the arrays are sized from those. An fmin of 100 puts k_min
// at 6.
struct Ready : Facade {
  Ready(bool histo = true, float fmin = -1)
  {
    f0.setUseHistoFlag(histo);
    f0.setFreqParams(0, 50, 200, fmin);
    f0.completeInitialisations();
    f0.adjustArrays();
  }
};

TEST(F0Peaks, NormalisationAndPickers)
{
  {
    SCOPED_TRACE("silent spectrum");
    Ready r;
    Spectrum s;
    // With no maximum to scale by, the gain is 1 and the bins stay 0 instead of being raised to
    // the floor of 1.
    EXPECT_EQ(r.c.normaliser_le_spectre(s.bins.data()), 1.0f);
    EXPECT_EQ(r.c.max_spectre[0], 0);
    EXPECT_EQ(r.c.max_spectre[2], 0);
    EXPECT_EQ(s[10], 0);
    EXPECT_EQ(r.c.trouver_les_pics(s.bins.data(), r.c.pics), 0);
    EXPECT_EQ(r.c.findPics2(s.bins.data(), r.c.pics), 0);
  }
  {
    SCOPED_TRACE("maximum below k_min, equal maxima");
    Ready r(true, 100); // k_min 6
    Spectrum s;
    // Bin 2 is the loudest but lies below k_min, so the gain comes from the 10 at bins 20 and 30:
    // about 316.23 / 10 = 31.6. Bin 2 would reach 1581 and is cut to 316.23, while empty bins such
    // as 100 are raised to 1, which is 0 dB.
    s[2] = 50;
    s[20] = 10;
    s[30] = 10;
    const float gain = r.c.normaliser_le_spectre(s.bins.data());
    EXPECT_FLOAT_EQ(gain, r.c.param.seuil_normalisation_inv / 10);
    EXPECT_FLOAT_EQ(r.c.max_spectre[0], 20 * r.c.param.pas_freq) << "the lower bin wins";
    EXPECT_FLOAT_EQ(s[20], r.c.param.seuil_normalisation_inv);
    EXPECT_FLOAT_EQ(s[2], r.c.param.seuil_normalisation_inv) << "clamped, never above";
    EXPECT_EQ(s[100], 1.0f);
  }
  {
    SCOPED_TRACE("plateaus");
    Ready r(true, 100); // k_min 6: findPics2 starts at bin 8
    Spectrum s;
    for (int k = 0; k < 512; ++k)
      s[k] = 1;
    // Each of the two equal bins is reported as a peak, shifted by nearly half a bin towards the
    // other. Both therefore land near 8.5 * 15.625 = 132.81 Hz. Peak tables start at index 1.
    s[8] = s[9] = 100;                     // two-bin plateau at the first candidate
    s[40] = 100, s[41] = 100 * 0.9999995f; // near-equal neighbour
    const int n = r.c.findPics2(s.bins.data(), r.c.pics);
    ASSERT_GE(n, 2);
    EXPECT_NEAR(r.c.pics[1].freq, (8 + 0.49999994f) * r.c.param.pas_freq, 1e-3);
    EXPECT_NEAR(r.c.pics[2].freq, (9 - 0.49999994f) * r.c.param.pas_freq, 1e-3);
    const int m = r.c.trouver_les_pics(s.bins.data(), r.c.pics);
    // The picker may also report other peaks, so the loop looks for one at 40.5 bins, midway
    // between the two nearly equal ones.
    bool at40 = false;
    for (int i = 1; i <= m; ++i)
      at40 |= std::fabs(r.c.pics[i].freq / r.c.param.pas_freq - 40.5f) < 0.01f;
    EXPECT_TRUE(at40) << "near-equal neighbour: a plateau over bins 39..42";
  }
  {
    SCOPED_TRACE("capacity");
    Ready r;
    Spectrum s;
    // The odd bins offer 256 peaks, but the table has 256 entries and index 0 is not used for a
    // peak, so the pickers must stop at 255.
    for (int k = 0; k < 512; ++k)
      s[k] = k % 2 ? 10.f : 1.f; // a peak at every odd bin
    const int n = r.c.findPics2(s.bins.data(), r.c.pics);
    EXPECT_LE(n, r.c.param.nb_max_pics - 1);
    EXPECT_LE(r.c.trouver_les_pics(s.bins.data(), r.c.pics), r.c.param.nb_max_pics - 1);
  }
}

TEST(F0Peaks, LagrangeAndBands)
{
  Ready r;
  // The values at 0, 1, 2 and 3 lie on 1 + 3x - x^2, whose top is at x = 1.5 with 1 + 4.5 - 2.25 =
  // 3.25. Element 0 is the position and element 2 the height.
  float *m = r.c.lagrange(1, 3, 3, 1);
  EXPECT_FLOAT_EQ(m[0], 1.5f);
  EXPECT_FLOAT_EQ(m[2], 3.25f);
  // A negative discriminant takes the larger middle point.
  m = r.c.lagrange(0, 1, 3, 10);
  // The cubic through 0, 1, 3, 10 has the derivative 2x^2 - 3x + 11/6, with discriminant 9 - 44/3
  // < 0, so it has no top. The inner points are 1 and 3, and the larger one sits at position 2.
  EXPECT_EQ(m[0], 2.f);
  EXPECT_EQ(m[2], 3.f);
  float t, v;
  interpol2(1, 2, 1, &t, &v);
  EXPECT_NEAR(t, 0, 1e-7);
  EXPECT_NEAR(v, 2, 1e-6);
  // Frequencies above the range are clamped to the last of the 320 bands.
  EXPECT_EQ(r.c.freq_to_k(9000), 319);
  EXPECT_EQ(r.c.freq_to_k(50), 0);
  EXPECT_EQ(r.c.freq_to_k(16000.f / 320), 0);
  EXPECT_FLOAT_EQ(r.c.k_to_freq(0), 50);
  EXPECT_FLOAT_EQ(r.c.k_to_freq(240), 200);
  EXPECT_EQ(r.c.freq_to_k(r.c.k_to_freq(100)), 100);
}

TEST(F0Histogram, VotesSumsAndPeaks)
{
  Ready r;
  F0Config &c = r.c;
  // One peak at 400 Hz votes with n = 3..7.
  c.pics[1] = {400, 40, 100, 0};
  c.construire_histo(1, c.pics, c.histo);
  std::vector<int> ns;
  // A cell holds the subharmonic number that voted, or 0. Runs of equal numbers are collapsed
  // here, and the sort below also removes repeats that are not adjacent.
  for (int b = 0; b < c.param.nb_max_histo; ++b)
    if (c.histo[b][1] && (ns.empty() || ns.back() != c.histo[b][1]))
      ns.push_back(c.histo[b][1]);
  std::sort(ns.begin(), ns.end());
  ns.erase(std::unique(ns.begin(), ns.end()), ns.end());
  EXPECT_EQ(ns, (std::vector<int>{3, 4, 5, 6, 7}));
  c.sommer_bandes_histo(1, c.pics, c.histo, c.somme_histo);
  // Bands from derniere_ligne_histo upwards must come out as 0, not keep old sums.
  for (int b = c.derniere_ligne_histo; b < c.param.nb_max_histo; ++b)
    ASSERT_EQ(c.somme_histo[b], 0) << b;
  EXPECT_GT(c.somme_histo[c.freq_to_k(400.f / 3)], 0);
  c.clear_histo(c.histo, 1);
  for (int b = 0; b < c.param.nb_max_histo; ++b)
    ASSERT_EQ(c.histo[b][1], 0);
  // derniere_ligne_histo 0: every sum is 0.
  c.derniere_ligne_histo = 0;
  c.sommer_bandes_histo(1, c.pics, c.histo, c.somme_histo);
  EXPECT_EQ(c.somme_histo[0], 0);

  // Falling, flat and empty sum curves.
  std::vector<float> s(size_t(c.param.nb_max_histo));
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = float(s.size() - i);
  // On a falling curve the first band counts as a peak. This table starts at index 0, unlike the
  // spectral peaks.
  EXPECT_EQ(c.trouver_les_pics_histo(s.data(), c.pics_histo), 1);
  EXPECT_EQ(c.pics_histo[0].k, 0);
  std::fill(s.begin(), s.end(), 2.f);
  EXPECT_EQ(c.trouver_les_pics_histo(s.data(), c.pics_histo), 0);
  s[10] = 5;
  s[20] = 5;
  ASSERT_EQ(c.trouver_les_pics_histo(s.data(), c.pics_histo), 2);
  EXPECT_EQ(c.pic_max_histo(s.data(), c.pics_histo, 2), 0) << "earlier of equal sums";
  // A non-zero f0 marks a histogram peak as already used, so with both marked nothing is left to
  // pick and the result is -1.
  c.pics_histo[0].f0 = 1;
  c.pics_histo[1].f0 = 1;
  EXPECT_EQ(c.pic_max_histo(s.data(), c.pics_histo, 2), -1);
  std::fill(s.begin(), s.end(), 0.f);
  c.pics_histo[0].f0 = c.pics_histo[1].f0 = 0;
  EXPECT_EQ(c.pic_max_histo(s.data(), c.pics_histo, 2), -1) << "sums all 0";

  // accumule: collinear points add nothing; (0,0),(1,0),(2,2) adds 1.
  struct_pics p[3] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 0, 2, 0}};
  float acc = 0;
  c.accumule(0, 2, &acc, p);
  EXPECT_EQ(acc, 0);
  EXPECT_EQ(p[1].ampl_lin, 1);
  // The straight line between the outer points passes through 1 at the middle one, which holds 0.
  // The gap of 1 is added to acc, still 0 from the collinear case, and the middle point is raised
  // onto the line.
  struct_pics q[3] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 2, 0}};
  c.accumule(0, 2, &acc, q);
  EXPECT_EQ(acc, 1);
  EXPECT_EQ(q[1].ampl_lin, 1);
}

TEST(F0Scoring, HelpersInClosedForm)
{
  Ready r;
  F0Config &c = r.c;
  // Irregularity of 40, 40, 20, 40, 40 dB.
  struct_pics pk[6] = {{0, 0, 1, 0}};
  // Flat levels with one 20 dB dip give 11/9. A single harmonic has no neighbour to compare with
  // and gives 1. Harmonics and peaks are both numbered from 1.
  const float lv[5] = {40, 40, 20, 40, 40};
  int harmo[6] = {0, 1, 2, 3, 4, 5};
  for (int i = 1; i <= 5; ++i)
    pk[i] = {100.f * float(i), lv[i - 1], 1, 0};
  EXPECT_NEAR(c.irregularite(100, 5, harmo, pk), 1.2222222, 1e-6);
  EXPECT_EQ(c.irregularite(100, 1, harmo, pk), 1);

  // max_result.
  struct_resultats t[3][5] = {};
  // The first column decides. Row 2 wins with 0.7; once it drops to 0.2, rows 0 and 1 tie at 0.5
  // and the lower row wins. The second argument limits how many rows are looked at.
  t[0][0].score = 0.5f, t[1][0].score = 0.5f, t[2][0].score = 0.7f;
  EXPECT_EQ(c.max_result(t, 3), 2);
  t[2][0].score = 0.2f;
  EXPECT_EQ(c.max_result(t, 3), 0);
  EXPECT_EQ(c.max_result(t, 1), 0);

  // Insertion: best first, equal scores in front, five per row.
  struct_resultats u[3][5] = {};
  // After five insertions the row reads 104, 101, 102, 100, 103. The sixth score, 0.05, is lower
  // than the rest and finds no slot. Row 0 must stay empty because the target is row 1.
  const float scores[] = {0.5f, 0.7f, 0.5f, 0.1f, 0.9f, 0.05f};
  for (int i = 0; i < 6; ++i)
    c.classe_resultat({float(100 + i), scores[i], 0, 0}, u, 1);
  EXPECT_EQ(u[1][0].f0, 104);
  EXPECT_EQ(u[1][1].f0, 101);
  EXPECT_EQ(u[1][2].f0, 102) << "equal score goes in front";
  EXPECT_EQ(u[1][3].f0, 100);
  EXPECT_EQ(u[1][4].f0, 103);
  EXPECT_EQ(u[0][0].f0, 0);

  // The coefficient is 1 close to zero and 0 far out, also on the negative side; 0.225 lies on the
  // slope between.
  EXPECT_EQ(c.coeff_h(0.01f), 1);
  EXPECT_EQ(c.coeff_h(-0.5f), 0);
  EXPECT_NEAR(c.coeff_h(0.225f), 0.25f, 1e-6);
}

TEST(F0Scoring, EmptySpectrumReportsTheDefault)
{
  Ready r;
  r.c.param.f0_spectre_nul = 42;
  Spectrum s;
  struct_resultats a[3][5], b[3][5];
  // All bits set make every float a NaN, which equals nothing, so a row the call failed to write
  // cannot pass as 42.
  std::memset(b, 0xff, sizeof b);
  r.f0.f0_sur_un_spectre(0, s.bins.data(), a, b);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(a[row][0].f0, 42);
    EXPECT_EQ(a[row][0].score, 0);
    EXPECT_EQ(b[row][0].f0, 42);
  }
  r.f0.f0_sur_un_spectre(0, s.bins.data(), a, nullptr); // a missing second table is skipped
  EXPECT_EQ(a[2][0].f0, 42);
}

TEST(F0Direct, MeasuresInClosedForm)
{
  Ready r(false);
  F0Config &c = r.c;
  using L = F0Config::LocPics;
  // Difference statistic: 3 at f0 and 4 at 2 f0, sum 7.
  L two[2] = {{100, 3}, {200, 4}};
  const L *cur = two;
  EXPECT_NEAR(eval_f0_diff_stat(c, 100, &cur, two + 2, 1.f / 7), 1 - std::sqrt(12.f) / 7, 1e-6);
  L one[1] = {{100, 3}};
  cur = one;
  EXPECT_EQ(eval_f0_diff_stat(c, 100, &cur, one + 1, 1.f / 3), 1);
  // Viterbi: a single entry at f0 with amplitude A.
  c.param.max_abs_freq_dif = 0.9f;
  const float A = 2.5f;
  L v[1] = {{100, A}};
  cur = v;
  // For A = 2.5 this is 1 - sqrt(1.25) / 2.5, about 0.553.
  EXPECT_NEAR(eval_f0_viterbi_match(c, 100, &cur, v + 1, 1 / A), 1 - std::sqrt(A / 2) / A, 1e-6);
  // Prime-like harmonic numbers.
  for (int m : {4, 6, 8, 9, 10, 12, 14, 15, 16, 18, 20})
    EXPECT_FALSE(prime_like(m)) << m;
  // 121 is 11 * 11 and still passes, so this is not a true primality test.
  for (int m : {1, 2, 3, 5, 7, 11, 13, 17, 19, 121})
    EXPECT_TRUE(prime_like(m)) << m;
  // Spectral match of equal harmonics: first term 0, envelope E (g/T)(F+f0)/F.
  c.param.spec_match_weight = 0.6f;
  c.param.env_dif_weight = 0.4f; // B = 0
  L h[4] = {{100, 1}, {200, 1}, {300, 1}, {400, 1}};
  cur = h;
  // With F at 8000 the factor is 8100 / 8000 = 1.0125, and the expected cost is 0.4 * 0.125 *
  // 1.0125 = 0.050625.
  const float F = c.param.freq_maximum, ff = (F + 100) / F;
  EXPECT_NEAR(eval_f0_cand(c, 100, &cur, h + 4, 4, 0.25f, 0.5f, 1.f / 160, ff),
              0.4f * (1.f / 8) * ff, 1e-6);
}

TEST(F0Direct, CandidateSearchRules)
{
  {
    SCOPED_TRACE("dominant peak, difference statistics alone");
    Ready r(false);
    // The first weight of 0 leaves the difference statistic as the one measure in use, and the
    // final 1 asks for a single score, so the other rows keep the zeros they were created with.
    r.f0.setDIPParams(0, 1, 1, 1, 0.5, 229, 1);
    r.c.pics[1] = {123, 40, 100, 0};
    struct_resultats t[3][5] = {};
    r.c.estimate_f0(1, r.c.pics, t);
    EXPECT_FLOAT_EQ(t[0][0].f0, 123);
    EXPECT_FLOAT_EQ(t[0][0].score, 1);
    EXPECT_EQ(t[1][0].f0, 0) << "one score: rows 1 and 2 untouched";
  }
  {
    SCOPED_TRACE("no candidate under cost 1");
    Ready r(false);
    r.f0.setViterbiparams(0.3, 0.9, 0, 0.5, 3); // a peak below every candidate: cost 1
    r.c.pics[1] = {30, 40, 100, 0};
    struct_resultats t[3][5] = {};
    r.c.estimate_f0(1, r.c.pics, t);
    for (int row = 0; row < 3; ++row) {
      EXPECT_EQ(t[row][0].f0, 0);
      EXPECT_EQ(t[row][0].score, 0);
    }
  }
}

// ---- front end -----------------------------------------------------------------------------

struct Args {
  // p points into the strings held by s, which gives the parser writable char pointers. The
  // strings must all be in place before the first pointer is taken, since growing the vector moves
  // them and would leave p dangling.
  std::vector<std::string> s;
  std::vector<char *> p;
  Args(std::initializer_list<const char *> a)
  {
    for (const char *x : a)
      s.emplace_back(x);
    for (auto &x : s)
      p.push_back(&x[0]);
  }
  int argc() { return int(p.size()); }
};

TEST(F0FrontEnd, CommandLine)
{
  struct Case {
    std::vector<const char *> argv;
    int status;
    const char *message;
  };
  // Status 1 means carry on, 0 that the usage text was shown, and -1 a refused argument. A value
  // must be attached to its option: "-fe" followed by "16000" shows the usage text and leaves the
  // rate at 0.
  const Case cases[] = {
      {{"f0", "-fe16000", "-t513", "-oispec.bin"}, 1, ""},
      {{"f0", "-fe", "16000"}, 0, "\ff0\n\a"},
      {{"f0"}, 0, "\ff0\n\a"},
      {{"f0", "-h"}, 0, "\ff0\n\a"},
      {{"f0", "-x"}, -1, "erreur: mauvais argument -x\n"},
      {{"f0", "-fx"}, -1, "erreur: mauvais argument -fx\n"},
      {{"f0", "-fvq"}, -1, "erreur: mauvais argument -fvq\n"},
      {{"f0", "-oq"}, -1, "erreur: mauvais argument -oq\n"},
      {{"f0", "-sq"}, -1, "erreur: mauvais argument -sq\n"},
      {{"f0", "-sp"},
       1,
       "attention parameter -p did never do anything and has been removed to reduce confusion\n"},
      {{"f0", "-fvmmin.txt"}, 1, "variable f0 min\n"},
  };
  for (const Case &c : cases) {
    F0Config cfg;
    std::vector<std::string> store(c.argv.begin(), c.argv.end());
    std::vector<char *> argv;
    for (auto &x : store)
      argv.push_back(&x[0]);
    ::testing::internal::CaptureStderr();
    const int st = cfg.lecture_ligne_commande(int(argv.size()), argv.data());
    const std::string err = ::testing::internal::GetCapturedStderr();
    SCOPED_TRACE(store.size() > 1 ? store[1] : "(none)");
    EXPECT_EQ(st, c.status);
    // Compares the beginning of the output, so the long usage text needs only its first characters
    // here; an empty message matches whatever was printed.
    EXPECT_EQ(err.substr(0, std::strlen(c.message)), c.message);
    if (store.size() > 1 && store[1] == "-fe16000") {
      EXPECT_EQ(cfg.param.freq_ech, 16000);
      EXPECT_EQ(cfg.param.nb_pts_fft, 513);
      EXPECT_STREQ(cfg.nom_fichier_fft, "spec.bin");
      EXPECT_EQ(cfg.flag.entreestd, 0);
    }
    if (store.size() > 1 && store[1] == "-fe") {
      EXPECT_EQ(cfg.param.freq_ech, 0);
    }
  }
  F0Config cfg;
  Args a{"f0", "-sm5", "-sn60"};
  EXPECT_EQ(cfg.lecture_ligne_commande(a.argc(), a.p.data()), 1);
  // The threshold is typed as a positive number and stored negated. The 60 dB of the other option
  // become 10^(60/20) = 1000.
  EXPECT_EQ(cfg.param.seuil_moyenne, -5);
  EXPECT_NEAR(cfg.param.seuil_normalisation_inv, 1000, 1e-2);
  // A name longer than its field is refused, never cut to another file's name.
  for (const char *option : {"-oi", "-oo", "-fvm", "-fvM"}) {
    // A new configuration for each option, so a field that is not empty afterwards must come from
    // this refusal.
    F0Config named;
    const std::string longname = option + std::string(512, 'a');
    Args b{"f0", longname.c_str()};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(named.lecture_ligne_commande(b.argc(), b.p.data()), -1) << option;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "erreur: nom de fichier trop long: " + std::string(512, 'a') + "\n");
    for (const char *field : {named.nom_fichier_fft, named.nom_fichier_resultat,
                              named.nom_fichier_f0min, named.nom_fichier_f0max})
      EXPECT_STREQ(field, "") << option;
    EXPECT_EQ(named.flag.sortiestd, F0Config().flag.sortiestd) << option;
  }
  // 511 characters fit.
  Args b{"f0", ("-oo" + std::string(511, 'a')).c_str()};
  // The limit seen from both sides: 511 characters plus the terminating zero fit, 512 do not. Args
  // copies the text, so the temporary string may die at the end of its statement.
  EXPECT_EQ(cfg.lecture_ligne_commande(b.argc(), b.p.data()), 1);
  EXPECT_EQ(std::strlen(cfg.nom_fichier_resultat), 511u);
}

TEST(F0FrontEnd, UsageTextByteForByte)
{
  ::testing::internal::CaptureStderr();
  f0usage();
  const std::string got = ::testing::internal::GetCapturedStderr();
  // The text opens with a form feed and a bell. Each entry below gains a tab in front and a
  // newline behind, so entries that already end in a newline produce an empty line.
  std::string want = "\ff0\n\a";
  for (const char *l :
       {"usage: f0  -[hdvo[io]f[emMd]tiNbes[pnmh]njlFUpPL]\n",
        "-h  affiche ce menu ",
        "-d  debug ",
        "-v  verbose ",
        "\nparam necessaires:\n",
        "-fe frequence d'echantillonnage",
        "-t  nombre de bins utilise pour la fft, doit etre =(taille fft)/2 ou (taille fft/2)+1 ",
        "-i  nombre de points de signal entre 2 fft",
        "-N  nombre de points de la fenetre d'analyse",
        "\nparametres facultatifs:\n",
        "-oi  nom du fichier de FFT; si ce parametre est omis,",
        "    les FFT sont lues sur l'entree standard",
        "-oo  nom du fichier de resultat; si ce parametre est omis,",
        "    les resultats sont ecrits sur la sortie standard",
        "-fm frequence fondamentale minimum detectable (def. 50)",
        "-fvm fichier de frequences fondamentales minimum detectables",
        "-fM frequence fondamentale maximum detectable (def. 200)",
        "-fvM fichier de frequences fondamentales maximum detectables",
        "-F  frequence maximum de prise en compte des pics (def. fe/2)",
        "-fd lorsque le spectre est nul, la valeur (indeterminee)",
        "    de f0 est positionnee a la valeur indiquee par fd (def. 0.",
        "-b  numero de la premiere fft prise en compte (def. 1)",
        "-e  numero de la derniere fft prise en compte (def. derniere)",
        "-sn seuil global (en dB) sur le spectre (def. 50)",
        "-j  subdivision des bandes de l'histogramme (def. 2)",
        "-l  pourcentage de f0 pour la loi de probabilite (delta f0)",
        "    (def. et valeur max. 0.4)",
        "-P  Affiche les temps en commencant comme pour un phase vocoder",
        "-L  Sort les resultats en version longue",
        "-S  SDIF output of long or short f0 results",
        "-H  output whole histogram instead of max value"})
    want += std::string("\t") + l + "\n";
  want += "\n";
  EXPECT_EQ(got, want);
}

TEST(F0FrontEnd, FilesAndResults)
{
  tavotest::TempFolder dir;
  const std::string path = dir.file("short.bin");
  const float vals[3] = {1, 2, 3};
  FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(vals, sizeof(float), 3, f);
  std::fclose(f);
  F0Config cfg;
  // Four bins are expected but the file holds three floats, so the read reports 0. The values that
  // were there are still stored, which the check on s[0] further down relies on.
  cfg.param.nb_pts_fft = 4;
  ::testing::internal::CaptureStderr();
  cfg.fichier_fft = cfg.ouverture_fichier_binaire(path.c_str(), "r");
  ASSERT_NE(cfg.fichier_fft, nullptr);
  struct_fft s[4] = {};
  EXPECT_EQ(cfg.lire_un_spectre(s), 0) << "a short spectrum";
  std::fclose(cfg.fichier_fft);
  cfg.fichier_fft = nullptr;
  EXPECT_EQ(cfg.ouverture_fichier_binaire(dir.file("missing.bin").c_str(), "r"), nullptr);
  // A zeroed table prints nothing.
  struct_resultats t[3][5];
  cfg.init_resultats(t);
  cfg.affiche_resultats(t);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Comparing the whole capture also proves that the short read and the zeroed table printed
  // nothing.
  EXPECT_EQ(err, "erreur d'ouverture du fichier " + dir.file("missing.bin"));
  EXPECT_EQ(s[0].ampl, 1);
  // A result file that cannot be created is reported, not fatal.
  cfg.flag.sortiestd = 0;
  // The parent folders do not exist, so opening the file for writing fails whatever the
  // permissions.
  std::snprintf(cfg.nom_fichier_resultat, sizeof cfg.nom_fichier_resultat, "%s",
                dir.file("no/such/dir.txt").c_str());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(cfg.ouverture_fichiers_resultats(), -1);
  ::testing::internal::GetCapturedStderr();
  // Result lines.
  std::snprintf(cfg.nom_fichier_resultat, sizeof cfg.nom_fichier_resultat, "%s",
                dir.file("res.txt").c_str());
  ASSERT_EQ(cfg.ouverture_fichiers_resultats(), 0);
  // Row 1 has the better score, so 110 is written although row 0 is filled too. The long form,
  // switched on between the two calls, adds the score and the two remaining fields to the line.
  t[1][0] = {110, 0.9f, 1, 1};
  t[0][0] = {220, 0.5f, 1, 1};
  cfg.ecrire_resultats(0.5f, t, nullptr);
  cfg.flag.version_longue = 1;
  cfg.ecrire_resultats(1.5f, t, nullptr);
  cfg.fermeture_fichiers_resultats();
  EXPECT_EQ(tavotest::readFile(dir.file("res.txt")),
            "0.500000  110.000000\n1.500000  110.000000 0.900000 1.000000 1.000000\n");
}

} // namespace

namespace {

// Debug traces are written in the current directory; one that cannot be
// created (a folder of that name) is reported and skipped.
TEST(F0FrontEnd, TraceFilesAndAFailingOne)
{
  tavotest::TempFolder dir;
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  // A folder already has the name of one trace, so opening that trace for writing fails, even with
  // full privileges.
  ASSERT_EQ(mkdir("SCOREi.g", 0700), 0);
  Ready r;
  r.f0.setDebugFlag(true);
  Spectrum s;
  for (int k = 0; k < 512; ++k) {
    // d is the position between two multiples of 125 Hz, from 0 to 1, and min(d, 1 - d) the
    // distance to the nearer one. 125 / 15.625 = 8, so a sharp peak sits on every eighth bin.
    const float d = std::fmod(float(k) * 15.625f, 125.f) / 125.f;
    s[k] = 1e-3f + std::exp(-60 * std::min(d, 1 - d));
  }
  struct_resultats a[3][5], b[3][5];
  ::testing::internal::CaptureStderr();
  r.f0.f0_sur_un_spectre(0, s.bins.data(), a, b);
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string fft = tavotest::readFile("FFT.g"), histo = tavotest::readFile("HISTO.g");
  const bool scorep = !tavotest::readFile("SCOREp.g").empty() || std::fopen("SCOREp.g", "r");
  // The working directory belongs to the whole process, so it is restored before the checks and
  // later tests do not start in the temporary folder.
  ASSERT_EQ(chdir(old), 0);
  EXPECT_NE(err.find("erreur d'ouverture du fichier score_i"), std::string::npos);
  EXPECT_NE(err.find("nb_pics_histo:"), std::string::npos);
  EXPECT_EQ(fft.substr(0, 2), "0 ");
  // The trace rounds frequencies to whole numbers, hence 16 for 15.625.
  EXPECT_NE(fft.find("\n16 "), std::string::npos) << "bin 1 at 15.625 Hz";
  EXPECT_NE(histo.find("0  50.000000"), std::string::npos);
  EXPECT_TRUE(scorep);
  // The row with the best first score has to carry the f0 of the synthetic series.
  EXPECT_NEAR(a[max_result(a, 3)][0].f0, 125, 1.5);
}

} // namespace

namespace {

// Multiples of a row's f0 are scored up to the band of 1.2 times the strongest
// peak below the f0 maximum: with harmonics of 100 Hz, the strongest at 300 Hz and
// an f0 maximum of 400 Hz, candidates of 200 and 300 Hz may join row 0, 400 Hz not.
TEST(F0Scoring, MultiplesStopAtTheStrongestPeak)
{
  Facade f;
  f.f0.setFreqParams(0, 50, 400, -1);
  f.f0.setSubDivParam(8);
  f.f0.completeInitialisations();
  f.f0.adjustArrays();
  Spectrum s;
  for (int k = 0; k < 512; ++k) {
    const float fr = float(k) * f.c.param.pas_freq;
    float v = 1e-3f;
    for (int h = 1; h <= 30; ++h) {
      // Harmonic h has amplitude 1/h except the third, which gets 2 and so becomes the strongest.
      // The limit is then 1.2 * 300 = 360 Hz: 200 and 300 pass, 400 does not, although the f0
      // maximum would allow it.
      const float a = h == 3 ? 2.f : 1.f / float(h);
      // A bell of 20 Hz is wider than the 15.625 Hz bin step, so each harmonic shows up even when
      // it falls between two bins.
      const float d = (fr - 100.f * float(h)) / 20.f;
      v += a * std::exp(-d * d);
    }
    s[k] = v;
  }
  struct_resultats r[3][5], p[3][5];
  f.f0.f0_sur_un_spectre(0, s.bins.data(), r, p);
  int filled = 0;
  // Stops at the first empty slot. Slots 0 to 2 must read 100, 200 and 300 Hz, and the count of 3
  // rules out a fourth entry.
  for (int c = 0; c < 5 && r[0][c].f0 != 0; ++c, ++filled)
    EXPECT_NEAR(r[0][c].f0, 100 * (c + 1), 1) << "slot " << c << ": best first, no 400 Hz";
  EXPECT_EQ(filled, 3);
}

} // namespace
