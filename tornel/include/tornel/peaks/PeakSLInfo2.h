// Peak shapes of one analysis window and FFT size: oversampled complex
// spectra of a unit sinusoid through the window for a range of linear
// frequency slopes, and the bias-correction coefficients of the quadratic
// (Abe-Smith) estimate for the window type; the peak processing reads them
// through the estimator and the lobe reads.
#ifndef TORNEL_PEAKS_PEAKSLINFO2_H
#define TORNEL_PEAKS_PEAKSLINFO2_H

#include "dorix/dorix_containers.h"
#include "dorix/sig_proc/spectral_utils.h"
#include "libfft/libfft.h"

template <class T> class PeakSLInfo2;

template <> class PeakSLInfo2<float> {
public:
  using Spectrum = dorix::DoriXVector<dorix::cplx<float>>;

  // Frequency (cycles per sample), phase, amplitude and slope of a peak from
  // the log-amplitudes la, lb, lc and phases pa, pb, pc of bins bin - 1, bin,
  // bin + 1.
  void getAbeSmithEst(double la, double lb, double lc, double pa, double pb, double pc, int bin,
                      double &freq, double &phase, double &amp, double &slope) const;
  // Amplitude, frequency offset (radians from the centre bin), chirp and
  // phase from the quadratic coefficients of log-amplitude (A2, A1, A0) and
  // phase (P2, P1, P0); g scales the offset in the bias correction.
  void abesmith(double A2, double A1, double A0, double P2, double P1, double P0, double g,
                double &amp, double &offset, double &chirp, double &phase) const;

  // The lobe at bin offsets first .. first + out.length - 1 from the peak;
  // slope in table units (bins of a window-length DFT over the window).
  template <class Out> Out &getPeakCplx(double slope, int first, int last, Out &out) const
  {
    return dorix::sig_proc::spectral_utils::getPeakCplx(mOversampling, mCentreBin, mSlopeStep,
                                                        mSlopeSpectra, slope, first, last, out);
  }
  // The same, the peak lying offset bins above the bin the offsets refer to.
  template <class Out>
  Out &getPeakCplx(double slope, double offset, int first, int last, Out &out) const
  {
    return dorix::sig_proc::spectral_utils::getPeakCplx(
        mOversampling, mCentreBin, mSlopeStep, mSlopeSpectra, slope, offset, first, last, out);
  }
  // The analysis FFT size the tables serve (-1 without tables).
  int analysisFftSize() const;

  PeakSLInfo2();
  ~PeakSLInfo2();
  // Builds the tables of a window (its length L, type and shape parameter)
  // for an FFT of N = analysis size x K: one per slope 0, max/S, ...,
  // (S - 1) max/S. A request the tables already serve builds nothing; another
  // FFT size fails.
  void init(const dorix::DoriXVectorDC<float> &window, int N, int K, int type, int S,
            double maxSlope, double param, fft_list_s *list);
  // The bias-correction coefficients of the window type.
  void initBiasCorrection(int type, double param);

  int mCentreBin = 0; // table FFT size / 4
  dorix::DoriXVector<dorix::cplx<double>> mFftBuf;
  dorix::DoriXVector<dorix::cplx<double>> mChirpPhase;
  dorix::DoriXVector<Spectrum> mSlopeSpectra;
  double mSlopeStep = 0;
  double mMaxSlope = 0;
  int mShapeOffset = 0;
  dorix::DoriXVector<double> mBiasCoefs; // c0 .. c8, or fewer: none
  int mWinLength = 0;
  int mWinType = -1;
  int mOversampling = 1; // table bins per analysis bin
  double mBinWidth = 0;  // one analysis bin in radians
};

#endif
