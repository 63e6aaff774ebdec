// The per-frame paths of the glottal-source estimators allocate nothing once
// their vectors and queues have reached the frame's sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "testing/noalloc.h"
#include "tornel/envelope/EstimGCIData.h"
#include "tornel/envelope/EstimRdData.h"

using trn_internal::EstimRdData;

namespace {

// A made-up harmonic spectrum: over a floor of 0.01, harmonic i peaks at 1 / i with neighbours
// half as high, and its three bins share the phase 0.3 * i. At 44100 Hz and 200 Hz the first
// harmonic lands on bin 200 * 2048 / 44100 = 9.29, rounded to 9.
struct Spectrum {
  int n = 2048;
  std::vector<float> amp, pha;
  dorix::DoriXVectorDC<unsigned char> marks;
  Spectrum(float sr, float f0) : amp(n / 2 + 1, 0.01f), pha(n / 2 + 1, 0.0f), marks(n / 2 + 1, 1)
  {
    // Stopping two bins short of half the sample rate keeps b + 1 inside the vectors.
    for (int i = 1; i * f0 < sr / 2 - 2 * sr / n; ++i) {
      const int b = static_cast<int>(std::lround(i * f0 * n / sr));
      amp[b] = 1.0f / i;
      amp[b - 1] = amp[b + 1] = 0.5f / i;
      pha[b - 1] = pha[b] = pha[b + 1] = 0.3f * i;
    }
  }
  dorix::VectorSlice<float> a() { return dorix::VectorSlice<float>(amp.data(), n / 2 + 1, 1); }
  dorix::VectorSlice<float> p() { return dorix::VectorSlice<float>(pha.data(), n / 2 + 1, 1); }
};

} // namespace

TEST(GlottalRig, RdPerFrameAndPerSegmentAllocatesNothing)
{
  Spectrum s(44100, 200);
  for (const char *params : {"", "resmet1", "vit,dc_est3"}) {
    SCOPED_TRACE(params);
    EstimRdData e(1024);
    e.initParams(params);
    // One segment is a run of frames, closed by the sequence decoding when the parameters switched
    // it on. Both kinds of work are thus covered by the count.
    auto segment = [&](int frames) {
      for (int f = 0; f < frames; ++f)
        e.getRdFromSpectrum(s.a(), s.p(), s.marks, 0.01 * f, 0.005, 44100, 200, 8000);
      if (e.mViterbi)
        e.decodeRdSequence();
    };
    // The warm-up lets vectors and queues grow to their working size; growth is allowed here and
    // nowhere after the counter starts.
    segment(12);
    segment(12);
    tavotest::noalloc::Counter counter;
    segment(12);
    // A shorter segment must not allocate either.
    segment(10);
    EXPECT_EQ(counter.count(), 0);
  }
}

TEST(GlottalRig, ClosureDelayAndCepstralPhaseAllocateNothing)
{
  Spectrum s(16000, 200);
  const int bins = s.n / 2 + 1;
  dorix::DoriXVectorDC<float> logEnv(bins, 0.0f), envPha(bins, 0.0f);
  SWindow win;
  win.init("hanning", 1601, 0);
  trn_internal::EstimGCIData g;
  g.mDetrendedPhase.reserve(s.n);
  g.mWork.reserve(s.n);
  g.mSegment.reserve(s.n);
  g.mHarmEstim.reserve(bins);
  dorix::DoriXVector<float> la(bins, 0.1f), ph(bins, 0.2f), wr;
  dorix::DoriXVector<dorix::cplx<float>> w1, w2;
  // Goes through the three methods, so the first call warms up the storage of each one, including
  // the work vectors that start empty.
  auto run = [&] {
    for (int m = 0; m < 3; ++m) {
      g.mGCIMethod = m;
      g.getDelay(s.a(), s.p(), s.marks, logEnv, envPha, win, 16000, 200, 8000, 0.1f);
    }
    trn_internal::CepstralSmoothPhase(la, ph, w1, w2, wr);
  };
  run();
  tavotest::noalloc::Counter counter;
  run();
  EXPECT_EQ(counter.count(), 0);
}
