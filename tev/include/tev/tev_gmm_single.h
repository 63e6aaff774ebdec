// Gaussian mixture model of one class label, trained by expectation-maximisation.
#pragma once

#include "tev/tev_gaussian.h"
#include "tev/tev_kmeans.h"
#include "tev/tev_model_base.h"

#include <vector>

namespace tev {

// Holds the mixture of one label: Gaussian components, their coefficients, the class's own
// settings and its latest results. The EM hooks work from a training set, while filtering and
// regression take single observations. SingleClassHMM keeps a vector of these, so changes here
// also reach the emissions of its states.
class SingleClassGMM : public SingleClassProbabilisticModel {
public:
  explicit SingleClassGMM(std::shared_ptr<SharedParameters> shared_parameters);
  SingleClassGMM(std::shared_ptr<SharedParameters> shared_parameters,
                 unsigned int likelihood_window);
  SingleClassGMM(std::shared_ptr<SharedParameters> shared_parameters, json::Value const &root);
  SingleClassGMM(SingleClassGMM const &src);
  SingleClassGMM &operator=(SingleClassGMM const &src);
  ~SingleClassGMM() override = default;

  // Model appends this value to its "models" array and reads "label" back from each element. An
  // element without that member reads as the label "", and a second one with the same label is
  // skipped.
  json::Value toJson() const override;
  void fromJson(json::Value const &root) override;
  void reset() override;
  bool finiteParameters() const override;
  double filter(std::vector<float> const &observation) override;
  void allocate() override;
  // In Background mode Model::train returns while class threads still hold such a pointer, so the
  // phrases behind it have to outlive the training.
  void emAlgorithmInit(TrainingSet *trainingSet) override;
  double emAlgorithmUpdate(TrainingSet *trainingSet) override;

  double likelihood(std::vector<float> const &observation,
                    std::vector<float> const &observation_output = std::vector<float>());
  void regression(std::vector<float> const &observation_input);
  double obsProb(const float *observation, int mixtureComponent = -1) const;
  double obsProb_input(const float *observation_input, int mixtureComponent = -1) const;
  double obsProb_bimodal(const float *observation_input, const float *observation_output,
                         int mixtureComponent = -1) const;
  void initParametersToDefault(std::vector<float> const &dataStddev);
  void initMeansWithKMeans(TrainingSet *trainingSet);
  void initCovariances_fullyObserved(TrainingSet *trainingSet);
  void addCovarianceOffset();
  void updateInverseCovariances();
  void normalizeMixtureCoeffs();
  void updateResults();

  // Model::addModelForClass overwrites this before a training, with the label's entry in the
  // configuration or else the defaults; lasting changes belong in the configuration.
  ClassParameters<GMM> parameters;
  struct Results {
    double instant_likelihood = 0.;
    double log_likelihood = 0.;
    std::vector<float> output_values;
    std::vector<float> output_covariance;
  } results;
  std::vector<GaussianDistribution> components;
  std::vector<float> mixture_coeffs;
  std::vector<double> beta;
  std::vector<double> covariance_offset;

private:
  void checkFilterInput(std::vector<float> const &observation,
                        std::vector<float> const &observation_output) const;
  void pushLogLikelihood(double instant);
};

} // namespace tev
