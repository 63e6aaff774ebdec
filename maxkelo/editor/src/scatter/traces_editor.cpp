// TracesEditor: construction, the value, colour and thickness columns with
// their ranges and automatic modes, colour modes and shapes, the extent of the
// data and change handling.
#include "keloeditor/scatter/traces_editor.h"

#include <limits>

#include "scatter_common.h"

using namespace scatterdetail;

namespace {
// Holds the state of a traces view: which columns of the host's table supply value, colour and
// thickness, what ranges they span, and how pixels map to frames. A column change asks the table
// to resolve the names first, because the bounds, value range and colour range are then queried by
// column number. A data change recomputes extent and bounds before the automatic display ranges,
// which are copied from those bounds. Table callbacks are optional and are tested for null here
// before each call, with defaults standing in. Setters mark the background stale, and painting
// later rebuilds the image from this state.
constexpr double big = 1.7976931348623157e308;

// Gives a pair of equal bounds a width of one, so that spans taken from it can be divided by: 3
// and 3 become 2.5 and 3.5. Unequal pairs are left as they are.
void widenWhenEqual(double *b)
{
  if (b[0] == b[1]) {
    b[0] -= 0.5;
    b[1] += 0.5;
  }
}
} // namespace

DrelEditor *createTracesEditor(void *object, void *data, _drel_guiInterface *table,
                               DrelContainer *container, DrelEditorListener *listener)
{
  // The cast is unchecked, so the table passed in must really be a traces interface.
  return new TracesEditor(object, data, reinterpret_cast<_drel_guiInterfaceTraces *>(table),
                          container, listener);
}

TracesEditor::TracesEditor(void *object_, void *data_, _drel_guiInterfaceTraces *table_,
                           DrelContainer *container_, DrelEditorListener *listener_)
    : DrelEditor(object_, data_, listener_, container_),
      tracesTable(table_)
{
  rulerLightColour = backgroundColor.brighter(0.2f).withAlpha(0.5f);
  rulerDarkColour = backgroundColor.darker(0.2f);
  selectionColor = juce::Colour::contrasting(backgroundColor, foregroundColor);
  columnCount = 1;
  opacity = container != nullptr ? container->getOpacity() : 0.0f;
  // The columns come first: the value and colour ranges below are queried with the column numbers
  // this call stores. The construction calls pass false, so the track is not retained around them.
  init_column_indexes(false);
  DrelEditor::initOriginalLength(false);
  DrelEditor::init_v_range(false, DrelTypes::autobounds_minmax);
  init_depth_range(false);
  setColorMode("rainbow");
  // The destructor removes this listener again.
  if (container != nullptr && container->getCurrentToolListener() != nullptr)
    addMouseListener(container->getCurrentToolListener(), false);
  if (tracesTable != nullptr && tracesTable->interface_name != nullptr) {
    viewName = juce::String::fromUTF8(tracesTable->interface_name);
    snapshotInterfaceName = defaultTitle = viewName;
  }
  // Both flags are a cached answer and each other's opposite; objectChanged refreshes them when
  // the data is replaced.
  timeTaggedData = timeTagged();
  sampledData = !timeTaggedData;
}

TracesEditor::~TracesEditor()
{
  if (container != nullptr && container->getCurrentToolListener() != nullptr)
    removeMouseListener(container->getCurrentToolListener());
  // The two hash tables were handed over by get_column_indexes and go back through the same
  // interface, with the object and data they are kept for.
  if (tracesTable != nullptr && tracesTable->release_hashtable != nullptr) {
    if (currentTraceTable != nullptr)
      tracesTable->release_hashtable(object, data, currentTraceTable);
    if (nextTraceTable != nullptr)
      tracesTable->release_hashtable(object, data, nextTraceTable);
  }
}

_drel_guiInterface *TracesEditor::getInterface()
{
  return head();
}

// Pairs with releaseTrack; methods with a retain argument bracket their table queries with the
// two. A null track is skipped in both, so the pair stays balanced.
void TracesEditor::retainTrack(void *track)
{
  if (tracesTable != nullptr && tracesTable->retain_data != nullptr && track != nullptr)
    tracesTable->retain_data(track, data);
}

void TracesEditor::releaseTrack(void *track)
{
  if (tracesTable != nullptr && tracesTable->release_data != nullptr && track != nullptr)
    tracesTable->release_data(track, data);
}

bool TracesEditor::vertical()
{
  return container != nullptr && container->isVertical();
}

bool TracesEditor::timeTagged()
{
  return tracesTable != nullptr && tracesTable->is_time_tagged != nullptr && object != nullptr &&
         tracesTable->is_time_tagged(object, data) != 0;
}

// A missing callback or null track counts as zero frames, which makes the drawing code skip the
// track.
int TracesEditor::length(void *track)
{
  return tracesTable != nullptr && tracesTable->get_length != nullptr && track != nullptr
             ? tracesTable->get_length(track, data)
             : 0;
}

int TracesEditor::tracesNum(void *track)
{
  return tracesTable != nullptr && tracesTable->get_traces_num != nullptr && track != nullptr
             ? tracesTable->get_traces_num(track, data)
             : 0;
}

int TracesEditor::getSize(void *track)
{
  return length(track);
}

// Empty means that a frame holds no traces; the number of frames is not looked at.
bool TracesEditor::isEmpty()
{
  return tracesNum(object) == 0;
}

// Reads only the first pair of the depth arrays. With empty arrays both ends are 0, a zero span
// that traces_valuecolor handles separately.
void TracesEditor::getDepth(double *lo, double *hi) const
{
  *lo = depthMin.isEmpty() ? 0.0 : depthMin[0];
  *hi = depthMax.isEmpty() ? 0.0 : depthMax[0];
}

// Resolves the three column names to numbers, replaces the pair of hash tables and recomputes the
// parameter bounds. Nothing changes when the table cannot resolve columns or there is no object.
void TracesEditor::init_column_indexes(bool retain)
{
  if (tracesTable == nullptr || tracesTable->get_column_indexes == nullptr || object == nullptr)
    return;
  if (retain)
    retainTrack(object);
  // The starting values hold for whatever the callback leaves unset: value falls back to column 0,
  // while -1 means that there is no such column.
  int value = 0, colour = -1, thickness = -1, index = -1;
  struct _keloHash *a = nullptr, *b = nullptr;
  tracesTable->get_column_indexes(object, data, valueColumnName.toRawUTF8(),
                                  thicknessColumnName.toRawUTF8(), colorColumnName.toRawUTF8(),
                                  &value, &thickness, &colour, &index, &a, &b);
  // The old tables are released before the members are overwritten; the other way round their
  // pointers would be lost.
  if (tracesTable->release_hashtable != nullptr) {
    if (currentTraceTable != nullptr)
      tracesTable->release_hashtable(object, data, currentTraceTable);
    if (nextTraceTable != nullptr)
      tracesTable->release_hashtable(object, data, nextTraceTable);
  }
  currentTraceTable = a;
  nextTraceTable = b;
  // The name "-" marks a column that was chosen by number. Its looked-up result is dropped, or the
  // lookup would undo that choice.
  if (valueColumnName != "-")
    valueColumn = value;
  if (colorColumnName != "-")
    colorColumn = colour;
  if (thicknessColumnName != "-")
    thicknessColumn = thickness;
  indexColumn = index;
  if (retain)
    releaseTrack(object);
  // Runs after the release above, since it opens its own retain and release pair.
  initParametersBounds(retain);
}

// Takes the depth from the range of the colour column, or 0 to 1 when the table gives none.
void TracesEditor::init_depth_range(bool retain)
{
  double min = 0.0, max = 1.0;
  if (retain)
    retainTrack(object);
  if (tracesTable != nullptr && tracesTable->get_color_range != nullptr && object != nullptr)
    tracesTable->get_color_range(object, data, colorColumn, &min, &max);
  if (retain)
    releaseTrack(object);
  juce::Array<double> pair;
  pair.add(min);
  pair.add(max);
  // The base method is called on purpose: this class's own setDepth clears depthIsAutomatic, and
  // later column changes would then stop refreshing the range.
  DrelEditor::setDepth(pair);
}

// Starts from an inverted pair, the largest double as minimum and its negative as maximum. If
// nothing fills it in, merging it with jmin and jmax into existing bounds leaves those bounds
// unchanged.
void TracesEditor::columnBounds(int column, double *min, double *max)
{
  *min = big;
  *max = -big;
  if (tracesTable != nullptr && tracesTable->get_minmax_by_column != nullptr && object != nullptr)
    tracesTable->get_minmax_by_column(object, data, min, max, column);
}

// Recomputes the bounds of the three parameters from the data. Value keeps its exact range, while
// colour and thickness are stretched to take in zero.
void TracesEditor::initParametersBounds(bool retain)
{
  // A parameter without a column keeps this 0 to 0 pair.
  valueBounds[0] = valueBounds[1] = colorBounds[0] = colorBounds[1] = thicknessBounds[0] =
      thicknessBounds[1] = 0.0;
  if (retain)
    retainTrack(object);
  if (valueColumn >= 0) {
    columnBounds(valueColumn, &valueBounds[0], &valueBounds[1]);
    widenWhenEqual(valueBounds);
  }
  for (int which = 0; which < 2; ++which) {
    const int column = which == 0 ? colorColumn : thicknessColumn;
    double *b = which == 0 ? colorBounds : thicknessBounds;
    if (column < 0)
      continue;
    double min = 0.0, max = 0.0;
    columnBounds(column, &min, &max);
    // Zero always belongs to the range: a thickness column running from 2 to 5 gives 0 to 5, and
    // one from -3 to -1 gives -3 to 0.
    b[0] = juce::jmin(0.0, min);
    b[1] = juce::jmax(0.0, max);
    widenWhenEqual(b);
  }
  if (retain)
    releaseTrack(object);
}

// Bounds that grow to take in the column's range (kept without a column).
void TracesEditor::growBounds(int column, double *bounds)
{
  if (column < 0)
    return;
  double min = 0.0, max = 0.0;
  columnBounds(column, &min, &max);
  // Bounds only move outwards here: 0 to 5 merged with a column of 2 to 8 gives 0 to 8, and a
  // later column range of 1 to 3 keeps 0 to 8.
  bounds[0] = juce::jmin(bounds[0], min);
  bounds[1] = juce::jmax(bounds[1], max);
  widenWhenEqual(bounds);
}

// Grows the colour bounds and copies them both to the display range and to the depth. The depth is
// the one that traces_valuecolor and getParameterDisplayRange read.
void TracesEditor::updateColorDisplayRange()
{
  growBounds(colorColumn, colorBounds);
  colorDisplayRange[0] = colorBounds[0];
  colorDisplayRange[1] = colorBounds[1];
  juce::Array<double> pair;
  pair.add(colorBounds[0]);
  pair.add(colorBounds[1]);
  // The base version again, so that an automatic update does not count as a range set by the user.
  DrelEditor::setDepth(pair);
}

// Refreshes the parameters whose automatic mode is on; mode 0 leaves a display range as it was.
// Value bounds are read afresh and may shrink, while colour and thickness go through growBounds.
void TracesEditor::updateParametersDisplayRange()
{
  if (valueAutoRangeMode != 0) {
    if (valueColumn >= 0) {
      columnBounds(valueColumn, &valueBounds[0], &valueBounds[1]);
      widenWhenEqual(valueBounds);
    }
    valueDisplayRange[0] = valueBounds[0];
    valueDisplayRange[1] = valueBounds[1];
  }
  if (colorAutoRangeMode != 0)
    updateColorDisplayRange();
  if (thicknessAutoRangeMode != 0) {
    growBounds(thicknessColumn, thicknessBounds);
    thicknessDisplayRange[0] = thicknessBounds[0];
    thicknessDisplayRange[1] = thicknessBounds[1];
  }
}

// Resets colours, shape, ranges and automatic modes. The column names and numbers are not touched,
// so the same columns stay on show.
void TracesEditor::setDefaultConfig()
{
  // The base reset goes first because the ruler and selection colours below are derived from the
  // background and foreground it leaves.
  DrelEditor::setDefaultConfig();
  rulerLightColour = backgroundColor.brighter(0.2f).withAlpha(0.5f);
  rulerDarkColour = backgroundColor.darker(0.2f);
  selectionColor = juce::Colour::contrasting(backgroundColor, foregroundColor);
  columnCount = 1;
  opacity = container != nullptr ? container->getOpacity() : 0.0f;
  init_depth_range(false);
  setColorMode("rainbow");
  colorModeIndex = 0;
  shapeIndex = 1;
  foregroundGradient = false;
  // The list holds pointers to the member arrays, so the loop writes into the members themselves
  // and not into copies.
  for (double *r : {valueDisplayRange, colorDisplayRange, thicknessDisplayRange}) {
    r[0] = 0.0;
    r[1] = 1.0;
  }
  for (double *r : {valueDataRange, colorDataRange, thicknessDataRange})
    r[0] = r[1] = 0.0;
  valueDisplayOn = colorDisplayOn = thicknessDisplayOn = false;
  valueDataOn = colorDataOn = thicknessDataOn = false;
  valueAutoRangeMode = colorAutoRangeMode = thicknessAutoRangeMode = 0;
}

// Object and table are swapped together before objectChanged, whose queries combine the two.
void TracesEditor::replaceObject(void *o, _drel_guiInterface *t, bool retain)
{
  object = o;
  tracesTable = reinterpret_cast<_drel_guiInterfaceTraces *>(t);
  objectChanged(DrelTypes::change_all, retain);
}

// Handles a change of the whole track. Extent and bounds are recomputed before the display ranges,
// and the ruler is redrawn last, when the view range is settled.
void TracesEditor::objectChanged(DrelTypes::change_type change, bool retain)
{
  backgroundDirty = true;
  configurationChanged = true;
  timeTaggedData = timeTagged();
  sampledData = !timeTaggedData;
  DrelEditor::initOriginalLength(retain);
  // Changes of info or structure keep the current value range; other kinds fit it again according
  // to the automatic mode.
  if (change != DrelTypes::change_info && change != DrelTypes::change_structure)
    init_v_range(retain, autoBounds);
  // Resets the bounds to the present data, so that the growing done by the next call starts from
  // there and not from earlier extremes.
  initParametersBounds(retain);
  updateParametersDisplayRange();
  if (autoBounds != DrelTypes::autobounds_off)
    createAndDrawRangeRulerBackground();
  if (!noRepaint)
    repaint();
}

// Handles a change limited to the frames first to last. Only those frames are asked for their
// value range, and the view is widened to take them in but never narrowed: a view of 0 to 10 with
// new frames spanning -2 to 6 becomes -2 to 10.
void TracesEditor::objectChanged(DrelTypes::change_type change, int first, int last)
{
  backgroundDirty = true;
  configurationChanged = true;
  DrelEditor::initOriginalLength(true);
  initParametersBounds(true);
  updateParametersDisplayRange();
  if (change != DrelTypes::change_info && change != DrelTypes::change_structure &&
      autoBounds != DrelTypes::autobounds_off && tracesTable != nullptr &&
      tracesTable->get_value_range != nullptr) {
    double min = 0.0, max = 1.0;
    retainTrack(object);
    tracesTable->get_value_range(object, data, valueColumn, thicknessColumn, first, last, &min,
                                 &max);
    releaseTrack(object);
    bool grew = false;
    if (min < viewMin) {
      viewMin = min;
      grew = true;
    }
    if (max > viewMax) {
      viewMax = max;
      grew = true;
    }
    if (grew) {
      // The ruler takes its step from viewRange, so this must follow the bounds before the ruler
      // is redrawn below. The default bounds move along with the view.
      viewRange = std::fabs(viewMax - viewMin);
      defaultMin = viewMin;
      defaultMax = viewMax;
    }
    createAndDrawRangeRulerBackground();
  }
  if (!noRepaint)
    repaint();
}

// Fits the view to the data once with the minmax mode; the stored automatic mode stays as it is.
bool TracesEditor::setViewBoundsToContent()
{
  DrelEditor::init_v_range(true, DrelTypes::autobounds_minmax);
  return true;
}

// Switching the mode off brings back the bounds the user had set, if there are any. They are
// applied after init_v_range, which would otherwise overwrite them. Returns false when the mode is
// already in force.
bool TracesEditor::setViewAutoBounds(DrelTypes::autobounds_mode mode)
{
  if (mode == autoBounds)
    return false;
  autoBounds = mode;
  init_v_range(true, mode);
  if (mode == DrelTypes::autobounds_off && userBoundsStored)
    setViewBounds(userMin, userMax);
  return true;
}

// A range given from outside ends the automatic one: with depthIsAutomatic false,
// afterColumnsChanged leaves the depth alone.
void TracesEditor::setDepth(juce::Array<double> pairs)
{
  DrelEditor::setDepth(pairs);
  depthIsAutomatic = false;
  backgroundDirty = true;
}

// Index 0 stands for steps and 1 for lines. An unknown name and the current shape both return
// false and trigger no redraw.
bool TracesEditor::setShape(juce::String shape)
{
  const int i = shape == "steps" ? 0 : shape == "lines" ? 1 : -1;
  if (i < 0 || i == shapeIndex)
    return false;
  shapeIndex = i;
  backgroundDirty = true;
  return true;
}

juce::String TracesEditor::getShape()
{
  return shapeIndex == 1 ? "lines" : "steps";
}

// The length of a sampled track is a multiple of the step and has to be worked out again. A
// time-tagged track carries its own times, so its length stays.
void TracesEditor::setStep(double s)
{
  step = s;
  if (!timeTagged())
    DrelEditor::initOriginalLength(false);
}

void TracesEditor::setOffset(double o)
{
  offset = o;
  if (!timeTagged())
    DrelEditor::initOriginalLength(false);
}

// Several names share one index, and an unknown name leaves the index as it was.
void TracesEditor::setColorMode(juce::String mode)
{
  DrelEditor::setColorMode(mode);
  if (mode == "all_colors" || mode == "rainbow")
    colorModeIndex = 0;
  else if (mode == "fore_color" || mode == "fgcolor")
    colorModeIndex = 1;
  else if (mode == "faderainbow")
    colorModeIndex = 2;
  backgroundDirty = true;
}

// Gives one name per index, so a mode set as "all_colors" reads back as "rainbow" and "fore_color"
// as "fgcolor".
juce::String TracesEditor::getColorMode()
{
  return colorModeIndex == 0   ? "rainbow"
         : colorModeIndex == 1 ? "fgcolor"
         : colorModeIndex == 2 ? "faderainbow"
                               : juce::String();
}

// Works from the backgroundColor member and ignores the arguments, so the member must hold the new
// colour before this is called.
void TracesEditor::backgroundColorChanged(juce::Colour, juce::Colour)
{
  rulerLightColour = backgroundColor.brighter(0.2f);
  rulerDarkColour = backgroundColor.darker(0.2f);
  selectionColor = juce::Colour::contrasting(backgroundColor, foregroundColor);
  markStale();
}

void TracesEditor::foregroundColorChanged(juce::Colour, juce::Colour)
{
  selectionColor = juce::Colour::contrasting(backgroundColor, foregroundColor);
  markStale();
}

juce::String TracesEditor::getConfigAsString()
{
  return "interface traces, " + getBasicConfigAsString();
}

juce::String TracesEditor::getWholeConfigAsString()
{
  return "interface traces, " + getWholeBasicConfigAsString();
}

// Turns a pixel on the time axis into a fractional frame index, the reverse of framePixel without
// its rounding. At width 100, range 50, zoom 1, step 0.5 and no shifts, pixel 40 is 40 / 2 = 20
// time units, which is frame 40.
double TracesEditor::editorGetInvXIndex(double pixel)
{
  if (container == nullptr)
    return pixel;
  double range = container->getRange();
  double zoom = container->getZoom();
  double s = step;
  // Range, zoom and step each end up as a divisor below, so a zero is replaced by 1.
  if (range == 0.0)
    range = 1.0;
  if (zoom == 0.0)
    zoom = 1.0;
  if (s == 0.0)
    s = 1.0;
  const double size = vertical() ? getHeight() : getWidth();
  const double pixelsPerUnit = size / range;
  // A component without a size has no pixels to convert and answers frame 0.
  if (pixelsPerUnit == 0.0)
    return 0.0;
  return (pixel / pixelsPerUnit / zoom - container->getTransposition() - offset +
          juce::jmin(0.0, container->getHMin())) /
         s;
}

// Works out the extent and start of a track. For 101 sampled frames at step 0.5 and offset 2 the
// extent is 100 * 0.5 + 2 = 52; a time-tagged track reports its duration instead.
void TracesEditor::initOriginalLength(bool retain, void *track, double *extent, double *start)
{
  if (retain)
    retainTrack(track);
  const bool tagged = timeTagged();
  double e = 0.0;
  if (tagged)
    e = tracesTable != nullptr && tracesTable->get_duration != nullptr
            ? tracesTable->get_duration(track, data)
            : 0.0;
  else
    e = (length(track) - 1) * step + offset;
  double s = 0.0;
  if (tracesTable != nullptr && tracesTable->get_ring != nullptr) {
    int head = 0, storage = 0, ring = 0;
    double ringOffset = 0.0;
    tracesTable->get_ring(track, data, &head, &storage, &ring, &ringOffset);
    // A ring offset moves the start. With an offset of 10 the sampled example ends at 62 and
    // starts at 10.
    if (ringOffset != 0.0) {
      s = ringOffset;
      e += ringOffset;
    }
  }
  // Takes the shift out again for time-tagged tracks: a duration of 50 stays 50, and only the
  // start moves.
  if (tagged)
    e -= s;
  if (retain)
    releaseTrack(track);
  *extent = e;
  *start = s;
}

// Asks for the value range with the thickness column included; 0 to 1 stands when there is no
// callback or no track.
void TracesEditor::init_v_range(bool retain, void *track, double *min, double *max)
{
  if (retain)
    retainTrack(track);
  *min = 0.0;
  *max = 1.0;
  if (tracesTable != nullptr && tracesTable->get_value_range != nullptr && track != nullptr)
    tracesTable->get_value_range(track, data, valueColumn, thicknessColumn, 0, 0, min, max);
  if (retain)
    releaseTrack(track);
}

// --------------------------------------------------------------- parameters

void TracesEditor::afterColumnsChanged()
{
  // Must run first, since both range queries below use the column numbers it resolves.
  init_column_indexes(true);
  init_v_range(true, autoBounds);
  // A colour range set by the user survives a change of columns.
  if (depthIsAutomatic)
    init_depth_range(true);
  backgroundDirty = true;
  configurationChanged = true;
}

// Binds value, colour and thickness by position. Entries that are missing from the list lose their
// column, so a single name leaves colour and thickness at "-" and -1. With the names "-", "-" and
// the indexes 2, 3, value reads column 2, colour column 3 and thickness none.
bool TracesEditor::setParameterColumnNames(juce::StringArray names, juce::Array<int> indexes)
{
  if (names.isEmpty())
    return false;
  bool changed = false;
  // An index counts only when the name is "-"; a real name is resolved later by
  // init_column_indexes. The shared flag gathers changes from all three bindings.
  auto bind = [&](juce::String &name, int &column, const juce::String &given, int index) {
    if (given != name) {
      name = given;
      changed = true;
    }
    if (name == "-" && index != column) {
      column = index;
      changed = true;
    }
  };
  bind(valueColumnName, valueColumn, names[0], indexes.isEmpty() ? 0 : indexes[0]);
  if (names.size() < 2) {
    for (juce::String *n : {&colorColumnName, &thicknessColumnName})
      if (*n != "-") {
        *n = "-";
        changed = true;
      }
    if (colorColumn != -1 || thicknessColumn != -1) {
      colorColumn = thicknessColumn = -1;
      changed = true;
    }
  } else {
    bind(colorColumnName, colorColumn, names[1], indexes.size() < 2 ? 0 : indexes[1]);
    if (names.size() < 3) {
      if (thicknessColumnName != "-" || thicknessColumn != -1)
        changed = true;
      thicknessColumnName = "-";
      thicknessColumn = -1;
    } else {
      bind(thicknessColumnName, thicknessColumn, names[2], indexes.size() < 3 ? 0 : indexes[2]);
    }
  }
  if (!changed)
    return false;
  // Called once after all bindings, so the lookup sees the complete set of names and not a mixture
  // of old and new.
  afterColumnsChanged();
  return true;
}

// Sets one parameter by column name or, when the name is empty, by number. A name wins if both are
// given.
bool TracesEditor::setParameterColumn(juce::String parameter, int index, juce::String column)
{
  const int count =
      tracesTable != nullptr && tracesTable->get_max_num_params != nullptr && object != nullptr
          ? tracesTable->get_max_num_params(object, data)
          : 0;
  juce::String *name = nullptr;
  int *col = nullptr;
  if (parameter == "value") {
    name = &valueColumnName;
    col = &valueColumn;
  } else if (parameter == "color") {
    name = &colorColumnName;
    col = &colorColumn;
  } else if (parameter == "thickness") {
    name = &thicknessColumnName;
    col = &thicknessColumn;
  } else {
    return false;
  }
  if (column.isNotEmpty()) {
    if (column == *name)
      return false;
    *name = column;
  } else {
    // The number is cut to the last available parameter: 9 with 4 parameters becomes 3. With a
    // count of zero it becomes -1, which means no column.
    if (index == *col)
      return false;
    *col = juce::jmin(index, count - 1);
    *name = "-";
  }
  afterColumnsChanged();
  return true;
}

// The order value, colour, thickness is the one setParameterColumnNames expects.
juce::Array<int> TracesEditor::getParameterColumnIndexes()
{
  juce::Array<int> a;
  a.add(valueColumn);
  a.add(colorColumn);
  a.add(thicknessColumn);
  return a;
}

juce::StringArray TracesEditor::getParameterColumnNames()
{
  juce::StringArray a;
  a.add(valueColumnName);
  a.add(colorColumnName);
  a.add(thicknessColumnName);
  return a;
}

juce::String TracesEditor::getParameterColumnNamesAsString()
{
  return valueColumnName + " " + colorColumnName + " " + thicknessColumnName;
}

bool TracesEditor::isParameterColumnNamesDefault()
{
  return valueColumnName == "value" && colorColumnName == "color" &&
         thicknessColumnName == "thickness";
}

// Sets the range that the data of a parameter is limited to. An index of 0 or more decides alone
// and the name is ignored; only a negative index falls back to the name. If parameters share a
// column, value is matched before colour and colour before thickness.
bool TracesEditor::setParameterDataRange(int index, juce::String name, double min, double max)
{
  // Keeps the pair ordered, which the clamping in prepareThickness relies on: 5 and 2 are stored
  // as 5 and 5.
  max = juce::jmax(min, max);
  double *range = nullptr;
  bool *flag = nullptr;
  if (index >= 0) {
    if (index == valueColumn) {
      range = valueDataRange;
      flag = &valueDataOn;
    } else if (index == colorColumn) {
      range = colorDataRange;
      flag = &colorDataOn;
    } else if (index == thicknessColumn) {
      range = thicknessDataRange;
      flag = &thicknessDataOn;
    }
  } else if (name == valueColumnName || name == "value") {
    range = valueDataRange;
    flag = &valueDataOn;
  } else if (name == colorColumnName || name == "color") {
    range = colorDataRange;
    flag = &colorDataOn;
  } else if (name == thicknessColumnName || name == "thickness") {
    range = thicknessDataRange;
    flag = &thicknessDataOn;
  }
  if (range == nullptr || (range[0] == min && range[1] == max))
    return false;
  range[0] = min;
  range[1] = max;
  *flag = true;
  backgroundDirty = true;
  return true;
}

// Covers colour and thickness; a request for the value parameter returns false. Colour is tested
// first, so a column shared by both counts as colour.
bool TracesEditor::setParameterDisplayRange(int index, juce::String name, double min, double max)
{
  max = juce::jmax(min, max);
  const bool colour =
      index >= 0 ? index == colorColumn : (name == colorColumnName || name == "color");
  if (colour) {
    juce::Array<double> pair;
    pair.add(min);
    pair.add(max);
    // This class's setDepth is meant here, because a range given by the caller ends the automatic
    // one.
    setDepth(pair);
    return true;
  }
  const bool thickness =
      index >= 0 ? index == thicknessColumn : (name == thicknessColumnName || name == "thickness");
  if (!thickness)
    return false;
  // The flag is part of the test: setting 0 to 1 for the first time matches the stored default but
  // still has to switch scaling on.
  if (thicknessDisplayOn && thicknessDisplayRange[0] == min && thicknessDisplayRange[1] == max)
    return false;
  thicknessDisplayRange[0] = min;
  thicknessDisplayRange[1] = max;
  thicknessDisplayOn = true;
  backgroundDirty = true;
  return true;
}

// The name is consulted for colour alone, whose range is the depth; thickness and value are found
// by index. When nothing matches, the outputs are not written.
bool TracesEditor::getParameterDisplayRange(int index, juce::String name, double *min, double *max)
{
  if ((index < 0 && (name == colorColumnName || name == "color")) ||
      (index >= 0 && index == colorColumn)) {
    getDepth(min, max);
    return true;
  }
  if (index == thicknessColumn) {
    *min = thicknessDisplayRange[0];
    *max = thicknessDisplayRange[1];
    return true;
  }
  if (index == valueColumn) {
    *min = valueDisplayRange[0];
    *max = valueDisplayRange[1];
    return true;
  }
  return false;
}

// Colour always has a display range because the depth serves as one. The kind matters only for
// lookups by name, where it must agree with the parameter.
bool TracesEditor::hasParameterDisplayRange(int index, juce::String name, juce::String kind)
{
  if (index >= 0) {
    if (index == colorColumn)
      return true;
    if (index == thicknessColumn)
      return thicknessDisplayOn;
    if (index == valueColumn)
      return valueDisplayOn;
    return false;
  }
  if (kind == "color" && (name == colorColumnName || name == "color"))
    return true;
  if (kind == "thickness" && (name == thicknessColumnName || name == "thickness"))
    return thicknessDisplayOn;
  if (kind == "value" && (name == valueColumnName || name == "value"))
    return valueDisplayOn;
  return false;
}

// The leading 1 is colour, which always has a range; the others count only with both a column and
// their switch on.
int TracesEditor::getNumParametersWithDisplayRange()
{
  return 1 + (thicknessDisplayOn && thicknessColumn >= 0 ? 1 : 0) +
         (valueDisplayOn && valueColumn >= 0 ? 1 : 0);
}

// The colour range (the depth) and the thickness range by parameter name, so
// that a written configuration restores them.
juce::String TracesEditor::getParamsDisplayRangeAsString()
{
  double lo = 0.0, hi = 0.0;
  getDepth(&lo, &hi);
  juce::String s =
      "color " + DrelUtilities::doubleToString(lo) + " " + DrelUtilities::doubleToString(hi);
  if (thicknessDisplayOn && thicknessColumn >= 0)
    s << " thickness " << DrelUtilities::doubleToString(thicknessDisplayRange[0]) << " "
      << DrelUtilities::doubleToString(thicknessDisplayRange[1]);
  return s;
}

// Sets the automatic mode of one parameter and, for a mode other than 0, fits its display range at
// once. An unchanged mode returns false.
bool TracesEditor::setParameterAutoDisplayRange(int index, juce::String name,
                                                DrelTypes::param_autorange_mode mode)
{
  int *stored = nullptr;
  // 0 is value, 1 is colour, 2 is thickness and -1 means no match.
  int which = -1;
  if (index >= 0) {
    if (index == valueColumn)
      which = 0;
    else if (index == thicknessColumn)
      which = 2;
    else if (index == colorColumn)
      which = 1;
  } else if (name == thicknessColumnName || name == "thickness") {
    which = 2;
  } else if (name == valueColumnName || name == "value") {
    which = 0;
  } else if (name == colorColumnName || name == "color") {
    which = 1;
  }
  if (which < 0)
    return false;
  stored = which == 0   ? &valueAutoRangeMode
           : which == 1 ? &colorAutoRangeMode
                        : &thicknessAutoRangeMode;
  if (*stored == (int)mode)
    return false;
  *stored = (int)mode;
  // Switching off keeps the range last shown, so nothing needs to be redrawn.
  if (mode == 0)
    return true;
  if (which == 0) {
    valueDisplayOn = true;
    if (valueColumn >= 0) {
      columnBounds(valueColumn, &valueBounds[0], &valueBounds[1]);
      widenWhenEqual(valueBounds);
    }
    valueDisplayRange[0] = valueBounds[0];
    valueDisplayRange[1] = valueBounds[1];
  } else if (which == 1) {
    colorDisplayOn = true;
    updateColorDisplayRange();
  } else {
    thicknessDisplayOn = true;
    // The bounds are grown from their present state rather than reset, so the range may be wider
    // than the column's current data.
    growBounds(thicknessColumn, thicknessBounds);
    thicknessDisplayRange[0] = thicknessBounds[0];
    thicknessDisplayRange[1] = thicknessBounds[1];
  }
  backgroundDirty = true;
  return true;
}

int TracesEditor::getNumParametersWithAutoDisplayRange()
{
  return (valueAutoRangeMode != 0 ? 1 : 0) + (colorAutoRangeMode != 0 ? 1 : 0) +
         (thicknessAutoRangeMode != 0 ? 1 : 0);
}

// Looks up by index only; the names are ignored and a negative index has no mode.
bool TracesEditor::hasParameterAutoDisplayRange(int index, juce::String, juce::String)
{
  if (index < 0)
    return false;
  if (index == valueColumn)
    return valueAutoRangeMode != 0;
  if (index == colorColumn)
    return colorAutoRangeMode != 0;
  if (index == thicknessColumn)
    return thicknessAutoRangeMode != 0;
  return false;
}
