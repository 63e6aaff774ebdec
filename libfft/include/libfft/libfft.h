// FFT library: real FFTs, complex FFTs and DCTs of float and double data,
// spectrum conversions, phase detrending and analysis windows.
//
// Every transform returns 1 on success and 0 on failure and takes
// (first, second, n, dir, handle): dir 1 reads the first buffer (time side) and
// writes the second (frequency side), dir -1 the other way round; the two may be
// equal (in place), otherwise the source is left unchanged. Forward transforms
// are unscaled, inverses are normalised by 1/n.
// Real FFT spectra use the packed half spectrum: Re X0, Re X(n/2) (odd n:
// Im X((n-1)/2)), then (Re Xk, Im Xk) in ascending k (odd n: Re X((n-1)/2) last).
// The DCT is the unscaled type II, C_k = sum x_j cos(pi (j + 1/2) k / n), for
// powers of two n >= 2; its inverse is exact.
// A null handle uses the library's global setup pools; otherwise the handle is a
// setup list (lf_create_fft_list) or a one-entry setup cache (lf_create_cache),
// each serving one thread at a time.
#pragma once

#include <complex>

struct fft_list_s;

enum lf_WindowType {
  lf_rectangular = 0,
  lf_triangular = 1,
  lf_hanning = 2,
  lf_hamming = 3,
  lf_gaussian = 4,
  lf_kaiser = 5,
  lf_blackman = 6,
  lf_exactblackman = 7,
  lf_hanning_squared = 8,
  lf_blackmanharris3_67 = 9,
  lf_blackmanharris3_61 = 10,
  lf_blackmanharris4_92 = 11,
  lf_blackmanharris4_74 = 12,
  lf_nuttall3_c1 = 13,
  lf_nuttall3_c3 = 14,
  lf_nuttall4_min = 15,
  lf_nuttall4_c3 = 16,
  lf_nuttall4_c5 = 17
};

const char *fft_version();

namespace libfft {

int realfft(float *first, float *second, int n, int dir, fft_list_s *h = nullptr);
int realfft(double *first, double *second, int n, int dir, fft_list_s *h = nullptr);
int complexfft(float *first, float *second, int n, int dir, fft_list_s *h = nullptr);
int complexfft(double *first, double *second, int n, int dir, fft_list_s *h = nullptr);
int complexfft(std::complex<double> *first, std::complex<double> *second, int n, int dir,
               fft_list_s *h = nullptr);
// Not provided for single precision: returns 0 and touches nothing.
int complexfft(std::complex<float> *first, std::complex<float> *second, int n, int dir,
               fft_list_s *h = nullptr);
int realdct(float *first, float *second, int n, int dir, fft_list_s *h = nullptr);
int realdct(double *first, double *second, int n, int dir, fft_list_s *h = nullptr);

// Releases the setups of the global split-radix and power-of-two pools that
// nobody holds.
void freemem();

void *malloc_aligned(int size);
void free_aligned(void *p);

// Pairs (re, im) <-> (magnitude, phase) over [first, last).
void cartopol(const float *first, const float *last, float *out);
void cartopol(const double *first, const double *last, double *out);
void poltocar(const float *first, const float *last, float *out);
void poltocar(const double *first, const double *last, double *out);
// Packed half spectrum of n = last - first values <-> polar half spectrum of n + 2.
void carpactopol(const float *first, const float *last, float *out);
void carpactopol(const double *first, const double *last, double *out);
void poltocarpac(const float *first, const float *last, float *out);
void poltocarpac(const double *first, const double *last, double *out);

// Rotates complex bins from bin 1 on by the linear phase of a delay of
// (winsize - 1) / 2 samples (dir >= 0 adds it, dir < 0 removes it).
template <class T>
void phdetrendc(const T *first, const T *last, T *out, int winsize, int fftsize, int dir);
// Adds or removes that linear phase on a strided phase array and wraps it.
template <class T>
void phdetrendph(const T *first, const T *last, int instride, T *out, int outstride, int winsize,
                 int fftsize, int dir);

// Window of n points and, for non-null pointers, its time-weighted version,
// derivative, time-weighted derivative and second derivative. Returns 1, or 0
// for an unknown type, a Gaussian of shape 0 or a Kaiser window whose shape
// is not finite or above 700 in size (nothing written).
int window(lf_WindowType type, int n, float *win, float shape, float *twin = nullptr,
           float *dwin = nullptr, float *tdwin = nullptr, float *ddwin = nullptr);
int window(lf_WindowType type, int n, double *win, double shape, double *twin = nullptr,
           double *dwin = nullptr, double *tdwin = nullptr, double *ddwin = nullptr);

} // namespace libfft

extern "C" {
int lf_realfft_f(float *first, float *second, int n, int dir);
int lf_realfft_d(double *first, double *second, int n, int dir);
int lf_complexfft_f(float *first, float *second, int n, int dir);
int lf_complexfft_d(double *first, double *second, int n, int dir);
int lf_realdct_f(float *first, float *second, int n, int dir);
int lf_realdct_d(double *first, double *second, int n, int dir);

fft_list_s *lf_create_fft_list(int max_float, int max_double);
void lf_extend_fft_list_f(fft_list_s *h, int n);
void lf_extend_fft_list_d(fft_list_s *h, int n);
void lf_free_fft_list(fft_list_s *h);
fft_list_s *lf_create_cache();
void lf_clear_cache(fft_list_s *h);
void lf_free_cache(fft_list_s *h);
void lf_freemem();

void *lf_malloc_aligned(int size);
void lf_free_aligned(void *p);

void lf_cartopol_f(const float *first, const float *last, float *out);
void lf_cartopol_d(const double *first, const double *last, double *out);
void lf_poltocar_f(const float *first, const float *last, float *out);
void lf_poltocar_d(const double *first, const double *last, double *out);
void lf_carpactopol_f(const float *first, const float *last, float *out);
void lf_carpactopol_d(const double *first, const double *last, double *out);
void lf_poltocarpac_f(const float *first, const float *last, float *out);
void lf_poltocarpac_d(const double *first, const double *last, double *out);
void lf_unpackrealfft_f(float *buffer, int n);
void lf_unpackrealfft_d(double *buffer, int n);
void lf_packrealfft_f(float *buffer, int n);
void lf_packrealfft_d(double *buffer, int n);
void lf_phdetrendc_f(const float *first, const float *last, float *out, int winsize, int fftsize,
                     int dir);
void lf_phdetrendc_d(const double *first, const double *last, double *out, int winsize, int fftsize,
                     int dir);
void lf_phdetrendph_f(const float *first, const float *last, int instride, float *out,
                      int outstride, int winsize, int fftsize, int dir);
void lf_phdetrendph_d(const double *first, const double *last, int instride, double *out,
                      int outstride, int winsize, int fftsize, int dir);
int lf_window_f(lf_WindowType type, int n, float *win, float shape, float *twin, float *dwin,
                float *tdwin, float *ddwin);
int lf_window_d(lf_WindowType type, int n, double *win, double shape, double *twin, double *dwin,
                double *tdwin, double *ddwin);
void lf_applyWindow_f(float *data, const float *win, int n);
void lf_applyWindow_d(double *data, const double *win, int n);
}

namespace libfft_implementation {
const char *fft_version_mode();
const char *fft_version_accelerate();
} // namespace libfft_implementation
