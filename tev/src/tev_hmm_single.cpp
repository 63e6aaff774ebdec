/*
 * Implements a hidden Markov model whose states are Gaussian mixtures, for filtering one
 * observation at a time and for Baum-Welch training on a set of phrases. While running, filter()
 * turns an observation into scaled state probabilities in alpha, then derives the window, the
 * progress and, for bimodal models, the regressed output from them, so these steps depend on their
 * order. In training, emAlgorithmInit() sizes the shared buffers, emAlgorithmUpdate() fills them
 * phrase by phrase and re-estimates the model, and emAlgorithmTerminate() frees them. Transitions
 * are either a full N x N matrix by rows or, in left-right mode, N pairs holding "stay" and "go to
 * next".
 */
#include "tev/tev_hmm_single.h"

#include "tev_json_limits.h"

#include <cmath>
#include <cstdio>

namespace tev {

namespace {
// Below this forward sum a frame counts as having likelihood 1e-300: the
// scaling coefficient stays finite and positive.
constexpr double kMinForwardSum = 1e-300;
// Reciprocal of kMinForwardSum, returned as the coefficient when a frame's forward sum is too
// small to invert.
constexpr double kMaxCoefficient = 1e300;
// Cells (states x components x covariance entries) a model file may size.
constexpr std::uint64_t kMaxJsonCells = std::uint64_t(1) << 26;

// Callers here run this as their first statement, so a refusal leaves the model unchanged.
void checkTrainingFlag(SingleClassProbabilisticModel const &m)
{
  if (m.isTraining()) {
    std::printf("singleclass: The Model is training\n");
    std::fflush(stdout);
    throw std::runtime_error("The model is training");
  }
}
} // namespace

SingleClassHMM::SingleClassHMM(std::shared_ptr<SharedParameters> sp)
    : SingleClassProbabilisticModel(std::move(sp))
{}

SingleClassHMM::SingleClassHMM(std::shared_ptr<SharedParameters> sp, json::Value const &root)
    : SingleClassProbabilisticModel(std::move(sp), root),
      parameters(root["parameters"])
{
  // Set before allocate(), which fills in default exit probabilities only for a hierarchical
  // model.
  is_hierarchical = true;
  std::uint64_t N = parameters.states.get();
  bool lr = leftRight();
  // The arrays bound the state count before anything is sized by it.
  checkJsonArray(root["transition"], lr ? 2 * N : checkedProduct(N, N));
  if (!lr)
    checkJsonArray(root["prior"], N);
  if (root.isMember("exitProbabilities"))
    checkJsonArray(root["exitProbabilities"], N);
  // Bounds the memory the state models may need before allocate() builds them. A full covariance
  // costs D x D entries per component, a diagonal one D. With 100 states, 10 components and D =
  // 300 in full mode the count is 90,000,000, above the limit of 67,108,864, so the file is
  // refused; in diagonal mode it is 300,000 and passes.
  std::uint64_t D = shared_parameters->dimension.get();
  std::uint64_t cov =
      parameters.covariance_mode.get() == GaussianDistribution::Full ? checkedProduct(D, D) : D;
  if (checkedProduct(checkedProduct(N, parameters.gaussians.get()), cov) > kMaxJsonCells)
    throw JsonException(JsonException::ValueError, "parameters");
  // Must come before the reads below: json2vector is given the size that allocate() gave
  // transition, and states[i] has to exist before it can be filled.
  allocate();
  json2vector(root["transition"], transition, static_cast<unsigned int>(transition.size()));
  if (!lr)
    json2vector(root["prior"], prior, static_cast<unsigned int>(N));
  // Without this entry the model keeps the default from allocate(), an exit probability of 0.1 on
  // the last state.
  if (root.isMember("exitProbabilities")) {
    exit_probabilities.resize(N);
    json2vector(root["exitProbabilities"], exit_probabilities, static_cast<unsigned int>(N));
  }
  // Entries past N are ignored, and states the array doesn't reach stay as allocate() built them.
  json::Value const &js = root["states"];
  if (js.isArray())
    for (json::ArrayIndex i = 0; i < js.size() && i < N; ++i)
      states[i].fromJson(js[i]);
}

SingleClassHMM::SingleClassHMM(SingleClassHMM const &src)
    : SingleClassProbabilisticModel(src),
      parameters(src.parameters),
      states(src.states),
      prior(src.prior),
      transition(src.transition),
      is_hierarchical(src.is_hierarchical),
      exit_probabilities(src.exit_probabilities)
{
  // The forward and backward vectors belong to a running recursion, not to the model, so the copy
  // gets zeroed ones of the right size.
  unsigned int N = numStates();
  alpha.assign(N, 0.);
  previous_alpha.assign(N, 0.);
  beta.assign(N, 0.);
  previous_beta.assign(N, 0.);
}

SingleClassHMM &SingleClassHMM::operator=(SingleClassHMM const &src)
{
  if (this == &src)
    return *this;
  SingleClassProbabilisticModel::operator=(src);
  is_hierarchical = src.is_hierarchical;
  parameters = src.parameters;
  transition = src.transition;
  prior = src.prior;
  exit_probabilities = src.exit_probabilities;
  states = src.states;
  unsigned int N = numStates();
  alpha.resize(N, 0.);
  previous_alpha.resize(N, 0.);
  beta.resize(N, 0.);
  previous_beta.resize(N, 0.);
  return *this;
}

// ------------------------------------------------------------------ structure

void SingleClassHMM::allocate()
{
  // Sizes everything from the current parameters. Resizing keeps prior and transition values that
  // still fit, but the state models are replaced by fresh ones, so whatever they had learned is
  // lost.
  unsigned int N = numStates();
  if (leftRight()) {
    // A left-right model starts in state 0, as forward_init() shows, so it keeps no prior.
    prior.clear();
    transition.resize(std::size_t(2) * N, 0.f);
  } else {
    prior.resize(N, 0.f);
    transition.resize(std::size_t(N) * N, 0.f);
  }
  alpha.resize(N, 0.);
  previous_alpha.resize(N, 0.);
  beta.resize(N, 0.);
  previous_beta.resize(N, 0.);
  // Built on the training thread: the state models do not smooth likelihoods
  // of their own, and the shared window is the main thread's to change.
  SingleClassGMM proto(shared_parameters, 1u);
  proto.parameters.gaussians.set(parameters.gaussians.get());
  proto.parameters.relative_regularization.set(parameters.relative_regularization.get());
  proto.parameters.absolute_regularization.set(parameters.absolute_regularization.get());
  proto.parameters.covariance_mode.set(parameters.covariance_mode.get());
  states.assign(N, proto);
  for (auto &s : states)
    s.allocate();
  if (is_hierarchical)
    updateExitProbabilities();
}

// Called at the start of training as well, so earlier transitions, and the prior of an ergodic
// model, are overwritten rather than refined.
void SingleClassHMM::initParametersToDefault(std::vector<float> const &dataStddev)
{
  if (leftRight())
    setLeftRight();
  else
    setErgodic();
  for (auto &s : states)
    s.initParametersToDefault(dataStddev);
}

// Makes each start state and each move equally likely; with 4 states every entry is 0.25.
void SingleClassHMM::setErgodic()
{
  float v = 1.f / float(numStates());
  std::fill(prior.begin(), prior.end(), v);
  std::fill(transition.begin(), transition.end(), v);
}

// Entry 2i is the chance of staying in state i and entry 2i + 1 that of moving to i + 1. The last
// state has nowhere to go, so it stays with probability 1. Its second slot is the way back to
// state 0, closed here and opened by addCyclicTransition().
void SingleClassHMM::setLeftRight()
{
  unsigned int N = numStates();
  transition.assign(std::size_t(2) * N, 0.5f);
  transition[2 * N - 2] = 1.f;
  transition[2 * N - 1] = 0.f;
}

// Rescales each state's outgoing probabilities, and the prior of an ergodic model, to sum to 1. A
// left-right pair of 0.57 and 0.38 sums to 0.95 and becomes 0.6 and 0.4. Each sum must be
// positive, since it is the divisor.
void SingleClassHMM::normalizeTransitions()
{
  unsigned int N = numStates();
  if (leftRight()) {
    for (unsigned int i = 0; i < N && 2 * i + 1 < transition.size(); ++i) {
      float a = transition[2 * i], b = transition[2 * i + 1];
      float s = a + b;
      transition[2 * i] = a / s;
      transition[2 * i + 1] = b / s;
    }
    return;
  }
  for (unsigned int i = 0; i < N; ++i) {
    double s = 0.;
    for (unsigned int j = 0; j < N; ++j)
      s += transition[std::size_t(i) * N + j];
    for (unsigned int j = 0; j < N; ++j)
      transition[std::size_t(i) * N + j] = float(transition[std::size_t(i) * N + j] / s);
  }
  double s = 0.;
  for (float v : prior)
    s += v;
  for (auto &v : prior)
    v = float(v / s);
}

// A given array must hold at least numStates() values, as that many are copied. With null, entries
// already present are kept, new ones are 0, and the last state is set to 0.1.
void SingleClassHMM::updateExitProbabilities(const float *exitProbabilities)
{
  if (!is_hierarchical)
    throw std::runtime_error("Model is Not hierarchical: method cannot be used");
  unsigned int N = numStates();
  if (exitProbabilities) {
    exit_probabilities.assign(exitProbabilities, exitProbabilities + N);
    return;
  }
  exit_probabilities.resize(N, 0.f);
  if (N > 0)
    exit_probabilities[N - 1] = 0.1f;
}

void SingleClassHMM::addExitPoint(int stateIndex, float exitProbability)
{
  if (!is_hierarchical)
    throw std::runtime_error("Model is Not hierarchical: method cannot be used");
  // The cast turns a negative index into a very large unsigned one, so this single comparison
  // rejects both ends of the range.
  if (static_cast<unsigned int>(stateIndex) >= numStates() ||
      static_cast<std::size_t>(stateIndex) >= exit_probabilities.size())
    throw std::out_of_range("State index out of bounds");
  exit_probabilities[stateIndex] = exitProbability;
}

// Sets the probability of going from the last state back to the first. Other entries of the row
// aren't rescaled. The value is assigned, not added, so calling this at each reset() gives the
// same result.
void SingleClassHMM::addCyclicTransition(double proba)
{
  checkTrainingFlag(*this);
  unsigned int N = numStates();
  if (N < 2)
    return;
  // With 4 states this is entry 7 in left-right mode, the last state's spare slot, and entry 12 in
  // ergodic mode, row 3 and column 0.
  std::size_t at = leftRight() ? std::size_t(2) * N - 1 : std::size_t(N) * (N - 1);
  if (at < transition.size())
    transition[at] = float(proba);
}

// One NaN or infinity in the prior, the transitions, the exit probabilities or any state model
// makes the result false.
bool SingleClassHMM::finiteParameters() const
{
  for (auto const *v : {&prior, &transition, &exit_probabilities})
    for (float p : *v)
      if (!std::isfinite(p))
        return false;
  for (auto const &s : states)
    if (!s.finiteParameters())
      return false;
  return true;
}

json::Value SingleClassHMM::toJson() const
{
  checkTrainingFlag(*this);
  json::Value root = SingleClassProbabilisticModel::toJson();
  root["parameters"] = parameters.toJson();
  // Matches the JSON constructor, which asks for a prior only when the model isn't left-right.
  if (!leftRight())
    root["prior"] = vector2json(prior);
  root["transition"] = vector2json(transition);
  root["exitProbabilities"] = vector2json(exit_probabilities);
  json::Value js(json::arrayValue);
  for (auto const &s : states)
    js.append(s.toJson());
  root["states"] = js;
  return root;
}

void SingleClassHMM::fromJson(json::Value const &root)
{
  checkTrainingFlag(*this);
  try {
    // Reading into a temporary means that an exception during parsing leaves this model as it was;
    // the assignment runs only once the whole file has been accepted.
    SingleClassHMM tmp(shared_parameters, root);
    *this = tmp;
  } catch (JsonException const &e) {
    throw JsonException(e);
  }
  is_hierarchical = true;
}

// ------------------------------------------------------------------ filtering

double SingleClassHMM::density(unsigned int i, const float *x_in, const float *x_out) const
{
  // Likelihood of a frame in state i. A bimodal model scores input and output together when x_out
  // is given, as in training, and the input alone when it is null, as in filter(). The -1 names no
  // single component, unlike the calls in baumWelch_forwardBackward() that pass a component index.
  SingleClassGMM const &s = states[i];
  if (shared_parameters->bimodal.get())
    return x_out ? s.obsProb_bimodal(x_in, x_out, -1) : s.obsProb_input(x_in, -1);
  return s.obsProb(x_in, -1);
}

// Starts the forward recursion, scales alpha to sum to 1 and returns the scaling coefficient 1 /
// S. With priors 0.5 and 0.5 and densities 0.2 and 0.6, alpha is 0.1 and 0.3, S is 0.4, the scaled
// alpha is 0.25 and 0.75, and 2.5 is returned; filter() inverts that back to 0.4.
double SingleClassHMM::forward_init(const float *x_in, const float *x_out)
{
  unsigned int N = numStates();
  alpha.assign(N, 0.);
  double S = 0.;
  if (leftRight()) {
    if (N > 0)
      alpha[0] = density(0, x_in, x_out);
    S = N > 0 ? alpha[0] : 0.;
  } else {
    for (unsigned int i = 0; i < N; ++i) {
      alpha[i] = double(prior[i]) * density(i, x_in, x_out);
      S += alpha[i];
    }
  }
  if (S > 0.) {
    for (auto &a : alpha)
      a /= S;
    // S can be positive and still so small that 1 / S overflows: for 1e-310 it would be infinite.
    // Such sums get the cap instead.
    return S > kMinForwardSum ? 1. / S : kMaxCoefficient;
  }
  // No state explains the frame, so all become equally likely and the recursion can go on from
  // there.
  for (auto &a : alpha)
    a = 1. / N;
  return 1.;
}

double SingleClassHMM::forward_update(const float *x_in, const float *x_out)
{
  unsigned int N = numStates();
  if (alpha.size() != N)
    alpha.assign(N, 0.);
  // The loop overwrites alpha entry by entry while still needing the old values of other states,
  // hence the copy.
  previous_alpha = alpha;
  double S = 0.;
  for (unsigned int j = 0; j < N; ++j) {
    double a = 0.;
    // In left-right mode state j is reached by staying or from j - 1. State 0 has no predecessor,
    // so it takes the last state's spare slot, which is how a cyclic transition restarts the
    // model.
    if (leftRight()) {
      a = transition[2 * j] * previous_alpha[j];
      if (j > 0)
        a += transition[2 * j - 1] * previous_alpha[j - 1];
      else
        a += transition[2 * N - 1] * previous_alpha[N - 1];
    } else {
      for (unsigned int k = 0; k < N; ++k)
        a += transition[std::size_t(k) * N + j] * previous_alpha[k];
    }
    alpha[j] = a * density(j, x_in, x_out);
    S += alpha[j];
  }
  if (S > kMinForwardSum) {
    for (auto &a : alpha)
      a /= S;
    return 1. / S;
  }
  // filter() inverts this to a likelihood of 1e-300, whose logarithm is about -690.8, so the
  // running average in updateResults() stays finite.
  return kMaxCoefficient;
}

// At the last frame beta equals that frame's scaling coefficient in every state.
void SingleClassHMM::backward_init(double ct)
{
  beta.assign(numStates(), ct);
}

// The observation is the one that follows the frame being computed, while ct is the coefficient of
// the frame itself.
void SingleClassHMM::backward_update(double ct, const float *x_in, const float *x_out)
{
  unsigned int N = numStates();
  std::vector<double> row(N);
  for (unsigned int i = 0; i < N; ++i)
    row[i] = density(i, x_in, x_out);
  baumWelch_backward_update(ct, row.data());
}

void SingleClassHMM::checkInput(std::vector<float> const &observation) const
{
  SharedParameters const &sp = *shared_parameters;
  // A bimodal model is filtered on its input part alone. Longer observations are accepted and the
  // extra values ignored.
  unsigned int need = sp.bimodal.get() ? sp.dimension_input.get() : sp.dimension.get();
  if (observation.size() < need)
    throw std::invalid_argument("Observation has wrong dimension");
}

double SingleClassHMM::filter(std::vector<float> const &observation)
{
  checkTrainingFlag(*this);
  checkInput(observation);
  double c;
  // The first frame after reset() starts the recursion and a fresh likelihood average; later
  // frames continue it.
  if (!forward_initialized) {
    likelihood_buffer.clear();
    c = forward_init(observation.data());
  } else {
    c = forward_update(observation.data());
  }
  forward_initialized = true;
  results.instant_likelihood = 1. / c;
  // Order matters: updateResults() reads the window set here, and regression() reads both the
  // window and the likeliest state.
  updateAlphaWindow();
  updateResults();
  if (shared_parameters->bimodal.get())
    regression(observation);
  return results.instant_likelihood;
}

// Weight of state i for the window and the regression. A hierarchical model sums two of its
// alpha_h vectors. An index beyond a vector counts as 0, so buffers that aren't sized yet can be
// read.
double SingleClassHMM::windowValue(unsigned int i) const
{
  if (is_hierarchical)
    return (i < alpha_h[0].size() ? alpha_h[0][i] : 0.) +
           (i < alpha_h[1].size() ? alpha_h[1][i] : 0.);
  return i < alpha.size() ? alpha[i] : 0.;
}

void SingleClassHMM::updateAlphaWindow()
{
  checkTrainingFlag(*this);
  int N = int(numStates());
  results.likeliest_state = 0;
  if (N >= 2) {
    double best = windowValue(0);
    // The strict comparison means that on a tie the lowest state index wins.
    for (int i = 1; i < N; ++i)
      if (windowValue(i) > best) {
        best = windowValue(i);
        results.likeliest_state = unsigned(i);
      }
  }
  // The window reaches N / 2 states to each side of the likeliest one, clipped to the model, with
  // the upper bound excluded. With 10 states and state 8 likeliest, the bounds are 3 and 10, so
  // states 3 to 9 count; with state 2 likeliest they are 0 and 7.
  int h = N / 2;
  int l = int(results.likeliest_state);
  window_minindex = std::max(l - h, 0);
  window_maxindex = std::min(l + h, N);
  window_normalization_constant = 0.;
  for (int i = window_minindex; i < window_maxindex; ++i)
    window_normalization_constant += windowValue(unsigned(i));
}

void SingleClassHMM::updateResults()
{
  likelihood_buffer.push(std::log(results.instant_likelihood));
  unsigned int n = likelihood_buffer.size();
  double s = 0.;
  for (unsigned int i = 0; i < n; ++i)
    s += likelihood_buffer(i);
  // The reported value is the mean log-likelihood over the frames held in the buffer, not over the
  // whole performance.
  results.log_likelihood = n ? s / n : 0.;

  unsigned int N = numStates();
  results.progress = 0.;
  // With a single state the half-width is 0 and the window is empty. Progress then stays 0 and the
  // division by the window's sum is skipped.
  if (window_maxindex <= window_minindex)
    return;
  double p = 0.;
  for (int i = window_minindex; i < window_maxindex; ++i) {
    double w;
    if (is_hierarchical) {
      w = 0.;
      for (auto const &a : alpha_h)
        w += std::size_t(i) < a.size() ? a[i] : 0.;
    } else {
      w = std::size_t(i) < alpha.size() ? alpha[i] : 0.;
    }
    p += double(i) * w;
  }
  // Progress is the mean state index under the window weights, scaled so the last state gives 1.
  // With 5 states, 0.75 on state 3 and 0.25 on state 4, the mean is 3.25 and the progress 3.25 / 4
  // = 0.8125.
  p /= window_normalization_constant;
  results.progress = p / (N > 1 ? double(N - 1) : 1.);
}

// Predicts the output part from the input part. Each state used runs its own regression,
// overwriting its results, and the estimator decides which states are used and with what weight.
void SingleClassHMM::regression(std::vector<float> const &observation_input)
{
  checkTrainingFlag(*this);
  SharedParameters const &sp = *shared_parameters;
  unsigned int N = numStates();
  std::size_t Do = sp.dimension.get() - sp.dimension_input.get();
  bool full = parameters.covariance_mode.get() == GaussianDistribution::Full;
  results.output_values.assign(Do, 0.f);
  results.output_covariance.assign(full ? Do * Do : Do, 0.f);
  if (N == 0)
    return;
  HMM::RegressionEstimator estimator = parameters.regression_estimator.get();
  // Takes the output of the likeliest state alone, with no blending. The index is clamped so that
  // it stays within the states.
  if (estimator == HMM::Likeliest) {
    SingleClassGMM &s = states[std::min(results.likeliest_state, N - 1)];
    s.likelihood(observation_input);
    s.regression(observation_input);
    for (std::size_t j = 0; j < Do && j < s.results.output_values.size(); ++j)
      results.output_values[j] = s.results.output_values[j];
    return;
  }
  unsigned int first = 0, last = N;
  double K = 1.;
  // Dividing by the window's sum makes the weights of the states inside it add up to 1. Weights
  // 0.6 and 0.2 have K = 0.8 and become 0.75 and 0.25, so outputs 1 and 3 blend to 1.5.
  if (estimator == HMM::Windowed) {
    first = unsigned(window_minindex);
    last = unsigned(window_maxindex);
    K = window_normalization_constant > 0. ? window_normalization_constant : 1.;
  }
  for (unsigned int i = first; i < last && i < N; ++i) {
    SingleClassGMM &s = states[i];
    s.likelihood(observation_input);
    s.regression(observation_input);
    double w = windowValue(i) / K;
    for (std::size_t j = 0; j < Do && j < s.results.output_values.size(); ++j)
      results.output_values[j] = float(results.output_values[j] + s.results.output_values[j] * w);
    std::size_t n = std::min(results.output_covariance.size(), s.results.output_covariance.size());
    // Covariances take the squared weight, as scaling a variable by w scales its variance by w *
    // w.
    for (std::size_t j = 0; j < n; ++j)
      results.output_covariance[j] =
          float(results.output_covariance[j] + s.results.output_covariance[j] * w * w);
  }
}

void SingleClassHMM::reset()
{
  checkTrainingFlag(*this);
  SingleClassProbabilisticModel::reset();
  forward_initialized = false;
  if (!is_hierarchical) {
    // Outside a hierarchy the model loops by itself: a small chance of going from the last state
    // to the first lets a gesture be repeated without another reset.
    addCyclicTransition(0.05);
    return;
  }
  for (auto &a : alpha_h)
    a.resize(numStates(), 0.);
  // A hierarchical model tracks its state in alpha_h, which windowValue() reads instead, so the
  // plain vectors are emptied.
  alpha.clear();
  previous_alpha.clear();
  beta.clear();
  previous_beta.clear();
}

// ------------------------------------------------------------------ training

std::vector<float> SingleClassHMM::frame(Phrase const &phrase, unsigned int t) const
{
  // Gathers one frame in contiguous memory. For bimodal phrases the callers treat the first
  // dimension_input values as input and the rest as output.
  unsigned int D = shared_parameters->dimension.get();
  std::vector<float> x(D);
  for (unsigned int d = 0; d < D; ++d)
    x[d] = phrase.getValue(t, d);
  return x;
}

void SingleClassHMM::emAlgorithmInit(TrainingSet *trainingSet)
{
  if (!trainingSet || trainingSet->empty())
    return;
  // Defaults come first because the next step replaces the means and covariances only of states
  // that receive data.
  initParametersToDefault(trainingSet->standardDeviation());
  initMeansCovariancesWithGMMEM(trainingSet);
  unsigned int N = numStates(), M = parameters.gaussians.get();
  std::size_t P = trainingSet->size(), Tmax = 0;
  // Posteriors are kept for each phrase, in the order the training set is iterated; the same
  // counter p indexes them in every later step. Within a phrase, frame t and state i sit at t * N
  // + i, so with 3 states frame 2, state 1 is entry 7.
  gamma_seq.assign(P, {});
  gamma_seq_per_mixture.assign(P, {});
  std::size_t p = 0;
  for (auto const &e : *trainingSet) {
    std::size_t T = e.second->size();
    Tmax = std::max(Tmax, T);
    gamma_seq[p].assign(T * N, 0.);
    gamma_seq_per_mixture[p].assign(M, std::vector<double>(T * N, 0.));
    ++p;
  }
  // These two are scratch space overwritten by each phrase, so room for the longest one is enough.
  alpha_seq.assign(Tmax * N, 0.);
  beta_seq.assign(Tmax * N, 0.);
  gamma_sum.assign(N, 0.);
  gamma_sum_per_mixture.assign(std::size_t(N) * M, 0.);
}

// Gives each state a starting point by cutting every phrase into N equal pieces and training a
// separate mixture on the n-th pieces for state n. Only means and covariances are taken over;
// mixture coefficients keep their defaults.
void SingleClassHMM::initMeansCovariancesWithGMMEM(TrainingSet *trainingSet)
{
  unsigned int N = numStates(), M = parameters.gaussians.get();
  bool bimodal = shared_parameters->bimodal.get();
  for (unsigned int n = 0; n < N; ++n) {
    TrainingSet segments(SharedMemory, bimodal ? Bimodal : Unimodal);
    segments.dimension.set(shared_parameters->dimension.get());
    segments.dimension_input.set(shared_parameters->dimension_input.get());
    for (auto const &e : *trainingSet) {
      Phrase &src = *e.second;
      unsigned int T = src.size();
      // A phrase with fewer frames than states would give pieces of length 0.
      if (T < N)
        continue;
      // The division rounds down and the remainder is left out: with 103 frames and 10 states each
      // piece has 10 frames, state 9 gets frames 90 to 99, and the last 3 go unused.
      unsigned int s = T / N;
      segments.addPhrase(e.first, label);
      std::shared_ptr<Phrase> seg = segments.getPhrase(e.first);
      // The piece is given pointers into the source phrase, so that phrase must stay alive and
      // unmoved while segments is in use.
      if (bimodal)
        seg->connect(src.getPointer_input(n * s), src.getPointer_output(n * s), s);
      else
        seg->connect(src.getPointer(n * s), s);
    }
    if (segments.empty())
      continue;
    SingleClassGMM gmm(shared_parameters, 1u);
    gmm.parameters.gaussians.set(M);
    gmm.parameters.relative_regularization.set(parameters.relative_regularization.get());
    gmm.parameters.absolute_regularization.set(parameters.absolute_regularization.get());
    gmm.parameters.covariance_mode.set(parameters.covariance_mode.get());
    gmm.is_training = true;
    gmm.train(&segments, em_settings);
    for (unsigned int j = 0; j < M && j < gmm.components.size(); ++j) {
      states[n].components[j].mean = gmm.components[j].mean;
      states[n].components[j].covariance = gmm.components[j].covariance;
    }
    // The covariances were just replaced, so the inverses have to be derived again before any
    // density is evaluated.
    states[n].updateInverseCovariances();
  }
}

// Same step as forward_update(), but with the frame's densities already computed in row, one per
// state, so that the forward and backward passes share them.
double SingleClassHMM::baumWelch_forward_update(const double *row)
{
  unsigned int N = numStates();
  previous_alpha = alpha;
  double S = 0.;
  if (leftRight()) {
    // The term from the last state contributes nothing in training: setLeftRight() zeroes its slot
    // and no transition sum is ever added to it.
    alpha[0] = (transition[0] * previous_alpha[0] + transition[2 * N - 1] * previous_alpha[N - 1]) *
               row[0];
    S = alpha[0];
    for (unsigned int j = 1; j < N; ++j) {
      alpha[j] =
          (transition[2 * j] * previous_alpha[j] + transition[2 * j - 1] * previous_alpha[j - 1]) *
          row[j];
      S += alpha[j];
    }
  } else {
    for (unsigned int j = 0; j < N; ++j) {
      double a = 0.;
      for (unsigned int k = 0; k < N; ++k)
        a += transition[std::size_t(k) * N + j] * previous_alpha[k];
      alpha[j] = a * row[j];
      S += alpha[j];
    }
  }
  if (S > kMinForwardSum) {
    for (auto &a : alpha)
      a /= S;
    return 1. / S;
  }
  return kMaxCoefficient;
}

// Computes beta for frame t from frame t + 1: each possible next state contributes transition x
// density x next beta, and the sum is scaled by the coefficient of frame t. The row must therefore
// hold the densities of frame t + 1.
void SingleClassHMM::baumWelch_backward_update(double ct, const double *row)
{
  unsigned int N = numStates();
  if (beta.size() != N)
    beta.assign(N, 0.);
  previous_beta = beta;
  for (unsigned int i = 0; i < N; ++i) {
    double b = 0.;
    if (leftRight()) {
      b = transition[2 * i] * previous_beta[i] * row[i];
      if (i + 1 < N)
        b += transition[2 * i + 1] * previous_beta[i + 1] * row[i + 1];
    } else {
      for (unsigned int j = 0; j < N; ++j)
        b += transition[std::size_t(i) * N + j] * previous_beta[j] * row[j];
    }
    b *= ct;
    // One overflowing value would spread to all earlier frames through the recursion, so it is
    // replaced by a large finite number.
    if (std::isnan(b) || std::isinf(b))
      b = 1e100;
    beta[i] = b;
  }
}

// Runs the E step for one phrase: fills its posteriors, adds to transition_sums and returns its
// log-likelihood. The phrase needs at least one frame, which emAlgorithmUpdate() checks before
// calling.
double SingleClassHMM::baumWelch_forwardBackward(Phrase const &phrase, std::size_t p)
{
  unsigned int N = numStates(), M = parameters.gaussians.get();
  unsigned int T = phrase.size();
  bool bimodal = shared_parameters->bimodal.get();
  std::vector<double> c(T, 0.), B(std::size_t(T) * N);
  std::vector<std::vector<float>> frames(T);
  for (unsigned int t = 0; t < T; ++t) {
    frames[t] = frame(phrase, t);
    const float *x = frames[t].data();
    unsigned int Di = shared_parameters->dimension_input.get();
    for (unsigned int i = 0; i < N; ++i)
      B[std::size_t(t) * N + i] = bimodal ? density(i, x, x + Di) : density(i, x, nullptr);
  }
  unsigned int Di = shared_parameters->dimension_input.get();
  const float *x0 = frames[0].data();
  c[0] = forward_init(x0, bimodal ? x0 + Di : nullptr);
  std::copy(alpha.begin(), alpha.end(), alpha_seq.begin());
  // Each coefficient is the inverse of a frame's likelihood, so subtracting their logarithms sums
  // the log-likelihoods. Coefficients 2.5 and 2 give about -1.609, the logarithm of 0.4 * 0.5.
  double L = -std::log(c[0]);
  for (unsigned int t = 1; t < T; ++t) {
    c[t] = baumWelch_forward_update(&B[std::size_t(t) * N]);
    std::copy(alpha.begin(), alpha.end(), alpha_seq.begin() + std::size_t(t) * N);
    L -= std::log(c[t]);
  }
  beta.assign(N, c[T - 1]);
  std::copy(beta.begin(), beta.end(), beta_seq.begin() + std::size_t(T - 1) * N);
  for (int t = int(T) - 2; t >= 0; --t) {
    baumWelch_backward_update(c[t], &B[std::size_t(t + 1) * N]);
    std::copy(beta.begin(), beta.end(), beta_seq.begin() + std::size_t(t) * N);
  }
  std::vector<double> &gamma = gamma_seq[p];
  for (unsigned int t = 0; t < T; ++t)
    for (unsigned int i = 0; i < N; ++i) {
      std::size_t k = std::size_t(t) * N + i;
      // Both alpha and beta at frame t already contain c[t], so one of the two factors is divided
      // out. At the last frame beta equals c, and gamma is simply alpha.
      gamma[k] = alpha_seq[k] * beta_seq[k] / c[t];
    }
  std::vector<double> w(M);
  for (unsigned int t = 0; t < T; ++t) {
    const float *x = frames[t].data();
    for (unsigned int i = 0; i < N; ++i) {
      std::size_t k = std::size_t(t) * N + i;
      double g = gamma[k], b = B[k];
      // With one component the whole posterior goes to it, except that a zero density gives 0, the
      // same outcome as the general case below when all component densities are 0.
      if (M == 1) {
        double v = g * b;
        if (b > 0.)
          v /= b;
        gamma_seq_per_mixture[p][0][k] = v;
        continue;
      }
      double sum = 0.;
      for (unsigned int l = 0; l < M; ++l) {
        w[l] =
            bimodal ? states[i].obsProb_bimodal(x, x + Di, int(l)) : states[i].obsProb(x, int(l));
        sum += w[l];
      }
      // Shares the state's posterior among components by their densities: a posterior of 0.8 with
      // densities 0.3 and 0.1 gives 0.6 and 0.2.
      for (unsigned int l = 0; l < M; ++l) {
        double v = w[l] * g;
        if (sum > 0.)
          v /= sum;
        gamma_seq_per_mixture[p][l][k] = v;
      }
    }
  }
  // Transition posteriors go straight into this iteration's sums.
  std::vector<float> &acc = transition_sums;
  // Small counts keep a state that was never visited usable. Each state gets 2e-5 in total,
  // matching the constant in baumWelch_estimateTransitions(), so with one phrase an unvisited
  // state ends at 0.5 and 0.5. The last state has no next one and takes both shares on staying.
  if (leftRight()) {
    for (unsigned int i = 0; i < N; ++i) {
      acc[2 * i] += 1e-5f;
      if (i + 1 < N)
        acc[2 * i + 1] += 1e-5f;
      else
        acc[2 * i] += 1e-5f;
    }
    for (unsigned int t = 0; T > 1 && t + 1 < T; ++t)
      for (unsigned int i = 0; i < N; ++i) {
        // Here a is state i at frame t and b1 the same state at t + 1, so b1 + 1 is the next
        // state. No division by a coefficient is needed, since alpha holds those up to t and beta
        // those from t + 1.
        std::size_t a = std::size_t(t) * N + i, b1 = std::size_t(t + 1) * N + i;
        acc[2 * i] = float(acc[2 * i] + transition[2 * i] * alpha_seq[a] * beta_seq[b1] * B[b1]);
        if (i + 1 < N)
          acc[2 * i + 1] = float(acc[2 * i + 1] + transition[2 * i + 1] * alpha_seq[a] *
                                                      beta_seq[b1 + 1] * B[b1 + 1]);
      }
  } else {
    for (unsigned int t = 0; t + 1 < T; ++t)
      for (unsigned int i = 0; i < N; ++i)
        for (unsigned int j = 0; j < N; ++j) {
          std::size_t a = std::size_t(t) * N + i, bj = std::size_t(t + 1) * N + j;
          std::size_t k = std::size_t(i) * N + j;
          acc[k] = float(acc[k] + transition[k] * alpha_seq[a] * beta_seq[bj] * B[bj]);
        }
  }
  return L;
}

// Sums posteriors over all frames and phrases. The totals are the divisors for means, covariances
// and transitions, so this has to run before those estimates. Phrases without frames have empty
// entries and add nothing.
void SingleClassHMM::baumWelch_gammaSum()
{
  unsigned int N = numStates(), M = parameters.gaussians.get();
  std::fill(gamma_sum.begin(), gamma_sum.end(), 0.);
  std::fill(gamma_sum_per_mixture.begin(), gamma_sum_per_mixture.end(), 0.);
  for (std::size_t p = 0; p < gamma_seq.size(); ++p) {
    std::size_t T = gamma_seq[p].size() / (N ? N : 1);
    for (std::size_t t = 0; t < T; ++t)
      for (unsigned int i = 0; i < N; ++i) {
        gamma_sum[i] += gamma_seq[p][t * N + i];
        for (unsigned int l = 0; l < M; ++l)
          gamma_sum_per_mixture[std::size_t(i) * M + l] += gamma_seq_per_mixture[p][l][t * N + i];
      }
  }
}

// Adds to whatever the coefficients hold, so emAlgorithmUpdate() must have zeroed them; the sums
// become proportions in the final normalisation.
void SingleClassHMM::baumWelch_estimateMixtureCoefficients(TrainingSet *)
{
  unsigned int N = numStates(), M = parameters.gaussians.get();
  for (std::size_t p = 0; p < gamma_seq.size(); ++p) {
    std::size_t T = gamma_seq[p].size() / (N ? N : 1);
    for (unsigned int i = 0; i < N; ++i)
      for (std::size_t t = 0; t < T; ++t)
        for (unsigned int l = 0; l < M; ++l)
          states[i].mixture_coeffs[l] =
              float(states[i].mixture_coeffs[l] + gamma_seq_per_mixture[p][l][t * N + i]);
  }
  for (auto &s : states)
    s.normalizeMixtureCoeffs();
}

// Each mean becomes the average of the frames weighted by their posteriors: values 1 and 3 with
// weights 0.25 and 0.75 give 2.5. A NaN in a result stops training with an exception.
void SingleClassHMM::baumWelch_estimateMeans(TrainingSet *trainingSet)
{
  unsigned int N = numStates(), M = parameters.gaussians.get();
  unsigned int D = shared_parameters->dimension.get();
  for (auto &s : states)
    for (auto &c : s.components)
      c.mean.assign(D, 0.);
  std::size_t p = 0;
  for (auto const &e : *trainingSet) {
    Phrase const &ph = *e.second;
    unsigned int T = ph.size();
    for (unsigned int t = 0; t < T; ++t) {
      std::vector<float> x = frame(ph, t);
      for (unsigned int i = 0; i < N; ++i)
        for (unsigned int l = 0; l < M; ++l) {
          double g = gamma_seq_per_mixture[p][l][std::size_t(t) * N + i];
          std::vector<double> &m = states[i].components[l].mean;
          for (unsigned int d = 0; d < D; ++d)
            m[d] += g * x[d];
        }
    }
    ++p;
  }
  for (unsigned int i = 0; i < N; ++i)
    for (unsigned int l = 0; l < M; ++l) {
      double G = gamma_sum_per_mixture[std::size_t(i) * M + l];
      std::vector<double> &m = states[i].components[l].mean;
      if (G > 0.)
        for (auto &v : m)
          v /= G;
      for (double v : m)
        if (std::isnan(v))
          throw std::runtime_error("Convergence Error");
    }
}

// Measures the spread around the new means, so it must follow baumWelch_estimateMeans(), and it
// accumulates into covariances that emAlgorithmUpdate() has zeroed.
void SingleClassHMM::baumWelch_estimateCovariances(TrainingSet *trainingSet)
{
  unsigned int N = numStates(), M = parameters.gaussians.get();
  unsigned int D = shared_parameters->dimension.get();
  bool full = parameters.covariance_mode.get() == GaussianDistribution::Full;
  std::size_t p = 0;
  for (auto const &e : *trainingSet) {
    Phrase const &ph = *e.second;
    unsigned int T = ph.size();
    for (unsigned int t = 0; t < T; ++t) {
      std::vector<float> x = frame(ph, t);
      for (unsigned int i = 0; i < N; ++i)
        for (unsigned int l = 0; l < M; ++l) {
          double w = gamma_seq_per_mixture[p][l][std::size_t(t) * N + i];
          GaussianDistribution &g = states[i].components[l];
          std::vector<double> const &m = g.mean;
          if (!full) {
            for (unsigned int d = 0; d < D; ++d) {
              double diff = float(double(x[d]) - m[d]);
              g.covariance[d] += w * diff * diff;
            }
          } else {
            for (unsigned int d = 0; d < D; ++d)
              for (unsigned int f = d; f < D; ++f)
                g.covariance[std::size_t(d) * D + f] += (x[d] - m[d]) * w * (x[f] - m[f]);
          }
        }
    }
    ++p;
  }
  for (unsigned int i = 0; i < N; ++i)
    for (unsigned int l = 0; l < M; ++l) {
      double G = gamma_sum_per_mixture[std::size_t(i) * M + l];
      if (!(G > 0.))
        continue;
      GaussianDistribution &g = states[i].components[l];
      if (!full) {
        for (auto &v : g.covariance)
          v /= G;
      } else {
        for (unsigned int d = 0; d < D; ++d)
          for (unsigned int f = d; f < D; ++f) {
            double v = g.covariance[std::size_t(d) * D + f] / G;
            g.covariance[std::size_t(d) * D + f] = v;
            g.covariance[std::size_t(f) * D + d] = v;
          }
      }
    }
  // The offset goes in first so that the inverse is computed from the covariance that is actually
  // stored.
  for (auto &s : states) {
    s.addCovarianceOffset();
    s.updateInverseCovariances();
  }
}

// The new prior is the average posterior of each phrase's first frame, which is the first N
// entries of its gamma. First frames of 0.9, 0.1 and 0.5, 0.5 give 0.7 and 0.3.
void SingleClassHMM::baumWelch_estimatePrior(TrainingSet *)
{
  unsigned int N = numStates();
  std::fill(prior.begin(), prior.end(), 0.f);
  double S = 0.;
  for (auto const &g : gamma_seq) {
    if (g.size() < N)
      continue;
    for (unsigned int i = 0; i < N; ++i) {
      prior[i] = float(prior[i] + g[i]);
      S += g[i];
    }
  }
  if (S > 0.)
    for (auto &v : prior)
      v = float(v / S);
}

void SingleClassHMM::baumWelch_estimateTransitions(TrainingSet *)
{
  unsigned int N = numStates();
  const double pseudo = double(2e-5f);
  transition = transition_sums;
  auto divide = [&](std::size_t k, unsigned int i) {
    // Expected moves out of state i divided by the expected time spent in it. That time includes
    // each phrase's last frame, which has no move after it, so rows needn't sum to exactly 1 until
    // emAlgorithmTerminate() normalises them. The added constant keeps the divisor above 0 for
    // unvisited states.
    float q = float(transition[k] / (gamma_sum[i] + pseudo));
    if (std::isnan(q))
      throw std::runtime_error(
          "Convergence Error. Check your training data or increase the variance offset");
    transition[k] = q;
  };
  for (unsigned int i = 0; i < N; ++i) {
    if (leftRight()) {
      divide(2 * i, i);
      if (i + 1 < N)
        divide(2 * i + 1, i);
    } else {
      for (unsigned int j = 0; j < N; ++j)
        divide(std::size_t(i) * N + j, i);
    }
  }
}

// Runs one EM iteration and returns the log-likelihood of the training set under the parameters as
// they were before this update.
double SingleClassHMM::emAlgorithmUpdate(TrainingSet *trainingSet)
{
  unsigned int N = numStates();
  // Sums are gathered apart from transition because the forward and backward passes of later
  // phrases still read the old probabilities.
  transition_sums.assign(leftRight() ? std::size_t(2) * N : std::size_t(N) * N, 0.f);
  double L = 0.;
  std::size_t p = 0;
  for (auto const &e : *trainingSet) {
    if (e.second->size() > 0)
      L += baumWelch_forwardBackward(*e.second, p);
    // Advances for empty phrases too, so p keeps pointing at the matching entry of gamma_seq.
    ++p;
  }
  baumWelch_gammaSum();
  // The state models double as accumulators for the new estimates. They can be cleared only now,
  // as the passes above evaluated their densities.
  for (auto &s : states) {
    std::fill(s.mixture_coeffs.begin(), s.mixture_coeffs.end(), 0.f);
    for (auto &c : s.components)
      std::fill(c.covariance.begin(), c.covariance.end(), 0.);
  }
  baumWelch_estimateMixtureCoefficients(trainingSet);
  baumWelch_estimateMeans(trainingSet);
  baumWelch_estimateCovariances(trainingSet);
  if (!leftRight())
    baumWelch_estimatePrior(trainingSet);
  baumWelch_estimateTransitions(trainingSet);
  return L;
}

// Makes the transitions proper probabilities, then frees the training buffers. Another
// emAlgorithmUpdate() needs emAlgorithmInit() first to size them again.
void SingleClassHMM::emAlgorithmTerminate()
{
  normalizeTransitions();
  gamma_seq.clear();
  gamma_seq_per_mixture.clear();
  alpha_seq.clear();
  beta_seq.clear();
  gamma_sum.clear();
  gamma_sum_per_mixture.clear();
  transition_sums.clear();
  SingleClassProbabilisticModel::emAlgorithmTerminate();
}

} // namespace tev
