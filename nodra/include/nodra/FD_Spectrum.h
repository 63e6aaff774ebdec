// Front of the spectral analysis: window and gain, variation maps, magnitude
// spectrum with bin frequencies, the multi-spectrum and band flatness/crest.
#ifndef NODRA_FD_SPECTRUM_H
#define NODRA_FD_SPECTRUM_H

#include "dorix/dorix_dense_vector"
#include "nodra/ModelingSpace.h"
#include "nodra/windowTypes.h"

namespace quenordescriptor_float {
namespace utils {

constexpr float P0 = 4.656613e-10f;
constexpr float EPS = 2.220446e-16f;
// Turns a power of ten into a power of two, 10^x = 2^(x * LOG2OF10): x = 2 gives 2^6.643856, which
// is 100.
constexpr float LOG2OF10 = 3.321928f;

// Fills the window; returns 2 / (sum of its values), or 0 for a zero sum.
float FD_Window(windowTypes type, int n, dorix::DoriXVector<float> &window);

struct MultiVariationDescriptorBase {
  static void fill_map(int *entries, int count, int value);
  // Marked entries (0) become 0, 1, 2, ... in order; returns their count.
  static int complete_map(int *entries, int count);
};

// Maps each of N possible variations to its output column. Entries start at -1 (not wanted), a
// request writes 0, and complete() numbers the requests: {-1, 0, -1, 0, 0} becomes {-1, 0, -1, 1,
// 2} and 3 is returned.
template <int N> struct MultiVariationDescriptor : MultiVariationDescriptorBase {
  MultiVariationDescriptor() { fill_map(map, N, -1); }
  // Call once, after the last request: 0 is both the mark and the first column, so a second call
  // would find one marked entry and return 1, and a late request would share column 0.
  int complete() { return complete_map(map, N); }
  int &operator[](int i) { return map[i]; }
  const int &operator[](int i) const { return map[i]; }
  int map[N];
};

class FD_SpectrumEstimation {
public:
  void init(float scale, int fftSize, float sampleRate, const int *ownMap);
  void operator()(const ModelingSpace::FrameReader &transform,
                  const ModelingSpace::FrameWriter &out) const;

  float scale = 0;
  dorix::DoriXVector<float> frequencies;
  const int *map = nullptr;
  bool forceFrequencies = false;
};

class FD_MultiSpectrum {
public:
  explicit FD_MultiSpectrum(bool skipFirst) : firstRow(skipFirst ? 1 : 0) {}
  void operator()(const ModelingSpace::FrameReader &source,
                  const ModelingSpace::FrameWriter &out) const;

  const int *map = nullptr;
  bool needAmplitudes = false;
  dorix::DoriXVector<float> logFrequencies;
  const int *sourceMap = nullptr;
  int n = 0;
  // Has no default value, so the constructor alone decides it: 1 leaves out row 0, 0 keeps it.
  int firstRow;
};

class FD_LimitedMultiSpectrum : public FD_MultiSpectrum {
public:
  explicit FD_LimitedMultiSpectrum(bool skipFirst) : FD_MultiSpectrum(skipFirst) {}
  // Takes the source and its map by mutable reference, so it can add requests to them; run it
  // before the source map is completed, and init, which only reads both, afterwards.
  void request_variations(FD_SpectrumEstimation &source, MultiVariationDescriptor<2> &sourceMap,
                          const MultiVariationDescriptor<5> &ownMap);
  void init(const FD_SpectrumEstimation &source, const int *sourceMap, int rowCount);
};

class FD_SpectrumMeasurement {
public:
  void init(const dorix::DoriXMatrix<float> &bands, float maxFrequency, int binCount,
            const int *ownMap);
  void operator()(const ModelingSpace::FrameReader &source,
                  const ModelingSpace::FrameWriter &out) const;

  dorix::DoriXMatrix<int> bins;
  const int *map = nullptr;
};

// ---- windowed frame, transform and energies

void FD_PreprocessedLoading(const ModelingSpace &space, const float *window, bool removeMean,
                            const ModelingSpace::FrameWriter &out);
int FD_ForwardFFTSize(int frameLength, int padding);
void FD_ForwardFFTInit(fft_list_s *setups, int fftSize);
void FD_ForwardFFT(const ModelingSpace::FrameReader &windowed,
                   const ModelingSpace::FrameWriter &out);
void FD_FFTReduction(const ModelingSpace::FrameReader &transform,
                     const ModelingSpace::FrameWriter &out);
// The result depends on the window's values and is the norm that FD_TotalEnergy expects, so
// compute it again whenever the window changes.
float FD_TotalEnergyInit(const float *window, int count);
void FD_TotalEnergy(float norm, const ModelingSpace::FrameReader &windowed,
                    const ModelingSpace::FrameWriter &out);
void FD_SpectralEnergy(const ModelingSpace::FrameReader &model,
                       const ModelingSpace::FrameWriter &out);
// Both readers have the same type, so swapped arguments still compile; total energy comes first.
void FD_Distance(const ModelingSpace::FrameReader &totalEnergy,
                 const ModelingSpace::FrameReader &harmonicEnergy,
                 const ModelingSpace::FrameWriter &out);

} // namespace utils
} // namespace quenordescriptor_float

#endif
