// Chroma filter bank: the fixed bin-to-chroma matrix, the per-frame spectrum
// conditioning (normalisation, scale, flatness gating, floor, peaks), peak
// picking, and the routine of the descriptor "Chroma".
#ifndef NODRA_CHROMA_H
#define NODRA_CHROMA_H

#include <cmath>
#include <memory>

#include "dorix/dorix_dense_vector"
#include "nodra/ModelingSpace.h"

namespace quenor {
namespace shf {
namespace common {

// 0.5 + 0.5 tanh(pi (1 - 2 d)), d the single-precision difference.
inline float FLfenetre(float d)
{
  return static_cast<float>(0.5 + 0.5 * std::tanh(3.141592653589793 * (1.0 - 2.0 * d)));
}
// Element-wise over a difference expression; dst takes its orientation.
template <class E> inline void FLfenetre(const E &difference, dorix::VectorRange<float> dst)
{
  const auto &h = dorix::make_handle(difference);
  const int n = std::min(h.rows() * h.cols(), dst.length);
  for (int i = 0; i < n; ++i)
    dst.data[i] = FLfenetre(static_cast<float>(h.elem(i)));
}

} // namespace common
} // namespace shf
} // namespace quenor

namespace quenorcommon_float {

// (N/2 + 1) x round(12/res) weights of every bin between fmin and fmax on
// its two nearest chroma bins; rows sum to 1 or 0.
void Fcreatefilter_chromaband(int N, float sr, float fmin, float fmax, float res, float tuning,
                              dorix::DoriXMatrix<float> &out);

// Peaks of x, 1-based, in peaks (emptied first).
void Fcomparepics2(const dorix::VectorRange<const float> &x, int halfWidth, int meanHalfWidth,
                   float threshold, dorix::dorix_indices::FortranIndex &peaks);

class ChromaNote;

class ComplexChromanoteFilter {
public:
  ComplexChromanoteFilter(int fftSize, float sampleRate, bool normalizeSpectrum, int scale,
                          const dorix::VectorRange<const float> *bandLimits, float sfmThreshold,
                          float floorRatio, int peakDistance,
                          const dorix::DoriXMatrix<float> &filterBank, bool normalizeOutput);
  virtual ~ComplexChromanoteFilter() = default;
  int nb_chroma() const { return filterBank->cols; }
  void operator()(const dorix::VectorRange<const float> &spectrum, dorix::VectorRange<float> chroma)
  {
    compute(spectrum, chroma);
  }
  void compute(const dorix::VectorRange<const float> &spectrum, dorix::VectorRange<float> chroma);

  const dorix::DoriXMatrix<float> *filterBank;
  dorix::DoriXVector<int> bandBins;
  float sfmThreshold;
  float floorRatio;
  int peakDistance;
  int scale;
  bool normalizeSpectrum;
  bool normalizeOutput;
  dorix::DoriXVector<float> spectrum;
  dorix::DoriXVector<float> peakSpectrum;
  dorix::dorix_indices::FortranIndex peaks;
};

class ChromaNote {
public:
  enum Scale { Amplitude = 0, Power = 1, Decibel = 2 };

  void init(int fftSize, float sampleRate, float fmin, float fmax, float nbChroma,
            bool normalizeSpectrum, Scale scale, const dorix::VectorRange<const float> *bandLimits,
            float sfmThreshold, float floorRatio, int peakDistance, bool normalizeOutput,
            float tuning);
  void compute(const dorix::VectorRange<const float> &powerSpectrum,
               dorix::VectorRange<float> &chroma);

  std::unique_ptr<ComplexChromanoteFilter> filter;
  dorix::DoriXMatrix<float> filterBank;
};

} // namespace quenorcommon_float

namespace quenordescriptor_float {
namespace utils {

class FD_Chroma {
public:
  void init(const ModelingSpace::ChromaInit &settings, int chromaCount, int fftSize,
            float sampleRate, float windowGain);
  void operator()(const ModelingSpace::FrameReader &source, const ModelingSpace::FrameWriter &out);

  float gain = 0;
  std::unique_ptr<quenorcommon_float::ChromaNote> note;
  dorix::DoriXVector<float> power;
};

} // namespace utils
} // namespace quenordescriptor_float

#endif
