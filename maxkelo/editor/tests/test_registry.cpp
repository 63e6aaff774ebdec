// Tables, registry, keyword symbols, possible and initial interfaces.
#include <algorithm>
#include <string>

#include "fixture.h"
#include "keloeditor/interface/ikelo_common.h"

using namespace ikelotest;

namespace {

// Lists the interfaces offered for a track, in the order given. The owner is passed along because
// the answer can depend on column names kept in the container. The checks are EXPECT and not
// ASSERT, since a fatal gtest assertion can't be used in a function that returns a value.
std::vector<std::string> possible(KeLoTrackSt *t)
{
  const char *names[256], *kinds[256];
  int count = 0;
  int n = ikelo_get_possible_interfaces(t, t->owner, &count, names, kinds);
  EXPECT_EQ(n, count);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    EXPECT_STREQ(names[i], kinds[i]);
    out.push_back(names[i]);
  }
  return out;
}

using Names = std::vector<std::string>;

// Separate fixture names give separate suites: the registry tests need only the tables, the
// interface tests also a container with tracks.
struct Registry : Tables {};
struct Interfaces : ContainerTest {};

} // namespace

// The name is the key in the registry, while the kind says which editor shows the table. They
// differ for four of the buffer tables: buffer_wave, for one, is opened by the wave editor.
TEST_F(Registry, EveryTableIsRegisteredUnderItsNameWithItsEditorKind)
{
  struct Row {
    const char *name, *kind;
    size_t slots;
  } rows[] = {
      {"bpf", "bpf", 29},
      {"multibpf", "multibpf", 34},
      {"spline", "spline", 30},
      {"wave", "wave", 34},
      {"multiwave", "multiwave", 38},
      {"sonogram", "sonogram", 35},
      {"pixels", "pixels", 30},
      {"markers", "markers", 46},
      {"bufferchooser_markers", "bufferchooser_markers", 46},
      {"score", "score", 39},
      {"traces", "traces", 43},
      {"scatterplot", "scatterplot", 41},
      {"matrix", "matrix", 34},
      {"info", "info", 34},
      {"summary", "summary", 35},
      {"buffers_summary", "buffers_summary", 34},
      {"buffers_info", "buffers_info", 34},
      {"buffer_wave", "wave", 34},
      {"buffer_multiwave", "multiwave", 38},
      {"buffer_pixels", "pixels", 30},
      {"buffer_matrix", "matrix", 34},
  };
  for (const Row &r : rows) {
    _drel_guiInterface *t = ikelo_get_gui_interface(gensym(r.name));
    ASSERT_NE(t, nullptr) << r.name;
    EXPECT_STREQ(t->interface_name, r.name);
    EXPECT_STREQ(t->editor_kind, r.kind);
    // Compares addresses, not text: the table must point at the interned symbol's own string and
    // not at a copy.
    EXPECT_EQ(t->interface_name, gensym(r.name)->s_name) << "the text of the symbol";
    EXPECT_EQ(t->reserved20, nullptr);
    EXPECT_EQ(t->get_interface_by_name(nullptr, nullptr, r.name), t);
    EXPECT_NE(t->is_time_tagged, nullptr) << r.name;
    EXPECT_NE(t->get_possible_interfaces, nullptr) << r.name;
    // Every slot from 21 on that the table fills is in its record.
    void *const *slots = reinterpret_cast<void *const *>(t);
    // The record is read as an array of pointers. Counting starts after the reserved slot 20; bpf,
    // with 29 slots of which 27 and 28 are empty, gives six. Here one filled slot is enough, and
    // the next test pins down which ones are empty.
    size_t filled = 0;
    for (size_t k = 21; k < r.slots; ++k)
      filled += slots[k] != nullptr;
    EXPECT_GT(filled, 0u) << r.name;
  }
  // A spectrogram has no table of its own, although the name is accepted when asking what a track
  // can show.
  EXPECT_EQ(ikelo_get_gui_interface(gensym("spectrogram")), nullptr);
  EXPECT_EQ(ikelo_get_interface_by_name(nullptr, nullptr, "nosuch"), nullptr);
}

// Works in both directions: a slot listed as empty must be null, and a slot not listed must be
// filled. A change to a table's layout or functions therefore has to be carried over to its row
// here. The slot count must not exceed the record, because the loop reads raw pointers from it.
TEST_F(Registry, SlotsLeftEmpty)
{
  struct Row {
    const char *name;
    size_t slots;
    std::vector<size_t> empty;
  } rows[] = {
      {"bpf", 29, {20, 27, 28}},
      {"multibpf", 34, {20, 28, 29}},
      {"markers", 46, {20, 28, 29, 30, 31, 32, 33}},
      {"bufferchooser_markers", 46, {20, 23, 28, 29, 30, 31, 32, 33, 39, 42, 43, 44, 45}},
      {"score", 39, {20, 28, 29, 30, 31}},
      {"traces", 43, {20, 34, 36, 37, 38, 39, 40}},
      {"info", 34, {20, 28, 29}},
      {"summary", 35, {20, 28, 29, 32, 33}},
      {"buffers_summary", 34, {20, 28, 29, 32, 33}},
      {"buffers_info", 34, {20, 28, 29}},
      {"buffer_multiwave", 38, {20, 32}},
      {"buffer_matrix", 34, {8, 9, 10, 20, 32, 33}},
      {"wave", 34, {20}},
      {"matrix", 34, {20}},
  };
  for (const Row &r : rows) {
    void *const *slots = reinterpret_cast<void *const *>(ikelo_get_gui_interface(gensym(r.name)));
    ASSERT_NE(slots, nullptr) << r.name;
    for (size_t k = 0; k < r.slots; ++k) {
      bool empty = std::find(r.empty.begin(), r.empty.end(), k) != r.empty.end();
      EXPECT_EQ(slots[k] == nullptr, empty) << r.name << " slot " << k;
    }
  }
}

// The first table registered under a name stays. This also matters for the test itself: the second
// table is a local variable, and a registry that took it would be left with a dangling pointer for
// later tests.
TEST_F(Registry, ASecondRegistrationKeepsTheFirstTable)
{
  _drel_guiInterface *wave = ikelo_get_gui_interface(gensym("wave"));
  _drel_guiInterface other{};
  ikelo_set_gui_interface(gensym("wave"), &other);
  EXPECT_EQ(ikelo_get_gui_interface(gensym("wave")), wave);
  // Installing again must leave the registered tables in place, so repeated calls do no harm to
  // pointers already handed out.
  ikelo_install_interfaces();
  EXPECT_EQ(ikelo_get_gui_interface(gensym("wave")), wave);
  EXPECT_STREQ(wave->interface_name, "wave");
}

TEST_F(Registry, KeywordSymbolsAreInternedOnce)
{
  // The keyword list is included with a macro that turns each entry into a pair of symbol variable
  // and text, so a new keyword is covered without being typed here.
  std::vector<std::pair<t_symbol *, const char *>> all = {
#define IKELO_KEYWORD(id, text) {ikelo_s_##id, text},
#include "keloeditor/interface/ikelo_keywords.def"
#undef IKELO_KEYWORD
  };
  // The count is fixed on purpose of the comparison: adding or removing a keyword in the list
  // means changing this number too.
  ASSERT_EQ(all.size(), 217u);
  for (auto &[s, text] : all)
    EXPECT_EQ(s, gensym(text)) << text;
  // Spot checks for keywords whose text can't be written as a C++ identifier and so differs from
  // the variable's name.
  EXPECT_STREQ(ikelo_s_brackets_audio->s_name, "[audio]");
  EXPECT_STREQ(ikelo_s_buffer_name->s_name, "buffer name");
  EXPECT_STREQ(ikelo_s_tilda->s_name, "~");
  EXPECT_STREQ(ikelo_s_empty_string->s_name, "");
  t_symbol *before = ikelo_s_yes;
  // A second initialisation must keep the same pointers, since symbols are compared by address.
  imaxkelo_init_symbol();
  EXPECT_EQ(ikelo_s_yes, before);
}

// The lists are compared with their order. The rows show what each kind adds or loses: a single
// value per frame has no scatterplot, two rows have no pixels, and only time-tagged tracks get
// bpf, multibpf, markers or, with 1 x 3 values, spline.
TEST_F(Interfaces, PossibleInterfacesFollowTheTrackKind)
{
  struct Row {
    const char *what;
    TrackSpec spec;
    Names expected;
  } rows[] = {
      {"sampled 1 x 1",
       {200, 1, 1},
       {"wave", "multiwave", "matrix", "pixels", "sonogram", "traces", "info", "summary"}},
      {"sampled 1 x 3",
       {200, 1, 3},
       {"wave", "multiwave", "matrix", "pixels", "scatterplot", "sonogram", "traces", "info",
        "summary"}},
      {"sampled 2 x 3",
       {200, 2, 3},
       {"wave", "multiwave", "matrix", "scatterplot", "sonogram", "traces", "info", "summary"}},
      {"time-tagged label track without values",
       {200, 0, 0, 1, true},
       {"matrix", "sonogram", "markers", "info", "summary"}},
      {"time-tagged 1 x 3",
       {200, 1, 3, 0, true},
       {"bpf", "multibpf", "matrix", "scatterplot", "sonogram", "markers", "traces", "spline",
        "info", "summary"}},
      {"time-tagged 1 x 1",
       {200, 1, 1, 0, true},
       {"bpf", "multibpf", "matrix", "sonogram", "markers", "traces", "info", "summary"}},
  };
  for (const Row &r : rows) {
    KeLoTrackSt *t = makeTrack(r.spec, 3);
    EXPECT_EQ(possible(t), r.expected) << r.what;
    // The yes-or-no query must agree with the list for each name in it.
    for (const std::string &name : r.expected)
      EXPECT_TRUE(ikelo_is_interface_possible_for_track(t, gensym(name.c_str())))
          << r.what << ": " << name;
    keloTrack_release(t);
  }
}

// The same track changes its answer with its column names: none named, then pitch and velocity,
// are refused, while pitch and duration are accepted. The third column needs no name. Score then
// appears between markers and traces, with the rest of the list unchanged.
TEST_F(Interfaces, ScoreNeedsPitchAndDurationColumnsInTheContainer)
{
  KeLoTrackSt *t = makeTrack({200, 1, 3, 0, true}, 2);
  EXPECT_FALSE(ikelo_is_interface_possible_for_track(t, gensym("score")));
  int i = add(t, "notes");
  columns(i, {"pitch", "velocity"});
  EXPECT_FALSE(ikelo_is_interface_possible_for_track(t, gensym("score")));
  columns(i, {"pitch", "duration"});
  EXPECT_TRUE(ikelo_is_interface_possible_for_track(t, gensym("score")));
  Names p = possible(t);
  EXPECT_EQ(p, (Names{"bpf", "multibpf", "matrix", "scatterplot", "sonogram", "markers", "score",
                      "traces", "spline", "info", "summary"}));
}

TEST_F(Interfaces, NamesThatNoTrackShows)
{
  KeLoTrackSt *t = makeTrack({200, 1, 1}, 1);
  // The first five names are registered tables, yet they are not offered for a track; bpf and
  // markers are refused because this track is sampled and has no time tags.
  for (const char *name : {"buffer_wave", "buffer_matrix", "bufferchooser_markers",
                           "buffers_summary", "buffers_info", "nosuch", "bpf", "markers"})
    EXPECT_FALSE(ikelo_is_interface_possible_for_track(t, gensym(name))) << name;
  for (const char *name : {"matrix", "sonogram", "spectrogram", "summary", "info"})
    EXPECT_TRUE(ikelo_is_interface_possible_for_track(t, gensym(name))) << name;
  EXPECT_FALSE(ikelo_is_interface_possible_for_track(nullptr, gensym("matrix")));
  keloTrack_release(t);
}

TEST_F(Interfaces, InitialInterfaceOfEveryTrack)
{
  // Stores the text as one symbol, spaces included, and returns the track so that it can be used
  // inside the table below.
  auto gui = [](KeLoTrackSt *t, const char *text) {
    t_atom a;
    atom_setsym(&a, gensym(text));
    keloTrack_setInfo(t, gensym("gui"), &a);
    return t;
  };
  // Without a gui entry the shape decides: eight values in a row still open as multiwave or,
  // time-tagged, as multibpf, while nine time-tagged values or nine rows open as sonogram. A gui
  // entry wins only if the track can show it, with or without the word interface in front; bpf on
  // a sampled track falls back to wave.
  struct Row {
    KeLoTrackSt *track;
    const char *expected;
  } rows[] = {
      {makeTrack({200, 1, 12}, 1), "sonogram"},
      {makeTrack({200, 1, 8}, 1), "multiwave"},
      {makeTrack({200, 1, 1}, 1), "wave"},
      {makeTrack({200, 12, 1}, 1), "sonogram"},
      {makeTrack({200, 2, 3}, 1), "matrix"},
      {makeTrack({200, 0, 0, 1, true}, 1), "matrix"},
      {gui(makeTrack({200, 1, 1}), "interface spectrogram"), "sonogram"},
      {gui(makeTrack({200, 1, 1}), "pixels"), "pixels"},
      {gui(makeTrack({200, 1, 1}), "interface bpf"), "wave"},
      {gui(makeTrack({200, 1, 1}), "nosuch"), "wave"},
      {makeTrack({200, 1, 1, 0, true}, 1), "bpf"},
      {makeTrack({200, 1, 4, 0, true}, 1), "multibpf"},
      {makeTrack({200, 1, 8, 0, true}, 1), "multibpf"},
      {makeTrack({200, 1, 9, 0, true}, 1), "sonogram"},
      {makeTrack({200, 9, 1}, 1), "sonogram"},
      {makeTrack({200, 2, 1}, 1), "multiwave"},
      {makeTrack({200, 1, 1, 1, true}, 1), "markers"},
      {makeTrack({200, 1, 2, 0, true}, 1), "score"},
  };
  int n = 0;
  // Tracks are added in row order, so the index in the container is also the row number used for
  // the comparison.
  for (const Row &r : rows)
    add(r.track, ("t" + std::to_string(n++)).c_str());
  // Names the first column of the last track, which makes it open as score. This has to come
  // before the query.
  columns(n - 1, {"pitch"});
  const char *names[256];
  int count = 0;
  ikelo_get_initial_interfaces(nullptr, &c, &count, names);
  ASSERT_EQ(count, n);
  for (int i = 0; i < n; ++i)
    EXPECT_STREQ(names[i], rows[i].expected) << "track " << i;

  // Without a container the call leaves the count alone; 7 is just a value that would show a
  // write.
  int untouched = 7;
  ikelo_get_initial_interfaces(nullptr, nullptr, &untouched, names);
  EXPECT_EQ(untouched, 7);
}

// Finding a track's place reads the slots as they stand: the empty tracks the
// other buffers share stay shared.
TEST_F(Interfaces, FindingATrackLeavesSharedSlotsShared)
{
  ASSERT_EQ(add(makeTrack({10, 1, 1}, 2), "a"), 0);
  ASSERT_EQ(keloContainer_setNumBuffers(&c, 4), 4);
  KeLoTrackSt *b = makeTrack({10, 1, 2}, 3);
  // Track b is put only into buffer 2, so its slot in buffers 0, 1 and 3 is shared, just as the
  // slot of track a is in buffers 1 to 3. The lookup must find b without giving any of these slots
  // a track of its own.
  ASSERT_EQ(add(b, "b", 2), 1);
  EXPECT_EQ(ikelo_get_buffer_index(b, &c), 2);
  for (int buffer = 0; buffer < 4; ++buffer) {
    SCOPED_TRACE(buffer);
    EXPECT_EQ(keloContainer_isSharedSlot(&c, buffer, 0), buffer > 0 ? 1 : 0);
    EXPECT_EQ(keloContainer_isSharedSlot(&c, buffer, 1), buffer != 2 ? 1 : 0);
  }
}
