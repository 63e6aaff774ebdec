// WaveEditor: construction, configuration, the data binding, the reaction to
// data changes, the value range and the frame geometry.
#include "keloeditor/wave/wave_editor.h"

#include <cmath>
#include <limits>

namespace {
// Judges the value at float precision: 1e39 is finite as a double but infinite here, and NaN
// counts as well.
bool infiniteAsFloat(double v)
{
  return !std::isfinite((float)v);
}

// Moves away from the background's own brightness so that the line shows on light and dark alike,
// then fades it to 30 percent.
juce::Colour zeroLineFrom(juce::Colour background)
{
  const juce::Colour c =
      background.getBrightness() > 0.6f ? background.darker(0.4f) : background.brighter(0.4f);
  return c.withAlpha(0.3f);
}
} // namespace

WaveEditor *createWaveEditor(void *object, void *data, _drelGuiInterfaceWave *table,
                             DrelContainer *container, DrelEditorListener *listener)
{
  return new WaveEditor(object, data, table, container, listener);
}

WaveEditor::WaveEditor(void *object_, void *data_, _drelGuiInterfaceWave *table,
                       DrelContainer *container_, DrelEditorListener *listener_)
    : DrelEditor(object_, data_, listener_, container_),
      infoFont(DrelUtilities::editorFont(10.0f, juce::Font::italic)),
      waveInterface(table),
      zoomCache(*this)
{
  deriveColours(container != nullptr ? container->getBackgroundColor() : backgroundColor);
  containerOpacity = container != nullptr ? container->getOpacity() : 0.0f;
  drawMean = true;
  // Read before the length is set up, since the length is a multiple of the step.
  step = waveInterface != nullptr && waveInterface->get_step != nullptr
             ? waveInterface->get_step(object, data)
             : 1.0;
  viewMin = -1.0;
  viewMax = 1.0;
  firstRangeUpdate = true;
  DrelEditor::initOriginalLength(false);
  rememberedMin = -1.0;
  rememberedMax = 1.0;
  viewMin = -1.0;
  viewMax = 1.0;
  DrelEditor::init_v_range(false, DrelTypes::autobounds_minmax);
  // The starting view covers at least -1 to 1: content from -0.2 to 3 shows as -1 to 3.
  viewMin = juce::jmin(viewMin, -1.0);
  viewMax = juce::jmax(viewMax, 1.0);
  viewRange = std::fabs(viewMax - viewMin);
  zoomCache.initZoomCache(false);
  zoomCache.zoomCacheValid = false;
  // Passing false limits the tool listener to this component's own mouse events, without those of
  // its children.
  if (container != nullptr && container->getCurrentToolListener() != nullptr)
    addMouseListener(container->getCurrentToolListener(), false);
  if (waveInterface != nullptr && waveInterface->interface_name != nullptr) {
    snapshotInterfaceName = juce::String::fromUTF8(waveInterface->interface_name);
    defaultTitle = snapshotInterfaceName;
  }
  timeTaggedData = waveInterface != nullptr && waveInterface->is_time_tagged != nullptr &&
                   waveInterface->is_time_tagged(object, data) != 0;
  sampledData = !timeTaggedData;
}

WaveEditor::~WaveEditor()
{
  // Stopped first, so that no callback reaches an editor that is being destroyed.
  if (arrowKeysTimer != nullptr)
    arrowKeysTimer->stopTimer();
}

void WaveEditor::deriveColours(juce::Colour background)
{
  backgroundBrightColour = background.brighter(0.2f);
  backgroundDarkColour = background.darker(0.2f);
  zeroLineColour = zeroLineFrom(backgroundColor);
  infoFont = DrelUtilities::editorFont(10.0f, juce::Font::italic);
}

void WaveEditor::setDefaultConfig()
{
  DrelEditor::setDefaultConfig();
  // The base's reset leaves a step of 1 ms; the track's own rate holds.
  if (waveInterface != nullptr && waveInterface->get_step != nullptr && object != nullptr)
    step = waveInterface->get_step(object, data);
  // Setting the remembered and the current range alike matters to objectChanged, which compares
  // them to see whether the view has moved.
  rememberedMin = viewMin = -1.0;
  rememberedMax = viewMax = 1.0;
  viewRange = 2.0;
  deriveColours(container != nullptr ? container->getBackgroundColor() : backgroundColor);
  containerOpacity = container != nullptr ? container->getOpacity() : 0.0f;
  drawMean = true;
  shapeIndex = 0;
}

_drel_guiInterface *WaveEditor::getInterface()
{
  // Holds only while the wave table begins with the layout of the general one; replaceObject casts
  // the other way under the same condition.
  return reinterpret_cast<_drel_guiInterface *>(waveInterface);
}

void WaveEditor::backgroundColorChanged(juce::Colour, juce::Colour)
{
  // Reads the member and ignores the arguments, so backgroundColor must already hold the new
  // colour.
  backgroundBrightColour = backgroundColor.brighter(0.2f);
  backgroundDarkColour = backgroundColor.darker(0.2f);
  zeroLineColour = zeroLineFrom(backgroundColor);
  selectionColor = juce::Colour::contrasting(backgroundColor, foregroundColor);
}

void WaveEditor::foregroundColorChanged(juce::Colour, juce::Colour)
{
  // The selection colour has to stand out from both colours, so a change of either one recomputes
  // it.
  selectionColor = juce::Colour::contrasting(backgroundColor, foregroundColor);
}

// ------------------------------------------------------------ configuration

juce::StringArray WaveEditor::getOwnClauseKeys(bool)
{
  return {"shape", "thickness"};
}

juce::String WaveEditor::getConfigAsString()
{
  juce::String s = "interface wave, " + getBasicConfigAsString();
  // Only values that differ from the defaults (shape 0, thickness 1, means shown) are written,
  // which keeps the string short.
  if (shapeIndex != 0)
    s << ", shape " << waveShapeName(shapeIndex);
  if (lineThickness != 1)
    s << ", thickness " << lineThickness;
  if (!drawMean)
    s << ", showmeans 0";
  return s;
}

juce::String WaveEditor::getWholeConfigAsString()
{
  juce::String s = "interface wave, " + getWholeBasicConfigAsString();
  // Unlike getConfigAsString, this writes the defaults too, so the result does not depend on them.
  s << ", shape " << waveShapeName(shapeIndex) << ", thickness " << lineThickness << ", showmeans "
    << (drawMean ? 1 : 0);
  return s;
}

bool WaveEditor::setShape(juce::String name)
{
  const int k = waveShapeIndex(name);
  // An unknown name and the current shape both return false and change nothing.
  if (k < 0 || k == shapeIndex)
    return false;
  const int old = shapeIndex;
  shapeIndex = k;
  // The two step shapes are one step longer than the others, so switching to or from them changes
  // the length.
  if (k == shape_steps || k == shape_zerosteps || old == shape_steps || old == shape_zerosteps)
    DrelEditor::initOriginalLength(true);
  foregroundDirty = true;
  return true;
}

juce::String WaveEditor::getShape()
{
  return waveShapeName(shapeIndex);
}

void WaveEditor::setStep(double s)
{
  step = s;
  // Length and start derive from step and offset, so a change of either must recompute them.
  DrelEditor::initOriginalLength(false);
}

void WaveEditor::setOffset(double o)
{
  offset = o;
  DrelEditor::initOriginalLength(false);
}

void WaveEditor::setDrawMean(bool draw)
{
  if (draw == drawMean)
    return;
  // Set before the rebuild, so that whatever the rebuild reads is the new value.
  drawMean = draw;
  foregroundDirty = true;
  zoomCache.initZoomCache(true);
}

// -------------------------------------------------------------- the data

void WaveEditor::retain()
{
  // The callback is optional; a table without it needs no retaining. Each call should be matched
  // by release().
  if (waveInterface != nullptr && waveInterface->retain_data != nullptr)
    waveInterface->retain_data(object, data);
}

void WaveEditor::release()
{
  if (waveInterface != nullptr && waveInterface->release_data != nullptr)
    waveInterface->release_data(object, data);
}

int WaveEditor::getSize(void *track)
{
  // A null track or a table without get_size counts as empty instead of failing.
  if (track == nullptr || waveInterface == nullptr || waveInterface->get_size == nullptr)
    return 0;
  return waveInterface->get_size(track, data);
}

int WaveEditor::frameCount()
{
  return getSize(object);
}

bool WaveEditor::isEmpty()
{
  return frameCount() == 0;
}

void WaveEditor::replaceObject(void *track, _drel_guiInterface *table, bool retain_)
{
  // Object and table must both be exchanged before the calls below, which read the data through
  // them.
  object = track;
  waveInterface = reinterpret_cast<_drelGuiInterfaceWave *>(table);
  DrelEditor::initOriginalLength(retain_);
  objectChanged(DrelTypes::change_all, retain_);
}

void WaveEditor::objectChanged(DrelTypes::change_type change, bool retain_)
{
  foregroundDirty = true;
  backgroundDirty = true;
  // New values or info alone leave the number of frames as it was, so the length stands.
  if (change != DrelTypes::change_values && change != DrelTypes::change_info)
    DrelEditor::initOriginalLength(retain_);
  zoomCache.fullChange(retain_);
  // Info and structure changes do not alter the values, so the value range stands.
  if (change != DrelTypes::change_info && change != DrelTypes::change_structure)
    DrelEditor::init_v_range(retain_, autoBounds);
  if (autoBounds != DrelTypes::autobounds_off)
    createAndDrawRangeRulerBackground();
  // With noRepaint set, the dirty flags still record that both layers need drawing.
  if (!noRepaint)
    repaint();
}

void WaveEditor::objectChanged(DrelTypes::change_type change, int start, int count)
{
  foregroundDirty = true;
  backgroundDirty = true;
  // Partial changes can come in quick succession, so this takes the incremental path instead of
  // the full rebuild used above.
  zoomCache.incrementalChange();
  // A change from frame 0 on, while the view still shows the remembered range, is treated as a
  // fresh start: the range is worked out again from all the data instead of just being widened.
  if (start == 0 && viewMin == rememberedMin && viewMax == rememberedMax) {
    DrelEditor::init_v_range(true, autoBounds);
    createAndDrawRangeRulerBackground();
  }
  if (count >= 2)
    DrelEditor::initOriginalLength(true);
  if (change != DrelTypes::change_info && autoBounds != DrelTypes::autobounds_off) {
    // Looks at the changed frames only, which is cheaper than ranging over the whole track.
    update_v_range(true, start, count);
    createAndDrawRangeRulerBackground();
  }
  if (!noRepaint)
    repaint();
}

void WaveEditor::initOriginalLength(bool retain_, void *track, double *length, double *start)
{
  _drelGuiInterfaceWave *t = waveInterface;
  if (retain_ && t != nullptr && t->retain_data != nullptr)
    t->retain_data(track, data);
  // Length runs from the first frame to the last, so 101 frames at a step of 10 give 1000. An
  // empty track counts as one frame and comes to 0, which is replaced below.
  const int n = juce::jmax(1, getSize(track));
  double l = (n - 1) * step;
  double o = offset;
  if (t != nullptr && t->get_ring != nullptr) {
    int head = 0, storage = 0, ring = 0;
    double r = 0.0;
    t->get_ring(track, data, &head, &storage, &ring, &r);
    if (r != 0.0) {
      l += r;
      o = r + offset;
    }
  }
  // A step shape draws the last frame with a width of its own: 100 frames at a step of 10 give
  // 1000 instead of 990.
  if (shapeIndex == shape_steps || shapeIndex == shape_zerosteps)
    l += step;
  // Catches zero, negative and NaN lengths alike, so that callers get a positive one.
  if (!(l > 0.0))
    l = 1.0;
  *length = l;
  *start = o;
  if (retain_ && t != nullptr && t->release_data != nullptr)
    t->release_data(track, data);
}

// ------------------------------------------------------------- value range

bool WaveEditor::rangeOf(void *track, bool whole, int start, int length, double *min, double *max)
{
  double mn = 0.0, mx = 1.0, mn2 = 0.0, mx2 = 1.0;
  _drelGuiInterfaceWave *t = waveInterface;
  // On false the outputs are untouched, and the callers fall back to their own defaults.
  if (t == nullptr || t->get_two_min_max == nullptr)
    return false;
  if (autoBounds == DrelTypes::autobounds_reminmax) {
    t->get_two_min_max(track, data, dataOnset, whole ? -1 : start, whole ? 0 : length, &mn, &mx,
                       &mn2, &mx2);
    // The second pair is preferred unless it lies further from the first than the first is wide.
    // With -1 to 1 as the first pair, a second minimum of 0.5 is used, but one of 3 is 4 away,
    // more than 2, so -1 stays.
    const double extent = mx - mn;
    *min = mn2 - mn > extent ? mn : mn2;
    *max = mx - mx2 > extent ? mx : mx2;
    return true;
  }
  // In the other modes the first pair counts; a limit that is infinite as a float gives way to the
  // second pair's, and then to -1 or 1.
  t->get_two_min_max(track, data, dataOnset, whole ? 0 : start, whole ? getSize(track) : length,
                     &mn, &mx, &mn2, &mx2);
  *min = !infiniteAsFloat(mn) ? mn : !infiniteAsFloat(mn2) ? mn2 : -1.0;
  *max = !infiniteAsFloat(mx) ? mx : !infiniteAsFloat(mx2) ? mx2 : 1.0;
  return true;
}

void WaveEditor::init_v_range(bool retain_, void *track, double *min, double *max)
{
  _drelGuiInterfaceWave *t = waveInterface;
  if (retain_ && t != nullptr && t->retain_data != nullptr)
    t->retain_data(track, data);
  double mn = -1.0, mx = 1.0;
  if (getSize(track) < 1 || !rangeOf(track, true, 0, 0, &mn, &mx)) {
    mn = -1.0;
    mx = 1.0;
  }
  // Flat data would give a range of height zero, so a constant 3 is shown from 2 to 4. The flag
  // marks this range as provisional, to be replaced by the next update.
  if (mn == mx) {
    mn -= 1.0;
    mx += 1.0;
    firstRangeUpdate = true;
  } else {
    // The default range is provisional too, and data that really spans -1 to 1 is treated the same
    // way.
    firstRangeUpdate = mn == -1.0 && mx == 1.0;
  }
  *min = mn;
  *max = mx;
  if (retain_ && t != nullptr && t->release_data != nullptr)
    t->release_data(track, data);
}

void WaveEditor::update_v_range(bool retain_, int start, int length)
{
  double mn = 0.0, mx = 1.0;
  if (retain_)
    retain();
  if (autoBounds == DrelTypes::autobounds_minmax || autoBounds == DrelTypes::autobounds_reminmax) {
    if (!rangeOf(object, false, start, length, &mn, &mx)) {
      mn = 0.0;
      mx = 1.0;
    }
  }
  if (retain_)
    release();
  // An infinite limit would spoil the view range, so the old view is kept.
  if (infiniteAsFloat(mn) || infiniteAsFloat(mx))
    return;
  // A provisional range is replaced, not widened: -1 to 1 becomes 0.2 to 0.4 if that is what the
  // new frames span.
  if (firstRangeUpdate) {
    viewMin = mn;
    viewMax = mx;
    viewRange = std::fabs(viewMax - viewMin);
    firstRangeUpdate = false;
    return;
  }
  bool changed = false;
  // From here on the view only grows: with -1 to 1 shown, new frames from -3 to 0.5 give -3 to 1.
  if (mn < viewMin) {
    viewMin = mn;
    changed = true;
  }
  if (mx > viewMax) {
    viewMax = mx;
    changed = true;
  }
  if (!changed)
    return;
  viewRange = std::fabs(viewMax - viewMin);
  defaultMin = viewMin;
  defaultMax = viewMax;
}

bool WaveEditor::setViewAutoBounds(DrelTypes::autobounds_mode mode)
{
  if (mode == autoBounds)
    return false;
  // Set before the range is computed, because rangeOf reads the mode from this member.
  autoBounds = mode;
  DrelEditor::init_v_range(true, mode);
  // Comes last so that the user's stored bounds win over the range just computed.
  if (mode == DrelTypes::autobounds_off && userBoundsStored)
    setViewBounds(userMin, userMax);
  foregroundDirty = true;
  return true;
}

bool WaveEditor::setViewBoundsToContent()
{
  DrelEditor::init_v_range(true, DrelTypes::autobounds_minmax);
  foregroundDirty = true;
  return true;
}

// ---------------------------------------------------------------- geometry

int WaveEditor::domainExtent()
{
  return container != nullptr && container->isVertical() ? getHeight() : getWidth();
}

int WaveEditor::domainCoordinate(int x, int y)
{
  return container != nullptr && container->isVertical() ? y : x;
}

int WaveEditor::framePixel(double i)
{
  // Without a container there is no scale, and frame i sits at pixel i.
  if (container == nullptr)
    return (int)i;
  double range = container->getRange();
  if (range == 0.0)
    range = 1.0;
  // Time is shifted by a negative HMin so that the domain's start falls on pixel 0, then scaled.
  // With zoom 2, range 1000, extent 500, step 10 and no shifts, frame 20 gives 200.5, the half
  // being there for rounding.
  const double v = container->getZoom() *
                       (i * step + offset + container->getTransposition() -
                        juce::jmin(container->getHMin(), 0.0)) *
                       domainExtent() / range +
                   0.5;
  return WaveShapes::toPixel(v);
}

double WaveEditor::editorGetInvXIndex(double x)
{
  if (container == nullptr)
    return x;
  double range = container->getRange();
  if (range == 0.0)
    range = 1.0;
  // Undoes framePixel in reverse order, keeping the fraction: in the same setting pixel 200 gives
  // 200 / 0.5 / 2 / 10 = 20. Zero divisors are replaced by 1.
  double scale = domainExtent() / range;
  if (scale == 0.0)
    scale = 1.0;
  double zoom = container->getZoom();
  if (zoom == 0.0)
    zoom = 1.0;
  const double s = step == 0.0 ? 1.0 : step;
  return (x / scale / zoom - container->getTransposition() - offset +
          juce::jmin(container->getHMin(), 0.0)) /
         s;
}

void WaveEditor::resized()
{
  if (getWidth() < 1 && getHeight() < 1)
    return;
  // An image of the right size stays usable, so only a real change of size redraws the layers and
  // rebuilds the summaries, which depend on the pixel extent.
  if (backgroundImage.isValid() &&
      (backgroundImage.getWidth() != getWidth() || backgroundImage.getHeight() != getHeight())) {
    backgroundDirty = true;
    foregroundDirty = true;
    zoomCache.initZoomCache(true);
  }
  setPlaceholder(viewVisible);
}

void WaveEditor::updateLengthAndZoomToKeepDomain()
{
  if (container == nullptr)
    return;
  double length = 0.0, start = 0.0;
  getOriginalLength(&length, &start);
  const double oldEnd = length + start;
  const int n = frameCount();
  // Must be taken before the range changes, because framePixel scales by the container's current
  // range.
  const int p = framePixel(n - 1);
  const double newEnd = step * (n - 1) + offset;
  // The range follows the data when the data outgrows it or when it ended exactly at the old end;
  // a wider range set otherwise is left alone.
  if (container->getRangeMax() < newEnd || container->getRangeMax() == oldEnd)
    container->setRangeMax(newEnd);
  const double denominator = (container->getTransposition() + newEnd) * domainExtent();
  // Solves framePixel for the zoom that keeps the last frame at p. With extent 500, zoom 1 and a
  // range grown from 1000 to 2000, an end at 2000 had p = 1000, so the zoom becomes 2 and earlier
  // frames stay in place.
  if (denominator != 0.0)
    container->setZoom(container->getRangeMax() * p / denominator);
  container->updateContainer(false, false);
}

// ------------------------------------------------------------- summaries

int WaveEditor::zoomCachePixels()
{
  // Measured along the time axis, so a vertical container gives the height.
  return domainExtent();
}

void WaveEditor::getMinMaxMeanInRange(void *track, double framesPerPixel, float *values, int size,
                                      int stride, int start, int length, int unused, int ringHead,
                                      int ringStorage, int ringSize, double *min, double *max,
                                      double *posMean, double *negMean)
{
  zoomCache.getMinMaxMeanInRange(track, framesPerPixel, values, size, stride, start, length, unused,
                                 ringHead, ringStorage, ringSize, min, max, posMean, negMean);
}
