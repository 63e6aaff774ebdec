// The critical-band layout of a spectrum: one range of FFT bins (first and
// last inclusive) per band, and one energy per band.
#ifndef TORNEL_ENVELOPE_BARKBANDS_H
#define TORNEL_ENVELOPE_BARKBANDS_H

#include "dorix/dorix_containers.h"
#include "dorix/sig_proc/spectral_utils.h"

template <class T> class BarkBands;

template <> class BarkBands<float> {
public:
  // Both vectors empty; the ranges are filled by the analysis set-up.
  BarkBands() = default;

  // Appends the critical bands that end below binLimit, for bins of
  // binWidth Hz; the first band, up to 100 Hz, always.
  void init(int binLimit, float binWidth);

  // Each band's energy: the sum of the squares of v over its bins.
  template <class V> dorix::DoriXVector<float> &getCritBandEner(const V &v)
  {
    return dorix::sig_proc::spectral_utils::getCritBandEner(mBands, mEnergies, v);
  }

  dorix::DoriXVector<dorix::Range<int>> mBands;
  dorix::DoriXVector<float> mEnergies;
};

#endif
