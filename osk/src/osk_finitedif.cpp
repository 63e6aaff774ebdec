/*
 * Computes finite-difference weights as exact fractions and applies them to float samples. The
 * first lookup solves a small linear system for each supported method, derivative order and
 * accuracy, and keeps the results in one static table. Later lookups only search that table by
 * stencil size, and the weight functions convert the entry found to floats. The two apply
 * functions use only the weights they are given, so those must be filled in first.
 */
#include "osk/osk_finitedif.h"

#include <cstdlib>
#include <vector>

namespace {

using Int = __int128;

Int gcd(Int a, Int b)
{
  if (a < 0)
    a = -a;
  if (b < 0)
    b = -b;
  while (b) {
    const Int t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// Kept in lowest terms with a positive denominator, so zero is 0/1 and testing n == 0 is enough.
// The reduction after each operation also keeps the products small.
struct Rational {
  Int n = 0, d = 1;
  Rational(Int num = 0, Int den = 1) : n(num), d(den) { normalise(); }
  void normalise()
  {
    if (d < 0) {
      n = -n;
      d = -d;
    }
    const Int g = gcd(n, d);
    if (g > 1) {
      n /= g;
      d /= g;
    }
  }
};

Rational operator-(const Rational &a, const Rational &b)
{
  return Rational(a.n * b.d - b.n * a.d, a.d * b.d);
}
Rational operator*(const Rational &a, const Rational &b)
{
  return Rational(a.n * b.n, a.d * b.d);
}
Rational operator/(const Rational &a, const Rational &b)
{
  return Rational(a.n * b.d, a.d * b.n);
}

// Exact stencil weights for derivative d on the points s.
osk_fd_entry solve(const std::vector<int> &s, int d, int accuracy)
{
  const int S = static_cast<int>(s.size());
  std::vector<std::vector<Rational>> m(S, std::vector<Rational>(S + 1));
  for (int k = 0; k < S; ++k) {
    Int p = 1;
    for (int j = 0; j < S; ++j) {
      Int v = 1;
      for (int e = 0; e < k; ++e)
        v *= s[j];
      // Row k asks that the sum of w[j] * s[j]^k be k! for k == d and 0 otherwise. For k = 0 the
      // power loop does not run, so the point 0 gives 1.
      m[k][j] = Rational(v);
    }
    Int fact = 1;
    for (int e = 2; e <= k; ++e)
      fact *= e;
    (void)p;
    m[k][S] = Rational(k == d ? fact : 0);
  }
  for (int c = 0; c < S; ++c) {
    int piv = c;
    // Distinct points make the matrix invertible, so a nonzero pivot exists at or below row c; a
    // repeated point would run this search past the last row.
    while (m[piv][c].n == 0)
      ++piv;
    std::swap(m[piv], m[c]);
    for (int r = 0; r < S; ++r) {
      if (r == c || m[r][c].n == 0)
        continue;
      // Copied before the loop below, whose first step clears m[r][c].
      const Rational f = m[r][c] / m[c][c];
      for (int k = c; k <= S; ++k)
        m[r][k] = m[r][k] - f * m[c][k];
    }
  }
  osk_fd_entry e{};
  e.size = S;
  e.accuracy = accuracy;
  Int lcm = 1;
  std::vector<Rational> w(S);
  for (int j = 0; j < S; ++j) {
    w[j] = m[j][S] / m[j][j];
    // Points -1, 0, 1 with d = 1 give -1/2, 0, 1/2: denominator 2, numerators -1, 0, 1.
    lcm = lcm / gcd(lcm, w[j].d) * w[j].d;
  }
  e.denominator = static_cast<long long>(lcm);
  for (int j = 0; j < S; ++j)
    e.numerators[j] = static_cast<long long>(w[j].n * (lcm / w[j].d));
  return e;
}

struct Tables {
  // [method][order][index]
  std::vector<osk_fd_entry> rows[3][7];
  Tables()
  {
    for (int d = 1; d <= 4; ++d) {
      // Together with the centred limits below, this caps stencils at 9 points.
      const int amax = d == 4 ? 5 : 6;
      for (int a = 1; a <= amax; ++a) {
        const int S = d + a;
        std::vector<int> fwd(S), bwd(S);
        for (int j = 0; j < S; ++j) {
          fwd[j] = j;
          bwd[j] = j - (S - 1);
        }
        rows[FD_FORWARD][d].push_back(solve(fwd, d, a));
        rows[FD_BACKWARD][d].push_back(solve(bwd, d, a));
      }
    }
    for (int d = 1; d <= 6; ++d) {
      const int amax = d <= 2 ? 8 : (d <= 4 ? 6 : 2);
      for (int a = 2; a <= amax; a += 2) {
        // Orders 1 and 2 share a size, as do 3 and 4, or 5 and 6: d = 3, a = 4 takes 7 points,
        // offsets -3 to 3.
        const int S = a + 2 * ((d - 1) / 2) + 1;
        std::vector<int> c(S);
        for (int j = 0; j < S; ++j)
          c[j] = j - S / 2;
        rows[FD_CENTERED][d].push_back(solve(c, d, a));
      }
    }
  }
};

const Tables &tables()
{
  static const Tables t; // generated at first use (stream set-up, not per frame)
  return t;
}

void write(float *w, const osk_fd_entry &e)
{
  const float inv = 1.0f / static_cast<float>(e.denominator);
  for (int j = 0; j < e.size; ++j)
    w[j] = static_cast<float>(e.numerators[j]) * inv;
}

} // namespace

// The pointer stays valid until the static table is destroyed at program exit. Combinations that
// were not generated, such as forward order 5, give null.
const osk_fd_entry *osk_fd_entry_of(int method, int order, int size)
{
  if (method < 0 || method > 2 || order < 1 || order > 6)
    return nullptr;
  const std::vector<osk_fd_entry> &row = tables().rows[method][order];
  for (const osk_fd_entry &e : row)
    if (e.size == size)
      return &e;
  return nullptr;
}

int accuracy_to_filtersize(int method, int d, int a)
{
  if (method == FD_BACKWARD || method == FD_FORWARD)
    return d + a;
  if (method == FD_CENTERED)
    return a + 2 * ((d - 1) / 2) + 1;
  return 0;
}

int filtersize_to_accuracy(int method, int d, int S)
{
  if (method == FD_BACKWARD || method == FD_FORWARD)
    return S - d;
  if (method == FD_CENTERED)
    return S - 1 - 2 * ((d - 1) / 2);
  return 0;
}

// Without a matching entry weights is left untouched, and the result is still 1.
int finitedifferences_weights_by_filtersize(float *weights, int order, int size, int method)
{
  if (size <= 0)
    return 1;
  if (const osk_fd_entry *e = osk_fd_entry_of(method, order, size))
    write(weights, *e);
  return 1;
}

int finitedifferences_weights_by_accuracy(float *weights, int order, int accuracy, int method)
{
  const int S = accuracy_to_filtersize(method, order, accuracy);
  if (S > 0)
    finitedifferences_weights_by_filtersize(weights, order, S, method);
  return 1;
}

void finitedifferences(float *out, const float *x, const float *w, unsigned int S)
{
  float s = 0.0f;
  // Skipping zero weights keeps a NaN or infinity in an unused sample out of the sum.
  for (unsigned int j = 0; j < S; ++j)
    if (w[j] != 0.0f)
      s += w[j] * x[j];
  *out = s;
}

// Input holds S consecutive rows of F floats, one weight per row. Out is cleared before input is
// read, so the two must not overlap.
void finitedifferences_vector(float *out, const float *input, unsigned int F, const float *w,
                              unsigned int S)
{
  if (F == 0)
    return;
  for (unsigned int c = 0; c < F; ++c)
    out[c] = 0.0f;
  for (unsigned int j = 0; j < S; ++j) {
    if (w[j] == 0.0f)
      continue;
    const float *row = input + static_cast<size_t>(j) * F;
    for (unsigned int c = 0; c < F; ++c)
      out[c] += w[j] * row[c];
  }
}
