// The bounds of the editors' images: sizes from outside (huge, negative, not
// numbers) become images the layer could wrap, never an overflowing product.
#include <gtest/gtest.h>

#include <limits>

#include "keloeditor/base/editor_images.h"

// Runs sizes through the clamp and checks the result, the pixel limit and whether the size is
// reported as fitting. Then it makes an image from an oversized request and compares it with later
// requests.
TEST(EditorImages, SizesAreHeldWithinTheSidesAndThePixelCount)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // 8192 x 8192 = 67108864 pixels still fit. For 1e9 x 1e9 the width is held first, then the
  // height gets what is left: 67108864 / 32767 gives 2048 whole rows. Dropping a fraction still
  // counts as fitting.
  const struct {
    double w, h;
    int bw, bh;
    bool fits;
  } cases[] = {{256, 128, 256, 128, true},
               {32767, 4, 32767, 4, true},
               {32768, 4, 32767, 4, false},
               {1e9, 1e9, 32767, 2048, false},
               {8192, 8192, 8192, 8192, true},
               {8192, 8193, 8192, 8192, false},
               {0, 0, 1, 1, false},
               {-5, 300, 1, 300, false},
               {nan, nan, 1, 1, false},
               {inf, 10, 32767, 10, false},
               {1e308, -1e308, 32767, 1, false},
               {2.9, 3.9, 2, 3, true}};
  for (const auto &k : cases) {
    SCOPED_TRACE(::testing::Message() << k.w << " x " << k.h);
    const juce::Point<int> s = DrelUtilities::boundedImageSize(k.w, k.h);
    EXPECT_EQ(s.x, k.bw);
    EXPECT_EQ(s.y, k.bh);
    EXPECT_LE((long long)s.x * s.y, DrelUtilities::maxImagePixels);
    EXPECT_EQ(DrelUtilities::imageSizeFits(k.w, k.h), k.fits);
  }
  const juce::Image img = DrelUtilities::boundedImage(40000, 3);
  EXPECT_EQ(img.getWidth(), 32767);
  EXPECT_EQ(img.getHeight(), 3);
  // The request is bounded before the comparison, so 1e9 matches the width of 32767.
  EXPECT_TRUE(DrelUtilities::hasBoundedSize(img, 1e9, 3));
  EXPECT_FALSE(DrelUtilities::hasBoundedSize(img, 1e9, 4));
}
