/*
 * Fits a polynomial by least squares to a sliding window of frames and puts out its value or
 * derivatives, column by column. The functions in gram_sg turn window half-width, order,
 * evaluation point and derivative into one weight per frame of the window. streamAttributes
 * corrects the settings, computes the weights for each derivative and sizes the ring; frames then
 * only stores rows and forms weighted sums. It must therefore run before frames, while reset
 * empties the window and keeps the weights.
 */
#include "tavo/modules/TaVoSavitzkyGolay.h"

#include <algorithm>
#include <climits>
#include "tavo/TaVoBounds.h"

namespace gram_sg {

// Value at i of the s-th derivative of the Gram polynomial of order k over the points -m ... m. k
// must not exceed 2m: at kk = 2m + 1 the divisor 2m - kk + 1 is zero. For m = 1, k = 2, s = 0 and
// i = 1 the last step gives 3 * 1 - 2 * 1 = 1.
double GramPoly(int i, int m, int k, int s)
{
  if (k < 0 || s < 0)
    return 0.0;
  // Table over the orders 0 ... k and the derivatives 0 ... s (the recurrence
  // evaluated bottom-up instead of as a three-way recursion).
  std::vector<std::vector<double>> G(static_cast<size_t>(k) + 1,
                                     std::vector<double>(static_cast<size_t>(s) + 1, 0.0));
  for (int d = 0; d <= s; ++d)
    G[0][d] = d == 0 ? 1.0 : 0.0;
  for (int kk = 1; kk <= k; ++kk)
    for (int d = 0; d <= s; ++d) {
      const double prev2 = kk >= 2 ? G[kk - 2][d] : 0.0;
      // The d-th derivative of i * G is i times the d-th derivative of G plus d times the one
      // below it, hence the entry from column d - 1.
      const double prevD = d >= 1 ? G[kk - 1][d - 1] : 0.0;
      G[kk][d] = (4.0 * kk - 2.0) / (kk * (2.0 * m - kk + 1.0)) * (i * G[kk - 1][d] + d * prevD) -
                 ((kk - 1.0) * (2.0 * m + kk)) / (kk * (2.0 * m - kk + 1.0)) * prev2;
    }
  return G[k][s];
}

// Product of the b factors from a - b + 1 up to a: GenFact(5, 2) is 4 * 5 = 20, and b = 0 leaves
// the loop empty and gives 1.
double GenFact(int a, int b)
{
  double f = 1.0;
  for (int j = a - b + 1; j <= a; ++j)
    f *= j;
  return f;
}

namespace {

// (2k + 1) GenFact(2m, k) / GenFact(2m + k + 1, k + 1) for k = 0 ... n, each
// from the one before (the factorials themselves overflow at large orders).
std::vector<double> gramNorms(int m, int n)
{
  // For m = 1 the factor q runs 1/3, 1/6, 1/30, which gives r = 1/3, 1/2, 1/6.
  std::vector<double> r(static_cast<size_t>(n) + 1);
  double q = 1.0 / (2.0 * m + 1.0);
  for (int k = 0; k <= n; ++k) {
    if (k > 0)
      q *= (2.0 * m - k + 1.0) / (2.0 * m + k + 1.0);
    r[static_cast<size_t>(k)] = (2.0 * k + 1.0) * q;
  }
  return r;
}

} // namespace

// Weight of the point i in a fit of order n, for the s-th derivative at t. ComputeWeights forms
// the same sum for the whole window at once and cuts n to 2m, which is left to the caller here.
double Weight(int i, int t, int m, int n, int s)
{
  const std::vector<double> r = gramNorms(m, n);
  double sum = 0.0;
  for (int k = 0; k <= n; ++k)
    sum += r[static_cast<size_t>(k)] * GramPoly(i, m, k, 0) * GramPoly(t, m, k, s);
  return sum;
}

// Weights for the points -m ... m, the one for i at index i + m. With m = 1, n = 1 and t = 0 they
// are 1/3 each for s = 0, and -1/2, 0, 1/2 for s = 1. A negative m, n or s gives zeros, just one
// of them if m is negative.
std::vector<double> ComputeWeights(int m, int t, int n, int s)
{
  const size_t L = 2 * static_cast<size_t>(std::max(m, 0)) + 1;
  std::vector<double> w(L, 0.0);
  if (m < 0 || n < 0 || s < 0)
    return w;
  // Without this cut, k = 2m + 1 would make the divisors of a and b below zero in value.
  n = std::min(n, 2 * m); // the polynomials of 2m + 1 points end at order 2m
  const size_t N = static_cast<size_t>(n) + 1, D = static_cast<size_t>(s) + 1;
  // The Gram polynomials and their derivatives up to s at t, G[k][d], by the
  // recurrence in k; then the coefficient of each polynomial, r_k G_k^(s)(t).
  std::vector<double> G(N * D, 0.0);
  G[0] = 1.0;
  for (size_t k = 1; k < N; ++k) {
    const double a = (4.0 * k - 2.0) / (k * (2.0 * m - k + 1.0)),
                 b = ((k - 1.0) * (2.0 * m + k)) / (k * (2.0 * m - k + 1.0));
    for (size_t d = 0; d < D; ++d) {
      const double prevD = d >= 1 ? G[(k - 1) * D + d - 1] : 0.0,
                   prev2 = k >= 2 ? G[(k - 2) * D + d] : 0.0;
      G[k * D + d] = a * (t * G[(k - 1) * D + d] + static_cast<double>(d) * prevD) - b * prev2;
    }
  }
  std::vector<double> c = gramNorms(m, n);
  for (size_t k = 0; k < N; ++k)
    c[k] *= G[k * D + static_cast<size_t>(s)];
  // Every point: its Gram polynomials by the same recurrence, summed with
  // those coefficients (linear in the window and the order, where one
  // polynomial evaluated per point and order was cubic).
  std::vector<double> P(N);
  for (int i = -m; i <= m; ++i) {
    P[0] = 1.0;
    double sum = c[0];
    for (size_t k = 1; k < N; ++k) {
      const double a = (4.0 * k - 2.0) / (k * (2.0 * m - k + 1.0)),
                   b = ((k - 1.0) * (2.0 * m + k)) / (k * (2.0 * m - k + 1.0));
      P[k] = a * i * P[k - 1] - (k >= 2 ? b * P[k - 2] : 0.0);
      sum += c[k] * P[k];
    }
    w[static_cast<size_t>(i + m)] = sum;
  }
  return w;
}

std::ostream &operator<<(std::ostream &os, const SavitzkyGolayFilterConfig &c)
{
  os << "m                       : " << c.m << "\n";
  os << "Window Size (2*m+1)     : " << 2 * c.m + 1 << "\n";
  os << "n (Order)               :" << c.n << "\n";
  os << "s (Differentiate)       : " << c.s << "\n";
  os << "t: Filter point ([-m,m]): " << c.t << "\n";
  return os;
}

// dt is time_step to the power s, the divisor that turns a derivative per frame into one per unit
// of time. streamAttributes passes a step of 1.0, so dt stays 1 there and the module's derivatives
// are per frame.
void SavitzkyGolayFilter::init()
{
  weights = ComputeWeights(static_cast<int>(config.m), config.t, static_cast<int>(config.n),
                           static_cast<int>(config.s));
  dt = 1.0;
  for (unsigned int j = 0; j < config.s; ++j)
    dt *= config.time_step;
}

} // namespace gram_sg

namespace {

constexpr int kMostOrder = 32;

} // namespace

TaVoSavitzkyGolay::TaVoSavitzkyGolay(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      sizeAttr(this, "size", "Window Size [=2*m+1 frames, >= 3]", true, 3),
      orderAttr(this, "order", "Polynomial Order [< size, <= 32]", true, 2),
      positionAttr(this, "position", "Evaluation Position in Window [-m, m]", true, 0),
      derivationAttr(this, "derivation",
                     "Which Derivative d to output [d <= order], if negative, calculate up to -d",
                     true, 0)
{}

int TaVoSavitzkyGolay::streamAttributes(bool hasTimeTags, double rate, double offset,
                                        unsigned int width, unsigned int, const char **labels,
                                        bool hasVarSize, double domain, unsigned int)
{
  // Every frame costs the window times the columns times the derivatives: at
  // most 1025 frames.
  int S = sizeAttr.value <= 2 ? sizeAttr.value
                              : static_cast<int>(tavo_bounds::clipCount(
                                    this, "window size", sizeAttr.value, 3,
                                    tavo_bounds::mostItems(width + 1ull, 1025u) | 1u));
  // Sizes below 3 have not gone through clipCount and become 3 here. An even size goes up to the
  // next odd one so that the window has a middle frame: 4 becomes 5, with m = 2. The upper limit
  // was made odd by | 1u, so this step cannot pass it.
  if (S <= 2) {
    signalWarning("Window size must be >= 3, changed to: 3");
    S = 3;
  } else if (S % 2 == 0) {
    S += 1;
    signalWarning("Window size must be odd, changed to: " + std::to_string(S));
  }
  const int m = (S - 1) / 2;
  int n = orderAttr.value;
  if (n < 1) {
    signalWarning("Polynomial Order must be >= 1");
    n = 1;
  } else if (n >= 2 * m + 1) {
    n = 2 * m;
    signalWarning("Polynomial Order must be < window size, changed to: " + std::to_string(n));
  }
  // Beyond this order the Gram polynomials' recurrence loses the weights'
  // digits (a fit of that order follows the noise anyway).
  if (n > kMostOrder) {
    n = kMostOrder;
    signalWarning("Polynomial Order must be <= " + std::to_string(kMostOrder) +
                  ", changed to: " + std::to_string(n));
  }
  int d = derivationAttr.value, first = 0;
  unsigned int K = 1;
  if (d < 0) {
    // -2 with order 4 gives K = 3 filters, for the derivatives 0, 1 and 2. INT_MIN has no positive
    // counterpart in int, so it is taken as n instead of being negated.
    const int k = std::min(n, d == INT_MIN ? n : -d);
    K = static_cast<unsigned int>(k) + 1;
    signalWarning("Will output derivatives 0 to " + std::to_string(k));
  } else {
    if (d > n) {
      signalWarning("Derivative to calculate must be <= polynomial order, changed to: " +
                    std::to_string(n));
      d = n;
    }
    first = d;
  }
  // -m is the oldest frame of the window, 0 the middle one and m the newest; a position outside
  // moves to the nearer end.
  const int t = std::max(-m, std::min(m, positionAttr.value));
  filters.resize(K);
  for (unsigned int i = 0; i < K; ++i) {
    filters[i].config = {static_cast<unsigned int>(m), t, static_cast<unsigned int>(n),
                         static_cast<unsigned int>(first) + i, 1.0};
    filters[i].init();
  }
  period = 1000.0 / rate;
  W = width;
  L = static_cast<unsigned int>(2 * m + 1);
  ring.assign(static_cast<size_t>(L) * W, 0.0f);
  p = 0;
  filled = false;
  output.assign(static_cast<size_t>(K) * W, 0.0f);
  const char **outLabels = labels;
  if (K >= 2) {
    // All strings get their places before the first c_str() is taken, since a later growth of
    // labelStore could leave labelPtrs dangling. Each input column owns K neighbouring labels, as
    // in Col0Deriv0, Col0Deriv1, Col1Deriv0.
    labelStore.assign(static_cast<size_t>(K) * W, std::string());
    labelPtrs.assign(labelStore.size(), nullptr);
    for (unsigned int c = 0; c < W; ++c)
      for (unsigned int i = 0; i < K; ++i) {
        std::string base = labels && labels[c] ? labels[c] : "Col" + std::to_string(c);
        labelStore[c * K + i] = base + "Deriv" + std::to_string(i);
        labelPtrs[c * K + i] = labelStore[c * K + i].c_str();
      }
    outLabels = labelPtrs.empty() ? nullptr : labelPtrs.data();
  }
  return propagateStreamAttributes(hasTimeTags, rate, offset, K * W, 1, outLabels, hasVarSize,
                                   domain, 1);
}

// The old rows stay in the ring but are not read: filled holds the output back until L new frames
// have overwritten them.
int TaVoSavitzkyGolay::reset()
{
  p = 0;
  filled = false;
  return propagateReset();
}

int TaVoSavitzkyGolay::frames(double time, double weight, float *values, unsigned int size,
                              unsigned int num)
{
  if (L == 0)
    return 0;
  const unsigned int K = static_cast<unsigned int>(filters.size());
  for (unsigned int f = 0; f < num; ++f) {
    const float *v = values + static_cast<size_t>(f) * size;
    float *row = ring.data() + static_cast<size_t>(p) * W;
    // A frame shorter than W is padded with zeros, so that nothing of the overwritten row remains;
    // a longer one is cut.
    const unsigned int n = size < W ? size : W;
    for (unsigned int i = 0; i < n; ++i)
      row[i] = v[i];
    for (unsigned int i = n; i < W; ++i)
      row[i] = 0.0f;
    // After this step p names the row to be overwritten next, which in a full ring is the oldest.
    // The first L - 1 frames give no output: a window of 5 answers first on the fifth frame.
    if (++p == L) {
      p = 0;
      filled = true;
    }
    if (!filled)
      continue;
    for (unsigned int c = 0; c < W; ++c)
      for (unsigned int i = 0; i < K; ++i) {
        const std::vector<double> &w = filters[i].weights;
        // Starting at p, l runs from the oldest frame to the newest, which matches the weights for
        // i = -m ... m. The sum is rounded to float after every term.
        float acc = static_cast<float>(ring[static_cast<size_t>(p % L) * W + c] * w[0]);
        for (unsigned int l = 1; l < L; ++l)
          acc = static_cast<float>(acc + ring[static_cast<size_t>((p + l) % L) * W + c] * w[l]);
        output[static_cast<size_t>(c) * K + i] = static_cast<float>(acc / filters[i].dt);
      }
    // The output carries the time of the newest frame in the window. A nonzero result ends the
    // block at once, and its remaining frames do not enter the ring.
    const int r = propagateFrames(time + f * period, weight, output.data(), K * W, 1);
    if (r != 0)
      return r;
  }
  return 0;
}
