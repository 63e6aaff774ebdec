/*
 * Runs one Gaussian mixture per class on the same observation and merges the answers into class
 * likelihoods, the likeliest label and, for bimodal models, a predicted output. filter drives a
 * frame: each class filters it, updateResults gathers and normalises the scores, then the output
 * is copied from the likeliest class or blended by regressionMixture. The score vectors carry no
 * labels: slot k belongs to the k-th class in the iteration order of models, so their size has to
 * follow the class set.
 */
#include "tev/tev_gmm.h"

#include <cmath>

namespace tev {

GMM::GMM(bool bimodal) : Model<SingleClassGMM, GMM>(bimodal) {}

GMM::GMM(GMM const &src) : Model<SingleClassGMM, GMM>(src), results(src.results) {}

GMM::GMM(json::Value const &root) : Model<SingleClassGMM, GMM>(root) {}

GMM &GMM::operator=(GMM const &src)
{
  if (this != &src) {
    Model<SingleClassGMM, GMM>::operator=(src);
    results = src.results;
  }
  return *this;
}

// Trainings end here, while the recognition part still exists.
GMM::~GMM()
{
  stopTraining();
}

void GMM::fromJson(json::Value const &root)
{
  Model<SingleClassGMM, GMM>::fromJson(root);
  // Scores sized for the previous classes are dropped here; filter sizes them again when their
  // count differs from the class count.
  results = Results<GMM>();
}

void GMM::sizeResults()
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
    bool full = configuration.covariance_mode.get() == GaussianDistribution::Full;
    // A full covariance is stored flat as Do rows of Do values, a diagonal one as Do values: 9
    // against 3 for three output dimensions.
    results.output_covariance.assign(full ? Do * Do : Do, 0.f);
  }
}

// Neither the model's training flag nor a join is waited for here; the class
// lock keeps it apart from the end of a training.
void GMM::reset()
{
  auto classes = lockClasses();
  resetModels();
}

void GMM::resetModels()
{
  sizeResults();
  for (auto &m : models)
    m.second.reset();
}

void GMM::filter(std::vector<float> const &observation)
{
  checkModelTraining();
  waitWhileJoining();
  // Results follow the class set even when no reset ran since it changed.
  if (results.instant_likelihoods.size() != models.size())
    sizeResults();
  std::size_t k = 0;
  for (auto &m : models)
    results.instant_likelihoods[k++] = m.second.filter(observation);
  // Has to come after the class filters and before the output step, which reads likeliest or the
  // smoothed weights set here.
  updateResults();
  if (!shared_parameters->bimodal.get())
    return;
  if (configuration.multiClass_regression_estimator == Likeliest) {
    auto it = models.find(results.likeliest);
    if (it == models.end())
      throw std::runtime_error(
          "Cannot instantiate a probabilistic model without Shared parameters.");
    results.output_values = it->second.results.output_values;
    results.output_covariance = it->second.results.output_covariance;
  } else {
    regressionMixture();
  }
}

void GMM::updateResults()
{
  double sum_instant = 0., sum_smoothed = 0., best = 0.;
  std::size_t k = 0;
  for (auto &m : models) {
    SingleClassGMM const &c = m.second;
    results.instant_likelihoods[k] = c.results.instant_likelihood;
    results.smoothed_log_likelihoods[k] = c.results.log_likelihood;
    results.smoothed_likelihoods[k] = std::exp(c.results.log_likelihood);
    results.instant_normalized_likelihoods[k] = results.instant_likelihoods[k];
    results.smoothed_normalized_likelihoods[k] = results.smoothed_likelihoods[k];
    sum_instant += results.instant_likelihoods[k];
    sum_smoothed += results.smoothed_likelihoods[k];
    // The first class is taken unconditionally, because log-likelihoods are often below the
    // starting best of 0. With -5 and -3 the second class wins, and the normalised weights become
    // about 0.12 and 0.88. A tie keeps the earlier class.
    if (k == 0 || c.results.log_likelihood > best) {
      best = c.results.log_likelihood;
      results.likeliest = m.first;
    }
    ++k;
  }
  for (std::size_t i = 0; i < k; ++i) {
    results.instant_normalized_likelihoods[i] /= sum_instant;
    results.smoothed_normalized_likelihoods[i] /= sum_smoothed;
  }
}

void GMM::regressionMixture()
{
  std::size_t Do = shared_parameters->dimension.get() - shared_parameters->dimension_input.get();
  bool full = configuration.covariance_mode.get() == GaussianDistribution::Full;
  results.output_values.assign(Do, 0.f);
  results.output_covariance.assign(full ? Do * Do : Do, 0.f);
  std::size_t k = 0;
  for (auto &m : models) {
    // Outputs 2 and 4 with weights 0.25 and 0.75 blend to 3.5; covariances are blended with the
    // same weights.
    double w = results.smoothed_normalized_likelihoods[k++];
    SingleClassGMM::Results const &c = m.second.results;
    for (std::size_t d = 0; d < Do && d < c.output_values.size(); ++d)
      results.output_values[d] = float(results.output_values[d] + w * c.output_values[d]);
    // A class whose own covariance layout differs is read in the default layout.
    if (c.output_covariance.size() == results.output_covariance.size()) {
      for (std::size_t i = 0; i < c.output_covariance.size(); ++i)
        results.output_covariance[i] =
            float(results.output_covariance[i] + w * c.output_covariance[i]);
    } else if (full && c.output_covariance.size() == Do) {
      // Only the diagonal receives this class's variances: with three outputs, variance 1 goes to
      // index 4.
      for (std::size_t d = 0; d < Do; ++d)
        results.output_covariance[d * Do + d] =
            float(results.output_covariance[d * Do + d] + w * c.output_covariance[d]);
    } else if (!full && c.output_covariance.size() == Do * Do) {
      // The reverse conversion keeps the variances of a full matrix and drops its cross terms.
      for (std::size_t d = 0; d < Do; ++d)
        results.output_covariance[d] =
            float(results.output_covariance[d] + w * c.output_covariance[d * Do + d]);
    }
  }
}

} // namespace tev
