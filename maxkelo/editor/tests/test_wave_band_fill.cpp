// The band fill written straight into a bitmap: only pixels inside its clip
// and the bitmap change, whatever the chains hold (values far outside the
// view, as toPixel bounds infinite and NaN ones, crossed chains, chains that
// start before or end after the clip) and whatever the clip (wider than the
// bitmap, outside it, empty).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "keloeditor/wave/wave_shapes.h"

namespace {

constexpr int kW = 40, kH = 30;
constexpr juce::uint8 kGuard = 0x5a;
constexpr int kFar = 1 << 24; // what toPixel gives for far, infinite or NaN values

struct Chains {
  int d0;
  std::vector<int> lesser, greater;
};

// Chains of n vertices from d0, vertex i taking lesser / greater from the
// patterns in turn.
Chains chains(int d0, int n, std::vector<int> lesser, std::vector<int> greater)
{
  Chains c{d0, {}, {}};
  for (int i = 0; i < n; ++i) {
    c.lesser.push_back(lesser[(size_t)i % lesser.size()]);
    c.greater.push_back(greater[(size_t)i % greater.size()]);
  }
  return c;
}

} // namespace

TEST(WaveBandFill, WritesOnlyInsideItsClipAndTheBitmap)
{
  const juce::Colour opaque = juce::Colours::darkblue,
                     clear = juce::Colours::orange.withAlpha(0.5f);
  const struct {
    const char *name;
    bool vertical;
    juce::Point<int> origin;
    juce::Rectangle<int> clip;
    Chains c;
    juce::Colour colour;
    bool inks;
  } cases[] = {
      {"far values",
       false,
       {0, 5},
       {0, 5, kW, 20},
       chains(0, kW + 1, {-kFar, 3, kFar}, {kFar, 12, -kFar}),
       opaque,
       true},
      {"far values, vertical",
       true,
       {5, 0},
       {5, 0, 20, kH},
       chains(0, kH + 1, {-kFar, 3, kFar}, {kFar, 12}),
       clear,
       true},
      {"clip beyond the bitmap",
       false,
       {-7, -4},
       {-20, -20, kW + 40, kH + 40},
       chains(-30, 200, {-kFar, 0}, {kFar, kH + 9}),
       opaque,
       true},
      {"clip beyond, vertical",
       true,
       {-7, -4},
       {-20, -20, kW + 40, kH + 40},
       chains(-30, 200, {-kFar, 2}, {kFar, kW + 9}),
       clear,
       true},
      {"chains past both ends",
       false,
       {3, 8},
       {3, 8, 30, 10},
       chains(-kFar + 5, 60, {-2, 4}, {6, 30}),
       opaque,
       false},
      {"chains from far before",
       false,
       {3, 8},
       {3, 8, 30, 10},
       chains(-50, 120, {-2, 4}, {6, 30}),
       opaque,
       true},
      {"crossed chains",
       false,
       {0, 0},
       {0, 0, kW, kH},
       chains(0, kW, {25, kFar}, {5, -kFar}),
       opaque,
       false},
      {"empty clip", false, {0, 0}, {10, 10, 0, 0}, chains(0, kW, {-kFar}, {kFar}), opaque, false},
      {"clip outside the bitmap",
       false,
       {kW, kH},
       {kW + 2, kH + 2, 10, 10},
       chains(0, 10, {-kFar}, {kFar}),
       opaque,
       false},
      {"single vertex",
       false,
       {0, 0},
       {0, 0, kW, kH},
       chains(0, 1, {-kFar}, {kFar}),
       opaque,
       false},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.name);
    juce::Image im(juce::Image::ARGB, kW, kH, false);
    juce::Image::BitmapData bits(im, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < kH; ++y)
      std::memset(bits.getLinePointer(y), kGuard, (size_t)kW * (size_t)bits.pixelStride);
    const WaveRaster r{&bits, k.origin, k.clip};
    WaveShapes::fillBand(r, k.vertical, k.c.d0, k.c.lesser.data(), k.c.greater.data(),
                         (int)k.c.lesser.size(), k.colour);
    const juce::Rectangle<int> inside = k.clip.getIntersection({kW, kH});
    int strays = 0, inked = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const juce::uint8 *p = bits.getPixelPointer(x, y);
        bool changed = false;
        for (int ch = 0; ch < 4; ++ch)
          changed = changed || p[ch] != kGuard;
        if (changed && !inside.contains(x, y))
          ++strays;
        inked += changed ? 1 : 0;
      }
    EXPECT_EQ(strays, 0);
    if (k.inks) {
      EXPECT_GT(inked, inside.getWidth() * inside.getHeight() / 4);
    } else if (k.c.lesser.size() < 2 || inside.isEmpty()) {
      EXPECT_EQ(inked, 0);
    }
  }
}

TEST(WaveBandFill, AStraightBandCoversWholeRows)
{
  // Edges along whole pixel rows: rows 6 to 17 take the colour exactly, the
  // others keep theirs, across and along the domain axis.
  for (bool vertical : {false, true}) {
    SCOPED_TRACE(vertical);
    juce::Image im(juce::Image::ARGB, kW, kH, true);
    juce::Image::BitmapData bits(im, juce::Image::BitmapData::readWrite);
    const int n = vertical ? kH : kW;
    const Chains c = chains(0, n, {6}, {18});
    const WaveRaster r{&bits, {0, 0}, {0, 0, kW, kH}};
    WaveShapes::fillBand(r, vertical, 0, c.lesser.data(), c.greater.data(), n,
                         juce::Colours::darkred);
    for (int d = 0; d < n; ++d)
      for (int v = 0; v < (vertical ? kW : kH); ++v) {
        const juce::Colour got = vertical ? im.getPixelAt(v, d) : im.getPixelAt(d, v);
        const bool in = d < n - 1 && v >= 6 && v < 18;
        ASSERT_EQ(got.getARGB(), in ? juce::Colours::darkred.getARGB() : 0u)
            << "d " << d << " v " << v;
      }
  }
}
