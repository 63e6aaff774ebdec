/*
 * Combines one hidden Markov model per class under a top level that gives the probability of
 * starting in a class, passing from one class to another, or leaving the sequence. In hierarchical
 * mode filter runs a joint forward recursion over the states of all classes, with forward_init for
 * the first frame and forward_update afterwards; otherwise each class filters alone. Both routes
 * end in updateResults and, for bimodal models, in an output regression. The top-level vectors and
 * the result slots follow the iteration order of models and need one entry per class.
 */
#include "tev/tev_hhmm.h"

#include <cmath>

namespace tev {

using Base = Model<SingleClassHMM, HMM>;

HierarchicalHMM::HierarchicalHMM(bool bimodal) : Base(bimodal) {}

HierarchicalHMM::HierarchicalHMM(HierarchicalHMM const &src) : Base(src)
{
  copyHighLevel(src);
}

HierarchicalHMM::HierarchicalHMM(json::Value const &root) : Base(root)
{
  std::size_t n = models.size();
  // With no classes there is no top level to read, so the three vectors stay empty and the JSON
  // fields are not looked at.
  if (n == 0)
    return;
  prior.assign(n, 0.);
  json2vector(root["prior"], prior, unsigned(n));
  json::Value const &jt = root["transition"];
  if (!jt.isArray())
    throw JsonException(JsonException::TypeError, "transition");
  // There must be one row per class; the count is checked before the rows are indexed.
  if (jt.size() != n)
    throw JsonException(JsonException::ValueError, "transition");
  transition.assign(n, std::vector<double>(n, 0.));
  for (std::size_t i = 0; i < n; ++i)
    json2vector(jt[json::ArrayIndex(i)], transition[i], unsigned(n));
  exit_transition.assign(n, 0.);
  json2vector(root["exit_transition"], exit_transition, unsigned(n));
}

HierarchicalHMM &HierarchicalHMM::operator=(HierarchicalHMM const &src)
{
  if (this != &src) {
    Base::operator=(src);
    copyHighLevel(src);
  }
  return *this;
}

HierarchicalHMM::~HierarchicalHMM()
{
  // Done in this destructor's body because the top-level vectors declared by this class are
  // destroyed right after it, before the base destructor runs.
  stopTraining();
}

void HierarchicalHMM::copyHighLevel(HierarchicalHMM const &src)
{
  results = src.results;
  prior = src.prior;
  exit_transition = src.exit_transition;
  transition = src.transition;
  frontier_v1 = src.frontier_v1;
  frontier_v2 = src.frontier_v2;
  // A copy starts a new sequence: its next hierarchical frame goes through forward_init instead of
  // continuing the source's recursion.
  forward_initialized = false;
}

json::Value HierarchicalHMM::toJson() const
{
  checkModelTraining();
  waitWhileJoining();
  json::Value root = Base::toJson();
  root["prior"] = vector2json(prior);
  json::Value jt(json::arrayValue);
  for (auto const &row : transition)
    jt.append(vector2json(row));
  root["transition"] = jt;
  root["exit_transition"] = vector2json(exit_transition);
  return root;
}

void HierarchicalHMM::fromJson(json::Value const &root)
{
  checkModelTraining();
  waitWhileJoining();
  try {
    // Built aside first, so rejected JSON throws before this model is changed. The listeners are
    // saved and put back around the assignment, which keeps the ones registered on this object.
    HierarchicalHMM tmp(root);
    EventGenerator<TrainingEvent> listeners = training_events;
    *this = tmp;
    training_events = listeners;
  } catch (JsonException const &e) {
    throw JsonException(e);
  }
}

void HierarchicalHMM::clear()
{
  Base::clear();
  // Emptied with the classes so that the next class added finds a size mismatch and gets a new
  // uniform top level.
  prior.clear();
  transition.clear();
  exit_transition.clear();
}

void HierarchicalHMM::addModelForClass(std::string const &label)
{
  Base::addModelForClass(label);
  updateTransitionParameters();
}

void HierarchicalHMM::updateTransitionParameters()
{
  // The size of the prior tells whether the class set changed. While it matches, loaded or edited
  // probabilities are kept; a change resets all of them, so going from two classes to three gives
  // priors of 1/3 and discards earlier values.
  if (prior.size() == models.size())
    return;
  updatePrior();
  updateTransition();
  updateExitProbabilities();
}

void HierarchicalHMM::updatePrior()
{
  std::size_t n = models.size();
  prior.assign(n, n ? 1. / double(n) : 0.);
}

void HierarchicalHMM::updateTransition()
{
  std::size_t n = models.size();
  // By default a class that ends has a 0.1 chance of leaving the sequence and 0.9 of passing to a
  // class, drawn evenly from all of them, itself included.
  exit_transition.assign(n, 0.1);
  transition.assign(n, std::vector<double>(n, n ? 1. / double(n) : 0.));
}

// A class that trains sets its own when it allocates (and the join sets them
// all): its thread owns it meanwhile.
void HierarchicalHMM::updateExitProbabilities()
{
  for (auto &m : models)
    if (!m.second.isTraining())
      m.second.updateExitProbabilities();
}

void HierarchicalHMM::normalizeTransitions()
{
  // Each row is scaled to sum to 1, so 2, 1, 1 becomes 0.5, 0.25, 0.25. A row without positive
  // mass is left as it is, which avoids a division by zero.
  for (auto &row : transition) {
    double s = 0.;
    for (double v : row)
      s += v;
    if (s > 0.)
      for (auto &v : row)
        v /= s;
  }
  double s = 0.;
  for (double v : prior)
    s += v;
  for (auto &v : prior)
    v /= s;
}

// The same state index goes to every class, whatever number of states each one has.
void HierarchicalHMM::addExitPoint(int stateIndex, float exitProbability)
{
  for (auto &m : models)
    m.second.addExitPoint(stateIndex, exitProbability);
}

void HierarchicalHMM::sizeResults()
{
  std::size_t n = models.size();
  results.instant_likelihoods.resize(n, 0.);
  results.instant_normalized_likelihoods.resize(n, 0.);
  results.smoothed_likelihoods.resize(n, 0.);
  results.smoothed_normalized_likelihoods.resize(n, 0.);
  results.smoothed_log_likelihoods.resize(n, 0.);
  if (shared_parameters->bimodal.get()) {
    std::size_t Do = shared_parameters->dimension.get() - shared_parameters->dimension_input.get();
    results.output_values.resize(Do, 0.f);
    bool diagonal = configuration.covariance_mode.get() == GaussianDistribution::Diagonal;
    results.output_covariance.assign(diagonal ? Do : Do * Do, 0.f);
  }
  frontier_v1.resize(n, 0.);
  frontier_v2.resize(n, 0.);
}

void HierarchicalHMM::resetModels()
{
  for (auto &m : models)
    m.second.reset();
  sizeResults();
  // Makes the next hierarchical frame start the recursion again from the priors.
  forward_initialized = false;
  for (auto &m : models) {
    // The flag is set before the reset that follows, so that the class resets under the current
    // mode.
    m.second.is_hierarchical = configuration.hierarchical.get();
    m.second.reset();
  }
}

double HierarchicalHMM::stateDensity(SingleClassHMM const &m, unsigned int k, const float *o) const
{
  SingleClassGMM const &s = m.states[k];
  // An index of -1 asks for the whole mixture of the state. Bimodal models are scored on the input
  // only, since the output is what gets predicted.
  return shared_parameters->bimodal.get() ? s.obsProb_input(o, -1) : s.obsProb(o, -1);
}

// Sums each class's forward mass for one exit kind: 0 stays inside the class, 1 passes to another
// top-level class and 2 leaves the sequence. A negative exitNum adds all three. The caller sizes
// out, and classes beyond its end are skipped.
void HierarchicalHMM::likelihoodAlpha(int exitNum, std::vector<double> &out) const
{
  std::size_t i = 0;
  for (auto const &m : models) {
    double s = 0.;
    for (int e = 0; e < 3; ++e)
      if (exitNum < 0 || exitNum == e)
        for (double v : m.second.alpha_h[e])
          s += v;
    if (i < out.size())
      out[i] = s;
    ++i;
  }
}

void HierarchicalHMM::forward_init(std::vector<float> const &o)
{
  double norm = 0.;
  std::size_t c = 0;
  for (auto &e : models) {
    SingleClassHMM &d = e.second;
    unsigned int N = d.numStates();
    for (auto &a : d.alpha_h)
      a.assign(N, 0.);
    if (d.leftRight()) {
      // A left-right class can only start in its first state, so that state gets the class prior
      // times its density: 0.5 and 0.4 give 0.2. A class without states counts as 0.
      double v = N ? prior[c] * stateDensity(d, 0, o.data()) : 0.;
      if (N)
        d.alpha_h[0][0] = v;
      d.results.instant_likelihood = v;
    } else {
      double s = 0.;
      for (unsigned int k = 0; k < N; ++k) {
        d.alpha_h[0][k] = stateDensity(d, k, o.data()) * double(d.prior[k]);
        s += d.alpha_h[0][k];
      }
      d.results.instant_likelihood = s;
    }
    norm += d.results.instant_likelihood;
    ++c;
  }
  // Scales the forward values by the total over all classes, so that long sequences do not
  // underflow. The instant likelihoods stored above stay unscaled.
  for (auto &e : models)
    for (auto &a : e.second.alpha_h)
      for (auto &v : a)
        v /= norm;
  forward_initialized = true;
}

// Advances the joint recursion by one frame. For each class it predicts the state mass F from the
// previous frame, weights it with the state densities and splits the result into staying, passing
// on and leaving. Needs the alpha_h values left by forward_init or by the previous update.
void HierarchicalHMM::forward_update(std::vector<float> const &o)
{
  std::size_t n = models.size();
  frontier_v1.resize(n, 0.);
  frontier_v2.resize(n, 0.);
  // Both sums are taken before the class loop because that loop overwrites alpha_h class by class;
  // later classes would otherwise mix old and new frames.
  likelihoodAlpha(1, frontier_v1);
  likelihoodAlpha(2, frontier_v2);
  double norm = 0.;
  std::size_t c = 0;
  // A share of 1 - E that is 0 (an exit probability of 1) carries nothing.
  auto share = [](float t, float e) -> double {
    // After an update alpha_h[0] holds mass already multiplied by 1 - E, and this division undoes
    // that. With t = 0.4 and E = 0.2, the share 0.5 times 0.8 p gives back 0.4 p.
    float rest = 1.f - e;
    return rest == 0.f ? 0. : double(t / rest);
  };
  for (auto &e : models) {
    SingleClassHMM &d = e.second;
    unsigned int N = d.numStates();
    // A class whose exit probabilities were never sized exits from no state.
    std::vector<float> padded;
    if (d.exit_probabilities.size() < N) {
      padded = d.exit_probabilities;
      padded.resize(N, 0.f);
    }
    std::vector<float> const &E = padded.empty() ? d.exit_probabilities : padded;
    std::vector<float> const &tr = d.transition;
    // G is the mass entering class c: sequences that ended restart through the prior, classes that
    // ended pass through the transition matrix. With a prior of 0.5, frontier_v2 of 0.2,
    // frontier_v1 of 0.4 and a transition of 0.25, one source adds 0.1 + 0.1.
    double G = 0.;
    for (std::size_t s = 0; s < n; ++s)
      G += prior[c] * frontier_v2[s] + frontier_v1[s] * transition[s][c];
    std::vector<double> const &A = d.alpha_h[0];
    frontier_.assign(N, 0.);
    std::vector<double> &F = frontier_;
    if (d.leftRight()) {
      if (N > 0)
        F[0] = double(tr[0]) * A[0] + G;
      // Left-right transitions are stored in pairs, tr[2k] for staying in k and tr[2k+1] for
      // moving on, so state 2 reads indices 4 and 3. Only state 0 receives G.
      for (unsigned int k = 1; k < N; ++k)
        F[k] = share(tr[2 * k], E[k]) * A[k] + share(tr[2 * (k - 1) + 1], E[k - 1]) * A[k - 1];
    } else {
      // The ergodic matrix is stored by source row, and entering mass is spread over the states by
      // the class's own prior.
      for (unsigned int k = 0; k < N; ++k) {
        double f = 0.;
        for (unsigned int j = 0; j < N; ++j)
          f += share(tr[std::size_t(j) * N + k], E[j]) * A[j];
        F[k] = f + double(d.prior[k]) * G;
      }
    }
    // A refers to alpha_h[0], so F has to be complete before this clears it.
    for (auto &a : d.alpha_h)
      a.assign(N, 0.);
    d.results.exit_likelihood = 0.;
    d.results.instant_likelihood = 0.;
    for (unsigned int k = 0; k < N; ++k) {
      double p = stateDensity(d, k, o.data()) * F[k];
      // The three parts add up to p. With p = 0.2, E = 0.5 and an exit transition of 0.1, they are
      // 0.01 leaving, 0.09 passing on and 0.1 staying.
      d.alpha_h[2][k] = exit_transition[c] * double(E[k]) * p;
      d.alpha_h[1][k] = (1. - exit_transition[c]) * double(E[k]) * p;
      d.alpha_h[0][k] = (1. - double(E[k])) * p;
      d.results.exit_likelihood += d.alpha_h[1][k] + d.alpha_h[2][k];
      d.results.instant_likelihood += d.alpha_h[0][k] + d.alpha_h[1][k] + d.alpha_h[2][k];
      norm += p;
    }
    d.results.exit_ratio = d.results.exit_likelihood / d.results.instant_likelihood;
    ++c;
  }
  for (auto &e : models)
    for (auto &a : e.second.alpha_h)
      for (auto &v : a)
        v /= norm;
}

void HierarchicalHMM::filter(std::vector<float> const &o)
{
  checkModelTraining();
  waitWhileJoining();
  std::size_t n = models.size();
  if (results.instant_likelihoods.size() != n || frontier_v1.size() != n)
    sizeResults();
  bool hierarchical = configuration.hierarchical.get();
  if (hierarchical) {
    SharedParameters const &sp = *shared_parameters;
    if (o.size() < (sp.bimodal.get() ? sp.dimension_input.get() : sp.dimension.get()))
      throw std::invalid_argument("Observation has wrong dimension");
    if (prior.size() != n || transition.size() != n || exit_transition.size() != n)
      updateTransitionParameters();
    if (forward_initialized)
      forward_update(o);
    else
      forward_init(o);
    // The class models follow the hierarchical forward variables.
    for (auto &m : models) {
      m.second.updateAlphaWindow();
      m.second.updateResults();
    }
  } else {
    // Each class filter runs its window and results itself: a frame enters
    // every likelihood window once.
    std::size_t i = 0;
    for (auto &m : models)
      results.instant_likelihoods[i++] = m.second.filter(o);
  }
  updateResults();
  if (!shared_parameters->bimodal.get())
    return;
  // The hierarchical branch bypasses the class filters, so the class regressions are run here,
  // before their outputs are copied or blended.
  if (hierarchical)
    for (auto &m : models)
      m.second.regression(o);
  std::size_t Do = shared_parameters->dimension.get() - shared_parameters->dimension_input.get();
  // Estimator 0 takes the output of the likeliest class; other values blend the class outputs by
  // smoothed normalised likelihood.
  if (configuration.multiClass_regression_estimator == 0) {
    auto it = models.find(results.likeliest);
    if (it == models.end())
      return;
    results.output_values = it->second.results.output_values;
    results.output_covariance = it->second.results.output_covariance;
    return;
  }
  bool diagonal = configuration.covariance_mode.get() == GaussianDistribution::Diagonal;
  results.output_values.assign(Do, 0.f);
  results.output_covariance.assign(diagonal ? Do : Do * Do, 0.f);
  std::size_t i = 0;
  for (auto &m : models) {
    double w = results.smoothed_normalized_likelihoods[i++];
    SingleClassHMM::Results const &r = m.second.results;
    for (std::size_t d = 0; d < Do && d < r.output_values.size(); ++d)
      results.output_values[d] = float(results.output_values[d] + r.output_values[d] * w);
    std::size_t nc = std::min(results.output_covariance.size(), r.output_covariance.size());
    for (std::size_t k = 0; k < nc; ++k)
      results.output_covariance[k] =
          float(results.output_covariance[k] + r.output_covariance[k] * w);
  }
}

void HierarchicalHMM::updateResults()
{
  double sum_instant = 0., sum_smoothed = 0., best = 0.;
  std::size_t i = 0;
  for (auto &m : models) {
    SingleClassHMM::Results const &r = m.second.results;
    results.instant_likelihoods[i] = r.instant_likelihood;
    results.smoothed_log_likelihoods[i] = r.log_likelihood;
    results.smoothed_likelihoods[i] = std::exp(r.log_likelihood);
    results.instant_normalized_likelihoods[i] = results.instant_likelihoods[i];
    results.smoothed_normalized_likelihoods[i] = results.smoothed_likelihoods[i];
    sum_instant += results.instant_likelihoods[i];
    sum_smoothed += results.smoothed_likelihoods[i];
    // The first class sets best whatever its sign, so negative log-likelihoods are compared with
    // each other and not with the initial 0.
    if (i == 0 || r.log_likelihood > best) {
      best = r.log_likelihood;
      results.likeliest = m.first;
    }
    ++i;
  }
  for (std::size_t k = 0; k < i; ++k) {
    results.instant_normalized_likelihoods[k] /= sum_instant;
    results.smoothed_normalized_likelihoods[k] /= sum_smoothed;
  }
}

} // namespace tev
