// Multi-class Gaussian mixture model: training threads and events, cancelling,
// recognition, regression and JSON.
#include "testing/wait.h"
#include "tev/tev_gmm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <random>
#include <thread>

namespace {

struct Recorder {
  struct Entry {
    std::string label;
    tev::TrainingEvent::Status status;
    std::thread::id thread;
  };
  std::mutex mutex;
  std::vector<Entry> entries;
  std::atomic<int> all_done{0};
  std::atomic<int> runs{0};

  void listen(tev::GMM &m)
  {
    m.training_events.addListener(this, [this](tev::TrainingEvent &e) {
      std::lock_guard<std::mutex> lock(mutex);
      entries.push_back({e.label, e.status, std::this_thread::get_id()});
      if (e.status == tev::TrainingEvent::AllDone)
        ++all_done;
      if (e.status == tev::TrainingEvent::Run)
        ++runs;
    });
  }
  // Statuses in order, Run events folded: "R" once per run of them.
  std::string summary(std::string const &label_filter = "")
  {
    std::lock_guard<std::mutex> lock(mutex);
    std::string s;
    for (auto const &e : entries) {
      if (!label_filter.empty() && e.label != label_filter &&
          e.status != tev::TrainingEvent::AllDone)
        continue;
      char c = "RECDA"[e.status];
      if (c == 'R' && !s.empty() && s.back() == 'R')
        continue;
      s += c;
    }
    return s;
  }
  bool waitAllDone(int n)
  {
    return tavotest::waitUntil([&] { return all_done >= n; });
  }
};

// Two labels of 2-D frames around different centres.
struct TwoClasses {
  std::vector<float> a, b;
  tev::TrainingSet set{tev::SharedMemory, tev::Unimodal};
  explicit TwoClasses(unsigned int frames = 60, unsigned int seed = 1)
  {
    std::mt19937 rng(seed);
    std::normal_distribution<float> n(0.f, 1.f);
    for (unsigned int t = 0; t < frames; ++t) {
      a.insert(a.end(), {n(rng), n(rng) + float(t % 2) * 3.f});
      b.insert(b.end(), {n(rng) + 6.f, n(rng)});
    }
    set.dimension.set(2);
    set.addPhrase(0, "a");
    set.addPhrase(1, "b");
    set.getPhrase(0)->connect(a.data(), frames);
    set.getPhrase(1)->connect(b.data(), frames);
  }
};

void configure(tev::GMM &m, tev::MultithreadingMode mode, unsigned int max_iterations = 5)
{
  m.configuration.multithreading = mode;
  m.configuration.gaussians.set(2);
  m.shared_parameters->em_algorithm_min_iterations.set(1);
  m.shared_parameters->em_algorithm_max_iterations.set(max_iterations);
}

// Background training that goes on until it is cancelled.
void configureUntilCancelled(tev::GMM &m)
{
  configure(m, tev::Background, 0);
  m.shared_parameters->em_algorithm_min_iterations.set(100000);
  m.shared_parameters->em_algorithm_percent_chg.set(1e-10);
}

TEST(TevGMM, SequentialEventsOnCallerThreadAndFailedClassesStay)
{
  TwoClasses data;
  std::vector<float> flat(40, 1.f);
  data.set.addPhrase(2, "bad");
  data.set.getPhrase(2)->connect(flat.data(), 20);
  tev::GMM m;
  configure(m, tev::Sequential);
  auto &bad = m.configuration.class_parameters["bad"];
  bad.gaussians.set(1);
  bad.absolute_regularization.set(1e-20);
  bad.relative_regularization.set(1e-20);
  Recorder r;
  r.listen(m);
  m.train(&data.set);
  EXPECT_EQ(r.summary("a"), "RD");
  EXPECT_EQ(r.summary("bad"), "E");
  EXPECT_EQ(r.all_done, 0);
  for (auto const &e : r.entries)
    EXPECT_EQ(e.thread, std::this_thread::get_id());
  EXPECT_EQ(m.size(), 3u);
  EXPECT_FALSE(m.isTraining());
}

TEST(TevGMM, ParallelJoinsAndErasesFailedClasses)
{
  TwoClasses data;
  std::vector<float> flat(40, 1.f);
  data.set.addPhrase(2, "bad");
  data.set.getPhrase(2)->connect(flat.data(), 20);
  tev::GMM m;
  configure(m, tev::Parallel);
  auto &bad = m.configuration.class_parameters["bad"];
  bad.gaussians.set(1);
  bad.absolute_regularization.set(1e-20);
  bad.relative_regularization.set(1e-20);
  Recorder r;
  r.listen(m);
  m.train(&data.set);
  EXPECT_EQ(r.all_done, 1);
  EXPECT_EQ(r.summary("a"), "RDA");
  EXPECT_EQ(r.summary("b"), "RDA");
  EXPECT_EQ(r.summary("bad"), "EA");
  EXPECT_EQ(r.entries.back().status, tev::TrainingEvent::AllDone);
  EXPECT_EQ(r.runs, 10);
  EXPECT_EQ(m.size(), 2u);
  EXPECT_EQ(m.results.instant_likelihoods.size(), 2u);
}

TEST(TevGMM, BackgroundReturnsAtOnceAndJoinsFromAnotherThread)
{
  TwoClasses data;
  Recorder r; // outlives the model, whose joiner may still be notifying
  tev::GMM m;
  configure(m, tev::Background);
  r.listen(m);
  m.train(&data.set);
  ASSERT_TRUE(r.waitAllDone(1));
  EXPECT_EQ(r.summary("a"), "RDA");
  EXPECT_EQ(r.summary("b"), "RDA");
  EXPECT_NE(r.entries.back().thread, std::this_thread::get_id());
  tavotest::waitUntil([&] { return !m.isTraining(); });
  EXPECT_NO_THROW(m.filter({0.f, 0.f}));
  EXPECT_EQ(m.results.likeliest, "a");
}

TEST(TevGMM, SecondTrainDuringBackgroundCancelsFirst)
{
  TwoClasses data(2000);
  Recorder r;
  tev::GMM m;
  configure(m, tev::Background, 0);
  m.shared_parameters->em_algorithm_min_iterations.set(1000);
  r.listen(m);
  m.train(&data.set);
  tavotest::waitUntil([&] { return r.runs >= 2; });
  m.train(&data.set);
  int runs_before = r.runs;
  EXPECT_EQ(r.all_done, 1);
  std::string s = r.summary();
  // Both classes cancelled, one AllDone, then the new training runs.
  EXPECT_EQ(s.substr(0, 1), "R");
  EXPECT_EQ(std::count(s.begin(), s.end(), 'C'), 2) << s;
  EXPECT_EQ(s.back(), 'A') << s;
  EXPECT_EQ(s.find('A'), s.rfind('A'));
  tavotest::waitUntil([&] { return r.runs != runs_before; });
  EXPECT_GT(r.runs, runs_before);
  m.clear(); // cancels and joins the second training
  EXPECT_EQ(r.all_done, 2);
  EXPECT_FALSE(m.isTraining());
  EXPECT_EQ(m.size(), 0u);
}

TEST(TevGMM, ClassErrorsAndEmptySet)
{
  TwoClasses data;
  tev::GMM m;
  configure(m, tev::Sequential);
  m.train(&data.set);
  auto text = [](auto f) {
    try {
      f();
    } catch (std::out_of_range const &e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(text([&] { m.removeClass("x"); }), "Class x does not exist");
  EXPECT_EQ(text([&] { m.train(&data.set, "x"); }), "Class x does not exist");
  tev::TrainingSet empty;
  m.train(&empty);
  EXPECT_EQ(m.size(), 2u); // an empty set changes nothing
  tev::TrainingSet three(tev::OwnMemory, tev::Unimodal);
  three.dimension.set(3);
  three.addPhrase(0, "a");
  three.getPhrase(0)->record({1.f, 2.f, 3.f});
  EXPECT_THROW(m.train(&three, "a"), std::runtime_error);
  m.removeClass("b");
  EXPECT_EQ(m.results.instant_likelihoods.size(), 1u);
  m.train(&data.set, "b");
  EXPECT_EQ(m.size(), 2u);
}

TEST(TevGMM, OneLabelTrainingsInThreadsReplaceTheirThread)
{
  TwoClasses data;
  Recorder r; // outlives the model, whose joiner may still be notifying
  tev::GMM m;
  configure(m, tev::Background);
  r.listen(m);
  m.train(&data.set, "a");
  m.train(&data.set, "a"); // the same label again while its first thread may run
  m.train(&data.set, "b");
  ASSERT_TRUE(r.waitAllDone(1));
  tavotest::waitUntil([&] { return !m.isTraining(); });
  EXPECT_FALSE(m.isTraining());
  EXPECT_EQ(m.size(), 2u);
}

// The shared EM settings are read once per training: a change made while a
// class trains (here from its own thread, between two steps) waits for the
// next training.
TEST(TevGMM, EmSettingsChangedDuringATrainingWaitForTheNext)
{
  TwoClasses data;
  Recorder r;
  tev::GMM m;
  configure(m, tev::Background, 5);
  std::atomic<int> steps{0};
  m.training_events.addListener(&steps, [&m, &steps](tev::TrainingEvent &e) {
    if (e.status != tev::TrainingEvent::Run)
      return;
    if (++steps == 1)
      m.shared_parameters->em_algorithm_max_iterations.set(12);
  });
  r.listen(m);
  m.train(&data.set, "a");
  ASSERT_TRUE(r.waitAllDone(1));
  EXPECT_EQ(steps, 5);
  steps = 100; // no further change
  m.train(&data.set, "a");
  ASSERT_TRUE(r.waitAllDone(2));
  EXPECT_EQ(steps, 112);
}

// A class removed while another trains: its thread has ended when the removal
// returns (nothing of it is heard after), the other one trains on.
TEST(TevGMM, ClassRemovedWhileAnotherTrains)
{
  TwoClasses data(400);
  Recorder r;
  tev::GMM m;
  configureUntilCancelled(m);
  std::atomic<bool> removed{false};
  std::atomic<int> heardAfter{0};
  m.training_events.addListener(&removed, [&](tev::TrainingEvent &e) {
    if (removed && e.label == "a")
      ++heardAfter;
  });
  r.listen(m);
  m.train(&data.set);
  m.removeClass("a");
  removed = true;
  EXPECT_EQ(m.size(), 1u);
  EXPECT_EQ(m.models.count("a"), 0u);
  EXPECT_THROW(m.removeClass("a"), std::out_of_range);
  m.cancelTraining();
  EXPECT_FALSE(m.isTraining());
  EXPECT_EQ(heardAfter, 0);
  EXPECT_EQ(r.all_done, 1);
}

// The last class still training, removed: its cancel ends the training (the
// join drops a cancelled class), and the removal itself succeeds.
TEST(TevGMM, LastTrainingClassRemoved)
{
  TwoClasses data(400);
  Recorder r;
  tev::GMM m;
  configureUntilCancelled(m);
  r.listen(m);
  m.train(&data.set, "a");
  EXPECT_NO_THROW(m.removeClass("a"));
  EXPECT_FALSE(m.isTraining());
  EXPECT_EQ(m.size(), 0u);
  EXPECT_EQ(r.all_done, 1);
  EXPECT_THROW(m.removeClass("a"), std::out_of_range);
}

TEST(TevGMM, JsonRoundTripKeepsTheReadersListeners)
{
  TwoClasses data;
  tev::GMM source;
  configure(source, tev::Sequential);
  source.train(&data.set);
  source.reset();
  source.filter({6.f, 0.f});

  tev::GMM reader;
  Recorder r;
  r.listen(reader);
  reader.fromJson(source.toJson());
  EXPECT_TRUE(reader.training_events.hasListener(&r));
  EXPECT_EQ(reader.size(), 2u);
  EXPECT_EQ(reader.models.begin()->first, "a");
  // Parameters keep float precision through a file, so a second trip is exact.
  EXPECT_EQ(tev::GMM(reader.toJson()).toJson(), reader.toJson());
  reader.reset();
  reader.filter({6.f, 0.f});
  EXPECT_EQ(reader.results.likeliest, "b");
  EXPECT_DOUBLE_EQ(reader.results.smoothed_log_likelihoods[1],
                   source.results.smoothed_log_likelihoods[1]);
  tev::json::Value bad = source.toJson();
  bad["models"][0]["components"] = 3;
  EXPECT_THROW(reader.fromJson(bad), tev::JsonException);
  EXPECT_EQ(reader.size(), 2u);
}

TEST(TevGMM, TiesGoToTheFirstLabelAndLikelihoodsNormalise)
{
  TwoClasses data;
  data.set.getPhrase(1)->connect(data.a.data(), 60); // "b" learns the same frames as "a"
  tev::GMM m;
  configure(m, tev::Sequential);
  m.train(&data.set);
  m.reset();
  m.filter({1.f, 1.f});
  EXPECT_EQ(m.results.smoothed_log_likelihoods[0], m.results.smoothed_log_likelihoods[1]);
  EXPECT_EQ(m.results.likeliest, "a");
  double s =
      m.results.smoothed_normalized_likelihoods[0] + m.results.smoothed_normalized_likelihoods[1];
  EXPECT_NEAR(s, 1., 1e-12);
}

// One component per class, set by hand.
void setClass(tev::GMM &m, std::string const &label, std::vector<double> mean,
              std::vector<double> cov, tev::GaussianDistribution::CovarianceMode mode)
{
  m.configuration.class_parameters[label].gaussians.set(1);
  m.configuration.class_parameters[label].covariance_mode.set(mode);
  m.addModelForClass(label);
  tev::SingleClassGMM &c = m.models.at(label);
  c.allocate();
  c.components[0].mean = mean;
  c.components[0].covariance = cov;
  c.mixture_coeffs[0] = 1.f;
  c.updateInverseCovariances();
}

TEST(TevGMM, MixtureAndLikeliestRegression)
{
  tev::GMM m(true);
  m.configuration.multiClass_regression_estimator = tev::Mixture;
  setClass(m, "a", {0., 0.}, {1., 0., 0., 1.}, tev::GaussianDistribution::Full);
  setClass(m, "b", {0., 4.}, {1. / 9., 0., 0., 1.}, tev::GaussianDistribution::Full);
  m.filter({0.f}); // no reset: the results are sized by filter
  EXPECT_NEAR(m.results.smoothed_normalized_likelihoods[0], 0.25, 1e-6);
  EXPECT_NEAR(m.results.output_values[0], 3.f, 1e-5);
  EXPECT_NEAR(m.results.output_covariance[0], 1.f, 1e-5); // not 0.625
  m.configuration.multiClass_regression_estimator = tev::Likeliest;
  m.filter({0.f});
  EXPECT_EQ(m.results.likeliest, "b");
  EXPECT_EQ(m.results.output_values, m.models.at("b").results.output_values);
  EXPECT_EQ(m.results.output_covariance, m.models.at("b").results.output_covariance);

  // A class of the other covariance layout is read in the default one.
  tev::GMM wide(true);
  wide.shared_parameters->dimension.set(3);
  wide.configuration.multiClass_regression_estimator = tev::Mixture;
  setClass(wide, "a", {0., 1., 2.}, {1., 2., 3.}, tev::GaussianDistribution::Diagonal);
  wide.filter({0.f});
  EXPECT_EQ(wide.results.output_covariance, (std::vector<float>{2.f, 0.f, 0.f, 3.f}));
  EXPECT_EQ(wide.results.output_values, (std::vector<float>{1.f, 2.f}));

  tev::GMM none(true);
  EXPECT_THROW(none.filter({0.f}), std::runtime_error);
  tev::GMM uni;
  setClass(uni, "a", {0.}, {1.}, tev::GaussianDistribution::Full);
  uni.filter({0.f});
  EXPECT_TRUE(uni.results.output_values.empty());
}

TEST(TevGMM, BackgroundModelsDestroyedAtRandomMoments)
{
  TwoClasses data(200);
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> wait_us(0, 3000);
  for (int i = 0; i < 200; ++i) {
    Recorder r;
    {
      tev::GMM m;
      configure(m, tev::Background, 3 + i % 5);
      r.listen(m);
      m.train(&data.set);
      std::this_thread::sleep_for(std::chrono::microseconds(wait_us(rng)));
      if (i % 3 == 0)
        m.train(&data.set);
    }
    // Each training ends once, joined by its thread or by the cancel.
    EXPECT_EQ(r.all_done, i % 3 == 0 ? 2 : 1) << "round " << i;
  }
}

// A cancel that comes as the last class ends races with the joiner thread that
// this end starts: whichever joins, the training ends once.
TEST(TevGMM, CancelAsTheLastClassEndsJoinsOnce)
{
  TwoClasses data(20);
  for (int i = 0; i < 1000; ++i) {
    Recorder r;
    std::atomic<int> ended{0};
    {
      tev::GMM m;
      configure(m, tev::Background, 1);
      r.listen(m);
      m.training_events.addListener(&ended, [&ended](tev::TrainingEvent &e) {
        if (e.status == tev::TrainingEvent::Done)
          ++ended;
      });
      m.train(&data.set);
      while (ended < 2)
        std::this_thread::yield();
      m.cancelTraining();
      EXPECT_FALSE(m.isTraining());
    }
    ASSERT_EQ(r.all_done, 1) << "round " << i;
  }
}
} // namespace
