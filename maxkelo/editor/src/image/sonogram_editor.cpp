// SonogramEditor: construction, depth ranges, colours, data changes, domain
// length, configuration text and the time selection.
#include "keloeditor/image/sonogram_editor.h"

#include <cmath>
#include <limits>

#include "../bpf/bpf_common.h"
#include "kelodata/keloFrameTime.h"

using bpfdetail::itrunc;

namespace {
constexpr double floatMax = 3.4028234663852886e38;
} // namespace

SonogramEditor::SonogramEditor(void *object, void *data, _drel_guiInterfaceSono *table,
                               DrelContainer *container, DrelEditorListener *listener)
    : DepthEditor(object, data, listener, container),
      sonogramInterface(table)
{
  selectionColor = foregroundColor.withAlpha(0.6f);
  columnCount = 1;
  containerOpacity = container != nullptr ? container->getOpacity() : 0.0f;
  paramAutoRangeMode = 0;
  DrelEditor::initOriginalLength(false);
  DrelEditor::init_v_range(false, DrelTypes::autobounds_mode(1));
  setColorMode("rainbow");
  init_depth_range(true, 0);
  colorModeIndex = 0;
  defaultDepth = true;
  if (container != nullptr && container->getCurrentToolListener() != nullptr)
    addMouseListener(container->getCurrentToolListener(), false);
  if (table != nullptr && table->interface_name != nullptr) {
    snapshotInterfaceName = juce::String::fromUTF8(table->interface_name);
    defaultTitle = viewName = snapshotInterfaceName;
  }
  setColorGradientBounds(juce::Colours::red, juce::Colours::yellow);
  timeTaggedData = table != nullptr && table->is_time_tagged != nullptr &&
                   table->is_time_tagged(object, data) != 0;
  sampledData = !timeTaggedData;
}

SonogramEditor *createSonogramEditor(void *object, void *data, _drel_guiInterfaceSono *table,
                                     DrelContainer *container, DrelEditorListener *listener)
{
  return new SonogramEditor(object, data, table, container, listener);
}

void SonogramEditor::setDefaultConfig()
{
  DrelEditor::setDefaultConfig();
  selectionColor = foregroundColor.withAlpha(0.6f);
  columnCount = 1;
  containerOpacity = container != nullptr ? container->getOpacity() : 0.0f;
  paramAutoRangeMode = 0;
  setColorMode("rainbow");
  init_depth_range(true, 0);
  colorModeIndex = 0;
  defaultDepth = true;
}

void SonogramEditor::retain()
{
  if (sonogramInterface != nullptr && sonogramInterface->retain_data != nullptr)
    sonogramInterface->retain_data(object, data);
}

void SonogramEditor::release()
{
  if (sonogramInterface != nullptr && sonogramInterface->release_data != nullptr)
    sonogramInterface->release_data(object, data);
}

bool SonogramEditor::vertical()
{
  return container != nullptr && container->isVertical();
}

void SonogramEditor::setDepthPair(double low, double high)
{
  DrelEditor::setDepth({low, high});
}

void SonogramEditor::replaceObject(void *newObject, _drel_guiInterface *table, bool retainFlag)
{
  object = newObject;
  sonogramInterface = reinterpret_cast<_drel_guiInterfaceSono *>(table);
  DrelEditor::initOriginalLength(retainFlag);
  objectChanged(DrelTypes::change_type(16), true);
}

bool SonogramEditor::isEmpty()
{
  return sonogramInterface == nullptr || sonogramInterface->get_length == nullptr ||
         sonogramInterface->get_length(object, data) == 0;
}

// Depth ranges.

void SonogramEditor::init_depth_range(bool retainFlag, int mode)
{
  _drel_guiInterfaceSono *t = sonogramInterface;
  if (t == nullptr)
    return;
  const int a = (int)autoBounds;
  if (retainFlag)
    retain();
  if (a == 1 || mode == 1 || mode == 0) {
    double low = floatMax, high = -floatMax;
    if (t->get_min_max != nullptr)
      t->get_min_max(object, data, -1, 0, &low, &high);
    setDepthPair(low, high);
  } else if (a == 2 || mode == 2) {
    double l2 = 0.0, h2 = 0.0, l1 = 0.0, h1 = 0.0;
    if (t->get_two_min_max != nullptr)
      t->get_two_min_max(object, data, -1, 0, &l2, &h2, &l1, &h1);
    double low = 0.0, high = 0.0;
    robustPair(l1, l2, h1, h2, 1.0, &low, &high);
    setDepthPair(low, high);
  } else if (a == 3 || mode == 3) {
    double m = 0.0, s = 0.5;
    if (t->get_mean_stddev != nullptr)
      t->get_mean_stddev(object, data, &m, &s);
    setDepthPair(m - 2.0 * s, m + 2.0 * s);
  } else {
    DrelEditor::setDepth({});
  }
  if (retainFlag)
    release();
}

void SonogramEditor::update_depth_range(bool retainFlag, int first, int count)
{
  _drel_guiInterfaceSono *t = sonogramInterface;
  if (t == nullptr)
    return;
  const int a = (int)autoBounds;
  const double curLow = depthLow(), curHigh = depthHigh();
  if (a == 1 || paramAutoRangeMode == 1) {
    double lo = floatMax, hi = -floatMax;
    if (retainFlag)
      retain();
    if (t->get_min_max != nullptr)
      t->get_min_max(object, data, first, count, &lo, &hi);
    if (retainFlag)
      release();
    if (lo >= curLow && hi <= curHigh)
      return;
    setDepthPair(juce::jmin(lo, curLow), juce::jmax(hi, curHigh));
  } else if (a == 2 || paramAutoRangeMode == 2) {
    double l2 = 0.0, h2 = 0.0, l1 = 0.0, h1 = 0.0;
    if (retainFlag)
      retain();
    if (t->get_two_min_max != nullptr)
      t->get_two_min_max(object, data, first, count, &l2, &h2, &l1, &h1);
    if (retainFlag)
      release();
    double low = 0.0, high = 0.0;
    robustPair(l1, l2, h1, h2, 2.0, &low, &high);
    if (high <= low)
      return;
    if (low <= curLow && high >= curHigh) {
      setDepthPair(low, high);
      return;
    }
    const double tol = 2.0 * std::fabs(high - low);
    setDepthPair(std::fabs(curLow - low) <= tol ? juce::jmin(curLow, low) : low,
                 std::fabs(curHigh - high) <= tol ? juce::jmax(curHigh, high) : high);
  } else {
    init_depth_range(retainFlag, paramAutoRangeMode);
  }
}

bool SonogramEditor::setViewBoundsToContent()
{
  DrelEditor::init_v_range(true, DrelTypes::autobounds_mode(1));
  init_depth_range(true, paramAutoRangeMode);
  return true;
}

// Colours.

void SonogramEditor::setColorMode(juce::String name)
{
  colorMode = name;
  if (innerEditor != nullptr)
    innerEditor->setColorMode(name);
  if (name == "all_colors" || name == "rainbow")
    colorModeIndex = 0;
  else if (name == "fore_color" || name == "fgcolor")
    colorModeIndex = 1;
  else if (name == "gradient")
    colorModeIndex = 2;
}

juce::String SonogramEditor::getColorMode()
{
  return colorModeIndex == 2 ? "gradient" : colorModeIndex == 0 ? "rainbow" : "fgcolor";
}

juce::Colour SonogramEditor::sonogram_valuecolor(double value)
{
  const double low = depthLow(), high = depthHigh();
  const double range = high - low;
  double v = value > high ? high : value < low ? low : value;
  // A range of no width: every value shows the low end; NaN as well.
  if (std::isnan(v) || range == 0.0 || !std::isfinite(range))
    v = low;
  const double rel = range == 0.0 || !std::isfinite(range) ? 0.0 : (v - low) / range;
  if (colorModeIndex == 0) {
    const float hue = (float)((1.0 - rel) * (double)0.78f);
    return juce::Colour::fromHSV(hue, 1.0f, 1.0f, viewOpacity);
  }
  if (colorModeIndex == 1) {
    auto channel = [&](int b, int f) {
      const double c = b + (f - b) * rel;
      return (juce::uint8)(c > 255.0 ? 255 : c < 0.0 ? 0 : (int)c);
    };
    return juce::Colour(channel(backgroundColor.getRed(), foregroundColor.getRed()),
                        channel(backgroundColor.getGreen(), foregroundColor.getGreen()),
                        channel(backgroundColor.getBlue(), foregroundColor.getBlue()), viewOpacity);
  }
  const double t = rel;
  if (t < 0.0)
    return juce::Colours::darkgrey;
  if (t < 0.33)
    return juce::Colours::darkgrey.interpolatedWith(gradientFirst, (float)(t / 0.33));
  if (t < 0.66)
    return gradientFirst.interpolatedWith(gradientSecond, (float)((t - 0.33) / 0.33));
  return gradientSecond.interpolatedWith(juce::Colours::lightgrey,
                                         (float)((juce::jmin(t, 1.0) - 0.66) / 0.33));
}

// Data changes.

void SonogramEditor::autoRangesForChange(DrelTypes::change_type change, bool retainFlag, int first,
                                         int count, bool incremental)
{
  const int a = (int)autoBounds;
  if (incremental) {
    if (a == 0)
      return;
    const double l = depthLow(), h = depthHigh(), vmin = viewMin, vmax = viewMax;
    if (change != 10 && change != 15) {
      DrelEditor::init_v_range(true, autoBounds);
      update_depth_range(true, first, count);
    }
    if (l != depthLow() || h != depthHigh() || vmin != viewMin || vmax != viewMax)
      createAndDrawRangeRulerBackground();
    return;
  }
  if (change != 10) {
    if (change == 6)
      init_depth_range(retainFlag, 1);
    if (a != 0) {
      const double l = depthLow(), h = depthHigh(), vmin = viewMin, vmax = viewMax;
      DrelEditor::init_v_range(retainFlag, autoBounds);
      init_depth_range(retainFlag, paramAutoRangeMode);
      if (l != depthLow() || h != depthHigh() || vmin != viewMin || vmax != viewMax)
        createAndDrawRangeRulerBackground();
    }
  }
  if ((a == 0 || change == 10) && paramAutoRangeMode > 0)
    init_depth_range(retainFlag, paramAutoRangeMode);
}

void SonogramEditor::objectChanged(DrelTypes::change_type change, bool retainFlag)
{
  backgroundDirty = true;
  DrelEditor::initOriginalLength(retainFlag);
  autoRangesForChange(change, retainFlag, 0, 0, false);
  if (!noRepaint)
    repaint();
}

void SonogramEditor::objectChanged(DrelTypes::change_type change, int first, int count)
{
  backgroundDirty = true;
  DrelEditor::initOriginalLength(true);
  autoRangesForChange(change, true, first, count, true);
  if (!noRepaint)
    repaint();
}

void SonogramEditor::setStep(double s)
{
  step = s;
  DrelEditor::initOriginalLength(false);
}

void SonogramEditor::setOffset(double o)
{
  offset = o;
  DrelEditor::initOriginalLength(false);
}

int SonogramEditor::getSize(void *o)
{
  if (o == nullptr || sonogramInterface == nullptr || sonogramInterface->get_duration == nullptr)
    return 0;
  return itrunc(sonogramInterface->get_duration(o, data));
}

void SonogramEditor::initOriginalLength(bool retainFlag, void *o, double *length, double *start)
{
  _drel_guiInterfaceSono *t = sonogramInterface;
  if (t == nullptr || o == nullptr)
    return;
  if (retainFlag)
    retain();
  double displayOffset = 0.0;
  if (t->get_ring != nullptr) {
    int head = 0, storage = 0, size = 0;
    t->get_ring(o, data, &head, &storage, &size, &displayOffset);
  }
  const double duration = t->get_duration != nullptr ? t->get_duration(o, data) : 0.0;
  const bool events = t->is_vector != nullptr && t->is_vector(o, data) == 0;
  if (events || timeTaggedData) {
    *length = duration;
    *start = displayOffset != 0.0 ? displayOffset + offset : 0.0;
  } else {
    const double last = juce::jmax(0.0, (double)itrunc(duration) - 1.0);
    *length = last * step + displayOffset;
    *start = offset + displayOffset;
  }
  if (retainFlag)
    release();
}

void SonogramEditor::init_v_range(bool, void *o, double *min, double *max)
{
  *min = 0.0;
  *max = o != nullptr && sonogramInterface != nullptr &&
                 sonogramInterface->get_spectrum_size != nullptr
             ? sonogramInterface->get_spectrum_size(o, data)
             : 0.0;
}

// Configuration text.

juce::String SonogramEditor::getConfigAsString()
{
  juce::String s = "interface sonogram, " + getBasicConfigAsString();
  if (colorModeIndex != 0)
    s << ", colormode " << getColorMode();
  if (!defaultDepth)
    s << ", depth " << DrelUtilities::doubleToString(depthLow()) << " "
      << DrelUtilities::doubleToString(depthHigh());
  return s;
}

juce::String SonogramEditor::getWholeConfigAsString()
{
  return "interface sonogram, " + getWholeBasicConfigAsString() + ", colormode " + getColorMode() +
         ", depth " + DrelUtilities::doubleToString(depthLow()) + " " +
         DrelUtilities::doubleToString(depthHigh());
}

// Selection.

double SonogramEditor::editorGetInvXIndex(double x)
{
  if (container == nullptr)
    return x;
  double r = container->getRange();
  if (r == 0.0)
    r = 1.0;
  const double W = vertical() ? getHeight() : getWidth();
  double q = W / r;
  if (q == 0.0)
    q = 1.0;
  const double s = step == 0.0 ? 1.0 : step;
  const double m = juce::jmin(0.0, container->getHMin());
  const double zoom = container->getZoom() == 0.0 ? 1.0 : container->getZoom();
  return (x / q / zoom - container->getTransposition() - offset + m) / s;
}

int SonogramEditor::framePixel(double i)
{
  if (container == nullptr)
    return (int)i;
  double r = container->getRange();
  if (r == 0.0)
    r = 1.0;
  const double W = vertical() ? getHeight() : getWidth();
  const double m = juce::jmin(0.0, container->getHMin());
  return (int)DrelUtilities::onScreen(
      container->getZoom() * ((container->getTransposition() + i * step + offset) - m) * (W / r) +
      0.5);
}

juce::Array<int> SonogramEditor::getSelection()
{
  if (selectionStart == selectionEnd)
    return {};
  if (isEventTrack(object))
    return selectionOfEvents();
  const double px = vertical() ? editorGetY(selectionStart) : editorGetX(selectionStart);
  const double pe = vertical() ? editorGetY(selectionEnd) : editorGetX(selectionEnd);
  return {itrunc(editorGetInvXIndex(px)), itrunc(editorGetInvXIndex(pe))};
}

void SonogramEditor::setSelection(juce::Array<int> indexes, bool asRange)
{
  if (asRange) {
    if (indexes.size() < 2)
      return;
    selectionStart = indexes[0];
    selectionEnd = indexes[1];
  } else {
    if (indexes.isEmpty())
      return;
    selectionStart = indexes.getFirst();
    selectionEnd = indexes.getLast();
  }
  if (!noRepaint)
    repaint();
}

juce::Range<double> SonogramEditor::getSelectionBounds()
{
  if (isEventTrack(object)) {
    if (selectionStart != selectionEnd)
      return {selectionStart, selectionEnd};
    const double at = cursorPosition > -2147483647.0 ? cursorPosition : 0.0;
    return {at, at};
  }
  return {selectionStart * step + offset,
          selectionStart * step + offset + std::fabs(selectionEnd - selectionStart) * step};
}

void SonogramEditor::setSelectionBounds(double start, double duration)
{
  const double s = step == 0.0 ? 1.0 : step;
  // A frame's own time is that frame, at either end.
  selectionStart = keloFrameTime_floor(start, offset, 1000.0 / s);
  selectionEnd = keloFrameTime_ceil(start + duration, offset, 1000.0 / s);
}

void SonogramEditor::editorSelectAll()
{
  setSelectionBounds(fullDomainStart, fullDomainLength);
}

void SonogramEditor::refreshOutermost()
{
  DrelEditor *e = this;
  for (int i = 0; i < 64 && e->getParentEditor() != nullptr; ++i)
    e = e->getParentEditor();
  if (e->getContainer() != nullptr)
    e->getContainer()->refresh();
}

void SonogramEditor::startDragging(int x, int y, int dx, int dy, bool extend, bool)
{
  dragExtendsSelection = false;
  selecting = true;
  dragLastExtent = vertical() ? dy : dx;
  const double t = vertical() ? editorGetInvY(y) : editorGetInvX(x);
  cursorPosition = t;
  const bool has = selectionStart != selectionEnd;
  if (!extend) {
    editorDeselectAll();
    selectionStart = selectionEnd = t;
    dragSelectionState = 2;
  } else if (!has) {
    selectionStart = selectionEnd = t;
    dragSelectionState = 0;
    cursorPosition = -1.0;
  } else {
    dragExtendsSelection = true;
    if (t < selectionStart || (t <= selectionEnd && (long)std::fabs(t - selectionStart) <
                                                        (long)std::fabs(t - selectionEnd))) {
      selectionStart = t;
      dragSelectionState = 0;
    } else {
      selectionEnd = t;
      dragSelectionState = 2;
    }
  }
}

void SonogramEditor::setSelectionRect(int x, int y, int w, int h)
{
  const double P = vertical() ? y : x;
  const double d = vertical() ? h : w;
  const double M = P + d;
  const bool E = dragExtendsSelection;
  const double tm = vertical() ? editorGetInvY(M) : editorGetInvX(M);
  int &s = dragSelectionState;
  const bool empty = selectionStart == selectionEnd;
  if (d > 0 && d >= dragLastExtent) {
    if (s == 3)
      s = 2;
    else if (s == 1)
      s = 0;
    else if (s == 0 && !E)
      s = 2;
    else if (s == 0 && E && tm > selectionEnd) {
      selectionStart = selectionEnd;
      s = 2;
    }
  } else if (d == 0 || (d > 0 && d < dragLastExtent)) {
    if (s == 0)
      s = 1;
    else if (s == 2)
      s = 3;
    else if (s == 3 && E && tm < selectionStart) {
      selectionEnd = selectionStart;
      s = 1;
    }
  } else if (d < 0 && d > dragLastExtent) {
    if (s == 1)
      s = 0;
    else if (s == 0 && E && tm > selectionEnd) {
      selectionStart = selectionEnd;
      s = 2;
    }
  } else {
    if (s == 0 && E)
      s = 1;
    else if (s == 2 && E) {
      s = 3;
      if (empty)
        s = 1;
      else if (tm < selectionStart) {
        selectionEnd = selectionStart;
        s = 1;
      }
    } else if (empty) {
      s = 1;
    } else if (s == 3) {
      if (E && tm < selectionStart) {
        selectionEnd = selectionStart;
        s = 1;
      } else if (!E) {
        s = 1;
      }
    }
  }
  dragLastExtent = d;
  const double tp = vertical() ? editorGetInvY(P) : editorGetInvX(P);
  if (s == 0 || s == 1)
    selectionStart = !E && d >= 0 ? tp : tm;
  else
    selectionEnd = !E && d < 0 ? tp : tm;
  if (selectionStart > selectionEnd)
    std::swap(selectionStart, selectionEnd);
  cursorPosition = -1.0;
  refreshOutermost();
}

void SonogramEditor::endSelecting()
{
  selecting = false;
  dragLastExtent = -1.0;
  if (selectionStart != selectionEnd) {
    selectionStart = getPreviousEventTime(selectionStart);
    selectionEnd = getNextEventTime(selectionEnd);
  }
  refreshOutermost();
}

void SonogramEditor::doubleClick(int, int, bool, bool)
{
  editorDeselectAll();
  cursorPosition = -1.0;
}

double SonogramEditor::getPreviousEventTime(double t)
{
  _drel_guiInterfaceSono *tab = sonogramInterface;
  if (tab == nullptr)
    return t;
  if (isEventTrack(object))
    return previousEventTimeOfEvents(t);
  if (!timeTaggedData) {
    const double px = vertical() ? editorGetY(t) : editorGetX(t);
    return (double)itrunc(editorGetInvXIndex(px)) * step;
  }
  int n = 0, bins = 0, head = -1, storage = 0, size = 0;
  float *values = nullptr;
  double *tags = nullptr, displayOffset = 0.0;
  retain();
  if (tab->get_values != nullptr)
    tab->get_values(object, data, &n, &bins, &values, &tags, &head, &storage, &size,
                    &displayOffset);
  double result = t;
  if (tags != nullptr)
    for (int f = 0; f < n; ++f)
      if (tags[f] >= t) {
        result = f == 0 ? t : tags[f - 1];
        break;
      }
  if (tab->release_values != nullptr)
    tab->release_values(object, data);
  release();
  return result;
}

double SonogramEditor::getNextEventTime(double t)
{
  _drel_guiInterfaceSono *tab = sonogramInterface;
  if (tab == nullptr)
    return t;
  if (isEventTrack(object))
    return nextEventTimeOfEvents(t);
  if (!timeTaggedData) {
    const double px = vertical() ? editorGetY(t) : editorGetX(t);
    const long index = itrunc(editorGetInvXIndex(px));
    const int n = tab->get_length != nullptr ? tab->get_length(object, data) : 0;
    return index + 1 < n ? (double)(index + 1) * step : t;
  }
  int n = 0, bins = 0, head = -1, storage = 0, size = 0;
  float *values = nullptr;
  double *tags = nullptr, displayOffset = 0.0;
  retain();
  if (tab->get_values != nullptr)
    tab->get_values(object, data, &n, &bins, &values, &tags, &head, &storage, &size,
                    &displayOffset);
  double result = t;
  if (tags != nullptr) {
    for (int f = 0; f < n; ++f) {
      if (tags[f] == t) {
        result = f + 1 < n ? tags[f + 1] : t;
        break;
      }
      if (tags[f] > t) {
        result = tags[f];
        break;
      }
    }
  }
  if (tab->release_values != nullptr)
    tab->release_values(object, data);
  release();
  return result;
}
