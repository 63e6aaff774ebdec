// Landmark segmentation of a phrase and the syllable table of phrases.
#include "roradi/syllables.h"

#include <climits>
#include <cmath>
#include <stdexcept>

#include "deep_copy.h"
#include "nearest.h"
#include "roradi/filterbanks.h"
#include "roradi/landmarks.h"
#include "roradi/viterbi.h"
#include "syllable_steps.h"

using dorix::DoriXMatrix;
using dorix::DoriXVector;
using roradi::deepCopy;

// Each vector goes through deepCopy, also where a caller passes the same object twice, as
// nestedFsyllSegmentation does with its nuclei.
ReturnFsyllSegmentation::ReturnFsyllSegmentation(
    const DoriXVector<float> &starts, const DoriXVector<float> &ends,
    const DoriXVector<TypeSyllable> &types, const DoriXVector<float> &landmarks,
    const DoriXVector<float> &landmarksCopy, const DoriXVector<std::string> &labels,
    const DoriXVector<DoriXVector<int>> &groups, const DoriXVector<float> &frames,
    const DoriXVector<float> &boundary, const DoriXVector<float> &landmark)
    : syllableStarts(deepCopy(starts)),
      syllableEnds(deepCopy(ends)),
      syllableTypes(deepCopy(types)),
      landmarkTimes(deepCopy(landmarks)),
      landmarkTimesCopy(deepCopy(landmarksCopy)),
      syllableLabels(deepCopy(labels)),
      syllableGroups(deepCopy(groups)),
      frameTimes(deepCopy(frames)),
      boundaryCurve(deepCopy(boundary)),
      landmarkCurve(deepCopy(landmark))
{}

// Delegates to the member-wise constructor, so copying a table takes the same deepCopy path as
// building one.
ReturnFsyllSegmentation::ReturnFsyllSegmentation(const ReturnFsyllSegmentation &o)
    : ReturnFsyllSegmentation(o.syllableStarts, o.syllableEnds, o.syllableTypes, o.landmarkTimes,
                              o.landmarkTimesCopy, o.syllableLabels, o.syllableGroups, o.frameTimes,
                              o.boundaryCurve, o.landmarkCurve)
{}

ReturnFsyllSegmentation &ReturnFsyllSegmentation::operator=(const ReturnFsyllSegmentation &o)
{
  // With itself as the source, assignDeep would be given one vector as both source and
  // destination, so self-assignment leaves first.
  if (this == &o)
    return *this;
  roradi::assignDeep(syllableStarts, o.syllableStarts);
  roradi::assignDeep(syllableEnds, o.syllableEnds);
  roradi::assignDeep(syllableTypes, o.syllableTypes);
  roradi::assignDeep(landmarkTimes, o.landmarkTimes);
  roradi::assignDeep(landmarkTimesCopy, o.landmarkTimesCopy);
  roradi::assignDeep(syllableLabels, o.syllableLabels);
  roradi::assignDeep(syllableGroups, o.syllableGroups);
  roradi::assignDeep(frameTimes, o.frameTimes);
  roradi::assignDeep(boundaryCurve, o.boundaryCurve);
  roradi::assignDeep(landmarkCurve, o.landmarkCurve);
  return *this;
}

namespace roradi {

namespace {

// (x - min) / (max - min), element-wise; an empty vector is the matrix
// library's empty-vector error.
void normalise(DoriXVector<float> &x)
{
  // The range below is seeded from x[0], which an empty vector does not have.
  if (x.length == 0)
    dorix::DoriXError("min/max_elem called for empty vector \n");
  float lo = x[0], hi = x[0];
  for (int i = 1; i < x.length; ++i) {
    // Comparisons with NaN are false, so a NaN after the first element never becomes a bound. A
    // NaN in x[0] stays in both bounds and turns the whole result into NaN.
    if (x[i] < lo)
      lo = x[i];
    if (x[i] > hi)
      hi = x[i];
  }
  // For example 2, 4, 6 becomes 0, 0.5, 1. When all elements are equal this is 0 / 0 and leaves
  // NaN everywhere; integrate replaces those after its call.
  for (int i = 0; i < x.length; ++i)
    x[i] = (x[i] - lo) / (hi - lo);
}

// Most values the integration's frames may hold (128 MiB of floats).
constexpr long long kMostIntegrationCells = 1LL << 25;

int roundToInt(float v)
{
  const float r = std::round(v);
  // The test is negated so that NaN fails it too. The upper bound is exclusive because 2147483648
  // is one more than an int holds, and casting a float outside the int range is undefined.
  if (!(r >= -2147483648.0f && r < 2147483648.0f))
    throw std::length_error("nestedFsyllSegmentation:: integration window out of range");
  return static_cast<int>(r);
}

// Copies count values of row r starting at column from, so the caller may change the result
// without touching the matrix. The caller keeps from + count within the columns.
DoriXVector<float> row(const DoriXMatrix<float> &m, int r, int from, int count)
{
  DoriXVector<float> v(count, 0.0f);
  for (int c = 0; c < count; ++c)
    v[c] = m(r, from + c);
  return v;
}

} // namespace

int integrationWindow(float windowTime, const Preferences &p)
{
  // Setting the lowest bit makes the length odd, which gives the window a middle frame: 0.1 s at a
  // hop of 0.005 s is 20 frames and becomes 21. A time that rounds to 0 frames still gives a
  // window of 1.
  return roundToInt(windowTime / p.global.hopTime) | 1;
}

int integrationHop(const Preferences &p)
{
  // Unlike the window this may come out as 0, when the integration hop is under half a frame hop;
  // integrate tests for that before it divides by the hop.
  return roundToInt(p.integration.hopTime / p.global.hopTime);
}

// A count integrated over a window of the given time, centred on every
// frame, then scaled to 0..1 (a constant count gives zeros).
DoriXVector<float> integrate(const DoriXVector<float> &count, float windowTime,
                             const Preferences &p)
{
  const int W = integrationWindow(windowTime, p);
  const int H = integrationHop(p);
  // Half the window is padded on each side. With W = 21, h is 10: a count of 100 frames becomes
  // 120, and at a hop of 1 that holds (120 - 21) / 1 + 1 = 100 windows, one per frame of the
  // phrase.
  const int h = static_cast<int>(std::floor(W * 0.5));
  // Computed in long long because the padding may take the length past an int. A negative window
  // gives a negative h, which counts as no padding.
  const long long paddedLength = count.length + 2LL * (h > 0 ? h : 0);
  if (paddedLength > INT_MAX)
    throw std::length_error("nestedFsyllSegmentation:: integration window out of range");
  const int padded = static_cast<int>(paddedLength);
  // The frames of the window over the phrase, held at once: bounded as a whole.
  const long long frames = H > 0 && padded >= W ? (padded - W) / H + 1 : 1;
  // Checked before the window, the padded signal and the frames are allocated. A window of 1001
  // frames, for instance, may be applied at most 33520 times.
  if (W > 0 && frames > kMostIntegrationCells / W)
    throw std::length_error("nestedFsyllSegmentation:: integration window out of range");
  const DoriXVector<double> wd = windowFunctionForType(p.global.windowType)(W);
  DoriXMatrix<float> signal(1, padded, 0.0f);
  // Frame t of the count lands at t + h, the middle of the window that begins at padded position
  // t; this is what centres the integration.
  for (int t = 0; t < count.length; ++t)
    signal(0, t + (h > 0 ? h : 0)) = count[t];
  const ReturnFenframe fr = Fenframe(signal, W, H, EnframeLeading);
  DoriXVector<float> sums(fr.frames.cols, 0.0f);
  // Each column of the framed signal is one window position; its sum is weighted by the window
  // function, so frames near the middle and the edges may count differently.
  for (int j = 0; j < fr.frames.cols; ++j) {
    float s = 0;
    for (int r = 0; r < fr.frames.rows; ++r)
      s += fr.frames(r, j) * static_cast<float>(wd[r]);
    sums[j] = s;
  }
  normalise(sums);
  // Peak picking needs numbers, so the NaN left by a constant sum becomes 0. If the first sum was
  // itself NaN, the whole curve becomes zeros here.
  for (int j = 0; j < sums.length; ++j)
    if (std::isnan(sums[j]))
      sums[j] = 0;
  return sums;
}

// The duration table: the log-normal density over whole 5 ms steps, scaled
// to a largest entry of 1.
DoriXVector<float> durationTable(const Preferences &p)
{
  // The quotient is rounded to float before it is truncated. A float 0.005 divided by the double
  // 0.005 gives about 0.99999998, which would truncate to 0; as a float it is 1.
  const double dMin = std::trunc(static_cast<float>(p.global.hopTime / 0.005));
  const double dMax = std::trunc(static_cast<float>(p.viterbi.durationMax / 0.005));
  // A longest duration below the shortest gives an empty table, for which FviterbiSegmental
  // returns labels of 0, and so no syllables.
  const double n = dMax >= dMin ? dMax - dMin + 1 : 0;
  // Written as a negation so that NaN is refused along with infinity, before n is cast to int.
  if (!(n < 1e7))
    throw std::length_error("nestedFsyllSegmentation:: duration table too large");
  DoriXVector<float> d(static_cast<int>(n), 0.0f);
  for (int k = 0; k < d.length; ++k)
    d[k] = static_cast<float>(dMin + k);
  // The mean is taken in 5 ms steps, like the table. A mean of 0.2 s is 40 steps, so mu is log 40,
  // about 3.69; with a sigma of 0.5 the density peaks lower, at 40 * exp(-0.25), about 31 steps.
  const float mu = static_cast<float>(std::log(p.viterbi.durationMean / 0.005));
  DoriXVector<float> table = lognpdf(d, mu, 0.5f);
  float top = 0;
  for (int k = 0; k < table.length; ++k)
    if (table[k] > top)
      top = table[k];
  // The largest density can be 0 when the table is empty or all its values underflow; dividing
  // then would fill it with NaN.
  if (top > 0)
    for (int k = 0; k < table.length; ++k)
      table[k] = table[k] / top;
  return table;
}

// Works in two passes: first each band marks its own landmark and boundary frames, then the marks
// are summed over the bands. Marks and results are indexed by phrase frame 0 to P - 1, while the
// input matrices are read at i0 + t.
BandCounts bandCounts(const DoriXMatrix<float> &bandCorrelation,
                      const DoriXMatrix<float> &bandWeights,
                      const DoriXMatrix<float> &bandReference, int i0, int P, const Preferences &p)
{
  // Landmark and boundary marks of every band.
  const int R = bandCorrelation.rows;
  DoriXMatrix<float> landmarkMarks(R, P, 0.0f), boundaryMarks(R, P, 0.0f);
  const DoriXVector<float> ones(P, 1.0f);
  for (int r = 0; r < R; ++r) {
    // The band is scaled over this phrase alone, on a copy, so its level elsewhere in the
    // recording has no influence.
    DoriXVector<float> c = row(bandCorrelation, r, i0, P);
    normalise(c);
    DoriXVector<float> q(P, 0.0f);
    for (int t = 0; t < P; ++t)
      q[t] = c[t] * bandWeights(r, i0 + t);
    // Landmarks are maxima of the weighted curve, whereas the boundaries below are minima of the
    // unweighted one, so a change in the band weights cannot move a boundary mark.
    const ReturnFgetminmax peaks = Fgetminmax(q, ones, p.selection);
    for (int i = 0; i < peaks.maxima.length; ++i)
      landmarkMarks(r, peaks.maxima[i]) = 1;
    const ReturnFgetminmax valleys = Fgetminmax(c, ones, p.selection);
    for (int i = 0; i < valleys.minima.length; ++i)
      boundaryMarks(r, valleys.minima[i]) = 1;
  }

  // Band weights from the reference's row maxima, and the counts.
  if (R == 0 || bandReference.cols == 0)
    dorix::DoriXError("min/max_elem called for empty vector \n");
  DoriXVector<float> w(R, 0.0f);
  float wTop = 0;
  for (int r = 0; r < R; ++r) {
    float m = bandReference(r, 0);
    for (int c = 1; c < bandReference.cols; ++c)
      if (bandReference(r, c) > m)
        m = bandReference(r, c);
    w[r] = m;
    // The first band seeds the maximum, so the result is right even if all row maxima are
    // negative.
    if (r == 0 || m > wTop)
      wTop = m;
  }
  // Row maxima of 0.5 and 0.25 become weights of 1 and 0.5.
  for (int r = 0; r < R; ++r)
    w[r] = w[r] / wTop;
  BandCounts out;
  out.landmark = DoriXVector<float>(P, 0.0f);
  out.boundary = DoriXVector<float>(P, 0.0f);
  for (int t = 0; t < P; ++t) {
    float lc = 0, bc = 0;
    for (int r = 0; r < R; ++r) {
      // A landmark mark is weighted by its band and by the band weight at that frame, a boundary
      // mark by its band alone. Two bands of weight 1 and 0.5, both marked, with frame weights 0.8
      // and 0.4, give 0.8 + 0.2 = 1 for landmarks and 1.5 for boundaries.
      lc += w[r] * landmarkMarks(r, t) * bandWeights(r, i0 + t);
      bc += w[r] * boundaryMarks(r, t);
    }
    // The division scales the whole landmark count by one factor, so after integrate has stretched
    // the curve to 0..1 it makes no difference beyond rounding.
    out.landmark[t] = p.integration.norm != 0 ? lc / static_cast<float>(R) : lc;
    out.boundary[t] = bc;
  }
  return out;
}

} // namespace roradi

// The phrase type is accepted but not used. The curves and the search work on phrase-relative
// frames, and frameTimes turns the labelled frames back into times at the end.
ReturnFsyllSegmentation nestedFsyllSegmentation(const DoriXVector<float> &times,
                                                const DoriXMatrix<float> &bandCorrelation,
                                                const DoriXMatrix<float> &bandWeights,
                                                const DoriXMatrix<float> &bandReference,
                                                float startTime, float endTime, TypePhrase,
                                                const Preferences &p)
{
  const int R = bandCorrelation.rows;
  // The steps below index the three matrices with one set of band and frame numbers, so their
  // sizes must agree first. The reference may have its own number of columns.
  if (bandCorrelation.cols != times.length || bandWeights.rows != R ||
      bandWeights.cols != times.length || bandReference.rows != R)
    throw std::invalid_argument(
        "nestedFsyllSegmentation:: band matrices do not match the frame times");
  // 1. The frames of the phrase.
  const roradi::FrameSpan span = roradi::nearestSpan(times, startTime, endTime);
  const int i0 = span.first, P = span.count;
  const DoriXVector<float> frameTimes = roradi::spanOf(times, span);

  // 2, 3. Band marks and counts.
  const roradi::BandCounts counts =
      roradi::bandCounts(bandCorrelation, bandWeights, bandReference, i0, P, p);
  const DoriXVector<float> &landmarkCount = counts.landmark, &boundaryCount = counts.boundary;

  // 4, 5. The integrated curves.
  const DoriXVector<float> landmarkCurve =
      roradi::integrate(landmarkCount, p.integration.landmarkTime, p);
  const DoriXVector<float> boundaryCurve =
      roradi::integrate(boundaryCount, p.integration.boundaryTime, p);

  // 6. Observations: the curves at their peaks, boundaries at both ends.
  DoriXMatrix<float> obs(2, P, 0.0f);
  // The order matters: FviterbiSegmental reads row 0 as the nucleus and row 1 as the boundary
  // observation.
  const DoriXVector<float> *curves[2] = {&landmarkCurve, &boundaryCurve};
  for (int k = 0; k < 2; ++k) {
    // Frames that are not peaks keep the value 0, which in row 1 means they are no candidates for
    // a boundary. The curve has one value per integration window, which need not equal P, hence
    // the test against P.
    const ReturnFgetminmax peaks = Fgetminmax(*curves[k]);
    for (int i = 0; i < peaks.maxima.length; ++i)
      if (peaks.maxima[i] < P)
        obs(k, peaks.maxima[i]) = (*curves[k])[peaks.maxima[i]];
  }
  if (P > 0) {
    // Overwrites whatever the curve had there. Both ends become candidates at no cost, as log 1 is
    // 0, and the last candidate is then the last frame of the phrase.
    obs(1, 0) = 1;
    obs(1, P - 1) = 1;
  }

  // 7, 8. The duration model and the search.
  DoriXVector<float> initial(2, 0.0f);
  // The search reads just this second weight; at 1 it adds log 1 = 0 to the score, as does the
  // segment weight of 1 passed below.
  initial[1] = 1;
  const ReturnFviterbiSegmental path =
      FviterbiSegmental(initial, obs, roradi::durationTable(p), 1.0f);

  // 9. The table.
  DoriXVector<float> bounds, nuclei;
  // Label 2 is a boundary, 1 a nucleus and 0 neither. The labels run to the last candidate at
  // most, so they never outnumber the frames of the phrase.
  for (int t = 0; t < path.labels.length; ++t) {
    if (path.labels[t] == 2)
      bounds.push_back(frameTimes[t]);
    else if (path.labels[t] == 1)
      nuclei.push_back(frameTimes[t]);
  }
  // Neighbouring syllables share a boundary, so four bounds give three syllables. With none or one
  // the table has no rows but still carries the frame times and curves.
  const int S = bounds.length > 1 ? bounds.length - 1 : 0;
  DoriXVector<float> starts(S, 0.0f), ends(S, 0.0f);
  DoriXVector<TypeSyllable> types(S, syllable_start);
  DoriXVector<std::string> labels(S, std::string("landmark"));
  DoriXVector<int> indices(S, 0);
  for (int i = 0; i < S; ++i) {
    starts[i] = bounds[i];
    ends[i] = bounds[i + 1];
    // Row numbers start at 0 within the phrase; FsyllSegmentation shifts them to rows of the
    // joined table.
    indices[i] = i;
  }
  DoriXVector<DoriXVector<int>> groups(1, DoriXVector<int>());
  groups[0] = indices;
  return ReturnFsyllSegmentation(starts, ends, types, nuclei, nuclei, labels, groups, frameTimes,
                                 boundaryCurve, landmarkCurve);
}

namespace {

// One syllable standing for the stretch of a phrase that is not segmented.
ReturnFsyllSegmentation pauseSyllable(const DoriXVector<float> &times, float start, float end,
                                      int number)
{
  const roradi::FrameSpan span = roradi::nearestSpan(times, start, end);
  const DoriXVector<float> frames = roradi::spanOf(times, span);
  const int P = span.count;
  // Start and end are taken from the nearest frames, not from the phrase times as given, so they
  // lie on the same grid as the segmented syllables.
  const DoriXVector<float> s(1, times[span.first]),
      e(1, times[roradi::nearestIndex<float>(times.data, times.length, end)]);
  DoriXVector<DoriXVector<int>> groups(1, DoriXVector<int>());
  // This is already the row in the joined table, so the caller does not shift it.
  groups[0] = DoriXVector<int>(1, number);
  const DoriXVector<float> zeros(P, 0.0f);
  // The two landmark columns carry the start and the end here, unlike a segmented phrase, where
  // both hold the nuclei. The zero curves have one value per frame.
  return ReturnFsyllSegmentation(s, e, DoriXVector<TypeSyllable>(1, syllable_end), s, e,
                                 DoriXVector<std::string>(1, std::string("##")), groups, frames,
                                 zeros, zeros);
}

// Adds the rows of b after those of a, column by column. Group indices are copied as they stand,
// so they must already refer to rows of the joined table.
void appendTable(ReturnFsyllSegmentation &a, const ReturnFsyllSegmentation &b)
{
  roradi::append(a.syllableStarts, b.syllableStarts);
  roradi::append(a.syllableEnds, b.syllableEnds);
  roradi::append(a.syllableTypes, b.syllableTypes);
  roradi::append(a.landmarkTimes, b.landmarkTimes);
  roradi::append(a.landmarkTimesCopy, b.landmarkTimesCopy);
  roradi::append(a.syllableLabels, b.syllableLabels);
  for (int i = 0; i < b.syllableGroups.length; ++i)
    a.syllableGroups.push_back(deepCopy(b.syllableGroups[i]));
  roradi::append(a.frameTimes, b.frameTimes);
  roradi::append(a.boundaryCurve, b.boundaryCurve);
  roradi::append(a.landmarkCurve, b.landmarkCurve);
}

} // namespace

ReturnFsyllSegmentation
FsyllSegmentation(const DoriXVector<float> &times, const DoriXMatrix<float> &bandCorrelation,
                  const DoriXMatrix<float> &bandWeights, const DoriXMatrix<float> &bandReference,
                  const DoriXVector<float> &phraseStarts, const DoriXVector<float> &phraseEnds,
                  const DoriXVector<TypePhrase> &phraseTypes, const Preferences &preferences)
{
  const int P = phraseTypes.length;
  // Extra phrase times are ignored; the number of types decides how many phrases are read.
  if (phraseStarts.length < P || phraseEnds.length < P)
    throw std::invalid_argument("FsyllSegmentation:: fewer phrase times than phrase types");
  ReturnFsyllSegmentation out;
  int offset = 0;
  // offset is the number of rows so far. A phrase of three syllables, a pause and a phrase of two
  // give the groups {0, 1, 2}, {3} and {4, 5}, with offset going 0, 3, 4.
  for (int i = 0; i < P; ++i) {
    ReturnFsyllSegmentation table;
    if (phraseTypes[i] == phrase_start) {
      table = nestedFsyllSegmentation(times, bandCorrelation, bandWeights, bandReference,
                                      phraseStarts[i], phraseEnds[i], phraseTypes[i], preferences);
      for (int g = 0; g < table.syllableGroups.length; ++g)
        for (int k = 0; k < table.syllableGroups[g].length; ++k)
          table.syllableGroups[g][k] += offset;
      offset += table.syllableStarts.length;
    } else {
      table = pauseSyllable(times, phraseStarts[i], phraseEnds[i], offset);
      offset += 1;
    }
    // The first table replaces the default one instead of being appended to it; without phrases
    // the default table is returned.
    if (i == 0)
      out = table;
    else
      appendTable(out, table);
  }
  return out;
}
