// The sample buffer against a per-channel model, its edge cases, the sample
// conversions against numpy and a writer and a reader in two threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "testing/python.h"
#include "testing/thrown.h"
#include "testing/wait.h"
#include "tornel/kernel/TRNIOBuffer.h"

using namespace trn_2_103_6;

namespace {

// What the buffer holds: each channel's samples since the last reset.
struct Model {
  std::vector<std::vector<float>> channels;
  std::int64_t readPos = 0;
  explicit Model(int n) : channels(static_cast<std::size_t>(n)) {}
  std::int64_t available() const
  {
    std::int64_t least = INT64_MAX;
    for (const auto &c : channels)
      least = std::min<std::int64_t>(least, static_cast<std::int64_t>(c.size()));
    return least - readPos;
  }
};

TEST(IOBuffer, MatchesAModelOnRandomRuns)
{
  for (int nch : {2, 3})
    for (unsigned seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE("channels " + std::to_string(nch) + " seed " + std::to_string(seed));
      std::mt19937 rng(seed);
      TRNIOBuffer b;
      ASSERT_TRUE(b.initBuffers(7, nch));
      Model m(nch);
      float next = 1.0f;
      for (int step = 0; step < 3000; ++step) {
        const int op = static_cast<int>(rng() % 100);
        const int count = static_cast<int>(rng() % 23);
        if (op < 45) { // one channel
          const int c = static_cast<int>(rng() % nch);
          std::vector<float> s(static_cast<std::size_t>(count));
          for (float &x : s)
            x = next++;
          identicGetMax<float> mod(0.0f);
          const float max = b.storeData(s.data(), count, c, mod);
          EXPECT_EQ(max, count ? s.back() : 0.0f);
          m.channels[c].insert(m.channels[c].end(), s.begin(), s.end());
        } else if (op < 55) { // zeros
          const int c = static_cast<int>(rng() % nch);
          b.fillData(count, c);
          m.channels[c].insert(m.channels[c].end(), static_cast<std::size_t>(count), 0.0f);
        } else if (op < 62) { // interleaved, when the channels are level
          bool level = true;
          for (const auto &ch : m.channels)
            level = level && ch.size() == m.channels[0].size();
          std::vector<double> s(static_cast<std::size_t>(count * nch));
          for (double &x : s)
            x = next++;
          if (level) {
            b.storeData(s.data(), count);
            for (int f = 0; f < count; ++f)
              for (int c = 0; c < nch; ++c)
                m.channels[c].push_back(static_cast<float>(s[f * nch + c]));
          } else {
            EXPECT_THROW(b.storeData(s.data(), count), TRNError);
          }
        } else if (op < 88) { // read
          std::vector<float> out(static_cast<std::size_t>(count * nch), -1.0f);
          const int n = b.getData(out.data(), count);
          const std::int64_t want = std::min<std::int64_t>(count, m.available());
          ASSERT_EQ(n, want);
          for (int f = 0; f < n; ++f)
            for (int c = 0; c < nch; ++c)
              ASSERT_EQ(out[f * nch + c], m.channels[c][m.readPos + f]);
          for (std::size_t i = static_cast<std::size_t>(n * nch); i < out.size(); ++i)
            ASSERT_EQ(out[i], -1.0f); // untouched
          m.readPos += n;
        } else if (op < 97) { // skip
          const int n = b.skipData(count);
          ASSERT_EQ(n, std::min<std::int64_t>(count, m.available()));
          m.readPos += n;
        } else {
          b.reset();
          m = Model(nch);
        }
        ASSERT_EQ(b.readPosition(), m.readPos);
        ASSERT_EQ(b.availableFrames(), m.available());
        for (int c = 0; c < nch; ++c)
          ASSERT_EQ(b.writePosition(c), static_cast<std::int64_t>(m.channels[c].size()));
        // Blocks between the reader and the slowest writer, and no more than
        // two beyond what the fastest writer holds.
        std::size_t longest = 0;
        for (const auto &ch : m.channels)
          longest = std::max(longest, ch.size());
        ASSERT_LE(static_cast<std::int64_t>(b.filledBlocks()) * 7,
                  static_cast<std::int64_t>(longest) - (m.readPos / 7) * 7 + 2 * 7);
      }
    }
}

TEST(IOBuffer, EdgeCases)
{
  TRNIOBuffer b;
  ASSERT_TRUE(b.initBuffers(4, 2));
  float out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(b.getData(out, 4), 0); // empty
  EXPECT_EQ(out[0], 9.0f);

  const float s[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  identic<float> id;
  b.storeData(s, 4, 0, id);
  EXPECT_EQ(b.filledBlocks(), 2u); // a full block is never the write block
  b.storeData(s, 1, 1, id);
  EXPECT_EQ(b.getData(out, 4), 1); // the slower channel limits the read
  EXPECT_EQ(out[0], 0.1f);
  EXPECT_EQ(out[1], 0.1f);
  EXPECT_FALSE(b.initBuffers(8, 2)); // holds blocks
  EXPECT_EQ(b.getNumChannels(), 2);
  EXPECT_EQ(b.getBufferFrames(), 4);
  EXPECT_EQ(b.writePosition(5), 0); // no such channel
  EXPECT_EQ(b.writePosition(-1), 0);
  EXPECT_THROW(b.storeData(s, 1, 2, id), TRNError);

  EXPECT_EQ(tavotest::thrownText([&] { b.storeData(s, 2); }),
            "TRNIOBuffer::storeData cannot write store multi channel input if write positions are "
            "not synchone)");

  b.reset();
  EXPECT_EQ(b.filledBlocks(), 0u);
  EXPECT_EQ(b.freeBlocks(), 2u);
  EXPECT_EQ(b.readPosition(), 0);
  EXPECT_EQ(b.getData(out, 4), 0);
  EXPECT_FALSE(b.initBuffers(4, 3)); // still holds (recycled) blocks

  TRNIOBuffer none;
  EXPECT_EQ(none.getData(out, 4), 0); // no channels: 0, never negative
  EXPECT_EQ(none.availableFrames(), 0);
  EXPECT_FALSE(none.initBuffers(0, 2));
  EXPECT_FALSE(none.initBuffers(-3, 2));
  EXPECT_FALSE(none.initBuffers(4, 0));
  EXPECT_FALSE(none.initBuffers(1 << 20, 1 << 20)); // a block too large
  EXPECT_TRUE(none.initBuffers(4, 1));
}

TEST(IOBuffer, ResetIOBufferPreallocates)
{
  TRNIOBuffer *b = createIOBuffer(5, 2, nullptr);
  ASSERT_NE(b, nullptr);
  const float s[10] = {};
  storeData(b, s, 5); // two blocks
  EXPECT_EQ(resetIOBuffer(b, 0), 2);
  EXPECT_EQ(getNumAvailableFrames(b), 0);
  EXPECT_EQ(resetIOBuffer(b, 3 * 5 + 1), 4);
  EXPECT_EQ(b->freeBlocks(), 4u);
  // Streaming through the preallocated blocks takes them in turn.
  storeData(b, s, 5);
  storeData(b, s, 5);
  EXPECT_EQ(b->freeBlocks() + b->filledBlocks(), 4u);
  deleteIOBuffer(b);
  deleteIOBuffer(nullptr);
  EXPECT_EQ(createIOBuffer(0, 2, nullptr), nullptr);
}

TEST(IOBuffer, PositionsPastTheIntRange)
{
  // 2^31 frames stream through in about 13.5 hours at 44.1 kHz.
  constexpr int kBlock = 1 << 16;
  TRNIOBuffer *b = createIOBuffer(kBlock, 1, nullptr);
  ASSERT_NE(b, nullptr);
  const std::vector<float> zeros(kBlock, 0.0f);
  identic<float> id;
  std::int64_t written = 0;
  while (written <= INT_MAX) {
    b->storeData(zeros.data(), kBlock, 0, id);
    ASSERT_EQ(skipData(b, kBlock), kBlock);
    written += kBlock;
  }
  const float tail[3] = {0.25f, -0.5f, 0.75f};
  storeData(b, tail, 3, 0);
  EXPECT_EQ(b->writePosition(0), written + 3);
  EXPECT_EQ(b->readPosition(), written);
  EXPECT_EQ(writePos(b, 0), INT_MAX);
  EXPECT_EQ(readPos(b), INT_MAX);
  EXPECT_EQ(getNumAvailableFrames(b), 3);
  float out[4] = {9, 9, 9, 9};
  EXPECT_EQ(getData(b, out, 4), 3);
  EXPECT_EQ(out[0], 0.25f);
  EXPECT_EQ(out[1], -0.5f);
  EXPECT_EQ(out[2], 0.75f);
  EXPECT_EQ(out[3], 9.0f);
  EXPECT_LE(b->filledBlocks() + b->freeBlocks(), 3u);
  deleteIOBuffer(b);
}

TEST(IOBuffer, NullBufferTexts)
{
  const std::string m = "called with uninitialized iob pointer";
  short sh;
  float f = 0;
  const std::pair<std::string, std::function<void()>> cases[] = {
      {"getData(TRNIOBuffer* iob,OTYPE *out, int numFrames)", [&] { getData(nullptr, &sh, 1); }},
      {"storeData(TRNIOBuffer* iob,const REAL *out, int numSamples, int channel, VALUE_MOD&)",
       [&] { storeData(nullptr, &f, 1, 0); }},
      {"storeData(TRNIOBuffer* iob,const REAL *out, int numSamples, VALUE_MOD&)",
       [&] { storeData(nullptr, &f, 1); }},
      {"resetIOBuffer(TRNIOBuffer* iob)", [] { resetIOBuffer(nullptr, 0); }},
      {"getNumChannels(TRNIOBuffer* iob)", [] { getNumChannels(nullptr); }},
      {"readPos(TRNIOBuffer* iob)", [] { readPos(nullptr); }},
      {"writePos(TRNIOBuffer* iob, int chan)", [] { writePos(nullptr, 0); }},
      {"getBufferFrames(TRNIOBuffer* iob)", [] { getBufferFrames(nullptr); }},
      {"getNumAvailableFrames(TRNIOBuffer* iob)", [] { getNumAvailableFrames(nullptr); }},
      {"skipData(TRNIOBuffer* iob, int numFrames)", [] { skipData(nullptr, 1); }},
  };
  for (const auto &c : cases) {
    try {
      c.second();
      ADD_FAILURE() << c.first;
    } catch (const TRNError &e) {
      EXPECT_EQ(e.what(), c.first + m);
      EXPECT_EQ(e.getType(), 48);
      EXPECT_EQ(e.getCode(), -1);
    }
  }
}

TEST(IOBuffer, ConversionsAgainstNumpy)
{
  std::vector<float> x = {1.0f,  -1.0f, 0.5f,  -0.5f,       1.5f,    -2.0f,        0.0f,
                          -0.0f, 1e-6f, 0.25f, 0.99999994f, -0.999f, 3.0517578e-5f};
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-1.2f, 1.2f);
  for (int i = 0; i < 500; ++i)
    x.push_back(u(rng));
  const int n = static_cast<int>(x.size());
  TRNIOBuffer b;
  ASSERT_TRUE(b.initBuffers(16, 1));
  identic<float> mod;
  b.storeData(x.data(), n, 0, mod);
  std::vector<short> s(x.size());
  std::vector<int> in(x.size());
  std::vector<double> d(x.size());
  ASSERT_EQ(b.getData(s.data(), n), n);
  b.reset();
  b.storeData(x.data(), n, 0, mod);
  ASSERT_EQ(b.getData(in.data(), n), n);
  b.reset();
  b.storeData(x.data(), n, 0, mod);
  ASSERT_EQ(b.getData(d.data(), n), n);

  const std::vector<double> ref = tavotest::numpy(
      "x = ins[0].astype(np.float64)\n"
      "s = np.where(x >= 1, 32767, np.where(x <= -1, -32767, np.rint(x * 32767)))\n"
      "i = np.where(x >= 1, 2147483647, np.where(x <= -1, -2147483648, np.rint(x * 2147483648)))\n"
      "out = np.concatenate([s, i])",
      {x});
  ASSERT_EQ(ref.size(), 2 * x.size());
  for (int k = 0; k < n; ++k) {
    SCOPED_TRACE(x[k]);
    EXPECT_EQ(s[k], ref[k]);
    EXPECT_EQ(in[k], ref[n + k]);
    EXPECT_EQ(d[k], static_cast<double>(x[k]));
  }
  EXPECT_EQ(s[0], 32767);
  EXPECT_EQ(s[1], -32767);
  EXPECT_EQ(s[2], 16384);
  EXPECT_EQ(in[1], -2147483647 - 1);
}

TEST(IOBuffer, ModifiersGatherTheLargestMagnitude)
{
  TRNIOBuffer b;
  ASSERT_TRUE(b.initBuffers(8, 1));
  const float s[4] = {0.5f, -3.0f, 2.0f, 0.25f};
  scaleAndLimit<float> mod(0.0f, 0.5f);
  EXPECT_EQ(b.storeData(s, 4, 0, mod), 3.0f);
  float out[4];
  ASSERT_EQ(b.getData(out, 4), 4);
  EXPECT_EQ(out[0], 0.25f);
  EXPECT_EQ(out[1], -1.0f); // limited
  EXPECT_EQ(out[2], 1.0f);
  EXPECT_EQ(out[3], 0.125f);
}

TEST(IOBuffer, WriterAndReaderThreads)
{
  TRNIOBuffer b;
  ASSERT_TRUE(b.initBuffers(64, 2));
  constexpr int kFrames = 200000;
  std::thread writer([&] {
    std::vector<float> block(37 * 2);
    for (int done = 0; done < kFrames;) {
      // Keep at most a few blocks ahead of the reader.
      if (b.writePosition(0) - b.readPosition() > 64 * 8) {
        std::this_thread::yield();
        continue;
      }
      const int n = std::min(37, kFrames - done);
      for (int i = 0; i < n; ++i) {
        block[2 * i] = static_cast<float>(done + i);
        block[2 * i + 1] = -static_cast<float>(done + i);
      }
      b.storeData(block.data(), n);
      done += n;
    }
  });
  std::vector<float> out(50 * 2);
  int got = 0;
  bool ok = true;
  const auto deadline = tavotest::hangDeadline();
  while (got < kFrames && std::chrono::steady_clock::now() < deadline) {
    const int n = b.getData(out.data(), 50);
    for (int i = 0; i < n; ++i)
      ok = ok && out[2 * i] == static_cast<float>(got + i) &&
           out[2 * i + 1] == -static_cast<float>(got + i);
    got += n;
    if (n == 0)
      std::this_thread::yield();
  }
  writer.join();
  EXPECT_EQ(got, kFrames);
  EXPECT_TRUE(ok);
  EXPECT_LE(b.filledBlocks() + b.freeBlocks(), 12u); // blocks circulate
}

} // namespace
