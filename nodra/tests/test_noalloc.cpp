// Per-block paths of the descriptor library allocate nothing and make no
// system call.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chain.h"
#include "harmonic_chain.h"
#include "nodra/Chroma.h"
#include "nodra/FD_Shape.h"
#include "nodra/Mel.h"
#include "nodra/Perceptual.h"
#include "nodra/Resampler.h"
#include "nodra/nodra.h"
#include "testing/noalloc.h"

using quenorcommon_float::Resampler;

TEST(NodraNoAlloc, ResamplerProcessAndFlush)
{
  // The three rates cover an exact halving, a fractional ratio (16000/44100 = 160/441) and a
  // doubling.
  for (int out : {22050, 16000, 88200}) {
    Resampler r(44100, out, 512);
    // Room for the largest case: at 88200 a block of 512 inputs becomes about 1024 outputs.
    std::vector<float> y(2048);
    dorix::VectorRange<float> range(y.data(), 2048);
    // New input starts after the first tapsPerPhase - 1 elements of the buffer. The samples cycle
    // through -3 to 3.
    for (int i = 0; i < 512; ++i)
      r.inputBuffer.data[r.tapsPerPhase - 1 + i] = static_cast<float>(i % 7) - 3;
    {
      tavotest::noalloc::Counter counter;
      // The shorter second call checks that a change of block length does not allocate either.
      r.DoProcess(512, range);
      r.DoProcess(300, range);
      r.FlushFilter(range);
      EXPECT_EQ(counter.count(), 0) << out;
    }
    long number = -1;
    const auto result = tavotest::noalloc::runWithoutSyscalls(
        [&] {
          r.DoProcess(512, range);
          r.FlushFilter(range);
        },
        &number);
    // Passes for both none and unavailable, so a platform without the filter still keeps the
    // allocation check above.
    EXPECT_NE(result, tavotest::noalloc::SyscallResult::made) << number;
  }
}

TEST(NodraNoAlloc, SpacePushAndCallOperators)
{
  using namespace chain;
  // Pairs of lower and upper edge, one band per column: 0 to 500, 500 to 2000 and 2000 to 11025.
  static const float bandEdges[] = {0, 500, 500, 2000, 2000, 11025};
  static const int ld = 2;
  dorix::exDoriXMatrix<const float> b(bandEdges, 2, &ld, 3);
  ModelingSpace s(44100, 22050, 11025, 0.0232f, 0.01f, ModelingSpace::ChromaInit(), false, 512, 1,
                  24, b, 14, 12, 20, 0);
  // The same edges in an owning matrix, copied element by element because both hold two rows per
  // column.
  dorix::DoriXMatrix<float> bands(2, 3, 0.0f);
  for (int i = 0; i < 6; ++i)
    bands.data[i] = bandEdges[i];
  PAS_t pas(&s, hanning);
  FFT_t fft(&s);
  MS_t ms(&s);
  LMS_t lms(&s);
  RFT_t rft(&s);
  TE_t te(&s);
  Source_t<1> mes(&s, 1025, {std::vector<float>(1025, 0.5f)});
  BRM_t brm(&s, bands);
  Source_t<2> model(&s, 4, {{1, 0.5f, 0.25f, 0}});
  HE_t he(&s);
  NE_t ne(&s);
  Record_t<LMS_t> rec(&s, {0, 1, 2, 3, 4});
  Record_t<BRM_t> recB(&s, {0, 1});
  rec.keep = recB.keep = false;
  // Comes after the descriptors are constructed on the space and before the first push.
  s.init(nullptr, -1, 0, 0);
  std::vector<float> x(512);
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = static_cast<float>(i % 17) / 17 - 0.5f;
  // Warm-up: the first frames set up the FFT library's global plans.
  for (int k = 0; k < 4; ++k)
    s.push(x.data(), 512);
  unsigned frames = 0;
  {
    tavotest::noalloc::Counter counter;
    // The lengths cycle through 512, 451 and 390, so block boundaries shift against the frame
    // grid. Eight pushes give 3669 samples.
    for (int k = 0; k < 8; ++k)
      frames += s.push(x.data(), 512 - 61 * static_cast<unsigned>(k % 3));
    frames += s.consume(x.data(), 300);
    // count() is evaluated as an argument, before gtest could build a failure message, so the
    // check does not count its own text.
    EXPECT_EQ(counter.count(), 0);
  }
  // Guards against an empty success, where no allocation happened because no frame was completed.
  EXPECT_GT(frames, 5u);
  long number = -1;
  const auto result = tavotest::noalloc::runWithoutSyscalls(
      [&] {
        for (int k = 0; k < 4; ++k)
          s.push(x.data(), 512);
      },
      &number);
  EXPECT_NE(result, tavotest::noalloc::SyscallResult::made) << number;
}

// Runs the spectral shape operators on constant sources, with no audio and no transform. Each
// functor is set up by hand, then wrapped in an Fn_t node whose lambda passes it the readers and
// the writer.
TEST(NodraNoAlloc, ShapeCallOperators)
{
  using namespace chain;
  namespace u = quenordescriptor_float::utils;
  static const float bandEdges[] = {0, 100};
  static const int ld = 2;
  dorix::exDoriXMatrix<const float> b(bandEdges, 2, &ld, 1);
  ModelingSpace s(22050, 22050, 11025, 0.0232f, 0.01f, ModelingSpace::ChromaInit(), false, 512, 1,
                  24, b, 14, 12, 20, 0);
  const int n = 64;
  std::vector<float> spec(5 * n);
  // Values run from 1 to 13, so no sum over them is zero. As 64 is not a multiple of 13, the five
  // columns differ: element 0 is 1, while element 64, the first of the second column, is 13.
  for (int i = 0; i < 5 * n; ++i)
    spec[static_cast<size_t>(i)] = 1.0f + static_cast<float>(i % 13);
  Source_t<1> src(&s, n, {spec}, 5);
  Source_t<2> energy(&s, 1, {{0.5f}});
  const int full[5] = {0, 1, 2, 3, 4}, six[6] = {0, 1, 2, 3, 4, 5}, three[3] = {0, 1, 2};
  u::FD_Centroid cen;
  u::FD_Spread spr;
  u::FD_Kurtosis kur;
  u::FD_Decrease dec;
  u::FD_Deviation dev(20);
  u::FD_Rolloff roll(0.95f);
  u::FD_Slope slope;
  u::FD_OddToEvenRatio oer;
  u::FD_Tristimulus tri;
  u::FD_Variation var;
  u::FD_HarmonicVariation hv;
  MultiVariationDescriptor<5> sm;
  MultiVariationDescriptor<6> own6;
  MultiVariationDescriptor<3> own3;
  // Identity maps: variation k is written to column k.
  for (int k = 0; k < 6; ++k)
    own6[k] = k;
  for (int k = 0; k < 3; ++k)
    own3[k] = k;
  cen.request_variations(sm, own6);
  spr.do_request_variations(sm, own6, own6);
  kur.request_variations(sm, own6, own6, own6);
  slope.request_variations(sm, own6);
  cen.init(full);
  spr.do_init(full, six);
  kur.init(full, six, six);
  dec.init(n);
  dev.init(n, three);
  roll.init(full);
  slope.init(full);
  oer.init(n, full, three);
  tri.init(full, three);
  var.init(full, three);
  hv.init(full, three);
  // Takes the source's shape, 64 rows by 5 columns, and has to follow hv.init.
  hv.init_last(n, 5);
  using F1 = Fn_t<1, Source_t<1>>;
  using F2 = Fn_t<2, Source_t<1>, F1>;
  // The number in Fn_t makes each node a type of its own, which matters because the space looks
  // nodes up by typeid. The two sizes are rows and columns, here one value for each of six
  // variations. The lambdas capture the functors by reference, so these must outlive the
  // scheduling.
  F1 C(&s, 1, 6, [&](const Reader &r, const Writer &w) { cen(r, w); });
  // The lambda's readers follow the order of the template arguments: first the source, then the
  // centroid node.
  F2 Sd(&s, 1, 6, [&](const Reader &r, const Reader &c, const Writer &w) { spr(r, c, w); });
  Fn_t<3, Source_t<1>, F1, F2> K(
      &s, 1, 6,
      [&](const Reader &r, const Reader &c, const Reader &d, const Writer &w) { kur(r, c, d, w); });
  Fn_t<4, Source_t<1>> D(&s, 1, 1, [&](const Reader &r, const Writer &w) { dec(r, w); });
  Fn_t<5, Source_t<1>> Dv(&s, 1, 3, [&](const Reader &r, const Writer &w) { dev(r, w); });
  Fn_t<6, Source_t<1>> R(&s, 1, 1, [&](const Reader &r, const Writer &w) { roll(r, w); });
  Fn_t<7, Source_t<1>> Sl(&s, 1, 6, [&](const Reader &r, const Writer &w) { slope(r, w); });
  Fn_t<8, Source_t<1>> O(&s, 1, 3, [&](const Reader &r, const Writer &w) { oer(r, w); });
  Fn_t<9, Source_t<1>> T(&s, 3, 3, [&](const Reader &r, const Writer &w) { tri(r, w); });
  Fn_t<10, Source_t<1>> V(
      &s, 1, 3, [&](const Reader &r, const Writer &w) { var(r, w); }, 2);
  Fn_t<11, Source_t<1>> H(
      &s, 1, 3, [&](const Reader &r, const Writer &w) { hv(r, w); }, 2);
  // Reads the same one-value source twice, so both inputs are 0.5.
  Fn_t<12, Source_t<2>, Source_t<2>> N(
      &s, 1, 1,
      [](const Reader &a, const Reader &c, const Writer &w) { u::FD_Noisiness(a, c, w); });
  Fn_t<13, Source_t<1>> Z(
      &s, 1, 1, [&](const Reader &r, const Writer &w) { u::FD_ZeroCrossingRate(s, r, w); });
  s.init(nullptr, -1, 0, 0);
  // One full round before the counter exists, so storage sized on a first frame is not counted.
  // The sources hold fixed data, so the nodes can be scheduled without pushing samples.
  for (AbstractDescriptor *d : s.schedule.sequence)
    d->schedule();
  tavotest::noalloc::Counter counter;
  for (int round = 0; round < 3; ++round)
    for (AbstractDescriptor *d : s.schedule.sequence)
      d->schedule();
  EXPECT_EQ(counter.count(), 0);
}

TEST(NodraNoAlloc, MelAndMfcc)
{
  using namespace chain;
  static const float bandEdges[] = {0, 100};
  static const int ld = 2;
  dorix::exDoriXMatrix<const float> b(bandEdges, 2, &ld, 1);
  ModelingSpace s(22050, 22050, 11025, 0.0232f, 0.01f, ModelingSpace::ChromaInit(), false, 512, 1,
                  24, b, 14, 12, 20, 0);
  // The model rises from 0.1 to 2.4 and stays above zero, which keeps logarithms of it finite.
  std::vector<float> model(24);
  for (int i = 0; i < 24; ++i)
    model[static_cast<size_t>(i)] = 0.1f * static_cast<float>(i + 1);
  Source_t<1> src(&s, 24, {model});
  quenordescriptor_float::utils::FD_MFCC fd(true, true);
  Fn_t<1, Source_t<1>> M(&s, 13, 1, [&](const Reader &r, const Writer &w) { fd(r, w); });
  // fd.init needs the finished node M as well as the source, so it is hung on the node after
  // construction and before s.init.
  M.onInit = [&] { fd.init(M, src); };
  // Perceptual mapping (mel and sparse forms), middle ear and loudness.
  namespace u = quenordescriptor_float::utils;
  Source_t<2> reduced(&s, 1024, {std::vector<float>(1024, 0.25f)});
  u::FD_MiddleEarFiltering me;
  me.init(512, 11025, 0.5f);
  Fn_t<2, Source_t<2>> ME(&s, 512, 1, [&](const Reader &r, const Writer &w) { me(r, w); });
  MultiVariationDescriptor<3> own;
  for (int k = 0; k < 3; ++k)
    own[k] = k;
  u::FD_PerceptualMapping melForm, bandForm;
  // own.map lists variations 0, 1 and 2, matching the three columns given to PM1 and PM2 below.
  melForm.init(24, 512, 11025, own.map);
  // Two adjoining bands, one per column: 0 to 1000 and 1000 to 11025. The first edge is the zero
  // from the fill.
  dorix::DoriXMatrix<float> userBands(2, 2, 0.0f);
  userBands.data[1] = 1000;
  userBands.data[2] = 1000;
  userBands.data[3] = 11025;
  bandForm.init(userBands, 512, 11025, own.map);
  using MEF = Fn_t<2, Source_t<2>>;
  Fn_t<3, MEF> PM1(&s, 24, 3, [&](const Reader &r, const Writer &w) { melForm(r, w); });
  Fn_t<4, MEF> PM2(&s, 2, 3, [&](const Reader &r, const Writer &w) { bandForm(r, w); });
  u::FD_Loudness loud;
  u::FD_Sharpness sharp;
  // Selects the last of the mapping's three columns, so the index must stay below 3.
  loud.column = sharp.column = 2;
  using PMF = Fn_t<3, MEF>;
  Fn_t<5, PMF> LD(&s, 1, 1, [&](const Reader &r, const Writer &w) { loud(r, w); });
  // Depends on the loudness node and on the mapping that loudness itself reads, in the order of
  // the lambda's l and m.
  Fn_t<6, Fn_t<5, PMF>, PMF> SH(
      &s, 1, 1, [&](const Reader &l, const Reader &m, const Writer &w) { sharp(l, m, w); });
  quenorcommon_float::MelMap map(24, 1024, 22050);
  // 513 is 1024 / 2 + 1, the bins of a real transform of 1024 points; the output needs one element
  // per mel band.
  std::vector<float> spec(513, 0.5f), bands(24);
  dorix::VectorRange<float> sp(spec.data(), 513), bd(bands.data(), 24);
  s.init(nullptr, -1, 0, 0);
  // There is no warm-up round here: the counter starts right after s.init, so the first frames
  // must not allocate either.
  tavotest::noalloc::Counter counter;
  for (int round = 0; round < 3; ++round) {
    for (AbstractDescriptor *d : s.schedule.sequence)
      d->schedule();
    map(sp, bd);
  }
  EXPECT_EQ(counter.count(), 0);
}

TEST(NodraNoAlloc, ChromaRoutine)
{
  using namespace chain;
  static const float bandEdges[] = {0, 100};
  static const int ld = 2;
  dorix::exDoriXMatrix<const float> b(bandEdges, 2, &ld, 1);
  ModelingSpace s(22050, 22050, 11025, 0.0232f, 0.01f, ModelingSpace::ChromaInit(), false, 512, 1,
                  24, b, 14, 12, 20, 0);
  // A packed spectrum of 1024 values with one bin (20, near 440 Hz) lit.
  std::vector<float> X(1024, 0.0f);
  // Real and imaginary parts alternate, so the real part of bin 20 is element 40. That bin lies at
  // 20 * 22050 / 1024 = 430.7 Hz.
  X[40] = 3;
  Source_t<1> fft(&s, 1024, {X});
  ModelingSpace::ChromaInit settings;
  // Bins are about 21.5 Hz apart, so 50 spans 2.3 of them.
  settings.peakDistance = 50; // peak picking on, two bins
  quenordescriptor_float::utils::FD_Chroma chroma;
  chroma.init(settings, 12, 1024, 22050, 0.01f);
  Fn_t<1, Source_t<1>> C(&s, 12, 1, [&](const Reader &r, const Writer &w) { chroma(r, w); });
  s.init(nullptr, -1, 0, 0);
  for (AbstractDescriptor *d : s.schedule.sequence)
    d->schedule();
  tavotest::noalloc::Counter counter;
  for (int round = 0; round < 3; ++round)
    for (AbstractDescriptor *d : s.schedule.sequence)
      d->schedule();
  EXPECT_EQ(counter.count(), 0);
  const LLDMetaInfo *m = s.meta(typeid(C));
  // Takes the slot just before position, the latest frame. The index needs position to be at least
  // 1.
  const auto &f = *m->frames[static_cast<size_t>(m->position - 1)];
  // Counted from C as 0, class 9 is A, the nearest note to 430.7 Hz. The input of 3 comes out as
  // 1, so the result is scaled to its peak.
  EXPECT_FLOAT_EQ(f.data[9], 1.0f);
  ModelingSpace::ChromaInit bad;
  bad.scale = 3;
  std::string err;
  // If init does not throw, err stays empty and the comparison below fails.
  try {
    quenordescriptor_float::utils::FD_Chroma other;
    other.init(bad, 12, 1024, 22050, 0.01f);
  } catch (const std::logic_error &e) {
    err = e.what();
  }
  EXPECT_EQ(err, "Need to sync with ChromaInit::Scale");
}

// The harmonic chain: once its first frames have sized the frames, a harmonic
// tone whose peaks fit the mapping's reserves allocates nothing per frame.
TEST(NodraNoAlloc, HarmonicChain)
{
  harmonic::Chain c;
  std::vector<float> x(1024 + 512 * 12);
  for (size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / 22050;
    double v = 0;
    // Harmonics with amplitude 1/k up to k = 50, since 50 * 220 = 11000 is still below half of
    // 22050.
    for (int k = 1; k * 220 < 11025; ++k)
      v += std::sin(2 * 3.141592653589793 * 220 * k * t) / k;
    x[i] = static_cast<float>(v);
  }
  // Six pushes, 3072 samples, go in uncounted; the counted loop resumes at that sample and makes
  // eight more.
  for (size_t i = 0; i < 1024 + 512 * 4; i += 512)
    c.s->push(x.data() + i, 512);
  const int before = c.s->meta(typeid(harmonic::F0D))->frameCount;
  {
    tavotest::noalloc::Counter counter;
    for (size_t i = 1024 + 512 * 4; i + 512 <= x.size(); i += 512)
      c.s->push(x.data() + i, 512);
    EXPECT_EQ(counter.count(), 0);
  }
  // Shows that the counted pushes really produced new pitch frames. The next check allows 1%
  // around 220 Hz.
  EXPECT_GT(c.s->meta(typeid(harmonic::F0D))->frameCount, before);
  EXPECT_NEAR(c.latest(typeid(harmonic::F0D)).data[0], 220.0f, 2.2f);
}

TEST(NodraNoAlloc, FacadeComputeOnceBuilt)
{
  // Every descriptor with every variation, at the input rate and resampled.
  for (int resample : {0, 22050}) {
    // Window and hop are given in seconds: 1024 and 512 samples at 44100.
    nodra::nodra lib(44100, 1024 / 44100.0, 512 / 44100.0);
    lib.set_ResampleTo(resample);
    // The inner loop has no body: set_descriptor does the work and ends the loop by returning
    // false at the first variation it does not accept.
    for (int i = 0; i < nodra::nodra::get_num_descriptors(); ++i)
      for (int v = 0; lib.set_descriptor(i, v); ++v) {
      }
    ASSERT_TRUE(lib.build_descriptors());
    std::vector<float> x(4096);
    for (size_t i = 0; i < x.size(); ++i)
      x[i] = 0.3f * static_cast<float>(std::sin(0.0313 * static_cast<double>(i))) +
             0.1f * static_cast<float>(std::sin(0.171 * static_cast<double>(i)));
    struct Sink {
      // A static member function cannot capture, so the running sum arrives through the user
      // pointer. The test on n keeps v[0] from being read when there are no values.
      static void data(int, int, int n, float *v, void *u)
      {
        *static_cast<double *>(u) += n > 0 ? v[0] : 0;
      }
    };
    double sum = 0;
    // Warm-up: the first frames set up the FFT library's global plans.
    lib.compute(4096, x.data(), Sink::data, nullptr, nullptr, &sum);
    int frames = 0;
    {
      tavotest::noalloc::Counter counter;
      // Lengths 4096, 3796 and 3496 make 11388 samples, about 22 hops of 512, well above the 10
      // frames required below.
      for (int k = 0; k < 3; ++k)
        frames += lib.compute(4096 - 300 * k, x.data(), Sink::data, nullptr, nullptr, &sum);
      EXPECT_EQ(counter.count(), 0) << resample;
    }
    EXPECT_GT(frames, 10) << resample;
    long number = -1;
    const auto result = tavotest::noalloc::runWithoutSyscalls(
        [&] { lib.compute(4096, x.data(), Sink::data, nullptr, nullptr, &sum); }, &number);
    EXPECT_NE(result, tavotest::noalloc::SyscallResult::made) << resample << " " << number;
  }
}
