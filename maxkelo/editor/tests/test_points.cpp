// The bpf, multibpf and spline tables on time-tagged tracks.
#include <cmath>
#include <random>

#include "fixture.h"
#include "testing/python.h"

using namespace ikelotest;

namespace {

struct Points : ContainerTest {
  _drel_guiInterfaceBpf *bpf = table<_drel_guiInterfaceBpf>("bpf");
  _drel_guiInterfaceMultibpf *multi = table<_drel_guiInterfaceMultibpf>("multibpf");
  _drel_guiInterfaceSpline *spline = table<_drel_guiInterfaceSpline>("spline");
};

// Covers the frames in use, not the track's whole capacity.
std::vector<double> times(KeLoTrackSt *t)
{
  std::vector<double> v;
  for (int i = 0; i < t->size; ++i)
    v.push_back(keloTrack_getTimeTag(t, i));
  return v;
}

} // namespace

// A point inserted at a time that already exists goes after all points of that time: with tags 25,
// 25, 50 a query of 25 gives index 2.
TEST_F(Points, InsertionIndexIsBisectRightOfTheTimes)
{
  std::mt19937 rng(3);
  std::vector<float> tags, queries;
  float t = 0;
  for (int i = 0; i < 40; ++i) {
    // Steps of 0, 25 or 50 are exact in float, so the comparison with double time tags brings in
    // no rounding.
    t += (float)(rng() % 3) * 25.0f; // repeated times included
    tags.push_back(t);
  }
  // Every fifth query repeats an existing time to force ties; the others are whole numbers from
  // -50 to 1149, so some fall before the first tag.
  for (int i = 0; i < 60; ++i)
    queries.push_back(i % 5 == 0 ? tags[rng() % tags.size()] : (float)(rng() % 1200) - 50.0f);
  std::vector<double> expected = tavotest::numpy(R"(
import bisect
tags = list(ins[0])
out = [bisect.bisect_right(tags, q) for q in ins[1]]
)",
                                                 {tags, queries});
  ASSERT_EQ(expected.size(), queries.size());
  for (size_t q = 0; q < queries.size(); ++q) {
    // Each query needs a fresh track, since the insertion changes it. It is never added to the
    // container, so the loop releases it itself.
    KeLoTrackSt *track = makeTrack({200, 1, 1, 0, true}, (int)tags.size());
    for (size_t i = 0; i < tags.size(); ++i)
      track->timeTags[i] = tags[i];
    int index = bpf->insert_point(track, nullptr, 0, queries[q], 7.0);
    EXPECT_EQ(index, (int)expected[q]) << "time " << queries[q];
    EXPECT_EQ(track->size, (int)tags.size() + 1);
    double time, value;
    bpf->get_point(track, nullptr, 0, index, &time, &value);
    EXPECT_EQ(time, queries[q]);
    EXPECT_EQ(value, 7.0);
    keloTrack_release(track);
  }
}

TEST_F(Points, AFullTrackTakesNoPoint)
{
  KeLoTrackSt *t = makeTrack({128, 1, 1, 0, true}, 128);
  // The loop over a braced list compiles only because the three tables declare insert_point with
  // the same signature.
  for (auto *insert : {bpf->insert_point, multi->insert_point, spline->insert_point}) {
    EXPECT_EQ(insert(t, nullptr, 0, 50.0, 1.0), -1);
    EXPECT_EQ(t->size, 128);
    // A point at 50 would belong at index 1 and push the tag 100 to index 2, so finding 100 here
    // shows that nothing was shifted.
    EXPECT_EQ(t->timeTags[1], 100.0);
  }
  keloTrack_release(t);
}

TEST_F(Points, MovingAPointStopsAtItsNeighbours)
{
  KeLoTrackSt *t = makeTrack({200, 1, 2, 0, true}, 3, {1, 10, 2, 20, 3, 30});
  int i = add(t, "p");
  columns(i, {"lo", "hi"});
  // Point 1 lies at 100 between 0 and 200, so a move to 350 ends at 200. The value is still
  // written, to frame 1, column 1, which is mxData[1 * 2 + 1].
  bpf->set_point(t, &c, 1, 1, 350.0, 5.0);
  EXPECT_EQ(times(t), (std::vector<double>{0, 200, 200}));
  EXPECT_EQ(t->mxData[3], 5.0f);
  bpf->set_point(t, &c, 0, 7, 999.0, 5.0); // no such point
  bpf->set_point(t, &c, 0, -1, 999.0, 5.0);
  EXPECT_EQ(times(t), (std::vector<double>{0, 200, 200}));
  double time = -1, value = -1;
  // Reading is more lenient than writing: set_point ignores an index out of range, while get_point
  // falls back to the last point.
  bpf->get_point(t, &c, 0, 9, &time, &value);
  EXPECT_EQ(time, 200.0) << "an index beyond the points reads the last";
  EXPECT_EQ(value, 3.0);
  EXPECT_EQ(multi->get_bpf_num(t, &c), 2);
  EXPECT_STREQ(multi->get_bpf_name(t, &c, 1), "hi");
  // A curve without a named column gets a name made from its index, even when the index is beyond
  // the two curves.
  EXPECT_STREQ(multi->get_bpf_name(t, &c, 4), "bpf 4");
  EXPECT_EQ(multi->get_bpf_index_by_name(t, &c, "hi"), 1);
  char buffer[IKELO_TEXT_BUFFER_SIZE], *name = buffer;
  void *object;
  _drel_guiInterface *single;
  EXPECT_EQ(multi->get_bpf(t, &c, 3, &object, &single, &name), 5);
  EXPECT_STREQ(buffer, "bpf 3");
  EXPECT_EQ(single, (_drel_guiInterface *)bpf);
  bpf->remove_points(t, &c, 0, 2);
  EXPECT_EQ(t->size, 1);
  // A start beyond the remaining points removes nothing.
  bpf->remove_points(t, &c, 5, 2);
  EXPECT_EQ(t->size, 1);
}

// Inserting on one curve adds a frame to all of them. The other curves are interpolated in time:
// at 150 curve 0 lies between 1 and 2 and gets 1.5. Before the first point, after the last and
// between the last two, they take the inserted value instead.
TEST_F(Points, MultibpfInsertionFillsTheOtherCurves)
{
  // Five points of three curves at 0, 100, ... 400; curve k holds k * 10 + i.
  auto five = [] {
    std::vector<float> v;
    for (int i = 0; i < 5; ++i)
      for (int k = 0; k < 3; ++k)
        v.push_back((float)(k * 10 + i));
    return makeTrack({200, 1, 3, 0, true}, 5, v);
  };
  struct Row {
    double time;
    int index;
    float others[3]; // curve 1 is written with 99
  } rows[] = {
      {150, 2, {1.5f, 99, 21.5f}},  // between the second and third of five
      {25, 1, {0.25f, 99, 20.25f}}, // between the first and second
      {350, 4, {99, 99, 99}},       // between the last two: copied
      {450, 5, {99, 99, 99}},       // after the last
      {-10, 0, {99, 99, 99}},       // before the first
  };
  for (const Row &r : rows) {
    KeLoTrackSt *t = five();
    ASSERT_EQ(multi->insert_point(t, nullptr, 1, r.time, 99), r.index) << r.time;
    for (int k = 0; k < 3; ++k)
      EXPECT_FLOAT_EQ(t->mxData[r.index * 3 + k], r.others[k]) << r.time << " curve " << k;
    EXPECT_EQ(t->timeTags[r.index], r.time);
    keloTrack_release(t);
  }
  KeLoTrackSt *t = five();
  // Curve -1 writes the value to every curve of the new frame, with no interpolation.
  multi->insert_point(t, nullptr, -1, 150, 4);
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(t->mxData[2 * 3 + k], 4.0f);
  keloTrack_release(t);

  // A column track: the curves are rows.
  KeLoTrackSt *rowsTrack = makeTrack({200, 2, 1, 0, true}, 2, {0, 10, 2, 30});
  EXPECT_EQ(multi->get_bpf_num(rowsTrack, nullptr), 2);
  // The two points are also the last two, so row 1 takes the 8 and not 20, the middle of 10 and
  // 30.
  ASSERT_EQ(multi->insert_point(rowsTrack, nullptr, 0, 50, 8), 1);
  EXPECT_EQ(rowsTrack->mxData[2], 8.0f);
  EXPECT_EQ(rowsTrack->mxData[3], 8.0f) << "between the last two points the value is copied";
  keloTrack_release(rowsTrack);
}

TEST_F(Points, MultibpfRangeOfACurve)
{
  KeLoTrackSt *t = makeTrack({200, 1, 2, 0, true}, 4, {1, 0, 5, 0, -2, 0, 4, 0});
  double mn, mx, mean;
  // Start 0 and length 3 read frames 0 to 3. All four count for the extremes, but the mean is (5 -
  // 2 + 4) / 3, without the first frame.
  multi->get_min_max_mean(t, nullptr, 0, 0, 3, &mn, &mx, &mean);
  EXPECT_EQ(mn, -2.0);
  EXPECT_EQ(mx, 5.0);
  EXPECT_DOUBLE_EQ(mean, 7.0 / 3) << "the first frame is not summed";
  // Length 0 still reads frame 2 for the extremes; the mean divides an empty sum by 0 and is NaN.
  multi->get_min_max_mean(t, nullptr, 0, 2, 0, &mn, &mx, &mean);
  EXPECT_EQ(mn, -2.0);
  EXPECT_EQ(mx, -2.0);
  EXPECT_TRUE(std::isnan(mean));
  // A track of 0 x 0 values has nothing to scan: the extremes keep the largest float and the
  // smallest positive normal float, and the mean is 0 rather than NaN.
  KeLoTrackSt *none = makeTrack({200, 0, 0, 1, true}, 2);
  multi->get_min_max_mean(none, nullptr, 0, 0, 3, &mn, &mx, &mean);
  EXPECT_EQ(mn, 3.4028235e38f);
  EXPECT_EQ(mx, 1.1754944e-38f);
  EXPECT_EQ(mean, 0.0);
  keloTrack_release(none);
  keloTrack_release(t);
}

// How much of a control point is kept depends on the row count. With five columns, three rows hold
// the first control point, a fourth row adds the second one's x and a fifth its y. A coordinate
// that has no place reads as -1.
TEST_F(Points, SplineControlPoints)
{
  struct Row {
    int rows, cols;
    bool first, secondX, secondY;
  } rows[] = {
      {3, 5, true, false, false}, // rows < 4
      {5, 5, true, true, true},
      {4, 5, true, true, false},
      {1, 5, false, false, false}, // the addresses fall outside one-row frames
  };
  for (const Row &r : rows) {
    KeLoTrackSt *t = makeTrack({200, r.rows, r.cols, 0, true}, 2);
    spline->set_first_control_point(t, nullptr, 0, 1, 3, 4);
    spline->set_second_control_point(t, nullptr, 0, 1, 5, 6);
    double x, y;
    spline->get_first_control_point(t, nullptr, 0, 1, &x, &y);
    EXPECT_EQ(x, r.first ? 3 : -1) << r.rows << "x" << r.cols;
    EXPECT_EQ(y, r.first ? 4 : -1);
    spline->get_second_control_point(t, nullptr, 0, 1, &x, &y);
    EXPECT_EQ(x, r.secondX ? 5 : -1) << r.rows << "x" << r.cols;
    EXPECT_EQ(y, r.secondY ? 6 : -1);
    spline->get_first_control_point(t, nullptr, 0, 2, &x, &y);
    EXPECT_EQ(x, -1.0) << "no such point";
    // Scans the full capacity of 200 frames, not just the two in use, so a coordinate that doesn't
    // fit its frame must be dropped and not spill into a neighbour.
    for (int k = 0; k < 200 * r.rows * r.cols; ++k)
      if (k < r.rows * r.cols || k >= 2 * r.rows * r.cols) {
        ASSERT_EQ(t->mxData[k], 0.0f) << "only point 1 is written";
      }
    keloTrack_release(t);
  }
  KeLoTrackSt *t = makeTrack({200, 3, 3, 0, true, true}, 2);
  int index = spline->insert_point(t, nullptr, 2, 150, 9);
  ASSERT_EQ(index, 2);
  EXPECT_EQ(t->mxVarRows[2], 1);
  // Frames stay nine values apart whatever their own row count, so row 2, column 0 of frame 2 is
  // at 2 * 9 + 2 * 3 = 24.
  EXPECT_EQ(t->mxData[2 * 9 + 2 * 3], 9.0f) << "row 2, column 0";
  double time, value;
  spline->get_point(t, nullptr, 2, 2, &time, &value);
  EXPECT_EQ(time, 150.0);
  EXPECT_EQ(value, 9.0);
  keloTrack_release(t);
}
