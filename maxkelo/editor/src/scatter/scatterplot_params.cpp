// ScatterplotEditor: the parameter bindings, defaults, data, display and
// automatic ranges, the data bounds, the linked connection track and the
// configuration clauses.
#include "keloeditor/scatter/scatterplot_editor.h"
#include "scatter_common.h"

using namespace scatterdetail;
using DrelUtilities::doubleToString;

namespace {
using P = ScatterplotEditor::Parameter;

// The parameters with range settings, in their search order.
const P rangedOrder[21] = {P::p_width,
                           P::p_height,
                           P::p_fixedwidth,
                           P::p_fixedheight,
                           P::p_angle,
                           P::p_edgecolor,
                           P::p_edgeopacity,
                           P::p_fillcolor,
                           P::p_fillopacity,
                           P::p_type,
                           P::p_labelcolor,
                           P::p_labelopacity,
                           P::p_labelfontsize,
                           P::p_labelfontstyle,
                           P::p_labelposition,
                           P::p_labelxoffset,
                           P::p_labelyoffset,
                           P::p_connectionstyle,
                           P::p_connectioncolor,
                           P::p_connectionopacity,
                           P::p_connectionthickness};

// The data-range search looks at the font style before the font size and,
// by name, at the offsets before the position.
const P dataOrderByNumber[21] = {P::p_width,
                                 P::p_height,
                                 P::p_fixedwidth,
                                 P::p_fixedheight,
                                 P::p_angle,
                                 P::p_edgecolor,
                                 P::p_edgeopacity,
                                 P::p_fillcolor,
                                 P::p_fillopacity,
                                 P::p_type,
                                 P::p_labelcolor,
                                 P::p_labelopacity,
                                 P::p_labelfontstyle,
                                 P::p_labelfontsize,
                                 P::p_labelposition,
                                 P::p_labelxoffset,
                                 P::p_labelyoffset,
                                 P::p_connectionstyle,
                                 P::p_connectioncolor,
                                 P::p_connectionopacity,
                                 P::p_connectionthickness};
// Each search stops at its first match, so this order matters only when one name fits several
// parameters. If the font size, the position and an offset share a column, a data range set by
// that name goes to the font size, and with the style bound there too it goes to the style.
const P dataOrderByName[21] = {P::p_width,
                               P::p_height,
                               P::p_fixedwidth,
                               P::p_fixedheight,
                               P::p_angle,
                               P::p_edgecolor,
                               P::p_edgeopacity,
                               P::p_fillcolor,
                               P::p_fillopacity,
                               P::p_type,
                               P::p_labelcolor,
                               P::p_labelopacity,
                               P::p_labelfontstyle,
                               P::p_labelfontsize,
                               P::p_labelxoffset,
                               P::p_labelyoffset,
                               P::p_labelposition,
                               P::p_connectionstyle,
                               P::p_connectioncolor,
                               P::p_connectionopacity,
                               P::p_connectionthickness};

// The order of the defaults clause.
const P defaultOrder[21] = {P::p_width,
                            P::p_height,
                            P::p_fixedwidth,
                            P::p_fixedheight,
                            P::p_angle,
                            P::p_type,
                            P::p_edgecolor,
                            P::p_edgeopacity,
                            P::p_fillcolor,
                            P::p_fillopacity,
                            P::p_labelcolor,
                            P::p_labelopacity,
                            P::p_labelfontsize,
                            P::p_labelfontstyle,
                            P::p_labelposition,
                            P::p_labelxoffset,
                            P::p_labelyoffset,
                            P::p_connectionstyle,
                            P::p_connectioncolor,
                            P::p_connectionopacity,
                            P::p_connectionthickness};

// These four hold a hue as their value, so setParameterDefault also derives a default colour when
// one of them changes.
bool isColourParameter(P p)
{
  return p == P::p_edgecolor || p == P::p_fillcolor || p == P::p_labelcolor ||
         p == P::p_connectioncolor;
}

// Display ranges of these four pass through limitSize, because a node cannot have a negative
// extent.
bool isSizeParameter(P p)
{
  return p == P::p_width || p == P::p_height || p == P::p_fixedwidth || p == P::p_fixedheight;
}

// A display range of a size parameter starts at 0 and is never empty.
void limitSize(double *min, double *max)
{
  *min = juce::jmax(0.0, *min);
  // The minimum is raised first, which can put it above the maximum. A range of -5 to -2 becomes 0
  // to -2 and then 0 to 1.
  if (*max < *min)
    *max = *min + 1.0;
}
} // namespace

// Resets values, ranges and automatic modes, but leaves column names, indexes and the
// defaultChanged flags as they are. It reads foregroundColor at the end, so the editor colours
// have to be in place before the call.
void ScatterplotEditor::setDefaultRanges()
{
  // This blanket reset must come before the exceptions below, since it would wipe their values.
  // The ranged flag set here is what later lets a parameter into the range clauses.
  for (P p : rangedOrder) {
    Settings &s = params[p];
    s.ranged = true;
    s.dataOn = s.displayOn = false;
    s.dataMin = s.dataMax = s.displayMin = s.displayMax = 0.0;
    s.autoMode = 0;
    s.boundsMin = s.boundsMax = 0.0;
    s.value = 0.0;
  }
  // The fixed sizes are also the fallback for hit tests on nodes whose pixel width and height are
  // both zero.
  params[p_fixedwidth].value = params[p_fixedheight].value = 4.0;
  // Only the limit is stored. displayOn stays false, so the angle does not count as having a
  // display range until one is set.
  params[p_angle].displayMax = 6.28318977355957;
  for (P p : {p_edgecolor, p_fillcolor, p_labelcolor, p_connectioncolor})
    params[p].value = noHue;
  // Opacities start fully opaque, with an active display range of 0 to 1 because displayMin is
  // still 0 from the loop above.
  for (P p : {p_edgeopacity, p_fillopacity, p_labelopacity, p_connectionopacity}) {
    params[p].value = 1.0;
    params[p].displayOn = true;
    params[p].displayMax = 1.0;
  }
  auto display = [this](P p, double min, double max) {
    params[p].displayOn = true;
    params[p].displayMin = min;
    params[p].displayMax = max;
  };
  display(p_type, 0.0, 13.0);
  params[p_labelfontsize].value = 12.0;
  display(p_labelfontsize, 8.0, 72.0);
  display(p_labelfontstyle, 0.0, 3.0);
  display(p_labelposition, 0.0, 8.0);
  // The connection style is the one parameter that starts with its data range on, so a
  // configuration can carry a data range clause for it before anyone sets one, provided its column
  // is valid.
  params[p_connectionstyle].dataOn = true;
  params[p_connectionstyle].dataMax = 3.0;
  params[p_connectionthickness].value = 1.0;
  defaultEdgeColor = defaultFillColor = defaultLabelColor = defaultConnectionColor =
      foregroundColor;
}

// The base defaults run first because the selection colour and the parameter colours are derived
// from the editor's colours. Without a container, the editor's own background is used and the
// opacity is 0.
void ScatterplotEditor::setDefaultConfig()
{
  DrelEditor::setDefaultConfig();
  const juce::Colour bg = container != nullptr ? container->getBackgroundColor() : backgroundColor;
  backgroundBrighterColor = bg.brighter(0.2f);
  backgroundDarkerColor = bg.darker(0.2f);
  selectionColor = juce::Colour::contrasting(backgroundColor, foregroundColor);
  textFont = DrelUtilities::editorFont(10.0f, juce::Font::plain);
  labelFont = DrelUtilities::editorFont(10.0f, juce::Font::plain);
  opacity = container != nullptr ? container->getOpacity() : 0.0f;
  setDefaultRanges();
}

// A valid column number decides alone and the name is ignored; otherwise the name is compared with
// both the bound column and the parameter's own name. The result points into params, so callers
// subtract params to get the Parameter back. It is null when nothing matches.
ScatterplotEditor::Settings *ScatterplotEditor::findRanged(int number, const juce::String &name,
                                                           bool forDataRange)
{
  if (validColumn(number)) {
    for (P p : forDataRange ? dataOrderByNumber : rangedOrder)
      if (params[p].index == number)
        return &params[p];
    // There is no second try by name: a valid column that no ranged parameter uses ends the
    // search.
    return nullptr;
  }
  // Both comparisons are made for one parameter before moving to the next. An earlier parameter
  // bound to a column of this name therefore wins over a later parameter that has it as its own
  // name.
  for (P p : forDataRange ? dataOrderByName : rangedOrder)
    if (params[p].column == name || params[p].name == name)
      return &params[p];
  return nullptr;
}

// Common last step after a binding has changed. The column indexes are resolved first, then the
// length and the value range, and the model is built at the end from that state. Callers must
// store the new names or numbers before calling.
void ScatterplotEditor::geometryChanged(bool lock)
{
  backgroundDirty = true;
  configurationChanged = true;
  init_column_indexes(lock);
  DrelEditor::initOriginalLength(lock);
  init_v_range(lock, autoBounds);
  buildScatterplotModel();
}

// Binds by position: entry i belongs to params[i]. An empty list unbinds every listed parameter.
// The result tells whether the geometry was rebuilt.
bool ScatterplotEditor::setParameterColumnNames(juce::StringArray names, juce::Array<int> numbers)
{
  bool changed = false;
  if (names.isEmpty()) {
    bool allUnbound = true;
    for (int p = 0; p < numListed; ++p) {
      params[p].column = "-";
      allUnbound = allUnbound && params[p].index == -1;
    }
    // The names are already set to "-" here, but if no index was bound there is nothing to redraw,
    // so the costly rebuild is skipped.
    if (allUnbound)
      return false;
    for (int p = 0; p < numListed; ++p)
      params[p].index = -1;
  } else {
    const int cols = columnCount();
    // Surplus names are ignored, and parameters beyond the end of a short list keep their binding.
    for (int i = 0; i < juce::jmin(names.size(), numListed); ++i) {
      Settings &s = params[i];
      if (names[i] != s.column) {
        s.column = names[i];
        changed = true;
      }
      // A column of "-" means bound by number. For a real name the index is not written here;
      // init_column_indexes runs later through geometryChanged.
      if (s.column == "-") {
        // A missing number counts as 0, and a number that is too large falls back to the last
        // column. With 5 columns, 9 becomes 4; with no columns, the result is -1, which means
        // unbound.
        const int number = juce::jmin(i < numbers.size() ? numbers[i] : 0, cols - 1);
        if (number != s.index) {
          s.index = number;
          changed = true;
        }
      }
    }
    if (!changed)
      return false;
  }
  geometryChanged(true);
  return true;
}

// Rebinds one parameter, found by its own name. A non-empty column name takes precedence and the
// number is then ignored. Returns false for an unknown parameter or when nothing changes.
bool ScatterplotEditor::setParameterColumn(juce::String parameter, int number, juce::String column)
{
  int p = -1;
  for (int k = 0; k < numListed; ++k)
    if (params[k].name == parameter)
      p = k;
  if (p < 0)
    return false;
  Settings &s = params[p];
  if (column.isNotEmpty()) {
    if (column == s.column)
      return false;
    s.column = column;
  } else {
    if (number == s.index)
      return false;
    s.index = juce::jmin(number, columnCount() - 1);
    // The "-" marks the binding as numeric, so the configuration string writes the index instead
    // of a name.
    s.column = "-";
  }
  geometryChanged(true);
  // These three bindings affect the vertical extent of the data, so the range ruler has to be
  // redrawn along with the plot.
  if (p == p_y || p == p_height || p == p_fixedheight)
    createAndDrawRangeRulerBackground();
  return true;
}

// Sets the value used where a parameter has no column. The search is by name only, hence the -1.
// Returns false when the name is unknown or the value is already set.
bool ScatterplotEditor::setParameterDefault(juce::String name, double value)
{
  Settings *s = findRanged(-1, name, false);
  if (s == nullptr || s->value == value)
    return false;
  s->value = value;
  // This flag puts the parameter into the paramdefault clause. Setting the initial value again
  // later does not clear it.
  s->defaultChanged = true;
  const P p = (P)(s - params);
  if (isColourParameter(p)) {
    // With a valid column the value goes through the same hue scale as the data. Without one it is
    // taken directly as a JUCE hue at full saturation and brightness with alpha 0.9, so 0.5 gives
    // cyan.
    juce::Colour c = valid(p) ? hueColour(p, value) : juce::Colour((float)value, 1.0f, 1.0f, 0.9f);
    (p == p_edgecolor    ? defaultEdgeColor
     : p == p_fillcolor  ? defaultFillColor
     : p == p_labelcolor ? defaultLabelColor
                         : defaultConnectionColor) = c;
  }
  // A bound width column overrides the fixed width, so the new default is stored but nothing
  // visible changes and the rebuild is skipped. The fixed height follows the same rule.
  if (p == p_fixedwidth && col(p_width) >= 0)
    return true;
  if (p == p_fixedheight && col(p_height) >= 0)
    return true;
  // A bound parameter takes its values from the column, so only an unbound one needs a new model.
  if (s->index < 0)
    buildScatterplotModel();
  return true;
}

// This list and the two name lists below run in the same parameter order that
// setParameterColumnNames expects, so entry i refers to the same parameter in each. An index of -1
// means unbound.
juce::Array<int> ScatterplotEditor::getParameterColumnIndexes()
{
  juce::Array<int> a;
  for (int p = 0; p < numListed; ++p)
    a.add(params[p].index);
  return a;
}

// A parameter bound by number, or not bound at all, appears as "-"; the index list tells the two
// apart.
juce::StringArray ScatterplotEditor::getParameterColumnNames()
{
  juce::StringArray a;
  for (int p = 0; p < numListed; ++p)
    a.add(params[p].column);
  return a;
}

juce::StringArray ScatterplotEditor::getParameterColumnDefaultNames()
{
  juce::StringArray a;
  for (int p = 0; p < numListed; ++p)
    a.add(params[p].name);
  return a;
}

// Picks the smallest update that covers the change. Colours and fonts are patched into the
// existing model, while anything that may move or resize a node or connection needs a full
// rebuild. The background is marked for redrawing in every case.
void ScatterplotEditor::refreshAfterRange(Parameter p)
{
  switch (p) {
  case p_edgecolor:
  case p_edgeopacity:
  case p_fillcolor:
  case p_fillopacity:
  case p_labelcolor:
  case p_labelopacity:
  case p_connectioncolor:
  case p_connectionopacity:
    updateColorsInScatterplotModel();
    break;
  case p_labelfontsize:
  case p_labelfontstyle:
    updateFontsInScatterplotModel();
    break;
  default:
    buildScatterplotModel();
  }
  backgroundDirty = true;
}

// Reversed limits are not swapped: the maximum is raised to the minimum, so 5 and 2 become 5 to 5.
// Setting the limits already stored returns false and causes no refresh.
bool ScatterplotEditor::setParameterDataRange(int number, juce::String name, double min, double max)
{
  max = juce::jmax(min, max);
  Settings *s = findRanged(number, name, true);
  if (s == nullptr || (s->dataMin == min && s->dataMax == max))
    return false;
  s->dataOn = true;
  s->dataMin = min;
  s->dataMax = max;
  refreshAfterRange((P)(s - params));
  return true;
}

// Like the data range, but it searches in the display order and keeps size ranges at or above 0. A
// fixed width range of -3 to -1 is stored as 0 to 1.
bool ScatterplotEditor::setParameterDisplayRange(int number, juce::String name, double min,
                                                 double max)
{
  max = juce::jmax(min, max);
  Settings *s = findRanged(number, name, false);
  if (s == nullptr)
    return false;
  const P p = (P)(s - params);
  // Limiting comes before the comparison, so that a request which ends up at the stored limits is
  // recognised as no change.
  if (isSizeParameter(p))
    limitSize(&min, &max);
  if (s->displayMin == min && s->displayMax == max)
    return false;
  s->displayOn = true;
  s->displayMin = min;
  s->displayMax = max;
  // While a fixed size is in use, its display range affects how far the nodes reach. The length
  // and the value range are therefore recomputed before refreshAfterRange rebuilds the model on
  // top of them.
  if ((p == p_fixedwidth && useFixedWidth) || (p == p_fixedheight && useFixedHeight)) {
    DrelEditor::initOriginalLength(true);
    init_v_range(true, DrelTypes::autobounds_minmax);
  }
  refreshAfterRange(p);
  return true;
}

// Gives the stored limits even when the display range is switched off; hasParameterDisplayRange
// answers that question. On false, the two outputs are left untouched.
bool ScatterplotEditor::getParameterDisplayRange(int number, juce::String name, double *min,
                                                 double *max)
{
  Settings *s = findRanged(number, name, false);
  if (s == nullptr)
    return false;
  *min = s->displayMin;
  *max = s->displayMax;
  return true;
}

// Uses the data search order, so the same arguments reach the same parameter as in
// setParameterDataRange. For a column shared by font size and font style this can differ from the
// parameter that the display functions find.
bool ScatterplotEditor::getParameterDataRange(int number, juce::String name, double *min,
                                              double *max)
{
  Settings *s = findRanged(number, name, true);
  if (s == nullptr)
    return false;
  *min = s->dataMin;
  *max = s->dataMax;
  return true;
}

// Whether a range is on: by number the first parameter of that column, by
// name the named parameter when its column is valid.
bool ScatterplotEditor::hasRange(int number, const juce::String &name,
                                 const juce::String &parameter, bool Settings::*flag)
{
  // With a valid number the other two names play no part, which is why rangesAsString can pass
  // empty strings.
  if (validColumn(number)) {
    for (P p : rangedOrder)
      if (params[p].index == number)
        return params[p].*flag;
    return false;
  }
  for (P p : rangedOrder) {
    const Settings &s = params[p];
    // A range that is switched on still counts as off while its parameter has no valid column,
    // because there is no data for it to scale.
    if (s.name == parameter && (name == s.column || name == s.name))
      return s.*flag && valid(p);
  }
  return false;
}

bool ScatterplotEditor::hasParameterDisplayRange(int number, juce::String name,
                                                 juce::String parameter)
{
  return hasRange(number, name, parameter, &Settings::displayOn);
}

bool ScatterplotEditor::hasParameterDataRange(int number, juce::String name, juce::String parameter)
{
  return hasRange(number, name, parameter, &Settings::dataOn);
}

bool ScatterplotEditor::hasParameterAutoDisplayRange(int number, juce::String name,
                                                     juce::String parameter)
{
  if (validColumn(number)) {
    // Starts at 2 to skip the width and height, the first two entries of rangedOrder, which take
    // no automatic range. The other loops over automatic ranges start at 2 for the same reason.
    for (int k = 2; k < 21; ++k)
      if (params[rangedOrder[k]].index == number)
        return params[rangedOrder[k]].autoMode != 0;
    return false;
  }
  for (int k = 2; k < 21; ++k) {
    const Settings &s = params[rangedOrder[k]];
    if (s.name == parameter && (name == s.column || name == s.name))
      return s.autoMode != 0;
  }
  return false;
}

// Applies the same test as a search by name, switched on and column valid, so that
// getConfigAsString can leave out the clause when there is nothing to write.
int ScatterplotEditor::getNumParametersWithDisplayRange()
{
  int n = 0;
  for (P p : rangedOrder)
    n += params[p].displayOn && valid(p) ? 1 : 0;
  return n;
}

int ScatterplotEditor::getNumParametersWithDataRange()
{
  int n = 0;
  for (P p : rangedOrder)
    n += params[p].dataOn && valid(p) ? 1 : 0;
  return n;
}

// Unlike the two counts above, this one does not ask for a valid column: an automatic mode is kept
// and written even while its parameter is unbound.
int ScatterplotEditor::getNumParametersWithAutoDisplayRange()
{
  int n = 0;
  for (int k = 2; k < 21; ++k)
    n += params[rangedOrder[k]].autoMode != 0 ? 1 : 0;
  return n;
}

// Makes the data bounds the display range. The bounds must be up to date, so
// setParameterAutoDisplayRange calls updateParameterRange first.
void ScatterplotEditor::copyAutoRange(Parameter p)
{
  Settings &s = params[p];
  s.displayMin = s.boundsMin;
  s.displayMax = s.boundsMax;
  // Only the fixed sizes need limiting here, as width and height cannot be automatic. In use, they
  // also change the extent of the plot, just as a display range set by hand does.
  if (p == p_fixedwidth || p == p_fixedheight) {
    limitSize(&s.displayMin, &s.displayMax);
    if ((p == p_fixedwidth && useFixedWidth) || (p == p_fixedheight && useFixedHeight)) {
      DrelEditor::initOriginalLength(true);
      DrelEditor::init_v_range(true, DrelTypes::autobounds_minmax);
    }
  }
}

// Finds the parameter by number or name as findRanged does, but without width and height. Returns
// false when there is no match or the mode is already set.
bool ScatterplotEditor::setParameterAutoDisplayRange(int number, juce::String name,
                                                     DrelTypes::param_autorange_mode mode)
{
  Settings *s = nullptr;
  if (validColumn(number)) {
    for (int k = 2; k < 21 && s == nullptr; ++k)
      if (params[rangedOrder[k]].index == number)
        s = &params[rangedOrder[k]];
  } else {
    for (int k = 2; k < 21 && s == nullptr; ++k)
      if (params[rangedOrder[k]].column == name || params[rangedOrder[k]].name == name)
        s = &params[rangedOrder[k]];
  }
  if (s == nullptr || s->autoMode == (int)mode)
    return false;
  s->autoMode = (int)mode;
  // Mode 0 only ends the automatic updates. The display range last computed stays in force and
  // nothing is redrawn.
  if (mode != 0) {
    const P p = (P)(s - params);
    s->displayOn = true;
    updateParameterRange(p);
    copyAutoRange(p);
    refreshAfterRange(p);
  }
  return true;
}

// Resolves the name to a connection track index and rebuilds only when that index changes. An
// empty name clears the stored name but keeps the current index.
void ScatterplotEditor::setLinkedViewName(juce::String name)
{
  linkedViewName = name;
  if (name.isEmpty())
    return;
  const int old = linkedViewIndex;
  retainTrack(object);
  // Without a table, a lookup function or an own track the index becomes -1, meaning no linked
  // track. The own track is held for the duration of the lookup.
  linkedViewIndex = scatterTable != nullptr &&
                            scatterTable->get_connection_track_index != nullptr && object != nullptr
                        ? scatterTable->get_connection_track_index(object, data, name.toRawUTF8())
                        : -1;
  releaseTrack(object);
  if (linkedViewIndex != old) {
    init_column_indexes(true);
    buildScatterplotModel();
  }
}

// Sets the index directly and leaves linkedViewName alone. The columns are resolved again before
// the model is built, because the connection parameters read from the linked track.
void ScatterplotEditor::setLinkedViewIndex(int index)
{
  if (index == linkedViewIndex)
    return;
  linkedViewIndex = index;
  init_column_indexes(true);
  buildScatterplotModel();
}

// ------------------------------------------------------------------ bounds

void ScatterplotEditor::boundsOf(Parameter p, void *track, bool first, int connectionTrack)
{
  // A parameter without a valid column keeps the bounds it had, which are the zeros set by
  // initParametersBounds.
  if (!valid(p) || scatterTable == nullptr || scatterTable->get_minmax_by_column == nullptr)
    return;
  double min = 0.0, max = 0.0;
  scatterTable->get_minmax_by_column(track, data, connectionTrack, &min, &max, col(p));
  Settings &s = params[p];
  // The first track replaces the bounds instead of merging. Merged with the initial zeros, data
  // from 3 to 8 would come out as 0 to 8.
  if (first) {
    s.boundsMin = min;
    s.boundsMax = max;
  } else {
    s.boundsMin = juce::jmin(s.boundsMin, min);
    s.boundsMax = juce::jmax(s.boundsMax, max);
  }
  // A constant column would give an empty range with nothing to scale over, so 5 to 5 is widened
  // to 4.5 to 5.5. The angle is exempt and keeps its single value.
  if (p != p_angle && s.boundsMin == s.boundsMax) {
    s.boundsMin -= 0.5;
    s.boundsMax += 0.5;
  }
}

// Recomputes the bounds of each ranged parameter from the own track alone or, when all buffers are
// visible, as the union over the shown tracks. With retain set, each track is held while it is
// read and released straight after.
void ScatterplotEditor::initParametersBounds(bool retain)
{
  for (P p : rangedOrder)
    params[p].boundsMin = params[p].boundsMax = 0.0;
  juce::Array<void *> tracks;
  if (!getAllBuffersVisible())
    tracks.add(object);
  else
    tracks = shownTracks();
  for (int k = 0; k < tracks.size(); ++k) {
    void *track = tracks[k];
    if (track == nullptr)
      continue;
    const bool first = k == 0;
    if (retain)
      retainTrack(track);
    initColorParametersBounds(false, track, first);
    initFontsParametersBounds(false, track, first);
    for (P p : {p_width, p_height, p_fixedwidth, p_fixedheight, p_angle, p_type, p_labelxoffset,
                p_labelyoffset, p_labelposition})
      boundsOf(p, track, first, -1);
    // These two are read from the connections of the linked view, so they pass its index. The node
    // parameters above pass -1.
    boundsOf(p_connectionstyle, track, first, linkedViewIndex);
    boundsOf(p_connectionthickness, track, first, linkedViewIndex);
    if (retain)
      releaseTrack(track);
  }
}

// ------------------------------------------------------------ configuration

juce::String ScatterplotEditor::getParameterColumnNamesAsString()
{
  juce::StringArray a;
  for (int p = 0; p < numListed; ++p) {
    const Settings &s = params[p];
    // A numeric binding is written as its index, for example 3, and an unbound parameter stays
    // "-". Every parameter yields one word, which keeps the positions intact when the list is read
    // back.
    a.add(s.column == "-" && s.index >= 0 ? juce::String(s.index) : s.column);
  }
  return a.joinIntoString(" ").trim();
}

// The default is each parameter bound to the column that carries its own name. A numeric binding
// has "-" as its column and so never counts as default.
bool ScatterplotEditor::isParameterColumnNamesDefault()
{
  for (int p = 0; p < numListed; ++p)
    if (params[p].column != params[p].name)
      return false;
  return true;
}

// "name min max" of every listed parameter whose range is on.
juce::String ScatterplotEditor::rangesAsString(bool Settings::*flag, double Settings::*min,
                                               double Settings::*max)
{
  juce::StringArray a;
  for (int p = 0; p < numListed; ++p) {
    const Settings &s = params[p];
    if (!s.ranged)
      continue;
    // A parameter bound by number has no column name to compare, so it is looked up by index; the
    // others are looked up by their own name.
    const bool has = s.column == "-" && s.index >= 0 ? hasRange(s.index, "", "", flag)
                                                     : hasRange(-1, s.name, s.name, flag);
    if (has)
      a.add(s.name + " " + doubleToString(s.*min) + " " + doubleToString(s.*max));
  }
  return a.joinIntoString(" ").trim();
}

juce::String ScatterplotEditor::getParamsDisplayRangeAsString()
{
  return rangesAsString(&Settings::displayOn, &Settings::displayMin, &Settings::displayMax);
}

juce::String ScatterplotEditor::getParamsDataRangeAsString()
{
  return rangesAsString(&Settings::dataOn, &Settings::dataMin, &Settings::dataMax);
}

// Any mode other than 0 is written as 1. Width and height are left out because they have no
// automatic range.
juce::String ScatterplotEditor::getParamsAutoDisplayRangeAsString()
{
  juce::StringArray a;
  for (int p = 0; p < numListed; ++p) {
    const Settings &s = params[p];
    if (!s.ranged || p == p_width || p == p_height)
      continue;
    const bool has = s.column == "-" && s.index >= 0
                         ? hasParameterAutoDisplayRange(s.index, "", "")
                         : hasParameterAutoDisplayRange(-1, s.column, s.name);
    if (has)
      a.add(s.name + " 1");
  }
  return a.joinIntoString(" ").trim();
}

// Every entry is added with a leading blank, and the final trim removes the first one. The result
// is empty when no default was changed, which getBasicConfigAsString uses to drop the clause.
juce::String ScatterplotEditor::getParamsDefaultChangedAsString()
{
  juce::String s;
  for (P p : defaultOrder)
    if (params[p].defaultChanged)
      s << " " << params[p].name << " " << doubleToString(params[p].value);
  return s.trim();
}

juce::String ScatterplotEditor::getBasicConfigAsString()
{
  juce::String s = DrelEditor::getBasicConfigAsString();
  // The name is preferred because it can be resolved to an index again, while a bare index depends
  // on the current order of tracks.
  if (linkedViewName.isNotEmpty() || linkedViewIndex >= 0)
    s << ", linkedviewid "
      << (linkedViewName.isNotEmpty() ? linkedViewName : juce::String(linkedViewIndex));
  if (getNumParametersWithAutoDisplayRange() > 0)
    s << ", paramautodisplayrange " << getParamsAutoDisplayRangeAsString();
  const juce::String defaults = getParamsDefaultChangedAsString();
  if (defaults.isNotEmpty())
    s << ", paramdefault " << defaults;
  return s;
}

// The linked view and the automatic ranges are in the basic string.
juce::StringArray ScatterplotEditor::getOwnClauseKeys(bool whole)
{
  if (whole)
    return {"paramcols"};
  return {"paramcols", "paramdisplayrange", "paramdatarange"};
}

// Writes only the clauses that differ from the defaults or have an active range. The linked view,
// automatic ranges and changed defaults already come with the basic string.
juce::String ScatterplotEditor::getConfigAsString()
{
  juce::String s = "interface scatterplot, " + getBasicConfigAsString();
  if (!isParameterColumnNamesDefault())
    s << ", paramcols " << getParameterColumnNamesAsString();
  if (getNumParametersWithDisplayRange() > 0)
    s << ", paramdisplayrange " << getParamsDisplayRangeAsString();
  if (getNumParametersWithDataRange() > 0)
    s << ", paramdatarange " << getParamsDataRangeAsString();
  return s;
}

// Writes its clauses unconditionally, so a clause may have an empty value and the linked view may
// be -1.
juce::String ScatterplotEditor::getWholeConfigAsString()
{
  juce::String s = "interface scatterplot, " + getWholeBasicConfigAsString();
  s << ", paramcols " << getParameterColumnNamesAsString();
  // One clause: the name resolves the index.
  s << ", linkedviewid "
    << (linkedViewName.isNotEmpty() ? linkedViewName : juce::String(linkedViewIndex));
  s << ", paramdisplayrange " << getParamsDisplayRangeAsString();
  s << ", paramautodisplayrange " << getParamsAutoDisplayRangeAsString();
  s << ", paramdatarange " << getParamsDataRangeAsString();
  return s;
}
