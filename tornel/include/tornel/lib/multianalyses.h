// Analyses configured from parameter records: the argument vectors of one or
// more engine instances, started and wrapped in a configured handle; and the
// vector of a plain sample-rate converter.
#ifndef TORNEL_LIB_MULTIANALYSES_H
#define TORNEL_LIB_MULTIANALYSES_H

#include <cstdint>
#include <string>
#include <vector>

#include "tornel/lib/TRNConfigInfo.h"
#include "tornel/util/envscaling.h"

namespace trn_2_103_6 {

typedef int lf_WindowType;

struct ICPSParams {
  int channelCount = 1;
  std::vector<int> syncChannels; // its size is the element count
};

struct AnaSyntCommonParams {
  lf_WindowType windowType = 2;
  int windowSize = 1024;
  int fftSizeFactor = 1;
  int sampleRate = 44100;
  int analysisRate = 0; // 0 or sampleRate: no resampling
  int unused = 0;
  bool unusedFlag = false;
  ICPSParams interChannel;
  bool shape = false;
  int transposeMode = 3; // 3: no transposition options
  int vuRemix = 0;       // 1 "-vu_remix", 2 also "-vu_res" "1"
  bool preserveTransients = false;
  bool synthesis = false;
  MeanEnv_Mode_E meanEnvMode = MeanEnv_Mode_E(0);
  int verbosity = 0;
};

struct TransDetectParams {
  double thresh = 0, G = 0, minren = 0, minoff = 0, bandLow = 0, bandHigh = 0, nument = 0, mina = 0,
         hoff = 0, his = 0, evexp = 0, durfac = 0;
  double harmbdValues[5] = {0, 0, 0, 0, 0};
  int intValue = 0;
  int evstre = 0;
  int harmbdCount = 0;
  bool nosync = false;
  bool extendedOutput = false;
};

struct VufParams {
  double vuFreq = 0, nument = 0, rth = 0, frLow = 0, frHigh = 0, fac = 0;
};

struct F0Params {
  double fm = 0, fM = 0, F = 0, sn = 0, M = 0, E = 0, cgn = 0;
  int smooth = 0;
  int shortForm = 0;
  bool withC = false;
};

struct MA_EnvelopeParams {
  double param = 0;
  int envmo = 0;
  int type = 0; // 0 true envelope, 1 inverse, 2 LPC, 3 inverse LPC
  bool envp = false;
  bool scaling = false;
  bool rd = false;
  bool glottalMarkers = false;
};

struct SpectrumParams {
  TransDetectParams *transients = nullptr;
  VufParams *vuf = nullptr;
  double vuFreq = -4.0; // -4.0: none
  MA_EnvelopeParams *envelope = nullptr;
};

// Null on failure, the message stored as the last error.
TRNConfigInfo *initMultiAnalyses(const AnaSyntCommonParams &common, double overlap,
                                 const SpectrumParams *spectrum,
                                 const TransDetectParams *transients, const F0Params *f0,
                                 const VufParams *vuf, const MA_EnvelopeParams *envelope,
                                 double poolSize, bool frontEndHop);
TRNConfigInfo *initResample(int channels, int blockSize, int inRate, int outRate, int resamplerArg);

} // namespace trn_2_103_6

namespace trn_internal {

// The slots one vector uses, -1 for none.
struct AnalysisSlots {
  int f0Max = -1, lpcOrder = -1, scaleA = -1, scaleB = -1, warp = -1, rd = -1;
  int remixA = -1, remixB = -1, errorLevel = -1;
  int tdAmpFac = -1, tdRelax = -1, tdRelaxTo = -1;
  int vufErrorLevel = -1;
};

struct AnalysisVector {
  std::vector<std::string> args;
  int kind = 0;
  AnalysisSlots slots;
};

// What initMultiAnalyses starts, in order: spectrum, transients, f0,
// voiced/unvoiced, envelope; for two or more records (or none) the raw
// front end last. Throws the builder's errors.
struct MultiAnalysesPlan {
  std::vector<AnalysisVector> vectors;
  bool combined = false;
  bool resample = false;
  int analysisWindow = 0;
  int analysisRate = 0;
  int resamplerBlock = 0;
  int slotCount = 0;
  bool spectrumTransmo = false;
  std::vector<std::string> frontEnd; // combined: the raw front end
};
MultiAnalysesPlan planMultiAnalyses(const trn_2_103_6::AnaSyntCommonParams &common, double overlap,
                                    const trn_2_103_6::SpectrumParams *spectrum,
                                    const trn_2_103_6::TransDetectParams *transients,
                                    const trn_2_103_6::F0Params *f0,
                                    const trn_2_103_6::VufParams *vuf,
                                    const trn_2_103_6::MA_EnvelopeParams *envelope, double poolSize,
                                    bool frontEndHop);
// The raw front end of combined analyses with a raw-request mask.
std::vector<std::string> frontEndArgs(const trn_2_103_6::AnaSyntCommonParams &c, double overlap,
                                      const MultiAnalysesPlan &plan, bool hop, int mask);
std::vector<std::string> resampleArgs(int channels, int blockSize, int inRate, int outRate,
                                      int resamplerArg);

} // namespace trn_internal

#endif
