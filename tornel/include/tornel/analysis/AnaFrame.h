// The frame of the FFT analyser: an analysis frame with what the analyser
// keeps across frames (kept spectra of the transient detection, the
// transient state, raw voiced/unvoiced estimates, the time reassignment of
// the raw FFT frame and the transient peak masks).
#ifndef TORNEL_ANALYSIS_ANAFRAME_H
#define TORNEL_ANALYSIS_ANAFRAME_H

#include "dorix/dorix_containers.h"
#include "tornel/data/DataFrameAna.h"

class AnaFrame : public DataFrameAna {
public:
  explicit AnaFrame(const allocator_type &alloc = allocator_type());
  // The flag has no effect.
  AnaFrame(int size, int code, bool transients, const allocator_type &alloc = allocator_type());
  AnaFrame(const AnaFrame &src);
  explicit AnaFrame(const DataFrame &src);
  AnaFrame &operator=(const AnaFrame &) = delete;
  ~AnaFrame() override = default;

  DataFrame *clone() const override;
  // The analysis frame's copy; the members of this class from another
  // AnaFrame (by tag), else brought to the cleared state.
  DataFrame &assignTo(const DataFrame &src, bool full) override;

  // The members of this class to their cleared state.
  void clearAnaFrame();
  // The base data, the analysis data and this class's members cleared.
  void clearData();
  // mReassT sized to N/2 once; mReassTDD too when asked and still empty.
  void initReassT(bool withDD);
  // Throws when a peak region is partly transient.
  void checkTransEncoding(const char *context) const;
  void checkTransEncoding(const char *context, const dorix::Range<int> &bins) const;
  // The transient mask becomes the mask (with unite, OR the pending mask),
  // every peak region whose peak is marked then marked whole.
  void extendTransient(const dorix::DoriXVectorDC<dorix::BoolEl> &mask, bool unite, bool);
  // The transient state of src, its mask extended as above, and the peak
  // amplitude raised to this frame's largest masked amplitude in band.
  void extendState(const AnaFrame &src, dorix::Range<int> &band, bool unite, bool);
  // The masked share of the energy above bin 0 exceeds fraction.
  bool isStrongAttack(const dorix::DoriXVectorDC<dorix::BoolEl> &mask, float fraction) const;

  double mTransStartTime = 0.0;
  double mTransEndTime = 4.611686018427388e18;
  double mTransHoldTime = -4.611686018427388e18;
  dorix::DoriXVectorDC<float> mTransAmp;
  dorix::DoriXVectorDC<dorix::cplx<float>> mTransCplx;
  dorix::DoriXVectorDC<float> mTransFre;
  dorix::DoriXVectorDC<float> mTransPha;
  dorix::DoriXVectorDC<unsigned char> mTransSinFlags;
  float mVuf = 0;
  float mVufForced = 0;
  dorix::DoriXVectorDC<float> mReassT;
  dorix::DoriXVectorDC<float> mReassTDD;
  dorix::DoriXVectorDC<dorix::BoolEl> mTransPeakMaskA;
  dorix::DoriXVectorDC<dorix::BoolEl> mTransPeakMaskB;
  dorix::DoriXVectorDC<dorix::BoolEl> mPendingTransMask;
  float mTransStrength = 0;
  float mTransPeakAmp = 0;
  bool mHasReassT = false;
  bool mNormalised = false;
  bool mTransAttack = false;
  bool mTransOver = false;
  bool mTransDecay = false;
  bool mTransRestart = false;
  bool mTransAfterSilence = false;
};

// Ends the run when a run of negative codes follows a positive code.
void check_phase_coding(const char *context, const dorix::DoriXVectorDC<signed char> &codes,
                        const dorix::DoriXVectorDC<dorix::BoolEl> &transients);

#endif
