// Checks of the value lists an owner sends to a view (set, add) before any of
// them is applied.
#ifndef KELOEDITOR_BASE_VALUE_LIST_CHECKS_H
#define KELOEDITOR_BASE_VALUE_LIST_CHECKS_H

#include <cmath>

#include "keloeditor/base/drel_editor.h"

namespace ValueListChecks {

// True when a number among atoms first, first + stride, ... (the times of the
// list) is not finite; the list is then refused as a whole with a message to
// the container's listener, so that nothing of it changes the track.
inline bool refuseNonFiniteTimes(DrelEditor &e, int n, const EditorAtom *atoms, int first,
                                 int stride, const char *list)
{
  if (atoms == nullptr || stride < 1)
    return false;
  for (int i = first; i < n; i += stride) {
    if (atoms[i].kind != 0 || std::isfinite(atoms[i].value))
      continue;
    DrelContainer *c = e.getContainer();
    if (c != nullptr && c->getDrelListener() != nullptr)
      c->getDrelListener()->postError(e.getViewName() + " " + list +
                                      ": a time is not a finite number, nothing changed");
    return true;
  }
  return false;
}

} // namespace ValueListChecks

#endif
