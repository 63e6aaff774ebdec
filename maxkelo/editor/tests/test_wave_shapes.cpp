// The seven wave shapes drawn from a frame description into an image, probed
// pixel by pixel against positions computed here from the mapping formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "keloeditor/wave/wave_shapes.h"
#include "rig/editor_rig.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Summaries by a plain scan: min and max of the frames, means 0.
struct Scan : WaveSummarySource {
  const std::vector<float> *v = nullptr;
  int requests = 0;
  void summary(double, int start, int count, double *min, double *max, double *pos,
               double *neg) override
  {
    ++requests;
    *min = 3.4028234663852886e38;
    *max = -3.4028234663852886e38;
    for (int i = start; i < start + count; ++i) {
      *min = std::min(*min, (double)(*v)[(size_t)i]);
      *max = std::max(*max, (double)(*v)[(size_t)i]);
    }
    if (count <= 0)
      *min = *max = 0.0;
    *pos = *neg = 0.0;
  }
};

// Summaries with the means: RMS of the values >= 0, minus that of the others.
struct ScanWithMeans : Scan {
  void summary(double fpp, int start, int count, double *min, double *max, double *pos,
               double *neg) override
  {
    Scan::summary(fpp, start, count, min, max, pos, neg);
    double p = 0, n = 0;
    int np = 0, nn = 0;
    for (int i = start; i < start + count; ++i) {
      const double x = (*v)[(size_t)i];
      (x >= 0 ? p : n) += x * x;
      ++(x >= 0 ? np : nn);
    }
    *pos = np ? std::sqrt(p / np) : 0.0;
    *neg = nn ? -std::sqrt(n / nn) : 0.0;
  }
};

// A track of `values` shown over `width` x `height` pixels with the last
// frame at pixel `lastPixel`; bounds lo .. lo + range.
struct Shape {
  Shape(std::vector<float> v, int width, int height, double lastPixel, double lo_, double range_)
      : values(std::move(v)),
        image(juce::Image::ARGB, width, height, true)
  {
    rig::initJuce();
    scan.v = &values;
    f.values = values.data();
    f.size = (int)values.size();
    f.domainExtent = width;
    f.valueExtent = height;
    f.scale = values.size() > 1 ? lastPixel / (double)(values.size() - 1) : 1.0;
    f.bandSize = height;
    f.lo = lo_;
    f.range = range_;
    f.colour = juce::Colours::black;
    f.envelopeColour = juce::Colours::red;
    f.source = &scan;
  }
  void draw(int shape)
  {
    image.clear(image.getBounds(), juce::Colours::transparentBlack);
    juce::Graphics g(image);
    drawWaveShape(g, f, shape);
  }
  bool ink(int x, int y) const { return image.getPixelAt(x, y).getAlpha() > 0; }
  bool columnInk(int x) const
  {
    for (int y = 0; y < image.getHeight(); ++y)
      if (ink(x, y))
        return true;
    return false;
  }
  int rowCount(int y) const
  {
    int n = 0;
    for (int x = 0; x < image.getWidth(); ++x)
      n += ink(x, y) ? 1 : 0;
    return n;
  }
  int pos(double i) const { return (int)(f.scale * i + 0.5); }
  // Single-column value mapping: (int)(H - H (v - lo) / range).
  int V(double v) const { return (int)(f.bandSize - f.bandSize * (v - f.lo) / f.range); }

  std::vector<float> values;
  juce::Image image;
  Scan scan;
  WaveShapeFrame f;
};

std::vector<float> alternating(int n, float a, float b)
{
  std::vector<float> v((size_t)n);
  for (int i = 0; i < n; ++i)
    v[(size_t)i] = i % 2 ? b : a;
  return v;
}

} // namespace

TEST(WaveShapes, NamesAndIndexes)
{
  const char *names[] = {"lines", "points", "steps", "zerosteps", "envelope", "peaks", "zeropeaks"};
  for (int k = 0; k < 7; ++k) {
    EXPECT_STREQ(waveShapeName(k), names[k]);
    EXPECT_EQ(waveShapeIndex(names[k]), k);
  }
  EXPECT_STREQ(waveShapeName(9), "lines");
  EXPECT_EQ(waveShapeIndex("bars"), -1);
}

TEST(WaveShapes, LinesDrawEveryFrameUpToTwoFramesPerPixel)
{
  // 201 frames over 100 pixels: 2 frames per pixel, raw drawing; a NaN frame
  // takes out its two segments and nothing else.
  Shape s(std::vector<float>(201, 0.5f), 100, 100, 100.0, -1.0, 2.0);
  s.values[100] = kNaN;
  s.draw(shape_lines);
  EXPECT_EQ(s.scan.requests, 0) << "raw drawing reads no summaries";
  for (int x : {5, 20, 40, 60, 80, 95})
    EXPECT_TRUE(s.columnInk(x)) << x;
  // Frames 99 to 101 lie at pixels 49.5 to 50.5: no segment touches column 50.
  EXPECT_FALSE(s.columnInk(50));
  EXPECT_EQ(s.rowCount(s.V(0.5)) + s.rowCount(s.V(0.5) - 1) > 0, true);
}

TEST(WaveShapes, LinesWalkPixelColumnsFromMaxToMin)
{
  // 401 frames over 100 pixels (4 per pixel): one span per pixel column
  // from Y(max) to Y(min).
  Shape s(alternating(401, -0.5f, 0.5f), 100, 100, 100.0, -1.0, 2.0);
  s.draw(shape_lines);
  EXPECT_GT(s.scan.requests, 90);
  EXPECT_LE(s.scan.requests, 102) << "one summary per pixel column";
  const int top = s.V(0.5), bottom = s.V(-0.5);
  for (int x : {10, 50, 90}) {
    EXPECT_TRUE(s.ink(x, top + 1)) << x;
    EXPECT_TRUE(s.ink(x, (top + bottom) / 2)) << x;
    EXPECT_TRUE(s.ink(x, bottom - 1)) << x;
    EXPECT_FALSE(s.ink(x, top - 3)) << x;
    EXPECT_FALSE(s.ink(x, bottom + 3)) << x;
  }
}

TEST(WaveShapes, MultiColumnHorizontalDrawsEveryFrameUpToFour)
{
  Shape s(alternating(401, -0.5f, 0.5f), 100, 100, 100.0, -1.0, 2.0);
  s.f.multi = true;
  s.f.rounding = 0.5;
  s.draw(shape_lines);
  EXPECT_EQ(s.scan.requests, 0);
  Shape t(alternating(801, -0.5f, 0.5f), 100, 100, 100.0, -1.0, 2.0);
  t.f.multi = true;
  t.draw(shape_lines);
  EXPECT_GT(t.scan.requests, 0) << "8 frames per pixel walk the columns";
  t.f.noGuiOptimization = true;
  t.scan.requests = 0;
  t.draw(shape_lines);
  EXPECT_EQ(t.scan.requests, 0) << "noguioptimization draws every frame";
}

TEST(WaveShapes, PointsOneDashPerFrameThenMinAndMax)
{
  // 1.5 frames per pixel: frame i's dash runs from pos(i) to pos(i + 1) at
  // its value; the last frame and the partly visible one draw nothing.
  Shape s(alternating(151, -0.5f, 0.5f), 100, 100, 100.0, -1.0, 2.0);
  s.draw(shape_points);
  int up = 0, down = 0;
  for (int i = 0; i < 150; ++i)
    (i % 2 ? up : down) += s.pos(i + 1) - s.pos(i);
  EXPECT_EQ(s.rowCount(s.V(0.5)), up);
  EXPECT_EQ(s.rowCount(s.V(-0.5)), down);
  // Above 1.5: two one-pixel dashes per pixel at the minimum and maximum.
  Shape t(alternating(201, -0.5f, 0.5f), 100, 100, 100.0, -1.0, 2.0);
  t.draw(shape_points);
  for (int x = 1; x < 99; ++x) {
    EXPECT_TRUE(t.ink(x, t.V(0.5))) << x;
    EXPECT_TRUE(t.ink(x, t.V(-0.5))) << x;
  }
  EXPECT_EQ(t.rowCount(t.V(0.0)), 0);
}

TEST(WaveShapes, PointsSkipNonFiniteValues)
{
  std::vector<float> v(101, 0.25f);
  v[10] = kNaN;
  v[20] = std::numeric_limits<float>::infinity();
  v[30] = -1e30f;
  Shape s(v, 100, 100, 100.0, -1.0, 2.0);
  s.draw(shape_points);
  // Every finite frame below the last leaves one dash pixel at pos(i).
  EXPECT_EQ(s.rowCount(s.V(0.25)), 100 - 3);
  EXPECT_FALSE(s.columnInk(10));
  EXPECT_FALSE(s.columnInk(20));
  // Three frames per pixel: an infinite bucket extreme makes no dash either.
  std::vector<float> w(301, 0.25f);
  w[60] = std::numeric_limits<float>::infinity();
  w[150] = -std::numeric_limits<float>::infinity();
  Shape t(w, 100, 100, 100.0, -1.0, 2.0);
  t.draw(shape_points);
  int stray = 0;
  for (int y = 0; y < 100; ++y)
    if (y != t.V(0.25))
      stray += t.rowCount(y);
  EXPECT_EQ(stray, 0);
  EXPECT_GT(t.rowCount(t.V(0.25)), 90);
}

TEST(WaveShapes, StepsLinesAtOneFramePerPixelRectanglesBelow)
{
  // 101 frames over 100 pixels: one-pixel bars from the value to the bottom.
  std::vector<float> v(101);
  for (int i = 0; i < 101; ++i)
    v[(size_t)i] = (float)(i % 4) * 0.25f;
  Shape s(v, 101, 100, 100.0, -1.0, 2.0);
  s.draw(shape_steps);
  for (int x : {4, 5, 6, 7}) {
    const int y = s.V(v[(size_t)x]);
    EXPECT_TRUE(s.ink(x, y)) << x;
    EXPECT_TRUE(s.ink(x, 99)) << x;
    EXPECT_FALSE(s.ink(x, y - 1)) << x;
  }
  // 51 frames over 100 pixels: each frame a block two pixels wide.
  std::vector<float> w(51, 0.0f);
  w[10] = 0.5f;
  Shape t(w, 100, 100, 100.0, -1.0, 2.0);
  t.draw(shape_steps);
  EXPECT_TRUE(t.ink(20, t.V(0.5)));
  EXPECT_TRUE(t.ink(21, t.V(0.5)));
  EXPECT_FALSE(t.ink(22, t.V(0.5)));
  EXPECT_FALSE(t.ink(19, t.V(0.5)));
}

TEST(WaveShapes, ZeroStepsBucketsTakeTheLargerMagnitude)
{
  // Buckets of two frames: (-3, 2) draws down to -3, (-2, 2) up to 2.
  std::vector<float> v;
  for (int k = 0; k < 50; ++k) {
    v.push_back(k % 2 ? -2.0f : -3.0f);
    v.push_back(2.0f);
  }
  v.push_back(0.0f);
  Shape s(v, 50, 80, 50.0, -4.0, 8.0);
  s.draw(shape_zerosteps);
  const int z = s.V(0.0), low = s.V(-3.0), high = s.V(2.0);
  ASSERT_EQ(z, 40);
  for (int p = 2; p < 46; ++p) {
    const bool minus3 = p % 2 == 0;
    EXPECT_EQ(s.ink(p, low - 1), minus3) << p;
    EXPECT_EQ(s.ink(p, high), !minus3) << p;
    EXPECT_EQ(s.ink(p, z + 2), minus3) << p;
    EXPECT_EQ(s.ink(p, z - 2), !minus3) << p;
  }
}

TEST(WaveShapes, OneFrame)
{
  Shape points({0.5f}, 20, 20, 10.0, -1.0, 2.0);
  points.draw(shape_points);
  for (int x = 0; x < 20; ++x)
    EXPECT_FALSE(points.columnInk(x));
  Shape peaks({0.5f}, 20, 20, 10.0, -1.0, 2.0);
  peaks.draw(shape_peaks);
  int bars = 0;
  for (int x = 0; x < 20; ++x)
    bars += peaks.columnInk(x) ? 1 : 0;
  EXPECT_EQ(bars, 1);
  EXPECT_TRUE(peaks.ink(0, peaks.V(0.5)));
  EXPECT_TRUE(peaks.ink(0, 19));
}

TEST(WaveShapes, EnvelopeOfAConstantFillsToTheBottom)
{
  Shape s(std::vector<float>(101, 0.5f), 100, 100, 100.0, -1.0, 2.0);
  s.draw(shape_envelope);
  const int y = s.V(0.5);
  for (int x : {10, 50, 90}) {
    EXPECT_EQ(s.image.getPixelAt(x, y + 10).getRed(), 255) << x;
    EXPECT_EQ(s.image.getPixelAt(x, 98).getRed(), 255) << x;
    EXPECT_FALSE(s.ink(x, y - 3)) << x;
  }
}

TEST(WaveShapes, ZeroPeaksOfASineGoBothWays)
{
  for (int n : {101, 301}) {
    std::vector<float> v((size_t)n);
    for (int i = 0; i < n; ++i)
      v[(size_t)i] = (float)std::sin(2.0 * M_PI * i / (n - 1) * 2.0);
    Shape s(v, 100, 100, 100.0, -1.0, 2.0);
    s.draw(shape_zeropeaks);
    const int z = s.V(0.0);
    for (int x : {10, 15}) { // first positive half-wave
      EXPECT_TRUE(s.ink(x, z - 5)) << n << " " << x;
      EXPECT_FALSE(s.ink(x, z + 5)) << n << " " << x;
    }
    for (int x : {35, 40}) { // first negative half-wave
      EXPECT_TRUE(s.ink(x, z + 5)) << n << " " << x;
      EXPECT_FALSE(s.ink(x, z - 5)) << n << " " << x;
    }
  }
  Shape zeros(std::vector<float>(101, 0.0f), 100, 100, 100.0, -1.0, 2.0);
  zeros.draw(shape_zeropeaks);
  for (int x = 0; x < 100; ++x)
    EXPECT_FALSE(zeros.columnInk(x)) << x;
}

TEST(WaveShapes, RingHeadMapsFrameZeroToTheOldestStorageFrame)
{
  // 20 storage frames, head 10: frame 0 is storage 10 (value 1), drawn at
  // pixel 0 by the steps shape.
  std::vector<float> storage(20, -0.5f);
  storage[10] = 0.5f;
  Shape s(storage, 20, 100, 19.0, -1.0, 2.0);
  s.f.ringHead = 10;
  s.f.ringStorage = 20;
  s.f.ringSize = 5;
  s.draw(shape_steps);
  EXPECT_TRUE(s.ink(0, s.V(0.5)));
  EXPECT_FALSE(s.ink(10, s.V(0.5)));
  EXPECT_TRUE(s.ink(10, s.V(-0.5)));
}

TEST(WaveShapes, HugeValuesStayInsideTheIntRange)
{
  Shape s({1e30f, -1e30f, 3e38f, -3e38f, 0.0f}, 50, 50, 40.0, -1.0, 2.0);
  for (int k = 0; k <= 6; ++k)
    s.draw(k);
  // Far above the view, steps fill every column; far below, nothing shows.
  for (float v : {1e30f, 3e38f, -1e30f, -3e38f}) {
    Shape t(std::vector<float>(41, v), 50, 50, 40.0, -1.0, 2.0);
    t.draw(shape_steps);
    for (int x : {5, 20, 35}) {
      EXPECT_EQ(t.ink(x, 0), v > 0) << v << " " << x;
      EXPECT_EQ(t.ink(x, 49), v > 0) << v << " " << x;
    }
  }
}

TEST(WaveShapes, VerticalViewsLayTheDomainDownAndValuesRight)
{
  // 101 frames down 101 rows; steps bars run from the left edge to the value.
  std::vector<float> v(101);
  for (int i = 0; i < 101; ++i)
    v[(size_t)i] = i < 50 ? 0.5f : -0.5f;
  Shape s(v, 100, 101, 100.0, -1.0, 2.0);
  s.f.vertical = true;
  s.f.domainExtent = 101;
  s.f.bandSize = 100;
  s.image = juce::Image(juce::Image::ARGB, 100, 101, true);
  s.draw(shape_steps);
  const int high = (int)(100 * 1.5 / 2.0), low = (int)(100 * 0.5 / 2.0);
  EXPECT_TRUE(s.ink(0, 10));
  EXPECT_TRUE(s.ink(high - 1, 10));
  EXPECT_FALSE(s.ink(high + 1, 10));
  EXPECT_TRUE(s.ink(low - 1, 80));
  EXPECT_FALSE(s.ink(low + 1, 80));
}

TEST(WaveShapes, MeanBandAboveTenFramesPerPixelWhenAllowed)
{
  // A repeating 1, 0.2, -0.2, -1: the means are +-0.72 inside the +-1 span.
  std::vector<float> v;
  for (int i = 0; i < 2001; ++i)
    v.push_back(i % 4 == 0 ? 1.0f : i % 4 == 1 ? 0.2f : i % 4 == 2 ? -0.2f : -1.0f);
  struct Case {
    int frames;
    bool allowed, band;
  } cases[] = {{2001, true, true}, {2001, false, false}, {801, true, false}};
  for (const Case &k : cases) {
    Shape s(std::vector<float>(v.begin(), v.begin() + k.frames), 100, 100, 100.0, -1.25, 2.5);
    ScanWithMeans means;
    means.v = &s.values;
    s.f.source = &means;
    s.f.meanAllowed = k.allowed;
    s.draw(shape_lines);
    const juce::Colour inner = s.image.getPixelAt(50, s.V(0.0)),
                       outer = s.image.getPixelAt(50, s.V(0.9));
    EXPECT_EQ(outer, juce::Colours::black) << k.frames;
    EXPECT_EQ(inner != juce::Colours::black, k.band) << k.frames << " " << k.allowed;
  }
}

TEST(WaveShapes, LinesBandCoversEachColumnsQuad)
{
  // 8 frames per pixel of a slow sine with a NaN run: the band is the union
  // of one quad per pixel column, from the previous column's span to this
  // one's (each span joining this column's minimum-to-maximum pixels with
  // the previous column's), flat runs a one-pixel line, and an unusable
  // column leaves its gap. Drawn here quad by quad and compared.
  std::vector<float> v(801);
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = (float)(0.6 * std::sin(i * 0.02) + 0.2 * std::sin(i * 0.31));
  for (size_t i = 400; i < 410; ++i)
    v[i] = kNaN; // bin 50 (column 49) has no value
  for (size_t i = 600; i < 700; ++i)
    v[i] = 0.25f;
  Shape s(v, 100, 100, 100.0, -1.0, 2.0);
  s.f.multi = true;
  s.draw(shape_lines);

  juce::Image ref(juce::Image::ARGB, 100, 100, true);
  {
    juce::Graphics g(ref);
    g.setColour(juce::Colours::black);
    const double fpp = 8.0;
    auto span = [&](int a, int n, int &p1, int &p2) {
      double mn = 0, mx = 0, ps = 0, ng = 0;
      s.scan.summary(fpp, a, n, &mn, &mx, &ps, &ng);
      if (!WaveShapes::usableSummary(mn, mx, ps, ng))
        return false;
      const int pa = s.f.valuePixel(mn), pb = s.f.valuePixel(mx);
      p1 = std::min(pa, pb);
      p2 = std::max(pa, pb);
      return true;
    };
    int r1 = 0, r2 = 0, q1 = 0, q2 = 0; // the previous raw span and union span
    span(0, 8, r1, r2);
    q1 = r1;
    q2 = r2;
    // Bin k (frames 8k ... 8k + 7, the last bin one short) is column k - 1.
    for (int k = 1; 8 * k < (int)v.size() - 1; ++k) {
      const int x = k - 1, a = 8 * k, n = std::min(8 * (k + 1), (int)v.size() - 1) - a;
      int p1, p2;
      if (!span(a, n, p1, p2))
        continue;
      const int u1 = std::min(r1, p1), u2 = std::max(r2, p2);
      if (q1 == q2 && u1 == u2) {
        g.drawLine((float)(x - 1), (float)u1, (float)x, (float)u1);
      } else {
        juce::Path p;
        p.startNewSubPath((float)(x - 1), (float)q1);
        p.lineTo((float)x, (float)u1);
        p.lineTo((float)x, (float)u2);
        p.lineTo((float)(x - 1), (float)q2);
        p.closeSubPath();
        g.fillPath(p);
      }
      r1 = p1;
      r2 = p2;
      q1 = u1;
      q2 = u2;
    }
  }
  int worst = 0, inked = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      const int a = s.image.getPixelAt(x, y).getAlpha(), b = ref.getPixelAt(x, y).getAlpha();
      worst = std::max(worst, std::abs(a - b));
      inked += b > 0;
    }
  EXPECT_GT(inked, 300);
  EXPECT_LE(worst, 2);
  EXPECT_FALSE(s.columnInk(48)) << "the quad of the NaN bin's column";
  EXPECT_TRUE(s.columnInk(47));
  EXPECT_TRUE(s.columnInk(49));
}
