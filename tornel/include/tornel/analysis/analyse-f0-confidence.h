// The confidence of each f0 estimate: the normalised autocorrelation of the
// analysed frame at the estimated period, divided by that of the window,
// refined around the period and weighted by the share of spectral energy
// above the valley under f0. On request the frame is first resampled along
// the f0 track of its neighbours (demodulation), so that f0 is constant
// inside the window, and rated against the window warped the same way.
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
class Globals;
class Module_Analyseur;
class Module_Resampler;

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

  explicit ConfidenceRater(analyseurf0 *owner);
  ~ConfidenceRater();
  ConfidenceRater(const ConfidenceRater &) = delete;
  ConfidenceRater &operator=(const ConfidenceRater &) = delete;

  // Settings back to their defaults.
  void setDefaults();
  // The band windows for the estimator's f0 range (in init).
  void initWindows(double f0min, double f0max);
  // The demodulation's resampler (once) for channel ch at sample rate sr.
  void initDemodulation(Globals *g, int ch, double sr);
  // Work capacity for FFT size n and the source's window table; with
  // demodulation the resampler's input frame, for module m and input in.
  void connect(int n, int engineWindows, Module_Analyseur *m, const DataFrame *in);
  // Stores in, collects the estimate of out and rates the next frame; the
  // status after rating.
  int run(DataFrame *in, DataFrame *out, int status);
  void reset();

  // Confidence of a frame with f0 f: 0 .. 1 (0 when it cannot be rated);
  // demodulated: its samples were warped and the warped window applies.
  float rate(const FrameData &r, float f, bool demodulated = false);
  // Resamples r's frame along the f0 track of the stored frames and
  // builds the warped window; false when the track is flat enough, jumps by
  // more than an octave or is unknown somewhere in the window.
  bool demodulate(FrameData &r);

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
  std::unique_ptr<Module_Resampler> mResampler;
  std::unique_ptr<DataFrame> mResCon;
  // The analysis window warped like the demodulated samples; true when it
  // holds a 0 somewhere.
  dorix::DoriXVectorDC<float> mWarpedWindow;
  bool mWarpedZeros = false;

private:
  // The f0 track over [t0, t1] as break-points (time, F / f0) of r's frame
  // header, with its smallest and largest f0; false when it is refused.
  bool collectTrack(FrameData &r, double t0, double t1, double &lo, double &hi);
  // The engine window closest to h samples read at the resampler's
  // positions for the break-points of h (relative times, scaled factors).
  void buildWarpedWindow(const FrameHeaderBase &h, int length, double sr);
  // Returns stored frames no longer needed to interpolate f0 for later windows.
  void dropPassedFrames();
  dorix::DoriXVectorDC<float> mDemodSamples;
  // The engine window of the analysis closest to n samples (first on ties).
  int closestWindow(int n) const;
  float autocorrelation(int k) const;
  dorix::DoriXVectorDC<float> mSegment;
  dorix::DoriXVectorDC<float> mNormWindow;
  float mScale = 1; // E_w / E_x
};

#endif
