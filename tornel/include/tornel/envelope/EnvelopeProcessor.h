// The spectral-envelope processor of one analysis chain (or of the
// synthesis): the envelope-manipulation parameters (warping, static and
// dynamic scaling, level scaling), the glottal-source model and its
// estimators, the radiation component and the working envelopes. Per frame
// transformEnvelope computes the envelope the frame should carry and
// applyEnv imposes it on the frame's spectrum.
#ifndef TORNEL_ENVELOPE_ENVELOPEPROCESSOR_H
#define TORNEL_ENVELOPE_ENVELOPEPROCESSOR_H

#include <memory>
#include <string>

#include "dorix/dorix_containers.h"
#include "tornel/envelope/BarkBands.h"
#include "tornel/envelope/EnvComponent.h"
#include "tornel/envelope/EnvManipParamsBase.h"
#include "tornel/envelope/EstimGCIData.h"
#include "tornel/envelope/EstimRdData.h"
#include "tornel/envelope/LFGlottModel.h"
#include "tornel/util/FBpf_DynScale.h"
#include "tornel/util/ParameterHandler.h"
#include "tornel/util/envscaling.h"

class Globals;
class ParametresAnalyseur;
class FrameHeader;
class DataFrameAna;
class PeakProcessor;

namespace trn_internal {

class EnvelopeProcessor {
public:
  using AmpEnv = trn_2_103_6::EnvComponent<float, false>;
  using PhaEnv = trn_2_103_6::EnvComponent<float, true>;

  // Binds every parameter from the record; realTimeIndex is the channel the
  // parameter handlers load break-point files for, inputIndex the analysis
  // chain (0 main, 1 second). ParameterError and ParameterFileError for
  // settings that cannot work together.
  EnvelopeProcessor(Globals *g, const ParametresAnalyseur &p, bool useSinModels, int realTimeIndex,
                    int inputIndex);
  ~EnvelopeProcessor();
  EnvelopeProcessor(const EnvelopeProcessor &) = delete;
  EnvelopeProcessor &operator=(const EnvelopeProcessor &) = delete;

  // Sizes the processor for FFT size n at sample rate sr, once, before the
  // first frame: rates, work capacity, critical bands, equal-loudness
  // weights, estimators, radiation components, the dynamic-scaling lifter.
  // A second call fails (the radiation component exists already).
  void setSize(int n, double sr);
  // The envelope and glottal-model lines of the parameter report.
  void print();

  // Imposes the difference envelope of the frame (left by transformEnvelope)
  // on its amplitudes and phases and restores the stored reference levels;
  // remixA and remixB are the voiced/unvoiced remix values at the frame.
  void applyEnv(DataFrameAna &ana, const DataFrameAna *previous, float remixA, float remixB);

  // The envelope the frame should carry after every requested manipulation:
  // in the spectrum itself with envelopeOutput, else as the difference to
  // the frame's own envelope in mvEnv (and mEnvPha).
  void transformEnvelope(DataFrameAna &ana, PeakProcessor *peaks, bool envelopeOutput,
                         bool scaleFlag);

  // The frame's envelopes moved along the frequency axis by the warp
  // parameters, the envelope transposition factor and the warp limit.
  void warpEnvelope(const FrameHeader &h, float f0, const AmpEnv &srcAmp, const PhaEnv &srcPha,
                    AmpEnv &dstAmp, PhaEnv &dstPha);

  // One source position per target bin 0 .. N/2 for a scale factor.
  template <class E>
  void getWarpFun(float factor, float f0, const E &ampEnv, dorix::Range<int> &range,
                  dorix::DoriXVector<float> &warp);
  // Identity up to bin b, then linear up to factor times the range's end.
  void createWarpScale(float factor, float b, const dorix::Range<int> &range,
                       dorix::DoriXVector<float> &warp);

  // The band-energy and loudness measures of the frame before its
  // transformation (mEnvRefLevels 0, 1, 3 and 4).
  void prepEnvWeights(DataFrameAna &ana);
  // The mean dilation of the frame's segments: 0 without boundaries, 1/t
  // for one factor t (or several equal ones), else weighted by length.
  double getMeanDilate(const FrameHeader &h) const;
  // The empty source of a frame without a source model.
  void createSourceSpecForZeroFrames(DataFrameAna &ana);

  // The glottal formant envelope of f0 from the pulse model: linear
  // amplitudes (and phases) of N/2 + 1 bins; level is the source level,
  // computed when not positive.
  void createGlottalFormantEnvelope(float f0, float alpha, float asym, float te, float ta, float x,
                                    float fmax, float &level, dorix::DoriXVectorDC<float> &amp,
                                    dorix::DoriXVectorDC<float> *pha);

  Globals *mGlobals;
  int mInputIndex;
  int mFftSize = 0;
  double mSampleRate = 0;
  double mInvSampleRate = 0;
  float mBinWidth = 0;
  float mTrVure = 1.0f;
  float mTrVure2 = 0.0f;
  int mTransMode = 0;
  bool mUseSinModels;
  bool mTrueEnv = false;
  bool mEnvPhase = false;
  AmpEnv mRadiationAmp;
  AmpEnv mRadiationAmpLog;
  float mRadiationPha = 0;
  bool mEnvTransInHz = false;
  float mEnvTrans = 0;
  bool mEnvLoudness = false;
  BarkBands<float> mBarkBands;
  float mTrFilt = 0;
  EnvManipParamsBase<FBpf_Distortion> mEnvWarp;
  EnvManipParamsBase<FBpf_DynScale> mDynEnvScaling;
  double mDynScaleCepFreq;
  AmpEnv mvEnvAmpTransformed;
  PhaEnv mvEnvPhaTransformed;
  ParameterHandler<false> mEnvScaling;
  ParameterHandler<false> mEnvLevelScaling;
  EnvScalingBase *mEnvScalingBase;
  // Weights of this processor's own size when the shared ones were computed
  // for another bin count or width.
  std::unique_ptr<EnvScalingBase> mOwnScalingBase;
  bool mGlottEstimation = false;
  bool mGlottTransformation = false;
  EstimRdData mRdData;
  LFGlottModel mGlottModel;
  EstimGCIData mGCIData;
  ParameterHandler<true> mRd;
  ParameterHandler<true> mOq;
  ParameterHandler<false> mAm;
  ParameterHandler<false> mTa;
  ParameterHandler<true> mRdTrans;
  ParameterHandler<true> mOqTrans;
  ParameterHandler<false> mAmTrans;
  ParameterHandler<false> mTaTrans;
  bool mRndVufKe = true;
  bool mVuRep = false;
  bool mGlottScale = false;
  bool mGCIEstimation = false;
  bool mLowBandOnly = true;
  bool mHarmEnergyOn = true;
  dorix::DoriXVector<float> mWeighted;
  dorix::DoriXVector<float> mSourceSpec;
  dorix::DoriXVector<float> mSourcePhaSpec;
  dorix::DoriXVector<float> mHeldEnvPha;
  dorix::DoriXVector<dorix::cplx<float>> mCplxWork;
  dorix::DoriXVector<float> mFreqWork; // the model's frequencies, N/2 + 1
  std::string mText;

private:
  // The frame's mean transposition factor over its factor list.
  double meanTransFactor(const FrameHeader &h) const;
  // The linear source amplitude and phase that replace the frame's peaks,
  // into mSourceSpec and mSourcePhaSpec; InternalError for incomplete masks.
  void buildReplacementSource(const DataFrameAna &ana);
  // The frame's peaks replaced by peaks on mSourceSpec and mSourcePhaSpec;
  // InternalError without a peak processor.
  void replacePeaks(DataFrameAna &ana, PeakProcessor *peaks);
  // A linear source smoothed along the harmonics of f0 (log domain).
  void smoothSourceAlongHarmonics(dorix::DoriXVectorDC<float> &src, float f0);
};

// The offset in bins, relative to the centre, of the maximum of the
// parabola through three equally spaced values.
float getMaxLoc(float left, float centre, float right);

// The mean dilation of break-points (times x in seconds, factors t at rate
// sampleRate): 0 without points, 1/t for one factor or several equal ones,
// 1 for a span of no length, else the length-weighted mean of
// 2 / (t_i + t_i+1) (a term below the smallest normal double replaced by
// t_i+1, with a warning once per process).
double meanDilate(const dorix::DoriXVectorDC<double> &x, const dorix::DoriXVectorDC<double> &t,
                  double sampleRate);

} // namespace trn_internal

#endif
