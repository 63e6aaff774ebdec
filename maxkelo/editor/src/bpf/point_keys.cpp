// The keys of the point views (bpf and spline): deleting, stepping the
// selection and moving it by pixels.
#include "bpf_common.h"

namespace bpfdetail {

bool pointKeys(DrelEditor &e, const juce::KeyPress &key, const PointKeyActions &a)
{
  const juce::ModifierKeys m = key.getModifiers();
  const bool command = Mods::isCommandDown(m), shift = Mods::isShiftDown(m);
  const int code = key.getKeyCode();
  juce::Array<int> &selection = a.selection;
  if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey) {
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
