/*
 * Runs the iterative training of one class model and tells its listeners how it goes. train()
 * holds training_mutex, allocates and initialises the model, then repeats emAlgorithmUpdate()
 * until the convergence rule, a cancel request or a failure ends the loop; a last check on the
 * parameters decides between Done and Error. The one event object is reused for each notification
 * and points back to its model, so constructors and assignment must set that pointer anew. While
 * is_training is set, copying, serialising and resetting are refused.
 */
#include "tev/tev_model_base.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace tev {

EmSettings EmSettings::of(SharedParameters const &sp)
{
  EmSettings s;
  s.min_iterations = sp.em_algorithm_min_iterations.get();
  s.max_iterations = sp.em_algorithm_max_iterations.get();
  s.percent_chg = sp.em_algorithm_percent_chg.get();
  return s;
}

namespace {
// Called from the initializer lists, so a null pointer is refused before a constructor body
// dereferences it.
std::shared_ptr<SharedParameters> checked(std::shared_ptr<SharedParameters> p)
{
  if (!p)
    throw std::runtime_error("Cannot instantiate a probabilistic model without Shared parameters.");
  return p;
}
} // namespace

SingleClassProbabilisticModel::SingleClassProbabilisticModel(std::shared_ptr<SharedParameters> sp)
    : shared_parameters(checked(std::move(sp)))
{
  event.model = this;
  likelihood_buffer.resize(shared_parameters->likelihood_window.get());
}

SingleClassProbabilisticModel::SingleClassProbabilisticModel(std::shared_ptr<SharedParameters> sp,
                                                             unsigned int likelihood_window)
    : shared_parameters(checked(std::move(sp)))
{
  event.model = this;
  likelihood_buffer.resize(likelihood_window);
}

SingleClassProbabilisticModel::SingleClassProbabilisticModel(std::shared_ptr<SharedParameters> sp,
                                                             json::Value const &root)
    : shared_parameters(checked(std::move(sp)))
{
  // A missing label reads as an empty string and a numeric one as its text, 3 as "3"; an array or
  // object as label throws.
  label = root.get("label", "").asString();
  event.model = this;
  event.label = label;
}

// The copy shares the parameter object but takes neither listeners nor likelihood buffer from the
// source. Its event must name the copy, not the model it came from.
SingleClassProbabilisticModel::SingleClassProbabilisticModel(
    SingleClassProbabilisticModel const &src)
    : Writable(),
      label(src.label),
      shared_parameters(src.shared_parameters)
{
  if (src.is_training)
    throw std::runtime_error("Cannot copy: source model is still training");
  event.model = this;
  event.label = label;
}

SingleClassProbabilisticModel &
SingleClassProbabilisticModel::operator=(SingleClassProbabilisticModel const &src)
{
  if (this == &src)
    return *this;
  if (is_training)
    throw std::runtime_error("Cannot copy: target model is still training");
  if (src.is_training)
    throw std::runtime_error("Cannot copy: source model is still training");
  label = src.label;
  shared_parameters = src.shared_parameters;
  // Drops the status, message and progress of an earlier training; the model pointer and label
  // then have to be filled in again.
  event = TrainingEvent();
  event.model = this;
  event.label = label;
  is_training = false;
  return *this;
}

void SingleClassProbabilisticModel::checkTraining() const
{
  if (is_training) {
    std::printf("singleclass: The Model is training\n");
    std::fflush(stdout);
    throw std::runtime_error("The model is training");
  }
}

json::Value SingleClassProbabilisticModel::toJson() const
{
  checkTraining();
  json::Value root(json::objectValue);
  root["label"] = label;
  return root;
}

void SingleClassProbabilisticModel::reset()
{
  checkTraining();
  // Takes the window from the shared parameters again, so a changed window applies from the next
  // reset.
  likelihood_buffer.resize(shared_parameters->likelihood_window.get());
  likelihood_buffer.clear();
}

// Only leaves a request. train() looks at it between steps, so an update already running finishes
// first; without a training in progress the call does nothing.
void SingleClassProbabilisticModel::cancelTraining()
{
  if (is_training)
    cancel_required = true;
}

// Sets the label itself because a cancel can arrive before train() has filled the event. The mutex
// is released first, so a listener may lock it, and train() must return straight afterwards
// without touching the model.
void SingleClassProbabilisticModel::endCancelled(std::unique_lock<std::mutex> &lock)
{
  lock.unlock();
  event.label = label;
  event.status = TrainingEvent::Cancel;
  // Stored before the listeners hear of the end: one of them may end the
  // model (a removed class is freed once its thread is joined).
  is_training = false;
  training_events.notifyListeners(event);
}

// For training code that polls for a cancel itself: true means the Cancel event has already gone
// out and the caller must stop.
bool SingleClassProbabilisticModel::cancelTrainingIfRequested()
{
  if (!cancel_required)
    return false;
  event.label = label;
  event.status = TrainingEvent::Cancel;
  is_training = false;
  training_events.notifyListeners(event);
  return true;
}

bool SingleClassProbabilisticModel::emAlgorithmHasConverged(int step, double log_prob,
                                                            double old_log_prob) const
{
  unsigned int min = em_settings.min_iterations;
  unsigned int max = em_settings.max_iterations;
  double pct = em_settings.percent_chg;
  unsigned int ustep = static_cast<unsigned int>(step);
  if (step > 999)
    return true;
  // With max at or above min the number of steps is fixed and the likelihood is ignored: min 5 and
  // max 20 run 20 steps. Otherwise at least min steps run and the relative change decides: from
  // -1000.5 to -1000 is 0.05 percent, which ends a run whose percent_chg is 0.1.
  if (max >= min)
    return ustep >= max;
  if (ustep < min)
    return false;
  return pct >= 100. * std::fabs((log_prob - old_log_prob) / log_prob);
}

void SingleClassProbabilisticModel::emAlgorithmTerminate()
{
  event.status = TrainingEvent::Done;
  is_training = false;
  training_events.notifyListeners(event);
}

// Takes the settings from the shared parameters once, at the start, so changing them during a run
// does not affect it.
void SingleClassProbabilisticModel::train(TrainingSet *trainingSet)
{
  train(trainingSet, EmSettings::of(*shared_parameters));
}

void SingleClassProbabilisticModel::train(TrainingSet *trainingSet, EmSettings const &settings)
{
  // Allows one training at a time per model. The Run and Done notifications go out with this mutex
  // held, so their listeners must not lock it; Cancel and Error unlock it first.
  std::unique_lock<std::mutex> lock(training_mutex);
  em_settings = settings;
  event.status = TrainingEvent::Run;
  event.message.clear();
  bool failed = false;
  try {
    if (trainingSet && !trainingSet->empty()) {
      allocate();
      if (cancel_required)
        return endCancelled(lock);
      emAlgorithmInit(trainingSet);
    } else {
      if (cancel_required)
        return endCancelled(lock);
      failed = true;
    }
  } catch (...) {
    // The failure is only noted here and reported by the loop's first pass, once the event carries
    // its label and starting values.
    failed = true;
  }

  double lowest = std::numeric_limits<double>::lowest();
  event.label = label;
  event.log_likelihood = lowest;
  event.iterations = 0;
  event.progression = 0.f;
  int step = 0;
  double L = lowest;
  double L_prev = lowest;
  unsigned int min = em_settings.min_iterations;
  unsigned int max = em_settings.max_iterations;
  float denominator = static_cast<float>(std::max(min, max));

  while (true) {
    // The 1000-step bound is applied after each step below.
    if (step <= 999 && emAlgorithmHasConverged(step, L, L_prev))
      break;
    if (cancel_required)
      return endCancelled(lock);
    double L_new;
    if (failed) {
      L_new = L;
    } else {
      try {
        L_new = emAlgorithmUpdate(trainingSet);
        event.log_likelihood = L_new;
      } catch (...) {
        failed = true;
        // Falls back to the last likelihood that was computed, so the Error event still carries
        // it.
        L_new = event.log_likelihood;
      }
    }
    double c = 100. * std::fabs((L_new - L) / L);
    // A recorded failure ends the run whichever way c turns out. Without one, a NaN change is
    // tolerated during the first two steps and is an error from the third on.
    if ((std::isnan(c) && (event.iterations > 1 || failed)) || (!std::isnan(c) && failed)) {
      is_training = false;
      lock.unlock();
      event.status = TrainingEvent::Error;
      training_events.notifyListeners(event);
      return;
    }
    event.iterations += 1;
    // Step 5 of a fixed 20 reports 0.25. The divisor cannot be zero, because with min and max both
    // 0 the loop ends before this point.
    event.progression = static_cast<float>(event.iterations) / denominator;
    event.status = TrainingEvent::Run;
    training_events.notifyListeners(event);
    step = static_cast<int>(event.iterations);
    if (step > 999)
      break;
    L_prev = L;
    L = L_new;
  }
  // Catches a request that came in during the last step, which would otherwise be reported as
  // Done.
  if (cancel_required)
    return endCancelled(lock);
  // The likelihood can look normal while a parameter is NaN or infinite, so the parameters are
  // checked separately before the run counts as done.
  if (!finiteParameters()) {
    is_training = false;
    lock.unlock();
    event.status = TrainingEvent::Error;
    event.message = "training of class " + label + " failed: its parameters are not finite numbers";
    training_events.notifyListeners(event);
    return;
  }
  emAlgorithmTerminate();
}

} // namespace tev
