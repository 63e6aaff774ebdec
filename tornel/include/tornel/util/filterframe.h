// Per-frame numeric routines shared by the frame processing: one real filter
// curve over a frame's amplitudes, frequency moves carried into phases,
// phase decoding and the prewarped voiced/unvoiced cut-off position.
#ifndef TORNEL_UTIL_FILTERFRAME_H
#define TORNEL_UTIL_FILTERFRAME_H

#include "dorix/dorix_containers.h"

class DataFrame;

namespace trn_internal {

// The analysis-frame data a filter also reaches: the spectral envelope (with
// its log flag), the peak list and three supplementary complex spectra
// (element 0 packs the 0 Hz and Nyquist reals).
struct AnaFilterData {
  dorix::DoriXVectorDC<float> *envelope = nullptr;
  bool envelopeIsLog = false;
  dorix::DoriXVectorDC<double> *peakFreqs = nullptr; // fraction of the sample rate
  dorix::DoriXVectorDC<double> *peakAmps = nullptr;
  dorix::cplx<float> *spectra[3] = {nullptr, nullptr, nullptr};
  int spectraCount[3] = {0, 0, 0};
};

// Bins covered by count values at the given step.
int filterBins(int count, int step);

// Multiplies the frame's amplitudes by f[k * step]; a filter covering
// another number of bins than mAmp holds is a TRNError, nothing changed.
template <class T> void filterFrame(DataFrame *frame, const T *f, int count, int step);
// The same, and the analysis data of an analysis frame; a supplementary
// spectrum with more bins than the filter is refused before any change.
template <class T>
void filterFrame(DataFrame *frame, AnaFilterData *ana, const T *f, int count, int step);

} // namespace trn_internal

// Moves tracked towards target by at most limit (a negative limit: the whole
// way) and adds each move times factor to the phases.
template <class In, class Out>
void filterFreqLim(const In &target, Out &tracked, float limit, double factor,
                   dorix::DoriXVectorDC<float> &phases)
{
  if (phases.size() == 0)
    return;
  for (int i = 0; i < target.size(); ++i) {
    float d = target[i] - tracked[i];
    if (limit >= 0) {
      if (d < -limit)
        d = -limit;
      if (d > limit)
        d = limit;
    }
    tracked[i] += d;
    phases[i] = static_cast<float>(phases[i] + d * factor);
  }
}

// Adds (current - previous) times factor to the phases.
template <class In, class Ref>
void filterFreq(const In &current, const Ref &previous, double factor,
                dorix::DoriXVectorDC<float> &phases)
{
  if (phases.size() == 0 || current.size() == 0)
    return;
  for (int i = 0; i < current.size(); ++i)
    phases[i] = static_cast<float>((current[i] - previous[i]) * factor) + phases[i];
}

namespace trn_internal {
template <class V> struct is_resizable : std::false_type {};
template <class T, bool DC> struct is_resizable<dorix::DoriXVectorT<T, DC>> : std::true_type {};
} // namespace trn_internal

// Stored phases are the working phases: a copy. A resizable destination
// takes the source's length, a slice keeps its own.
template <class In, class Out> void decodePhaseNewPC(const In &stored, Out &working)
{
  working.column = stored.column;
  working.text = stored.text;
  int n = working.size();
  if constexpr (trn_internal::is_resizable<Out>::value) {
    n = stored.size();
    working.resize(n);
  }
  for (int i = 0; i < n; ++i)
    working[i] = stored[i];
}

// The position, or with prewarp the larger of floor and position / factor.
float getPrewarpedVufPosition(bool prewarp, float factor, float position, float floor);

#endif
