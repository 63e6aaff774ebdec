/*
 * Finds spectral peaks, keeps them as partials in the slots of a PartialSet, assigns them to the
 * harmonics of a fundamental, and aligns and interpolates such sets over time. Detection produces
 * partials in state 1; Hd4Seeve sorts them and copies the strongest match for harmonic j into slot
 * j - 1 with state 2. interpolate pairs partials by slot and ident, and syncToLeft puts a set into
 * the slot order of its left neighbour. An ident of 0 marks a free slot.
 */
#include "nodra/Hd4.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include "libfft/libfft.h"

namespace Hd4 {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
std::once_flag initOnce;

// State 4, left out here but counted by inUse, is what syncToLeft gives an entry that holds a slot
// for a partial missing from the current set.
bool active(const PartialSet::PartialParam &p)
{
  return p.state >= 1 && p.state <= 3;
}
bool inUse(const PartialSet::PartialParam &p)
{
  return p.state >= 1 && p.state <= 4;
}
// x - 2 pi round(x / 2 pi), halves away from zero.
double wrapPhase(double x)
{
  return x - kTwoPi * std::round(x / kTwoPi);
}
} // namespace

std::atomic<bool> pmInitialised{false};
std::mutex IdentMutex;
std::atomic<std::int32_t> StaticIdent::maxIdent{0};

bool Hd4Init()
{
  std::call_once(initOnce, [] { pmInitialised.store(true); });
  return true;
}

bool Hd4InitCond()
{
  if (!pmInitialised.load())
    Hd4Init();
  return true;
}

// Lock-free maximum that raises maxIdent to id if id is larger, and returns the larger of the two.
int StaticIdent::updateIdent(int id)
{
  std::int32_t cur = maxIdent.load(std::memory_order_relaxed);
  // A failed exchange reloads cur, so the loop ends as soon as another thread has stored a value
  // at least as large. After a successful exchange cur still holds the old value, hence the max in
  // the return.
  while (id > cur && !maxIdent.compare_exchange_weak(cur, id, std::memory_order_relaxed)) {
  }
  return std::max(cur, static_cast<std::int32_t>(id));
}

Hd4Frame::~Hd4Frame() = default;
PartialSet::~PartialSet() = default;

// A non-negative index overwrites that slot, growing the set with blank entries if needed; a
// negative one reuses the first free slot or appends. Returns the slot used, or -1 if an exception
// such as a failed allocation occurs.
int PartialSet::addToSet(const PartialParam &p, int index)
{
  try {
    if (index >= 0) {
      const std::size_t i = static_cast<std::size_t>(index);
      if (params.size() < i + 1)
        params.resize(i + 1, PartialParam{});
      params[i] = p;
      return index;
    }
    for (std::size_t i = 0; i < params.size(); ++i)
      if (params[i].ident == 0) {
        params[i] = p;
        return static_cast<int>(i);
      }
    params.push_back(p);
    return static_cast<int>(params.size() - 1);
  } catch (const std::exception &) {
    return -1;
  }
}

// The caller owns the returned set.
PartialSet *PartialSet::clone() const
{
  auto *c = new PartialSet();
  c->time = time;
  c->duration = duration;
  c->params = params;
  return c;
}

// Returns false and leaves this set unchanged if either frame is not a PartialSet.
bool PartialSet::interpolate(const Hd4Frame &left, const Hd4Frame &right)
{
  const auto *l = dynamic_cast<const PartialSet *>(&left);
  const auto *r = dynamic_cast<const PartialSet *>(&right);
  if (!l || !r)
    return false;
  return interpolate(*l, *r);
}

bool PartialSet::interpolate(const PartialSet &left, const PartialSet &right)
{
  const double t = time;
  const PartialSet *copy = nullptr;
  // At or beyond an end the nearer set is copied whole. If this set is itself left or right, its
  // own time makes one of these tests true, so the assign below cannot wipe an input. The
  // zero-length test also protects the division by T.
  if (left.time >= t)
    copy = &left;
  else if (t >= right.time || right.time - left.time == 0)
    copy = &right;
  if (copy) {
    if (copy != this) {
      time = copy->time;
      duration = copy->duration;
      params = copy->params;
    }
    return true;
  }
  const double T = right.time - left.time, dt = t - left.time;
  // The result has as many slots as the smaller set. Slots whose idents differ, or whose states
  // are not 2 or 3 on both sides, stay blank.
  const int n = std::min(left.size(), right.size());
  params.assign(static_cast<std::size_t>(n), PartialParam{});
  for (int i = 0; i < n; ++i) {
    const PartialParam &a = left[i], &b = right[i];
    const bool both = (a.state == 2 || a.state == 3) && (b.state == 2 || b.state == 3);
    if (both && a.ident == b.ident)
      interpolate(a, b, dt, T, static_cast<float>(dt / T), a.ident, params[static_cast<size_t>(i)]);
  }
  return true;
}

// Amplitude runs linearly, while phase follows a cubic that meets the phase and frequency of both
// ends. The output frequency is the derivative of that cubic, so the two stay consistent.
void PartialSet::interpolate(const PartialParam &a, const PartialParam &b, double dt, double T,
                             float ratio, int ident, PartialParam &out)
{
  out = PartialParam{};
  out.amp = ratio * b.amp + (1.0f - ratio) * a.amp;
  out.ident = ident;
  const double wa = kTwoPi * a.freq, wb = kTwoPi * b.freq;
  const double dph = static_cast<double>(b.phase) - static_cast<double>(a.phase);
  // Phases are known only up to whole turns, and M is the number of turns that best fits the mean
  // frequency. With 100 at both ends, equal phases and T = 0.01, M is 1, e equals wa, and alpha
  // and beta vanish, so the frequency stays at 100.
  const double M = std::round((static_cast<double>(a.freq) + b.freq) * T / 2.0 - dph / kTwoPi);
  const double e = (kTwoPi * M + dph) / T;
  const double alpha = (3.0 * e - wb - 2.0 * wa) / T;
  const double beta = (wa + wb - 2.0 * e) / (T * T);
  out.freq = static_cast<float>((wa + 2.0 * alpha * dt + 3.0 * beta * dt * dt) / kTwoPi);
  out.phase =
      static_cast<float>(wrapPhase(a.phase + wa * dt + alpha * dt * dt + beta * dt * dt * dt));
  out.state = (a.state == 3 || b.state == 3) ? 3 : 2;
}

// Reorders this set so that each live partial of the left set finds its ident in the same slot
// here. A partial found elsewhere is swapped into place; a missing one gets a state 4 entry, after
// a current occupant has moved away. A wrong frame type throws, since that check lies outside the
// try block, while failures inside it return false.
bool PartialSet::syncToLeft(const Hd4Frame &leftFrame)
{
  const auto *leftSet = dynamic_cast<const PartialSet *>(&leftFrame);
  if (!leftSet)
    throw std::logic_error("PartialSet::syncToLeft(const Hd4Frame &leftFrame) called with "
                           "leftFrame not being a Hd4:PartialSet\n");
  const PartialSet &left = *leftSet;
  try {
    const int nL = left.size(), nS = size();
    const double t = time;
    // A state 4 entry on the left still counts as long as its end time has not passed.
    auto alive = [&](const PartialParam &p) { return active(p) || (p.state == 4 && p.time >= t); };
    // Growing first guarantees that slot i exists for the accesses in the loop.
    if (nS < nL && addToSet(PartialParam{}, nL - 1) < 0)
      return false;
    int running = nS;
    for (int i = 0; i < nL; ++i) {
      const PartialParam &L = left[i];
      if (!alive(L) || L.ident == (*this)[i].ident)
        continue;
      int k = -1;
      for (int m = 0; m < size(); ++m)
        if ((*this)[m].ident == L.ident) {
          k = m;
          break;
        }
      if (k >= 0) {
        std::swap(params[static_cast<size_t>(k)], params[static_cast<size_t>(i)]);
        continue;
      }
      if (inUse((*this)[i])) {
        int j = 0;
        // Looks for the first slot that neither a live left partial nor an own entry claims;
        // beyond both sets the slots are free, so the search ends. With ident 7 on the left and 9
        // here, both in slot 0, 9 moves to slot 1.
        for (;; ++j) {
          const bool leftBusy = j < nL && alive(left[j]);
          const bool ownBusy = j < running && j < size() && inUse((*this)[j]);
          if (!leftBusy && !ownBusy)
            break;
        }
        // Copied by value because addToSet may reallocate params, which would invalidate a
        // reference into it.
        const PartialParam moved = (*this)[i];
        if (addToSet(moved, j) < 0)
          return false;
        running = std::max(running, j + 1);
      }
      PartialParam &e = (*this)[i];
      // A partial that was active on the left gets an end time one left duration from now. One
      // already in state 4 keeps its end time, so repeated syncs do not extend it.
      e.time = active(L) ? t + left.duration : L.time;
      e.freq = 0;
      e.ident = L.ident;
      StaticIdent::updateIdent(std::abs(L.ident));
      e.state = 4;
    }
  } catch (const std::exception &) {
    return false;
  }
  return true;
}

// Orders active partials before all others, and by rising frequency within each group.
bool f_cmp(const PartialSet::PartialParam &a, const PartialSet::PartialParam &b)
{
  const bool aa = active(a), ab = active(b);
  if (aa != ab)
    return aa;
  return a.freq < b.freq;
}

// Sorts in place, so earlier slot numbers no longer apply. A negative n covers the whole set;
// otherwise the first n places are put in order. The return value counts the active partials at
// the front of that range.
int Hd4FreqSortPartials(PartialSet &set, int n)
{
  auto &p = set.params;
  std::size_t m = p.size();
  if (n >= 0)
    m = std::min(m, static_cast<std::size_t>(n));
  if (m == p.size())
    std::sort(p.begin(), p.end(), f_cmp);
  else
    std::partial_sort(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(m), p.end(), f_cmp);
  int count = 0;
  while (static_cast<std::size_t>(count) < m && active(p[static_cast<std::size_t>(count)]))
    ++count;
  return count;
}

// Puts a cubic through four samples at x = 0, 1, 2, 3 and returns the position and height of its
// maximum. If all four are positive the fit is done on logarithms and the height converted back.
std::pair<float, float> lagrange(float y0f, float y1f, float y2f, float y3f)
{
  double y0 = y0f, y1 = y1f, y2 = y2f, y3 = y3f;
  const double tiny = 2.2250738585072014e-308;
  const bool logs = y0 > tiny && y1 > tiny && y2 > tiny && y3 > tiny;
  if (logs) {
    y0 = std::log(y0);
    y1 = std::log(y1);
    y2 = std::log(y2);
    y3 = std::log(y3);
  }
  const double c3 = (3.0 * (y1 - y2) + y3 - y0) / 6.0;
  const double c2 = y0 - 2.5 * y1 + 2.0 * y2 - 0.5 * y3;
  const double c1 = (-5.5 * y0 + 9.0 * y1 - 4.5 * y2 + y3) / 3.0;
  auto p = [&](double x) { return y0 + x * (c1 + x * (c2 + x * c3)); };
  auto result = [&](double x, double v) {
    return std::pair<float, float>(static_cast<float>(x),
                                   static_cast<float>(logs ? std::exp(v) : v));
  };
  auto fallback = [&] { return y1 > y2 ? result(1.0, y1) : result(2.0, y2); };
  // Without a cubic term the curve is a parabola with its vertex at -c1 / (2 * c2). Samples 0, 1,
  // 0, -3 give c2 = -1 and c1 = 2, so x = 1 and the height is 1.
  if (std::fabs(c3) < 1e-12) {
    const double x = -c1 / (2.0 * c2);
    return result(x, p(x));
  }
  const double D = c2 * c2 - 3.0 * c1 * c3;
  // A negative discriminant means the cubic has no turning point, so the larger of the two middle
  // samples is used.
  if (D < 0) {
    std::fputs("warning: lagrange->descriminant negatif\n", stderr);
    return fallback();
  }
  const double x1 = (std::sqrt(D) - c2) / (3.0 * c3), x2 = (-std::sqrt(D) - c2) / (3.0 * c3);
  const double p1 = p(x1), p2 = p(x2);
  // Of a cubic's two turning points the higher one is the maximum. Outside the sampled range 0 to
  // 3 it is not trusted, and the fallback applies.
  const double x = p2 < p1 ? x1 : x2;
  if (x < 0 || x > 3) {
    std::fputs("warn: lagrange replaced peak out of range \n", stderr);
    return fallback();
  }
  return result(x, std::max(p1, p2));
}

// Finds local maxima in an interleaved complex spectrum, refines them between bins and stores them
// in peaks, replacing its content. The two vectors are work buffers resized to half the transform
// size.
void Hd4DetectSpectralPeaks2(float *spectrum, PartialSet &peaks, float sampleRate, int fftSize,
                             int windowSize, float gain, float minAmp,
                             std::vector<float> &magnitudes, std::vector<float> &phases)
{
  const int h = fftSize > 0 ? fftSize / 2 : 0;
  magnitudes.resize(static_cast<std::size_t>(h));
  phases.resize(static_cast<std::size_t>(h));
  float *A = magnitudes.data(), *P = phases.data();
  const float halfPi = static_cast<float>(kPi / 2);
  for (int k = 0; k < h; ++k) {
    const float re = spectrum[2 * k], im = spectrum[2 * k + 1];
    // The phase formula divides by the magnitude, so an all-zero bin is given a fixed phase.
    if (re == 0 && im == 0) {
      A[k] = 0;
      P[k] = halfPi;
      continue;
    }
    const float m = std::sqrt(re * re + im * im);
    const float s = im > 0 ? 1.0f : (im < 0 ? -1.0f : 0.0f);
    A[k] = m;
    // Phase is offset by a quarter turn, so it refers to a sine rather than a cosine. The clamp
    // stops rounding from pushing the ratio outside the domain of acos.
    P[k] = halfPi + s * std::acos(std::min(1.0f, std::max(-1.0f, re / m)));
  }
  if (h > 0)
    libfft::phdetrendph<float>(P, P + h, 1, P, 1, windowSize, fftSize, 1);

  peaks.clear();
  if (fftSize < 16)
    return;
  const float binWidth = sampleRate / static_cast<float>(fftSize);
  int ident = 0;
  // The tests read from i - 1 to i + 3, which these limits keep inside the buffer. At the minimum
  // size of 16, h is 8 and i = 2 is the one candidate.
  for (int i = 2; i <= h - 6; ++i) {
    const bool peak =
        A[i] < A[i + 1] && (A[i + 1] > A[i + 2] || (A[i + 1] == A[i + 2] && A[i + 2] > A[i + 3]));
    if (!peak)
      continue;
    int s;
    // Both choices of s include bins i to i + 2 and differ in the outer one. On a normal rise the
    // larger outer bin is taken, as long as i + 3 does not climb again; if i is a dip, the smaller
    // one is.
    if (A[i] <= A[i - 1])
      s = A[i + 3] <= A[i - 1] ? i : i - 1;
    else
      s = (A[i + 3] <= A[i + 2] && A[i - 1] <= A[i + 3]) ? i : i - 1;
    const std::pair<float, float> xy = lagrange(A[s], A[s + 1], A[s + 2], A[s + 3]);
    // A fit that yields NaN is dropped together with peaks below the amplitude limit.
    if (std::isnan(xy.second) || xy.second < minAmp)
      continue;
    // Numbering starts at 1 because ident 0 means a free slot.
    ++ident;
    StaticIdent::updateIdent(ident);
    PartialSet::PartialParam p{};
    p.ident = ident;
    // With s = 10, an offset of 1.3, a rate of 8000 and size 256, this is 11.3 * 31.25 = 353.125.
    p.freq = (static_cast<float>(s) + xy.first) * sampleRate / static_cast<float>(fftSize);
    p.amp = xy.second;
    p.state = 1;
    peaks.addToSet(p, -1);
  }

  for (auto &p : peaks.params) {
    const double kd = std::round(static_cast<double>(p.freq / binWidth));
    if (!(kd >= 0 && kd < h))
      continue;
    const int k = static_cast<int>(kd);
    const float ref = P[k];
    // Shifts a neighbour by one turn when it is more than pi from the centre bin. Phases 3.1 and
    // -3.1 then average to about pi and not to 0. The change is made in the shared phase buffer.
    auto unwrap = [&](int b) {
      if (P[b] < ref - static_cast<float>(kPi))
        P[b] += static_cast<float>(kTwoPi);
      else if (P[b] > ref + static_cast<float>(kPi))
        P[b] -= static_cast<float>(kTwoPi);
    };
    int lo = k, hi = k;
    // Five bins are averaged, weighted by magnitude. Bin 1 has room for three, and next to the
    // buffer's ends the centre bin stands alone.
    if (k > 0 && k + 2 < h) {
      unwrap(k - 1);
      unwrap(k + 1);
      lo = k - 1;
      hi = k + 1;
      if (k != 1) {
        unwrap(k - 2);
        unwrap(k + 2);
        lo = k - 2;
        hi = k + 2;
      }
    }
    float sa = 0, sp = 0;
    for (int b = lo; b <= hi; ++b) {
      sa += A[b];
      sp += A[b] * P[b];
    }
    float ph = sa > 0 ? sp / sa : 0.0f;
    p.phase = static_cast<float>(wrapPhase(ph));
  }

  // Gain comes last, so minAmp is compared with amplitudes before scaling.
  if (gain != 1)
    for (auto &p : peaks.params)
      p.amp *= gain;
}

// Picks the strongest peak near each harmonic of f0 and returns how many were found. Slot j - 1
// belongs to harmonic j and stays blank if nothing matched. The peaks set is sorted in place.
int Hd4Seeve(PartialSet &peaks, PartialSet &harmonics, float f0, float tolerancePercent,
             float sampleRate, int maxHarmonics, double inharmonicity)
{
  harmonics.clear();
  if (!(f0 > 0))
    return 0;
  const double B = inharmonicity, F0 = f0, sr = sampleRate;
  constexpr double kMaxHarmonics = 1048576.0; // 2^20
  double Hd;
  if (B != 0) {
    // Solves n * f0 * sqrt(1 + B * n * n) = rate / 2 for n, a quadratic in n squared. A
    // sufficiently negative B has no solution, which is reported by exception.
    const double Q = sr * sr / (4.0 * B * F0 * F0) + 1.0 / (4.0 * B * B);
    if (Q < 0) {
      char text[256];
      std::snprintf(text, sizeof text,
                    "PartialSet::Hd4Seeve(...) inharmonicity %g does not allow to reach "
                    "samplerate for f0 %g and srate %g\n",
                    B, F0, sr);
      throw std::runtime_error(text);
    }
    Hd = std::sqrt(std::fabs(-0.5 / B + std::sqrt(Q)));
  } else {
    Hd = sr / (2.0 * F0);
  }
  // The cap bounds the allocation and keeps the conversion to int in range. For a rate of 8000 and
  // f0 300, the harmonic case gives 13.33 and so 13.
  Hd = std::fmin(std::trunc(Hd), kMaxHarmonics);
  if (!(Hd > 0))
    return 0;
  int H = static_cast<int>(Hd);
  if (maxHarmonics != -1)
    H = std::min(H, maxHarmonics);
  if (H <= 0)
    return 0;

  harmonics.params.assign(static_cast<std::size_t>(H), PartialSet::PartialParam{});
  // Capping the tolerance at half a harmonic spacing keeps the ranges of neighbouring harmonics
  // from overlapping.
  const float tau = std::min(tolerancePercent / 100.0f, 0.5f);
  const int V = Hd4FreqSortPartials(peaks, -1);
  auto fn = [&](int n) { return n * F0 * std::sqrt(1.0 + B * n * n); };
  int found = 0, c = 0;
  for (int j = 1; j <= H && c < V; ++j) {
    float best = -1;
    int winner = -1;
    int stop = -1;
    double lower = 0, upper = 0;
    if (B != 0) {
      const double fj = fn(j), fprev = j > 1 ? fn(j - 1) : 0.0;
      // The bounds lie a fraction tau of the way towards the neighbouring harmonics. With f0 100,
      // tau 0.1, j = 2 and B close to 0, they are about 190 and 210.
      lower = fprev * tau + (1.0 - tau) * fj;
      upper = tau * fn(j + 1) + (1.0 - tau) * fj;
    }
    for (int q = c; q < V; ++q) {
      const PartialSet::PartialParam &p = peaks[q];
      if (!active(p))
        continue;
      if (B == 0) {
        const float r = p.freq / f0;
        // Without inharmonicity the peak belongs to the nearest multiple of f0. At f0 100 a peak
        // at 205 has r = 2.05, m = 2 and distance 0.05, so a tau of 0.1 accepts it.
        const double m = std::floor(static_cast<double>(r) + 0.5);
        if (m > j) {
          stop = q;
          break;
        }
        const float d = r - static_cast<float>(m);
        if (m == j && d * d < tau * tau && p.amp > best) {
          best = p.amp;
          winner = q;
        }
      } else {
        if (p.freq >= upper) {
          stop = q;
          break;
        }
        if (p.freq >= lower && p.amp > best) {
          best = p.amp;
          winner = q;
        }
      }
    }
    // Peaks are in frequency order, so the next harmonic resumes one place before the peak that
    // ended this search. If none ended it, no peak is left for higher harmonics and the outer loop
    // stops.
    c = stop >= 0 ? std::max(stop - 1, 0) : V;
    if (winner >= 0) {
      const int slot = harmonics.addToSet(peaks[winner], j - 1);
      if (slot >= 0) {
        // The copy takes the harmonic number as its ident, so the same harmonic matches across
        // frames, and state 2 makes it eligible for interpolation.
        harmonics[slot].ident = j;
        harmonics[slot].state = 2;
        StaticIdent::updateIdent(j);
        ++found;
      }
    }
  }
  return found;
}

} // namespace Hd4
