// Helpers the event views share with the point views: retain and release,
// sorted selections, change lists cut into reports of at most 1024 atoms,
// the time-range drag and the letter keys.
#ifndef KELOEDITOR_SRC_EVENTS_EVENTS_COMMON_H
#define KELOEDITOR_SRC_EVENTS_EVENTS_COMMON_H

#include "../bpf/bpf_common.h"

namespace eventsdetail {

// Distinct indices, highest first: the order in which a selection is
// deleted so that every removal names the frame it was meant to.
inline juce::Array<int> distinctDescending(const juce::Array<int> &list, int n)
{
  juce::Array<int> s;
  for (int i : list)
    if (i >= 0 && i < n)
      bpfdetail::insertSorted(s, i);
  juce::Array<int> out;
  for (int k = s.size(); --k >= 0;)
    out.add(s[k]);
  return out;
}

// Distinct indices in the order a time move must take them so that no
// moved frame passes another selected one before that one is moved: the
// earliest first when moving earlier, the latest first when moving later.
inline juce::Array<int> moveOrder(const juce::Array<int> &list, int n, int delta)
{
  juce::Array<int> out = distinctDescending(list, n);
  if (delta < 0) {
    juce::Array<int> up;
    for (int k = out.size(); --k >= 0;)
      up.add(out[k]);
    return up;
  }
  return out;
}

// Keeps the indices of frames moved earlier up to date when the frame at
// `from` moves to `to` (its index once the move is done), then adds `to`.
inline void followMove(juce::Array<int> &moved, int from, int to)
{
  for (int &p : moved) {
    if (p > from)
      --p;
    if (p >= to)
      ++p;
  }
  if (to >= 0)
    moved.add(to);
}

} // namespace eventsdetail

#endif
