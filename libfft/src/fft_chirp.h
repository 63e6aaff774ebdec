// Transforms of sizes with a large prime factor, for which the general
// odd-factor passes would take time quadratic in the factor: Bluestein's
// chirp-z form, a convolution computed by FFTW plans of a 5-smooth size,
// O(n log n).
// Real transforms of even size run as a complex transform of half the size.
// Both produce and take the same layouts as the mixed-radix kernels.
#pragma once

#include <cmath>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace libfft_implementation {
namespace netlib {

// Factors above this bound go through the chirp-z form.
constexpr int kLargestDirectFactor = 128;

// The largest prime factor of n (n >= 2), by trial division up to its root.
inline int largest_prime_factor(int n)
{
  int largest = 1;
  for (int d = 2; static_cast<long>(d) * d <= n; d += d == 2 ? 1 : 2)
    while (n % d == 0) {
      n /= d;
      largest = d;
    }
  return n > 1 ? n : largest;
}

inline bool needs_chirp(int n)
{
  return n >= 2 && largest_prime_factor(n) > kLargestDirectFactor;
}

// One complex DFT size n by chirp-z. Api is the FFTW binding of T (plans,
// aligned arrays); every array is made by the constructor.
template <class T, class Api> class ChirpDft {
public:
  explicit ChirpDft(int n) : n_(n), m_(convolution_size(n))
  {
    chirp_.reset(alloc(2 * static_cast<size_t>(n)));
    kernel_.reset(alloc(2 * static_cast<size_t>(m_)));
    work_.reset(alloc(2 * static_cast<size_t>(m_)));
    fwd_ = Api::c2c(static_cast<int>(m_), work_.get(), -1);
    bwd_ = Api::c2c(static_cast<int>(m_), work_.get(), 1);
    if (!fwd_ || !bwd_) {
      destroy();
      throw std::bad_alloc();
    }
    // chirp_k = exp(-i pi k^2 / n), the exponent reduced modulo 2n exactly.
    const double pi = 3.141592653589793;
    const long long twice = 2LL * n;
    for (long long k = 0; k < n; ++k) {
      const double a = pi * static_cast<double>((k * k) % twice) / static_cast<double>(n);
      chirp_.get()[2 * k] = T(std::cos(a));
      chirp_.get()[2 * k + 1] = T(-std::sin(a));
    }
    // The kernel conj(chirp) at -(n-1) .. n-1, wrapped, transformed and scaled
    // by 1/m for the unnormalised inverse.
    T *b = kernel_.get();
    for (size_t i = 0; i < 2 * static_cast<size_t>(m_); ++i)
      b[i] = T(0);
    for (long k = 0; k < n; ++k) {
      const T re = chirp_.get()[2 * k], im = -chirp_.get()[2 * k + 1];
      b[2 * k] = re;
      b[2 * k + 1] = im;
      if (k > 0) {
        b[2 * (m_ - k)] = re;
        b[2 * (m_ - k) + 1] = im;
      }
    }
    Api::exec_c2c(fwd_, b);
    const T scale = T(1.0 / static_cast<double>(m_));
    for (size_t i = 0; i < 2 * static_cast<size_t>(m_); ++i)
      b[i] *= scale;
  }
  ~ChirpDft() { destroy(); }
  ChirpDft(const ChirpDft &) = delete;
  ChirpDft &operator=(const ChirpDft &) = delete;

  int size() const { return n_; }

  // out[q] = sum_k in[k] exp(sign 2 pi i q k / n) for q < count (count <= n),
  // unscaled; in holds n complex values, or n reals when `real` is set. in and
  // out may be the same array.
  void run(const T *in, bool real, T *out, int count, int sign)
  {
    T *w = work_.get();
    const T *c = chirp_.get();
    const T s = T(sign < 0 ? 1 : -1); // the backward transform takes conj(chirp)
    for (int k = 0; k < n_; ++k) {
      const T xr = real ? in[k] : in[2 * k], xi = real ? T(0) : in[2 * k + 1];
      const T cr = c[2 * k], ci = s * c[2 * k + 1];
      w[2 * k] = xr * cr - xi * ci;
      w[2 * k + 1] = xr * ci + xi * cr;
    }
    for (size_t i = 2 * static_cast<size_t>(n_); i < 2 * static_cast<size_t>(m_); ++i)
      w[i] = T(0);
    Api::exec_c2c(fwd_, w);
    // The kernel is even, so the transform of its conjugate is the conjugate
    // of its transform.
    const T *b = kernel_.get();
    for (size_t i = 0; i < static_cast<size_t>(m_); ++i) {
      const T wr = w[2 * i], wi = w[2 * i + 1];
      const T br = b[2 * i], bi = s * b[2 * i + 1];
      w[2 * i] = wr * br - wi * bi;
      w[2 * i + 1] = wr * bi + wi * br;
    }
    Api::exec_c2c(bwd_, w);
    for (int q = 0; q < count; ++q) {
      const size_t at = static_cast<size_t>(q);
      const T yr = w[2 * at], yi = w[2 * at + 1];
      const T cr = c[2 * q], ci = s * c[2 * q + 1];
      out[2 * q] = yr * cr - yi * ci;
      out[2 * q + 1] = yr * ci + yi * cr;
    }
  }

private:
  // The smallest size of the form 2^a 3^b 5^c that holds the linear
  // convolution of two sequences of n (2n - 1 values): FFTW's fast sizes.
  static long convolution_size(int n)
  {
    const long need = 2 * static_cast<long>(n) - 1;
    long best = 1;
    while (best < need)
      best *= 2;
    for (long p5 = 1; p5 < best; p5 *= 5)
      for (long p35 = p5; p35 < best; p35 *= 3) {
        long v = p35;
        while (v < need)
          v *= 2;
        if (v < best)
          best = v;
      }
    return best;
  }

  struct Free {
    void operator()(T *p) const { Api::dealloc(p); }
  };
  static T *alloc(size_t count)
  {
    T *p = static_cast<T *>(Api::alloc(count));
    if (!p)
      throw std::bad_alloc();
    return p;
  }
  void destroy()
  {
    if (fwd_)
      Api::destroy(fwd_);
    if (bwd_)
      Api::destroy(bwd_);
    fwd_ = bwd_ = nullptr;
  }

  int n_;
  long m_;
  std::unique_ptr<T, Free> chirp_, kernel_, work_;
  typename Api::plan fwd_ = nullptr, bwd_ = nullptr;
};

// The real and complex transforms of one size n (needs_chirp(n)), in the
// mixed-radix kernels' layouts: the real forward transform writes the packed
// half spectrum, the backward ones are normalised by 1/n.
template <class T, class Api> class ChirpTransforms {
public:
  explicit ChirpTransforms(int n)
      : n_(n),
        half_(n / 2),
        full_(new ChirpDft<T, Api>(n)),
        real_(n % 2 ? nullptr : new ChirpDft<T, Api>(n / 2)),
        scratch_(2 * static_cast<size_t>(n) + 2),
        twiddle_(n % 2 ? 0 : 2 * static_cast<size_t>(n / 2 + 1))
  {
    const double pi = 3.141592653589793;
    for (int k = 0; n % 2 == 0 && k <= half_; ++k) {
      const double a = -2 * pi * static_cast<double>(k) / static_cast<double>(n);
      twiddle_[2 * static_cast<size_t>(k)] = T(std::cos(a));
      twiddle_[2 * static_cast<size_t>(k) + 1] = T(std::sin(a));
    }
  }

  void complex_forward(T *c) { full_->run(c, false, c, n_, -1); }
  void complex_backward(T *c)
  {
    full_->run(c, false, c, n_, 1);
    scale(c, 2 * static_cast<size_t>(n_));
  }
  void real_forward(T *r) { n_ % 2 ? odd_forward(r) : even_forward(r); }
  void real_backward(T *r) { n_ % 2 ? odd_backward(r) : even_backward(r); }

private:
  void scale(T *x, size_t count) const
  {
    const T s = T(1) / T(n_);
    for (size_t i = 0; i < count; ++i)
      x[i] *= s;
  }

  // Packed layout: r[0] = X0, r[1] = Re X(n/2) (even n) or Im X((n-1)/2)
  // (odd n), then Re Xk, Im Xk from k = 1 on, the last slot of an odd size
  // holding Re X((n-1)/2).
  void odd_forward(T *r)
  {
    const int m = (n_ - 1) / 2;
    T *X = scratch_.data();
    full_->run(r, true, X, m + 1, -1);
    r[0] = X[0];
    r[1] = X[2 * m + 1];
    for (int k = 1; k < m; ++k) {
      r[2 * k] = X[2 * k];
      r[2 * k + 1] = X[2 * k + 1];
    }
    r[n_ - 1] = X[2 * m];
  }
  void odd_backward(T *r)
  {
    const int m = (n_ - 1) / 2;
    T *X = scratch_.data();
    X[0] = r[0];
    X[1] = 0;
    for (int k = 1; k < m; ++k) {
      X[2 * k] = r[2 * k];
      X[2 * k + 1] = r[2 * k + 1];
    }
    X[2 * m] = r[n_ - 1];
    X[2 * m + 1] = r[1];
    for (int k = m + 1; k < n_; ++k) {
      X[2 * k] = X[2 * (n_ - k)];
      X[2 * k + 1] = -X[2 * (n_ - k) + 1];
    }
    full_->run(X, false, X, n_, 1);
    const T s = T(1) / T(n_);
    for (int j = 0; j < n_; ++j)
      r[j] = X[2 * j] * s;
  }

  // Even n = 2m: the samples as m complex values z_j = x_2j + i x_2j+1, and
  // X_k = E_k + w^k O_k with E, O the spectra of the even and odd samples.
  void even_forward(T *r)
  {
    const int m = half_;
    T *Z = scratch_.data();
    real_->run(r, false, Z, m, -1);
    const T *w = twiddle_.data();
    for (int k = 0; k <= m / 2; ++k) {
      const int j = (m - k) % m;
      const T ar = Z[2 * k], ai = Z[2 * k + 1], br = Z[2 * j], bi = Z[2 * j + 1];
      // E_k = (Z_k + conj Z_j) / 2, O_k = (Z_k - conj Z_j) / 2i.
      const T er = T(0.5) * (ar + br), ei = T(0.5) * (ai - bi);
      const T or_ = T(0.5) * (ai + bi), oi = T(-0.5) * (ar - br);
      // X_k = E_k + w^k O_k and X_(m-k) = conj(E_k) + w^(m-k) conj(O_k).
      const T wr = w[2 * k], wi = w[2 * k + 1];
      const T xr = er + (wr * or_ - wi * oi), xi = ei + (wr * oi + wi * or_);
      const T vr = w[2 * (m - k)], vi = w[2 * (m - k) + 1];
      const T yr = er + (vr * or_ + vi * oi), yi = -ei + (vi * or_ - vr * oi);
      put(r, k, xr, xi);
      if (m - k != k)
        put(r, m - k, yr, yi);
    }
  }
  void put(T *r, int k, T re, T im) const
  {
    if (k == 0)
      r[0] = re;
    else if (k == half_)
      r[1] = re;
    else {
      r[2 * k] = re;
      r[2 * k + 1] = im;
    }
  }
  void even_backward(T *r)
  {
    const int m = half_;
    T *Z = scratch_.data();
    const T *w = twiddle_.data();
    auto get = [&](int k, T &re, T &im) {
      if (k == 0) {
        re = r[0];
        im = 0;
      } else if (k == m) {
        re = r[1];
        im = 0;
      } else {
        re = r[2 * k];
        im = r[2 * k + 1];
      }
    };
    for (int k = 0; k < m; ++k) {
      T ar, ai, br, bi;
      get(k, ar, ai);
      get(m - k, br, bi);
      // E_k = (X_k + conj X_(m-k)) / 2, O_k = (X_k - conj X_(m-k)) conj(w^k) / 2.
      const T er = T(0.5) * (ar + br), ei = T(0.5) * (ai - bi);
      const T dr = T(0.5) * (ar - br), di = T(0.5) * (ai + bi);
      const T wr = w[2 * k], wi = -w[2 * k + 1];
      const T or_ = dr * wr - di * wi, oi = dr * wi + di * wr;
      // Z_k = E_k + i O_k.
      Z[2 * k] = er - oi;
      Z[2 * k + 1] = ei + or_;
    }
    real_->run(Z, false, r, m, 1);
    const T s = T(1) / T(m);
    for (int j = 0; j < n_; ++j)
      r[j] *= s;
  }

  int n_, half_;
  std::unique_ptr<ChirpDft<T, Api>> full_, real_;
  std::vector<T> scratch_, twiddle_;
};

} // namespace netlib
} // namespace libfft_implementation
