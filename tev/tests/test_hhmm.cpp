// Hierarchical HMM: high-level parameters, JSON, training modes and the
// hierarchical forward algorithm against a numpy reference.
#include "tev/tev_hhmm.h"

#include "tev_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <sstream>

namespace {

using tev::HierarchicalHMM;

// Turns text into a double-quoted Python literal. Quotes and backslashes get a backslash and a
// line break becomes \n, because a raw one would end the literal early. Python undoes this and
// json.loads sees the original text.
std::string pyString(std::string const &text)
{
  std::string s = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\')
      s += '\\';
    if (c == '\n')
      s += "\\n";
    else
      s += c;
  }
  return s + "\"";
}

// Class "a": left-right with 3 states; class "b": ergodic with 2 states; D 2, diagonal.
void build(HierarchicalHMM &h, std::mt19937 &rng)
{
  h.shared_parameters->dimension.set(2);
  h.configuration.states.set(3);
  h.configuration.covariance_mode.set(tev::GaussianDistribution::Diagonal);
  // The entry for "b" is filled before its model is added, so that the model is created with these
  // values and not with the defaults for "a".
  auto &b = h.configuration.class_parameters["b"];
  b.states.set(2);
  b.gaussians.set(1);
  b.transition_mode.set(tev::HMM::Ergodic);
  b.covariance_mode.set(tev::GaussianDistribution::Diagonal);
  h.addModelForClass("a");
  h.addModelForClass("b");
  std::uniform_real_distribution<double> u(0.3, 1.);
  int c = 0;
  for (auto &m : h.models) {
    m.second.allocate();
    for (auto &s : m.second.states) {
      // The class index c shifts the first mean: it lies in [-0.4, 1) for "a" and in [0.6, 2) for
      // "b", so the classes differ but overlap.
      s.components[0].mean = {2. * u(rng) - 1. + c, u(rng)};
      s.components[0].covariance = {u(rng), u(rng)};
      s.mixture_coeffs[0] = 1.f;
      s.updateInverseCovariances();
    }
    // A left-right model stores two values per state, stay and advance; an ergodic one stores a
    // full N x N table. The draws are at least 0.3, so no row is zero when it is normalised below.
    for (auto &t : m.second.transition)
      t = float(u(rng));
    for (auto &p : m.second.prior)
      p = float(u(rng));
    m.second.normalizeTransitions();
    ++c;
  }
  // Set after allocate() and addModelForClass, which put their own values in these fields.
  // High-level entries follow the order of the models: "a", then "b".
  h.models.at("a").exit_probabilities = {0.f, 0.2f, 0.5f};
  h.models.at("b").exit_probabilities = {0.3f, 0.1f};
  h.prior = {0.4, 0.6};
  h.transition = {{0.7, 0.3}, {0.2, 0.8}};
  h.exit_transition = {0.3, 0.6};
}

TEST(TevHierarchicalHMM, HighLevelParameters)
{
  HierarchicalHMM h;
  h.addModelForClass("a");
  EXPECT_EQ(h.prior, (std::vector<double>{1.}));
  EXPECT_EQ(h.transition, (std::vector<std::vector<double>>{{1.}}));
  EXPECT_EQ(h.exit_transition, (std::vector<double>{0.1}));
  h.addModelForClass("b");
  h.prior = {0.9, 0.1};
  h.addModelForClass("b"); // an existing label keeps the values
  EXPECT_EQ(h.prior, (std::vector<double>{0.9, 0.1}));
  // A new label resets the high-level values to uniform, so the 0.9 and 0.1 set above are lost.
  h.addModelForClass("c");
  EXPECT_EQ(h.prior, (std::vector<double>(3, 1. / 3.)));
  EXPECT_EQ(h.transition[2], (std::vector<double>(3, 1. / 3.)));
  // By default the last state of a model is its exit, with probability 0.1.
  EXPECT_EQ(h.models.at("c").exit_probabilities.back(), 0.1f);
  // A row that sums to zero stays zero; dividing by the sum would fill it with NaN.
  h.transition[0] = {0., 0., 0.};
  h.normalizeTransitions();
  EXPECT_EQ(h.transition[0], (std::vector<double>{0., 0., 0.}));
  h.removeClass("c");
  EXPECT_EQ(h.prior.size(), 2u);
  EXPECT_THROW(h.addExitPoint(10, 0.5f), std::out_of_range);

  tev::json::Value j = h.toJson();
  // Three priors for two classes are refused, and the model keeps the two classes it had.
  j["prior"].append(0.5);
  EXPECT_THROW(h.fromJson(j), tev::JsonException);
  EXPECT_EQ(h.size(), 2u);
  h.clear();
  tev::json::Value empty = h.toJson();
  EXPECT_EQ(empty["prior"].size(), 0u);
  EXPECT_EQ(empty["transition"].size(), 0u);
  EXPECT_EQ(empty["exit_transition"].size(), 0u);
  EXPECT_EQ(empty["models"].size(), 0u);
}

TEST(TevHierarchicalHMM, JsonRoundTrip)
{
  std::mt19937 rng(3);
  HierarchicalHMM h;
  build(h, rng);
  HierarchicalHMM back(h.toJson());
  EXPECT_EQ(back.prior, h.prior);
  EXPECT_EQ(back.transition, h.transition);
  EXPECT_EQ(back.exit_transition, h.exit_transition);
  // Exact equality: the float tables must survive the trip through JSON without loss.
  EXPECT_EQ(back.models.at("b").transition, h.models.at("b").transition);
  EXPECT_TRUE(back.configuration.class_parameters.count("b"));
  // Compares the JSON of a second trip with that of the first, which also covers fields not
  // checked one by one above.
  EXPECT_EQ(HierarchicalHMM(back.toJson()).toJson(), back.toJson());
}

TEST(TevHierarchicalHMM, ForwardMatchesNumpyAndNormalises)
{
  std::mt19937 rng(5);
  HierarchicalHMM h;
  build(h, rng);
  h.shared_parameters->likelihood_window.set(3);
  h.reset();
  std::normal_distribution<float> n(0.5f, 1.f);
  const unsigned int T = 20;
  std::vector<float> frames(T * 2);
  for (auto &f : frames)
    f = n(rng);
  // The reference reads its parameters from the model's own JSON, so both sides start from the
  // same numbers.
  std::ostringstream js;
  js << h.toJson();
  // The reference splits each state's probability p into three rows: staying in the class, leaving
  // for another class, and leaving to restart from the prior. With exit transition 0.3 and exit
  // probability 0.2 the shares are 0.8, 0.14 and 0.06. On the next frame the second row enters a
  // class through the high-level transition and the third through the prior; that sum is G. One
  // norm over all classes scales the rows, while the instantaneous and exit likelihoods are taken
  // before scaling.
  std::ostringstream script;
  script.precision(17);
  // q divides a transition by 1 - E because the first row already carries that factor, and returns
  // 0 when E is 1. The float32 casts copy single-precision arithmetic: its rounding, about 1e-7,
  // would otherwise exceed the 1e-9 tolerance used below.
  script << "import json\nm = json.loads(" << pyString(js.str()) << ")\n"
         << "X = np.array(" << tevtest::numbers(std::vector<double>(frames.begin(), frames.end()))
         << ").reshape(-1, 2)\n"
         << R"PY(
hp = np.array(m['prior']); ht = np.array(m['transition']); he = np.array(m['exit_transition'])
C = []
for c in m['models']:
    N = c['parameters']['states']; lr = c['parameters']['transition_mode'] == 1
    mus = [np.array(s['components'][0]['mean']) for s in c['states']]
    vs = [np.array(s['components'][0]['covariance']) for s in c['states']]
    C.append(dict(N=N, lr=lr, tr=np.array(c['transition'], dtype=np.float32), pri=np.array(c.get('prior', [])),
                  E=np.array(c['exitProbabilities'], dtype=np.float32), mu=mus, v=vs))
def b(c, k, x):
    return np.exp(-0.5 * np.sum((x - c['mu'][k]) ** 2 / c['v'][k])) / np.sqrt(np.prod(c['v'][k]) * (2 * np.pi) ** 2)
A = None
for t, x in enumerate(X):
    out = []
    if A is None:
        A = []; norm = 0.0; inst = []
        for ci, c in enumerate(C):
            a = np.zeros((3, c['N']))
            if c['lr']: a[0, 0] = hp[ci] * b(c, 0, x)
            else: a[0] = np.array([b(c, k, x) for k in range(c['N'])]) * c['pri']
            A.append(a); inst.append(a.sum()); norm += a.sum()
        ex = [0.0] * len(C)
    else:
        v1 = [a[1].sum() for a in A]; v2 = [a[2].sum() for a in A]
        newA = []; norm = 0.0; inst = []; ex = []
        for ci, c in enumerate(C):
            N = c['N']; E = c['E']; tr = c['tr']; a0 = A[ci][0]
            G = sum(hp[ci] * v2[s] + v1[s] * ht[s][ci] for s in range(len(C)))
            F = np.zeros(N)
            q = lambda tt, e: 0.0 if np.float32(1) - e == 0 else float(np.float32(tt / (np.float32(1) - e)))
            if c['lr']:
                F[0] = tr[0] * a0[0] + G
                for k in range(1, N):
                    F[k] = q(tr[2*k], E[k]) * a0[k] + q(tr[2*(k-1)+1], E[k-1]) * a0[k-1]
            else:
                for k in range(N):
                    F[k] = sum(q(tr[j*N+k], E[j]) * a0[j] for j in range(N)) + c['pri'][k] * G
            a = np.zeros((3, N))
            for k in range(N):
                p = b(c, k, x) * F[k]
                a[2, k] = he[ci] * E[k] * p; a[1, k] = (1 - he[ci]) * E[k] * p; a[0, k] = (1 - E[k]) * p
                norm += p
            newA.append(a); inst.append(a.sum()); ex.append(a[1].sum() + a[2].sum())
        A = newA
    A = [a / norm for a in A]
    for ci, a in enumerate(A):
        out += list(a.ravel()) + [inst[ci], ex[ci]]
    print(' '.join(repr(float(v)) for v in out))
)PY";
  std::vector<double> ref = tevtest::python(script.str());
  // Class "a" has 3 rows of 3 states plus two likelihoods, 11 numbers; "b" has 3 x 2 + 2 = 8. That
  // makes 19 per frame and 380 for 20 frames.
  const std::size_t per = (3 * 3 + 2) + (3 * 2 + 2);
  ASSERT_EQ(ref.size(), T * per);
  // The tiny floor makes the test practically exact for zeros, such as the exit rows of state 0 in
  // "a".
  auto rel = [](double a, double b) {
    return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(b), 1e-200);
  };
  for (unsigned int t = 0; t < T; ++t) {
    h.filter({frames[2 * t], frames[2 * t + 1]});
    // The pointer moves through the numbers in the order Python prints them: the rows of a class,
    // its instantaneous likelihood, its exit likelihood, then the next class.
    const double *r = &ref[t * per];
    double total = 0.;
    for (auto &m : h.models) {
      for (int e = 0; e < 3; ++e)
        for (double v : m.second.alpha_h[e]) {
          EXPECT_PRED2(rel, v, *r++) << "frame " << t << " class " << m.first;
          total += v;
        }
      EXPECT_PRED2(rel, m.second.results.instant_likelihood, *r++) << t;
      // The exit likelihood is not compared on the first frame, but the pointer still has to step
      // over it.
      if (t > 0) {
        EXPECT_PRED2(rel, m.second.results.exit_likelihood, *r) << t;
      }
      ++r;
    }
    // Scaling is shared, so the sum is 1 over both classes together and not within each of them.
    EXPECT_NEAR(total, 1., 1e-12) << t;
    double s =
        h.results.smoothed_normalized_likelihoods[0] + h.results.smoothed_normalized_likelihoods[1];
    EXPECT_NEAR(s, 1., 1e-12);
  }
}

TEST(TevHierarchicalHMM, ExitTransitionExtremes)
{
  for (double et : {0., 1.}) {
    // The same seed in both rounds keeps the models equal, so the rounds differ just in the exit
    // transition.
    std::mt19937 rng(8);
    HierarchicalHMM h;
    build(h, rng);
    h.exit_transition = {et, et};
    // Here 1 - E is 0, so dividing a transition by it would give infinity or NaN.
    h.models.at("a").exit_probabilities = {0.f, 1.f, 0.5f}; // an exit probability of 1
    h.reset();
    for (int t = 0; t < 6; ++t) {
      h.filter({0.2f * t, 0.5f});
      for (auto &m : h.models) {
        // With exit transition 0 nothing goes to the restart row 2; with 1 nothing goes to row 1,
        // which leads to other classes.
        for (double v : m.second.alpha_h[et == 0. ? 2 : 1])
          EXPECT_EQ(v, 0.);
        for (auto const &a : m.second.alpha_h)
          for (double v : a)
            EXPECT_TRUE(std::isfinite(v));
      }
    }
  }
}

TEST(TevHierarchicalHMM, TiesAndNonHierarchicalWindow)
{
  std::mt19937 rng(1);
  HierarchicalHMM h;
  build(h, rng);
  h.models.at("b") = h.models.at("a"); // identical classes under two labels
  // The assignment also copied the label, so it has to be put back to match the key.
  h.models.at("b").label = "b";
  h.exit_transition = {0.1, 0.1};
  h.transition = {{0.5, 0.5}, {0.5, 0.5}};
  h.prior = {0.5, 0.5};
  h.reset();
  h.filter({0.1f, 0.2f});
  EXPECT_EQ(h.results.smoothed_log_likelihoods[0], h.results.smoothed_log_likelihoods[1]);
  // On an exact tie the first class in order is reported.
  EXPECT_EQ(h.results.likeliest, "a");

  HierarchicalHMM flat;
  build(flat, rng);
  flat.configuration.hierarchical.set(false);
  // The window is longer than the five frames, so no value drops out.
  flat.shared_parameters->likelihood_window.set(10);
  flat.reset();
  std::vector<double> logs;
  for (int t = 0; t < 5; ++t) {
    flat.filter({0.1f * t, 0.3f});
    logs.push_back(std::log(flat.models.at("a").results.instant_likelihood));
  }
  double mean = 0.;
  for (double l : logs)
    mean += l / 5.;
  // Each frame enters the window once: five frames, not ten entries.
  EXPECT_NEAR(flat.models.at("a").results.log_likelihood, mean, 1e-12);
  // The mean alone would not show a double entry: ten entries fit the window and have the same
  // average. The size tells the two apart.
  EXPECT_EQ(flat.models.at("a").likelihood_buffer.size(), 5u);
}

// Two 3-state left-right classes trained on sampled gestures.
struct Gestures {
  // Declared before the set because the phrases point into these buffers: members are destroyed in
  // reverse order, so the set goes first.
  std::vector<std::vector<float>> data;
  tev::TrainingSet set{tev::SharedMemory, tev::Unimodal};
  Gestures()
  {
    std::mt19937 rng(2);
    std::normal_distribution<float> n(0.f, 0.1f);
    // Both classes visit the same three levels, 20 frames each, in a different order. Only the
    // sequence in time separates them, not the values themselves.
    const float centres[2][3] = {{0.f, 1.f, 2.f}, {2.f, 0.f, 1.f}};
    set.dimension.set(1);
    for (int p = 0; p < 4; ++p) {
      int c = p % 2;
      data.emplace_back();
      for (int t = 0; t < 60; ++t)
        data.back().push_back(centres[c][t / 20] + n(rng));
    }
    // Connected in a second loop, when the buffers have their final size; a push_back after
    // connecting could move the frames away from the stored pointer.
    for (int p = 0; p < 4; ++p) {
      set.addPhrase(p, p % 2 ? "b" : "a");
      set.getPhrase(p)->connect(data[p].data(), 60);
    }
  }
};

TEST(TevHierarchicalHMM, TrainingModesAndRecognition)
{
  Gestures g;
  for (auto mode : {tev::Sequential, tev::Parallel}) {
    HierarchicalHMM h;
    // Atomic because parallel training may raise events from other threads.
    std::atomic<int> all_done{0};
    h.training_events.addListener(&all_done, [&all_done](tev::TrainingEvent &e) {
      if (e.status == tev::TrainingEvent::AllDone)
        ++all_done;
    });
    h.configuration.multithreading = mode;
    h.configuration.states.set(3);
    h.shared_parameters->em_algorithm_min_iterations.set(1);
    h.shared_parameters->em_algorithm_max_iterations.set(5);
    h.prior = {0.2, 0.3, 0.5}; // lost: a full training starts from uniform values
    h.train(&g.set);
    // AllDone is expected once from parallel training and not at all from sequential training.
    EXPECT_EQ(all_done, mode == tev::Sequential ? 0 : 1);
    EXPECT_EQ(h.prior, (std::vector<double>{0.5, 0.5}));
    // A full training also brings back the default exit point: 0.1 on the last state and 0
    // elsewhere.
    EXPECT_EQ(h.models.at("a").exit_probabilities, (std::vector<float>{0.f, 0.f, 0.1f}));
    h.reset();
    int right = 0;
    for (int t = 0; t < 60; ++t) {
      // Phrase 1 belongs to "b". The first 10 frames are not counted, which leaves 50, and at
      // least 45 of them must be recognised.
      h.filter({g.data[1][t]});
      if (t >= 10 && h.results.likeliest == "b")
        ++right;
    }
    EXPECT_GE(right, 45) << mode;
    EXPECT_GT(h.models.at("b").results.progress, 0.5);
  }
}

} // namespace
