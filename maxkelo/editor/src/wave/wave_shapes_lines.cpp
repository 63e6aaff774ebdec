// The "lines" shape: every frame point to point while few frames share a
// pixel, else one minimum-to-maximum span per pixel column with the band of
// the means inside it.
#include <cmath>
#include <limits>
#include <vector>

#include "keloeditor/wave/wave_shapes.h"

namespace WaveShapes {

// Truncates towards zero and clamps to +-2^24, a range in which a float still holds every integer
// exactly.
int toPixel(double v)
{
  constexpr double bound = 1 << 24;
  // Both tests are negated so that NaN, which fails every comparison, returns here and never
  // reaches the int cast, where it would be undefined.
  if (!(v > -bound))
    return -(1 << 24);
  if (!(v < bound))
    return 1 << 24;
  return (int)v;
}

bool usable(double v)
{
  return std::isfinite(v) && std::fabs(v) <= (double)std::numeric_limits<float>::max() &&
         std::isfinite((float)v);
}

bool usableSummary(double min, double max, double pos, double neg)
{
  // The min that WaveZoomCache's reset() gives an unfilled record, with its negative as max. It is
  // a finite float and passes usable(), so it needs this exact comparison.
  constexpr double emptyMin = 3.4028234663852886e38;
  return usable(min) && usable(max) && usable(pos) && usable(neg) && min != emptyMin &&
         max != -emptyMin;
}

} // namespace WaveShapes

using WaveShapes::toPixel;

// Frame to domain pixel, rounded to nearest for positive results. With scale 2, step 0.5 and
// origin 1, frame 3 gives 2 * 2.5 + 0.5 = 5.5, so pixel 5.
int WaveShapeFrame::pos(double f) const
{
  return toPixel(scale * (f * step + origin) + 0.5);
}

// As pos(), but a frame that lands exactly on domainExtent, one past the last pixel, is pulled
// back onto the last pixel.
int WaveShapeFrame::drawPos(double f) const
{
  const int p = pos(f);
  return p == domainExtent && domainExtent > 0 ? p - 1 : p;
}

double WaveShapeFrame::frameAt(double pixel) const
{
  // A zero scale or step counts as 1 to keep the divisions finite.
  const double s = scale == 0.0 ? 1.0 : scale;
  const double st = step == 0.0 ? 1.0 : step;
  return (pixel / s - origin) / st;
}

int WaveShapeFrame::valuePixel(double v) const
{
  const double r = range == 0.0 ? 1.0 : range;
  const double s = bandSize;
  if (vertical)
    return toPixel(bandOffset + s * (v - lo) / r + rounding);
  return bandOffset + toPixel(s - s * (v - lo) / r + rounding);
}

const char *waveShapeName(int shape)
{
  static const char *const names[] = {"lines",    "points", "steps",    "zerosteps",
                                      "envelope", "peaks",  "zeropeaks"};
  // An index outside 1 to 6 reads as "lines", so the table is never read out of bounds.
  return shape >= 1 && shape <= 6 ? names[shape] : names[0];
}

int waveShapeIndex(const juce::String &name)
{
  for (int k = 0; k <= 6; ++k)
    if (name == waveShapeName(k))
      return k;
  return -1;
}

void drawWaveShape(juce::Graphics &g, const WaveShapeFrame &f, int shape)
{
  // Set once here because the points, steps and peaks shapes draw with whatever colour is current.
  g.setColour(f.colour);
  switch (shape) {
  case shape_points:
    WaveShapes::drawPoints(g, f);
    break;
  case shape_steps:
    WaveShapes::drawSteps(g, f, false);
    break;
  case shape_zerosteps:
    WaveShapes::drawSteps(g, f, true);
    break;
  case shape_envelope:
    WaveShapes::drawEnvelope(g, f);
    break;
  case shape_peaks:
    WaveShapes::drawPeaks(g, f, false);
    break;
  case shape_zeropeaks:
    WaveShapes::drawPeaks(g, f, true);
    break;
  default:
    WaveShapes::drawLines(g, f);
    break;
  }
}

namespace {

// A point given along the domain axis (d) and across it (v).
juce::Point<float> at(const WaveShapeFrame &f, int d, int v)
{
  return f.vertical ? juce::Point<float>((float)v, (float)d)
                    : juce::Point<float>((float)d, (float)v);
}

// A line as Graphics::drawLine fills it, through a path whose storage is
// kept.
void line(juce::Graphics &g, juce::Path &p, juce::Point<float> a, juce::Point<float> b, int t)
{
  p.clear();
  p.addLineSegment({a, b}, t <= 1 ? 1.0f : (float)t);
  g.fillPath(p);
}

// The span of one pixel column: p1 the lesser pixel, p2 the greater.
struct Span {
  int p1 = 0, p2 = 0;
};

// Draws the dense form of the lines shape column by column. Call first() at most once, then
// column() with rising x; each column is connected to the one before it through the prev members.
// Joined fills are held back until flush(), so pixels may appear only when the walk is destroyed.
class LineWalk {
public:
  LineWalk(juce::Graphics &g_, const WaveShapeFrame &f_, double fpp_, bool band_)
      : g(g_),
        f(f_),
        band(band_),
        mean(band_ && fpp_ > 10.0 && f_.meanAllowed),
        joined(band_ && !mean && f_.lineThickness <= 1),
        path(f_.scratchPath != nullptr ? *f_.scratchPath : ownPath),
        chains(f_.scratchChains != nullptr ? *f_.scratchChains : ownChains),
        upper(chains.upper),
        lower(chains.lower)
  {
    upper.clear();
    lower.clear();
  }
  // Paints the polygon still open after the last column, so the Graphics and the frame must
  // outlive the walk.
  ~LineWalk() { flush(); }
  LineWalk(const LineWalk &) = delete;
  LineWalk &operator=(const LineWalk &) = delete;

  // The raw pixels of a valid summary.
  Span raw(double min, double max) const
  {
    const int a = f.valuePixel(min), b = f.valuePixel(max);
    return {juce::jmin(a, b), juce::jmax(a, b)};
  }

  void first(bool valid, double min, double max, double pos, double neg)
  {
    if (!valid)
      return;
    prev = raw(min, max);
    prevSpan = prev;
    // Leaves the result in prevMean, which also serves as the first mean span.
    meanPixels(min, max, pos, neg, prev);
    prevMeanSpan = prevMean;
  }

  void column(int x, double min, double max, double pos, double neg)
  {
    const Span r = raw(min, max);
    // Widened by the raw span of the previous column so that neighbours always overlap: 10..20
    // followed by 30..40 draws 10..40, leaving no hole on a steep edge.
    const Span span{juce::jmin(prev.p1, r.p1), juce::jmax(prev.p2, r.p2)};
    const int t = f.lineThickness;
    if (band) {
      // Two flat spans would make a quad without area, which fills nothing, so a line is drawn
      // instead. The flush closes the pending polygon first, and the next join starts afresh.
      if (prevSpan.p1 == prevSpan.p2 && span.p1 == span.p2) {
        flush();
        line(g, path, at(f, x - 1, span.p1), at(f, x, span.p1), t);
      } else if (joined) {
        join(x, prevSpan, span);
      } else {
        juce::Path &p = path;
        p.clear();
        p.startNewSubPath(at(f, x - 1, prevSpan.p1));
        p.lineTo(at(f, x, span.p1));
        p.lineTo(at(f, x, span.p2));
        p.lineTo(at(f, x - 1, prevSpan.p2));
        p.closeSubPath();
        g.fillPath(p);
        // The fill alone ends at the span edges; a thicker line also needs its upper and lower
        // edges stroked.
        if (t >= 2) {
          line(g, path, at(f, x - 1, prevSpan.p1), at(f, x, span.p1), t);
          line(g, path, at(f, x - 1, prevSpan.p2), at(f, x, span.p2), t);
        }
      }
    } else {
      // Thick lines at a moderate density: the column itself, both edges from the previous column,
      // and a disc at each left end to round the joints.
      if (f.vertical)
        g.drawHorizontalLine(x, (float)span.p1, (float)span.p2);
      else
        g.drawVerticalLine(x, (float)span.p1, (float)span.p2);
      line(g, path, at(f, x - 1, prevSpan.p1), at(f, x, span.p1), t);
      line(g, path, at(f, x - 1, prevSpan.p2), at(f, x, span.p2), t);
      const int h = t / 2;
      const juce::Point<float> e1 = at(f, x - 1, prevSpan.p1), e2 = at(f, x - 1, prevSpan.p2);
      g.fillEllipse(e1.x - h, e1.y - h, (float)t, (float)t);
      g.fillEllipse(e2.x - h, e2.y - h, (float)t, (float)t);
    }
    // The raw span is kept, not the widened one; otherwise each column would inherit the extent of
    // every column before it.
    prev = r;
    prevSpan = span;
    // Comes after the fill so that the mean band lies on top of it.
    if (mean)
      meanBand(x, min, max, pos, neg, r);
  }

private:
  // The fills of consecutive columns, nothing else drawn between them, make
  // one polygon: its upper and lower chains grow by a point per column and
  // it is filled once. The quads of the columns share their sides, so it
  // covers what they cover.
  void join(int x, Span from, Span to)
  {
    // A column whose summary was unusable is skipped by the caller, which leaves a gap in x. After
    // columns 5 and 6, column 8 flushes the polygon over 4..6 and starts a new one at 7.
    if (upper.empty() || x - 1 != lastX) {
      flush();
      upper.push_back(at(f, x - 1, from.p1));
      lower.push_back(at(f, x - 1, from.p2));
    }
    upper.push_back(at(f, x, to.p1));
    lower.push_back(at(f, x, to.p2));
    lastX = x;
  }
  void flush()
  {
    // join() opens a chain with two points, so a shorter one means that nothing is pending.
    if (upper.size() >= 2 && f.raster != nullptr) {
      // Written straight into the bitmap: the chains hold one point per
      // domain pixel, in order.
      std::vector<int> &lesser = chains.lesser, &greater = chains.greater;
      lesser.clear();
      greater.clear();
      for (size_t i = 0; i < upper.size(); ++i) {
        lesser.push_back(toPixel(f.vertical ? upper[i].x : upper[i].y));
        greater.push_back(toPixel(f.vertical ? lower[i].x : lower[i].y));
      }
      const int d0 = toPixel(f.vertical ? upper.front().y : upper.front().x);
      WaveShapes::fillBand(*f.raster, f.vertical, d0, lesser.data(), greater.data(),
                           (int)upper.size(), f.colour);
    } else if (upper.size() >= 2) {
      juce::Path &p = path;
      p.clear();
      p.startNewSubPath(upper.front());
      for (size_t i = 1; i < upper.size(); ++i)
        p.lineTo(upper[i]);
      // Back along the lower chain in reverse, so that the outline runs round the band instead of
      // crossing itself.
      for (size_t i = lower.size(); i-- > 0;)
        p.lineTo(lower[i]);
      p.closeSubPath();
      g.fillPath(p);
    }
    // Emptied in either case, since an empty upper chain is what tells join() to start again. The
    // vectors keep their capacity.
    upper.clear();
    lower.clear();
  }

  // The mean pixels of a column (horizontal rules); false when both means
  // are 0 and the previous ones stay.
  bool meanPixels(double min, double max, double pos, double neg, Span r)
  {
    if (f.vertical) {
      prevMean = {f.valuePixel(neg), f.valuePixel(pos)};
      return true;
    }
    // Horizontal: top is the lesser pixel (the maximum side).
    const int top = max > pos ? f.valuePixel(pos) : r.p1;
    // A mean outside the minimum and maximum falls back to the edge of the raw span. A mean of 0
    // stands for a sign without values: min 2, max 8, pos 5 and neg 0 collapse both pixels onto
    // that of 5.
    const int bottom = neg > min ? f.valuePixel(neg) : r.p2;
    if (pos != 0.0 && neg != 0.0)
      prevMean = {top, bottom};
    else if (pos == 0.0 && neg != 0.0)
      prevMean = {bottom, bottom};
    else if (neg == 0.0 && pos != 0.0)
      prevMean = {top, top};
    else
      return false;
    return true;
  }

  void meanBand(int x, double min, double max, double pos, double neg, Span r)
  {
    const juce::Colour c = f.colour;
    if (f.vertical) {
      const bool straddles = !((min >= 0.0 && max >= 0.0) || (min <= 0.0 && max <= 0.0));
      if (straddles)
        ++straddling;
      else
        ++sameSign;
      // The vertical view draws the band only in columns that cross zero, and only while those
      // outnumber the others so far. After two columns of one sign, the third crossing column is
      // the first to get a band. An early return leaves the previous mean spans as they were.
      if (!straddles || sameSign >= straddling)
        return;
    }
    // Copied before meanPixels() overwrites prevMean; the union of both connects the bands as
    // column() connects the spans.
    const Span before = prevMean;
    meanPixels(min, max, pos, neg, r); // both means 0: the previous pixels stay
    const Span m = prevMean;
    const Span span{juce::jmin(before.p1, m.p1), juce::jmax(before.p2, m.p2)};
    g.setColour(c.contrasting(0.2f));
    if (prevMeanSpan.p1 == prevMeanSpan.p2 && span.p1 == span.p2) {
      line(g, path, at(f, x - 1, f.vertical ? span.p2 : span.p1),
           at(f, x, f.vertical ? span.p2 : span.p1), f.lineThickness);
    } else if (!f.vertical) {
      g.setColour(c.contrasting(0.3f));
      // This column's fill has just painted over pixel column x - 1, so the mean line there is
      // drawn again.
      g.drawVerticalLine(x - 1, (float)prevMeanSpan.p1, (float)prevMeanSpan.p2);
      g.drawVerticalLine(x, (float)span.p1, (float)span.p2);
    } else {
      juce::Path &p = path;
      p.clear();
      p.startNewSubPath(at(f, x - 1, prevMeanSpan.p2));
      p.lineTo(at(f, x, span.p2));
      p.lineTo(at(f, x, span.p1));
      p.lineTo(at(f, x - 1, prevMeanSpan.p1));
      p.closeSubPath();
      g.fillPath(p);
      g.setColour(c.contrasting(0.3f));
      g.strokePath(p, juce::PathStrokeType(1.0f));
    }
    // The next column fills with the current colour, so the wave's own has to be put back.
    g.setColour(c);
    prevMeanSpan = span;
  }

  // Members are initialised in this order, whatever the constructor lists: joined reads mean, path
  // may bind to ownPath, and upper and lower bind into chains.
  juce::Graphics &g;
  const WaveShapeFrame &f;
  bool band, mean, joined;
  int lastX = 0;
  Span prev, prevSpan, prevMean, prevMeanSpan;
  int sameSign = 0, straddling = 0;
  // One path for every column: cleared, its storage kept.
  juce::Path ownPath;
  juce::Path &path;
  // The chains of the joined fills, the editor's when it keeps them.
  WaveChains ownChains;
  WaveChains &chains;
  std::vector<juce::Point<float>> &upper, &lower;
};

} // namespace

namespace WaveShapes {

// Works out the visible frames and the frames per pixel, then either connects single frames or
// feeds one summary per pixel column to a LineWalk. The range takes in a neighbouring frame at
// each end, unless firstFrame sets the start, so that lines run on past the view's edge.
void drawLines(juce::Graphics &g, const WaveShapeFrame &f)
{
  const int size = f.size;
  if (size < 1 || f.values == nullptr)
    return;
  double lo = f.firstFrame >= 0 ? f.firstFrame : f.frameAt(0.0) - 1.0;
  double hi = f.frameAt((double)f.domainExtent) + 1.0;
  if (hi >= size)
    hi = size - 1;
  lo = juce::jmax(lo, 0.0);
  hi = juce::jmax(hi, 0.0);
  int n = std::abs(f.pos(hi) - f.pos(lo));
  if (n == 0)
    n = 1;
  double fpp = std::fabs(hi - lo) / n;
  if (f.multi && f.vertical)
    fpp = (double)(float)fpp;
  // Happens when a single frame is visible; the next step divides by it.
  if (fpp == 0.0)
    fpp = 1.0;
  // Moves the start back by whole frames towards a multiple of fpp, which keeps the buckets steady
  // while scrolling. With fpp 10, lo 103 starts at 100 and lo 103.5 at 100.5.
  const double start = lo - (int)(lo - (int)(lo / fpp) * fpp);

  const bool rawDrawing =
      (f.multi && !f.vertical) ? (fpp <= 4.0 || f.noGuiOptimization) : fpp <= 2.0;
  const int t = f.lineThickness;
  juce::Path ownPath;
  juce::Path &path = f.scratchPath != nullptr ? *f.scratchPath : ownPath;
  if (rawDrawing) {
    bool any = false;
    juce::Point<float> end;
    int endFrame = -1;
    for (int i = (int)start; i < (int)hi && i < size - 1; ++i) {
      const float va = f.value(i), vb = f.value(i + 1);
      // One unusable end drops the whole segment, so a bad value leaves a gap on both of its
      // sides.
      if (!usable(va) || !usable(vb))
        continue;
      const juce::Point<float> a = at(f, f.drawPos(i), f.valuePixel(va));
      const juce::Point<float> b = at(f, f.drawPos(i + 1), f.valuePixel(vb));
      line(g, path, a, b, t);
      if (t > 1) {
        const int h = t / 2;
        g.fillEllipse(a.x - h, a.y - h, (float)t, (float)t);
      }
      any = true;
      end = b;
      endFrame = i + 1;
    }
    // The newest frame, on the last pixel, gets that pixel at its value.
    if (f.multi && any && endFrame == size - 1 && f.domainExtent > 0 &&
        f.drawPos(endFrame) == f.domainExtent - 1) {
      const juce::Point<float> past = f.vertical ? juce::Point<float>(end.x, end.y + 1.0f)
                                                 : juce::Point<float>(end.x + 1.0f, end.y);
      line(g, path, end, past, t);
    }
    if (f.multi || f.vertical || t != 1)
      return;
    // The single-column horizontal view reaches past the last visible frame.
    if (hi > 0.0 && hi < size - 1) {
      // hi is below size - 1 here, so the frame index stays within the track.
      const double fr = hi + 1.0;
      const float v = f.value((int)fr);
      if (!usable(v))
        return;
      const juce::Point<float> p = at(f, f.pos(fr), f.valuePixel(v));
      // Without an earlier segment there is no end point to continue from, so only the point
      // itself is drawn.
      if ((int)hi == (int)start || !any)
        g.drawLine(p.x, p.y, p.x, p.y);
      else
        g.drawLine(end.x, end.y, p.x, p.y);
    } else if (any) {
      g.drawLine(end.x, end.y, (float)(int)(end.x + fpp), end.y);
    }
    return;
  }

  const int x0 = f.pos(start), x1 = f.pos(hi);
  if (x0 > x1 || f.source == nullptr)
    return;
  const bool band = t == 1 || fpp > 10.0;
  LineWalk walk(g, f, fpp, band);
  // Each boundary is computed from the start, so rounding errors do not add up, and neighbouring
  // buckets share it. Start 100 with fpp 2.5 gives 100, 103, 105 and 108.
  auto b = [&](int k) { return k == 0 ? (int)start : (int)(start + k * fpp + 0.5); };
  double mn = 0, mx = 0, ps = 0, ng = 0;
  int k = 0;
  // The first bucket only primes the walk; the column at x0 then shows bucket 1 joined to it.
  if (hi >= b(1)) {
    f.source->summary(fpp, b(0), b(1) - b(0), &mn, &mx, &ps, &ng);
    walk.first(usableSummary(mn, mx, ps, ng), mn, mx, ps, ng);
    k = 1;
  }
  // Decides how the last bucket ends. With size 1000 and a bucket 996..1001, the cut form reads
  // the 4 frames up to 999; the other form leaves out the last frame, reads 3 and ends the walk.
  const bool cutCount = !f.multi && !f.vertical && band;
  int x = x0;
  for (;; ++k, ++x) {
    const int a = b(k), e = b(k + 1);
    int count;
    if (cutCount) {
      if (a >= size)
        return;
      count = juce::jmin(e, size) - a;
    } else {
      if (e >= size) {
        count = size - 1 - a;
        if (count > 0) {
          f.source->summary(fpp, a, count, &mn, &mx, &ps, &ng);
          if (usableSummary(mn, mx, ps, ng))
            walk.column(x, mn, mx, ps, ng);
        }
        return;
      }
      count = e - a;
    }
    f.source->summary(fpp, a, count, &mn, &mx, &ps, &ng);
    // x moves on even when the summary is unusable, which is how join() notices the gap.
    if (usableSummary(mn, mx, ps, ng))
      walk.column(x, mn, mx, ps, ng);
    if (x >= x1)
      return;
  }
}

} // namespace WaveShapes
