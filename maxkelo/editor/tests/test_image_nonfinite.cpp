// The image views over tracks holding NaN and infinities: every automatic
// depth mode gives finite bounds or none, and the pictures are drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "keloeditor/image/pixels_editor.h"
#include "keloeditor/image/sonogram_editor.h"
#include "rig/editor_rig.h"
#include "wave_fixture.h"

namespace {

// Builds both views over eight frames that mix NaN, infinities and plain numbers, applies the
// automatic depth modes 1 to 3, and checks that the bounds read back are finite and that a full
// render completes. The tables are looked up when the fixture is constructed and then passed to
// the factories.
struct ImageNonFinite : wavetest::WaveTest {
  _drel_guiInterfaceSono *sono = table<_drel_guiInterfaceSono>("sonogram");
  _drel_guiInterfacePixels *pix = table<_drel_guiInterfacePixels>("pixels");
};

} // namespace

TEST_F(ImageNonFinite, DepthStaysFiniteAndThePicturesAreDrawn)
{
  fake.domainMin = 0.0;
  fake.domainMax = 8.0;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  KeLoTrackSt *t = track(8, {nan, 1, 2, inf, -inf, 3, nan, 0}, 1);
  for (int kind = 0; kind < 2; ++kind)
    for (int mode = 1; mode <= 3; ++mode) {
      SCOPED_TRACE(testing::Message() << (kind == 0 ? "sonogram" : "pixels") << " mode " << mode);
      std::unique_ptr<DrelEditor> e;
      if (kind == 0)
        e.reset(createSonogramEditor(t, &c, sono, &fake, &listener));
      else
        e.reset(createPixelsEditor(t, &c, pix, &fake, &listener));
      e->setBounds(0, 0, 80, 40);
      e->setParameterAutoDisplayRange(-1, "color", DrelTypes::param_autorange_mode(mode));
      // Starting from 0 lets a mode that yields no depth pair pass as well.
      double lo = 0.0, hi = 0.0;
      e->getParameterDisplayRange(-1, "color", &lo, &hi);
      EXPECT_TRUE(std::isfinite(lo) && std::isfinite(hi)) << lo << " " << hi;
      // Rendering comes after the mode is set, so the non-finite values go through drawing with
      // those bounds.
      const juce::Image img = rig::render(*e);
      EXPECT_EQ(img.getWidth(), 80);
    }
}
