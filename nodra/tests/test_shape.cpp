// Spectral shape and other frame descriptors on random multi-spectra against
// numpy (float64), and their edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "chain.h"
#include "nodra/FD_Shape.h"
#include "testing/python.h"

using namespace chain;
namespace u = quenordescriptor_float::utils;

namespace {
// The rate is given for both leading arguments and half of it for the third, so a test that
// changes the rate keeps the three consistent.
std::unique_ptr<ModelingSpace> space(float rate = 22050)
{
  static const float bands[] = {0, 100};
  static const int ld = 2;
  dorix::exDoriXMatrix<const float> b(bands, 2, &ld, 1);
  return std::make_unique<ModelingSpace>(rate, rate, 0.5f * rate, 0.0232f, 0.01f,
                                         ModelingSpace::ChromaInit(), false, 512, 1, 24, b, 14, 12,
                                         20, 0);
}
// Identity maps that tell a descriptor in which input column each variation is found. They fit
// because the sources here deliver all five spectrum columns, and the six centroid and spread
// variations are all computed in order.
const int kFull[5] = {0, 1, 2, 3, 4};
const int kSix[6] = {0, 1, 2, 3, 4, 5};
const int kThree[3] = {0, 1, 2};

// A multi-spectrum of n rows: lin-amp, lin-freq, pow-amp, log-amp, log-freq.
std::vector<float> spectrum(int n, unsigned seed)
{
  // A fixed seed makes the data repeatable: the tests call this twice with the same arguments,
  // once for the source and once for the reference.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(0, 1);
  std::vector<float> f(5 * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const float a = d(rng);
    f[static_cast<size_t>(i)] = a;
    // The steps of 10 Hz exceed the random part, so frequencies rise strictly and stay at 20 Hz or
    // above. That keeps the logarithm below finite and the slope's regression solvable for two or
    // more rows.
    f[static_cast<size_t>(n + i)] = 20.0f + 10.0f * static_cast<float>(i) + d(rng);
    f[static_cast<size_t>(2 * n + i)] = a * a;
    // Drawn independently of the linear amplitude, in 0 to 100, so a descriptor that reads the
    // wrong amplitude column gives a visibly different result.
    f[static_cast<size_t>(3 * n + i)] = 100 * d(rng);
    // Octaves relative to 1000 Hz, hence negative below it: 500 Hz gives -1.
    f[static_cast<size_t>(4 * n + i)] = std::log2(f[static_cast<size_t>(n + i)] / 1000);
  }
  return f;
}
// Copies the latest frame of the descriptor with this type, in column order. A frame must exist
// already, as the index is the write position less one.
std::vector<float> frameOf(ModelingSpace &s, const std::type_info &key)
{
  const LLDMetaInfo *m = s.meta(key);
  const auto &f = *m->frames[static_cast<size_t>(m->position - 1)];
  return std::vector<float>(f.data, f.data + f.rows * f.cols);
}
// Within 1e-4 relative or `floor` absolute (1e-6 by default).
void expectClose(const std::vector<float> &got, const std::vector<double> &ref,
                 const std::string &what, size_t from = 0, double floor = 1e-6)
{
  // A size mismatch ends the helper before the loop can read past the shorter vector. The caller's
  // floor applies only from index `from` on; earlier values keep the 1e-6.
  ASSERT_EQ(got.size(), ref.size()) << what;
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_NEAR(got[i], ref[i], std::max(i >= from ? floor : 1e-6, 1e-4 * std::fabs(ref[i])))
        << what << " " << i;
}
// The row count comes in as the second input, because the first arrives flat and holds five
// columns of n values, which reshape(5, n) turns into rows. Listing the amplitudes as linear,
// power, log makes variation k use amplitude k % 3, with linear frequency for k < 3 and log
// frequency after.
const std::string kNumpyHead = "n = int(ins[1][0])\nS = ins[0].astype(np.float64).reshape(5, n)\n"
                               "A, f, P, L, g = S\namps = [A, P, L]\n";
} // namespace

TEST(NodraShape, MomentsAgainstNumpy)
{
  // One row is the degenerate case: the spread is zero, so skewness and kurtosis must skip the
  // division by its power.
  for (int n : {1, 7, 1025}) {
    auto s = space();
    Source_t<1> src(s.get(), n, {spectrum(n, static_cast<unsigned>(n))}, 5);
    u::FD_Centroid cen;
    u::FD_Spread spr;
    u::FD_Skewness skw;
    u::FD_Kurtosis kur;
    MultiVariationDescriptor<5> sm;
    MultiVariationDescriptor<6> own, cm, sp;
    // Requests all six variations, three amplitude scales times two frequency scales, each in its
    // own column.
    for (int k = 0; k < 6; ++k)
      own[k] = cm[k] = sp[k] = k;
    Fn_t<1, Source_t<1>> C(s.get(), 1, 6, [&](const Reader &r, const Writer &w) { cen(r, w); });
    // The spread reads the centroid's frame besides the spectrum, and skewness and kurtosis read
    // the spread's as well. The template arguments name these inputs by type, in the order the
    // lambda receives them.
    Fn_t<2, Source_t<1>, Fn_t<1, Source_t<1>>> Sd(
        s.get(), 1, 6, [&](const Reader &r, const Reader &c, const Writer &w) { spr(r, c, w); });
    Fn_t<3, Source_t<1>, Fn_t<1, Source_t<1>>, Fn_t<2, Source_t<1>, Fn_t<1, Source_t<1>>>> Sk(
        s.get(), 1, 6, [&](const Reader &r, const Reader &c, const Reader &d, const Writer &w) {
          skw(r, c, d, w);
        });
    Fn_t<4, Source_t<1>, Fn_t<1, Source_t<1>>, Fn_t<2, Source_t<1>, Fn_t<1, Source_t<1>>>> Ku(
        s.get(), 1, 6, [&](const Reader &r, const Reader &c, const Reader &d, const Writer &w) {
          kur(r, c, d, w);
        });
    cen.request_variations(sm, own);
    spr.do_request_variations(sm, cm, own);
    skw.request_variations(sm, cm, sp, own);
    kur.request_variations(sm, cm, sp, own);
    // The requests only mark which spectrum columns are needed: 0 means wanted and -1 not wanted.
    // Together the six variations need all five.
    EXPECT_EQ(std::vector<int>(sm.map, sm.map + 5), (std::vector<int>{0, 0, 0, 0, 0}));
    // The real column positions are supplied here, separately from the marks left by the requests.
    // The functors must be initialised before the first schedule, as the lambdas call them by
    // reference.
    cen.init(kFull);
    spr.do_init(kFull, kSix);
    skw.init(kFull, kSix, kSix);
    kur.init(kFull, kSix, kSix);
    s->init(nullptr, -1, 0, 0);
    for (AbstractDescriptor *d : s->schedule.sequence)
      d->schedule();
    // Four groups of six values in the order of the script's output. Skewness therefore starts at
    // index 12, from which the wider absolute floor applies.
    std::vector<float> got = frameOf(*s, typeid(C));
    for (const auto &part :
         {frameOf(*s, typeid(Sd)), frameOf(*s, typeid(Sk)), frameOf(*s, typeid(Ku))})
      got.insert(got.end(), part.begin(), part.end());
    // The moments are taken about the amplitude-weighted mean. The second is reported as a square
    // root, the others are divided by that deviation to the power p, or left undivided when it is
    // zero.
    const auto ref = tavotest::numpy(
        kNumpyHead + "cen = []; mom = {2: [], 3: [], 4: []}\n"
                     "for k in range(6):\n"
                     "  a = amps[k % 3]; x = f if k < 3 else g\n"
                     "  cen.append((a*x).sum()/a.sum() if a.sum() > 2.0**-23 else 0)\n"
                     "for p in (2, 3, 4):\n"
                     "  for k in range(6):\n"
                     "    a = amps[k % 3]; x = f if k < 3 else g; mu = (a*x).sum()/a.sum()\n"
                     "    m = ((x - mu)**p*a).sum()/a.sum()\n"
                     "    sd = np.sqrt(((x - mu)**2*a).sum()/a.sum())\n"
                     "    mom[p].append(np.sqrt(m) if p == 2 else (m/sd**p if sd**p != 0 else m))\n"
                     "out = np.concatenate([cen, mom[2], mom[3], mom[4]])",
        {spectrum(n, static_cast<unsigned>(n)), {static_cast<float>(n)}});
    // Skewness and kurtosis are ratios of order 1 formed from single-precision sums
    // of cubes and fourth powers: a near-zero skewness is held to 1e-4 absolute.
    expectClose(got, ref, "moments n=" + std::to_string(n), 12, 1e-4);
  }
}

TEST(NodraShape, OtherDescriptorsAgainstNumpy)
{
  // One row hits the fallbacks, 4 is the smallest size for which tristimulus is defined, 9 gives
  // unequal numbers of odd and even harmonics, and 1025 is a long frame.
  for (int n : {1, 4, 9, 1025}) {
    auto s = space();
    const auto spec = spectrum(n, 100u + static_cast<unsigned>(n));
    Source_t<1> src(s.get(), n, {spec}, 5);
    u::FD_Decrease dec;
    u::FD_Rolloff roll(0.95f);
    u::FD_Slope slope;
    u::FD_OddToEvenRatio oer;
    u::FD_Tristimulus tri;
    MultiVariationDescriptor<5> sm;
    MultiVariationDescriptor<6> six;
    MultiVariationDescriptor<3> three;
    for (int k = 0; k < 6; ++k)
      six[k] = k;
    for (int k = 0; k < 3; ++k)
      three[k] = k;
    // The decrease and the odd-to-even ratio take the row count up front, while the other
    // descriptors are set up from column maps alone.
    dec.init(n);
    roll.request_variations(sm);
    roll.init(kFull);
    slope.request_variations(sm, six);
    slope.init(kFull);
    oer.request_variations(sm, three);
    oer.init(n, kFull, kThree);
    tri.init(kFull, kThree);
    Fn_t<1, Source_t<1>> D(s.get(), 1, 1, [&](const Reader &r, const Writer &w) { dec(r, w); });
    Fn_t<2, Source_t<1>> R(s.get(), 1, 1, [&](const Reader &r, const Writer &w) { roll(r, w); });
    Fn_t<3, Source_t<1>> Sl(s.get(), 1, 6, [&](const Reader &r, const Writer &w) { slope(r, w); });
    Fn_t<4, Source_t<1>> O(s.get(), 1, 3, [&](const Reader &r, const Writer &w) { oer(r, w); });
    // Three rows for the three harmonic groups and one column per amplitude scale, so the frame
    // lists all groups of the linear amplitude first.
    Fn_t<5, Source_t<1>> T(s.get(), 3, 3, [&](const Reader &r, const Writer &w) { tri(r, w); });
    s->init(nullptr, -1, 0, 0);
    for (AbstractDescriptor *d : s->schedule.sequence)
      d->schedule();
    // Order of the joined values: 1 decrease, 1 rolloff, 6 slopes, 3 ratios and 9 tristimulus
    // values, 20 in all.
    std::vector<float> got;
    for (const auto &part :
         {frameOf(*s, typeid(D)), frameOf(*s, typeid(R)), frameOf(*s, typeid(Sl)),
          frameOf(*s, typeid(O)), frameOf(*s, typeid(T))})
      got.insert(got.end(), part.begin(), part.end());
    // Rolloff accumulates power, not amplitude. The slope is divided by the amplitude sum for the
    // linear and power scales but not for the log scale. Row 0 counts as the first harmonic, so
    // even indices are the odd harmonics.
    const auto ref = tavotest::numpy(
        kNumpyHead +
            "dec = ((A[1:] - A[0])/np.arange(1, n)).sum()\nT = A[1:].sum()\n"
            "dec = (dec/T if T != 0 else dec) if n >= 2 else 0\n"
            "c = np.cumsum(P); j = np.searchsorted(c, 0.95*P.sum()); roll = f[min(j, n - 1)]\n"
            "sl = []\n"
            "for k in range(6):\n"
            "  y = amps[k % 3]; x = f if k < 3 else g\n"
            "  v = np.polyfit(x, y, 1)[0] if n > 1 else 0\n"
            "  if k % 3 < 2: v /= (y.sum() if y.sum() != 0 else 1)\n"
            "  sl.append(v)\n"
            "oe = [a[0::2].sum()/(a[1::2].sum() if a[1::2].sum() != 0 else 1) for a in amps]\n"
            "tri = np.zeros(9)\n"
            "if n > 3:\n"
            "  tri = np.concatenate([[a[0], a[1:4].sum(), a[4:].sum()]/a.sum() for a in amps])\n"
            "out = np.concatenate([[dec, roll], sl, oe, tri])",
        {spec, {static_cast<float>(n)}});
    expectClose(got, ref, "others n=" + std::to_string(n));
  }
}

TEST(NodraShape, VariationNoisinessAndZeroCrossings)
{
  // Variation between two frames of different lengths, all three variations.
  for (auto rows :
       {std::pair<int, int>(9, 9), std::pair<int, int>(12, 7), std::pair<int, int>(5, 8)}) {
    auto s = space();
    auto a = spectrum(rows.first, 7), b = spectrum(rows.second, 8);
    Source_t<1> src(s.get(), std::max(rows.first, rows.second), {a, b}, 5);
    // Lets each frame have its own number of rows; the source is created with the larger of the
    // two counts so both fit.
    src.resizeRows = true;
    u::FD_Variation var;
    MultiVariationDescriptor<5> sm;
    MultiVariationDescriptor<3> own;
    for (int k = 0; k < 3; ++k)
      own[k] = k;
    var.request_variations(sm, own);
    var.init(kFull, kThree);
    Fn_t<1, Source_t<1>> V(
        s.get(), 1, 3, [&](const Reader &r, const Writer &w) { var(r, w); }, 2);
    s->init(nullptr, -1, 0, 0);
    // The first call delivers frame a and the second frame b, so the value read afterwards
    // compares b as the new frame with a as the old one.
    for (int call = 0; call < 2; ++call)
      for (AbstractDescriptor *d : s->schedule.sequence)
        d->schedule();
    // The result is 1 minus the normalised correlation. The shorter frame is padded to the longer
    // one, with 0 for the linear and power columns but with the logarithm of a tiny number, about
    // -36, for the log column, where 0 would not mean silence. The tiny term in the denominator
    // keeps silent frames from dividing by zero.
    const auto ref = tavotest::numpy(
        "na, nb = int(ins[2][0]), int(ins[2][1])\n"
        "old = ins[0].astype(np.float64).reshape(5, na); new = "
        "ins[1].astype(np.float64).reshape(5, nb)\n"
        "le = np.log(np.float32(2.220446e-16))\nout = []\n"
        "for c, log in ((0, False), (2, False), (3, True)):\n"
        "  x, y = new[c], old[c]\n"
        "  m = max(len(x), len(y))\n"
        "  pad = le if log else 0\n"
        "  x = np.concatenate([x, np.full(m - len(x), pad)]); y = np.concatenate([y, np.full(m - "
        "len(y), pad)])\n"
        "  out.append(1 - (x*y).sum()/(np.sqrt((x*x).sum()*(y*y).sum()) + 2.220446e-16))\n",
        {a, b, {static_cast<float>(rows.first), static_cast<float>(rows.second)}});
    expectClose(frameOf(*s, typeid(V)), ref, "variation");
  }

  // Noisiness: H = T -> 0, T = H = 0 -> 1; H above T -> 0.
  struct Case {
    // The expected 0.75 for T = 2, H = 1 is (4 - 1)/4, so the two values enter as squares; a plain
    // difference would give 0.5.
    float T, H, want;
  } cases[] = {{2, 2, 0}, {0, 0, 1}, {2, 1, 0.75f}, {1, 3, 0}};
  for (const auto &c : cases) {
    auto s = space();
    Source_t<1> t(s.get(), 1, {{c.T}});
    Source_t<2> h(s.get(), 1, {{c.H}});
    // The two inputs carry different number tags so that they are distinct types; the total comes
    // first and the harmonic part second.
    Fn_t<1, Source_t<1>, Source_t<2>> N(
        s.get(), 1, 1,
        [](const Reader &a, const Reader &b, const Writer &w) { u::FD_Noisiness(a, b, w); });
    s->init(nullptr, -1, 0, 0);
    for (AbstractDescriptor *d : s->schedule.sequence)
      d->schedule();
    EXPECT_FLOAT_EQ(frameOf(*s, typeid(N))[0], c.want) << c.T << " " << c.H;
  }

  // A sine of f gives about 2f crossings per second.
  for (float f : {440.0f, 1000.0f, 3000.0f}) {
    auto s = space(22050);
    // The signal must fill exactly one analysis frame, so the length is taken from the space
    // rather than fixed here.
    const int L = s->frameLength;
    std::vector<float> x(static_cast<size_t>(L));
    // The phase of 0.3 keeps the first sample away from zero, where its sign would be ambiguous.
    // One crossing more or less in the frame shifts the rate by 22050/L, so the tolerance below
    // allows two of them on top of 5 percent.
    for (int i = 0; i < L; ++i)
      x[static_cast<size_t>(i)] =
          std::sin(2 * static_cast<float>(M_PI) * f * static_cast<float>(i) / 22050 + 0.3f);
    Source_t<1> sig(s.get(), L, {x});
    Fn_t<1, Source_t<1>> Z(
        s.get(), 1, 1, [&](const Reader &r, const Writer &w) { u::FD_ZeroCrossingRate(*s, r, w); });
    s->init(nullptr, -1, 0, 0);
    for (AbstractDescriptor *d : s->schedule.sequence)
      d->schedule();
    EXPECT_NEAR(frameOf(*s, typeid(Z))[0], 2 * f,
                0.05 * 2 * f + 2 * 22050.0f / static_cast<float>(L));
  }
}

TEST(NodraShape, EdgeCases)
{
  // Centroid of a spectrum summing to 1e-8 is 0 while the spread is computed.
  {
    auto s = space();
    const int n = 4;
    std::vector<float> f(20, 0.0f);
    for (int i = 0; i < n; ++i) {
      // Four of these sum to 1e-8, below the centroid's threshold of 2^-23, about 1.2e-7, yet the
      // sum is not zero and the spread can still divide by it.
      f[static_cast<size_t>(i)] = 0.25e-8f;
      f[static_cast<size_t>(n + i)] = 100.0f * static_cast<float>(i + 1);
    }
    Source_t<1> src(s.get(), n, {f}, 5);
    u::FD_Centroid cen;
    u::FD_Spread spr;
    MultiVariationDescriptor<5> sm;
    MultiVariationDescriptor<6> own, cm;
    // Asks for the first variation only; complete() finishes the map once the wanted entries are
    // set.
    own[0] = 0;
    own.complete();
    cen.request_variations(sm, own);
    spr.do_request_variations(sm, cm, own);
    // Linear amplitude against linear frequency needs just the first two spectrum columns, so the
    // other three stay at -1.
    EXPECT_EQ(std::vector<int>(sm.map, sm.map + 5), (std::vector<int>{0, 0, -1, -1, -1}));
    cen.init(kFull);
    spr.do_init(kFull, kSix);
    Fn_t<1, Source_t<1>> C(s.get(), 1, 1, [&](const Reader &r, const Writer &w) { cen(r, w); });
    Fn_t<2, Source_t<1>, Fn_t<1, Source_t<1>>> Sd(
        s.get(), 1, 1, [&](const Reader &r, const Reader &c, const Writer &w) { spr(r, c, w); });
    s->init(nullptr, -1, 0, 0);
    for (AbstractDescriptor *d : s->schedule.sequence)
      d->schedule();
    // Frequencies of 100 to 400 Hz would have their mean at 250 Hz and a spread of about 112. With
    // the centroid forced to 0 the spread becomes sqrt(300000/4), about 274, which tells the two
    // behaviours apart.
    EXPECT_EQ(frameOf(*s, typeid(C))[0], 0.0f);
    // Spread about the centroid 0: sqrt(mean of f^2).
    EXPECT_NEAR(frameOf(*s, typeid(Sd))[0], std::sqrt((1e4f + 4e4f + 9e4f + 16e4f) / 4), 0.5f);
  }
  // Deviation: stop band 0 refused; stop band 5 over 20 rows.
  std::string err;
  // The message is compared after the block, so a constructor that doesn't throw leaves the string
  // empty and fails the test.
  try {
    u::FD_Deviation bad(0);
  } catch (const std::exception &e) {
    err = e.what();
  }
  EXPECT_EQ(err, "invalid stop band specified");
  {
    auto s = space();
    std::vector<float> a(20);
    // Repeats 1, 3, 5, 2, 4, an uneven pattern whose smoothed version differs clearly from it.
    for (int i = 0; i < 20; ++i)
      a[static_cast<size_t>(i)] = static_cast<float>((i * 7) % 5 + 1);
    Source_t<1> src(s.get(), 20, {a});
    // Only the first five of the 20 rows count. Their smoothed values are 2, 3, 10/3, 11/3 and 3:
    // the end rows average two values, and the last doesn't look at row 5 beyond the band. The
    // linear deviation is then (1 + 0 + 5/3 + 5/3 + 1)/15, about 0.356.
    u::FD_Deviation dev(5);
    dev.init(20, kThree);
    Fn_t<1, Source_t<1>> D(s.get(), 1, 3, [&](const Reader &r, const Writer &w) { dev(r, w); });
    s->init(nullptr, -1, 0, 0);
    for (AbstractDescriptor *d : s->schedule.sequence)
      d->schedule();
    const auto got = frameOf(*s, typeid(D));
    // The log variant measures decibels above 2^-31, with anything lower counted as 0, and is
    // averaged over the five rows instead of being divided by the amplitude sum.
    const auto ref = tavotest::numpy(
        "a = ins[0][:5].astype(np.float64)\n"
        "sm = np.array([(a[0]+a[1])/2] + [(a[i-1]+a[i]+a[i+1])/3 for i in range(1, 4)] + "
        "[(a[3]+a[4])/2])\n"
        "P0 = 2.0**-31\nLg = lambda x: np.where(x < P0, 0, 10*np.log10(np.maximum(x, P0)/P0))\n"
        "out = [np.abs(a - sm).sum()/a.sum(), np.abs(a*a - sm*sm).sum()/(a*a).sum(), np.abs(Lg(a) "
        "- Lg(sm)).sum()/5]",
        {a});
    expectClose(got, ref, "deviation");
  }
  // Rolloff of one bin and of silence; tristimulus with 3 and 4 rows; one-bin decrease.
  {
    auto s = space();
    // A single row lays its five columns side by side, so 300 is its frequency. In the silent
    // frame the frequencies are zero as well, so its rolloff is 0 whichever bin is chosen.
    std::vector<float> one{0.5f, 300, 0.25f, 1, 1}, silent(5 * 3, 0.0f), four(20, 0.0f);
    for (int i = 0; i < 4; ++i)
      four[static_cast<size_t>(i)] = static_cast<float>(i + 1);
    Source_t<1> a(s.get(), 1, {one}, 5);
    Source_t<2> b(s.get(), 3, {silent}, 5);
    Source_t<3> c(s.get(), 4, {four}, 5);
    u::FD_Rolloff r1(0.95f), r2(0.95f);
    r1.init(kFull);
    r2.init(kFull);
    u::FD_Tristimulus t3, t4;
    t3.init(kFull, kThree);
    t4.init(kFull, kThree);
    u::FD_Decrease dec;
    dec.init(1);
    Fn_t<1, Source_t<1>> R1(s.get(), 1, 1, [&](const Reader &x, const Writer &w) { r1(x, w); });
    Fn_t<2, Source_t<2>> R2(s.get(), 1, 1, [&](const Reader &x, const Writer &w) { r2(x, w); });
    Fn_t<3, Source_t<2>> T3(s.get(), 3, 3, [&](const Reader &x, const Writer &w) { t3(x, w); });
    Fn_t<4, Source_t<3>> T4(s.get(), 3, 3, [&](const Reader &x, const Writer &w) { t4(x, w); });
    Fn_t<5, Source_t<1>> D1(s.get(), 1, 1, [&](const Reader &x, const Writer &w) { dec(x, w); });
    s->init(nullptr, -1, 0, 0);
    for (AbstractDescriptor *d : s->schedule.sequence)
      d->schedule();
    EXPECT_EQ(frameOf(*s, typeid(R1))[0], 300.0f);
    EXPECT_EQ(frameOf(*s, typeid(R2))[0], 0.0f);
    // Three rows are one short of the four that tristimulus needs, so all nine values are zero
    // rather than partly filled.
    EXPECT_EQ(frameOf(*s, typeid(T3)), std::vector<float>(9, 0.0f));
    // The amplitudes 1 to 4 sum to 10: the first harmonic has 1/10, harmonics 2 to 4 have 9/10,
    // and the group from the fifth on is empty.
    const auto t = frameOf(*s, typeid(T4));
    EXPECT_FLOAT_EQ(t[0], 0.1f);
    EXPECT_FLOAT_EQ(t[1], 0.9f);
    EXPECT_EQ(t[2], 0.0f);
    EXPECT_EQ(frameOf(*s, typeid(D1))[0], 0.0f);
  }
}

TEST(NodraShape, HarmonicVariationBridgesShortFrames)
{
  auto s = space();
  // Two one-row frames sit between usable ones, which is too short for a comparison and must not
  // replace the kept five-row frame.
  const auto f5 = spectrum(5, 1), f1 = spectrum(1, 2), f1b = spectrum(1, 3), f6 = spectrum(6, 4);
  Source_t<1> src(s.get(), 6, {f5, f1, f1b, f6}, 5);
  src.resizeRows = true;
  // The second object gets no init_last and never sees the stream; it only computes the expected
  // value directly from two matrices.
  u::FD_HarmonicVariation hv, plain;
  MultiVariationDescriptor<5> sm;
  MultiVariationDescriptor<3> own;
  own[0] = 0;
  own.complete();
  hv.request_variations(sm, own);
  hv.init(kFull, own.map);
  // Sets up the storage for the kept frame, sized for the longest frame of 6 rows and all 5
  // columns.
  hv.init_last(6, 5);
  plain.init(kFull, own.map);
  Fn_t<1, Source_t<1>> H(
      s.get(), 1, 1, [&](const Reader &r, const Writer &w) { hv(r, w); }, 2);
  s->init(nullptr, -1, 0, 0);
  std::vector<float> values;
  for (int call = 0; call < 4; ++call) {
    for (AbstractDescriptor *d : s->schedule.sequence)
      d->schedule();
    // The first call has no predecessor and is left out, so values[i] belongs to call i + 1.
    if (call > 0)
      values.push_back(frameOf(*s, typeid(H))[0]);
  }
  // The second and third frames have one row each and give 0 instead of a variation.
  EXPECT_EQ(values[0], 0.0f);
  EXPECT_EQ(values[1], 0.0f);
  EXPECT_TRUE(hv.lastValid);
  // The fourth frame is compared with the kept five-row frame.
  dorix::DoriXMatrix<float> a(6, 5, 0.0f), b(5, 5, 0.0f), out(1, 1, 0.0f);
  // Plain copies work because the matrices have exactly as many rows as their frames, so the
  // columns line up. a takes the new frame and b the older one, the order in which they are passed
  // on.
  std::copy(f6.begin(), f6.end(), a.data);
  std::copy(f5.begin(), f5.end(), b.data);
  plain.compute_variations(a, b, out);
  EXPECT_FLOAT_EQ(values[2], out.data[0]);
  // Rules out that the equality above holds merely because both sides fell back to 0.
  EXPECT_GT(values[2], 0.0f);
}
