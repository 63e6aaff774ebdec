// MarkersEditor: construction, derived colours, the parameter columns and
// the colour ranges, configuration strings, the domain extent and the
// visible markers, change handling.
#include "keloeditor/events/markers_editor.h"

#include "events_common.h"
#include "keloeditor/events/markers_inspector.h"

using namespace bpfdetail;

namespace {
const char *const defaultNames[MarkersEditor::p_count] = {"duration", "offset", "cue",   "cue2",
                                                          "label",    "color",  "active"};

bool colourColumnUsable(int c)
{
  return c >= 0 || c == -2 || c == -3;
}
} // namespace

DrelEditor *createMarkersEditor(void *object, void *data, _drel_guiInterface *table,
                                DrelContainer *container, DrelEditorListener *listener)
{
  return new MarkersEditor(object, data, reinterpret_cast<_drelGuiInterfaceMarkers *>(table),
                           container, listener);
}

MarkersEditor::MarkersEditor(void *object_, void *data_, _drelGuiInterfaceMarkers *table_,
                             DrelContainer *container_, DrelEditorListener *listener_)
    : DrelEditor(object_, data_, listener_, container_),
      markersInterface(table_)
{
  setInterceptsMouseClicks(true, true);
  setWantsKeyboardFocus(true);
  setMouseClickGrabsKeyboardFocus(true);
  deriveColours();
  opacity = container != nullptr ? container->getOpacity() : 0.0f;
  for (int k = 0; k < p_count; ++k)
    parameterNames[k] = defaultNames[k];
  init_column_indexes(false);
  initOriginalLength(false);
  rebuildLabelFont();
  if (container != nullptr && container->getCurrentToolListener() != nullptr)
    addMouseListener(container->getCurrentToolListener(), false);
  if (markersInterface != nullptr && markersInterface->interface_name != nullptr) {
    viewName = juce::String::fromUTF8(markersInterface->interface_name);
    snapshotInterfaceName = defaultTitle = viewName;
  }
  if (markersInterface != nullptr && markersInterface->get_default_config != nullptr) {
    const char *config = markersInterface->get_default_config(object, data);
    if (config != nullptr && config[0] != 0)
      setConfigByString(juce::String::fromUTF8(config));
  }
  const bool tagged = markersInterface != nullptr && markersInterface->is_time_tagged != nullptr &&
                      markersInterface->is_time_tagged(object, data) != 0;
  timeTaggedData = tagged;
  sampledData = !tagged;
}

MarkersEditor::~MarkersEditor()
{
  if (inspector != nullptr && inspectorShown)
    removeChildComponent(inspector.get());
  inspector.reset();
  if (container != nullptr && container->getCurrentToolListener() != nullptr)
    removeMouseListener(container->getCurrentToolListener());
}

void MarkersEditor::deriveColours()
{
  const juce::Colour bg = container != nullptr ? container->getBackgroundColor() : backgroundColor;
  lightEdgeColour = bg.brighter(0.2f);
  darkEdgeColour = bg.darker(0.2f);
  selectionColor = juce::Colour::contrasting(backgroundColor, foregroundColor);
  selectionRangeColour = selectionColor.brighter(0.7f);
  selectedFillColour = foregroundColor.withAlpha(0.4f);
  durationFillColour = foregroundColor.withAlpha(0.2f);
  offsetFillColour = foregroundColor.withAlpha(0.1f);
  selectedOffsetFillColour = foregroundColor.withAlpha(0.3f);
}

void MarkersEditor::rebuildLabelFont()
{
  labelFont = DrelUtilities::editorFont((float)fontSize, juce::Font::italic);
}

void MarkersEditor::setDefaultConfig()
{
  DrelEditor::setDefaultConfig();
  deriveColours();
  opacity = container != nullptr ? container->getOpacity() : 0.0f;
  markerShape = 0;
  rebuildLabelFont();
}

_drel_guiInterface *MarkersEditor::getInterface()
{
  return reinterpret_cast<_drel_guiInterface *>(markersInterface);
}

void MarkersEditor::backgroundColorChanged(juce::Colour, juce::Colour c)
{
  darkEdgeColour = c.darker(0.2f);
  lightEdgeColour = c.brighter(0.2f);
  selectionColor = juce::Colour::contrasting(c, foregroundColor);
  selectionRangeColour = selectionColor.brighter(0.7f);
}

void MarkersEditor::foregroundColorChanged(juce::Colour, juce::Colour c)
{
  selectionColor = juce::Colour::contrasting(backgroundColor, c);
  selectionRangeColour = selectionColor.brighter(0.7f);
  selectedFillColour = c.withAlpha(0.4f);
  durationFillColour = c.withAlpha(0.2f);
  offsetFillColour = c.withAlpha(0.1f);
  selectedOffsetFillColour = c.withAlpha(0.3f);
}

bool MarkersEditor::isVector(void *track)
{
  // A table without the entry is read by index.
  return markersInterface == nullptr || markersInterface->is_vector == nullptr ||
         markersInterface->is_vector(track, data) != 0;
}

int MarkersEditor::getSize(void *track)
{
  if (track == nullptr || markersInterface == nullptr || markersInterface->get_size == nullptr)
    return 0;
  return markersInterface->get_size(track, data);
}

bool MarkersEditor::isEmpty()
{
  return getSize(object) == 0;
}

MarkersEditor::Marker MarkersEditor::getMarker(void *track, int index)
{
  Marker m;
  if (track == nullptr || markersInterface == nullptr || markersInterface->get_by_index == nullptr)
    return m;
  char *label = nullptr;
  markersInterface->get_by_index(track, data, index, &m.time, &m.duration, &m.offset, &m.cue,
                                 &m.cue2, &label, &m.color, &m.active, columns[p_duration],
                                 columns[p_offset], columns[p_cue], columns[p_cue2],
                                 columns[p_label], columns[p_color], columns[p_active]);
  m.label = label;
  return m;
}

double MarkersEditor::firstMarkerTime(void *track)
{
  if (!isVector(track))
    return getMarkerAt(track, 0).time;
  if (markersInterface == nullptr || markersInterface->get_time_by_index == nullptr)
    return 0.0;
  return markersInterface->get_time_by_index(track, data, 0);
}

MarkersEditor::Marker MarkersEditor::getMarkerAt(void *track, int position)
{
  if (isVector(track))
    return getMarker(track, position);
  Marker m;
  getEventMarker(track, eventAtPosition(track, position), &m);
  return m;
}

// ------------------------------------------------------------- columns

void MarkersEditor::init_column_indexes(bool lock)
{
  _drel_guiInterface *t = getInterface();
  if (lock)
    retain(t, object, data);
  if (markersInterface != nullptr && markersInterface->get_column_indexes != nullptr) {
    int found[p_count] = {-1, -1, -1, -1, -1, -1, -1};
    juce::String utf8[p_count];
    for (int k = 0; k < p_count; ++k)
      utf8[k] = parameterNames[k];
    markersInterface->get_column_indexes(
        object, data, utf8[0].toRawUTF8(), utf8[1].toRawUTF8(), utf8[2].toRawUTF8(),
        utf8[3].toRawUTF8(), utf8[4].toRawUTF8(), utf8[5].toRawUTF8(), utf8[6].toRawUTF8(),
        &found[0], &found[1], &found[2], &found[3], &found[4], &found[5], &found[6]);
    for (int k = 0; k < p_count; ++k)
      if (parameterNames[k] != "-")
        columns[k] = found[k];
  }
  if (lock)
    release(t, object, data);
  initColorParametersBounds(lock);
}

void MarkersEditor::initColorParametersBounds(bool lock)
{
  colorValueMin = colorValueMax = 0.0;
  if (markersInterface == nullptr || markersInterface->get_minmax_by_column == nullptr ||
      !colourColumnUsable(columns[p_color]))
    return;
  _drel_guiInterface *t = getInterface();
  auto range = [&](void *track, double *lo, double *hi) {
    if (lock)
      retain(t, track, data);
    markersInterface->get_minmax_by_column(track, data, lo, hi, columns[p_color]);
    if (lock)
      release(t, track, data);
  };
  if (!getAllBuffersVisible()) {
    range(object, &colorValueMin, &colorValueMax);
  } else {
    const int n = t->get_num_buffers != nullptr ? t->get_num_buffers(object, data) : 1;
    bool first = true;
    for (int i = 0; i < n; ++i) {
      if (!allBuffersListed && !visibleBufferIndices.contains(i))
        continue;
      void *track =
          t->get_buffer_object != nullptr ? t->get_buffer_object(object, data, i) : object;
      if (track == nullptr)
        continue;
      double lo, hi;
      range(track, &lo, &hi);
      colorValueMin = first ? lo : std::min(colorValueMin, lo);
      colorValueMax = first ? hi : std::max(colorValueMax, hi);
      first = false;
    }
  }
  if (colorValueMin == colorValueMax) {
    colorValueMin -= 0.5;
    colorValueMax += 0.5;
  }
}

juce::StringArray MarkersEditor::getParameterColumnNames()
{
  juce::StringArray s;
  for (int k = 0; k < p_active; ++k)
    s.add(parameterNames[k]);
  return s;
}

juce::Array<int> MarkersEditor::getParameterColumnIndexes()
{
  juce::Array<int> a;
  for (int k = 0; k < p_active; ++k)
    a.add(columns[k]);
  return a;
}

juce::StringArray MarkersEditor::getParameterColumnDefaultNames()
{
  juce::StringArray s;
  for (int k = 0; k < p_active; ++k)
    s.add(defaultNames[k]);
  return s;
}

juce::String MarkersEditor::getParameterColumnNamesAsString()
{
  return getParameterColumnNames().joinIntoString(" ");
}

bool MarkersEditor::isParameterColumnNamesDefault()
{
  for (int k = 0; k < p_active; ++k)
    if (parameterNames[k] != defaultNames[k])
      return false;
  return true;
}

bool MarkersEditor::setParameterColumnNames(juce::StringArray names, juce::Array<int> indexes)
{
  if (names.isEmpty())
    return false;
  for (int k = 0; k < p_active; ++k) {
    if (k < names.size()) {
      parameterNames[k] = names[k];
      if (names[k] == "-")
        columns[k] = k < indexes.size() ? indexes[k] : 0;
    } else if (k == p_offset || k == p_cue || k == p_cue2) {
      parameterNames[k] = "-";
      columns[k] = -1;
    } else {
      parameterNames[k] = defaultNames[k];
      columns[k] = -1;
    }
  }
  init_column_indexes(true);
  initOriginalLength(true);
  backgroundDirty = true;
  return true;
}

bool MarkersEditor::setParameterColumn(juce::String parameter, int index, juce::String name)
{
  int n = 0;
  if (markersInterface != nullptr && markersInterface->get_max_num_params != nullptr)
    n = markersInterface->get_max_num_params(object, data);
  int k = 0;
  while (k < p_count && parameter != defaultNames[k])
    ++k;
  if (k == p_count)
    return false;
  if (name.isNotEmpty()) {
    if (name == parameterNames[k])
      return false;
    parameterNames[k] = name;
  } else {
    const int c = std::min(index, n - 1);
    if (c == columns[k] && parameterNames[k] == "-")
      return false;
    columns[k] = c;
    parameterNames[k] = "-";
  }
  init_column_indexes(true);
  initOriginalLength(true);
  backgroundDirty = true;
  return true;
}

bool MarkersEditor::parameterMatches(int index, const juce::String &name)
{
  if (index >= 0 || index == -2 || index == -3)
    return index == columns[p_color];
  return name == parameterNames[p_color] || name == "color";
}

bool MarkersEditor::setParameterDataRange(int index, juce::String name, double min, double max)
{
  max = std::max(min, max);
  if (!parameterMatches(index, name) ||
      (colorDataRangeSet && colorDataMin == min && colorDataMax == max))
    return false;
  colorDataMin = min;
  colorDataMax = max;
  colorDataRangeSet = true;
  return true;
}

bool MarkersEditor::setParameterDisplayRange(int index, juce::String name, double min, double max)
{
  max = std::max(min, max);
  if (!parameterMatches(index, name) ||
      (colorDisplayRangeSet && colorDisplayMin == min && colorDisplayMax == max))
    return false;
  colorDisplayMin = min;
  colorDisplayMax = max;
  colorDisplayRangeSet = true;
  return true;
}

bool MarkersEditor::getParameterDataRange(int index, juce::String name, double *min, double *max)
{
  if (!parameterMatches(index, name))
    return false;
  *min = colorDataMin;
  *max = colorDataMax;
  return true;
}

bool MarkersEditor::getParameterDisplayRange(int index, juce::String name, double *min, double *max)
{
  if (!parameterMatches(index, name))
    return false;
  *min = colorDisplayMin;
  *max = colorDisplayMax;
  return true;
}

bool MarkersEditor::hasParameterDataRange(int index, juce::String name, juce::String parameter)
{
  if (index != -1)
    return index == columns[p_color] && colorDataRangeSet;
  return parameter == "color" && (name == parameterNames[p_color] || name == "color") &&
         colorDataRangeSet && columns[p_color] != -1;
}

bool MarkersEditor::hasParameterDisplayRange(int index, juce::String name, juce::String parameter)
{
  if (index != -1)
    return index == columns[p_color] && colorDisplayRangeSet;
  return parameter == "color" && (name == parameterNames[p_color] || name == "color") &&
         colorDisplayRangeSet && columns[p_color] != -1;
}

int MarkersEditor::getNumParametersWithDataRange()
{
  return colorDataRangeSet && columns[p_color] != -1 ? 1 : 0;
}

int MarkersEditor::getNumParametersWithDisplayRange()
{
  return colorDisplayRangeSet && columns[p_color] != -1 ? 1 : 0;
}

namespace {
juce::String rangesText(MarkersEditor &e, const juce::String *names, const int *columns, bool data)
{
  juce::String s;
  for (int k = 0; k < MarkersEditor::p_active; ++k) {
    const bool byName = names[k] != "-";
    if (!byName && columns[k] < 0)
      continue;
    const bool has =
        data ? e.hasParameterDataRange(byName ? -1 : columns[k], names[k], defaultNames[k])
             : e.hasParameterDisplayRange(byName ? -1 : columns[k], names[k], defaultNames[k]);
    if (!has)
      continue;
    double lo = 0.0, hi = 0.0;
    if (data)
      e.getParameterDataRange(byName ? -1 : columns[k], names[k], &lo, &hi);
    else
      e.getParameterDisplayRange(byName ? -1 : columns[k], names[k], &lo, &hi);
    s << defaultNames[k] << " " << DrelUtilities::doubleToString(lo) << " "
      << DrelUtilities::doubleToString(hi) << " ";
  }
  return s.trim();
}
} // namespace

juce::String MarkersEditor::getParamsDataRangeAsString()
{
  return rangesText(*this, parameterNames, columns, true);
}

juce::String MarkersEditor::getParamsDisplayRangeAsString()
{
  return rangesText(*this, parameterNames, columns, false);
}

// ------------------------------------------------------- configuration

bool MarkersEditor::setShape(juce::String s)
{
  const int shape = s == "solid" ? 1 : 0;
  const bool changed = shape != markerShape;
  markerShape = shape;
  return changed;
}

juce::String MarkersEditor::getShape()
{
  return markerShape == 1 ? "solid" : "slight";
}

// The base's shape clause already names the marker shape.
juce::String MarkersEditor::getBasicConfigAsString()
{
  return DrelEditor::getBasicConfigAsString();
}

juce::String MarkersEditor::getConfigAsString()
{
  return "interface markers, " + getBasicConfigAsString();
}

juce::String MarkersEditor::getWholeConfigAsString()
{
  return "interface markers, " + getWholeBasicConfigAsString();
}

void MarkersEditor::setFontSize(int size)
{
  if (size == fontSize)
    return;
  DrelEditor::setFontSize(size);
  rebuildLabelFont();
  markChainStale(true);
  if (container != nullptr)
    container->refresh();
}

void MarkersEditor::setFontStyle(juce::Font::FontStyleFlags style)
{
  if (style == fontStyle)
    return;
  DrelEditor::setFontStyle(style);
  editorFont.setStyleFlags(style);
  markChainStale(true);
  if (container != nullptr)
    container->refresh();
}

void MarkersEditor::setHighlightedIndexes(juce::Array<int> indexes, int bufferIndex)
{
  _drel_guiInterface *t = getInterface();
  void *track = t != nullptr && t->get_buffer_object != nullptr
                    ? t->get_buffer_object(object, data, bufferIndex)
                    : object;
  const int n = getSize(track);
  int head = 0, storage = 0, ring = 0;
  double ringOffset = 0.0;
  if (t != nullptr && t->get_ring != nullptr)
    t->get_ring(object, data, &head, &storage, &ring, &ringOffset);
  highlightedBuffer = bufferIndex;
  highlightedIndexes.clearQuick();
  for (int i : indexes) {
    const int shifted = i - itrunc(ringOffset);
    const int position = t != nullptr && t->get_index_in_ring != nullptr
                             ? t->get_index_in_ring(object, data, shifted)
                             : shifted;
    if (position >= 0 && position < n)
      highlightedIndexes.addIfNotAlreadyThere(i);
  }
}

// ------------------------------------------------------- extent, changes

void MarkersEditor::initOriginalLength(bool lock, void *track, double *length, double *onset)
{
  _drel_guiInterface *t = getInterface();
  if (lock)
    retain(t, track, data);
  double ringOnset = 0.0;
  if (t != nullptr && t->get_ring != nullptr) {
    int head = 0, storage = 0, ring = 0;
    t->get_ring(track, data, &head, &storage, &ring, &ringOnset);
  }
  double l = 0.0;
  if (markersInterface != nullptr && markersInterface->get_duration != nullptr && track != nullptr)
    l = markersInterface->get_duration(track, data, columns[p_duration], columns[p_offset]);
  *length = l > 0.0 ? l : 1.0;
  const double first = getSize(track) > 0 ? firstMarkerTime(track) : 0.0;
  *onset = first > 0.0 || !std::isfinite(first) ? 0.0 : first;
  if (ringOnset > 0.0)
    *onset = ringOnset;
  if (lock)
    release(t, track, data);
}

int MarkersEditor::getLastVisibleIndex(void *track, double *time)
{
  const int n = getSize(track);
  *time = 0.0;
  if (n < 2)
    return n - 1;
  const double far = timeAt(timeExtent());
  for (int i = 0; i < n - 1; ++i) {
    const Marker m = getMarker(track, i);
    *time = m.time;
    if (m.time + std::min(m.offset, 0.0) > far)
      return i + 1;
  }
  return n - 1;
}

void MarkersEditor::updateLengthAndZoomToKeepDomain()
{
  _drel_guiInterface *t = getInterface();
  retain(t, object, data);
  const int n = getSize(object);
  if (n < 1 || container == nullptr) {
    release(t, object, data);
    return;
  }
  const Marker m = getMarkerAt(object, n - 1);
  const double oldLength = fullDomainLength;
  const double length = m.time + m.duration;
  const double p = pixelOf(length);
  fullDomainLength = length;
  if (length > container->getRangeMax() || container->getRangeMax() == oldLength)
    container->setRangeMax(length);
  const double first = firstMarkerTime(object);
  fullDomainStart = std::min(first, 0.0);
  release(t, object, data);
  const double d = (container->getTransposition() + length) * timeExtent();
  if (d != 0.0) {
    const double zoom = container->getRangeMax() * itrunc(p) / d;
    if (std::isfinite(zoom))
      container->setZoom(zoom);
  }
  container->updateContainer(false, true);
}

void MarkersEditor::replaceObject(void *o, _drel_guiInterface *t, bool lock)
{
  object = o;
  markersInterface = reinterpret_cast<_drelGuiInterfaceMarkers *>(t);
  initOriginalLength(lock);
  if (inspector != nullptr)
    inspector->replaceObject(o);
  objectChanged(DrelTypes::change_all, lock);
}

void MarkersEditor::objectChanged(DrelTypes::change_type change, bool lock)
{
  backgroundDirty = true;
  if (change == DrelTypes::change_size)
    initOriginalLength(lock);
  if (inspector != nullptr)
    inspector->objectChanged(change, lock);
  if (!noRepaint)
    repaint();
}

void MarkersEditor::objectChanged(DrelTypes::change_type change, int, int)
{
  objectChanged(change, true);
}

void MarkersEditor::reset()
{
  if (inspectorShown)
    hideInspector();
  resized();
}

void MarkersEditor::resized()
{
  if (getWidth() < 1 || getHeight() < 1)
    return;
  if (backgroundImage.isValid() &&
      (backgroundImage.getWidth() != getWidth() || backgroundImage.getHeight() != getHeight())) {
    backgroundDirty = true;
    opacityDirty = true;
  }
  setPlaceholder(viewVisible);
  if (inspector != nullptr && inspector->isVisible()) {
    const double r = inspectorHeightRatio;
    inspector->setBounds(0, (int)((1.0 - r) * getHeight()), getWidth(), (int)(r * getHeight()));
  }
}

void MarkersEditor::setForemost(bool on)
{
  if (on != foremost) {
    foremost = on;
    if (!on && !selecting) {
      editorDeselectAll();
      fullRedraw();
    }
  }
  if (!foremost && inspectorShown)
    hideInspector();
}

// ------------------------------------------------------------- geometry

bool MarkersEditor::vertical()
{
  return container != nullptr && container->isVertical();
}

double MarkersEditor::pixelOf(double t)
{
  return vertical() ? editorGetY(t) : editorGetX(t);
}

double MarkersEditor::timeAt(double p)
{
  return vertical() ? editorGetInvY(p) : editorGetInvX(p);
}

int MarkersEditor::timeExtent()
{
  return vertical() ? getHeight() : getWidth();
}

bool MarkersEditor::stackedView()
{
  return isStacked();
}

void MarkersEditor::fullRedraw()
{
  markChainStale(false);
}

void MarkersEditor::drawInfoBackground(juce::Graphics &g)
{
  juce::Colour bg = backgroundColor;
  if (bg.getFloatAlpha() > opacity)
    bg = bg.withAlpha(opacity);
  const juce::Rectangle<int> clip = g.getClipBounds();
  g.setColour(bg);
  g.fillRect(clip);
  if (vertical()) {
    g.setColour(darkEdgeColour);
    g.drawHorizontalLine(clip.getHeight() - 1, 0.0f, (float)clip.getWidth());
    g.setColour(lightEdgeColour);
    g.drawHorizontalLine(clip.getHeight(), 0.0f, (float)clip.getWidth());
  } else {
    g.setColour(darkEdgeColour);
    g.drawVerticalLine(clip.getWidth() - 1, 0.0f, (float)clip.getHeight());
    g.setColour(lightEdgeColour);
    g.drawVerticalLine(clip.getWidth(), 0.0f, (float)clip.getHeight());
  }
}
