// The filled band of the "lines" shape written straight into a bitmap: the
// exact area of each pixel inside the polygon between two chains of integer
// vertices, one vertex per domain pixel.
#include "keloeditor/wave/wave_shapes.h"

namespace {

// The share of value row [v, v + 1] lying below an edge that runs straight
// between integer ends a <= b across one domain pixel, in 255ths: the mean
// over the pixel of clamp(e - v, 0, 1), which is 1 up to a, 0 from b on and
// (b - v - 1/2) / (b - a) between.
struct Edge {
  int a, b;
  double perRow;
  Edge(int e0, int e1)
      : a(juce::jmin(e0, e1)),
        b(juce::jmax(e0, e1)),
        perRow(a < b ? 255.0 / ((double)b - a) : 0.0)
  {}
  double below(int v) const
  {
    if (v < a)
      return 255.0;
    if (v >= b)
      return 0.0;
    return ((double)b - 0.5 - v) * perRow;
  }
};

} // namespace

namespace WaveShapes {

void fillBand(const WaveRaster &r, bool vertical, int d0, const int *lesser, const int *greater,
              int count, juce::Colour c)
{
  if (r.bits == nullptr || r.bits->pixelFormat != juce::Image::ARGB || count < 2)
    return;
  const juce::PixelARGB src = c.getPixelARGB();
  if (src.getAlpha() == 0)
    return;
  const bool opaque = src.getAlpha() == 255;
  const juce::Rectangle<int> clip =
      r.clip.getIntersection({r.bits->width, r.bits->height}).translated(-r.origin.x, -r.origin.y);
  const int dLo = vertical ? clip.getY() : clip.getX();
  const int dHi = vertical ? clip.getBottom() : clip.getRight();
  const int vLo = vertical ? clip.getX() : clip.getY();
  const int vHi = vertical ? clip.getRight() : clip.getBottom();
  // From one value pixel to the next, in bytes.
  const ptrdiff_t step = vertical ? r.bits->pixelStride : r.bits->lineStride;
  auto pixel = [&](int d, int v) {
    const int x = (vertical ? v : d) + r.origin.x, y = (vertical ? d : v) + r.origin.y;
    return r.bits->getPixelPointer(x, y);
  };
  auto partial = [&](juce::uint8 *p, double share) {
    const int level = (int)(share + 0.5);
    auto *q = reinterpret_cast<juce::PixelARGB *>(p);
    if (level >= 255) {
      if (opaque)
        q->set(src);
      else
        q->blend(src);
    } else if (level > 0) {
      q->blend(src, (juce::uint32)level);
    }
  };
  const int first = juce::jmax(0, dLo - d0), last = juce::jmin(count - 1, dHi - d0);
  for (int i = first; i < last; ++i) {
    const int d = d0 + i;
    const Edge upper(lesser[i], lesser[i + 1]), lower(greater[i], greater[i + 1]);
    const int from = juce::jmax(upper.a, vLo), to = juce::jmin(lower.b, vHi);
    if (from >= to)
      continue;
    // Rows wholly between the edges.
    const int fullFrom = juce::jlimit(from, to, upper.b);
    const int fullTo = juce::jlimit(fullFrom, to, lower.a);
    juce::uint8 *p = pixel(d, from);
    int v = from;
    for (; v < fullFrom; ++v, p += step)
      partial(p, lower.below(v) - upper.below(v));
    if (opaque) {
      for (; v < fullTo; ++v, p += step)
        reinterpret_cast<juce::PixelARGB *>(p)->set(src);
    } else {
      for (; v < fullTo; ++v, p += step)
        reinterpret_cast<juce::PixelARGB *>(p)->blend(src);
    }
    for (; v < to; ++v, p += step)
      partial(p, lower.below(v) - upper.below(v));
  }
}

} // namespace WaveShapes
