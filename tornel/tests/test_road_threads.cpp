// Engine instances are independent: four on four threads at once give the
// records one gives alone.
#include <gtest/gtest.h>

#include <thread>

#include "road.h"
#include "road_modules.h"
#include "tornel/lib/multianalyses.h"
#include "tornel/lib/trn_flat.h"
#include "tornel/lib/trnlib.h"

namespace {

using namespace trn_2_103_6;

// Runs the same signal through one engine alone and then through four engines on four threads, and
// compares times and first amplitudes exactly. Each run creates, feeds, finishes and frees its own
// handle. The factory table is set up once before the threads start, and the results are read
// after the joins.
struct RunRecords {
  std::vector<double> times;
  std::vector<float> values;
  bool started = false;
};

RunRecords runOnce(int seed)
{
  AnaSyntCommonParams c;
  c.windowType = 6;
  c.windowSize = 2205;
  c.sampleRate = 44100;
  c.transposeMode = 3;
  c.vuRemix = 1;
  SpectrumParams s;
  RunRecords r;
  TRN_handleS *h =
      initMultiAnalyses(c, 2205.0 / 221.0, &s, nullptr, nullptr, nullptr, nullptr, 0, false);
  // A failed start is reported through the flag, which the test asserts on its own thread.
  if (!h)
    return r;
  r.started = true;
  std::vector<float> in(44100);
  for (std::size_t i = 0; i < in.size(); ++i)
    in[i] = float((i * 7 + std::size_t(seed)) % 113) / 113.0f;
  AmpldBSpecInfo rec[32];
  auto take = [&] {
    for (int n; (n = trn_2_103_6::getOutput(h->engine, rec, 32)) > 0;)
      for (int i = 0; i < n; ++i) {
        r.times.push_back(rec[i].time);
        // A record without amplitudes still adds an entry, -1, which keeps values in step with
        // times.
        r.values.push_back(rec[i].amplitudes.empty() ? -1.0f : rec[i].amplitudes[0]);
      }
  };
  for (std::size_t pos = 0; pos < in.size(); pos += 1000) {
    trn_process_f(h, in.data() + pos, int(std::min<std::size_t>(1000, in.size() - pos)));
    take();
  }
  while (trn_finish(h, 1) > 0)
    take();
  take();
  trn_deinit(h);
  return r;
}

TEST(RoadThreads, FourEnginesOnFourThreadsGiveTheSameRecords)
{
  trntest::roadInit();
  trntest::installTestModules();
  const RunRecords alone = runOnce(3);
  ASSERT_TRUE(alone.started);
  // The hop is 221 samples, so 41895 / 221 gives 189 whole hops after the first window: 190
  // records.
  ASSERT_EQ(alone.times.size(), std::size_t(1 + (44100 - 2205) / 221));
  RunRecords runs[4];
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&runs, t] { runs[t] = runOnce(3); });
  for (std::thread &t : threads)
    t.join();
  for (const RunRecords &r : runs) {
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.times, alone.times);
    EXPECT_EQ(r.values, alone.values);
  }
}

} // namespace
