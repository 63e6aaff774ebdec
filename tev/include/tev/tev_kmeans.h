// Model configuration records, and k-means clustering of the frames of a
// training set.
#pragma once

#include "tev/tev_parameters.h"
#include "tev/tev_training_set.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tev {

// Defines the settings record that the multi-class models share and a k-means clusterer that uses
// the same record. Configuration is itself a parameter set, serving as the default for labels
// without an entry of their own, and adds the threading and regression choices. Model reads it
// when it adds classes and starts threads. KMeans works on flat centre and distance vectors,
// trained from a training set and then queried one observation at a time.
enum MultithreadingMode : int { Sequential = 0, Parallel = 1, Background = 2 };
// Unscoped, so Likeliest here is tev::Likeliest with value 0; HMM::Likeliest is a separate
// enumerator with value 2.
enum MultiClassRegressionEstimator : int { Likeliest = 0, Mixture = 1 };

template <typename ModelType> class Configuration : public ClassParameters<ModelType> {
public:
  Configuration() = default;
  Configuration(Configuration const &src) = default;
  explicit Configuration(json::Value const &root)
      : ClassParameters<ModelType>(root["default_parameters"])
  {
    // A missing key reads as 0, which is Sequential, whereas a default-constructed configuration
    // holds Parallel.
    multithreading = static_cast<MultithreadingMode>(root.get("multithreading", 0).asInt());
    multiClass_regression_estimator = static_cast<MultiClassRegressionEstimator>(
        root.get("multiClass_regression_estimator", 0).asInt());
    // An absent member comes back as null, which is not an object, so the per-label map simply
    // stays empty.
    json::Value const &cp = root["class_parameters"];
    if (cp.isObject())
      for (auto const &name : cp.getMemberNames())
        class_parameters.emplace(name, ClassParameters<ModelType>(cp[name]));
  }
  Configuration &operator=(Configuration const &src)
  {
    if (this != &src) {
      ClassParameters<ModelType>::operator=(src);
      multithreading = src.multithreading;
      multiClass_regression_estimator = src.multiClass_regression_estimator;
      class_parameters = src.class_parameters;
    }
    return *this;
  }
  ~Configuration() = default;

  json::Value toJson() const
  {
    json::Value root(json::objectValue);
    root["multithreading"] = int(multithreading);
    root["multiClass_regression_estimator"] = int(multiClass_regression_estimator);
    root["default_parameters"] = ClassParameters<ModelType>::toJson();
    // Left out when empty; the reading constructor takes a missing member as no per-label
    // settings.
    if (!class_parameters.empty()) {
      json::Value cp(json::objectValue);
      for (auto const &e : class_parameters)
        cp[e.first] = e.second.toJson();
      root["class_parameters"] = cp;
    }
    return root;
  }
  void fromJson(json::Value const &root)
  {
    // Parsed into a temporary first: if the JSON throws, the current configuration is untouched.
    Configuration tmp(root);
    *this = tmp;
  }

  // Parallel makes train() wait for its class threads. Background lets it return at once, and the
  // last class to end starts the thread that joins them.
  MultithreadingMode multithreading = Parallel;
  MultiClassRegressionEstimator multiClass_regression_estimator = Likeliest;
  // An entry replaces the defaults as a whole for its label; it is not merged with them field by
  // field.
  std::map<std::string, ClassParameters<ModelType>> class_parameters;
};

class KMeans : public Writable {
public:
  enum InitializationMode : int { Random = 0, FirstPhrase = 1 };

  explicit KMeans(unsigned int clusters = 1);
  KMeans(KMeans const &src);
  KMeans &operator=(KMeans const &src);
  ~KMeans() override = default;

  // Writes null and reads nothing back, so centres do not survive a round trip through JSON.
  json::Value toJson() const override { return json::Value(); }
  void fromJson(json::Value const &) override {}

  void train(TrainingSet *trainingSet);
  void filter(std::vector<float> const &observation);
  void reset();
  void randomizeClusters(std::vector<float> const &spreads);
  void initClustersWithFirstPhrase(std::shared_ptr<Phrase> phrase);
  // previous_centers is taken by reference, so passing the centers member itself would alias the
  // vector being updated.
  void updateCenters(std::vector<float> const &previous_centers, TrainingSet *trainingSet);
  // Relative move of the centres against the previous ones.
  float relativeMove(std::vector<float> const &previous_centers) const;

  std::shared_ptr<SharedParameters> shared_parameters;
  Configuration<KMeans> configuration;
  std::vector<float> distances;
  unsigned int likeliest = 0;
  std::vector<float> centers;
  InitializationMode initialization_mode = Random;
};

} // namespace tev
