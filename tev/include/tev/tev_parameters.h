// Parameters shared by all class models of one model, and per-class parameters
// of each model kind.
#pragma once

#include "tev/tev_attribute.h"
#include "tev/tev_gaussian.h"
#include "tev/tev_hmm_enums.h"

#include <string>
#include <vector>

namespace tev {

// Names alone are enough to select the specialisations below, so these two stay incomplete types.
// HMM is different: its nested enums are used as attribute types, so its definition has to come in
// through an include.
class KMeans;
class GMM;

// Model objects hold this through a shared_ptr, so a change made through one of them is seen by
// the others that hold the same object.
class SharedParameters : public Writable {
public:
  SharedParameters();
  SharedParameters(SharedParameters const &src);
  explicit SharedParameters(json::Value const &root);
  SharedParameters &operator=(SharedParameters const &src);
  ~SharedParameters() override = default;

  json::Value toJson() const override;
  void fromJson(json::Value const &root) override;
  // The base pointer lets a single handler serve attributes whose value types differ.
  virtual void onAttributeChange(AttributeBase *attr);

  Attribute<bool> bimodal;
  Attribute<unsigned int> dimension;
  Attribute<unsigned int> dimension_input;
  Attribute<std::vector<std::string>> column_names;
  // These settings have counterparts in EmSettings. A training works from that copy, so an edit
  // here does not reach one already running.
  Attribute<unsigned int> em_algorithm_min_iterations;
  Attribute<unsigned int> em_algorithm_max_iterations;
  Attribute<double> em_algorithm_percent_chg;
  Attribute<unsigned int> likelihood_window;

private:
  void bindCallbacks();
};

// The primary template has no definition, so creating ClassParameters for a model type without a
// specialisation fails to compile.
template <typename ModelType> class ClassParameters;

template <> class ClassParameters<KMeans> : public Writable {
public:
  ClassParameters();
  ClassParameters(ClassParameters const &src);
  explicit ClassParameters(json::Value const &root);
  ClassParameters &operator=(ClassParameters const &src);
  ~ClassParameters() override = default;

  json::Value toJson() const override;
  void fromJson(json::Value const &root) override;
  virtual void onAttributeChange(AttributeBase *attr);

  // A flag of the whole set, separate from the changed flag of a single attribute. It starts true,
  // so a new set counts as changed before any edit.
  bool changed = true;
  Attribute<unsigned int> clusters;
  Attribute<unsigned int> max_iterations;
  Attribute<float> relative_distance_threshold;

private:
  void bindCallbacks();
};

template <> class ClassParameters<GMM> : public Writable {
public:
  ClassParameters();
  ClassParameters(ClassParameters const &src);
  explicit ClassParameters(json::Value const &root);
  ClassParameters &operator=(ClassParameters const &src);
  ~ClassParameters() override = default;

  json::Value toJson() const override;
  void fromJson(json::Value const &root) override;
  virtual void onAttributeChange(AttributeBase *attr);

  bool changed = true;
  Attribute<unsigned int> gaussians;
  Attribute<double> relative_regularization;
  Attribute<double> absolute_regularization;
  Attribute<GaussianDistribution::CovarianceMode> covariance_mode;

private:
  void bindCallbacks();
};

// The HMM set has the JSON operations without the serialisable base.
template <> class ClassParameters<HMM> {
public:
  ClassParameters();
  ClassParameters(ClassParameters const &src);
  explicit ClassParameters(json::Value const &root);
  ClassParameters &operator=(ClassParameters const &src);
  ~ClassParameters() = default;

  json::Value toJson() const;
  // With no Writable base there is nothing to override, so this begins a virtual function of its
  // own, and the set cannot be passed where a Writable is expected.
  virtual void fromJson(json::Value const &root);
  virtual void onAttributeChange(AttributeBase *attr);

  bool changed = true;
  Attribute<unsigned int> states;
  Attribute<unsigned int> gaussians;
  Attribute<double> relative_regularization;
  Attribute<double> absolute_regularization;
  Attribute<GaussianDistribution::CovarianceMode> covariance_mode;
  Attribute<HMM::TransitionMode> transition_mode;
  Attribute<HMM::RegressionEstimator> regression_estimator;
  Attribute<bool> hierarchical;

private:
  void bindCallbacks();
};

} // namespace tev
