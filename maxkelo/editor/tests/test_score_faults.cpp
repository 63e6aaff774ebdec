// Score view edge cases: a table whose insertion fails without writing the
// index, deletion of a selection made out of order, and the recoloured
// accidentals after JUCE's image cache has been purged.
#include "events_fixture.h"

using namespace eventstest;

namespace {

// Refuses every note and leaves the index as it found it.
int refuseAdd(void *, void *, int *, double, double, double)
{
  return 0;
}
// Claims an index past the end of the track.
int claimPastTheEnd(void *, void *, int *index, double, double, double)
{
  *index = 57;
  return 0;
}

struct ScoreFaults : EventsFixture {
  KeLoTrackSt *notes(const std::vector<double> &times)
  {
    std::vector<float> v;
    for (size_t i = 0; i < times.size(); ++i) {
      v.push_back(60.0f);
      v.push_back(50.0f);
    }
    return track(times, {"pitch", "duration"}, v);
  }
  ScoreEditor &score(KeLoTrackSt *t, _drel_guiInterface *table)
  {
    auto *e = static_cast<ScoreEditor *>(createScoreEditor(t, &c, table, &container, &owner));
    editors.emplace_back(e);
    e->setBounds(0, 0, 1000, 140);
    container.views.add(e);
    return *e;
  }
  static _drelGuiInterfaceScore installed()
  {
    return *reinterpret_cast<_drelGuiInterfaceScore *>(ikelo_get_gui_interface(gensym("score")));
  }
};

TEST_F(ScoreFaults, AFailedAddSelectsAndReportsNothing)
{
  using Add = int (*)(void *, void *, int *, double, double, double);
  for (Add add : {(Add)refuseAdd, (Add)claimPastTheEnd}) {
    _drelGuiInterfaceScore table = installed();
    table.add = add;
    KeLoTrackSt *t = notes({100, 200});
    ScoreEditor &e = score(t, reinterpret_cast<_drel_guiInterface *>(&table));
    e.setSelection(array({1}), false);
    owner.lists.clear();
    e.addToLocation(300, 70, false);
    EXPECT_EQ(t->size, 2);
    EXPECT_TRUE(e.getSelection().isEmpty()) << "the old selection is not extended";
    EXPECT_TRUE(owner.lists.empty());
    editors.clear();
  }
}

TEST_F(ScoreFaults, DeletingASelectionMadeOutOfOrderTakesExactlyItsNotes)
{
  KeLoTrackSt *t = notes({0, 100, 200, 300, 400, 500, 600, 700});
  ScoreEditor &e = score(t, ikelo_get_gui_interface(gensym("score")));
  e.setSelection(array({5, 2, 5}), false);
  EXPECT_TRUE(e.keyPressed(rig::key(juce::KeyPress::deleteKey)));
  EXPECT_EQ(times(t), (std::vector<double>{0, 100, 300, 400, 600, 700}));
  ASSERT_EQ(owner.lists.size(), 1u);
  EXPECT_EQ(juce::String(owner.lists[0][0].text), "delete");
  ASSERT_EQ(owner.lists[0].size(), 3u);
  EXPECT_EQ(owner.lists[0][1].intValue, 5);
  EXPECT_EQ(owner.lists[0][2].intValue, 2);
  EXPECT_TRUE(e.getSelection().isEmpty());
}

TEST_F(ScoreFaults, RecolouredImagesOutliveACachePurge)
{
  ScoreEditor &e = score(notes({100}), ikelo_get_gui_interface(gensym("score")));
  e.setForegroundColor(juce::Colours::red);
  auto onlyRed = [](const char *name) {
    const juce::Image img = scoreImage(name);
    int inked = 0, red = 0;
    for (int y = 0; y < img.getHeight(); ++y)
      for (int x = 0; x < img.getWidth(); ++x) {
        const juce::Colour p = img.getPixelAt(x, y);
        if (p.getAlpha() < 128)
          continue;
        ++inked;
        red += (p.getRed() > 200 && p.getGreen() < 40 && p.getBlue() < 40) ? 1 : 0;
      }
    return inked > 0 && red == inked;
  };
  for (const char *n : {"bemol_v", "bemol_h", "diesis_v", "violin_v", "bass_h"})
    EXPECT_TRUE(onlyRed(n)) << n;
  // No reference is held outside the view: the cache's purge would drop
  // and decode them again in their drawn colour.
  juce::ImageCache::releaseUnusedImages();
  for (const char *n : {"bemol_v", "bemol_h", "diesis_v", "violin_v", "bass_h"})
    EXPECT_TRUE(onlyRed(n)) << n << " after the purge";
}

// The signs drawn beside C sharp and D sharp are the sharp and the flat
// images themselves: their dark pixels match the image read back from the
// rendered PNG, and not the other sign.
TEST_F(ScoreFaults, SharpAndFlatDrawTheirOwnImages)
{
  ScoreEditor &e = score(track({100, 400}, {"pitch", "duration"}, {61, 100, 63, 100}),
                         ikelo_get_gui_interface(gensym("score")));
  // The signs are shared by every score view and keep the colour the last
  // one gave them: a change through another colour makes them black here,
  // whichever case ran before.
  e.setForegroundColor(juce::Colours::blue);
  e.setForegroundColor(juce::Colours::black);
  e.setShape("staves");
  e.setViewBounds(58.0, 78.0);
  e.markStale();
  const juce::Image img = shot(e, "score_sharp_flat");
  auto mismatches = [&](const char *name, int x0, int y0) {
    const juce::Image sign = scoreImage(name);
    int n = 0;
    for (int y = 0; y < sign.getHeight(); ++y)
      for (int x = 0; x < sign.getWidth(); ++x) {
        const bool ink = sign.getPixelAt(x, y).getAlpha() > 200;
        const bool clear = sign.getPixelAt(x, y).getAlpha() < 30;
        const bool dark = img.getPixelAt(x0 + x, y0 + y).getBrightness() < 0.4f;
        n += (ink && !dark) || (clear && dark) ? 1 : 0;
      }
    return n;
  };
  // The best placement within 4 pixels of where the sign is expected; a
  // few pixels may fall on a staff line or the note.
  auto best = [&](const char *name, int x0, int y0) {
    int m = 1 << 30;
    for (int dy = -4; dy <= 4; ++dy)
      for (int dx = -4; dx <= 4; ++dx)
        m = std::min(m, mismatches(name, x0 + dx, y0 + dy));
    return m;
  };
  const int y61 = (int)e.editorGetY(61.0), y63 = (int)e.editorGetY(63.0);
  const int sharpAt61 = best("diesis_v", 92, y61 - 6), flatAt61 = best("bemol_v", 92, y61 - 6);
  const int flatAt63 = best("bemol_v", 392, y63 - 9), sharpAt63 = best("diesis_v", 392, y63 - 9);
  EXPECT_LE(sharpAt61, 4) << flatAt61;
  EXPECT_LE(flatAt63, 4) << sharpAt63;
  EXPECT_GT(flatAt61, sharpAt61 + 6);
  EXPECT_GT(sharpAt63, flatAt63 + 6);
}

} // namespace
