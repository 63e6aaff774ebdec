// The raw result of one FFT analysis frame: the complex spectrum and, on
// request, the trend spectrum, amplitudes and phases, and the reassignment
// terms. The base frame's complex, amplitude and phase views point into
// these vectors instead of mBD.
#ifndef TORNEL_DATA_FFTFRAME_H
#define TORNEL_DATA_FFTFRAME_H

#include "tornel/data/connexion.h"

class FftFrame : public DataFrame {
public:
  explicit FftFrame(const allocator_type &alloc = allocator_type());
  explicit FftFrame(int size, const allocator_type &alloc = allocator_type());
  explicit FftFrame(const DataFrame &src);
  FftFrame(const FftFrame &src);
  FftFrame &operator=(const FftFrame &) = delete;
  ~FftFrame() override = default;

  DataFrame *clone() const override;
  // The base part as DataFrame::assignTo; the six vectors and the energy
  // factor from an FFT frame, else emptied (storage kept); the views
  // re-pointed at this frame's own vectors.
  DataFrame &assignTo(const DataFrame &src, bool full) override;

  // n + 2 amplitude/phase floats; the views over the even (amplitudes) and
  // odd (phases) elements when asked for, else empty.
  void initAmpPha(int n, bool amplitudes, bool phases);

  dorix::DoriXVectorDC<dorix::cplx<float>> mFftCplx;
  dorix::DoriXVectorDC<dorix::cplx<float>> mFftCplxTrend;
  dorix::DoriXVectorDC<float> mAmpPha;
  dorix::DoriXVectorDC<float> mFreqReass;
  dorix::DoriXVectorDC<float> mTimeReass;
  dorix::DoriXVectorDC<float> mTimeReassD;
  float mEnergyNorm = -1.0f;

private:
  // Tag and code of an FFT frame; views on the (empty) own vectors.
  void initEmpty();
  void pointAmp(bool on);
  void pointPha(bool on);
};

#endif
