// The engine when memory runs out: with each allocation failing in turn, a
// rebuild of the phrases is whole or leaves the engine as it was, and a
// phrase pointed at larger storage keeps its own until it has room.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "kelogesture/Sorvex.h"
#include "testing/noalloc.h"

namespace {

// Repeats one engine call with allocation 0 failing, then 1, 2 and so on, until a run finishes
// without reaching the failing one. Each round builds and trains a new engine, so no damage
// carries over, and then checks that the call either took full effect or changed nothing.
// allocatePhrases reports failure by its result and one memory message, whereas connectPhrase lets
// the exception out.
struct Recorder : HXClient {
  std::vector<std::string> memory, errors;
  void warning(const std::string &) override {}
  void memoryError(const std::string &t) override { memory.push_back(t); }
  void phraseMissing(const std::string &n, int) override { errors.push_back(n); }
  void error(const std::string &t) override { errors.push_back(t); }
  void sceneEnded() override {}
  void likelihoodGuard(int) override {}
};

// The first phrases of an engine learned, 10 frames each, and followed.
void learn(Sorvex &e, int phrases)
{
  // The first channel rises over the frames and the second is constant per phrase (0 for the
  // first, 0.5 for the next), which keeps the phrases apart.
  for (int i = 0; i < phrases; ++i) {
    e.startLearning(i);
    for (int f = 0; f < 10; ++f) {
      const float v[2] = {0.1f * static_cast<float>(f), 0.5f * static_cast<float>(i)};
      e.addObservation(v, 2, false);
    }
    e.stopLearning();
  }
  e.setFollowing(1);
}

TEST(SorvexOutOfMemory, APhraseRebuildIsWholeOrNone)
{
  // Room per phrase stays at 64, so the rebuild differs from the engine only by a third, empty
  // phrase.
  const std::vector<int> counts = {10, 10, 0}, caps = {64, 64, 64};
  long n = 0, kept = 0;
  for (; n < 10000; ++n) {
    Recorder r;
    Sorvex e(&r, 2, 2, 64);
    learn(e, 2);
    // Addresses are taken before the call: a failed rebuild must keep the very same objects and
    // storage, not equal copies.
    const HXPhrase *first = &e.phrase(0);
    const float *data = e.phrase(0).data;
    bool ok = false;
    const auto out = tavotest::noalloc::callFailingAt(
        n, [&] { ok = e.allocatePhrases(3, nullptr, nullptr, counts.data(), caps.data()); });
    const std::string at = "allocation " + std::to_string(n) + " failing";
    // No exception may leave the rebuild.
    EXPECT_EQ(out.escaped, "") << at;
    if (ok) {
      EXPECT_EQ(e.phraseCount, 3) << at;
      EXPECT_TRUE(r.memory.empty()) << at;
    } else {
      ++kept;
      ASSERT_EQ(r.memory.size(), 1u) << at;
      EXPECT_EQ(e.phraseCount, 2) << at;
      EXPECT_EQ(&e.phrase(0), first) << at;
      EXPECT_EQ(e.phrase(0).data, data) << at;
      EXPECT_EQ(e.phrase(1).frameCount, 10) << at;
      EXPECT_EQ(e.position.size(), 2u) << at;
      EXPECT_EQ(e.lastLearned, 1) << at;
    }
    // Followed after, whatever came of the rebuild.
    const float v[2] = {0.3f, 0.0f};
    e.addObservation(v, 2, false);
    EXPECT_TRUE(r.errors.empty()) << at;
    // When the failing allocation is not reached, the call needed no more than n of them and all
    // have been tried.
    if (HasFailure() || !out.reached)
      break;
  }
  // At least one round must really have failed, and the loop must have ended by itself rather than
  // at its bound.
  EXPECT_GT(kept, 0);
  EXPECT_LT(n, 10000);
}

TEST(SorvexOutOfMemory, StorageGrowsWholeOrNotAtAll)
{
  long n = 0, kept = 0;
  // Sized for 500 frames of two channels and declared outside the loop, so the storage outlives
  // each engine pointed at it.
  std::vector<float> data(2 * 500), alpha(500);
  for (; n < 10000; ++n) {
    Recorder r;
    Sorvex e(&r, 1, 2, 20);
    learn(e, 1);
    HXPhrase &p = e.phrase(0);
    const float *own = p.data;
    const auto out = tavotest::noalloc::callFailingAt(
        n, [&] { e.connectPhrase(data.data(), alpha.data(), 30, 500, 0); });
    const std::string at = "allocation " + std::to_string(n) + " failing";
    // Without an exception the phrase must use the caller's memory directly, with the new capacity
    // and 30 frames.
    if (out.escaped.empty()) {
      EXPECT_EQ(p.capacity, 500) << at;
      EXPECT_EQ(p.data, data.data()) << at;
      EXPECT_EQ(p.frameCount, 30) << at;
    } else {
      ++kept;
      EXPECT_EQ(p.capacity, 20) << at;
      EXPECT_EQ(p.data, own) << at;
      EXPECT_EQ(p.frameCount, 10) << at;
      // The time stamps are the phrase's own and must not have grown alone: 20 entries still match
      // the capacity of 20.
      EXPECT_EQ(p.timeStamps.size(), 20u) << at;
    }
    if (HasFailure() || !out.reached)
      break;
  }
  EXPECT_GT(kept, 0);
  EXPECT_LT(n, 10000);
}

} // namespace
