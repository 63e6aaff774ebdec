// A shape-delay rig: one frame of a 125 Hz pulse train analysed with a Hann
// window (libfft), the normalisation vectors of its window, the estimator,
// and the synthesis phases to correlate with.
#ifndef TORNEL_TESTS_SHAPE_FIXTURE_H
#define TORNEL_TESTS_SHAPE_FIXTURE_H

#include <cmath>
#include <vector>

#include "libfft/libfft.h"
#include "tornel/data/SWindow.h"
#include "tornel/synthesis/freqinterpol.h"
#include "tornel/synthesis/shape_invariant.h"
#include "tornel/synthesis/vuf_randomize.h"

namespace shapetest {

using dorix::DoriXVector;
using CplxF = dorix::cplx<float>;
using namespace trn_internal;

// One analysis frame of a band-limited 125 Hz pulse train whose pulse sits
// at the window centre: zero-phase spectrum, magnitudes, phases, bin
// frequencies, peaks and regions below the last sinusoidal bin.
struct PulseFrame {
  int N, W;
  double sr = 44100;
  DoriXVector<CplxF> spec; // N/2 + 1 bins
  DoriXVector<float> mag, pha, fre;
  std::vector<int> peaks, regions;
  int lastBin;

  // Needs f0 above 0, or the harmonic loop never ends, and a window of at most N + 2 samples to
  // fit the buffer.
  PulseFrame(int n, int w, double f0 = 125.0) : N(n), W(w)
  {
    SWindow win;
    win.init("hanning", W, 0.0f);
    std::vector<float> buf(std::size_t(N) + 2, 0.0f);
    const double c = (W - 1) / 2.0;
    for (int i = 0; i < W; ++i) {
      double x = 0;
      // Harmonics stay strictly below 5000 Hz: at 125 Hz k runs from 1 to 39. Each cosine has
      // phase 0 at c, so they add up to a pulse there.
      for (int k = 1; k * f0 < 5000; ++k)
        x += std::cos(2 * M_PI * k * f0 * (i - c) / sr);
      buf[std::size_t(i)] = float(x) * win.mWin[i];
    }
    libfft::realfft(buf.data(), buf.data(), N, 1);
    // The transform packs the real value of bin N/2 into slot 1. It moves to its own pair at the
    // end, before slot 1 becomes the zero imaginary part of bin 0; this is why the buffer has two
    // extra floats.
    buf[N] = buf[1];
    buf[1] = 0.0f;
    buf[N + 1] = 0.0f;
    libfft::phdetrendc(buf.data(), buf.data() + N, buf.data(), W, N, 1);
    spec.resize(N / 2 + 1);
    mag.resize(N / 2 + 1);
    pha.resize(N / 2 + 1);
    fre.resize(N / 2 + 1);
    for (int j = 0; j <= N / 2; ++j) {
      spec[j] = CplxF(buf[std::size_t(2 * j)], buf[std::size_t(2 * j + 1)]);
      mag[j] = std::hypot(spec[j].re, spec[j].im);
      pha[j] = std::atan2(spec[j].im, spec[j].re);
      fre[j] = float(j * sr / N);
    }
    // Adding 0.5 before rounding takes the bin above 4000 Hz: for N = 4096, 371.52 + 0.5 rounds to
    // 372.
    lastBin = int(std::rint(4000 / (sr / N) + 0.5));
    regions.push_back(0);
    for (int j = 1; j < lastBin; ++j) {
      if (mag[j] > mag[j - 1] && mag[j] >= mag[j + 1])
        peaks.push_back(j);
      else if (mag[j] < mag[j - 1] && mag[j] <= mag[j + 1] && peaks.size() == regions.size())
        regions.push_back(j);
    }
    // Peak i lies between regions[i] and regions[i + 1], so the list needs one entry more than
    // there are peaks. A scan that ends after a peak without a minimum is closed with lastBin + 1.
    while (regions.size() < peaks.size() + 1)
      regions.push_back(lastBin + 1);
  }
};

struct Rig {
  PulseFrame f;
  int S;
  std::vector<SWindow> windows;
  FreqInterpolator fi;
  ShapeNormVectors nv;
  ShapeDelayEstimator est;
  DoriXVector<float> synth, cur, prev, p2;
  // Empty until advance fills it, so call advance before handing an input to the estimator.
  DoriXVector<CplxF> lastSpec;
  dorix::random::rand48 rng;
  // Work of the randomisation rows.
  DoriXVector<float> work, out, tmp, amp, adv, comp;
  DoriXVector<unsigned char> mask;
  dorix::DoriXVectorDC<int> noMap;
  RandomisationSettings rnd;

  // Only one window is set up, which is why input takes entry 0 of each normalisation vector. The
  // synthesis phases start as the frame's own, and the previous magnitudes as those of the same
  // frame.
  Rig(int n, int w, int s) : f(n, w), S(s), windows(1)
  {
    windows[0].init("hanning", w, 0.0f);
    fi.createNormVectors(n, s, 0.3, windows, nv);
    synth.resize(f.pha.length);
    for (int j = 0; j < f.pha.length; ++j)
      synth[j] = f.pha[j];
    prev.resize(f.lastBin + 1);
    for (int j = 0; j <= f.lastBin; ++j)
      prev[j] = f.mag[j];
  }
  // The synthesis phases d samples ahead of the frame's phases (d = 0:
  // the synthesis phases are the frame's own).
  void advance(double, double d)
  {
    // A shift of d samples turns bin j by 2 pi j d / N: with N = 1024, j = 16 and d = 32 that is
    // pi. The sum starts from the analysed phases, so repeated calls replace the shift and do not
    // add up.
    for (int j = 0; j < f.pha.length; ++j)
      synth[j] = float(f.pha[j] + 2 * M_PI * j / f.N * d);
    lastSpec.resize(f.lastBin + 1);
    for (int j = 0; j <= f.lastBin; ++j)
      lastSpec[j] =
          CplxF(float(f.mag[j] * std::cos(synth[j])), float(f.mag[j] * std::sin(synth[j])));
  }
  // The result points into this rig's vectors without copying them, so it must not outlive the rig
  // or a resize of those vectors. Later calls of advance show through it.
  ShapeEstimateInput input(double pos)
  {
    ShapeEstimateInput in;
    ShapePeakFrame &p = in.peaks;
    p.fftSize = f.N;
    p.sampleRate = f.sr;
    p.windowSize = f.W;
    p.peakBins = f.peaks.data();
    p.peakCount = int(f.peaks.size());
    p.peakRegions = f.regions.data();
    p.freq = f.fre.data;
    p.freqCount = f.fre.length;
    p.phase = f.pha.data;
    p.phaseCount = f.pha.length;
    p.synthPhase = synth.data;
    p.synthPhaseCount = synth.length;
    in.extCplx = f.spec.data;
    in.extCount = f.spec.length;
    in.lastBin = f.lastBin;
    in.L1 = f.lastBin;
    in.L2 = f.lastBin;
    in.pos = pos;
    in.transpose = 1;
    in.lastSinSpec = &lastSpec;
    // The mapped spectrum is the frame's own, matching the transposition of 1.
    in.curMapped = f.spec.data;
    in.curMappedCount = f.spec.length;
    in.weight = &nv.weight[0];
    in.weight2 = &nv.weight2[0];
    in.search = &nv.search[0];
    in.search2 = &nv.search2[0];
    in.kernel = &nv.kernels[0];
    in.kernelScale = nv.scales[0];
    return in;
  }
  ShapeSettings settings(int ovmod, float th = 1.0f, float ampSum = 1.0f)
  {
    ShapeSettings s;
    s.order = S;
    s.overlapMethod = ovmod;
    s.interpCorrTh = th;
    s.ampSumTh = ampSum;
    return s;
  }
  ShapeDelayInfo run(const ShapeSettings &s, const ShapeEstimateInput &in)
  {
    ShapeDelayInfo info;
    // The work vectors, interpolator and random generator are members, so they live on between
    // calls; a test that needs a fresh start should build a new rig.
    est.estimate(s, in, info, cur, prev, p2, fi, drawOf(rng));
    return info;
  }
};

} // namespace shapetest

#endif
