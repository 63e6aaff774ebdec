// The matrix, info, summary, buffers-summary and buffers-info tables.
#include <limits>
#include <string>

#include "fixture.h"
#include "maxapi_host.h"

using namespace ikelotest;

namespace {

// One notification as the listener got it. An index of -1 means that the change is not tied to a
// single buffer or track: renaming a track arrives with buffer -1, renaming a buffer with track
// -1.
struct Call {
  int buffer, track, kind;
};

// The client pointer is the address of the calls vector, and the same address is passed to
// keloContainer_removeListener.
void record(void *client, KeLoContainerSt *, int buffer, int track, int kind, long, void *)
{
  static_cast<std::vector<Call> *>(client)->push_back({buffer, track, kind});
}

struct Views : ContainerTest {
  _drelGuiInterfaceMatrix *matrix = table<_drelGuiInterfaceMatrix>("matrix");
  _drelGuiInterfaceInfo *info = table<_drelGuiInterfaceInfo>("info");
  _drelGuiInterfaceSummary *summary = table<_drelGuiInterfaceSummary>("summary");
  _drelGuiInterfaceBuffersSummary *buffers =
      table<_drelGuiInterfaceBuffersSummary>("buffers_summary");
  _drelGuiInterfaceBuffersInfo *bufferInfo = table<_drelGuiInterfaceBuffersInfo>("buffers_info");
  std::vector<Call> calls;

  // A cell: its kind, and its number or text.
  struct Cell {
    int kind;
    double number;
    int integer;
    std::string text;
  };
  // Reads one cell through get_value with markers in place: -1 in both numbers and "(untouched)"
  // in the text. A test can so tell a cell that wrote an empty text from one that wrote none. The
  // text is read from the local buffer, so it must be written there and not returned by changing
  // the pointer.
  template <class Table> Cell cell(Table *t, void *object, void *data, int row, int column)
  {
    char buffer[IKELO_TEXT_BUFFER_SIZE] = "(untouched)";
    char *text = buffer;
    Cell c{0, -1, -1, ""};
    c.kind = t->get_value(object, data, row, column, &c.number, &c.integer, &text);
    c.text = buffer;
    return c;
  }
  // Notifications wait in the host's queue until it is run here. The swap empties calls, so a
  // result holds just what came since the last call. Edits made in between may arrive as one
  // notification, so call this after an edit to see it by itself.
  std::vector<Call> delivered()
  {
    maxapi_host::run_pending();
    std::vector<Call> v;
    v.swap(calls);
    return v;
  }
};

} // namespace

TEST_F(Views, MatrixColumnsOfATimeTaggedLabelTrack)
{
  // Two time-tagged frames of one row and three columns with labels, so the table shows five
  // columns: the time, three values and the label.
  KeLoTrackSt *t = makeTrack({200, 1, 3, 1, true}, 2, {1, 2, 3, 4, 5, 6});
  keloTrack_setLabel(t, 1, gensym("second"));
  std::vector<std::string> names;
  for (int k = 0; k < matrix->get_cols(t, nullptr); ++k)
    names.push_back(matrix->get_column_name(t, nullptr, k));
  EXPECT_EQ(names, (std::vector<std::string>{"[time]", "col: 0", "1", "2", "[label]"}));
  int i = add(t, "labels");
  columns(i, {"x", "y"});
  // The time takes column 0, so the second named column is at index 2. The track has three value
  // columns but just two names, and the third falls back to its number.
  EXPECT_STREQ(matrix->get_column_name(t, &c, 2), "y");
  EXPECT_STREQ(matrix->get_column_name(t, &c, 3), "2");
  int a, b;
  EXPECT_EQ(matrix->get_matrix_config(t, &c, &a, &b), 0) << "non-numeric data";

  Cell v = cell(matrix, t, &c, 1, 0);
  EXPECT_EQ(v.kind, IKELO_CELL_NUMBER);
  EXPECT_EQ(v.number, 100);
  // Table column 3 is the third value of the frame, since the time comes first: row 1 gives 6.
  v = cell(matrix, t, &c, 1, 3);
  EXPECT_EQ(v.number, 6);
  v = cell(matrix, t, &c, 1, 4);
  EXPECT_EQ(v.kind, IKELO_CELL_TEXT);
  EXPECT_EQ(v.text, "second");
  EXPECT_EQ(cell(matrix, t, &c, 0, 4).text, "(untouched)") << "no label";
  EXPECT_EQ(cell(matrix, t, &c, 2, 1).kind, IKELO_CELL_NONE) << "no such row";
  EXPECT_EQ(cell(matrix, t, &c, 0, 5).kind, IKELO_CELL_NONE) << "no such column";

  // The same shift applies to writing: table column 2 of row 0 is mxData[1].
  matrix->set_float(t, &c, 0, 2, 9.5);
  EXPECT_EQ(t->mxData[1], 9.5f);
  matrix->set_string(t, &c, 0, 4, "first");
  EXPECT_STREQ(keloTrack_getNonNumericSymbol(t, 0)->s_name, "first");
  // A number typed into a label cell is stored as its text.
  matrix->set_float(t, &c, 0, 4, 2.5);
  EXPECT_STREQ(keloTrack_getNonNumericSymbol(t, 0)->s_name, "2.5");
  // Times must not run backwards, so -50 is raised to the time of the frame before, which is 0.
  matrix->set_float(t, &c, 1, 0, -50);
  EXPECT_EQ(t->timeTags[1], 0) << "kept after the previous frame";
}

TEST_F(Views, MatrixFramesAndTheirViews)
{
  KeLoTrackSt *t = makeTrack({200, 2, 3, 0, true, true}, 6);
  for (int f = 0; f < 6; ++f) {
    t->timeTags[f] = 300.0 * f;
    t->mxVarRows[f] = 2;
    // Value k of frame f is f * 10 + k, so a number read back names its frame and place.
    for (int k = 0; k < 6; ++k)
      t->mxData[f * 6 + k] = (float)(f * 10 + k);
  }
  t->mxVarRows[2] = 1;
  // Frames with several rows do not fit into value columns, so a whole frame becomes one column
  // after the time.
  EXPECT_EQ(matrix->get_cols(t, nullptr), 1 + 1);
  // The size is written columns first, and the star marks rows that vary from frame to frame. A
  // cell shows the size of its own frame, so frame 2 with its single row reads as a vector.
  EXPECT_STREQ(matrix->get_column_name(t, nullptr, 1), "[matrix 3 2*]");
  Cell v = cell(matrix, t, nullptr, 0, 1);
  EXPECT_EQ(v.kind, IKELO_CELL_DESCRIPTION);
  EXPECT_EQ(v.text, "[matrix 3 2]");
  EXPECT_EQ(cell(matrix, t, nullptr, 2, 1).text, "[vector 3 1]");

  char buffer[IKELO_TEXT_BUFFER_SIZE];
  char *title = buffer;
  void *view = nullptr;
  _drel_guiInterface *inner = nullptr;
  int refs = t->refCount;
  ASSERT_EQ(matrix->get_object(t, nullptr, 5, 1, &view, &inner, &title), 1);
  EXPECT_STREQ(buffer, "[matrix 3 2] at time 1500 (index 5)");
  EXPECT_EQ(inner, (_drel_guiInterface *)matrix);
  EXPECT_EQ(t->refCount, refs + 1) << "the viewed track is kept";
  // The view is a track over the same memory with the rows of the frame as its frames: 2 frames of
  // 1 by 3, starting at 5 * 6 = 30. Row 1, column 2 is the sixth value of frame 5, hence 55.
  KeLoTrackSt *frame = static_cast<KeLoTrackSt *>(view);
  EXPECT_EQ(frame->mxRows, 1);
  EXPECT_EQ(frame->mxCols, 3);
  EXPECT_EQ(frame->size, 2);
  EXPECT_EQ(frame->mxData, t->mxData + 30);
  EXPECT_EQ(matrix->get_cols(frame, nullptr), 3);
  EXPECT_EQ(cell(matrix, frame, nullptr, 1, 2).number, 55);
  // Every view obtained from get_object has to be released: it holds a reference to the viewed
  // track. Releasing gives that back and leaves the shared values alone.
  matrix->release_object(t, nullptr, view);
  EXPECT_EQ(t->refCount, refs);
  EXPECT_EQ(t->mxData[30], 50.0f) << "the values stay with the track";

  KeLoTrackSt *sampled = makeTrack({200, 2, 3}, 3);
  // Without time tags there is no time column, so the frame is at column 0 and its title gives the
  // index.
  ASSERT_EQ(matrix->get_object(sampled, nullptr, 2, 0, &view, &inner, &title), 1);
  EXPECT_STREQ(buffer, "[matrix 3 2] at index 2");
  matrix->release_object(sampled, nullptr, view);
  EXPECT_EQ(matrix->get_object(sampled, nullptr, 3, 0, &view, &inner, &title), 0);
  keloTrack_release(sampled);
  keloTrack_release(t);
}

TEST_F(Views, MatrixRowsInsertedAndRemoved)
{
  KeLoTrackSt *t = makeTrack({200, 1, 2, 1, true, true}, 4);
  int a, b;
  EXPECT_EQ(matrix->get_matrix_config(t, nullptr, &a, &b), 0);
  EXPECT_EQ(matrix->insert_row(t, nullptr, 0), 1);
  EXPECT_EQ(t->timeTags[0], 0);
  EXPECT_EQ(t->mxVarRows[0], 1);
  // The first insert made five frames, so row 5 is one past the end and the new frame is appended.
  // It takes the time before it, which keeps the times in order.
  EXPECT_EQ(matrix->insert_row(t, nullptr, 5), 1);
  ASSERT_EQ(t->size, 6);
  EXPECT_EQ(t->timeTags[5], 300) << "the time of the frame before";
  EXPECT_EQ(keloTrack_getNonNumericSymbol(t, 5), gensym(""));
  matrix->remove_row(t, nullptr, 0);
  // A row that does not exist is ignored, so the two calls remove one frame.
  matrix->remove_row(t, nullptr, 9);
  EXPECT_EQ(t->size, 5);
  // The track is filled to its capacity of 128 frames, so the insert is refused with 0.
  KeLoTrackSt *full = makeTrack({128, 1, 1}, 128);
  EXPECT_EQ(matrix->insert_row(full, nullptr, 3), 0);
  KeLoTrackSt *plain = makeTrack({200, 1, 4}, 1);
  EXPECT_EQ(matrix->get_matrix_config(plain, nullptr, &a, &b), 1);
  keloTrack_release(plain);
  keloTrack_release(full);
  keloTrack_release(t);
}

TEST_F(Views, InfoEntries)
{
  KeLoTrackSt *t = makeTrack({200, 1, 1}, 1);
  t_atom v;
  atom_setlong(&v, 3);
  keloTrack_setInfo(t, gensym("count"), &v);
  atom_setsym(&v, gensym(std::string(2000, 'x').c_str()));
  keloTrack_setInfo(t, gensym("long"), &v);
  EXPECT_EQ(info->get_rows(t, nullptr), 2);
  EXPECT_EQ(cell(info, t, nullptr, 0, 0).text, "count");
  Cell n = cell(info, t, nullptr, 0, 1);
  EXPECT_EQ(n.kind, IKELO_CELL_INTEGER);
  EXPECT_EQ(n.integer, 3);
  Cell l = cell(info, t, nullptr, 1, 1);
  EXPECT_EQ(l.kind, IKELO_CELL_TEXT);
  EXPECT_EQ(l.text, std::string(1023, 'x')) << "at most 1023 characters and a zero";
  EXPECT_EQ(cell(info, t, nullptr, 2, 0).kind, IKELO_CELL_NONE);
  std::string accents;
  // Each accented letter takes two bytes. A cut at 1023 would split the 512th letter, so the text
  // stops after 511 of them, at 1022 bytes.
  for (int i = 0; i < 1000; ++i)
    accents += "\xc3\xa9";
  atom_setsym(&v, gensym(accents.c_str()));
  keloTrack_setInfo(t, gensym("long"), &v);
  EXPECT_EQ(cell(info, t, nullptr, 1, 1).text, accents.substr(0, 1022))
      << "a cut text ends on a whole UTF-8 character";

  info->set_int(t, nullptr, 0, 1, 4);
  n = cell(info, t, nullptr, 0, 1);
  EXPECT_EQ(n.kind, IKELO_CELL_NUMBER) << "an int is stored as a float";
  EXPECT_EQ(n.number, 4.0);
  info->set_string(t, nullptr, 0, 0, "total");
  EXPECT_EQ(cell(info, t, nullptr, 0, 0).text, "total");
  EXPECT_EQ(cell(info, t, nullptr, 0, 1).number, 4.0) << "the value stays";
  info->set_string(t, nullptr, 0, 1, "many");
  EXPECT_EQ(cell(info, t, nullptr, 0, 1).text, "many");
  // The new entry goes to the end whatever row is given: it shows up as row 2, after the two there
  // were.
  EXPECT_EQ(info->insert_row(t, nullptr, 0), 1);
  EXPECT_EQ(cell(info, t, nullptr, 2, 0).text, "<undefined>");
  EXPECT_EQ(cell(info, t, nullptr, 2, 1).text, "<undefined>");
  info->remove_row(t, nullptr, 1);
  EXPECT_EQ(info->get_rows(t, nullptr), 2);
  EXPECT_STREQ(info->get_column_name(t, nullptr, 1), "Info Value");
  EXPECT_EQ(info->get_num_buffers(t, &c), 1);
  // The info table is about one track, so the buffer index is not used to look up another: 3 gives
  // the same track.
  EXPECT_EQ(info->get_buffer_object(t, &c, 3), t);
  keloTrack_release(t);
}

TEST_F(Views, SummaryOfATrackAcrossBuffers)
{
  ASSERT_EQ(keloContainer_setNumBuffers(&c, 2), 2);
  // Track a has 10 frames in buffer 0 and 11 in buffer 1, so a cell read from the wrong buffer
  // would show.
  for (int b = 0; b < 2; ++b) {
    add(makeTrack({200, 1, 1}, 10 + b), "a", b);
    add(makeTrack({300, 1, 2, 0, true}, 3), "b", b);
  }
  keloContainer_setBufferName(&c, 1, gensym("second"));
  keloContainer_addListener(&c, &calls, record);
  KeLoTrackSt *t = keloContainer_getTrackByIndex(&c, 0, 1);
  EXPECT_EQ(summary->get_rows(t, &c), 2);
  EXPECT_EQ(summary->get_cols(t, &c), 14);
  EXPECT_STREQ(summary->get_column_name(t, &c, 3), "maxsize");
  EXPECT_STREQ(summary->get_column_name(keloContainer_getTrackByIndex(&c, 0, 0), &c, 3),
               "maxduration");
  // The heading of column 3 depends on the track, but the lookup finds the column under either
  // heading.
  EXPECT_EQ(summary->get_column_index(t, &c, "maxduration"), 3);
  EXPECT_EQ(summary->get_column_index(t, &c, "ringoffset"), 13);
  EXPECT_EQ(summary->get_column_index(t, &c, "nosuch"), -1);
  EXPECT_EQ(cell(summary, t, &c, 0, 0).kind, IKELO_CELL_SNAP);
  EXPECT_EQ(cell(summary, t, &c, 1, 3).number, 200) << "the duration of a time-tagged track";
  EXPECT_EQ(cell(summary, t, &c, 1, 7).text, "second");
  EXPECT_EQ(cell(summary, t, &c, 0, 7).text, "");
  EXPECT_EQ(cell(summary, t, &c, 1, 1).text, "(untouched)") << "no file name";
  EXPECT_EQ(cell(summary, t, &c, 2, 0).kind, IKELO_CELL_NONE);
  KeLoTrackSt *a = keloContainer_getTrackByIndex(&c, 1, 0);
  EXPECT_EQ(cell(summary, a, &c, 1, 3).integer, 200);
  EXPECT_EQ(cell(summary, a, &c, 1, 8).integer, 11);

  summary->set_int(a, &c, 1, 8, 5);
  EXPECT_EQ(keloContainer_getTrackByIndex(&c, 1, 0)->size, 5);
  // A fraction is cut off, not rounded: 400.7 gives a capacity of 400.
  summary->set_float(a, &c, 1, 3, 400.7);
  EXPECT_EQ(keloContainer_getTrackByIndex(&c, 1, 0)->maxSize, 400);
  summary->set_string(t, &c, 0, 7, "first");
  EXPECT_STREQ(keloContainer_getBufferName(&c, 0)->s_name, "first");
  std::vector<Call> got = delivered();
  // Three edits were made since the listener was added, yet one notification arrives, and it
  // describes the renaming of buffer 0.
  ASSERT_EQ(got.size(), 1u) << "the last edit of the container";
  EXPECT_EQ(got[0].kind, 10);
  EXPECT_EQ(got[0].buffer, 0);
  EXPECT_EQ(got[0].track, -1);
  keloContainer_removeListener(&c, &calls);
}

TEST_F(Views, BuffersSummaryOfTheTracksOfABuffer)
{
  add(makeTrack({200, 1, 1}, 4), "a");
  add(makeTrack({200, 2, 3, 1, true, true}, 2), "b");
  keloContainer_addListener(&c, &calls, record);
  // This table takes the container as its object and a pointer to the buffer index as its data. A
  // negative index, as in none below, gives empty cells.
  int buffer = 0;
  EXPECT_EQ(buffers->get_rows(&c, &buffer), 2);
  EXPECT_EQ(buffers->get_cols(&c, &buffer), 15);
  EXPECT_STREQ(buffers->get_column_name(&c, &buffer, 9), "matrix var rows");
  EXPECT_STREQ(buffers->get_column_name(&c, &buffer, 15), "");
  EXPECT_EQ(cell(buffers, &c, &buffer, 1, 0).text, "b");
  EXPECT_EQ(cell(buffers, &c, &buffer, 1, 9).text, "yes");
  EXPECT_EQ(cell(buffers, &c, &buffer, 1, 10).text, "label");
  EXPECT_EQ(cell(buffers, &c, &buffer, 0, 10).text, "none");
  EXPECT_EQ(cell(buffers, &c, &buffer, 1, 11).text, "yes");
  EXPECT_EQ(cell(buffers, &c, &buffer, 1, 8).integer, 2);
  int none = -1;
  EXPECT_EQ(cell(buffers, &c, &none, 0, 0).kind, IKELO_CELL_NONE);

  // An unknown type name is refused, and since nothing changed no notification is sent either.
  buffers->set_string(&c, &buffer, 1, 10, "nosuchtype");
  EXPECT_EQ(keloContainer_getTrackByIndex(&c, 0, 1)->nonNumType, 1) << "nothing changed";
  EXPECT_TRUE(delivered().empty());
  // A track name belongs to the track in all buffers, so the notification carries buffer -1.
  buffers->set_string(&c, &buffer, 0, 0, "renamed");
  EXPECT_STREQ(keloContainer_getTrackName(&c, 0)->s_name, "renamed");
  std::vector<Call> got = delivered();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, 4);
  EXPECT_EQ(got[0].buffer, -1);
  EXPECT_EQ(got[0].track, 0);
  // Turning the variable rows off drops the array of row counts, so code has to check mxVarRows
  // for null before reading it. The time tags behave the same way further down.
  buffers->set_string(&c, &buffer, 1, 9, "no");
  EXPECT_EQ(keloContainer_getTrackByIndex(&c, 0, 1)->mxVarRows, nullptr);
  got = delivered();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, 5);
  buffers->set_int(&c, &buffer, 1, 7, 4);
  EXPECT_EQ(keloContainer_getTrackByIndex(&c, 0, 1)->mxCols, 4);
  got = delivered();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, 3);
  EXPECT_EQ(got[0].track, 1);
  buffers->set_string(&c, &buffer, 1, 11, "no");
  EXPECT_EQ(keloContainer_getTrackByIndex(&c, 0, 1)->timeTags, nullptr);
  keloContainer_removeListener(&c, &calls);
}

// Non-finite numbers typed into the structural cells change nothing (they
// would have emptied the track), nor do capacities and dimensions no track
// can hold.
TEST_F(Views, NumbersNoTrackCanTakeChangeNothing)
{
  add(makeTrack({200, 1, 2}, 4, {1, 2, 3, 4, 5, 6, 7, 8}), "a");
  KeLoTrackSt *t = keloContainer_getTrackByIndex(&c, 0, 0);
  int buffer = 0;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    bool summaryView;
    int column;
    bool sizeColumn; // a too large size is clipped to the capacity
  } rows[] = {{true, 3, false},   {true, 4, false},  {true, 5, false},  {true, 6, false},
              {true, 8, true},    {true, 10, false}, {true, 11, false}, {false, 3, false},
              {false, 4, true},   {false, 7, false}, {false, 8, false}, {false, 12, false},
              {false, 13, false}, {false, 14, false}};
  for (const Row &r : rows)
    for (double v : {nan, inf, -inf, 1e30}) {
      // 1e30 in a size cell is a request that can be met in part: it would fill the track to its
      // capacity of 200 and break the size check below.
      if (v == 1e30 && r.sizeColumn)
        continue;
      double rate = t->sampleRate, period = t->samplePeriod, offset = t->sampleOffset;
      // Both tables reach the same track here: row 0 is the buffer in the summary and the track in
      // the buffers table.
      if (r.summaryView)
        summary->set_float(t, &c, 0, r.column, v);
      else
        buffers->set_float(&c, &buffer, 0, r.column, v);
      // Fetched again after the edit, so the checks look at the track the container holds now and
      // not at an old pointer.
      t = keloContainer_getTrackByIndex(&c, 0, 0);
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->maxSize, 200) << r.column << " " << v;
      EXPECT_EQ(t->size, 4) << r.column << " " << v;
      // Packs both dimensions into one number: 1 row and 2 columns give 12.
      EXPECT_EQ(t->mxRows * 10 + t->mxCols, 12) << r.column << " " << v;
      EXPECT_EQ((std::vector<float>(t->mxData, t->mxData + 8)),
                (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}))
          << r.column << " " << v;
      // A rate, period or offset of 1e30 is finite and may be accepted, so these fields are
      // compared just for the values that are not finite.
      if (v != 1e30) {
        EXPECT_EQ(t->sampleRate, rate) << r.column << " " << v;
        EXPECT_EQ(t->samplePeriod, period) << r.column << " " << v;
        EXPECT_EQ(t->sampleOffset, offset) << r.column << " " << v;
      }
    }
}

TEST_F(Views, BuffersInfoOfOneBuffer)
{
  keloContainer_addListener(&c, &calls, record);
  int buffer = 0, none = -1;
  EXPECT_EQ(bufferInfo->get_rows(&c, &buffer), 0);
  EXPECT_EQ(bufferInfo->insert_row(&c, &buffer, 0), 1);
  EXPECT_EQ(bufferInfo->get_rows(&c, &buffer), 1);
  EXPECT_EQ(cell(bufferInfo, &c, &buffer, 0, 0).text, "<undefined>");
  bufferInfo->set_string(&c, &buffer, 0, 0, "tempo");
  bufferInfo->set_float(&c, &buffer, 0, 1, 120);
  // Buffer -1 names no buffer, so this write is dropped and the value read below is still 120.
  bufferInfo->set_float(&c, &none, 0, 1, 60);
  EXPECT_EQ(cell(bufferInfo, &c, &buffer, 0, 0).text, "tempo");
  EXPECT_EQ(cell(bufferInfo, &c, &buffer, 0, 1).number, 120);
  std::vector<Call> got = delivered();
  // The insert and the edits after it arrive as one notification for entry 0 of buffer 0.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, 11);
  EXPECT_EQ(got[0].buffer, 0);
  EXPECT_EQ(got[0].track, 0);
  bufferInfo->remove_row(&c, &buffer, 0);
  EXPECT_EQ(bufferInfo->get_rows(&c, &buffer), 0);
  got = delivered();
  ASSERT_EQ(got.size(), 1u);
  // After a removal there is no entry left to name, so the notification carries -1 in its place.
  EXPECT_EQ(got[0].track, -1);
  EXPECT_EQ(bufferInfo->is_time_tagged(&c, &buffer), 0);
  keloContainer_removeListener(&c, &calls);
}
