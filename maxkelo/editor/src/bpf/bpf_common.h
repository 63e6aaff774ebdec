// Helpers shared by the break-point editors: the single-precision finite
// test, sorted selections without duplicates, change lists cut into reports
// of at most 1024 atoms, and the modifier and letter tests of the keys.
#ifndef KELOEDITOR_SRC_BPF_BPF_COMMON_H
#define KELOEDITOR_SRC_BPF_BPF_COMMON_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <vector>

#include "keloeditor/base/drel_editor.h"
#include "keloeditor/base/zoom_cache.h"
#include "keloeditor/interface/ikelo_tables.h"

namespace bpfdetail {

constexpr double hiddenCursor = -2147483647.0;
constexpr int maxListAtoms = 1024;

// Finite once narrowed to single precision: a double beyond the float range
// counts as infinite.
inline bool finiteF(double v)
{
  // The smallest magnitude that rounds to a float infinity.
  static const double limit = (double)FLT_MAX + std::ldexp(1.0, 103);
  return std::isfinite(v) && std::fabs(v) < limit;
}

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

// Inserts i in ascending order unless it is already there.
inline bool insertSorted(juce::Array<int> &s, int i)
{
  int *b = s.begin(), *e = s.end();
  int *p = std::lower_bound(b, e, i);
  if (p != e && *p == i)
    return false;
  s.insert((int)(p - b), i);
  return true;
}

inline bool containsSorted(const juce::Array<int> &s, int i)
{
  const int *b = s.begin(), *e = s.end();
  const int *p = std::lower_bound(b, e, i);
  return p != e && *p == i;
}

// Drops the indices outside 0 .. n - 1.
inline void limitSelection(juce::Array<int> &s, int n)
{
  s.removeIf([n](int i) { return i < 0 || i >= n; });
}

inline void retain(_drel_guiInterface *t, void *object, void *data)
{
  if (t != nullptr && t->retain_data != nullptr && object != nullptr)
    t->retain_data(object, data);
}

inline void release(_drel_guiInterface *t, void *object, void *data)
{
  if (t != nullptr && t->release_data != nullptr && object != nullptr)
    t->release_data(object, data);
}

// A change list ("set", "delete", "add", ...) after a header of one or two
// atoms. Entries never straddle two reports: a full list is sent and a new
// one begun with the same header, so every change is reported and no list
// exceeds 1024 atoms.
class ChangeList {
public:
  ChangeList(DrelEditor *editor, const char *name, int column = -1)
      : editor(editor),
        atoms((size_t)maxListAtoms)
  {
    atoms[0].kind = 2;
    atoms[0].text = name;
    header = 1;
    if (column >= 0) {
      atoms[1].kind = 1;
      atoms[1].intValue = column;
      atoms[1].value = column;
      header = 2;
    }
    count = header;
  }

  // A header of two names ("set", "duration").
  ChangeList(DrelEditor *editor, const char *name, const char *second) : ChangeList(editor, name)
  {
    atoms[1].kind = 2;
    atoms[1].text = second;
    header = count = 2;
  }

  void addPair(int i, double v)
  {
    reserve(2);
    setInt(count++, i);
    setDouble(count++, v);
  }
  void addInt(int i)
  {
    reserve(1);
    setInt(count++, i);
  }
  void addDouble(double v)
  {
    reserve(1);
    setDouble(count++, v);
  }
  void addPoint(int i, double t, double v)
  {
    reserve(3);
    setInt(count++, i);
    setDouble(count++, t);
    setDouble(count++, v);
  }
  bool hasEntries() const { return count > header || sent; }
  // Sends what is left; with always, also a list without entries.
  void finish(bool always)
  {
    if (count > header || (always && !sent))
      send();
  }

private:
  void reserve(int k)
  {
    if (count + k > maxListAtoms)
      send();
  }
  void setInt(int at, int i)
  {
    atoms[(size_t)at] = EditorAtom();
    atoms[(size_t)at].kind = 1;
    atoms[(size_t)at].intValue = i;
    atoms[(size_t)at].value = i;
  }
  void setDouble(int at, double v)
  {
    atoms[(size_t)at] = EditorAtom();
    atoms[(size_t)at].kind = 0;
    atoms[(size_t)at].value = v;
  }
  void send()
  {
    DrelContainer *c = editor->getContainer();
    if (c != nullptr && !c->isDrelListenerMuted() && c->getDrelListener() != nullptr)
      c->getDrelListener()->outputChangedValues(c->getIndexOfView(editor), count, atoms.data());
    sent = true;
    count = header;
  }

  DrelEditor *editor;
  std::vector<EditorAtom> atoms;
  int header = 1, count = 1;
  bool sent = false;
};

// Per-column bounds: (0, 0) outside the store; writes outside it are
// dropped.
inline double boundMin(const DrelUtilities::MinMaxMeanValues &m, int i)
{
  return i >= 0 && i < m.size ? m.minValues[i] : 0.0;
}
inline double boundMax(const DrelUtilities::MinMaxMeanValues &m, int i)
{
  return i >= 0 && i < m.size ? m.maxValues[i] : 0.0;
}
inline void setBoundsEntry(DrelUtilities::MinMaxMeanValues &m, int i, double lo, double hi,
                           bool sameSign, bool valid)
{
  if (i < 0 || i >= m.size)
    return;
  m.minValues[i] = lo;
  m.maxValues[i] = hi;
  m.posMeans[i] = 0.0;
  m.negMeans[i] = 0.0;
  m.sameSign[i] = sameSign;
  m.valid[i] = valid;
}
inline void storeBounds(DrelUtilities::MinMaxMeanValues &m, int i, double lo, double hi)
{
  setBoundsEntry(m, i, lo, hi, (lo >= 0 && hi >= 0) || (lo <= 0 && hi <= 0), true);
}

using Mods = DrelUtilities::Modifiers;

// The eight shapes of both views, by index; -1 for another name.
int shapeIndex(const juce::String &name);
// The name of a shape index; "bpf" outside 1 .. 7.
juce::String shapeName(int index);

// A selection from a list of indices, or of (first, last) pairs, kept sorted,
// unique and inside 0 .. n - 1.
juce::Array<int> selectionFrom(const juce::Array<int> &list, bool asRanges, int n);
// The selected time range, or the paste cursor when there is none.
juce::Range<double> selectionRange(double start, double end, double pasteCursor);

// The Shift+Alt axis lock of a drag: the screen axis of the larger first
// displacement is kept while both keys are held.
void applyAxisLock(bool &locked, bool &decided, int &keepX, int *dx, int *dy, bool shift, bool alt);
// The pointer's step since the last continuous-editing step: along the value
// axis only for fixed steps, else along the locked axis.
void pointerStep(double px, double py, double lastX, double lastY, bool valueOnly, bool vertical,
                 bool &locked, bool &decided, int &keepX, int dx, int dy, bool shift, bool alt,
                 int *ix, int *iy);

// "time - value" texts: where the grabbed point (t, v) goes with the moving
// delta, and what lies under the pointer.
juce::String draggedCoordinates(DrelEditor &e, bool vertical, double t, double v, int dx, int dy);
juce::String pointerCoordinates(DrelEditor &e, int x, int y);

// The letter keys of both views (Command+A, C, X, V; Command+Alt+B, T);
// true for every one of these letters. `size` counts the points before and
// after a paste; `keepDomain` runs when a paste changed that count.
bool letterKey(DrelEditor &e, const juce::KeyPress &key, const std::function<int()> &size,
               const std::function<void()> &keepDomain);

// The owner's lists for the point views: (int index, double time, double
// value) triples naming a point inside 0 .. size - 1, (double, double)
// pairs, and the distinct listed indices inside 0 .. size - 1, ascending.
void forEachPointTriple(int n, const EditorAtom *atoms, int size,
                        const std::function<void(int, double, double)> &f);
void forEachPointPair(int n, const EditorAtom *atoms, const std::function<void(double, double)> &f);
juce::Array<int> listedIndices(int n, const EditorAtom *atoms, int size);

// What the keys of a point view act on.
struct PointKeyActions {
  juce::Array<int> &selection;
  std::function<int()> size;
  // Moves the selection by pixels (retained, selection bounds updated).
  std::function<void(int, int)> move;
  std::function<void(int)> selectPoint;
  // The selection's largest and smallest value pixels (retained).
  std::function<void(double *, double *)> valueExtent;
  // Whether the delete keys act with an empty selection.
  std::function<bool()> deletable;
  std::function<void()> deleteSelection;
  std::function<void()> keepDomain;
  std::function<void()> refresh;
};
// The delete, arrow and letter keys of the bpf and spline views; true when
// the key is theirs.
bool pointKeys(DrelEditor &e, const juce::KeyPress &key, const PointKeyActions &actions);

// The letter of a key, lower case, or 0.
inline int keyLetter(const juce::KeyPress &k)
{
  const int code = k.getKeyCode();
  if (code >= 'A' && code <= 'Z')
    return code - 'A' + 'a';
  if (code >= 'a' && code <= 'z')
    return code;
  const juce::juce_wchar c = k.getTextCharacter();
  if (c >= 'A' && c <= 'Z')
    return (int)(c - 'A' + 'a');
  if (c >= 'a' && c <= 'z')
    return (int)c;
  return 0;
}

// The value-grid spacing of a break-point or spline view: the step, how many
// steps between labels, and the sub-ticks.
struct ValueSteps {
  double step = 1.0;
  int labelEvery = 1;
  double subStep = 0.5;
  int subdivisions = 2;
};
ValueSteps valueSteps(DrelEditor &e, bool vertical, double viewMin, double viewMax, int fontHeight);

// The value scale drawn into a view's range-ruler image.
struct ValueScale {
  bool vertical = false;
  int rulerSize = 0;
  juce::Font font;
  juce::Colour foreground, light, dark;
  double viewMin = 0.0, viewMax = 1.0, lowest = 0.0;
  ValueSteps steps;
  bool dropZeros = false;
};
void drawValueScale(juce::Graphics &g, DrelEditor &e, const ValueScale &s);

// Reads point i of a track: its time and value.
using PointReader = std::function<void(int, double *, double *)>;
// The domain of n time-ordered points: length is the last finite time when
// positive, else 1; start the first finite time when not positive, else 0.
void pointsExtent(int n, const PointReader &point, double *length, double *start);
// The value range of n points (NaN values skipped); equal bounds get
// max = min + 1; no point gives 0 .. 1.
void pointsValueRange(int n, const PointReader &point, double *min, double *max);

// The press that starts a time-range drag at time t: without extend the
// selection is emptied and a new range starts; with extend an empty range
// starts anew (paste cursor hidden) and a range moves its nearer edge.
void rangeDragStart(int &state, bool &extending, int &lastDrag, double &start, double &end,
                    double &pasteCursor, double t, bool extend,
                    const std::function<void()> &deselectAll);

// One step of a time-range drag (the rubber band along the time axis): P
// the press position along time, D the signed distance; `state` is the
// moving edge (0 start growing, 1 start shrinking, 2 end growing, 3 end
// shrinking), `lastDrag` the previous distance.
void rangeDragStep(int &state, bool extending, int &lastDrag, double &start, double &end, int P,
                   int D, const std::function<double(double)> &timeAt);

// A table's point list: its two iteration entries and what they are called
// with. `limit` bounds every walk, so a list that loops back on itself ends.
struct PointList {
  void *(*first)(void *, void *, int, double *, double *) = nullptr;
  void *(*next)(void *, void *, int, void *, double *, double *) = nullptr;
  void *object = nullptr;
  void *data = nullptr;
  int column = 0;
  int limit = 0;
};

// The stretch of a list a view draws: from the point before the first one at
// or after the window's start, through the first point at or after its end
// and the one after it (as the vector walk's first and last). `visible` is 2
// plus the steps from the first of those to the second (to the list's last
// point when none lies at or after the end); `toEnd` when the stretch ends
// with the list's last point.
struct ListWindow {
  void *handle = nullptr;
  int index = 0;
  double t = 0.0, v = 0.0;
  int points = 0;
  int visible = 2;
  bool toEnd = false;
};

// Measures the stretch; false when the list is empty, the table has no
// iteration entries or no point lies at or after the window's start. With
// finiteOnly a time that is not finite never marks an end of the window.
bool listWindow(const PointList &l, double tStart, double tEnd, bool finiteOnly, ListWindow *w);

// Calls f(index, time, value) for every point of the stretch, in order.
template <class F> void forEachListPoint(const PointList &l, const ListWindow &w, F f)
{
  void *h = w.handle;
  double t = w.t, v = w.v;
  for (int k = 0; k < w.points && h != nullptr; ++k) {
    f(w.index + k, t, v);
    if (k + 1 < w.points)
      h = l.next(l.object, l.data, l.column, h, &t, &v);
  }
}

// Calls f(index, time1, value1, time2, value2) for every pair of the stretch.
template <class F> void forEachListPair(const PointList &l, const ListWindow &w, F f)
{
  bool have = false;
  int pi = 0;
  double pt = 0.0, pv = 0.0;
  forEachListPoint(l, w, [&](int i, double t, double v) {
    if (have)
      f(pi, pt, pv, t, v);
    have = true;
    pi = i;
    pt = t;
    pv = v;
  });
}

// The last point of the stretch, for the final-point rules.
template <class F> void lastListPoint(const PointList &l, const ListWindow &w, F f)
{
  int li = -1;
  double lt = 0.0, lv = 0.0;
  forEachListPoint(l, w, [&](int i, double t, double v) {
    li = i;
    lt = t;
    lv = v;
  });
  if (li >= 0)
    f(li, lt, lv);
}

// Walks the whole list: f(index, time, value); false without iteration
// entries.
template <class F> bool walkList(const PointList &l, F f)
{
  if (l.first == nullptr || l.next == nullptr)
    return false;
  double t = 0.0, v = 0.0;
  void *h = l.first(l.object, l.data, l.column, &t, &v);
  for (int i = 0; h != nullptr && i < l.limit; ++i) {
    f(i, t, v);
    h = l.next(l.object, l.data, l.column, h, &t, &v);
  }
  return true;
}

} // namespace bpfdetail

#endif
