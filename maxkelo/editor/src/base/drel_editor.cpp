// DrelEditor: construction, defaults, colours, change propagation and the
// placeholder strip.
#include "keloeditor/base/drel_editor.h"

#include "keloeditor/base/editor_images.h"
#include "keloeditor/interface/ikelo_tables.h"

namespace {
// Inner-editor chains are short; the bound only stops a chain that loops.
constexpr int maxChainLength = 64;
} // namespace

DrelEditor::DrelEditor(void *object_, void *data_, DrelEditorListener *listener_,
                       DrelContainer *container_)
    : object(object_),
      data(data_),
      listener(listener_),
      container(container_),
      editorFont(DrelUtilities::editorFont(10.0f, juce::Font::italic))
{
  // These four flags belong to the JUCE component: it does not claim to fill its whole area, it
  // and its children take mouse clicks, and a click also gives it the keyboard focus.
  setOpaque(false);
  setInterceptsMouseClicks(true, true);
  setWantsKeyboardFocus(true);
  setMouseClickGrabsKeyboardFocus(true);

  // The base colours come first because setDerivedColors and the placeholder both read them.
  backgroundColor = container != nullptr ? container->getBackgroundColor() : juce::Colours::white;
  foregroundColor = juce::Colours::black;
  defaultBackground = juce::Colours::white;
  defaultForeground = juce::Colours::black;
  headerBackground = juce::Colours::white;
  headerForeground = juce::Colours::black;
  unlistedGrey = juce::Colours::lightgrey;
  dimmedBackground = juce::Colours::transparentBlack;
  dimmedText = juce::Colours::transparentBlack;
  setDerivedColors(true);
  // The inactive colour is not among those setDerivedColors computes, so it is worked out here.
  // setForegroundColor uses the same formula while inactiveColorAutomatic holds; for a black
  // foreground the result is a grey of roughly 148 per channel at alpha 0.3.
  inactiveColor = foregroundColor.interpolatedWith(juce::Colours::lightgrey, 0.7f).withAlpha(0.3f);

  // The placeholder copies the editor's background and foreground in its own constructor, so it
  // can only be created once they are set.
  placeholder = std::make_unique<EditorPlaceholder>(this, container);
  // Images are made only when both sides have at least one pixel. The two dirty flags below are
  // set either way.
  if (getWidth() >= 1 && getHeight() >= 1) {
    backgroundImage = DrelUtilities::boundedImage(getWidth(), getHeight());
    opacityImage = DrelUtilities::boundedImage(getWidth(), getHeight());
  }
  backgroundDirty = true;
  opacityDirty = true;
  rangeRulerEnabled = true;
  configurationChanged = false;
}

DrelEditor::~DrelEditor()
{
  // This editor owns the editors in bufferEditors. Each pointer leaves the array before its object
  // is deleted, so the array never holds a dangling entry.
  for (int i = bufferEditors.size(); --i >= 0;)
    delete bufferEditors.removeAndReturn(i);
  // The strip is taken out of the component tree before it is destroyed.
  removeChildComponent(placeholder.get());
  placeholder.reset();
  innerBar.reset();
  parentEditor = nullptr;
}

// Recomputes the dependent colours from the current background and foreground, so it must run
// after either is assigned. Stave, envelope, highlight, progress and gradient colours that were
// set explicitly are overwritten. The constructor asks for the darkened progress colour,
// setDefaultConfig for the plain one.
void DrelEditor::setDerivedColors(bool darkenProgress)
{
  const juce::Colour bg = backgroundColor, fg = foregroundColor;
  selectionColor = juce::Colour::contrasting(bg, fg).withAlpha(0.6f);
  accentColor = juce::Colour::contrasting(bg, juce::Colours::lightblue);
  staveColor = fg;
  // The factor scales the alpha the foreground already has: a foreground at alpha 0.5 gives an
  // envelope at about 0.3.
  envelopeColor = fg.withAlpha(0.6f * fg.getFloatAlpha());
  highlightColor = juce::Colours::yellowgreen;
  defaultHighlightColor = juce::Colours::yellowgreen;
  defaultProgressColor = juce::Colour::contrasting(bg, juce::Colours::lightblue);
  progressColor = darkenProgress ? defaultProgressColor.darker(0.4f) : defaultProgressColor;
  gradientFirst = fg;
  gradientSecond = bg;
}

// Assigns the fields directly instead of going through the setters, so neither an inner editor nor
// the container is told here. Only this editor's background is marked for redrawing, and
// configurationChanged ends up false.
void DrelEditor::setDefaultConfig()
{
  autoBounds = DrelTypes::autobounds_off;
  noRepaint = false;
  fontSize = 10;
  fontStyle = juce::Font::plain;
  editorFont = DrelUtilities::editorFont(10.0f, juce::Font::italic);
  step = 1.0;
  offset = 0.0;
  lineThickness = 1;
  pointDiameter = 5.0;
  opacity = 0.0f;
  viewLayout = {};
  mixedLayoutGroup = "superposed";
  displayOrder = -1;
  viewOpacity = 1.0f;
  viewMin = 0.0;
  viewMax = 1.0;
  viewRange = 1.0;
  defaultMin = 0.0;
  defaultMax = 1.0;
  fullDomainLength = 1.0;
  fullDomainStart = 0.0;
  viewForemostIndex = 0;
  foremost = false;
  viewVisible = true;
  drawViewNameFlag = drawViewDomainBoundsFlag = drawViewBoundsFlag = false;
  allBuffersVisible = false;
  allBuffersListed = true;
  domainAlign = "time";
  highlightMode = 0;
  progressMode = 1;
  hideWhenNotForemost = false;
  vTransposition = 0.0;
  otherBufferFade = 0.0f;
  currentBufferIndex = -1;
  // Without a container the present background stays, and the derived colours below are computed
  // from it.
  if (container != nullptr)
    backgroundColor = container->getBackgroundColor();
  foregroundColor = juce::Colours::black;
  defaultBackground = juce::Colours::white;
  defaultForeground = juce::Colours::black;
  setDerivedColors(false);
  envelopeColorAutomatic = true;
  rangeRulerEnabled = true;
  backgroundDirty = true;
  configurationChanged = false;
  linkedViewIndex = -1;
  linkedViewName = {};
  // The placeholder keeps copies of the colours, so it is refreshed after they have been reset.
  placeholder->updateColors();
}

// The result can be null, and so can a single function pointer in it. Callers check both before
// they call through the table.
_drel_guiInterface *DrelEditor::table()
{
  return getInterface();
}

// Follows innerEditor to the last editor and returns this one when there is none. A link back to
// this editor ends the walk, and the step bound ends it for a loop that never comes back here.
DrelEditor *DrelEditor::innermostEditor()
{
  DrelEditor *e = this;
  for (int i = 0; i < maxChainLength && e->innerEditor != nullptr && e->innerEditor != this; ++i)
    e = e->innerEditor;
  return e;
}

// Flags every editor from this one inwards, then does the remaining work on the last one reached.
// Setters whose change also affects the range ruler pass true; line thickness, point diameter and
// the view name pass false.
void DrelEditor::markChainStale(bool rangeRuler)
{
  DrelEditor *e = this;
  for (int i = 0; i < maxChainLength; ++i) {
    e->configurationChanged = true;
    e->backgroundDirty = true;
    if (e->innerEditor == nullptr || e->innerEditor == this)
      break;
    e = e->innerEditor;
  }
  if (rangeRuler) {
    // The ruler is redrawn at once, and only for the innermost editor. That editor's container is
    // then refreshed, not necessarily this one's.
    e->opacityDirty = true;
    e->rangeRulerEnabled = true;
    e->createAndDrawRangeRulerBackground();
  }
  if (e->container != nullptr)
    e->container->refresh();
}

// Tells whether the view shares its area with others. In a mixed layout this depends on the view's
// group: "superposed", the group set by setDefaultConfig, counts as stacked and any other does
// not.
bool DrelEditor::isStacked()
{
  if (container == nullptr)
    return false;
  if (container->isLayoutSuperposed() || container->isLayoutEditorForBuffers())
    return true;
  return (container->isLayoutMixedJuxtaposed() || container->isLayoutMixedSuperposed()) &&
         mixedLayoutGroup == "superposed";
}

// Asks the container and compares view indexes; the foremost flag that setForemost keeps is not
// consulted.
bool DrelEditor::isForemostView()
{
  return container != nullptr && container->getForemost() == container->getIndexOfView(this);
}

// Returns whether the colour changed. The new colour is stored before the inner editor is called,
// so a chain that loops back finds it already equal and stops.
bool DrelEditor::setBackgroundColor(juce::Colour c)
{
  if (c == backgroundColor)
    return false;
  const juce::Colour old = backgroundColor;
  backgroundColor = c;
  accentColor = juce::Colour::contrasting(c, juce::Colours::lightblue);
  backgroundColorChanged(old, c);
  if (innerEditor != nullptr)
    innerEditor->setBackgroundColor(c);
  // The placeholder shows the innermost editor's colours, so it is updated only after the inner
  // editors have taken the new one.
  placeholder->updateColors();
  markChainStale(true);
  backgroundDirty = true;
  return true;
}

// Works like setBackgroundColor, but also recomputes the inactive and envelope colours as long as
// neither has been set explicitly. Each has its own flag, so one can stay fixed while the other
// follows.
bool DrelEditor::setForegroundColor(juce::Colour c)
{
  if (c == foregroundColor)
    return false;
  const juce::Colour old = foregroundColor;
  foregroundColor = c;
  if (inactiveColorAutomatic)
    inactiveColor = c.interpolatedWith(juce::Colours::lightgrey, 0.7f).withAlpha(0.3f);
  if (envelopeColorAutomatic)
    envelopeColor = c.withAlpha(0.6f * c.getFloatAlpha());
  foregroundColorChanged(old, c);
  if (innerEditor != nullptr)
    innerEditor->setForegroundColor(c);
  placeholder->updateColors();
  markChainStale(true);
  backgroundDirty = true;
  return true;
}

void DrelEditor::setStaveColor(juce::Colour c)
{
  if (c == staveColor)
    return;
  staveColor = c;
  if (innerEditor != nullptr)
    innerEditor->setStaveColor(c);
  markChainStale(true);
  backgroundDirty = true;
}

// The automatic flag is cleared before the comparison, so naming the colour already in use still
// fixes it against later foreground changes. The inner editor is only reached when the colour
// differs.
bool DrelEditor::setEnvelopeColor(juce::Colour c)
{
  envelopeColorAutomatic = false;
  if (c == envelopeColor)
    return false;
  envelopeColor = c;
  if (innerEditor != nullptr)
    innerEditor->setEnvelopeColor(c);
  markChainStale(true);
  backgroundDirty = true;
  return true;
}

juce::Colour DrelEditor::getInactiveColor()
{
  return inactiveColor;
}

// Passes the mode down the chain without marking anything for redrawing.
void DrelEditor::setColorMode(juce::String mode)
{
  colorMode = mode;
  if (innerEditor != nullptr)
    innerEditor->setColorMode(mode);
}

// The arrays run in parallel: names[i] belongs to colours[i]. Only the names go into the
// configuration string, and the colours are looked up from them on reading.
void DrelEditor::setColorPattern(juce::Array<juce::Colour> colours, juce::StringArray names)
{
  colorPatternColors = colours;
  colorPatternNames = names;
}

juce::StringArray DrelEditor::getColorPatternNames()
{
  return colorPatternNames;
}
juce::String DrelEditor::getColorMode()
{
  return colorMode;
}

// The next setDerivedColors call replaces both ends with the foreground and background.
void DrelEditor::setColorGradientBounds(juce::Colour first, juce::Colour second)
{
  gradientFirst = first;
  gradientSecond = second;
}

// Sets the field opacity, which is separate from viewOpacity. The ruler flag is set here for this
// editor because markChainStale sets it only on the innermost one.
void DrelEditor::setOpacity(float o)
{
  if (o == opacity)
    return;
  opacity = o;
  rangeRulerEnabled = true;
  markChainStale(true);
}

// A value outside 0 to 1 is ignored rather than limited; NaN fails both comparisons and is ignored
// too.
void DrelEditor::setViewOpacity(float o)
{
  if (o >= 0.0f && o <= 1.0f)
    viewOpacity = o;
}

void DrelEditor::setFontSize(int size)
{
  if (size == fontSize)
    return;
  fontSize = size;
  // Only the height changes, so the font keeps its typeface and style.
  editorFont.setHeight((float)size);
  markChainStale(true);
}

void DrelEditor::setLineThickness(int thickness)
{
  // The limit is applied before the comparison: a thickness of 0 while the current one is 1 counts
  // as no change and causes no redraw.
  const int t = juce::jmax(thickness, 1);
  if (t == lineThickness)
    return;
  lineThickness = t;
  markChainStale(false);
}

void DrelEditor::setPointDiameter(double diameter)
{
  const double d = juce::jmax(diameter, 3.0);
  if (d == pointDiameter)
    return;
  pointDiameter = d;
  markChainStale(false);
}

void DrelEditor::setViewName(juce::String name)
{
  viewName = name;
  markChainStale(false);
  backgroundDirty = true;
}

// A view that loses the foremost place drops its selection, unless selecting is set. Gaining the
// place marks nothing for redrawing.
void DrelEditor::setForemost(bool b)
{
  if (b == foremost)
    return;
  foremost = b;
  if (!b && !selecting) {
    editorDeselectAll();
    markChainStale(false);
  }
}

void DrelEditor::setWeights(juce::Array<double> w)
{
  weights = w;
  backgroundDirty = true;
}

void DrelEditor::setMixedLayoutGroup(juce::String group)
{
  mixedLayoutGroup = group;
  configurationChanged = true;
}

// ---------------------------------------------------------------- placeholder

DrelEditor::EditorPlaceholder::EditorPlaceholder(DrelEditor *editor_, DrelContainer *container_)
    : font(DrelUtilities::editorFont(8.0f, juce::Font::plain)),
      editor(editor_),
      container(container_)
{
  updateColors();
}

// Takes copies, so every change of the editor's colours has to be followed by another call.
void DrelEditor::EditorPlaceholder::updateColors()
{
  DrelEditor *last = editor->innermostEditor();
  background = last->backgroundColor;
  light = background.brighter(0.3f);
  dark = background.darker(0.3f);
  text = last->foregroundColor;
}

void DrelEditor::EditorPlaceholder::paint(juce::Graphics &g)
{
  // Draws a raised border inside the strip. With a height of 10, the dark outline covers rows 1 to
  // 8, the light line lies on row 2 and the inner dark line on row 7, which is also the baseline
  // of a horizontal title.
  const int w = getWidth(), h = getHeight();
  g.fillAll(background);
  g.setColour(dark);
  g.drawRect(1, 1, w - 2, h - 2, 1);
  g.setColour(light);
  g.drawVerticalLine(2, 2.0f, (float)(h - 2));
  g.drawHorizontalLine(2, 2.0f, (float)(w - 2));
  g.setColour(dark);
  g.drawHorizontalLine(h - 3, 2.0f, (float)(w - 2));
  g.drawVerticalLine(w - 3, 2.0f, (float)(h - 2));
  g.setColour(text);
  g.setFont(font);
  const juce::String title = editor->defaultTitle;
  if (container != nullptr && container->isVertical()) {
    const float tw = font.getStringWidthFloat(title) + 2.0f;
    const int fh = (int)(font.getHeight() + 2.0f);
    juce::TextLayout layout = editor->getTextLayout(title, font, text, tw);
    juce::Graphics::ScopedSaveState save(g);
    // The quarter turn maps (x, y) to (-y, x), which puts the text left of the origin. Moving it
    // right by fh brings it back into the strip, 3 pixels from the top. The saved state undoes the
    // transform at the end of the block.
    g.addTransform(juce::AffineTransform::rotation(juce::MathConstants<float>::halfPi)
                       .translated((float)fh, 3.0f));
    layout.draw(g, juce::Rectangle<float>(0.0f, 0.0f, tw, (float)fh));
  } else {
    g.drawSingleLineText(title, 3, h - 3, juce::Justification::left);
  }
}

void DrelEditor::EditorPlaceholder::mouseDoubleClick(const juce::MouseEvent &)
{
  if (container != nullptr)
    container->setViewVisible(container->getIndexOfView(editor), true);
}

// The argument is the visibility of the view, not of the strip: the strip stands in for a hidden
// view. It appears only if the container uses placeholders and the view does not share its area,
// by the same layout conditions as isStacked.
void DrelEditor::setPlaceholder(bool visible)
{
  bool show = !visible && container != nullptr && container->getUsePlaceholders() &&
              !container->isLayoutSuperposed() && !container->isLayoutEditorForBuffers();
  if (show && (container->isLayoutMixedJuxtaposed() || container->isLayoutMixedSuperposed()) &&
      mixedLayoutGroup == "superposed")
    show = false;
  if (!show) {
    removeChildComponent(placeholder.get());
    return;
  }
  addAndMakeVisible(placeholder.get());
  // The container is known to exist here, since show requires it. The strip is 10 pixels thick and
  // takes its length from the editor's current size.
  if (container->isVertical())
    placeholder->setBounds(0, 0, 10, getHeight());
  else
    placeholder->setBounds(0, 0, getWidth(), 10);
}

// Does not switch anything itself: the listener receives the request with the object, the data and
// both names. Without a listener, or when the name is already the current one, nothing happens.
void DrelEditor::changeInterface(juce::String name)
{
  _drel_guiInterface *t = getInterface();
  const juce::String current =
      t != nullptr && t->interface_name != nullptr ? juce::String::fromUTF8(t->interface_name) : "";
  if (name != current && listener != nullptr)
    listener->changeEditorInterface(this, object, data, name, current);
}

void DrelEditor::notifySelectionListenersByIndex(int value, juce::Array<int> indexes)
{
  for (auto *l : selectionListeners)
    l->selectionByIndexChanged(value, indexes);
}

void DrelEditor::notifySelectionListenersByEvent(int value, juce::Array<void *> events)
{
  for (auto *l : selectionListeners)
    l->selectionByEventChanged(value, events);
}

// Marks only backgrounds, so unlike markChainStale it leaves configurationChanged alone and
// refreshes no container. The innermost editor's strip is then placed for a juxtaposed layout,
// according to its own visibility, or removed for any other.
void DrelEditor::layoutChanged(DrelTypes::layout_type layout)
{
  DrelEditor *e = this;
  for (int i = 0; i < maxChainLength; ++i) {
    e->backgroundDirty = true;
    if (e->innerEditor == nullptr || e->innerEditor == this)
      break;
    e = e->innerEditor;
  }
  if (layout == DrelTypes::layout_juxtaposed)
    e->setPlaceholder(e->viewVisible);
  else
    e->removeChildComponent(e->placeholder.get());
}

// Matches the list to the table's buffer count, reusing editors where it can. With three editors
// and five buffers, three get new objects and two are created; with two buffers the last editor is
// deleted. The returned pointers stay owned by this editor, and a later call may delete some of
// them.
juce::Array<DrelEditor *> DrelEditor::getEditorInstancesForBuffers()
{
  _drel_guiInterface *t = table();
  const int n =
      t != nullptr && t->get_num_buffers != nullptr ? t->get_num_buffers(object, data) : 0;
  const int k = t != nullptr && t->get_original_display_order != nullptr
                    ? t->get_original_display_order(object, data, 0)
                    : 0;
  auto objectFor = [&](int i) {
    return t != nullptr && t->get_object_for_buffer != nullptr
               ? t->get_object_for_buffer(object, data, k, i)
               : nullptr;
  };
  // jmax turns a negative count into 0, which empties the list instead of looping past its end.
  while (bufferEditors.size() > juce::jmax(0, n))
    delete bufferEditors.removeAndReturn(bufferEditors.size() - 1);
  for (int i = 0; i < bufferEditors.size(); ++i)
    if (bufferEditors[i] != nullptr)
      bufferEditors[i]->replaceObject(objectFor(i), t, true);
  // Each pass adds one entry, so i stays equal to the list's size. Without a container none can be
  // created, and the result may hold fewer than n editors.
  for (int i = bufferEditors.size(); i < n && container != nullptr; ++i)
    bufferEditors.add(container->createEditor(objectFor(i), data, t));
  return bufferEditors;
}
