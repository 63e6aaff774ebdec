// Perceptual model: middle-ear weighting, mel or user-band filter banks,
// specific loudness, the perceptual multi-spectrum and the loudness
// descriptors.
#ifndef NODRA_PERCEPTUAL_H
#define NODRA_PERCEPTUAL_H

#include <memory>

#include "dorix/dorix_dense_vector"
#include "nodra/FD_Spectrum.h"
#include "nodra/Mel.h"
#include "nodra/ModelingSpace.h"

namespace quenorcommon_float {

class SparseFilterBankBase {
public:
  explicit SparseFilterBankBase(int bandCount) : bands(2, bandCount, 0) {}
  virtual ~SparseFilterBankBase() = default;

  // Bands are placed relative to each other, so changing one shifts the later ones. With the first
  // offset counted from bin 0, {3, 4} covers bins 3 to 6 and a following {-2, 5} covers bins 5 to
  // 9; a negative offset makes bands overlap.
  dorix::DoriXMatrix<int> bands; // row 0: offset from the previous band's end, row 1: bin count
  dorix::DoriXVector<float> weights;
};

} // namespace quenorcommon_float

namespace quenordescriptor_float {
namespace utils {

using Reader = ModelingSpace::FrameReader;
using Writer = ModelingSpace::FrameWriter;

// Entry i here belongs to entry i of middleEarAmplitudesDB, so both tables must keep the same
// length and order.
extern const float middleEarFrequencies[23];
extern const float middleEarAmplitudesDB[23];

class FD_MiddleEarFiltering {
public:
  void init(int binCount, float maxFrequency, float scale);
  void operator()(const Reader &reduced, const Writer &out) const;

  dorix::DoriXVector<float> gains;
};

class FD_PerceptualMapping {
public:
  class SparseFilterBank : public quenorcommon_float::SparseFilterBankBase {
  public:
    SparseFilterBank(const dorix::DoriXMatrix<float> &bands, int binCount, float maxFrequency);
  };

  void init(int bandCount, int binCount, float maxFrequency, const int *ownMap);
  void init(const dorix::DoriXMatrix<float> &bands, int binCount, float maxFrequency,
            const int *ownMap);
  void operator()(const Reader &spectrum, const Writer &out) const;

  dorix::DoriXVector<float> centerFrequencies;
  bool forceCenters = false;
  const int *map = nullptr;
  std::unique_ptr<quenorcommon_float::MelMap> mel;
  std::unique_ptr<SparseFilterBank> sparse;
};

class FD_PerceptualMultiSpectrum : public FD_MultiSpectrum {
public:
  // Passes false, so firstRow is 0 and the lowest band is kept.
  FD_PerceptualMultiSpectrum() : FD_MultiSpectrum(false) {}
  void request_variations(FD_PerceptualMapping &mapping, MultiVariationDescriptor<3> &modelMap,
                          const MultiVariationDescriptor<5> &ownMap);
  void init(const FD_PerceptualMapping &mapping, const int *modelMap, int rowCount);
};

// Each holds the column of "specific-loudness" in the model frame.
struct FD_Loudness {
  void operator()(const Reader &model, const Writer &out) const;
  // A column number from the completed model map, not a variation number: {0, -1, 0} completes to
  // {0, -1, 1}, so the third variation sits in column 1. The default 0 fits only when this
  // variation is the first one requested.
  int column = 0;
};
struct FD_RelativeSpecificLoudness {
  // Loudness comes first and the model second; both have type Reader, so a swap still compiles.
  // FD_Sharpness and FD_TimbralSpread use the same order.
  void operator()(const Reader &loudness, const Reader &model, const Writer &out) const;
  int column = 0;
};
struct FD_Sharpness {
  void operator()(const Reader &loudness, const Reader &model, const Writer &out) const;
  int column = 0;
};
struct FD_TimbralSpread {
  void operator()(const Reader &loudness, const Reader &model, const Writer &out) const;
  int column = 0;
};

} // namespace utils
} // namespace quenordescriptor_float

#endif
