// Training loop stop rules, k-means and the EM steps of the Gaussian mixture,
// checked against scikit-learn.
#include "tev/tev_gmm_single.h"

#include "tev_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>

namespace {

// A class model whose EM steps return a scripted sequence of log-likelihoods.
class Scripted : public tev::SingleClassProbabilisticModel {
public:
  Scripted(std::shared_ptr<tev::SharedParameters> sp, std::vector<double> steps)
      : SingleClassProbabilisticModel(std::move(sp)),
        steps_(std::move(steps))
  {}
  void fromJson(tev::json::Value const &) override {}
  double filter(std::vector<float> const &) override { return 0.; }
  void allocate() override {}
  void emAlgorithmInit(tev::TrainingSet *) override {}
  // Once the script runs out, the last value repeats: {-1, -2, -3} over five steps gives -1, -2,
  // -3, -3, -3. The list must hold at least one value, because back() on an empty vector is
  // undefined.
  double emAlgorithmUpdate(tev::TrainingSet *) override
  {
    double v = calls_ < steps_.size() ? steps_[calls_] : steps_.back();
    ++calls_;
    return v;
  }

  // Calls train() directly and sets is_training by hand first. The listener captures the local
  // vector by reference, so it has to be removed before the function returns; otherwise a later
  // run would write into a dead object.
  std::vector<tev::TrainingEvent::Status> run(tev::TrainingSet *set)
  {
    std::vector<tev::TrainingEvent::Status> seen;
    training_events.addListener(this, [&seen](tev::TrainingEvent &e) { seen.push_back(e.status); });
    is_training = true;
    train(set);
    training_events.removeListener(this);
    return seen;
  }

private:
  std::vector<double> steps_;
  // Not reset by run(), so a second run on the same model continues where the script stopped.
  std::size_t calls_ = 0;
};

// Scripted ignores the set it is given, so one frame is enough: it just has to make the set
// non-empty.
tev::TrainingSet oneFrameSet()
{
  tev::TrainingSet set;
  set.addPhrase(0, "a");
  set.getPhrase(0)->record({1.f});
  return set;
}

// Uses the numeric status as an index into the literal, so the letters must stay in the order of
// the enum values 0 to 4. Reordering the enum changes the meaning of every expected string below.
std::string sequence(std::vector<tev::TrainingEvent::Status> const &v)
{
  std::string s;
  for (auto st : v)
    s += "RECDA"[st];
  return s;
}

TEST(TevTrainingLoop, StopRules)
{
  auto set = oneFrameSet();
  double nan = std::numeric_limits<double>::quiet_NaN();
  // A max of 0 sets no upper limit, as the first two cases run past it. In the second, -5 to -1 at
  // step 12 is still a large change and step 13 is the first without one. With max 5 the run goes
  // on to step 5 although the fourth value already repeats the third.
  struct Case {
    unsigned int min, max;
    std::vector<double> steps;
    const char *events;
  } cases[] = {
      // min 10, max 0, 0.01 %: a change below the threshold ends only after step 10
      {10, 0, {-100., -100.001, -100.002}, "RRRRRRRRRRD"},
      // changes above the threshold until step 12
      {10, 0, {-100, -90, -80, -70, -60, -50, -40, -30, -20, -10, -5, -1, -1}, "RRRRRRRRRRRRRD"},
      {1, 5, {-1., -2., -3.}, "RRRRRD"},
      // NaN counted on the first two steps, an error afterwards
      {1, 5, {nan}, "RRE"},
      {1, 5, {-1., nan}, "RRE"},
  };
  // Each case gets its own model, so the script starts at its first value.
  for (auto const &c : cases) {
    auto sp = std::make_shared<tev::SharedParameters>();
    sp->em_algorithm_min_iterations.set(c.min);
    sp->em_algorithm_max_iterations.set(c.max);
    Scripted m(sp, c.steps);
    EXPECT_EQ(sequence(m.run(&set)), c.events) << c.min << " " << c.max;
    EXPECT_FALSE(m.isTraining());
  }
  auto sp = std::make_shared<tev::SharedParameters>();
  Scripted m(sp, {-1.});
  // An empty set and a null set both end in a single error event, with no running event before it.
  tev::TrainingSet empty;
  EXPECT_EQ(sequence(m.run(&empty)), "E");
  EXPECT_EQ(sequence(m.run(nullptr)), "E");
  m.cancelTraining(); // idle: nothing to cancel
  EXPECT_FALSE(m.cancel_required);
  // A cancel request is accepted only while is_training is set, hence the flag by hand. The
  // request then survives into run() and is seen before the first step is reported, so the
  // sequence is "C" without an "R".
  m.is_training = true;
  m.cancelTraining();
  EXPECT_EQ(sequence(m.run(&set)), "C");
}

TEST(TevTrainingLoop, LikelihoodWindow)
{
  auto sp = std::make_shared<tev::SharedParameters>();
  sp->likelihood_window.set(3);
  tev::SingleClassGMM g(sp);
  g.parameters.gaussians.set(1);
  g.allocate();
  g.components[0].covariance = {1.};
  g.components[0].mean = {0.};
  g.mixture_coeffs[0] = 1.f;
  // The covariance was written directly into the component, so the inverse and determinant derived
  // from it must be recomputed before the first density.
  g.updateInverseCovariances();
  g.reset();
  std::vector<double> logs;
  for (float x : {0.f, 1.f, 2.f, 3.f}) {
    g.filter({x});
    logs.push_back(std::log(g.results.instant_likelihood));
    // A window that is not yet full is averaged over the frames it holds, here 2 and not 3.
    if (logs.size() == 2) {
      EXPECT_DOUBLE_EQ(g.results.log_likelihood, (logs[0] + logs[1]) / 2.);
    }
  }
  // Frame 0 has left the window. For a unit Gaussian the log density is -0.919 - x²/2, so x = 1,
  // 2, 3 gives -0.919 - (0.5 + 2 + 4.5) / 3, about -3.252.
  EXPECT_DOUBLE_EQ(g.results.log_likelihood, (logs[1] + logs[2] + logs[3]) / 3.);
  g.filter({4.f});
  g.reset();
  // reset() drops the stored values but keeps the window length: size() is the fill, length() the
  // capacity.
  EXPECT_EQ(g.likelihood_buffer.size(), 0u);
  EXPECT_EQ(g.likelihood_buffer.length(), 3u);
  EXPECT_THROW(g.filter({1.f, 2.f}), std::invalid_argument);
}

// Frames of three clusters in D dimensions, deterministic.
std::vector<float> clusteredFrames(unsigned int N, unsigned int D, unsigned int seed)
{
  // A fixed seed repeats the same frames on each run. Another standard library may draw other
  // values, which does no harm, since the reference is computed from the very frames the model
  // sees.
  std::mt19937 rng(seed);
  std::normal_distribution<float> n(0.f, 1.f);
  std::vector<float> f(std::size_t(N) * D);
  // Clusters follow each other in time. With N = 240, frames 0-79 are centred on 0, 80-159 on 4
  // and 160-239 on 8, with the sign flipped in odd dimensions, so the last centre is (8, -8, 8).
  // The spread grows by dimension: 0.5, 0.7, 0.9.
  for (unsigned int t = 0; t < N; ++t)
    for (unsigned int d = 0; d < D; ++d)
      f[std::size_t(t) * D + d] =
          n(rng) * (0.5f + 0.2f * d) + 4.f * float((t * 3 / N) % 3) * (d % 2 ? -1.f : 1.f);
  return f;
}

tev::TrainingSet setOf(std::vector<float> &frames, unsigned int D, unsigned int phrases)
{
  // The phrases are connected to raw pointers into the caller's vector, so that vector must
  // outlive the set and must not be resized while the set is in use.
  tev::TrainingSet set(tev::SharedMemory, tev::Unimodal);
  set.dimension.set(D);
  // Integer division: frames left over after an even split belong to no phrase. The callers here
  // split evenly, for example 240 frames into 2 phrases of 120.
  unsigned int N = unsigned(frames.size() / D), per = N / phrases;
  for (unsigned int p = 0; p < phrases; ++p) {
    set.addPhrase(int(p), "a");
    set.getPhrase(int(p))->connect(frames.data() + std::size_t(p) * per * D, per);
  }
  return set;
}

TEST(TevKMeans, LloydStepsAgainstSklearn)
{
  const unsigned int D = 3, N = 240, K = 3;
  std::vector<float> frames = clusteredFrames(N, D, 11);
  tev::TrainingSet set = setOf(frames, D, 2);
  tev::KMeans km(K);
  // A start taken from the data without random draws keeps the centres the same from run to run.
  km.initialization_mode = tev::KMeans::FirstPhrase;
  km.configuration.max_iterations.set(1);
  km.train(&set); // first-phrase start plus one step
  std::vector<double> X(frames.begin(), frames.end());
  for (int step = 0; step < 3; ++step) {
    // The copy serves twice: as input to updateCenters, which overwrites km.centers, and as the
    // start for scikit-learn. Restarting the reference from it at each step keeps rounding
    // differences from adding up.
    std::vector<float> previous = km.centers;
    km.updateCenters(previous, &set);
    std::ostringstream script;
    script << "from sklearn.cluster import KMeans\n"
           << "X = np.array(" << tevtest::numbers(X) << ").reshape(-1," << D << ")\n"
           << "c = np.array("
           << tevtest::numbers(std::vector<double>(previous.begin(), previous.end()))
           << ").reshape(" << K << "," << D << ")\n"
           << "km = KMeans(n_clusters=" << K
           << ", init=c, n_init=1, algorithm='lloyd', max_iter=1, tol=0).fit(X)\n"
           << "print(' '.join(repr(v) for v in km.cluster_centers_.ravel()))\n";
    // The script uses np without importing it, so the helper has to provide that name. max_iter=1
    // with an explicit init makes the fit a single Lloyd step.
    std::vector<double> ref = tevtest::python(script.str());
    ASSERT_EQ(ref.size(), std::size_t(K) * D);
    for (std::size_t i = 0; i < ref.size(); ++i)
      EXPECT_NEAR(km.centers[i], ref[i], 1e-5 * std::max(1., std::fabs(ref[i])))
          << step << " " << i;
  }
}

TEST(TevKMeans, EmptyClustersTiesAndStarts)
{
  std::vector<float> frames{0.f, 1.f, 2.f, 3.f, 10.f};
  tev::TrainingSet set = setOf(frames, 1, 1);
  tev::KMeans km(2);
  km.initialization_mode = tev::KMeans::FirstPhrase;
  km.shared_parameters->dimension.set(1);
  // train() is bypassed, so the centres are sized here before the start routine fills them.
  km.centers.assign(2, 0.f);
  km.initClustersWithFirstPhrase(set.getPhrase(0));
  EXPECT_EQ(km.centers, (std::vector<float>{0.5f, 2.5f})); // frame 4 ignored at the start

  // 1 is as far from 0 as from 2: the lower index takes it; centre 2 at 100 gets nothing.
  std::vector<float> tie{1.f};
  tev::TrainingSet tie_set = setOf(tie, 1, 1);
  tev::KMeans k3(3);
  k3.shared_parameters->dimension.set(1);
  // The single frame makes centre 0 the mean 1. Centres 1 and 2 receive no frame and become 0
  // instead of keeping 2 and 100.
  k3.updateCenters({0.f, 2.f, 100.f}, &tie_set);
  EXPECT_EQ(k3.centers, (std::vector<float>{1.f, 0.f, 0.f}));

  std::vector<float> three{1.f, 2.f, 3.f};
  tev::TrainingSet short_set = setOf(three, 1, 1);
  tev::KMeans k4(4);
  k4.shared_parameters->dimension.set(1);
  // Three frames over four clusters give 3 / 4 = 0 frames each. The value 9 beforehand shows that
  // the zeros are really written and not just left in place.
  k4.centers.assign(4, 9.f);
  k4.initClustersWithFirstPhrase(short_set.getPhrase(0));
  EXPECT_EQ(k4.centers, (std::vector<float>(4, 0.f)));

  k3.reset();
  // The centres are now 1, 0, 0, so 90 is at distance 89 from the first and 90 from the others.
  k3.filter({90.f});
  EXPECT_EQ(k3.likeliest, 0u); // every centre but the first sits at the origin
  EXPECT_THROW(k3.filter({1.f, 2.f}), std::runtime_error);
}

TEST(TevConfiguration, Json)
{
  tev::json::Value root;
  std::istringstream(R"({"default_parameters": {"gaussians": 2, "relative_regularization": 0.1,
                          "absolute_regularization": 0.1}})") >>
      root;
  // A configuration read from JSON without a multithreading entry comes out Sequential, while the
  // default constructor gives Parallel.
  tev::Configuration<tev::GMM> c(root);
  EXPECT_EQ(c.multithreading, tev::Sequential);
  EXPECT_TRUE(c.class_parameters.empty());
  EXPECT_FALSE(c.toJson().isMember("class_parameters"));
  EXPECT_EQ(tev::Configuration<tev::GMM>().multithreading, tev::Parallel);
  c.class_parameters["x"].gaussians.set(5);
  tev::Configuration<tev::GMM> back(c.toJson());
  EXPECT_EQ(back.class_parameters.at("x").gaussians.get(), 5u);
  EXPECT_EQ(back.gaussians.get(), 2u);
}

struct EmCase {
  tev::GaussianDistribution::CovarianceMode mode;
  const char *sk_type;
};

class TevEmStep : public ::testing::TestWithParam<EmCase> {};

TEST_P(TevEmStep, OneStepAgainstSklearn)
{
  const unsigned int D = 3, N = 300, K = 4;
  const double reg = 0.05;
  std::vector<float> frames = clusteredFrames(N, D, 3);
  // Three phrases of 100 frames fall exactly on the cluster borders, so each phrase holds one
  // cluster.
  tev::TrainingSet set = setOf(frames, D, 3);
  auto sp = std::make_shared<tev::SharedParameters>();
  sp->dimension.set(D);
  tev::SingleClassGMM g(sp);
  g.parameters.gaussians.set(K);
  g.parameters.covariance_mode.set(GetParam().mode);
  g.parameters.absolute_regularization.set(reg);
  // The offset is the larger of the absolute and the relative term. A negligible relative part
  // leaves exactly reg, which matches the single reg_covar of scikit-learn.
  g.parameters.relative_regularization.set(1e-20);
  g.allocate();
  g.emAlgorithmInit(&set);

  // Copied before the update, which replaces the parameters: the reference must start from the
  // same state.
  std::vector<double> weights, means, precisions;
  for (unsigned int c = 0; c < K; ++c) {
    weights.push_back(g.mixture_coeffs[c]);
    means.insert(means.end(), g.components[c].mean.begin(), g.components[c].mean.end());
    precisions.insert(precisions.end(), g.components[c].inverse_covariance.begin(),
                      g.components[c].inverse_covariance.end());
  }
  double L = g.emAlgorithmUpdate(&set);

  bool full = GetParam().mode == tev::GaussianDistribution::Full;
  std::ostringstream script;
  // The weights are divided by their sum because scikit-learn rejects initial weights that do not
  // add up to 1. Warnings are silenced since a fit of one iteration reports that it did not
  // converge.
  script << "import warnings\nwarnings.simplefilter('ignore')\n"
         << "from sklearn.mixture import GaussianMixture\n"
         << "X = np.array(" << tevtest::numbers(std::vector<double>(frames.begin(), frames.end()))
         << ").reshape(-1," << D << ")\n"
         << "w = np.array(" << tevtest::numbers(weights) << ")\nw = w / w.sum()\n"
         << "m = np.array(" << tevtest::numbers(means) << ").reshape(" << K << "," << D << ")\n"
         << "p = np.array(" << tevtest::numbers(precisions) << ").reshape(" << K << ","
         << (full ? "3,3" : "3") << ")\n"
         << "gm = GaussianMixture(" << K << ", covariance_type='" << GetParam().sk_type
         << "', max_iter=1, tol=0, reg_covar=" << reg
         << ", weights_init=w, means_init=m, precisions_init=p).fit(X)\n"
         << "print(repr(gm.lower_bound_))\n"
         << "for a in (gm.weights_, gm.means_, gm.covariances_):\n"
         << "    print(' '.join(repr(v) for v in a.ravel()))\n";
  std::vector<double> ref = tevtest::python(script.str());
  // Full mode gives 4 x 9 = 36 covariance values and 1 + 4 + 12 + 36 = 53 numbers in all; diagonal
  // mode gives 12 and 29.
  std::size_t ncov = full ? K * D * D : K * D;
  ASSERT_EQ(ref.size(), 1 + K + K * D + ncov);
  // Relative tolerance with a floor: near zero, as for small off-diagonal covariances, it stays at
  // 1e-8 instead of shrinking to nothing.
  auto near = [](double a, double b) {
    return std::fabs(a - b) <= 1e-5 * std::max(1e-3, std::fabs(b));
  };
  // The update returns the sum over all frames, lower_bound_ the mean per frame. Both are measured
  // with the parameters from before the step.
  EXPECT_PRED2(near, L / N, ref[0]);
  // One index runs through the whole output, so these loops must keep the printed order: weights,
  // means, covariances.
  std::size_t i = 1;
  for (unsigned int c = 0; c < K; ++c, ++i)
    EXPECT_PRED2(near, g.mixture_coeffs[c], ref[i]);
  for (unsigned int c = 0; c < K; ++c)
    for (unsigned int d = 0; d < D; ++d, ++i)
      EXPECT_PRED2(near, g.components[c].mean[d], ref[i]);
  for (unsigned int c = 0; c < K; ++c)
    for (double v : g.components[c].covariance)
      EXPECT_PRED2(near, v, ref[i++]);
}

INSTANTIATE_TEST_SUITE_P(Modes, TevEmStep,
                         ::testing::Values(EmCase{tev::GaussianDistribution::Full, "full"},
                                           EmCase{tev::GaussianDistribution::Diagonal, "diag"}));

TEST(TevSingleClassGMM, InitialisationAndDensities)
{
  std::vector<float> frames{0.f, 2.f};
  tev::TrainingSet set = setOf(frames, 1, 1);
  auto sp = std::make_shared<tev::SharedParameters>();
  tev::SingleClassGMM g(sp);
  g.parameters.gaussians.set(1);
  g.allocate();
  g.emAlgorithmInit(&set);
  EXPECT_DOUBLE_EQ(g.components[0].covariance[0], 1. + 0.01); // offset max(0.001, 0.01 x 1)

  // A phrase shorter than the component count leaves the default covariance
  // (zero plus the offset), which the final offset then raises once more.
  tev::SingleClassGMM three(sp);
  three.parameters.gaussians.set(3);
  three.parameters.covariance_mode.set(tev::GaussianDistribution::Diagonal);
  three.allocate();
  EXPECT_NO_THROW(three.emAlgorithmInit(&set));
  EXPECT_DOUBLE_EQ(three.components[0].covariance[0], 0.02);

  float x = 0.5f;
  double sum = 0.;
  // The single values already contain the mixture weights, so they add up to the mixture density
  // that index -1 returns.
  for (int c = 0; c < 3; ++c)
    sum += three.obsProb(&x, c);
  EXPECT_DOUBLE_EQ(three.obsProb(&x, -1), sum);
  EXPECT_THROW(three.obsProb(&x, 3), std::out_of_range);
  EXPECT_THROW(three.obsProb_input(&x, 0), std::runtime_error);
  // Far from every component: responsibilities follow the weights.
  three.reset();
  // With variance 0.02 the exponent is near -2.5e13, so each density underflows to 0. Plain
  // normalisation would divide 0 by 0; the equal weights 1/3 are expected instead.
  three.filter({1e6f});
  for (double b : three.beta)
    EXPECT_NEAR(b, 1. / 3., 1e-6);

  tev::json::Value j = g.toJson();
  tev::SingleClassGMM back(sp, j);
  EXPECT_EQ(back.components[0].covariance, g.components[0].covariance);
  EXPECT_EQ(back.components[0].covariance_determinant, g.components[0].covariance_determinant);
  // Two weights for one component. The JSON is rebuilt before each further change, so each refusal
  // has a single cause.
  j["mixture_coeffs"].append(0.5);
  EXPECT_THROW(g.fromJson(j), tev::JsonException);
  j = g.toJson();
  // The number still fits a 32-bit unsigned int, so the type conversion alone does not stop it.
  j["parameters"]["gaussians"] = 4000000000u; // refused before anything is sized by it
  EXPECT_THROW(g.fromJson(j), tev::JsonException);
  j = g.toJson();
  j["components"][0]["dimension"] = 2;
  EXPECT_THROW(g.fromJson(j), tev::JsonException);
  // The refused loads have not changed the number of components.
  EXPECT_EQ(g.components.size(), 1u);
}

} // namespace
