// Hand-over between the library's containers and expressions and the FFT
// library's in-place transforms: fills of the real or complex view of a
// destination, the complex FFT of an expression, the inverse and forward
// real FFT of a packed half spectrum.
#ifndef DORIX_SIG_PROC_FFT_BRIDGE_H
#define DORIX_SIG_PROC_FFT_BRIDGE_H

#include <type_traits>

#include "dorix/dorix_dense_vector"
#include "libfft/libfft.h"

namespace dorix {
namespace sig_proc {
namespace hh {

namespace detail_fill {
template <class T> struct real_of {
  using type = T;
};
template <class T> struct real_of<cplx<T>> {
  using type = T;
};

template <class D> using dest_elem_t = std::decay_t<decltype(std::declval<D &>().data[0])>;
template <class D> using dest_real_t = typename real_of<dest_elem_t<D>>::type;

// An expression source must be one-dimensional for the n values taken.
inline void check_expression_shape(int rows, int cols, int n)
{
  const int L = rows * cols;
  bool ok;
  if (L >= n) {
    const int m = n > 0 ? n : 0;
    int r = rows, c = cols;
    if (r > c)
      r = m;
    else if (c > r)
      c = m;
    ok = r < 2 || c < 2;
  } else {
    ok = rows < 2 || cols < 2;
  }
  if (!ok)
    dorix::detail::orientation_error("VectorRange:: ");
}

template <class S, class Tag> inline const void *source_address(const S &s, Tag)
{
  if constexpr (std::is_same<Tag, container_tag>::value)
    return static_cast<const void *>(s.data);
  else
    return nullptr;
}
} // namespace detail_fill

// Writes n values into the complex view of dst: source element k (a real v
// becoming (v, 0)) for k < min(L, n), zeros for L..n-1.
template <class S, class D, class Tag>
inline void assign_to_complex(int n, const S &src, D &dst, Tag tag)
{
  using R = detail_fill::dest_real_t<D>;
  const auto &h = make_handle(src);
  const int L = h.rows() * h.cols();
  if constexpr (std::is_same<Tag, expression_tag>::value)
    detail_fill::check_expression_shape(h.rows(), h.cols(), n);
  if (n <= 0)
    return;
  cplx<R> *out = reinterpret_cast<cplx<R> *>(dst.data);
  int k = 0;
  if (detail_fill::source_address(src, tag) != static_cast<const void *>(dst.data)) {
    for (; k < L && k < n; ++k)
      out[k] = dorix::detail::convert<cplx<R>>(h.elem(k));
  }
  for (k = L < 0 ? 0 : L; k < n; ++k)
    out[k] = cplx<R>(0, 0);
}

// Writes n values into the real view of dst: source element k for k <
// min(L, n), zeros for L..n-1.
template <class S, class D, class Tag>
inline void assign_to_real(int n, const S &src, D &dst, Tag tag)
{
  using R = detail_fill::dest_real_t<D>;
  const auto &h = make_handle(src);
  const int L = h.rows() * h.cols();
  if constexpr (std::is_same<Tag, expression_tag>::value)
    detail_fill::check_expression_shape(h.rows(), h.cols(), n);
  if (n <= 0)
    return;
  R *out = reinterpret_cast<R *>(dst.data);
  int k = 0;
  if (detail_fill::source_address(src, tag) != static_cast<const void *>(dst.data)) {
    for (; k < L && k < n; ++k)
      out[k] = static_cast<R>(h.elem(k));
  }
  for (k = L < 0 ? 0 : L; k < n; ++k)
    out[k] = R(0);
}

// Complex FFT of a real expression zero-padded (or cut) to a power of two:
// n, or the element count when n is 0, rounded up (at least 2).
template <class E>
inline DoriXVector<cplx<float>> fft(const E &e, int n, fft_list_s *setup, vector_tag = {})
{
  const auto &h = make_handle(e);
  const int T = n != 0 ? n : h.rows() * h.cols();
  int N = 2;
  while (N < T)
    N *= 2;
  DoriXVector<cplx<float>> out(N, cplx<float>(0, 0), h.cols() == 1);
  assign_to_complex(N, e, out, expression_tag());
  float *d = reinterpret_cast<float *>(out.data);
  if (!libfft::complexfft(d, d, N, 1, setup))
    DoriXError("fft_vec:: Error in complexfft");
  return out;
}

} // namespace hh

// Inverse real FFT of size n of the packed spectrum into the real view of out.
template <class S, class O>
inline O &realifft_vec(const S &spectrum, O &out, int n, fft_list_s *setup)
{
  using R = hh::detail_fill::dest_real_t<O>;
  using Tag =
      std::conditional_t<dorix::detail::is_container_source<S>(), container_tag, expression_tag>;
  const auto &h = make_handle(spectrum);
  const int L = h.rows() * h.cols();
  const int half = n / 2;
  R *real = reinterpret_cast<R *>(out.data);
  const R last =
      (n % 2 && L > half) ? static_cast<R>(dorix::detail::convert<cplx<R>>(h.elem(half)).re) : R(0);
  hh::assign_to_complex(half, spectrum, out, Tag());
  if (n % 2) {
    real[n - 1] = last;
    if constexpr (is_cplx<hh::detail_fill::dest_elem_t<O>>::value)
      real[n] = R(0);
  }
  if (!libfft::realfft(real, real, n, -1, setup))
    DoriXError("realifft_vec:: Error in realfft");
  return out;
}

// Forward real FFT of n values of src into the packed spectrum in dst.
template <class S, class D> inline D &realfft_vec(const S &src, D &dst, int n, fft_list_s *setup)
{
  using R = hh::detail_fill::dest_real_t<D>;
  using Tag =
      std::conditional_t<dorix::detail::is_container_source<S>(), container_tag, expression_tag>;
  hh::assign_to_real(n, src, dst, Tag());
  R *real = reinterpret_cast<R *>(dst.data);
  if (!libfft::realfft(real, real, n, 1, setup))
    DoriXError("realfft_vec:: Error in realfft");
  return dst;
}

} // namespace sig_proc
} // namespace dorix

#endif
