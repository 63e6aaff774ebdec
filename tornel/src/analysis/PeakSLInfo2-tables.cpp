// The peak-shape tables: spectra of a unit chirp through the window for a
// range of slopes, referred to the window centre, and the bias-correction
// coefficients of the quadratic estimate for the window type.
#include "tornel/peaks/PeakSLInfo2.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <string>

#include "dorix/dorix_error.h"
#include "libfft/libfft.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/trn_format.h"

namespace {

// Values the tables of one request may hold.
constexpr std::int64_t kMaxTableValues = std::int64_t(1) << 24;

} // namespace

PeakSLInfo2<float>::PeakSLInfo2() = default;
PeakSLInfo2<float>::~PeakSLInfo2() = default;

void PeakSLInfo2<float>::initBiasCorrection(int type, double param)
{
  // The coefficients depend on the window type, so they are replaced only when it changes.
  if (type == mWinType)
    return;
  mWinType = type;
  static const double hanning[9] = {0.995354, 0.169257, 1.393056, 0.442406, -0.71798,
                                    -0.25162, 0.177511, 0.15812,  -0.503299};
  static const double hamming[9] = {0.995258,  0.132051, 1.28509,  0.343335, -0.779015,
                                    -0.234583, 0.186698, 0.197343, -0.502182};
  static const double blackman[9] = {0.997809, 0.103745, 1.210194, 0.230884, -0.826779,
                                     -0.24622, 0.202421, 0.183014, -0.499939};
  const double *c = nullptr;
  switch (type) {
  case lf_hanning:
    c = hanning;
    break;
  case lf_hamming:
    c = hamming;
    break;
  case lf_blackman:
    c = blackman;
    break;
  case lf_gaussian:
    // A Gaussian window leaves the coefficients empty, and its parameter must lie within 0.1 of 7,
    // 8 or 9: 8.05 is accepted, 8.5 is an error.
    mBiasCoefs.resize(0);
    for (double ok : {7.0, 8.0, 9.0})
      if (std::fabs(param - ok) <= 0.1)
        return;
    {
      std::string text;
      trn_internal::formatAppend(text, 511,
                                 "PeakSLInfo2::initBiasCorrection :: Error ::gaussian window with "
                                 "parameter %f is not supported for this analysis mode\n",
                                 param);
      dorix::DoriXError(text);
    }
  default:
    mBiasCoefs.resize(0);
    dorix::DoriXError("PeakSLInfo2:: initBiasCorrection :: Error ::selected window type is not "
                      "supported for this anaysis mode\n");
  }
  // Only the three cases that set c may arrive here; the code relies on DoriXError not returning,
  // as c would still be null.
  mBiasCoefs.resize(9);
  for (int i = 0; i < 9; ++i)
    mBiasCoefs[i] = c[i];
}

void PeakSLInfo2<float>::init(const dorix::DoriXVectorDC<float> &window, int N, int K, int type,
                              int S, double maxSlope, double param, fft_list_s *list)
{
  const int L = window.length;
  // 1.
  mOversampling = K;
  // Width of one unpadded bin in radians per sample. It is refreshed before the reuse test because
  // the tables do not depend on K, so a new K needs no rebuild.
  mBinWidth = K * 2 * M_PI / N;
  // 2. Valid for this request already.
  const int bins = N / 2 + 1;
  // A zero step means that nothing was built yet or that the last maximum slope was 0; either way
  // the tables are made anew.
  if (mSlopeStep != 0 && mWinLength == L && mWinType == type && mMaxSlope == maxSlope &&
      mSlopeSpectra.length > 0 && mSlopeSpectra[0].length == bins)
    return;
  // 3.
  if (mSlopeSpectra.length > 0 && mSlopeSpectra[0].length != bins) {
    std::fprintf(stderr, "fftSize %d  window.size() %d windowType %d \n", N, L, type);
    dorix::DoriXError("PeakSLInfo2::init:: reinit of fftSize  should not happen \n");
  }
  if (!std::isfinite(maxSlope))
    throw trn_2_103_6::ParameterError(
        "PeakSLInfo2::init\n", "the maximum slope of the peak shape tables is not finite\n", -1);
  // The product is taken in 64 bits so that it cannot overflow before the comparison. With N =
  // 4096, that is 2049 bins, up to 8188 slopes fit. L may not exceed N because the window has to
  // fit into the FFT buffer.
  if (S < 1 || N < 2 || L < 1 || L > N ||
      static_cast<std::int64_t>(S) * static_cast<std::int64_t>(bins) > kMaxTableValues)
    throw trn_2_103_6::ParameterError("PeakSLInfo2::init\n",
                                      "peak shape tables of " + std::to_string(S) + " slopes of " +
                                          std::to_string(bins) + " bins (window " +
                                          std::to_string(L) + ", FFT " + std::to_string(N) +
                                          ") are out of range: at most 16777216 values\n",
                                      -1);
  // 4.
  mMaxSlope = std::fabs(maxSlope);
  mWinLength = L;
  initBiasCorrection(type, param);
  // The chirp below advances by a quarter turn per sample, which puts its spectral peak at bin
  // N/4, midway between 0 and N/2, leaving room on both sides.
  mCentreBin = N / 4;
  mShapeOffset = 0;
  // 5.
  float g = 0;
  // Dividing by the window's sum gives the table of slope 0 a peak of magnitude 1, whatever the
  // window's length or scale.
  for (int k = 0; k < L; ++k)
    g += window[k];
  mFftBuf.resize(N);
  mChirpPhase.resize(L);
  // 6.
  mSlopeStep = mMaxSlope / S;
  const int count = mSlopeStep == 0 ? 1 : S;
  mSlopeSpectra.resize(count);
  // 7.
  const double c = (L - 1) / 2.0;
  for (int s = 0; s < count; ++s) {
    // A window of one sample has no extent to sweep over, and L - 1 would be a zero divisor.
    const double rate = L > 1 ? (s * mSlopeStep / L) * M_PI / (L - 1) : 0.0;
    for (int k = 0; k < L; ++k) {
      // This is (k - c) squared, multiplied out, so the sweep is symmetric about the window
      // centre. For L = 5 the centre is 2, and k = 0 gives 0 - 0 + 16/4 = 4.
      const double q = double(k) * k - double(L - 1) * k + double(L - 1) * (L - 1) / 4;
      const double ph = M_PI / 2 * (k - c) - rate * q;
      mChirpPhase[k] = dorix::cplx<double>(std::cos(ph), std::sin(ph));
      mFftBuf[k] =
          dorix::cplx<double>(mChirpPhase[k].re * window[k] / g, mChirpPhase[k].im * window[k] / g);
    }
    // The transform works in place, so the tail still holds the previous slope's spectrum and must
    // be zeroed for each one.
    for (int k = L; k < N; ++k)
      mFftBuf[k] = dorix::cplx<double>(0, 0);
    auto *buf = reinterpret_cast<std::complex<double> *>(mFftBuf.data);
    if (!libfft::complexfft(buf, buf, N, 1, list))
      dorix::DoriXError("fft_vec:: Error in complexfft");
    double *d = reinterpret_cast<double *>(mFftBuf.data);
    // These pointers count doubles, two per complex value, so the end lies just after the bins
    // that are kept.
    libfft::phdetrendc(d, d + 2 * bins, d, L, N, 1);
    Spectrum &t = mSlopeSpectra[mShapeOffset + s];
    t.resize(bins);
    for (int k = 0; k < bins; ++k)
      t[k] =
          dorix::cplx<float>(static_cast<float>(mFftBuf[k].re), static_cast<float>(mFftBuf[k].im));
  }
}
