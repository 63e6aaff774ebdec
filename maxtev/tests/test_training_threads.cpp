// The four model externals trained on their threads while the main thread
// sends every attribute and message of their reference pages and edits their
// container. Its point is the ThreadSanitizer run (scripts/tsan.sh), where any
// race or lock-order report fails the program; the checks here only ask that
// each model still trains and recognises afterwards.
#include "testing/layer.h"
#include "testing/tempdir.h"
#include "testing/wait.h"

#include "ext_dictobj.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Kind {
  const char *cls;
  bool bimodal;
  bool hmm;
};

void PrintTo(Kind const &k, std::ostream *os)
{
  *os << k.cls;
}

std::vector<std::string> status(t_object *x)
{
  std::vector<std::string> r;
  for (auto &m : tavotest::outletsOf(x, 4))
    r.push_back(maxapi_host::message_text(m));
  return r;
}

// Three gestures of 300 frames (x, y), labelled a, b and c, with a one-column
// output track for the bimodal builds.
void fill(t_object *c, bool bimodal)
{
  maxapi_host::send(c, 0, "setnumbuffers 3");
  maxapi_host::send(c, 0, "addtrack 1 motion 400 2");
  if (bimodal)
    maxapi_host::send(c, 0, "addtrack 1 sound 400 1");
  const char *labels[3] = {"a", "b", "c"};
  for (int b = 0; b < 3; ++b) {
    std::string in = "append " + std::to_string(b + 1) + " 1";
    std::string out = "append " + std::to_string(b + 1) + " 2";
    for (int t = 0; t < 300; ++t) {
      double u = t / 300.;
      in += " " + std::to_string(std::sin(3. * u + b) + 0.01 * ((t * 7 + b) % 5)) + " " +
            std::to_string(b * 0.5 + u * u);
      out += " " + std::to_string(u + b);
    }
    maxapi_host::send(c, 0, in);
    if (bimodal)
      maxapi_host::send(c, 0, out);
    maxapi_host::send(c, 0, "setbufferinfo " + std::to_string(b + 1) + " label " + labels[b]);
  }
}

// Every attribute of the page, set and read; the last values make a training
// long enough for the messages after them to meet it.
std::vector<std::string> attributeSettings(Kind const &k)
{
  std::vector<std::string> s;
  if (k.bimodal)
    s.insert(s.end(), {"trackid_output sound", "trackid_input motion"});
  else
    s.push_back("trackid motion");
  s.insert(s.end(),
           {"markers 0", "gaussians 2", "regularization 0.02 0.002", "EM_minsteps 5",
            "EM_maxsteps 40", "EM_percentchg 0.001", "play 1", "likelihoodwindow 4", "play 0",
            "gaussians 1", "EM_maxsteps 0", "EM_minsteps 200", "EM_percentchg 1e-10"});
  if (k.hmm) {
    s.insert(s.end(),
             {"states 3", "transitionmode ergodic", "prior 1 2 1", "prior ergodic",
              "transition ergodic", "transition 0.5 0.25 0.25 0.25 0.5 0.25 0.25 0.25 0.5",
              "exittransition 0.1 0.2 0.3", "exittransition ergodic 0.2", "algorithm parallel",
              "algorithm hierarchical", "transitionmode left-right"});
    if (k.bimodal)
      s.insert(s.end(), {"regression_estimator windowed", "regression_estimator full"});
  }
  return s;
}

std::vector<std::string> attributeNames(Kind const &k)
{
  std::vector<std::string> n;
  for (auto &s : attributeSettings(k))
    n.push_back(s.substr(0, s.find(' ')));
  return n;
}

// Every message of the page but "train" (sent before each of them).
std::vector<std::string> messages(Kind const &k, std::string const &file,
                                  std::string const &container)
{
  std::vector<std::string> m = {"refer " + container,
                                "list 0.3 0.4",
                                "float 0.5",
                                "int 1",
                                "bang",
                                "class a dump",
                                "class a reset",
                                "class a set gaussians 1",
                                "class b set regularization 0.01 0.001",
                                "configuration reset",
                                "configuration maxtev_threads_config",
                                "getlabels",
                                "dump",
                                "write " + file,
                                "todict maxtev_threads_model",
                                "read " + file,
                                "fromdict maxtev_threads_model",
                                "remove b",
                                "abort",
                                "remove a c",
                                "clear"};
  if (k.hmm)
    m.insert(m.end(), {"class a set states 2", "class a set transitionmode ergodic", "reset"});
  return m;
}

// What a frame of the live input gives on outlet 3 once playing.
bool recognises(t_object *x)
{
  maxapi_host::send(x, 0, "play 1");
  tavotest::outletsOf(x);
  maxapi_host::send(x, 0, "list 0.2 0.1");
  return !tavotest::outletsOf(x, 3).empty();
}

bool awaitTraining(t_object *x, std::string const &what)
{
  bool done = false;
  return tavotest::waitUntil([&] {
    maxapi_host::run_pending();
    for (auto &l : status(x))
      done = done || l == what;
    return done;
  });
}

class ModelTrainingThreads : public tavotest::LayerTest,
                             public ::testing::WithParamInterface<Kind> {};

TEST_P(ModelTrainingThreads, EveryMessageDuringTraining)
{
  Kind const &k = GetParam();
  std::string name = std::string("threads_") + (k.hmm ? "hmm" : "gmm") + (k.bimodal ? "2" : "1");
  tavotest::TempFolder dir;
  std::string file = dir.file("model.json");
  // A configuration for either kind of model (each reads its own members).
  t_dictionary *parsed = nullptr;
  ASSERT_EQ(dictobj_dictionaryfromstring(
                &parsed,
                "{\"multithreading\": 2, \"multiClass_regression_estimator\": 0, "
                "\"default_parameters\": {\"gaussians\": 1, \"states\": 3, "
                "\"relative_regularization\": 0.01, \"absolute_regularization\": 0.001, "
                "\"covariance_mode\": 0, \"transition_mode\": 1, \"regression_estimator\": 0, "
                "\"hierarchical\": true}}",
                1, nullptr),
            MAX_ERR_NONE);
  t_symbol *cname = gensym("maxtev_threads_config");
  t_dictionary *config = dictobj_register(parsed, &cname);
  t_symbol *mname = gensym("maxtev_threads_model");
  t_dictionary *model = dictobj_register(dictionary_new(), &mname);
  ASSERT_NE(config, nullptr);
  ASSERT_NE(model, nullptr);

  t_object *c = make("kelo", name);
  ASSERT_NE(c, nullptr);
  fill(c, k.bimodal);
  t_object *x = make(k.cls, name + " @EM_minsteps 3 @EM_maxsteps 3" +
                                (k.hmm ? " @states 3" : " @gaussians 2"));
  ASSERT_NE(x, nullptr);
  // A first training writes the model that "read" and "fromdict" take back.
  maxapi_host::send(x, 0, "train");
  ASSERT_TRUE(awaitTraining(x, "training alldone")) << tavotest::consoleText();
  maxapi_host::send(x, 0, "write " + file);
  maxapi_host::send(x, 0, "todict maxtev_threads_model");
  maxapi_host::run_pending();

  std::vector<std::string> settings = attributeSettings(k);
  std::vector<std::string> names = attributeNames(k);
  std::vector<std::string> sent = messages(k, file, name);
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < settings.size(); ++i) {
      maxapi_host::send(x, 0, "train");
      maxapi_host::send(x, 0, settings[i]);
      long ac = 0;
      t_atom *av = nullptr;
      object_attr_getvalueof(x, gensym(names[i].c_str()), &ac, &av);
      if (av)
        sysmem_freeptr(av);
      // Time for the training to go on (nothing depends on how far it gets).
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (auto const &m : sent) {
      maxapi_host::send(x, 0, "train");
      maxapi_host::send(x, 0, m);
      maxapi_host::run_pending();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Container edits during a training: notifications reach the model.
    const char *edits[] = {"setbufferinfo 1 active 1", "addtrack 1 extra 10 1", "setnumbuffers 4",
                           "setnumbuffers 3", "clear"};
    for (const char *e : edits) {
      maxapi_host::send(x, 0, "train");
      maxapi_host::send(c, 0, e);
      maxapi_host::run_pending();
    }
    // The tracks a training reads are not written while it runs.
    maxapi_host::send(x, 0, "abort");
    maxapi_host::run_pending();
    fill(c, k.bimodal);
  }
  maxapi_host::send(x, 0, "abort");
  maxapi_host::run_pending();
  tavotest::outletsOf(x);
  maxapi_host::send(x, 0, "EM_minsteps 3");
  maxapi_host::send(x, 0, "EM_maxsteps 3");
  // Short trainings, a class removed at one point or another of them (before,
  // during or after the end of the others, their join and its lists): the
  // others end their training and stay.
  // None of those removals is refused: the class is there until it goes; and
  // playing, on, waits for the end of the others without an error.
  maxapi_host::send(x, 0, "play 1");
  const int refusedBefore =
      tavotest::countConsole("does not exist", maxapi_host::Console_kind::error);
  const int trainingBefore =
      tavotest::countConsole("is training", maxapi_host::Console_kind::error);
  for (int delay = 0; delay < 20; ++delay) {
    maxapi_host::send(x, 0, "train");
    std::this_thread::sleep_for(std::chrono::microseconds(200 * delay));
    maxapi_host::send(x, 0, "remove c");
    ASSERT_TRUE(awaitTraining(x, "training alldone")) << delay;
    maxapi_host::run_pending();
    maxapi_host::send(x, 0, "getlabels");
    std::vector<std::string> after = status(x);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.back(), "labels a b") << delay;
  }
  EXPECT_EQ(tavotest::countConsole("does not exist", maxapi_host::Console_kind::error),
            refusedBefore);
  EXPECT_EQ(tavotest::countConsole("is training", maxapi_host::Console_kind::error), trainingBefore)
      << tavotest::consoleText();
  maxapi_host::send(x, 0, "train");
  ASSERT_TRUE(awaitTraining(x, "training alldone")) << tavotest::consoleText();
  maxapi_host::run_pending();
  maxapi_host::send(x, 0, "getlabels");
  std::vector<std::string> labels = status(x);
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels.back(), "labels a b c");
  EXPECT_TRUE(recognises(x));
  object_free(config);
  object_free(model);
}

INSTANTIATE_TEST_SUITE_P(Models, ModelTrainingThreads,
                         ::testing::Values(Kind{"kelo.gmm", false, false},
                                           Kind{"kelo.gmr", true, false},
                                           Kind{"kelo.hhmm", false, true},
                                           Kind{"kelo.tev", true, true}),
                         [](const ::testing::TestParamInfo<Kind> &i) {
                           std::string n = i.param.cls;
                           return n.substr(n.find('.') + 1);
                         });

} // namespace
