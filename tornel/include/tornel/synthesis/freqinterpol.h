// Frequency-domain interpolation for the shape-invariant synthesis: kernels
// that compute the half-bin values of a spectrum from its bins (a periodic
// sinc tapered by a Kaiser window, or kernels taken from a window's own
// spectrum), the FIR passes that apply them, and the per-window weighting and
// search windows of the shape-delay correlation.
#ifndef TORNEL_SYNTHESIS_FREQINTERPOL_H
#define TORNEL_SYNTHESIS_FREQINTERPOL_H

#include <vector>

#include "dorix/dorix_containers.h"

class SWindow;

namespace trn_internal {

using CplxF = dorix::cplx<float>;

// The search and weighting windows of one window slot, one entry per window:
// plain (N S floats) and doubled (2 N S floats), with the half-bin kernel
// and its scale.
struct ShapeNormVectors {
  std::vector<dorix::DoriXVector<float>> search;
  std::vector<dorix::DoriXVector<float>> weight;
  std::vector<dorix::DoriXVector<float>> search2;
  std::vector<dorix::DoriXVector<float>> weight2;
  std::vector<dorix::DoriXVector<float>> kernels;
  dorix::DoriXVector<float> scales;
};

// Kernels and FIR passes; the work vectors keep their storage between calls,
// so one object serves one thread.
class FreqInterpolator {
public:
  // Kaiser-tapered half-bin kernel (2t taps) for spectra of an N-point FFT:
  // attenuation in dB, transition width in cycles per sample. The int is not
  // used. N below the kernel's reach is an InternalError.
  void createKernel(int N, int, dorix::DoriXVector<float> &kernel, float &scale, float attenuation,
                    float transition);
  // Integer-offset kernel (odd length) from the N-point spectrum of window.
  void createKernel(int N, const dorix::DoriXVector<float> &window,
                    dorix::DoriXVector<float> &kernel);
  // From the 2N-point spectrum of twice the window: the integer-offset
  // kernel (odd length) and the half-bin kernel (even length).
  void createKernel(int N, const dorix::DoriXVector<float> &window,
                    dorix::DoriXVector<float> &kernelA, dorix::DoriXVector<float> &kernelB);

  // out := the b bins of in at the even slots and, at the odd slots, the
  // half-bin values below 2 count plus the kernel's tail (others 0); the
  // bins 0 .. count scaled by scale unless it is 1 within 2^-22. in and out
  // may be the same vector. Bins past the input count as 0; a count at or
  // past b is cut to b - 1.
  template <class V>
  void interpol2(const dorix::DoriXVector<float> &kernel, float scale, const V &in,
                 dorix::DoriXVector<CplxF> &out, int count);
  // In place at the input resolution with an odd kernel; spectrum takes the
  // length of sizeRef; bins past limit become 0.
  void interpol1(const dorix::DoriXVector<float> &kernel, const dorix::DoriXVector<CplxF> &sizeRef,
                 dorix::DoriXVector<CplxF> &spectrum, int limit);

  // The slot's vectors for FFT size N, order S and lag fraction D (the
  // kept lags of a window of W samples are those below D W S).
  void createNormVectors(int N, int S, double D, const std::vector<SWindow> &windows,
                         ShapeNormVectors &out);

  // The main-lobe limit of the magnitudes of bins 0 .. P - 1 of a packed
  // spectrum (DC at buf[0], bin m at buf[2m], buf[2m + 1]).
  static int mainLobeLimit(const float *buf, int P);

private:
  void resetFilter(int taps);
  CplxF feed(const float *h, int taps, CplxF x);
  void spread(const CplxF *x, int b, CplxF *y);

  dorix::DoriXVector<float> mBuf;  // FFT work space
  dorix::DoriXVector<CplxF> mZ;    // filter state
  dorix::DoriXVector<CplxF> mCplx; // complex FFT work space
};

extern template void
FreqInterpolator::interpol2<dorix::DoriXVector<CplxF>>(const dorix::DoriXVector<float> &, float,
                                                       const dorix::DoriXVector<CplxF> &,
                                                       dorix::DoriXVector<CplxF> &, int);
extern template void
FreqInterpolator::interpol2<dorix::DoriXVectorDC<CplxF>>(const dorix::DoriXVector<float> &, float,
                                                         const dorix::DoriXVectorDC<CplxF> &,
                                                         dorix::DoriXVector<CplxF> &, int);

} // namespace trn_internal

const char *version_freqinterpol();

#endif
