// EditorContainer: placing the widgets and views (horizontal frame, turned a
// quarter turn clockwise when vertical), resizer-bar drags, painting,
// opacity and colour shades, the visible domain and the domain bounds.
#include <cmath>
#include <map>

#include "container_chrome.h"
#include "keloeditor/container/editor_container.h"
#include "keloeditor/container/editor_domain_ruler.h"
#include "keloeditor/container/editor_domain_scrollbar.h"
#include "keloeditor/container/editor_range_ruler.h"
#include "keloeditor/container/editor_resizer_bar.h"
#include "keloeditor/container/editor_tabbed_container.h"
#include "keloeditor/container/editor_toolbar.h"
#include "keloeditor/container/index_chooser.h"

namespace {
// A rectangle of a frame `parentWidth` wide after the quarter turn.
juce::Rectangle<int> turned(juce::Rectangle<int> r, bool vertical, int parentWidth)
{
  // The frame's top edge becomes the right edge. In a parent 200 wide, the frame rectangle {10, 0,
  // 580, 20} becomes {200 - 0 - 20, 10, 20, 580}, that is {180, 10, 20, 580}.
  if (!vertical)
    return r;
  return {parentWidth - r.getY() - r.getHeight(), r.getX(), r.getHeight(), r.getWidth()};
}
} // namespace

juce::Rectangle<int> EditorContainer::frameToContainer(juce::Rectangle<int> r) const
{
  return turned(r, orientation == DrelTypes::orientation_vertical, getWidth());
}

// Bounds are already turned here. Only a change of the extent across the domain (height, or width
// when vertical) marks the view stale and sends it change_all; a move or a change along the domain
// does not.
void EditorContainer::setViewRect(DrelEditor *v, juce::Rectangle<int> r)
{
  const int before = isVertical() ? v->getWidth() : v->getHeight();
  v->setBounds(r);
  const int after = isVertical() ? v->getWidth() : v->getHeight();
  if (after != before) {
    v->markStale();
    v->objectChanged(DrelTypes::change_all, true);
  }
}

// The size the views ask for, held between rangeRulerSize and a quarter of the domain length. With
// a base of 40 and a length of 400, a view asking for 130 gets 100; with a length of 100 the cap
// stays at 40, never below the base.
int EditorContainer::fittedRangeRulerSize()
{
  const int cap = juce::jmax(rangeRulerSize, (isVertical() ? getHeight() : getWidth()) / 4);
  int wanted = rangeRulerSize;
  for (DrelEditor *v : editors)
    if (v != nullptr)
      wanted = juce::jmax(wanted, v->getInnermostEditor()->getWantedRangeRulerSize());
  return juce::jmin(wanted, cap);
}

// Lays out again only when the wanted size differs from the one resized() last recorded in
// rangeRulerFit. The flag stops a call that comes back in during that layout from starting
// another.
void EditorContainer::refitRangeRuler()
{
  if (refittingRangeRuler || fittedRangeRulerSize() == rangeRulerFit)
    return;
  refittingRangeRuler = true;
  resized();
  refittingRangeRuler = false;
}

// Places the whole container. Widgets whose flag is on are created here the first time they are
// needed, which is why the visibility setters can find them still null. While resizeSuspended is
// set nothing is placed and rangeRulerFit keeps its old value.
void EditorContainer::resized()
{
  if (resizeSuspended)
    return;
  const int fit = fittedRangeRulerSize();
  const bool refitted = fit != rangeRulerFit;
  // Recorded before the chrome is computed below, and compared first so that refitted tells the
  // final refresh whether the ruler changed size.
  rangeRulerFit = fit;
  const bool vertical = isVertical();
  // W runs along the domain and H across it, in the unturned frame; all rectangles below are in
  // these coordinates until place() turns them.
  const int W = vertical ? getHeight() : getWidth();
  const int H = vertical ? getWidth() : getHeight();
  const ContainerChrome c = ContainerChrome::of(*this);
  const bool toolbarShown = toolbarVisible != DrelTypes::toolbar_hidden;
  auto place = [this](juce::Component *comp, juce::Rectangle<int> r) {
    if (comp != nullptr)
      comp->setBounds(frameToContainer(r));
  };

  if (indexChooserVisible) {
    if (indexChooser == nullptr) {
      indexChooser.reset(createIndexChooser(this, nullptr));
      addAndMakeVisible(indexChooser.get());
    }
    const int K = c.K;
    // Positions 0 and 1 lie along the frame's top and bottom, the others along its sides.
    // initJuxtaposedEditorsSizes() relies on this numbering when it takes the chooser off the
    // height for positions below 2.
    switch (indexChooserPosition) {
    case 0:
      place(indexChooser.get(), {0, 0, W, K});
      break;
    case 1:
      place(indexChooser.get(), {0, H - K, W, K});
      break;
    case 2:
      place(indexChooser.get(), {0, 0, K, H});
      break;
    default:
      place(indexChooser.get(), {W - K, 0, K, H});
      break;
    }
  }
  const juce::Rectangle<int> buffersArea(c.kLeft, c.kTop, W - c.kLeft - c.kRight,
                                         H - c.kTop - c.kBottom);
  // The summary wins when both flags are set.
  if (buffersSummaryVisible && buffersSummaryEditor != nullptr)
    place(buffersSummaryEditor, buffersArea);
  else if (buffersInfoVisible && buffersInfoEditor != nullptr)
    place(buffersInfoEditor, vertical ? buffersArea : buffersArea.withTrimmedBottom(1));

  if (toolbarShown) {
    if (toolbar == nullptr) {
      toolbar.reset(createEditorToolbar(this, true));
      addAndMakeVisible(toolbar.get());
    }
    // The same numbering as for the index chooser: below 2 the toolbar uses up height that the
    // views would share, from 2 on it uses up width.
    switch (toolbarPosition) {
    case 0:
      place(toolbar.get(), {c.R + c.kLeft, c.kTop, W - c.R - c.kLeft - c.kRight, c.T});
      break;
    case 1:
      place(toolbar.get(), {c.R + c.kLeft, H - c.T - c.kBottom, W - c.R - c.kLeft - c.kRight, c.T});
      break;
    case 2:
      place(toolbar.get(), {c.kLeft, c.kTop, c.T, H - c.kTop - c.kBottom});
      break;
    default:
      place(toolbar.get(), {W - c.T - c.kRight, c.kTop, c.T, H - c.kTop - c.kBottom});
      break;
    }
  }
  if (rangeRulerVisible) {
    if (rangeRuler == nullptr) {
      rangeRuler.reset(createRangeRuler(this));
      addAndMakeVisible(rangeRuler.get());
    }
    place(rangeRuler.get(), {c.tLeft + c.kLeft, c.kTop, c.R, H - c.kTop - c.kBottom});
  }
  // What is left for the views after the chrome on all four sides has been taken off. The
  // scrollbar and the domain ruler reuse x0 and w0, so they line up with the views.
  const int x0 = c.R + c.tLeft + c.kLeft;
  const int y0 = c.Dtop + c.tTop + c.kTop;
  const int w0 = W - x0 - c.tRight - c.kRight;
  const int h0 = H - y0 - c.S - c.Dbottom - c.tBottom - c.kBottom;
  if (domainScrollbarVisible) {
    if (domainScrollbar == nullptr) {
      domainScrollbar.reset(createEditorDomainScrollbar(this, vertical));
      domainScrollbar->updateToListeners(false, true);
      addAndMakeVisible(domainScrollbar.get());
    }
    place(domainScrollbar.get(), {x0, H - c.S - c.tBottom - c.kBottom, w0, c.S});
  }
  if (domainRulerVisible) {
    if (domainRuler == nullptr) {
      domainRuler.reset(createEditorDomainRuler(this));
      addAndMakeVisible(domainRuler.get());
      // Registered as a container listener as soon as it exists; setDomainRulerVisible() drops and
      // restores this registration as the ruler is hidden and shown.
      addEditorContainerListener(domainRuler.get());
    }
    if (domainRulerOnTop)
      place(domainRuler.get(), {x0, c.tTop + c.kTop, w0, c.D});
    else
      place(domainRuler.get(), {x0, H - c.S - c.D - c.tBottom - c.kBottom, w0, c.D});
  }
  // The views come before the off-screen images, because the highlight image is clipped to the
  // bounds the views have just been given.
  placeViews(x0, y0, w0, h0);
  initCursorOffscreen();
  initHighlightOffscreen();
  // A ruler of another size has its views' ruler images drawn again before
  // it paints them.
  containerRefresh(-1, false, refitted);
}

// Turns the stored shares into pixel bounds for the views, the tabbed container and the split
// bars, and records in viewsArea the part of the frame the views cover. Everything is worked out
// in the unturned frame and turned as it is placed.
void EditorContainer::placeViews(int x0, int y0, int w0, int h0)
{
  const bool vertical = isVertical();
  const int H = vertical ? getWidth() : getHeight();
  const int G = ContainerChrome::of(*this).G;
  const juce::Rectangle<int> frame(x0, y0, w0, h0);
  // Shown chrome takes a fixed number of pixels, so shares worked out for another container size
  // no longer fit. They are fed back as relative weights, which keeps their proportions while the
  // available length is measured again. A pending request goes first.
  if (layout != DrelTypes::layout_superposed) {
    if (juxtaposedSizes.isEmpty())
      initJuxtaposedEditorsSizes(requestedSizes);
    else if (domainRulerVisible || domainScrollbarVisible ||
             toolbarVisible != DrelTypes::toolbar_hidden || indexChooserVisible)
      initJuxtaposedEditorsSizes(requestedSizes.isEmpty() ? juce::Array<float>(juxtaposedSizes)
                                                          : requestedSizes);
  }
  auto f = [this](int k) {
    // A slot without a share gets zero size rather than reading past the list.
    return k >= 0 && k < juxtaposedSizes.size() ? juxtaposedSizes[k] : 0.0f;
  };
  // Shares are fractions of the whole extent across the domain, not of h0. If 300 of 400 pixels
  // are available to three equal views, each share is 0.25 and each view gets 0.25 * 400 = 100
  // pixels.
  const float L = (float)H;
  // Frame rectangles of what was placed, for the split bars.
  std::map<juce::Component *, juce::Rectangle<int>> placed;
  auto put = [&](juce::Component *comp, juce::Rectangle<int> r, int parentWidth) {
    if (comp == nullptr)
      return;
    // Kept unturned, so a bar can be put below its first component whatever the orientation.
    placed[comp] = r;
    const juce::Rectangle<int> t = turned(r, vertical, parentWidth);
    // Views go through setViewRect() so that a changed extent gets them drawn again; other
    // components just take their bounds.
    if (auto *v = dynamic_cast<DrelEditor *>(comp))
      setViewRect(v, t);
    else
      comp->setBounds(t);
  };
  auto placeBars = [&](int x, int w, int parentWidth) {
    for (EditorResizerBar *b : splitBars) {
      // A bar sits at the lower edge of its first component, so that component has to be placed
      // before this runs; one that was not placed leaves the bar at y = 0.
      auto it = placed.find(b->getFirstComponent());
      const int y = it != placed.end() ? it->second.getBottom() : 0;
      put(b, {x, y, w, G}, parentWidth);
    }
  };
  const bool tabsTop = tabsVisible && tabsPosition;
  juce::Array<DrelEditor *> jux;
  for (DrelEditor *v : editors)
    if (isJuxtaposedGroup(v))
      jux.add(v);
  const int S = countGroup("superposed", false);

  switch (layout) {
  case DrelTypes::layout_superposed:
    put(tabbedContainer.get(), frame, getWidth());
    viewsArea = (tabsTop ? frame.withTrimmedTop(tabsSize) : frame).toDouble();
    break;
  case DrelTypes::layout_juxtaposed: {
    float y = (float)y0;
    // One share per entry of editors, null ones included, so the index serves both lists.
    for (int i = 0; i < editors.size(); ++i) {
      DrelEditor *v = editors[i];
      const float h = f(i) * L;
      if (v != nullptr)
        put(v, {x0, (int)y, w0, (int)h}, getWidth());
      // The position stays a float and is cut to whole pixels only when placed, so fractions add
      // up instead of being lost at each view. A view less than a pixel high takes no gap either.
      if ((int)h > 0)
        y += h + (float)G;
    }
    placeBars(x0, w0, getWidth());
    viewsArea = frame.toDouble();
    break;
  }
  case DrelTypes::layout_mixed_juxtaposed:
  case DrelTypes::layout_mixed_juxtaposed_last: {
    const bool last = layout == DrelTypes::layout_mixed_juxtaposed_last;
    // The group of superposed views takes one slot of its own: slot 0 in layout_mixed_juxtaposed,
    // the slot after the juxtaposed views in the other. findJuxtaposedEditorsSizes() writes the
    // shares in the same order.
    const int slotsEnd = jux.size() + (S > 0 ? 1 : 0);
    int slot = 0, y = y0;
    if (!last && tabbedContainer != nullptr) {
      // Without juxtaposed views the tabs take the whole frame, whatever the shares say.
      if (jux.isEmpty()) {
        put(tabbedContainer.get(), frame, getWidth());
      } else {
        const int h = (int)(f(0) * L);
        put(tabbedContainer.get(), {x0, y0, w0, h}, getWidth());
        y = y0 + h + G;
      }
      slot = 1;
    }
    for (DrelEditor *v : jux) {
      if (slot >= slotsEnd)
        break;
      const int h = (int)(f(slot) * L);
      put(v, {x0, y, w0, h}, getWidth());
      y += h + G;
      ++slot;
    }
    // The bars can go in before the trailing tabbed container, since in that layout it is only
    // ever a bar's second component.
    placeBars(x0, w0, getWidth());
    if (last && tabbedContainer != nullptr) {
      if (jux.isEmpty())
        put(tabbedContainer.get(), frame, getWidth());
      else
        put(tabbedContainer.get(), {x0, y, w0, (int)(f(slot) * L)}, getWidth());
    }
    if (last && S > 0)
      for (DrelEditor *v : editors)
        if (v != nullptr)
          v->setBackgroundColor(v->getInnermostEditor()->getBackgroundColor().withAlpha(opacity));
    const int y0b = last ? y0 : y0 + (tabsVisible ? tabsSize : 0);
    viewsArea = juce::Rectangle<int>(x0, y0b, w0, H - y0b).toDouble();
    break;
  }
  case DrelTypes::layout_mixed_superposed:
  case DrelTypes::layout_editor_for_buffers: {
    put(tabbedContainer.get(), frame, getWidth());
    const juce::Rectangle<int> content = tabsTop ? frame.withTrimmedTop(tabsSize) : frame;
    viewsArea = content.toDouble();
    if (layout == DrelTypes::layout_mixed_superposed && !jux.isEmpty() &&
        mixedSuperposedComponent != nullptr) {
      // These views are children of the holder inside the tabs, so they start at y = 0 and are
      // turned within the holder's width, which for a vertical container is the height of the
      // unturned content.
      const int holderWidth = vertical ? content.getHeight() : content.getWidth();
      const float Lp = L + (float)(splitBars.size() * G);
      int y = 0;
      for (int k = 0; k < jux.size(); ++k) {
        const int h = (int)(f(k) * Lp);
        put(jux[k], {0, y, w0, h}, holderWidth);
        y += h + G;
      }
      placeBars(0, w0, holderWidth);
    }
    if (layout == DrelTypes::layout_editor_for_buffers) {
      // The buffer instances of a view share the height here, in place of the entries of editors.
      const juce::Array<DrelEditor *> shown = arrangeEditorInstancesForBuffers();
      const int holderWidth = vertical ? content.getHeight() : content.getWidth();
      const float Lp = L + (float)(splitBars.size() * G);
      int y = 0;
      for (int k = 0; k < shown.size(); ++k) {
        const int h = (int)(f(k) * Lp);
        put(shown[k], {0, y, w0, h}, holderWidth);
        y += h + G;
      }
      placeBars(0, w0, holderWidth);
    }
    break;
  }
  default:
    break;
  }
}

void EditorContainer::paint(juce::Graphics &g)
{
  // The tabbed container fills its content area opaquely over this fill.
  juce::Graphics::ScopedSaveState save(g);
  const EditorTabbedContainer *t = tabbedContainer.get();
  // The fill is left out only where the tabs really cover it: a hidden, transformed or translucent
  // tabbed container would let the unfilled pixels show. The opaque area is in the tabs' own
  // coordinates, hence the added position.
  if (t != nullptr && t->getParentComponent() == this && t->isVisible() && !t->isTransformed() &&
      t->getAlpha() == 1.0f)
    g.excludeClipRegion(t->getOpaqueArea() + t->getPosition());
  g.fillAll(backgroundColor);
}

void EditorContainer::paintOverChildren(juce::Graphics &g)
{
  // With the off-screen image in use, initCursorOffscreen() draws the cursor into that image
  // instead.
  if (!useCursorOffscreen)
    paintCursor(g);
}

void EditorContainer::mouseDown(const juce::MouseEvent &) {}

// ------------------------------------------------------------ resizer bars

void EditorContainer::addSplitBars()
{
  // Bars have to share the parent of the components they separate, because their bounds are in
  // that parent's coordinates.
  juce::Component *parent =
      layout == DrelTypes::layout_mixed_superposed     ? mixedSuperposedComponent.get()
      : layout == DrelTypes::layout_editor_for_buffers ? editorForBuffersComponent.get()
                                                       : this;
  if (parent != nullptr)
    for (EditorResizerBar *b : splitBars)
      parent->addAndMakeVisible(b);
}

// Only detaches the bars; they stay in splitBars and addSplitBars() can bring them back.
// deleteSplitBars() empties the list.
void EditorContainer::removeSplitBars()
{
  for (EditorResizerBar *b : splitBars)
    if (b->getParentComponent() != nullptr)
      b->getParentComponent()->removeChildComponent(b);
}

int EditorContainer::getBarCurrentPosition(EditorResizerBar *bar)
{
  return isVertical() ? bar->getX() : bar->getY();
}

// Moves a bar to p and passes the difference between its two neighbours, leaving their total size
// unchanged. Nothing moves when a neighbour is missing or is a hidden view, and 10 pixels is the
// limit for shrinking a neighbour.
void EditorContainer::setBarPosition(EditorResizerBar *bar, int p)
{
  juce::Component *A = bar->getFirstComponent(), *B = bar->getSecondComponent();
  if (A == nullptr || B == nullptr)
    return;
  auto *va = dynamic_cast<DrelEditor *>(A);
  auto *vb = dynamic_cast<DrelEditor *>(B);
  if ((va != nullptr && !va->getViewVisible()) || (vb != nullptr && !vb->getViewVisible()))
    return;
  // The bounds are set directly below, without setViewRect(), so the views have to be marked stale
  // by hand. Their change_all message waits for endResizing().
  if (va != nullptr)
    va->markStale();
  if (vb != nullptr)
    vb->markStale();
  if (!isVertical()) {
    // A positive d moves the bar up. From y = 100 to p = 70, d is 30: the first component loses 30
    // pixels and the second gains them. With a first component 100 high and p = -5, d is cut from
    // 105 to 90, which leaves it 10.
    int d = bar->getY() - p;
    if (A->getHeight() - d < 10)
      d = A->getHeight() - 10;
    else if (B->getHeight() + d < 10)
      d = 10 - B->getHeight();
    A->setBounds(A->getX(), A->getY(), A->getWidth(), A->getHeight() - d);
    bar->setTopLeftPosition(bar->getX(), bar->getY() - d);
    B->setBounds(B->getX(), B->getY() - d, B->getWidth(), B->getHeight() + d);
  } else {
    // After the quarter turn the first component lies to the right of the bar, so the signs are
    // reversed: from x = 100 to p = 80, d is 20, the first component widens by 20 and the second
    // narrows by 20.
    int d = bar->getX() - p;
    if (A->getWidth() + d < 10)
      d = 10 - A->getWidth();
    else if (B->getWidth() - d < 10)
      d = B->getWidth() - 10;
    A->setBounds(A->getX() - d, A->getY(), A->getWidth() + d, A->getHeight());
    bar->setTopLeftPosition(bar->getX() - d, bar->getY());
    B->setBounds(B->getX(), B->getY(), B->getWidth() - d, B->getHeight());
  }
  // Stores the dragged sizes as shares; otherwise the next resized() would put the old ones back.
  findJuxtaposedEditorsSizes();
  containerRefresh(-1, false, false);
  repaintUnlessSuppressed();
}

// Ends a drag: the shares are stored, the listener gets the new sizes, and the visible views
// beside the bar receive the change_all that setBarPosition() held back.
void EditorContainer::endResizing(EditorResizerBar *bar)
{
  findJuxtaposedEditorsSizes();
  outputSplit();
  for (juce::Component *c : {bar->getFirstComponent(), bar->getSecondComponent()})
    if (auto *v = dynamic_cast<DrelEditor *>(c))
      if (v->getViewVisible())
        v->objectChanged(DrelTypes::change_all, true);
  containerRefresh(-1, false, false);
  repaintUnlessSuppressed();
}

void EditorContainer::cursorChanged(juce::MouseCursor::StandardCursorType type)
{
  if (!listenerMuted && listener != nullptr)
    listener->cursorChanged(type);
}

void EditorContainer::resizerDoubleClicked(EditorResizerBar *) {}

// The reverse of placeViews(): reads the current bounds back into shares of the full extent, in
// the slot order that method expects. A container without extent keeps its old shares, since there
// is nothing to divide by.
void EditorContainer::findJuxtaposedEditorsSizes()
{
  const bool vertical = isVertical();
  const double L = vertical ? getWidth() : getHeight();
  if (L <= 0.0)
    return;
  auto size = [vertical, L](juce::Component *c) {
    return (float)((vertical ? c->getWidth() : c->getHeight()) / L);
  };
  juxtaposedSizes.clear();
  switch (layout) {
  case DrelTypes::layout_mixed_juxtaposed:
    // The tabs come first here and last in layout_mixed_juxtaposed_last, matching the slots in
    // placeViews().
    if (tabbedContainer != nullptr)
      juxtaposedSizes.add(size(tabbedContainer.get()));
    for (DrelEditor *v : editors)
      if (isJuxtaposedGroup(v))
        juxtaposedSizes.add(size(v));
    break;
  case DrelTypes::layout_mixed_juxtaposed_last:
    for (DrelEditor *v : editors)
      if (isJuxtaposedGroup(v))
        juxtaposedSizes.add(size(v));
    if (tabbedContainer != nullptr)
      juxtaposedSizes.add(size(tabbedContainer.get()));
    break;
  case DrelTypes::layout_mixed_superposed:
    for (DrelEditor *v : editors)
      if (isJuxtaposedGroup(v))
        juxtaposedSizes.add(size(v));
    break;
  case DrelTypes::layout_editor_for_buffers:
    // The buffer instances of the foremost view, as they stand.
    if (editorForBuffersComponent != nullptr)
      for (juce::Component *c : editorForBuffersComponent->getChildren())
        if (dynamic_cast<DrelEditor *>(c) != nullptr)
          juxtaposedSizes.add(size(c));
    break;
  default:
    // A null view still adds an entry, so that shares and editors keep the same indices.
    for (DrelEditor *v : editors)
      juxtaposedSizes.add(v != nullptr ? size(v) : 0.0f);
    break;
  }
}

void EditorContainer::outputSplit()
{
  if (listenerMuted || listener == nullptr)
    return;
  // One message holds "split" and at most 1023 sizes; more views take as
  // many messages as needed.
  constexpr int maxAtoms = 1024;
  const bool vertical = isVertical();
  const int n = editors.size();
  int from = 0;
  // The body runs at least once, so a container without views still sends a lone "split". With
  // 2000 views the messages carry 1023 and 977 sizes.
  do {
    const int count = juce::jmin(maxAtoms - 1, n - from);
    juce::Array<EditorAtom> list;
    EditorAtom head;
    head.kind = 2;
    head.text = "split";
    list.add(head);
    for (int i = from; i < from + count; ++i) {
      EditorAtom a;
      a.kind = 1;
      DrelEditor *v = editors[i];
      // Sizes go out in pixels across the domain, with 0 for a null view.
      a.intValue = v == nullptr ? 0 : (vertical ? v->getWidth() : v->getHeight());
      list.add(a);
    }
    listener->outputAtoms(list.size(), list.getRawDataPointer());
    from += count;
  } while (from < n);
}

// ------------------------------------------------------- opacity, colours

void EditorContainer::setOpacity(float o)
{
  if (o == opacity)
    return;
  // Out-of-range values are clamped, so 1.5 is stored as 1, and the views receive the clamped
  // value.
  opacity = juce::jlimit(0.0f, 1.0f, o);
  for (DrelEditor *v : editors)
    if (v != nullptr)
      v->setOpacity(opacity);
  containerRefresh(-1, false, true);
}

void EditorContainer::setColorShades(juce::Colour c)
{
  backgroundColor = c;
  // The selection colour is kept apart from the background: darker on a background of brightness
  // 0.8 or more, brighter on the rest.
  if (autoColorShades)
    regionSelectionColor = c.getBrightness() >= 0.8f ? c.darker(0.4f) : c.brighter(0.4f);
  for (DrelEditor *v : editors)
    if (v != nullptr)
      v->setBackgroundColor(c);
  if (tabbedContainer != nullptr)
    tabbedContainer->backgroundChanged(-1, c);
  if (domainScrollbar != nullptr)
    domainScrollbar->setScrollbarColor(true, c);
  if (indexChooser != nullptr)
    indexChooser->setIndexChooserBackgroundColor(c);
  if (domainRuler != nullptr)
    domainRuler->setDomainRulerBackgroundColor(c);
  if (toolbar != nullptr)
    toolbar->setToolbarBackgroundColor(c);
  for (EditorResizerBar *b : splitBars)
    b->setColor(true, c);
  repaintUnlessSuppressed();
  containerRefresh(-1, true, true);
  repaintUnlessSuppressed();
}

void EditorContainer::setSplitColor(bool first, juce::Colour c)
{
  for (EditorResizerBar *b : splitBars)
    b->setColor(first, c);
  repaintUnlessSuppressed();
}

// ---------------------------------------------------------- visible domain

double EditorContainer::getVisibleMin()
{
  if (editors.isEmpty() || editors[0] == nullptr)
    return 0.0;
  DrelEditor *v = editors[0];
  if (getWidth() <= 0 || getHeight() <= 0 || v->getWidth() <= 0 || v->getHeight() <= 0)
    return domainMin;
  return isVertical() ? v->editorGetInvY(0.0) : v->editorGetInvX(0.0);
}

double EditorContainer::getVisibleMax()
{
  if (editors.isEmpty() || editors[0] == nullptr)
    return 0.0;
  DrelEditor *v = editors[0];
  if (getWidth() <= 0 || getHeight() <= 0 || v->getWidth() <= 0 || v->getHeight() <= 0)
    return domainMax;
  return isVertical() ? v->editorGetInvY(getHeight()) : v->editorGetInvX(getWidth());
}

double EditorContainer::getVisibleRange()
{
  return getVisibleMax() - getVisibleMin();
}

// Sets the visible part of the domain and derives the scroll offset and zoom from the full extent
// held in hMin and range. With hMin 0, range 1000 and bounds 200 to 450, domainRange is 250,
// transposition -200 and zoom 4.
void EditorContainer::setDomainBounds(double min, double max)
{
  if (min == domainMin && max == domainMax)
    return;
  domainMin = min;
  domainMax = max;
  // Taken as an absolute value, so reversed bounds also give a positive range.
  domainRange = std::fabs(max - min);
  tellDomainChanged();
  transposition = hMin - domainMin;
  // Equal bounds leave the previous zoom in place instead of dividing by zero.
  if (domainRange != 0.0)
    zoom = range / domainRange;
  if (domainScrollbar != nullptr && domainScrollbarVisible)
    domainScrollbar->update();
  initHighlightOffscreen();
  if (cursorVisible && !cursorTemporaryInvisible)
    initCursorOffscreen();
  containerRefresh(-1, true, true);
}

// Sends three atoms: "key", then the modifier's name or the key code, then "down" or "up".
// Pressing shift gives key shift down; releasing a key with code 65 gives key 65 up.
void EditorContainer::outputKey(bool isModifier, DrelTypes::modifier_key modifier, int keyCode,
                                bool down)
{
  if (keyReporting == 0 || listenerMuted || listener == nullptr)
    return;
  EditorAtom atoms[3];
  atoms[0].kind = 2;
  atoms[0].text = "key";
  if (isModifier) {
    static const char *names[] = {"command", "control", "alt", "shift"};
    atoms[1].kind = 2;
    // A modifier outside the four names is sent as empty text, so the message still has three
    // atoms.
    atoms[1].text = modifier >= 0 && modifier <= 3 ? names[modifier] : "";
  } else {
    atoms[1].kind = 1;
    atoms[1].intValue = keyCode;
  }
  atoms[2].kind = 2;
  atoms[2].text = down ? "down" : "up";
  listener->outputAtoms(3, atoms);
}
