// Multivariate normal distribution over float observations, full or diagonal
// covariance, with an optional input/output split for regression.
#pragma once

#include "tev/tev_attribute.h"

#include <vector>

namespace tev {

// Describes a normal distribution by three attributes for its shape (dimension, dimension_input
// and covariance_mode) and by plain vectors for mean and covariance, with inverses and
// determinants held as separate state beside them. onAttributeChange has the signature that
// Attribute::setCallback expects, so set() on an attribute can be routed to it. Ellipse carries a
// view of two chosen dimensions out through toEllipse and back in through fromEllipse.
struct Ellipse {
  float x = 0.f;
  float y = 0.f;
  float width = 0.f;
  float height = 0.f;
  float angle = 0.f;
};

class GaussianDistribution : public Writable {
public:
  enum CovarianceMode : int { Full = 0, Diagonal = 1 };

  GaussianDistribution(bool bimodal = false, unsigned int dimension = 1,
                       unsigned int dimension_input = 0, CovarianceMode mode = Full);
  explicit GaussianDistribution(json::Value const &root);
  // Member-wise copying would not keep callbacks right: Attribute's copy constructor drops them,
  // and its assignment keeps them bound to src.
  GaussianDistribution(GaussianDistribution const &src);
  GaussianDistribution &operator=(GaussianDistribution const &src);
  ~GaussianDistribution() override = default;

  json::Value toJson() const override;
  void fromJson(json::Value const &root) override;
  virtual void onAttributeChange(AttributeBase *attr);

  void allocate();
  void regularize(std::vector<double> offset);
  void updateInverseCovariance();
  void updateOutputCovariance();
  double likelihood(const float *observation) const;
  double likelihood_input(const float *observation_input) const;
  double likelihood_bimodal(const float *observation_input, const float *observation_output) const;
  void regression(std::vector<float> const &observation_input,
                  std::vector<float> &predicted_output) const;
  Ellipse toEllipse(unsigned int dimension1, unsigned int dimension2) const;
  void fromEllipse(Ellipse const &e, unsigned int dimension1, unsigned int dimension2);
  bool bimodal() const { return bimodal_; }

  Attribute<unsigned int> dimension;
  Attribute<unsigned int> dimension_input;
  std::vector<double> mean;
  Attribute<CovarianceMode> covariance_mode;
  // A plain vector like mean: writing to it raises no flag and runs no callback, unlike set() on
  // the attributes.
  std::vector<double> covariance;
  std::vector<double> output_covariance;

  double covariance_determinant = 0.;
  std::vector<double> inverse_covariance;
  double covariance_determinant_input = 0.;
  std::vector<double> inverse_covariance_input;

private:
  void bindCallbacks();
  double density(const float *x_in, const float *x_out, unsigned int dims, bool input_block) const;

  bool bimodal_;
  CovarianceMode current_mode_;
};

// Gives Attribute<CovarianceMode> its default range of 0 to 1, so a mode of 2 throws. A mode added
// after Diagonal must become last here or checkLimits will reject it.
template <> struct EnumTraits<GaussianDistribution::CovarianceMode> {
  static constexpr GaussianDistribution::CovarianceMode last = GaussianDistribution::Diagonal;
};

Ellipse covariance2ellipse(double c_xx, double c_xy, double c_yy);

} // namespace tev
