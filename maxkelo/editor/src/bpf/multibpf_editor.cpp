// MultibpfEditor: construction, shown columns, shapes, layouts, colour modes,
// configuration strings, the shared and per-column value bounds, the data's
// extent and change handling.
#include "keloeditor/bpf/multibpf_editor.h"

#include "bpf_common.h"

using namespace bpfdetail;

// Factory that adapts the generic table pointer to the multibpf one. The cast is unchecked, so the
// caller must pass a table that really is a _drel_guiInterfaceMultibpf.
DrelEditor *createMultibpfEditor(void *object, void *data, _drel_guiInterface *table,
                                 DrelContainer *container, DrelEditorListener *listener)
{
  return new MultibpfEditor(object, data, reinterpret_cast<_drel_guiInterfaceMultibpf *>(table),
                            container, listener);
}

// The order of the body matters. mTable is set in the initialiser list because columnCount() and
// the measuring calls read it, and both bound stores must exist before init_v_range(), which
// writes through columnViewBounds. A null container is accepted and gives a white background and
// opacity 0.
MultibpfEditor::MultibpfEditor(void *object_, void *data_, _drel_guiInterfaceMultibpf *table_,
                               DrelContainer *container_, DrelEditorListener *listener_)
    : DrelEditor(object_, data_, listener_, container_),
      mTable(table_),
      namesFont(DrelUtilities::editorFont(10.0f, juce::Font::italic)),
      coordinatesFont(DrelUtilities::editorFont(10.0f, juce::Font::italic))
{
  const juce::Colour bg =
      container != nullptr ? container->getBackgroundColor() : juce::Colours::white;
  lightBand = bg.brighter(0.2f);
  darkBand = bg.darker(0.2f);
  opacity = container != nullptr ? container->getOpacity() : 0.0f;
  const int n = columnCount(object);
  for (int i = 0; i < n; ++i)
    visibleColumns.add(i);
  columnViewBounds = std::make_unique<DrelUtilities::MinMaxMeanValues>(n);
  columnUserBounds = std::make_unique<DrelUtilities::MinMaxMeanValues>(n);
  initOriginalLength(false);
  init_v_range(false, DrelTypes::autobounds_minmax);
  setColorMode("fgcolor");
  if (container != nullptr && container->getCurrentToolListener() != nullptr)
    addMouseListener(container->getCurrentToolListener(), false);
  if (mTable != nullptr && mTable->interface_name != nullptr) {
    viewName = juce::String::fromUTF8(mTable->interface_name);
    snapshotInterfaceName = defaultTitle = viewName;
  }
  // A table without the is_time_tagged callback counts as sampled data; the two flags are kept as
  // exact opposites.
  const bool tagged = mTable != nullptr && mTable->is_time_tagged != nullptr &&
                      mTable->is_time_tagged(object, data) != 0;
  timeTaggedData = tagged;
  sampledData = !tagged;
}

MultibpfEditor::~MultibpfEditor()
{
  // An open inner editor goes first; its bar refers to it.
  innerBar.reset();
  if (ownedInner != nullptr) {
    // The inner editor is detached from its parent and from the component tree before it is
    // deleted, so neither link is left pointing at a dead object.
    ownedInner->setParentEditor(nullptr);
    removeChildComponent(ownedInner.get());
    ownedInner.reset();
  }
  innerEditor = nullptr;
  if (container != nullptr && container->getCurrentToolListener() != nullptr)
    removeMouseListener(container->getCurrentToolListener());
}

// Runs the base class reset first and then lays this class's own defaults over it. The band
// colours, fonts and opacity are worked out again as in the constructor, since the container's
// colours may have changed since then.
void MultibpfEditor::setDefaultConfig()
{
  DrelEditor::setDefaultConfig();
  const juce::Colour bg =
      container != nullptr ? container->getBackgroundColor() : juce::Colours::white;
  lightBand = bg.brighter(0.2f);
  darkBand = bg.darker(0.2f);
  namesFont = DrelUtilities::editorFont(10.0f, juce::Font::italic);
  coordinatesFont = DrelUtilities::editorFont(10.0f, juce::Font::italic);
  opacity = container != nullptr ? container->getOpacity() : 0.0f;
  colorModeIndex = 1;
  allColumns = true;
  visibleColumns.clear();
  const int n = columnCount(object);
  for (int i = 0; i < n; ++i)
    visibleColumns.add(i);
  setColorMode("fgcolor");
  shape = 0;
  columnPointDiameter = 5.0f;
  drawNames = false;
}

_drel_guiInterface *MultibpfEditor::getInterface()
{
  return reinterpret_cast<_drel_guiInterface *>(mTable);
}

// Returns 0 when the object, the table or the callback is missing, and clamps a negative answer to
// 0. Loops over columns rely on this and need no null checks of their own. The object is a
// parameter, but the table asked is the member mTable, so both must belong together.
int MultibpfEditor::columnCount(void *o)
{
  if (o == nullptr || mTable == nullptr || mTable->get_bpf_num == nullptr)
    return 0;
  return std::max(0, mTable->get_bpf_num(o, data));
}

int MultibpfEditor::count(void *o)
{
  return getSize(o);
}

// Number of points in the track, used as the length of each column. A result above zero also
// proves that mTable is not null, which init_v_range() and initOriginalLength() use when they read
// callbacks from it unchecked.
int MultibpfEditor::getSize(void *o)
{
  if (o == nullptr || mTable == nullptr || mTable->get_size == nullptr)
    return 0;
  return mTable->get_size(o, data);
}

// Both outputs are zeroed before the track is asked, so callers get defined values even when there
// is no object, table or callback.
void MultibpfEditor::point(void *o, int column, int i, double *t, double *v)
{
  *t = 0.0;
  *v = 0.0;
  if (o != nullptr && mTable != nullptr && mTable->get_point != nullptr)
    mTable->get_point(o, data, column, i, t, v);
}

bool MultibpfEditor::isEmpty()
{
  return getSize(object) == 0;
}

// Every column in order, or the visible columns in band order; columns the
// track no longer has are left out.
juce::Array<int> MultibpfEditor::shownColumns()
{
  juce::Array<int> shown;
  collectShownColumns(shown);
  return shown;
}

// Fills a list the caller supplies, and clearQuick() keeps its storage so that it can be reused.
// visibleColumns may hold indexes the track has lost, and they are filtered here instead of being
// erased. With 3 columns and visibleColumns 4 1 2 the result is 1 2.
void MultibpfEditor::collectShownColumns(juce::Array<int> &shown)
{
  const int n = columnCount(object);
  shown.clearQuick();
  if (allColumns) {
    for (int i = 0; i < n; ++i)
      shown.add(i);
  } else {
    for (int c : visibleColumns)
      if (c >= 0 && c < n)
        shown.add(c);
  }
}

// The place of a column among the shown columns, or -1; counted without
// building the list, as the mappings ask it for every point.
int MultibpfEditor::positionOf(int column)
{
  // Has to agree with collectShownColumns(). With 3 columns and visibleColumns 4 1 2, the 4 is not
  // counted, so column 1 is at place 0 and column 2 at place 1. A valid column that is hidden
  // gives -1.
  const int n = columnCount(object);
  if (column < 0 || column >= n)
    return -1;
  if (allColumns)
    return column;
  int position = 0;
  for (int c : visibleColumns) {
    if (c == column)
      return position;
    if (c >= 0 && c < n)
      ++position;
  }
  return -1;
}

// With all columns shown, index and place are the same number. With a chosen list the result can
// be -1, when the foremost column is not among the shown ones.
int MultibpfEditor::foremostPosition()
{
  return allColumns ? viewForemostIndex : positionOf(viewForemostIndex);
}

bool MultibpfEditor::isStepShape() const
{
  return shape == 3 || shape == 6 || shape == 7;
}

// An unknown name leaves the shape as it is. The result tells whether the shape changed, so
// setting the current shape again also returns false.
bool MultibpfEditor::setShape(juce::String s)
{
  const int i = shapeIndex(s);
  if (i < 0)
    return false;
  const bool changed = shape != i;
  shape = i;
  return changed;
}

juce::String MultibpfEditor::getShape()
{
  return shapeName(shape);
}

// The name is stored and passed to an open inner editor as given, while drawing here goes by
// colorModeIndex. A name that matches no branch leaves the index at its previous value.
void MultibpfEditor::setColorMode(juce::String mode)
{
  colorMode = mode;
  if (innerEditor != nullptr)
    innerEditor->setColorMode(mode);
  if (mode == "all_colors" || mode == "rainbow")
    colorModeIndex = 0;
  else if (mode == "pattern")
    colorModeIndex = 2;
  else if (mode == "gradient")
    colorModeIndex = 4;
  else if (mode == "fore_color" || mode == "fgcolor")
    colorModeIndex = 1;
  else if (mode == "foreshades")
    colorModeIndex = 3;
}

// Answers from the index and not from the stored name, so aliases come back in one spelling:
// all_colors is reported as rainbow and fore_color as fgcolor.
juce::String MultibpfEditor::getColorMode()
{
  switch (colorModeIndex) {
  case 0:
    return "rainbow";
  case 2:
    return "pattern";
  case 3:
    return "foreshades";
  case 4:
    return "gradient";
  default:
    return "fgcolor";
  }
}

// An unknown layout name keeps the current layout, but the range ruler is redrawn in either case.
void MultibpfEditor::setViewLayout(juce::String layout)
{
  if (layout == "juxtaposed")
    layoutIndex = 0;
  else if (layout == "superposed")
    layoutIndex = 1;
  createAndDrawRangeRulerBackground();
}

juce::String MultibpfEditor::getViewLayout()
{
  return layoutIndex != 0 ? "superposed" : "juxtaposed";
}

void MultibpfEditor::setDrawNames(bool draw)
{
  drawNames = draw;
  if (!noRepaint)
    repaint();
}

// Indexes outside the track are ignored, so a -1 from a failed name lookup changes nothing. A
// hidden column is accepted.
void MultibpfEditor::setViewForemost(int index)
{
  if (index >= 0 && index < columnCount(object))
    viewForemostIndex = index;
}

void MultibpfEditor::setFontStyle(juce::Font::FontStyleFlags style)
{
  if (style == fontStyle)
    return;
  fontStyle = style;
  namesFont.setStyleFlags(style);
  markChainStale(true);
}

// Takes the indexes in the given order, which becomes the band order, and drops duplicates and
// columns the track lacks. With 4 columns, 3 7 1 3 becomes 3 1. If nothing valid remains, the
// earlier list stays in place, so a bad request does not empty the view.
void MultibpfEditor::setVisibleColumnIndexes(bool all, juce::Array<int> indexes)
{
  const int n = columnCount(object);
  allColumns = all;
  if (all) {
    visibleColumns.clear();
    for (int i = 0; i < columnCount(object); ++i)
      visibleColumns.add(i);
  } else {
    juce::Array<int> list;
    for (int c : indexes)
      if (c >= 0 && c < n && !list.contains(c))
        list.add(c);
    if (!list.isEmpty())
      visibleColumns = list;
  }
  // Keyboard edits act on the foremost column, so it must be one the user can see. If the new list
  // leaves it out, the first listed column takes over.
  if (!allColumns && !visibleColumns.isEmpty() && !visibleColumns.contains(viewForemostIndex))
    viewForemostIndex = visibleColumns[0];
  objectChanged(DrelTypes::change_all, true);
}

juce::String MultibpfEditor::getVisibleIndexesAsString()
{
  juce::StringArray s;
  for (int c : visibleColumns)
    s.add(juce::String(c));
  return s.joinIntoString(" ");
}

bool MultibpfEditor::setVisibleColumnNames(juce::StringArray names)
{
  visibleColumnNames = names;
  return !names.isEmpty();
}

int MultibpfEditor::getColumnIndexByName(juce::String name)
{
  if (mTable == nullptr || mTable->get_bpf_index_by_name == nullptr || object == nullptr)
    return -1;
  return mTable->get_bpf_index_by_name(object, data, name.toRawUTF8());
}

// Picks the base colour by colour mode, then dims the columns that are not foremost. The count is
// raised to at least 1 because it is used as a divisor below.
juce::Colour MultibpfEditor::getBpfColor(void *o, int c)
{
  const int n = std::max(1, columnCount(o));
  juce::Colour colour = foregroundColor;
  switch (colorModeIndex) {
  case 0:
    // Spreads the hues evenly, starting at 1.0 and going down. With 4 columns they are 1.0, 0.75,
    // 0.5 and 0.25.
    colour = juce::Colour((float)(1.0 - c * (1.0 / n)), 1.0f, 1.0f, 0.9f);
    break;
  case 2:
    if (!colorPatternColors.isEmpty())
      colour = colorPatternColors[c % colorPatternColors.size()];
    break;
  case 3:
    // With weights, the weight scales the foreground's alpha. A column without a weight counts as
    // 0, and the floor of 0.03 keeps it faintly visible.
    if (!weights.isEmpty()) {
      const double w = c >= 0 && c < weights.size() ? weights[c] : 0.0;
      colour =
          foregroundColor.withAlpha((float)std::max(0.03, foregroundColor.getFloatAlpha() * w));
    } else {
      // Without weights the alpha falls step by step with the column index. With 3 columns the
      // factors are 1.0, 0.7 and 0.4, so the last column does not fade out completely.
      colour = foregroundColor.withAlpha(
          (float)(foregroundColor.getFloatAlpha() * (1.0 + c * (-0.9 / n))));
    }
    break;
  case 4:
    // The fraction is the index divided by the column count, so the first column has the pure
    // first colour and the last one stops short of the second: with 4 columns it is at 0.75.
    colour = gradientFirst.interpolatedWith(gradientSecond, (float)c * (1.0f / (float)n));
    break;
  default:
    break;
  }
  // viewOpacity applies to the columns behind the foremost one, which keeps its full colour. It
  // multiplies the alpha chosen above, so it adds to the fading of the shaded mode.
  if (c != viewForemostIndex)
    colour = colour.withAlpha(colour.getFloatAlpha() * viewOpacity);
  return getColorForBuffer(colour, o);
}

void MultibpfEditor::backgroundColorChanged(juce::Colour, juce::Colour c)
{
  // The selection colour must stand out from both background and foreground, so it is derived
  // again when either of them changes.
  selectionColor = juce::Colour::contrasting(c, foregroundColor).withAlpha(0.6f);
  lightBand = c.brighter(0.2f);
  darkBand = c.darker(0.2f);
}

void MultibpfEditor::foregroundColorChanged(juce::Colour, juce::Colour c)
{
  selectionColor = juce::Colour::contrasting(backgroundColor, c).withAlpha(0.6f);
}

juce::StringArray MultibpfEditor::getOwnClauseKeys(bool whole)
{
  juce::StringArray keys{"shape", "thickness", "fontsize", "fontstyle"};
  if (whole)
    keys.add("colormode");
  return keys;
}

// Writes a clause just for values that differ from the defaults. The values compared here must
// stay in step with those defaults, or a missing clause would be read back as something else. For
// example, a superposed view with names shown adds ", layout superposed, showcolnames 1".
juce::String MultibpfEditor::getConfigAsString()
{
  juce::String s = "interface multibpf, " + getBasicConfigAsString();
  if (shape != 0)
    s << ", shape " << getShape();
  if (lineThickness != 1)
    s << ", thickness " << lineThickness;
  if (layoutIndex != 0)
    s << ", layout " << getViewLayout();
  if (viewOpacity != 1.0f)
    s << ", opacity " << DrelUtilities::floatToString(viewOpacity);
  if (viewForemostIndex != 0)
    s << ", foremost " << viewForemostIndex;
  if (drawNames)
    s << ", showcolnames 1";
  if (!allColumns)
    s << ", visibleindices " << getVisibleIndexesAsString();
  if (fontSize != 10)
    s << ", fontsize " << fontSize;
  if (fontStyle != 0)
    s << ", fontstyle " << (int)fontStyle;
  return s;
}

// Writes the clauses whether or not they hold default values, including the visible indexes when
// all columns are shown. The colour pattern is the exception and is left out when no names are
// set.
juce::String MultibpfEditor::getWholeConfigAsString()
{
  juce::String s = "interface multibpf, " + getWholeBasicConfigAsString();
  s << ", shape " << getShape() << ", thickness " << lineThickness << ", layout " << getViewLayout()
    << ", opacity " << DrelUtilities::floatToString(viewOpacity) << ", foremost "
    << viewForemostIndex << ", colormode " << getColorMode() << ", showcolnames "
    << (drawNames ? 1 : 0) << ", visibleindices " << getVisibleIndexesAsString() << ", fontsize "
    << fontSize << ", fontstyle " << (int)fontStyle;
  if (!colorPatternNames.isEmpty())
    s << ", colorpattern " << colorPatternNames.joinIntoString(" ");
  return s;
}

// ------------------------------------------------------------------ bounds

void MultibpfEditor::getColumnBounds(int column, double *min, double *max) const
{
  *min = boundMin(*columnViewBounds, column);
  *max = boundMax(*columnViewBounds, column);
}

// Reads the bounds given as a list by setViewBounds(pairs). They are kept apart from
// columnViewBounds, which measuring overwrites, so that they can be restored when automatic bounds
// are switched off.
void MultibpfEditor::getColumnUserBounds(int column, double *min, double *max) const
{
  *min = boundMin(*columnUserBounds, column);
  *max = boundMax(*columnUserBounds, column);
}

void MultibpfEditor::copySharedToColumns()
{
  const int n = columnCount(object);
  for (int i = 0; i < n; ++i)
    storeBounds(*columnViewBounds, i, viewMin, viewMax);
}

// Changes the shared minimum. The columns follow at once when automatic bounds are off; otherwise
// they keep the ranges measured for them. Clearing boundsUntouched stops the ranged
// objectChanged() from replacing the value with a measured one.
void MultibpfEditor::setViewMin(double v)
{
  viewMin = v;
  viewRange = std::fabs(viewMax - v);
  boundsUntouched = false;
  multiBounds = false;
  if (autoBounds == DrelTypes::autobounds_off)
    copySharedToColumns();
}

void MultibpfEditor::setViewMax(double v)
{
  viewMax = v;
  viewRange = std::fabs(v - viewMin);
  boundsUntouched = false;
  multiBounds = false;
  if (autoBounds == DrelTypes::autobounds_off)
    copySharedToColumns();
}

// Sets the shared range and reports whether it differed from the current one.
bool MultibpfEditor::setViewBounds(double min, double max)
{
  if (max == viewMax && min == viewMin)
    return false;
  viewMin = min;
  viewMax = max;
  viewRange = std::fabs(max - min);
  boundsUntouched = false;
  // Remembered so that setViewAutoBounds() can bring this range back after automatic bounds have
  // replaced it.
  lastSetBounds = true;
  lastSetMin = min;
  lastSetMax = max;
  multiBounds = false;
  // With automatic bounds on and no alignment asked for by the container, each column keeps its
  // own range and just the shared one changes. The result is still true, as the shared range is
  // new.
  if (autoBounds != DrelTypes::autobounds_off && container != nullptr &&
      container->getAlignViewBounds() == 0)
    return true;
  copySharedToColumns();
  return true;
}

// Writes per-column bounds straight into the view store and leaves the shared range alone. A null
// array stores nothing, and entries beyond the column count are ignored.
bool MultibpfEditor::setViewBounds(float *mins, float *maxs, int n)
{
  const int columns = columnCount(object);
  for (int i = 0; mins != nullptr && maxs != nullptr && i < n && i < columns; ++i)
    storeBounds(*columnViewBounds, i, (double)mins[i], (double)maxs[i]);
  return true;
}

// Takes a flat list of minimum and maximum pairs, one pair per column. When the list runs short,
// the last pair is repeated: with 3 columns, 0 1 -5 5 gives 0..1, -5..5 and -5..5. An empty list
// gives each column the shared range, and a single leftover value is ignored.
bool MultibpfEditor::setViewBounds(juce::Array<double> pairs)
{
  multiBounds = true;
  const int n = columnCount(object);
  if (n < 1) {
    listBounds = true;
    return true;
  }
  double lo = viewMin, hi = viewMax;
  int k = 0;
  for (int j = 0; j < n; ++j) {
    if (k + 1 < pairs.size()) {
      lo = pairs[k];
      hi = pairs[k + 1];
      k += 2;
    }
    storeBounds(*columnUserBounds, j, lo, hi);
  }
  listBounds = true;
  // While automatic bounds are on, the list is merely stored; setViewAutoBounds() applies it when
  // they are switched off.
  if (autoBounds == DrelTypes::autobounds_off)
    for (int j = 0; j < n; ++j)
      storeBounds(*columnViewBounds, j, boundMin(*columnUserBounds, j),
                  boundMax(*columnUserBounds, j));
  return true;
}

bool MultibpfEditor::setViewBoundsToContent()
{
  init_v_range(true, DrelTypes::autobounds_minmax);
  multiBounds = true;
  return true;
}

bool MultibpfEditor::setViewAutoBounds(DrelTypes::autobounds_mode mode)
{
  if (mode == autoBounds)
    return false;
  autoBounds = mode;
  // Measuring comes before the restoring below, so that the values the user set have the last
  // word. A stored list takes precedence over the last shared pair.
  init_v_range(true, mode);
  if (mode == DrelTypes::autobounds_off) {
    if (listBounds) {
      const int n = columnCount(object);
      for (int j = 0; j < n; ++j)
        storeBounds(*columnViewBounds, j, boundMin(*columnUserBounds, j),
                    boundMax(*columnUserBounds, j));
    } else if (lastSetBounds) {
      viewMin = lastSetMin;
      viewMax = lastSetMax;
      viewRange = std::fabs(lastSetMax - lastSetMin);
      copySharedToColumns();
    }
  }
  return true;
}

// Returns a flat list of minimum and maximum per column, the same layout that setViewBounds(pairs)
// takes. With automatic bounds off and a list in force, it reads the user's store.
juce::Array<double> MultibpfEditor::getViewBounds()
{
  const DrelUtilities::MinMaxMeanValues &store =
      autoBounds == DrelTypes::autobounds_off && multiBounds ? *columnUserBounds
                                                             : *columnViewBounds;
  juce::Array<double> v;
  for (int i = 0; i < store.size; ++i) {
    v.add(boundMin(store, i));
    v.add(boundMax(store, i));
  }
  return v;
}

bool MultibpfEditor::hasMultiViewBounds()
{
  return multiBounds || autoBounds > 0;
}

// Measures the shown columns, stores a range for each one and returns their union as the shared
// range. An empty track gets 0..1. If the union has no height, the shared maximum is raised by 1,
// so values that are all 3 give 3..4 while the column's own entry stays 3..3.
void MultibpfEditor::init_v_range(bool lock, void *o, double *min, double *max)
{
  const int N = count(o);
  // This exit comes before retain(), so there is nothing to release. The store has not been
  // resized yet at this point, hence the check against its size.
  if (N < 1) {
    for (int i = 0; i < columnCount(o); ++i)
      if (i < columnViewBounds->size)
        setBoundsEntry(*columnViewBounds, i, 0.0, 1.0, true, true);
    *min = 0.0;
    *max = 1.0;
    return;
  }
  _drel_guiInterface *t = getInterface();
  if (lock)
    retain(t, o, data);
  const int n = columnCount(o);
  if (columnViewBounds->size != n)
    columnViewBounds->setSize(n);
  double lo = 1e8, hi = -1e8;
  juce::Array<int> visible;
  for (int c : visibleColumns)
    if (c >= 0 && c < n)
      visible.add(c);
  for (int c = 0; c < n; ++c) {
    // Hidden columns do not widen the shared range and are not measured.
    if (!allColumns && !visible.contains(c))
      continue;
    double cmin = 1e8, cmax = -1e8, mean = 0.0;
    // The track's own minimum and maximum are a starting point that the scan below can widen but
    // not narrow. If it reports 0..10 and the points lie in 2..12, the column gets 0..12. The mean
    // is not used.
    if (mTable->get_min_max_mean != nullptr) {
      double a = cmin, b = cmax;
      mTable->get_min_max_mean(o, data, c, 0, N, &a, &b, &mean);
      // A seed that is not a finite value would hide every value after it.
      if (finiteF(a))
        cmin = a;
      if (finiteF(b))
        cmax = b;
    }
    for (int j = 0; j < N; ++j) {
      double time, v;
      point(o, c, j, &time, &v);
      // Non-finite values are left out, since a single infinity would stretch the range beyond
      // use.
      if (!finiteF(v))
        continue;
      if (v < cmin)
        cmin = v;
      if (v > cmax)
        cmax = v;
    }
    if (!finiteF(cmin))
      cmin = 0.0;
    if (!finiteF(cmax))
      cmax = 1.0;
    storeBounds(*columnViewBounds, c, cmin, cmax);
    lo = std::min(cmin, lo);
    hi = std::max(cmax, hi);
  }
  *min = lo;
  *max = lo == hi ? hi + 1.0 : hi;
  if (lock)
    release(t, o, data);
}

// Derives the time extent from the first and last points of column 0, which stands for all
// columns. Points from -2 to 8 give length 8 and start -2; a first point at 3 gives start 0. A
// last time that is not positive or not finite gives length 1.
void MultibpfEditor::initOriginalLength(bool lock, void *o, double *length, double *start)
{
  const int N = count(o);
  if (N < 1) {
    *length = 1.0;
    *start = 0.0;
    return;
  }
  _drel_guiInterface *t = getInterface();
  if (lock)
    retain(t, o, data);
  // Stays 0 for a track without get_ring. A positive value from the callback replaces the start
  // worked out from the first point.
  double display = 0.0;
  if (mTable->get_ring != nullptr) {
    int head = 0, storage = 0, ring = 0;
    mTable->get_ring(o, data, &head, &storage, &ring, &display);
  }
  double last, first, v;
  point(o, 0, N - 1, &last, &v);
  point(o, 0, 0, &first, &v);
  *length = finiteF(last) && last > 0.0 ? last : 1.0;
  if (lock)
    release(t, o, data);
  *start = std::min(0.0, finiteF(first) ? first : 0.0);
  if (display > 0.0)
    *start = display;
}

void MultibpfEditor::objectChanged(DrelTypes::change_type change, bool lock)
{
  backgroundDirty = true;
  // While an inner editor is open it covers this view, so the change is passed on and nothing is
  // measured or repainted here beyond marking the background dirty.
  if (innerEditor != nullptr) {
    innerEditor->objectChanged(change, true);
    return;
  }
  // Info and structure changes leave the values alone, so they cause no measuring. The length is
  // read again just for a size change, the value ranges for any other change while automatic
  // bounds are on.
  if (change != DrelTypes::change_info && change != DrelTypes::change_structure) {
    if (change == DrelTypes::change_size)
      initOriginalLength(lock);
    if (autoBounds > 0)
      init_v_range(lock, autoBounds);
  }
  if (autoBounds != DrelTypes::autobounds_off) {
    // With automatic bounds off, the user's ranges must survive data changes. The store is filled
    // from the shared range just when it is still empty.
    createAndDrawRangeRulerBackground();
  } else if (columnViewBounds->size == 0) {
    columnViewBounds->setSize(columnCount(object));
    copySharedToColumns();
  }
  if (!noRepaint)
    repaint();
}

void MultibpfEditor::objectChanged(DrelTypes::change_type change, int a, int)
{
  // As long as the bounds are the untouched defaults, a change with a equal to 0 fits the range to
  // the data, even when automatic bounds are off. Once a bound has been set, this no longer
  // happens.
  if (a == 0 && boundsUntouched && viewMin == defaultMin && viewMax == defaultMax) {
    init_v_range(true, autoBounds);
    createAndDrawRangeRulerBackground();
  }
  objectChanged(change, true);
}

void MultibpfEditor::replaceObject(void *o, _drel_guiInterface *t, bool lock)
{
  // Object and table are switched first, because the counts and measurements below read both. The
  // bound stores are then rebuilt at the new column count, and the selection is limited because
  // its indexes refer to points of the old track.
  object = o;
  mTable = reinterpret_cast<_drel_guiInterfaceMultibpf *>(t);
  initOriginalLength(lock);
  const int n = columnCount(object);
  columnViewBounds = std::make_unique<DrelUtilities::MinMaxMeanValues>(n);
  copySharedToColumns();
  columnUserBounds = std::make_unique<DrelUtilities::MinMaxMeanValues>(n);
  limitSelection(selection, count(object));
  // A foremost column the new track lacks gives way to the first shown one.
  if (viewForemostIndex >= n) {
    // If a track of 5 columns gives way to one of 2 while visibleColumns is 4 1 and column 4 is
    // foremost, the shown list is 1 and column 1 becomes foremost.
    const juce::Array<int> shown = shownColumns();
    viewForemostIndex = shown.isEmpty() ? 0 : shown[0];
  }
  objectChanged(DrelTypes::change_all, lock);
}

// Swaps the open inner editor for another one and carries its name over. Nothing happens unless
// oldEditor is the current inner editor and the new component is a DrelEditor. Ownership of the
// new editor passes to ownedInner.
void MultibpfEditor::replaceInnerEditor(juce::Component *oldEditor, juce::Component *newEditor)
{
  auto *replacement = dynamic_cast<DrelEditor *>(newEditor);
  if (innerEditor == nullptr || oldEditor == nullptr || oldEditor != innerEditor ||
      replacement == nullptr)
    return;
  const juce::String name = innerEditor->getViewName();
  removeChildComponent(oldEditor);
  // The caller deletes the editor it replaces.
  (void)ownedInner.release();
  // Must follow the release() above; otherwise reset() would delete the old editor and the caller
  // would delete it a second time.
  ownedInner.reset(replacement);
  innerEditor = replacement;
  innerEditor->setViewName(name);
  innerEditor->setOpacity(1.0f);
  innerEditor->setParentEditor(this);
  addAndMakeVisible(innerEditor, -1);
  if (container != nullptr)
    container->updateContainer(true, true);
  resized();
}

void MultibpfEditor::markAndRefresh()
{
  markChainStale(false);
}

void MultibpfEditor::refreshContainer()
{
  if (container != nullptr)
    container->refresh();
}
