// The scatterplot table on point tracks and graph tracks.
#include <atomic>
#include <string>
#include <thread>

#include "fixture.h"
#include "kelocore/keloContainerCore.h"
#include "kelocore/keloGraph.h"
#include "testing/memory.h"
#include "testing/wait.h"
#include "keloeditor/interface/ikelo_scatterplot.h"

using namespace ikelotest;

namespace {

// Exercises the "scatterplot" function table directly, without a view: mapping column names to
// codes, reading and editing points, and following connections between a node track and a
// connection track. The fixture looks the table up by name and inherits the container c, which the
// tests fill with small tracks whose values are easy to compute by hand. Calls take a track plus
// the container, and a buffer or connection track index can redirect them to another track than
// the one passed. One test reads from a second thread while the container moves its buffers.
struct Scatter : ContainerTest {
  _drel_guiInterfaceScatterplot *plot = table<_drel_guiInterfaceScatterplot>("scatterplot");
  void SetUp() override
  {
    ContainerTest::SetUp();
    keloGraph_registerTypes();
  }
  // Node track 0 (x, y, size of four nodes) and connection track 1 (weight,
  // colour) of buffer 0.
  KeLoTrackSt *nodes = nullptr, *links = nullptr;
  // The nodes must be added first, because the tests rely on nodes being track 0 and links track
  // 1. Link i gets weight 0.5 * (i + 1) and colour i + 7, so the third link has 1.5 and 9. A
  // failing ASSERT here leaves only this helper; the calling test continues.
  void graph(std::initializer_list<const char *> connections)
  {
    nodes = makeTrack({128, 1, 3, keloNonNumericGraphNodeType}, 4,
                      {0, 0, 1, 10, 0, 2, 10, 10, 3, 0, 10, 4});
    links = makeTrack({128, 1, 2, keloNonNumericGraphConnectionType}, (int)connections.size());
    int i = 0;
    for (const char *text : connections) {
      keloTrack_setNonNumericSymbol(links, i, gensym(text));
      links->mxData[2 * i] = 0.5f * (float)(i + 1);
      links->mxData[2 * i + 1] = (float)(i + 7);
      ++i;
    }
    ASSERT_EQ(add(nodes, "nodes"), 0);
    ASSERT_EQ(add(links, "links"), 1);
    columns(1, {"weight", "connectioncolor"});
  }
  // Collects column 0 of each frame. Frames lie one after another in mxData, so frame i starts at
  // i * mxCols.
  std::vector<double> xs(KeLoTrackSt *t)
  {
    std::vector<double> v;
    for (int i = 0; i < t->size; ++i)
      v.push_back(t->mxData[i * t->mxCols]);
    return v;
  }
};

} // namespace

TEST_F(Scatter, ColumnNamesAndCodes)
{
  KeLoTrackSt *t = makeTrack({200, 1, 3, 0, true}, 3);
  int i = add(t, "points");
  columns(i, {"px", "py", "size"});
  const char *names[21] = {"nosuch",   "nosuch",    "size", "time", "bufferindex",
                           "duration", "nodeindex", "py",   "",     "",
                           "",         "",          "",     "label"};
  // The array has 21 entries but 14 initialisers; the other seven are null pointers until this
  // loop replaces them.
  for (auto &n : names)
    if (!n)
      n = "";
  // This local array hides the fixture's container of the same name, which is why the calls in
  // this test write this->c.
  int c[21];
  plot->get_nodes_column_indexes(
      t, &this->c, names[0], names[1], names[2], names[3], names[4], names[5], names[6], names[7],
      names[8], names[9], names[10], names[11], names[12], names[13], names[14], names[15],
      names[16], names[17], names[18], names[19], names[20], &c[0], &c[1], &c[2], &c[3], &c[4],
      &c[5], &c[6], &c[7], &c[8], &c[9], &c[10], &c[11], &c[12], &c[13], &c[14], &c[15], &c[16],
      &c[17], &c[18], &c[19], &c[20]);
  // The first two positions fall back to columns 0 and 1 when the name is unknown. Other names
  // give a real column, such as "size" 2 and "py" 1, or a negative code for a value that is not
  // stored in a column.
  int expected[14] = {0, 1, 2, -2, -4, -5, -6, 1, -1, -1, -1, -1, -1, -3};
  for (int k = 0; k < 14; ++k)
    EXPECT_EQ(c[k], expected[k]) << "position " << k;
  EXPECT_EQ(c[20], -1);

  // The value -9 marks outputs the call did not touch, which the last check depends on.
  double values[7] = {-9, -9, -9, -9, -9, -9, -9};
  plot->get_point(t, &this->c, 0, &values[0], &values[1], &values[2], &values[3], &values[4],
                  &values[5], &values[6], 7, 9, -6, -5, -4, -2, -1);
  EXPECT_EQ(values[0], 0) << "x falls back to column 0";
  EXPECT_EQ(values[2], 1) << "node numbers start at 1";
  EXPECT_EQ(values[3], 100) << "the time to the next frame";
  EXPECT_EQ(values[4], 1) << "buffer index + 1";
  EXPECT_EQ(values[5], 0) << "the time";
  EXPECT_EQ(values[6], -9) << "no column: left as it was";
  double mn, mx;
  // Here node numbers run from 0 to 2, whereas get_point reports the first node as 1.
  plot->get_minmax_by_column(t, &this->c, -1, &mn, &mx, IKELO_SCATTER_NODEINDEX);
  EXPECT_EQ(mn, 0);
  EXPECT_EQ(mx, 2);
  plot->get_minmax_by_column(t, &this->c, -1, &mn, &mx, IKELO_SCATTER_DURATION);
  EXPECT_EQ(mn, 100);
  EXPECT_EQ(mx, 100);
  // A label has no numeric range, so the minimum comes back as the largest finite float.
  plot->get_minmax_by_column(t, &this->c, -1, &mn, &mx, -3);
  EXPECT_EQ(mn, 3.4028235e38f);
}

TEST_F(Scatter, EditsGoToTheTrackOfTheBuffer)
{
  ASSERT_EQ(keloContainer_setNumBuffers(&c, 2), 2);
  for (int b = 0; b < 2; ++b) {
    std::vector<float> v;
    for (int i = 0; i < 9; ++i)
      v.insert(v.end(), {(float)i, (float)(10 * i)});
    add(makeTrack({128, 1, 2, 0, true}, 9, v), "p", b);
  }
  KeLoTrackSt *t = keloContainer_getTrackByIndex(&c, 0, 0);
  KeLoTrackSt *other = keloContainer_getTrackByIndex(&c, 1, 0);
  int picked[] = {2, 5, 7};
  // The indices refer to the frames before any removal. Deleting 2, 5 and 7 one by one in rising
  // order would shift the later frames and take out x = 2 and x = 6 instead of 2, 5 and 7.
  plot->remove_points(t, &c, 3, picked, -1);
  EXPECT_EQ(xs(t), (std::vector<double>{0, 1, 3, 4, 6, 8}));
  // Buffer 1 redirects the call from t to other, and the repeated 5 must remove one frame, not
  // two.
  int unordered[] = {7, 2, 5, 5};
  plot->remove_points(t, &c, 4, unordered, 1);
  EXPECT_EQ(xs(other), (std::vector<double>{0, 1, 3, 4, 6, 8})) << "the frames the indices name";
  // Index 9 is past the six remaining frames, so nothing is removed.
  plot->remove_point(t, &c, 9, 1);
  EXPECT_EQ(other->size, 6);
  plot->set_point_position(t, &c, 1, 1, 0, 7, 5.5, 6.5);
  EXPECT_EQ(other->mxData[2], 5.5f);
  EXPECT_EQ(other->mxData[3], 6.5f) << "a column outside the frame goes to column 1";
  // After the removals the neighbours of frame 1 lie at times 0 and 300: 250 fits between them,
  // while 350 below is cut to 300.
  plot->set_point_position(t, &c, 1, 1, IKELO_SCATTER_TIME, -4, 250, 1);
  EXPECT_EQ(keloTrack_getTimeTag(other, 1), 250);
  plot->set_point_position(t, &c, 1, 1, IKELO_SCATTER_TIME, -4, 350, 1);
  EXPECT_EQ(keloTrack_getTimeTag(other, 1), 300) << "kept between the neighbours";
  EXPECT_EQ(other->mxData[3], 6.5f) << "codes -6 to -4 write nothing";
  plot->set_point_value(t, &c, 0, -1, 1, 3);
  // The track has columns 0 and 1, so this 4 for column 2 must leave the 3 in column 1 alone.
  plot->set_point_value(t, &c, 0, -1, 2, 4);
  EXPECT_EQ(t->mxData[1], 3.0f);
  // x goes to column 1 and y to column 0, so the new frame 6, starting at mxData[12], holds 9 and
  // then 8.
  plot->append_point(t, &c, 1, 0, 8, 9);
  ASSERT_EQ(t->size, 7);
  EXPECT_EQ(t->mxData[12], 9.0f);
  EXPECT_EQ(t->mxData[13], 8.0f);

  double minX, maxX, wMin, wMax;
  // x in column 0, width in column 1: 0 (3), 1 (10), 3 (30), 4 (40), 6 (60), 8 (80), 9 (8).
  plot->get_minmax_position(t, &c, &minX, &maxX, &wMin, &wMax, 1, 0, 1);
  EXPECT_EQ(minX, 0);
  EXPECT_EQ(maxX, 9);
  // These are the widths of the leftmost and rightmost points, not the extreme widths: the point
  // at x = 9 has width 8, although another has 80.
  EXPECT_EQ(wMin, 3);
  EXPECT_EQ(wMax, 8);
  // Now the edges decide, but the centre is what is returned. The point at 8 reaches from -32 to
  // 48, further than the point at 9, which ends at 13.
  plot->get_minmax_position(t, &c, &minX, &maxX, &wMin, &wMax, 0, 0, 1);
  EXPECT_EQ(minX, 8) << "8 - 80 / 2 is the least";
  EXPECT_EQ(wMin, 80);
  EXPECT_EQ(maxX, 8) << "8 + 80 / 2 the greatest";
  plot->get_minmax_position(t, &c, &minX, &maxX, &wMin, &wMax, 0, 0, -1);
  EXPECT_EQ(minX, 0);
  EXPECT_EQ(maxX, 9);
  EXPECT_EQ(wMin + wMax, 0);

  // This track is never added to the container, so the test releases it itself. It is already at
  // its limit of 128 frames, and the append must leave it so.
  KeLoTrackSt *full = makeTrack({128, 1, 2}, 128);
  plot->append_point(full, nullptr, 0, 1, 1, 1);
  EXPECT_EQ(full->size, 128);
  keloTrack_release(full);
}

// The buffer-index column is read on the view's thread, without the
// container's lock, while the container moves the buffers round under its
// write lock on another: every value read is one of the track's places, and
// under ThreadSanitizer the read does not race with the moves.
TEST_F(Scatter, BufferIndexReadWhileTheContainerMovesTheBuffers)
{
  KeLoTrackSt *t = makeTrack({200, 1, 3, 0, true}, 3);
  ASSERT_EQ(add(t, "points"), 0);
  ASSERT_EQ(keloContainer_appendBuffer(&c, nullptr), 1);
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0}, strange{0};
  // Until the join, checks use EXPECT: an ASSERT would return early and destroy a joinable
  // std::thread, which terminates the program.
  std::thread view([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      double mn = -9, mx = -9;
      plot->get_minmax_by_column(t, &c, -1, &mn, &mx, IKELO_SCATTER_BUFFERINDEX);
      // One track has one buffer index, so both ends must agree. The initial -9 also counts as
      // strange if the call writes nothing.
      if ((mn != 0 && mn != 1) || mx != mn)
        strange.fetch_add(1, std::memory_order_relaxed);
      reads.fetch_add(1, std::memory_order_relaxed);
    }
  });
  // The view reads before the moves, however slow its thread.
  EXPECT_TRUE(tavotest::waitUntil([&] { return reads.load() > 0; }));
  const int rounds = tavotest::kSanitizedHeap ? 2000 : 20000;
  int moved = 0;
  for (int i = 0; i < rounds; ++i) {
    keloContainer_lockExclusive(&c);
    // Each round moves the buffer away and back, so the track ends at index 0 again, and a round
    // counts once only if both moves return the expected index.
    moved += keloContainer_moveBuffer(&c, 0, 1) == 0 && keloContainer_moveBuffer(&c, 1, 0) == 1;
    keloContainer_unlock(&c);
  }
  // Must come before the join, since the reader loops until it sees the flag.
  stop = true;
  view.join();
  EXPECT_EQ(moved, rounds);
  EXPECT_EQ(strange.load(), 0) << "of " << reads.load() << " reads";
  EXPECT_EQ(t->bufferIndex, 0);
}

TEST_F(Scatter, ConnectionsOfAGraph)
{
  graph({"a 0 1", "b 0 2", "c 2 3"});
  EXPECT_EQ(plot->has_connections(nodes, &c), 1);
  EXPECT_EQ(plot->get_connection_track_index(nodes, &c, "links"), 1);
  EXPECT_EQ(plot->get_num_connections(nodes, &c, 1, 0), 2);
  // Only outgoing connections count: "c 2 3" ends at node 3 but does not belong to it.
  EXPECT_EQ(plot->get_num_connections(nodes, &c, 1, 3), 0);
  EXPECT_EQ(plot->get_num_connections(nodes, &c, 5, 0), 0) << "no such connection track";
  int w = -1, col = -1, none[4];
  plot->get_connections_column_indexes(nodes, &c, 1, "connectioncolor", "weight", "nosuch", "", "",
                                       "", &col, &w, &none[0], &none[1], &none[2], &none[3]);
  EXPECT_EQ(col, 1);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(none[0], -1);
  // Every connection of node 0 carries the parameters of its own frame.
  for (int k = 0; k < 2; ++k) {
    // Either order of the two connections is accepted, so the expected weight and colour are
    // chosen by the target found.
    int target = -5;
    double weight = -1, colour = -1, v[4];
    plot->get_connection(nodes, &c, 1, 0, k, &target, &weight, &colour, &v[0], &v[1], &v[2], &v[3],
                         w, col, -1, -1, -1, -1);
    ASSERT_TRUE(target == 1 || target == 2) << target;
    EXPECT_EQ(weight, target == 1 ? 0.5 : 1.0) << "connection to " << target;
    EXPECT_EQ(colour, target == 1 ? 7 : 8);
  }
  int target = 5;
  double v[6];
  plot->get_connection(nodes, &c, 1, 0, 2, &target, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], w,
                       col, -1, -1, -1, -1);
  EXPECT_EQ(target, -1) << "beyond the node's connections";

  plot->add_connection(nodes, &c, 3, 0);
  EXPECT_EQ(links->size, 4);
  EXPECT_EQ(plot->get_num_connections(nodes, &c, 1, 3), 1);
  plot->remove_connection(nodes, &c, 0, 1, -1);
  EXPECT_EQ(plot->get_num_connections(nodes, &c, 1, 0), 1);

  // The atoms are static because the lambda returns a pointer to them, which has to stay valid
  // after it returns.
  keloGraph_message(nodes, gensym("label"), 2, [] {
    static t_atom a[2];
    atom_setlong(a, 2);
    atom_setsym(a + 1, gensym("hub"));
    return a;
  }());
  char *label = nullptr;
  double p[7];
  plot->get_label(nodes, &c, 1, 2, &label, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6],
                  IKELO_SCATTER_LABEL, -1, -1, -1, -1, -1, -1, -1);
  ASSERT_NE(label, nullptr);
  EXPECT_STREQ(label, "hub");
  // With an ordinary column the label is the number as text: node 2 has size 3.
  plot->get_label(nodes, &c, 1, 2, &label, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], 2, -1,
                  -1, -1, -1, -1, -1, -1);
  EXPECT_STREQ(label, "3");
  double mn, mx;
  // Track index 1 makes this range cover the connections' weights, not a column of the nodes.
  plot->get_minmax_by_column(nodes, &c, 1, &mn, &mx, w);
  EXPECT_EQ(mn, 0.0) << "the new connection's weight";
  EXPECT_EQ(mx, 1.5);
}

TEST_F(Scatter, TwoIdenticalConnectionsLinkOnce)
{
  graph({"a 0 1", "b 0 1"});
  EXPECT_EQ(plot->get_num_connections(nodes, &c, 1, 0), 1);
  KeLoTrackSt *points = makeTrack({128, 1, 2}, 2);
  EXPECT_EQ(plot->has_connections(points, nullptr), 0);
  EXPECT_EQ(plot->get_num_connections(points, nullptr, 1, 0), 0);
  EXPECT_EQ(plot->get_connection_track_index(points, &c, "links"), -1);
  // Starting at 5 shows that the call writes -1 even without a container; the sum of -2 covers the
  // first and last entries.
  int cols[6] = {5, 5, 5, 5, 5, 5};
  plot->get_connections_column_indexes(points, nullptr, 1, "a", "b", "c", "d", "e", "f", &cols[0],
                                       &cols[1], &cols[2], &cols[3], &cols[4], &cols[5]);
  EXPECT_EQ(cols[0] + cols[5], -2);
  keloTrack_release(points);
}
