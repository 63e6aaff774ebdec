// Single-class HMMs: structure, JSON, filtering against a numpy forward
// recursion, and Baum-Welch training against a numpy re-implementation.
#include "tev/tev_hmm_single.h"

#include "tev_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

namespace {

using tev::SingleClassHMM;

// Gives back the what() text of whatever std::exception f throws, so a test can compare whole
// messages. If f returns normally, the marker text comes back instead and the comparison fails
// with a readable difference.
template <typename F> std::string thrownText(F f)
{
  try {
    f();
  } catch (std::exception const &e) {
    return e.what();
  }
  return "<no exception>";
}

// The dimension goes in before the input dimension, because the upper limit of dimension_input
// follows dimension: with D = 3 an input of 1 or 2 is possible. Di is ignored unless bimodal is
// true.
std::shared_ptr<tev::SharedParameters> shared(bool bimodal, unsigned int D, unsigned int Di = 0)
{
  auto sp = std::make_shared<tev::SharedParameters>();
  sp->bimodal.set(bimodal);
  sp->dimension.set(D);
  if (bimodal)
    sp->dimension_input.set(Di);
  return sp;
}

// The sizes and modes are set before allocate(), which lays out the model's arrays from them;
// callers read or fill those arrays straight after. The defaults give one diagonal Gaussian per
// state.
SingleClassHMM
model(std::shared_ptr<tev::SharedParameters> sp, unsigned int N, tev::HMM::TransitionMode mode,
      unsigned int M = 1,
      tev::GaussianDistribution::CovarianceMode cov = tev::GaussianDistribution::Diagonal)
{
  SingleClassHMM m(sp);
  m.parameters.states.set(N);
  m.parameters.gaussians.set(M);
  m.parameters.transition_mode.set(mode);
  m.parameters.covariance_mode.set(cov);
  m.allocate();
  return m;
}

TEST(TevHMM, StructureAndExitProbabilities)
{
  auto sp = shared(false, 1);
  // A left-right model stores two transitions per state, stay and advance. With one state there is
  // nowhere to advance to, so the pair is {1, 0}, and the cyclic transition must leave it alone
  // instead of putting 0.05 in the second slot.
  SingleClassHMM one = model(sp, 1, tev::HMM::LeftRight);
  one.setLeftRight();
  EXPECT_EQ(one.transition, (std::vector<float>{1.f, 0.f}));
  one.addCyclicTransition(0.05);
  EXPECT_EQ(one.transition, (std::vector<float>{1.f, 0.f}));

  // Without any call to addExitPoint(), a hierarchical model can be left from its last state
  // alone, with probability 0.1.
  SingleClassHMM m = model(sp, 4, tev::HMM::LeftRight);
  EXPECT_EQ(m.exit_probabilities, (std::vector<float>{0.f, 0.f, 0.f, 0.1f}));
  m.addExitPoint(1, 0.3f);
  // A second allocate() with unchanged sizes must keep the exit point just set at state 1 and not
  // go back to the default row.
  m.allocate();
  EXPECT_EQ(m.exit_probabilities, (std::vector<float>{0.f, 0.3f, 0.f, 0.1f}));
  // The two indices sit just outside the valid range 0 to 3, one on each side.
  for (int bad : {4, -1})
    EXPECT_EQ(thrownText([&] { m.addExitPoint(bad, 0.5f); }), "State index out of bounds");
  // Exit points belong to hierarchical models, so the call is refused here even though state 0
  // exists.
  m.is_hierarchical = false;
  EXPECT_EQ(thrownText([&] { m.addExitPoint(0, 0.5f); }),
            "Model is Not hierarchical: method cannot be used");

  SingleClassHMM e = model(sp, 3, tev::HMM::Ergodic);
  e.setErgodic();
  EXPECT_EQ(e.prior.size(), 3u);
  EXPECT_EQ(e.transition.size(), 9u);
  // The ergodic matrix is stored row by row with the source state as the row. The way back from
  // the last state to the first is therefore entry 2 * 3 + 0 = 6.
  e.addCyclicTransition(0.5);
  EXPECT_EQ(e.transition[6], 0.5f);
}

TEST(TevHMM, JsonRoundTrips)
{
  auto sp = shared(false, 2);
  SingleClassHMM lr = model(sp, 3, tev::HMM::LeftRight);
  lr.setLeftRight();
  lr.label = "walk";
  // The covariances are written directly into the components, so the inverses derived from them
  // have to be brought up to date by hand.
  for (auto &st : lr.states) {
    st.components[0].covariance = {1., 1.};
    st.updateInverseCovariances();
  }
  tev::json::Value j = lr.toJson();
  // A left-right model has no prior to write: it starts in state 0. The reader must accept the
  // absent member and leave prior empty.
  EXPECT_FALSE(j.isMember("prior"));
  SingleClassHMM back(sp, j);
  EXPECT_TRUE(back.prior.empty());
  EXPECT_EQ(back.transition, lr.transition);
  EXPECT_EQ(back.label, "walk");
  EXPECT_EQ(back.exit_probabilities, lr.exit_probabilities);

  // The text now lacks the exit probabilities and two of the three states. The state count in the
  // parameters decides the size, so the model still gets three states, and the exit row falls back
  // to 0.1 on the last one.
  j.removeMember("exitProbabilities");
  j["states"].resize(1);
  SingleClassHMM fewer(sp, j);
  EXPECT_EQ(fewer.states.size(), 3u);
  EXPECT_EQ(fewer.exit_probabilities, (std::vector<float>{0.f, 0.f, 0.1f}));

  // One extra entry makes seven transitions where three left-right states need 2 * 3 = 6, so the
  // read must fail.
  tev::json::Value bad = lr.toJson();
  bad["transition"].append(0.5);
  EXPECT_THROW(back.fromJson(bad), tev::JsonException);
  bad = lr.toJson();
  bad["parameters"]["states"] = 4000000000u; // refused by the array sizes before anything is sized
  EXPECT_THROW(back.fromJson(bad), tev::JsonException);
  // Both failed reads must leave the model with its three states.
  EXPECT_EQ(back.states.size(), 3u);
}

TEST(TevHMM, AlphaWindowAndProgress)
{
  auto sp = shared(false, 1);
  // lo and hi bound the window as a half-open range, N / 2 states to either side of the likeliest
  // one and clipped to 0 and N. For N = 5 and state 4, that is 4 - 2 = 2 up to min(4 + 2, 5) = 5.
  // For N = 1 the half width is 0 and the window is empty.
  struct Case {
    unsigned int N, likeliest;
    int lo, hi;
  } cases[] = {{5, 2, 0, 4}, {5, 4, 2, 5}, {1, 0, 0, 0}, {4, 0, 0, 2}};
  for (auto const &c : cases) {
    SingleClassHMM m = model(sp, c.N, tev::HMM::LeftRight);
    m.is_hierarchical = false;
    m.alpha.assign(c.N, 0.1);
    m.alpha[c.likeliest] = 0.5;
    m.updateAlphaWindow();
    EXPECT_EQ(m.results.likeliest_state, c.likeliest);
    EXPECT_EQ(m.window_minindex, c.lo);
    EXPECT_EQ(m.window_maxindex, c.hi);
    // updateResults() is run here without filter() before it, so the instant likelihood is put in
    // by hand.
    m.results.instant_likelihood = 1.;
    m.updateResults();
    // An empty window sums to 0, and progress must then be 0, not the result of 0 / 0.
    if (c.N == 1) {
      EXPECT_EQ(m.window_normalization_constant, 0.);
      EXPECT_EQ(m.results.progress, 0.);
    }
  }
  // States 1 and 2 share the highest alpha. The lower index wins, which is also what np.argmax
  // does in the forward reference.
  SingleClassHMM tie = model(sp, 4, tev::HMM::LeftRight);
  tie.is_hierarchical = false;
  tie.alpha = {0.1, 0.4, 0.4, 0.1};
  tie.updateAlphaWindow();
  EXPECT_EQ(tie.results.likeliest_state, 1u);

  // For a model that is not hierarchical, reset() adds the cyclic transition. It lands in the last
  // state's advance slot, 2 * 3 - 1 = 5, which leads back to state 0. The flag has to be cleared
  // before reset() for this to happen.
  SingleClassHMM cyc = model(sp, 3, tev::HMM::LeftRight);
  cyc.setLeftRight();
  cyc.is_hierarchical = false;
  cyc.reset();
  EXPECT_FLOAT_EQ(cyc.transition[5], 0.05f);
}

// A random trained-looking model: full covariances, transitions of each mode.
void randomise(SingleClassHMM &m, unsigned int D, std::mt19937 &rng)
{
  // The lower bound of 0.2 keeps variances, weights and transitions well away from zero, so that
  // no state becomes degenerate or unreachable by chance.
  std::uniform_real_distribution<double> u(0.2, 1.);
  unsigned int N = m.numStates();
  for (unsigned int i = 0; i < N; ++i) {
    tev::SingleClassGMM &s = m.states[i];
    for (auto &g : s.components) {
      // The draw gives -0.6 to 1, and the state index shifts it by 0.8 per state: the means of
      // state 3 lie between 1.8 and 3.4. Neighbouring states overlap, so alpha spreads over
      // several of them.
      for (unsigned int d = 0; d < D; ++d)
        g.mean[d] = 2. * u(rng) - 1. + 0.8 * i;
      // The length of the covariance tells the two layouts apart: D values are a diagonal, D * D
      // values a full matrix.
      if (g.covariance.size() == D) {
        for (auto &v : g.covariance)
          v = u(rng);
      } else {
        // The full covariance is a * aᵀ plus 0.5 on the diagonal. That makes it symmetric and
        // positive definite whatever the random values in a are, so it can be inverted and its
        // determinant is above zero.
        std::vector<double> a(D * D);
        for (auto &v : a)
          v = u(rng) - 0.5;
        for (unsigned int r = 0; r < D; ++r)
          for (unsigned int c = 0; c < D; ++c) {
            double v = r == c ? 0.5 : 0.;
            for (unsigned int k = 0; k < D; ++k)
              v += a[r * D + k] * a[c * D + k];
            g.covariance[r * D + c] = v;
          }
      }
    }
    // The sum is taken over the weights as stored in single precision, and dividing by it makes
    // them add up to one within float rounding.
    double ws = 0.;
    for (auto &w : s.mixture_coeffs)
      ws += (w = float(u(rng)));
    for (auto &w : s.mixture_coeffs)
      w = float(w / ws);
    // This has to come after the covariances are written, because the densities are computed from
    // the inverses.
    s.updateInverseCovariances();
  }
  // The transitions and priors are raw draws at this point. normalizeTransitions() turns them into
  // probabilities at the end, so it must stay the last step.
  for (auto &t : m.transition)
    t = float(u(rng));
  for (auto &p : m.prior)
    p = float(u(rng));
  m.normalizeTransitions();
}

// Builds a Python program that runs the forward recursion on the model and frames given. It prints
// one row per frame: N alphas, the instant likelihood, the mean log-likelihood over the last W
// frames, the progress and, for a bimodal model, D - Di regressed outputs. The test reads the rows
// back as one flat list, so this order and its index arithmetic must change together.
std::string forwardReference(std::string const &model_json, std::vector<double> const &frames,
                             unsigned int D, unsigned int Di, unsigned int W, const char *estimator)
{
  std::ostringstream s;
  // Seventeen significant digits are enough for a double to be read back as the same value.
  s.precision(17);
  s << "import json\nm = json.loads(" << '"';
  // The JSON text is placed inside a double-quoted Python literal. Quotes and backslashes get a
  // backslash in front, and a line break becomes the two characters \n, since a raw one would end
  // the literal.
  for (char c : model_json) {
    if (c == '"' || c == '\\')
      s << '\\';
    if (c == '\n')
      s << "\\n";
    else
      s << c;
  }
  // In left-right mode state j takes tr[2j] from itself and tr[2j-1] from state j-1; state 0
  // instead takes tr[2N-1] from the last state, the cyclic term. Densities use just the first Di
  // dimensions when Di is not zero. Each state's output is the mean of the output dimensions given
  // the input, weighted by alpha. The full estimator sums over all states, the windowed one over
  // lo to hi and divides by the alpha sum there.
  s << '"' << ")\n"
    << "X = np.array(" << tevtest::numbers(frames) << ").reshape(-1," << D << ")\n"
    << "D, Di, W, est = " << D << ", " << Di << ", " << W << ", '" << estimator << "'\n"
    << R"PY(
N = m['parameters']['states']; lr = m['parameters']['transition_mode'] == 1
tr = np.array(m['transition']); pri = np.array(m.get('prior', []))
def comps(i):
    s = m['states'][i]; out = []
    for w, g in zip(s['mixture_coeffs'], s['components']):
        mu = np.array(g['mean']); c = np.array(g['covariance'])
        S = c.reshape(D, D) if g['covariance_mode'] == 0 else np.diag(c)
        out.append((w, mu, S))
    return out
C = [comps(i) for i in range(N)]
def dens(i, x):
    p = 0.0
    for w, mu, S in C[i]:
        k = Di if Di else D
        d = x[:k] - mu[:k]; Si = S[:k, :k]
        p += w * np.exp(-0.5 * d @ np.linalg.solve(Si, d)) / np.sqrt(np.linalg.det(Si) * (2 * np.pi) ** k)
    return p
logs = []; a = None
for t, x in enumerate(X):
    b = np.array([dens(i, x) for i in range(N)])
    if a is None:
        a = np.zeros(N)
        if lr: a[0] = b[0]
        else: a = pri * b
    else:
        p = a.copy(); a = np.zeros(N)
        for j in range(N):
            if lr: a[j] = tr[2*j] * p[j] + (tr[2*j-1] * p[j-1] if j > 0 else tr[2*N-1] * p[N-1])
            else: a[j] = sum(tr[k*N+j] * p[k] for k in range(N))
            a[j] *= b[j]
    S = a.sum(); a = a / S; inst = S
    logs.append(np.log(inst)); ll = np.mean(logs[-W:])
    best = int(np.argmax(a)); h = N // 2; lo = max(best - h, 0); hi = min(best + h, N)
    K = a[lo:hi].sum()
    prog = (sum(i * a[i] for i in range(lo, hi)) / K / max(N - 1, 1)) if hi > lo else 0.0
    out = []
    if Di:
        rng_ = range(N) if est == 'full' else range(lo, hi)
        KK = 1.0 if est == 'full' else (K if K > 0 else 1.0)
        y = np.zeros(D - Di)
        for i in rng_:
            w, mu, S = C[i][0]
            yi = mu[Di:] + S[Di:, :Di] @ np.linalg.solve(S[:Di, :Di], x[:Di] - mu[:Di])
            y += yi * a[i] / KK
        out = list(y)
    print(' '.join(repr(v) for v in list(a) + [inst, ll, prog] + out))
)PY";
  return s.str();
}

// estimator is the name handed to the Python script and est the value set on the model. Both must
// mean the same estimator, or the two sides compute different regressions.
struct FwdCase {
  tev::HMM::TransitionMode mode;
  const char *estimator;
  tev::HMM::RegressionEstimator est;
};

class TevHMMForward : public ::testing::TestWithParam<FwdCase> {};

TEST_P(TevHMMForward, MatchesNumpyReference)
{
  // W is much shorter than T, so the averaged log-likelihood is tested both while its window
  // fills, in the first four frames, and after old values start to drop out.
  const unsigned int D = 3, Di = 1, N = 4, T = 25, W = 4;
  auto sp = shared(true, D, Di);
  sp->likelihood_window.set(W);
  std::mt19937 rng(9);
  SingleClassHMM m = model(sp, N, GetParam().mode, 1, tev::GaussianDistribution::Full);
  m.parameters.regression_estimator.set(GetParam().est);
  randomise(m, D, rng);
  m.is_hierarchical = false;
  m.reset(); // adds the cyclic term
  std::normal_distribution<float> n(1.f, 1.f);
  std::vector<float> frames(T * D);
  for (auto &f : frames)
    f = n(rng);
  std::ostringstream js;
  // The model is written out after reset(), so the reference reads the transitions with the cyclic
  // term already in them.
  js << m.toJson();
  std::vector<double> ref = tevtest::python(forwardReference(
      js.str(), std::vector<double>(frames.begin(), frames.end()), D, Di, W, GetParam().estimator));
  // A row holds 4 + 3 + 2 = 9 numbers, 225 for the 25 frames. The size is asserted first because
  // the loop below indexes ref without further checks.
  const std::size_t per = N + 3 + (D - Di);
  ASSERT_EQ(ref.size(), T * per);
  // Alphas can be many orders of magnitude apart, so the tolerance is relative to the reference.
  // The 1e-300 keeps the bound above zero when the reference itself is 0.
  auto rel = [](double a, double b, double tol) {
    return std::fabs(a - b) <= tol * std::max(std::fabs(b), 1e-300);
  };
  for (unsigned int t = 0; t < T; ++t) {
    // The model gets the Di input values of the frame and has to regress the rest. For t = 2 that
    // is the single value at index 6, although the stored frame spans 6 to 8.
    m.filter(std::vector<float>(frames.begin() + t * D, frames.begin() + t * D + Di));
    const double *r = &ref[t * per];
    for (unsigned int i = 0; i < N; ++i)
      EXPECT_PRED3(rel, m.alpha[i], r[i], 1e-9) << "t " << t << " state " << i;
    EXPECT_PRED3(rel, m.results.instant_likelihood, r[N], 1e-9) << t;
    EXPECT_PRED3(rel, m.results.log_likelihood, r[N + 1], 1e-9) << t;
    EXPECT_NEAR(m.results.progress, r[N + 2], 1e-9) << t;
    // the regression accumulates in single precision
    for (unsigned int j = 0; j < D - Di; ++j)
      EXPECT_NEAR(m.results.output_values[j], r[N + 3 + j],
                  1e-5 * std::max(1., std::fabs(r[N + 3 + j])))
          << t;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, TevHMMForward,
    ::testing::Values(FwdCase{tev::HMM::LeftRight, "full", tev::HMM::Full},
                      FwdCase{tev::HMM::Ergodic, "windowed", tev::HMM::Windowed},
                      FwdCase{tev::HMM::LeftRight, "windowed", tev::HMM::Windowed}));

TEST(TevHMM, FilterEdgeCases)
{
  auto sp = shared(false, 1);
  SingleClassHMM m = model(sp, 2, tev::HMM::LeftRight);
  m.setLeftRight();
  for (auto &s : m.states) {
    s.components[0].mean = {0.};
    // With mean 0 and variance 1e-4, the observation 1e4 used below gives an exponent of -0.5 *
    // 1e8 / 1e-4 = -5e11, far below what exp can represent. Without a floor under the densities
    // the forward sum would be 0 and normalising alpha would divide by it.
    s.components[0].covariance = {1e-4};
    s.mixture_coeffs[0] = 1.f;
    s.updateInverseCovariances();
  }
  m.is_hierarchical = false;
  m.reset();
  // Every density at the floor: the forward sum stays tiny, the likelihood finite.
  for (int t = 0; t < 3; ++t) {
    // Several frames are needed, because the first one takes the initialisation path and the later
    // ones go through the transitions.
    double l = m.filter({1e4f});
    EXPECT_TRUE(std::isfinite(l));
    EXPECT_GT(l, 0.);
    EXPECT_TRUE(std::isfinite(m.results.log_likelihood));
  }
  // The model expects one value per frame, so an empty frame must be refused.
  EXPECT_THROW(m.filter({}), std::invalid_argument);
}

// Baum-Welch reference: one iteration of the left-right or ergodic update.
std::string baumWelchReference(std::string const &model_json,
                               std::vector<std::vector<double>> const &phrases,
                               std::vector<double> const &offset, unsigned int D)
{
  // The script prints the log-likelihood, the means and the variances state by state, the
  // transitions and, in ergodic mode, the prior. The left-right entry 2N - 1 is left out, and the
  // test has to skip it as well.
  std::ostringstream s;
  s.precision(17);
  s << "import json\nm = json.loads(" << '"';
  for (char c : model_json) {
    if (c == '"' || c == '\\')
      s << '\\';
    if (c == '\n')
      s << "\\n";
    else
      s << c;
  }
  // An empty phrase becomes an array without rows, which the script passes over when it finds T ==
  // 0.
  s << '"' << ")\nP = [";
  for (auto const &p : phrases)
    s << "np.array(" << tevtest::numbers(p) << ").reshape(-1," << D << "),";
  // Alpha and beta are both scaled by c[t], the inverse of the forward sum, so their product holds
  // c[t] twice and gamma divides one of them out. The log-likelihood is minus the sum of log c.
  // Transitions are accumulated in float32 so that rounding follows single precision. In
  // left-right mode 1e-5 is added per phrase to both slots of a state; the last state cannot
  // advance, so its stay slot gets both.
  s << "]\noff = np.array(" << tevtest::numbers(offset) << ")\nD = " << D << "\n"
    << R"PY(
f32 = np.float32
N = m['parameters']['states']; lr = m['parameters']['transition_mode'] == 1
tr = np.array(m['transition']); pri = np.array(m.get('prior', []))
mu = [np.array(s['components'][0]['mean']) for s in m['states']]
var = [np.array(s['components'][0]['covariance']) for s in m['states']]
def dens(i, x):
    return np.exp(-0.5 * np.sum((x - mu[i]) ** 2 / var[i])) / np.sqrt(np.prod(var[i]) * (2 * np.pi) ** D)
acc = np.zeros(2 * N if lr else N * N, dtype=f32)
G = []; L = 0.0; prior_acc = np.zeros(N)
for X in P:
    T = len(X)
    if T == 0: continue
    B = np.array([[dens(i, x) for i in range(N)] for x in X])
    c = np.zeros(T); A = np.zeros((T, N)); Bt = np.zeros((T, N))
    a = np.zeros(N)
    if lr: a[0] = B[0, 0]
    else: a = pri * B[0]
    c[0] = 1 / a.sum(); a = a * c[0]; A[0] = a
    for t in range(1, T):
        p = a.copy(); a = np.zeros(N)
        for j in range(N):
            if lr: a[j] = (tr[2*j] * p[j] + (tr[2*j-1] * p[j-1] if j > 0 else tr[2*N-1] * p[N-1])) * B[t, j]
            else: a[j] = sum(tr[k*N+j] * p[k] for k in range(N)) * B[t, j]
        c[t] = 1 / a.sum(); a = a * c[t]; A[t] = a
    L += -np.log(c).sum()
    b = np.full(N, c[T-1]); Bt[T-1] = b
    for t in range(T - 2, -1, -1):
        p = b.copy(); b = np.zeros(N)
        for i in range(N):
            if lr: b[i] = tr[2*i] * p[i] * B[t+1, i] + (tr[2*i+1] * p[i+1] * B[t+1, i+1] if i < N - 1 else 0)
            else: b[i] = sum(tr[i*N+j] * p[j] * B[t+1, j] for j in range(N))
        b = b * c[t]; Bt[t] = b
    g = A * Bt / c[:, None]; G.append((X, g)); prior_acc += g[0]
    if lr:
        for i in range(N):
            acc[2*i] = f32(acc[2*i] + f32(1e-5))
            if i < N - 1: acc[2*i+1] = f32(acc[2*i+1] + f32(1e-5))
            else: acc[2*i] = f32(acc[2*i] + f32(1e-5))
        for t in range(T - 1):
            for i in range(N):
                acc[2*i] = f32(acc[2*i] + tr[2*i] * A[t, i] * Bt[t+1, i] * B[t+1, i])
                if i < N - 1: acc[2*i+1] = f32(acc[2*i+1] + tr[2*i+1] * A[t, i] * Bt[t+1, i+1] * B[t+1, i+1])
    else:
        for t in range(T - 1):
            for i in range(N):
                for j in range(N):
                    acc[i*N+j] = f32(acc[i*N+j] + tr[i*N+j] * A[t, i] * Bt[t+1, j] * B[t+1, j])
gs = sum(g.sum(axis=0) for X, g in G)
means = [sum((g[:, i:i+1] * X).sum(axis=0) for X, g in G) / gs[i] for i in range(N)]
covs = [sum((g[:, i:i+1] * (X - means[i]) ** 2).sum(axis=0) for X, g in G) / gs[i] + off for i in range(N)]
newtr = []
for i in range(N):
    cols = [2*i, 2*i+1] if lr else [i*N + j for j in range(N)]
    for k in cols:
        if lr and k == 2*N - 1: continue
        newtr.append((k, float(f32(acc[k] / (gs[i] + float(f32(2e-5)))))))
out = [L] + [v for mm in means for v in mm] + [v for cc in covs for v in cc]
out += [v for k, v in newtr]
if not lr: out += list(prior_acc / prior_acc.sum())
print(' '.join(repr(float(v)) for v in out))
)PY";
  return s.str();
}

class TevHMMBaumWelch : public ::testing::TestWithParam<tev::HMM::TransitionMode> {};

TEST_P(TevHMMBaumWelch, OneIterationMatchesNumpy)
{
  const unsigned int D = 2, N = 3;
  auto sp = shared(false, D);
  std::mt19937 rng(21);
  std::normal_distribution<float> n(0.f, 1.f);
  std::vector<std::vector<float>> data(3);
  unsigned int lengths[] = {40, 0, 31}; // the empty phrase adds nothing
  // The set works on the buffers it is connected to, so data is declared before it and outlives
  // it.
  tev::TrainingSet set(tev::SharedMemory, tev::Unimodal);
  set.dimension.set(D);
  for (int p = 0; p < 3; ++p) {
    // The integer division 3 * t / length yields 0, 1 or 2, which shifts the noise by 0, 1.5 or 3:
    // three plateaus for three states. With 40 frames the steps come at t = 14 and t = 27. For the
    // empty phrase the loop body never runs, so nothing is divided by zero.
    for (unsigned int t = 0; t < lengths[p]; ++t)
      for (unsigned int d = 0; d < D; ++d)
        data[p].push_back(n(rng) + float(3 * t / lengths[p]) * 1.5f);
    set.addPhrase(p, "a");
    // The phrase is connected once its buffer is complete, as a later push_back could move the
    // storage and leave the pointer dangling.
    set.getPhrase(p)->connect(data[p].data(), lengths[p]);
  }
  SingleClassHMM m = model(sp, N, GetParam());
  // The initialisation has to run before fromJson(), because the parameters loaded there must be
  // the ones the update starts from.
  m.emAlgorithmInit(&set);
  // One iteration from a given model: its parameters replace the initial ones.
  SingleClassHMM given = model(sp, N, GetParam());
  randomise(given, D, rng);
  // Widens the spread of the means. The covariances stay as they are, so their inverses need no
  // refresh.
  for (auto &s : given.states)
    for (auto &c : s.components)
      for (auto &v : c.mean)
        v *= 1.5;
  // The same JSON value feeds the model and the Python script, so both start from identical
  // parameters.
  tev::json::Value j = given.toJson();
  m.fromJson(j);
  // The returned log-likelihood belongs to the parameters before the update, as in the script,
  // which computes L from the old densities.
  double L = m.emAlgorithmUpdate(&set);

  // The regularisation added to a variance is one hundredth of the training set's standard
  // deviation in that dimension, but at least 0.001: a deviation of 2 gives 0.02, one of 0.05
  // gives 0.001.
  std::vector<float> sd = set.standardDeviation();
  std::vector<double> offset;
  for (float s : sd)
    offset.push_back(std::max(0.001, 0.01 * double(s)));
  std::vector<std::vector<double>> phrases;
  for (auto &d : data)
    phrases.emplace_back(d.begin(), d.end());
  std::ostringstream js;
  js << j;
  std::vector<double> ref = tevtest::python(baumWelchReference(js.str(), phrases, offset, D));
  bool lr = GetParam() == tev::HMM::LeftRight;
  // Three states give 5 printed transitions in left-right mode and 9 in ergodic mode. With the
  // likelihood, 6 means and 6 variances that makes 18 numbers, or 25 with the three priors.
  std::size_t ntr = lr ? 2 * N - 1 : N * N;
  ASSERT_EQ(ref.size(), 1 + 2 * N * D + ntr + (lr ? 0 : N));
  // Below a reference of 1e-3 the tolerance stops shrinking and becomes absolute, 1e-8, so values
  // close to zero are not held to a meaningless relative error.
  auto near = [](double a, double b) {
    return std::fabs(a - b) <= 1e-5 * std::max(std::fabs(b), 1e-3);
  };
  EXPECT_PRED2(near, L, ref[0]);
  // k walks through the reference in the order the script prints it, so these loops must keep that
  // order.
  std::size_t k = 1;
  for (unsigned int i = 0; i < N; ++i)
    for (unsigned int d = 0; d < D; ++d)
      EXPECT_PRED2(near, m.states[i].components[0].mean[d], ref[k++]);
  for (unsigned int i = 0; i < N; ++i)
    for (unsigned int d = 0; d < D; ++d)
      EXPECT_PRED2(near, m.states[i].components[0].covariance[d], ref[k++]);
  for (std::size_t t = 0; t < m.transition.size(); ++t) {
    // The last state's advance slot must be 0 after an update. It has no counterpart in the
    // reference, so k does not move here.
    if (lr && t == 2 * N - 1) {
      EXPECT_EQ(m.transition[t], 0.f);
      continue;
    }
    EXPECT_PRED2(near, m.transition[t], ref[k++]) << t;
  }
  for (unsigned int i = 0; !lr && i < N; ++i)
    EXPECT_PRED2(near, m.prior[i], ref[k++]);
}

INSTANTIATE_TEST_SUITE_P(Modes, TevHMMBaumWelch,
                         ::testing::Values(tev::HMM::LeftRight, tev::HMM::Ergodic));

TEST(TevHMM, TrainingEdgeCases)
{
  // One state, one Gaussian: numpy's biased covariance plus the regularisation.
  std::mt19937 rng(4);
  std::normal_distribution<float> n(0.f, 1.f);
  std::vector<float> frames;
  for (int t = 0; t < 50; ++t)
    frames.insert(frames.end(), {n(rng), 0.5f * n(rng) + 1.f});
  tev::TrainingSet set(tev::SharedMemory, tev::Unimodal);
  set.dimension.set(2);
  set.addPhrase(0, "a");
  set.getPhrase(0)->connect(frames.data(), 50);
  auto sp = shared(false, 2);
  // Training may stop after one iteration and has to stop after three. With a single state and a
  // single Gaussian, one update already reaches the final estimate.
  sp->em_algorithm_min_iterations.set(1);
  sp->em_algorithm_max_iterations.set(3);
  SingleClassHMM m(sp);
  m.parameters.states.set(1);
  m.parameters.covariance_mode.set(tev::GaussianDistribution::Full);
  // train() is called on the model directly, so the flag is raised by hand.
  m.is_training = true;
  m.train(&set);
  EXPECT_EQ(m.lastStatus(), tev::TrainingEvent::Done);
  EXPECT_EQ(m.transition, (std::vector<float>{1.f, 0.f}));
  std::vector<double> const &cov = m.states[0].components[0].covariance;
  EXPECT_EQ(cov[1], cov[2]); // exactly symmetric
  std::vector<float> sd = set.standardDeviation();
  std::ostringstream script;
  // The script prints two means and then the covariance row by row, six numbers in all. bias=True
  // divides by 50, not 49, which matches an estimate in which all frames belong fully to the one
  // state.
  script << "X = np.array(" << tevtest::numbers(std::vector<double>(frames.begin(), frames.end()))
         << ").reshape(-1, 2)\nprint(' '.join(repr(v) for v in list(X.mean(axis=0)) + "
            "list(np.cov(X.T, bias=True).ravel())))\n";
  std::vector<double> ref = tevtest::python(script.str());
  ASSERT_EQ(ref.size(), 6u);
  for (int d = 0; d < 2; ++d)
    EXPECT_NEAR(m.states[0].components[0].mean[d], ref[d], 1e-6);
  for (int k = 0; k < 4; ++k) {
    // Regularisation goes on the diagonal alone, entries 0 and 3 of the flat 2 x 2 matrix, and k /
    // 3 maps these to dimensions 0 and 1.
    double reg = (k == 0 || k == 3) ? std::max(0.001, 0.01 * double(sd[k / 3])) : 0.;
    EXPECT_NEAR(cov[k], ref[2 + k] + reg, 1e-6) << k;
  }
}

} // namespace
