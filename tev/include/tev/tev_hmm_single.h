// Hidden Markov model of one class label: states with Gaussian-mixture
// emissions, Baum-Welch training, forward filtering, alpha window, progress
// and regression.
#pragma once

#include "tev/tev_gmm_single.h"
#include "tev/tev_hmm_enums.h"
#include "tev/tev_model_base.h"

#include <vector>

namespace tev {

// Models one label as a chain of hidden states, each emitting through its own Gaussian mixture.
// Training goes from emAlgorithmInit through repeated emAlgorithmUpdate calls to
// emAlgorithmTerminate, using the forward-backward helpers and sequence buffers below. Filtering
// instead carries alpha from one observation to the next, starting with forward_init and
// continuing with forward_update. Both paths share the prior, the transitions and the states, so
// those must agree in size with the configured state count.
class SingleClassHMM : public SingleClassProbabilisticModel {
public:
  explicit SingleClassHMM(std::shared_ptr<SharedParameters> shared_parameters);
  SingleClassHMM(std::shared_ptr<SharedParameters> shared_parameters, json::Value const &root);
  SingleClassHMM(SingleClassHMM const &src);
  SingleClassHMM &operator=(SingleClassHMM const &src);
  ~SingleClassHMM() override = default;

  json::Value toJson() const override;
  void fromJson(json::Value const &root) override;
  void reset() override;
  bool finiteParameters() const override;
  double filter(std::vector<float> const &observation) override;
  void allocate() override;
  void emAlgorithmInit(TrainingSet *trainingSet) override;
  double emAlgorithmUpdate(TrainingSet *trainingSet) override;
  // The training buffers live only until this step, so another emAlgorithmUpdate needs a new
  // emAlgorithmInit first.
  void emAlgorithmTerminate() override;

  void initParametersToDefault(std::vector<float> const &dataStddev);
  void setErgodic();
  void setLeftRight();
  void normalizeTransitions();
  void updateExitProbabilities(const float *exitProbabilities = nullptr);
  void addExitPoint(int stateIndex, float exitProbability);
  void addCyclicTransition(double proba);

  // Raw pointers carry no length: the caller has to supply as many values as the shared dimensions
  // call for, since a short array cannot be detected here.
  double forward_init(const float *observation_input, const float *observation_output = nullptr);
  double forward_update(const float *observation_input, const float *observation_output = nullptr);
  void backward_init(double ct);
  void backward_update(double ct, const float *observation_input,
                       const float *observation_output = nullptr);
  void updateAlphaWindow();
  void updateResults();
  void regression(std::vector<float> const &observation_input);

  // Reads the setting, not states.size(), so code that indexes the states by this count relies on
  // the two being equal.
  unsigned int numStates() const { return parameters.states.get(); }
  bool leftRight() const { return parameters.transition_mode.get() == HMM::LeftRight; }

  ClassParameters<HMM> parameters;
  // Inside this class the name Results means this nested record, which hides the namespace's
  // Results template; the multi-class record has to be written tev::Results<HMM> here.
  struct Results {
    double instant_likelihood = 0.;
    double log_likelihood = 0.;
    std::vector<float> output_values;
    std::vector<float> output_covariance;
    double progress = 0.;
    double exit_likelihood = 0.;
    double exit_ratio = 0.;
    unsigned int likeliest_state = 0;
  } results;
  std::vector<double> alpha;
  std::vector<double> alpha_h[3];
  // The mixtures are stored by value, so growing this vector may move them and invalidate pointers
  // or references to a state.
  std::vector<SingleClassGMM> states;
  std::vector<float> prior;
  std::vector<float> transition;
  bool forward_initialized = false;
  std::vector<double> previous_alpha;
  std::vector<double> beta;
  std::vector<double> previous_beta;

  // Training buffers, between emAlgorithmInit and emAlgorithmTerminate.
  std::vector<std::vector<double>> gamma_seq;
  // Nested one level deeper than gamma_seq, because a state's posterior is split further among its
  // mixture components.
  std::vector<std::vector<std::vector<double>>> gamma_seq_per_mixture;
  std::vector<double> alpha_seq;
  std::vector<double> beta_seq;
  std::vector<double> gamma_sum;
  std::vector<double> gamma_sum_per_mixture;
  // Transition posteriors summed phrase by phrase in single precision (the
  // sums of the re-estimation, without keeping every frame's posteriors).
  std::vector<float> transition_sums;

  // Starts out true, so a model used on its own has to lower it explicitly if it is not to count
  // as part of a hierarchy.
  bool is_hierarchical = true;
  std::vector<float> exit_probabilities;
  int window_minindex = 0;
  int window_maxindex = 0;
  double window_normalization_constant = 0.;

private:
  double density(unsigned int state, const float *x_in, const float *x_out) const;
  double windowValue(unsigned int i) const;
  void checkInput(std::vector<float> const &observation) const;
  void initMeansCovariancesWithGMMEM(TrainingSet *trainingSet);
  // Baum-Welch needs both passes over a phrase: a frame's state posterior combines the forward
  // value, which covers the frames up to it, with the backward value, which covers those after it.
  // The sums and the re-estimation steps therefore come after these passes.
  double baumWelch_forwardBackward(Phrase const &phrase, std::size_t p);
  double baumWelch_forward_update(const double *row);
  void baumWelch_backward_update(double ct, const double *row);
  void baumWelch_gammaSum();
  void baumWelch_estimateMixtureCoefficients(TrainingSet *trainingSet);
  void baumWelch_estimateMeans(TrainingSet *trainingSet);
  void baumWelch_estimateCovariances(TrainingSet *trainingSet);
  void baumWelch_estimatePrior(TrainingSet *trainingSet);
  void baumWelch_estimateTransitions(TrainingSet *trainingSet);
  std::vector<float> frame(Phrase const &phrase, unsigned int t) const;
};

} // namespace tev
