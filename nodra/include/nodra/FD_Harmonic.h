// The harmonic chain: fundamental frequency, the harmonic mapping of the
// spectral peaks, the harmonic model, its multi-spectrum and inharmonicity.
#ifndef NODRA_FD_HARMONIC_H
#define NODRA_FD_HARMONIC_H

#include <memory>
#include <vector>

#include "dorix/dorix_dense_vector"
#include "libfft/QuenorF0.h"
#include "nodra/FD_Spectrum.h"
#include "nodra/Hd4.h"
#include "nodra/ModelingSpace.h"

namespace quenordescriptor_float {
namespace utils {

// Fundamental frequency by the estimator's harmonic-histogram mode.
class FD_F0 {
public:
  // Throws std::runtime_error ("invalid ... specified for f0 analysis").
  FD_F0(float sampleRate, float maxFreq, float f0Min, float f0Max, float ampThreshold);
  ~FD_F0();
  FD_F0(const FD_F0 &) = delete;
  FD_F0 &operator=(const FD_F0 &) = delete;

  void init(float sampleRate, int fftSize);
  void operator()(const ModelingSpace::FrameReader &fft, const ModelingSpace::FrameWriter &out);
  float min_f0() const;

  int used_floats() const { return usedFloats; }
  int pad_floats() const { return padFloats; }
  // The f0 of the first candidate of the best-scoring row (row 0 on ties).
  static float choose(const QuenorF0::struct_resultats (*results)[5]);

private:
  QuenorF0::F0 estimator;
  QuenorF0::struct_resultats results[3][5];
  QuenorF0::struct_resultats alternatives[3][5];
  std::vector<QuenorF0::struct_fft> bins; // fftSize + 2 floats
  int usedFloats = -1;
  int padFloats = -1;
};

// Spectral peaks of the frame mapped onto the harmonics of the f0 frame.
// Variations "amp", "freq", "phase".
class FD_HarmonicMapping {
public:
  explicit FD_HarmonicMapping(const ModelingSpace &space);
  ~FD_HarmonicMapping();
  FD_HarmonicMapping(const FD_HarmonicMapping &) = delete;
  FD_HarmonicMapping &operator=(const FD_HarmonicMapping &) = delete;

  void init(int fftSize, float gain, float f0Min, const int *ownMap);
  int max_partials() const;
  void operator()(const ModelingSpace::FrameReader &fft, const ModelingSpace::FrameReader &f0,
                  const ModelingSpace::FrameWriter &out);

  // Writes the mapping frame of a sieved harmonic set (map: amp, freq, phase columns).
  static void write_frame(const Hd4::PartialSet &harmonics, const int *map,
                          dorix::DoriXMatrix<float> &out);

private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

class FD_HarmonicModel {
public:
  explicit FD_HarmonicModel(bool hold) : hold(hold) {}
  void request_variations(MultiVariationDescriptor<3> &mapping,
                          MultiVariationDescriptor<3> &own) const;
  void init(const int *mappingMap, const int *ownMap);
  void operator()(const ModelingSpace::FrameReader &mapping,
                  const ModelingSpace::FrameWriter &out) const;

  bool hold;
  int columns[3] = {-1, -1, -1}; // mapping column of each computed own variation
  int columnCount = 0;
  bool directCopy = true;
};

// Variations "lin-amp", "lin-freq", "pow-amp", "log-amp", "log-freq".
class FD_HarmonicMultiSpectrum {
public:
  explicit FD_HarmonicMultiSpectrum(int maxHarmonics) : maxHarmonics(maxHarmonics) {}
  void request_variations(MultiVariationDescriptor<3> &model, MultiVariationDescriptor<5> &own);
  void init(int ownColumns, bool modelHolds, const int *modelMap);
  void operator()(const ModelingSpace::FrameReader &model,
                  const ModelingSpace::FrameWriter &out) const;

  int maxHarmonics;
  const int *modelMap = nullptr;
  const int *map = nullptr;
  bool needsAmplitude = false;
  int ownColumns = 0;
};

class FD_Inharmonicity {
public:
  FD_Inharmonicity() = default;
  void request_variations(MultiVariationDescriptor<5> &multiSpectrum);
  void init(const int *multiSpectrumMap);
  void operator()(const ModelingSpace::FrameReader &multiSpectrum,
                  const ModelingSpace::FrameReader &f0,
                  const ModelingSpace::FrameWriter &out) const;

  const int *map = nullptr;
};

} // namespace utils
} // namespace quenordescriptor_float

#endif
