// The score view on note tracks (columns "pitch" and "duration", and
// "color" where a test needs it), read and written through the installed
// "score" table. Views are 1000 pixels wide over times 0 to 1000 (x = t)
// and 140 pixels high with the default inset 4.
#include "events_fixture.h"

using namespace eventstest;

namespace {

struct Score : EventsFixture {
  // Notes (time, pitch, duration).
  KeLoTrackSt *notes(const std::vector<std::array<double, 3>> &list)
  {
    std::vector<double> t;
    std::vector<float> v;
    for (const auto &n : list) {
      t.push_back(n[0]);
      v.push_back((float)n[1]);
      v.push_back((float)n[2]);
    }
    return track(t, {"pitch", "duration"}, v);
  }
  static bool inked(const juce::Image &img, int x, int y)
  {
    return img.getPixelAt(x, y).getBrightness() < 0.9f;
  }
  static int inkedIn(const juce::Image &img, juce::Rectangle<int> r)
  {
    int n = 0;
    for (int y = r.getY(); y < r.getBottom(); ++y)
      for (int x = r.getX(); x < r.getRight(); ++x)
        n += inked(img, x, y) ? 1 : 0;
    return n;
  }
};

TEST_F(Score, ContentBoundsByShape)
{
  ScoreEditor &e = score(notes({{100, 60, 100}, {200, 62, 100}, {300, 64, 100}}));
  double lo, hi;
  e.setShape("staves");
  e.setViewBoundsToContent();
  e.getViewBounds(&lo, &hi);
  EXPECT_EQ(lo, 58.0);
  EXPECT_EQ(hi, 78.0);
  e.setShape("pianoroll");
  e.getViewBounds(&lo, &hi);
  EXPECT_EQ(lo, 60.0) << "the shape change refits";
  EXPECT_EQ(hi, 71.0);
  e.setViewBoundsDefault();
  e.getViewBounds(&lo, &hi);
  EXPECT_EQ(lo, 0.0);
  EXPECT_EQ(hi, 127.0);
  EXPECT_FALSE(e.setShape("tablature"));
  EXPECT_FALSE(e.setShape("pianoroll")) << "already";
}

TEST_F(Score, StaffPositions)
{
  ScoreEditor &e = score(notes({{100, 60, 100}}));
  e.setShape("staves");
  const double u = 140.0 / 14.0;
  // With viewMin 1 the pitch 1 sits one staff unit above the low edge.
  e.setViewBounds(1.0, 127.0);
  EXPECT_DOUBLE_EQ(e.editorGetY(1.0), 13.0 * u);
  // Every band visible at 0 .. 127: 38 gaps in 12 units.
  e.setViewBounds(0.0, 127.0);
  const double g = 12.0 * u / 38.0;
  EXPECT_DOUBLE_EQ(e.staffGap(), g);
  EXPECT_DOUBLE_EQ(e.editorGetY(0.0), 13.0 * u - 1.5 * g - g / 12.0);
  // Each diatonic step is half a gap; sharps sit on their natural note.
  EXPECT_DOUBLE_EQ(e.editorGetY(62.0), e.editorGetY(60.0) - g / 2.0);
  EXPECT_DOUBLE_EQ(e.editorGetY(61.0), e.editorGetY(60.0));
  EXPECT_DOUBLE_EQ(e.editorGetY(63.0), e.editorGetY(64.0));
  EXPECT_EQ(ScoreEditor::diatonicStep(71.0), 7 * 5 + 6);
  // And back: the pitch under the pointer is the step's natural note.
  EXPECT_EQ(e.editorGetInvY(e.editorGetY(62.0)), 62.0);
  EXPECT_EQ(e.editorGetInvY(e.editorGetY(60.0)), 60.0);
}

TEST_F(Score, PianoRollBarsFromStartToEnd)
{
  // Pitch 61 lies on none of the background's lines (every third pitch
  // from 51, the octaves 60 and 72); no view is framed as foremost.
  container.foremost = -1;
  ScoreEditor &e = score(notes({{100, 61, 200}}));
  e.setViewBounds(48.0, 72.0);
  e.markStale();
  const juce::Image img = shot(e, "score_pianoroll");
  // y = (H - inset) - (p - min) * (H - 2 inset) / range.
  const double y = (140 - 4) - (61 - 48) * (140 - 8) / 24.0;
  EXPECT_DOUBLE_EQ(e.editorGetY(61.0), y);
  for (int x : {101, 200, 298}) {
    EXPECT_TRUE(inked(img, x, (int)y)) << x;
    EXPECT_TRUE(inked(img, x, (int)y + 1)) << x;
    EXPECT_FALSE(inked(img, x, (int)(y - 3))) << x;
    EXPECT_FALSE(inked(img, x, (int)(y + 3))) << x;
  }
  EXPECT_FALSE(inked(img, 302, (int)y));
  EXPECT_FALSE(inked(img, 97, (int)y));
  // A pitch just outside 48 .. 72, whose bar would reach into the view,
  // is not drawn at all.
  ScoreEditor &f = score(notes({{100, 61, 200}, {500, 72.5, 100}}));
  f.setViewBounds(48.0, 72.0);
  f.markStale();
  const juce::Image other = shot(f, "score_pianoroll_outside");
  EXPECT_LT(f.editorGetY(72.5) + 1.5, 8.0) << "its bar would show at the top";
  for (int yy = 0; yy < 8; ++yy)
    for (int x = 500; x < 600; x += 7)
      EXPECT_EQ(other.getPixelAt(x, yy), img.getPixelAt(x, yy)) << x << " " << yy;
}

TEST_F(Score, AccidentalsOnStaves)
{
  ScoreEditor &e = score(notes({{100, 61, 100}, {400, 63, 100}, {700, 60, 100}}));
  // The signs are shared by every score view and keep the colour the last
  // one gave them: a change through another colour makes them black here,
  // whichever case ran before.
  e.setForegroundColor(juce::Colours::blue);
  e.setForegroundColor(juce::Colours::black);
  e.setShape("staves");
  e.setViewBounds(58.0, 78.0);
  e.markStale();
  const juce::Image img = shot(e, "score_accidentals");
  const int y61 = (int)e.editorGetY(61.0), y63 = (int)e.editorGetY(63.0);
  EXPECT_EQ(y61, (int)e.editorGetY(60.0)) << "C sharp on C";
  EXPECT_EQ(y63, (int)e.editorGetY(64.0)) << "D sharp on E";
  // The sharp at (x - 8, y - 6), the flat at (x - 8, y - 9), 8 by 13; the
  // staff lines are left out of the count by taking only dark pixels.
  auto dark = [&](juce::Rectangle<int> r) {
    int n = 0;
    for (int yy = r.getY(); yy < r.getBottom(); ++yy)
      for (int xx = r.getX(); xx < r.getRight(); ++xx)
        n += img.getPixelAt(xx, yy).getBrightness() < 0.5f ? 1 : 0;
    return n;
  };
  EXPECT_GT(dark({92, y61 - 6, 7, 13}), 6) << "a sharp";
  EXPECT_GT(dark({392, y63 - 9, 7, 13}), 6) << "a flat";
  EXPECT_EQ(dark({692, y61 - 9, 7, 16}), 0) << "no sign on C";
}

TEST_F(Score, DragsChooseOneAxis)
{
  KeLoTrackSt *t = notes({{100, 60, 100}, {300, 62, 100}});
  ScoreEditor &e = score(t);
  const int y = (int)e.editorGetY(60.0);
  e.startDragging(150, y, 0, 0, false, false);
  ASSERT_TRUE(e.isMovingSelection());
  e.dragSelection(160, y + 10, 10, 10, false, false);
  EXPECT_EQ(e.getDragAxis(), 0) << "a tie moves along y";
  EXPECT_EQ(e.getDragDx(), 0);
  EXPECT_EQ(e.getDragDy(), 10);
  e.dragSelection(200, y + 1, 50, 1, false, false);
  EXPECT_EQ(e.getDragAxis(), 0) << "the axis stays";
  EXPECT_EQ(e.getDragDy(), 1);
  // Releasing a zero offset writes nothing.
  e.dragSelection(150, y, 0, 0, false, false);
  e.endMovingSelection();
  EXPECT_TRUE(owner.lists.empty());
  // A move in time by 50 px.
  e.startDragging(150, y, 0, 0, false, false);
  e.dragSelection(200, y, 50, 0, false, false);
  e.endMovingSelection();
  EXPECT_EQ(times(t), (std::vector<double>{150, 300}));
  ASSERT_EQ(owner.lists.size(), 1u);
  EXPECT_EQ(name(owner.lists[0]), "set");
  EXPECT_EQ(numbers(owner.lists[0]), (std::vector<double>{0, 150}));
}

TEST_F(Score, PitchDragsClampTheFirstNoteAndCarryTheOthers)
{
  KeLoTrackSt *t = notes({{100, 120, 100}, {300, 100, 100}});
  ScoreEditor &e = score(t);
  e.setSelection(array({0, 1}), false);
  _drel_guiInterface *tb = e.getInterface();
  tb->retain_data(t, &c);
  e.scoreMoveSelection(0, -300);
  tb->release_data(t, &c);
  EXPECT_EQ(value(t, 0, 0), 127.0f);
  EXPECT_EQ(value(t, 1, 0), 107.0f) << "moved by the clamped step";
  ASSERT_EQ(owner.lists.size(), 1u);
  EXPECT_EQ(name(owner.lists[0], 1), "pitch");
  EXPECT_EQ(numbers(owner.lists[0]).size(), 5u);
}

TEST_F(Score, DurationLimits)
{
  KeLoTrackSt *t = notes({{100, 60, 100}, {400, 62, 12}});
  ScoreEditor &e = score(t);
  const int y = (int)e.editorGetY(60.0);
  // A stretch never goes below 1 ms.
  e.commandAltInteraction(150, y, false);
  ASSERT_TRUE(e.isDurationChangeMode());
  e.dragSelection(0, y, -500, 3, false, false);
  EXPECT_EQ(e.getDragAxis(), 1) << "along time";
  e.endMovingSelection();
  EXPECT_EQ(value(t, 0, 1), 1.0f);
  ASSERT_EQ(owner.lists.size(), 1u);
  EXPECT_EQ(name(owner.lists[0], 1), "duration");
  // A key step never goes below 10 ms.
  e.setSelection(array({1}), false);
  EXPECT_TRUE(e.keyPressed(rig::key(juce::KeyPress::leftKey, rig::modCommand | rig::modAlt)));
  EXPECT_EQ(value(t, 1, 1), 11.0f);
  EXPECT_TRUE(e.keyPressed(
      rig::key(juce::KeyPress::leftKey, rig::modCommand | rig::modAlt | rig::modShift)));
  EXPECT_EQ(value(t, 1, 1), 10.0f);
}

TEST_F(Score, KeyboardPitchStepsStopAtTheViewBounds)
{
  KeLoTrackSt *t = notes({{100, 70, 100}});
  ScoreEditor &e = score(t);
  e.setViewBounds(48.0, 71.0);
  e.setSelection(array({0}), false);
  EXPECT_TRUE(e.keyPressed(rig::key(juce::KeyPress::upKey, rig::modCommand | rig::modShift)));
  EXPECT_EQ(value(t, 0, 0), 71.0f);
  EXPECT_TRUE(e.keyPressed(rig::key(juce::KeyPress::downKey, rig::modCommand)));
  EXPECT_EQ(value(t, 0, 0), 70.0f);
}

TEST_F(Score, SelectionKeysAndDeletion)
{
  KeLoTrackSt *t = notes({{100, 60, 50}, {200, 61, 50}, {300, 62, 50}, {400, 63, 50}});
  ScoreEditor &e = score(t);
  e.setSelection(array({3}), false);
  EXPECT_TRUE(e.keyPressed(rig::key(juce::KeyPress::rightKey)));
  EXPECT_EQ(e.getSelection(), array({3})) << "the last stays";
  EXPECT_TRUE(e.keyPressed(rig::key(juce::KeyPress::rightKey, rig::modShift)));
  EXPECT_EQ(e.getSelection(), array({3}));
  EXPECT_TRUE(e.keyPressed(rig::key(juce::KeyPress::leftKey, rig::modShift)));
  EXPECT_EQ(e.getSelection(), array({2, 3}));
  // Shift-press on a selected note deselects it and starts no move.
  e.startDragging(325, (int)e.editorGetY(62.0), 0, 0, true, false);
  EXPECT_EQ(e.getSelection(), array({3}));
  EXPECT_FALSE(e.isMovingSelection());
  e.setSelection(array({0, 1, 3}), false);
  EXPECT_TRUE(e.keyPressed(rig::key(juce::KeyPress::deleteKey)));
  EXPECT_EQ(times(t), (std::vector<double>{300}));
  ASSERT_EQ(owner.lists.size(), 1u);
  EXPECT_EQ(name(owner.lists[0]), "delete");
  EXPECT_EQ(numbers(owner.lists[0]), (std::vector<double>{3, 1, 0}));
  EXPECT_TRUE(e.keyPressed(rig::key('a', rig::modCommand)));
  EXPECT_EQ(owner.count("doAction refresh"), 1);
  EXPECT_EQ(e.getSelection(), array({0}));
}

TEST_F(Score, AddingAndAFailedAdd)
{
  KeLoTrackSt *t = notes({{100, 60, 100}});
  ScoreEditor &e = score(t);
  const int y = (int)e.editorGetY(64.0);
  e.addToLocation(300, y, false);
  ASSERT_EQ(t->size, 2);
  EXPECT_EQ(value(t, 1, 0), (float)std::trunc(e.editorGetInvY(y)));
  EXPECT_EQ(e.getSelection(), array({1}));
  ASSERT_EQ(owner.lists.size(), 1u);
  EXPECT_EQ(name(owner.lists[0]), "add");
  EXPECT_EQ(owner.lists[0][1].intValue, 1);
  // A full track refuses the note: nothing is selected or reported.
  KeLoTrackSt *full = ikelotest::makeTrack({128, 1, 2, 0, true}, 128);
  columns(add(full, "full"), {"pitch", "duration"});
  ScoreEditor &f = score(full);
  owner.lists.clear();
  f.setSelection(array({0}), false);
  f.addToLocation(300, y, true);
  EXPECT_EQ(full->size, 128);
  EXPECT_EQ(f.getSelection(), array({0}));
  EXPECT_TRUE(owner.lists.empty());
}

TEST_F(Score, ColoursAndConfiguration)
{
  KeLoTrackSt *t =
      track({100, 200, 300}, {"pitch", "duration", "color"}, {60, 100, 0, 62, 100, 5, 64, 100, 10});
  ScoreEditor &e = score(t);
  EXPECT_EQ(e.getColorColumnIndex(), 2);
  EXPECT_EQ(e.getConfigAsString().indexOf("stavecolor"), -1);
  EXPECT_EQ(e.getConfigAsString().indexOf("inset"), -1);
  EXPECT_EQ(e.getConfigAsString().indexOf("shape"), -1) << e.getConfigAsString();
  e.setColorMode("gradient");
  EXPECT_EQ(e.getColorMode(), "gradient");
  ASSERT_TRUE(e.setParameterDisplayRange(-1, "color", 0.0, 20.0));
  const juce::Colour mid = e.scoreGetEventColor(1, 10.0);
  EXPECT_EQ(mid,
            juce::Colours::red.interpolatedWith(juce::Colours::yellow, (0.5f - 0.33f) / 0.33f));
  e.setColorMode("fore_color");
  EXPECT_EQ(e.getColorMode(), "fgcolor");
  EXPECT_EQ(e.scoreGetEventColor(1, 20.0).getAlpha(), 255);
  EXPECT_EQ(e.scoreGetEventColor(1, 0.0).getAlpha(), 0);
  e.setShape("staves");
  e.setInset(6);
  EXPECT_TRUE(e.getConfigAsString().endsWith(", shape staves, inset 6")) << e.getConfigAsString();
  // A paramcols item naming the current column by number changes nothing.
  EXPECT_FALSE(e.setParameterColumnNames(juce::StringArray("-"), array({2})));
  EXPECT_FALSE(e.setParameterColumnNames(juce::StringArray("velocity"), {}));
  EXPECT_TRUE(e.getConfigAsString().endsWith(", paramcols velocity"));
}

TEST_F(Score, RecolouringIsSharedAndKept)
{
  ScoreEditor &e = score(notes({{100, 61, 100}}));
  e.setForegroundColor(juce::Colours::blue);
  const juce::Image sharp = scoreImage("diesis_v");
  ASSERT_TRUE(sharp.isValid());
  EXPECT_EQ(sharp.getWidth(), 8);
  EXPECT_EQ(sharp.getHeight(), 13);
  bool found = false;
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 8; ++x) {
      const juce::Colour p = sharp.getPixelAt(x, y);
      if (p.getAlpha() > 0) {
        EXPECT_EQ(p.getRed(), 0);
        EXPECT_EQ(p.getGreen(), 0);
        EXPECT_GE(p.getBlue(), 250) << "blue, up to the premultiplied rounding";
        found = true;
      }
    }
  EXPECT_TRUE(found);
  // Held for the process: the cache's purge does not decode it again.
  juce::ImageCache::releaseUnusedImages();
  EXPECT_EQ(scoreImage("diesis_v").getPixelData(), sharp.getPixelData());
  for (const char *n :
       {"violin_v", "violin_h", "bass_v", "bass_h", "diesis_h", "bemol_v", "bemol_h"})
    EXPECT_TRUE(scoreImage(n).isValid()) << n;
  EXPECT_EQ(scoreImage("violin_v").getWidth(), 114);
  EXPECT_EQ(scoreImage("violin_h").getHeight(), 116);
  EXPECT_EQ(scoreImage("bass_h").getWidth(), 240);
  EXPECT_GT(e.getScoreFont().getTypefacePtr()->getStringWidth("#"), 0.0f);
}

} // namespace
