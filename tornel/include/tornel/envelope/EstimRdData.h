// Estimation of the LF shape parameter Rd of voiced frames: the parameter
// string, the Rd grid and the table of model spectra; per frame the grid
// search over the phase error of harmonics divided by the model; over a
// voiced segment the Viterbi decoding of the buffered log-probabilities.
#ifndef TORNEL_ENVELOPE_ESTIMRDDATA_H
#define TORNEL_ENVELOPE_ESTIMRDDATA_H

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "dorix/dorix_containers.h"
#include "dorix/dorix_error.h"
#include "tornel/envelope/EstimHarmonicsData.h"
#include "tornel/envelope/LFGlottModel.h"
#include "tornel/kernel/TRNQueue.h"
#include "tornel/util/TRNError.h"

namespace trn_internal {

class EstimRdData : public LFGlottModel {
public:
  enum OptimMethod { OPTIM_GRID = 1, OPTIM_BRENT = 2 };
  enum ResidualMethod { RESID_PHASE_DIST = 1, RESID_D2I = 2 };

  struct RDGrid {
    RDGrid(double min, double step, double max, double transStd, bool oqGrid);
    ~RDGrid();
    // Size, Rd values and positions; the model gives the open quotient of an
    // Rd for the open-quotient grid.
    void finalizeInit(LFGlottModel *model);

    double mMin, mMax, mStep;
    int mSize = 0;
    double mTransStd;
    bool mOqGrid;
    dorix::DoriXVector<float> mPos;
    dorix::DoriXVector<float> mRd;
  };

  struct LogProbsElemType {
    float mH1Ratio = 0.0f;
    bool mFewHarm = false;
    bool mMarked = false;
    dorix::DoriXVector<float> mLogProb;
  };

  // Largest grid (the decoder's state index) and table.
  static constexpr int kMaxGridSize = 32767;
  static constexpr long kMaxTableValues = 1L << 24;

  explicit EstimRdData(int numTableHarm);
  ~EstimRdData();

  // Reads the parameter string, then builds the grid, the DC weights and the
  // table and normalises the weights. ParameterError on bad settings.
  void initParams(const std::string &params);
  void setOptimizationMethod(OptimMethod m);
  void setResidualMethod(ResidualMethod m, int n);
  void createTable();
  void print() const;
  // Capacity for frames of FFT size n in the per-bin vectors and the
  // harmonic estimator; no length changes.
  void setSize(int n);

  // Rd of a voiced frame from its spectrum (f0 > 0); time and step in
  // seconds.
  template <class S, class M>
  float getRdFromSpectrum(const S &amp, const S &pha, const M &marks, double time, double step,
                          float sr, float f0, float vufLimit);
  // Rd from mHarm with u usable harmonics; the smallest error in mMinErr.
  float getRdFromHarmonics(double time, double step, int u);
  // Phase error of the residual of the harmonics over the model of rd (grid
  // index i), 0 .. pi^2; -1 without DC weights.
  float MSPD_err(float rd, int i);
  // Closure delay in periods of an Rd, from the table.
  float getF0GCIDelay(float rd) const;
  // The most probable Rd path through the buffered frames, (Rd, confidence)
  // per frame; empties the buffers.
  std::vector<std::pair<float, float>> &decodeRdSequence();

  EstimHarmonicsData mHarmEstim;
  RDGrid mGrid;
  double mLastRd = -1.0;
  double mLastRdTime = 0.0;
  double mReplaceTimeDiff = 0.01;
  float mModelMaxFreq = 8000.0f;
  int mModelMaxPart = -1;
  float mMinErr = 0.0f;
  float mErrD2I0 = 0.0f;
  float mWD2I0 = 1.0f;
  float mErrD2I1 = 0.0f;
  float mWD2I1 = 1.0f;
  float mErrD2I2 = 0.0f;
  float mWD2I2 = 1.0f;
  int mNumOptimParts = 0;
  int mOptimMinPart = 3;
  int mOptimMaxPart = 7;
  OptimMethod mOptimMethod = OPTIM_GRID;
  bool mlPreremoveLipsRadiation = false;
  float mMinRequired_H1H2_att_fac = 0.0f;
  bool mAddNoise = false;
  float mHarmDynRatio = 0.0f;
  dorix::DoriXVector<dorix::cplx<float>> mModelSpec;
  dorix::DoriXVector<dorix::cplx<float>> mHarm;
  dorix::DoriXVector<dorix::cplx<float>> mResidualAllPass;
  dorix::DoriXVector<dorix::cplx<float>> mResidual;
  dorix::DoriXVector<float> mDCWeights;
  dorix::DoriXVector<float> mPhase;
  dorix::DoriXVector<float> mMinPhase;
  dorix::DoriXVector<float> mResidualPhase;
  dorix::DoriXVector<float> mLogAmp;
  dorix::DoriXVector<dorix::cplx<float>> mResidualMinPhase;
  dorix::DoriXVector<dorix::cplx<float>> mWorkC1;
  dorix::DoriXVector<dorix::cplx<float>> mWorkC2;
  dorix::DoriXVector<float> mWorkF;
  int mNumTableHarm;
  dorix::DoriXMatrix<dorix::cplx<float>> mModelTable;
  dorix::DoriXVector<float> mGCIDelayTable;
  ResidualMethod mResMethod = RESID_D2I;
  bool mViterbi = false;
  bool mExtremeH1 = false;
  float mExtremeH1Thresh = 0.0f;
  float mLogH1Penalty = -0.6931472f;
  trn_2_103_6::TRNQueue<LogProbsElemType> mLogProbs;
  float mRdErrStd = 0.3f;
  std::vector<std::pair<float, float>> mRdSequence;
  trn_2_103_6::TRNQueue<dorix::DoriXVector<int>> mBackPointers;
  trn_2_103_6::TRNQueue<double> mFrameSteps;
  dorix::DoriXVector<float> mDeltaPrev;
  dorix::DoriXVector<float> mDelta;
  bool mVoicedFromVUF = false;
  bool mOptimMaxPartFromVUF = false;

private:
  // One parameter token; false when it matches no key.
  bool parseToken(const std::string &token, bool &residualGiven, int &residualMethod, int &dcCount);
  void checkGrid() const;
  void buildDCWeights(int count);
  // The model spectrum of one Rd at the frequency vectors held, into out.
  void modelSpectrumOf(float rd, dorix::DoriXVector<dorix::cplx<float>> &out);
  float d2iError(int n);
  float phaseDistanceError(int n);
};

template <class S, class M>
float EstimRdData::getRdFromSpectrum(const S &amp, const S &pha, const M &marks, double time,
                                     double step, float sr, float f0, float vufLimit)
{
  int nh = mModelMaxPart;
  if (mModelMaxFreq > 0) {
    const double q = f0 > 0 ? std::round(std::min(double(mModelMaxFreq), 0.5 * sr) / f0) : 0.0;
    const int n = q >= 0 && q < 1e7 ? static_cast<int>(q) : (q >= 1e7 ? 10000000 : 0);
    nh = mModelMaxPart <= 0 ? n : std::min(mModelMaxPart, n);
  }
  if (nh <= mOptimMaxPart || !(f0 > 0)) {
    throw trn_2_103_6::ParameterError(
        "Error in EstimRdData::getRdFromSpectrum::",
        "number of harmonic partials to be extracted from the signal (" + std::to_string(nh) +
            ") is required to be larger than number of partials to be used for rd analysis (" +
            std::to_string(mOptimMaxPart) + ") ",
        -1);
  }
  mHarmEstim.mMaxHarmonics = nh;
  int u = 0;
  mHarmEstim.getHarmonics(amp, pha, marks, sr, f0, u, mHarm);
  if (mOptimMaxPartFromVUF)
    u = std::max(mOptimMinPart, static_cast<int>(std::min(vufLimit / f0, 1e7f)));
  const int L = mHarm.size();
  if (L < 2)
    dorix::DoriXError("min/max_elem called for empty expression \n");
  float lo = 0, hi = 0;
  for (int k = 1; k < L; ++k) {
    const float m = std::hypot(mHarm[k].re, mHarm[k].im);
    if (k == 1 || m < lo)
      lo = m;
    if (k == 1 || m > hi)
      hi = m;
  }
  mHarmDynRatio = hi > 0 ? lo / hi : 0.0f;
  return getRdFromHarmonics(time, step, u);
}

} // namespace trn_internal

#endif
