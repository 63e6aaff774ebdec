// The spline view on time-tagged test tracks of 5 by 5 frames (row 0 holds
// the value and both control points), read and written through the
// installed "spline" table. In a 100 by 100 view of times 0 to 100 and
// values 0 to 100, time t lies at x = t and value v at y = 100 - v.
#include <cmath>
#include <string>

#include "bpf_fixture.h"
#include "keloeditor/bpf/spline_editor.h"
#include "keloeditor/container/editor_container.h"
#include "testing/python.h"

using namespace bpftest;

namespace {

// One frame of a spline track: its time and value, then the first control point (c1t, c1v) and the
// second (c2t, c2v). The first bends the curve that leaves the point and the second the curve that
// arrives at it, which is how the numpy reference in SamplesFollowTheBezierCurves combines them.
struct SplinePoint {
  double t, v, c1t, c1v, c2t, c2v;
};

struct Spline : BpfFixture {
  _drel_guiInterface *splineTable() { return ikelo_get_gui_interface(gensym("spline")); }

  // The time goes into timeTags, so a point needs just the first five of its frame's 25 floats.
  // Point i starts at i * 25: the first control time of point 2 is mxData[51]. Values and control
  // points are narrowed to float here.
  KeLoTrackSt *splineTrack(const std::vector<SplinePoint> &points)
  {
    KeLoTrackSt *t = ikelotest::makeTrack({4096, 5, 5, 0, true}, (int)points.size());
    for (size_t i = 0; i < points.size(); ++i) {
      t->timeTags[i] = points[i].t;
      float *row = t->mxData + i * 25;
      row[0] = (float)points[i].v;
      row[1] = (float)points[i].c1t;
      row[2] = (float)points[i].c1v;
      row[3] = (float)points[i].c2t;
      row[4] = (float)points[i].c2v;
    }
    tracks.push_back(t);
    return t;
  }
  // Reads point i back from the track, not from the view, so a test sees what an edit stored. The
  // index is the position at the time of the call and shifts with inserts and deletes: a point
  // added at time 50 between 0 and 100 is read as index 1.
  static SplinePoint control(KeLoTrackSt *t, int i)
  {
    const float *row = t->mxData + (size_t)i * 25;
    return {keloTrack_getTimeTag(t, i), row[0], row[1], row[2], row[3], row[4]};
  }

  // Opens a view with one pixel per unit on both axes: times 0 to w on w pixels and values 0 to h
  // on h pixels, so y = h - v. The container is shared, so a later call with another width changes
  // the time domain for the earlier views too.
  SplineEditor &spline(KeLoTrackSt *t, int w = 100, int h = 100)
  {
    container.domainMin = 0.0;
    container.domainMax = w;
    // The cast is unchecked; MadeByTheContainerForItsInterfaceName verifies with a dynamic_cast
    // that this factory really makes a SplineEditor.
    auto *e = static_cast<SplineEditor *>(
        createSplineEditor(t, nullptr, splineTable(), &container, &owner));
    editors.emplace_back(e);
    e->setBounds(0, 0, w, h);
    container.views.add(e);
    e->setViewBounds(0.0, (double)h);
    e->markStale();
    return *e;
  }
};

// The setters return true when they changed something. setShape returns false both for an unknown
// name and for the shape already set, so the result alone does not tell a caller which of the two
// happened.
TEST_F(Spline, ShapesModesAndConfigurationStrings)
{
  SplineEditor &e = spline(splineTrack({{10, 20, 30, 40, 0, 0}}));
  EXPECT_EQ(e.getShape(), "spline");
  EXPECT_EQ(e.getMode(), "quadratic");
  const juce::String plain = e.getConfigAsString();
  EXPECT_TRUE(plain.startsWith("interface spline, ")) << plain;
  // A fresh view leaves shape and thickness out of its string. Once they are changed they are
  // appended at the end, the shape before the thickness.
  EXPECT_FALSE(plain.contains("shape")) << plain;
  EXPECT_FALSE(plain.contains("thickness")) << plain;
  EXPECT_FALSE(e.setShape("square"));
  EXPECT_EQ(e.getShape(), "spline");
  EXPECT_TRUE(e.setShape("enveloperect"));
  EXPECT_EQ(e.getShape(), "enveloperect");
  EXPECT_FALSE(e.setShape("enveloperect")) << "no change";
  EXPECT_TRUE(e.setShape("envelope"));
  e.setLineThickness(3);
  EXPECT_TRUE(e.getConfigAsString().endsWith(", shape envelope, thickness 3"))
      << e.getConfigAsString();
  EXPECT_TRUE(e.getWholeConfigAsString().endsWith(", shape envelope, thickness 3"));
  EXPECT_FALSE(e.setMode("locked"));
  EXPECT_TRUE(e.setMode("cubiclocked"));
  EXPECT_EQ(e.getMode(), "cubiclocked");
  // isCubic covers the locked variant as well, so code that needs to know about mirrored control
  // points has to look at the mode name instead.
  EXPECT_TRUE(e.isCubic());
  e.setDefaultConfig();
  EXPECT_EQ(e.getShape(), "spline");
  EXPECT_EQ(e.getMode(), "quadratic");
}

// A single point spans neither time nor value, so both extents need a floor. Time 40 gives length
// 40, while -5 and 0 give length 1; the value range runs from v to v + 1, as 7 to 8 for the first
// row.
TEST_F(Spline, ExtentsOfOnePoint)
{
  struct Row {
    double t, v, length, max;
  } rows[] = {{40, 7, 40, 8}, {-5, 3, 1, 4}, {0, 0, 1, 1}};
  for (const Row &r : rows) {
    SplineEditor &e = spline(splineTrack({{r.t, r.v, 0, 0, 0, 0}}));
    double length, start, lo, hi;
    e.initOriginalLength(true, e.getObject(), &length, &start);
    EXPECT_EQ(length, r.length) << r.t;
    e.init_v_range(true, e.getObject(), &lo, &hi);
    EXPECT_EQ(lo, r.v);
    EXPECT_EQ(hi, r.max);
  }
  // Without points the view still gets a length of 1 from 0 and values 0 to 1, so neither extent
  // is zero. Sampling gives an empty array, not placeholder values.
  SplineEditor &empty = spline(splineTrack({}));
  double length, start, lo, hi;
  empty.initOriginalLength(true, empty.getObject(), &length, &start);
  empty.init_v_range(true, empty.getObject(), &lo, &hi);
  EXPECT_EQ(length, 1.0);
  EXPECT_EQ(start, 0.0);
  EXPECT_EQ(lo, 0.0);
  EXPECT_EQ(hi, 1.0);
  EXPECT_TRUE(empty.getSamples(5, true).isEmpty());
}

// Samples read off the drawn curve against the Bezier curves evaluated
// independently: x(s) = column solved for s with numpy, then y(s).
TEST_F(Spline, SamplesFollowTheBezierCurves)
{
  // The times rise along each segment's control polygon (10, 30, 35, 50 and 50, 70, 75, 90), so
  // x(s) does not turn back and a column meets the curve once. The reference relies on this when
  // it takes the first root it finds.
  const std::vector<SplinePoint> pts = {
      {10, 20, 30, 80, 0, 0}, {50, 40, 70, 10, 35, 60}, {90, 70, 0, 0, 75, 95}};
  for (const char *mode : {"quadratic", "cubic"}) {
    SplineEditor &e = spline(splineTrack(pts));
    e.setMode(mode);
    // With true the array interleaves time and value, so five samples fill ten entries: time r at
    // 2r, its value at 2r + 1. With false it holds the values alone, as the last check of this
    // test shows.
    const juce::Array<double> s = e.getSamples(5, true);
    ASSERT_EQ(s.size(), 10) << mode;
    std::vector<float> columns;
    std::vector<double> values;
    for (int r = 0; r < 5; ++r) {
      columns.push_back((float)s[2 * r]);
      values.push_back(s[2 * r + 1]);
    }
    // The samples include both ends: the first column is the time of the first point and the fifth
    // that of the last.
    EXPECT_DOUBLE_EQ(columns[0], 10.0);
    EXPECT_DOUBLE_EQ(columns[4], 90.0);
    std::vector<float> flat;
    // Values are flipped to pixel rows with 100 - v, and the script flips its result back.
    // Mirroring the control points mirrors a Bezier curve exactly, so the flip adds no error of
    // its own.
    for (const SplinePoint &p : pts)
      for (double c : {p.t, 100 - p.v, p.c1t, 100 - p.c1v, p.c2t, 100 - p.c2v})
        flat.push_back((float)c);
    const std::vector<double> expected =
        tavotest::numpy(R"(
import numpy as np
p = np.array(ins[0], dtype=np.float64).reshape(-1, 6)
cubic = ins[2][0] > 0
out = []
for x in np.array(ins[1], dtype=np.float64):
    for i in range(1, len(p)):
        a, b = p[i - 1], p[i]
        if not (a[0] <= x <= b[0]):
            continue
        if cubic:
            P = [a[0:2], a[2:4], b[4:6], b[0:2]]
            c = [-P[0] + 3*P[1] - 3*P[2] + P[3], 3*P[0] - 6*P[1] + 3*P[2], -3*P[0] + 3*P[1], P[0]]
        else:
            P = [a[0:2], a[2:4], b[0:2]]
            c = [P[0] - 2*P[1] + P[2], -2*P[0] + 2*P[1], P[0]]
        coef = [k[0] for k in c]
        coef[-1] -= x
        r = [z.real for z in np.roots(coef) if abs(z.imag) < 1e-9 and -1e-9 <= z.real <= 1 + 1e-9]
        s = r[0]
        y = sum(k[1] * s ** (len(c) - 1 - j) for j, k in enumerate(c))
        out.append(100 - y)
        break
)",
                        {flat, columns, {mode[0] == 'c' ? 1.0f : 0.0f}});
    // The script appends nothing for a column outside the segments, which would shift the values
    // after it. The count must match before the loop below pairs values with columns by index.
    ASSERT_EQ(expected.size(), 5u) << mode;
    // The tolerance of 1 is one pixel row in this view, because the samples are read off the drawn
    // curve and not off the formula.
    for (int r = 0; r < 5; ++r)
      EXPECT_NEAR(values[(size_t)r], expected[(size_t)r], 1.0) << mode << " column " << columns[r];
  }
  // One sample is the column of `from`; a column left of the first point
  // gives 0 and its own domain position.
  SplineEditor &e = spline(splineTrack(pts));
  const juce::Array<double> one = e.getSamples(1, true, 5.0, 90.0);
  ASSERT_EQ(one.size(), 2);
  EXPECT_DOUBLE_EQ(one[0], 5.0);
  EXPECT_EQ(one[1], 0.0);
  EXPECT_EQ(e.getSamples(3, false).size(), 3);
}

TEST_F(Spline, InsertedPointsGetTheirControlPoints)
{
  // Halfway between two interior-free neighbours.
  KeLoTrackSt *t =
      splineTrack({{0, 10, 0, 10, 0, 10}, {100, 10, 100, 10, 100, 10}, {200, 10, 0, 0, 0, 0}});
  SplineEditor &e = spline(t, 200, 100);
  // Pixel (50, 50) is time 50 and value 50 here. The new control points land halfway to the
  // neighbours: (50 + 100) / 2 = 75 for the first and (0 + 50) / 2 = 25 for the second.
  e.addToLocation(50, 50, false);
  ASSERT_EQ(t->size, 4);
  const SplinePoint p = control(t, 1);
  EXPECT_EQ(p.t, 50.0);
  EXPECT_EQ(p.c1t, 75.0);
  EXPECT_EQ(p.c2t, 25.0);
  // An insert also rewrites the neighbour: this control point sat at time 0 and now lies halfway
  // between point 0 and the new point.
  EXPECT_EQ(control(t, 0).c1t, 25.0) << "the first point's facing control point";
  EXPECT_EQ(e.getSelection(), array({1}));
  ASSERT_EQ(owner.lists.size(), 1u);
  EXPECT_EQ(juce::String(owner.lists[0][0].text), "add");
  EXPECT_EQ(numbers(owner.lists[0]), (std::vector<double>{50, 50}));

  // A new last point after the only point.
  KeLoTrackSt *u = splineTrack({{60, 10, 70, 10, 50, 10}});
  SplineEditor &f = spline(u, 200, 100);
  // The only neighbour is 40 away, so half the gap is 20. The second control point goes to 100 -
  // 20 = 80, and the first, with no neighbour to its right, mirrors it at 120. The first control
  // point of point 0 moves from 70 to 80.
  f.addToLocation(100, 50, false);
  ASSERT_EQ(u->size, 2);
  EXPECT_EQ(control(u, 1).c2t, 80.0);
  EXPECT_EQ(control(u, 1).c1t, 120.0);
  EXPECT_EQ(control(u, 0).c1t, 80.0);
  EXPECT_EQ(control(u, 0).c1v, 10.0) << "keeps its value";
}

// The same three points are dragged in three modes. A drag call takes the mouse position in pixels
// and then its offset from where the drag began, so (100, 50, 40, 0) means 40 pixels right of the
// grab at (60, 50).
TEST_F(Spline, ControlPointDragsByMode)
{
  // Point 1 at (50, 50) with symmetric control points at (60, 50) and
  // (40, 50); the first control point of point 0 lies far away.
  const std::vector<SplinePoint> pts = {
      {10, 50, 10, 90, 10, 90}, {50, 50, 60, 50, 40, 50}, {90, 50, 95, 95, 80, 50}};
  {
    KeLoTrackSt *t = splineTrack(pts);
    SplineEditor &e = spline(t);
    // In this mode the two control points stay mirrored about their point. Ten pixels up raises
    // the first from 50 to 60, so the second falls to 40 and the point at 50 remains their middle.
    e.setMode("cubiclocked");
    e.startDragging(60, 50, 0, 0, false, false);
    EXPECT_EQ(e.getMovingControlPointIndex(), 1);
    EXPECT_TRUE(e.isMovingFirstControlPoint());
    e.dragSelection(60, 40, 0, -10, false, false);
    e.endMovingSelection();
    const SplinePoint p = control(t, 1);
    EXPECT_NEAR(p.c1v, 60.0, 1e-4) << "up 10 px";
    EXPECT_NEAR(p.c2v, 40.0, 1e-4) << "its twin down 10 px";
    EXPECT_NEAR(p.c2t, 40.0, 1e-4);
    // A finished move forgets the grabbed control point. A grab without a move keeps it, which
    // HitTestsPreferControlPointsThenHigherIndexes relies on for the delete key.
    EXPECT_EQ(e.getMovingControlPointIndex(), -1);
    EXPECT_FALSE(e.isMovingFirstControlPoint());
    EXPECT_TRUE(owner.lists.empty()) << "control points report nothing";
  }
  {
    // Locked: a first control point stops at the next point's pixel.
    KeLoTrackSt *t = splineTrack(pts);
    SplineEditor &e = spline(t);
    e.setMode("quadraticlocked");
    e.startDragging(60, 50, 0, 0, false, false);
    e.dragSelection(100, 50, 40, 0, false, false);
    // The mouse went 40 pixels right, but the control point started at x = 60 and the next point
    // is at x = 90, so the move is cut to 30.
    EXPECT_EQ(e.getMovingDeltaX(), 30);
    e.endMovingSelection();
    EXPECT_NEAR(control(t, 1).c1t, 90.0, 1e-4);
    EXPECT_NEAR(control(t, 1).c2t, 40.0, 1e-4) << "the other one stays";
  }
  {
    KeLoTrackSt *t = splineTrack(pts);
    SplineEditor &e = spline(t);
    e.startDragging(60, 50, 0, 0, false, false);
    // The default mode has no such limit: the control point follows the mouse to x = 100, past the
    // next point at x = 90.
    e.dragSelection(100, 50, 40, 0, false, false);
    EXPECT_EQ(e.getMovingDeltaX(), 40) << "free in quadratic";
  }
}

TEST_F(Spline, PointMovesCarryControlPointsOnlyWhenCubicLocked)
{
  const std::vector<SplinePoint> pts = {
      {10, 50, 20, 60, 0, 40}, {50, 50, 60, 50, 40, 50}, {90, 50, 95, 95, 80, 50}};
  for (const char *mode : {"cubic", "cubiclocked"}) {
    KeLoTrackSt *t = splineTrack(pts);
    SplineEditor &e = spline(t);
    e.setMode(mode);
    e.setSelection(array({1}), false);
    // Both passes share one owner, and the first leaves its list there. Clearing after the
    // selection is set leaves just the list of the key press to be counted.
    owner.lists.clear();
    // One key step is one pixel, which is one time unit in this view: 50 becomes 51.
    e.keyPressed(rig::key(juce::KeyPress::rightKey, rig::modCommand));
    const SplinePoint p = control(t, 1);
    EXPECT_NEAR(p.t, 51.0, 1e-9) << mode;
    const bool carried = juce::String(mode) == "cubiclocked";
    EXPECT_NEAR(p.c1t, carried ? 61.0 : 60.0, 1e-4) << mode;
    EXPECT_NEAR(p.c2t, carried ? 41.0 : 40.0, 1e-4) << mode;
    ASSERT_EQ(owner.lists.size(), 1u);
    // The report is index, time and value, the same in both modes. An owner is not told here that
    // the control points moved along.
    EXPECT_EQ(numbers(owner.lists[0]), (std::vector<double>{1, 51, 50}));
  }
}

TEST_F(Spline, HitTestsPreferControlPointsThenHigherIndexes)
{
  // The first control point of point 0 sits on point 0; the second control
  // point of point 2 on the first control point of point 1.
  KeLoTrackSt *t =
      splineTrack({{20, 50, 20, 50, 0, 0}, {50, 50, 70, 30, 45, 50}, {80, 50, 0, 0, 70, 30}});
  SplineEditor &e = spline(t);
  double tt, vv;
  EXPECT_TRUE(e.clickOnData(20, 50));
  // Point 0 and its first control point share this pixel, and the grab takes the control point. A
  // point covered this way cannot be dragged from here until its control point is moved off it.
  e.startDragging(20, 50, 0, 0, false, false);
  EXPECT_EQ(e.getMovingControlPointIndex(), 0);
  EXPECT_TRUE(e.isMovingFirstControlPoint());
  e.endMovingSelection();
  // The hit test takes pixels, so value 30 is looked up at y = 70. It returns the index of the
  // point that owns the control point, or -1 when nothing is near.
  EXPECT_EQ(e.splineGetFirstControlPointAt(70, 70, &tt, &vv), 1);
  e.startDragging(70, 70, 0, 0, false, false);
  EXPECT_EQ(e.getMovingControlPointIndex(), 1) << "first control points are tried first";
  e.endMovingSelection();
  EXPECT_EQ(e.getMovingControlPointIndex(), 1) << "grabbed without a move";
  // The delete key removes the point of the grabbed control point.
  owner.lists.clear();
  EXPECT_TRUE(e.keyPressed(rig::key(juce::KeyPress::deleteKey)));
  EXPECT_EQ(t->size, 2);
  ASSERT_EQ(owner.lists.size(), 1u);
  EXPECT_EQ(juce::String(owner.lists[0][0].text), "delete");
  EXPECT_EQ(numbers(owner.lists[0]), (std::vector<double>{1}));
  // The index has to be reset with the delete: point 2 has moved down to index 1, so a kept index
  // would name a different point.
  EXPECT_EQ(e.getMovingControlPointIndex(), -1);
  EXPECT_FALSE(e.isMovingFirstControlPoint() || e.isMovingSecondControlPoint()) << "no stale flags";
  EXPECT_EQ(e.splineGetPointAt(5, 5, &tt, &vv), -1);
}

TEST_F(Spline, StaleControlPointFlagsNeverMovePoints)
{
  KeLoTrackSt *t = splineTrack({{20, 50, 30, 70, 0, 0}, {60, 50, 70, 50, 50, 30}});
  SplineEditor &e = spline(t);
  e.startDragging(30, 30, 0, 0, false, false); // grabs the control point of 0
  e.endMovingSelection();
  // Confirms that the stale state really exists before it is cleared; without it the rest of the
  // test would prove nothing.
  ASSERT_EQ(e.getMovingControlPointIndex(), 0);
  e.editorDeselectAll();
  EXPECT_FALSE(e.isMovingFirstControlPoint());
  // A point drag afterwards moves the point.
  e.startDragging(60, 50, 0, 0, false, false);
  e.dragSelection(65, 50, 5, 0, false, false);
  e.endMovingSelection();
  // With the old flag still set, this drag would have shifted the control point of point 0 from 30
  // and left point 1 at 60. Both are checked to tell the two outcomes apart.
  EXPECT_NEAR(control(t, 1).t, 65.0, 1e-9);
  EXPECT_NEAR(control(t, 0).c1t, 30.0, 1e-4);
}

TEST_F(Spline, CrowdedPointsDrawNoDots)
{
  // On 300 pixels, 200 points lie 1.5 pixels apart and 50 points lie 6 apart, one spacing on
  // either side of the crowding limit. The control points sit at value 0 on the bottom edge, away
  // from the row probed below.
  for (int n : {200, 50}) {
    std::vector<SplinePoint> pts;
    for (int i = 0; i < n; ++i) {
      const double t = 300.0 * i / n;
      pts.push_back({t, 50, t, 0, t, 0});
    }
    SplineEditor &e = spline(splineTrack(pts), 300, 100);
    const juce::Image img = shot(e, n == 200 ? "spline_crowded" : "spline_uncrowded");
    EXPECT_EQ(e.arePointsCrowded(), n == 200) << n;
    // A dot reaches two pixels above its point; the curve itself is flat.
    const int x = (int)(300.0 * 10 / n);
    EXPECT_EQ(dark(img, x, 48), n == 50) << n;
  }
}

TEST_F(Spline, RectShapesDrawSquareMarkers)
{
  // One control point at (30, 40): y = 60; nothing else near it.
  for (const char *shape : {"splinerect", "spline"}) {
    SplineEditor &e = spline(splineTrack({{10, 90, 30, 40, 0, 0}, {90, 90, 0, 0, 0, 0}}));
    e.setShape(shape);
    e.setForegroundColor(juce::Colours::black);
    const bool rect = juce::String(shape) == "splinerect";
    const juce::Image img = shot(e, rect ? "spline_marker_rect" : "spline_marker_circle");
    // The limit of 0.9 also counts the lighter pixels of a smoothed edge as ink.
    auto marked = [&](int x, int y) { return img.getPixelAt(x, y).getBrightness() < 0.9f; };
    if (rect) {
      // 7 x 7 from (27, 57) to (33, 63).
      EXPECT_TRUE(marked(27, 57));
      EXPECT_TRUE(marked(33, 63));
      EXPECT_TRUE(marked(33, 57));
      EXPECT_FALSE(marked(26, 63));
      EXPECT_FALSE(marked(34, 57));
      EXPECT_FALSE(marked(30, 64) && marked(27, 64)) << "no eighth row";
    } else {
      // A disc of 5 at (28, 58): its corners stay clear.
      EXPECT_TRUE(marked(30, 60));
      EXPECT_FALSE(marked(28, 62));
      // This pixel is a corner of the square marker, so it is the one that separates the two
      // shapes.
      EXPECT_FALSE(marked(27, 57));
    }
  }
}

TEST_F(Spline, FarViewsStillEndTheirScale)
{
  // These values are far beyond the range of a 32-bit int, about 2.1e9. The test passes if drawing
  // the scale returns at all.
  SplineEditor &e = spline(splineTrack({{10, 1e12, 0, 0, 0, 0}, {20, 3e12, 0, 0, 0, 0}}));
  e.setViewBounds(1e12, 3e12);
  juce::Image ruler(juce::Image::ARGB, 30, 100, true);
  juce::Graphics g(ruler);
  e.drawInfoBackground(g); // must return
  SUCCEED();
}

TEST_F(Spline, MadeByTheContainerForItsInterfaceName)
{
  KeLoTrackSt *t = splineTrack({{10, 20, 30, 40, 0, 0}});
  EXPECT_EQ(EditorContainer::getEditorFactory(DrelTypes::interface_spline), createSplineEditor);
  // The factory hands over a new editor that the caller must delete, hence the unique_ptr.
  std::unique_ptr<DrelEditor> e(EditorContainer::getEditorFactory(DrelTypes::interface_spline)(
      t, nullptr, splineTable(), &container, &owner));
  ASSERT_NE(dynamic_cast<SplineEditor *>(e.get()), nullptr);
  EXPECT_EQ(e->getViewName(), "spline");
  EXPECT_EQ(e->getDefaultTitle(), "spline");
}

// Set and add lists from the owner with a time that is not finite are refused
// whole, with a message, before anything of them changes the track.
TEST_F(Spline, OwnerListsWithANonFiniteTimeChangeNothing)
{
  auto num = [](double v) {
    EditorAtom a;
    a.kind = 0;
    a.value = v;
    return a;
  };
  // An index atom carries its number twice, in intValue and in value, so a reader of either field
  // gets the same index.
  auto idx = [](int i) {
    EditorAtom a;
    a.kind = 1;
    a.intValue = i;
    a.value = i;
    return a;
  };
  const double bad[] = {std::nan(""), INFINITY, -INFINITY};
  for (const char *kind : {"bpf", "multibpf", "spline"}) {
    for (double b : bad) {
      for (bool setList : {true, false}) {
        SCOPED_TRACE(std::string(kind) + (setList ? " set " : " add ") + std::to_string(b));
        const std::string k = kind;
        KeLoTrackSt *t =
            k == "spline"
                ? splineTrack({{0, 0, 0, 0, 0, 0}, {50, 1, 0, 0, 0, 0}, {100, 2, 0, 0, 0, 0}})
            : k == "multibpf" ? track({0, 50, 100}, {0, 1, 2, 3, 4, 5}, 2)
                              : track({0, 50, 100}, {0, 1, 2});
        // The casts give the branches one common type; the conditional operator could not combine
        // pointers to different editor classes by itself.
        DrelEditor *e = k == "spline"     ? static_cast<DrelEditor *>(&spline(t))
                        : k == "multibpf" ? static_cast<DrelEditor *>(&multi(t))
                                          : static_cast<DrelEditor *>(&square(t));
        // A good entry first, then one at the bad time.
        std::vector<EditorAtom> list;
        if (k == "multibpf")
          list.push_back(idx(0));
        // A set entry is index, time, value and an add entry is time, value. A handler that
        // applied entries while reading them would already have moved point 1 to time 60, or added
        // a point at 30, before it met the bad time.
        if (setList)
          list.insert(list.end(), {idx(1), num(60), num(9), idx(0), num(b), num(5)});
        else
          list.insert(list.end(), {num(30), num(4), num(b), num(5)});
        const std::vector<double> timesBefore = times(t);
        const size_t frame = (size_t)t->mxRows * t->mxCols;
        // Whole frames are copied, not just the values, so a stray write anywhere in the used part
        // of the track shows up.
        const std::vector<float> dataBefore(t->mxData, t->mxData + (size_t)t->size * frame);
        owner.calls.clear();
        if (setList)
          e->setViewValues((int)list.size(), list.data());
        else
          e->addViewValues((int)list.size(), list.data());
        EXPECT_EQ(times(t), timesBefore);
        EXPECT_EQ(std::vector<float>(t->mxData, t->mxData + (size_t)t->size * frame), dataBefore);
        EXPECT_EQ(owner.calls.size(), 1u) << "one message";
        // The check above does not stop the test, so an empty call list has to skip the lines that
        // read its first entry.
        if (owner.calls.empty())
          continue;
        // rfind with position 0 finds the text at the very start or not at all, so this tests for
        // a prefix.
        EXPECT_EQ(owner.calls[0].rfind("postError ", 0), 0u) << owner.calls[0];
        EXPECT_NE(owner.calls[0].find("not a finite number"), std::string::npos);
      }
    }
  }
}

} // namespace
