// "kelo.pws" and "kelo.dtw" loaded by class name, on containers of the
// container external filled through the binding.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "kelobinding/keloExt.h"
#include "testing/layer.h"
#include "testing/tempdir.h"

using maxapi_host::Console_kind;
using tavotest::countConsole;
using tavotest::numbers;
using tavotest::outletsOf;

namespace {

// Buffers of one track of frames (each frame a list of values, one row).
using Gesture = std::vector<std::vector<float>>;

// Each test gets a new client that holds references to the containers it builds. container() makes
// the box, connects a slot to it and fills its buffers. TearDown drops the references while the
// client still exists and frees the client last.
class GestureExternals : public tavotest::LayerTest {
protected:
  void SetUp() override
  {
    LayerTest::SetUp();
    ASSERT_EQ(keloExt_init(), 0);
    client = tavotest::newClient();
  }
  void TearDown() override
  {
    for (void *&slot : slots)
      keloRef_set(&slot, client, nullptr);
    LayerTest::TearDown();
    object_free(client);
  }

  // A container of that name, owned by a "kelo" box, with one buffer per gesture.
  void *container(const std::string &name, const std::vector<Gesture> &buffers,
                  const std::vector<std::string> &tracks = {"other", "motion"})
  {
    make("kelo", name);
    slots.push_back(nullptr);
    void *&slot = slots.back();
    keloRef_set(&slot, client, gensym(name.c_str()));
    if (!slot)
      return nullptr;
    kelo_setNumBuffers(slot, static_cast<int>(buffers.size() ? buffers.size() : 1));
    // The first frame of the first buffer sets the width for every track, so all frames need at
    // least that many values. Without one the width is 1.
    const int cols =
        buffers.empty() || buffers[0].empty() ? 1 : static_cast<int>(buffers[0][0].size());
    for (const std::string &t : tracks)
      kelo_addTrackEmpty(slot, -1, gensym(t.c_str()), 4096, cols, 1, 0, 0, 0);
    // Only the last named track gets data. With the default names that is motion, the second
    // track, while other stays empty.
    const int index = kelo_getTrackIndex(slot, gensym(tracks.back().c_str()));
    for (size_t b = 0; b < buffers.size(); ++b) {
      KeLoTrkSt *t = kelo_getTrack(slot, static_cast<int>(b), index);
      // The loop below writes as many frames as the insertion reports, in row-major order: with
      // two columns, value 1 of frame 3 lands at 3 * 2 + 1 = 7.
      const int n = keloTrk_insert(t, -1, static_cast<int>(buffers[b].size()), 0.0);
      for (int f = 0; f < n; ++f)
        for (int k = 0; k < cols; ++k)
          t->mxData[static_cast<size_t>(f) * cols + k] = buffers[b][f][k];
      keloTrk_changed(t);
      keloTrk_release(t);
    }
    return slot;
  }

  void list(t_object *x, const std::vector<float> &v)
  {
    std::vector<t_atom> av(v.size());
    for (size_t i = 0; i < v.size(); ++i)
      atom_setfloat(&av[i], v[i]);
    maxapi_host::send(x, 0, gensym("list"), static_cast<long>(av.size()), av.data());
  }

  double attr(t_object *x, const char *name)
  {
    long ac = 0;
    t_atom *av = nullptr;
    // NaN remains if the attribute cannot be read, and it equals nothing, so the comparing checks
    // fail.
    double v = NAN;
    if (object_attr_getvalueof(x, gensym(name), &ac, &av) == MAX_ERR_NONE && ac > 0)
      v = atom_getfloat(av);
    if (av)
      sysmem_freeptr(av);
    return v;
  }

  t_object *client = nullptr;
  std::vector<void *> slots;
};

// Kind 0 goes once round the unit circle, kind 1 runs straight from (0, 0) to (2, -1), and any
// other kind is a sine wave over a rising first value. n must be at least 2, because t divides by
// n - 1.
Gesture shape(int kind, int n)
{
  Gesture g;
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / (n - 1);
    if (kind == 0)
      g.push_back({std::cos(6.2831853f * t), std::sin(6.2831853f * t)});
    else if (kind == 1)
      g.push_back({2.0f * t, -t});
    else
      g.push_back({t, 0.5f * std::sin(12.0f * t)});
  }
  return g;
}

// Walks through train, follow, replay and the report on the three shapes. The arguments "box1 2"
// pick the track by number, counted from 1, so 2 is motion.
TEST_F(GestureExternals, PwsTrainsFollowsAndReports)
{
  container("box1", {shape(0, 40), shape(1, 40), shape(2, 40)});
  t_object *x = make("kelo.pws", "box1 2");
  ASSERT_NE(x, nullptr) << tavotest::consoleText();
  list(x, {0, 0});
  EXPECT_TRUE(outletsOf(x).empty()); // nothing before "follow"
  maxapi_host::send(x, 0, "train");
  maxapi_host::send(x, 0, "follow");
  auto info = outletsOf(x, 2);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_STREQ(info[0].selector->s_name, "dimensions");
  EXPECT_EQ(numbers(info[0]), (std::vector<double>{2}));

  maxapi_host::clear_console();
  maxapi_host::send(x, 0, "printme");
  EXPECT_EQ(countConsole("Number of recorded templates: 3", Console_kind::post), 1);
  // Training again without a clear adds to the templates already there: 3 + 3 = 6.
  maxapi_host::send(x, 0, "train");
  maxapi_host::send(x, 0, "follow");
  maxapi_host::clear_console();
  maxapi_host::send(x, 0, "printme");
  EXPECT_EQ(countConsole("Number of recorded templates: 6", Console_kind::post), 1);
  maxapi_host::send(x, 0, "clear");

  // Replaying buffer 2 follows template 2.
  maxapi_host::send(x, 0, "train");
  maxapi_host::send(x, 0, "follow");
  maxapi_host::clear_outlet_messages();
  for (const auto &obs : shape(1, 40))
    list(x, obs);
  std::vector<maxapi_host::Outlet_message> est, res;
  // Outlet 1 carries the estimates and the remaining messages the likelihoods. Each of the 40
  // lists must yield four of the former and one of the latter, which gives 160 and 40.
  for (auto &m : outletsOf(x))
    (m.outlet == 1 ? est : res).push_back(m);
  ASSERT_EQ(res.size(), 40u);
  ASSERT_EQ(est.size(), 4u * 40u);
  const char *order[4] = {"alignment", "dynamics", "scalings", "rotations"};
  // For three templates: one alignment and one rotation each, two dynamics and two scalings each.
  const size_t sizes[4] = {3, 6, 6, 3};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(est[i].selector->s_name, order[i]);
    EXPECT_EQ(est[i].atoms.size(), sizes[i]) << order[i];
  }
  EXPECT_STREQ(res.back().selector->s_name, "likelihoods");
  // Only the last likelihoods are judged: after the whole curve, index 1, the second buffer, must
  // lead both others.
  const std::vector<double> p = numbers(res.back());
  ASSERT_EQ(p.size(), 3u);
  EXPECT_GT(p[1], p[0]);
  EXPECT_GT(p[1], p[2]);
}

TEST_F(GestureExternals, PwsParametersAndTheirLimits)
{
  container("box2", {shape(0, 20)});
  t_object *x = make("kelo.pws", "box2 motion");
  ASSERT_NE(x, nullptr);
  maxapi_host::send(x, 0, "dynamics 0.0004");
  // The attribute reads back as the square root of what was sent: sqrt(0.0004) = 0.02, and further
  // down sqrt(0.0009) = 0.03.
  EXPECT_NEAR(attr(x, "dynamics"), 0.02, 1e-7);
  maxapi_host::send(x, 0, "train");
  maxapi_host::send(x, 0, "follow");
  // With templates of two dimensions two values are accepted; the three sent next must leave 0.02
  // and 0.03 in place.
  maxapi_host::send(x, 0, "dynamics 0.0004 0.0009");
  maxapi_host::send(x, 0, "dynamics 1 2 3"); // another count: nothing
  maxapi_host::clear_console();
  maxapi_host::send(x, 0, "printme");
  EXPECT_EQ(countConsole("      dynamics: 0.02 0.03 ", Console_kind::post), 1)
      << tavotest::consoleText();
  // Zero is raised to 10 particles, and the printed resampling threshold is then 2. Asking for a
  // threshold of 0 further down gives 5.
  maxapi_host::send(x, 0, "particles 0");
  EXPECT_EQ(attr(x, "particles"), 10.0);
  maxapi_host::clear_console();
  maxapi_host::send(x, 0, "printme");
  EXPECT_EQ(countConsole("Resampling Threshold: 2", Console_kind::post), 1);
  maxapi_host::send(x, 0, "tolerance 0");
  EXPECT_FLOAT_EQ(static_cast<float>(attr(x, "tolerance")), 1.0f);
  maxapi_host::send(x, 0, "resamplingthreshold 0");
  maxapi_host::clear_console();
  maxapi_host::send(x, 0, "printme");
  EXPECT_EQ(countConsole("Resampling Threshold: 5", Console_kind::post), 1);
  maxapi_host::send(x, 0, "follow 0 -2"); // entries naming no template are ignored
  list(x, {0, 0});
  EXPECT_FALSE(outletsOf(x, 0).empty());
}

TEST_F(GestureExternals, PwsWithoutBuffersOrTrackAndClearedByTheContainer)
{
  void *c = container("box3", {shape(0, 10)});
  t_object *x = make("kelo.pws", "box3 motion");
  ASSERT_NE(x, nullptr);
  maxapi_host::send(x, 0, "train");
  maxapi_host::send(x, 0, "follow");
  kelo_notify(c, -1, -1, 8); // every track removed: clears the follower on the main thread
  // The clearing is queued for the main thread, so the pending work has to run before printme
  // counts the templates.
  maxapi_host::run_pending();
  maxapi_host::clear_console();
  maxapi_host::send(x, 0, "printme");
  EXPECT_EQ(countConsole("Number of recorded templates: 0", Console_kind::post), 1)
      << tavotest::consoleText();

  void *empty = container("empty", {}, {"motion"});
  // container() asked for one buffer, so the count is lowered here. The check runs only if the
  // container accepts zero.
  if (kelo_setNumBuffers(empty, 0) == 0) {
    t_object *y = make("kelo.pws", "empty motion");
    maxapi_host::clear_console();
    maxapi_host::send(y, 0, "train");
    EXPECT_EQ(countConsole("no phrases to train", Console_kind::error), 1);
  }
}

// A bad name does not keep the object from being made. The complaint comes from the messages sent
// afterwards, and once only, although train, follow and a list are all sent.
TEST_F(GestureExternals, PwsOnAMissingTrackOrContainerSaysSoAtTraining)
{
  container("box4", {shape(0, 10), shape(1, 10)});
  // box4 has tracks 1 and 2, so 3 lies past the end and 0 before the start; the last cases leave
  // out the track, name an unknown container, or give no arguments.
  const struct {
    const char *args;
    const char *error;
  } cases[] = {
      {"box4 nosuch", "Cannot connect to track nosuch of kelo container box4"},
      {"box4 3", "Cannot connect to track 3 of kelo container box4"},
      {"box4 0", "Cannot connect to track 0 of kelo container box4"},
      {"box4", "No track specified for kelo container box4"},
      {"nobox motion", "Cannot connect to kelo container nobox"},
      {"", "No kelo container specified"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args);
    t_object *x = make("kelo.pws", c.args);
    ASSERT_NE(x, nullptr);
    maxapi_host::clear_console();
    maxapi_host::take_outlet_messages();
    maxapi_host::send(x, 0, "train");
    maxapi_host::send(x, 0, "follow");
    list(x, {1.0f, 1.0f});
    EXPECT_EQ(countConsole(c.error, Console_kind::error), 1) << tavotest::consoleText();
    EXPECT_TRUE(outletsOf(x).empty());
  }
  // The same object trains once its track is named.
  t_object *x = make("kelo.pws", "box4 nosuch");
  maxapi_host::send(x, 0, "trackid motion");
  maxapi_host::clear_console();
  maxapi_host::send(x, 0, "train");
  maxapi_host::send(x, 0, "follow");
  EXPECT_EQ(countConsole("Cannot connect", Console_kind::error), 0) << tavotest::consoleText();
  list(x, {1.0f, 0.0f});
  EXPECT_FALSE(outletsOf(x, 0).empty());
}

// Runs compute, getPath and classify on small tracks whose costs can be worked out by hand, then
// sends malformed messages. Buffer numbers in messages count from 1, while the container functions
// count from 0.
TEST_F(GestureExternals, DtwComputesClassifiesAndReportsItsErrors)
{
  // b is a with its last frame repeated, so warping one onto the other costs 0; c is far from
  // both. In refs, a and b get label 1 and c gets label 2.
  const Gesture a{{0, 1}, {1, 2}, {2, 3}}, b{{0, 1}, {1, 2}, {2, 3}, {2, 3}}, c{{5, 5}, {6, 6}};
  void *query = container("query", {a, b, c});
  void *refs = container("refs", {a, c, b});
  t_atom l;
  for (int i = 0; i < 3; ++i) {
    atom_setsym(&l, gensym(i == 1 ? "2" : "1"));
    kelo_setBufferInfo(refs, gensym("label"), &l, i);
  }
  t_object *x = make("kelo.dtw", "query refs @trackid motion @k 2");
  ASSERT_NE(x, nullptr) << tavotest::consoleText();

  // Both numbers index the query container: buffer 2 against itself costs 0 in both columns, and
  // the result is stored with that buffer, index 1.
  maxapi_host::send(x, 0, "compute 2 2");
  const int results = kelo_getTrackIndex(query, gensym("dtw_results"));
  ASSERT_GE(results, 0);
  EXPECT_EQ(kelo_getTrackMxColName(query, results, 0), gensym("Values"));
  KeLoTrkSt *t = kelo_getTrack(query, 1, results);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->size, 2); // one frame per column
  EXPECT_EQ(t->mxData[0], 0.0f);
  EXPECT_EQ(t->mxData[1], 0.0f);
  keloTrk_release(t);

  maxapi_host::clear_outlet_messages();
  maxapi_host::send(x, 0, "getPath 1 3 0");
  auto path = outletsOf(x, 0);
  ASSERT_EQ(path.size(), 4u);
  EXPECT_STREQ(path[0].selector->s_name, "Alignment path ");
  // A header and three pairs. The third query buffer is c with two frames, so the path from a ends
  // at 2, 1; b, third in refs, would have ended at 2, 3.
  EXPECT_EQ(numbers(path[3]), (std::vector<double>{2, 1}));

  maxapi_host::clear_outlet_messages();
  // The two nearest references are a and b, both at cost 0 and both labelled 1, so label 1 wins
  // each of the two columns.
  maxapi_host::send(x, 0, "classify 1");
  auto votes = outletsOf(x, 0);
  ASSERT_EQ(votes.size(), 2u);
  EXPECT_STREQ(votes[0].selector->s_name, "Classification: Label - Points");
  EXPECT_EQ(numbers(votes[1]), (std::vector<double>{1, 2})); // label 1, one point per column
  t = kelo_getTrack(query, 0, kelo_getTrackIndex(query, gensym("dtw_results")));
  ASSERT_NE(t, nullptr);
  // One row per neighbour, k = 2, holding buffer number, cost and label.
  EXPECT_EQ(t->mxRows, 2);
  EXPECT_EQ(t->mxCols, 3);
  EXPECT_EQ(t->mxData[0], 1.0f); // buffer 1 closest
  EXPECT_EQ(t->mxData[1], 0.0f);
  keloTrk_release(t);

  // k above the references: infinite rows and NaN labels.
  object_attr_setlong(x, gensym("k"), 5);
  maxapi_host::send(x, 0, "classify 3");
  t = kelo_getTrack(query, 2, kelo_getTrackIndex(query, gensym("dtw_results")));
  ASSERT_NE(t, nullptr);
  // Index 3 * 3 starts the fourth row, the first one that the three references cannot fill.
  EXPECT_TRUE(std::isinf(t->mxData[3 * 3 + 0]));
  EXPECT_TRUE(std::isnan(t->mxData[3 * 3 + 2]));
  keloTrk_release(t);

  struct Case {
    const char *msg, *text;
  };
  const Case cases[] = {
      {"compute 1", "Invalid number of arguments"},   {"compute 1 x", "Invalid arguments"},
      {"compute 1 9", "Invalid Buffer index"},        {"compute 0 1", "Invalid Buffer index"},
      {"getPath 1 2", "Invalid number of arguments"}, {"classify 9", "Invalid buffer index"},
      {"classify 0", "Invalid buffer index"},         {"trackid 3", "Invalid arguments"}};
  for (const Case &k : cases) {
    maxapi_host::clear_console();
    maxapi_host::send(x, 0, k.msg);
    EXPECT_EQ(countConsole(k.text, Console_kind::error), 1) << k.msg << tavotest::consoleText();
  }
  maxapi_host::send(x, 0, "trackid nothere");
  maxapi_host::clear_console();
  maxapi_host::send(x, 0, "classify 1");
  EXPECT_EQ(countConsole("Invalid trackID", Console_kind::error), 1);
}

// Five identical references all cost 0, so with k = 5 labels 1 and 2 have two neighbours each and
// label 3 has one. Both leaders get a point for the single column and label 3 is not listed.
TEST_F(GestureExternals, DtwVoteTiesGiveEveryTiedLabelAPoint)
{
  const Gesture g{{0}, {1}};
  container("q3", {g}, {"motion"});
  void *refs = container("r3", {g, g, g, g, g}, {"motion"});
  const char *labels[5] = {"1", "1", "2", "2", "3"};
  t_atom l;
  for (int i = 0; i < 5; ++i) {
    atom_setsym(&l, gensym(labels[i]));
    kelo_setBufferInfo(refs, gensym("label"), &l, i);
  }
  t_object *x = make("kelo.dtw", "q3 r3 @trackid motion @k 5");
  maxapi_host::clear_outlet_messages();
  maxapi_host::send(x, 0, "classify 1");
  auto out = outletsOf(x, 0);
  ASSERT_EQ(out.size(), 3u);
  std::vector<std::vector<double>> pairs{numbers(out[1]), numbers(out[2])};
  std::sort(pairs.begin(), pairs.end());
  EXPECT_EQ(pairs, (std::vector<std::vector<double>>{{1, 1}, {2, 1}}));
}

// Classifying unlabelled references gives a warning. Loading labels then matches lines to buffers
// by name and refuses a word as label without giving up on the lines after it.
TEST_F(GestureExternals, DtwWithoutLabelsWarnsAndWordLabelsAreRefused)
{
  const Gesture g{{0}, {1}};
  container("q4", {g}, {"motion"});
  void *refs = container("r4", {g, g}, {"motion"});
  t_object *x = make("kelo.dtw", "q4 r4 @trackid motion @k 1");
  ASSERT_NE(x, nullptr);
  maxapi_host::clear_console();
  maxapi_host::send(x, 0, "classify 1");
  EXPECT_EQ(countConsole("No lables loaeded yet", Console_kind::warning), 1)
      << tavotest::consoleText();

  t_atom n;
  const char *names[2] = {"one", "two"};
  for (int i = 0; i < 2; ++i) {
    atom_setsym(&n, gensym(names[i]));
    kelo_setBufferInfo(refs, gensym("name"), &n, i);
  }
  tavotest::TempFolder dir;
  const std::string file = dir.file("words.txt");
  {
    // The inner scope closes the file, so its text is written out before loadLabels reads it.
    std::ofstream out(file);
    out << "one walk\ntwo 3\n";
  }
  maxapi_host::set_setting("dialog.open", file);
  maxapi_host::clear_console();
  maxapi_host::send(x, 0, "loadLabels");
  maxapi_host::set_setting("dialog.open", "");
  EXPECT_EQ(countConsole("label 'walk' of buffer 'one' is not an integer", Console_kind::error), 1)
      << tavotest::consoleText();
  t_atom got;
  // 0 means no label was found: buffer "one" has none, while "two" got its 3.
  EXPECT_EQ(kelo_getBufferInfo(refs, gensym("label"), &got, 0), 0); // no label for a word
  EXPECT_EQ(kelo_getBufferInfo(refs, gensym("label"), &got, 1), 1);
}

// Reading labels stops at the empty line, so first and second are labelled and third is not.
TEST_F(GestureExternals, DtwLabelsFromAFileAndEmptyTracks)
{
  const Gesture a{{0}, {1}}, b{{3}, {4}};
  void *refs = container("refs2", {a, b, a}, {"motion"});
  void *query = container("query2", {a, {}}, {"motion"});
  t_atom n;
  const char *names[3] = {"first", "second", "third"};
  for (int i = 0; i < 3; ++i) {
    atom_setsym(&n, gensym(names[i]));
    kelo_setBufferInfo(refs, gensym("name"), &n, i);
  }
  tavotest::TempFolder dir;
  const std::string file = dir.file("labels.txt");
  {
    std::ofstream out(file);
    out << "first 4\nsecond 7\n\nthird 9\n";
  }
  maxapi_host::set_setting("dialog.open", file);
  t_object *x = make("kelo.dtw", "query2 refs2 @trackid motion @k 1");
  ASSERT_NE(x, nullptr);
  maxapi_host::send(x, 0, "loadLabels");
  t_atom got;
  EXPECT_EQ(kelo_getBufferInfo(refs, gensym("label"), &got, 0), 1);
  EXPECT_EQ(kelo_getBufferInfo(refs, gensym("label"), &got, 1), 1);
  EXPECT_EQ(kelo_getBufferInfo(refs, gensym("label"), &got, 2), 0); // after the empty line
  maxapi_host::clear_console();
  maxapi_host::send(x, 0, "compute 1 2");
  EXPECT_EQ(countConsole("DTW cannot be computed on an empty track", Console_kind::error), 1);
  (void)query;
  maxapi_host::set_setting("dialog.open", "");
}

// Lists and tracks holding a value that is not finite are refused: "kelo.pws"
// drops such lists with one warning per run and sends nothing for them;
// "kelo.dtw" computes no cost on such a track.
TEST_F(GestureExternals, NonFiniteInputIsRefused)
{
  const float nan = std::numeric_limits<float>::quiet_NaN(),
              inf = std::numeric_limits<float>::infinity();
  const std::vector<std::pair<const char *, std::vector<float>>> bad = {
      {"NaN", {nan, 0.5f}},
      {"NaN second", {0.5f, nan}},
      {"infinity", {inf, 0}},
      {"minus infinity", {0, -inf}}};
  container("finite1", {shape(0, 30), shape(1, 30)});
  t_object *pws = make("kelo.pws", "finite1 motion");
  ASSERT_NE(pws, nullptr);
  maxapi_host::send(pws, 0, "train");
  maxapi_host::send(pws, 0, "follow");
  int n = 0;
  for (const auto &c : bad) {
    SCOPED_TRACE(c.first);
    // A finite list ends the previous run of refused ones, so the two bad lists after it must give
    // one new warning between them.
    list(pws, shape(1, 30)[0]);
    maxapi_host::clear_console();
    maxapi_host::clear_outlet_messages();
    list(pws, c.second);
    list(pws, c.second);
    EXPECT_TRUE(outletsOf(pws).empty());
    EXPECT_EQ(countConsole("not finite", Console_kind::warning), 1);
    list(pws, shape(1, 30)[1]);
    EXPECT_EQ(outletsOf(pws).size(), 5u) << "a finite list is followed again";

    // One bad frame amid good ones is enough; the numbered name gives each pass its own container,
    // which serves as query and reference.
    Gesture poisoned = shape(1, 10);
    poisoned[4] = c.second;
    const std::string q = "finiteq" + std::to_string(++n);
    void *query = container(q, {shape(1, 10), poisoned});
    t_object *dtw = make("kelo.dtw", q + " " + q + " @trackid motion");
    ASSERT_NE(dtw, nullptr);
    maxapi_host::clear_console();
    maxapi_host::send(dtw, 0, "getPath 1 2 0");
    maxapi_host::send(dtw, 0, "compute 2 1");
    EXPECT_EQ(countConsole("NaN or infinite", Console_kind::error), 2);
    const int results = kelo_getTrackIndex(query, gensym("dtw_results"));
    ASSERT_GE(results, 0);
    KeLoTrkSt *t = kelo_getTrack(query, 1, results);
    ASSERT_NE(t, nullptr);
    ASSERT_GE(t->size, 1);
    EXPECT_TRUE(std::isinf(t->mxData[0])) << "no cost offered: the list keeps its +inf";
    keloTrk_release(t);
    drop(dtw);
  }
}

} // namespace
