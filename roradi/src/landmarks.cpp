// Framing and landmark picking.
#include "roradi/landmarks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "deep_copy.h"
#include "sizes.h"

using dorix::DoriXMatrix;
using dorix::DoriXVector;

// Cuts a signal into frames and picks the peaks and valleys of a curve. Fenframe returns one frame
// per column, along with the sample index behind each value. Fgetminmax collects the local maxima
// and the lowest point between neighbours, then visits the maxima from the smallest up, dropping
// those that fail the preferences and merging the valleys around them. Its shorter overloads
// supply default arguments and end in the same routine.
ReturnFenframe::ReturnFenframe(const ReturnFenframe &o)
    : frames(roradi::deepCopy(o.frames)),
      indices(roradi::deepCopy(o.indices))
{}

ReturnFenframe &ReturnFenframe::operator=(const ReturnFenframe &o)
{
  roradi::assignDeep(frames, o.frames);
  roradi::assignDeep(indices, o.indices);
  return *this;
}

ReturnFenframe Fenframe(const DoriXMatrix<float> &signal, int frameSize, int hop, EnframeMode mode)
{
  if (mode == EnframeCentred) {
    if (frameSize % 2 == 0)
      throw "Frame size must be odd";
  } else if (mode != EnframeLeading) {
    throw "unknown mode";
  }
  // The matrix is read through its data pointer as one run of rows * cols samples.
  const int N = roradi::checkedSize(signal.rows, signal.cols);
  const int rows = frameSize > 0 ? frameSize : 0;
  double count = 0;
  if (N > 0 && frameSize > 0 && hop > 0) {
    // With N = 10 and hop 4, centred mode gives trunc(9 / 4 + 1) = 3 frames, around samples 0, 4
    // and 8. Leading mode with frame size 4 gives trunc(6 / 4 + 1) = 2, so the last two samples
    // are in no frame.
    if (mode == EnframeCentred)
      count = std::trunc((N - 1.0) / hop + 1.0);
    else
      count = std::trunc(static_cast<float>(N - frameSize) / static_cast<float>(hop) + 1.0f);
  }
  if (!(count > 0))
    count = 0;
  // Checked while count is still a double, because converting a value beyond the int range is
  // undefined.
  if (count > INT_MAX)
    throw std::length_error("roradi:: size too large");
  const int K = static_cast<int>(count);
  roradi::checkedSize(rows, K);
  ReturnFenframe out;
  out.frames = DoriXMatrix<float>(rows, K, 0.0f);
  out.indices = DoriXMatrix<int>(rows, K, 0);
  const long long first = mode == EnframeCentred ? -static_cast<long long>(frameSize / 2) : 0;
  const float *s = signal.data;
  for (int c = 0; c < K; ++c) {
    const long long anchor = static_cast<long long>(c) * hop + first;
    for (int r = 0; r < rows; ++r) {
      // Positions outside the signal repeat its end samples: a centred frame of size 5 around
      // sample 0 reads 0, 0, 0, 1, 2. N is at least 1 here, as an empty signal gives no columns.
      const long long at = std::min<long long>(std::max<long long>(anchor + r, 0), N - 1);
      out.indices(r, c) = static_cast<int>(at);
      out.frames(r, c) = s[at];
    }
  }
  return out;
}

namespace {

// max that yields NaN when either operand is NaN, so no threshold test removes.
float maxOrNan(float a, float b)
{
  if (std::isnan(a) || std::isnan(b))
    return std::numeric_limits<float>::quiet_NaN();
  return a > b ? a : b;
}

// The first position of the smallest value among x[from..to].
int argminRange(const float *x, int from, int to)
{
  int best = from;
  for (int i = from + 1; i <= to; ++i)
    if (x[i] < x[best])
      best = i;
  return best;
}

} // namespace

ReturnFgetminmax Fgetminmax(const DoriXVector<float> &curve, const DoriXVector<float> &weights,
                            Preferences::SelectionPreferences s)
{
  ReturnFgetminmax out;
  const int n = curve.length;
  const float *x = curve.data;
  std::vector<int> M;
  for (int i = 0; i < n; ++i) {
    // The made-up neighbours outside the curve are one higher than its end values, so at ordinary
    // magnitudes an end point is not taken as a maximum.
    const float before = i > 0 ? x[i - 1] : x[0] + 1.0f;
    const float after = i + 1 < n ? x[i + 1] : x[n - 1] + 1.0f;
    // The strict test on the left picks the first point of a plateau: 1, 3, 3, 2 yields index 1
    // only.
    if (x[i] >= after && x[i] > before)
      M.push_back(i);
  }
  // Without a maximum the minima stay empty too, even if the curve has a lowest point.
  if (M.empty())
    return out;
  const int k = static_cast<int>(M.size());
  // k maxima have k + 1 minima around them: minPos[j] lies to the left of maximum j and minPos[j +
  // 1] to its right.
  std::vector<int> minPos(static_cast<std::size_t>(k + 1));
  minPos[0] = argminRange(x, 0, M[0]);
  for (int j = 1; j < k; ++j)
    minPos[static_cast<std::size_t>(j)] =
        argminRange(x, M[static_cast<std::size_t>(j - 1)], M[static_cast<std::size_t>(j)]);
  minPos[static_cast<std::size_t>(k)] = argminRange(x, M[static_cast<std::size_t>(k - 1)], n - 1);

  // The maxima as a linked list over their first places; each knows its two
  // bounding minima by their first places.
  std::vector<int> prev(static_cast<std::size_t>(k)), next(static_cast<std::size_t>(k));
  std::vector<int> leftMin(static_cast<std::size_t>(k)), rightMin(static_cast<std::size_t>(k));
  float top = x[M[0]];
  for (int j = 0; j < k; ++j) {
    const auto u = static_cast<std::size_t>(j);
    prev[u] = j - 1;
    next[u] = j + 1 < k ? j + 1 : -1;
    leftMin[u] = j;
    rightMin[u] = j + 1;
    top = std::max(top, x[M[u]]);
  }
  // head is the first maximum still in the list and firstMin the place of the minimum before it;
  // both move when the front maximum is removed.
  int head = 0, firstMin = 0;
  std::vector<int> order(static_cast<std::size_t>(k));
  for (int j = 0; j < k; ++j)
    order[static_cast<std::size_t>(j)] = j;
  // Small maxima are judged first, so larger ones are measured against the neighbours and minima
  // that remain. Equal values keep their order along the curve.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return x[M[static_cast<std::size_t>(a)]] < x[M[static_cast<std::size_t>(b)]];
  });
  const double inf = std::numeric_limits<double>::infinity();
  for (const int j : order) {
    const auto u = static_cast<std::size_t>(j);
    const int p = M[u];
    const float v = x[p];
    const int lm = minPos[static_cast<std::size_t>(leftMin[u])];
    const int rm = minPos[static_cast<std::size_t>(rightMin[u])];
    const float a = x[lm], b = x[rm];
    const int pj = prev[u], nj = next[u];
    // A missing neighbour counts as infinitely far away and as high as this maximum, so the
    // distance and local drop tests cannot fail because of it.
    const double pp = pj >= 0 ? M[static_cast<std::size_t>(pj)] : -inf;
    const float pv = pj >= 0 ? x[M[static_cast<std::size_t>(pj)]] : v;
    const double np = nj >= 0 ? M[static_cast<std::size_t>(nj)] : inf;
    const float nv = nj >= 0 ? x[M[static_cast<std::size_t>(nj)]] : v;
    const float w = p < weights.length ? weights[p] : 1.0f;
    const float oneMinus = 1.0f - w;
    // Height is taken above the higher of the two minima: a peak of 5 between 1 and 4 has height
    // 1. Comparisons with NaN are false and so keep the maximum, except in the last test, which is
    // negated and removes a NaN weight as well as weights outside 0 .. 2.
    const bool remove = v - maxOrNan(a, b) < s.height ||
                        std::min(np - p, p - pp) < static_cast<double>(s.minOffsetMax) ||
                        maxOrNan(pv, nv) - v > s.localDropMax || top - v > s.globalDropMax ||
                        v < s.lowThreshold || static_cast<float>(rm - lm) < s.minWidthMin ||
                        !(oneMinus > -1.0f && oneMinus < 1.0f);
    if (!remove)
      continue;
    if (pj >= 0)
      next[static_cast<std::size_t>(pj)] = nj;
    else
      head = nj;
    if (nj >= 0)
      prev[static_cast<std::size_t>(nj)] = pj;
    // The two valleys become one and the lower survives, the left one on a tie. With 3 on the left
    // and 1 on the right, the previous maximum now ends at the right minimum.
    if (a > b) { // the left minimum goes
      if (pj >= 0)
        rightMin[static_cast<std::size_t>(pj)] = rightMin[u];
      else
        firstMin = rightMin[u];
    } else if (nj >= 0) { // the right one goes
      leftMin[static_cast<std::size_t>(nj)] = leftMin[u];
    }
  }
  // Minima and maxima alternate, starting and ending with a minimum, so there is one more minimum
  // than maxima, even when every maximum was removed.
  out.minima.push_back(minPos[static_cast<std::size_t>(firstMin)]);
  for (int j = head; j >= 0; j = next[static_cast<std::size_t>(j)]) {
    out.maxima.push_back(M[static_cast<std::size_t>(j)]);
    out.minima.push_back(minPos[static_cast<std::size_t>(rightMin[static_cast<std::size_t>(j)])]);
  }
  return out;
}

ReturnFgetminmax Fgetminmax(const DoriXVector<float> &curve, const DoriXVector<float> &weights)
{
  // localDropMax and globalDropMax are not set here and keep what the type gives them.
  Preferences::SelectionPreferences s;
  s.height = 0;
  s.minOffsetMax = 0;
  s.lowThreshold = -std::numeric_limits<float>::infinity();
  s.minWidthMin = 0;
  s.spare0 = 0;
  return Fgetminmax(curve, weights, s);
}

ReturnFgetminmax Fgetminmax(const DoriXVector<float> &curve)
{
  return Fgetminmax(curve, DoriXVector<float>());
}
