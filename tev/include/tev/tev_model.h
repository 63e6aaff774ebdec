// Multi-class model: one class model per label sharing one parameter set,
// trained in the caller's thread or in one thread per class.
#pragma once

#include "tev/tev_kmeans.h"
#include "tev/tev_model_base.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tev {

template <typename SingleClassModel, typename ModelType> class Model : public Writable {
public:
  explicit Model(bool bimodal = false) : shared_parameters(std::make_shared<SharedParameters>())
  {
    shared_parameters->bimodal.set(bimodal);
    shared_parameters->dimension.set(bimodal ? 2 : 1);
    shared_parameters->dimension_input.set(bimodal ? 1 : 0);
  }

  Model(Model const &src) : Writable() { copyFrom(src); }

  explicit Model(json::Value const &root)
      : shared_parameters(std::make_shared<SharedParameters>(root["shared_parameters"])),
        configuration(root["configuration"])
  {
    json::Value const &jm = root["models"];
    if (!jm.isNull() && !jm.isArray())
      throw JsonException(JsonException::TypeError, "models");
    for (auto const &e : jm) {
      std::string label = e["label"].asString();
      if (models.count(label))
        continue;
      auto it = models
                    .emplace(std::piecewise_construct, std::forward_as_tuple(label),
                             std::forward_as_tuple(shared_parameters, e))
                    .first;
      it->second.training_events.removeListeners();
      it->second.training_events.addListener(this, &Model::onTrainingEvent);
    }
  }

  Model &operator=(Model const &src)
  {
    if (this == &src)
      return *this;
    if (is_training)
      throw std::runtime_error("Cannot copy: target model is still training");
    if (src.is_training)
      throw std::runtime_error("Cannot copy: source model is still training");
    waitJoiner();
    models.clear();
    copyFrom(src);
    cancel_required = false;
    is_training = false;
    is_joining = false;
    models_still_training = 0;
    return *this;
  }

  ~Model() override
  {
    stopTraining();
    for (auto &t : training_threads)
      if (t.second.joinable())
        t.second.join();
  }

  json::Value toJson() const override
  {
    json::Value root(json::objectValue);
    root["shared_parameters"] = shared_parameters->toJson();
    root["configuration"] = configuration.toJson();
    json::Value jm(json::arrayValue);
    for (auto const &m : models)
      jm.append(m.second.toJson());
    root["models"] = jm;
    return root;
  }

  void fromJson(json::Value const &root) override
  {
    try {
      Model tmp(root);
      EventGenerator<TrainingEvent> listeners = training_events;
      Model::operator=(tmp);
      training_events = listeners;
    } catch (JsonException const &e) {
      throw JsonException(e);
    }
  }

  virtual void removeClass(std::string const &label)
  {
    {
      std::lock_guard<std::mutex> guard(structure_mutex_);
      if (!models.count(label))
        throw std::out_of_range("Class " + label + " does not exist");
    }
    // The class's training ends and its thread is joined first; then a joiner
    // that the end of the other classes started meanwhile ends (its listeners
    // read the class set). Other classes may go on training.
    cancelTraining(label);
    waitJoiner();
    std::lock_guard<std::mutex> guard(structure_mutex_);
    // Gone already when its cancel ended the training: the join drops a
    // cancelled class.
    auto it = models.find(label);
    if (it != models.end()) {
      models.erase(it);
      onClassesChanged();
    }
    // While others train, the join resets the models once they end.
    if (!is_training)
      resetModels();
  }

  virtual void clear()
  {
    if (is_training)
      cancelTraining();
    waitJoiner();
    cancel_required = false;
    {
      std::lock_guard<std::mutex> guard(structure_mutex_);
      models.clear();
    }
    reset();
  }

  virtual void train(TrainingSet *trainingSet)
  {
    if (!trainingSet || trainingSet->empty())
      return;
    stopTraining();
    clear();
    is_training = true;
    std::vector<std::pair<SingleClassModel *, TrainingSet *>> jobs;
    try {
      takeDimensions(trainingSet);
      for (auto const &label : trainingSet->labels)
        addModelForClass(label);
      std::lock_guard<std::mutex> lock(training_mutex);
      // Every class is counted before the first one starts, so that an early
      // end cannot look like the end of the last class.
      for (auto &m : models) {
        m.second.is_training = true;
        m.second.cancel_required = false;
        models_still_training += 1;
        jobs.emplace_back(&m.second, trainingSet->getPhrasesOfClass(m.first));
      }
    } catch (...) {
      is_training = false;
      throw;
    }
    // The shared settings as this training reads them.
    EmSettings settings = EmSettings::of(*shared_parameters);
    training_mode_ = configuration.multithreading;
    if (training_mode_ == Sequential) {
      for (auto &j : jobs)
        j.first->train(j.second, settings);
      is_training = false;
      return;
    }
    {
      std::lock_guard<std::mutex> lock(training_mutex);
      for (auto &j : jobs)
        training_threads.emplace(
            j.first->label, std::thread([j, settings] { j.first->train(j.second, settings); }));
    }
    if (training_mode_ == Parallel)
      joinTraining();
  }

  virtual void train(TrainingSet *trainingSet, std::string const &label)
  {
    if (!trainingSet)
      return;
    if (!trainingSet->labels.count(label))
      throw std::out_of_range("Class " + label + " does not exist");
    cancelTraining(label);
    if (!models.empty()) {
      bool same = trainingSet->dimension.get() == shared_parameters->dimension.get() &&
                  (!shared_parameters->bimodal.get() ||
                   trainingSet->dimension_input.get() == shared_parameters->dimension_input.get());
      if (!same)
        throw std::runtime_error("Dimensions of the new Training Set do not match existing models");
    }
    bool alone = false;
    {
      // Counted before anything else, so that no joiner starts meanwhile.
      std::lock_guard<std::mutex> lock(training_mutex);
      models_still_training += 1;
      alone = models_still_training == 1;
    }
    SingleClassModel *m = nullptr;
    try {
      waitJoiner();
      is_training = true;
      takeDimensions(trainingSet);
      addModelForClass(label);
      m = &models.at(label);
      m->is_training = true;
      m->cancel_required = false;
    } catch (...) {
      std::lock_guard<std::mutex> lock(training_mutex);
      models_still_training -= 1;
      if (models_still_training == 0)
        is_training = false;
      throw;
    }
    TrainingSet *subset = trainingSet->getPhrasesOfClass(label);
    EmSettings settings = EmSettings::of(*shared_parameters);
    // Other classes may be training: their threads read the mode as it was.
    if (alone)
      training_mode_ = configuration.multithreading;
    if (training_mode_ == Sequential) {
      m->train(subset, settings);
      is_training = false;
      return;
    }
    std::thread previous;
    {
      std::lock_guard<std::mutex> lock(training_mutex);
      std::thread &slot = training_threads[label];
      previous = std::move(slot);
      slot = std::thread([m, subset, settings] { m->train(subset, settings); });
    }
    if (previous.joinable())
      previous.join();
    if (training_mode_ == Parallel)
      joinTraining();
  }

  virtual void reset()
  {
    checkModelTraining();
    waitWhileJoining();
    resetModels();
  }

  virtual void filter(std::vector<float> const &observation)
  {
    (void)observation;
    checkModelTraining();
    waitWhileJoining();
  }

  virtual void joinTraining()
  {
    if (!is_training)
      return;
    bool expected = false;
    if (!is_joining.compare_exchange_strong(expected, true)) {
      while (is_joining)
        std::this_thread::yield();
      return;
    }
    // A joiner thread started by the end of the last class can get here after
    // a cancel has already joined that training (its flag fell before the
    // joining one, below): the training must not end twice.
    if (!is_training) {
      is_joining = false;
      return;
    }
    while (true) {
      std::thread t;
      {
        std::lock_guard<std::mutex> lock(training_mutex);
        if (training_threads.empty())
          break;
        t = std::move(training_threads.begin()->second);
        training_threads.erase(training_threads.begin());
      }
      joinOrRelease(t);
    }
    {
      std::lock_guard<std::mutex> guard(structure_mutex_);
      for (auto it = models.begin(); it != models.end();) {
        TrainingEvent::Status s = it->second.lastStatus();
        if (s == TrainingEvent::Error || s == TrainingEvent::Cancel)
          it = models.erase(it);
        else
          ++it;
      }
      // Results are sized before the flags fall, so that no filter sees them half-sized.
      try {
        onJoined();
      } catch (...) {
      }
      try {
        resetModels();
      } catch (...) {
      }
      // Under the lock, so that a class removed meanwhile sees either the
      // training still on (this reset follows) or over (its own reset runs).
      is_training = false;
    }
    is_joining = false;
    TrainingEvent done;
    done.model = this;
    done.status = TrainingEvent::AllDone;
    training_events.notifyListeners(done);
  }

  virtual void addModelForClass(std::string const &label)
  {
    auto it = models.find(label);
    if (it != models.end() && it->second.isTraining())
      throw std::runtime_error("The Model is already training");
    if (it == models.end()) {
      std::lock_guard<std::mutex> guard(structure_mutex_);
      it = models
               .emplace(std::piecewise_construct, std::forward_as_tuple(label),
                        std::forward_as_tuple(shared_parameters))
               .first;
      it->second.training_events.addListener(this, &Model::onTrainingEvent);
      it->second.label = label;
      it->second.event.label = label;
    }
    auto cp = configuration.class_parameters.find(label);
    if (cp != configuration.class_parameters.end())
      it->second.parameters = cp->second;
    else
      it->second.parameters = static_cast<ClassParameters<ModelType> const &>(configuration);
  }

  void cancelTraining()
  {
    if (is_training) {
      {
        std::lock_guard<std::mutex> guard(structure_mutex_);
        for (auto &m : models) {
          cancel_required = true;
          m.second.cancelTraining();
          while (m.second.isTraining())
            std::this_thread::yield();
        }
      }
      // Joined here while the cancellation is still raised, so that no joiner thread starts.
      cancel_required = true;
      joinTraining();
    }
    cancel_required = false;
  }

  // Cancels one class and joins its thread, so that nothing of its training
  // runs once this returns; the last class to end ends the training here.
  void cancelTraining(std::string const &label)
  {
    std::thread thread;
    {
      std::lock_guard<std::mutex> guard(structure_mutex_);
      auto it = models.find(label);
      if (!is_training || it == models.end()) {
        cancel_required = false;
        return;
      }
      // Raised first: no joiner starts while this runs.
      cancel_required = true;
      it->second.cancelTraining();
      std::lock_guard<std::mutex> lock(training_mutex);
      auto t = training_threads.find(label);
      if (t != training_threads.end()) {
        thread = std::move(t->second);
        training_threads.erase(t);
      }
    }
    // A class thread never takes the structure lock: joined outside it all the same.
    joinOrRelease(thread);
    bool join = false;
    {
      // Decided and lowered under the lock the end of a class reads them
      // under: a class that ends from here on starts the joiner itself.
      std::lock_guard<std::mutex> lock(training_mutex);
      join = models_still_training == 0;
      if (!join)
        cancel_required = false;
    }
    // Also when a joiner took the thread first: this waits for that joiner.
    if (join)
      joinTraining();
    cancel_required = false;
  }

  void onTrainingEvent(TrainingEvent &e)
  {
    std::lock_guard<std::mutex> lock(training_mutex);
    TrainingEvent copy = e;
    copy.model = this;
    training_events.notifyListeners(copy);
    if (e.status != TrainingEvent::Run) {
      models_still_training -= 1;
      if (training_mode_ == Background && !is_joining && !cancel_required &&
          models_still_training == 0) {
        // The joiner belongs to the model: whoever ends or restarts the model waits for it.
        if (joiner_.joinable())
          joiner_.join();
        joiner_ = std::thread([this] { joinTraining(); });
      }
    }
  }

  bool isTraining() const { return is_training; }

  // The lock under which the end of a training changes the class set, the
  // results and what a subclass keeps per class: a caller that reads or
  // changes those (or the settings the join reads) while a training may end
  // holds it. No call of this model is made while holding it.
  std::unique_lock<std::mutex> lockClasses()
  {
    return std::unique_lock<std::mutex>(structure_mutex_);
  }
  unsigned int size() const { return static_cast<unsigned int>(models.size()); }

  std::shared_ptr<SharedParameters> shared_parameters;
  Configuration<ModelType> configuration;
  EventGenerator<TrainingEvent> training_events;
  std::map<std::string, SingleClassModel> models;

protected:
  // The reset of the class models (and of a subclass's results), without the
  // training guard: the join runs it while its flags are still raised.
  virtual void resetModels()
  {
    for (auto &m : models)
      m.second.reset();
  }
  // Runs in the join after failed classes are erased, before the reset.
  virtual void onJoined() {}
  // Runs, under the class lock, once a class was removed.
  virtual void onClassesChanged() {}

  void checkModelTraining() const
  {
    if (is_training) {
      std::printf("tevmodel: the Model is training\n");
      std::fflush(stdout);
      throw std::runtime_error("The Model is training");
    }
  }

  void waitWhileJoining() const
  {
    while (is_joining)
      std::this_thread::yield();
  }

  // Cancels and joins a running training and waits for the joiner thread.
  void stopTraining()
  {
    if (is_training)
      cancelTraining();
    waitJoiner();
    cancel_required = false;
  }

  void waitJoiner()
  {
    std::thread t;
    {
      std::lock_guard<std::mutex> lock(training_mutex);
      t = std::move(joiner_);
    }
    joinOrRelease(t);
  }

  std::map<std::string, std::thread> training_threads;
  std::atomic<bool> cancel_required{false};
  std::atomic<bool> is_training{false};
  std::atomic<bool> is_joining{false};
  // The threading mode of the running training, read by its threads.
  std::atomic<MultithreadingMode> training_mode_{Background};
  int models_still_training = 0;
  std::mutex training_mutex;

private:
  static void joinOrRelease(std::thread &t)
  {
    if (!t.joinable())
      return;
    if (t.get_id() == std::this_thread::get_id())
      t.detach(); // a listener acting on the model from its own training thread
    else
      t.join();
  }

  // Equal values are not stored again: other classes may be training and
  // reading the shared parameters meanwhile.
  void takeDimensions(TrainingSet *trainingSet)
  {
    SharedParameters &sp = *shared_parameters;
    if (sp.dimension.get() != trainingSet->dimension.get())
      sp.dimension.set(trainingSet->dimension.get());
    if (sp.bimodal.get() && sp.dimension_input.get() != trainingSet->dimension_input.get())
      sp.dimension_input.set(trainingSet->dimension_input.get());
    if (sp.column_names.ref() != trainingSet->column_names.ref())
      sp.column_names.set(trainingSet->column_names.get());
  }

  void copyFrom(Model const &src)
  {
    if (src.is_training)
      throw std::runtime_error("Cannot copy: source model is still training");
    shared_parameters = std::make_shared<SharedParameters>(*src.shared_parameters);
    configuration = src.configuration;
    training_events = src.training_events;
    for (auto const &m : src.models) {
      auto it = models.emplace(m.first, m.second).first;
      it->second.shared_parameters = shared_parameters;
      it->second.training_events.removeListeners();
      it->second.training_events.addListener(this, &Model::onTrainingEvent);
    }
  }

  std::mutex structure_mutex_;
  std::thread joiner_;
};

} // namespace tev
