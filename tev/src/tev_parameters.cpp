/*
 * Holds two groups of training settings, the general ones for dimensions, EM iterations and
 * likelihood window and the ones specific to KMeans, GMM and HMM, and converts them to and from
 * JSON. Settings are attribute objects that report a change to their owner's onAttributeChange
 * through callbacks set by bindCallbacks, so constructors and assignments must bind them. In
 * SharedParameters that handler keeps bimodal, the two dimensions and the column names consistent
 * with each other; in the model-specific classes it raises an object-wide changed flag. Reading
 * JSON builds a temporary object first and then assigns it, so a read that throws leaves the
 * current settings as they were.
 */
#include "tev/tev_parameters.h"

#include "tev_json_limits.h"

#include <limits>

namespace tev {

namespace {
// These upper limits leave a setting bounded only by its type; 4294967295 is the largest 32-bit
// unsigned value.
constexpr unsigned int kUMax = 4294967295u;
constexpr double kDMax = std::numeric_limits<double>::max();
constexpr float kFMax = std::numeric_limits<float>::max();
} // namespace

// ---------------------------------------------------------------- shared

SharedParameters::SharedParameters()
    : bimodal(false),
      dimension(1, 1, kUMax),
      dimension_input(0, 0, 0),
      column_names(),
      em_algorithm_min_iterations(10, 1, kUMax),
      em_algorithm_max_iterations(0, 0, kUMax),
      em_algorithm_percent_chg(0.01, 0., kDMax),
      likelihood_window(1, 1, kUMax)
{
  // Binding waits until the attributes hold their defaults and limits. From here on, changing
  // bimodal or dimension also adjusts the settings that depend on them.
  bindCallbacks();
}

// Copies values and limits attribute by attribute, then binds the callbacks to the new object, so
// that a change to the copy adjusts the copy and not src.
SharedParameters::SharedParameters(SharedParameters const &src)
    : Writable(),
      bimodal(src.bimodal),
      dimension(src.dimension),
      dimension_input(src.dimension_input),
      column_names(src.column_names),
      em_algorithm_min_iterations(src.em_algorithm_min_iterations),
      em_algorithm_max_iterations(src.em_algorithm_max_iterations),
      em_algorithm_percent_chg(src.em_algorithm_percent_chg),
      likelihood_window(src.likelihood_window)
{
  bindCallbacks();
}

// Delegates to the default constructor so that limits and callbacks are in place before any value
// is set. The order of the calls matters: bimodal picks the fallbacks for both dimensions, and
// dimension must precede dimension_input because onAttributeChange caps the latter at dimension -
// 1.
SharedParameters::SharedParameters(json::Value const &root) : SharedParameters()
{
  bimodal.set(root.get("bimodal", false).asBool());
  // An absent key falls back to the smallest size the mode allows: 2 when bimodal (one input and
  // one output column), otherwise 1.
  unsigned int D = readUnsigned(root.get("dimension", bimodal.get() ? 2 : 1));
  // The check comes before D is stored and before it sizes the names vector below.
  checkJsonDimension(D, "dimension");
  dimension.set(D);
  dimension_input.set(readUnsigned(root.get("dimension_input", bimodal.get() ? 1 : 0)));
  em_algorithm_min_iterations.set(readUnsigned(root.get("em_algorithm_min_iterations", 10)));
  em_algorithm_max_iterations.set(readUnsigned(root.get("em_algorithm_max_iterations", 0)));
  // The value passes through float before it is widened, so 0.01 in the JSON is stored as about
  // 0.0099999998.
  em_algorithm_percent_chg.set(double(root.get("em_algorithm_percent_chg", 0.01).asFloat()));
  likelihood_window.set(readUnsigned(root.get("likelihood_window", 1)));
  std::vector<std::string> names(dimension.get());
  json::Value const &jn = root.get("column_names", json::Value());
  // The result has one name per dimension whatever the JSON holds. With dimension 3 and ["x", "y"]
  // it becomes "x", "y" and an empty name; entries past the dimension are ignored, and a value
  // that is not an array gives empty names throughout.
  for (unsigned int i = 0; i < names.size(); ++i)
    names[i] = jn.isArray() ? jn.get(i, "").asString() : std::string();
  column_names.set(names);
}

// Takes over the values, then binds the callbacks again so that they refer to this object and not
// to src.
SharedParameters &SharedParameters::operator=(SharedParameters const &src)
{
  if (this == &src)
    return *this;
  bimodal = src.bimodal;
  dimension = src.dimension;
  dimension_input = src.dimension_input;
  column_names = src.column_names;
  em_algorithm_min_iterations = src.em_algorithm_min_iterations;
  em_algorithm_max_iterations = src.em_algorithm_max_iterations;
  em_algorithm_percent_chg = src.em_algorithm_percent_chg;
  likelihood_window = src.likelihood_window;
  bindCallbacks();
  return *this;
}

// An attribute added to this class must be bound here too, otherwise its changes do not reach
// onAttributeChange.
void SharedParameters::bindCallbacks()
{
  bimodal.setCallback(this, &SharedParameters::onAttributeChange);
  dimension.setCallback(this, &SharedParameters::onAttributeChange);
  dimension_input.setCallback(this, &SharedParameters::onAttributeChange);
  column_names.setCallback(this, &SharedParameters::onAttributeChange);
  em_algorithm_min_iterations.setCallback(this, &SharedParameters::onAttributeChange);
  em_algorithm_max_iterations.setCallback(this, &SharedParameters::onAttributeChange);
  em_algorithm_percent_chg.setCallback(this, &SharedParameters::onAttributeChange);
  likelihood_window.setCallback(this, &SharedParameters::onAttributeChange);
}

// Restores the rules between settings after one of them changed. The attribute is recognised by
// its address, so the handler has to receive the member itself and not a copy.
void SharedParameters::onAttributeChange(AttributeBase *attr)
{
  if (attr == &bimodal) {
    if (bimodal.get()) {
      // Bimodal data needs at least one input and one output column, hence a dimension of 2 or
      // more and an input dimension of 1 or more. A dimension of 1 is raised to 2, while larger
      // values are kept.
      dimension.setLimitMin(2);
      if (dimension.get() < 2)
        dimension.set(2);
      dimension_input.setLimitMin(1);
      if (dimension_input.get() == 0)
        dimension_input.set(1);
    } else {
      dimension.setLimitMin(1);
      if (dimension.get() == 0)
        dimension.set(1);
      // Without modalities there are no input columns, so the range shrinks to exactly 0. The
      // minimum is lowered first because it may still be 1, which would lie above the new maximum
      // of 0.
      dimension_input.setLimitMin(0);
      dimension_input.setLimitMax(0);
      dimension_input.set(0);
    }
  }
  if (attr == &dimension) {
    // At least one column must remain for the output: dimension 4 allows an input dimension up to
    // 3. The minimum of dimension is 1 or 2, so the unsigned subtraction does not wrap.
    dimension_input.setLimitMax(dimension.get() - 1);
    column_names.resize(dimension.get());
  }
  // Marks the change as handled, once the dependent settings have been adjusted.
  attr->changed = false;
}

json::Value SharedParameters::toJson() const
{
  json::Value root(json::objectValue);
  root["bimodal"] = bimodal.get();
  root["dimension"] = json::UInt(dimension.get());
  root["dimension_input"] = json::UInt(dimension_input.get());
  // An empty list is left out of the JSON; the reading constructor then fills in one empty name
  // per dimension.
  if (column_names.size() > 0) {
    json::Value names(json::arrayValue);
    for (unsigned int i = 0; i < column_names.size(); ++i)
      names.append(column_names.at(i));
    root["column_names"] = names;
  }
  root["em_algorithm_min_iterations"] = json::UInt(em_algorithm_min_iterations.get());
  root["em_algorithm_max_iterations"] = json::UInt(em_algorithm_max_iterations.get());
  root["em_algorithm_percent_chg"] = em_algorithm_percent_chg.get();
  root["likelihood_window"] = json::UInt(likelihood_window.get());
  return root;
}

void SharedParameters::fromJson(json::Value const &root)
{
  try {
    // All parsing happens in tmp, so *this is assigned only after every value has been accepted.
    SharedParameters tmp(root);
    *this = tmp;
  } catch (JsonException const &e) {
    // Throws a new JsonException constructed from the caught one; exceptions of other types pass
    // through untouched.
    throw JsonException(e);
  }
}

// ---------------------------------------------------------------- k-means

ClassParameters<KMeans>::ClassParameters()
    : clusters(1, 1, kUMax),
      max_iterations(50, 1, kUMax),
      relative_distance_threshold(1e-20f, 0.f, kFMax)
{
  bindCallbacks();
}

// A copy starts with changed set, so it counts as modified even if src was not.
ClassParameters<KMeans>::ClassParameters(ClassParameters const &src)
    : Writable(),
      changed(true),
      clusters(src.clusters),
      max_iterations(src.max_iterations),
      relative_distance_threshold(src.relative_distance_threshold)
{
  bindCallbacks();
}

// Unlike SharedParameters, this supplies no fallback for an absent key: the lookups read the JSON
// directly, so the defaults set by the delegated constructor are overwritten.
ClassParameters<KMeans>::ClassParameters(json::Value const &root) : ClassParameters()
{
  clusters.set(readUnsigned(root["clusters"]));
  max_iterations.set(readUnsigned(root["max_iterations"]));
  relative_distance_threshold.set(root["relative_distance_threshold"].asFloat());
}

// Self-assignment returns early and leaves changed as it is; any other assignment raises it, even
// when the values are equal.
ClassParameters<KMeans> &ClassParameters<KMeans>::operator=(ClassParameters const &src)
{
  if (this == &src)
    return *this;
  clusters = src.clusters;
  max_iterations = src.max_iterations;
  relative_distance_threshold = src.relative_distance_threshold;
  bindCallbacks();
  changed = true;
  return *this;
}

void ClassParameters<KMeans>::bindCallbacks()
{
  clusters.setCallback(this, &ClassParameters::onAttributeChange);
  max_iterations.setCallback(this, &ClassParameters::onAttributeChange);
  relative_distance_threshold.setCallback(this, &ClassParameters::onAttributeChange);
}

// Moves the note of a change from the single attribute to the whole object: the attribute's flag
// is cleared, while the object's own flag stays raised. The settings here do not depend on each
// other, so nothing else is adjusted.
void ClassParameters<KMeans>::onAttributeChange(AttributeBase *attr)
{
  changed = true;
  attr->changed = false;
}

json::Value ClassParameters<KMeans>::toJson() const
{
  json::Value root(json::objectValue);
  root["clusters"] = json::UInt(clusters.get());
  root["max_iterations"] = json::UInt(max_iterations.get());
  root["relative_distance_threshold"] = double(relative_distance_threshold.get());
  return root;
}

void ClassParameters<KMeans>::fromJson(json::Value const &root)
{
  // If a value is rejected, the exception leaves from this line and the current settings and
  // changed flag are untouched.
  ClassParameters tmp(root);
  *this = tmp;
}

// ---------------------------------------------------------------- GMM

ClassParameters<GMM>::ClassParameters()
    : gaussians(10, 1, kUMax),
      relative_regularization(0.01, 1e-20, kDMax),
      absolute_regularization(0.001, 1e-20, kDMax),
      covariance_mode(GaussianDistribution::Full, GaussianDistribution::Full,
                      GaussianDistribution::Diagonal)
{
  // Both regularization terms have 1e-20 as their lower limit, so zero lies outside their range.
  bindCallbacks();
}

ClassParameters<GMM>::ClassParameters(ClassParameters const &src)
    : Writable(),
      changed(true),
      gaussians(src.gaussians),
      relative_regularization(src.relative_regularization),
      absolute_regularization(src.absolute_regularization),
      covariance_mode(src.covariance_mode)
{
  bindCallbacks();
}

// Every key is read without a fallback. Both regularization terms are read as float and then
// widened to the double that the attribute stores.
ClassParameters<GMM>::ClassParameters(json::Value const &root) : ClassParameters()
{
  gaussians.set(readUnsigned(root["gaussians"]));
  relative_regularization.set(double(root["relative_regularization"].asFloat()));
  absolute_regularization.set(double(root["absolute_regularization"].asFloat()));
  // The cast itself accepts any integer; the range is a matter for the attribute, whose limits are
  // Full and Diagonal. An enumerator added to the mode must lie between these two to be within the
  // limits.
  covariance_mode.set(
      static_cast<GaussianDistribution::CovarianceMode>(root["covariance_mode"].asInt()));
}

ClassParameters<GMM> &ClassParameters<GMM>::operator=(ClassParameters const &src)
{
  if (this == &src)
    return *this;
  gaussians = src.gaussians;
  relative_regularization = src.relative_regularization;
  absolute_regularization = src.absolute_regularization;
  covariance_mode = src.covariance_mode;
  bindCallbacks();
  // Raised by hand, so that the flag is set whether or not the assignments above report a change.
  changed = true;
  return *this;
}

void ClassParameters<GMM>::bindCallbacks()
{
  gaussians.setCallback(this, &ClassParameters::onAttributeChange);
  relative_regularization.setCallback(this, &ClassParameters::onAttributeChange);
  absolute_regularization.setCallback(this, &ClassParameters::onAttributeChange);
  covariance_mode.setCallback(this, &ClassParameters::onAttributeChange);
}

// Records the change on the object and clears the attribute's own flag, as in the KMeans version.
void ClassParameters<GMM>::onAttributeChange(AttributeBase *attr)
{
  changed = true;
  attr->changed = false;
}

json::Value ClassParameters<GMM>::toJson() const
{
  json::Value root(json::objectValue);
  root["gaussians"] = json::UInt(gaussians.get());
  root["relative_regularization"] = relative_regularization.get();
  root["absolute_regularization"] = absolute_regularization.get();
  // The mode is stored as its integer value, so renumbering the enumerators would change the
  // meaning of JSON written earlier.
  root["covariance_mode"] = int(covariance_mode.get());
  return root;
}

void ClassParameters<GMM>::fromJson(json::Value const &root)
{
  // Reads into a temporary first, so a failure partway cannot leave a mix of old and new settings.
  ClassParameters tmp(root);
  *this = tmp;
}

// ---------------------------------------------------------------- HMM

ClassParameters<HMM>::ClassParameters()
    : states(10, 1, kUMax),
      gaussians(1, 1, kUMax),
      relative_regularization(0.01, 1e-20, kDMax),
      absolute_regularization(0.001, 1e-20, kDMax),
      covariance_mode(GaussianDistribution::Full, GaussianDistribution::Full,
                      GaussianDistribution::Diagonal),
      transition_mode(HMM::LeftRight, HMM::Ergodic, HMM::LeftRight),
      regression_estimator(HMM::Full, HMM::Full, HMM::Likeliest),
      hierarchical(true)
{
  // The three mode settings take their limits from the order of the enumerators: Ergodic to
  // LeftRight for transitions and Full to Likeliest for the estimator. The default LeftRight is
  // thus the upper end of its range.
  bindCallbacks();
}

ClassParameters<HMM>::ClassParameters(ClassParameters const &src)
    : changed(true),
      states(src.states),
      gaussians(src.gaussians),
      relative_regularization(src.relative_regularization),
      absolute_regularization(src.absolute_regularization),
      covariance_mode(src.covariance_mode),
      transition_mode(src.transition_mode),
      regression_estimator(src.regression_estimator),
      hierarchical(src.hierarchical)
{
  bindCallbacks();
}

// Reads every key without a fallback, so the JSON is expected to have the full set of keys that
// toJson writes.
ClassParameters<HMM>::ClassParameters(json::Value const &root) : ClassParameters()
{
  states.set(readUnsigned(root["states"]));
  gaussians.set(readUnsigned(root["gaussians"]));
  relative_regularization.set(double(root["relative_regularization"].asFloat()));
  absolute_regularization.set(double(root["absolute_regularization"].asFloat()));
  covariance_mode.set(
      static_cast<GaussianDistribution::CovarianceMode>(root["covariance_mode"].asInt()));
  // As with the covariance mode, the integer is cast unchecked and the attribute's limits define
  // the valid range.
  transition_mode.set(static_cast<HMM::TransitionMode>(root["transition_mode"].asInt()));
  regression_estimator.set(
      static_cast<HMM::RegressionEstimator>(root["regression_estimator"].asInt()));
  hierarchical.set(root["hierarchical"].asBool());
}

ClassParameters<HMM> &ClassParameters<HMM>::operator=(ClassParameters const &src)
{
  if (this == &src)
    return *this;
  states = src.states;
  gaussians = src.gaussians;
  relative_regularization = src.relative_regularization;
  absolute_regularization = src.absolute_regularization;
  covariance_mode = src.covariance_mode;
  transition_mode = src.transition_mode;
  regression_estimator = src.regression_estimator;
  hierarchical = src.hierarchical;
  bindCallbacks();
  changed = true;
  return *this;
}

// A new HMM setting also needs an entry here, in the copy constructor, in the assignment and in
// both JSON directions.
void ClassParameters<HMM>::bindCallbacks()
{
  states.setCallback(this, &ClassParameters::onAttributeChange);
  gaussians.setCallback(this, &ClassParameters::onAttributeChange);
  relative_regularization.setCallback(this, &ClassParameters::onAttributeChange);
  absolute_regularization.setCallback(this, &ClassParameters::onAttributeChange);
  covariance_mode.setCallback(this, &ClassParameters::onAttributeChange);
  transition_mode.setCallback(this, &ClassParameters::onAttributeChange);
  regression_estimator.setCallback(this, &ClassParameters::onAttributeChange);
  hierarchical.setCallback(this, &ClassParameters::onAttributeChange);
}

void ClassParameters<HMM>::onAttributeChange(AttributeBase *attr)
{
  changed = true;
  attr->changed = false;
}

json::Value ClassParameters<HMM>::toJson() const
{
  json::Value root(json::objectValue);
  root["states"] = json::UInt(states.get());
  root["gaussians"] = json::UInt(gaussians.get());
  root["relative_regularization"] = relative_regularization.get();
  root["absolute_regularization"] = absolute_regularization.get();
  root["covariance_mode"] = int(covariance_mode.get());
  // These two are written as integers as well and are cast back by the reading constructor, so
  // both sides depend on the same enumerator values.
  root["transition_mode"] = int(transition_mode.get());
  root["regression_estimator"] = int(regression_estimator.get());
  root["hierarchical"] = hierarchical.get();
  return root;
}

void ClassParameters<HMM>::fromJson(json::Value const &root)
{
  // The assignment binds the callbacks to this object again and raises changed, so a successful
  // read counts as a modification.
  ClassParameters tmp(root);
  *this = tmp;
}

} // namespace tev
