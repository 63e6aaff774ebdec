// MultibpfEditor: the bands of the shown columns, the mapping of times and
// values to pixels and back, stepping the value bounds, and keeping the
// domain after an edit.
#include "bpf_common.h"
#include "keloeditor/bpf/multibpf_editor.h"

using namespace bpfdetail;

bool MultibpfEditor::vertical()
{
  return container != nullptr && container->isVertical();
}

int MultibpfEditor::extent()
{
  return vertical() ? getWidth() : getHeight();
}

int MultibpfEditor::timeLength()
{
  return vertical() ? getHeight() : getWidth();
}

int MultibpfEditor::valueLength()
{
  return vertical() ? getWidth() : getHeight();
}

// Counts only listed columns that still exist in the object, so stale entries in visibleColumns
// take up no band.
int MultibpfEditor::getNumShownColumns()
{
  const int n = columnCount(object);
  if (allColumns)
    return n;
  int shown = 0;
  for (int c : visibleColumns)
    shown += c >= 0 && c < n ? 1 : 0;
  return shown;
}

// Gives the pixels of the band at a position among the shown columns. Only layoutIndex 0 splits
// the view; otherwise each column has the full extent. Vertical bands count from the right: with
// extent 100 and three bands, position 0 starts at 66, while horizontally position 1 starts at 33.
void MultibpfEditor::getBpfPixelRange(int position, int *start, int *size)
{
  const int D = extent();
  const int n = getNumShownColumns();
  if (layoutIndex != 0 || n < 1) {
    *start = 0;
    *size = D;
    return;
  }
  const double band = (double)D / n;
  *size = itrunc(band);
  *start = vertical() ? itrunc(D - (position + 1) * band) : itrunc(position * band);
}

void MultibpfEditor::getBpfBounds(void *, int column, double *min, double *range, int *start,
                                  int *size)
{
  const int D = extent();
  const int n = getNumShownColumns();
  if (n < 1) {
    *min = 0.0;
    *range = 0.0;
    *start = 0;
    *size = D;
    return;
  }
  const double lo = boundMin(*columnViewBounds, column), hi = boundMax(*columnViewBounds, column);
  *min = lo;
  *range = std::fabs(hi - lo);
  // Callers divide by the range, so equal bounds are treated as a range of 1.
  if (*range == 0.0)
    *range = 1.0;
  if (layoutIndex != 0) {
    *start = 0;
    *size = D;
    return;
  }
  // Bands go by position among the shown columns, which differs from the column index once some
  // are hidden.
  const int position = allColumns ? column : positionOf(column);
  const int b = D / n;
  *size = b;
  *start = vertical() ? D - (position + 1) * b : position * b;
}

// The inverse of the band layout. With extent 100 and three bands, pixel 70 is position 2
// horizontally and position 0 vertically, where the order is reversed. Pixels beyond the view are
// held to the first or last band.
int MultibpfEditor::getBandPositionByMouse(int x, int y)
{
  const int n = getNumShownColumns();
  if (layoutIndex != 0 || n <= 0)
    return 0;
  const double band = (double)extent() / n;
  if (!(band > 0.0))
    return 0;
  const int q = vertical() ? x : y;
  int position = vertical() ? n - 1 - itrunc(q / band) : itrunc(q / band);
  return juce::jlimit(0, n - 1, position);
}

int MultibpfEditor::getColumnByMouse(int x, int y)
{
  const int position = getBandPositionByMouse(x, y);
  if (allColumns)
    return position;
  const juce::Array<int> shown = shownColumns();
  // A position is an index into the shown columns, not a column number; without a match column 0
  // is returned.
  return position < shown.size() ? shown[position] : 0;
}

void MultibpfEditor::setViewForemostByMouse(int x, int y)
{
  if (layoutIndex == 0)
    setViewForemost(getColumnByMouse(x, y));
}

void MultibpfEditor::getMultiViewPixelRangeByMouse(int x, int y, int *start, int *size)
{
  if (layoutIndex == 0)
    getBpfPixelRange(getBandPositionByMouse(x, y), start, size);
  else
    getBpfPixelRange(viewForemostIndex, start, size);
}

// Chooses the column by the same rule as getMultiViewPixelRangeByMouse. The inverse mappings
// combine the two results, so both must describe one column.
void MultibpfEditor::getMultiViewValueRangeByMouse(int x, int y, double *min, double *max)
{
  const int column = layoutIndex == 0 ? getColumnByMouse(x, y) : viewForemostIndex;
  getColumnBounds(column, min, max);
}

// Maps a time horizontally, or a value of the foremost column vertically. Only the value is
// rounded to a whole pixel: start 100, size 50, bounds 0 to 10 and v = 4 give 120.
double MultibpfEditor::editorGetX(double v)
{
  if (!vertical()) {
    const double d = container != nullptr ? container->getDomainRange() : 1.0;
    if (d == 0.0)
      return 0.0;
    const double dmin = container != nullptr ? container->getDomainMin() : 0.0;
    return (v - dmin) * getWidth() / d;
  }
  int start, size;
  getBpfPixelRange(foremostPosition(), &start, &size);
  double lo, hi;
  getColumnBounds(viewForemostIndex, &lo, &hi);
  const double r = hi - lo == 0.0 ? 1.0 : hi - lo;
  return itrunc(start + size / r * (v - lo) + 0.5);
}

double MultibpfEditor::editorGetY(double v)
{
  if (vertical()) {
    double d = container->getDomainRange();
    if (d == 0.0)
      d = 1.0;
    return (v - container->getDomainMin()) * getHeight() / d;
  }
  int start, size;
  getBpfPixelRange(foremostPosition(), &start, &size);
  double lo, hi;
  getColumnBounds(viewForemostIndex, &lo, &hi);
  const double r = hi - lo == 0.0 ? 1.0 : hi - lo;
  // Pixels grow downwards while values grow upwards, so the offset is taken from the band's size:
  // start 100, size 50, bounds 0 to 10 and v = 4 give 130.
  return start + itrunc(size - size / r * (v - lo) + 0.5);
}

double MultibpfEditor::editorGetInvX(double p)
{
  if (!vertical()) {
    double d = container != nullptr ? container->getDomainRange() : 1.0;
    if (d == 0.0)
      d = 1.0;
    // A view without width would give a scale of 0, which the division below can't take.
    double s = getWidth() / d;
    if (s == 0.0)
      s = 1.0;
    return (container != nullptr ? container->getDomainMin() : 0.0) + p / s;
  }
  int start, size;
  // With split bands the pixel itself selects the band, which needn't be that of the foremost
  // column used by editorGetX.
  getMultiViewPixelRangeByMouse(itrunc(p), 0, &start, &size);
  double lo, hi;
  getMultiViewValueRangeByMouse(itrunc(p), 0, &lo, &hi);
  return editorGetInvXInRange(p, lo, hi - lo, start, size);
}

double MultibpfEditor::editorGetInvY(double p)
{
  if (vertical()) {
    double d = container->getDomainRange();
    if (d == 0.0)
      d = 1.0;
    double s = getHeight() / d;
    if (s == 0.0)
      s = 1.0;
    return container->getDomainMin() + p / s;
  }
  int start, size;
  getMultiViewPixelRangeByMouse(0, itrunc(p), &start, &size);
  double lo, hi;
  getMultiViewValueRangeByMouse(0, itrunc(p), &lo, &hi);
  return editorGetInvYInRange(p, lo, hi - lo, start, size);
}

// Maps within a band the caller has fixed, so a pixel outside it extrapolates that column's values
// and doesn't jump to a neighbouring band.
double MultibpfEditor::editorGetInvYInRange(double p, double min, double range, int start, int size)
{
  if (!vertical()) {
    double s = size / (range == 0.0 ? 1.0 : range);
    if (s == 0.0)
      s = 1.0;
    // The minimum lies at the bottom edge. With start 100, size 50, minimum 0 and range 10, pixel
    // 130 gives (150 - 130) / 5 = 4.
    return (start + size - p) / s + min;
  }
  const double r = container->getRange();
  double s = getHeight() / (r == 0.0 ? 1.0 : r);
  if (s == 0.0)
    s = 1.0;
  // Across the time axis the band doesn't matter: the pixel is divided by scale and zoom, then the
  // transposition is taken off.
  return p / s / container->getZoom() - container->getTransposition();
}

double MultibpfEditor::editorGetInvXInRange(double p, double min, double range, int start, int size)
{
  if (vertical()) {
    double s = size / (range == 0.0 ? 1.0 : range);
    if (s == 0.0)
      s = 1.0;
    return (p - start) / s + min;
  }
  const double r = container != nullptr ? container->getRange() : 1.0;
  double s = getWidth() / (r == 0.0 ? 1.0 : r);
  if (s == 0.0)
    s = 1.0;
  const double zoom = container != nullptr ? container->getZoom() : 1.0;
  const double tr = container != nullptr ? container->getTransposition() : 0.0;
  return p / s / zoom - tr;
}

namespace {
// The new bounds of a band of s pixels moved by n pixels at the minimum and
// m at the maximum (in pixels, downwards), in value units.
void stepBounds(double lo, double hi, int s, int nLo, int nHi, double *newLo, double *newHi)
{
  const double d = hi - lo;
  // Value units per pixel. For 0 to 10 over 100 pixels it is 0.1, so widening by 5 gives -0.5 to
  // 10.5 and shifting by 5 gives -0.5 to 9.5. Equal bounds are handled as one unit over the band.
  const double scale = d != 0.0 ? d / s : 1.0 / s;
  *newLo = lo - nLo * scale;
  *newHi = d != 0.0 ? hi - nHi * scale : lo - nHi * scale;
}
} // namespace

bool MultibpfEditor::incrementViewBounds(int pixels)
{
  return stepViewBounds(pixels, true);
}

bool MultibpfEditor::scrollViewBounds(int pixels)
{
  return stepViewBounds(pixels, false);
}

// Widens (the minimum's pixel down, the maximum's up) or shifts (both down)
// every column's bounds by pixels of its band.
bool MultibpfEditor::stepViewBounds(int pixels, bool widen)
{
  const int n = columnCount(object);
  const int shown = std::max(1, getNumShownColumns());
  const int s = layoutIndex != 0 ? extent() : itrunc((double)extent() / shown);
  if (s <= 0 || pixels == 0)
    return false;
  // Copied because the loop overwrites viewMin and viewMax; without the copies each column would
  // start from the bounds of the one before it.
  const double sharedLo = viewMin, sharedHi = viewMax;
  bool changed = false;
  for (int i = 0; i < n; ++i) {
    double lo = sharedLo, hi = sharedHi;
    if (multiBounds)
      getColumnBounds(i, &lo, &hi);
    double nl, nh;
    stepBounds(lo, hi, s, pixels, widen ? -pixels : pixels, &nl, &nh);
    // Skips the column when the step is too small to alter a bound in double precision.
    if (nl == lo || nh == hi)
      continue;
    storeBounds(*columnViewBounds, i, nl, nh);
    viewMin = nl;
    viewMax = nh;
    viewRange = nh - nl;
    changed = true;
  }
  if (changed)
    markChainStale(true);
  return changed;
}

// Takes the last frame's time as the new length and sets the zoom so that this frame stays at its
// present pixel.
void MultibpfEditor::updateLengthAndZoomToKeepDomain()
{
  const int N = count(object);
  if (N < 1 || container == nullptr)
    return;
  const double oldLength = fullDomainLength;
  double t, v;
  point(object, viewForemostIndex, N - 1, &t, &v);
  if (!finiteF(t))
    return;
  // Must be read before the range and zoom change, because the mapping depends on both.
  const double p = vertical() ? editorGetY(t) : editorGetX(t);
  fullDomainLength = t;
  // The range grows with a later last frame, and also follows it back if it matched the old length
  // exactly.
  if (t > container->getRangeMax() || container->getRangeMax() == oldLength)
    container->setRangeMax(t);
  const int D = vertical() ? getHeight() : getWidth();
  const double tr = container->getTransposition();
  if (t + tr != 0.0 && D > 0) {
    // Solves the time mapping for the zoom. With range 20, time 10, no transposition, pixel 200
    // and 400 pixels in all, it is 20 * 200 / (10 * 400) = 1.
    const double zoom = container->getRangeMax() * itrunc(p) / ((tr + t) * D);
    if (std::isfinite(zoom))
      container->setZoom(zoom);
  }
  container->updateContainer(false, true);
}
