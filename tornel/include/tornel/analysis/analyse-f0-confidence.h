// The confidence of each f0 estimate: the normalised autocorrelation of the
// analysed frame at the estimated period, divided by that of the window,
// refined around the period and weighted by the share of spectral energy
// above the valley under f0.
#ifndef TORNEL_ANALYSIS_ANALYSE_F0_CONFIDENCE_H
#define TORNEL_ANALYSIS_ANALYSE_F0_CONFIDENCE_H

#include <limits>
#include <memory>
#include <vector>

#include "dorix/dorix_containers.h"
#include "tornel/data/SWindow.h"
#include "tornel/data/connexion.h"
#include "tornel/kernel/TRNQueue.h"

class analyseurf0;

class ConfidenceRater {
public:
  struct FrameData {
    explicit FrameData(int n);
    double mHalfDur = 0;
    float mF0 = 0;
    float mScore = 0;
    float mAmp = 0;
    float mConf = -1;
    DataFrame mFrame;
    dorix::DoriXVectorDC<float> mAmpSpectrum;
  };

  explicit ConfidenceRater(analyseurf0 *owner) : mOwner(owner) {}
  ConfidenceRater(const ConfidenceRater &) = delete;
  ConfidenceRater &operator=(const ConfidenceRater &) = delete;

  // Settings back to their defaults.
  void setDefaults();
  // The band windows for the estimator's f0 range (in init).
  void initWindows(double f0min, double f0max);
  // Work capacity for FFT size n and the source's window table.
  void connect(int n, int engineWindows);
  // Stores in, collects the estimate of out and rates the next frame; the
  // status after rating.
  int run(DataFrame *in, DataFrame *out, int status);
  void reset();

  // Confidence of a frame with f0 f: 0 .. 1 (0 when it cannot be rated).
  float rate(const FrameData &r, float f);

  double mLastTime = -std::numeric_limits<double>::infinity();
  analyseurf0 *mOwner;
  trn_2_103_6::TRNQueue<FrameData *> mFrames;
  trn_2_103_6::TRNQueue<FrameData *>::iterator mRateIt = mFrames.end();
  trn_2_103_6::TRNQueue<FrameData *>::iterator mF0It = mFrames.end();
  std::vector<std::unique_ptr<SWindow>> mWindows;
  std::vector<std::unique_ptr<dorix::DoriXVectorDC<float>>> mInvWindows;
  float mQuantStep = 1.2f;
  float mLogQuantStep = 0.18232156f;
  int mWindowFactor = 4;
  int mPartialNum = 10;
  bool mDemodulate = false;

private:
  // The engine window of the analysis closest to n samples (first on ties).
  int closestWindow(int n) const;
  float autocorrelation(int k) const;
  dorix::DoriXVectorDC<float> mSegment;
  dorix::DoriXVectorDC<float> mNormWindow;
  float mScale = 1; // E_w / E_x
};

#endif
