// What the point and event views share beyond their shapes: the extents of
// points, the value-grid spacing, the value scale of the range ruler and the
// time-range drag.
#include "bpf_common.h"

namespace bpfdetail {

namespace {
// This is the float nearest to 0.1 widened to double, so it lies slightly above 0.1. A range of
// exactly 0.1 therefore falls into the last branch of valueSteps and gets a step near 0.01.
constexpr double singleTenth = 0.10000000149011612;
// Bounds the label walk of the value scale: a view far from zero whose step
// no longer advances the value ends the walk.
constexpr int maxScaleSteps = 4096;
} // namespace

// The step depends on the value range alone. Label and subdivision density depend on how many
// pixels that step covers in the editor, so the same range can be labelled differently at another
// size.
ValueSteps valueSteps(DrelEditor &e, bool vert, double viewMin, double viewMax, int fh)
{
  ValueSteps out;
  double r = viewMax - viewMin;
  // With zero inside the view the larger side counts, not the whole span: -3 to 8 gives r = 8 and
  // a step of 1.
  if (viewMin < 0.0 && viewMax > 0.0)
    r = std::max(-viewMin, viewMax);
  double s = 1.0;
  // The negated comparison also catches NaN, so an empty, reversed, NaN or infinite range ends up
  // with a step of 1.
  if (!(r > 0.0) || !std::isfinite(r)) {
    s = 1.0;
  } else if (r > 1.0) {
    // s climbs until it reaches the range, then drops back one power of ten, leaving r / s above 1
    // and at most 10. A range of 70 gives step 10. A range of 30 also reaches 10, but 30 / 10 is
    // below 5, so the step becomes 2.
    while (r / s > 1.0)
      s *= 10.0;
    s /= 10.0;
    if (r / s < 5.0)
      s /= 5.0;
  } else if (r >= singleTenth) {
    s = singleTenth;
  } else {
    s = singleTenth;
    // Shrinks the step until it fits the range: 0.05 stops near 0.01. The test on s ends the loop
    // if s underflows to zero, and the check after the branches then puts 1 in its place.
    do
      s *= singleTenth;
    while (r / s < 1.0 && s > 0.0);
  }
  if (!(s > 0.0))
    s = 1.0;
  out.step = s;
  // Pixel distance from zero to v. The operands are swapped between the two cases because x grows
  // with the value while y shrinks.
  auto d = [&](double v) {
    return vert ? itrunc(e.editorGetX(v) - e.editorGetX(0.0))
                : itrunc(e.editorGetY(0.0) - e.editorGetY(v));
  };
  // Steps are skipped until labels are about a font height apart. With a height of 12, a step of
  // 12 pixels is labelled every time, 6 pixels every second, 3 pixels every fourth and 2 pixels
  // every sixth.
  const int dm = d(s);
  if (fh <= dm)
    out.labelEvery = 1;
  else if (2 * dm >= fh)
    out.labelEvery = 2;
  else if (4 * dm >= fh)
    out.labelEvery = 4;
  else
    out.labelEvery = 6;
  out.subdivisions = 2;
  out.subStep = s * 0.5;
  // Takes the finest split whose parts still cover more than 2 pixels, else stays at halves. A 24
  // pixel step on a linear axis rejects 10 parts, as 2.4 becomes 2, and takes 5.
  for (int k : {10, 5, 3})
    if (d(s / k) > 2) {
      out.subdivisions = k;
      out.subStep = s / k;
      break;
    }
  return out;
}

// Draws the two end labels, then the ruler's edge lines, then walks upwards from sc.lowest in
// groups of labelEvery steps. With sc.vertical set the values run along x and the texts are
// rotated; otherwise they run along y.
void drawValueScale(juce::Graphics &g, DrelEditor &e, const ValueScale &sc)
{
  const juce::Font &font = sc.font;
  g.setFont(font);
  const int fh = (int)font.getHeight();
  const double s = sc.steps.step, sub = sc.steps.subStep;
  const int every = sc.steps.labelEvery, subdivisions = sc.steps.subdivisions;
  const int a = sc.rulerSize;
  // Length of the label ticks, and the space kept free beside the text: a ruler of 20 gives 4.
  const int margin = a < 15 ? 3 : a / 5;
  const bool vert = sc.vertical;
  const int W = e.getWidth(), H = e.getHeight();
  const juce::Rectangle<int> clip = g.getClipBounds();
  double lo = sc.lowest;
  auto valuePix = [&](double v) { return vert ? e.editorGetX(v) : e.editorGetY(v); };
  auto width = [&](const juce::String &t) {
    // Off the message thread this lock waits for that thread, so a caller there must not hold
    // anything the message thread is waiting for.
    const juce::MessageManagerLock lock;
    return font.getStringWidth(t);
  };

  // Decimals: as many as keep the widest label inside the ruler.
  int decimals = 0;
  {
    // One value, two label groups above the lowest, is measured on behalf of all labels. A longer
    // number elsewhere in the view is not considered here.
    const double probe = 2.0 * every * s + lo;
    int w = width(DrelUtilities::formatDecimalString(DrelUtilities::labelNumber(probe), 0, false));
    if (a > w + margin + 4)
      for (int d = 1; d < 12; ++d) {
        const juce::String t =
            DrelUtilities::formatDecimalString(DrelUtilities::labelNumber(probe), d, sc.dropZeros);
        const int tw = width(t);
        // A further decimal must both widen the text and leave 4 pixels spare. When dropped zeros
        // make the text no wider, the search ends and the last decimal count that did widen it
        // stays.
        if (tw > w && a > tw + margin + 4 && (!vert || W > tw + margin + 4)) {
          decimals = d;
          w = tw;
        } else {
          break;
        }
      }
  }
  // A label and its margin stand in the ruler (a rotated one with its pad).
  const float room = (float)(a - margin - (vert ? 2 : 0));
  auto label = [&](double v) {
    const juce::MessageManagerLock lock;
    return DrelUtilities::rulerText(font, DrelUtilities::labelNumber(v, decimals, sc.dropZeros),
                                    room);
  };
  const juce::String minText = label(sc.viewMin), maxText = label(sc.viewMax);
  // The quarter turn maps (x, y) to (-y, x), so the text runs downwards from ty and its height
  // extends to the left of tx. Callers therefore pass the right edge of the text as tx, such as p
  // + half to centre it on p.
  auto rotated = [&](const juce::String &text, int w, float tx, float ty) {
    juce::Graphics::ScopedSaveState state(g);
    juce::TextLayout layout = e.getTextLayout(text, font, sc.foreground, (float)w);
    g.addTransform(
        juce::AffineTransform::rotation(juce::MathConstants<float>::halfPi).translated(tx, ty));
    layout.draw(g, juce::Rectangle<float>(0.0f, 0.0f, (float)w, (float)fh));
  };
  g.setColour(sc.foreground);
  if (vert) {
    const int mw = width(minText);
    rotated(minText, mw, (float)(fh + 1), (float)std::max(0, a - margin - mw));
    g.drawVerticalLine(W - 1, (float)(a - margin), (float)a);
    const int xw = width(maxText);
    rotated(maxText, xw, (float)(W - fh / 2 + 2), (float)std::max(0, a - margin - xw));
    g.drawVerticalLine(0, (float)(a - margin), (float)a);
    g.setColour(sc.dark);
    g.drawHorizontalLine(clip.getHeight() - 1, 0.0f, (float)W);
    g.setColour(sc.light);
    g.drawHorizontalLine(clip.getHeight(), 0.0f, (float)W);
  } else {
    const int mw = width(minText);
    g.drawSingleLineText(minText, std::max(0, a - margin - mw - 2), H);
    g.drawHorizontalLine(H - 1, (float)(a - margin), (float)a);
    const int xw = width(maxText);
    g.drawSingleLineText(maxText, std::max(0, a - margin - xw - 2), fh - 2);
    g.drawHorizontalLine(0, (float)(a - margin), (float)a);
    g.setColour(sc.dark);
    g.drawLine((float)(clip.getWidth() - 1), 0.0f, (float)(a - 1), (float)H);
    g.setColour(sc.light);
    g.drawLine((float)clip.getWidth(), 0.0f, (float)a, (float)H);
  }
  g.setColour(sc.foreground);
  // Labels and ticks, stepped in double precision; the walk ends when the
  // value no longer advances.
  if (!(s > 0.0) || !std::isfinite(lo))
    return;
  // Whole label groups below the view are skipped, keeping their phase, so
  // a view far above the content still gets its ticks within the walk.
  const double group = every * s;
  if (group > 0.0 && lo < sc.viewMin - group) {
    // Skipping whole groups keeps the same values labelled. With lowest 0, step 10, two steps per
    // label and a view from 95, floor(95 / 20) * 20 moves the start to 80, and labels still fall
    // on 80, 100, 120.
    const double skip = std::floor((sc.viewMin - lo) / group) * group;
    if (std::isfinite(skip))
      lo += skip;
  }
  // Snaps the first label to a multiple of the step: lowest 7 with step 2 starts at 6.
  double v = std::trunc(lo / s) * s;
  for (int k = 0; v < sc.viewMax && k < maxScaleSteps; ++k) {
    if (sc.viewMin <= v && v <= sc.viewMax) {
      const int p = itrunc(valuePix(v));
      const int half = fh / 2;
      // Inner labels must not run into the end labels drawn above. With y values, a height of 200
      // and a font height of 12, a label is drawn only for p below 182; its tick is drawn
      // regardless.
      const bool fits = vert ? (fh < p - half && p + half < W - fh) : (p + half < H - fh);
      if (fits) {
        const juce::String text = label(v);
        const int w = width(text) + (vert ? 2 : 0);
        if (vert)
          rotated(text, w, (float)(p + half), (float)std::max(0, a - margin - w));
        else
          g.drawSingleLineText(text, std::max(0, a - margin - w - 2), p + half - 2);
      }
      if (vert)
        g.drawVerticalLine(p, (float)(a - margin), (float)a);
      else
        g.drawHorizontalLine(p, (float)(a - margin), (float)a);
    }
    // A group that starts below the view can still reach into it, so its short ticks are tested
    // separately from its label. subdivisions * sub is one whole step, and j runs up to it, so the
    // last tick of a step falls on the first of the next.
    if (sc.viewMin < v + every * s + subdivisions * sub && every > 0) {
      for (int i = 0; i < every; ++i)
        for (int j = 0; j <= subdivisions; ++j) {
          const int p = itrunc(valuePix(v + i * s + j * sub));
          if (vert)
            g.drawVerticalLine(p, (float)(a - 2), (float)a);
          else
            g.drawHorizontalLine(p, (float)(a - 2), (float)a);
        }
    }
    const double nextLo = lo + every * s;
    const double next = std::trunc(nextLo / s) * s;
    // Written as a negation so that NaN ends the walk too. At 1e17 a step of 1 is lost in double
    // precision, and next equals v.
    if (!(next > v))
      break;
    lo = nextLo;
    v = next;
  }
}

// Relies on the points being in time order: it takes the last and first finite times, not the
// greatest and least. Times 2, 5, NaN give length 5 and start 0, because a start above zero is
// replaced by 0. Without a usable time the result is length 1 and start 0.
void pointsExtent(int n, const PointReader &point, double *length, double *start)
{
  if (n < 1) {
    *length = 1.0;
    *start = 0.0;
    return;
  }
  int i = n - 1;
  double last = 0.0, v = 0.0;
  point(i, &last, &v);
  while (!finiteF(last) && i > 0)
    point(--i, &last, &v);
  *length = finiteF(last) && last > 0.0 ? last : 1.0;
  int j = 0;
  double first = 0.0;
  point(j, &first, &v);
  while (!finiteF(first) && j < n - 1)
    point(++j, &first, &v);
  *start = finiteF(first) && first <= 0.0 ? first : 0.0;
}

void pointsValueRange(int n, const PointReader &point, double *min, double *max)
{
  if (n < 1) {
    *min = 0.0;
    *max = 1.0;
    return;
  }
  double lo = 100000000.0, hi = -100000000.0;
  for (int i = 0; i < n; ++i) {
    double t, v;
    point(i, &t, &v);
    if (std::isnan(v))
      continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // A flat curve gets a span of 1, so values that are all 5 give 5 to 6.
  if (lo == hi)
    hi = lo + 1.0;
  *min = lo;
  *max = hi;
}

// state chooses the edge that rangeDragStep moves next: 0 the start, 2 the end. Resetting lastDrag
// matters, as the first step compares its distance with it.
void rangeDragStart(int &state, bool &extending, int &lastDrag, double &start, double &end,
                    double &pasteCursor, double t, bool extend,
                    const std::function<void()> &deselectAll)
{
  extending = false;
  lastDrag = 0;
  pasteCursor = t;
  if (!extend) {
    deselectAll();
    start = end = t;
    state = 2;
  } else if (start == end) {
    start = end = t;
    state = 0;
    pasteCursor = hiddenCursor;
  } else {
    extending = true;
    // The nearer edge jumps to t, and a tie goes to the end. In a range of 2 to 10, t = 5 moves
    // the start (3 against 5) while t = 6 moves the end (4 against 4).
    if (t < start || (t <= end && itrunc(t - start) < itrunc(end - t))) {
      start = t;
      state = 0;
    } else {
      end = t;
      state = 2;
    }
  }
}

// P is the press position and D the signed drag distance. S 0 and 1 move selStart, 2 and 3 move
// selEnd; the odd states are entered when the drag turns leftwards. S and lastDrag carry over
// between calls, so steps must arrive in order after rangeDragStart.
void rangeDragStep(int &S, bool E, int &lastDrag, double &selStart, double &selEnd, int P, int D,
                   const std::function<double(double)> &timeAt)
{
  bool growing;
  if (D > 0)
    growing = lastDrag <= D;
  else if (D == 0)
    growing = false;
  else
    growing = D <= lastDrag;
  lastDrag = D;
  // tA and tB are the times at the left and right of press and pointer, whatever the drag
  // direction; tC is the time at the pointer.
  const double tA = timeAt(D >= 0 ? P : P + D), tB = timeAt(D >= 0 ? P + D : P);
  const double tC = timeAt(P + D);
  if (D >= 0) {
    if (growing) {
      if (S == 0) {
        if (!E) {
          S = 2;
        } else if (selEnd < tC) {
          // The dragged start has passed the end, so the edges trade roles. With 2 to 5 selected
          // and the pointer at 7, the start becomes 5 and the assignment at the bottom sets the
          // end to 7.
          selStart = selEnd;
          S = 2;
        }
      } else if (S == 1 || S == 3) {
        S = S == 1 ? 0 : 2;
      }
    } else {
      if (S == 0)
        S = 1;
      else if (S == 2)
        S = 3;
      else if (S == 3 && E && tC < selStart) {
        selEnd = selStart;
        S = 1;
      }
    }
  } else {
    if (!growing) {
      if (S == 0 && E && selEnd < tC) {
        selStart = selEnd;
        S = 2;
      } else if (S == 1) {
        S = 0;
      }
    } else if (S == 0) {
      if (E || selStart == selEnd)
        S = 1;
    } else if (S == 2) {
      if (E) {
        S = 3;
        if (selStart == selEnd) {
          S = 1;
        } else if (tC < selStart) {
          // The mirrored crossing: with 2 to 5 selected and the end dragged to 1, the end becomes
          // 2 and the start then becomes 1.
          selEnd = selStart;
          S = 1;
        }
      } else if (selStart == selEnd) {
        S = 1;
      }
    } else if (S == 3) {
      if (selStart == selEnd)
        S = 1;
      else if (E) {
        if (tC < selStart) {
          selEnd = selStart;
          S = 1;
        }
      } else {
        S = 1;
      }
    }
  }
  if (S == 0 || S == 1)
    selStart = (D > 0 && E) ? tB : tA;
  else if (S == 2 || S == 3)
    selEnd = (D < 0 && E) ? tA : tB;
}

// Finds the stretch of points needed to draw tStart to tEnd, with one neighbour before it and up
// to one point beyond the first at or past tEnd. For times 0 to 6 and a view of 2.5 to 4.5, the
// handle is point 2, points is 5 and visible is 4. A false return leaves *w at its defaults.
bool listWindow(const PointList &l, double tStart, double tEnd, bool finiteOnly, ListWindow *w)
{
  *w = ListWindow();
  if (l.first == nullptr || l.next == nullptr)
    return false;
  auto finiteTime = [finiteOnly](double t) { return !finiteOnly || finiteF(t); };
  double t = 0.0, v = 0.0;
  void *h = l.first(l.object, l.data, l.column, &t, &v);
  void *prev = nullptr;
  double prevT = 0.0, prevV = 0.0;
  int i = 0, startAt = -1, endAt = -1, lastAt = -1;
  for (; h != nullptr && i < l.limit; ++i) {
    if (startAt < 0) {
      // With finiteOnly set, a point with a non-finite time neither opens nor closes the window,
      // but it still counts in the indices.
      if (finiteTime(t) && t >= tStart) {
        startAt = i;
        // Beginning one point early lets the segment that enters the view from the left be drawn.
        // Only the first point of the list has no predecessor.
        if (prev != nullptr) {
          w->handle = prev;
          w->index = i - 1;
          w->t = prevT;
          w->v = prevV;
        } else {
          w->handle = h;
          w->index = i;
          w->t = t;
          w->v = v;
        }
      } else {
        prev = h;
        prevT = t;
        prevV = v;
      }
    }
    if (startAt >= 0 && endAt < 0 && finiteTime(t) && t >= tEnd)
      endAt = i;
    lastAt = i;
    if (endAt >= 0 && i > endAt)
      break;
    h = l.next(l.object, l.data, l.column, h, &t, &v);
  }
  if (startAt < 0)
    return false;
  // Stopped after the point past the end: is it the list's last?
  if (h != nullptr && endAt >= 0 && lastAt > endAt) {
    double nt, nv;
    w->toEnd = l.next(l.object, l.data, l.column, h, &nt, &nv) == nullptr;
  } else {
    w->toEnd = h == nullptr;
  }
  w->points = lastAt - w->index + 1;
  w->visible = 2 + ((endAt >= 0 ? endAt : lastAt) - startAt);
  return true;
}

} // namespace bpfdetail
