// Mel filter bank and mel-frequency cepstral coefficients, and the routine
// of the descriptor "MFCC".
#ifndef NODRA_MEL_H
#define NODRA_MEL_H

#include <memory>

#include "dorix/dorix_dense_vector"
#include "nodra/FD_Spectrum.h"
#include "nodra/ModelingSpace.h"

namespace quenorcommon_float {

// Triangular filters evenly spaced on m(f) = ln(1 + f / 700), peak weight 2;
// each of the bins 1 .. fftSize/2 - 1 holds two (band, weight) pairs.
class MelMap {
public:
  MelMap(int bandCount, int fftSize, float sampleRate);
  void operator()(const dorix::VectorRange<float> &spectrum,
                  dorix::VectorRange<float> &bands) const;
  void centerFrequencies(dorix::VectorRange<float> &out) const;

  struct Slot {
    int first = 0;
    float firstWeight = 0;
    int second = 0;
    float secondWeight = 0;
  };
  int bandCount;
  float binWidth;
  std::vector<Slot> slots;
};

// Logarithm and orthonormal DCT-II of band values.
class MfccFromMel {
public:
  MfccFromMel(int bandCount, int coefficientCount, bool includeFirst, bool normaliseByMax);
  // The bands are overwritten by their logarithms.
  void operator()(dorix::VectorRange<float> &bands, dorix::VectorSlice<float> out) const;

  bool normaliseByMax;
  dorix::DoriXMatrix<float> D;
};

} // namespace quenorcommon_float

namespace quenordescriptor_float {
namespace utils {

class FD_MFCC {
public:
  FD_MFCC(bool removeEnergy, bool normaliseByMax)
      : includeFirst(!removeEnergy),
        normaliseByMax(normaliseByMax)
  {}
  void init(const AbstractDescriptor &mfcc, const AbstractDescriptor &model);
  void operator()(const ModelingSpace::FrameReader &model, const ModelingSpace::FrameWriter &out);

  bool includeFirst;
  bool normaliseByMax;
  std::unique_ptr<quenorcommon_float::MfccFromMel> mfcc;
  dorix::DoriXVector<float> work;
};

} // namespace utils
} // namespace quenordescriptor_float

#endif
