// Sample ring, hop buffer and windower.
#include <gtest/gtest.h>

#include <vector>

#include "roradi/hop_buffers.h"

namespace {

// Records every call: the sample count at the call, the window and the fresh part.
struct Recorder : AbstractHopBufferCallback<float> {
  struct Call {
    size_t at;
    std::vector<float> window, fresh;
  };
  std::vector<Call> calls;
  size_t pushed = 0;
  void operator()(const float *w, size_t n, const float *fresh, size_t m) override
  {
    ASSERT_GE(fresh, w);
    ASSERT_EQ(fresh + m, w + n); // fresh is the tail of the window
    calls.push_back({pushed, std::vector<float>(w, w + n), std::vector<float>(fresh, fresh + m)});
  }
};

std::vector<float> ramp(size_t from, size_t n)
{
  std::vector<float> v;
  for (size_t i = 0; i < n; ++i)
    v.push_back(float(from + i));
  return v;
}

} // namespace

TEST(HopBuffers, FirstWindowWhenFullThenEveryHop)
{
  Recorder rec;
  CallbackHopBuffer<float> b(1104, 222, &rec);
  for (size_t i = 0; i < 1104 + 3 * 222; ++i) {
    rec.pushed = i + 1;
    b.push(float(i));
  }
  ASSERT_EQ(rec.calls.size(), 4u);
  EXPECT_EQ(rec.calls[0].at, 1104u);
  EXPECT_EQ(rec.calls[0].window, ramp(0, 1104));
  EXPECT_EQ(rec.calls[0].fresh.size(), 1104u);
  for (size_t c = 1; c < 4; ++c) {
    EXPECT_EQ(rec.calls[c].at, 1104 + 222 * c);
    EXPECT_EQ(rec.calls[c].window, ramp(222 * c, 1104));
    EXPECT_EQ(rec.calls[c].fresh, ramp(1104 + 222 * (c - 1), 222));
  }

  Recorder few;
  CallbackHopBuffer<float> c(1104, 222, &few);
  const auto samples = ramp(0, 1103);
  c.push(samples.data(), samples.size()); // the array form pushes one by one
  EXPECT_TRUE(few.calls.empty());
  c.push(1103.0f);
  EXPECT_EQ(few.calls.size(), 1u);

  // A hop longer than the window: every window is wholly fresh.
  Recorder sparse;
  CallbackHopBuffer<float> d(3, 5, &sparse);
  for (size_t i = 0; i < 13; ++i) {
    sparse.pushed = i + 1;
    d.push(float(i));
  }
  ASSERT_EQ(sparse.calls.size(), 3u);
  EXPECT_EQ(sparse.calls[1].at, 8u);
  EXPECT_EQ(sparse.calls[1].window, ramp(5, 3));
  EXPECT_EQ(sparse.calls[2].fresh, ramp(10, 3));

  // Without storage nothing is taken.
  CircularBuffer<float> none;
  none.push(1.0f);
  EXPECT_EQ(none.position, 0u);
  CircularBuffer<float> ring(3, 7.0f);
  EXPECT_EQ(ring.buffer[2], 7.0f);
  ring.push(1.0f);
  ring.push(2.0f);
  ring.push(3.0f);
  ring.push(4.0f);
  EXPECT_EQ(ring.position, 1u);
  EXPECT_EQ(ring.buffer[0], 4.0f);
}

TEST(HopBuffers, WindowerQueuesTheFirstSampleIndex)
{
  Windower w(1104, 222);
  std::vector<std::pair<uint64_t, float>> got; // index and first sample
  auto drain = [&] {
    while (!w.empty()) {
      got.push_back({w.front().first, w.front().second[0]});
      EXPECT_EQ(w.front().second.length, int(w.capacity));
      w.pop();
    }
  };
  for (size_t i = 0; i < 1104 + 222; ++i) {
    w.push(float(i));
    drain();
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], std::make_pair(uint64_t(0), 0.0f));
  EXPECT_EQ(got[1], std::make_pair(uint64_t(222), 222.0f));
  EXPECT_EQ(w.sampleCount, 1104u + 222u);

  // restart: fresh buffers, the next window after W new samples, the count goes on.
  got.clear();
  w.restart(500, 100);
  const size_t before = w.sampleCount;
  for (size_t i = 0; i < 499; ++i)
    w.push(-1.0f);
  EXPECT_TRUE(w.empty());
  w.push(-2.0f);
  drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, w.sampleCount - 500);
  EXPECT_EQ(got[0].first, before);

  // reset: indices from 0 again, after W new samples.
  got.clear();
  w.reset();
  for (size_t i = 0; i < 500; ++i)
    w.push(float(i));
  drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], std::make_pair(uint64_t(0), 0.0f));

  Windower empty;
  empty.push(1.0f);
  EXPECT_TRUE(empty.empty());
}
