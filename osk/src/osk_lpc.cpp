#include "osk/osk_lpc.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "osk/osk_correlation.h"

namespace {

const float kTiny = 1.17549435e-38f;

bool negligible(float v)
{
  return std::fabs(v) <= kTiny;
}

// Work arrays of the root finder: on the stack up to a modest degree, so that
// per-frame callers allocate nothing.
class Scratch {
public:
  explicit Scratch(size_t n, double fill = 0.0)
  {
    if (n > kLocal) {
      heap.assign(n, fill);
      ptr = heap.data();
    } else {
      for (size_t i = 0; i < n; ++i)
        local[i] = fill;
      ptr = local;
    }
  }
  double &operator[](size_t i) { return ptr[i]; }
  double *data() { return ptr; }

private:
  static constexpr size_t kLocal = 128;
  double local[kLocal];
  std::vector<double> heap;
  double *ptr;
};

} // namespace

void osk_levinson_stride(float *a, int as, unsigned int N, float *error, const float *r, int rs)
{
  auto A = [&](unsigned int i) -> float & { return a[static_cast<long>(i) * as]; };
  auto R = [&](unsigned int i) { return r[static_cast<long>(i) * rs]; };
  if (N == 0)
    return;
  A(0) = 1.0f;
  if (negligible(R(0)) || N < 2) {
    for (unsigned int i = 1; i < N; ++i)
      A(i) = 0.0f;
    *error = N < 2 ? R(0) : 0.0f;
    return;
  }
  float k = -R(1) / R(0);
  A(1) = k;
  float e = R(0) + k * R(1);
  *error = e;
  for (unsigned int i = 1; i + 1 < N; ++i) {
    if (negligible(e)) {
      for (unsigned int j = i + 1; j < N; ++j)
        A(j) = 0.0f;
      return;
    }
    float acc = R(i + 1);
    for (unsigned int j = 1; j <= i; ++j)
      acc += A(j) * R(i + 1 - j);
    k = -acc / e;
    A(i + 1) = k;
    e = e + k * acc;
    *error = e;
    for (unsigned int j = 1; j <= i / 2; ++j) {
      const float lo = A(j), hi = A(i + 1 - j);
      A(j) = lo + k * hi;
      A(i + 1 - j) = hi + k * lo;
    }
    if (i % 2)
      A((i + 1) / 2) = A((i + 1) / 2) * (1.0f + k);
  }
}

void osk_levinson(float *lpc, unsigned int N, float *error, const float *r)
{
  osk_levinson_stride(lpc, 1, N, error, r, 1);
}

void osk_lpc_stride(float *lpc, int lpcStride, unsigned int N, float *error, float *r, int rStride,
                    const float *input, int inputStride, unsigned int L)
{
  osk_correlation_raw_stride(r, rStride, N, input, inputStride, input, inputStride, L);
  osk_levinson_stride(lpc, lpcStride, N, error, r, rStride);
}

void osk_lpc(float *lpc, unsigned int N, float *error, float *r, const float *input, unsigned int L)
{
  osk_correlation_raw(r, N, input, input, L);
  osk_levinson(lpc, N, error, r);
}

void find_quad(const double *a, int n, double *b, double *quad, double *err, int *iter)
{
  Scratch c(static_cast<size_t>(n) + 1);
  double q = quad[0], p = quad[1];
  double best = 1e7, bq = quad[0], bp = quad[1];
  int steps = 0;
  b[0] = 1.0;
  c[0] = 1.0;
  while (steps < 499) {
    ++steps;
    b[1] = a[1] - p;
    c[1] = b[1] - p;
    for (int j = 2; j <= n; ++j) {
      b[j] = a[j] - p * b[j - 1] - q * b[j - 2];
      c[j] = b[j] - p * c[j - 1] - q * c[j - 2];
    }
    double D = c[n - 1] * c[n - 3] - c[n - 2] * c[n - 2];
    if (std::fabs(D) < 1e-10)
      D = D < 0 ? -1e-8 : 1e-8;
    const double dq = (b[n - 1] * c[n - 1] - b[n] * c[n - 2]) / D;
    const double dp = (b[n] * c[n - 3] - b[n - 1] * c[n - 2]) / D;
    q += dq;
    p += dp;
    const double s = std::fabs(dq) + std::fabs(dp);
    if (s < best) {
      best = s;
      bq = q;
      bp = p;
    }
    if (!(s > 1e-15))
      break;
  }
  quad[0] = bq;
  quad[1] = bp;
  *err = best;
  *iter = steps + 1;
}

void diff_poly(const double *a, int n, double *b)
{
  b[0] = 1.0;
  for (int j = 1; j < n; ++j)
    b[j] = (n - j) * a[j] / n;
}

void recurse(const double *a, int n, const double *b, int m, double *quad, double *err, int *iter)
{
  if (std::fabs(b[m]) < 1e-16)
    --m;
  if (m == 2) {
    quad[0] = b[2];
    quad[1] = b[1];
    *err = 0;
    *iter = 0;
    return;
  }
  if (m < 2) {
    *err = 0;
    *iter = 0;
    return;
  }
  Scratch c(static_cast<size_t>(m) + 1);
  double x[2] = {quad[0], quad[1]};
  find_quad(b, m, c.data(), x, err, iter);
  const double t = std::fabs(x[0] - quad[0]) + std::fabs(x[1] - quad[1]);
  if (*err < 1e-12) {
    quad[0] = x[0];
    quad[1] = x[1];
  }
  if ((*iter > 5 && t < 1e-4) || (*iter > 20 && t < 0.1)) {
    diff_poly(b, m, c.data());
    recurse(a, n, c.data(), m - 1, x, err, iter);
    quad[0] = x[0];
    quad[1] = x[1];
  }
}

void deflate(const double *a, int n, double *b, const double *quad, double *err)
{
  const double q = quad[0], p = quad[1];
  b[1] = a[1] - p;
  for (int j = 2; j <= n; ++j)
    b[j] = a[j] - p * b[j - 1] - q * b[j - 2];
  *err = std::fabs(b[n - 1]) + std::fabs(b[n]);
}

void get_quads(double *p, int n, double *quad, double *list)
{
  if (n <= 0)
    return;
  if (p[0] != 1.0) {
    for (int j = 1; j <= n; ++j)
      p[j] /= p[0];
    p[0] = 1.0;
  }
  if (n == 1) {
    list[0] = p[1];
    return;
  }
  if (n == 2) {
    list[0] = p[1];
    list[1] = p[2];
    return;
  }
  Scratch A(static_cast<size_t>(n) + 1), B(static_cast<size_t>(n) + 1);
  for (int j = 0; j <= n; ++j)
    A[j] = p[j];
  B[0] = 1.0;
  int m = n;
  bool first = true;
  for (;;) {
    if (!first) {
      quad[0] = 0.314159;
      quad[1] = 0.278127;
    }
    first = false;
    // Random restarts are bounded; the factor with the smallest remainder is kept.
    double bestRem = HUGE_VAL, best[2] = {quad[0], quad[1]};
    for (int attempt = 0; attempt < 200; ++attempt) {
      double err;
      int iter;
      find_quad(A.data(), m, B.data(), quad, &err, &iter);
      if (err > 1e-7) {
        diff_poly(A.data(), m, B.data());
        recurse(A.data(), m, B.data(), m - 1, quad, &err, &iter);
      }
      double rem;
      deflate(A.data(), m, B.data(), quad, &rem);
      if (rem < bestRem) {
        bestRem = rem;
        best[0] = quad[0];
        best[1] = quad[1];
      }
      if (!(rem > 1e-4))
        break;
      quad[0] = static_cast<float>(std::rand()) / 214748364.8 - 5.0;
      quad[1] = static_cast<float>(std::rand()) / 214748364.8 - 5.0;
    }
    quad[0] = best[0];
    quad[1] = best[1];
    double rem;
    deflate(A.data(), m, B.data(), quad, &rem);
    list[m - 2] = quad[1];
    list[m - 1] = quad[0];
    for (int j = 0; j <= m - 2; ++j)
      A[j] = B[j];
    if (m <= 4)
      break;
    m -= 2;
  }
  // The quotient left has degree m - 2 (1 or 2).
  list[0] = B[1];
  if (m - 2 == 2)
    list[1] = B[2];
}

int roots(const double *list, int n, double *wr, double *wi)
{
  int count = 0;
  int k = n;
  for (; k > 1; k -= 2) {
    const double p = list[k - 2], q = list[k - 1];
    const double h = -p / 2.0, d = h * h - q;
    if (d < 0) {
      wr[k - 2] = wr[k - 1] = h;
      wi[k - 2] = std::sqrt(-d);
      wi[k - 1] = -std::sqrt(-d);
      count += 2;
    } else {
      const double r1 = h >= 0 ? h + std::sqrt(d) : h - std::sqrt(d);
      wr[k - 2] = r1;
      if (r1 != 0) {
        wr[k - 1] = q / r1;
        count += 2;
      } else {
        wr[k - 1] = 0;
      }
      wi[k - 2] = wi[k - 1] = 0;
    }
  }
  if (k == 1) {
    wr[0] = -list[0];
    wi[0] = 0;
    count += 1;
  }
  return count;
}
