// Shape-invariant synthesis: the delay of a frame's excitation pulse
// against the phases the synthesis has produced so far, by correlating the
// phases of its sinusoidal bins over candidate shifts in steps of 1/S sample
// (peak-based, Chebyshev recurrence) or by the cross-correlation of the
// previous and current sinusoidal spectra; then the best shift, an optional
// second pulse and the sub-sample position.
#ifndef TORNEL_SYNTHESIS_SHAPE_INVARIANT_H
#define TORNEL_SYNTHESIS_SHAPE_INVARIANT_H

#include "dorix/dorix_containers.h"
#include "tornel/synthesis/shape_delay_info.h"
#include "tornel/synthesis/vuf_randomize.h"

namespace trn_internal {

class FreqInterpolator;

struct ShapeSettings {
  int order = 0;         // S ("-shape"), 0 off
  int overlapMethod = 2; // "-sh_ovmod"
  float ampSumTh = 1.0f; // "-sh_ampsumth"
  float interpCorrTh = 1.0f;
  int sinLimitMode = 0;
  double searchFraction = 0.3; // D: delay search and kept lags, times the window length
};

// The peak-based correlation is used (else the spectral one).
bool shapeOn(const ShapeSettings &s);
// Inside the peak-based one, the search on the correlation function itself.
bool shapeDirect(const ShapeSettings &s, double transpose);

// What the peak-based correlation reads of a frame (pointers into it).
struct ShapePeakFrame {
  int fftSize = 0;
  double sampleRate = 0;
  int windowSize = 0;
  double anaOffset = 0; // analysis-window offset, samples
  const int *peakBins = nullptr;
  int peakCount = 0;
  const int *peakRegions = nullptr; // peakCount + 1 entries
  const float *freq = nullptr;      // Hz per bin
  int freqCount = 0;
  const float *phase = nullptr; // per bin, at phaseStride
  int phaseStride = 1;
  int phaseCount = 0;
  const float *synthPhase = nullptr; // the synthesis phases so far
  int synthPhaseCount = 0;
  const int *binMap = nullptr; // offsets, may be null
  int binMapCount = 0;
  const signed char *freqSync = nullptr;
  int freqSyncCount = 0;
};

// The search buffer a correlation leaves for the peak picking.
struct ShapeSearch {
  int half = 0; // index of shift 0 in R (direct) / the search half width
  int o = 0;    // rint(S pos)
  double norm = 0;
  bool direct = false;
  bool doubled = false; // the buffer has the doubled length
};

// Everything one estimation reads; the per-slot vectors come from the
// normalisation step.
struct ShapeEstimateInput {
  ShapePeakFrame peaks;
  const dorix::cplx<float> *extCplx = nullptr; // the frame's spectrum
  int extCount = 0;
  int lastBin = 0, L1 = 0, L2 = 0;
  double pos = 0, transpose = 1;
  bool transient = false;
  bool estimate = true;
  // Spectral path: the previous sinusoidal spectrum and the current mapped one.
  dorix::DoriXVector<dorix::cplx<float>> *lastSinSpec = nullptr;
  const dorix::cplx<float> *curMapped = nullptr;
  int curMappedCount = 0;
  const dorix::DoriXVector<float> *weight = nullptr, *weight2 = nullptr;
  const dorix::DoriXVector<float> *search = nullptr, *search2 = nullptr;
  const dorix::DoriXVector<float> *kernel = nullptr;
  float kernelScale = 1.0f;
  double jitterMs = -1; // below 0: no jitter
};

class ShapeDelayEstimator {
public:
  // The whole estimation: resets info (an already valid record is an
  // InternalError), fills curSinAmp, correlates and picks. Returns found.
  bool estimate(const ShapeSettings &s, const ShapeEstimateInput &in, ShapeDelayInfo &info,
                dorix::DoriXVector<float> &curSinAmp, const dorix::DoriXVector<float> &prevSinAmp,
                dorix::DoriXVector<float> &pulse2OrigPhase, FreqInterpolator &fi, UniformDraw rng);

  // Peak-based correlation over the bins of the frame's peaks below L1
  // (cur and prev: the current and previous sinusoidal magnitudes).
  ShapeSearch peakCorrelation(const ShapeSettings &s, const ShapePeakFrame &f,
                              const dorix::DoriXVector<float> &cur,
                              const dorix::DoriXVector<float> &prev, int L1, double pos,
                              double transpose, const dorix::DoriXVector<float> &weight,
                              const dorix::DoriXVector<float> &weight2);
  // Cross-correlation of prevSpec and curSpec over bins 1 .. L0 + U
  // (U = min(N/2 - L0 - 1, 100)); prevSpec is resized to L0 + U + 1 bins.
  // Interpolated to half bins when N < 2 W.
  ShapeSearch spectralCorrelation(const ShapeSettings &s, int fftSize, int windowSize, int L0,
                                  double pos, dorix::DoriXVector<dorix::cplx<float>> &prevSpec,
                                  const dorix::cplx<float> *curSpec, int curCount,
                                  FreqInterpolator &fi, const dorix::DoriXVector<float> &kernel,
                                  float kernelScale, const dorix::DoriXVector<float> &weight,
                                  const dorix::DoriXVector<float> &weight2);
  // The best shift(s) in the search buffer: fills info and returns found.
  // jitterMs < 0: no jitter; otherwise delay += (u - 0.5) 2 jitterMs sr / 1000
  // when that is finite.
  bool pickPeaks(const ShapeSettings &s, const ShapeSearch &search, int windowSize, double pos,
                 bool transient, const dorix::DoriXVector<float> &searchWindow,
                 const dorix::DoriXVector<float> &searchWindow2, ShapeDelayInfo &info,
                 double jitterMs, double sampleRate, UniformDraw rng);

  const dorix::DoriXVector<float> &buffer() const { return mBuf; }
  const dorix::DoriXVector<float> &correlation() const { return mR; }

private:
  void correlate(int half, int S);

  dorix::DoriXVector<float> mW, mOmega, mP; // entries in walk order
  dorix::DoriXVector<float> mWs, mPs, mOs;  // sorted, kept
  dorix::DoriXVector<int> mIdx;
  dorix::DoriXVector<float> mX0f, mX1f, mX0b, mX1b, mD;
  dorix::DoriXVector<float> mR;
  dorix::DoriXVector<float> mBuf;
  dorix::DoriXVector<dorix::cplx<float>> mPrevI, mCurI, mXc;
};

// A transient frame without an estimate: with strength above 0.9 every
// bin restarts from its analysis phase.
void markTransientRestart(const dorix::DoriXVectorDC<float> &specInfo,
                          dorix::DoriXVectorDC<dorix::BoolEl> &oriPhaseMask);

} // namespace trn_internal

const char *version_prepare_shapeinvariant();

#endif
