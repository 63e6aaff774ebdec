// The descriptor library's tables and the facade's implementation object:
// the public descriptor table, the catalogue of internal descriptors, the
// parameter checks, the selection table and the state a build swaps in.
// Included by the library and its tests only.
#ifndef NODRA_INTERNAL_H
#define NODRA_INTERNAL_H

#include <memory>
#include <string>
#include <vector>

#include "dorix/dorix_dense_vector"
#include "nodra/AbstractDescriptor.h"
#include "nodra/ModelingSpace.h"
#include "nodra/nodra.h"
#include "nodra/windowTypes.h"

struct fft_list_s;

namespace nodra {
namespace internal {

constexpr int kPublicCount = 48;

// One public descriptor: name, variation names, dimensions (-1: from the
// parameters) and variation count.
struct DescName {
  const char *name;
  const char *const *variations;
  int dims;
  int count;
};
extern const DescName s_desc_names[kPublicCount];

// The 57 descriptors of the catalogue, in catalogue order.
enum Id : int {
  // signal, transform and model chain
  PreprocessedAudioSignal,
  ForwardFourierTransform,
  ReducedFourierTransform,
  MagnitudeSpectrum,
  LimitedMultiSpectrum,
  MiddleEarSpectrum,
  BandReducedModel,
  PerceptualModel,
  PerceptualMultiSpectrum,
  FundamentalFrequency,
  HarmonicMapping,
  HarmonicModel,
  HarmonicMultiSpectrum,
  // spectral-shape families: spectral, perceptual, harmonic forms
  SpectralCentroid,
  PerceptualSpectralCentroid,
  HarmonicSpectralCentroid,
  SpectralSpread,
  PerceptualSpectralSpread,
  HarmonicSpectralSpread,
  SpectralSkewness,
  PerceptualSpectralSkewness,
  HarmonicSpectralSkewness,
  SpectralKurtosis,
  PerceptualSpectralKurtosis,
  HarmonicSpectralKurtosis,
  SpectralSlope,
  PerceptualSpectralSlope,
  HarmonicSpectralSlope,
  SpectralDecrease,
  PerceptualSpectralDecrease,
  HarmonicSpectralDecrease,
  SpectralVariation,
  PerceptualSpectralVariation,
  HarmonicSpectralVariation,
  SpectralRolloff,
  PerceptualSpectralRolloff,
  HarmonicSpectralRolloff,
  PerceptualSpectralDeviation,
  HarmonicSpectralDeviation,
  PerceptualOddToEvenRatio,
  HarmonicOddToEvenRatio,
  PerceptualTristimulus,
  HarmonicTristimulus,
  // other descriptors
  SpectralFlatness,
  SpectralCrest,
  TotalEnergy,
  SignalZeroCrossingRate,
  Chroma,
  Loudness,
  RelativeSpecificLoudness,
  Sharpness,
  Spread,
  MFCC,
  HarmonicEnergy,
  NoiseEnergy,
  Noisiness,
  Inharmonicity,
  kCatalogueCount
};

// Dimension markers of a catalogue row besides fixed counts.
constexpr int kDefinedByInit = -1;
constexpr int kGivenAtConstruction = -2;

// One catalogue row: the descriptor's name, its public number (-1 internal),
// its dimensions at construction, the size of its own variation map (0 for
// none), cycle and life frames, and its sources in reading order.
struct CatalogueRow {
  Id id;
  const char *name;
  int publicIndex;
  int dims;
  int mapSize;
  int cycle;
  int life;
  int sourceCount;
  Id sources[3];
};
extern const CatalogueRow s_catalogue[kCatalogueCount];

// Whether the catalogue's routines for a descriptor are built.
bool available(Id id);

// The parameter checks of a build, in the order a build runs them.
enum CheckId : int {
  CheckResampling,
  CheckWindow,
  CheckChromaResolution,
  CheckChromaTuning,
  CheckChromaRange,
  CheckSpectralRolloff,
  CheckPerceptualDeviation,
  CheckPerceptualRolloff,
  CheckNumMFCC,
  CheckHarmonicDeviation,
  CheckHarmonicRolloff,
  CheckNumHarmonics,
  CheckNumMelBands,
  CheckMelBands,
  CheckNumReducedBands,
  CheckReducedBands,
  CheckF0MaxFreq,
  CheckF0Min,
  CheckF0Max,
  CheckF0AmpThreshold,
  CheckFFTPadding,
  kCheckCount
};
struct CheckRow {
  CheckId id;
  const char *message;
};
extern const CheckRow s_checks[kCheckCount];

// Needs that the selection and the chains set.
enum Need : unsigned {
  NeedTotalEnergy = 1u << 0,
  NeedFFT = 1u << 1,
  NeedF0 = 1u << 2,
  NeedBandReducedModel = 1u << 3,
  NeedLimitedSpectrum = 1u << 4,
  NeedSpectralMoments = 1u << 5,
  NeedPerceptualSpectrum = 1u << 6,
  NeedPerceptualMoments = 1u << 7,
  NeedLoudness = 1u << 8,
  NeedPerceptualModel = 1u << 9,
  NeedHarmonicEnergy = 1u << 10,
  NeedHarmonicSpectrum = 1u << 11,
  NeedHarmonicMoments = 1u << 12,
};

// One selected public descriptor's handling: its checks, the descriptor it
// creates (or reports through, built by a chain), the needs it sets, and
// whether its entry goes to the back of the output order.
struct SelectionRow {
  int publicIndex;
  int checkCount;
  CheckId checks[3];
  Id descriptor;
  bool creates;
  unsigned needs;
  bool back;
};
extern const SelectionRow s_selection[];
extern const int s_selectionCount;

// Maximum sizes taken from parameters.
constexpr int kMaxChromaBins = 1200;
constexpr int kMaxBands = 4096;
constexpr unsigned kMaxResamplingFactor = 65536;

// The modelling space of one build, with the resampler's output still to
// hand to it at the end of input.
class UnlockedMS : public quenordescriptor_float::ModelingSpace {
public:
  UnlockedMS(double sampleRate, double analysisRate, double windowDuration, double hopDuration,
             int hopSamples);
  const float *pendingSamples = nullptr;
  int pendingCount = 0;
  static constexpr int kTwo = 2; // leading dimension of the default band view
};

// One row of the output table.
struct VarInfo {
  quenordescriptor_float::LLDMetaInfo *meta;
  int descriptor;
  int variation;
  int column;
};

// The descriptor objects of a build (owned, in creation order) and its FFT
// set-up list.
struct SpaceData {
  SpaceData() = default;
  SpaceData(const SpaceData &) = delete;
  SpaceData &operator=(const SpaceData &) = delete;
  ~SpaceData();
  void swap(SpaceData &o);

  std::vector<quenordescriptor_float::AbstractDescriptor *> descriptors;
  fft_list_s *fftList = nullptr;
};

// What a descriptor's construction reads.
struct BuildContext {
  UnlockedMS *space;
  const nodra::Impl *params;
  quenordescriptor_float::windowTypes window;
  dorix::DoriXMatrix<float> melBands; // 2 x k, empty for mel bands from NumBands
  int melBandCount;
  dorix::DoriXMatrix<float> reducedBands; // 2 x k
};

// A created descriptor and its own variation map (null when it has none).
struct Made {
  quenordescriptor_float::AbstractDescriptor *descriptor;
  int *map;
};
Made make(Id id, BuildContext &build);
const std::type_info &keyOf(Id id);
// The final class of a descriptor as the catalogue spells it (null when the
// descriptor is not available).
const char *classNameOf(Id id);

} // namespace internal

class nodra::Impl {
public:
  Impl(double sampleRate, double windowDuration, double hopDuration);
  ~Impl();

  bool init_space();
  void clear();
  float analysisRate() const;
  void computeMelLimits();
  void computeChromaLimits();
  void report();

  std::unique_ptr<internal::UnlockedMS> space;
  std::vector<internal::VarInfo> output;
  internal::SpaceData data;
  std::string window = "blackman";
  std::vector<float> block;
  std::vector<float> chromaLimits, melLimits, reducedLimits;
  double sampleRate, windowDuration, hopDuration;
  double ChromaResolution = 1.0, ChromaTuning = 440.0, ChromaRangeLow = 77.0,
         ChromaRangeHigh = 1500;
  double framePeriod = 0, timeOffset = 0;
  float F0MaxFreq = 3000, F0Min = 200, F0Max = 1000, F0AmpThreshold = 1.0f,
        SpectralRolloffThreshold = 0.95f, PerceptualSpectralRolloffThreshold = 0.95f,
        HarmonicSpectralRolloffThreshold = 0.95f;
  int ResampleTo = 0, FFTPadding = 1, NumBands = 24, NumReducedBands = 4, NumAutoCorrCoeffs = 12,
      NumMFCCs = 13, PerceptualSpectralDeviationStopBand = 10, NumHarmonics = 20,
      HarmonicSpectralDeviationStopBand = 10;
  unsigned masks[internal::kPublicCount] = {};
  int blockSize = 0;
  int lastFrame = 0;
  bool MfccFftBandNormMax = false, MfccRemoveEnergy = false;

  // The callbacks of the compute call in progress.
  struct Round {
    data_callback data = nullptr;
    frame_callback begin = nullptr, end = nullptr;
    void *user = nullptr;
    int count = 0;
  } round;
};

} // namespace nodra

#endif
