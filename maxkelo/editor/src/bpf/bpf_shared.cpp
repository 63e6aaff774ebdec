// The pieces both break-point views share: shape names, selections from
// lists, the axis lock and pointer steps of drags, coordinate texts and the
// letter keys.
#include "bpf_common.h"

namespace bpfdetail {

namespace {
// The position in this table is the index that shapeIndex returns and shapeName takes, so the
// order must not change.
const char *const shapeNames[8] = {"bpf",      "lines",       "peaks",      "steps",
                                   "envelope", "envelopebpf", "fixedsteps", "linesteps"};
} // namespace

int shapeIndex(const juce::String &name)
{
  for (int i = 0; i < 8; ++i)
    if (name == shapeNames[i])
      return i;
  return -1;
}

// An index outside 1 to 7 falls back to "bpf", and so does the -1 that shapeIndex gives for an
// unknown name.
juce::String shapeName(int index)
{
  return index >= 1 && index <= 7 ? shapeNames[index] : "bpf";
}

// Builds a sorted selection of indices within 0 to n - 1, from single indices or from pairs of
// inclusive bounds; anything outside is dropped.
juce::Array<int> selectionFrom(const juce::Array<int> &list, bool asRanges, int n)
{
  juce::Array<int> s;
  auto add = [&](int i) {
    if (i >= 0 && i < n)
      insertSorted(s, i);
  };
  if (!asRanges) {
    for (int i : list)
      add(i);
  } else {
    // An unpaired last entry is ignored. With n = 4 the list 2, 4, 7 selects 2 and 3: the pair is
    // cut to 2 to 3 and the 7 has no partner. Cutting first also keeps the inner loop short for
    // huge bounds.
    for (int k = 0; k + 1 < list.size(); k += 2) {
      const int a = std::max(list[k], 0), b = std::min(list[k + 1], n - 1);
      for (int i = a; i <= b; ++i)
        add(i);
    }
  }
  return s;
}

// An empty selection gives way to the paste cursor: 3 to 3 with a shown cursor at 5 returns 5 to
// 5, and with a hidden cursor the default empty range.
juce::Range<double> selectionRange(double start, double end, double pasteCursor)
{
  if (start != end || std::isnan(start) || std::isnan(end))
    return {start, end};
  if (pasteCursor > hiddenCursor)
    return {pasteCursor, pasteCursor};
  return {};
}

// While shift and alt are both held, only one axis may move. The larger offset chooses it once and
// the choice holds until either key is released. dx = 5, dy = -3 keeps x and zeroes dy; a tie
// keeps y.
void applyAxisLock(bool &locked, bool &decided, int &keepX, int *dx, int *dy, bool shift, bool alt)
{
  if (!(shift && alt)) {
    locked = decided = false;
    return;
  }
  if (!locked || !decided) {
    keepX = std::abs(*dy) < std::abs(*dx) ? 1 : 0;
    decided = true;
  }
  locked = true;
  if (keepX == 1)
    *dy = 0;
  else
    *dx = 0;
}

void pointerStep(double px, double py, double lastX, double lastY, bool valueOnly, bool vertical,
                 bool &locked, bool &decided, int &keepX, int dx, int dy, bool shift, bool alt,
                 int *ix, int *iy)
{
  *ix = itrunc(px - lastX);
  *iy = itrunc(py - lastY);
  if (valueOnly) {
    if (vertical)
      *iy = 0;
    else
      *ix = 0;
    return;
  }
  // dx and dy are local copies that only decide the axis; the lock is then applied to the step
  // itself.
  applyAxisLock(locked, decided, keepX, &dx, &dy, shift, alt);
  if (locked) {
    if (keepX == 1)
      *iy = 0;
    else
      *ix = 0;
  }
}

namespace {
juce::String pair(double a, double b)
{
  char text[512];
  std::snprintf(text, sizeof text, "%.7g - %.7g", a, b);
  return text;
}
} // namespace

// Moves the point in pixels and maps it back, so the text shows the values at whole pixels. Time
// comes first in either layout.
juce::String draggedCoordinates(DrelEditor &e, bool vertical, double t, double v, int dx, int dy)
{
  if (vertical)
    return pair(e.editorGetInvY(itrunc(e.editorGetY(t) + dy)),
                e.editorGetInvX(itrunc(e.editorGetX(v) + dx)));
  return pair(e.editorGetInvX(itrunc(e.editorGetX(t) + dx)),
              e.editorGetInvY(itrunc(e.editorGetY(v) + dy)));
}

juce::String pointerCoordinates(DrelEditor &e, int x, int y)
{
  return pair(e.editorGetInvX(x), e.editorGetInvY(y));
}

// Returns true for each letter it knows, even when the modifiers or the listener are missing, so
// the caller sees the key as taken.
bool letterKey(DrelEditor &e, const juce::KeyPress &key, const std::function<int()> &size,
               const std::function<void()> &keepDomain)
{
  const juce::ModifierKeys m = key.getModifiers();
  const bool command = Mods::isCommandDown(m), shift = Mods::isShiftDown(m),
             alt = Mods::isAltDown(m);
  DrelEditorListener *listener = e.getListener();
  DrelContainer *container = e.getContainer();
  const int view = container != nullptr ? container->getIndexOfView(&e) : -1;
  const int letter = keyLetter(key);
  switch (letter) {
  case 'a':
    if (command) {
      e.editorSelectAll();
      e.markBackgroundStale();
      if (listener != nullptr)
        listener->doAction("refresh");
      e.repaint();
    }
    return true;
  case 'b':
    if (command && alt && listener != nullptr)
      listener->pasteAddBuffer();
    return true;
  case 'c':
  case 'x':
    if (command && listener != nullptr) {
      const juce::Range<double> r = e.getSelectionBounds();
      listener->copyFromView(view, r.getStart(), r.getLength(), letter == 'x');
    }
    return true;
  case 't':
    if (command && alt && listener != nullptr)
      listener->pasteAddTrack();
    return true;
  case 'v':
    if (command && listener != nullptr) {
      const juce::Range<double> r = e.getSelectionBounds();
      // The paste may change the number of frames. The domain is kept only if there were frames
      // before and their count differs afterwards.
      const int before = size();
      listener->pasteToView(view, r.getStart(), r.getLength(), shift);
      if (before != 0 && size() != before)
        keepDomain();
    }
    return true;
  default:
    return false;
  }
}

} // namespace bpfdetail
