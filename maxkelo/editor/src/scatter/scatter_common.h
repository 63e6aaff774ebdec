// Helpers shared by the scatter-plot and traces views: the parameter names,
// safe truncation, the single-precision finite test and reports cut into
// lists of at most 512 atoms.
#ifndef KELOEDITOR_SRC_SCATTER_SCATTER_COMMON_H
#define KELOEDITOR_SRC_SCATTER_SCATTER_COMMON_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <cfloat>
#include <cmath>

#include "keloeditor/base/drel_editor.h"

namespace scatterdetail {

constexpr int maxReportAtoms = 512;
constexpr double noHue = -3.4028234663852886e38;
constexpr double hueSpan = 0.7799999713897705;

inline int itrunc(double v)
{
  if (!(v == v))
    return 0;
  if (v >= 2147483647.0)
    return 2147483647;
  if (v <= -2147483648.0)
    return -2147483647 - 1;
  return (int)v;
}

// Finite once narrowed to single precision.
inline bool finiteF(double v)
{
  static const double limit = (double)FLT_MAX + std::ldexp(1.0, 103);
  return std::isfinite(v) && std::fabs(v) < limit;
}

inline EditorAtom intAtom(int v)
{
  EditorAtom a;
  a.kind = 1;
  a.intValue = v;
  a.value = v;
  return a;
}

inline EditorAtom floatAtom(double v)
{
  EditorAtom a;
  a.kind = 0;
  a.value = v;
  return a;
}

inline EditorAtom symbolAtom(const juce::String &s)
{
  EditorAtom a;
  a.kind = 2;
  a.text = s;
  return a;
}

// Sends `head` followed by the items, `itemSize` atoms per item, in as many
// lists of at most 512 atoms as needed; every list repeats the head. Nothing
// is sent without items.
inline void sendReport(DrelEditorListener *listener, int view, const juce::Array<EditorAtom> &head,
                       const juce::Array<EditorAtom> &items, int itemSize)
{
  if (listener == nullptr || items.isEmpty() || itemSize < 1)
    return;
  const int perList = (maxReportAtoms - head.size()) / itemSize;
  if (perList < 1)
    return;
  const int count = items.size() / itemSize;
  for (int first = 0; first < count; first += perList) {
    const int n = juce::jmin(perList, count - first);
    juce::Array<EditorAtom> list(head);
    for (int k = first * itemSize; k < (first + n) * itemSize; ++k)
      list.add(items.getReference(k));
    listener->outputChangedValues(view, list.size(), list.getRawDataPointer());
  }
}

} // namespace scatterdetail

#endif
