/*
 * Implements the Gaussian mixture of a single class: its storage and JSON form, frame-by-frame
 * filtering, output regression and the steps of expectation-maximisation training. Weight c,
 * component c and beta[c] describe the same Gaussian, so the three containers share one length.
 * While filtering, likelihood leaves the component responsibilities in beta, and regression reads
 * them to mix the component outputs. Training starts with emAlgorithmInit, which also computes the
 * covariance offset that each later emAlgorithmUpdate adds again. Whenever covariances change, the
 * inverses have to be refreshed through updateInverseCovariances.
 */
#include "tev/tev_gmm_single.h"

#include <cmath>
#include <cstdio>
#include <thread>

namespace tev {

SingleClassGMM::SingleClassGMM(std::shared_ptr<SharedParameters> sp)
    : SingleClassProbabilisticModel(std::move(sp))
{}

SingleClassGMM::SingleClassGMM(std::shared_ptr<SharedParameters> sp, unsigned int likelihood_window)
    : SingleClassProbabilisticModel(std::move(sp), likelihood_window)
{}

SingleClassGMM::SingleClassGMM(std::shared_ptr<SharedParameters> sp, json::Value const &root)
    : SingleClassProbabilisticModel(std::move(sp), root),
      parameters(root["parameters"])
{
  unsigned int n = parameters.gaussians.get();
  // The weights must match the component count before anything is sized by it.
  checkJsonArray(root["mixture_coeffs"], n);
  json::Value const &jc = root["components"];
  if (!jc.isArray())
    throw JsonException(JsonException::TypeError, "components");
  // Every component's covariance must be in the file before n of them are sized.
  SharedParameters const &shared = *shared_parameters;
  // Kept in 64 bits because D is multiplied by itself below to get the expected length of a full
  // covariance.
  std::uint64_t D = shared.dimension.get();
  for (unsigned int c = 0; c < n; ++c) {
    json::Value const &e = jc[c];
    // Mode 1 means diagonal and a missing mode counts as full, so with D = 3 the covariance must
    // have 3 or 9 values respectively.
    bool diagonal = e.isObject() && e.get("covariance_mode", 0).asInt() == 1;
    checkJsonArray(e.isObject() ? e["covariance"] : json::Value(),
                   diagonal ? D : checkedProduct(D, D));
  }
  // Sizes weights, beta and components together, so it has to run before the loops below index
  // them.
  allocate();
  json2vector(root["mixture_coeffs"], mixture_coeffs, n);
  for (unsigned int c = 0; c < n; ++c) {
    components[c].fromJson(jc[c]);
    // A component must describe the observations the model is given.
    if (components[c].bimodal() != shared.bimodal.get() ||
        components[c].dimension.get() != shared.dimension.get() ||
        components[c].dimension_input.get() != shared.dimension_input.get())
      throw JsonException(JsonException::ValueError, "components");
  }
  // The inverses are derived from the covariances just loaded, so this has to follow the last
  // component.
  updateInverseCovariances();
}

// beta is not taken over but starts at zero, since it is per-frame scratch that likelihood
// rewrites before regression reads it.
SingleClassGMM::SingleClassGMM(SingleClassGMM const &src)
    : SingleClassProbabilisticModel(src),
      parameters(src.parameters),
      components(src.components),
      mixture_coeffs(src.mixture_coeffs),
      beta(src.parameters.gaussians.get(), 0.)
{}

SingleClassGMM &SingleClassGMM::operator=(SingleClassGMM const &src)
{
  if (this == &src)
    return *this;
  SingleClassProbabilisticModel::operator=(src);
  // Parameters go first because beta is sized from the new component count on the next line.
  parameters = src.parameters;
  beta.resize(parameters.gaussians.get(), 0.);
  mixture_coeffs = src.mixture_coeffs;
  components = src.components;
  return *this;
}

json::Value SingleClassGMM::toJson() const
{
  if (is_training) {
    std::printf("singleclass: wait for end of training\n");
    std::fflush(stdout);
    // Blocks the caller, yielding the processor, until the training flag drops, so that weights
    // and components are not written out halfway through an update.
    while (is_training)
      std::this_thread::yield();
  }
  json::Value root = SingleClassProbabilisticModel::toJson();
  root["mixture_coeffs"] = vector2json(mixture_coeffs);
  root["parameters"] = parameters.toJson();
  json::Value jc(json::arrayValue);
  for (auto const &c : components)
    jc.append(c.toJson());
  root["components"] = jc;
  return root;
}

void SingleClassGMM::fromJson(json::Value const &root)
{
  checkTraining();
  // Everything is parsed and checked in a temporary. If the JSON is rejected, the exception leaves
  // before the assignment and the current model keeps its parameters.
  SingleClassGMM tmp(shared_parameters, root);
  *this = tmp;
}

bool SingleClassGMM::finiteParameters() const
{
  for (float w : mixture_coeffs)
    if (!std::isfinite(w))
      return false;
  // Components are tested through their JSON form, so the test covers whatever numbers a component
  // writes out.
  for (auto const &c : components)
    if (!json::finite(c.toJson()))
      return false;
  return true;
}

void SingleClassGMM::reset()
{
  SingleClassProbabilisticModel::reset();
}

// Sizes the model from the current parameters. Weights are only resized, but each component is
// replaced by a fresh prototype, so means and covariances learned earlier are lost.
void SingleClassGMM::allocate()
{
  unsigned int n = parameters.gaussians.get();
  mixture_coeffs.resize(n, 0.f);
  beta.resize(n, 0.);
  SharedParameters const &sp = *shared_parameters;
  GaussianDistribution proto(sp.bimodal.get(), sp.dimension.get(), sp.dimension_input.get(),
                             parameters.covariance_mode.get());
  components.assign(n, proto);
}

void SingleClassGMM::checkFilterInput(std::vector<float> const &observation,
                                      std::vector<float> const &observation_output) const
{
  SharedParameters const &sp = *shared_parameters;
  unsigned int D = sp.dimension.get(), Di = sp.dimension_input.get();
  // A bimodal input may be longer than Di, so a complete frame is accepted too; the output part is
  // either absent or exactly D - Di long. With D = 5 and Di = 3, inputs of 3 or 5 values pass, and
  // outputs of 0 or 2. Otherwise the observation must have exactly D values.
  bool ok = sp.bimodal.get() ? (observation.size() >= Di &&
                                (observation_output.empty() || observation_output.size() == D - Di))
                             : observation.size() == D;
  if (!ok)
    throw std::invalid_argument("Observation has wrong dimension");
}

double SingleClassGMM::filter(std::vector<float> const &observation)
{
  checkTraining();
  // Has to precede regression, which weights the components with the beta values computed here for
  // this frame.
  likelihood(observation);
  if (shared_parameters->bimodal.get())
    regression(observation);
  return results.instant_likelihood;
}

void SingleClassGMM::pushLogLikelihood(double instant)
{
  // Smoothing averages logarithms, which makes the exponential of the result a geometric mean.
  // Instant values 0.1 and 0.001 give logs of about -2.303 and -6.908, a mean of -4.605 and so a
  // smoothed likelihood of 0.01.
  likelihood_buffer.push(std::log(instant));
  unsigned int n = likelihood_buffer.size();
  double s = 0.;
  for (unsigned int i = 0; i < n; ++i)
    s += likelihood_buffer(i);
  results.log_likelihood = n ? s / n : 0.;
}

// Scores one frame, stores each component's share in beta and pushes the total into the smoothing
// window. Each call therefore advances the window by one entry; use the const obsProb methods to
// evaluate a density without touching that state.
double SingleClassGMM::likelihood(std::vector<float> const &observation,
                                  std::vector<float> const &observation_output)
{
  checkTraining();
  checkFilterInput(observation, observation_output);
  bool bimodal = shared_parameters->bimodal.get();
  double instant = 0.;
  for (std::size_t c = 0; c < components.size(); ++c) {
    double p;
    // Without an output part, a bimodal model is scored on the input dimensions alone, which is
    // the case when filter predicts the output.
    if (bimodal && observation_output.empty())
      p = obsProb_input(observation.data(), int(c));
    else if (bimodal)
      p = obsProb_bimodal(observation.data(), observation_output.data(), int(c));
    else
      p = obsProb(observation.data(), int(c));
    beta[c] = p;
    instant += p;
  }
  // Turns the weighted densities into responsibilities: 0.3 and 0.1 give an instant likelihood of
  // 0.4 and beta values of 0.75 and 0.25.
  for (auto &b : beta)
    b /= instant;
  results.instant_likelihood = instant;
  pushLogLikelihood(instant);
  return instant;
}

// Predicts the output as the beta-weighted sum of the component predictions. It computes no
// weights itself, so likelihood must have run on the same input beforehand.
void SingleClassGMM::regression(std::vector<float> const &observation_input)
{
  checkTraining();
  SharedParameters const &sp = *shared_parameters;
  unsigned int Do = sp.dimension.get() - sp.dimension_input.get();
  bool full = parameters.covariance_mode.get() == GaussianDistribution::Full;
  results.output_values.assign(Do, 0.f);
  results.output_covariance.assign(full ? std::size_t(Do) * Do : Do, 0.f);
  std::vector<float> out;
  for (std::size_t c = 0; c < components.size(); ++c) {
    components[c].regression(observation_input, out);
    for (unsigned int d = 0; d < Do; ++d)
      results.output_values[d] = float(results.output_values[d] + beta[c] * out[d]);
    std::vector<double> const &oc = components[c].output_covariance;
    std::size_t n = std::min(oc.size(), results.output_covariance.size());
    // The weight is squared because scaling a variable by beta scales its covariance by beta
    // squared: a share of 0.5 contributes a quarter of the component's covariance.
    for (std::size_t i = 0; i < n; ++i)
      results.output_covariance[i] =
          float(results.output_covariance[i] + beta[c] * beta[c] * oc[i]);
  }
}

// Returns the weighted density of component c, or the density of the whole mixture when c is
// negative. The mixture weight is already included, so summing over the components needs no
// further weighting.
double SingleClassGMM::obsProb(const float *observation, int c) const
{
  if (c < 0) {
    double s = 0.;
    for (std::size_t k = 0; k < components.size(); ++k)
      s += obsProb(observation, int(k));
    return s;
  }
  if (std::size_t(c) >= components.size())
    throw std::out_of_range("The index of the Gaussian Mixture Component is out of bounds");
  return double(mixture_coeffs[c]) * components[c].likelihood(observation);
}

// Same convention as obsProb, but on the input dimensions only, which is why a model that is not
// bimodal is refused.
double SingleClassGMM::obsProb_input(const float *observation_input, int c) const
{
  if (!shared_parameters->bimodal.get())
    throw std::runtime_error("Model is not bimodal. Use the function 'obsProb'");
  if (c < 0) {
    double s = 0.;
    for (std::size_t k = 0; k < components.size(); ++k)
      s += obsProb_input(observation_input, int(k));
    return s;
  }
  if (std::size_t(c) >= components.size())
    throw std::out_of_range("The index of the Gaussian Mixture Component is out of bounds");
  return double(mixture_coeffs[c]) * components[c].likelihood_input(observation_input);
}

// Scores input and output jointly from two separate pointers, so the caller need not hold them in
// one contiguous frame.
double SingleClassGMM::obsProb_bimodal(const float *observation_input,
                                       const float *observation_output, int c) const
{
  if (!shared_parameters->bimodal.get())
    throw std::runtime_error("Model is not bimodal. Use the function 'obsProb'");
  if (c < 0) {
    double s = 0.;
    for (std::size_t k = 0; k < components.size(); ++k)
      s += obsProb_bimodal(observation_input, observation_output, int(k));
    return s;
  }
  if (std::size_t(c) >= components.size())
    throw std::out_of_range("The index of the Gaussian Mixture Component is out of bounds");
  return double(mixture_coeffs[c]) *
         components[c].likelihood_bimodal(observation_input, observation_output);
}

// The order matters. Defaults come first, because they set the offset and the covariances that
// untouched components fall back on. The offset is added after the covariances have been
// estimated, since the estimate overwrites what was there, and the inverses come last because they
// depend on both.
void SingleClassGMM::emAlgorithmInit(TrainingSet *trainingSet)
{
  initParametersToDefault(trainingSet->standardDeviation());
  initMeansWithKMeans(trainingSet);
  initCovariances_fullyObserved(trainingSet);
  addCovarianceOffset();
  updateInverseCovariances();
}

void SingleClassGMM::initParametersToDefault(std::vector<float> const &std_dev)
{
  double abs_reg = parameters.absolute_regularization.get();
  double rel_reg = parameters.relative_regularization.get();
  covariance_offset.assign(std_dev.size(), 0.);
  // The absolute value is a floor for dimensions that hardly vary. With an absolute term of 0.01
  // and a relative one of 0.05, a deviation of 2 gives 0.1, while a deviation of 0.1 would give
  // 0.005 and is raised to 0.01.
  for (std::size_t d = 0; d < std_dev.size(); ++d)
    covariance_offset[d] = std::max(abs_reg, rel_reg * std_dev[d]);
  unsigned int D = shared_parameters->dimension.get();
  std::size_t n = components.size();
  for (std::size_t c = 0; c < n; ++c) {
    GaussianDistribution &g = components[c];
    if (g.covariance_mode.get() == GaussianDistribution::Diagonal)
      g.covariance.assign(D, 0.);
    else
      g.covariance.assign(std::size_t(D) * D, abs_reg / 2.);
    g.regularize(covariance_offset);
    mixture_coeffs[c] = 1.f / float(n);
  }
  normalizeMixtureCoeffs();
}

void SingleClassGMM::initMeansWithKMeans(TrainingSet *trainingSet)
{
  if (!trainingSet || trainingSet->empty())
    return;
  unsigned int D = shared_parameters->dimension.get();
  // One cluster per component, so that centre c can become the mean of component c.
  KMeans kmeans(parameters.gaussians.get());
  kmeans.initialization_mode = KMeans::FirstPhrase;
  kmeans.train(trainingSet);
  // The centres lie in one flat array, D values per cluster: with D = 3, centre 2 starts at index
  // 6.
  for (std::size_t c = 0; c < components.size(); ++c)
    for (unsigned int d = 0; d < D; ++d)
      components[c].mean[d] = double(kmeans.centers[c * D + d]);
}

// Estimates starting covariances by cutting each phrase into as many equal time segments as there
// are components and giving segment c to component c. The spread is measured around the mean of
// those frames, not around the k-means centre stored in mean.
void SingleClassGMM::initCovariances_fullyObserved(TrainingSet *trainingSet)
{
  if (!trainingSet || trainingSet->empty())
    return;
  unsigned int D = shared_parameters->dimension.get();
  std::size_t n = components.size();
  if (n == 0)
    return;
  std::vector<std::vector<double>> sums(n, std::vector<double>(D, 0.));
  std::vector<unsigned int> counts(n, 0);
  std::vector<std::vector<double>> defaults(n);
  for (std::size_t c = 0; c < n; ++c) {
    // The default is saved before the accumulator is cleared, for components that end up with no
    // frames.
    defaults[c] = components[c].covariance;
    std::fill(components[c].covariance.begin(), components[c].covariance.end(), 0.);
  }
  for (auto const &e : *trainingSet) {
    Phrase const &p = *e.second;
    unsigned int T = p.size();
    // Integer division leaves the remainder out: 10 frames and 3 components give segments 0-2, 3-5
    // and 6-8, and frame 9 is not used.
    unsigned int step = T / unsigned(n);
    for (std::size_t c = 0; c < n; ++c) {
      // A phrase with fewer frames than components would give segments of length 0, so it
      // contributes nothing.
      if (T < n)
        continue;
      GaussianDistribution &g = components[c];
      bool diagonal = g.covariance_mode.get() == GaussianDistribution::Diagonal;
      for (unsigned int t = unsigned(c) * step; t < unsigned(c + 1) * step; ++t) {
        for (unsigned int i = 0; i < D; ++i) {
          float vi = p.getValue(t, i);
          sums[c][i] += vi;
          if (diagonal) {
            g.covariance[i] += double(vi * vi);
          } else {
            for (unsigned int j = 0; j < D; ++j)
              g.covariance[std::size_t(i) * D + j] += double(vi * p.getValue(t, j));
          }
        }
      }
      counts[c] += step;
    }
  }
  for (std::size_t c = 0; c < n; ++c) {
    GaussianDistribution &g = components[c];
    if (counts[c] == 0) {
      // No segment reached this component: it keeps its default covariance.
      g.covariance = defaults[c];
      continue;
    }
    bool diagonal = g.covariance_mode.get() == GaussianDistribution::Diagonal;
    double count = counts[c];
    for (auto &s : sums[c])
      s /= count;
    for (auto &v : g.covariance)
      v /= count;
    // Covariance as the mean of products minus the product of means. Values 1 and 3 have a mean
    // square of 5 and a mean of 2, which leaves a variance of 1.
    for (unsigned int i = 0; i < D; ++i) {
      if (diagonal)
        g.covariance[i] -= sums[c][i] * sums[c][i];
      else
        for (unsigned int j = 0; j < D; ++j)
          g.covariance[std::size_t(i) * D + j] -= sums[c][i] * sums[c][j];
    }
  }
}

void SingleClassGMM::addCovarianceOffset()
{
  for (auto &g : components)
    g.regularize(covariance_offset);
}

void SingleClassGMM::updateInverseCovariances()
{
  // Any failure while inverting is reported as one runtime_error that points at the
  // regularisation, the setting that keeps covariances invertible.
  try {
    for (auto &g : components)
      g.updateInverseCovariance();
  } catch (std::exception const &) {
    throw std::runtime_error("Matrix inversion error: varianceoffset must be too small");
  }
}

void SingleClassGMM::normalizeMixtureCoeffs()
{
  std::size_t n = mixture_coeffs.size();
  if (n == 0)
    return;
  double s = 0.;
  for (float w : mixture_coeffs)
    s += w;
  // Weights 2 and 6 become 0.25 and 0.75. If the sum is zero, negative or not a number, the
  // weights fall back to uniform, for example 0.25 each for four components.
  for (auto &w : mixture_coeffs)
    w = s > 0. ? float(w / s) : 1.f / float(n);
}

void SingleClassGMM::updateResults()
{
  // likelihood already pushes its own value, so calling this after it enters the same frame into
  // the window a second time.
  pushLogLikelihood(results.instant_likelihood);
}

// Performs one iteration over all frames and returns the log-likelihood of the data under the
// parameters held before the update. emAlgorithmInit must have run first, because it fills
// covariance_offset.
double SingleClassGMM::emAlgorithmUpdate(TrainingSet *trainingSet)
{
  SharedParameters const &sp = *shared_parameters;
  bool bimodal = sp.bimodal.get();
  unsigned int D = sp.dimension.get(), Di = sp.dimension_input.get();
  std::size_t n = components.size();
  std::size_t N = 0;
  for (auto const &e : *trainingSet)
    N += e.second->size();

  // Frames in set order, read once.
  std::vector<float> frames(N * D);
  {
    std::size_t t0 = 0;
    for (auto const &e : *trainingSet) {
      Phrase const &p = *e.second;
      for (unsigned int t = 0; t < p.size(); ++t, ++t0) {
        float *dst = &frames[t0 * D];
        // Bimodal phrases keep input and output apart; they are joined with the input first, so
        // that x + Di below points at the output part.
        if (bimodal) {
          const float *in = p.getPointer_input(t), *out = p.getPointer_output(t);
          std::copy(in, in + Di, dst);
          std::copy(out, out + (D - Di), dst + Di);
        } else {
          const float *src = p.getPointer(t);
          std::copy(src, src + D, dst);
        }
      }
    }
  }

  // Expectation.
  std::vector<double> resp(N * n), total(n, 0.);
  double log_likelihood = 0.;
  for (std::size_t t = 0; t < N; ++t) {
    const float *x = &frames[t * D];
    double s = 0.;
    for (std::size_t c = 0; c < n; ++c) {
      double p = bimodal ? obsProb_bimodal(x, x + Di, int(c)) : obsProb(x, int(c));
      // A tiny positive value stands in for a zero or non-finite density. It keeps the sum s above
      // zero, so neither the division nor the logarithm breaks on a frame that no component
      // explains.
      if (p == 0. || std::isnan(p) || std::isinf(p))
        p = 1e-100;
      resp[t * n + c] = p;
      s += p;
    }
    for (std::size_t c = 0; c < n; ++c) {
      // Row t now sums to 1, so the totals over all components add up to N and the new weights add
      // up to 1.
      resp[t * n + c] /= s;
      total[c] += resp[t * n + c];
    }
    log_likelihood += std::log(s);
  }

  // Maximisation: weights, then all means, then covariances around them.
  for (std::size_t c = 0; c < n; ++c)
    mixture_coeffs[c] = float(total[c] / double(N));
  for (std::size_t c = 0; c < n; ++c) {
    std::vector<double> &mu = components[c].mean;
    std::fill(mu.begin(), mu.end(), 0.);
    for (std::size_t t = 0; t < N; ++t)
      for (unsigned int d = 0; d < D; ++d)
        mu[d] += resp[t * n + c] * frames[t * D + d];
    for (auto &m : mu)
      m /= total[c];
  }
  // A separate loop after the means, because deviations have to be taken from the finished new
  // mean.
  for (std::size_t c = 0; c < n; ++c) {
    GaussianDistribution &g = components[c];
    std::vector<double> const &mu = g.mean;
    std::fill(g.covariance.begin(), g.covariance.end(), 0.);
    if (g.covariance_mode.get() == GaussianDistribution::Diagonal) {
      for (std::size_t t = 0; t < N; ++t)
        for (unsigned int d = 0; d < D; ++d) {
          double diff = float(frames[t * D + d] - mu[d]);
          g.covariance[d] += resp[t * n + c] * diff * diff;
        }
      for (auto &v : g.covariance)
        v /= total[c];
    } else {
      for (std::size_t t = 0; t < N; ++t) {
        const float *x = &frames[t * D];
        double r = resp[t * n + c];
        // The matrix is symmetric, so only the upper triangle is accumulated; it is mirrored after
        // the division by the component's total.
        for (unsigned int i = 0; i < D; ++i)
          for (unsigned int j = i; j < D; ++j)
            g.covariance[std::size_t(i) * D + j] += r * (x[i] - mu[i]) * (x[j] - mu[j]);
      }
      for (unsigned int i = 0; i < D; ++i)
        for (unsigned int j = i; j < D; ++j) {
          double v = g.covariance[std::size_t(i) * D + j] / total[c];
          g.covariance[std::size_t(i) * D + j] = v;
          g.covariance[std::size_t(j) * D + i] = v;
        }
    }
  }
  // The covariances were rebuilt from zero, so the offset has to be added again. Without it, a
  // component that settles on identical frames would have zero variance and no inverse.
  addCovarianceOffset();
  updateInverseCovariances();
  return log_likelihood;
}

} // namespace tev
