// The hierarchical-HMM externals "kelo.tev" and "kelo.hhmm".
#include "maxtev/MaxKeloTevHMM.h"

#include "testing/layer.h"
#include "testing/python.h"
#include "testing/tempdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <sstream>
#include <random>
#include <thread>

namespace {

// Drives the hierarchical HMM externals through their attributes, messages and outlets, and checks
// what they reply. Settings are tested on an object without a container, recognition on two
// labelled gestures, and regression against a forward pass recomputed in Python from the written
// model. The tests share a bare client object that owns a container slot, a helper that turns
// outlet 4 into text lines, and a polling wait for the end of training. A trained model has to be
// playing before it is fed frames, and frames must come in order, since each result depends on the
// ones before.
struct Client {
  t_object ob;
};

// The class is registered on the first call only; each call then allocates a new object, which the
// caller has to free.
t_object *client()
{
  static t_class *c = [] {
    t_class *k = class_new("maxtevhmmtest.client", nullptr, nullptr, sizeof(Client), nullptr, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return static_cast<t_object *>(object_alloc(c));
}

std::vector<std::string> status(t_object *x)
{
  std::vector<std::string> r;
  for (auto &m : tavotest::outletsOf(x, 4))
    r.push_back(maxapi_host::message_text(m));
  return r;
}

t_symbol *symOf(t_object *x, const char *attr)
{
  return object_attr_getsym(x, gensym(attr));
}

// Two 3-state left-right gestures (labels 3 and walk), two phrases each, 1-D.
struct Gestures {
  // Initialised before the constructor body runs, so the owner exists when the slot is claimed
  // with it.
  t_object *owner = client();
  void *slot = nullptr;
  std::vector<std::vector<float>> phrases;
  Gestures()
  {
    // A fatal ASSERT returns from the function and cannot be used in a constructor, so this is an
    // EXPECT.
    EXPECT_EQ(keloExt_init(), 0);
    t_symbol *n = gensym("hhmmbox");
    keloRef_own(&slot, owner, &n);
    kelo_setNumBuffers(slot, 4);
    kelo_addTrackEmpty(slot, -1, gensym("motion"), 4096, 1, 1, 0, 0, 0);
    std::mt19937 rng(3);
    std::normal_distribution<float> g(0.f, 0.1f);
    // Rows are picked by b % 2: buffers 0 and 2 hold the gesture labelled 3, buffers 1 and 3 hold
    // walk. Both visit the same three levels in a different order, so a single value does not tell
    // them apart.
    const float centres[2][3] = {{0.f, 1.f, 2.f}, {2.f, 0.f, 1.f}};
    for (int b = 0; b < 4; ++b) {
      std::vector<float> v;
      // Integer division gives each centre 20 frames: frame 25 of a walk phrase has t / 20 = 1 and
      // lies around 0.
      for (int t = 0; t < 60; ++t)
        v.push_back(centres[b % 2][t / 20] + g(rng));
      // Kept so that a test can play a training phrase back later.
      phrases.push_back(v);
      KeLoTrkSt *t = kelo_getTrack(slot, b, 0);
      keloTrk_insert(t, -1, 60, 0.);
      std::copy(v.begin(), v.end(), t->mxData);
      keloTrk_setSampleRate(t, 100.);
      keloTrk_changed(t);
      keloTrk_release(t);
      t_atom a;
      // One label is a symbol and the other an integer, so that a test can check that the integer
      // comes back with its type.
      if (b % 2)
        atom_setsym(&a, gensym("walk"));
      else
        atom_setlong(&a, 3);
      kelo_setBufferInfo(slot, gensym("label"), &a, b);
    }
  }
  ~Gestures()
  {
    // The slot is given up while the owner it was claimed with is still alive.
    keloRef_own(&slot, owner, nullptr);
    object_free(owner);
  }
};

// Polls up to 20000 times with a sleep of at least 1 ms, so a training that never ends gives false
// after 20 seconds or more instead of blocking. Pending work has to be run on each pass, or
// messages waiting in the queue would not reach outlet 4.
bool trained(t_object *x)
{
  for (int i = 0; i < 20000; ++i) {
    maxapi_host::run_pending();
    for (auto &l : status(x))
      if (l == "training alldone")
        return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class KeloHhmm : public tavotest::LayerTest {};

TEST_F(KeloHhmm, DefaultsOfTheBimodalBuild)
{
  t_object *x = make("kelo.tev");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(object_attr_getlong(x, gensym("states")), 10);
  EXPECT_EQ(object_attr_getlong(x, gensym("gaussians")), 1);
  EXPECT_EQ(symOf(x, "transitionmode"), gensym("left-right"));
  EXPECT_EQ(symOf(x, "regression_estimator"), gensym("full"));
  EXPECT_EQ(symOf(x, "algorithm"), gensym("hierarchical"));
  // With no trained class there is nothing for these per-class values to describe, so they read as
  // empty lists.
  EXPECT_TRUE(tavotest::attrNumbers(x, "prior").empty());
  EXPECT_TRUE(tavotest::attrNumbers(x, "transition").empty());
  EXPECT_TRUE(tavotest::attrNumbers(x, "exittransition").empty());
  object_attr_setsym(x, gensym("regression_estimator"), gensym("foo"));
  EXPECT_EQ(tavotest::countConsole("regression_estimator must be 'full', 'windowed' or 'likeliest'",
                                   maxapi_host::Console_kind::post),
            1);
  EXPECT_EQ(symOf(x, "regression_estimator"), gensym("full"));
  // A word that is not an item is refused: the value stays.
  object_attr_setsym(x, gensym("transitionmode"), gensym("foo"));
  EXPECT_EQ(symOf(x, "transitionmode"), gensym("left-right"));
  object_attr_setsym(x, gensym("algorithm"), gensym("foo"));
  EXPECT_EQ(symOf(x, "algorithm"), gensym("hierarchical"));

  // Parameters can be set for a class that has not been trained. The value 5 belongs to walk
  // alone: the plain dump further down still reports 10 for the model.
  maxapi_host::send(x, 0, "class walk set states 5");
  maxapi_host::send(x, 0, "class walk dump");
  maxapi_host::send(x, 0, "class walk set foo 1");
  EXPECT_EQ(tavotest::countConsole("Invalid attribute name", maxapi_host::Console_kind::error), 1);
  std::vector<std::string> lines = status(x);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines.back(), "dump class walk states 5");
  maxapi_host::send(x, 0, "dump");
  lines = status(x);
  EXPECT_EQ(lines.back(), "dump states 10");

  // A class's transition mode that is no item is refused before the class
  // gets parameters of its own.
  maxapi_host::clear_console();
  maxapi_host::send(x, 0, "class run set transitionmode lefft-right");
  EXPECT_EQ(tavotest::countConsole("transitionmode: no item \"lefft-right\"; the items are: "
                                   "ergodic, left-right",
                                   maxapi_host::Console_kind::error),
            1)
      << tavotest::consoleText();
  maxapi_host::send(x, 0, "class run dump");
  lines = status(x);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "dump class run default");
  maxapi_host::clear_console();
  maxapi_host::send(x, 0, "class run set transitionmode ergodic");
  EXPECT_EQ(tavotest::consoleText(), "");
}

TEST_F(KeloHhmm, FollowsAndRecognisesGestures)
{
  Gestures g;
  // Three states match the three levels of each gesture.
  t_object *x = make("kelo.hhmm", "hhmmbox @states 3 @EM_maxsteps 5 @play 1");
  ASSERT_NE(x, nullptr);
  maxapi_host::send(x, 0, "train");
  ASSERT_TRUE(trained(x)) << tavotest::consoleText();
  maxapi_host::run_pending();
  EXPECT_EQ(tavotest::attrNumbers(x, "prior"), (std::vector<double>{0.5, 0.5}));

  // high-level setters
  object_attr_setvalueof(x, gensym("prior"), 2,
                         std::vector<t_atom>([] {
                           std::vector<t_atom> a(2);
                           atom_setfloat(&a[0], 1);
                           atom_setfloat(&a[1], 3);
                           return a;
                         }())
                             .data());
  // The setter scales its input to a sum of one: 1 and 3 become 1/4 and 3/4.
  EXPECT_EQ(tavotest::attrNumbers(x, "prior"), (std::vector<double>{0.25, 0.75}));
  t_atom bad[3];
  atom_setfloat(bad, 1);
  atom_setfloat(bad + 1, -1);
  atom_setfloat(bad + 2, 1);
  // The same array serves two refusals. Its first two atoms, 1 and -1, have the right count but a
  // negative value; all three together are one too many for two classes.
  object_attr_setvalueof(x, gensym("prior"), 2, bad);
  EXPECT_EQ(tavotest::countConsole("'prior': probabilities must be positive",
                                   maxapi_host::Console_kind::post),
            1);
  object_attr_setvalueof(x, gensym("prior"), 3, bad);
  EXPECT_EQ(tavotest::countConsole("'prior' - bad arguments", maxapi_host::Console_kind::post), 1);
  t_atom zeros[2];
  atom_setfloat(zeros, 0);
  atom_setfloat(zeros + 1, 0);
  // Two zeros have no sum to scale by and are refused with the same text as the negative value, so
  // the running count reaches 2.
  object_attr_setvalueof(x, gensym("prior"), 2, zeros);
  EXPECT_EQ(tavotest::countConsole("'prior': probabilities must be positive",
                                   maxapi_host::Console_kind::post),
            2);
  // None of the three refused calls has changed the stored prior.
  EXPECT_EQ(tavotest::attrNumbers(x, "prior"), (std::vector<double>{0.25, 0.75}));
  t_atom tr[4];
  // Four values for two classes, as two rows that each sum to one already. Index 2 is therefore
  // the first entry of the second row, 0.2.
  double trv[4] = {0.9, 0.1, 0.2, 0.8};
  for (int i = 0; i < 4; ++i)
    atom_setfloat(tr + i, trv[i]);
  object_attr_setvalueof(x, gensym("transition"), 4, tr);
  std::vector<double> t = tavotest::attrNumbers(x, "transition");
  ASSERT_EQ(t.size(), 4u);
  EXPECT_NEAR(t[2], 0.2, 1e-7);
  t_atom ex[2];
  // The word followed by a number gives an exit probability to use for the classes.
  atom_setsym(ex, gensym("ergodic"));
  atom_setfloat(ex + 1, 0.3);
  object_attr_setvalueof(x, gensym("exittransition"), 2, ex);
  std::vector<double> e = tavotest::attrNumbers(x, "exittransition");
  ASSERT_EQ(e.size(), 2u);
  EXPECT_NEAR(e[0], 0.3, 1e-7);
  // A count of 1 passes the word without its number. This replaces the uneven prior and transition
  // set above before the gesture is played, and brings the exit probabilities back to 0.1.
  object_attr_setvalueof(x, gensym("prior"), 1, ex);
  object_attr_setvalueof(x, gensym("transition"), 1, ex);
  object_attr_setvalueof(x, gensym("exittransition"), 1, ex);
  EXPECT_EQ(tavotest::attrNumbers(x, "exittransition"), (std::vector<double>{0.1, 0.1}));

  // Starts the recognition from its initial state, so that the phrase is followed from its first
  // frame.
  maxapi_host::send(x, 0, "reset");
  maxapi_host::clear_outlet_messages();
  int right = 0;
  for (int f = 0; f < 60; ++f) {
    t_atom a;
    atom_setfloat(&a, g.phrases[1][f]);
    maxapi_host::send(x, 0, gensym("list"), 1, &a);
    auto out = tavotest::outletsOf(x);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].outlet, 3);
    // The first ten frames may be wrong without counting. Of the 50 that remain, at least 45 must
    // be recognised as walk.
    if (f >= 10 && maxapi_host::message_text(out[0]) == "walk")
      ++right;
    if (f == 59) {
      // per class: alpha (3 states), progress, exitlikelihood, loglikelihood, likelihood
      std::vector<std::string> texts;
      for (auto &m : out)
        texts.push_back(std::to_string(m.outlet) + " " +
                        maxapi_host::message_text(m).substr(0, 22));
      // One label on outlet 3, five messages for each of two classes, then three on outlet 0. So
      // out[1] to out[5] belong to label 3, out[6] to out[10] to walk, and out[11] starts the
      // summary lists.
      ASSERT_EQ(out.size(), 1u + 10u + 3u) << ::testing::PrintToString(texts);
      EXPECT_EQ(maxapi_host::message_text(out[1]).rfind("model 3 alpha", 0), 0u);
      EXPECT_EQ(out[1].atoms[0].a_type, A_LONG); // the label 3 as an int
      EXPECT_EQ(out[1].atoms.size(), 5u);        // 3, "alpha" and three values
      EXPECT_EQ(out[11].outlet, 0);
      EXPECT_EQ(maxapi_host::message_text(out[11]).rfind("exitlikelihood", 0), 0u);
      EXPECT_EQ(maxapi_host::message_text(out[12]).rfind("loglikelihood", 0), 0u);
      // The second message of walk. Index 2 skips the label and the word before the value. At the
      // last frame the phrase is in its final third, so progress must have passed one half.
      double progress = tavotest::numbers(out[7])[2];
      EXPECT_GT(progress, 0.5);
    }
  }
  EXPECT_GE(right, 45);

  maxapi_host::send(x, 0, "dump");
  std::vector<std::string> d = status(x);
  ASSERT_EQ(d.size(), 9u);
  EXPECT_EQ(d[1], "dump dimension 1");
  EXPECT_EQ(d[8], "dump states 3");

  // parallel recognition: no per-class exit likelihood, the outlet-0 list of zeros stays
  object_attr_setsym(x, gensym("algorithm"), gensym("parallel"));
  maxapi_host::clear_outlet_messages();
  t_atom a;
  atom_setfloat(&a, 1.f);
  maxapi_host::send(x, 0, gensym("list"), 1, &a);
  auto out = tavotest::outletsOf(x);
  // Each class sends four messages instead of five, which makes 12 where the hierarchical mode
  // gave 14.
  EXPECT_EQ(out.size(), 1u + 8u + 3u);
}

} // namespace

namespace {

// "kelo.tev" on one class: its regression output equals a numpy hierarchical
// forward and regression computed from the model file it writes.
TEST_F(KeloHhmm, RegressionMatchesNumpyFromItsWrittenModel)
{
  tavotest::TempFolder dir;
  std::string model = dir.file("tev.json");
  EXPECT_EQ(keloExt_init(), 0);
  t_object *owner = client();
  void *slot = nullptr;
  t_symbol *name = gensym("tevbox");
  ASSERT_EQ(keloRef_own(&slot, owner, &name), 0);
  kelo_setNumBuffers(slot, 1);
  kelo_addTrackEmpty(slot, -1, gensym("motion"), 1024, 1, 1, 0, 0, 0);
  kelo_addTrackEmpty(slot, -1, gensym("sound"), 1024, 1, 1, 0, 0, 0);
  std::vector<float> xs, ys;
  std::mt19937 rng(6);
  std::normal_distribution<float> g(0.f, 0.05f);
  // The input rises from 0 to about 2.97 and the output follows its sine, so the relation between
  // them is curved and each state covers a part of it.
  for (int t = 0; t < 90; ++t) {
    float v = float(t) / 30.f;
    xs.push_back(v + g(rng));
    ys.push_back(std::sin(v) + g(rng));
  }
  for (int k = 0; k < 2; ++k) {
    KeLoTrkSt *t = kelo_getTrack(slot, 0, k);
    keloTrk_insert(t, -1, 90, 0.);
    // Both branches are lvalues of one type, so the conditional yields the vector itself and not a
    // copy. The two iterators therefore belong to the same vector.
    std::copy((k ? ys : xs).begin(), (k ? ys : xs).end(), t->mxData);
    keloTrk_setSampleRate(t, 100.);
    keloTrk_changed(t);
    keloTrk_release(t);
  }
  t_object *x = make("kelo.tev", "tevbox @states 3 @EM_maxsteps 5");
  maxapi_host::send(x, 0, "train");
  ASSERT_TRUE(trained(x)) << tavotest::consoleText();
  maxapi_host::send(x, 0, "write " + model);
  maxapi_host::run_pending();
  object_attr_setlong(x, gensym("play"), 1);
  std::vector<double> outputs;
  std::ostringstream frames;
  // Nine significant digits let a float be read back exactly. With the default six, Python would
  // work on slightly different inputs.
  frames.precision(9);
  // Plays 30 of the 90 frames. The script gets the same frames in the same order, because the
  // forward state carries over from one to the next.
  for (int t = 0; t < 90; t += 3) {
    maxapi_host::clear_outlet_messages();
    t_atom a;
    atom_setfloat(&a, xs[t]);
    frames << xs[t] << " ";
    maxapi_host::send(x, 0, gensym("list"), 1, &a);
    auto out = tavotest::outletsOf(x, 1);
    ASSERT_EQ(out.size(), 1u);
    outputs.push_back(tavotest::numbers(out[0])[0]);
  }
  // Row 0 of A holds paths inside the gesture, row 1 those that leave and may enter again, row 2
  // those that end. With p = 1, E = 0.1 and he = 0.1 they receive 0.9, 0.09 and 0.01. The first
  // frame starts in state 0 only. Transitions are stored in pairs, stay then advance, and q
  // divides them by the chance of not exiting, or gives 0 if that chance is 0. Rows 0 and 1 weight
  // the regression; row 2 is left out.
  tavotest::RunResult ref = tavotest::runPythonCode(R"PY(
import json, sys
import numpy as np
f32 = np.float32
H = json.load(open(sys.argv[1])); X = [float(v) for v in sys.argv[2].split()]
c = H["models"][0]; N = c["parameters"]["states"]
tr = np.array(c["transition"], dtype=f32); E = np.array(c["exitProbabilities"], dtype=f32)
hp = H["prior"][0]; ht = H["transition"][0][0]; he = H["exit_transition"][0]
mu = [np.array(s["components"][0]["mean"]) for s in c["states"]]
S = [np.array(s["components"][0]["covariance"]).reshape(2, 2) for s in c["states"]]
b = lambda k, x: np.exp(-0.5 * (x - mu[k][0]) ** 2 / S[k][0, 0]) / np.sqrt(2 * np.pi * S[k][0, 0])
q = lambda t, e: 0.0 if f32(1) - e == 0 else float(f32(t / (f32(1) - e)))
A = None
for x in X:
    if A is None:
        A = np.zeros((3, N)); A[0, 0] = hp * b(0, x)
    else:
        v1 = A[1].sum(); v2 = A[2].sum(); G = hp * v2 + v1 * ht; a0 = A[0]
        F = np.zeros(N); F[0] = tr[0] * a0[0] + G
        for k in range(1, N):
            F[k] = q(tr[2*k], E[k]) * a0[k] + q(tr[2*(k-1)+1], E[k-1]) * a0[k-1]
        A = np.zeros((3, N))
        for k in range(N):
            p = b(k, x) * F[k]
            A[2, k] = he * E[k] * p; A[1, k] = (1 - he) * E[k] * p; A[0, k] = (1 - E[k]) * p
    A = A / A.sum()
    v = A[0] + A[1]
    y = sum(v[k] * (mu[k][1] + S[k][1, 0] / S[k][0, 0] * (x - mu[k][0])) for k in range(N))
    print(repr(y))
)PY",
                                                    {model, frames.str()});
  ASSERT_EQ(ref.status, 0) << ref.err;
  std::istringstream rs(ref.out);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    double r;
    ASSERT_TRUE(rs >> r);
    // The bound is absolute up to a size of 1 and relative above it, so outputs near zero are not
    // held to a vanishing tolerance.
    EXPECT_NEAR(outputs[i], r, 1e-6 * std::max(1., std::fabs(r))) << i;
  }
  drop(x);
  keloRef_own(&slot, owner, nullptr);
  object_free(owner);
}

} // namespace
