// "hx" loaded by class name over containers of the container external:
// creation and layout, attributes, scenes, learning and following.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "kelobinding/keloExt.h"
#include "testing/layer.h"
#include "testing/python.h"
#include "testing/run.h"
#include "testing/tempdir.h"
#include "testing/wait.h"

using maxapi_host::Console_kind;
using tavotest::countConsole;
using tavotest::numbers;
using tavotest::outletsOf;

namespace {

using Frames = std::vector<std::vector<float>>;

// Frame i is (sin 0.08i, cos 0.08i), so frame 0 is (0, 1) and a full turn takes about 78.5 frames.
// A phrase of 100 frames therefore passes its own beginning again. A shorter phrase is an exact
// prefix of a longer one, because the step does not depend on n.
Frames sinePair(int n)
{
  Frames f;
  for (int i = 0; i < n; ++i)
    f.push_back({std::sin(0.08f * i), std::cos(0.08f * i)});
  return f;
}

// The first column climbs from 0 to (n-1)/n while the second falls from 0.5 by half as much.
// Unlike the sine pair the step depends on n: frame 24 of 25 holds 24/25 = 0.96, the value that a
// file written from such a phrase is checked for later. Frame 0 is (0, 0.5), which already differs
// from the sine pair's (0, 1).
Frames rampPair(int n)
{
  Frames f;
  for (int i = 0; i < n; ++i)
    f.push_back({i / float(n), 0.5f - 0.5f * i / float(n)});
  return f;
}

// Fixture for tests that drive an object inside this process. A test makes its object, sends it
// text messages or lists of floats, lets deferred work run, then reads what came out of the
// outlets or looks into the container through a reference of its own. In these tests outlet 0
// carries positions such as frame and time, outlet 1 the likelihoods and the likeliest phrase,
// outlet 2 the answers to queries.
class Hx : public tavotest::LayerTest {
protected:
  void SetUp() override
  {
    LayerTest::SetUp();
    ASSERT_EQ(keloExt_init(), 0);
    client = tavotest::newClient();
  }
  void TearDown() override
  {
    // The references go first, each set back to no name. The client is an argument of every one of
    // these calls, so it is freed last, after the layer has been taken down as well.
    for (void *&slot : slots)
      keloRef_set(&slot, client, nullptr);
    LayerTest::TearDown();
    object_free(client);
  }

  // Takes a reference to a container by name and returns the handle the reference call left in the
  // new slot. The return is a copy of that pointer, so a later call that makes the vector grow
  // does not disturb handles already given out. The slot keeps the reference until TearDown. The
  // result can be null, hence the asserts in the callers.
  void *container(const std::string &name)
  {
    slots.push_back(nullptr);
    keloRef_set(&slots.back(), client, gensym(name.c_str()));
    return slots.back();
  }

  void send(t_object *x, const std::string &m) { maxapi_host::send(x, 0, m); }

  // Sends one frame as float atoms under the selector "list". Going through atoms rather than a
  // text message keeps the exact float values, where decimal text could round them. Whether the
  // object records the frame or follows it depends on the last learn or follow message.
  void list(t_object *x, const std::vector<float> &v)
  {
    std::vector<t_atom> av(v.size());
    for (size_t i = 0; i < v.size(); ++i)
      atom_setfloat(&av[i], v[i]);
    maxapi_host::send(x, 0, gensym("list"), static_cast<long>(av.size()), av.data());
  }

  // Records the frames into a phrase numbered from 1. "learn 0" ends the recording, after which
  // the object is not yet following: a test that wants results sends "follow" itself.
  void learn(t_object *x, int phrase, const Frames &frames)
  {
    send(x, "learn " + std::to_string(phrase));
    for (const auto &f : frames)
      list(x, f);
    send(x, "learn 0");
  }

  // Reads an attribute as doubles whatever its length. The getter is given a null pointer and a
  // zero count, so it allocates the atoms and they have to be freed here. A failed read gives an
  // empty vector, so a caller that indexes the result relies on the attribute being there.
  std::vector<double> attr(t_object *x, const char *name)
  {
    long ac = 0;
    t_atom *av = nullptr;
    std::vector<double> v;
    if (object_attr_getvalueof(x, gensym(name), &ac, &av) == MAX_ERR_NONE)
      for (long i = 0; i < ac; ++i)
        v.push_back(atom_getfloat(av + i));
    if (av)
      sysmem_freeptr(av);
    return v;
  }

  // The last list of that selector on an outlet, from the messages taken.
  static std::vector<double> last(const std::vector<maxapi_host::Outlet_message> &ms,
                                  const char *selector)
  {
    // Searching from the back finds the newest list first. With no list of that selector the
    // result is empty: comparing it with an expected list then fails cleanly, while indexing it is
    // left to callers that know a message was sent.
    for (auto it = ms.rbegin(); it != ms.rend(); ++it)
      if (!std::strcmp(it->selector->s_name, selector))
        return numbers(*it);
    return {};
  }

  // "dump" lists of one item name.
  static std::vector<std::vector<t_atom>> dumps(const std::vector<maxapi_host::Outlet_message> &ms,
                                                const char *item)
  {
    std::vector<std::vector<t_atom>> r;
    // The first atom names the item and stays in the result, so an item's own values start at
    // index 1. Its type is tested before it is read as a symbol, since a dump list may begin with
    // a number.
    for (const auto &m : ms)
      if (!std::strcmp(m.selector->s_name, "dump") && !m.atoms.empty() &&
          atom_gettype(&m.atoms[0]) == A_SYM &&
          !std::strcmp(atom_getsym(&m.atoms[0])->s_name, item))
        r.push_back(m.atoms);
    return r;
  }

  // Enabled flags of the learned phrases, from "dump".
  std::vector<int> enabled(t_object *x)
  {
    // Empties the record of outlet messages, so anything a test still wants from it must be taken
    // before this call.
    maxapi_host::clear_outlet_messages();
    send(x, "dump");
    std::vector<int> v;
    // A phrase's dump reads like "phrase 1 frames 128 enable 1 ...", so atom 0 is the item, 1 the
    // number, 3 the length and 5 the enabled flag. The result has one entry per phrase dumped, in
    // the order they were sent.
    for (const auto &a : dumps(outletsOf(x, 2), "phrase"))
      v.push_back(static_cast<int>(atom_getlong(&a[5])));
    return v;
  }

  // The object in whose name the test holds its container references; it has to outlive all of
  // them.
  t_object *client = nullptr;
  // One entry per call of container(), so the same name can appear in several slots, each released
  // by itself.
  std::vector<void *> slots;
};

// Fixes the layout that later tests address by plain index: track 0 is data, 1 markers, 2
// warpingview, 3 multiregions, 4 probability and 5 settings. Changing the order would break those
// tests and any container saved with these tracks.
TEST_F(Hx, AloneMakesTheUnnamedContainerWithItsLayout)
{
  t_object *x = make("hx");
  ASSERT_NE(x, nullptr) << tavotest::consoleText();
  void *k = container("unnamed");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(kelo_getNumBuffers(k), 1);
  ASSERT_EQ(kelo_getNumTracks(k), 6);
  const char *names[] = {"data",         "markers",     "warpingview",
                         "multiregions", "probability", "settings"};
  const char *gui[] = {
      "interface multiwave, showcolnames 1, layout juxtaposed, bounds 0 1, colormode rainbow",
      "interface markers, fgcolor 0. 0.7 0. 1.",
      "interface multibpf, shape lines, bounds 0 1, colormode fgcolor",
      "interface markers, paramcols duration",
      ("interface wave, showcolnames 0, layout juxtaposed, bounds 0 0.3, shape peaks, fgcolor 255 "
       "171 41 0.62"),
      "interface info, hidenotforemost 1"};
  for (int t = 0; t < 6; ++t) {
    EXPECT_STREQ(kelo_getTrackName(k, t)->s_name, names[t]);
    // Each track obtained here is matched by a release at the end of the pass. An assert that
    // fails in between leaves the test at once, so the release is reached on the normal path.
    KeLoTrkSt *tr = kelo_getTrack(k, 0, t);
    ASSERT_NE(tr, nullptr);
    t_atom a;
    ASSERT_TRUE(keloTrk_getInfo(tr, gensym("gui"), &a)) << names[t];
    EXPECT_STREQ(atom_getsym(&a)->s_name, gui[t]);
    keloTrk_release(tr);
  }
  // With no arguments a phrase has two columns, room for 256 frames and 20 ms between frames.
  // Later expectations in ms come from that period, for example frame 20 at 400 ms.
  KeLoTrkSt *d = kelo_getTrack(k, 0, 0);
  EXPECT_EQ(d->mxCols, 2);
  EXPECT_EQ(d->maxSize, 256);
  EXPECT_DOUBLE_EQ(d->samplePeriod, 20.0);
  EXPECT_EQ(kelo_getTrackMxColName(k, 0, 1), gensym("CH-2"));
  keloTrk_release(d);
  EXPECT_EQ(kelo_getTrackMxColName(k, 3, 0), gensym("duration"));
  const char *keys[] = {
      "autorestart",        "autorestartlimit", "beginning",    "channels",
      "expectedspeed",      "forwardonly",      "frameperiod",  "freezelikelihoodamount",
      "likelihoodcontrast", "likelihoodwindow", "likelihoodth", "loop",
      "maxchannels",        "maxframes",        "metric",       "minmax",
      "normalization",      "markeroffset",     "scene",        "smoothingspeed",
      "tolerance",          "viterbi",          "weights",      "window"};
  // The settings live as named infos on this track rather than as matrix values. The list of keys
  // is what a saved container is expected to carry, so a renamed key would no longer be found
  // here.
  KeLoTrkSt *s = kelo_getTrack(k, 0, 5);
  for (const char *key : keys) {
    t_atom a;
    EXPECT_TRUE(keloTrk_getInfo(s, gensym(key), &a)) << key;
  }
  t_atom a;
  // A setting of several values is stored as one symbol of words separated by spaces, a single
  // number as a plain atom. The text for minmax is made of triples of column, minimum and maximum;
  // a column with no range yet has the minimum at inf and the maximum at -inf.
  keloTrk_getInfo(s, gensym("expectedspeed"), &a);
  EXPECT_STREQ(atom_getsym(&a)->s_name, "0.33 0.34 0.33 0");
  keloTrk_getInfo(s, gensym("minmax"), &a);
  EXPECT_STREQ(atom_getsym(&a)->s_name, "1 inf -inf 2 inf -inf");
  keloTrk_getInfo(s, gensym("maxframes"), &a);
  EXPECT_EQ(atom_getlong(&a), 100000);
  keloTrk_release(s);
  EXPECT_EQ(maxapi_host::num_outlets(x), 3);
}

TEST_F(Hx, CreatesNothingOutsideABoxAndRefusesForeignLayouts)
{
  // Creating the box with an argument but without a patcher around it must give nothing and print
  // no error. An empty search text stands for any error line in the count that follows.
  t_atom none;
  atom_setsym(&none, gensym("outside"));
  EXPECT_EQ(object_new_typed(gensym("box"), gensym("hx"), 1, &none), nullptr);
  EXPECT_EQ(countConsole("", Console_kind::error), 0);

  make("kelo", "plain");
  void *k = container("plain");
  ASSERT_NE(k, nullptr);
  // One track of another name is enough to make the container foreign: a new object on it is
  // refused altogether, not made in a half working state.
  kelo_addTrackEmpty(k, -1, gensym("other"), 10, 1, 1, 0, 0, 0);
  EXPECT_EQ(make("hx", "plain"), nullptr);
  EXPECT_GE(
      countConsole("cannot operate with current data: reload data or reset", Console_kind::error),
      1);
  // An object that already exists takes a foreign container differently from a new one: it
  // survives "refer" with an error and repeats the error at the next learn. After "reset" the same
  // learn adds no further error, which is why the last count is still 2.
  t_object *x = make("hx", "mine");
  ASSERT_NE(x, nullptr);
  maxapi_host::clear_console();
  send(x, "refer plain");
  EXPECT_EQ(
      countConsole("cannot operate with current data: reload data or reset", Console_kind::error),
      1);
  send(x, "learn 1");
  EXPECT_EQ(
      countConsole("cannot operate with current data: reload data or reset", Console_kind::error),
      2);
  send(x, "reset");
  send(x, "learn 1");
  EXPECT_EQ(countConsole("cannot operate with current data", Console_kind::error), 2);
}

// A container may hold the layout without its probability track. The test gets there by removing
// the track from a complete container, then announces a change of content. The object adds the
// track in deferred work and must be able to learn and follow on it afterwards.
TEST_F(Hx, PreviousLayoutGainsProbabilityOnContentChange)
{
  t_object *x = make("hx", "old");
  ASSERT_NE(x, nullptr);
  void *k = container("old");
  kelo_removeTrack(k, kelo_getTrackIndex(k, gensym("probability")));
  ASSERT_LT(kelo_getTrackIndex(k, gensym("probability")), 0);
  kelo_notify(k, -1, -1, 0); // "KeLoContentChanged"
  // The notification by itself changes nothing yet; the track is looked for after the queued work
  // has run.
  maxapi_host::run_pending();
  EXPECT_GE(kelo_getTrackIndex(k, gensym("probability")), 0) << tavotest::consoleText();
  learn(x, 1, sinePair(20));
  send(x, "follow");
  list(x, sinePair(20)[0]);
  EXPECT_FALSE(outletsOf(x, 1).empty());
}

// Walks through setting, clipping and refusing values, then checks that the values reach the
// settings track and that an edit of that track comes back. The steps build on each other:
// maxphrases 2, for one, is what gives likelihoodth two values and the container a second buffer.
TEST_F(Hx, AttributesReachTheEngine)
{
  t_object *x = make("hx", "attrs @window 300 @tolerance 0.5");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(attr(x, "window"), std::vector<double>{300});
  EXPECT_FLOAT_EQ(static_cast<float>(attr(x, "tolerance")[0]), 0.5f);
  send(x, "scene 2");
  EXPECT_EQ(attr(x, "scene"), std::vector<double>{2});
  maxapi_host::clear_outlet_messages();
  send(x, "dump");
  EXPECT_EQ(atom_getlong(&dumps(outletsOf(x, 2), "scene")[0][1]), 2);

  maxapi_host::clear_console();
  // The old name is an alias, not a rate converted to a period: 10 is taken as 10 ms, where a
  // conversion from frames per second would give 100. Both names then read the same value.
  send(x, "framerate 10");
  EXPECT_EQ(countConsole("attribute framerate is obsolete, use frameperiod instead.",
                         Console_kind::warning),
            1);
  EXPECT_EQ(attr(x, "frameperiod"), std::vector<double>{10});
  EXPECT_EQ(attr(x, "framerate"), std::vector<double>{10});
  // This setting takes four values, as its default text shows, so three are refused as a whole.
  send(x, "expectedspeed 0.1 0.2 0.3");
  EXPECT_EQ(countConsole("wrong number of inputs", Console_kind::error), 1);
  send(x, "maxphrases 2");
  EXPECT_EQ(attr(x, "maxphrases"), std::vector<double>{2});
  // One threshold per phrase. The positive value for phrase 2 is not kept and reads back as -10,
  // while the -5 of phrase 1 is taken as given.
  send(x, "likelihoodth -5 3");
  EXPECT_EQ(attr(x, "likelihoodth"), (std::vector<double>{-5, -10}));
  // Each message sets the range of one column, counted from 1. The second has its minimum 3 above
  // its maximum 2 and is not taken, so column 2 keeps its infinite minimum, at index 4 of the two
  // triples.
  send(x, "minmax 1 0.5 2.5");
  send(x, "minmax 2 3 2");
  auto mm = attr(x, "minmax");
  ASSERT_EQ(mm.size(), 6u);
  EXPECT_EQ(mm[1], 0.5);
  EXPECT_EQ(mm[2], 2.5);
  EXPECT_TRUE(std::isinf(mm[4]));
  send(x, "autorestart 5"); // clipped to 2
  EXPECT_EQ(attr(x, "autorestart"), std::vector<double>{2});
  // The lower limit is 0.0001 rather than 0, so the tolerance stays positive. A float atom is used
  // here and an integer one further down, because the limit has to hold for both kinds.
  send(x, "tolerance 0.");
  EXPECT_FLOAT_EQ(static_cast<float>(attr(x, "tolerance")[0]), 0.0001f);
  // A whole number is clipped to the fractional minimum as well, without an error.
  send(x, "tolerance 0.3");
  maxapi_host::clear_console();
  send(x, "tolerance 0");
  EXPECT_FLOAT_EQ(static_cast<float>(attr(x, "tolerance")[0]), 0.0001f);
  EXPECT_EQ(countConsole("", Console_kind::error), 0) << tavotest::consoleText();
  // The negative weight becomes 0 and the 0.5 beside it is kept: each value is clipped by itself.
  send(x, "weights 0.5 -1");
  EXPECT_EQ(attr(x, "weights"), (std::vector<double>{0.5, 0}));

  // Settings reach the container once the deferred writes ran.
  maxapi_host::run_pending();
  void *k = container("attrs");
  // Buffer 1 is the second phrase. Its settings must match as well, so the test reads this copy
  // instead of that of the first phrase; the threshold found here is accordingly phrase 2's -10.
  KeLoTrkSt *s = kelo_getTrack(k, 1, kelo_getTrackIndex(k, gensym("settings")));
  ASSERT_NE(s, nullptr);
  t_atom a;
  ASSERT_TRUE(keloTrk_getInfo(s, gensym("window"), &a));
  EXPECT_EQ(atom_getlong(&a), 300);
  ASSERT_TRUE(keloTrk_getInfo(s, gensym("frameperiod"), &a));
  EXPECT_EQ(atom_getfloat(&a), 10.0);
  ASSERT_TRUE(keloTrk_getInfo(s, gensym("weights"), &a));
  EXPECT_STREQ(atom_getsym(&a)->s_name, "0.5 0");
  ASSERT_TRUE(keloTrk_getInfo(s, gensym("likelihoodth"), &a));
  EXPECT_EQ(atom_getfloat(&a), -10.0);
  // An edit of the settings in the container comes back to the object.
  atom_setlong(&a, 77);
  // Setting the info alone is silent. The change notice sends it on to the object, which picks it
  // up in deferred work, so the attribute is compared after the queue has run.
  keloTrk_setInfo(s, gensym("window"), &a);
  keloTrk_changed(s);
  keloTrk_release(s);
  maxapi_host::run_pending();
  EXPECT_EQ(attr(x, "window"), std::vector<double>{77});
}

// The settings stored as text in the container read back to the engine's
// values: a text put back after a change restores them exactly.
TEST_F(Hx, SettingsStoredAsTextReadBackExactly)
{
  // Four channels, so that four weights are a full set.
  t_object *x = make("hx", "texts @channels 4");
  ASSERT_NE(x, nullptr);
  // The numbers need many digits or lie at the edge of a float. 1234567.891 becomes the float
  // 1234567.875 and 123456789 becomes 123456792, both of which a text of six digits would change;
  // 1e-300 underflows to 0. The third member moves the setting away from the tested value before
  // it is restored.
  const struct {
    const char *key, *message, *other;
  } cases[] = {
      {"expectedspeed", "expectedspeed 1234567.891 0.30000000000000004 1e-300 123456789",
       "expectedspeed 0.25 0.25 0.25 0.25"},
      {"weights", "weights 1234567.891 0.30000000000000004 123456789 1e-30", "weights 1 1 1 1"},
      {"minmax", "minmax 1 -1234567.891 0.30000000000000004", "minmax 1 0 1"},
      {"minmax", "minmax 2 1e-30 123456789", "minmax 2 0 1"},
  };
  void *k = container("texts");
  for (const auto &c : cases) {
    send(x, c.message);
    // Writing the settings to the container is deferred, so without this the track would still
    // show the text from before the message.
    maxapi_host::run_pending();
    const std::vector<double> want = attr(x, c.key);
    ASSERT_FALSE(want.empty()) << c.message;
    KeLoTrkSt *s = kelo_getTrack(k, 0, kelo_getTrackIndex(k, gensym("settings")));
    ASSERT_NE(s, nullptr);
    t_atom a;
    ASSERT_TRUE(keloTrk_getInfo(s, gensym(c.key), &a)) << c.key;
    const std::string text = atom_getsym(&a)->s_name;
    // Read by the C library: every word is the engine's float.
    std::vector<double> words;
    // strtof also reads "inf" and "-inf", so the ranges of untouched columns count as words too.
    // The loop stops where no number can be read, and a stray word would then show as a list that
    // is too short.
    for (const char *p = text.c_str(); *p;) {
      char *end = nullptr;
      const float v = std::strtof(p, &end);
      if (end == p)
        break;
      words.push_back(v);
      p = end;
    }
    EXPECT_EQ(words, want) << c.message << ": " << text;
    // Without this detour the restoring below could pass by doing nothing; the comparison that
    // follows makes sure the value really moved.
    send(x, c.other);
    maxapi_host::run_pending();
    EXPECT_NE(attr(x, c.key), want) << c.other;
    // The atom still refers to the first text. Symbols are interned and persist, so the text stays
    // readable after the track's info was overwritten by the detour.
    keloTrk_setInfo(s, gensym(c.key), &a);
    keloTrk_changed(s);
    keloTrk_release(s);
    maxapi_host::run_pending();
    EXPECT_EQ(attr(x, c.key), want) << c.message << ": restored from " << text;
  }
}

// A transition message gives scene, row, column and value. Row 0 applies when the scene starts and
// row n when phrase n ends; column m names the phrase to switch, with 0 for all of them. A change
// of the matrix shows once the scene is started again, so the test repeats "scene 1" after each
// edit.
TEST_F(Hx, ScenesAndEnablingMessages)
{
  t_object *x = make("hx", "scenes");
  ASSERT_NE(x, nullptr);
  learn(x, 1, sinePair(30));
  learn(x, 2, rampPair(30));
  send(x, "sceneenable 1");
  send(x, "scene 1");
  EXPECT_EQ(enabled(x), (std::vector<int>{1, 1}));
  send(x, "transition 1 0 2 0");
  send(x, "scene 1");
  EXPECT_EQ(enabled(x), (std::vector<int>{1, 0}));
  send(x, "transition 1 0 2 0.5"); // truncated to 0
  // Enables every phrase first. Only then does the {1, 0} after the next start prove that 0.5
  // counted as 0; otherwise phrase 2 might just have stayed off from before.
  send(x, "enable 0");
  EXPECT_EQ(enabled(x), (std::vector<int>{1, 1}));
  send(x, "scene 1");
  EXPECT_EQ(enabled(x), (std::vector<int>{1, 0}));
  maxapi_host::clear_console();
  send(x, "transition 1 0 2 2");
  // The value 2 is corrected to 1 and used, although the text is printed as an error: the next
  // start of the scene enables phrase 2 again.
  EXPECT_EQ(countConsole("HXlib error: Warning: value 2 received. It will be considered as 1",
                         Console_kind::error),
            1);
  send(x, "scene 1");
  EXPECT_EQ(enabled(x), (std::vector<int>{1, 1}));
  // Row 2, column 0: everything stops when phrase 2 ends.
  send(x, "transition 1 2 0 1");
  send(x, "follow");
  // This replays phrase 2 frame by frame to its last frame, which is the event that row 2 of the
  // matrix waits for.
  for (const auto &f : rampPair(30))
    list(x, f);
  EXPECT_EQ(enabled(x), (std::vector<int>{0, 0}));
  maxapi_host::clear_console();
  // Above the range and below it are two different errors: 11 is refused by the engine's limit of
  // 10, while 0 is refused because scenes are counted from 1.
  send(x, "scene 11");
  EXPECT_EQ(
      countConsole("HXlib error: the number of the scene has to be in [0,10]", Console_kind::error),
      1);
  send(x, "scene 0");
  EXPECT_EQ(countConsole("scene number starts from 1", Console_kind::error), 1);
  // With scenes off the enabled set is driven by messages alone. A list of numbers enables exactly
  // those phrases and disables the rest, -1 disables all, and "enableone" touches the one phrase
  // it names.
  send(x, "sceneenable 0");
  send(x, "maxphrases 4");
  learn(x, 3, sinePair(10));
  learn(x, 4, sinePair(10));
  send(x, "enable 2 3");
  EXPECT_EQ(enabled(x), (std::vector<int>{0, 1, 1, 0}));
  send(x, "enable -1");
  EXPECT_EQ(enabled(x), (std::vector<int>{0, 0, 0, 0}));
  send(x, "enableone 4 1");
  EXPECT_EQ(enabled(x), (std::vector<int>{0, 0, 0, 1}));
  send(x, "enable a");
  EXPECT_EQ(countConsole("enable: invalid arguments", Console_kind::error), 1);
  send(x, "transition 1 2");
  EXPECT_EQ(countConsole("'transition' wants four arguments", Console_kind::error), 1);
}

// Follows one object through refused phrase numbers, the choice of channels by the first frame,
// clearing, and a reset. The container is inspected next to the object, because a message can be
// refused with the right text and still have changed the data.
TEST_F(Hx, LearnClearAndReset)
{
  t_object *x = make("hx", "learning");
  ASSERT_NE(x, nullptr);
  void *k = container("learning");
  send(x, "learn -1");
  EXPECT_EQ(countConsole("phrase index must be greater or equal to 1", Console_kind::error), 1);
  // 65537 is 65536 + 1, so a number cut to 16 bits would address phrase 1.
  send(x, "learn 65537");
  EXPECT_EQ(kelo_getNumBuffers(k), 1); // not wrapped into phrase 1
  EXPECT_EQ(
      countConsole("learn message error. syntax: learn int:phrase_index", Console_kind::error), 1);
  // Learning phrase 3 on an empty object creates phrases 1 and 2 as well, both empty, so buffer
  // numbers stay one below phrase numbers without gaps.
  send(x, "learn 3");
  EXPECT_EQ(kelo_getNumBuffers(k), 3);
  // A first list of 5 values sets 5 channels.
  list(x, {1, 2, 3, 4, 5});
  EXPECT_EQ(attr(x, "channels"), std::vector<double>{5});
  for (int i = 0; i < 9; ++i)
    list(x, {1, 2, 3, 4, float(i)});
  maxapi_host::clear_console();
  // Clearing is refused while a phrase is being recorded. The ten frames sent so far must survive
  // it, as the size check after "learn 0" shows.
  send(x, "clear");
  EXPECT_EQ(countConsole("stop the learning before clear", Console_kind::warning), 1);
  send(x, "learn 0");
  KeLoTrkSt *d = kelo_getTrack(k, 2, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->size, 10);
  EXPECT_EQ(d->mxCols, 5);
  // Rows follow each other in one array: row 9, column 4 is element 9 * 5 + 4 = 49, the last value
  // of the tenth frame. Nine lists followed the first, so that value is 8.
  EXPECT_EQ(d->mxData[9 * 5 + 4], 8.0f);
  keloTrk_release(d);
  // After learning the length is refused.
  send(x, "follow");
  maxapi_host::clear_console();
  // While learning, the first list decides the number of channels; while following, a list of
  // another length is an error and the five channels stay.
  list(x, {1, 2});
  EXPECT_EQ(attr(x, "channels"), std::vector<double>{5});
  EXPECT_EQ(countConsole("HXlib error: Incoming list has length=2 but hx has 5 channels. Do a "
                         "'clear' and restart the learning",
                         Console_kind::error),
            1);
  // Longer than the input frame: refused whole, nothing written past it.
  std::vector<float> big(100, 1.0f);
  list(x, big);
  EXPECT_EQ(countConsole("Incoming list has length=100", Console_kind::error), 1);

  // Clearing one phrase empties its data and leaves the buffer in place. "reset" goes further: it
  // returns to a single buffer, two channels and one phrase, after which a two column phrase can
  // be learned without complaint.
  send(x, "clear 3");
  d = kelo_getTrack(k, 2, 0);
  EXPECT_EQ(d->size, 0);
  keloTrk_release(d);
  send(x, "reset");
  EXPECT_EQ(kelo_getNumBuffers(k), 1);
  EXPECT_EQ(attr(x, "channels"), std::vector<double>{2});
  EXPECT_EQ(attr(x, "maxphrases"), std::vector<double>{1});
  learn(x, 1, sinePair(15));
  send(x, "follow");
  maxapi_host::clear_outlet_messages();
  list(x, sinePair(15)[0]);
  EXPECT_EQ(last(outletsOf(x, 1), "likeliest"), std::vector<double>{1});
}

// Learns two phrases and replays the second, so the frame result should grow with the loop index.
// The checks tighten as evidence gathers: the first nine frames are free, then the position may be
// off by 2, and from frame 60 the estimated speed must be within 0.1 of the true 1.
TEST_F(Hx, FollowsTheReplayedPhrase)
{
  t_object *x = make("hx", "follow");
  ASSERT_NE(x, nullptr);
  learn(x, 1, sinePair(100));
  learn(x, 2, rampPair(100));
  send(x, "follow");
  maxapi_host::clear_outlet_messages();
  const Frames replay = rampPair(100);
  for (int i = 0; i < 100; ++i) {
    list(x, replay[static_cast<size_t>(i)]);
    // Taking the messages empties the record, so each pass sees the results of its own frame and a
    // frame without results cannot borrow those of the one before.
    const auto ms = outletsOf(x);
    const auto frame = last(ms, "frame");
    ASSERT_EQ(frame.size(), 2u);
    if (i >= 9) {
      EXPECT_EQ(last(ms, "likeliest"), std::vector<double>{2}) << i;
      EXPECT_NEAR(frame[1], i, 2.0) << i;
    }
    if (i >= 60) {
      EXPECT_NEAR(last(ms, "speed")[1], 1.0, 0.1) << i;
    }
    // Time is the frame position times the 20 ms period, so this must hold from the first frame
    // on, however uncertain the position still is.
    EXPECT_NEAR(last(ms, "time")[1], frame[1] * 20.0, 1e-9);
  }
}

// Phrase 2 is left empty between two learned ones. The result lists must still have three values,
// so that position n - 1 belongs to phrase n and a patch can index them by phrase.
TEST_F(Hx, ResultsCoverPhrasesUpToTheLastLearned)
{
  t_object *x = make("hx", "results");
  ASSERT_NE(x, nullptr);
  send(x, "bang");
  EXPECT_TRUE(outletsOf(x).empty());
  learn(x, 1, sinePair(40));
  learn(x, 3, rampPair(40));
  send(x, "bang");
  const auto ms = outletsOf(x);
  for (const char *s : {"time", "timenorm", "frame", "speed", "likelihood", "likelihoodnorm"})
    EXPECT_EQ(last(ms, s).size(), 3u) << s;
  send(x, "follow");
  send(x, "getaligndata 1");
  // The first ramp frame (0, 0.5) equals the start of phrase 3, while phrase 1 starts at (0, 1),
  // so a single frame is enough to name the likeliest phrase.
  list(x, rampPair(40)[0]);
  const auto after = outletsOf(x);
  EXPECT_EQ(last(after, "likeliest"), std::vector<double>{3});
  int aligned = 0;
  for (const auto &m : after)
    aligned += !std::strcmp(m.selector->s_name, "aligneddata");
  // Aligned data comes as one message per phrase with content: phrases 1 and 3, not the empty 2.
  EXPECT_EQ(aligned, 2);
}

// Lists from a scheduler thread while the main thread learns, clears and sets
// attributes: the critical region serialises them (run under ASan).
TEST_F(Hx, ListsFromAnotherThread)
{
  t_object *x = make("hx", "threads");
  ASSERT_NE(x, nullptr);
  learn(x, 1, sinePair(50));
  send(x, "follow");
  std::atomic<bool> stop{false};
  // The host asks for the current thread's role, so the feeder declares itself the scheduler
  // thread before it sends its first list. It runs without a pause to hit as many moments of the
  // main thread's work as it can.
  std::thread feeder([&] {
    maxapi_host::set_scheduler_thread();
    int i = 0;
    while (!stop) {
      t_atom av[2];
      atom_setfloat(av, std::sin(0.08f * i));
      atom_setfloat(av + 1, std::cos(0.08f * i));
      object_method_typed(x, gensym("list"), 2, av, nullptr);
      ++i;
    }
  });
  // Each round leaves learning, changes two settings, clears the second phrase and starts
  // following again, so lists arrive in every one of these states. The test has no expectation on
  // the results: it passes if nothing crashes, hangs or is reported by a sanitizer.
  for (int r = 0; r < 20; ++r) {
    send(x, "learn 2");
    send(x, "learn 0");
    send(x, "window " + std::to_string(10 + r));
    send(x, "tolerance 0.3");
    send(x, "clear 2");
    send(x, "follow");
  }
  // The order matters: the flag ends the feeder's loop, the join waits for its last list, and only
  // then is the queue drained and the record emptied, with no second thread touching either.
  stop = true;
  feeder.join();
  maxapi_host::set_main_thread();
  maxapi_host::run_pending();
  maxapi_host::clear_outlet_messages();
}

// An object on an outlet: hands each message it receives to a function.
struct Probe {
  t_object ob;
};
// What the probe runs for each message, shared by all probes. It runs on the thread that sends the
// message. A test that puts a function here which refers to its local variables has to empty it
// again before they go out of scope.
std::function<void()> probeCall;

void probe_anything(Probe *, t_symbol *, long, t_atom *)
{
  if (probeCall)
    probeCall();
}

// The class is registered once per process, on the first call, by the initialiser of the static.
// It is not a box class, so the object stands outside any patcher. The caller owns the probe and
// disconnects it before freeing it.
t_object *newProbe()
{
  static t_class *c = [] {
    t_class *k = class_new("hxtest.probe", nullptr, nullptr, sizeof(Probe), nullptr, 0);
    class_addmethod(k, reinterpret_cast<method>(probe_anything), "anything", A_GIMME, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return static_cast<t_object *>(object_alloc(c));
}

// Following on a thread named as the scheduler thread while the main thread
// learns, reads files and clears: the changes the main thread makes are its
// own, not the following's, so each is taken in (a read gives the sizes of
// its file). Under ThreadSanitizer nothing is shared unguarded.
TEST_F(Hx, FollowingOnTheSchedulerThreadWhileTheMainThreadLearnsAndReads)
{
  tavotest::TempFolder dir;
  const std::string file = dir.file("phrases.kelo"), legacy = dir.file("legacy.txt");
  ASSERT_TRUE(tavotest::writeFile(legacy, "learn 1\nlist 0.1 0.2\nlist 0.2 0.3\nlearn 0\n"));
  t_object *x = make("hx", "schedfollow");
  ASSERT_NE(x, nullptr);
  learn(x, 1, sinePair(50));
  learn(x, 2, rampPair(30));
  // Writes the reference file with phrases of 50 and 30 frames. The queue is run at once so that
  // the file is complete before the first round reads it.
  send(x, "writeall " + file);
  maxapi_host::run_pending();
  send(x, "follow");
  // The following's results go to an object, not to the layer's record of
  // unconnected outlets, whose lock would order the two threads.
  t_object *probe = newProbe();
  ASSERT_TRUE(maxapi_host::connect(x, 0, probe, 0));
  ASSERT_TRUE(maxapi_host::connect(x, 1, probe, 0));
  std::atomic<bool> stop{false};
  std::atomic<long> followed{0};
  std::thread feeder([&] {
    maxapi_host::set_scheduler_thread();
    for (int i = 0; !stop; ++i) {
      t_atom av[2];
      atom_setfloat(av, std::sin(0.08f * i));
      atom_setfloat(av + 1, std::cos(0.08f * i));
      object_method_typed(x, gensym("list"), 2, av, nullptr);
      ++followed;
    }
  });
  // Asks for the phrase lengths with a clean record: queued work first, since a read may finish
  // there, then the old messages dropped, then the question. Without the clearing an earlier
  // answer could be taken for this one.
  const auto sizes = [&] {
    maxapi_host::run_pending();
    maxapi_host::clear_outlet_messages();
    send(x, "getsize");
    return last(outletsOf(x, 2), "size");
  };
  // Each message comes while the phrases are followed.
  for (int r = 0; r < 12; ++r) {
    // Reading the container file replaces everything, so each round starts from the same two
    // lengths no matter what the round before left behind.
    send(x, "readall " + file);
    EXPECT_EQ(sizes(), (std::vector<double>{50, 30})) << "round " << r;
    send(x, "follow");
    // The file's one phrase, with the lists that came in while it learned.
    send(x, "read " + legacy);
    // The text file holds one phrase of two frames. The feeder may add lists between its "learn 1"
    // and "learn 0", so the length has a lower bound but no exact value.
    const std::vector<double> read = sizes();
    EXPECT_TRUE(read.size() == 1 && read[0] >= 2) << "round " << r;
    send(x, "follow");
    // The length of this phrase is not checked for the same reason: frames of the feeder mix with
    // those sent here.
    learn(x, 2, rampPair(10 + r));
    send(x, "follow");
    send(x, "clear");
    send(x, "readall " + file);
    send(x, "follow");
    maxapi_host::run_pending();
  }
  // The feeder has run meanwhile, however slow its thread (longer than the
  // hang bound: a hang).
  EXPECT_TRUE(tavotest::waitUntil([&] { return followed >= 100; })) << followed;
  stop = true;
  feeder.join();
  maxapi_host::set_main_thread();
  maxapi_host::run_pending();
  // The last message of each round that changes the phrases is a read of the container file, so
  // with the feeder stopped its two lengths must stand.
  EXPECT_EQ(sizes(), (std::vector<double>{50, 30}));
  maxapi_host::clear_outlet_messages();
  maxapi_host::disconnect(x, 0, probe, 0);
  maxapi_host::disconnect(x, 1, probe, 0);
  object_free(probe);
}

// A track change notified on another thread while the object is inside its
// critical region (here: sending "size"). The notifier holds the track's
// listener lock, which the object takes inside the region: the listener must
// not wait for the region. The change reaches the object once deferred work runs.
TEST_F(Hx, TrackChangeFromAnotherThreadWhileTheRegionIsHeld)
{
  t_object *x = make("hx", "busyregion");
  ASSERT_NE(x, nullptr);
  learn(x, 1, sinePair(40));
  void *k = container("busyregion");
  // The track is emptied directly, which the object does not notice by itself. The notice is held
  // back and sent later by the second thread, at the moment the object is busy.
  KeLoTrkSt *d = kelo_getTrack(k, 0, kelo_getTrackIndex(k, gensym("data")));
  ASSERT_NE(d, nullptr);
  keloTrk_clear(d); // told below
  t_object *probe = newProbe();
  ASSERT_TRUE(maxapi_host::connect(x, 2, probe, 0));
  std::thread notifier;
  bool returned = false;
  std::promise<void> done; // outlives the notifier, which is joined below
  probeCall = [&] {
    // The probe may be called more than once. A second pass would ask the promise for its future
    // again, which throws, and would assign to a thread that is still joinable, which ends the
    // program.
    if (notifier.joinable())
      return;
    auto finished = done.get_future();
    notifier = std::thread([&] {
      keloTrk_changed(d);
      done.set_value();
    });
    // The wait has a limit so that a listener blocked on the region shows as a failed expectation
    // rather than a deadlock. When the limit passes, the callback returns, the region is left, and
    // the notifier can finish and be joined below.
    returned = finished.wait_for(tavotest::hangBound()) == std::future_status::ready;
  };
  send(x, "getsize 1");
  // The function refers to locals of this test, and the next "getsize" must not start another
  // notifier.
  probeCall = nullptr;
  if (notifier.joinable())
    notifier.join();
  EXPECT_TRUE(returned) << "the listener waited for the object's critical region";
  maxapi_host::disconnect(x, 2, probe, 0);
  object_free(probe);
  keloTrk_release(d);
  maxapi_host::clear_outlet_messages();
  // The notice was only queued by the listener; after this the object knows that the phrase is
  // empty and answers 0 instead of 40.
  maxapi_host::run_pending();
  send(x, "getsize 1");
  EXPECT_EQ(last(outletsOf(x, 2), "size"), std::vector<double>{0});
}

// The same learning and following, but in a separate host process that is fed a script and judged
// by its printed lines. "learn 2" comes straight after the frames of phrase 1: starting another
// phrase also ends the one before it. The numbers pass through text with six decimals, which is
// close enough for recognition.
TEST_F(Hx, MaxhostLearnsAndFollows)
{
  std::string script = "obj h hx hostfollow\nsend h learn 1\n";
  for (const auto &f : sinePair(30))
    script += "send h list " + std::to_string(f[0]) + " " + std::to_string(f[1]) + "\n";
  script += "send h learn 2\n";
  for (const auto &f : rampPair(30))
    script += "send h list " + std::to_string(f[0]) + " " + std::to_string(f[1]) + "\n";
  script += "send h learn 0\nsend h follow\n";
  for (const auto &f : rampPair(30))
    script += "send h list " + std::to_string(f[0]) + " " + std::to_string(f[1]) + "\n";
  const auto r = tavotest::runMaxhostScript(script);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string lastLikeliest;
  for (const auto &l : tavotest::lines(r.out))
    if (l.find("likeliest") != std::string::npos)
      lastLikeliest = l;
  EXPECT_NE(lastLikeliest.find("likeliest 2"), std::string::npos) << r.out;
}

} // namespace

namespace {

// Every list of a selector in the order sent, where the fixture's last() gives just the newest. An
// empty result means that none was sent.
std::vector<std::vector<double>> selected(const std::vector<maxapi_host::Outlet_message> &ms,
                                          const char *selector)
{
  std::vector<std::vector<double>> r;
  for (const auto &m : ms)
    if (!std::strcmp(m.selector->s_name, selector))
      r.push_back(numbers(m));
  return r;
}

// Two learned phrases of 40 and 30 frames, markers at frames 10, 20 and 30 of phrase 1.
class HxMarkers : public Hx {
protected:
  // The markers are set out of order, b before a, because they are numbered by their frame and not
  // by when they were set. The marker lists read below hold the phrase number at index 0 and the
  // marker's index within the phrase at 3. The record is emptied last, so a test begins with its
  // own messages.
  t_object *markedObject(const char *name)
  {
    t_object *x = make("hx", name);
    if (!x)
      return nullptr;
    learn(x, 1, sinePair(40));
    learn(x, 2, rampPair(30));
    send(x, "setmarker 1 20 b");
    send(x, "setmarker 1 10 a");
    send(x, "setmarker 1 30 c");
    send(x, "follow");
    maxapi_host::clear_outlet_messages();
    return x;
  }
};

// "gotoframe" reports the markers it passes and "jumptoframe" moves silently. Each step starts
// from where the last one ended, so the steps cannot be reordered without changing the expected
// frames.
TEST_F(HxMarkers, JumpsReportPassedMarkers)
{
  t_object *x = markedObject("jumps");
  ASSERT_NE(x, nullptr);
  // From the start to frame 25 it passes a at 10 and b at 20. Phrase 2 is not addressed and stays
  // at 0 in the same list.
  send(x, "gotoframe 25 1");
  auto ms = outletsOf(x);
  EXPECT_EQ(last(ms, "frame"), (std::vector<double>{25, 0}));
  auto marks = selected(ms, "marker");
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0][3], 0); // marker a (index 0) first
  EXPECT_EQ(marks[1][3], 1);
  // Phrase 0 addresses all phrases. Phrase 2 has 30 frames, so 35 is held at its last frame, 29.
  // Marker c at 30 lies on the way in phrase 1 but is not reported.
  send(x, "jumptoframe 35 0");
  ms = outletsOf(x);
  EXPECT_EQ(last(ms, "frame"), (std::vector<double>{35, 29}));
  EXPECT_TRUE(selected(ms, "marker").empty());
  send(x, "gotoframe 22 1"); // back over marker c only (frames 22 <= m < 35)
  marks = selected(outletsOf(x), "marker");
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0][3], 2);

  // Just after marker 3 (frame 30): the previous marker is marker 2 (frame 20).
  send(x, "jumptoframe 31 1");
  send(x, "jumptopreviousmarker 1");
  EXPECT_EQ(last(outletsOf(x), "frame")[0], 20);
  // Before the first marker there is no previous one, and the jump goes to the first instead. In
  // the same way, past the last marker the next one is the last.
  send(x, "jumptoframe 5 1");
  send(x, "jumptopreviousmarker 1");
  EXPECT_EQ(last(outletsOf(x), "frame")[0], 10);
  send(x, "jumptoframe 39 1");
  send(x, "jumptonextmarker 1");
  EXPECT_EQ(last(outletsOf(x), "frame")[0], 30);
  send(x, "jumptomarker b 1");
  EXPECT_EQ(last(outletsOf(x), "frame")[0], 20);
  // The third argument is an offset in frames from the marker: 20 + 3 = 23.
  send(x, "jumptomarker b 1 3");
  EXPECT_EQ(last(outletsOf(x), "frame")[0], 23);
  maxapi_host::clear_console();
  send(x, "jumptomarker zz");
  EXPECT_EQ(countConsole("marker zz does not exist in phrase 2", Console_kind::warning), 1);
  // 300 ms at 20 ms per frame is frame 15.
  send(x, "jumptotime 300 1");
  EXPECT_EQ(last(outletsOf(x), "frame")[0], 15);
  // Positions run from 0 to 1 over a phrase; the middle of the 30 frames of phrase 2 is frame 15,
  // read from the second place of the list.
  send(x, "jumptopos 0.5 2");
  EXPECT_EQ(last(outletsOf(x), "frame")[1], 15);
  send(x, "jumptoframe");
  EXPECT_EQ(countConsole("syntax: jumptoframe int:frame [int:phrase_index]", Console_kind::error),
            1);

  maxapi_host::clear_outlet_messages();
  send(x, "dumpmarkers");
  const auto dm = outletsOf(x, 2);
  ASSERT_EQ(dm.size(), 3u);
  EXPECT_EQ(atom_getsym(&dm[0].atoms[2]), gensym("a"));
  // A marker is dumped with its name at index 2 and its time in ms at 3. Marker b, second by time,
  // is at 20 * 20 ms = 400.
  EXPECT_EQ(atom_getfloat(&dm[1].atoms[3]), 400.0);
}

// At a frame period that is no whole number of ms, a marker set at a frame
// is at that frame: jumps to it, and to its time as dumped, land there.
TEST_F(HxMarkers, AMarkerAtAFrameIsAtThatFrameAtAnyPeriod)
{
  t_object *x = make("hx", "period");
  ASSERT_NE(x, nullptr);
  // The period is set before learning, so the phrase is recorded with it. Frame 3 then lies at
  // 34.83 ms and frame 7 at 81.27 ms. If dividing such a time by the period came out slightly
  // below the whole number and were cut, the jump would land one frame early.
  send(x, "frameperiod 11.61");
  learn(x, 1, sinePair(40));
  const int frames[] = {3, 6, 7, 12, 13, 20, 39};
  for (int f : frames)
    send(x, "setmarker 1 " + std::to_string(f) + " m" + std::to_string(f));
  maxapi_host::clear_outlet_messages();
  send(x, "dumpmarkers");
  const auto dm = outletsOf(x, 2);
  ASSERT_EQ(dm.size(), std::size(frames));
  // The frames were listed in rising order, so dump message j belongs to frames[j].
  for (size_t j = 0; j < dm.size(); ++j) {
    const int f = frames[j];
    SCOPED_TRACE(f);
    // Going back to the start first makes sure that the frame read afterwards comes from the jump
    // under test and not from the previous one.
    send(x, "jumptoframe 0 1");
    send(x, "jumptomarker m" + std::to_string(f) + " 1");
    EXPECT_EQ(last(outletsOf(x), "frame")[0], f);
    char time[64];
    // Seventeen significant digits bring a double back unchanged from text, so the object receives
    // exactly the time it dumped.
    std::snprintf(time, sizeof(time), "%.17g", atom_getfloat(&dm[j].atoms[3]));
    send(x, std::string("jumptotime ") + time + " 1");
    EXPECT_EQ(last(outletsOf(x), "frame")[0], f);
  }
  // Passing over them reports each once.
  send(x, "jumptoframe 0 1");
  maxapi_host::clear_outlet_messages();
  send(x, "gotoframe 39 1");
  std::vector<double> seen;
  for (const auto &m : selected(outletsOf(x), "marker"))
    seen.push_back(m[3]);
  // Seven markers, each index once and in order. The last one sits on the destination frame 39
  // itself and is counted as passed.
  EXPECT_EQ(seen, (std::vector<double>{0, 1, 2, 3, 4, 5, 6}));
}

// Checks where a marker may be set, which markers are reported while following, and what happens
// when there is no room left. Phrase 2 has 30 frames, so 29 is the last frame allowed and 30 the
// first refused.
TEST_F(HxMarkers, SetmarkerLimitsAndPassedMarkersWhileFollowing)
{
  t_object *x = markedObject("passing");
  ASSERT_NE(x, nullptr);
  maxapi_host::clear_console();
  send(x, "setmarker 2 29");
  EXPECT_EQ(countConsole("frame has to be in", Console_kind::error), 0);
  send(x, "setmarker 2 30");
  EXPECT_EQ(countConsole("frame has to be in [0,29]", Console_kind::error), 1);
  send(x, "setmarker 2");
  EXPECT_EQ(countConsole("setmarker offline usage: setmarker int:phrase_index int:frame "
                         "[symbol:name]",
                         Console_kind::error),
            1);
  // Replaying phrase 1 reports each of its markers once, in order.
  send(x, "follow");
  maxapi_host::clear_outlet_messages();
  for (const auto &f : sinePair(40))
    list(x, f);
  std::vector<double> seen;
  // The marker set on phrase 2 above may be reported as well while phrase 1 is replayed, so the
  // lists are filtered by their phrase.
  for (const auto &m : selected(outletsOf(x), "marker"))
    if (m[0] == 1)
      seen.push_back(m[3]);
  EXPECT_EQ(seen, (std::vector<double>{0, 1, 2}));

  // A full markers track.
  void *k = container("passing");
  KeLoTrkSt *m = kelo_getTrack(k, 1, 1);
  // The free room is measured rather than assumed, because the marker set on this phrase above
  // already takes a place. Filling it with markers on one and the same frame also shows that equal
  // frames are accepted and each takes a place.
  const int room = m->maxSize - m->size;
  keloTrk_release(m);
  for (int i = 0; i < room; ++i)
    send(x, "setmarker 2 1");
  maxapi_host::clear_console();
  send(x, "setmarker 2 1");
  EXPECT_EQ(countConsole("setmarker: too many markers for this phrase", Console_kind::error), 1);
}

TEST_F(HxMarkers, RegionsAreRoundedToTheFramePeriod)
{
  t_object *x = markedObject("regions");
  ASSERT_NE(x, nullptr);
  send(x, "getregions 1");
  // Without regions of its own a phrase counts as one region from 0 to the time of its last frame,
  // 39 * 20 = 780 ms.
  EXPECT_EQ(last(outletsOf(x, 2), "regions"), (std::vector<double>{1, 0, 39 * 20}));
  // Each bound goes to the nearest multiple of 20 ms: 95 to 100, 212 to 220, 409 to 400 and 608 to
  // 600. In frames these are 5 to 11 and 20 to 30, the two ranges that the follower is held to at
  // the end of the test.
  send(x, "regions 1 95 212 409 608");
  send(x, "getregions 1");
  EXPECT_EQ(last(outletsOf(x, 2), "regions"), (std::vector<double>{1, 100, 220, 400, 600}));
  // Bounds come in pairs, so a single one is refused and the regions set before stay as they are.
  send(x, "regions 1 95");
  EXPECT_EQ(countConsole("usage: 'regions' <int:phrase index>", Console_kind::error), 1);
  send(x, "getregions 9");
  EXPECT_EQ(countConsole("phrase 9 does not exist", Console_kind::error), 1);
  // More regions than any fixed list held.
  std::string many = "regions 2";
  for (int r = 0; r < 60; ++r)
    many += " " + std::to_string(r * 10) + " " + std::to_string(r * 10 + 5);
  send(x, many);
  const auto all = last(outletsOf(x, 2), "regions");
  send(x, "getregions 2");
  // The phrase number followed by sixty pairs: 121 values.
  EXPECT_EQ(last(outletsOf(x, 2), "regions").size(), 1u + 2u * 60u);
  (void)all;
  // Following stays inside the regions of phrase 1.
  send(x, "follow");
  for (const auto &f : sinePair(40))
    list(x, f);
  const double frame = last(outletsOf(x, 0), "frame")[0];
  // The replay runs on past both regions to frame 39, so a follower that ignored them would end
  // outside the ranges tested here.
  EXPECT_TRUE((frame >= 5 && frame <= 11) || (frame >= 20 && frame <= 30)) << frame;
}

// Runs recorded phrases against each other offline, then tries the warping view and the weights
// computed from it. The tracks for the batch results are not part of the basic layout and are
// looked up by name.
TEST_F(Hx, BatchWarpingViewAndWeights)
{
  t_object *x = make("hx", "batch");
  ASSERT_NE(x, nullptr);
  learn(x, 1, sinePair(25));
  // A phrase number must be whole: 1.5 gives the usage text instead of being cut to 1.
  send(x, "batchprocess 1.5");
  EXPECT_EQ(countConsole("usage: batchprocess <int:phrase index> <float:likelihood threashold>",
                         Console_kind::error),
            1);
  maxapi_host::clear_outlet_messages();
  send(x, "batchprocess 1");
  EXPECT_EQ(last(outletsOf(x, 2), "phrase").at(0), 1.0);
  void *k = container("batch");
  for (const char *n : {"recognition", "indexes", "likelihoods"}) {
    const int t = kelo_getTrackIndex(k, gensym(n));
    ASSERT_GE(t, 0) << n;
    KeLoTrkSt *tr = kelo_getTrack(k, 0, t);
    // With phrase 1 alone there is nothing to recognise it as, so there are no segments, while the
    // two other tracks have one entry for each of the 25 frames.
    EXPECT_EQ(tr->size, std::string(n) == "recognition" ? 0 : 25) << n;
    keloTrk_release(tr);
  }
  // Two phrases: replaying phrase 2 against phrase 1 recognises phrase 1 in one segment
  // that ends at N x period.
  learn(x, 2, sinePair(25));
  // The very low threshold lets every frame count as recognised, so the identical phrases give one
  // unbroken segment. It starts at 0 and its value is its length, 25 * 20 = 500 ms.
  send(x, "batchprocess 2 -1000");
  KeLoTrkSt *rec = kelo_getTrack(k, 1, kelo_getTrackIndex(k, gensym("recognition")));
  ASSERT_EQ(rec->size, 1);
  EXPECT_EQ(rec->timeTags[0], 0.0);
  EXPECT_EQ(rec->mxData[0], 25 * 20.0f);
  keloTrk_release(rec);

  maxapi_host::clear_console();
  // The weights are computed from the warping view of a phrase, so the question fails until
  // following has recorded one.
  send(x, "getautoweights");
  EXPECT_EQ(countConsole("can't compute getautoweights because warpingtrack of phrase 1 is empty",
                         Console_kind::error),
            1);
  send(x, "warpingview 1");
  send(x, "follow");
  for (const auto &f : sinePair(25))
    list(x, f);
  KeLoTrkSt *w = kelo_getTrack(k, 0, 2);
  EXPECT_GT(w->size, 0);
  keloTrk_release(w);
  maxapi_host::clear_outlet_messages();
  send(x, "getautoweights");
  const auto aw = last(outletsOf(x, 2), "autoweights");
  ASSERT_EQ(aw.size(), 2u);
  EXPECT_GT(aw[0], 0.5);
  // Switching the view off also empties it, rather than leaving the last recording in the
  // container.
  send(x, "warpingview 0");
  w = kelo_getTrack(k, 0, 2);
  EXPECT_EQ(w->size, 0);
  keloTrk_release(w);
}

// A full warping view stops recording (its memory is bounded) and says so
// once per filling, from the main thread's queue rather than the frame's path.
TEST_F(Hx, FullWarpingViewStopsWithOneWarning)
{
  // The test counts lists against the capacity of the view, which it reads from the track, so it
  // holds for any size the track is created with.
  t_object *x = make("hx", "fullview");
  ASSERT_NE(x, nullptr);
  learn(x, 1, sinePair(25));
  void *k = container("fullview");
  const int track = kelo_getTrackIndex(k, gensym("warpingview"));
  ASSERT_GE(track, 0);
  // Gives -1 if there is no track, a value that none of the expected sizes can equal.
  auto viewSize = [&] {
    KeLoTrkSt *w = kelo_getTrack(k, 0, track);
    const int n = w ? w->size : -1;
    if (w)
      keloTrk_release(w);
    return n;
  };
  KeLoTrkSt *w = kelo_getTrack(k, 0, track);
  ASSERT_NE(w, nullptr);
  const int capacity = w->maxSize;
  keloTrk_release(w);
  ASSERT_GT(capacity, 0);
  const std::string full =
      "warping view of phrase 1 is full (" + std::to_string(capacity) + " frames)";
  // The first frame over and over: the follower stays at the start and never wraps.
  const std::vector<float> still = sinePair(1)[0];
  send(x, "warpingview 1");
  send(x, "follow");
  maxapi_host::clear_console();
  // Exactly as many frames as fit: the view is full but no frame has been refused, so there is
  // nothing to warn about yet.
  for (int i = 0; i < capacity; ++i)
    list(x, still);
  maxapi_host::run_pending();
  EXPECT_EQ(viewSize(), capacity);
  EXPECT_EQ(countConsole(full, Console_kind::warning), 0) << "filled, nothing lost yet";

  // The first frame that does not fit. The count is taken before and after the queue runs, which
  // tells a warning posted at once from one that was deferred.
  list(x, still);
  EXPECT_EQ(countConsole(full, Console_kind::warning), 0) << "posted from the frame's path";
  maxapi_host::run_pending();
  EXPECT_EQ(countConsole(full, Console_kind::warning), 1) << tavotest::consoleText();
  // Twenty more lost frames add no line, and the view keeps its size.
  for (int i = 0; i < 20; ++i)
    list(x, still);
  maxapi_host::run_pending();
  EXPECT_EQ(countConsole(full, Console_kind::warning), 1);
  EXPECT_EQ(viewSize(), capacity);

  // Cleared and filled again: said again.
  send(x, "restart 1");
  EXPECT_EQ(viewSize(), 0);
  // One list more than fits, so the refilled view loses a frame again and the total rises to two.
  for (int i = 0; i <= capacity; ++i)
    list(x, still);
  maxapi_host::run_pending();
  EXPECT_EQ(countConsole(full, Console_kind::warning), 2);

  // A run that does not fill it says nothing.
  maxapi_host::clear_console();
  // "follow" empties the view too, which is why half a filling afterwards leaves exactly capacity
  // / 2 frames and not a full view.
  send(x, "follow");
  for (int i = 0; i < capacity / 2; ++i)
    list(x, still);
  maxapi_host::run_pending();
  EXPECT_EQ(viewSize(), capacity / 2);
  EXPECT_EQ(countConsole("warping view", Console_kind::warning), 0);
}

TEST_F(Hx, FilesSizesStateAndAssist)
{
  tavotest::TempFolder dir;
  t_object *x = make("hx", "files");
  ASSERT_NE(x, nullptr);
  learn(x, 1, sinePair(10));
  // Makes room for phrase 3; phrase 2 stays empty and is still listed with length 0 below.
  send(x, "maxphrases 3");
  learn(x, 3, rampPair(25));
  maxapi_host::clear_outlet_messages();
  send(x, "getsize");
  EXPECT_EQ(last(outletsOf(x, 2), "size"), (std::vector<double>{10, 0, 25}));
  send(x, "getsize 3");
  EXPECT_EQ(last(outletsOf(x, 2), "size"), (std::vector<double>{25}));

  const std::string foo = dir.file("foo");
  // The name is given without an extension and the file is found as foo.txt. Reading it with numpy
  // checks the format independently of the object: 25 rows, 2 columns, and 24/25 in the first
  // column of the last row.
  send(x, "writedata 3 " + foo);
  maxapi_host::run_pending();
  EXPECT_EQ(selected(outletsOf(x, 2), "write").size(), 1u) << tavotest::consoleText();
  const auto back = tavotest::runPythonCode(
      "import numpy as np, sys\nd=np.loadtxt(sys.argv[1])\nprint(d.shape[0], d.shape[1], "
      "'%.6f' % d[24, 0])",
      {foo + ".txt"});
  EXPECT_EQ(back.out, "25 2 0.960000\n") << back.err;
  send(x, "writemarkers 1 " + dir.file("m.kelo"));
  maxapi_host::run_pending();
  maxapi_host::clear_console();
  send(x, "readmarkers 1 " + dir.file("missing.txt"));
  EXPECT_EQ(countConsole("cannot open file '" + dir.file("missing.txt") + "' to read",
                         Console_kind::error),
            1)
      << tavotest::consoleText();

  // pattr state.
  long ac = 0;
  t_atom *av = nullptr;
  send(x, "weights 0.25 0.75");
  send(x, "window 77");
  // The state comes back in memory allocated by the call, to be freed by the test. The weights and
  // the window are changed in between so that setting the state has something to restore.
  ASSERT_EQ(object_getvalueof(x, &ac, &av), MAX_ERR_NONE);
  ASSERT_EQ(ac, 64 + 10);
  send(x, "weights 1 1");
  send(x, "window 5");
  ASSERT_EQ(object_setvalueof(x, ac, av), MAX_ERR_NONE);
  sysmem_freeptr(av);
  EXPECT_EQ(attr(x, "window"), std::vector<double>{77});
  EXPECT_EQ(attr(x, "weights"), (std::vector<double>{0.25, 0.75}));

  // Below 1 ms the frame period would zero the region rounding: clipped.
  send(x, "frameperiod 0.5");
  EXPECT_EQ(attr(x, "frameperiod"), std::vector<double>{1});
  void *k = container("files");
  KeLoTrkSt *settings = kelo_getTrack(k, 0, 5);
  t_atom period;
  atom_setfloat(&period, 0.25);
  // The same limit must hold on the other way in, an edit of the settings track, which does not
  // pass through the attribute message. At a period of 1 ms the bounds 3 and 7 are already
  // multiples and come back unchanged; a period of 0 would leave nothing to round to.
  keloTrk_setInfo(settings, gensym("frameperiod"), &period);
  keloTrk_changed(settings);
  keloTrk_release(settings);
  maxapi_host::run_pending();
  EXPECT_EQ(attr(x, "frameperiod"), std::vector<double>{1});
  send(x, "regions 1 3 7");
  send(x, "getregions 1");
  EXPECT_EQ(last(outletsOf(x, 2), "regions"), (std::vector<double>{1, 3, 7}));

  char text[512];
  object_method(x, gensym("assist"), nullptr, reinterpret_cast<void *>(1), nullptr, text);
  EXPECT_STREQ(text, "data list and messages");
  // The assist call takes 1 for inlets and 2 for outlets, then the index from 0, so this asks
  // about the second outlet.
  object_method(x, gensym("assist"), nullptr, reinterpret_cast<void *>(2),
                reinterpret_cast<void *>(1), text);
  EXPECT_STREQ(text, "recognition results (likelihood and likeliest)");
}

// Saves from one object and loads into a second one on another container, then replays the same
// frames through both. Likeliest phrase and frame must be equal exactly at every step, so data,
// regions and settings all have to survive the file.
TEST_F(Hx, WriteAllAndReadAllRestorePhrases)
{
  tavotest::TempFolder dir;
  const std::string file = dir.file("take.kelo");
  std::vector<std::vector<double>> before, after;
  auto replay = [&](t_object *x, std::vector<std::vector<double>> &out) {
    // Starting to follow resets the position, so both replays begin alike. The lists alternate
    // between likeliest and frame, two entries for each input frame.
    send(x, "follow");
    maxapi_host::clear_outlet_messages();
    for (const auto &f : rampPair(60)) {
      list(x, f);
      const auto ms = outletsOf(x);
      out.push_back(last(ms, "likeliest"));
      out.push_back(last(ms, "frame"));
    }
  };
  {
    t_object *x = make("hx", "take1 @window 40");
    ASSERT_NE(x, nullptr);
    learn(x, 1, sinePair(60));
    learn(x, 2, rampPair(60));
    send(x, "setmarker 2 30 mid");
    send(x, "regions 2 0 1000");
    // The window setting is written to the container in deferred work. Running the queue before
    // the write puts the value 40 into the file, where it is looked for later.
    maxapi_host::run_pending();
    send(x, "writeall " + file);
    maxapi_host::run_pending();
    EXPECT_EQ(selected(outletsOf(x, 2), "write").size(), 1u) << tavotest::consoleText();
    replay(x, before);
  }
  t_object *y = make("hx", "take2");
  ASSERT_NE(y, nullptr);
  send(y, "readall " + file);
  maxapi_host::run_pending();
  EXPECT_EQ(attr(y, "maxphrases"), std::vector<double>{2}) << tavotest::consoleText();
  EXPECT_EQ(attr(y, "window"), std::vector<double>{40});
  maxapi_host::clear_outlet_messages();
  send(y, "dumpmarkers");
  EXPECT_EQ(outletsOf(y, 2).size(), 1u);
  send(y, "getregions 2");
  EXPECT_EQ(last(outletsOf(y, 2), "regions"), (std::vector<double>{2, 0, 1000}));
  replay(y, after);
  EXPECT_EQ(before, after);
}

} // namespace

namespace {

struct Recording {
  t_object ob;
};
std::vector<std::string> *boxMessages = nullptr;

// Looks its own class up by name when it is created, so no pointer to the class has to be kept.
void *recording_new(t_symbol *, long, t_atom *)
{
  return object_alloc(class_findbyname(gensym("box"), gensym("ikelo")));
}

void recording_anything(Recording *, t_symbol *s, long ac, t_atom *av)
{
  // Stored as selector and arguments joined by blanks, for instance "view 1 bounds 0 1"; a message
  // without arguments is stored as its bare selector.
  if (boxMessages)
    boxMessages->push_back(s->s_name + (ac ? " " + maxapi_host::atoms_text(ac, av) : ""));
}

// The editor box stands in for the editor external: it records what it receives.
void registerRecordingEditor()
{
  if (class_findbyname(gensym("box"), gensym("ikelo")))
    return;
  t_class *c = class_new("ikelo", reinterpret_cast<method>(recording_new), nullptr,
                         sizeof(Recording), nullptr, A_GIMME, 0);
  class_addmethod(c, reinterpret_cast<method>(recording_anything), "anything", A_GIMME, 0);
  class_register(gensym("box"), c);
}

// Needs a process in which no editor class is registered. Registering lasts until the process
// ends, so this test has to stand ahead of the one that registers the recording box; run after it,
// it skips itself.
TEST_F(Hx, EditorWindowWithoutAnEditorClass)
{
  // Loads the loader "ikelo" (no class of that name) in a fresh name: the error, no window.
  if (class_findbyname(gensym("box"), gensym("ikelo")))
    GTEST_SKIP() << "a recording editor is registered in this process";
  t_object *x = make("hx", "noeditor");
  ASSERT_NE(x, nullptr);
  send(x, "open");
  maxapi_host::run_pending();
  EXPECT_TRUE(maxapi_host::open_windows().empty());
  EXPECT_EQ(countConsole("no \"ikelo\" editor box", Console_kind::error), 1);
}

// Follows the editor window through its life: opened in deferred work and configured by a fixed
// sequence of messages, reopened without making a second one, moved along by following, then
// closed once by itself and once by freeing the object.
TEST_F(Hx, EditorWindow)
{
  std::vector<std::string> received;
  boxMessages = &received;
  registerRecordingEditor();
  t_object *x = make("hx", "edited");
  ASSERT_NE(x, nullptr);
  learn(x, 1, sinePair(40));
  send(x, "regions 1 100 300");
  send(x, "open");
  maxapi_host::run_pending();
  auto windows = maxapi_host::open_windows();
  ASSERT_EQ(windows.size(), 1u) << tavotest::consoleText();
  t_object *w = windows[0];
  EXPECT_EQ(maxapi_host::patcher_shown(w), (std::vector<std::string>{"vis", "vis"}));
  const std::vector<std::string> expected = {"refer edited",
                                             "view 1 bounds 0 1",
                                             "view 1 layout juxtaposed",
                                             "view 1 colormode all_colors",
                                             "view 0 autobounds 1",
                                             "windresize 1",
                                             "region 100 300",
                                             "region color 255 0 0",
                                             "bufferchooser position bottom",
                                             "bufferchooser visible 1",
                                             "domainruler visible 1",
                                             "domainruler unit seconds",
                                             "rangeruler visible 1",
                                             "foremost markers"};
  // Compared as a whole, so the order counts as well: the box is told its container first and
  // receives its views, regions and rulers after that.
  EXPECT_EQ(received, expected);
  send(x, "open");
  maxapi_host::run_pending();
  EXPECT_EQ(maxapi_host::open_windows().size(), 1u);
  EXPECT_EQ(maxapi_host::patcher_shown(w).back(), "vis");
  // Following moves the editor's cursor.
  received.clear();
  send(x, "follow");
  list(x, sinePair(40)[0]);
  // The cursor is moved from the queue rather than while the list is handled, so the box has
  // nothing to show before this line.
  maxapi_host::run_pending();
  ASSERT_GE(received.size(), 2u);
  EXPECT_EQ(received[0], "bufferindex 1");
  EXPECT_EQ(received[1].rfind("cursor", 0), 0u);
  // Closing the window leaves the object without it; freeing the object closes an open one.
  maxapi_host::close_patcher(w);
  EXPECT_TRUE(maxapi_host::open_windows().empty());
  send(x, "open");
  maxapi_host::run_pending();
  EXPECT_EQ(maxapi_host::open_windows().size(), 1u);
  drop(x);
  EXPECT_TRUE(maxapi_host::open_windows().empty());
  boxMessages = nullptr;
}

} // namespace

namespace {

// A write that fails must give an error and no "write" message, since a patch may take that
// message to mean that the file exists. The second write, to the same path, shows that the failure
// leaves the object usable.
TEST_F(Hx, FileFailuresAreNotDone)
{
  tavotest::TempFolder dir;
  t_object *x = make("hx", "failing");
  ASSERT_NE(x, nullptr);
  learn(x, 1, sinePair(10));
  maxapi_host::clear_console();
  maxapi_host::clear_outlet_messages();
  const std::string f = dir.file("nine.kelo");
  send(x, "writeall 9 " + f); // no buffer 9: the container refuses
  maxapi_host::run_pending();
  EXPECT_TRUE(selected(outletsOf(x, 2), "write").empty());
  EXPECT_EQ(countConsole("cannot write file '" + f + "'", Console_kind::error), 1);
  send(x, "writeall " + f);
  maxapi_host::run_pending();
  EXPECT_EQ(selected(outletsOf(x, 2), "write").size(), 1u);
}

// A file message whose arguments are not [phrase] [file] is refused with an
// error that names the word, and does nothing: no file written, no phrase
// read, no "done". A word alone is still the file name.
TEST(HxFileArguments, AWordWhereThePhraseGoesIsRefusedAndNamed)
{
  // Two folders: the files to read are in one, and the other receives whatever the cases write.
  // Listing the second at the end then shows at once whether a refused message left a file.
  tavotest::TempFolder src, out;
  const std::string kelo = src.file("src.kelo"), txt = src.file("src.txt"),
                    legacy = src.file("legacy.txt");
  ASSERT_TRUE(tavotest::writeFile(legacy, "learn 1\nlist 0.1 0.2\nlist 0.2 0.3\nlearn 0\n"));
  const std::string o = out.file("");
  struct Case {
    std::string message, error;
  };
  // The errors are compared as one list, so their order is the order of the cases. They cover a
  // word in place of the phrase, a word too many after the file name, and a number in place of the
  // file name, for writes and reads alike.
  const std::vector<Case> cases = {
      {"writeall " + o + "abc " + o + "def.json",
       "writeall: phrase '" + o + "abc' is not a number: nothing written"},
      {"writedata " + o + "abc " + o + "d.txt",
       "writedata: phrase '" + o + "abc' is not a number: nothing written"},
      {"writemarkers " + o + "abc " + o + "m.txt",
       "writemarkers: phrase '" + o + "abc' is not a number: nothing written"},
      {"writeregions " + o + "abc " + o + "r.txt",
       "writeregions: phrase '" + o + "abc' is not a number: nothing written"},
      {"writeall 1 " + o + "a.kelo " + o + "b.kelo",
       "writeall: '" + o + "b.kelo' after the file name is one argument too many: nothing written"},
      {"writeall 1 2", "writeall: '2' is not a file name: nothing written"},
      {"readdata " + txt + " " + txt,
       "readdata: phrase '" + txt + "' is not a number: nothing read"},
      {"appenddata " + txt + " " + txt,
       "appenddata: phrase '" + txt + "' is not a number: nothing read"},
      {"readall 2 " + kelo, "readall: '2' is not a file name: nothing read"},
      {"appendall " + kelo + " " + kelo,
       "appendall: '" + kelo + "' after the file name is one argument too many: nothing read"},
  };
  // a writes the files read; h, five frames, is sent the cases.
  std::string script = "obj a hx argsource\nsend a learn 1\nsend a list 0.9 0.9\n"
                       "send a list 0.8 0.8\nsend a list 0.7 0.7\nsend a learn 0\n"
                       "send a writeall " +
                       kelo + "\nsend a writedata 1 " + txt +
                       "\nobj h hx argcases\nsend h learn 1\n";
  for (int i = 0; i < 5; ++i)
    script += "send h list 0." + std::to_string(i) + " 0.5\n";
  script += "send h learn 0\n";
  std::vector<std::string> expected;
  for (const Case &c : cases) {
    // The size is asked after each case: h holds five frames and the files to be read hold three,
    // so a read that slipped through would show.
    script += "send h " + c.message + "\nsend h getsize\n";
    expected.push_back("error: hx: " + c.error);
  }
  // The word alone names the file.
  script += "send h writeall " + o + "alone\n";
  const auto r = tavotest::runMaxhostScript(script);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> errors, done;
  size_t sizes = 0;
  for (const auto &l : tavotest::lines(r.out)) {
    if (l.rfind("error: ", 0) == 0)
      errors.push_back(l);
    if (l.rfind("h[2]: ", 0) == 0 && l.find(" done") != std::string::npos)
      done.push_back(l);
    // Adds one for each answer that is exactly five frames; the total must match the number of
    // cases.
    sizes += l == "h[2]: size 5";
  }
  EXPECT_EQ(errors, expected) << r.out;
  EXPECT_EQ(sizes, cases.size()) << r.out;
  EXPECT_EQ(done, std::vector<std::string>{"h[2]: write done"}) << r.out;
  std::vector<std::string> written;
  for (const auto &e : std::filesystem::directory_iterator(out.file("")))
    written.push_back(e.path().filename().string());
  // The single file comes from the last message, whose bare name had the extension added.
  EXPECT_EQ(written, std::vector<std::string>{"alone.kelo"});
}

// Every message that names a phrase names it as the user numbered it, from 1,
// and one outside the phrases is said, not passed over.
TEST(HxPhraseNumbers, MessagesNameThePhraseAsGiven)
{
  // Each case pairs a message with the exact line expected for it. The numbers lie above, at and
  // below the range, and each must come back as typed and not shifted by one to a buffer index.
  tavotest::TempFolder dir;
  const std::string f = dir.file("p.kelo");
  struct Case {
    std::string message, said;
  };
  const std::vector<Case> cases = {
      {"enableone 7 1", "error: hx: HXlib error: enable: phrase 7 does not exist"},
      {"enableone 0 1", "error: hx: HXlib error: enable: phrase 0 does not exist"},
      {"enableone -2 0", "error: hx: HXlib error: enable: phrase -2 does not exist"},
      {"restart 7", "error: hx: phrase 7 does not exist"},
      {"restart -1", "error: hx: phrase -1 does not exist"},
      {"phrasename 7 walk", "error: hx: phrase 7 does not exist"},
      {"getsize 7", "error: hx: phrase 7 does not exist"},
      {"getregions 7", "error: hx: phrase 7 does not exist"},
      {"regions 7 0 20", "error: hx: phrase 7 does not exist"},
      {"batchprocess 7", "error: hx: phrase 7 does not exist"},
      {"clear 7", "error: hx: phrase index must be 0 (all) or in [1, 1]"},
      {"writeall 7 " + f, "error: hx: cannot write file '" + f + "': phrase 7 does not exist"},
  };
  // One phrase of 130 frames, recorded into 128: the full phrase is phrase 1.
  std::string script = "obj h hx numbers @maxframes 2\nsend h learn 1\n";
  // The phrase takes 128 frames although 2 were asked for, so frames 129 and 130 are refused and
  // each prints a warning.
  for (int i = 0; i < 130; ++i)
    script += "send h list 0." + std::to_string(i % 10) + " 0.5\n";
  script += "send h learn 0\nsend h phrasename 1 one\n";
  std::vector<std::string> expected = {"warning: Phrase number 1 is full",
                                       "warning: Phrase number 1 is full"};
  for (const Case &c : cases) {
    script += "send h " + c.message + "\n";
    expected.push_back(c.said);
  }
  script += "send h dump\n";
  const auto r = tavotest::runMaxhostScript(script);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> said;
  bool named = false;
  for (const auto &l : tavotest::lines(r.out)) {
    if (l.rfind("error: ", 0) == 0)
      said.push_back(l);
    else if (l.rfind("warning: ", 0) == 0)
      said.push_back(l.substr(0, l.find(" is full") + 8));
    named = named || l == "h[2]: dump phrase 1 frames 128 enable 1 phrasename one";
  }
  EXPECT_EQ(said, expected) << r.out;
  EXPECT_TRUE(named) << r.out;
}

namespace {

// What a script of obsolete reads printed: its errors and read warnings, and
// the sizes and read ends that hx sent.
struct ReadReport {
  // Both lists keep the order of the output, so a test can tell whether a size was printed before
  // or after the end of a read.
  std::vector<std::string> said, sizes;
};

// Sorts the printed lines into the two lists. Warnings that do not come from a read, and messages
// other than sizes and read ends, are left out.
ReadReport readReport(const std::string &out)
{
  ReadReport report;
  for (const auto &l : tavotest::lines(out)) {
    if (l.rfind("error: ", 0) == 0 || l.rfind("warning: hx: read:", 0) == 0)
      report.said.push_back(l);
    if (l.rfind("h[2]: size", 0) == 0 || l == "h[2]: readdone")
      report.sizes.push_back(l);
  }
  return report;
}

} // namespace

// The obsolete read takes a word as its append flag as 0, saying so: the file
// replaces the phrases. A binary file (a container file) is no file of
// messages: refused before anything is cleared.
TEST(HxFileArguments, AWordAsTheAppendFlagReadsTheFileInPlaceOfThePhrases)
{
  tavotest::TempFolder dir;
  const std::string legacy = dir.file("legacy.txt"), kelo = dir.file("one.kelo");
  ASSERT_TRUE(tavotest::writeFile(legacy, "learn 1\nlist 0.1 0.2\nlist 0.2 0.3\nlearn 0\n"
                                          "learn 2\nlist 0.5 0.5\nlist 0.6 0.6\nlist 0.7 0.7\n"
                                          "learn 0\n"));
  std::string script = "obj h hx wordflag\nsend h learn 1\n";
  for (int i = 0; i < 5; ++i)
    script += "send h list 0." + std::to_string(i) + " 0.5\n";
  // The container file is tried first, with a flag that is no number either. The file is refused
  // before the flag is looked at, so there is an error for it and no warning about 'x'.
  script += "send h learn 0\nsend h writeall 1 " + kelo + "\nsend h read " + kelo +
            " x\nsend h getsize\nsend h read " + legacy + " once\nsend h getsize\n";
  const auto r = tavotest::runMaxhostScript(script);
  ASSERT_EQ(r.status, 0) << r.err;
  const ReadReport report = readReport(r.out);
  const std::vector<std::string> &said = report.said, &sizes = report.sizes;
  EXPECT_EQ(said, (std::vector<std::string>{
                      "error: hx: read: one.kelo is no text file of hx messages (readall reads a "
                      "container file): "
                      "nothing read",
                      "warning: hx: read: append flag 'once' is not a number: taken as 0, the "
                      "file replaces the phrases"}))
      << r.out;
  // The container file left the phrase as it was; the text file replaced it.
  EXPECT_EQ(sizes, (std::vector<std::string>{"h[2]: size 5", "h[2]: readdone", "h[2]: size 2 3"}))
      << r.out;
}

// The obsolete read refuses, before anything is cleared, a file that is no
// text of hx messages: the container's own JSON, a text whose first line of
// words begins with no message of hx, a file holding a NUL byte; and one of
// messages that a replay does not send.
TEST(HxFileArguments, AFileThatIsNoTextOfHxMessagesIsRefusedAndThePhraseKept)
{
  tavotest::TempFolder dir;
  const std::string json = dir.file("hh.json"), mixed = dir.file("mixed.txt"),
                    accents = dir.file("accents.txt");
  ASSERT_TRUE(tavotest::writeFile(mixed, "0.5 0.5\nbogus 3\nlearn 1\nlist 0.1 0.2\nlist 0.2 0.3\n"
                                         "learn 0\n"));
  // A long line is quoted by its first 40 bytes, not cutting a character.
  std::string e30;
  // Each of these characters takes two bytes. The line is an x followed by 60 bytes, and a cut at
  // 40 would fall inside the twentieth character, so the quotation keeps the x and 19 whole
  // characters, 38 bytes.
  for (int i = 0; i < 30; ++i)
    e30 += "\xc3\xa9";
  ASSERT_TRUE(tavotest::writeFile(accents, "\r\nx" + e30 + "\r\nlearn 1\r\nlearn 0\r\n"));
  // A NUL byte anywhere makes a binary file.
  const std::string binary = dir.file("binary.txt");
  const char nul[] = "learn 1\nlist 0.1 0.2\nlist 0.2\0 0.3\n";
  // The length is passed explicitly because a string built from the pointer alone would end at the
  // NUL. The 1 taken off is the terminator added by the compiler.
  ASSERT_TRUE(tavotest::writeFile(binary, std::string(nul, sizeof nul - 1)));
  // Messages all, but none a replay sends: nothing cleared either.
  const std::string refused = dir.file("refused.txt");
  ASSERT_TRUE(tavotest::writeFile(refused, "writeall other.kelo\nread legacy.txt\n"));
  // An await's timeout that only a hang reaches, in ms.
  const std::string awaitMs = tavotest::hangText(std::chrono::seconds(10), 1000);
  std::string script = "obj h hx notmessages\nsend h learn 1\n";
  for (int i = 0; i < 5; ++i)
    script += "send h list 0." + std::to_string(i) + " 0.5\n";
  // Each refused read is followed by a size, so five files give five answers, all of which must
  // still be the five frames learned at the start.
  script += "send h learn 0\nsend h writeall " + json + "\nawait h[2] done " + awaitMs +
            "\nsend h read " + json + "\nsend h getsize\nsend h read " + mixed +
            "\nsend h getsize\nsend h read " + accents + "\nsend h getsize\nsend h read " +
            refused + "\nsend h getsize\nsend h read " + binary + "\nsend h getsize\n";
  const auto r = tavotest::runMaxhostScript(script);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_FALSE(tavotest::readFile(json).empty());
  std::vector<std::string> errors, sizes;
  for (const auto &l : tavotest::lines(r.out)) {
    if (l.rfind("error: ", 0) == 0)
      errors.push_back(l);
    if (l.rfind("h[2]: size", 0) == 0 || l == "h[2]: readdone")
      sizes.push_back(l);
  }
  // The lines below index this list up to 4, so its length is asserted first.
  ASSERT_EQ(errors.size(), 5u) << r.out;
  // Which line of the JSON file is quoted depends on how it was written out, so for this file just
  // the beginning and the end of the error are compared.
  const std::string notText = "error: hx: read: hh.json is no text file of hx messages (line ";
  EXPECT_EQ(errors[0].substr(0, notText.size()), notText) << r.out;
  const std::string tail = "is no hx message; readall reads a container file): nothing read";
  EXPECT_GT(errors[0].size(), tail.size()) << r.out;
  // The smaller of the two sizes is subtracted, so a line shorter than the expected ending is
  // compared whole instead of letting the unsigned difference wrap around.
  EXPECT_EQ(errors[0].substr(errors[0].size() - std::min(errors[0].size(), tail.size())), tail);
  EXPECT_EQ(errors[1], "error: hx: read: mixed.txt is no text file of hx messages (line 2, "
                       "\"bogus 3\", is no hx message; readall reads a container file): "
                       "nothing read");
  EXPECT_EQ(errors[2],
            "error: hx: read: accents.txt is no text file of hx messages (line 2, \"x" +
                e30.substr(0, 38) +
                "...\", is no hx message; readall reads a container file): nothing read");
  EXPECT_EQ(errors[3], "error: hx: read: refused.txt holds no hx messages: nothing read");
  EXPECT_EQ(errors[4], "error: hx: read: binary.txt is no text file of hx messages (readall reads "
                       "a container file): nothing read");
  EXPECT_EQ(sizes, (std::vector<std::string>(5, "h[2]: size 5"))) << r.out;
}

// A line of a file of messages that begins with a number is no message: the
// replay skips it and says so, the messages read; a file of numbers only holds
// no message and clears nothing.
TEST(HxFileArguments, ALineBeginningWithANumberIsSkippedAndSaid)
{
  tavotest::TempFolder dir;
  const std::string mixed = dir.file("numbers.txt"), only = dir.file("only.txt");
  ASSERT_TRUE(tavotest::writeFile(mixed, "learn 1\nlist 0.1 0.2\n0.5 0.5\nlist 0.2 0.3\n"
                                         "learn 0\n7\n-3 learn 2\n"));
  ASSERT_TRUE(tavotest::writeFile(only, "1 2\n3 4\n"));
  const std::string script = "obj h hx numberlines\nsend h read " + mixed +
                             "\nsend h getsize\nsend h read " + only + "\nsend h getsize\n";
  const auto r = tavotest::runMaxhostScript(script);
  ASSERT_EQ(r.status, 0) << r.err;
  const ReadReport report = readReport(r.out);
  const std::vector<std::string> &said = report.said, &sizes = report.sizes;
  EXPECT_EQ(said, (std::vector<std::string>{
                      "warning: hx: read: 2 lines of numbers.txt begin with no message (the "
                      "first: line 3): skipped",
                      "error: hx: read: only.txt holds no hx messages: nothing read"}))
      << r.out;
  // There is one read end for two reads: the file of numbers is refused and leaves the two frames
  // of the first read in place.
  EXPECT_EQ(sizes, (std::vector<std::string>{"h[2]: readdone", "h[2]: size 2", "h[2]: size 2"}))
      << r.out;
}

// A track message's phrase number outside the phrases addresses the first
// phrase, without a word.
TEST(HxFileArguments, APhraseOutsideThePhrasesAddressesTheFirst)
{
  tavotest::TempFolder dir;
  const std::string three = dir.file("three.txt");
  ASSERT_TRUE(tavotest::writeFile(three, "0.1 0.1\n0.2 0.2\n0.3 0.3\n"));
  std::string script = "obj h hx outside\nsend h learn 1\nsend h list 0.1 0.2\nsend h list 0.3 "
                       "0.4\nsend h learn 2\nsend h list 0.5 0.6\nsend h learn 0\n";
  // The first two name the phrases; the others are outside them.
  const std::vector<std::string> phrases = {"1", "2", "99", "0", "-1", "2.5e9"};
  // The same write is repeated for each number into a file of its own, w0 for phrase 1 up to w5
  // for the last number.
  for (size_t i = 0; i < phrases.size(); ++i)
    script += "send h writedata " + phrases[i] + " " + dir.file("w" + std::to_string(i)) + "\n";
  script += "send h readdata 99 " + three + "\nsend h getsize\n";
  const auto r = tavotest::runMaxhostScript(script);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("error: "), std::string::npos) << r.out;
  const std::string first = tavotest::readFile(dir.file("w0.txt"));
  ASSERT_FALSE(first.empty());
  // The two phrases must give different files, or the comparisons below could not tell which
  // phrase was written.
  EXPECT_NE(tavotest::readFile(dir.file("w1.txt")), first);
  for (size_t i = 2; i < phrases.size(); ++i)
    EXPECT_EQ(tavotest::readFile(dir.file("w" + std::to_string(i) + ".txt")), first) << phrases[i];
  // The three rows replaced phrase 1 and phrase 2 kept its single frame, so reading follows the
  // same rule as writing.
  EXPECT_NE(r.out.find("h[2]: size 3 1\n"), std::string::npos) << r.out;
}

// A script awaits a read by "read done": the "write done" printed before
// holds "done" and is taken at once, whatever the read did.
TEST(HxFileArguments, AScriptAwaitsTheReadsOwnDone)
{
  tavotest::TempFolder dir;
  const std::string file = dir.file("take.kelo"), missing = dir.file("missing.kelo");
  // An await's timeout that only a hang reaches, in ms.
  const std::string awaitMs = tavotest::hangText(std::chrono::seconds(10), 1000);
  const std::string script = "obj h hx awaitread\nsend h learn 1\nsend h list 0.1 0.2\n"
                             "send h list 0.3 0.4\nsend h learn 0\nsend h writeall " +
                             file + "\nsend h readall " + missing + "\nawait h[2] done " + awaitMs +
                             "\nawait h[2] \"read done\" 30\nsend h readall " + file +
                             "\nawait h[2] \"read done\" " + awaitMs + "\n";
  const auto r = tavotest::runMaxhostScript(script);
  std::vector<std::string> failed;
  for (const auto &l : tavotest::lines(r.out))
    if (l.rfind("line ", 0) == 0)
      failed.push_back(l);
  EXPECT_EQ(failed,
            std::vector<std::string>{
                "line 9: await: h[2] sent nothing holding \"read done\" within 30 ms"})
      << r.out;
  // One await that ran out is enough for the host to end with status 1, though the rest of the
  // script was still carried out.
  EXPECT_EQ(r.status, 1);
}

// Learned, written and read back in a second run of the host: the same results.
TEST_F(Hx, MaxhostRoundTripThroughAFile)
{
  tavotest::TempFolder dir;
  // The frames as script lines. Both runs are built from the same six decimals, so their inputs
  // are identical and the results can be compared exactly as text.
  auto lists = [](const Frames &frames) {
    std::string s;
    for (const auto &f : frames)
      s += "send h list " + std::to_string(f[0]) + " " + std::to_string(f[1]) + "\n";
    return s;
  };
  const std::string file = dir.file("take.kelo");
  std::string first = "obj h hx roundone\nsend h learn 1\n" + lists(sinePair(50)) +
                      "send h learn 2\n" + lists(rampPair(50)) +
                      "send h learn 0\nsend h setmarker 2 20 m\nsend h writeall " + file +
                      "\nsend h follow\n" + lists(rampPair(50));
  std::string second =
      "obj h hx roundtwo\nsend h readall " + file + "\nsend h follow\n" + lists(rampPair(50));
  // Keeps the lines for the likeliest phrase and the frame. The blanks around each word keep other
  // selectors out; fifty frames with two lines each make the 100 expected below.
  auto results = [](const std::string &out) {
    std::vector<std::string> r;
    for (const auto &l : tavotest::lines(out))
      if (l.find(" likeliest ") != std::string::npos || l.find(" frame ") != std::string::npos)
        r.push_back(l);
    return r;
  };
  const auto a = tavotest::runMaxhostScript(first);
  const auto b = tavotest::runMaxhostScript(second);
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  const auto ra = results(a.out), rb = results(b.out);
  EXPECT_EQ(ra.size(), 100u) << a.out;
  EXPECT_EQ(ra, rb) << b.out;
}

} // namespace

namespace {

// The obsolete text format: a file of messages, replayed; files and windows
// stay out of its reach.
TEST_F(Hx, ObsoleteReadReplaysMessagesSafely)
{
  tavotest::TempFolder dir;
  const std::string evil = dir.file("evil.kelo"), file = dir.file("legacy.txt");
  // Between the two phrases the file asks to read itself, which would repeat without end if
  // obeyed, and to write another file. Both are refused by name and the replay goes on to phrase
  // 2.
  ASSERT_TRUE(tavotest::writeFile(
      file, "learn 1\nlist 0.1 0.2\nlist 0.2 0.3\nlist 0.3 0.4\nlearn 0\n"
            "read " +
                file + "\nwriteall " + evil + "\nlearn 2\nlist 0.5 0.5\nlist 0.6 0.6\nlearn 0\n"));
  t_object *x = make("hx", "legacy");
  ASSERT_NE(x, nullptr);
  send(x, "read " + file);
  EXPECT_EQ(countConsole("read: 'read' in a file is ignored", Console_kind::error), 1);
  EXPECT_EQ(countConsole("read: 'writeall' in a file is ignored", Console_kind::error), 1);
  EXPECT_EQ(countConsole("learn: wrong number", Console_kind::error), 0);
  EXPECT_TRUE(tavotest::readFile(evil).empty());
  maxapi_host::clear_outlet_messages();
  send(x, "getsize");
  EXPECT_EQ(last(outletsOf(x, 2), "size"), (std::vector<double>{3, 2}));
  // Appended: learn 1 and learn 2 become learn 3 and learn 4.
  send(x, "read " + file + " 1");
  send(x, "getsize");
  EXPECT_EQ(last(outletsOf(x, 2), "size"), (std::vector<double>{3, 2, 3, 2}));
  // This name comes without a folder and is found nowhere, so the read reports it under the name
  // given.
  send(x, "read nowhere-to-be-found.txt");
  EXPECT_EQ(countConsole("nowhere-to-be-found.txt - File not found.", Console_kind::error), 1);
}

// What the console said besides the obsolete read's two warnings, kind first.
std::vector<std::string> saidByRead()
{
  // These two warnings come with the old format itself and say nothing about the file, so dropping
  // them lets a test compare the remainder as a whole.
  std::vector<std::string> said;
  for (const auto &l : maxapi_host::console())
    if (l.text.rfind("Read method is obsolete", 0) != 0 &&
        l.text.rfind("Please re-save the content", 0) != 0)
      said.push_back(std::string(maxapi_host::kind_name(l.kind)) + ": " + l.text);
  return said;
}

// A line of 70001 atoms, then 30000 frames.
std::string longText()
{
  // Only the first value matters to the setting; the many after it make the line long, past what a
  // 16 bit count could hold. The setting must still arrive as 0.7 and the 30000 frames after it
  // must all be stored.
  std::string text = "tolerance 0.7";
  for (int i = 0; i < 70000; ++i)
    text += " 0.7";
  text += "\nlearn 1\n";
  for (int i = 0; i < 30000; ++i)
    text += "list 0." + std::to_string(i % 10) + " 0.2\n";
  return text + "learn 0\n";
}

// A text of hx messages is replayed whole: a word no message of hx after the
// first line is said not understood, as hx says it of any message, and the
// rest is read; lines end with LF, CRLF or CR alone, and are numbered so.
TEST_F(Hx, ObsoleteReadReplaysEveryLineOfATextOfMessages)
{
  // One file with what it must cause: the lines said, the phrase lengths afterwards and the
  // tolerance.
  struct Case {
    const char *name;
    std::string text;
    std::vector<std::string> said;
    std::vector<double> sizes;
    float tolerance;
  };
  const Case cases[] = {
      {"settings.txt",
       "tolerance 0.7\nfoo 1 2\n",
       {"error: doesn't understand \"foo\""},
       {0},
       0.7f},
      {"unknown.txt",
       "learn 1\nlist 0.1 0.2\nbogus 3\nlist 0.2 0.3\nlearn 0\n",
       {"error: doesn't understand \"bogus\""},
       {2},
       0.2f},
      {"cr.txt",
       "learn 1\rlist 0.1 0.2\r0.5 0.5\rlist 0.2 0.3\rlearn 0\r",
       {"warning: read: 1 line of cr.txt begins with no message (the first: line 3): skipped"},
       {2},
       0.2f},
      {"crlf.txt",
       "learn 1\r\nlist 0.1 0.2\r\n\r\n7\r\nlist 0.2 0.3\r\n1 2\r\nlearn 0",
       {"warning: read: 1 line of crlf.txt begins with no message (the first: line 6): skipped"},
       {2},
       0.2f},
      {"mixed.txt",
       "learn 1\nlist 0.1 0.2\rlist 0.2 0.3\r\nlearn 2\rlist 0.5 0.5\nlearn 0\n",
       {},
       {2, 1},
       0.2f},
      // Lines of many atoms and many lines: each line's atoms as they stand.
      {"long.txt", longText(), {}, {30000}, 0.7f},
  };
  tavotest::TempFolder dir;
  t_object *x = make("hx", "replayed");
  ASSERT_NE(x, nullptr);
  for (const Case &c : cases) {
    // Each case starts from the same state: nothing left of the previous file, a known tolerance,
    // and a phrase of five frames. Since none of the files gives a length of 5, phrases that were
    // not replaced would be seen.
    send(x, "clear");
    send(x, "tolerance 0.2");
    learn(x, 1, sinePair(5));
    ASSERT_TRUE(tavotest::writeFile(dir.file(c.name), c.text));
    maxapi_host::clear_console();
    maxapi_host::clear_outlet_messages();
    send(x, "read " + dir.file(c.name));
    EXPECT_EQ(saidByRead(), c.said) << c.name;
    const auto sent = outletsOf(x, 2);
    // The end of the read must be the last message, so that a patch waiting for it finds all
    // phrases in place.
    EXPECT_TRUE(!sent.empty() && !std::strcmp(sent.back().selector->s_name, "readdone")) << c.name;
    send(x, "getsize");
    EXPECT_EQ(last(outletsOf(x, 2), "size"), c.sizes) << c.name;
    ASSERT_EQ(attr(x, "tolerance").size(), 1u);
    EXPECT_NEAR(attr(x, "tolerance")[0], c.tolerance, 1e-6) << c.name;
  }
}

// Frames a file learns into a full phrase are said once per phrase and
// capacity, with how many were not stored; frames given live still say it
// each time.
TEST_F(Hx, ObsoleteReadSaysAFullPhraseOnceWithTheFramesNotStored)
{
  // The expected numbers follow from the capacities: 200 frames into 128 leave 72, 129 leave 1,
  // and after the capacity grows to 256 another 260 leave 4. Phrase 2 is reported twice because it
  // overflowed at two capacities.
  tavotest::TempFolder dir;
  std::string text = "learn 1\n";
  for (int i = 0; i < 200; ++i)
    text += "list 0." + std::to_string(i % 10) + " 0.5\n";
  text += "learn 2\n";
  for (int i = 0; i < 129; ++i)
    text += "list 0.5 0." + std::to_string(i % 10) + "\n";
  // Phrase 2 again, at a larger capacity.
  text += "learn 0\nmaxframes 256\nlearn 2\n";
  for (int i = 0; i < 260; ++i)
    text += "list 0.5 0." + std::to_string(i % 10) + "\n";
  text += "learn 0\n";
  const std::string file = dir.file("long.txt");
  ASSERT_TRUE(tavotest::writeFile(file, text));
  t_object *x = make("hx", "fullread @maxframes 128");
  ASSERT_NE(x, nullptr);
  maxapi_host::clear_console();
  send(x, "read " + file);
  // The sentence as printed, without the part that a read adds to it. It serves for both the
  // totals of a read and the single lines of live frames.
  const auto full = [](int phrase, int capacity) {
    return "warning: Phrase number " + std::to_string(phrase) +
           " is full and no more observations will be stored. Its capacity is " +
           std::to_string(capacity) +
           " (try creating a Sorvex instance with a greater capacity in order to avoid this "
           "problem)";
  };
  EXPECT_EQ(saidByRead(), (std::vector<std::string>{
                              "post: " + full(1, 128) + "; 72 frames of long.txt not stored",
                              "post: " + full(2, 128) + "; 1 frame of long.txt not stored",
                              "post: " + full(2, 256) + "; 4 frames of long.txt not stored"}));
  maxapi_host::clear_outlet_messages();
  send(x, "getsize");
  // Raising the capacity did not lengthen phrase 1, which keeps its 128 frames.
  EXPECT_EQ(last(outletsOf(x, 2), "size"), (std::vector<double>{128, 256}));
  maxapi_host::clear_console();
  // 258 live frames into 256 places refuse two, and each gives a line of its own.
  learn(x, 3, sinePair(258));
  EXPECT_EQ(countConsole(full(3, 256), Console_kind::post), 2) << tavotest::consoleText();
}

// On a container that lost hx's tracks, a learn that would add phrases says
// only that the data does not fit, not that memory failed.
TEST_F(Hx, PhrasesRefusedForTheDataSayOnlyThat)
{
  // Three ways to lose the layout: a track taken away, no buffers left, and a track redefined with
  // another shape. Each has to be recognised before phrases are added.
  const char *edits[] = {"removetrack 1 1", "setnumbuffers 0", "redefinetrack 1 1 x 100 7"};
  int n = 0;
  for (const char *edit : edits) {
    // A name of its own for each edit, so a container spoiled by one is not met by the next.
    const std::string name = "lostlayout" + std::to_string(n++);
    t_object *x = make("hx", name);
    ASSERT_NE(x, nullptr);
    learn(x, 1, sinePair(3));
    // A second object on the same container, through which it is edited behind the back of the one
    // under test.
    t_object *k = make("kelo", name);
    ASSERT_NE(k, nullptr);
    send(k, edit);
    maxapi_host::clear_console();
    send(x, "learn 2");
    EXPECT_EQ(
        countConsole("cannot operate with current data: reload data or reset", Console_kind::error),
        1)
        << edit << "\n"
        << tavotest::consoleText();
    EXPECT_EQ(countConsole("not enough memory", Console_kind::error), 0) << edit << "\n"
                                                                         << tavotest::consoleText();
  }
}

} // namespace
