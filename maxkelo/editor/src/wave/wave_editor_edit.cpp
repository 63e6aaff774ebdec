// WaveEditor: the frame selection, selection drags, the pencil, the position
// display and the keys.
#include <cmath>

#include "keloeditor/wave/wave_editing.h"
#include "keloeditor/wave/wave_editor.h"

namespace {
// A frame count from a domain distance, bounded to the int range.
int framesFor(double v)
{
  return WaveShapes::toPixel(v);
}
} // namespace

// --------------------------------------------------------------- selection

juce::Array<int> WaveEditor::getSelection()
{
  return WaveEditing::selectionOf(selectionStart, selectionEnd);
}

void WaveEditor::setSelection(juce::Array<int> s, bool pair)
{
  WaveEditing::setSelection(selectionStart, selectionEnd, s, pair);
  // With noRepaint set the pair changes silently, and the overlay shows it at the next paint.
  if (!noRepaint)
    repaint();
}

juce::Range<double> WaveEditor::getSelectionBounds()
{
  return WaveEditing::selectionBounds(selectionStart, selectionEnd, step, offset);
}

void WaveEditor::setSelectionBounds(double start, double duration)
{
  // The paste cursor goes along with the pair because paint draws it just when start and end are
  // equal.
  WaveEditing::setSelectionBounds(selectionStart, selectionEnd, pasteCursorIndex, start, duration,
                                  step, offset);
}

void WaveEditor::editorSelectAll()
{
  // The end is one past the last frame: 100 frames give 0 and 100. An empty table gives 0 and 0,
  // which counts as no selection. Nothing is repainted here; the caller asks for that.
  selectionStart = 0;
  selectionEnd = frameCount();
}

void WaveEditor::editorDeselectAll()
{
  // paint and keyPressed read two equal frames as no selection, and -1 lies outside the table as
  // well.
  selectionStart = selectionEnd = -1;
}

void WaveEditor::refreshInnermost()
{
  // The refresh goes to the container of the innermost editor, which may differ from this view's
  // own. An editor without a container is left alone.
  DrelEditor *e = innermostEditor();
  if (e->getContainer() != nullptr)
    e->getContainer()->refresh();
}

void WaveEditor::reportChange(int first, int last)
{
  WaveEditing::reportChange(container, this, {first, last});
}

void WaveEditor::deleteViewSelection()
{
  // The table is used between retain and release. The change is reported after the release, with
  // the same frames the deletion was given.
  retain();
  if (waveInterface != nullptr && waveInterface->delete_interval != nullptr)
    waveInterface->delete_interval(object, data, dataOnset, selectionStart, selectionEnd);
  release();
  reportChange(selectionStart, selectionEnd);
}

// ---------------------------------------------------------- selection drag

void WaveEditor::startDragging(int x, int y, int, int, bool extend, bool)
{
  selecting = true;
  const int p = domainCoordinate(x, y);
  dragLastPixel = p;
  WaveEditing::startDrag(
      {selectionStart, selectionEnd, dragSelectionState, pasteCursorIndex, dragExtendsSelection},
      frameAtPixel(p), extend);
}

// Called for each move of a drag, with P as the anchor pixel and E as the signed extent along the
// domain. States 0 and 1 move the start of the selection, 2 and 3 its end; even states follow a
// move to higher pixels, odd ones a move to lower pixels. The branches first pick the state from E
// and the previous extent, then the switch moves that one edge.
void WaveEditor::setSelectionRect(int x, int y, int w, int h)
{
  const bool vertical = container != nullptr && container->isVertical();
  const int P = vertical ? y : x, E = vertical ? h : w;
  const int N = frameCount();
  const bool X = dragExtendsSelection;
  // The previous extent must be read before it is overwritten, since the direction of the move
  // comes from comparing the two.
  const int L = dragLastPixel;
  dragLastPixel = E;
  bool backwards = false;
  int &state = dragSelectionState;
  const double pointer = editorGetInvXIndex(P + E);

  if (E > 0 && E >= L) {
    if (state == 3)
      state = 2;
    else if (state == 1)
      state = 0;
    else if (state == 0 && (!X || pointer > selectionEnd)) {
      // An extending drag that takes the start past the end turns over: the old end becomes the
      // fixed start and the pointer now moves the end. With 10 to 20 and the pointer at 25, the
      // selection becomes 20 to 25.
      if (X)
        selectionStart = selectionEnd;
      state = 2;
    }
  } else if (E >= 0) {
    if (state == 0)
      state = 1;
    else if (state == 2)
      state = 3;
    else if (state == 3 && X && selectionStart > pointer) {
      // The mirror case: the end has been pulled below the start, so the old start becomes the
      // fixed end. With 10 to 20 and the pointer at 5, the selection becomes 5 to 10.
      selectionEnd = selectionStart;
      state = 1;
    }
  } else if (E > L) {
    // The pointer is on the low side of the anchor here, which decides below which pixel an
    // extending drag follows.
    backwards = true;
    if (state == 1)
      state = 0;
    else if (state == 0 && X && pointer > selectionEnd) {
      selectionStart = selectionEnd;
      state = 2;
    }
  } else {
    backwards = true;
    // An empty selection dragged to lower pixels grows from its start, whatever state it was in.
    if (selectionStart == selectionEnd) {
      state = 1;
    } else if (state == 0 && X) {
      state = 1;
    } else if (state == 2 && X) {
      state = 3;
      if (selectionStart > pointer) {
        selectionEnd = selectionStart;
        state = 1;
      }
    } else if (state == 3) {
      if (!X) {
        state = 1;
      } else if (selectionStart > pointer) {
        selectionEnd = selectionStart;
        state = 1;
      }
    }
  }

  // E may be negative: P = 100 and E = -30 give 70 and 100.
  const int low = juce::jmin(P, P + E), high = juce::jmax(P, P + E);
  switch (state) {
  case 0:
  case 1:
    // A plain drag puts the start at the low pixel and the end at the high one. An extending drag
    // moves its edge to the pointer itself, P + E, which is the high pixel going forward and the
    // low one going backwards.
    selectionStart = frameAtPixel(X && !backwards ? high : low);
    if (state == 1)
      selectionStart = juce::jmax(selectionStart, 0);
    break;
  case 2:
  case 3:
    selectionEnd = frameAtPixel(X && backwards ? low : high);
    if (state == 2)
      selectionEnd = juce::jmin(selectionEnd, N - 1);
    break;
  default:
    break;
  }
  // A drag replaces the paste cursor, which would otherwise show up again as soon as the selection
  // is empty.
  pasteCursorIndex = -1;
  refreshInnermost();
}

void WaveEditor::endSelecting()
{
  selecting = false;
  dragLastPixel = -1;
  refreshInnermost();
}

void WaveEditor::doubleClick(int, int, bool, bool)
{
  editorDeselectAll();
  pasteCursorIndex = -1;
}

bool WaveEditor::changePosition(int x, int y, bool on)
{
  changingPosition = on;
  movingX = x;
  movingY = y;
  if (!noRepaint)
    repaint();
  return true;
}

// ------------------------------------------------------------------ pencil

void WaveEditor::addToLocation(int x, int y, bool)
{
  // The pencil's last point must be set first, because dragWithCommand draws from it. With no
  // distance added, both ends of the first stroke are this same point.
  drawX = x;
  drawY = y;
  drawing = true;
  if (frameCount() > 0) {
    dragWithCommand(x, y, 0, 0);
    return;
  }
  const bool vertical = container != nullptr && container->isVertical();
  const double v = vertical ? editorGetInvX(x) : editorGetInvY(y);
  const double t = vertical ? editorGetInvY(y) : editorGetInvX(x);
  // The table is empty, so it is created long enough to reach the pointer. A step of 0 is taken as
  // 1 to keep the division defined.
  const int n = framesFor(t / (step == 0.0 ? 1.0 : step) + 0.5) + 1;
  if (n < 1 || waveInterface == nullptr || waveInterface->append == nullptr)
    return;
  retain();
  waveInterface->append(object, data, dataOnset, n, 0.0, v);
  // After the append, a ramp from 0 at the first frame to the pencil's value at the last one is
  // written over the new frames.
  if (waveInterface->interpolate != nullptr)
    waveInterface->interpolate(object, data, dataOnset, 0, n - 1, 0.0, v);
  release();
}

void WaveEditor::dragWithCommand(int x, int y, int dx, int dy)
{
  if (waveInterface == nullptr)
    return;
  const bool vertical = container != nullptr && container->isVertical();
  const int nx = x + dx, ny = y + dy;
  const int newPixel = domainCoordinate(nx, ny), oldPixel = domainCoordinate(drawX, drawY);
  // The two points are put in domain order, so that the values are passed from left to right even
  // when the pencil moves backwards.
  const bool newIsLeft = newPixel < oldPixel;
  const int lx = newIsLeft ? nx : drawX, ly = newIsLeft ? ny : drawY;
  const int rx = newIsLeft ? drawX : nx, ry = newIsLeft ? drawY : ny;
  const int N = frameCount();
  double lastValue = 0.0;
  if (N >= 1 && waveInterface->get != nullptr) {
    retain();
    // The last value is read before the table grows, as the appended frames start from it.
    lastValue = waveInterface->get(object, data, dataOnset, N - 1);
    release();
  }
  auto valueAt = [&](int px, int py) {
    const double v = vertical ? editorGetInvX(px) : editorGetInvY(py);
    // Values are held to the visible range, whichever of the two bounds is the larger.
    return juce::jlimit(juce::jmin(viewMin, viewMax), juce::jmax(viewMin, viewMax), v);
  };
  const int rightPixel = domainCoordinate(rx, ry);
  // A segment that ends within the table overwrites existing frames; one that goes past the last
  // frame appends instead.
  if (N >= 1 && rightPixel <= framePixel(N - 1)) {
    int first = juce::jmax(0, frameAtPixel(domainCoordinate(lx, ly)));
    int last = frameAtPixel(rightPixel);
    // The pixels may lie before the first frame or after the last, so both indices are brought
    // into 0 to N - 1 before the write.
    if (last < 0)
      last = first;
    last = juce::jmin(last, N - 1);
    if (first >= N)
      first = last;
    const double lv = valueAt(lx, ly), rv = valueAt(rx, ry);
    retain();
    if (waveInterface->interpolate != nullptr)
      waveInterface->interpolate(object, data, dataOnset, first, last, lv, rv);
    release();
    // The next move draws its segment from this point, which leaves no gap between two mouse
    // events.
    drawX = nx;
    drawY = ny;
    foregroundDirty = true;
    reportChange(first, last);
    return;
  }
  const double tRight = vertical ? editorGetInvY(ry) : editorGetInvX(rx);
  const double s = step == 0.0 ? 1.0 : step;
  // The count covers the distance from the end of the table, at N steps, to the right point.
  const int k = framesFor((tRight - N * s) / s + 0.5) + 1;
  if (k < 1 || waveInterface->append == nullptr)
    return;
  retain();
  waveInterface->append(object, data, dataOnset, k, lastValue, valueAt(rx, ry));
  release();
}

// -------------------------------------------------------------------- keys

void WaveEditor::arrowKeysTimerCallback()
{
  // Stopping the timer makes this a single shot, half a second after the last arrow key. The
  // listener hears of the keys once here, not at each press.
  arrowKeyDown = false;
  if (arrowKeysTimer != nullptr)
    arrowKeysTimer->stopTimer();
  if (listener != nullptr)
    listener->doAction("refresh");
}

// Left moves the start and right the end, each outwards; with ctrl the opposite edge moves
// inwards, and with alt both move. Distances are in pixels, so a press covers more frames when the
// view is zoomed out.
void WaveEditor::arrowKey(bool backward, const juce::ModifierKeys &mods)
{
  const int d = DrelUtilities::Modifiers::isShiftDown(mods) ? 5 : 1;
  const int N = frameCount();
  int &start = selectionStart, &end = selectionEnd;
  const bool ctrl = DrelUtilities::Modifiers::isCtrlDown(mods),
             alt = DrelUtilities::Modifiers::isAltDown(mods);
  if (backward) {
    if (ctrl) {
      // The edges stay at least 2 pixels apart, so shrinking does not carry one edge past the
      // other.
      end = frameAtPixel(juce::jmax(framePixel(start) + 2, framePixel(end) - d));
    } else {
      const int s = juce::jmax(0, frameAtPixel(framePixel(start) - d));
      // The end takes the shift left after the bound at 0, and before start is overwritten, so the
      // length is kept: 3 to 8 with s = 0 becomes 0 to 5.
      if (alt)
        end += s - start;
      start = s;
    }
  } else {
    if (ctrl) {
      start = frameAtPixel(juce::jmin(framePixel(start) + d, framePixel(end) - 2));
    } else {
      const int e = juce::jmin(N - 1, frameAtPixel(framePixel(end) + d));
      if (alt)
        start += e - end;
      end = e;
    }
  }
  arrowKeyDown = true;
  foregroundDirty = true;
  refreshInnermost();
  if (arrowKeysTimer == nullptr)
    arrowKeysTimer = std::make_unique<ArrowKeysTimer>(*this);
  arrowKeysTimer->startTimer(500);
}

bool WaveEditor::keyPressed(const juce::KeyPress &key)
{
  const juce::ModifierKeys mods = key.getModifiers();
  const bool command = DrelUtilities::Modifiers::isCommandDown(mods),
             shift = DrelUtilities::Modifiers::isShiftDown(mods);
  const int code = key.getKeyCode();
  const bool vertical = container != nullptr && container->isVertical();
  if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey) {
    // An empty selection has no edge to move, but the key still counts as handled.
    if (selectionStart != selectionEnd && !command)
      arrowKey(code == juce::KeyPress::leftKey, mods);
    return true;
  }
  if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey) {
    if (!command)
      return true;
    const int d = shift ? 5 : 1;
    const bool up = code == juce::KeyPress::upKey;
    // The value of d pixels along the value axis.
    double v;
    // Mapping a pixel d away from zero back to a value gives the increment. Screen y grows
    // downwards, so up subtracts there; in a vertical view values run along x and up adds.
    if (vertical)
      v = editorGetInvX(editorGetX(0.0) + (up ? d : -d));
    else
      v = editorGetInvY(editorGetY(0.0) + (up ? -d : d));
    // The selection's end is exclusive; the table's increment includes its end.
    const int last = selectionEnd - 1;
    // Frames 2 to 6 give a last of 5. An empty or cleared selection gives a last below its start,
    // and the table is left as it is.
    if (last >= selectionStart) {
      retain();
      if (waveInterface != nullptr && waveInterface->increment != nullptr)
        waveInterface->increment(object, data, dataOnset, selectionStart, last, v);
      release();
    }
    foregroundDirty = true;
    markChainStale(false);
    reportChange(selectionStart, selectionEnd);
    return true;
  }
  WaveEditing::LetterKeys letters;
  letters.selectAll = [this] {
    editorSelectAll();
    foregroundDirty = true;
    if (!noRepaint)
      repaint();
  };
  letters.frames = [this] { return frameCount(); };
  letters.keepDomain = [this] { updateLengthAndZoomToKeepDomain(); };
  return WaveEditing::letterKey(key, *this, letters);
}
