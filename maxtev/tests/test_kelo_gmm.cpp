// The model externals "kelo.gmm" and "kelo.gmr", loaded by class name over a
// container built through the binding.
#include "maxtev/MaxKeloTevObject.h"

#include "testing/layer.h"
#include "testing/tempdir.h"
#include "testing/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace {

// A container of named buffers with tracks of given widths, sampled at rate.
struct Container {
  // The client stands for an object that uses the container: the binding hands out slot in its
  // name, so the client has to outlive the slot's ownership.
  t_object *client = nullptr;
  void *slot = nullptr;
  explicit Container(const char *name, int buffers)
  {
    // A constructor can't return a failure, so these checks only record one and the test body
    // still runs. The library is started first, before the name is bound.
    EXPECT_EQ(keloExt_init(), 0);
    client = tavotest::newClient();
    t_symbol *n = gensym(name);
    EXPECT_EQ(keloRef_own(&slot, client, &n), 0);
    kelo_setNumBuffers(slot, buffers);
  }
  ~Container()
  {
    // Passing a null name gives the ownership back. It comes before the client is freed because
    // the call still takes the client as its argument.
    keloRef_own(&slot, client, nullptr);
    object_free(client);
  }
  void track(const char *name, int cols)
  {
    // The track is added to the container as a whole, so buffers 0, 1 and so on can then be filled
    // under the same name.
    EXPECT_GE(kelo_addTrackEmpty(slot, -1, gensym(name), 4096, cols, 1, 0, 0, 0), 0);
  }
  void fill(int buffer, const char *name, std::vector<float> const &values, int cols,
            double rate = 100.)
  {
    // getTrack and the release at the end are a pair. If the track is missing, ASSERT_NE leaves
    // only this helper: the failure is recorded and the calling test goes on.
    KeLoTrkSt *t = kelo_getTrack(slot, buffer, kelo_getTrackIndex(slot, gensym(name)));
    ASSERT_NE(t, nullptr);
    // The whole vector is copied below, so its size has to be a multiple of cols. With 160 values
    // and 2 columns, 80 frames are inserted and exactly 160 floats written. A remainder would be
    // copied past the inserted frames.
    int frames = int(values.size()) / cols;
    keloTrk_insert(t, -1, frames, 0.);
    std::copy(values.begin(), values.end(), t->mxData);
    keloTrk_setSampleRate(t, rate);
    // Announces the new content only once frames, values and sample rate are all in place, while
    // the track is still held.
    keloTrk_changed(t);
    keloTrk_release(t);
  }
  void label(int buffer, const char *l)
  {
    // The label goes in as a symbol even when its text is a number such as "0.0", so turning it
    // into an int or float is left to the object under test.
    t_atom a;
    atom_setsym(&a, gensym(l));
    kelo_setBufferInfo(slot, gensym("label"), &a, buffer);
  }
};

std::vector<float> cluster(float cx, float cy, int n, unsigned seed)
{
  // The fixed seed makes the data repeatable from run to run. The values are laid out x, y, x, y,
  // so n points give 2n floats. Some tests store the result with one column instead, where n = 20
  // becomes 40 frames.
  std::mt19937 rng(seed);
  std::normal_distribution<float> g(0.f, 0.3f);
  std::vector<float> v;
  for (int i = 0; i < n; ++i)
    v.insert(v.end(), {cx + g(rng), cy + g(rng)});
  return v;
}

std::vector<std::string> statusLines(t_object *x)
{
  // Outlet 4 carries the status messages. The tests count on a call returning just the lines that
  // came since the previous call, so whoever polls has to collect them, as waitFor does.
  std::vector<std::string> r;
  for (auto &m : tavotest::outletsOf(x, 4))
    r.push_back(maxapi_host::message_text(m));
  return r;
}

// Waits for the all-finished list (the training runs in threads).
bool waitFor(t_object *x, std::vector<std::string> &lines, std::string const &what)
{
  // Bounded only against a hang: a loaded machine trains slowly.
  return tavotest::waitUntil([&] {
    // Deferred work only runs when the main thread gives it a turn, so the loop does that before
    // it looks at the outlet. Lines are added to what the caller already holds: before a second
    // training the vector must be cleared, or the old "training alldone" would end the wait at
    // once.
    maxapi_host::run_pending();
    for (auto &l : statusLines(x))
      lines.push_back(l);
    return std::find(lines.begin(), lines.end(), what) != lines.end();
  });
}

// The labels list follows "training alldone" from the training thread; waits
// until it has arrived too and returns it.
std::string labelsAfterAllDone(t_object *x, std::vector<std::string> &lines)
{
  // Call this after a successful waitFor: lines then holds at least one entry, which back() needs.
  // The labels list may already be there from the last poll, in which case the first check
  // succeeds. If the wait runs out, the last line is returned and the caller's comparison fails.
  tavotest::waitUntil([&] {
    maxapi_host::run_pending();
    for (auto &l : statusLines(x))
      lines.push_back(l);
    return lines.back().rfind("labels", 0) == 0;
  });
  return lines.back();
}

class KeloGmm : public tavotest::LayerTest {};

TEST_F(KeloGmm, LabelToAtom)
{
  // A leading whole number wins over the rest of the text, so "12abc" gives 12 and "3.5" gives 3.
  // When that number is zero the text is read as a float, so "0.5" stays 0.5 and "0.0" is a float,
  // while a plain "0" remains an int. "inf" stays a symbol and does not become an infinite number.
  struct Case {
    const char *label;
    short type;
    double value;
    const char *sym;
  } cases[] = {{"3", A_LONG, 3, ""},       {"12abc", A_LONG, 12, ""}, {"3.5", A_LONG, 3, ""},
               {"0.5", A_FLOAT, 0.5, ""},  {"0", A_LONG, 0, ""},      {"0.0", A_FLOAT, 0, ""},
               {"walk", A_SYM, 0, "walk"}, {"inf", A_SYM, 0, "inf"}};
  for (auto const &c : cases) {
    t_atom a;
    maxtev::labelToAtom(c.label, &a);
    EXPECT_EQ(atom_gettype(&a), c.type) << c.label;
    if (c.type == A_SYM)
      EXPECT_STREQ(atom_getsym(&a)->s_name, c.sym);
    else
      EXPECT_EQ(atom_getfloat(&a), c.value);
  }
}

TEST_F(KeloGmm, DefaultsArgumentsAndAttributeErrors)
{
  // The first argument names the container and the second the input track, which shows up in
  // trackid_input. The third leaves gaussians at its default of 10.
  t_object *x = make("kelo.gmr", "box1 acc 3");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(object_attr_getlong(x, gensym("gaussians")), 10);
  EXPECT_EQ(object_attr_getlong(x, gensym("EM_minsteps")), 10);
  EXPECT_EQ(object_attr_getlong(x, gensym("EM_maxsteps")), 0);
  EXPECT_EQ(object_attr_getlong(x, gensym("likelihoodwindow")), 1);
  EXPECT_EQ(object_attr_getlong(x, gensym("play")), 0);
  EXPECT_NEAR(object_attr_getfloat(x, gensym("EM_percentchg")), 0.01, 1e-9);
  EXPECT_EQ(object_attr_getsym(x, gensym("trackid_input")), gensym("acc"));
  EXPECT_EQ(object_attr_getsym(x, gensym("trackid_output")), gensym("sound"));
  std::vector<double> r = tavotest::attrNumbers(x, "regularization");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NEAR(r[0], 0.01, 1e-9);
  EXPECT_NEAR(r[1], 0.001, 1e-9);

  object_attr_setlong(x, gensym("gaussians"), 0); // clipped to 1 by the filter
  EXPECT_EQ(object_attr_getlong(x, gensym("gaussians")), 1);
  object_attr_setlong(x, gensym("mixtures"), 3); // alias of gaussians
  EXPECT_EQ(object_attr_getlong(x, gensym("gaussians")), 3);
  // Unlike gaussians, which is clipped, a step count below the range is refused with an error and
  // the old value of 10 stays.
  object_attr_setlong(x, gensym("EM_minsteps"), 0);
  EXPECT_EQ(tavotest::countConsole("Attribute value out of range. Range: [1 ; 4294967295]",
                                   maxapi_host::Console_kind::error),
            1);
  EXPECT_EQ(object_attr_getlong(x, gensym("EM_minsteps")), 10);
  // One number given to this two-value attribute replaces the first value only; the second keeps
  // its default of 0.001.
  object_attr_setfloat(x, gensym("regularization"), 0.1);
  r = tavotest::attrNumbers(x, "regularization");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NEAR(r[0], 0.1, 1e-7);
  EXPECT_NEAR(r[1], 0.001, 1e-9);

  char text[512] = "";
  // In the assist call 2 asks about an outlet and 1 about an inlet; the next argument is its
  // index. Outlet 3 is the one the recognition tests read the label from.
  object_method(x, gensym("assist"), nullptr, (void *)2, (void *)3, text);
  EXPECT_STREQ(text, "Likeliest label");
  object_method(x, gensym("assist"), nullptr, (void *)1, (void *)0, text);
  EXPECT_STREQ(text, "stream of motion parameters + messages");

  // Two ways to have no data: no container name at all, and a name that nothing is bound to. The
  // first also has to report "training allfailed" on the status outlet, so that a patch waiting
  // for the end of training is not left hanging.
  t_object *empty = make("kelo.gmm");
  maxapi_host::send(empty, 0, "train");
  EXPECT_EQ(tavotest::countConsole("No kelo container specified", maxapi_host::Console_kind::error),
            1);
  EXPECT_EQ(statusLines(empty), (std::vector<std::string>{"training allfailed"}));
  t_object *unbound = make("kelo.gmm", "nothere");
  maxapi_host::send(unbound, 0, "train");
  EXPECT_EQ(tavotest::countConsole("Cannot connect to kelo container nothere",
                                   maxapi_host::Console_kind::error),
            1);
}

TEST_F(KeloGmm, TrainsOnBuffersAndRecognises)
{
  Container c("gmmbox", 3);
  c.track("motion", 2);
  // The three centres lie 4 apart with a spread of 0.3, so the classes hardly overlap and the
  // recognition below is clear-cut.
  c.fill(0, "motion", cluster(0.f, 0.f, 80, 1), 2);
  c.fill(1, "motion", cluster(4.f, 4.f, 80, 2), 2);
  c.fill(2, "motion", cluster(0.f, 4.f, 80, 3), 2);
  c.label(2, "left hand");
  t_atom off;
  atom_setlong(&off, 0);
  t_object *x = make("kelo.gmm", "gmmbox motion @gaussians 1 @EM_maxsteps 10");
  ASSERT_NE(x, nullptr);
  maxapi_host::send(x, 0, "train");
  std::vector<std::string> lines;
  ASSERT_TRUE(waitFor(x, lines, "training alldone")) << tavotest::consoleText();
  // Buffers 0 and 1 were given no label and get 1 and 2, their index plus one. The space in "left
  // hand" becomes an underscore on output.
  EXPECT_EQ(labelsAfterAllDone(x, lines), "labels 1 2 left_hand");
  t_atom a;
  // The test never set "label" for buffer 0 or "active" for buffer 1, yet both can be read from
  // the container afterwards, the label as an int.
  EXPECT_GT(kelo_getBufferInfo(c.slot, gensym("label"), &a, 0), 0);
  EXPECT_EQ(atom_getlong(&a), 1);
  EXPECT_GT(kelo_getBufferInfo(c.slot, gensym("active"), &a, 1), 0);
  EXPECT_EQ(atom_getlong(&a), 1);

  object_attr_setlong(x, gensym("play"), 1);
  maxapi_host::clear_outlet_messages();
  // The point lies next to the centre (4, 4) of buffer 1, hence label 2. The model has two
  // dimensions, so the third value, 7, has to be ignored.
  maxapi_host::send(x, 0, "list 4.1 3.9 7");
  auto out = tavotest::outletsOf(x);
  ASSERT_GE(out.size(), 4u);
  // Messages leave from the right-hand outlet to the left, as is usual in Max: label on 3, model
  // parameters on 2, then outlet 0 with the log-likelihoods just before the likelihoods. A patch
  // can therefore rely on the label being there when the likelihoods arrive.
  EXPECT_EQ(out[0].outlet, 3);
  EXPECT_EQ(maxapi_host::message_text(out[0]), "int 2");
  EXPECT_EQ(out[1].outlet, 2);
  EXPECT_EQ(maxapi_host::message_text(out[1]).rfind("model 1 beta", 0), 0u);
  EXPECT_EQ(out[out.size() - 2].outlet, 0);
  EXPECT_EQ(maxapi_host::message_text(out[out.size() - 2]).rfind("loglikelihood", 0), 0u);
  std::vector<double> lik = tavotest::numbers(out.back());
  ASSERT_EQ(lik.size(), 3u); // after the selector "likelihood", one value per class
  // The likelihoods are normalised to a sum of 1. Index 1 is class 2, the one the point belongs
  // to.
  EXPECT_NEAR(lik[0] + lik[1] + lik[2], 1., 1e-6);
  EXPECT_GT(lik[1], 0.9);
  // Outlet 1 is where the regression model sends its output values. This model has no output
  // track, so it must stay silent.
  for (auto const &m : out)
    EXPECT_NE(m.outlet, 1);
  // Lists can arrive at a high rate, so the same complaint must not be repeated: two short lists
  // give one error.
  maxapi_host::send(x, 0, "list 1");
  maxapi_host::send(x, 0, "list 1");
  EXPECT_EQ(tavotest::countConsole("the input list is too short", maxapi_host::Console_kind::error),
            1);

  maxapi_host::clear_outlet_messages();
  maxapi_host::send(x, 0, "dump");
  std::vector<std::string> dump = statusLines(x);
  ASSERT_EQ(dump.size(), 8u);
  EXPECT_EQ(dump[0], "dump models 3");
  EXPECT_EQ(dump[1], "dump dimension 2");
  EXPECT_EQ(dump[7], "dump likelihoodwindow 1");

  // An unknown label does not stop the removal of the known one. The error goes to the console,
  // and the status outlet shows the removal followed by the labels that are left.
  maxapi_host::send(x, 0, "remove 2 zz");
  EXPECT_EQ(tavotest::countConsole("Class zz does not exist", maxapi_host::Console_kind::error), 1);
  std::vector<std::string> rm = statusLines(x);
  ASSERT_EQ(rm.size(), 2u);
  EXPECT_EQ(rm[0], "remove 2");
  EXPECT_EQ(rm[1], "labels 1 left_hand");

  // write then read reproduce the model
  tavotest::TempFolder dir;
  std::string base = dir.file("model");
  // The extension is added when missing and not doubled when present, so both writes report the
  // same file name.
  maxapi_host::send(x, 0, "write " + base);
  maxapi_host::run_pending();
  EXPECT_EQ(statusLines(x), (std::vector<std::string>{"write " + base + ".json"}));
  maxapi_host::send(x, 0, "write " + base + ".json");
  maxapi_host::run_pending();
  EXPECT_EQ(statusLines(x), (std::vector<std::string>{"write " + base + ".json"}));
  t_object *y = make("kelo.gmm");
  maxapi_host::send(y, 0, "read " + base + ".json");
  maxapi_host::run_pending();
  EXPECT_EQ(statusLines(y), (std::vector<std::string>{"read " + base + ".json"}));
  maxapi_host::send(y, 0, "getlabels");
  EXPECT_EQ(statusLines(y), (std::vector<std::string>{"labels 1 left_hand"}));
  // The temporary stream is destroyed at the end of this statement, which closes the file and puts
  // its text on disk before the read starts.
  std::ofstream(dir.file("bad.json")) << "not json";
  maxapi_host::send(y, 0, "read " + dir.file("bad.json"));
  maxapi_host::run_pending();
  EXPECT_EQ(tavotest::countConsole("Cannot Parse Json File", maxapi_host::Console_kind::error), 1);
}

// The search path finds files only: a folder named, in the default folder or
// by its whole path, is said to be a folder, in every build of the template.
TEST_F(KeloGmm, ReadOfAFolderSaysItIsAFolder)
{
  tavotest::TempFolder dir;
  std::filesystem::create_directories(dir.file("adir"));
  // Lets the bare name "adir" be looked up in the temporary folder; the second case reaches the
  // same folder by its whole path.
  maxapi_host::set_setting("defaultpath", dir.path());
  const struct {
    std::string name, text;
  } cases[] = {
      {"adir", "can't read file adir: it is a folder"},
      {dir.file("adir"), "can't read file " + dir.file("adir") + ": it is a folder"},
      {"nowhere", "can't find file nowhere"},
  };
  for (const char *cls : {"kelo.gmm", "kelo.gmr", "kelo.tev", "kelo.hhmm"}) {
    t_object *x = make(cls);
    ASSERT_NE(x, nullptr) << cls;
    for (const auto &c : cases) {
      // Clearing before each case keeps the expected count at one, as the same texts come up again
      // for the next class.
      maxapi_host::clear_console();
      maxapi_host::send(x, 0, "read " + c.name);
      maxapi_host::run_pending();
      EXPECT_EQ(tavotest::countConsole(c.text, maxapi_host::Console_kind::error), 1)
          << cls << " " << c.name << "\n"
          << tavotest::consoleText();
      // A failed read speaks on the console only; no "read" line may appear on the status outlet,
      // since that would announce success.
      EXPECT_TRUE(statusLines(x).empty()) << cls << " " << c.name;
    }
  }
  maxapi_host::clear_setting("defaultpath");
}

// Values near the largest floats give a covariance that is not finite: the
// training of that class fails with an error, the other class trains, and
// what is written then reads back into a second object, for every model kind.
TEST_F(KeloGmm, TrainingToParametersThatAreNotFiniteFails)
{
  // The values go to the input of a model of one stream, to the output of
  // one of two.
  const struct {
    const char *kind;
    bool bimodal;
  } kinds[] = {{"kelo.gmm", false}, {"kelo.gmr", true}, {"kelo.hhmm", false}, {"kelo.tev", true}};
  for (auto const &[kind, bimodal] : kinds) {
    SCOPED_TRACE(kind);
    maxapi_host::clear_console();
    // The kind is part of the name, so each round binds a container of its own, for example
    // "hugekelo.gmm".
    const std::string box = std::string("huge") + kind;
    Container c(box.c_str(), 2);
    c.track("motion", 2);
    c.track("sound", 1);
    for (int b : {0, 1}) {
      // Motion has 40 points in two columns; sound has 20 points stored in one column, which is 40
      // frames too. Both tracks of a buffer therefore have equal length.
      std::vector<float> motion = cluster(0.f, 0.f, 40, 1 + b),
                         sound = cluster(1.f, 1.f, 20, 3 + b);
      std::vector<float> &huge = bimodal ? sound : motion;
      // Only buffer 1 is spoiled. For motion the step of 2 touches the first column alone, going
      // -3e38, 3e38, -3e38 at i = 0, 2, 4. For sound each value is replaced and one in four is
      // negative. The numbers themselves are still finite, as the largest float is about 3.4e38.
      for (std::size_t i = 0; b == 1 && i < huge.size(); i += bimodal ? 1 : 2)
        huge[i] = i % 4 ? 3e38f : -3e38f;
      c.fill(b, "motion", motion, 2);
      c.fill(b, "sound", sound, 1);
    }
    t_object *x = make(kind, box + " motion @gaussians 1 @EM_maxsteps 10");
    ASSERT_NE(x, nullptr);
    maxapi_host::send(x, 0, "train");
    std::vector<std::string> lines;
    // One class that trained is enough for "training alldone"; the failed one reports its own
    // "training 2 error" and is missing from the labels.
    ASSERT_TRUE(waitFor(x, lines, "training alldone")) << tavotest::consoleText();
    EXPECT_EQ(labelsAfterAllDone(x, lines), "labels 1");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "training 2 error"), lines.end());
    EXPECT_EQ(
        tavotest::countConsole("training of class 2 failed: its parameters are not finite numbers",
                               maxapi_host::Console_kind::error),
        1)
        << tavotest::consoleText();

    tavotest::TempFolder dir;
    const std::string file = dir.file("model.json");
    maxapi_host::send(x, 0, "write " + file);
    maxapi_host::run_pending();
    EXPECT_EQ(statusLines(x), (std::vector<std::string>{"write " + file}));
    // The second object gets no container and no arguments, so the label it lists can only have
    // come from the file.
    t_object *y = make(kind);
    maxapi_host::send(y, 0, "read " + file);
    maxapi_host::run_pending();
    EXPECT_EQ(statusLines(y), (std::vector<std::string>{"read " + file}))
        << tavotest::consoleText();
    maxapi_host::send(y, 0, "getlabels");
    EXPECT_EQ(statusLines(y), (std::vector<std::string>{"labels 1"}));
    EXPECT_EQ(tavotest::countConsole("Cannot Parse Json File", maxapi_host::Console_kind::error),
              0);
  }
}

TEST_F(KeloGmm, RegressionOfTheBimodalBuild)
{
  Container c("gmrbox", 1);
  c.track("motion", 1);
  c.track("sound", 1);
  std::vector<float> xs, ys;
  std::mt19937 rng(7);
  std::normal_distribution<float> n(0.f, 0.05f);
  for (int i = 0; i < 200; ++i) {
    // The input runs from 0 to 1.99 and the sound follows 2v + 1 with a little noise. One gaussian
    // describes such a line, so an input of 1.5 should give 2 * 1.5 + 1 = 4.
    float v = float(i) / 100.f;
    xs.push_back(v);
    ys.push_back(2.f * v + 1.f + n(rng));
  }
  c.fill(0, "motion", xs, 1);
  c.fill(0, "sound", ys, 1);
  t_object *x = make("kelo.gmr", "gmrbox @gaussians 1 @EM_maxsteps 5 @play 1");
  maxapi_host::send(x, 0, "train");
  std::vector<std::string> lines;
  ASSERT_TRUE(waitFor(x, lines, "training alldone")) << tavotest::consoleText();
  maxapi_host::run_pending(); // primes playing on the main thread
  maxapi_host::clear_outlet_messages();
  maxapi_host::send(x, 0, "float 1.5");
  auto out = tavotest::outletsOf(x, 1);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NEAR(tavotest::numbers(out[0])[0], 4.0, 0.05);

  // widths differing between buffers
  Container d("gmrbad", 2);
  d.track("motion", 1);
  d.track("sound", 1);
  d.fill(0, "motion", xs, 1);
  d.fill(0, "sound", ys, 1);
  d.fill(1, "motion", xs, 1);
  // Buffer 1 has its sound at a rate of 50 while its motion is at 100. Widths and frame counts are
  // the same everywhere, so the rate is the only thing that can be refused.
  d.fill(1, "sound", ys, 1, 50.);
  t_object *z = make("kelo.gmr", "gmrbad");
  maxapi_host::send(z, 0, "train");
  // The console is read without waiting, so the check has to take place inside the train call,
  // before a thread is started.
  EXPECT_EQ(tavotest::countConsole("Error: motion and sound tracks must have the same samplerate",
                                   maxapi_host::Console_kind::error),
            1);
}

TEST_F(KeloGmm, FreedWhileTrainingAndAborted)
{
  Container c("busybox", 2);
  c.track("motion", 2);
  c.fill(0, "motion", cluster(0.f, 0.f, 2000, 4), 2);
  c.fill(1, "motion", cluster(3.f, 3.f, 2000, 5), 2);
  for (int i = 0; i < 5; ++i) {
    // Many points and at least 500 steps keep the training busy, so that the object is likely to
    // be freed in the middle of it.
    t_object *x = make("kelo.gmm", "busybox @gaussians 3 @EM_minsteps 500");
    maxapi_host::send(x, 0, "train");
    // The pause grows from 0 to 12 ms so that the free or abort meets the training at different
    // stages. Rounds 1 and 3 abort first; the others are freed straight away.
    std::this_thread::sleep_for(std::chrono::milliseconds(i * 3));
    if (i % 2) {
      maxapi_host::send(x, 0, "abort");
      std::vector<std::string> lines = statusLines(x);
      bool cancelled = false;
      for (auto &l : lines)
        cancelled = cancelled || l.find("canceled") != std::string::npos;
      // Any status line is accepted, because the classes may have finished before the abort came.
      EXPECT_TRUE(cancelled || !lines.empty());
    }
    drop(x);
    // Gives calls that the training deferred a chance to run after the object is gone; they must
    // not touch it.
    maxapi_host::run_pending();
  }
}

} // namespace

namespace {

TEST_F(KeloGmm, DictionariesAndClassParameters)
{
  Container c("dictbox", 2);
  c.track("motion", 2);
  c.fill(0, "motion", cluster(0.f, 0.f, 60, 8), 2);
  c.fill(1, "motion", cluster(3.f, 3.f, 60, 9), 2);
  t_object *x = make("kelo.gmm", "dictbox @gaussians 2 @EM_maxsteps 5");
  // Gives class 1 parameters of its own before anything is trained. Its dump then lists them,
  // while class 2 is reported as "default" because it still follows the object's attributes.
  maxapi_host::send(x, 0, "class 1 set gaussians 1");
  maxapi_host::send(x, 0, "class 1 dump");
  maxapi_host::send(x, 0, "class 2 dump");
  // Here 0 is an error and leaves the class as it was, whereas the object's own gaussians
  // attribute clips 0 to 1.
  maxapi_host::send(x, 0, "class 1 set gaussians 0");
  EXPECT_EQ(tavotest::countConsole("An error occured while setting the attribute",
                                   maxapi_host::Console_kind::error),
            1);
  maxapi_host::send(x, 0, "class x");
  EXPECT_EQ(tavotest::countConsole("Method 'class' takes at least 2 arguments.",
                                   maxapi_host::Console_kind::warning),
            1);
  // Three lines in total: two for class 1 and one for class 2. The failed set and the short "class
  // x" leave nothing on the status outlet.
  std::vector<std::string> lines = statusLines(x);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "dump class 1 gaussians 1");
  EXPECT_EQ(lines[1].rfind("dump class 1 regularization", 0), 0u);
  EXPECT_EQ(lines[2], "dump class 2 default");

  maxapi_host::send(x, 0, "train");
  std::vector<std::string> done;
  ASSERT_TRUE(waitFor(x, done, "training alldone"));
  // The labels list comes from the training thread after "alldone".
  EXPECT_EQ(labelsAfterAllDone(x, done), "labels 1 2");
  t_symbol *name = gensym("maxtev_model");
  // The dictionary is registered under its name so that both objects can find it by symbol. It is
  // freed at the end, after the last use of that name.
  t_dictionary *d = dictobj_register(dictionary_new(), &name);
  ASSERT_NE(d, nullptr);
  maxapi_host::send(x, 0, "todict maxtev_model");
  maxapi_host::run_pending();
  EXPECT_EQ(statusLines(x), (std::vector<std::string>{"todict maxtev_model"}));
  EXPECT_GT(dictionary_getentrycount(d), 0);
  t_object *y = make("kelo.gmm");
  maxapi_host::send(y, 0, "fromdict maxtev_model");
  maxapi_host::run_pending();
  EXPECT_EQ(statusLines(y), (std::vector<std::string>{"fromdict maxtev_model"}))
      << tavotest::consoleText();
  maxapi_host::send(y, 0, "getlabels");
  EXPECT_EQ(statusLines(y), (std::vector<std::string>{"labels 1 2"}));
  maxapi_host::send(y, 0, "dump");
  std::vector<std::string> dump = statusLines(y);
  ASSERT_GE(dump.size(), 2u);
  EXPECT_EQ(dump[1], "dump dimension 2");
  maxapi_host::send(y, 0, "configuration nodict");
  EXPECT_EQ(tavotest::countConsole("unable to reference dictionary named nodict",
                                   maxapi_host::Console_kind::error),
            1);
  object_free(d);
}

} // namespace

namespace {

// Live lists from a scheduler thread while the main thread trains, aborts,
// reads, reads from a dictionary and frees objects.
TEST_F(KeloGmm, ListsFromTheSchedulerThreadDuringMainThreadWork)
{
  Container c("stressbox", 2);
  c.track("motion", 2);
  c.fill(0, "motion", cluster(0.f, 0.f, 400, 11), 2);
  c.fill(1, "motion", cluster(3.f, 3.f, 400, 12), 2);
  tavotest::TempFolder dir;
  t_symbol *dname = gensym("maxtev_stress");
  t_dictionary *d = dictobj_register(dictionary_new(), &dname);
  {
    // Prepares a trained model both as a file and as a dictionary, for the rounds below to load
    // while lists are coming in.
    t_object *seed = make("kelo.gmm", "stressbox @gaussians 2 @EM_maxsteps 3");
    maxapi_host::send(seed, 0, "train");
    std::vector<std::string> lines;
    ASSERT_TRUE(waitFor(seed, lines, "training alldone"));
    maxapi_host::send(seed, 0, "write " + dir.file("m.json"));
    maxapi_host::send(seed, 0, "todict maxtev_stress");
    // Writing and filling the dictionary are deferred, so they have to be carried out here before
    // a round reads either of them.
    maxapi_host::run_pending();
  }
  for (int round = 0; round < 4; ++round) {
    t_object *x = make("kelo.gmm", "stressbox @gaussians 2 @EM_minsteps 20 @play 1");
    maxapi_host::send(x, 0, "read " + dir.file("m.json"));
    maxapi_host::run_pending();
    std::atomic<bool> stop{false};
    // The rounds check no values: the test passes if the object gets through the overlapping calls
    // without crashing or hanging.
    std::thread scheduler([&] {
      maxapi_host::set_scheduler_thread();
      t_atom a[2];
      for (int i = 0; !stop; ++i) {
        // The two values sweep from 0 to 2.99 and from 0 to 2.98, so the points wander between the
        // two cluster centres.
        atom_setfloat(a, 0.01 * (i % 300));
        atom_setfloat(a + 1, 0.02 * (i % 150));
        // Calls the method directly, so the list is handled on this thread and truly overlaps with
        // the main thread's work.
        object_method_typed(x, gensym("list"), 2, a, nullptr);
      }
    });
    for (int k = 0; k < 3; ++k) {
      maxapi_host::send(x, 0, "train");
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      // The middle pass aborts the training; the first and last leave it running, so the reads
      // that follow replace the model under a live training.
      maxapi_host::send(x, 0, k % 2 ? "abort" : "getlabels");
      maxapi_host::send(x, 0, "fromdict maxtev_stress");
      maxapi_host::send(x, 0, "read " + dir.file("m.json"));
      maxapi_host::run_pending();
    }
    stop = true;
    // The thread uses x, so it has to be stopped and joined before the object is dropped.
    scheduler.join();
    drop(x); // may still be training
    maxapi_host::run_pending();
  }
  object_free(d);
}

} // namespace

namespace {

TEST_F(KeloGmm, TrainingLabelsAbortAndDialogs)
{
  Container c("labelbox", 3);
  c.track("motion", 3);
  for (int b = 0; b < 3; ++b) {
    std::vector<float> v;
    std::mt19937 rng(20 + b);
    std::normal_distribution<float> g(0.f, 0.2f);
    // Buffer b is centred on (b, 0, 0), so the first value of a list picks the class in the checks
    // further down.
    for (int t = 0; t < 100; ++t)
      v.insert(v.end(), {float(b) + g(rng), g(rng), g(rng)});
    c.fill(b, "motion", v, 3);
  }
  // The three labels cover the three kinds of output: a symbol, an int stored as an int atom, and
  // text that reads as a float.
  c.label(0, "walk");
  t_atom two;
  atom_setlong(&two, 2);
  kelo_setBufferInfo(c.slot, gensym("label"), &two, 1);
  c.label(2, "0.0");
  t_object *x = make("kelo.gmm", "labelbox @gaussians 1 @EM_maxsteps 3 @play 1");
  // The unknown label is reported and the known one is still trained.
  maxapi_host::send(x, 0, "train walk zzz");
  EXPECT_EQ(tavotest::countConsole("Class zzz does not exist", maxapi_host::Console_kind::error),
            1);
  std::vector<std::string> lines;
  ASSERT_TRUE(waitFor(x, lines, "training alldone"));
  EXPECT_EQ(labelsAfterAllDone(x, lines), "labels walk");
  // Training one label keeps the classes trained before. The list is sorted with the number ahead
  // of the symbol, not in the order of training.
  maxapi_host::send(x, 0, "train 2");
  // Drops the lines of the previous training, whose "training alldone" would satisfy the wait
  // immediately.
  lines.clear();
  ASSERT_TRUE(waitFor(x, lines, "training alldone"));
  EXPECT_EQ(labelsAfterAllDone(x, lines), "labels 2 walk");
  maxapi_host::send(x, 0, "train");
  lines.clear();
  ASSERT_TRUE(waitFor(x, lines, "training alldone"));
  maxapi_host::run_pending();

  // three values per frame: extra atoms ignored, labels as ints, floats and symbols
  struct Case {
    const char *list;
    const char *label;
  } cases[] = {{"list 1 0 0 9", "int 2"}, {"list 2 0 0", "float 0"}, {"list 0 0 0", "walk"}};
  for (auto const &k : cases) {
    maxapi_host::clear_outlet_messages();
    maxapi_host::send(x, 0, k.list);
    auto out = tavotest::outletsOf(x, 3);
    ASSERT_EQ(out.size(), 1u) << k.list;
    EXPECT_EQ(maxapi_host::message_text(out[0]), k.label) << k.list;
  }

  // abort: the running classes report "canceled", then the all-finished lists
  object_attr_setlong(x, gensym("EM_minsteps"), 100000);
  object_attr_setlong(x, gensym("EM_maxsteps"), 0);
  maxapi_host::clear_outlet_messages();
  maxapi_host::send(x, 0, "train");
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  maxapi_host::send(x, 0, "abort");
  // Read with no turn for deferred work, so the cancellations, the summary and the labels list
  // must have been sent by the time abort returns.
  std::vector<std::string> ab = statusLines(x);
  int cancelled = 0, done = 0;
  for (auto &l : ab) {
    cancelled += l.find(" canceled") != std::string::npos;
    // Counts lines that end in " done" with the space. "training alldone" ends in "ldone" and is
    // not counted as a class. The size check comes first so that size() - 5 can't wrap around for
    // short lines.
    done += l.size() > 5 && l.compare(l.size() - 5, 5, " done") == 0;
  }
  EXPECT_GE(cancelled, 1);
  ASSERT_GE(ab.size(), 2u);
  // A class may converge before the abort reaches it: the summary follows
  // what the classes reported, whatever the interleaving.
  EXPECT_EQ(ab[ab.size() - 2], done > 0 ? "training alldone" : "training allfailed");

  // With no answer set for the save dialog, a write without a name ends up without a file and has
  // to say so.
  maxapi_host::clear_setting("dialog.save");
  maxapi_host::send(x, 0, "write");
  maxapi_host::run_pending();
  EXPECT_EQ(tavotest::countConsole("Invalid file name", maxapi_host::Console_kind::error), 1);
  maxapi_host::clear_setting("dialog.open");
  int before = int(maxapi_host::console().size());
  maxapi_host::send(x, 0, "read");
  maxapi_host::run_pending();
  // A cancelled open dialog: the object says nothing of its own, the layer
  // says why the dialog cancelled.
  const std::vector<maxapi_host::Console_line> after = maxapi_host::console();
  ASSERT_EQ(int(after.size()), before + 1);
  EXPECT_EQ(after.back().text, "open dialog cancelled: set \"dialog.open\" to the file to open");
}

// A train of named labels on a set without phrases: each label is a class
// the set does not hold; a train without labels only warns.
TEST_F(KeloGmm, NamedLabelsOnAnEmptySetAreMissingClasses)
{
  Container c("emptybox", 2);
  c.track("motion", 2);
  t_object *x = make("kelo.gmm", "emptybox motion");
  ASSERT_NE(x, nullptr);
  maxapi_host::send(x, 0, "train walk");
  EXPECT_EQ(tavotest::countConsole("Class walk does not exist", maxapi_host::Console_kind::error),
            1)
      << tavotest::consoleText();
  // Named labels and an empty set are told apart: the first train gives only the missing class,
  // the second only the warning. The later count of one shows that the second adds no further
  // error.
  EXPECT_EQ(tavotest::countConsole("nothing to train", maxapi_host::Console_kind::warning), 0);
  maxapi_host::send(x, 0, "train");
  EXPECT_EQ(tavotest::countConsole("nothing to train", maxapi_host::Console_kind::warning), 1);
  EXPECT_EQ(tavotest::countConsole("does not exist", maxapi_host::Console_kind::error), 1);
  EXPECT_TRUE(statusLines(x).empty());
}

// Set on outlet 4 from the training thread, an attribute of more atoms than a
// deferred call carries (its count is a short) is refused, not narrowed.
struct BigSetter {
  // Max addresses an object through its t_object, so this has to be the first member.
  t_object ob;
};
// The test sets these on the main thread and the handler uses them on the training thread, hence
// atomics.
std::atomic<t_object *> bigTarget{nullptr};
std::atomic<bool> bigSent{false}, bigLabels{false};

void bigSetterAnything(BigSetter *, t_symbol *s, long, t_atom *)
{
  // Noted before the early return below, because the labels list comes after the message that
  // triggered the big set.
  if (s == gensym("labels"))
    bigLabels = true;
  // exchange returns the previous value, so only the first message gets past this point.
  if (bigSent.exchange(true))
    return;
  // A short ends at 32767, so 40000 would turn into 40000 - 65536 = -25536 if it were narrowed.
  // The atoms hold 2 while the object has 1, so a value that slipped through would show.
  std::vector<t_atom> big(40000);
  for (t_atom &a : big)
    atom_setlong(&a, 2);
  object_attr_setvalueof(bigTarget.load(), gensym("gaussians"), long(big.size()), big.data());
}

TEST_F(KeloGmm, DeferredAttributeOfTooManyAtomsIsRefused)
{
  // The static keeps the class registration to one, even if the test is repeated in the same
  // process.
  static t_class *k = [] {
    t_class *c = class_new("maxtevtest.bigsetter", nullptr, nullptr, sizeof(BigSetter), nullptr, 0);
    class_addmethod(c, (method)bigSetterAnything, "anything", A_GIMME, 0);
    class_register(gensym("nobox"), c);
    return c;
  }();
  Container c("bigbox", 2);
  c.track("motion", 2);
  c.fill(0, "motion", cluster(0.f, 0.f, 40, 5), 2);
  c.fill(1, "motion", cluster(3.f, 3.f, 40, 6), 2);
  t_object *x = make("kelo.gmm", "bigbox motion @gaussians 1 @EM_maxsteps 5");
  ASSERT_NE(x, nullptr);
  t_object *setter = static_cast<t_object *>(object_alloc(k));
  // Target and flags are set before the connection is made, so the handler can't run with a null
  // target or with flags left from an earlier run.
  bigTarget = x;
  bigSent = bigLabels = false;
  ASSERT_TRUE(maxapi_host::connect(x, 4, setter, 0));
  maxapi_host::send(x, 0, "train");
  // The labels list is the last the training thread sends.
  ASSERT_TRUE(tavotest::waitUntil([&] {
    maxapi_host::run_pending();
    return bigLabels.load();
  }));
  // The flag can rise while deferred calls are still queued; one more turn lets the refused set,
  // and any other leftover, come through before the checks.
  maxapi_host::run_pending();
  EXPECT_TRUE(bigSent.load());
  EXPECT_EQ(
      tavotest::countConsole("gaussians: 40000 values, more than a deferred attribute carries",
                             maxapi_host::Console_kind::error),
      1)
      << tavotest::consoleText();
  EXPECT_EQ(object_attr_getlong(x, gensym("gaussians")), 1);
  drop(x); // its trainings joined before the setter goes
  object_free(setter);
}

} // namespace

namespace {

class KeloGmmGaps : public tavotest::LayerTest {};

TEST_F(KeloGmmGaps, AliasesSetAndGetTheirAttribute)
{
  // Each pair is set under one name and read under the other, in both directions. The last row
  // gives one value only, and the second then shows the default 0.001, which is why a fresh object
  // is made per case.
  struct Case {
    const char *set;
    const char *get;
    std::vector<double> values;
    std::vector<double> expected;
  } cases[] = {{"mixtures", "gaussians", {4}, {4}},
               {"gaussians", "mixtures", {2}, {2}},
               {"varianceoffset", "regularization", {0.2, 0.005}, {0.2, 0.005}},
               {"regularization", "varianceoffset", {0.3, 0.002}, {0.3, 0.002}},
               {"varianceoffset", "regularization", {0.05}, {0.05, 0.001}}};
  for (char const *cls : {"kelo.gmm", "kelo.gmr"}) {
    for (auto const &c : cases) {
      t_object *x = make(cls);
      ASSERT_NE(x, nullptr);
      std::vector<t_atom> in(c.values.size());
      for (std::size_t i = 0; i < c.values.size(); ++i)
        atom_setfloat(&in[i], c.values[i]);
      object_attr_setvalueof(x, gensym(c.set), long(in.size()), in.data());
      // A zero count and a null pointer ask the call to allocate the atoms itself; the caller then
      // frees them with sysmem_freeptr.
      long ac = 0;
      t_atom *av = nullptr;
      object_attr_getvalueof(x, gensym(c.get), &ac, &av);
      ASSERT_EQ(ac, long(c.expected.size())) << cls << " " << c.set;
      for (long i = 0; i < ac; ++i)
        EXPECT_NEAR(atom_getfloat(av + i), c.expected[std::size_t(i)], 1e-7)
            << cls << " " << c.set << " " << i;
      sysmem_freeptr(av);
      drop(x);
    }
  }
}

TEST_F(KeloGmmGaps, WidthsDifferingAmongBuffersAreReported)
{
  struct Case {
    const char *cls;
    int first, second;
    const char *text;
  } cases[] = {
      {"kelo.gmm", 3, 4,
       "Error: Dimensions are not homogenous among buffers (container box1, track 'motion')"},
      {"kelo.gmm", 4, 3,
       "Error: Dimensions are not homogenous among buffers (container box1, track 'motion')"},
  };
  for (auto const &c : cases) {
    Container box("box1", 2);
    box.track("motion", c.first);
    int t = kelo_getTrackIndex(box.slot, gensym("motion"));
    // Replaces the track in buffer 1 only, so that one name has two widths in the same container.
    ASSERT_GE(kelo_replaceTrack(box.slot, 1, t, 4096, c.second, 1, 0, 0, 0, 0), 0);
    // cluster returns two floats per point, so 60 * 3 / 2 = 90 points give 180 values, or 60
    // frames of width 3. Width 4 gives 60 frames as well, which leaves the width as the only
    // difference.
    box.fill(0, "motion", cluster(0.f, 0.f, 60 * c.first / 2, 1), c.first);
    box.fill(1, "motion", cluster(0.f, 0.f, 60 * c.second / 2, 2), c.second);
    t_object *x = make(c.cls, "box1 motion @gaussians 1");
    ASSERT_NE(x, nullptr);
    maxapi_host::send(x, 0, "train");
    std::vector<std::string> lines;
    // There is no final message to wait for here, so a fixed number of turns gathers whatever
    // might still come.
    for (int i = 0; i < 50; ++i) {
      maxapi_host::run_pending();
      for (auto &l : statusLines(x))
        lines.push_back(l);
    }
    EXPECT_EQ(tavotest::countConsole(c.text, maxapi_host::Console_kind::error), 1)
        << c.first << " " << c.second << "\n"
        << tavotest::consoleText();
    for (auto &l : lines)
      EXPECT_NE(l, "training alldone");
    drop(x);
    // Both cases give the same text, so a line left over from the first would spoil the second
    // count.
    maxapi_host::clear_console();
  }
}

TEST_F(KeloGmmGaps, EachClassReportsProgressionThenDoneBeforeAllDone)
{
  struct Case {
    const char *cls;
    std::vector<std::string> labels;
  } cases[] = {{"kelo.gmm", {"1", "2"}}, {"kelo.gmm", {"a", "b", "c"}}, {"kelo.gmr", {"1"}}};
  int n = 0;
  for (auto const &c : cases) {
    std::string name = "progbox" + std::to_string(n++);
    Container box(name.c_str(), int(c.labels.size()));
    box.track("motion", 2);
    if (std::string(c.cls) == "kelo.gmr")
      box.track("sound", 2);
    for (std::size_t b = 0; b < c.labels.size(); ++b) {
      box.fill(int(b), "motion", cluster(float(b) * 3.f, 0.f, 80, unsigned(b + 1)), 2);
      if (std::string(c.cls) == "kelo.gmr")
        box.fill(int(b), "sound", cluster(1.f, float(b), 80, unsigned(b + 9)), 2);
      box.label(int(b), c.labels[b].c_str());
    }
    t_object *x = make(c.cls, name + " motion @gaussians 1 @EM_maxsteps 5");
    ASSERT_NE(x, nullptr);
    maxapi_host::send(x, 0, "train");
    std::vector<std::string> lines;
    ASSERT_TRUE(waitFor(x, lines, "training alldone")) << tavotest::consoleText();
    // This search has no bound of its own; it ends because waitFor has just confirmed that the
    // line is there.
    std::size_t all = 0;
    while (lines[all] != "training alldone")
      ++all;
    for (auto const &l : c.labels) {
      std::string prefix = "training " + l + " progression ";
      // The number of lines stands for "not seen". If a class never reports progress or never
      // finishes, the index stays at that value and a comparison below fails.
      std::size_t firstProgress = lines.size(), done = lines.size(), dones = 0;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(prefix, 0) == 0) {
          firstProgress = std::min(firstProgress, i);
          double v = std::stod(lines[i].substr(prefix.size()));
          EXPECT_GE(v, 0.) << lines[i];
          EXPECT_LE(v, 1.) << lines[i];
          // done is still the line count until the class has finished, so this passes for progress
          // before the end and fails for any after it.
          EXPECT_LT(i, done) << "progression after done: " << lines[i];
        }
        if (lines[i] == "training " + l + " done") {
          done = std::min(done, i);
          ++dones;
        }
      }
      EXPECT_LT(firstProgress, done) << c.cls << " " << l;
      EXPECT_LT(done, all) << c.cls << " " << l;
      EXPECT_EQ(dones, 1u) << c.cls << " " << l;
    }
    drop(x);
  }
}

TEST_F(KeloGmmGaps, MarkerPhrasesUnderTwoFramesGiveNoPhrase)
{
  // Buffer 0 always holds a long marked phrase; buffer 1's marker lasts
  // "duration" ms at 100 Hz, so its class exists only from 2 frames on.
  struct Case {
    float duration;
    const char *labels;
  } cases[] = {{0.f, "labels 1"},
               {10.f, "labels 1"},
               {19.f, "labels 1"},
               {20.f, "labels 1 2"},
               {500.f, "labels 1 2"}};
  int n = 0;
  for (auto const &c : cases) {
    std::string name = "markbox" + std::to_string(n++);
    Container box(name.c_str(), 2);
    box.track("motion", 2);
    // Unlike the tracks made by track(), this one has to come with time tags, since a marker is a
    // time and a duration; the check on timeTags below confirms it.
    ASSERT_GE(kelo_addTrackEmpty(box.slot, -1, gensym("marks"), 16, 1, 1, 0, 1, 0), 0);
    box.fill(0, "motion", cluster(0.f, 0.f, 80, 1), 2);
    box.fill(1, "motion", cluster(3.f, 3.f, 80, 2), 2);
    float durations[2] = {500.f, c.duration};
    for (int b = 0; b < 2; ++b) {
      KeLoTrkSt *m = kelo_getTrack(box.slot, b, kelo_getTrackIndex(box.slot, gensym("marks")));
      ASSERT_NE(m, nullptr);
      keloTrk_insert(m, -1, 1, 0.);
      ASSERT_NE(m->timeTags, nullptr);
      // The marker starts at 100 ms and its value is the length. One frame lasts 10 ms, so 10 and
      // 19 ms hold a single whole frame and 20 ms holds two. The long phrase ends at 600 ms,
      // within the 800 ms of data.
      m->timeTags[0] = 100.;
      m->mxData[0] = durations[b];
      keloTrk_changed(m);
      keloTrk_release(m);
    }
    t_object *x = make("kelo.gmm", name + " motion @markers marks @gaussians 1 @EM_maxsteps 5");
    ASSERT_NE(x, nullptr);
    maxapi_host::send(x, 0, "train");
    std::vector<std::string> lines;
    ASSERT_TRUE(waitFor(x, lines, "training alldone")) << c.duration << tavotest::consoleText();
    EXPECT_EQ(labelsAfterAllDone(x, lines), c.labels) << c.duration;
    drop(x);
  }
}

} // namespace
