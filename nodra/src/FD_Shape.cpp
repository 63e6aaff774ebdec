/*
 * Computes small per-frame measures from a column-major matrix of amplitude and frequency columns:
 * centroids, higher moments, slope, rolloff, smoothness, frame-to-frame change, noisiness and zero
 * crossings. Most routines run in phases: a request marks the source columns needed, an init
 * stores the column maps, and the call operator then reads the latest frame and writes the
 * writer's frame. Moments build on each other, so centroids must be ready before spreads, and
 * spreads before the higher moments. Where there are six variants, slot k combines amplitude kind
 * k % 3 with linear frequency for k below 3 and log frequency from 3 up. A negative map entry
 * means the variant is not wanted.
 */
#include "nodra/FD_Shape.h"

#include <algorithm>
#include <cmath>

namespace quenordescriptor_float {
namespace utils {

// Stands in for the value of a log-amplitude row that exists in one frame but not in the other;
// see compute_variations.
const float LOG_EPSILON = std::log(EPS);
const float LOG_EPSILON_2 = LOG_EPSILON * LOG_EPSILON;

namespace {
constexpr float kFloatEps = 1.1920929e-7f;

// Widening c to long before the multiplication keeps the offset from being computed in int.
inline const float *col(const dorix::DoriXMatrix<float> &m, int c)
{
  return m.data + static_cast<long>(c) * m.rows;
}
// NaN counts as nonzero here, because its comparison with 0 is false, so a NaN divisor passes
// through to the result.
inline bool nonzero(float x)
{
  return !(x == 0);
}
// Source column of amplitude kind k (0 lin-amp, 1 pow-amp, 2 log-amp).
inline int ampColumn(const int *sourceMap, int kind)
{
  // Slots 1 and 4 of the source map are the linear and log frequency columns, which is why the
  // amplitude slots are 0, 2 and 3.
  return sourceMap[kind == 0 ? 0 : (kind == 1 ? 2 : 3)];
}
} // namespace

// Turns wanted own variants into source columns and usage flags. Writing 0 marks a source slot as
// wanted, and complete_map later replaces it with a column number. For own[4], k / 3 is 1 and k %
// 3 is 1, so logFreq and powAmp are set and source slots 4 and 2 are marked. Flags are set here
// but not cleared, so requests add up.
void ShapeUse::request(MultiVariationDescriptor<5> &source, const MultiVariationDescriptor<6> &own)
{
  for (int k = 0; k < 6; ++k) {
    if (own[k] < 0)
      continue;
    if (k < 3) {
      linFreq = true;
      source[1] = 0;
    } else {
      logFreq = true;
      source[4] = 0;
    }
    switch (k % 3) {
    case 0:
      linAmp = true;
      source[0] = 0;
      break;
    case 1:
      powAmp = true;
      source[2] = 0;
      break;
    default:
      logAmp = true;
      source[3] = 0;
      break;
    }
  }
}

// ---- centroid

void FD_Centroid::request_variations(MultiVariationDescriptor<5> &source,
                                     MultiVariationDescriptor<6> &own)
{
  map = own.map;
  use.request(source, own);
}

void FD_Centroid::init(const int *srcMap)
{
  // Keeps the pointer and not the entries, so the array must outlive this object and hold its
  // final column numbers by the time frames are processed.
  sourceMap = srcMap;
}

// Amplitude-weighted mean frequency per variant. Amplitudes 1 and 3 at frequencies 100 and 200
// give W = 700 and A = 4, so the centroid is 175.
void FD_Centroid::operator()(const Reader &source, const Writer &writer) const
{
  const dorix::DoriXMatrix<float> &s = source.latest();
  dorix::DoriXMatrix<float> &out = writer.frame();
  const int n = s.rows;
  float A[3] = {0, 0, 0}, W[6] = {0, 0, 0, 0, 0, 0};
  for (int kind = 0; kind < 3; ++kind) {
    if (!use.amp(kind))
      continue;
    const float *amp = col(s, ampColumn(sourceMap, kind));
    // A null frequency pointer is not dereferenced below: request() sets linFreq if one of slots 0
    // to 2 is wanted and logFreq if one of slots 3 to 5 is.
    const float *fl = use.linFreq ? col(s, sourceMap[1]) : nullptr;
    const float *fg = use.logFreq ? col(s, sourceMap[4]) : nullptr;
    for (int i = 0; i < n; ++i) {
      A[kind] += amp[i];
      if (map[kind] >= 0)
        W[kind] += amp[i] * fl[i];
      if (map[kind + 3] >= 0)
        W[kind + 3] += amp[i] * fg[i];
    }
  }
  // A weight sum at or below kFloatEps, as in an empty or silent frame, gives 0 instead of a
  // quotient blown up by a tiny divisor.
  for (int k = 0; k < 6; ++k)
    if (map[k] >= 0)
      out(0, map[k]) = (n > 0 && A[k % 3] > kFloatEps) ? W[k] / A[k % 3] : 0.0f;
}

// ---- centred moments

void FD_CenteredMoment::do_request_variations(MultiVariationDescriptor<5> &source,
                                              MultiVariationDescriptor<6> &centroid,
                                              MultiVariationDescriptor<6> &own)
{
  map = own.map;
  use.request(source, own);
  // Each moment is taken about the centroid of the same variant, so a wanted slot k here needs
  // slot k there as well.
  for (int k = 0; k < 6; ++k)
    if (own[k] >= 0)
      centroid[k] = 0;
}

void FD_CenteredMoment::do_init(const int *srcMap, const int *cMap)
{
  sourceMap = srcMap;
  centroidMap = cMap;
}

// Handles one amplitude kind for both frequency scales in a single pass. Power 2 yields the
// spread, the square root of the weighted mean squared distance from the centroid; 3 and 4 yield
// that moment divided by the same power of the spread. With weights 1 and 3 at 100 and 200 and
// centroid 175, M is 5625 + 1875 = 7500, the variance 1875 and the spread about 43.3. For power 3
// the result is -93750 / 43.3^3, about -1.15. The spread arguments are read for powers other than
// 2, so FD_Spread may pass null.
void FD_CenteredMoment::do_amp(int kind, int power, const dorix::DoriXMatrix<float> &s,
                               const dorix::DoriXMatrix<float> &centroid,
                               const dorix::DoriXMatrix<float> *spread, const int *spreadMap,
                               dorix::DoriXMatrix<float> &out) const
{
  const int kl = kind, kg = kind + 3;
  const bool doLin = map[kl] >= 0, doLog = map[kg] >= 0;
  if (!doLin && !doLog)
    return;
  const int n = s.rows;
  const float *amp = col(s, ampColumn(sourceMap, kind));
  const float muLin = doLin ? centroid(0, centroidMap[kl]) : 0.0f;
  const float muLog = doLog ? centroid(0, centroidMap[kg]) : 0.0f;
  const float *fl = doLin ? col(s, sourceMap[1]) : nullptr;
  const float *fg = doLog ? col(s, sourceMap[4]) : nullptr;
  // A power that is neither 2 nor 3 is treated as 4.
  const auto F = [power](float d) {
    const float d2 = d * d;
    return power == 2 ? d2 : (power == 3 ? d2 * d : d2 * d2);
  };
  float A = 0, Ml = 0, Mg = 0;
  for (int i = 0; i < n; ++i) {
    A += amp[i];
    if (doLin)
      Ml += F(fl[i] - muLin) * amp[i];
    if (doLog)
      Mg += F(fg[i] - muLog) * amp[i];
  }
  // Turns a raw sum into the output value. An empty frame or a zero amplitude sum gives 0 before a
  // division is tried.
  const auto finish = [&](int k, float M) {
    if (n == 0 || !nonzero(A))
      return 0.0f;
    if (power == 2)
      return std::sqrt(M / A);
    const float m = M / A;
    const float sigma = (*spread)(0, spreadMap[k]);
    const float sp = power == 3 ? sigma * sigma * sigma : sigma * sigma * sigma * sigma;
    // A spread of zero, as when all the weight sits at one frequency, leaves the moment unscaled.
    return nonzero(sp) ? m / sp : m;
  };
  if (doLin)
    out(0, map[kl]) = finish(kl, Ml);
  if (doLog)
    out(0, map[kg]) = finish(kg, Mg);
}

void FD_Spread::operator()(const Reader &source, const Reader &centroid, const Writer &writer) const
{
  const dorix::DoriXMatrix<float> &s = source.latest();
  const dorix::DoriXMatrix<float> &c = centroid.latest();
  dorix::DoriXMatrix<float> &out = writer.frame();
  for (int kind = 0; kind < 3; ++kind)
    if (use.amp(kind))
      do_amp(kind, 2, s, c, nullptr, nullptr, out);
}

void FD_DeltaMoment::request_variations(MultiVariationDescriptor<5> &source,
                                        MultiVariationDescriptor<6> &centroid,
                                        MultiVariationDescriptor<6> &spread,
                                        MultiVariationDescriptor<6> &own)
{
  do_request_variations(source, centroid, own);
  // Dividing by a power of the spread needs the spread of the same variant, on top of the source
  // and centroid columns requested above.
  for (int k = 0; k < 6; ++k)
    if (own[k] >= 0)
      spread[k] = 0;
}

void FD_DeltaMoment::init(const int *srcMap, const int *cMap, const int *sMap)
{
  do_init(srcMap, cMap);
  spreadMap = sMap;
}

// The three readers are taken at their latest frame, so centroid and spread must already have been
// computed for the frame that source holds.
void FD_DeltaMoment::run(int power, const Reader &source, const Reader &centroid,
                         const Reader &spread, const Writer &writer) const
{
  const dorix::DoriXMatrix<float> &s = source.latest();
  const dorix::DoriXMatrix<float> &c = centroid.latest();
  const dorix::DoriXMatrix<float> &sp = spread.latest();
  dorix::DoriXMatrix<float> &out = writer.frame();
  for (int kind = 0; kind < 3; ++kind)
    if (use.amp(kind))
      do_amp(kind, power, s, c, &sp, spreadMap, out);
}

// ---- decrease, deviation, flatness and crest

void FD_Decrease::init(int sourceRows)
{
  // The lower bound of 0 covers a source without rows, where sourceRows - 1 would be negative.
  weights.resize(std::max(sourceRows - 1, 0));
  for (int k = 1; k <= weights.length; ++k)
    weights[k - 1] = 1.0f / static_cast<float>(k);
}

// Sums the differences from the first row, each weighted by 1 / k, and divides by the sum of the
// rows after the first. For 4, 2, 1 the sums are D = -2 - 1.5 = -3.5 and T = 3, giving about
// -1.17.
void FD_Decrease::operator()(const Reader &source, const Writer &writer) const
{
  const dorix::DoriXMatrix<float> &s = source.latest();
  dorix::DoriXMatrix<float> &out = writer.frame();
  // Rows beyond the weight table are ignored if a frame is longer than init was told. At least two
  // rows are needed, because the first serves as the reference.
  const int c = std::min(s.rows, weights.length + 1);
  if (c < 2) {
    out.data[0] = 0;
    return;
  }
  const float *a = s.data;
  float D = 0, T = 0;
  for (int k = 1; k < c; ++k) {
    D += (a[k] - a[0]) * weights[k - 1];
    T += a[k];
  }
  // When the remaining rows sum to zero, the undivided D is returned.
  out.data[0] = nonzero(T) ? D / T : D;
}

FD_Deviation::FD_Deviation(int stop) : stopBand(stop)
{
  // A stop band below 1 would leave no row to compare, so construction refuses it.
  if (stop <= 0)
    throw LLDException("invalid stop band specified");
}

void FD_Deviation::init(int sourceRows, const int *ownMap)
{
  // Rows past the stop band do not enter the measure, and the band cannot exceed the source size.
  stopBand = std::min(stopBand, sourceRows);
  map = ownMap;
}

// Measures how far each of the first N rows lies from the mean of itself and its neighbours, on
// linear, power and level scales (map slots 0, 1 and 2). For 1, 4, 1 the means are 2.5, 2 and 2.5,
// the distances add up to 5, and the linear result is 5 / 6.
void FD_Deviation::operator()(const Reader &source, const Writer &writer) const
{
  const dorix::DoriXMatrix<float> &s = source.latest();
  dorix::DoriXMatrix<float> &out = writer.frame();
  // Zeroing first lets the early return below leave a valid all-zero result.
  std::fill(out.data, out.data + out.rows * out.cols, 0.0f);
  // The first row's mean reads a[1] even when N is 1, so the test is on the row count and not on
  // N.
  if (s.rows < 2)
    return;
  const int N = std::min(s.rows, stopBand);
  const float *a = s.data;
  // Values below P0 count as level 0, so the logarithm is taken from P0 upwards.
  const auto L = [](float x) { return x < P0 ? 0.0f : 10 * std::log10(x / P0); };
  float dl = 0, sl = 0, dp = 0, sp = 0, dg = 0;
  for (int i = 0; i < N; ++i) {
    float sm;
    if (i == 0)
      sm = (a[0] + a[1]) / 2;
    else if (i == N - 1)
      sm = (a[N - 2] + a[N - 1]) / 2;
    else
      sm = (a[i - 1] + a[i] + a[i + 1]) / 3;
    if (map[0] >= 0) {
      dl += std::fabs(a[i] - sm);
      sl += a[i];
    }
    if (map[1] >= 0) {
      dp += std::fabs(a[i] * a[i] - sm * sm);
      sp += a[i] * a[i];
    }
    if (map[2] >= 0)
      dg += std::fabs(L(a[i]) - L(sm));
  }
  if (map[0] >= 0)
    out(0, map[0]) = nonzero(sl) ? dl / sl : dl;
  if (map[1] >= 0)
    out(0, map[1]) = nonzero(sp) ? dp / sp : dp;
  // Levels are averaged over the rows, while the other two scales are divided by the sum of their
  // own values.
  if (map[2] >= 0)
    out(0, map[2]) = dg / static_cast<float>(N);
}

// The values are already computed in the source matrix, and this picks one column of it. The
// output is resized to the source's row count, and column must be a real column number, not a
// negative map entry.
void FD_FlatnessCrest(int column, const Reader &source, const Writer &writer)
{
  const dorix::DoriXMatrix<float> &s = source.latest();
  dorix::DoriXMatrix<float> &out = writer.frame();
  out.resize(s.rows, 1);
  std::copy(col(s, column), col(s, column) + s.rows, out.data);
}

// ---- rolloff and slope

void FD_Rolloff::request_variations(MultiVariationDescriptor<5> &source)
{
  // Rolloff has no variants, so linear frequency and power are requested unconditionally.
  source[1] = 0;
  source[2] = 0;
}

void FD_Rolloff::init(const int *srcMap)
{
  sourceMap = srcMap;
}

// Finds the first row where the running power sum reaches threshold times the total and returns
// its frequency. With threshold 0.85 and powers 5, 3, 2 the target is 8.5; the sums run 5, 8, 10,
// so the third row's frequency is returned.
void FD_Rolloff::operator()(const Reader &source, const Writer &writer) const
{
  const dorix::DoriXMatrix<float> &s = source.latest();
  dorix::DoriXMatrix<float> &out = writer.frame();
  const int n = s.rows;
  if (n == 0) {
    out.data[0] = 0;
    return;
  }
  const float *P = col(s, sourceMap[2]);
  const float *f = col(s, sourceMap[1]);
  float total = 0;
  for (int k = 0; k < n; ++k)
    total += P[k];
  const float T = threshold * total;
  // Written as a negated comparison so that a NaN target is caught together with zero and negative
  // ones.
  if (!(T > 0)) {
    out.data[0] = 0;
    return;
  }
  int j = 0;
  float C = P[0];
  // The bound on j keeps the walk inside the column even if the target is never reached.
  while (T > C && j < n - 1)
    C += P[++j];
  out.data[0] = f[j];
}

void FD_Slope::request_variations(MultiVariationDescriptor<5> &source,
                                  MultiVariationDescriptor<6> &own)
{
  map = own.map;
  use.request(source, own);
}

void FD_Slope::init(const int *srcMap)
{
  sourceMap = srcMap;
}

// Least-squares slope of amplitude over frequency, from sums gathered in one pass and shared
// between variants. For x = 1, 2, 3 and y = 2, 4, 6 the raw slope is (84 - 72) / (42 - 36) = 2,
// and dividing by the amplitude sum 12 gives about 0.167.
void FD_Slope::operator()(const Reader &source, const Writer &writer) const
{
  const dorix::DoriXMatrix<float> &s = source.latest();
  dorix::DoriXMatrix<float> &out = writer.frame();
  const int n = s.rows;
  const float nf = static_cast<float>(n);
  const float *fx[2] = {use.linFreq ? col(s, sourceMap[1]) : nullptr,
                        use.logFreq ? col(s, sourceMap[4]) : nullptr};
  const float *ay[3] = {use.linAmp ? col(s, sourceMap[0]) : nullptr,
                        use.powAmp ? col(s, sourceMap[2]) : nullptr,
                        use.logAmp ? col(s, sourceMap[3]) : nullptr};
  float Sx[2] = {0, 0}, Sxx[2] = {0, 0}, Sy[3] = {0, 0, 0}, Sxy[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < n; ++i) {
    for (int q = 0; q < 2; ++q)
      if (fx[q]) {
        Sx[q] += fx[q][i];
        Sxx[q] += fx[q][i] * fx[q][i];
      }
    for (int a = 0; a < 3; ++a)
      if (ay[a])
        Sy[a] += ay[a][i];
    // A wanted variant k has both of its pointers set, because request() raised the flags for its
    // frequency scale and its amplitude kind.
    for (int k = 0; k < 6; ++k)
      if (map[k] >= 0)
        Sxy[k] += fx[k / 3][i] * ay[k % 3][i];
  }
  for (int k = 0; k < 6; ++k) {
    if (map[k] < 0)
      continue;
    const int q = k / 3, a = k % 3;
    const float D = nf * Sxx[q] - Sx[q] * Sx[q];
    float v = 0;
    // D is zero for an empty frame and for a single row, where no slope is defined; the result is
    // then 0.
    if (nonzero(D)) {
      v = (nf * Sxy[k] - Sx[q] * Sy[a]) / D;
      // Linear and power slopes are made independent of overall gain by dividing by the amplitude
      // sum. The log-amplitude slope stays as fitted.
      if (a < 2)
        v /= nonzero(Sy[a]) ? Sy[a] : 1.0f;
    }
    out(0, map[k]) = v;
  }
}

// ---- three-amplitude routines

void FD_ThreeAmplitudes::request_variations(MultiVariationDescriptor<5> &source,
                                            MultiVariationDescriptor<3> &own)
{
  if (own[0] >= 0)
    source[0] = 0;
  if (own[1] >= 0)
    source[2] = 0;
  if (own[2] >= 0)
    source[3] = 0;
}

// Packs the wanted amplitude kinds into consecutive output columns. With kinds 0 and 2 wanted,
// count is 2, columns holds the linear and log source columns, and logPosition is 1. Output column
// c later pairs with columns[c], so the writer's frame needs at least count columns.
void FD_ThreeAmplitudes::init(const int *sourceMap, const int *ownMap)
{
  // Resetting both fields lets init run again without keeping entries from an earlier call.
  count = 0;
  logPosition = -1;
  for (int v = 0; v < 3; ++v) {
    if (ownMap[v] < 0)
      continue;
    if (v == 2)
      logPosition = count;
    columns[count++] = ampColumn(sourceMap, v);
  }
}

void FD_OddToEvenRatio::init(int limit, const int *sourceMap, const int *ownMap)
{
  rowLimit = limit;
  FD_ThreeAmplitudes::init(sourceMap, ownMap);
}

void FD_OddToEvenRatio::operator()(const Reader &source, const Writer &writer) const
{
  const dorix::DoriXMatrix<float> &s = source.latest();
  dorix::DoriXMatrix<float> &out = writer.frame();
  if (std::min(s.rows, rowLimit) == 0) {
    std::fill(out.data, out.data + out.rows * out.cols, 0.0f);
    return;
  }
  for (int c = 0; c < count; ++c) {
    const float *x = col(s, columns[c]);
    float E = 0, O = 0;
    // E takes rows 0, 2, 4 and O rows 1, 3, 5, which are the odd and even positions when counting
    // from 1. For 3, 1, 2 the ratio is 5 / 1 = 5.
    for (int i = 0; i < s.rows; ++i)
      (i % 2 == 0 ? E : O) += x[i];
    // With nothing in O, the plain sum E is returned.
    out(0, c) = nonzero(O) ? E / O : E;
  }
}

// Splits the amplitude sum into the shares of row 0, rows 1 to 3 and the rest. For 4, 2, 1, 1, 2
// the total is 10 and the shares are 0.4, 0.4 and 0.2.
void FD_Tristimulus::operator()(const Reader &source, const Writer &writer) const
{
  const dorix::DoriXMatrix<float> &s = source.latest();
  dorix::DoriXMatrix<float> &out = writer.frame();
  // The middle share reads x[3], so four rows are the minimum.
  if (s.rows <= 3) {
    std::fill(out.data, out.data + out.rows * out.cols, 0.0f);
    return;
  }
  for (int c = 0; c < count; ++c) {
    const float *x = col(s, columns[c]);
    float S = 0;
    for (int i = 0; i < s.rows; ++i)
      S += x[i];
    // A zero total is replaced by 1 to avoid the division by zero.
    if (S == 0)
      S = 1;
    float rest = 0;
    for (int i = 4; i < s.rows; ++i)
      rest += x[i];
    out(0, c) = x[0] / S;
    out(1, c) = (x[1] + x[2] + x[3]) / S;
    out(2, c) = rest / S;
  }
}

// ---- spectral variations

void FD_Variation::operator()(const Reader &source, const Writer &writer)
{
  // The older of the two frames comes first in the list and the current one second.
  source.getLastNFrames(2, frames);
  compute_variations(*frames[1], *frames[0], writer.frame());
}

// One minus the normalised correlation of two frames: 0 for proportional columns, growing as they
// differ. For 1, 0 against 1, 1 it is 1 - 1 / sqrt(2), about 0.29.
void FD_Variation::compute_variations(const dorix::DoriXMatrix<float> &cur,
                                      const dorix::DoriXMatrix<float> &prev,
                                      dorix::DoriXMatrix<float> &out) const
{
  for (int c = 0; c < count; ++c) {
    const float *a = col(cur, columns[c]);
    const float *b = col(prev, columns[c]);
    const int na = cur.rows, nb = prev.rows, m = std::min(na, nb);
    float X = 0, Ea = 0, Eb = 0;
    for (int k = 0; k < m; ++k) {
      X += a[k] * b[k];
      Ea += a[k] * a[k];
      Eb += b[k] * b[k];
    }
    // Frames may differ in row count. The rows that the shorter one lacks count as 0, or as
    // LOG_EPSILON in the log column, so the tail still adds to the longer frame's energy. With
    // equal counts extra is 0 and the choice of longer has no effect.
    const bool aLonger = na > nb;
    const float *longer = aLonger ? a : b;
    float &El = aLonger ? Ea : Eb;
    float &Es = aLonger ? Eb : Ea;
    const int extra = std::max(na, nb) - m;
    for (int k = m; k < m + extra; ++k) {
      El += longer[k] * longer[k];
      if (c == logPosition)
        X += longer[k] * LOG_EPSILON;
    }
    if (c == logPosition)
      Es += static_cast<float>(extra) * LOG_EPSILON_2;
    // If either frame has zero energy, the variation is reported as 0.
    out(0, c) = (nonzero(Ea) && nonzero(Eb)) ? 1 - X / (std::sqrt(Ea * Eb) + 2.220446e-16f) : 0.0f;
  }
}

void FD_HarmonicVariation::init_last(int rows, int cols)
{
  last.resize(std::max(rows, 0), std::max(cols, 0));
  // The second resize leaves the matrix with no rows but with its column count set.
  last.resize(0, std::max(cols, 0));
}

// Bridges gaps in which frames have fewer than two rows by comparing across them. For row counts
// 10, 0, 0, 8, the second call saves the 10-row frame, the third keeps it, and the fourth compares
// the 8 rows with the saved ones.
void FD_HarmonicVariation::operator()(const Reader &source, const Writer &writer)
{
  source.getLastNFrames(2, frames);
  const dorix::DoriXMatrix<float> &older = *frames[0];
  const dorix::DoriXMatrix<float> &newer = *frames[1];
  dorix::DoriXMatrix<float> &out = writer.frame();
  if (newer.rows > 1) {
    compute_variations(newer, (older.rows <= 1 && lastValid) ? last : older, out);
    return;
  }
  // The previous frame is about to leave the two-frame window, so it is copied now as the
  // reference for when rows return.
  if (older.rows >= 2) {
    last.resize(older.rows, older.cols);
    std::copy(older.data, older.data + older.rows * older.cols, last.data);
    lastValid = true;
  }
  for (int c = 0; c < out.cols; ++c)
    out(0, c) = 0;
}

// ---- noisiness and zero crossings

void FD_Noisiness(const Reader &total, const Reader &harmonic, const Writer &writer)
{
  float T = total.latest().data[0];
  const float H = harmonic.latest().data[0];
  // With both energies at zero, this makes the ratio 0 and the result 1.
  if (T == 0)
    T = 1;
  const float r = (H * H) / (T * T);
  writer.frame().data[0] = r > 1 ? 0.0f : 1 - r;
}

void FD_ZeroCrossingRate(const ModelingSpace &space, const Reader &signal, const Writer &writer)
{
  const dorix::DoriXMatrix<float> &s = signal.latest();
  dorix::DoriXMatrix<float> &out = writer.frame();
  const int n = s.rows;
  if (n < 2) {
    out.data[0] = 0;
    return;
  }
  // Crossings are counted about the frame's mean, so a constant offset does not hide them.
  float mu = 0;
  for (int i = 0; i < n; ++i)
    mu += s.data[i];
  mu /= static_cast<float>(n);
  // A sample equal to the mean has its own sign 0, so above, equal, below counts as two changes.
  const auto sgn = [mu](float x) { return x > mu ? 1 : (x < mu ? -1 : 0); };
  int crossings = 0;
  int prev = sgn(s.data[0]);
  for (int i = 1; i < n; ++i) {
    const int g = sgn(s.data[i]);
    if (g != prev)
      ++crossings;
    prev = g;
  }
  // Dividing by the duration gives crossings per second: 44 changes in 441 samples at a rate of
  // 44100 are 44 / 0.01 = 4400.
  const float duration = static_cast<float>(s.rows * s.cols) / space.sampleRate;
  out.data[0] = static_cast<float>(crossings) / duration;
}

} // namespace utils
} // namespace quenordescriptor_float
