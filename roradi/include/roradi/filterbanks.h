// Analysis windows by type, the Bark and mel frequency scales, and the Bark
// and mel filter-bank matrices (one row per band, one column per FFT bin
// from 0 Hz to half the sample rate).
#ifndef RORADI_FILTERBANKS_H
#define RORADI_FILTERBANKS_H

#include <cmath>

#include "dorix/dorix_dense_vector"
#include "dorix/sig_proc/spectral_utils.h"
#include "roradi/Preferences.h"

// Hann window of n points without its zero end points.
dorix::DoriXVector<double> h(int n);

using WindowFunction = dorix::DoriXVector<double> (*)(int);
// The window builder of a type; another type throws "unrecognised window type".
WindowFunction windowFunctionForType(WindowType type);

// The Bark scale in its arcsinh form.
struct BarkHZConverter {
  struct HZ2Bark {
    float operator()(float f) const { return 6.0f * std::asinh(f / 600.0f); }
  };
  struct Bark2HZ {
    float operator()(float z) const { return 600.0f * std::sinh(z / 6.0f); }
  };
  static constexpr HZ2Bark hz2bark{};
  static constexpr Bark2HZ bark2hz{};
};

// The mel scale: linear below the break frequency, logarithmic above it, or
// the HTK formula.
struct MelHZConverter {
  static constexpr float f0 = dorix::sig_proc::spectral_utils::MelConstants::f0;
  static constexpr float fsp = dorix::sig_proc::spectral_utils::MelConstants::fsp;
  static constexpr float brkfrq = dorix::sig_proc::spectral_utils::MelConstants::brkfrq;
  static constexpr float brkpt = dorix::sig_proc::spectral_utils::MelConstants::brkpt;
  static constexpr float logstep = dorix::sig_proc::spectral_utils::MelConstants::logstep;
  // ln(logstep) in single precision.
  static constexpr float lnLogstep = dorix::sig_proc::spectral_utils::MelConstants::lnLogstep;

  static float hz2mel(float f, bool htk);
  // Frequencies in Hz of mel values, same length and orientation.
  template <class V>
  static dorix::DoriXVector<float> mel2hz(const V &mel, bool htk, dorix::FalseType)
  {
    return dorix::sig_proc::spectral_utils::mel2hz(mel, htk);
  }
};

// Bark bands with log-linear flanks, centred evenly in Bark from minFreq to
// maxFreq: bands x (N/2 + 1).
dorix::DoriXMatrix<float> fft2bark(int N, float sampleRate, int bands, float width, float minFreq,
                                   float maxFreq);
// Triangular mel bands: bands x (N/2 + 1); unitPeak keeps the peaks at 1,
// otherwise every band has the same area.
dorix::DoriXMatrix<float> fft2mel(int N, float sampleRate, int bands, float width, float minFreq,
                                  float maxFreq, bool htk, bool unitPeak);

#endif
