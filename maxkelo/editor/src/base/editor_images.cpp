// The bounds of the editors' images.
#include "keloeditor/base/editor_images.h"

namespace DrelUtilities {

namespace {
int boundedSide(double v)
{
  // Written as a negated test so that a NaN also ends up as 1; the limits are checked before the
  // cast to keep it in range.
  if (!(v >= 1.0))
    return 1;
  return v >= (double)maxImageSide ? maxImageSide : (int)v;
}
} // namespace

bool imageSizeFits(double w, double h)
{
  return w >= 1.0 && h >= 1.0 && w <= (double)maxImageSide && h <= (double)maxImageSide &&
         w * h <= (double)maxImagePixels;
}

juce::Point<int> boundedImageSize(double w, double h)
{
  const int bw = boundedSide(w);
  int bh = boundedSide(h);
  // The product is formed in long long because it could overflow an int. The width is kept and the
  // height gives way, rounded down so that the area stays within the limit.
  if ((long long)bw * bh > maxImagePixels)
    bh = (int)(maxImagePixels / bw);
  return {bw, bh};
}

// Compares with the bounded size, so an image made by boundedImage for an oversized request still
// matches the same request.
bool hasBoundedSize(const juce::Image &img, double w, double h)
{
  const juce::Point<int> s = boundedImageSize(w, h);
  return img.isValid() && img.getWidth() == s.x && img.getHeight() == s.y;
}

juce::Image boundedImage(double w, double h, juce::Image::PixelFormat format)
{
  const juce::Point<int> s = boundedImageSize(w, h);
  return juce::Image(format, s.x, s.y, true);
}

} // namespace DrelUtilities
