// The per-frame paths of shape invariance and randomisation allocate
// nothing once their work storage has grown: the half-bin interpolation,
// both correlation variants with the peak picking, the region-wise
// randomisation of spectra and of amplitude/phase frames, and the update
// of the last sinusoidal spectrum.
#include <gtest/gtest.h>

#include <functional>

#include "shape_fixture.h"
#include "testing/noalloc.h"
#include "tornel/synthesis/vuf_randomize.h"

namespace {

using namespace shapetest;

// run is called several times on one Rig, so the storage it grows must belong to the Rig; a vector
// local to the closure would allocate on each call and be counted.
struct Case {
  const char *name;
  std::function<void(Rig &)> run;
};

TEST(ShapeRig, NoAllocationPerFrameOnceSized)
{
  const Case cases[] = {
      {"interpol2",
       [](Rig &r) {
         DoriXVector<CplxF> &v = r.lastSpec;
         v.resize(r.f.N / 2);
         // The call below gets v for both of its vector arguments, so v is refilled from the
         // spectrum before each run.
         for (int i = 0; i < v.length; ++i)
           v[i] = r.f.spec[i];
         r.fi.interpol2(r.nv.kernels[0], r.nv.scales[0], v, v, r.f.lastBin);
       }},
      {"peak-based, circular", [](Rig &r) { r.run(r.settings(3), r.input(12.25)); }},
      {"peak-based, direct", [](Rig &r) { r.run(r.settings(1, 0.05f), r.input(12.25)); }},
      {"spectral",
       [](Rig &r) {
         r.advance(0, 2.0);
         r.run(r.settings(0), r.input(12.25));
       }},
      {"randomizePhase",
       [](Rig &r) {
         // randomizePhase scales and turns the spectrum in place, so each run starts from a new
         // copy. With the gain of 1.5 set below, eight runs on one copy would grow a bin by up to
         // 1.5^8, about 25.6.
         DoriXVector<CplxF> &s = r.lastSpec;
         s.resize(r.f.spec.length);
         for (int i = 0; i < s.length; ++i)
           s[i] = r.f.spec[i];
         r.work.resize(r.f.pha.length);
         for (int i = 0; i < r.work.length; ++i)
           r.work[i] = r.f.pha[i];
         randomizePhase(drawOf(r.rng), r.rnd, 44100, s.data, s.length, r.out, 100, 0.2f, 0.5f, 0.3f,
                        400, r.f.pha, r.work.data, r.work.length, r.f.fre.data, r.f.fre.length,
                        r.comp, r.mask, 64.0f);
       }},
      {"randomizeAmpPhaFrame",
       [](Rig &r) {
         r.work.resize(r.f.pha.length);
         for (int i = 0; i < r.work.length; ++i)
           r.work[i] = r.f.pha[i];
         r.amp.resize(r.f.mag.length);
         for (int i = 0; i < r.amp.length; ++i)
           r.amp[i] = r.f.mag[i];
         randomizeAmpPhaFrame(drawOf(r.rng), r.rnd, 44100, r.amp.data, 1, r.amp.length, r.work.data,
                              1, r.work.length, r.tmp, r.out, 0.2f, 0.3f, 0.1f, 170, 100, 400,
                              r.f.pha, r.f.fre.data, r.f.fre.length, r.comp, r.mask.data,
                              r.mask.length, true, r.adv);
       }},
      {"updateLastSinPhase",
       [](Rig &r) {
         r.advance(0, 1.0);
         updateLastSinPhase(r.lastSpec, r.f.pha, r.noMap);
       }},
  };
  for (const Case &c : cases) {
    // A new Rig for each case, so that storage grown by one case can't hide an allocation in the
    // next.
    Rig rig(2048, 1024, 4);
    rig.advance(0, 0);
    // 101 rows, one for each index 0 to 100 that a strength can select.
    rig.comp = DoriXVector<float>(101, 1.5f);
    rig.mask = DoriXVector<unsigned char>(rig.f.pha.length, 1);
    for (int i = 0; i < 3; ++i)
      c.run(rig);
    // The counter starts after three warm-up runs, so it sees just the five that follow, when the
    // vectors have reached their size.
    tavotest::noalloc::Counter counter;
    for (int i = 0; i < 5; ++i)
      c.run(rig);
    EXPECT_EQ(counter.count(), 0) << c.name;
  }
}

} // namespace
