// MultiwaveEditor: the frame selection shared by all waves, keys, selection
// drags, the pencil on the foremost wave and the inner single-column editor.
#include <cmath>

#include "keloeditor/container/editor_inner_bar.h"
#include "keloeditor/wave/wave_editing.h"
#include "keloeditor/wave/multiwave_editor.h"

using DrelUtilities::Modifiers;

namespace {
double orOne(double v)
{
  return v == 0.0 ? 1.0 : v;
}
} // namespace

// --------------------------------------------------------------- selection

juce::Array<int> MultiwaveEditor::getSelection()
{
  return WaveEditing::selectionOf(selectionStart, selectionEnd);
}

void MultiwaveEditor::setSelection(juce::Array<int> s, bool asRange)
{
  // The range form needs two entries; a shorter array is passed on as a plain list, whatever
  // asRange says.
  WaveEditing::setSelection(selectionStart, selectionEnd, s, asRange && s.size() >= 2);
  if (!noRepaint)
    repaint();
}

juce::Range<double> MultiwaveEditor::getSelectionBounds()
{
  return WaveEditing::selectionBounds(selectionStart, selectionEnd, step, offset);
}

void MultiwaveEditor::setSelectionBounds(double time, double duration)
{
  WaveEditing::setSelectionBounds(selectionStart, selectionEnd, pasteCursorIndex, time, duration,
                                  step, offset);
}

// The end is one past the last frame, so it equals the frame count. Nothing is repainted here; the
// key handler does that itself.
void MultiwaveEditor::editorSelectAll()
{
  selectionStart = 0;
  selectionEnd = getSize(object);
}

void MultiwaveEditor::refreshInnermost()
{
  DrelEditor *e = innermostEditor();
  if (e->getContainer() != nullptr)
    e->getContainer()->refresh();
}

// Reads the selection at the moment of the call. dragWithCommand relies on this to report a drawn
// interval instead of the user's selection.
void MultiwaveEditor::reportChange()
{
  WaveEditing::reportChange(container, this, {viewForemostIndex, selectionStart, selectionEnd});
}

void MultiwaveEditor::deleteViewSelection()
{
  // The table is edited between retain and release, and the change is reported only after the
  // release.
  retain();
  if (multiwaveInterface != nullptr && multiwaveInterface->delete_interval != nullptr)
    multiwaveInterface->delete_interval(object, data, selectionStart, selectionEnd);
  release();
  reportChange();
}

void MultiwaveEditor::incrementSelection(int d)
{
  // Turns d pixels into a value step by moving from the pixel of value 0 and mapping back. For one
  // horizontal wave of height 100 with bounds 0..10, value 0 sits at pixel 100, so d = -1 reaches
  // pixel 99 and gives 0.1.
  const double delta =
      vertical() ? editorGetInvX(editorGetX(0.0) + d) : editorGetInvY(editorGetY(0.0) + d);
  // The selection's end is exclusive; the table's increment includes its end.
  const int last = selectionEnd - 1;
  if (last >= selectionStart) {
    retain();
    if (multiwaveInterface != nullptr && multiwaveInterface->increment != nullptr)
      multiwaveInterface->increment(object, data, viewForemostIndex, selectionStart, last, delta);
    release();
  }
  redrawChain();
  reportChange();
}

// Moves by pixels, so the speed on screen does not depend on the zoom. If the target pixel still
// belongs to the same frame, the end moves by one frame instead, otherwise the key would do
// nothing when zoomed in. At least one frame stays selected.
void MultiwaveEditor::moveSelectionEndToLeft(bool fast)
{
  const int target =
      juce::jmax(framePixel(selectionEnd) - (fast ? 5 : 1), framePixel(selectionStart) + 2);
  const int f = frameAtPixel(target);
  selectionEnd = juce::jmax(f == selectionEnd ? selectionEnd - 1 : f, selectionStart + 1);
}

// Mirror image of moveSelectionEndToLeft, with the end as the limit.
void MultiwaveEditor::moveSelectionStartToRight(bool fast)
{
  const int target =
      juce::jmin(framePixel(selectionStart) + (fast ? 5 : 1), framePixel(selectionEnd) - 2);
  const int f = frameAtPixel(target);
  selectionStart = juce::jmin(f == selectionStart ? selectionStart + 1 : f, selectionEnd - 1);
}

// ------------------------------------------------------------------- keys

void MultiwaveEditor::arrowKeysTimerCallback()
{
  // Fires once after the arrow keys have been quiet: the timer stops itself, then the listener is
  // asked for a refresh.
  arrowKeyDown = false;
  if (arrowKeysTimer != nullptr)
    arrowKeysTimer->stopTimer();
  if (listener != nullptr)
    listener->doAction("refresh");
}

void MultiwaveEditor::arrowAlongDomain(bool backward, const juce::ModifierKeys &mods)
{
  if (arrowKeysTimer == nullptr)
    arrowKeysTimer = std::make_unique<ArrowKeysTimer>(*this);
  // Stopped before the move and started again at the end, so a held key keeps postponing the
  // refresh.
  arrowKeysTimer->stopTimer();
  const int s = Modifiers::isShiftDown(mods) ? 5 : 1;
  const int frames = getSize(object);
  if (Modifiers::isAltDown(mods)) {
    if (backward) {
      int f = frameAtPixel(framePixel(selectionStart) - s);
      if (f == selectionStart)
        f = selectionStart - 1;
      f = juce::jmax(0, f);
      // Alt moves the selection as a whole. The end must be shifted before the start is
      // overwritten, because the distance comes from the old start: 10..20 with f = 8 becomes
      // 8..18.
      selectionEnd += f - selectionStart;
      selectionStart = f;
    } else {
      int f = frameAtPixel(framePixel(selectionEnd) + s);
      if (f == selectionEnd)
        f = selectionEnd + 1;
      f = juce::jmin(frames - 1, f);
      // Same order rule as above, this time with the old end.
      selectionStart += f - selectionEnd;
      selectionEnd = f;
    }
  } else if (Modifiers::isCtrlDown(mods)) {
    // Ctrl shrinks the selection: backward pulls the end in, forward pushes the start in. Without
    // a modifier the branches below extend it on the side of the arrow.
    if (backward)
      moveSelectionEndToLeft(Modifiers::isShiftDown(mods));
    else
      moveSelectionStartToRight(Modifiers::isShiftDown(mods));
  } else if (backward) {
    int f = frameAtPixel(framePixel(selectionStart) - s);
    if (f == selectionStart)
      f = selectionStart - 1;
    selectionStart = juce::jmax(0, f);
  } else {
    int f = frameAtPixel(framePixel(selectionEnd) + s);
    if (f == selectionEnd)
      f = selectionEnd + 1;
    selectionEnd = juce::jmin(frames - 1, f);
  }
  arrowKeyDown = true;
  DrelEditor *e = this;
  // Inner editors show the same selection change, so the whole chain is marked. The limit of 64
  // ends the walk even if the chain were to loop.
  for (int i = 0; i < 64 && e != nullptr; ++i) {
    e->markStale();
    if (auto *m = dynamic_cast<MultiwaveEditor *>(e))
      m->foregroundDirty = true;
    e = e->getInnerEditor();
  }
  refreshInnermost();
  // Milliseconds until arrowKeysTimerCallback, counted from the latest arrow key.
  arrowKeysTimer->startTimer(500);
}

void MultiwaveEditor::moveForemost(bool previous)
{
  const int n = getColumnCount();
  int next;
  if (allColumnsVisible) {
    next = juce::jlimit(0, juce::jmax(0, n - 1), viewForemostIndex + (previous ? -1 : 1));
  } else {
    // Steps through display positions, not column numbers: with columns 0, 3 and 5 shown, going on
    // from 3 leads to 5. A hidden foremost wave restarts at the first shown one. Both ends stop
    // without wrapping.
    int p = visibleColumnIndexes.indexOf(viewForemostIndex);
    if (p < 0)
      p = 0;
    else
      p = juce::jlimit(0, juce::jmax(0, visibleColumnIndexes.size() - 1), p + (previous ? -1 : 1));
    next = visibleColumnIndexes.isEmpty() ? 0 : visibleColumnIndexes[p];
  }
  viewForemostIndex = next;
  foregroundDirty = true;
  if (container != nullptr)
    container->containerRefresh(container->getIndexOfView(this), true, true);
}

bool MultiwaveEditor::keyPressed(const juce::KeyPress &key)
{
  const juce::ModifierKeys mods = key.getModifiers();
  const bool command = Modifiers::isCommandDown(mods), shift = Modifiers::isShiftDown(mods);
  const int code = key.getKeyCode();
  const bool v = vertical();
  const bool left = code == juce::KeyPress::leftKey, right = code == juce::KeyPress::rightKey;
  const bool up = code == juce::KeyPress::upKey, down = code == juce::KeyPress::downKey;
  if (left || right || up || down) {
    // Arrows along the domain change the selection. Across it they change values when command is
    // held, and otherwise the foremost wave.
    const bool alongDomain = v ? (up || down) : (left || right);
    if (alongDomain) {
      if (selectionStart != selectionEnd && !command)
        arrowAlongDomain(left || up, mods);
    } else if (command) {
      // The sign is in pixels, not values: up is -1 because y grows downwards, and
      // incrementSelection turns that into a rise.
      incrementSelection(((up || left) ? -1 : 1) * (shift ? 5 : 1));
    } else {
      // Up and right both mean the previous position, as position 0 is the top band horizontally
      // and the rightmost band vertically.
      moveForemost(up || right);
    }
    return true;
  }
  // The shared key handler receives callbacks for what depends on this editor; its result tells
  // whether the key was used.
  WaveEditing::LetterKeys letters;
  letters.selectAll = [this] {
    editorSelectAll();
    foregroundDirty = true;
    if (!noRepaint)
      repaint();
  };
  letters.frames = [this] { return getSize(object); };
  letters.keepDomain = [this] { updateLengthAndZoomToKeepDomain(); };
  return WaveEditing::letterKey(key, *this, letters);
}

// --------------------------------------------------------- selection drag

void MultiwaveEditor::startDragging(int x, int y, int, int, bool shift, bool)
{
  // A press on a wave brings it to the front; a miss keeps the current one.
  const int w = getWaveIndexAtPoint(x, y);
  if (w >= 0)
    viewForemostIndex = w;
  selecting = true;
  dragLastPixel = vertical() ? y : x;
  WaveEditing::startDrag(
      {selectionStart, selectionEnd, dragSelectionState, pasteCursorIndex, dragExtendsSelection},
      frameAtPixel(dragLastPixel), shift);
}

void MultiwaveEditor::setSelectionRect(int x, int y, int w, int h)
{
  // a is the pixel where the drag began and d its signed extent along the domain, so a + d is the
  // pointer.
  const int a = vertical() ? y : x, d = vertical() ? h : w;
  const int last = dragLastPixel;
  dragLastPixel = d;
  const bool X = dragExtendsSelection;
  const int frames = getSize(object);
  const int pointer = frameAtPixel(a + d);
  // States 0 and 1 move the start of the selection, 2 and 3 its end. Within a pair, 1 and 3 stand
  // for movement towards lower frames, 0 and 2 for movement towards higher ones. The first block
  // updates the state, the second moves the edge.
  int &state = dragSelectionState;
  int &start = selectionStart, &end = selectionEnd;
  if (d == 0 || (d > 0 && d < last)) {
    if (state == 0)
      state = 1;
    else if (state == 2)
      state = 3;
    else if (state == 3 && X && pointer < start) {
      // The dragged end has passed the start, so the edges swap roles. With 10..20 and the pointer
      // at frame 8, the end becomes 10 and the start then follows the pointer, giving 8..10.
      end = start;
      state = 1;
    }
  } else if (d > 0) {
    if (state == 3)
      state = 2;
    else if (state == 1)
      state = 0;
    else if (state == 0 && (!X || pointer > end)) {
      // When extending, the start has to be dragged beyond the end before the end takes over. In a
      // fresh drag any forward movement switches to the end.
      if (X)
        start = end;
      state = 2;
    }
  } else if (d > last) {
    if (state == 1)
      state = 0;
    else if (state == 0 && X && pointer > end) {
      start = end;
      state = 2;
    }
  } else {
    if (X && state == 0) {
      state = 1;
    } else if (X && state == 2) {
      state = 3;
      if (start == end || pointer < start) {
        end = start;
        state = 1;
      }
    } else if (start == end) {
      state = 1;
    } else if (state == 3 && (!X || pointer < start)) {
      if (X)
        end = start;
      state = 1;
    }
  }
  // In a fresh drag this frame pins the edge opposite the pointer: the start when dragging
  // forward, the end when dragging backward. An extending drag ignores it, and the active edge
  // follows the pointer.
  const int anchor = frameAtPixel(a);
  if (d >= 0) {
    if (state == 0 || state == 1) {
      start = X ? pointer : anchor;
      if (state == 1)
        start = juce::jmax(0, start);
    } else if (state == 2 || state == 3) {
      end = pointer;
      if (state == 2)
        end = juce::jmin(frames - 1, end);
    }
  } else {
    if (state == 0 || state == 1) {
      start = pointer;
      if (state == 1)
        start = juce::jmax(0, start);
    } else if (state == 2 || state == 3) {
      end = X ? pointer : anchor;
      if (state == 2)
        end = juce::jmin(frames - 1, end);
    }
  }
  // Dragging a range drops the paste cursor.
  pasteCursorIndex = -1;
  refreshInnermost();
}

void MultiwaveEditor::endSelecting()
{
  selecting = false;
  dragLastPixel = -1;
  refreshInnermost();
}

bool MultiwaveEditor::changePosition(int x, int y, bool on)
{
  changingPosition = on;
  movingX = x;
  movingY = y;
  if (!noRepaint)
    repaint();
  return true;
}

// ----------------------------------------------------------------- pencil

double MultiwaveEditor::pointValue(int x, int y)
{
  // Uses the band and bounds of the foremost wave even when the pointer has left that band, so a
  // pencil stroke stays on the wave it began on.
  int start = 0, size = 0;
  getWavePixelRange(juce::jmax(0, getPositionOfColumn(viewForemostIndex)), &start, &size);
  if (viewLayoutIndex != 1) {
    const int count = juce::jmax(1, getShownCount());
    size = (vertical() ? getWidth() : getHeight()) / count;
  }
  double lo = 0, hi = 0;
  columnBounds(viewForemostIndex, &lo, &hi);
  const double span = orOne(std::fabs(hi - lo));
  return vertical() ? editorGetInvXInRange(x, lo, span, start, size)
                    : editorGetInvYInRange(y, lo, span, start, size);
}

double MultiwaveEditor::pointDomain(int x, int y)
{
  return vertical() ? editorGetInvY(y) : editorGetInvX(x);
}

double MultiwaveEditor::pointFrame(int x, int y)
{
  return editorGetInvXIndex(vertical() ? y : x);
}

void MultiwaveEditor::addToLocation(int x, int y, bool)
{
  const int w = getWaveIndexAtPoint(x, y);
  if (w >= 0)
    viewForemostIndex = w;
  // Both the current and the previous point start at the press, so the first dragWithCommand call
  // with no movement edits just the frame under the pointer.
  drawX = lastDrawX = x;
  drawY = lastDrawY = y;
  drawing = true;
  // Interpolation needs existing frames; an empty table is filled up to the pointer instead.
  if (getSize(object) > 0)
    dragWithCommand(x, y, 0, 0);
  else
    fillEmptyView(x, y);
}

void MultiwaveEditor::dragWithCommand(int x, int y, int dx, int dy)
{
  _drelGuiInterfaceMultiwave *t = multiwaveInterface;
  if (t == nullptr)
    return;
  const int nx = x + dx, ny = y + dy;
  const int frames = getSize(object);
  const double fNew = pointFrame(nx, ny), fOld = pointFrame(drawX, drawY);
  // The stroke is a line from the last point to the new one. Sorting its ends by frame lets it run
  // in either direction, and the frames between two mouse events are filled too.
  const bool newIsLeft = fNew < fOld;
  const double vNew = pointValue(nx, ny), vOld = pointValue(drawX, drawY);
  const double rightFrame = newIsLeft ? fOld : fNew;
  const int column = viewForemostIndex;
  if (frames == 0 || rightFrame > frames - 1) {
    double lastValue = 0.0;
    // The last existing value is handed to append along with the pointer's value. An empty column
    // uses 0.
    if (frames > 0 && t->get != nullptr) {
      retain();
      lastValue = t->get(object, data, column, frames - 1);
      release();
    }
    const double tNew = pointDomain(nx, ny);
    const double startTime = frames * step;
    // The extra 1 includes the frame under the pointer. With 100 frames, step 0.1 and a pointer at
    // 10.3, a conversion result of 3 gives k = 4, for frames 100 to 103. A k below 1 appends
    // nothing.
    const int k = WaveShapes::toPixel((tNew - startTime) / orOne(step) + 0.5) + 1;
    if (k >= 1 && t->append != nullptr) {
      retain();
      t->append(object, data, column, k, lastValue, vNew);
      release();
    }
    return;
  }
  // Frames are truncated and kept inside the table: a stroke from 7.8 back to 4.2 covers 4 to 7,
  // with the new value on the left.
  int first = juce::jmax(0, (int)(newIsLeft ? fNew : fOld));
  int last = (int)rightFrame;
  if (last < 0)
    last = first;
  last = juce::jmin(last, frames - 1);
  // Sorted first because jlimit needs its lower limit first, and the view's minimum may exceed its
  // maximum.
  const double lo = juce::jmin(viewMin, viewMax), hi = juce::jmax(viewMin, viewMax);
  const double leftValue = juce::jlimit(lo, hi, newIsLeft ? vNew : vOld);
  const double rightValue = juce::jlimit(lo, hi, newIsLeft ? vOld : vNew);
  retain();
  if (t->interpolate != nullptr)
    t->interpolate(object, data, column, first, last, leftValue, rightValue);
  release();
  lastDrawX = drawX;
  lastDrawY = drawY;
  drawX = nx;
  drawY = ny;
  redrawChain();
  // reportChange sends the selection fields, so they briefly hold the drawn interval. They must be
  // restored afterwards, or drawing would alter the user's selection.
  const int s = selectionStart, e = selectionEnd;
  selectionStart = first;
  selectionEnd = last;
  reportChange();
  selectionStart = s;
  selectionEnd = e;
}

void MultiwaveEditor::fillEmptyView(int x, int y)
{
  _drelGuiInterfaceMultiwave *t = multiwaveInterface;
  if (t == nullptr || t->append == nullptr)
    return;
  const double v = pointValue(x, y), time = pointDomain(x, y);
  const int k = WaveShapes::toPixel(time / orOne(step) + 0.5) + 1;
  if (k < 1)
    return;
  retain();
  // Creates the frames up to the pointer, then ramps from 0 at frame 0 to v at frame k - 1. The
  // pointer at time 4 with step 1 needs k = 5 to reach frame 4.
  t->append(object, data, viewForemostIndex, k, 0.0, v);
  if (t->interpolate != nullptr)
    t->interpolate(object, data, viewForemostIndex, 0, k - 1, 0.0, v);
  release();
}

juce::String MultiwaveEditor::getDrawingValueString()
{
  return juce::String::formatted("%.7g - %.7g", editorGetInvX(drawX), editorGetInvY(drawY));
}

juce::String MultiwaveEditor::getMovingCoordinatesString()
{
  return juce::String::formatted("%.7g - %.7g", editorGetInvX(movingX), editorGetInvY(movingY));
}

// ----------------------------------------------------------- inner editor

void MultiwaveEditor::doubleClick(int x, int y, bool command, bool)
{
  // A plain double click clears the selection and the paste cursor, with -1 meaning none.
  // Superposed waves do the same even with command, since no band identifies a wave to open.
  if (!command || viewLayoutIndex == 1) {
    pasteCursorIndex = -1;
    selectionStart = selectionEnd = -1;
    return;
  }
  const int count = getShownCount();
  if (count <= 0)
    return;
  int band = vertical() ? count - x / juce::jmax(1, getWidth() / count) - 1
                        : y / juce::jmax(1, getHeight() / count);
  band = juce::jlimit(0, count - 1, band);
  openEditorForWave(columnAtPosition(band));
  redrawChain();
}

void MultiwaveEditor::openEditorForWave(int column)
{
  _drelGuiInterfaceMultiwave *t = multiwaveInterface;
  if (t == nullptr || t->get_wave == nullptr || container == nullptr)
    return;
  void *track = nullptr;
  _drel_guiInterface *table = nullptr;
  char *name = nullptr;
  retain();
  t->get_wave(object, data, column, &track, &table, &name);
  release();
  // A table that gives no name leads to a title such as "wave 2".
  const juce::String title =
      name != nullptr ? juce::String::fromUTF8(name) : juce::String::formatted("wave %d", column);
  if (track == nullptr || table == nullptr)
    return;
  // Created before the current inner editor is closed, so a failure leaves that one in place.
  DrelEditor *inner = container->createEditor(track, data, table);
  if (inner == nullptr)
    return;
  closeInnerEditor();
  // ownedInnerEditor holds ownership and innerEditor is the plain pointer used elsewhere; the two
  // must change together.
  ownedInnerEditor.reset(inner);
  innerEditor = inner;
  inner->setViewName(title);
  inner->setDataOnset(column);
  inner->setOpacity(1.0f);
  inner->setParentEditor(this);
  inner->setBackgroundColor(backgroundColor.withAlpha(1.0f));
  inner->setViewBounds(viewMin, viewMax);
  inner->setShape(getShape());
  addAndMakeVisible(inner);
  setInnerBar(createEditorInnerBar(this, inner));
  addAndMakeVisible(innerBar.get());
  container->updateContainer(true, false);
  // Comes last because resized places both the bar and the editor, and both must be set by then.
  resized();
}

// Does nothing visible when no inner editor is open. The bar goes first, as it was created for
// that editor.
void MultiwaveEditor::closeInnerEditor()
{
  if (innerBar != nullptr)
    removeChildComponent(innerBar.get());
  innerBar.reset();
  if (innerEditor != nullptr) {
    // The editor is unlinked from its parent and from the component tree, and the plain pointer
    // cleared, before the reset destroys it. The calls that follow then see no inner editor.
    innerEditor->setParentEditor(nullptr);
    removeChildComponent(innerEditor);
    innerEditor = nullptr;
    ownedInnerEditor.reset();
    if (container != nullptr)
      container->updateContainer(true, false);
    resized();
    redrawChain();
  }
}

void MultiwaveEditor::replaceInnerEditor(juce::Component *oldEditor, juce::Component *newEditor)
{
  auto *replacement = dynamic_cast<DrelEditor *>(newEditor);
  // Ownership of the new editor passes to this object only beyond this check; on return it stays
  // with the caller.
  if (oldEditor == nullptr || oldEditor != innerEditor || replacement == nullptr)
    return;
  removeChildComponent(innerEditor);
  // Destroys the old editor, which is why it leaves the component tree first. The inner bar is
  // kept.
  ownedInnerEditor.reset(replacement);
  innerEditor = replacement;
  replacement->setOpacity(1.0f);
  replacement->setParentEditor(this);
  addAndMakeVisible(replacement);
  if (container != nullptr)
    container->updateContainer(true, true);
  resized();
}

void MultiwaveEditor::updateLengthAndZoomToKeepDomain()
{
  if (container == nullptr)
    return;
  double length = 0.0, start = 0.0;
  getOriginalLength(&length, &start);
  const double oldEnd = length + start;
  const int frames = getSize(object);
  // Measured before the range maximum changes below, because framePixel depends on the container's
  // range. This pixel is what the new zoom has to preserve.
  const int p = framePixel(frames - 1);
  const double dataEnd = (frames - 1) * step + offset;
  // The range grows when the data runs past it. If it ended exactly at the old data end, it
  // follows the new end, even to a shorter length.
  if (container->getRangeMax() < dataEnd || container->getRangeMax() == oldEnd)
    container->setRangeMax(dataEnd);
  const double denominator = (container->getTransposition() + dataEnd) * domainExtent();
  // Solves the pixel formula for the zoom. With range maximum 20, p = 500, no transposition, data
  // end 10 and extent 1000, the zoom is 20 * 500 / 10000 = 1. A zero denominator keeps the current
  // zoom.
  if (denominator != 0.0)
    container->setZoom(container->getRangeMax() * p / denominator);
  container->updateContainer(false, false);
}
