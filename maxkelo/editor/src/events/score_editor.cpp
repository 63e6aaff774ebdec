// ScoreEditor: construction, shapes, the colour parameter with its ranges
// and modes, pitch view bounds, the time and pitch mappings of both shapes
// and orientations, configuration strings and change handling.
#include "keloeditor/events/score_editor.h"

#include "events_common.h"

using namespace bpfdetail;

namespace {
// The eleven staff bands: pitches and height in gaps.
struct Band {
  // Both pitches are inclusive.
  int low, high, gaps;
};
// The bands cover 0 to 127 without a hole and in ascending order. The pitch searches below rely on
// this to take the first band whose limit fits, and staffGap sums the heights, 38 for all eleven.
const Band bands[11] = {{0, 9, 4},    {10, 18, 3},   {19, 33, 4},  {34, 42, 3},
                        {43, 57, 4},  {58, 62, 2},   {63, 78, 4},  {79, 86, 3},
                        {87, 102, 4}, {103, 110, 3}, {111, 127, 4}};
// Semitone within the octave to one of seven staff steps. Semitones 1, 6 and 8 share the step of
// the natural below, 3 and 10 that of the natural above.
const int diatonic[12] = {0, 0, 1, 2, 2, 3, 3, 4, 4, 5, 6, 6};

// Guards a divisor: zero, infinity and NaN become 1, so an empty range or a component without size
// still yields a finite scale.
double nonZero(double v)
{
  return v == 0.0 || !std::isfinite(v) ? 1.0 : v;
}
} // namespace

DrelEditor *createScoreEditor(void *object, void *data, _drel_guiInterface *table,
                              DrelContainer *container, DrelEditorListener *listener)
{
  // The cast is unchecked, so the table passed in must really be a score table; getInterface casts
  // it back for the shared calls.
  return new ScoreEditor(object, data, reinterpret_cast<_drelGuiInterfaceScore *>(table), container,
                         listener);
}

ScoreEditor::ScoreEditor(void *object_, void *data_, _drelGuiInterfaceScore *table_,
                         DrelContainer *container_, DrelEditorListener *listener_)
    : DrelEditor(object_, data_, listener_, container_),
      scoreTable(table_)
{
  viewMin = 0.0;
  viewMax = 127.0;
  viewRange = 127.0;
  defaultMin = 0.0;
  defaultMax = 127.0;
  inset = 4;
  gradientFirst = juce::Colours::red;
  gradientSecond = juce::Colours::yellow;
  opacity = container != nullptr ? container->getOpacity() : 0.0f;
  // Derived from staveColor and faded by alpha; setStaveColor, foregroundColorChanged and
  // setDefaultConfig must renew these copies whenever their source changes.
  lightStaveColor = staveColor.withAlpha(0.2f);
  fadedForeground = foregroundColor.withAlpha(0.4f);
  selectionColor = juce::Colour::contrasting(backgroundColor, foregroundColor);
  const bool tagged = scoreTable != nullptr && scoreTable->is_time_tagged != nullptr &&
                      scoreTable->is_time_tagged(object, data) != 0;
  timeTaggedData = tagged;
  sampledData = !tagged;
  if (container != nullptr && container->getCurrentToolListener() != nullptr)
    addMouseListener(container->getCurrentToolListener(), false);
  if (scoreTable != nullptr && scoreTable->interface_name != nullptr) {
    viewName = juce::String::fromUTF8(scoreTable->interface_name);
    snapshotInterfaceName = defaultTitle = viewName;
  }
  loadScoreFont();
  // Needs object, data and scoreTable in place, as it looks up the colour column through the
  // table.
  init_column_indexes(true);
  initOriginalLength(true);
}

ScoreEditor::~ScoreEditor()
{
  // Undoes the constructor's registration, using the tool listener the container has now.
  if (container != nullptr && container->getCurrentToolListener() != nullptr)
    removeMouseListener(container->getCurrentToolListener());
}

void ScoreEditor::setDefaultConfig()
{
  DrelEditor::setDefaultConfig();
  // Comes after the base call so that the faded colours are made from the colours that call leaves
  // behind.
  lightStaveColor = staveColor.withAlpha(0.2f);
  fadedForeground = foregroundColor.withAlpha(0.4f);
  opacity = container != nullptr ? container->getOpacity() : 0.0f;
  viewMin = 0.0;
  viewMax = 127.0;
  viewRange = 127.0;
  shape = shape_pianoroll;
  fitToContent = false;
  dataRangeOn = displayRangeOn = false;
  displayMin = 0.0;
  displayMax = 1.0;
  dataMin = dataMax = 0.0;
  autoDisplayRange = 0;
  colorMode = color_rainbow;
  // The qualified call updates the base alone; the override would also forward the mode to the
  // inner editor.
  DrelEditor::setColorMode("rainbow");
}

_drel_guiInterface *ScoreEditor::getInterface()
{
  return reinterpret_cast<_drel_guiInterface *>(scoreTable);
}

int ScoreEditor::getSize(void *track)
{
  if (track == nullptr || scoreTable == nullptr || scoreTable->get_size == nullptr)
    return 0;
  return scoreTable->get_size(track, data);
}

bool ScoreEditor::isEmpty()
{
  return getSize(object) == 0;
}

ScoreEditor::Event ScoreEditor::getEvent(void *track, int index)
{
  // With no track or no table function the caller gets the default Event. The value field is read
  // from the column given by colorColumnIndex.
  Event e;
  if (track != nullptr && scoreTable != nullptr && scoreTable->get_by_index != nullptr)
    scoreTable->get_by_index(track, data, index, &e.time, &e.pitch, &e.duration, &e.value,
                             colorColumnIndex);
  return e;
}

void ScoreEditor::initOriginalLength(bool lock, void *track, double *length, double *offset)
{
  _drel_guiInterface *t = getInterface();
  if (lock)
    retain(t, track, data);
  // A missing table function, a null track or an empty score all leave end at 0 or below, and the
  // length is then reported as 1, so that it can serve as a divisor.
  double end = 0.0;
  if (track != nullptr && scoreTable != nullptr && scoreTable->get_duration != nullptr)
    end = scoreTable->get_duration(track, data);
  if (lock)
    release(t, track, data);
  *length = end > 0.0 ? end : 1.0;
  *offset = 0.0;
}

void ScoreEditor::replaceObject(void *o, _drel_guiInterface *t, bool lock)
{
  object = o;
  scoreTable = reinterpret_cast<_drelGuiInterfaceScore *>(t);
  // Runs after the table is swapped, because getSize asks the new table. Indices past the end of
  // the new object are dropped, the others stay selected.
  selectedIndexes.removeIf([n = getSize(o)](int i) { return i >= n; });
  initOriginalLength(lock);
  objectChanged(DrelTypes::change_all, lock);
}

void ScoreEditor::objectChanged(DrelTypes::change_type change, bool lock)
{
  _drel_guiInterface *t = getInterface();
  if (lock)
    retain(t, object, data);
  const double end = scoreTable != nullptr && scoreTable->get_duration != nullptr
                         ? std::trunc(scoreTable->get_duration(object, data))
                         : 0.0;
  if (lock)
    release(t, object, data);
  // The domain grows but does not shrink here: an end of 1200.7 raises 1000 to 1200, while an end
  // of 900 leaves it at 1000.
  if (end > fullDomainLength) {
    fullDomainLength = end;
    if (container != nullptr)
      container->updateContainer(false, true);
  }
  if (autoDisplayRange != 0)
    updateColorDisplayRange();
  backgroundDirty = true;
  // The pitch view is refitted on content changes alone, and only while automatic bounds are on.
  if (change != DrelTypes::change_info && change != DrelTypes::change_structure &&
      autoBounds != DrelTypes::autobounds_off)
    setViewBoundsToContent();
  if (!noRepaint)
    repaint();
}

void ScoreEditor::objectChanged(DrelTypes::change_type change, int, int)
{
  objectChanged(change, true);
}

void ScoreEditor::refreshChain()
{
  markChainStale(true);
}

// Returns true only for a real change; an unknown name or the present shape gives false and no
// redraw.
bool ScoreEditor::setShape(juce::String s)
{
  int next;
  if (s == "staves")
    next = shape_staves;
  else if (s == "pianoroll")
    next = shape_pianoroll;
  else
    return false;
  if (next == shape)
    return false;
  shape = next;
  // The fitted bounds depend on the shape, as staves round to bands and the piano roll to octaves.
  recomputeBounds();
  refreshChain();
  return true;
}

juce::String ScoreEditor::getShape()
{
  return shape == shape_staves ? "staves" : "pianoroll";
}

void ScoreEditor::setInset(int i)
{
  inset = i;
  recomputeBounds();
  refreshChain();
}

// viewRange must follow viewMin and viewMax, since the horizontal piano-roll mapping divides by
// it.
void ScoreEditor::recomputeBounds()
{
  if (fitToContent) {
    viewMax = getMaximumPitchInScore();
    viewMin = getMinimumPitchInScore();
  } else {
    viewMin = 0.0;
    viewMax = 127.0;
  }
  viewRange = std::fabs(viewMax - viewMin);
}

void ScoreEditor::setStaveColor(juce::Colour c)
{
  // Renewed before the early return, so the light copy is right even when the colour itself has
  // not changed.
  lightStaveColor = c.withAlpha(0.2f);
  if (c == staveColor)
    return;
  staveColor = c;
  if (innerEditor != nullptr)
    innerEditor->setStaveColor(c);
  refreshChain();
  backgroundDirty = true;
}

void ScoreEditor::backgroundColorChanged(juce::Colour, juce::Colour c)
{
  // Picked to stand out against both the background and the foreground, hence recomputed when
  // either changes.
  selectionColor = juce::Colour::contrasting(c, foregroundColor);
}

void ScoreEditor::foregroundColorChanged(juce::Colour oldColour, juce::Colour c)
{
  selectionColor = juce::Colour::contrasting(backgroundColor, c);
  fadedForeground = c.withAlpha(0.4f);
  updateImageColors(oldColour, c);
}

void ScoreEditor::setColorMode(juce::String m)
{
  DrelEditor::setColorMode(m);
  if (innerEditor != nullptr)
    innerEditor->setColorMode(m);
  // Two modes have an alias. An unknown name leaves colorMode as it was.
  if (m == "rainbow" || m == "all_colors")
    colorMode = color_rainbow;
  else if (m == "fgcolor" || m == "fore_color")
    colorMode = color_fgcolor;
  else if (m == "faderainbow")
    colorMode = color_faderainbow;
  else if (m == "gradient")
    colorMode = color_gradient;
}

juce::String ScoreEditor::getColorMode()
{
  // The order must match the values of the color_ constants, as colorMode is the index; a value
  // outside the table reads as rainbow.
  static const char *const names[4] = {"rainbow", "fgcolor", "faderainbow", "gradient"};
  return names[colorMode >= 0 && colorMode < 4 ? colorMode : 0];
}

bool ScoreEditor::setViewBoundsToContent()
{
  // The flag makes later calls of recomputeBounds, after a new shape or inset, fit to the content
  // again.
  fitToContent = true;
  viewMax = getMaximumPitchInScore();
  viewMin = getMinimumPitchInScore();
  viewRange = std::fabs(viewMax - viewMin);
  refreshChain();
  return true;
}

bool ScoreEditor::setViewBoundsDefault()
{
  fitToContent = false;
  viewMin = 0.0;
  viewMax = 127.0;
  viewRange = 127.0;
  refreshChain();
  return true;
}

bool ScoreEditor::setViewAutoBounds(DrelTypes::autobounds_mode mode)
{
  if (mode == autoBounds)
    return false;
  autoBounds = mode;
  if (mode != DrelTypes::autobounds_off) {
    setViewBoundsToContent();
  } else {
    // The defaults go first: they would otherwise overwrite the bounds the user had stored.
    setViewBoundsDefault();
    if (userBoundsStored)
      setViewBounds(userMin, userMax);
  }
  return true;
}

int ScoreEditor::getMaximumPitchInScore()
{
  _drel_guiInterface *t = getInterface();
  retain(t, object, data);
  double high = 0.0;
  const int n = getSize(object);
  for (int i = 0; i < n; ++i)
    high = std::max(high, getEvent(object, i).pitch);
  release(t, object, data);
  const int p = itrunc(high);
  if (shape == shape_staves) {
    // Rounds up to the top of the band that holds the pitch: 64 lies in 63 to 78, so the view ends
    // at 78.
    for (const Band &b : bands)
      if (p <= b.high)
        return b.high;
    return 127;
  }
  if (p > 119)
    return 127;
  // Rounds up to the end of the octave: 64 / 12 is 5, so the result is 60 + 11 = 71. From 120 on,
  // that octave would end at 131, hence the fixed 127 above.
  return (std::max(p, 0) / 12) * 12 + 11;
}

int ScoreEditor::getMinimumPitchInScore()
{
  _drel_guiInterface *t = getInterface();
  retain(t, object, data);
  double low = 127.0;
  const int n = getSize(object);
  for (int i = 0; i < n; ++i)
    low = std::min(low, getEvent(object, i).pitch);
  release(t, object, data);
  const int p = std::max(itrunc(low), 0);
  if (shape == shape_staves) {
    // Searched from the top, so the first band starting at or below the pitch is the one that
    // holds it: 64 gives 63. The piano roll rounds down to the octave instead and gives 60.
    for (int k = 10; k >= 0; --k)
      if (p >= bands[k].low)
        return bands[k].low;
    return 0;
  }
  return (p / 12) * 12;
}

// ------------------------------------------------------------- mappings

bool ScoreEditor::vertical()
{
  return container != nullptr && container->isVertical();
}

int ScoreEditor::pitchExtent()
{
  return vertical() ? getWidth() : getHeight();
}

int ScoreEditor::timeExtentPixels()
{
  return vertical() ? getHeight() : getWidth();
}

int ScoreEditor::diatonicStep(double p)
{
  // Seven steps per octave: pitch 64 is octave 5 and semitone 4, so 35 + 2 = 37.
  const int o = itrunc(p / 12.0);
  const int c = itrunc(p - 12.0 * o);
  return 7 * o + (c >= 0 && c < 12 ? diatonic[c] : 0);
}

double ScoreEditor::staffUnit()
{
  // A fourteenth of the pitch axis; the staves use 12 of these units for their height and hang
  // from a base line at 13.
  return pitchExtent() / 14.0;
}

double ScoreEditor::staffGap()
{
  // A band counts in full as soon as part of it is in view. With all bands and 532 pixels, the
  // unit is 38 and the gap 12 * 38 / 38 = 12; a view from 63 to 78 has 4 gaps of 114 pixels.
  const int vmin = itrunc(viewMin), vmax = itrunc(viewMax);
  int N = 0;
  for (const Band &b : bands)
    if (vmin <= b.high && vmax >= b.low)
      N += b.gaps;
  if (N == 0)
    N = 1;
  return 12.0 * staffUnit() / N;
}

double ScoreEditor::getMinPitchTransp()
{
  if (viewMin <= 0.0)
    return 0.0;
  const double g = staffGap();
  // The same sum that pitchPixel forms for viewMin, so the two cancel and the lowest visible pitch
  // lands on the base line at 13 units. A view starting at 0 is not shifted.
  return 1.5 * g + g / 12.0 + diatonicStep(viewMin) * g / 2.0;
}

double ScoreEditor::staffLine(double k)
{
  const double u = staffUnit(), g = staffGap(), T = getMinPitchTransp();
  // k counts gaps from the base line, upwards when time is horizontal and to the right when it is
  // vertical.
  return vertical() ? (getWidth() - 13.0 * u) - T + k * g : 13.0 * u + T - k * g;
}

double ScoreEditor::pitchPixel(double p)
{
  const bool vert = vertical();
  if (shape == shape_staves) {
    const double u = staffUnit(), g = staffGap(), T = getMinPitchTransp();
    // Half a gap per diatonic step. With a gap of 12, pitch 64 gives 37 * 6 + 18 + 1 = 241, and
    // from a base line of 494 without shift that is pixel 253.
    const double S = diatonicStep(p) * g / 2.0 + 1.5 * g + g / 12.0;
    return DrelUtilities::onScreen(vert ? (getWidth() - 13.0 * u) - T + S : 13.0 * u + T - S);
  }
  if (vert) {
    const double W = getWidth();
    // Low pitches lie on the left: with a width of 200, an inset of 4 and a view from 0 to 127,
    // pitch 127 is at 196 and pitch 0 at 4.
    return DrelUtilities::onScreen(
        (W - inset) - std::trunc((viewMax - p) * (W - 2.0 * inset) / nonZero(viewMax - viewMin)));
  }
  const double H = getHeight();
  // viewMin lies an inset above the lower edge and viewMax an inset below the upper one. At a
  // height of 135 and an inset of 4, a pitch takes one pixel, so 60 is at 131 - 60 = 71.
  return DrelUtilities::onScreen((H - inset) -
                                 (p - viewMin) * (H - 2.0 * inset) / nonZero(viewRange));
}

double ScoreEditor::pitchAt(double pixel)
{
  const bool vert = vertical();
  if (shape == shape_staves) {
    const double u = staffUnit(), g = staffGap(), T = getMinPitchTransp();
    // Leaves in the g / 12 that pitchPixel adds, so a mapped pixel returns a sixth of a step high
    // and truncates to the right step. Pixel 253 from the case above gives 223 / 6 = 37.17, octave
    // 5, step 2, pitch 64.
    const double e = vert ? pixel - (getWidth() - 13.0 * u) - 1.5 * g : 13.0 * u - 1.5 * g - pixel;
    const double h = nonZero(g / 2.0);
    const double S = (T + e) / h;
    const int o = itrunc(S / 7.0);
    const int r = itrunc(S - 7.0 * o);
    // The natural note of each diatonic step.
    static const int natural[7] = {0, 2, 4, 5, 7, 9, 11};
    // A staff step stands for a natural note, so the mapping there and back is not exact for the
    // others: 61 comes back as 60 and 63 as 64.
    const double p = 12.0 * o + (r >= 0 && r < 7 ? natural[r] : 0);
    return vert ? juce::jlimit(viewMin, viewMax, p) : p;
  }
  if (vert) {
    const int W = getWidth();
    const double s = nonZero((W - 2.0 * inset) / nonZero(viewMax - viewMin));
    return juce::jlimit(viewMin, viewMax, viewMax - ((W - inset) - pixel) / s);
  }
  const int H = getHeight();
  const double s = nonZero((H - 2.0 * inset) / nonZero(viewRange));
  // Unlike the vertical branch, this can lie outside the view for a pixel outside it;
  // scoreMoveSelection applies its own limit of 0 to 127.
  return (H - inset - pixel) / s + viewMin;
}

double ScoreEditor::timePixel(double t)
{
  if (container == nullptr)
    return t;
  const double range = nonZero(container->getRange());
  // With zoom 2, transposition 0 and 600 pixels for a range of 3000, time 500 is at 2 * 500 * 0.2
  // = 200. Without a container, times and pixels are the same.
  return container->getZoom() * (container->getTransposition() + t) * (timeExtentPixels() / range);
}

double ScoreEditor::timeAt(double p)
{
  if (container == nullptr)
    return p;
  const double range = nonZero(container->getRange());
  const double scale = nonZero(timeExtentPixels() / range);
  // The inverse of timePixel: 200 / 0.2 / 2 gives 500 again. Both must change together, since
  // drags map to pixels and back.
  return (p / scale) / nonZero(container->getZoom()) - container->getTransposition();
}

double ScoreEditor::editorGetX(double v)
{
  // In the vertical orientation the axes trade places, so x carries pitch and y time; the next
  // three mappings follow the same rule.
  return vertical() ? pitchPixel(v) : timePixel(v);
}

double ScoreEditor::editorGetY(double v)
{
  return vertical() ? timePixel(v) : pitchPixel(v);
}

double ScoreEditor::editorGetInvX(double x)
{
  return vertical() ? pitchAt(x) : timeAt(x);
}

double ScoreEditor::getInvY(double y)
{
  return vertical() ? timeAt(y) : pitchAt(y);
}

double ScoreEditor::editorGetInvY(double y)
{
  return getInvY(y);
}

// ------------------------------------------------- the colour parameter

void ScoreEditor::init_column_indexes(bool lock)
{
  _drel_guiInterface *t = getInterface();
  if (lock)
    retain(t, object, data);
  int c = -1;
  if (scoreTable != nullptr && scoreTable->get_column_indexes != nullptr)
    scoreTable->get_column_indexes(object, data, colorColumnName.toRawUTF8(), &c);
  // The name "-" marks a column chosen by number, and its index must survive the lookup. For a
  // real name that is not found, -1 turns the colour parameter off.
  if (colorColumnName != "-")
    colorColumnIndex = c;
  // The range seen so far belonged to the former column, so it starts again from zero.
  seenMin = seenMax = 0.0;
  if (colorColumnIndex >= 0)
    updateColorDisplayRange();
  if (lock)
    release(t, object, data);
}

void ScoreEditor::updateColorDisplayRange()
{
  if (scoreTable == nullptr || colorColumnIndex < 0)
    return;
  double lo = 0.0, hi = 0.0;
  if (scoreTable->get_minmax_by_column != nullptr)
    scoreTable->get_minmax_by_column(object, data, &lo, &hi, colorColumnIndex);
  if (lo <= hi) {
    // Starts from 0 to 0 and only widens until the column is looked up again, so it includes 0: a
    // column from 5 to 20 gives 0 to 20, and a later 8 to 30 gives 0 to 30. A reversed pair from
    // the table is ignored.
    seenMin = std::min(seenMin, lo);
    seenMax = std::max(seenMax, hi);
  }
  // A range without width could not be scaled, so it is opened by half a unit on both sides.
  if (seenMin == seenMax) {
    seenMin -= 0.5;
    seenMax += 0.5;
  }
  // Mode 1 takes the present extremes, mode 2 the first of the two pairs, mode 3 the mean plus and
  // minus two deviations: mean 10 and deviation 3 give 4 to 16. Otherwise the seen range is used.
  // In modes 2 and 3, a table without the function leaves the display range alone.
  switch (autoDisplayRange) {
  case 1:
    displayMin = lo;
    displayMax = hi;
    break;
  case 2:
    if (scoreTable->get_two_minmax_by_column != nullptr) {
      double a, b, c, d;
      scoreTable->get_two_minmax_by_column(object, data, &a, &b, &c, &d, colorColumnIndex);
      displayMin = a;
      displayMax = b;
    }
    break;
  case 3:
    if (scoreTable->get_mean_stddev_by_column != nullptr) {
      double mean = 0.0, deviation = 0.5;
      scoreTable->get_mean_stddev_by_column(object, data, &mean, &deviation, colorColumnIndex);
      displayMin = mean - 2.0 * deviation;
      displayMax = mean + 2.0 * deviation;
    }
    break;
  default:
    displayMin = seenMin;
    displayMax = seenMax;
    break;
  }
}

juce::Colour ScoreEditor::scoreGetEventColor(int index, double value)
{
  // Without a colour column the colour shows the selection; with one it shows the value alone.
  if (colorColumnIndex < 0)
    return selectedIndexes.contains(index) ? selectionColor : foregroundColor;
  if (std::isnan(value))
    value = displayMax;
  // The ends are sorted for the limit, because jlimit needs the lower one first.
  value = juce::jlimit(std::min(displayMin, displayMax), std::max(displayMin, displayMax), value);
  const double span = displayMax - displayMin;
  // The position within the display range: 5 in 0 to 20 is 0.25. The modes below use it as hue, as
  // alpha or as a place on the gradient.
  const float v = juce::jlimit(0.0f, 1.0f, (float)((value - displayMin) / nonZero(span)));
  switch (colorMode) {
  case color_fgcolor:
    return foregroundColor.withAlpha((juce::uint8)juce::roundToInt(v * 255.0f));
  case color_faderainbow:
    return juce::Colour::fromHSV(v, 1.0f, 1.0f, v);
  case color_gradient:
    // Three stretches, black to first, first to second, second to white: 0.25 is about three
    // quarters of the way from black to the first colour. The last one is capped, as 0.34 / 0.33
    // exceeds 1.
    if (v < 0.33f)
      return juce::Colours::black.interpolatedWith(gradientFirst, v / 0.33f);
    if (v < 0.66f)
      return gradientFirst.interpolatedWith(gradientSecond, (v - 0.33f) / 0.33f);
    return gradientSecond.interpolatedWith(juce::Colours::white,
                                           juce::jmin(1.0f, (v - 0.66f) / 0.33f));
  default:
    return juce::Colour::fromHSV(v, 1.0f, 1.0f, 1.0f);
  }
}

bool ScoreEditor::setParameterColumnNames(juce::StringArray names, juce::Array<int> indexes)
{
  if (names.isEmpty())
    return false;
  colorColumnName = names[0];
  if (colorColumnName != "-")
    return false;
  // Reached only with the name "-", where the column is chosen by number; an empty index list
  // means column 0.
  const int c = indexes.isEmpty() ? 0 : indexes[0];
  if (c == colorColumnIndex)
    return false;
  colorColumnIndex = c;
  init_column_indexes(true);
  backgroundDirty = true;
  return true;
}

bool ScoreEditor::setParameterColumn(juce::String parameter, int index, juce::String name)
{
  int n = 0;
  if (scoreTable != nullptr && scoreTable->get_max_num_params != nullptr)
    n = scoreTable->get_max_num_params(object, data);
  if (parameter != colorParameterName)
    return false;
  if (name.isEmpty()) {
    if (index == colorColumnIndex)
      return false;
    // An index past the last parameter is pulled back: with 4 parameters, 9 becomes 3. With no
    // parameters reported it becomes -1, which means no colour column.
    colorColumnIndex = std::min(index, n - 1);
    // Keeps init_column_indexes from replacing the index just set with the result of a lookup by
    // name.
    colorColumnName = "-";
  } else {
    if (name == colorColumnName)
      return false;
    colorColumnName = name;
  }
  init_column_indexes(true);
  if (!displayRangeOn)
    updateColorDisplayRange();
  backgroundDirty = true;
  return true;
}

juce::Array<int> ScoreEditor::getParameterColumnIndexes()
{
  return {colorColumnIndex};
}

juce::StringArray ScoreEditor::getParameterColumnNames()
{
  return juce::StringArray(colorColumnName);
}

juce::String ScoreEditor::getParameterColumnNamesAsString()
{
  return colorColumnName;
}

bool ScoreEditor::isParameterColumnNamesDefault()
{
  return colorColumnName == "color";
}

namespace {
// An index of 0 or more decides alone and the name is not looked at. With a negative index, the
// name must be the current column or "color".
bool matches(int index, const juce::String &name, int column, const juce::String &columnName)
{
  return index >= 0 ? index == column : (name == columnName || name == "color");
}
} // namespace

bool ScoreEditor::setParameterDataRange(int index, juce::String name, double lo, double hi)
{
  // A reversed pair collapses onto its lower argument: 5 and 2 become 5 to 5.
  hi = std::max(lo, hi);
  if (!matches(index, name, colorColumnIndex, colorColumnName) || (lo == dataMin && hi == dataMax))
    return false;
  dataMin = lo;
  dataMax = hi;
  dataRangeOn = true;
  return true;
}

bool ScoreEditor::setParameterDisplayRange(int index, juce::String name, double lo, double hi)
{
  hi = std::max(lo, hi);
  if (!matches(index, name, colorColumnIndex, colorColumnName) ||
      (lo == displayMin && hi == displayMax))
    return false;
  displayMin = lo;
  displayMax = hi;
  displayRangeOn = true;
  return true;
}

bool ScoreEditor::getParameterDisplayRange(int index, juce::String name, double *lo, double *hi)
{
  // On a mismatch the outputs are left untouched, so a caller must check the result before reading
  // them.
  if (!matches(index, name, colorColumnIndex, colorColumnName))
    return false;
  *lo = displayMin;
  *hi = displayMax;
  return true;
}

bool ScoreEditor::hasParameterDisplayRange(int index, juce::String name, juce::String parameter)
{
  // A negative index asks by name, and then the parameter must be "color" as well.
  if (index < 0) {
    if (parameter != "color" || !(name == colorColumnName || name == "color"))
      return false;
  } else if (index != colorColumnIndex) {
    return false;
  }
  return displayRangeOn;
}

int ScoreEditor::getNumParametersWithDisplayRange()
{
  return displayRangeOn && colorColumnIndex >= 0 ? 1 : 0;
}

bool ScoreEditor::setParameterAutoDisplayRange(int index, juce::String name,
                                               DrelTypes::param_autorange_mode mode)
{
  if (!matches(index, name, colorColumnIndex, colorColumnName) || (int)mode == autoDisplayRange)
    return false;
  autoDisplayRange = (int)mode;
  // Mode 0 switches the display range off, and the update below falls back to the seen range.
  displayRangeOn = (int)mode > 0;
  updateColorDisplayRange();
  return true;
}

int ScoreEditor::getNumParametersWithAutoDisplayRange()
{
  return autoDisplayRange != 0 ? 1 : 0;
}

bool ScoreEditor::hasParameterAutoDisplayRange(int index, juce::String, juce::String)
{
  return index >= 0 && index == colorColumnIndex && autoDisplayRange != 0;
}

// -------------------------------------------------------- configuration

namespace {
juce::String staveText(juce::Colour c)
{
  // Red, green and blue as whole numbers up to 255, then alpha as a fraction from 0 to 1, parted
  // by spaces.
  return juce::String(c.getRed()) + " " + juce::String(c.getGreen()) + " " +
         juce::String(c.getBlue()) + " " + DrelUtilities::floatToString(c.getFloatAlpha());
}
} // namespace

juce::StringArray ScoreEditor::getOwnClauseKeys(bool)
{
  return {"shape", "paramcols"};
}

juce::String ScoreEditor::getConfigAsString()
{
  // Writes a clause only where the value differs from the default tested here, so these tests must
  // stay in step with the defaults set at construction and in setDefaultConfig.
  juce::String s = "interface score, " + getBasicConfigAsString();
  if (shape == shape_staves)
    s << ", shape " << getShape();
  if (staveColor != juce::Colours::black)
    s << ", stavecolor " << staveText(staveColor);
  if (inset != 4)
    s << ", inset " << DrelUtilities::doubleToString((double)inset);
  if (colorColumnName != "color")
    s << ", paramcols " << colorColumnName;
  return s;
}

juce::String ScoreEditor::getWholeConfigAsString()
{
  juce::String s = "interface score, " + getWholeBasicConfigAsString();
  // Writes every clause, defaults included, so the text does not depend on what the reader takes
  // as default.
  s << ", shape " << getShape() << ", stavecolor " << staveText(staveColor) << ", inset "
    << DrelUtilities::doubleToString((double)inset) << ", paramcols " << colorColumnName;
  return s;
}
