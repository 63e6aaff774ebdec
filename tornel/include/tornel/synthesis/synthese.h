// The synthesis module: one per channel, it turns the channel's analysis
// frames back into sound by overlap-adding one windowed grain per frame,
// with the input-to-output time map of the stretch and transposition
// factors, phase synchronisation within and across channels and, with
// "-syntr", its own envelope and peak processing.
#ifndef TORNEL_SYNTHESIS_SYNTHESE_H
#define TORNEL_SYNTHESIS_SYNTHESE_H

#include <cstdint>
#include <vector>

#include "dorix/dorix_containers.h"
#include "tornel/data/SWindow.h"
#include "tornel/kernel/TRNQueue.h"
#include "tornel/kernel/module.h"
#include "tornel/modules/SegInfo.h"
#include "tornel/synthesis/SynthFrame.h"
#include "tornel/synthesis/shape_state.h"
#include "tornel/util/ParameterHandler.h"

class DataFrameAna;
class PeakProcessor;
namespace trn_internal {
class EnvelopeProcessor;
}

namespace trn_internal {

// The rand48 generator: state (48 bits) times 25214903917 plus 11; a draw is
// the 31 high bits, a uniform value that times 2^-31.
struct Rand48 {
  static constexpr std::uint64_t kSeed = 0x1330E;
  std::uint64_t state = kSeed;
  void seed() { state = kSeed; }
  long next()
  {
    state = (state * 25214903917ULL + 11ULL) & ((std::uint64_t(1) << 48) - 1);
    return static_cast<long>(state >> 17);
  }
  double uniform() { return static_cast<double>(next()) * (1.0 / 2147483648.0); }
};

// Time-weighted means over a frame's parameter vectors (times in seconds).
double meanValue(const dorix::DoriXVectorDC<double> &values,
                 const dorix::DoriXVectorDC<double> &times);
double meanInverseTransposition(const dorix::DoriXVectorDC<double> &values,
                                const dorix::DoriXVectorDC<double> &times, double rate);
double meanTransposition(const dorix::DoriXVectorDC<double> &values,
                         const dorix::DoriXVectorDC<double> &times, double rate);

} // namespace trn_internal

class Module_Synthese : public Module {
public:
  Module_Synthese(Globals *g, int channel);
  ~Module_Synthese() override;

  int run(bool process) override;
  void print() override;
  DataFrame *connect(DataFrame *in) override;
  void reset() override;
  // Sizes the envelope processor for FFT size N at the module's rate (a
  // fresh processor when it was sized for another input).
  void sizeEnvelopeProcessor(int N);

  // Frame insertion and phase synchronisation (synthese-util, synthese-icps).
  int insert(bool zeroFrame, bool process);
  void newsyncMCPhaseDecode();
  void decodeIntraPSAfterInterPS(SynthFrame &f);
  void interpolPhaseVectors(dorix::VectorRange<float> &a, const dorix::VectorRange<float> &b,
                            double w);
  void print_queue();
  // Peak processing of an analysis frame before its decoding ("-syntr").
  void sfpProcessPeaks(DataFrameAna *ana);
  // The spectrum with its bins moved by the map (offsets) and the linear
  // phase of a delay removed; cached per spectrum and position.
  dorix::DoriXVectorDC<dorix::cplx<float>> &
  mappedSinCplx(const dorix::DoriXVectorDC<int> &mBinMap,
                const dorix::DoriXVectorDC<dorix::cplx<float>> &spec, int delay, int lastBin,
                double pos, int mode);
  // The last sinusoidal bin of a frame.
  int getLastSinBin(const DataFrame &f) const;
  // The frame's sinusoidal spectrum up to its last sinusoidal bin, mapped
  // and without the linear phase of its window, into mSinCplx (and its
  // magnitudes into mSinAmp); empty below bin 1.
  void prepareSinSpectrum(DataFrame &in, int W);

  // Shape invariance and voiced/unvoiced compensation (synthese_shape.cpp).
  bool getShapeInvDelay(int windowEntry, double distance, bool restart, std::int64_t start,
                        double stretch, double factor, bool store);
  double prepareShapeInvariant(int windowIndex, double distance, bool restart, std::int64_t start,
                               double stretch, double factor);
  void create_norm_vector();
  void freqInterpol2(dorix::DoriXVector<dorix::cplx<float>> &spec, int count, float scale);
  void initVUFCompensation(const char *windowName, int fftSize);
  void postProcessVUFShape(double phaseAdvance);
  void updateLastSinPhase();
  // The random generator's uniform value in [0, 1).
  double drand() { return mRand.uniform(); }

  // ---- frames and segments ----
  trn_2_103_6::TRNQueue<SynthFrame *> mFrames;
  dorix::DoriXVectorDC<int> mIcpsChannels;
  double mIcpsFreq = -1;
  int mNumSyncBins = 0;
  bool mRndNfbp = false;
  bool mAlwaysTrue = true;
  bool mRndForce = false;
  bool mForceOrigPhases = false;
  bool mSyntr = false;
  int mSynSub = 0;
  int mMaxTimeTags = 20;
  trn_2_103_6::TRNQueue<SegInfo *> mSegments;
  int mSlopeRequest = 0;
  // ---- own transformation ("-syntr") ----
  trn_internal::EnvelopeProcessor *mEnvProcessor = nullptr;
  PeakProcessor *mPeakProcessor = nullptr;
  ParameterHandler<false> mVuSinMix;
  ParameterHandler<false> mVuNoiseMix;
  bool mMixBelowVuf = false;
  float mMixBelowNF0 = 0.0f;
  bool mVuMixUseResidual = false;
  int mNumSlopes = 0;
  double mMaxSlope = 0;
  int mSlopeLength = 0;
  dorix::DoriXVectorDC<double> mDupTimes; // seconds
  dorix::DoriXVectorDC<float> mDupGains;
  dorix::DoriXVectorDC<double> mDupThird;
  // ---- output position ----
  std::int64_t mOutPos = 0;
  double mLastPos = 0;          // the synthesis position, samples
  double mLastCentre = -kUnset; // the last used grain centre
  double mInTime = 0;           // seconds
  double mFurther = -kUnset;    // the previous frame time, seconds
  bool mFirstFrame = true;
  bool mUnlockedWindow = false;
  int mStartPos = 0;
  int mOneFramePerInput = 0;
  double mRestartPos = -kUnset; // the synthesis position of the last restart frame
  float mVufC = 0.3f;
  float mVufEnd = 22000.0f; // Hz
  float mRndSin = 0.0f;
  float mRndVoi = 0.0f;
  int mFftSize = 0;
  double mSampleRate = 0;
  double mBinWidth = 0;
  // ---- work vectors ----
  dorix::DoriXVector<float> mPhases;     // the phase vector of the decoding
  dorix::DoriXVector<float> mPhases2;    // second shape delay's phases (empty: one delay)
  dorix::DoriXVector<float> mPrevPhases; // saved previous phases
  dorix::DoriXVector<float> mConvPhases; // the phases the conversion takes
  dorix::DoriXVector<float> mTmpPhases;  // randomisation work
  dorix::DoriXVector<float> mWork;       // conversion work vector
  dorix::DoriXVector<float> mPolar;      // polar spectrum of a complex input
  dorix::DoriXVector<float> mWorkN[2];   // length N
  dorix::DoriXVector<float> mPrevPhase;  // peak processing: phase memory
  dorix::DoriXVector<float> mPrevPhaseDiff;
  dorix::DoriXVector<float> mPhaseWork[4]; // remapped with the phase memory
  dorix::DoriXVectorDC<int> mBinMapWork;
  dorix::DoriXVector<dorix::cplx<float>> mCplxWork;
  dorix::DoriXVector<float> mInterpWork; // interpolPhaseVectors
  dorix::DoriXVector<float> mAmpComp;    // the compensation of randomised amplitudes
  dorix::DoriXVectorDC<unsigned char> mFreeBins;
  float mAlphaStep = 0.01f;
  int mAlphaCount = 0;
  float mRandRange = 3.14159265f;
  double mPhaseAdvance = 0; // samples, of the randomisation
  // Sinusoidal spectrum of the newest frame for the shape path.
  dorix::DoriXVectorDC<dorix::cplx<float>> mSinCplx;
  dorix::DoriXVectorDC<float> mSinAmp;
  int mLastSinBin = 0;
  // Overlap-add accumulators.
  dorix::DoriXVectorDC<float> mSampleSum;
  dorix::DoriXVectorDC<float> mWindowSum;
  std::vector<dorix::DoriXVectorDC<float>> mWindowSamples; // one per window of the slot
  // ---- shape invariance ----
  SynthFrame mShapeFrame;
  double mDelaySearchFraction = 0.3;
  int mShapeOrder = 0;
  ParameterHandler<false> mShapeHandler;
  int mShapeOverlapMode = 2;
  float mShapeIntTh = 0.9f;
  float mShapeAmpSumTh = 0.999f;
  bool mRamp = false;
  bool mEndOfInput = false;
  float mShapeFloat = -1.0f;
  bool mShapePending = false;
  double mShapeWeight = 0; // interpolation weight of the two delays
  double mShapeDelay2 = 0; // the second delay
  double mShapeFactor = 1; // the transposition factor of the pending frame
  double mShapeDistance = 0;
  bool mShapeRestart = false;
  std::int64_t mShapeStart = 0;
  double mShapeStretch = 1;
  int mShapeWindowEntry = 0;
  SWindow mSynWindow;
  dorix::DoriXMatrixDC<double> mShapeMatA;
  dorix::DoriXMatrixDC<double> mShapeMatB;
  // Shape invariance and randomisation state (synthese_shape.cpp).
  trn_internal::ShapeState mShape;
  // ---- generator and cache ----
  trn_internal::Rand48 mRand;
  dorix::DoriXVectorDC<dorix::cplx<float>> mMappedSin;
  double mMappedPos = 0;
  int RefPos = -1;
  float mRefValue[2] = {0.0f, 0.0f};
  // ---- run loop ----
  float mRampStep = 0.0f;
  float mRampGain = 0.0f;
  DataFrame *mCurrent = nullptr;

  static constexpr double kUnset = 4611686018427387904.0; // 2^62

private:
  void outputBlock(int &result);
  void firstFrame(bool process);
  SynthFrame *takeFrame(int W, int headerValue);
  void appendSegments(const DataFrame &in, double P, double A, double S, double meanTrans);
};

// A new synthesis module for a channel, name "module de synthese", kind 0.
Module_Synthese *new_synthetiseur(Globals *g, int channel);

const char *version_synthese();
const char *version_synthese_util();
const char *version_synthese_icps();

#endif
