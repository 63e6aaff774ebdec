// MultiwaveEditor: view-wide and per-column value bounds, the automatic
// bounds modes, the bands of the layouts and the mapping between values,
// domain positions and pixels.
#include <cmath>
#include <limits>

#include "keloeditor/wave/multiwave_editor.h"

namespace {
// Narrows to float before testing, so a finite double such as 1e39, which overflows float, counts
// as infinite too. NaN is caught as well.
bool infiniteAsFloat(double v)
{
  return !std::isfinite((float)v);
}

// Guards divisors: an empty value range or a zero pixel size divides by 1 instead of producing
// infinity or NaN. Negative values pass through unchanged.
double orOne(double v)
{
  return v == 0.0 ? 1.0 : v;
}
} // namespace

// Without a container the view counts as horizontal.
bool MultiwaveEditor::vertical()
{
  return container != nullptr && container->isVertical();
}

int MultiwaveEditor::domainExtent()
{
  return vertical() ? getHeight() : getWidth();
}

// A column outside the stored arrays yields the empty range 0..0, so callers that divide by hi -
// lo pass it through orOne first.
void MultiwaveEditor::columnBounds(int column, double *lo, double *hi)
{
  const DrelUtilities::MinMaxMeanValues &b = *columnViewBounds;
  if (column >= 0 && column < b.size) {
    *lo = b.minValues[column];
    *hi = b.maxValues[column];
  } else {
    *lo = *hi = 0.0;
  }
}

// ------------------------------------------------------------ view bounds

void MultiwaveEditor::setViewMin(double v)
{
  viewMin = v;
  viewBoundSet();
}

void MultiwaveEditor::setViewMax(double v)
{
  viewMax = v;
  viewBoundSet();
}

// Shared tail of setViewMin and setViewMax. One pair now holds for the whole view, so the
// per-column flag is dropped. The columns take the new pair only while automatic bounds are off;
// in other modes they keep their measured bounds.
void MultiwaveEditor::viewBoundSet()
{
  viewRange = std::fabs(viewMax - viewMin);
  boundsUntouched = false;
  hasColumnBounds = false;
  if (autoBounds == DrelTypes::autobounds_off)
    setColumnsToView();
  foregroundDirty = true;
}

// Returns false when nothing changes. Unlike setViewMin and setViewMax, it also records the pair
// as user bounds, which setViewAutoBounds brings back when the automatic mode is switched off.
bool MultiwaveEditor::setViewBounds(double lo, double hi)
{
  if (lo == viewMin && hi == viewMax)
    return false;
  viewMin = lo;
  viewMax = hi;
  viewRange = std::fabs(hi - lo);
  boundsUntouched = false;
  userBoundsStored = true;
  userMin = lo;
  userMax = hi;
  hasColumnBounds = false;
  if (autoBounds == DrelTypes::autobounds_off)
    setColumnsToView();
  foregroundDirty = true;
  return true;
}

bool MultiwaveEditor::setViewBounds(float *mins, float *maxs, int count)
{
  if (mins == nullptr || maxs == nullptr)
    return false;
  // Extra array entries are ignored, and columns beyond count keep their bounds.
  const int n = juce::jmin(getColumnCount(), count);
  for (int i = 0; i < n; ++i)
    setColumn(i, mins[i], maxs[i]);
  foregroundDirty = true;
  return true;
}

// The list alternates minimum and maximum per column, the same layout that getViewBounds returns.
bool MultiwaveEditor::setViewBounds(juce::Array<double> list)
{
  hasColumnBounds = true;
  const int n = getColumnCount();
  if (n == 0) {
    userColumnBoundsSet = true;
    return true;
  }
  if (columnUserBounds->size != n)
    columnUserBounds->setSize(n);
  double lo = viewMin, hi = viewMax;
  DrelUtilities::MinMaxMeanValues &u = *columnUserBounds;
  for (int j = 0; j < n; ++j) {
    // lo and hi live outside the loop, so a short list repeats its last full pair. With three
    // columns and {0, 1, -2, 2}, the columns get 0..1, -2..2 and -2..2. An empty list gives the
    // view's own bounds to the columns, and an odd trailing entry is ignored.
    if (2 * j + 1 < list.size()) {
      lo = list[2 * j];
      hi = list[2 * j + 1];
    }
    u.minValues[j] = lo;
    u.maxValues[j] = hi;
    u.posMeans[j] = u.negMeans[j] = 0.0;
    // Zero belongs to either side: 0..5 and -5..0 set the flag, -1..5 does not.
    u.sameSign[j] = (lo <= 0 && hi <= 0) || (lo >= 0 && hi >= 0);
    u.valid[j] = true;
  }
  userColumnBoundsSet = true;
  // In an automatic mode the bounds are only stored here; setViewAutoBounds applies them once the
  // mode goes back to off.
  if (autoBounds == DrelTypes::autobounds_off)
    for (int j = 0; j < n; ++j)
      setColumn(j, j < u.size ? u.minValues[j] : 0.0, j < u.size ? u.maxValues[j] : 0.0);
  foregroundDirty = true;
  return true;
}

bool MultiwaveEditor::setViewBoundsToContent()
{
  // With automatic bounds off there is no measure to use, so plain minimum and maximum stand in
  // for this one call. The autoBounds member itself is not changed.
  init_v_range(true,
               autoBounds != DrelTypes::autobounds_off ? autoBounds : DrelTypes::autobounds_minmax);
  hasColumnBounds = true;
  foregroundDirty = true;
  return true;
}

bool MultiwaveEditor::setViewAutoBounds(DrelTypes::autobounds_mode mode)
{
  if (mode == autoBounds)
    return false;
  // Set before the calls below, because the track scan in init_v_range and setViewBounds both test
  // this member.
  autoBounds = mode;
  init_v_range(true, mode);
  setColumnsToView();
  if (mode == DrelTypes::autobounds_off) {
    // Bounds given per column take precedence over a single stored pair. If the user gave neither,
    // the bounds from the calls above remain.
    if (userColumnBoundsSet) {
      const DrelUtilities::MinMaxMeanValues &u = *columnUserBounds;
      for (int j = 0; j < getColumnCount(); ++j)
        setColumn(j, j < u.size ? u.minValues[j] : 0.0, j < u.size ? u.maxValues[j] : 0.0);
    } else if (userBoundsStored) {
      setViewBounds(userMin, userMax);
    }
  }
  foregroundDirty = true;
  return true;
}

juce::Array<double> MultiwaveEditor::getViewBounds()
{
  // The user's column bounds are reported only when they are the ones in force, that is, with
  // automatic bounds off and the per-column flag set.
  const DrelUtilities::MinMaxMeanValues &b =
      autoBounds == DrelTypes::autobounds_off && hasColumnBounds ? *columnUserBounds
                                                                 : *columnViewBounds;
  juce::Array<double> list;
  for (int i = 0; i < b.size; ++i) {
    list.add(b.minValues[i]);
    list.add(b.maxValues[i]);
  }
  return list;
}

bool MultiwaveEditor::hasMultiViewBounds()
{
  return hasColumnBounds || autoBounds != DrelTypes::autobounds_off;
}

// ------------------------------------------------------------ data bounds

void MultiwaveEditor::init_v_range(bool retain_, void *track, double *outMin, double *outMax)
{
  _drelGuiInterfaceMultiwave *t = multiwaveInterface;
  // Table reads happen between this call and release_data at the end. There is no return in
  // between, so a new exit path must release as well.
  if (retain_ && t != nullptr && t->retain_data != nullptr)
    t->retain_data(track, data);
  const int s = getSize(track);
  const int n = t != nullptr && t->get_waves_num != nullptr && track != nullptr
                    ? t->get_waves_num(track, data)
                    : 0;
  double runMin = std::numeric_limits<double>::max(), runMax = -std::numeric_limits<double>::max();
  if (s <= 0 || n <= 0) {
    *outMin = -1.0;
    *outMax = 1.0;
    // The -1..1 range is a placeholder. The flag makes the next update_v_range that computes
    // something replace it rather than widen it.
    firstRangeUpdate = true;
  } else {
    if (columnViewBounds->size < n)
      columnViewBounds->setSize(n);
    for (int p = 0; p < (allColumnsVisible ? n : visibleColumnIndexes.size()); ++p) {
      // p is a display position and i a column number; they differ once a visible list is in use.
      // Listed columns the track does not have are skipped.
      const int i = allColumnsVisible ? p : visibleColumnIndexes[p];
      if (i < 0 || i >= n)
        continue;
      double mn = 0, mx = 0, a = 0, b = 0;
      if (autoBounds == DrelTypes::autobounds_reminmax) {
        if (t->get_two_min_max_values != nullptr)
          t->get_two_min_max_values(track, data, i, 0, s, &mn, &mx, &a, &b);
        // Takes the inner pair a, b unless it lies farther from the extremes than the whole span.
        // For mn 0, mx 10, a 1, b 9 the result is 1..9; an a of 50 would be rejected because 10 <
        // 50, and lo would stay 0.
        double lo = std::fabs(mx - mn) < std::fabs(a - mn) ? mn : a;
        double hi = std::fabs(mx - mn) < std::fabs(b - mx) ? mx : b;
        if (infiniteAsFloat(lo))
          lo = -1.0;
        if (infiniteAsFloat(hi))
          hi = 1.0;
        setColumn(i, lo, hi);
        runMin = juce::jmin(runMin, lo);
        runMax = juce::jmax(runMax, hi);
      } else if (autoBounds == 4) {
        // This mode only gathers the common extremes here; the columns are written after the loop,
        // once the final values are known.
        if (t->get_min_max_mean != nullptr)
          t->get_min_max_mean(track, data, i, 0, s, &mn, &mx, &a, &b);
        if (!infiniteAsFloat(mn) && !infiniteAsFloat(mx)) {
          runMin = juce::jmin(runMin, mn);
          runMax = juce::jmax(runMax, mx);
        }
      } else {
        if (t->get_min_max_mean != nullptr)
          t->get_min_max_mean(track, data, i, 0, s, &mn, &mx, &a, &b);
        if (infiniteAsFloat(mn))
          mn = runMin;
        if (infiniteAsFloat(mx))
          mx = runMax;
        setColumn(i, mn, mx);
        runMin = juce::jmin(runMin, mn);
        runMax = juce::jmax(runMax, mx);
      }
    }
    // Every column gets the same pair, hidden ones included, though only shown columns were
    // measured. Shown columns spanning 0..2 and -1..1 all end up at -1..2.
    if (autoBounds == 4)
      for (int i = 0; i < n; ++i)
        setColumn(i, runMin, runMax);
    // Constant data has no height to draw in, so it is centred in a range of 2: a wave that is 3
    // throughout gives 2..4.
    if (runMin == runMax) {
      *outMin = runMin - 1.0;
      *outMax = runMax + 1.0;
      firstRangeUpdate = true;
    } else {
      *outMin = runMin;
      *outMax = runMax;
      firstRangeUpdate = false;
    }
  }
  if (retain_ && t != nullptr && t->release_data != nullptr)
    t->release_data(track, data);
}

// The base class does its work first. With automatic bounds off, the columns are then set again,
// from the user's per-column bounds if those are in force and otherwise from the view pair, so
// measured values do not replace the chosen ones.
void MultiwaveEditor::init_v_range(bool retain_, DrelTypes::autobounds_mode mode)
{
  DrelEditor::init_v_range(retain_, mode);
  if (mode != DrelTypes::autobounds_off)
    return;
  const int n = getColumnCount();
  const DrelUtilities::MinMaxMeanValues &u = *columnUserBounds;
  for (int i = 0; i < n; ++i) {
    if (hasColumnBounds)
      setColumn(i, i < u.size ? u.minValues[i] : 0.0, i < u.size ? u.maxValues[i] : 0.0);
    else
      setColumn(i, viewMin, viewMax);
  }
}

// Measures only the frames described by start and count and merges them with the bounds already
// held. Columns therefore widen but do not shrink here; init_v_range does the full scan.
void MultiwaveEditor::update_v_range(bool retain_, int start, int count)
{
  if (retain_)
    retain();
  const int s = getSize(object), n = getColumnCount();
  if (columnViewBounds->size < n) {
    columnViewBounds = std::make_unique<DrelUtilities::MinMaxMeanValues>(n);
    columnUserBounds = std::make_unique<DrelUtilities::MinMaxMeanValues>(n);
  }
  bool computed = false;
  double runMin = 2147483647.0, runMax = -2147483647.0;
  _drelGuiInterfaceMultiwave *t = multiwaveInterface;
  const bool modeComputes =
      autoBounds == DrelTypes::autobounds_minmax || autoBounds == DrelTypes::autobounds_reminmax;
  if (s > 0 && n > 0 && modeComputes) {
    for (int p = 0; p < (allColumnsVisible ? n : visibleColumnIndexes.size()); ++p) {
      const int i = allColumnsVisible ? p : visibleColumnIndexes[p];
      if (i < 0 || i >= n)
        continue;
      double oldLo = 0, oldHi = 0;
      columnBounds(i, &oldLo, &oldHi);
      double mn = 0, mx = 0, a = 0, b = 0, lo, hi;
      if (autoBounds == DrelTypes::autobounds_minmax) {
        if (t->get_min_max_mean != nullptr)
          t->get_min_max_mean(object, data, i, start, count, &mn, &mx, &a, &b);
        lo = mn;
        hi = mx;
      } else {
        if (t->get_two_min_max_values != nullptr)
          t->get_two_min_max_values(object, data, i, start, count, &mn, &mx, &a, &b);
        lo = std::fabs(mx - mn) < std::fabs(a - mn) ? mn : a;
        hi = std::fabs(mx - mn) < std::fabs(b - mx) ? mx : b;
      }
      // A non-finite measurement keeps the old bound. Old bounds -1..1 merged with new values
      // 0.2..3 give -1..3.
      const double newLo = infiniteAsFloat(lo) ? oldLo : juce::jmin(lo, oldLo);
      const double newHi = infiniteAsFloat(hi) ? oldHi : juce::jmax(hi, oldHi);
      setColumn(i, newLo, newHi);
      runMin = juce::jmin(runMin, newLo);
      runMax = juce::jmax(runMax, newHi);
      computed = true;
    }
  }
  // Nothing computed (other modes, no shown column): the bounds stay.
  if (computed && std::isfinite(runMin) && std::isfinite(runMax)) {
    // The first real measurement replaces the placeholder range left by init_v_range. Later ones
    // can only widen the view, and then the default bounds follow it.
    if (firstRangeUpdate) {
      viewMin = runMin;
      viewMax = runMax;
      viewRange = std::fabs(viewMax - viewMin);
      firstRangeUpdate = false;
    } else if (runMin < viewMin || runMax > viewMax) {
      viewMin = juce::jmin(viewMin, runMin);
      viewMax = juce::jmax(viewMax, runMax);
      viewRange = std::fabs(viewMax - viewMin);
      defaultMin = viewMin;
      defaultMax = viewMax;
    }
  }
  if (retain_)
    release();
}

bool MultiwaveEditor::incrementViewBounds(int d)
{
  return shiftColumnBounds(d, true);
}

bool MultiwaveEditor::scrollViewBounds(int d)
{
  return shiftColumnBounds(d, false);
}

// A negative d reverses the effect: the bounds move together, or both move up.
bool MultiwaveEditor::shiftColumnBounds(int d, bool widen)
{
  // d pixels of each column's band in value: the bounds move apart (widen)
  // or both down.
  bool changed = false;
  const int n = getColumnCount();
  for (int i = 0; i < n; ++i) {
    double lo = 0, hi = 0;
    columnBounds(i, &lo, &hi);
    int start = 0, size = 0;
    // A hidden column has a negative position and borrows band 0. Only the size is used, and that
    // is the same for every position.
    getWavePixelRange(juce::jmax(0, getPositionOfColumn(i)), &start, &size);
    // Converts pixels to value at the column's own scale. For bounds 0..10 in a band of 100
    // pixels, d = 5 gives 0.5: widening yields -0.5..10.5, scrolling -0.5..9.5. A flat column
    // gives 0 and is left alone.
    const double shift = d * (hi - lo) / orOne(size);
    if (shift != 0.0) {
      setColumn(i, lo - shift, widen ? hi + shift : hi - shift);
      changed = true;
    }
  }
  if (changed)
    foregroundDirty = true;
  return changed;
}

// -------------------------------------------------------- layout, foremost

void MultiwaveEditor::setViewLayout(juce::String name)
{
  // An unknown name keeps the current layout but still triggers the redraw below. Layout 0 gives
  // each shown wave its own band; in layout 1 the waves share the full area.
  if (name == "juxtaposed")
    viewLayoutIndex = 0;
  else if (name == "superposed")
    viewLayoutIndex = 1;
  foregroundDirty = true;
  createAndDrawRangeRulerBackground();
}

juce::String MultiwaveEditor::getViewLayout()
{
  return viewLayoutIndex == 1 ? "superposed" : "juxtaposed";
}

void MultiwaveEditor::setViewForemost(int i)
{
  // Also filters the negative index that stands for no column.
  if (i < 0 || i >= getColumnCount())
    return;
  viewForemostIndex = i;
  redrawChain();
}

int MultiwaveEditor::bandPositionAt(int x, int y)
{
  const int count = getShownCount();
  if (count <= 0)
    return 0;
  const bool v = vertical();
  const double coord = v ? x : y;
  const double extent = v ? getWidth() : getHeight();
  // Clamping keeps a pointer on or past the edge in the outermost band.
  const int band = juce::jlimit(0, count - 1, (int)(coord / orOne(extent / count)));
  // Vertical bands are numbered from the right. With three bands in a width of 300, x = 250 falls
  // in the third slot from the left, which is position 0.
  return v ? count - 1 - band : band;
}

void MultiwaveEditor::setViewForemostByMouse(int x, int y)
{
  // Superposed waves share one area, so a position cannot tell them apart here.
  if (viewLayoutIndex == 1)
    return;
  setViewForemost(columnAtPosition(bandPositionAt(x, y)));
}

void MultiwaveEditor::getMultiViewPixelRangeByMouse(int x, int y, int *start, int *size)
{
  if (viewLayoutIndex == 1) {
    if (viewForemostIndex < 0) {
      *start = 0;
      *size = 1;
    } else {
      // In this layout the position is ignored and the full area comes back.
      getWavePixelRange(0, start, size);
    }
    return;
  }
  if (getShownCount() == 0) {
    *start = 0;
    *size = 1;
    return;
  }
  getWavePixelRange(bandPositionAt(x, y), start, size);
}

// Has to pick the same band as getMultiViewPixelRangeByMouse, because the inverse mappings combine
// the two results. Without a column it falls back to 0..1, which keeps the span from being zero.
void MultiwaveEditor::getMultiViewValueRangeByMouse(int x, int y, double *min, double *max)
{
  const int column =
      viewLayoutIndex == 1 ? viewForemostIndex : columnAtPosition(bandPositionAt(x, y));
  if (column < 0) {
    *min = 0.0;
    *max = 1.0;
    return;
  }
  columnBounds(column, min, max);
}

// p is a display position, not a column number; convert with getPositionOfColumn first. Start and
// size are truncated separately: a height of 100 with three waves gives position 1 the start 33
// and the size 33.
void MultiwaveEditor::getWavePixelRange(int p, int *start, int *size)
{
  const bool v = vertical();
  if (viewLayoutIndex == 1) {
    *start = 0;
    *size = v ? getWidth() : getHeight();
    return;
  }
  const int count = juce::jmax(1, getShownCount());
  if (v) {
    const double band = (double)getWidth() / count;
    *start = (int)(getWidth() - (p + 1) * band);
    *size = (int)band;
  } else {
    const double band = (double)getHeight() / count;
    *start = (int)(p * band);
    *size = (int)band;
  }
}

// Returns a column number, or -1 if no wave is hit. Separate bands are resolved by position alone;
// superposed waves are compared with their drawn value at the pointer's frame.
int MultiwaveEditor::getWaveIndexAtPoint(int x, int y)
{
  const int count = getShownCount();
  if (count <= 0)
    return -1;
  if (viewLayoutIndex != 1) {
    int band;
    if (vertical())
      band = count - x / juce::jmax(1, getWidth() / count) - 1;
    else
      band = y / juce::jmax(1, getHeight() / count);
    // The band size is a whole number, so leftover pixels run past the last band. With height 100
    // and three waves, y = 99 gives 99 / 33 = 3, which is clamped to 2.
    band = juce::jlimit(0, count - 1, band);
    return columnAtPosition(band);
  }
  const int frame = (int)editorGetInvXIndex(vertical() ? y : x);
  const int frames = getSize(object);
  if (frame < 0 || frame >= frames || multiwaveInterface == nullptr ||
      multiwaveInterface->get_ptr == nullptr)
    return -1;
  int result = -1;
  const int saved = viewForemostIndex;
  for (int p = 0; p < count && result < 0; ++p) {
    const int column = columnAtPosition(p);
    float *values = nullptr;
    int size = 0, stride = 1, head = 0, storage = 0, ring = 0;
    double off = 0.0;
    multiwaveInterface->get_ptr(object, data, column, &values, &size, &stride, &head, &storage,
                                &ring, &off);
    if (values != nullptr && frame < size) {
      // Ring storage starts at head and wraps: frame 3 with head 6 and storage 8 reads slot (3 +
      // 6) % 8 = 1. Otherwise the frame is the slot. The stride then turns the slot into a float
      // index.
      const int k = head > 0 && storage > 0 && ring > 0 ? (frame + head) % storage : frame;
      const double v = values[(size_t)k * (size_t)stride];
      // editorGetX and editorGetY scale by the bounds of the foremost wave, so the tested column
      // takes that role for the moment. The saved index is put back after the loop.
      viewForemostIndex = column;
      const double pixel = vertical() ? editorGetX(v) : editorGetY(v);
      // A distance of up to 4 pixels counts as a hit, and the first match in display order ends
      // the search.
      if (std::fabs(pixel - (vertical() ? x : y)) <= 4.0)
        result = column;
    }
    // Runs for every get_ptr call, even when it delivered no values.
    if (multiwaveInterface->release_ptr != nullptr)
      multiwaveInterface->release_ptr(object, data);
  }
  viewForemostIndex = saved;
  return result;
}

// ---------------------------------------------------------------- mapping

double MultiwaveEditor::editorGetX(double v)
{
  // Horizontally, x is the domain axis and needs only the container. Vertically, x carries values,
  // scaled to the band and bounds of the foremost wave; if that wave is hidden the result is -1.
  if (!vertical()) {
    const double range = container != nullptr ? container->getDomainRange() : 1.0;
    if (range == 0.0)
      return 0.0;
    return (v - (container != nullptr ? container->getDomainMin() : 0.0)) * getWidth() / range;
  }
  const int p = getPositionOfColumn(viewForemostIndex);
  if (p < 0)
    return -1.0;
  int start = 0, size = 0;
  getWavePixelRange(p, &start, &size);
  double lo = 0, hi = 0;
  columnBounds(viewForemostIndex, &lo, &hi);
  // The 0.5 rounds to the nearest pixel for positive results: start 100, size 100, bounds -1..1
  // and v = 0 give 150.
  return (int)(start + size * (v - lo) / orOne(hi - lo) + 0.5);
}

double MultiwaveEditor::editorGetY(double v)
{
  if (vertical()) {
    const double range = orOne(container != nullptr ? container->getDomainRange() : 1.0);
    const double s = orOne(getHeight() / range);
    return (v - (container != nullptr ? container->getDomainMin() : 0.0)) * s;
  }
  const int p = getPositionOfColumn(viewForemostIndex);
  if (p < 0)
    return -1.0;
  int start = 0, size = 0;
  getWavePixelRange(p, &start, &size);
  double lo = 0, hi = 0;
  columnBounds(viewForemostIndex, &lo, &hi);
  // Pixels grow downwards while values grow upwards, hence the subtraction: the upper bound lands
  // on start, the lower on start + size. For start 0, size 100 and bounds 0..10, v = 2.5 gives 75.
  return start + (int)(size - size * (v - lo) / orOne(hi - lo) + 0.5);
}

double MultiwaveEditor::editorGetInvX(double px)
{
  if (!vertical()) {
    const double range = orOne(container != nullptr ? container->getDomainRange() : 1.0);
    return (container != nullptr ? container->getDomainMin() : 0.0) +
           px / orOne(getWidth() / range);
  }
  int start = 0, size = 0;
  double lo = 0, hi = 0;
  // The band under the pointer supplies the scale here, not the foremost wave that editorGetX
  // uses. The 0 for y has no effect, since vertical bands depend on x alone.
  getMultiViewPixelRangeByMouse((int)px, 0, &start, &size);
  getMultiViewValueRangeByMouse((int)px, 0, &lo, &hi);
  return editorGetInvXInRange(px, lo, hi - lo, start, size);
}

double MultiwaveEditor::editorGetInvY(double py)
{
  if (vertical()) {
    const double range = orOne(container != nullptr ? container->getDomainRange() : 1.0);
    return (container != nullptr ? container->getDomainMin() : 0.0) +
           py / orOne(getHeight() / range);
  }
  int start = 0, size = 0;
  double lo = 0, hi = 0;
  getMultiViewPixelRangeByMouse(0, (int)py, &start, &size);
  getMultiViewValueRangeByMouse(0, (int)py, &lo, &hi);
  return editorGetInvYInRange(py, lo, hi - lo, start, size);
}

double MultiwaveEditor::editorGetInvYInRange(double p, double lo, double span, int start, int size)
{
  // Reads a value in the horizontal layout, measured up from the band's lower edge: start 0, size
  // 100, lo 0, span 10 and p = 75 give 2.5. In the vertical layout y is the domain, so the band
  // arguments are unused and the container's range, zoom and transposition apply.
  if (!vertical())
    return lo + (start + size - p) / orOne(size / orOne(span));
  const double range = orOne(container != nullptr ? container->getRange() : 1.0);
  const double q = viewInversed ? getHeight() - p : p;
  return q / orOne(getHeight() / range) / orOne(container != nullptr ? container->getZoom() : 1.0) -
         (container != nullptr ? container->getTransposition() : 0.0);
}

double MultiwaveEditor::editorGetInvXInRange(double p, double lo, double span, int start, int size)
{
  if (vertical())
    return lo + (p - start) / orOne(size / orOne(span));
  const double range = orOne(container != nullptr ? container->getRange() : 1.0);
  return p / orOne(getWidth() / range) / orOne(container != nullptr ? container->getZoom() : 1.0) -
         (container != nullptr ? container->getTransposition() : 0.0);
}

// Undoes framePixel, apart from its rounding. The result is fractional and not limited to existing
// frames, so callers truncate and check it. With extent 100, range 10, zoom 1, step 0.1 and the
// other terms 0, pixel 50 gives 5 / 0.1 = frame 50.
double MultiwaveEditor::editorGetInvXIndex(double px)
{
  const double extent = domainExtent();
  const double q = viewInversed ? extent - px : px;
  const double range = orOne(container != nullptr ? container->getRange() : 1.0);
  const double zoom = orOne(container != nullptr ? container->getZoom() : 1.0);
  const double hMin = container != nullptr ? container->getHMin() : 0.0;
  const double transposition = container != nullptr ? container->getTransposition() : 0.0;
  return (juce::jmin(0.0, hMin) + q / orOne(extent / range) / zoom - transposition - offset) /
         orOne(step);
}

int MultiwaveEditor::framePixel(int f)
{
  const double range = orOne(container != nullptr ? container->getRange() : 1.0);
  const double zoom = container != nullptr ? container->getZoom() : 1.0;
  const double hMin = container != nullptr ? container->getHMin() : 0.0;
  const double transposition = container != nullptr ? container->getTransposition() : 0.0;
  const double extent = domainExtent();
  // Only a negative HMin shifts the origin. A change to this formula must be mirrored in
  // editorGetInvXIndex, or pointer positions and drawn frames drift apart.
  double p =
      (offset + step * f + transposition - juce::jmin(0.0, hMin)) * (extent / range) * zoom + 0.5;
  if (viewInversed)
    p = extent - p;
  return WaveShapes::toPixel(p);
}

void MultiwaveEditor::resized()
{
  if (getWidth() < 1 && getHeight() < 1)
    return;
  if (innerBar != nullptr)
    innerBar->setBounds(0, 0, getWidth(), 15);
  // The inner editor fills what the 15-pixel bar on top leaves free.
  if (innerEditor != nullptr)
    innerEditor->setBounds(0, 15, getWidth(), getHeight() - 15);
  // An image of another size is stale, so both layers and the zoom cache are renewed. Without a
  // valid image there is nothing to outdate.
  if (backgroundImage.isValid() &&
      (backgroundImage.getWidth() != getWidth() || backgroundImage.getHeight() != getHeight())) {
    backgroundDirty = true;
    foregroundDirty = true;
    zoomCache.initZoomCache(true, false);
  }
  setPlaceholder(viewVisible);
}
