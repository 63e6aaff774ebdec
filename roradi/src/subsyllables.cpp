// Sub-syllable segmentation.
#include "roradi/subsyllables.h"

#include <algorithm>
#include <stdexcept>

#include "deep_copy.h"
#include "nearest.h"
#include "roradi/landmarks.h"

using dorix::DoriXVector;
using roradi::deepCopy;

// The copy constructor delegates here, so a new field must be added to this constructor and to
// operator=.
ReturnFsyllsSegmentation::ReturnFsyllsSegmentation(const DoriXVector<float> &s,
                                                   const DoriXVector<float> &e,
                                                   const DoriXVector<TypeSubSyllable> &t,
                                                   const DoriXVector<DoriXVector<int>> &lists)
    : starts(deepCopy(s)),
      ends(deepCopy(e)),
      types(deepCopy(t)),
      subSyllableIndices(deepCopy(lists))
{}

ReturnFsyllsSegmentation::ReturnFsyllsSegmentation(const ReturnFsyllsSegmentation &o)
    : ReturnFsyllsSegmentation(o.starts, o.ends, o.types, o.subSyllableIndices)
{}

ReturnFsyllsSegmentation &ReturnFsyllsSegmentation::operator=(const ReturnFsyllsSegmentation &o)
{
  if (this == &o)
    return *this;
  roradi::assignDeep(starts, o.starts);
  roradi::assignDeep(ends, o.ends);
  roradi::assignDeep(types, o.types);
  roradi::assignDeep(subSyllableIndices, o.subSyllableIndices);
  return *this;
}

namespace {

// The slope of v walking from `from` by `step` (+1 or -1) for `count` values.
DoriXVector<float> slope(const float *v, int from, int step, int count)
{
  // count values give count - 1 differences, and none for a count of 0 or 1. Each is the change
  // going away from `from`, so a fall is negative on either side: v = 1, 3, 6 from index 2 with
  // step -1 gives -3, -2.
  DoriXVector<float> d(count > 1 ? count - 1 : 0, 0.0f);
  for (int k = 0; k + 1 < count; ++k)
    d[k] = v[from + (k + 1) * step] - v[from + k * step];
  return d;
}

int argmin(const DoriXVector<float> &d)
{
  // The strict comparison keeps the first of equal minima. An empty d would give 0, so the callers
  // check its length beforehand.
  int best = 0;
  for (int k = 1; k < d.length; ++k)
    if (d[k] < d[best])
      best = k;
  return best;
}

} // namespace

// Splits one syllable into touching parts: an optional onset, a nucleus and an optional coda. It
// walks the curve outwards from the frame nearest the nucleus midpoint and sets each boundary by a
// landmark of the slope. The unnamed parameters have no effect.
ReturnFsyllsSegmentation nestedFsyllsSegmentation(const DoriXVector<float> &T,
                                                  const DoriXVector<float> &V, float start,
                                                  float end, TypeSyllable, float nucleusStart,
                                                  float nucleusEnd, const std::string &,
                                                  const Preferences &)
{
  // 1. The frames of the syllable.
  const roradi::FrameSpan span = roradi::nearestSpan(T, start, end);
  const int ia = span.first, m = span.count;
  if (m == 0)
    dorix::DoriXError("min/max_elem called for empty expression \n");
  // The span is known to fit T but not V, and Vs is read up to index m - 1.
  if (V.length < ia + m)
    throw std::invalid_argument("FsyllsSegmentation:: the curve is shorter than the frame times");
  const float *Ts = T.data + ia;
  const float *Vs = V.data + ia;

  // 2. The nucleus frame.
  const double c = static_cast<double>(nucleusStart + nucleusEnd) * 0.5;
  // ic counts from the syllable's first frame, not from the start of T.
  const int ic = roradi::nearestIndex<double>(Ts, m, c);

  // 3, 4. The first landmark of the slope on each side of the nucleus.
  const DoriXVector<float> dL = slope(Vs, ic, -1, ic + 1);
  // Empty when the nucleus is the syllable's first frame; the check on dR covers the last frame. A
  // syllable therefore needs at least three frames, with the nucleus strictly inside.
  if (dL.length == 0)
    dorix::DoriXError("min/max_elem called for empty vector \n");
  const DoriXVector<float> dR = slope(Vs, ic, 1, m - ic);
  if (dR.length == 0)
    dorix::DoriXError("min/max_elem called for empty vector \n");
  const ReturnFgetminmax left = Fgetminmax(dL);
  // The left side takes the earlier of the first minimum and first maximum, the right side the
  // first maximum alone. Without a maximum, either falls back to its steepest fall.
  const int kL = left.maxima.length > 0 ? std::min(left.minima[0], left.maxima[0]) : argmin(dL);
  const ReturnFgetminmax right = Fgetminmax(dR);
  const int kR = right.maxima.length > 0 ? right.maxima[0] : argmin(dR);

  // 5, 6. Boundaries and sub-syllables.
  float b1 = Ts[ic - kL + 1];
  // With ic = 10, kL = 4 and kR = 3 the boundaries are frames 7 and 12. An index of 0 still reads
  // a valid frame, since both slopes being non-empty puts a frame on each side of ic.
  const float b2 = Ts[ic + kR - 1];
  DoriXVector<float> starts, ends;
  DoriXVector<TypeSubSyllable> types;
  // An onset must last more than 0.025. With start = 0.10, b1 = 0.14 gives an onset, while b1 =
  // 0.12 does not.
  if (static_cast<double>(b1 - start) > 0.025) {
    starts.push_back(start);
    ends.push_back(b1);
    types.push_back(subsyllable_onset);
  } else {
    // The nucleus then begins at the syllable's start, leaving no gap.
    b1 = start;
  }
  starts.push_back(b1);
  types.push_back(subsyllable_nucleus);
  // The nucleus still lacks its end here, so ends is filled first: b2 closes the nucleus and opens
  // the coda. Both branches leave starts, ends and types equally long.
  if (static_cast<double>(end - b2) > 0.025) {
    ends.push_back(b2);
    starts.push_back(b2);
    ends.push_back(end);
    types.push_back(subsyllable_coda);
  } else {
    ends.push_back(end);
  }
  // The indices count from 0 within this syllable; FsyllsSegmentation adds the offset of those
  // before it.
  DoriXVector<DoriXVector<int>> lists(1, DoriXVector<int>());
  lists[0] = DoriXVector<int>(types.length, 0);
  for (int k = 0; k < types.length; ++k)
    lists[0][k] = k;
  return ReturnFsyllsSegmentation(starts, ends, types, lists);
}

ReturnFsyllsSegmentation
FsyllsSegmentation(const DoriXVector<float> &times, const DoriXVector<float> &curve,
                   const DoriXVector<float> &syllableStarts, const DoriXVector<float> &syllableEnds,
                   const DoriXVector<TypeSyllable> &syllableTypes,
                   const DoriXVector<float> &nucleusStarts, const DoriXVector<float> &nucleusEnds,
                   const DoriXVector<std::string> &texts, const Preferences &preferences)
{
  const int S = syllableTypes.length;
  if (syllableStarts.length < S || syllableEnds.length < S)
    throw std::invalid_argument("FsyllsSegmentation:: fewer syllable times than syllable types");
  ReturnFsyllsSegmentation out;
  // The number of sub-syllables already produced. If the first syllable has three parts, they get
  // 0, 1, 2; a pause after it gets 3 and the next syllable starts at 4.
  int offset = 0;
  for (int i = 0; i < S; ++i) {
    ReturnFsyllsSegmentation table;
    if (syllableTypes[i] == syllable_start) {
      // Only entries of type syllable_start use nucleus times, so these vectors may be shorter
      // when the entries at the end are of other types.
      if (nucleusStarts.length <= i || nucleusEnds.length <= i)
        throw std::invalid_argument("FsyllsSegmentation:: a syllable without its nucleus times");
      table = nestedFsyllsSegmentation(times, curve, syllableStarts[i], syllableEnds[i],
                                       syllableTypes[i], nucleusStarts[i], nucleusEnds[i],
                                       i < texts.length ? texts[i] : std::string(), preferences);
      for (int g = 0; g < table.subSyllableIndices.length; ++g)
        for (int k = 0; k < table.subSyllableIndices[g].length; ++k)
          table.subSyllableIndices[g][k] += offset;
      offset += table.types.length;
    } else {
      // Any other entry becomes a single subsyllable_end over its whole duration.
      DoriXVector<DoriXVector<int>> lists(1, DoriXVector<int>());
      lists[0] = DoriXVector<int>(1, offset);
      table = ReturnFsyllsSegmentation(DoriXVector<float>(1, syllableStarts[i]),
                                       DoriXVector<float>(1, syllableEnds[i]),
                                       DoriXVector<TypeSubSyllable>(1, subsyllable_end), lists);
      offset += 1;
    }
    // The first table is assigned whole and later ones are appended field by field; with no
    // syllables the empty table is returned.
    if (i == 0) {
      out = table;
    } else {
      roradi::append(out.starts, table.starts);
      roradi::append(out.ends, table.ends);
      roradi::append(out.types, table.types);
      for (int g = 0; g < table.subSyllableIndices.length; ++g)
        out.subSyllableIndices.push_back(deepCopy(table.subSyllableIndices[g]));
    }
  }
  return out;
}
