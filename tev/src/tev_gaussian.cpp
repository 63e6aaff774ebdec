/*
 * Implements a Gaussian over D values, optionally split into Di inputs followed by the outputs,
 * with a full or a diagonal covariance. The covariance is the source from which
 * updateInverseCovariance derives the inverses, the determinants and the output covariance; the
 * likelihoods and the regression read those derived values and do not refresh them. Code that
 * edits the covariance therefore has to call updateInverseCovariance before evaluating. Attribute
 * callbacks resize or convert the storage when a dimension or the mode changes, and current_mode_
 * records the layout that the vectors really have.
 */
#include "tev/tev_gaussian.h"

#include "tev/tev_matrix.h"

#include <cmath>
#include <memory>

namespace tev {

namespace {
constexpr double kTwoPi = 6.283185307179586;
constexpr double kFloor = 1e-180;
constexpr double kChiSquare95 = 5.991;

// Keeps densities finite and above zero, so that a logarithm stays finite, at about -414.5 at the
// lowest. NaN needs its own test because it compares false with everything, and an infinite
// density also ends at the floor.
double floorDensity(double p)
{
  if (std::isinf(p) || std::isnan(p) || p < kFloor)
    return kFloor;
  return p;
}
} // namespace

// A bimodal model needs at least two dimensions, and its input is limited to D - 1, so at least
// one output remains: D = 3 allows an input of 0 to 2.
GaussianDistribution::GaussianDistribution(bool bimodal, unsigned int D, unsigned int Di,
                                           CovarianceMode mode)
    : dimension(D, bimodal ? 2 : 1, 4294967295u),
      dimension_input(Di, 0, bimodal ? D - 1 : 0),
      covariance_mode(mode, Full, Diagonal),
      bimodal_(bimodal),
      current_mode_(mode)
{
  bindCallbacks();
  allocate();
}

// Loads a stored model without recomputing anything. The callbacks are bound last, so setting the
// attributes here does not reach onAttributeChange, and current_mode_ has to be set by hand.
GaussianDistribution::GaussianDistribution(json::Value const &root)
    : dimension(1, 0, 4294967295u),
      dimension_input(0, 0, 4294967295u),
      covariance_mode(Full, Full, Diagonal),
      bimodal_(false),
      current_mode_(Full)
{
  bimodal_ = root.get("bimodal", false).asBool();
  dimension.set(readUnsigned(root.get("dimension", bimodal_ ? 2 : 1)), true);
  dimension_input.set(readUnsigned(root.get("dimension_input", bimodal_ ? 1 : 0)), true);
  covariance_mode.set(static_cast<CovarianceMode>(root["covariance_mode"].asInt()), true);
  current_mode_ = covariance_mode.get();
  unsigned int D = dimension.get(), Di = dimension_input.get();
  // The attribute's lower limit is 0 in this constructor, so an empty model has to be refused
  // here.
  if (D == 0)
    throw JsonException(JsonException::ValueError, "dimension");
  if (bimodal_ && Di >= D)
    throw JsonException(JsonException::ValueError, "dimension_input");
  // Array lengths are checked against the sizes before anything is allocated.
  bool full = current_mode_ == Full;
  // Counted in 64 bits so that D * D cannot wrap to a small number that a short array would match.
  // Once the array checks pass, the casts to unsigned int below lose nothing.
  std::uint64_t ncov = full ? checkedProduct(D, D) : D;
  std::uint64_t ninput = bimodal_ ? (full ? checkedProduct(Di, Di) : Di) : 0;
  checkJsonArray(root["mean"], D);
  checkJsonArray(root["covariance"], ncov);
  checkJsonArray(root["inverse_covariance"], ncov);
  if (ninput)
    checkJsonArray(root["inverse_covariance_input"], ninput);
  allocate();
  json2vector(root["mean"], mean, D);
  json2vector(root["covariance"], covariance, static_cast<unsigned int>(ncov));
  // The inverse is taken as stored, so a file whose covariance alone was edited loads with an
  // inverse that no longer belongs to it.
  json2vector(root["inverse_covariance"], inverse_covariance, static_cast<unsigned int>(ncov));
  // A missing determinant becomes 0, which makes the likelihood methods throw until
  // updateInverseCovariance has run.
  covariance_determinant = root.get("covariance_determinant", 0.).asDouble();
  json2vector(root["inverse_covariance_input"], inverse_covariance_input,
              static_cast<unsigned int>(ninput));
  covariance_determinant_input = root.get("covariance_determinant_input", 0.).asDouble();
  bindCallbacks();
}

GaussianDistribution::GaussianDistribution(GaussianDistribution const &src)
    : Writable(),
      dimension(src.dimension),
      dimension_input(src.dimension_input),
      mean(src.mean),
      covariance_mode(src.covariance_mode),
      covariance(src.covariance),
      output_covariance(src.output_covariance),
      covariance_determinant(src.covariance_determinant),
      inverse_covariance(src.inverse_covariance),
      covariance_determinant_input(src.covariance_determinant_input),
      inverse_covariance_input(src.inverse_covariance_input),
      bimodal_(src.bimodal_),
      current_mode_(src.current_mode_)
{
  dimension.changed = src.dimension.changed;
  dimension_input.changed = src.dimension_input.changed;
  covariance_mode.changed = src.covariance_mode.changed;
  // The callbacks must name this object, not the source.
  bindCallbacks();
}

GaussianDistribution &GaussianDistribution::operator=(GaussianDistribution const &src)
{
  if (this == &src)
    return *this;
  bimodal_ = src.bimodal_;
  dimension = src.dimension;
  dimension_input = src.dimension_input;
  covariance_mode = src.covariance_mode;
  current_mode_ = src.current_mode_;
  // The vectors follow the attributes, so any resizing done by a callback in between is
  // overwritten with the source's contents.
  mean = src.mean;
  covariance = src.covariance;
  output_covariance = src.output_covariance;
  covariance_determinant = src.covariance_determinant;
  inverse_covariance = src.inverse_covariance;
  covariance_determinant_input = src.covariance_determinant_input;
  inverse_covariance_input = src.inverse_covariance_input;
  bindCallbacks();
  return *this;
}

// Each callback carries the address of its owner. One left on another object would make a change
// here resize that object's vectors instead.
void GaussianDistribution::bindCallbacks()
{
  dimension.setCallback(this, &GaussianDistribution::onAttributeChange);
  dimension_input.setCallback(this, &GaussianDistribution::onAttributeChange);
  covariance_mode.setCallback(this, &GaussianDistribution::onAttributeChange);
}

// Sizes follow current_mode_ and not the attribute, which may already hold a new mode. With D = 3
// and Di = 1 a full covariance takes 9 values and a diagonal one 3. The output covariance gets its
// size in updateOutputCovariance.
void GaussianDistribution::allocate()
{
  std::size_t D = dimension.get(), Di = dimension_input.get();
  mean.resize(D, 0.);
  if (current_mode_ == Full) {
    covariance.resize(D * D, 0.);
    inverse_covariance.resize(D * D, 0.);
    if (bimodal_)
      inverse_covariance_input.resize(Di * Di, 0.);
  } else {
    covariance.resize(D, 0.);
    inverse_covariance.resize(D, 0.);
    if (bimodal_)
      inverse_covariance_input.resize(Di, 0.);
  }
}

// Adds to the variances only; in a full 3 by 3 matrix, d = 2 is element 8. An offset shorter than
// D leaves the remaining variances as they are. The inverse and determinant are not refreshed
// here.
void GaussianDistribution::regularize(std::vector<double> offset)
{
  unsigned int D = dimension.get();
  for (unsigned int d = 0; d < D && d < offset.size(); ++d) {
    if (current_mode_ == Diagonal)
      covariance[d] += offset[d];
    else
      covariance[std::size_t(d) * D + d] += offset[d];
  }
}

// Diagonal variances {2, 0.5} give the inverse {0.5, 2} and the determinant 1. A variance that is
// zero, negative or NaN throws, by which time earlier entries of the inverse have already been
// replaced.
void GaussianDistribution::updateInverseCovariance()
{
  unsigned int D = dimension.get(), Di = dimension_input.get();
  if (current_mode_ == Diagonal) {
    covariance_determinant = 1.;
    covariance_determinant_input = 1.;
    for (unsigned int d = 0; d < D; ++d) {
      double v = covariance[d];
      if (v <= 0. || std::isnan(v))
        throw std::runtime_error("Non-invertible matrix");
      inverse_covariance[d] = 1. / v;
      covariance_determinant *= v;
      if (bimodal_ && d < Di) {
        inverse_covariance_input[d] = 1. / v;
        covariance_determinant_input *= v;
      }
    }
  } else {
    Matrix<double> view(D, D, covariance.data());
    double det = 0.;
    // pinv hands over a heap object, which the unique_ptr frees, and returns the determinant
    // through its argument.
    std::unique_ptr<Matrix<double>> inv(view.pinv(&det));
    covariance_determinant = det;
    inverse_covariance.assign(inv->data, inv->data + std::size_t(D) * D);
    if (bimodal_) {
      // The input block is inverted separately because, with correlated dimensions, the inverse of
      // a block is not the matching block of the whole inverse. In the diagonal case the two
      // agree.
      Matrix<double> block(Di, Di);
      for (unsigned int i = 0; i < Di; ++i)
        for (unsigned int j = 0; j < Di; ++j)
          block.at(i, j) = covariance[std::size_t(i) * D + j];
      double det_in = 0.;
      std::unique_ptr<Matrix<double>> inv_in(block.pinv(&det_in));
      inverse_covariance_input.assign(inv_in->data, inv_in->data + std::size_t(Di) * Di);
      covariance_determinant_input = det_in;
    }
  }
  if (bimodal_)
    updateOutputCovariance();
}

// Computes the covariance of the output once the input is known: the output block minus soi *
// inverse(sii) * sio. For the covariance {4, 2, 2, 3} with Di = 1 this is 3 - 2 * 0.25 * 2 = 2.
// Without correlations nothing is subtracted, so the diagonal case copies the tail.
void GaussianDistribution::updateOutputCovariance()
{
  if (!bimodal_)
    throw std::runtime_error("'updateOutputVariances' can't be used when 'bimodal_' is off.");
  unsigned int D = dimension.get(), Di = dimension_input.get(), Do = D - Di;
  if (current_mode_ == Diagonal) {
    output_covariance.assign(covariance.begin() + Di, covariance.begin() + D);
    return;
  }
  Matrix<double> sii(Di, Di), sio(Di, Do), soi(Do, Di);
  for (unsigned int i = 0; i < Di; ++i)
    for (unsigned int j = 0; j < Di; ++j)
      sii.at(i, j) = covariance[std::size_t(i) * D + j];
  for (unsigned int i = 0; i < Di; ++i)
    for (unsigned int j = 0; j < Do; ++j)
      sio.at(i, j) = covariance[std::size_t(i) * D + Di + j];
  for (unsigned int i = 0; i < Do; ++i)
    for (unsigned int j = 0; j < Di; ++j)
      soi.at(i, j) = covariance[std::size_t(Di + i) * D + j];
  double det = 0.;
  std::unique_ptr<Matrix<double>> inv(sii.pinv(&det));
  std::unique_ptr<Matrix<double>> tmp(inv->product(&sio));
  std::unique_ptr<Matrix<double>> m(soi.product(tmp.get()));
  output_covariance.assign(std::size_t(Do) * Do, 0.);
  for (unsigned int i = 0; i < Do; ++i)
    for (unsigned int j = 0; j < Do; ++j)
      output_covariance[std::size_t(i) * Do + j] =
          covariance[std::size_t(Di + i) * D + Di + j] - m->at(i, j);
}

// Evaluates exp(-q / 2) / sqrt(det * (2 pi)^dims), where q is the squared distance from the mean
// weighted by the inverse covariance. A null x_out means that x_in holds all dims values in a row.
// At the mean of a one-dimensional model with variance 1 the result is about 0.399.
double GaussianDistribution::density(const float *x_in, const float *x_out, unsigned int dims,
                                     bool input_block) const
{
  // Element i of the observation: x_in[i] below the split, x_out after it.
  unsigned int split = x_out ? dimension_input.get() : dims;
  auto x = [&](unsigned int i) -> double {
    return i < split ? double(x_in[i]) : double(x_out[i - split]);
  };
  unsigned int D = dimension.get();
  double q = 0.;
  if (current_mode_ == Diagonal) {
    // No separate input inverse is needed here, as the first Di entries of the diagonal inverse
    // are the same numbers.
    for (unsigned int d = 0; d < dims; ++d) {
      double v = x(d) - mean[d];
      q += inverse_covariance[d] * v * v;
    }
  } else {
    const double *inv = input_block ? inverse_covariance_input.data() : inverse_covariance.data();
    // The input inverse is packed with rows of Di values, the full one with rows of D.
    unsigned int stride = input_block ? dims : D;
    for (unsigned int i = 0; i < dims; ++i) {
      double s = 0.;
      for (unsigned int j = 0; j < dims; ++j)
        s += (x(j) - mean[j]) * inv[std::size_t(i) * stride + j];
      q += (x(i) - mean[i]) * s;
    }
  }
  double det = input_block ? covariance_determinant_input : covariance_determinant;
  double p = std::exp(-0.5 * q) / std::sqrt(det * std::pow(kTwoPi, double(dims)));
  return floorDensity(p);
}

double GaussianDistribution::likelihood(const float *observation) const
{
  // Tested first because dividing by a zero determinant would give infinity or NaN, which
  // floorDensity would turn into an ordinary-looking tiny value.
  if (covariance_determinant == 0.)
    throw std::runtime_error("Covariance Matrix is not invertible");
  return density(observation, nullptr, dimension.get(), false);
}

// Density of the input part alone, with the outputs left out of account; Di values are read from
// the pointer.
double GaussianDistribution::likelihood_input(const float *observation_input) const
{
  if (!bimodal_)
    throw std::runtime_error("'likelihood_input' can't be used when 'bimodal_' is off.");
  if (covariance_determinant_input == 0.)
    throw std::runtime_error("Covariance Matrix of input modality is not invertible");
  return density(observation_input, nullptr, dimension_input.get(), true);
}

double GaussianDistribution::likelihood_bimodal(const float *observation_input,
                                                const float *observation_output) const
{
  if (!bimodal_)
    throw std::runtime_error("'likelihood_bimodal' can't be used when 'bimodal_' is off.");
  if (covariance_determinant == 0.)
    throw std::runtime_error("Covariance Matrix is not invertible");
  return density(observation_input, observation_output, dimension.get(), false);
}

// Predicts the mean of the output given the input: the output mean plus the cross-covariance times
// inverse_covariance_input times the input's deviation. With mean {1, 10}, covariance {4, 2, 2, 3}
// and input 3, r is 0.25 * 2 = 0.5 and the output is 10 + 2 * 0.5 = 11. Too short an input throws,
// and values beyond Di are ignored.
void GaussianDistribution::regression(std::vector<float> const &observation_input,
                                      std::vector<float> &predicted_output) const
{
  if (!bimodal_)
    throw std::runtime_error("'regression' can't be used when 'bimodal_' is off.");
  unsigned int D = dimension.get(), Di = dimension_input.get(), Do = D - Di;
  if (observation_input.size() < Di)
    throw std::invalid_argument("Observation has wrong dimension");
  predicted_output.resize(Do);
  // Without correlation, or without any input, the observation carries no information about the
  // output, so the prediction is its mean.
  if (current_mode_ == Diagonal || Di == 0) {
    for (unsigned int j = 0; j < Do; ++j)
      predicted_output[j] = float(mean[Di + j]);
    return;
  }
  for (unsigned int j = 0; j < Do; ++j) {
    float out = float(mean[Di + j]);
    for (unsigned int k = 0; k < Di; ++k) {
      float r = 0.f;
      // The running sums are rounded to float at every step, so accumulating in double would
      // change the predictions slightly.
      for (unsigned int m = 0; m < Di; ++m)
        r = float(r + inverse_covariance_input[std::size_t(k) * Di + m] *
                          (double(observation_input[m]) - mean[m]));
      out = float(out + covariance[std::size_t(Di + j) * D + k] * double(r));
    }
    predicted_output[j] = out;
  }
}

// Attributes are told apart by address. Setting the mode already in use converts nothing, since
// the covariance has that layout.
void GaussianDistribution::onAttributeChange(AttributeBase *attr)
{
  if (attr == &dimension) {
    dimension_input.setLimitMax(dimension.get() - 1);
    allocate();
  } else if (attr == &dimension_input) {
    allocate();
  } else if (attr == &covariance_mode && covariance_mode.get() != current_mode_) {
    std::size_t D = dimension.get(), Di = dimension_input.get();
    std::vector<double> converted;
    // Going to full places the variances on the diagonal of a zero matrix, so {2, 5} becomes {2,
    // 0, 0, 5}. Going to diagonal drops the cross-covariances, and switching back does not restore
    // them.
    if (covariance_mode.get() == Full) {
      converted.assign(D * D, 0.);
      for (std::size_t d = 0; d < D && d < covariance.size(); ++d)
        converted[d * D + d] = covariance[d];
      inverse_covariance.resize(D * D);
      if (bimodal_)
        inverse_covariance_input.resize(Di * Di);
    } else {
      converted.assign(D, 0.);
      for (std::size_t d = 0; d < D && d * D + d < covariance.size(); ++d)
        converted[d] = covariance[d * D + d];
      inverse_covariance.resize(D);
      if (bimodal_)
        inverse_covariance_input.resize(Di);
    }
    covariance = converted;
    // Has to precede updateInverseCovariance, which reads the converted covariance according to
    // this mode.
    current_mode_ = covariance_mode.get();
    // Cleared before the update because that call can throw, and the last line would then not be
    // reached.
    attr->changed = false;
    updateInverseCovariance();
  }
  attr->changed = false;
}

json::Value GaussianDistribution::toJson() const
{
  json::Value root(json::objectValue);
  root["bimodal"] = bimodal_;
  root["dimension"] = json::UInt(dimension.get());
  root["dimension_input"] = json::UInt(dimension_input.get());
  root["covariance_mode"] = int(covariance_mode.get());
  root["mean"] = vector2json(mean);
  root["covariance"] = vector2json(covariance);
  root["inverse_covariance"] = vector2json(inverse_covariance);
  root["covariance_determinant"] = covariance_determinant;
  root["inverse_covariance_input"] = vector2json(inverse_covariance_input);
  root["covariance_determinant_input"] = covariance_determinant_input;
  root["output_covariance"] = vector2json(output_covariance);
  return root;
}

void GaussianDistribution::fromJson(json::Value const &root)
{
  // Loading into a temporary means that malformed input throws before this object has been
  // touched.
  GaussianDistribution tmp(root);
  *this = tmp;
}

// Takes the 2 by 2 covariance {a, b, b, c} and turns its eigenvalues into axes, l1 being the
// larger. For a = 4, b = 0, c = 1 the root s is 3, so l1 = 4 and l2 = 1, giving a width of about
// 4.895, a height of about 2.448 and the angle 0.
Ellipse covariance2ellipse(double a, double b, double c)
{
  Ellipse e;
  double sum = a + c;
  double s = std::sqrt(sum * sum - 4. * (a * c - b * b));
  double l1 = (sum + s) / 2., l2 = (sum - s) / 2.;
  e.width = float(std::sqrt(l1 * kChiSquare95));
  e.height = float(std::sqrt(l2 * kChiSquare95));
  e.angle = float(std::atan(b / (l1 - c)));
  // With b = 0 and c not below a, l1 equals c and the quotient is 0 / 0. The long axis then lies
  // along the second dimension, hence a quarter turn.
  if (std::isnan(e.angle))
    e.angle = 1.5707964f;
  return e;
}

Ellipse GaussianDistribution::toEllipse(unsigned int d1, unsigned int d2) const
{
  unsigned int D = dimension.get();
  if (d1 >= D || d2 >= D)
    throw std::out_of_range("dimensions out of range");
  double a, b, c;
  if (current_mode_ == Diagonal) {
    a = covariance[d1];
    c = covariance[d2];
    b = 0.;
  } else {
    a = covariance[std::size_t(d1) * D + d1];
    c = covariance[std::size_t(d2) * D + d2];
    b = covariance[std::size_t(d1) * D + d2];
  }
  Ellipse e = covariance2ellipse(a, b, c);
  e.x = float(mean[d1]);
  e.y = float(mean[d2]);
  return e;
}

// Reverses covariance2ellipse: g and h are the variances along the width and height axes, and the
// angle rotates them back. With g = 4, h = 1 and angle 0, s is 3 and m is 0, so the variances are
// 4 and 1. In full mode, covariances with other dimensions stay as they were.
void GaussianDistribution::fromEllipse(Ellipse const &e, unsigned int d1, unsigned int d2)
{
  unsigned int D = dimension.get();
  if (d1 >= D || d2 >= D)
    throw std::out_of_range("dimensions out of range");
  mean[d1] = e.x;
  mean[d2] = e.y;
  double g = double(e.width * e.width) / kChiSquare95;
  double h = double(e.height * e.height) / kChiSquare95;
  float t = std::tan(e.angle);
  double t2p1 = double(t * t) + 1.;
  double m = (g - h) * t / t2p1;
  double s = (g - h) / t2p1;
  if (current_mode_ == Full) {
    covariance[std::size_t(d1) * D + d1] = h + s;
    covariance[std::size_t(d1) * D + d2] = m;
    covariance[std::size_t(d2) * D + d1] = m;
    covariance[std::size_t(d2) * D + d2] = g - s;
  } else {
    // A diagonal model has no place for m, so the tilt of the ellipse is lost.
    covariance[d1] = h + s;
    covariance[d2] = g - s;
  }
  updateInverseCovariance();
}

} // namespace tev
