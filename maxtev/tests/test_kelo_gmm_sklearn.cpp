// "kelo.gmm" trained on a container file written by Python, checked against
// scikit-learn mixtures built from the model file it writes.
#include "maxtev/MaxKeloTevObject.h"

#include "testing/layer.h"
#include "testing/python.h"
#include "testing/tempdir.h"
#include "testing/wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <sstream>
#include <thread>

namespace {

// Trains Gaussian mixture externals on small generated data, lets them write their model to a JSON
// file, plays frames into them and recomputes the answers in Python from that file. Each test
// makes a bare owner object that holds a named container in a slot, and the external is given that
// name to reach the data. The end of training is announced on outlet 4, so the tests poll for it
// before they write the model. The external is dropped first, then the slot, then the owner.
struct Owner {
  t_object ob;
};

class KeloGmmSklearn : public tavotest::LayerTest {};

TEST_F(KeloGmmSklearn, AgreesWithSklearnMixturesOfItsModel)
{
  tavotest::TempFolder dir;
  std::string container = dir.file("clusters.json"), tests = dir.file("tests.txt"),
              model = dir.file("model.json");
  // Two clouds of 300 points lie around (0, 0) and (3, 2), one buffer and one label each. The 200
  // test points are uniform over a rectangle around both, so some fall between the clouds or
  // outside them. They go through a text file that the loop below and the second script both read,
  // which gives the two sides the same points.
  tavotest::RunResult gen = tavotest::runPythonCode(R"PY(
import json, sys
import numpy as np
rng = np.random.default_rng(4)
bufs = []
for c in ([0.0, 0.0], [3.0, 2.0]):
    X = rng.normal(c, [0.5, 0.4], size=(300, 2))
    bufs.append({"maxSize": 512, "size": 300, "sampleRate": 100, "sampleOffset": 0,
                 "mxRows": 1, "mxCols": 2, "mxData": [float(v) for v in X.ravel()]})
doc = {"format": "kelojson1", "numBuffers": 2, "numTracks": 1,
       "bufferInfos": [["label", "a"], ["label", "b"]],
       "tracks": [{"name": "motion", "mxCols": 2, "mxRows": 1, "hasVarRows": False,
                   "mxColNames": ["x", "y"], "hasTimeTags": False, "nonNumType": "none",
                   "maxSize": 512, "buffers": bufs}]}
json.dump(doc, open(sys.argv[1], "w"))
T = rng.uniform([-1.5, -1.5], [4.5, 3.5], size=(200, 2))
np.savetxt(sys.argv[2], T)
)PY",
                                                    {container, tests});
  ASSERT_EQ(gen.status, 0) << gen.err;

  ASSERT_EQ(keloExt_init(), 0);
  // The static runs the lambda once per process, so repeating the test does not register the class
  // again.
  static t_class *oc = [] {
    t_class *k = class_new("maxtevsk.owner", nullptr, nullptr, sizeof(Owner), nullptr, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  t_object *owner = static_cast<t_object *>(object_alloc(oc));
  void *slot = nullptr;
  t_symbol *name = gensym("pybox");
  ASSERT_EQ(keloRef_own(&slot, owner, &name), 0);
  t_symbol *file = gensym(container.c_str());
  ASSERT_EQ(kelo_readContainer(slot, &file, 0), 0) << tavotest::consoleText();
  ASSERT_EQ(kelo_getNumBuffers(slot), 2);

  t_object *x = make("kelo.gmm", "pybox @gaussians 1 @EM_maxsteps 20 @play 1");
  maxapi_host::send(x, 0, "train");
  bool done = false;
  // The flag is kept with ||, so a poll that does not see the message cannot undo one that did.
  // Pending work is run first, so that what it sends is there when outlet 4 is read.
  tavotest::waitUntil([&] {
    maxapi_host::run_pending();
    for (auto &m : tavotest::outletsOf(x, 4))
      done = done || maxapi_host::message_text(m) == "training alldone";
    return done;
  });
  ASSERT_TRUE(done) << tavotest::consoleText();
  maxapi_host::run_pending();
  maxapi_host::send(x, 0, "write " + model);
  maxapi_host::run_pending();
  object_attr_setlong(x, gensym("play"), 1); // "write" ends playing

  std::istringstream in(tavotest::readFile(tests));
  std::vector<std::string> labels;
  std::vector<double> logs;
  double a, b;
  while (in >> a >> b) {
    // Without this, out[0] could be the label of an earlier frame.
    maxapi_host::clear_outlet_messages();
    t_atom av[2];
    atom_setfloat(av, a);
    atom_setfloat(av + 1, b);
    maxapi_host::send(x, 0, gensym("list"), 2, av);
    auto out = tavotest::outletsOf(x);
    ASSERT_FALSE(out.empty());
    labels.push_back(maxapi_host::message_text(out[0]));
    // The values are stored flat, two per frame in class order: frame 3 fills logs[6] for a and
    // logs[7] for b.
    for (auto &m : out)
      if (m.outlet == 0 && m.selector == gensym("loglikelihood"))
        for (double v : tavotest::numbers(m))
          logs.push_back(v);
  }
  ASSERT_EQ(labels.size(), 200u);
  ASSERT_EQ(logs.size(), 400u);

  // The mixtures are never fitted: their fitted fields are filled in by hand. score_samples works
  // from precisions_cholesky_, not from the covariances, so that field has to be derived here. Any
  // triangular factor whose product with its transpose is the inverse covariance gives the same
  // distances and determinant.
  tavotest::RunResult ref = tavotest::runPythonCode(R"PY(
import json, sys
import numpy as np
from sklearn.mixture import GaussianMixture
m = json.load(open(sys.argv[1])); T = np.loadtxt(sys.argv[2])
scores = []
for c in m["models"]:
    comps = c["components"]; k = len(comps)
    g = GaussianMixture(k, covariance_type="full")
    g.weights_ = np.array(c["mixture_coeffs"])
    g.means_ = np.array([cc["mean"] for cc in comps])
    g.covariances_ = np.array([np.array(cc["covariance"]).reshape(2, 2) for cc in comps])
    g.precisions_cholesky_ = np.array([np.linalg.cholesky(np.linalg.inv(S)) for S in g.covariances_])
    scores.append(g.score_samples(T))
S = np.array(scores).T
for row in S:
    print(repr(row[0]), repr(row[1]), "ab"[int(np.argmax(row))])
)PY",
                                                    {model, tests});
  ASSERT_EQ(ref.status, 0) << ref.err;
  std::istringstream rs(ref.out);
  int agree = 0;
  for (int i = 0; i < 200; ++i) {
    double s0, s1;
    std::string best;
    ASSERT_TRUE(rs >> s0 >> s1 >> best);
    // The tolerance is relative: a score of -50 may differ by 5e-5.
    EXPECT_NEAR(logs[2 * i], s0, 1e-6 * std::fabs(s0)) << i;
    EXPECT_NEAR(logs[2 * i + 1], s1, 1e-6 * std::fabs(s1)) << i;
    agree += labels[i] == best;
  }
  // At most two of the 200 labels may differ from the argmax of the reference scores.
  EXPECT_GE(agree, 198);
  drop(x);
  // This call still takes the owner, so it has to come before object_free.
  keloRef_own(&slot, owner, nullptr);
  object_free(owner);
}

} // namespace

namespace {

// Checks the output twice: against the conditional mean computed from the written model, and
// against the line the data was made from.
TEST_F(KeloGmmSklearn, RegressionIsTheConditionalMeanOfItsModel)
{
  tavotest::TempFolder dir;
  std::string model = dir.file("gmr.json");
  ASSERT_EQ(keloExt_init(), 0);
  // Registers under a name of its own, because the first test may have registered its class in the
  // same process.
  static t_class *oc = [] {
    t_class *k = class_new("maxtevsk.owner2", nullptr, nullptr, sizeof(Owner), nullptr, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  t_object *owner = static_cast<t_object *>(object_alloc(oc));
  void *slot = nullptr;
  t_symbol *name = gensym("linbox");
  ASSERT_EQ(keloRef_own(&slot, owner, &name), 0);
  kelo_setNumBuffers(slot, 1);
  kelo_addTrackEmpty(slot, -1, gensym("motion"), 1024, 1, 1, 0, 0, 0);
  kelo_addTrackEmpty(slot, -1, gensym("sound"), 1024, 1, 1, 0, 0, 0);
  std::vector<float> xs, ys;
  unsigned int seed = 5;
  for (int i = 0; i < 400; ++i) {
    // Unsigned overflow wraps, so the sequence is the same on each run. The noise stays within 0.1
    // of the line: a remainder of 750 gives (0.75 - 0.5) * 0.2 = 0.05.
    seed = seed * 1103515245u + 12345u;
    float noise = (float((seed >> 8) % 1000) / 1000.f - 0.5f) * 0.2f;
    float v = float(i) / 100.f;
    xs.push_back(v);
    ys.push_back(2.f * v + 1.f + noise);
  }
  for (auto *p : {&xs, &ys}) {
    KeLoTrkSt *t = kelo_getTrack(slot, 0, p == &xs ? 0 : 1);
    // The 400 frames must exist before std::copy writes straight into mxData. With one row and one
    // column, a frame is one float.
    keloTrk_insert(t, -1, 400, 0.);
    std::copy(p->begin(), p->end(), t->mxData);
    keloTrk_setSampleRate(t, 100.);
    // Announced only once data and rate are both in place; the track is not touched after its
    // release.
    keloTrk_changed(t);
    keloTrk_release(t);
  }
  t_object *x = make("kelo.gmr", "linbox @gaussians 2 @EM_maxsteps 10");
  maxapi_host::send(x, 0, "train");
  bool done = false;
  tavotest::waitUntil([&] {
    maxapi_host::run_pending();
    for (auto &m : tavotest::outletsOf(x, 4))
      done = done || maxapi_host::message_text(m) == "training alldone";
    return done;
  });
  ASSERT_TRUE(done) << tavotest::consoleText();
  maxapi_host::send(x, 0, "write " + model);
  maxapi_host::run_pending();
  object_attr_setlong(x, gensym("play"), 1);
  std::vector<double> inputs{0.1, 0.7, 1.3, 2.2, 3.9}, outputs;
  for (double v : inputs) {
    maxapi_host::clear_outlet_messages();
    t_atom a;
    atom_setfloat(&a, v);
    maxapi_host::send(x, 0, gensym("list"), 1, &a);
    auto out = tavotest::outletsOf(x, 1);
    ASSERT_EQ(out.size(), 1u);
    outputs.push_back(tavotest::numbers(out[0])[0]);
  }
  std::ostringstream in;
  // The default stream precision of six digits is enough here, as these inputs have one decimal
  // and read back as the same doubles.
  for (double v : inputs)
    in << v << " ";
  // Each component predicts with its own line, mu_y + S_yx / S_xx * (x - mu_x), and is weighted by
  // how well it explains x alone. With weights 0.25 and 0.75 and predictions 2 and 4, the result
  // is 3.5.
  tavotest::RunResult ref = tavotest::runPythonCode(R"PY(
import json, sys
import numpy as np
m = json.load(open(sys.argv[1]))["models"][0]
for x in [float(v) for v in sys.argv[2].split()]:
    num = 0.0; den = 0.0
    for w, c in zip(m["mixture_coeffs"], m["components"]):
        mu = np.array(c["mean"]); S = np.array(c["covariance"]).reshape(2, 2)
        p = w * np.exp(-0.5 * (x - mu[0]) ** 2 / S[0, 0]) / np.sqrt(2 * np.pi * S[0, 0])
        num += p * (mu[1] + S[1, 0] / S[0, 0] * (x - mu[0])); den += p
    print(repr(num / den))
)PY",
                                                    {model, in.str()});
  ASSERT_EQ(ref.status, 0) << ref.err;
  std::istringstream rs(ref.out);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    double r;
    ASSERT_TRUE(rs >> r);
    EXPECT_NEAR(outputs[i], r, 1e-5 * std::max(1., std::fabs(r))) << inputs[i];
    // The check above would also pass for a badly trained model, since its reference uses the same
    // parameters. This one needs the line itself to be learned: 0.7 must give 2.4 within 0.1.
    EXPECT_NEAR(outputs[i], 2. * inputs[i] + 1., 0.1);
  }
  drop(x);
  keloRef_own(&slot, owner, nullptr);
  object_free(owner);
}

} // namespace
