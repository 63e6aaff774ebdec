// The f0 analyser: the FFT analysis of each frame, then the harmonic f0
// estimator on its amplitude spectrum; one or more candidates per frame,
// optionally median-smoothed over neighbouring frames, written as records
// of four floats (f0 Hz, score, amplitude, good-pitch coefficient) in the
// output frame's extended header (data kind 6).
#ifndef TORNEL_ANALYSIS_ANALYSE_F0_H
#define TORNEL_ANALYSIS_ANALYSE_F0_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "libfft/QuenorF0.h"
#include "tornel/analysis/analyse-f0-confidence.h"
#include "tornel/analysis/analyse-fft.h"
#include "tornel/kernel/TRNQueue.h"

// One estimate as written: f0 (0: none), score, linear amplitude, fourth
// value (good-pitch coefficient or confidence).
struct struct_resultats_op {
  float f0 = 0;
  float score = 0;
  float ampl = 0;
  float coef = 0;
};

// Weighted-median arithmetic of records: ordered by f0, interpolated field
// by field.
inline struct_resultats_op operator*(float a, const struct_resultats_op &r)
{
  return {a * r.f0, a * r.score, a * r.ampl, a * r.coef};
}
inline struct_resultats_op operator+(const struct_resultats_op &a, const struct_resultats_op &b)
{
  return {a.f0 + b.f0, a.score + b.score, a.ampl + b.ampl, a.coef + b.coef};
}
inline float wmedian_key(const struct_resultats_op &r)
{
  return r.f0;
}

// The settings of the option text after "-Af0".
struct F0Options {
  double mLowLimit = -1;
  double mFmax = 3500;
  double mErbFreq = 229;
  double mAntiHarmonic = 1;
  bool mDip = false;
  bool mViterbi = false;
  double mPreExp = 0;
  bool mPreExpSet = false;
  double mIPrimes = 1;
  double mDiffStat = 1;
  double mMaxAbsFreqDif = 0.9;
  double mDfStd = 0.3;
  bool mExtendF0 = false;
  double mEnvDifWeight = 0.14;
  double mSpecMatchWeight = 0.26;
  double mF0Min = 50;
  double mF0Max = 1000;
  double mAmpThresh = 50;
  int mSmoothLen = 1;
  bool mSmoothWeighted = false;
  bool mSmoothSet = false;
  int mConfSmoothLen = 1;
  int mNumEstimates = 1;
  double mSubDiv = 4.0;
  bool mUseHisto = true;
  double mCentroidNorm = 40;
  double mWfExp = 0.5;
  int mPeakSalience = -1; // -1: not chosen
  // Confidence rating.
  bool mRating = false;
  bool mDemodulate = false;
  int mPartials = 10;
  int mWindowFactor = 4;
  double mQuantStep = 1.2;
  std::unique_ptr<ConfidenceRater> mRater;
  double mConfFilter = 0;
};

// Parses an option text into o (defaults first); ParameterError for an
// empty token list, a second presmoothing, a bad ext_f0 value and (here)
// smoothing lengths above 1001; unknown tokens warn.
void parseF0Options(const std::string &text, F0Options &o);

class analyseurf0 : public Fft {
public:
  using Record = struct_resultats_op;
  using Timed = std::pair<Record, double>;
  using Queue = trn_2_103_6::TRNQueue<Timed>;

  analyseurf0(Module_Analyseur *owner, int channel);
  ~analyseurf0() override;

  void init(ParametresAnalyseur *p) override;
  int run_analysis(DataFrame *in, DataFrame *out) override;
  void fct_connect(Module_Analyseur *m, DataFrame *in) override;
  void fct_print(Module_Analyseur *m) override;
  void reset() override;

  DataFrame *mAnaFrame = nullptr; // owned
  dorix::DoriXVectorDC<float> mSpectrum;
  Queue mPreQueue;
  Queue mPostQueue;
  Queue::iterator mPreCentre;
  Queue::iterator mPostCentre;
  int mPrePast = 0;
  int mPreAhead = 0;
  int mPostPast = 0;
  int mPostAhead = 0;
  std::vector<std::pair<Record, float>> mPreItems;
  std::vector<std::pair<float, float>> mPostItems;
  int mSmoothLen = 1;
  int mSmoothWeighted = 0;
  int mConfSmoothLen = 1;
  int mNumEstimates = 1;
  double mSubDiv = 4.0;
  std::unique_ptr<QuenorF0::F0> mF0Estimator;
  QuenorF0::struct_resultats mResults[3][5] = {};
  QuenorF0::struct_resultats mAltResults[3][5] = {};
  std::unique_ptr<ConfidenceRater> mRater;
  double mConfFilter = 0;
  bool mExtendF0 = false;
  F0Options mOptions;

private:
  // The chosen candidate's score row.
  int chooseScore() const;
  float amplitudeScale() const;
  // The output for status s without pre-smoothing.
  void writeDirect(DataFrame *out, int s, int g, float k);
  // The pre-smoothing stage; the status to return.
  int smooth(DataFrame *out, int s, int g, float k);
  // The confidence filter and post-smoothing after rating.
  int postStage(DataFrame *out, int s);
  // The rater's settings from the options, checked.
  void setUpRater();
};

// The f0 analysis module of a channel.
Module *new_f0(ParametresAnalyseur *p, Globals *g, int channel, int source);
const char *version_f0();

#endif
