// The bounds of every image the editors make: the same as the Max layer's
// surfaces, so that no size from outside (a box, a zoom, a display scale)
// reaches an allocation through an overflowing product.
#ifndef KELOEDITOR_BASE_EDITOR_IMAGES_H
#define KELOEDITOR_BASE_EDITOR_IMAGES_H

#include <juce_graphics/juce_graphics.h>

namespace DrelUtilities {

constexpr int maxImageSide = 32767;
constexpr long long maxImagePixels = 64LL * 1024 * 1024;

// Whether an image of w x h pixels lies within the bounds as it stands.
bool imageSizeFits(double w, double h);
// The size an image asked for as w x h gets: each side 1 ... maxImageSide
// (not finite counts as 1), the height cut so that the pixel count stays
// within maxImagePixels.
juce::Point<int> boundedImageSize(double w, double h);
// Whether img is valid and has the bounded size of w x h.
bool hasBoundedSize(const juce::Image &img, double w, double h);
// A new image of the bounded size of w x h, cleared to transparent black.
juce::Image boundedImage(double w, double h, juce::Image::PixelFormat format = juce::Image::ARGB);

} // namespace DrelUtilities

#endif
