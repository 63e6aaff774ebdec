// Multi-class Gaussian mixture model: recognition of the likeliest class and
// regression of the output part.
#pragma once

#include "tev/tev_gmm_single.h"
#include "tev/tev_model.h"

#include <string>
#include <vector>

namespace tev {

// Keeps one Gaussian mixture model per label and gathers their answers to an observation in a
// results record selected by model tag. Training, joining and the label map come from the Model
// base.
template <typename ModelType> struct Results;

template <> struct Results<GMM> {
  std::vector<double> instant_likelihoods;
  std::vector<double> instant_normalized_likelihoods;
  std::vector<double> smoothed_likelihoods;
  std::vector<double> smoothed_normalized_likelihoods;
  std::vector<double> smoothed_log_likelihoods;
  std::string likeliest;
  std::vector<float> output_values;
  std::vector<float> output_covariance;
};

class GMM : public Model<SingleClassGMM, GMM> {
public:
  explicit GMM(bool bimodal = false);
  GMM(GMM const &src);
  explicit GMM(json::Value const &root);
  GMM &operator=(GMM const &src);
  ~GMM() override;

  void fromJson(json::Value const &root) override;
  void reset() override;
  void filter(std::vector<float> const &observation) override;
  virtual void updateResults();

  Results<GMM> results;

protected:
  // A join runs this with the training flag still raised and the class lock held, so an override
  // must not call reset() or filter(), which throw in that state, nor lockClasses().
  void resetModels() override;

private:
  void sizeResults();
  void regressionMixture();
};

} // namespace tev
