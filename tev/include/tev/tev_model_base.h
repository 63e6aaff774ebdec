// Base of every model of one class label: label, shared parameters, training
// events, the window of log-likelihoods and the expectation-maximisation loop.
#pragma once

#include "tev/tev_events.h"
#include "tev/tev_parameters.h"
#include "tev/tev_training_set.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tev {

struct TrainingEvent {
  enum Status : int { Run = 0, Error = 1, Cancel = 2, Done = 3, AllDone = 4 };
  void *model = nullptr;
  std::string label;
  Status status = Run;
  float progression = 0.f;
  double log_likelihood = 0.;
  double iterations = 0.;
  std::string message; // why a training failed, when it says
};

template <typename T> class CircularBuffer {
public:
  explicit CircularBuffer(unsigned int length = 1) : data_(length, T()), length_(length) {}

  void push(T const &v)
  {
    if (length_ == 0)
      return;
    data_[index_] = v;
    if (index_ + 1 == length_)
      full_ = true;
    index_ = (index_ + 1) % length_;
  }
  unsigned int size() const { return full_ ? length_ : index_; }
  unsigned int length() const { return length_; }
  unsigned int index() const { return index_; }
  bool full() const { return full_; }
  T operator()(unsigned int i) const
  {
    if (i >= size())
      throw std::out_of_range("CircularBuffer: index out of bounds");
    return data_[i];
  }
  void resize(unsigned int n)
  {
    if (n == length_)
      return;
    if (n > length_) {
      full_ = false;
    } else if (index_ >= n) {
      full_ = true;
      index_ = 0;
    }
    length_ = n;
    data_.resize(n, T());
  }
  void clear()
  {
    index_ = 0;
    full_ = false;
  }

private:
  std::vector<T> data_;
  unsigned int length_;
  unsigned int index_ = 0;
  bool full_ = false;
};

// The shared settings of the expectation-maximisation loop, as one training
// reads them: copied before its thread starts, so that a change made meanwhile
// waits for the next training.
struct EmSettings {
  unsigned int min_iterations = 10;
  unsigned int max_iterations = 0;
  double percent_chg = 0.01;
  static EmSettings of(SharedParameters const &sp);
};

class SingleClassProbabilisticModel : public Writable {
public:
  explicit SingleClassProbabilisticModel(std::shared_ptr<SharedParameters> shared_parameters);
  // A model of a training thread's own: its likelihood window is given, the
  // shared one being the main thread's to change.
  SingleClassProbabilisticModel(std::shared_ptr<SharedParameters> shared_parameters,
                                unsigned int likelihood_window);
  SingleClassProbabilisticModel(std::shared_ptr<SharedParameters> shared_parameters,
                                json::Value const &root);
  SingleClassProbabilisticModel(SingleClassProbabilisticModel const &src);
  SingleClassProbabilisticModel &operator=(SingleClassProbabilisticModel const &src);
  ~SingleClassProbabilisticModel() override = default;

  json::Value toJson() const override;
  void fromJson(json::Value const &root) override = 0;
  virtual void reset();
  virtual double filter(std::vector<float> const &observation) = 0;
  virtual void allocate() = 0;
  virtual void emAlgorithmInit(TrainingSet *trainingSet) = 0;
  virtual double emAlgorithmUpdate(TrainingSet *trainingSet) = 0;
  virtual void emAlgorithmTerminate();
  // Whether every trained parameter is a finite number: a training that ends
  // otherwise fails, as its model could be neither used nor written.
  virtual bool finiteParameters() const { return true; }

  // Trains with the shared settings as they are now, or with a copy of them.
  void train(TrainingSet *trainingSet);
  void train(TrainingSet *trainingSet, EmSettings const &settings);
  bool isTraining() const { return is_training; }
  void cancelTraining();
  bool cancelTrainingIfRequested();
  bool emAlgorithmHasConverged(int step, double log_prob, double old_log_prob) const;

  // Event of the last training end (Done, Error or Cancel), Run while none.
  TrainingEvent::Status lastStatus() const { return event.status; }

  std::string label;
  std::shared_ptr<SharedParameters> shared_parameters;
  EventGenerator<TrainingEvent> training_events;
  TrainingEvent event;
  CircularBuffer<double> likelihood_buffer;
  std::mutex training_mutex;
  std::atomic<bool> is_training{false};
  std::atomic<bool> cancel_required{false};

protected:
  // The settings of the running (or last) training.
  EmSettings em_settings;

  // Prints the training notice and throws when a training runs.
  void checkTraining() const;

private:
  void endCancelled(std::unique_lock<std::mutex> &lock);
};

} // namespace tev
