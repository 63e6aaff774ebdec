// The "points", "steps", "zerosteps", "envelope", "peaks" and "zeropeaks"
// shapes: one mark per frame while few frames share a pixel, else one mark
// per pixel from the summary of the frames under it.
#include <cmath>

#include "keloeditor/wave/wave_shapes.h"

using WaveShapes::usable;

namespace {

struct Range {
  double first = 0.0, last = 0.0, fpp = 1.0, start = 0.0;
};

// The visible frames, frames per pixel and the drawing start. `before` and
// `after` widen the range by a frame at either end; `align` moves the start
// back to a multiple of the frames per pixel.
Range visible(const WaveShapeFrame &f, bool before, bool after, bool align)
{
  Range r;
  r.first = f.frameAt(0.0) - (before ? 1.0 : 0.0);
  r.last = f.frameAt((double)f.domainExtent) + (after ? 1.0 : 0.0);
  if (r.last >= f.size)
    r.last = f.size - 1;
  r.first = juce::jmax(r.first, 0.0);
  r.last = juce::jmax(r.last, 0.0);
  const int n = juce::jmax(1, std::abs(f.pos(r.last) - f.pos(r.first)));
  r.fpp = std::fabs(r.last - r.first) / n;
  if (f.multi)
    r.fpp = (double)(float)r.fpp;
  if (r.fpp == 0.0)
    r.fpp = 1.0;
  r.start = align ? r.first - (int)(r.first - (int)(r.first / r.fpp) * r.fpp) : r.first;
  return r;
}

// A one-pixel line across the value axis at domain pixel d from a to b.
void across(juce::Graphics &g, const WaveShapeFrame &f, int d, int a, int b)
{
  if (a > b)
    std::swap(a, b);
  if (f.vertical)
    g.drawHorizontalLine(d, (float)a, (float)b);
  else
    g.drawVerticalLine(d, (float)a, (float)b);
}

// A line along the domain axis at value pixel v from domain pixel a to b.
void along(juce::Graphics &g, const WaveShapeFrame &f, int v, int a, int b, int thickness)
{
  if (a > b)
    std::swap(a, b);
  if (thickness == 1) {
    if (f.vertical)
      g.drawVerticalLine(v, (float)a, (float)b);
    else
      g.drawHorizontalLine(v, (float)a, (float)b);
  } else if (f.vertical) {
    g.drawLine((float)v, (float)a, (float)v, (float)b, (float)thickness);
  } else {
    g.drawLine((float)a, (float)v, (float)b, (float)v, (float)thickness);
  }
}

// The far edge of the value axis (bottom, or left in the vertical view).
int lowEdge(const WaveShapeFrame &f)
{
  return f.vertical ? f.bandOffset : f.bandOffset + f.bandSize;
}

// A rectangle spanning domain pixels d0..d1 and value pixels v0..v1.
void block(juce::Graphics &g, const WaveShapeFrame &f, int d0, int d1, int v0, int v1)
{
  const int d = juce::jmin(d0, d1), dl = std::abs(d1 - d0);
  const int v = juce::jmin(v0, v1), vl = std::abs(v1 - v0);
  if (f.vertical)
    g.fillRect(v, d, vl, dl);
  else
    g.fillRect(d, v, dl, vl);
}

juce::Point<float> at(const WaveShapeFrame &f, int d, int v)
{
  return f.vertical ? juce::Point<float>((float)v, (float)d)
                    : juce::Point<float>((float)d, (float)v);
}

// Walks one bucket per pixel from the start: bucket k covers frames
// [b(k), b(k+1)) and is drawn at pos(start) + k. The last bucket that reaches
// the end of the track leaves out the last frame. `strictTail` draws that
// bucket only before the last visible pixel.
template <class Draw>
void buckets(const WaveShapeFrame &f, const Range &r, bool strictTail, Draw draw)
{
  const double fpp = r.fpp;
  double s = f.multi ? (double)(float)r.start : r.start;
  int a = (int)s, b = (int)(s + fpp + 0.5);
  int p = f.pos(r.start);
  const int pLast = f.pos(r.last);
  double mn = 0, mx = 0, ps = 0, ng = 0;
  while (p <= pLast && b < f.size) {
    f.source->summary(fpp, a, b - a, &mn, &mx, &ps, &ng);
    draw(p, mn, mx);
    s += fpp;
    if (p >= pLast)
      return;
    a = b;
    b = (int)(s + fpp + 0.5);
    ++p;
  }
  if (b < f.size)
    return;
  const int count = f.size - 1 - a;
  if (count <= 0 || (strictTail ? p >= pLast : p > pLast))
    return;
  f.source->summary(fpp, a, count, &mn, &mx, &ps, &ng);
  draw(p, mn, mx);
}

} // namespace

namespace WaveShapes {

void drawPoints(juce::Graphics &g, const WaveShapeFrame &f)
{
  if (f.size < 1 || f.values == nullptr)
    return;
  const Range r = visible(f, true, false, !f.multi);
  const int t = f.lineThickness;
  if (r.fpp <= 1.5) {
    for (int i = (int)r.start; i < (int)r.last && i < f.size - 1; ++i) {
      const float v = f.value(i);
      if (!usable(v)) // a NaN or infinite value makes no mark
        continue;
      along(g, f, f.valuePixel(v), f.pos(i), f.pos(i + 1), t);
    }
    return;
  }
  if (f.source == nullptr)
    return;
  buckets(f, r, false, [&](int p, double mn, double mx) {
    if (usable(mx))
      along(g, f, f.valuePixel(mx), p, p + 1, t);
    if (usable(mn))
      along(g, f, f.valuePixel(mn), p, p + 1, t);
  });
}

void drawSteps(juce::Graphics &g, const WaveShapeFrame &f, bool fromZero)
{
  if (f.size < 1 || f.values == nullptr)
    return;
  const bool before = !f.vertical || (fromZero && !f.multi);
  const Range r = visible(f, before, false, !f.multi);
  const int edge = lowEdge(f);
  const int z = f.valuePixel(0.0);
  const int base = fromZero ? z : edge;
  if (r.fpp <= 1.5) {
    const bool lines = r.fpp >= 1.0;
    for (int i = (int)r.start; i <= (int)r.last; ++i) {
      if (lines && f.multi && !fromZero && (f.vertical ? !(i < r.last) : i >= (int)r.last))
        break;
      const float v = f.value(i);
      if (!usable(v))
        continue;
      const int vp = f.valuePixel(v);
      if (lines)
        across(g, f, f.pos(i), vp, base);
      else
        block(g, f, f.pos(i), f.pos(i + 1), vp, base);
    }
    return;
  }
  if (f.source == nullptr)
    return;
  const bool strict = !f.vertical && (f.multi == fromZero);
  buckets(f, r, strict, [&](int p, double mn, double mx) {
    const double v = fromZero && std::fabs(mn) > std::fabs(mx) ? mn : mx;
    if (!usable(v))
      return;
    across(g, f, p, f.valuePixel(v), base);
  });
}

void drawPeaks(juce::Graphics &g, const WaveShapeFrame &f, bool fromZero)
{
  if (f.size < 1 || f.values == nullptr)
    return;
  const bool before = !(f.vertical && !f.multi && !fromZero);
  const Range r = visible(f, before, false, true);
  const int base = fromZero ? f.valuePixel(0.0) : lowEdge(f);
  auto bar = [&](int d, double v) {
    const int vp = f.valuePixel(v);
    if (vp != base)
      across(g, f, d, vp, base);
  };
  if (r.fpp <= 1.5) {
    for (int i = (int)r.start; i <= (int)r.last && i < f.size; ++i) {
      const float v = f.value(i);
      if (usable(v))
        bar(f.pos(i), v);
    }
    return;
  }
  if (f.source == nullptr)
    return;
  const bool strict = !f.vertical && (f.multi == fromZero);
  buckets(f, r, strict, [&](int p, double mn, double mx) {
    const double v = fromZero && std::fabs(mn) > std::fabs(mx) ? mn : mx;
    if (usable(v))
      bar(p, v);
  });
}

void drawEnvelope(juce::Graphics &g, const WaveShapeFrame &f)
{
  if (f.size < 1 || f.values == nullptr)
    return;
  const Range r = visible(f, true, true, true);
  const int edge = lowEdge(f);
  const juce::Colour outline = f.colour;
  juce::Path own;
  juce::Path &p = f.scratchPath != nullptr ? *f.scratchPath : own; // reused for every strip
  auto strip = [&](int d0, int v0, int d1, int v1) {
    p.clear();
    p.startNewSubPath(at(f, d0, v0));
    p.lineTo(at(f, d1, v1));
    p.lineTo(at(f, d1, edge));
    p.lineTo(at(f, d0, edge));
    p.closeSubPath();
    g.setColour(f.envelopeColour);
    g.fillPath(p);
    g.setColour(outline);
    const juce::Point<float> a = at(f, d0, v0), b = at(f, d1, v1);
    g.drawLine(a.x, a.y, b.x, b.y);
  };
  if (r.fpp <= 2.0) {
    for (int i = (int)r.start; i < (int)r.last && i < f.size - 1; ++i) {
      const float va = f.value(i), vb = f.value(i + 1);
      if (usable(va) && usable(vb))
        strip(f.pos(i), f.valuePixel(va), f.pos(i + 1), f.valuePixel(vb));
    }
    return;
  }
  if (f.source == nullptr)
    return;
  const double fpp = r.fpp, s = r.start;
  auto b = [&](int k) { return k == 0 ? (int)s : (int)(s + k * fpp + 0.5); };
  double mn = 0, mx = 0, ps = 0, ng = 0;
  auto counts = [&]() {
    if (f.multi)
      return usableSummary(mn, mx, ps, ng);
    return usable(mn) && usable(mx);
  };
  // The higher of two value pixels on screen.
  auto higher = [&](int a, int c) { return f.vertical ? juce::jmax(a, c) : juce::jmin(a, c); };
  int prevY = 0, k = 0;
  if (r.last >= b(1)) {
    f.source->summary(fpp, b(0), b(1) - b(0), &mn, &mx, &ps, &ng);
    prevY = counts() ? f.valuePixel(mx) : 0;
    k = 1;
  }
  int prevTop = prevY;
  const int p0 = f.pos(s), pLast = f.pos(r.last);
  int x = p0;
  auto drawBin = [&](int count) {
    f.source->summary(fpp, b(k), count, &mn, &mx, &ps, &ng);
    if (!counts())
      return;
    const int y = f.valuePixel(mx);
    const int top = higher(prevY, y);
    strip(x - 1, prevTop, x, top);
    if (x == p0)
      across(g, f, x - 1, top, edge);
    prevTop = top;
    prevY = y;
  };
  if (x <= pLast) {
    while (b(k + 1) < f.size) {
      drawBin(b(k + 1) - b(k));
      if (x >= pLast)
        return;
      ++x;
      ++k;
    }
  } else if (b(k + 1) < f.size) {
    return;
  }
  const int count = f.size - 1 - b(k);
  if (count > 0)
    drawBin(count);
}

} // namespace WaveShapes
