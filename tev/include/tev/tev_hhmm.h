// Hierarchical hidden Markov model: one class HMM per label joined by a
// high-level prior, transitions between classes and exit transitions.
#pragma once

#include "tev/tev_gmm.h"
#include "tev/tev_hmm_single.h"
#include "tev/tev_model.h"

#include <string>
#include <vector>

namespace tev {

// Joins the per-label HMMs into one larger model through a class-level prior, class transitions
// and exit transitions. The per-class training comes from the Model base, and the class-level
// parameters are refreshed from its hooks whenever a join ends or a class is removed. Filtering
// has its own forward recursion, with an initial step and an update step that carry state from one
// observation to the next.
template <> struct Results<HMM> {
  std::vector<double> instant_likelihoods;
  std::vector<double> instant_normalized_likelihoods;
  std::vector<double> smoothed_likelihoods;
  std::vector<double> smoothed_normalized_likelihoods;
  std::vector<double> smoothed_log_likelihoods;
  std::string likeliest;
  std::vector<float> output_values;
  std::vector<float> output_covariance;
};

class HierarchicalHMM : public Model<SingleClassHMM, HMM> {
public:
  explicit HierarchicalHMM(bool bimodal = false);
  HierarchicalHMM(HierarchicalHMM const &src);
  explicit HierarchicalHMM(json::Value const &root);
  HierarchicalHMM &operator=(HierarchicalHMM const &src);
  ~HierarchicalHMM() override;

  json::Value toJson() const override;
  void fromJson(json::Value const &root) override;
  void clear() override;
  void filter(std::vector<float> const &observation) override;
  // The base's single-label train() calls this while other classes may still be training, so an
  // override cannot assume an idle model.
  void addModelForClass(std::string const &label) override;

  void updateTransitionParameters();
  void updatePrior();
  void updateTransition();
  void updateExitProbabilities();
  void normalizeTransitions();
  void addExitPoint(int stateIndex, float exitProbability);
  void forward_init(std::vector<float> const &observation);
  void forward_update(std::vector<float> const &observation);
  void likelihoodAlpha(int exitNum, std::vector<double> &likelihoodVector) const;
  void updateResults();

  Results<HMM> results;
  std::vector<double> prior;
  std::vector<std::vector<double>> transition;
  std::vector<double> exit_transition;
  bool forward_initialized = false;
  std::vector<double> frontier_v1;
  std::vector<double> frontier_v2;

protected:
  void resetModels() override;
  // Runs after failed and cancelled classes are erased and before the models are reset, so the
  // parameters cover just the surviving classes. The join swallows an exception thrown here.
  void onJoined() override { updateTransitionParameters(); }
  // The models map is sorted by label, so a removal shifts later positions: without "b", "c" moves
  // from 2 to 1 among "a", "b", "c".
  void onClassesChanged() override { updateTransitionParameters(); }

private:
  void sizeResults();
  void copyHighLevel(HierarchicalHMM const &src);
  double stateDensity(SingleClassHMM const &m, unsigned int k, const float *o) const;
  std::vector<double> frontier_;
};

} // namespace tev
