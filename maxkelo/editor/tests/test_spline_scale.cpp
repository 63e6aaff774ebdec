// The spline view's value scale far from zero: the ticks of a view shifted
// by a whole multiple of its step fall on the same rows as those of the
// view near zero.
#include "bpf_fixture.h"
#include "keloeditor/bpf/spline_editor.h"

using namespace bpftest;

namespace {

struct SplineScale : BpfFixture {
  SplineEditor &spline(double lo, double hi)
  {
    KeLoTrackSt *t = ikelotest::makeTrack({4096, 5, 5, 0, true}, 2);
    t->timeTags[0] = 10.0;
    t->timeTags[1] = 90.0;
    t->mxData[0] = (float)lo;
    t->mxData[25] = (float)hi;
    tracks.push_back(t);
    container.domainMin = 0.0;
    container.domainMax = 100.0;
    auto *e = static_cast<SplineEditor *>(createSplineEditor(
        t, nullptr, ikelo_get_gui_interface(gensym("spline")), &container, &owner));
    editors.emplace_back(e);
    e->setBounds(0, 0, 100, 200);
    container.views.add(e);
    e->setViewBounds(lo, hi);
    e->setForegroundColor(juce::Colours::black);
    return *e;
  }
  // Rows inked in the tick column just left of the ruler's edge.
  std::vector<int> tickRows(SplineEditor &e, const char *file)
  {
    const int a = container.rangeRulerSize;
    juce::Image ruler(juce::Image::ARGB, a, 200, true);
    {
      juce::Graphics g(ruler);
      g.fillAll(juce::Colours::white);
      e.drawInfoBackground(g);
    }
    const juce::File f = rig::outputFolder().getChildFile(juce::String(file) + ".png");
    EXPECT_TRUE(rig::writePng(ruler, f));
    const juce::Image back = rig::readPng(f);
    std::vector<int> rows;
    for (int y = 1; y < 199; ++y)
      if (back.getPixelAt(a - 1, y).getBrightness() < 0.5f)
        rows.push_back(y);
    return rows;
  }
};

TEST_F(SplineScale, TicksFarFromZeroFallOnTheRowsOfTheViewNearZero)
{
  const std::vector<int> near = tickRows(spline(0.0, 100.0), "spline_scale_near");
  ASSERT_GE(near.size(), 2u) << "the view near zero has ticks";
  // 1e12 / step leaves the int range for every step the view can take.
  const std::vector<int> far = tickRows(spline(1e12, 1e12 + 100.0), "spline_scale_far");
  EXPECT_EQ(far, near);
}

} // namespace
