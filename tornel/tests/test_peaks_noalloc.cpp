// The peak methods allocate nothing per frame once their work storage has
// grown: estimation, both scaling paths, shifting, replacement and the
// rebuilding of amplitudes, phases and frequencies.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "peaks_fixture.h"
#include "testing/noalloc.h"
#include "tornel/analysis/PeakProcessor.h"
#include "tornel/kernel/trn.h"

using peakstest::Win;

namespace {

constexpr int kN = 2048, kW = kN / 2;
constexpr double kRate = 44100.0;

// A processor with one voiced frame and the buffers that the cases pass in. The constructor leaves
// prev and none empty and sizes diff, env and pha to the frame's bins.
struct Rig : peakstest::ProcessorRig {
  std::unique_ptr<DataFrameAna> f;
  dorix::DoriXVectorDC<dorix::BoolEl> none;
  dorix::DoriXVector<float> prev, diff, env, pha;
  Rig() : ProcessorRig(kN, kW, kRate)
  {
    std::vector<peakstest::Sine> s;
    // Harmonics 1 to 40 of 200 Hz, given as fractional bins: the first lies at 200 x 2048 / 44100
    // = 9.29. The third is left out so that the replacement has something to rebuild.
    for (int h = 1; h <= 40; ++h)
      if (h != 3)
        s.push_back({h * 200.0 * kN / kRate, 0.1, 0.3 * h, 0});
    f = peakstest::makeFrame(kN, kW, Win::hann, peakstest::numpySpectrum(kN, kW, Win::hann, s));
    f->fhead.mF0 = 200;
    // 8100 / 200 = 40.5, so the limit takes in the 40th harmonic but not a 41st.
    f->fhead.mVUF = 8100;
    f->fhead.mEnvTransFactor = 1;
    env = dorix::DoriXVector<float>(f->mAmp.length, 0.1f);
    pha = dorix::DoriXVector<float>(f->mAmp.length, 0.0f);
    diff = dorix::DoriXVector<float>(f->mAmp.length, 0.0f);
  }
};

struct Case {
  const char *name;
  std::function<void(Rig &)> run;
};

} // namespace

TEST(PeakMethodsRig, NoAllocationPerFrameOnceSized)
{
  const Case cases[] = {
      {"extractSinusoidalParameters",
       [](Rig &r) { r.pp->extractSinusoidalParameters(*r.f, &r.sl(), r.none); }},
      {"scalePeaks amplitudes",
       [](Rig &r) { r.pp->scalePeaks(*r.f, 0, true, 0.5f, 1.0f, false, kRate, r.prev, &r.diff); }},
      {"scalePeaks model, estimated",
       [](Rig &r) {
         // Emptied before each call, so that every run starts without stored parameters; the next
         // case fills them first instead.
         r.f->mvSinPar0.resize(0);
         r.pp->scalePeaks(*r.f, 0, true, 0.5f, 1.0f, true, kRate, r.prev, &r.diff);
       }},
      {"scalePeaks model, stored",
       [](Rig &r) {
         r.pp->extractSinusoidalParameters(*r.f, &r.sl(), r.none);
         r.pp->scalePeaks(*r.f, 0, true, 0.5f, 1.0f, true, kRate, r.prev, &r.diff);
       }},
      {"shiftPeaksAS",
       [](Rig &r) {
         // Sized before the call, one entry longer than the frame's spectrum; the first growth
         // falls into the uncounted runs.
         r.pp->mShiftedCplx.resize(r.f->mvOriCplx.length + 1);
         r.pp->shiftPeaksAS(*r.f, r.sl(), 1.1f, 1.1f, 1.0f, 0.5f, true, r.none);
       }},
      {"replacePeaks",
       [](Rig &r) { r.pp->replacePeaks(r.f.get(), false, r.env, r.pha, 0, true, true, true); }},
      {"reconstructAPF", [](Rig &r) { r.pp->reconstructAPF(*r.f, r.prev, r.diff, true, true); }},
  };
  for (const Case &c : cases) {
    // A new rig for each case, since storage grown by one method could hide the allocations of
    // another.
    Rig rig;
    ASSERT_TRUE(rig.f) << c.name;
    // Three uncounted runs let the work storage grow. The frame isn't rebuilt between runs, so
    // later runs work on what earlier ones left.
    for (int i = 0; i < 3; ++i)
      c.run(rig);
    // Created after the warm-up; the five runs share one total, so a single allocation in one of
    // them fails the case.
    tavotest::noalloc::Counter counter;
    for (int i = 0; i < 5; ++i)
      c.run(rig);
    EXPECT_EQ(counter.count(), 0) << c.name;
  }
}

// The replacement's work storage is reserved by setSize: its first frame
// allocates nothing either, with harmonics replaced (the third is missing)
// and without.
TEST(PeakMethodsRig, ReplacementFirstFrameAllocatesNothing)
{
  // With 8100 the harmonics are in reach; 0 lies below the 200 Hz fundamental, so none is
  // replaced.
  for (double vuf : {8100.0, 0.0}) {
    Rig rig;
    ASSERT_TRUE(rig.f);
    rig.f->fhead.mVUF = vuf;
    // Counting starts once the rig is built and, unlike above, without a warm-up run.
    tavotest::noalloc::Counter counter;
    rig.pp->replacePeaks(rig.f.get(), false, rig.env, rig.pha, 0, true, true, true);
    EXPECT_EQ(counter.count(), 0) << vuf;
  }
}
