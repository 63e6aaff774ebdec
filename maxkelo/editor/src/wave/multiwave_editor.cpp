// MultiwaveEditor: construction, defaults, configuration strings, colour
// modes and wave colours, the shown columns, data changes and the domain
// extent.
#include "keloeditor/wave/multiwave_editor.h"

#include <cmath>

namespace {
// The brightness test picks the direction of the shift, so the line stands out from a light
// background by being darker and from a dark one by being brighter. The low alpha keeps it fainter
// than the waves.
juce::Colour zeroLineFrom(juce::Colour background)
{
  const juce::Colour c =
      background.getBrightness() > 0.6f ? background.darker(0.4f) : background.brighter(0.4f);
  return c.withAlpha(0.3f);
}

// Position 0 and position 1 match viewLayoutIndex; the paint code tests for 1 to mean that all
// waves share one band.
const char *const layoutNames[] = {"juxtaposed", "superposed"};
} // namespace

MultiwaveEditor *createMultiwaveEditor(void *object, void *data, _drelGuiInterfaceMultiwave *table,
                                       DrelContainer *container, DrelEditorListener *listener)
{
  return new MultiwaveEditor(object, data, table, container, listener);
}

// The order matters here. The view range gets a first value, the two bounds arrays are sized for n
// columns, and only then are the ranges worked out and copied into the columns. setColumn
// dereferences columnViewBounds without a null test, so the arrays must exist before
// setColumnsToView runs.
MultiwaveEditor::MultiwaveEditor(void *object_, void *data_, _drelGuiInterfaceMultiwave *table,
                                 DrelContainer *container_, DrelEditorListener *listener_)
    : DrelEditor(object_, data_, listener_, container_),
      infoFont(DrelUtilities::editorFont(10.0f, juce::Font::italic)),
      paintFont(DrelUtilities::editorFont(10.0f, juce::Font::italic)),
      multiwaveInterface(table),
      zoomCache(*this)
{
  zeroLineColour = zeroLineFrom(backgroundColor);
  containerOpacity = container != nullptr ? container->getOpacity() : 0.0f;
  drawMean = true;
  const int n = getColumnCount();
  // The list is filled although all columns are shown, because getVisibleIndexesAsString reads it
  // without looking at allColumnsVisible.
  for (int i = 0; i < n; ++i)
    visibleColumnIndexes.add(i);
  // The step is needed before a length is computed: the four-argument initOriginalLength
  // multiplies the frame count by it. Without a table or callback it falls back to 1.
  step = multiwaveInterface != nullptr && multiwaveInterface->get_step != nullptr
             ? multiwaveInterface->get_step(object, data)
             : 1.0;
  viewMin = -1.0;
  viewMax = 1.0;
  firstRangeUpdate = true;
  columnViewBounds = std::make_unique<DrelUtilities::MinMaxMeanValues>(n);
  columnUserBounds = std::make_unique<DrelUtilities::MinMaxMeanValues>(n);
  DrelEditor::initOriginalLength(false);
  defaultMin = viewMin = -1.0;
  defaultMax = viewMax = 1.0;
  init_v_range(false, autoBounds);
  // The range may grow beyond -1..1 but not shrink inside it. If viewMin is -0.2 and viewMax is 3
  // at this point, the view becomes -1..3 and viewRange 4.
  viewMin = juce::jmin(viewMin, -1.0);
  viewMax = juce::jmax(viewMax, 1.0);
  viewRange = std::fabs(viewMax - viewMin);
  // This puts every column on the shared view range, so all start with the same scale.
  setColumnsToView();
  setColorMode("fgcolor");
  if (container != nullptr && container->getCurrentToolListener() != nullptr)
    addMouseListener(container->getCurrentToolListener(), false);
  if (multiwaveInterface != nullptr && multiwaveInterface->interface_name != nullptr) {
    snapshotInterfaceName = juce::String::fromUTF8(multiwaveInterface->interface_name);
    defaultTitle = snapshotInterfaceName;
  }
  zoomCache.initZoomCache(false, true);
  // Invalid marks the summaries as not yet built from the samples.
  zoomCache.zoomCacheValid = false;
  timeTaggedData = multiwaveInterface != nullptr && multiwaveInterface->is_time_tagged != nullptr &&
                   multiwaveInterface->is_time_tagged(object, data) != 0;
  sampledData = !timeTaggedData;
}

// The timer is stopped first so that it can't fire into a half-destroyed editor. The inner editor
// leaves the child list and the raw innerEditor pointer is cleared before the owner deletes it, so
// neither refers to a deleted component.
MultiwaveEditor::~MultiwaveEditor()
{
  if (arrowKeysTimer != nullptr)
    arrowKeysTimer->stopTimer();
  if (ownedInnerEditor != nullptr)
    removeChildComponent(ownedInnerEditor.get());
  innerEditor = nullptr;
  ownedInnerEditor.reset();
}

// A null table, callback or object counts as no columns, and a negative answer is raised to 0, so
// callers can use the result as a loop limit and an array size.
int MultiwaveEditor::getColumnCount()
{
  return multiwaveInterface != nullptr && multiwaveInterface->get_waves_num != nullptr &&
                 object != nullptr
             ? juce::jmax(0, multiwaveInterface->get_waves_num(object, data))
             : 0;
}

int MultiwaveEditor::getShownCount()
{
  return allColumnsVisible ? getColumnCount() : visibleColumnIndexes.size();
}

// With all columns shown, column and position are the same number and the argument isn't checked.
// Otherwise a hidden column gives -1, which drawInfoBackground uses to tell whether the foremost
// wave is on show.
int MultiwaveEditor::getPositionOfColumn(int column)
{
  return allColumnsVisible ? column : visibleColumnIndexes.indexOf(column);
}

// This is the inverse of getPositionOfColumn. With the list {3, 1}, position 0 gives column 3 and
// position 1 gives column 1; a position outside the list, such as 5, gives column 0 and not -1.
int MultiwaveEditor::columnAtPosition(int position)
{
  if (allColumnsVisible)
    return position;
  return position >= 0 && position < visibleColumnIndexes.size() ? visibleColumnIndexes[position]
                                                                 : 0;
}

// Sets fixed bounds for one column in place of measured ones, so the means are zero. An index
// outside the arrays is ignored.
void MultiwaveEditor::setColumn(int i, double lo, double hi)
{
  DrelUtilities::MinMaxMeanValues &b = *columnViewBounds;
  if (i < 0 || i >= b.size)
    return;
  b.minValues[i] = lo;
  b.maxValues[i] = hi;
  b.posMeans[i] = b.negMeans[i] = 0.0;
  // A bound of exactly 0 doesn't count as crossing: 0..5 has the same sign, -1..1 doesn't.
  // drawColumn leaves out the mean for a same-sign column.
  b.sameSign[i] = (lo <= 0.0 && hi <= 0.0) || (lo >= 0.0 && hi >= 0.0);
  b.valid[i] = true;
}

void MultiwaveEditor::setColumnsToView()
{
  const int n = getColumnCount();
  for (int i = 0; i < n; ++i)
    setColumn(i, viewMin, viewMax);
}

// The base runs first because its values are then overwritten with those of this view. The flag,
// the list of shown columns and the colour mode are all reset together so that they agree.
void MultiwaveEditor::setDefaultConfig()
{
  DrelEditor::setDefaultConfig();
  // The base's reset leaves a step of 1 ms; the track's own rate holds.
  if (multiwaveInterface != nullptr && multiwaveInterface->get_step != nullptr && object != nullptr)
    step = multiwaveInterface->get_step(object, data);
  defaultMin = viewMin = -1.0;
  defaultMax = viewMax = 1.0;
  viewRange = 2.0;
  zeroLineColour =
      zeroLineFrom(container != nullptr ? container->getBackgroundColor() : backgroundColor);
  infoFont = paintFont = DrelUtilities::editorFont(10.0f, juce::Font::italic);
  containerOpacity = container != nullptr ? container->getOpacity() : 0.0f;
  shapeIndex = 0;
  colorModeIndex = 1;
  viewLayoutIndex = 0;
  drawMean = true;
  drawNames = false;
  allColumnsVisible = true;
  visibleColumnIndexes.clear();
  const int n = getColumnCount();
  for (int i = 0; i < n; ++i)
    visibleColumnIndexes.add(i);
  // Besides setting colorModeIndex again, this passes the mode to the base class, which the plain
  // assignment above doesn't do.
  setColorMode("fgcolor");
}

// The cast converts nothing; it only changes the pointer's type. replaceObject makes the opposite
// cast, so a table handed to it must really be a multiwave table.
_drel_guiInterface *MultiwaveEditor::getInterface()
{
  return reinterpret_cast<_drel_guiInterface *>(multiwaveInterface);
}

bool MultiwaveEditor::isEmpty()
{
  return getSize(object) == 0;
}

// The track is an argument, not the object member, because the length and paint code can be asked
// about a track passed in by the caller. A missing track, table or callback counts as empty.
int MultiwaveEditor::getSize(void *track)
{
  if (track == nullptr || multiwaveInterface == nullptr || multiwaveInterface->get_size == nullptr)
    return 0;
  return multiwaveInterface->get_size(track, data);
}

// Step and offset both enter the length sum in the four-argument initOriginalLength, so a change
// of either has to derive the length again.
void MultiwaveEditor::setStep(double s)
{
  step = s;
  DrelEditor::initOriginalLength(false);
}

void MultiwaveEditor::setOffset(double o)
{
  offset = o;
  DrelEditor::initOriginalLength(false);
}

// A negative index from the name lookup becomes shape 0. The result says whether the shape
// changed; when it didn't, nothing is marked for redrawing.
bool MultiwaveEditor::setShape(juce::String name)
{
  const int k = juce::jmax(0, waveShapeIndex(name));
  if (k == shapeIndex)
    return false;
  const int old = shapeIndex;
  shapeIndex = k;
  // The two step shapes make the domain one step longer, so the length must be derived again on
  // entering or leaving either of them. Other changes of shape leave it as it was.
  if (k == shape_steps || k == shape_zerosteps || old == shape_steps || old == shape_zerosteps)
    DrelEditor::initOriginalLength(true);
  foregroundDirty = true;
  return true;
}

juce::String MultiwaveEditor::getShape()
{
  return waveShapeName(shapeIndex);
}

// Follows the inner editors down to the innermost one, marking each on the way, and then rebuilds
// the background, the ruler and the container of the editor it ended on. The limit of 64 ends the
// walk even if the links form a loop.
void MultiwaveEditor::redrawChain()
{
  DrelEditor *e = this;
  for (int i = 0; i < 64; ++i) {
    e->markStale();
    if (auto *m = dynamic_cast<MultiwaveEditor *>(e))
      m->foregroundDirty = true;
    if (e->getInnerEditor() == nullptr)
      break;
    e = e->getInnerEditor();
  }
  e->markBackgroundStale();
  e->createAndDrawRangeRulerBackground();
  if (e->getContainer() != nullptr)
    e->getContainer()->refresh();
}

void MultiwaveEditor::setFontStyle(juce::Font::FontStyleFlags style)
{
  if (style != fontStyle) {
    fontStyle = style;
    infoFont.setStyleFlags(style);
  }
  redrawChain();
}

int MultiwaveEditor::getColumnIndexByName(juce::String name)
{
  if (multiwaveInterface == nullptr || multiwaveInterface->get_wave_index_by_name == nullptr)
    return -1;
  // The UTF-8 pointer belongs to the local string, so it is valid only until this function
  // returns. Without the callback the answer is -1.
  return multiwaveInterface->get_wave_index_by_name(object, data, name.toRawUTF8());
}

// Indexes out of range and repeats are dropped while the given order is kept, as it is also the
// order of the bands. With 4 columns, {2, 9, 2, 0} becomes {2, 0}. If nothing usable remains, the
// previous list stays, so a bad request doesn't leave the view without waves.
void MultiwaveEditor::setVisibleColumnIndexes(bool all, juce::Array<int> indexes)
{
  allColumnsVisible = all;
  const int n = getColumnCount();
  if (all) {
    visibleColumnIndexes.clear();
    for (int i = 0; i < n; ++i)
      visibleColumnIndexes.add(i);
  } else {
    juce::Array<int> shown;
    for (int i : indexes)
      if (i >= 0 && i < n)
        shown.addIfNotAlreadyThere(i);
    if (!shown.isEmpty())
      visibleColumnIndexes = shown;
  }
  foregroundDirty = true;
}

bool MultiwaveEditor::setVisibleColumnNames(juce::StringArray names)
{
  visibleColumnNames = names;
  return true;
}

juce::String MultiwaveEditor::getVisibleIndexesAsString()
{
  juce::StringArray s;
  for (int i : visibleColumnIndexes)
    s.add(juce::String(i));
  // Spaces separate the indexes because commas already separate the clauses of the configuration
  // string.
  return s.joinIntoString(" ");
}

void MultiwaveEditor::setDataCache(DrelUtilities::ZoomCache *cache)
{
  if (cache != nullptr)
    zoomCache.getCache().initByCopy(cache);
}

// ------------------------------------------------------------------ colours

void MultiwaveEditor::setColorMode(juce::String mode)
{
  DrelEditor::setColorMode(mode);
  // Two modes have a second name, and both names lead to the same index. An unknown name leaves
  // the index unchanged.
  if (mode == "all_colors" || mode == "rainbow")
    colorModeIndex = 0;
  else if (mode == "fgcolor" || mode == "fore_color")
    colorModeIndex = 1;
  else if (mode == "pattern")
    colorModeIndex = 2;
  else if (mode == "foreshades")
    colorModeIndex = 3;
  else if (mode == "gradient")
    colorModeIndex = 4;
  foregroundDirty = true;
}

// Gives one fixed name per index, so a mode set as "all_colors" is reported as "rainbow" and
// "fore_color" as "fgcolor".
juce::String MultiwaveEditor::getColorMode()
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

// The column count is taken from the given track, and each wave's share of the colour range is 1/n
// of it. The layout's fading is applied after the mode has chosen a colour, so it holds for every
// mode.
juce::Colour MultiwaveEditor::getWaveColor(void *track, int index)
{
  int n = 0;
  if (track != nullptr && multiwaveInterface != nullptr &&
      multiwaveInterface->get_waves_num != nullptr)
    n = multiwaveInterface->get_waves_num(track, data);
  const double share = n > 0 ? 1.0 / n : 1.0;
  juce::Colour c = foregroundColor;
  switch (colorModeIndex) {
  case 0:
    // The hue steps down by the share: four waves get 1.0, 0.75, 0.5 and 0.25. Hue 0 is never
    // used, since it is the same red as 1.0.
    c = juce::Colour((float)(1.0 - index * share), 1.0f, 1.0f, 0.9f);
    break;
  case 2:
    if (!colorPatternColors.isEmpty()) {
      const int p = colorPatternColors.size();
      // The second remainder keeps a negative index inside the array: with p = 3, index -1 gives
      // -1, then 2, and stays 2.
      c = colorPatternColors[((index % p) + p) % p];
    }
    break;
  case 3:
    if (!weights.isEmpty()) {
      // A column without a weight counts as 0, and the floor of 0.03 keeps a faint trace of it
      // visible.
      const double w = index >= 0 && index < weights.size() ? weights[index] : 0.0;
      c = foregroundColor.withAlpha((float)juce::jmax(0.03, foregroundColor.getFloatAlpha() * w));
    } else {
      // Without weights the alpha falls with the position among the shown waves. With four columns
      // the factors are 1.0, 0.775, 0.55 and 0.325, so the last wave doesn't vanish.
      const int pos = allColumnsVisible ? index : visibleColumnIndexes.indexOf(index);
      c = foregroundColor.withAlpha(
          (float)(foregroundColor.getFloatAlpha() * (pos * (-0.9 * share) + 1.0)));
    }
    break;
  case 4:
    // The share stops short of 1: four waves take 0, 0.25, 0.5 and 0.75 of the way, so the second
    // colour itself isn't reached.
    c = gradientFirst.interpolatedWith(gradientSecond, (float)(index * share));
    break;
  default:
    break;
  }
  // When the waves lie on top of each other, all but the foremost are faded so that it stands out.
  if (viewLayoutIndex == 1 && index != viewForemostIndex)
    c = c.withMultipliedAlpha(viewOpacity);
  return getColorForBuffer(c, track);
}

void MultiwaveEditor::backgroundColorChanged(juce::Colour, juce::Colour)
{
  selectionColor = juce::Colour::contrasting(backgroundColor, foregroundColor);
  zeroLineColour = zeroLineFrom(backgroundColor);
}

void MultiwaveEditor::foregroundColorChanged(juce::Colour, juce::Colour)
{
  selectionColor = juce::Colour::contrasting(backgroundColor, foregroundColor);
}

// ----------------------------------------------------------- configuration

juce::StringArray MultiwaveEditor::getOwnClauseKeys(bool whole)
{
  juce::StringArray keys{"shape", "thickness", "fontsize", "fontstyle"};
  // Of the clauses this class appends itself, colormode is written only by getWholeConfigAsString,
  // so the key belongs only to the whole set.
  if (whole)
    keys.add("colormode");
  return keys;
}

// Writes a clause only where the value differs from the one tested, such as shape 0, thickness 1
// or font size 10. These tests must match the defaults: if a default changes here but not where it
// is set, a changed value can go missing from the string.
juce::String MultiwaveEditor::getConfigAsString()
{
  juce::String s = "interface multiwave, " + getBasicConfigAsString();
  if (shapeIndex != 0)
    s << ", shape " << waveShapeName(shapeIndex);
  if (lineThickness != 1)
    s << ", thickness " << lineThickness;
  if (viewLayoutIndex != 0)
    s << ", layout " << layoutNames[1];
  if (viewOpacity != 1.0f)
    s << ", opacity " << DrelUtilities::floatToString(viewOpacity);
  if (viewForemostIndex != 0)
    s << ", foremost " << viewForemostIndex;
  if (drawNames)
    s << ", showcolnames 1";
  if (!allColumnsVisible)
    s << ", visibleindices " << getVisibleIndexesAsString();
  if (!drawMean)
    s << ", showmean 0";
  if (fontSize != 10)
    s << ", fontsize " << fontSize;
  if (fontStyle != 0)
    s << ", fontstyle " << (int)fontStyle;
  return s;
}

// Writes the clauses whether or not they hold defaults, so the string doesn't depend on them. The
// colour pattern is the exception, left out when it has no names.
juce::String MultiwaveEditor::getWholeConfigAsString()
{
  juce::String s = "interface multiwave, " + getWholeBasicConfigAsString();
  s << ", shape " << waveShapeName(shapeIndex) << ", thickness " << lineThickness << ", layout "
    << layoutNames[viewLayoutIndex == 1 ? 1 : 0] << ", opacity "
    << DrelUtilities::floatToString(viewOpacity) << ", foremost " << viewForemostIndex
    << ", colormode " << getColorMode() << ", showcolnames " << (drawNames ? 1 : 0)
    << ", visibleindices " << getVisibleIndexesAsString() << ", showmean " << (drawMean ? 1 : 0)
    << ", fontsize " << fontSize << ", fontstyle " << (int)fontStyle;
  if (!colorPatternNames.isEmpty())
    s << ", colorpattern " << colorPatternNames.joinIntoString(" ");
  return s;
}

// ------------------------------------------------------------ data changes

void MultiwaveEditor::replaceObject(void *track, _drel_guiInterface *table, bool retain_)
{
  // The new track and table go in first, because the length, the column count and the ranges below
  // are all read through them.
  object = track;
  multiwaveInterface = reinterpret_cast<_drelGuiInterfaceMultiwave *>(table);
  DrelEditor::initOriginalLength(retain_);
  const int n = getColumnCount();
  // The old arrays have the old track's size, so both are replaced before objectChanged works out
  // ranges.
  columnViewBounds = std::make_unique<DrelUtilities::MinMaxMeanValues>(n);
  columnUserBounds = std::make_unique<DrelUtilities::MinMaxMeanValues>(n);
  objectChanged(DrelTypes::change_all, retain_);
  zoomCache.initZoomCache(retain_, true);
  // A subset with more entries than the new track has columns can't fit it, for example three
  // shown waves and a track of two, so the view goes back to showing all.
  if (!allColumnsVisible && n < visibleColumnIndexes.size())
    setVisibleColumnIndexes(true, {});
}

// Marks both layers for redrawing, then either hands the change to the inner editor and stops, or
// renews the length, the ranges and the zoom cache here. Changed values leave the frame count
// alone, so that case skips the length.
void MultiwaveEditor::objectChanged(DrelTypes::change_type change, bool retain_)
{
  foregroundDirty = true;
  backgroundDirty = true;
  if (innerEditor != nullptr) {
    innerEditor->objectChanged(change, true);
    return;
  }
  if (change == DrelTypes::change_values) {
    zoomCache.zoomCacheValid = false;
    init_v_range(retain_, autoBounds);
  } else {
    DrelEditor::initOriginalLength(retain_);
    zoomCache.zoomCacheValid = false;
    // These two kinds of change renew the length but keep the value range as it is.
    if (change != DrelTypes::change_info && change != DrelTypes::change_structure)
      init_v_range(retain_, autoBounds);
  }
  // The arrays can have size 0 when the track had no columns at the time they were made. With
  // automatic bounds off they are sized and filled from the view range here, as setColumn would
  // otherwise ignore every index.
  if (autoBounds == DrelTypes::autobounds_off && columnViewBounds->size == 0) {
    columnViewBounds->setSize(getColumnCount());
    setColumnsToView();
  }
  if (autoBounds != DrelTypes::autobounds_off)
    createAndDrawRangeRulerBackground();
  if (!noRepaint)
    repaint();
  zoomCache.scheduleRebuild(1000);
}

// The variant for a run of frames. It updates the value range from that run alone and lets the
// zoom cache take the change in small steps.
void MultiwaveEditor::objectChanged(DrelTypes::change_type change, int start, int count)
{
  foregroundDirty = true;
  backgroundDirty = true;
  zoomCache.zoomCacheValid = false;
  // A rebuild still waiting on the timer is stopped before the incremental change at the end takes
  // over.
  if (zoomCache.getTimer() != nullptr)
    zoomCache.getTimer()->stopTimer();
  if (innerEditor != nullptr) {
    innerEditor->objectChanged(change, true);
    return;
  }
  if (count >= 2)
    DrelEditor::initOriginalLength(true);
  if (autoBounds != DrelTypes::autobounds_off) {
    // An information change touches no values, so the range stays, but the ruler is still drawn
    // again.
    if (change != DrelTypes::change_info)
      update_v_range(true, start, count);
    createAndDrawRangeRulerBackground();
  }
  if (!noRepaint)
    repaint();
  zoomCache.incrementalChange();
}

// The length is the position of the last frame, not the number of frames times the step. 101
// frames at step 10 and offset 0 give 1000. There is no early return between retaining and
// releasing the data, so the two calls stay paired.
void MultiwaveEditor::initOriginalLength(bool retain_, void *track, double *length, double *start)
{
  _drelGuiInterfaceMultiwave *t = multiwaveInterface;
  if (retain_ && t != nullptr && t->retain_data != nullptr)
    t->retain_data(track, data);
  const int s = getSize(track);
  double l = s > 0 ? (s - 1) * step + offset : offset;
  // Step shapes hold the last value for one more step, so the same 101 frames reach 1010.
  if (shapeIndex == shape_steps || shapeIndex == shape_zerosteps)
    l += step;
  // Written as a negation so that NaN is caught along with zero and negative lengths; an empty
  // track thus still has a domain that can be divided by.
  if (!(l > 0.0))
    l = 1.0;
  double o = 0.0;
  if (t != nullptr && t->get_ring != nullptr) {
    int head = 0, storage = 0, ring = 0;
    double r = 0.0;
    t->get_ring(track, data, &head, &storage, &ring, &r);
    // A ring buffer's offset moves both ends of the domain. A length of 1000 with an offset of 250
    // gives a start of 250 and an end of 1250, so the value returned as the length is really the
    // end.
    if (r != 0.0) {
      o = r;
      l += r;
    }
  }
  *length = l;
  *start = o;
  if (retain_ && t != nullptr && t->release_data != nullptr)
    t->release_data(track, data);
}

// Works on the editor's own object, whereas initOriginalLength retains the track it is given.
// Tables without the callback are skipped, and release makes the same test, so the pair stays
// balanced.
void MultiwaveEditor::retain()
{
  if (multiwaveInterface != nullptr && multiwaveInterface->retain_data != nullptr)
    multiwaveInterface->retain_data(object, data);
}

void MultiwaveEditor::release()
{
  if (multiwaveInterface != nullptr && multiwaveInterface->release_data != nullptr)
    multiwaveInterface->release_data(object, data);
}

int MultiwaveEditor::zoomCachePixels()
{
  return domainExtent();
}

void MultiwaveEditor::getMinMaxMeanInRange(void *track, int column, double framesPerPixel,
                                           float *values, int size, int stride, int start,
                                           int length, int unused, int ringHead, int ringStorage,
                                           int ringSize, double *min, double *max, double *posMean,
                                           double *negMean)
{
  // The summary source in drawColumn calls this for the waves. The editor adds its data pointer
  // and the zoom cache answers; the sample pointer and the ring values must come from the same
  // get_ptr call.
  zoomCache.getMinMaxMeanInRange(track, data, column, framesPerPixel, values, size, stride, start,
                                 length, unused, ringHead, ringStorage, ringSize, min, max, posMean,
                                 negMean);
}
