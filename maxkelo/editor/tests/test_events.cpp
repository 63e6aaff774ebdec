// The markers, buffer chooser, score and traces tables.
#include <cfloat>
#include <string>

#include "fixture.h"
#include "keloeditor/interface/ikelo_events.h"
#include "maxapi_host.h"

using namespace ikelotest;

namespace {

// Looks the four tables up by name for each test. The chooser has the same type as the markers
// table, but its object is a container whose buffers play the part of markers, where the markers
// table takes a track.
struct Events : ContainerTest {
  _drelGuiInterfaceMarkers *markers = table<_drelGuiInterfaceMarkers>("markers");
  _drelGuiInterfaceMarkers *chooser = table<_drelGuiInterfaceMarkers>("bufferchooser_markers");
  _drelGuiInterfaceScore *score = table<_drelGuiInterfaceScore>("score");
  _drel_guiInterfaceTraces *traces = table<_drel_guiInterfaceTraces>("traces");
};

// Receives what get_by_index writes for one marker. The label is copied into a string, so it does
// not depend on the table's pointer afterwards.
struct Marker {
  double time, duration, offset, cue, cue2, color, active;
  std::string label;
};

// The columns of a markers editor with the default names.
struct Columns {
  // Each field is a position in the track's list of column names, or -1 when the name is not
  // there. Special names give the IKELO_COLUMN constants, which stand for computed values and not
  // for stored ones.
  int duration, offset, cue, cue2, label, color, active;
};

// Only the duration and cue names can be changed, because the tests pass "time" and "markerindex"
// in their place to get the computed columns.
Columns columnsOf(_drelGuiInterfaceMarkers *m, void *t, void *data,
                  const char *durationName = "duration", const char *cueName = "cue")
{
  Columns c;
  m->get_column_indexes(t, data, durationName, "offset", cueName, "cue2", "label", "color",
                        "active", &c.duration, &c.offset, &c.cue, &c.cue2, &c.label, &c.color,
                        &c.active);
  return c;
}

// The outputs come first in the call and the column indexes after them, so the columns must be
// those resolved for the same track. A result other than 0 fails the test.
Marker read(_drelGuiInterfaceMarkers *m, void *t, void *data, int index, const Columns &c)
{
  Marker r;
  char *label = nullptr;
  EXPECT_EQ(m->get_by_index(t, data, index, &r.time, &r.duration, &r.offset, &r.cue, &r.cue2,
                            &label, &r.color, &r.active, c.duration, c.offset, c.cue, c.cue2,
                            c.label, c.color, c.active),
            0);
  // Building a std::string from a null pointer is undefined, so a missing label becomes a text
  // that a comparison can show.
  r.label = label ? label : "(null)";
  return r;
}

// Copies the times out in index order, so one comparison checks both the values and the sorting.
std::vector<double> times(KeLoTrackSt *t)
{
  std::vector<double> v;
  for (int i = 0; i < t->size; ++i)
    v.push_back(keloTrack_getTimeTag(t, i));
  return v;
}

// The part of a container notification that the chooser tests compare; the container, the long and
// the last pointer are dropped.
struct Call {
  int buffer, track, kind;
};

// The client pointer must be a vector of Call that lives as long as the listener is registered.
void record(void *client, KeLoContainerSt *, int buffer, int track, int kind, long, void *)
{
  static_cast<std::vector<Call> *>(client)->push_back({buffer, track, kind});
}

} // namespace

TEST_F(Events, MarkerColumnsAndTheirReading)
{
  KeLoTrackSt *t = makeTrack({200, 1, 3, 0, true}, 1, {7, 2.5f, 4});
  setTimes(t, {500});
  int i = add(t, "m");
  // The order given here fixes the indexes: color 0, label 1, offset 2. The names not listed
  // resolve to -1.
  columns(i, {"color", "label", "offset"});
  Columns col = columnsOf(markers, t, &c, "time", "markerindex");
  EXPECT_EQ(col.duration, IKELO_COLUMN_TIME);
  EXPECT_EQ(col.cue, IKELO_COLUMN_MARKERINDEX);
  EXPECT_EQ(col.cue2, -1);
  EXPECT_EQ(col.color, 0);
  EXPECT_EQ(col.label, 1);
  EXPECT_EQ(col.offset, 2);
  EXPECT_EQ(col.active, -1);
  // The row is 7, 2.5, 4. Columns that are missing fall back to fixed values: -DBL_MAX for cue2
  // and 1 for active. The label comes from a numeric column and is printed as text. With a single
  // marker at 500 the duration is 500 / 10 = 50.
  Marker m = read(markers, t, &c, 0, col);
  EXPECT_EQ(m.time, 500);
  EXPECT_EQ(m.duration, 50) << "one marker, no interval: a tenth of its time";
  EXPECT_EQ(m.cue, 0) << "the marker index";
  EXPECT_EQ(m.cue2, -DBL_MAX);
  EXPECT_EQ(m.color, 7);
  EXPECT_EQ(m.offset, 4);
  EXPECT_EQ(m.active, 1);
  EXPECT_EQ(m.label, "2.5");

  KeLoTrackSt *a = makeTrack({200, 1, 1, 1, true}, 3);
  setTimes(a, {100, 250, 300});
  keloTrack_setLabel(a, 1, gensym("two"));
  Columns d = columnsOf(markers, a, nullptr, "time");
  EXPECT_EQ(d.label, -1) << "no container: no columns";
  // With "time" as the duration column, a marker lasts until the next one: 250 - 100 = 150. The
  // last has no next one and takes the mean, (300 - 100) / 2 = 100.
  EXPECT_EQ(read(markers, a, nullptr, 0, d).duration, 150);
  EXPECT_EQ(read(markers, a, nullptr, 2, d).duration, 100) << "the last: the mean interval";
  EXPECT_EQ(read(markers, a, nullptr, 1, d).label, "two");
  EXPECT_EQ(read(markers, a, nullptr, 9, d).time, 300) << "an index beyond reads the last";
  // A negative index reads the first marker, as an index too large reads the last.
  EXPECT_EQ(markers->get_time_by_index(a, nullptr, -4), 100);
  // Without a duration column the total is just the last marker's time, with no mean interval
  // added.
  EXPECT_EQ(markers->get_duration(a, nullptr, -1, -1), 300);
  // This track was not given to add, so the test drops its own reference. Tracks that went through
  // add are not released by the tests.
  keloTrack_release(a);
}

TEST_F(Events, MovingMarkersCarriesTheirColumnsAndLabels)
{
  // Marker i holds i and 10 + i and gets the label "m" plus i, so a row or label left behind by a
  // move shows at once. The times start out as 0, 100, 200, 300.
  KeLoTrackSt *t = makeTrack({200, 1, 2, 1, true}, 4, {0, 10, 1, 11, 2, 12, 3, 13});
  for (int i = 0; i < 4; ++i)
    keloTrack_setLabel(t, i, gensym(("m" + std::to_string(i)).c_str()));
  void *ignored = nullptr;
  // The result is the marker's index after the move: 250 lies past 100 and 200 but before 300, so
  // marker 0 becomes marker 2.
  EXPECT_EQ(markers->move(t, nullptr, ignored, 0, -1, -1, 250, -1, -1, -1, -1, -1), 2)
      << "later past two others";
  EXPECT_EQ(times(t), (std::vector<double>{100, 200, 250, 300}));
  EXPECT_EQ(t->mxData[2 * 2], 0.0f);
  EXPECT_EQ(t->mxData[2 * 2 + 1], 10.0f);
  EXPECT_STREQ(keloTrack_getNonNumericSymbol(t, 2)->s_name, "m0");
  // Marker 3 is m3 at 300; at 50 it comes before all the others, which shift up by one.
  EXPECT_EQ(markers->move(t, nullptr, ignored, 3, -1, -1, 50, -1, -1, -1, -1, -1), 0);
  EXPECT_EQ(times(t), (std::vector<double>{50, 100, 200, 250}));
  EXPECT_STREQ(keloTrack_getNonNumericSymbol(t, 0)->s_name, "m3");
  EXPECT_EQ(t->mxData[1], 13.0f);
  // 220 lies between 200 and 250, so the marker at 100 passes one neighbour. Moving it on to 240
  // changes its time but not its index.
  EXPECT_EQ(markers->move(t, nullptr, ignored, 1, -1, -1, 220, -1, -1, -1, -1, -1), 2);
  EXPECT_EQ(markers->move(t, nullptr, ignored, 2, -1, -1, 240, -1, -1, -1, -1, -1), 2)
      << "to its own place";
  EXPECT_EQ(times(t), (std::vector<double>{50, 200, 240, 250}));
  // 260 passes the marker at 250, which leaves the moved one last.
  EXPECT_EQ(markers->move(t, nullptr, ignored, 2, -1, -1, 260, -1, -1, -1, -1, -1), 3);
  // An unknown index comes back unchanged and the track keeps its four markers.
  EXPECT_EQ(markers->move(t, nullptr, ignored, 9, -1, -1, 0, -1, -1, -1, -1, -1), 9)
      << "no such marker";
  EXPECT_EQ(t->size, 4);
  keloTrack_release(t);
}

TEST_F(Events, AddingAndWritingMarkers)
{
  KeLoTrackSt *t = makeTrack({200, 1, 3, 0, true}, 2);
  int i = add(t, "m");
  columns(i, {"duration", "label", "cue"});
  Columns col = columnsOf(markers, t, &c);
  // Starts at a value the call would not return, so the check shows that the call wrote it.
  int out = -5;
  // The new time, 150, follows the marker at 100. The values that have a column are 30, 2 and the
  // label; the others have a column index of -1 and are not stored.
  markers->add(t, &c, "4.5", &out, col.duration, col.offset, 150, 30, 1, 2, 3, 4, 5, col.cue,
               col.cue2, col.label, col.color, col.active);
  ASSERT_EQ(out, 2);
  EXPECT_EQ(times(t), (std::vector<double>{0, 100, 150}));
  // Three columns per marker put marker 2 at 2 x 3 = 6: duration at 6, label at 7, cue at 8. The
  // label text "4.5" is stored as a number because its column is numeric.
  EXPECT_EQ(t->mxData[6], 30.0f);
  EXPECT_EQ(t->mxData[7], 4.5f);
  EXPECT_EQ(t->mxData[8], 2.0f);
  markers->set_cue(t, &c, 0, 0, col.cue, 8);
  markers->set_cue(t, &c, 0, 3, col.cue, 8); // beyond the markers
  markers->set_cue(t, &c, 0, -1, col.cue, 8);
  markers->set_cue(t, &c, 0, 0, 7, 8); // beyond the columns
  EXPECT_EQ(t->mxData[2], 8.0f);
  EXPECT_EQ(t->mxData[9], 0.0f);
  // The text is read as a number here too and goes to marker 1, column 1, which is 1 x 3 + 1 = 4.
  markers->set_label(t, &c, 0, 1, "6", col.label);
  EXPECT_EQ(t->mxData[4], 6.0f);
  double mn, mx;
  // The time is not a stored column, yet its range can be asked for with the special index: 0 to
  // 150.
  markers->get_minmax_by_column(t, &c, &mn, &mx, IKELO_COLUMN_TIME);
  EXPECT_EQ(mn, 0);
  EXPECT_EQ(mx, 150);
  markers->get_minmax_by_column(t, &c, &mn, &mx, 0);
  EXPECT_EQ(mn, 0);
  EXPECT_EQ(mx, 30);
  // The last marker starts at 150 and lasts 30, so the end of the sequence is 180.
  EXPECT_EQ(markers->get_duration(t, &c, col.duration, col.label), 150 + 30);
  markers->remove(t, &c, 0, 0);
  EXPECT_EQ(t->size, 2);
  EXPECT_EQ(markers->get_inspector_gui(t, &c), ikelo_get_gui_interface(gensym("matrix")));

  // Filled to its capacity of 128. The time 50 would fit between the first two markers, so only
  // the lack of room can refuse it.
  KeLoTrackSt *full = makeTrack({128, 1, 1, 1, true}, 128);
  out = 5;
  markers->add(full, nullptr, "x", &out, -1, -1, 50, 0, 0, 0, 0, 0, 1, -1, -1, -1, -1, -1);
  EXPECT_EQ(out, -1) << "a full track takes no marker";
  EXPECT_EQ(full->size, 128);
  // A track without matrix columns has nowhere to put a number, so the label is kept as the
  // marker's own symbol.
  KeLoTrackSt *labels = makeTrack({200, 0, 0, 1, true}, 1);
  markers->add(labels, nullptr, "late", &out, -1, -1, 50, 0, 0, 0, 0, 0, 1, -1, -1, -1, -1, -1);
  EXPECT_EQ(out, 1);
  EXPECT_STREQ(keloTrack_getNonNumericSymbol(labels, 1)->s_name, "late");
  keloTrack_release(labels);
  keloTrack_release(full);
}

TEST_F(Events, BufferChooserLaysTheBuffersEndToEnd)
{
  ASSERT_EQ(keloContainer_setNumBuffers(&c, 3), 3);
  int frames[] = {1000, 2000, 500};
  for (int b = 0; b < 3; ++b) {
    KeLoTrackSt *t = makeTrack({3000, 1, 1}, frames[b]);
    // At 1000 frames per second one frame lasts 1 ms, so the frame counts double as lengths: 1000,
    // 2000 and 500 add up to 3500, and the starts are 0, 1000 and 3000.
    keloTrack_setSampleRate(t, 1000);
    add(t, "audio", b);
  }
  // Named before the listener is added, so the recorded calls come from the chooser's edits alone.
  keloContainer_setBufferName(&c, 0, gensym("intro"));
  std::vector<Call> calls;
  keloContainer_addListener(&c, &calls, record);
  EXPECT_EQ(chooser->get_size(&c, nullptr), 3);
  EXPECT_EQ(chooser->get_duration(&c, nullptr, 0, 0), 3500);
  double expected[] = {0, 1000, 3000};
  for (int b = 0; b < 3; ++b)
    EXPECT_EQ(chooser->get_time_by_index(&c, nullptr, b), expected[b]);
  // Unlike the markers table, the chooser gives 0 for an index beyond the last and not the last
  // time.
  EXPECT_EQ(chooser->get_time_by_index(&c, nullptr, 3), 0);
  Columns col = columnsOf(chooser, &c, nullptr);
  // The container passed here has no column names of its own to look up; the chooser answers with
  // fixed indexes, 2 for the duration and 1 for the label.
  EXPECT_EQ(col.duration, 2);
  EXPECT_EQ(col.label, 1);
  Marker m = read(chooser, &c, nullptr, 1, col);
  EXPECT_EQ(m.time, 1000);
  EXPECT_EQ(m.duration, 2000);
  // A buffer without a name is labelled by its place counted from 1, so index 1 reads "[2]".
  EXPECT_EQ(m.label, "[2]");
  EXPECT_EQ(read(chooser, &c, nullptr, 0, col).label, "intro");

  // Buffer 0 is 1000 long, so at 1600 its centre is 2100. That falls in buffer 1, which runs from
  // 1000 to 3000, and the two change places.
  EXPECT_EQ(chooser->move(&c, nullptr, 0, 0, 2, -1, 1600, -1, -1, 1, -1, -1), 1);
  EXPECT_EQ(keloContainer_getTrackByIndex(&c, 1, 0)->size, 1000);
  EXPECT_STREQ(keloContainer_getBufferName(&c, 1)->s_name, "intro");
  // The buffer of 500 is already last and stays there, so this move leaves the order as it was.
  EXPECT_EQ(chooser->move(&c, nullptr, 0, 2, 2, -1, 9000, -1, -1, 1, -1, -1), 2)
      << "past the end: the last place";
  chooser->set_label(&c, nullptr, 0, 2, "coda", 1);
  EXPECT_STREQ(keloContainer_getBufferName(&c, 2)->s_name, "coda");
  maxapi_host::run_pending();
  ASSERT_EQ(calls.size(), 1u) << "one edit waits per container";
  // The rename came last and replaced the waiting move, so its kind, 10, is the one delivered.
  EXPECT_EQ(calls[0].kind, 10);
  EXPECT_EQ(calls[0].buffer, -1);
  chooser->remove(&c, nullptr, 0, 0);
  // There is no buffer 7, so only the removal before it counts and two buffers are left.
  chooser->remove(&c, nullptr, 0, 7);
  EXPECT_EQ(c.numBuffers, 2);
  maxapi_host::run_pending();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].kind, 9);
  // The container holds a pointer to the local vector, so the listener has to go before the vector
  // does.
  keloContainer_removeListener(&c, &calls);
}

// A moved buffer goes where its centre falls at the new time: buffers of
// 1000, 2000 and 500 ms end at 1000, 3000 and 3500.
TEST_F(Events, BufferChooserMovesByTheBufferCentre)
{
  struct Row {
    int index;
    double time;
    int expected;
  } rows[] = {
      {0, 400, 0},  // centre 900
      {0, 600, 1},  // centre 1100
      {0, 2600, 2}, // centre 3100
      {2, 0, 0},    // centre 250
      {2, 800, 1},  // centre 1050
      {1, -500, 1}, // time raised to 0, centre 1000 is the end of buffer 0
  };
  // Each row gets a fresh container, as a move changes the order that the next row would start
  // from.
  for (const Row &r : rows) {
    KeLoContainerSt k;
    ASSERT_EQ(keloContainer_init(&k), 0);
    ASSERT_EQ(keloContainer_setNumBuffers(&k, 3), 3);
    int frames[] = {1000, 2000, 500};
    for (int b = 0; b < 3; ++b) {
      KeLoTrackSt *t = makeTrack({3000, 1, 1}, frames[b]);
      keloTrack_setSampleRate(t, 1000);
      keloContainer_addTrack(&k, b, t, gensym("audio"));
      // The container holds the track from here on, and the test gives up its own reference.
      keloTrack_release(t);
    }
    std::vector<Call> calls;
    keloContainer_addListener(&k, &calls, record);
    // The end of a buffer belongs to the next one: in the last row the centre is exactly 1000,
    // which counts as buffer 1 and not buffer 0.
    EXPECT_EQ(chooser->move(&k, nullptr, 0, r.index, 2, -1, r.time, -1, -1, 1, -1, -1), r.expected)
        << "buffer " << r.index << " to " << r.time;
    EXPECT_EQ(keloContainer_getTrackByIndex(&k, r.expected, 0)->size, frames[r.index]);
    maxapi_host::run_pending();
    // A buffer that stays in its place changes nothing, so no notification may be queued.
    if (r.expected == r.index) {
      EXPECT_TRUE(calls.empty()) << "buffer " << r.index << " to " << r.time;
    } else {
      ASSERT_EQ(calls.size(), 1u) << "buffer " << r.index << " to " << r.time;
      EXPECT_EQ(calls[0].kind, 0);
      EXPECT_EQ(calls[0].buffer, -1);
      EXPECT_EQ(calls[0].track, -1);
    }
    keloContainer_removeListener(&k, &calls);
    // Any edit still waiting for this container must be dropped before deinit, since k leaves
    // scope at the end of the loop body.
    ikelo_forget_container(&k);
    keloContainer_deinit(&k);
  }
}

TEST_F(Events, ScoreNotes)
{
  // Rows are pitch, duration, velocity, at the times 0, 100 and 200.
  KeLoTrackSt *t = makeTrack({200, 1, 3, 0, true}, 3, {60, 50, 1, 62, 100, 2, 64, 25, 3});
  int i = add(t, "notes");
  columns(i, {"pitch", "duration", "velocity"});
  double time, pitch, duration, param;
  // The last argument picks the column that is returned as the extra parameter, here the velocity.
  score->get_by_index(t, &c, 1, &time, &pitch, &duration, &param, 2);
  EXPECT_EQ(time, 100);
  EXPECT_EQ(pitch, 62);
  EXPECT_EQ(duration, 100);
  EXPECT_EQ(param, 2);
  EXPECT_EQ(score->get_duration(t, &c), 200 + 25);
  // 150 passes the note at 100 only, so note 0 becomes note 1 and its row starts at 1 x 3 = 3.
  EXPECT_EQ(score->move(t, &c, 0, 0, 150), 1);
  EXPECT_EQ(t->mxData[3], 60.0f);
  EXPECT_EQ(t->mxData[5], 1.0f) << "the note's other columns move with it";
  int out = -5;
  score->add(t, &c, &out, 500, 70, 40);
  ASSERT_EQ(out, 3);
  EXPECT_EQ(t->mxData[9], 70.0f);
  EXPECT_EQ(t->mxData[10], 40.0f);
  score->set_pitch(t, &c, 0, 3, 72);
  score->set_duration(t, &c, 0, 3, 45);
  // Note 4 does not exist; its pitch would be at 4 x 3 = 12, which is checked below to be still 0.
  score->set_pitch(t, &c, 0, 4, 99);
  EXPECT_EQ(t->mxData[9], 72.0f);
  EXPECT_EQ(t->mxData[10], 45.0f);
  EXPECT_EQ(t->mxData[12], 0.0f);
  double mn, mx, smn, smx;
  // The second smallest and second largest come first in the arguments. Of the pitches 60, 62, 64
  // and 72 they are 62 and 64.
  score->get_two_minmax_by_column(t, &c, &smn, &smx, &mn, &mx, 0);
  EXPECT_EQ(mn, 60);
  EXPECT_EQ(mx, 72);
  EXPECT_EQ(smn, 62);
  EXPECT_EQ(smx, 64);
  // Here the first output is the mean, (62 + 60 + 64 + 72) / 4 = 64.5, although the variable
  // reused for it is called mn.
  score->get_mean_stddev_by_column(t, &c, &mn, &mx, 0);
  EXPECT_DOUBLE_EQ(mn, (62 + 60 + 64 + 72) / 4.0);
  score->remove(t, &c, 0, 0);
  EXPECT_EQ(t->size, 3);

  KeLoTrackSt *plain = makeTrack({200, 1, 1, 0, true}, 1, {5});
  // The track does hold a 5, but without a container no column has a name, so pitch falls back to
  // 0. A parameter column of -1 gives -1.
  score->get_by_index(plain, nullptr, 0, &time, &pitch, &duration, &param, -1);
  EXPECT_EQ(duration, 100) << "no duration column";
  EXPECT_EQ(pitch, 0);
  EXPECT_EQ(param, -1);
  KeLoTrackSt *full = makeTrack({128, 1, 1, 0, true}, 128);
  out = 5;
  score->add(full, nullptr, &out, 10, 60, 100);
  EXPECT_EQ(out, -1);
  keloTrack_release(full);
  keloTrack_release(plain);
}

TEST_F(Events, TraceSegments)
{
  // Two traces per frame: columns id, value, width.
  KeLoTrackSt *t =
      makeTrack({200, 2, 3, 0, true}, 3, {7, 1, 2, 8, 5, 0, 8, 6, 0, 7, 2, 4, 7, 3, 0, 9, 9, 9});
  int i = add(t, "tr");
  // The id column is found by the name "Index", without being passed in. "nosuch" matches nothing
  // and gives -1.
  columns(i, {"Index", "y", "w"});
  int value, width, color, id;
  KeLoHashSt *a, *b;
  traces->get_column_indexes(t, &c, "y", "w", "nosuch", &value, &width, &color, &id, &a, &b);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(width, 2);
  EXPECT_EQ(color, -1);
  EXPECT_EQ(id, 0);
  ASSERT_NE(a, nullptr);
  traces->clear_hashtable(t, &c, a);
  traces->release_hashtable(t, &c, a);
  traces->release_hashtable(t, &c, b);

  double tm, ntm, v, nv, w, nw, co, nco;
  // With an id column the fourth argument is an id, and the rows are matched by it. Frame 0 has id
  // 7 in row 0 and frame 1 has it in row 1, so the segment goes from value 1 to 2 and width 2 to
  // 4.
  EXPECT_EQ(traces->get_trace(t, &c, 0, 7, id, value, width, color, &tm, &ntm, &v, &nv, &w, &nw,
                              &co, &nco),
            1);
  EXPECT_EQ(tm, 0);
  EXPECT_EQ(ntm, 100);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(nv, 2) << "id 7 is row 1 of the next frame";
  EXPECT_EQ(w, 2);
  EXPECT_EQ(nw, 4);
  EXPECT_EQ(traces->get_trace(t, &c, 1, 8, id, value, width, color, &tm, &ntm, &v, &nv, &w, &nw,
                              &co, &nco),
            0)
      << "id 8 is not in the last frame";
  // A segment that cannot be built also sets the time to -1.
  EXPECT_EQ(tm, -1);
  EXPECT_EQ(traces->get_trace(t, &c, 2, 7, id, value, width, color, &tm, &ntm, &v, &nv, &w, &nw,
                              &co, &nco),
            0)
      << "the last frame has no segment with an id column";
  // With an id column of -1 the fourth argument is a plain row number, here row 1 of the last
  // frame.
  EXPECT_EQ(traces->get_trace(t, &c, 2, 1, -1, value, width, color, &tm, &ntm, &v, &nv, &w, &nw,
                              &co, &nco),
            1);
  EXPECT_EQ(v, 9);
  EXPECT_EQ(nv, 9) << "the last frame's values as the next ones";
  EXPECT_EQ(ntm, tm);

  double mn, mx;
  // The range takes in half the width on each side of the value: 1 - 1 = 0 below and 9 + 4.5 =
  // 13.5 above.
  traces->get_value_range(t, &c, value, width, 0, 0, &mn, &mx);
  EXPECT_EQ(mn, 0);       // 1 - 2 / 2
  EXPECT_EQ(mx, 9 + 4.5); // the last frame's second row
  // Here the width plays no part, and the 9 in the last frame's second row is not counted, unlike
  // in get_value_range.
  traces->get_minmax_by_column(t, &c, &mn, &mx, value);
  EXPECT_EQ(mn, 1);
  EXPECT_EQ(mx, 6);
  // Frame 1 starts at 1 x 2 x 3 = 6 and its row 1 three values later. The time belongs to the
  // whole frame, so it changes for both rows; 40 has no color column to go to.
  traces->set_trace(t, &c, 1, 1, value, width, color, 150, 20, 30, 40);
  EXPECT_EQ(t->timeTags[1], 150);
  EXPECT_EQ(t->mxData[6 + 3 + 1], 20.0f) << "row 1 of frame 1";
  EXPECT_EQ(t->mxData[6 + 3 + 2], 30.0f);
  traces->set_trace(t, &c, 1, 2, value, width, color, 160, 20, 30, 40); // no such row
  traces->set_trace(t, &c, 3, 0, value, width, color, 160, 20, 30, 40); // no such frame
  // A call with a bad row or frame is dropped as a whole: frame 1 exists in the first of the two,
  // yet its time is not set to 160.
  EXPECT_EQ(t->timeTags[1], 150);
  // The last frame has no next one, so its own time is given twice; a frame beyond it gives -1.
  traces->get_trace_time(t, &c, 2, &tm, &ntm);
  EXPECT_EQ(tm, 200);
  EXPECT_EQ(ntm, 200);
  traces->get_trace_time(t, &c, 3, &tm, &ntm);
  EXPECT_EQ(tm, -1);
}
