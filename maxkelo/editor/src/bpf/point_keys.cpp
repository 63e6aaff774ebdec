// The keys of the point views (bpf and spline), deleting, stepping the
// selection and moving it by pixels, and the owner's lists of points.
#include "bpf_common.h"

namespace bpfdetail {

// Walks the atoms in threes and passes on those shaped index, number, number, with the index from
// 0 to size - 1. A triple that fails the test is skipped whole, so the next still starts at a
// multiple of three, and a short tail is ignored: with n = 7 the triples start at 0 and 3.
void forEachPointTriple(int n, const EditorAtom *atoms, int size,
                        const std::function<void(int, double, double)> &f)
{
  for (int i = 0; atoms != nullptr && i + 2 < n; i += 3) {
    const EditorAtom &a = atoms[i], &b = atoms[i + 1], &c = atoms[i + 2];
    if (a.kind == 1 && b.kind == 0 && c.kind == 0 && a.intValue >= 0 && a.intValue < size)
      f(a.intValue, b.value, c.value);
  }
}

void forEachPointPair(int n, const EditorAtom *atoms, const std::function<void(double, double)> &f)
{
  for (int i = 0; atoms != nullptr && i + 1 < n; i += 2)
    if (atoms[i].kind == 0 && atoms[i + 1].kind == 0)
      f(atoms[i].value, atoms[i + 1].value);
}

// A null list, an atom of another kind or an index outside 0 to size - 1 adds nothing, so the
// result can be empty.
juce::Array<int> listedIndices(int n, const EditorAtom *atoms, int size)
{
  juce::Array<int> listed;
  for (int i = 0; atoms != nullptr && i < n; ++i)
    if (atoms[i].kind == 1 && atoms[i].intValue >= 0 && atoms[i].intValue < size)
      insertSorted(listed, atoms[i].intValue);
  return listed;
}

bool pointKeys(DrelEditor &e, const juce::KeyPress &key, const PointKeyActions &a)
{
  const juce::ModifierKeys m = key.getModifiers();
  const bool command = Mods::isCommandDown(m), shift = Mods::isShiftDown(m);
  const int code = key.getKeyCode();
  juce::Array<int> &selection = a.selection;
  if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey) {
    // deletable() is asked only when the selection is empty; the key counts as handled either way.
    if (!selection.isEmpty() || a.deletable())
      a.deleteSelection();
    return true;
  }
  const bool arrow = code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey ||
                     code == juce::KeyPress::upKey || code == juce::KeyPress::downKey;
  if (!arrow)
    return letterKey(e, key, a.size, a.keepDomain);
  if (selection.isEmpty())
    return true;
  const int n = a.size();
  const int step = shift ? 5 : 1;
  if (code == juce::KeyPress::leftKey) {
    if (command) {
      a.move(-step, 0);
    } else {
      // Read before clearQuick empties the array, since the neighbour is worked out from it.
      const int f = selection.getFirst();
      if (!shift) {
        selection.clearQuick();
        a.selectPoint(std::max(f - 1, 0));
      } else if (f > 0) {
        a.selectPoint(f - 1);
      }
    }
  } else if (code == juce::KeyPress::rightKey) {
    if (command) {
      a.move(step, 0);
    } else {
      const int l = selection.getLast();
      if (!shift) {
        selection.clearQuick();
        a.selectPoint(l < n - 1 ? l + 1 : n - 1);
      } else if (l < n - 1) {
        a.selectPoint(l + 1);
      }
    }
  } else if (command) {
    double largest, smallest;
    a.valueExtent(&largest, &smallest);
    int s;
    if (code == juce::KeyPress::upKey) {
      s = -step;
      // Keeps the upward move inside the view: with step 5 and smallest = 3, -5 + 3 is below 0 and
      // s becomes -3. Downward, height 100 and largest 98 cut 5 to 2.
      if (s + smallest < 0)
        s = -itrunc(smallest);
    } else {
      s = step;
      if (s + largest > e.getHeight())
        s = itrunc(e.getHeight() - largest);
    }
    a.move(0, s);
  }
  a.refresh();
  return true;
}

} // namespace bpfdetail
