// Dimension-ordering module: ranks across buffers, labels, model text.
#include <random>

#include "vamo/VamoOrder.h"
#include "vamo_test_util.h"

using vamo_test::Frames;
using vamo_test::numpyRows;
using vamo_test::Sink;
using vamo_test::Trainer;

namespace {

class Order : public vamo_test::LayerTest {
protected:
  void SetUp() override
  {
    LayerTest::SetUp();
    order = module<VamoOrder>("vamo.order");
    ASSERT_NE(order, nullptr);
    order->setReceiver(&sink);
  }
  VamoOrder *order = nullptr;
  Sink sink;
};

TEST_F(Order, RanksOfSmallCases)
{
  struct Case {
    std::vector<Frames> buffers;
    std::vector<std::vector<float>> ranks; // per buffer, frame after frame
  };
  // Ranks start at 0 and run over all buffers of a column. In the second case the sorted values
  // are -1, 0, 0.5, 2, 7, so 0.5 and -1 get 2 and 0, and the next buffer gets 4, 3, 1. The third
  // case ranks its two columns separately and interleaves them by frame.
  const Case cases[] = {
      {{{{5}, {1}, {3}}}, {{2, 0, 1}}},
      {{{{0.5f}, {-1}}, {{7}, {2}, {0}}}, {{2, 0}, {4, 3, 1}}},
      {{{{1, 9}, {2, 8}}}, {{0, 1, 1, 0}}},
  };
  for (const Case &c : cases) {
    // The width comes from the first frame, so a case added here needs a non-empty first buffer.
    Trainer t(c.buffers, static_cast<unsigned int>(c.buffers[0][0].size()));
    sink.trained.clear();
    ASSERT_EQ(t.run(order), 0);
    ASSERT_EQ(sink.trained.size(), 1u);
    for (size_t b = 0; b < c.ranks.size(); ++b)
      EXPECT_EQ(sink.trained[0][b].data, c.ranks[b]) << b;
  }
}

TEST_F(Order, RanksAgainstScipy)
{
  std::mt19937 gen(2);
  std::normal_distribution<float> dist(0.0f, 3.0f);
  std::vector<Frames> buffers(3);
  // The same frames in buffer order, because the reference must rank them as one set.
  Frames all;
  for (size_t b = 0; b < 3; ++b)
    for (int k = 0; k < 50 + 20 * static_cast<int>(b); ++k) {
      std::vector<float> f = {dist(gen), dist(gen), dist(gen)};
      buffers[b].push_back(f);
      all.push_back(f);
    }
  Trainer t(buffers, 3);
  ASSERT_EQ(t.run(order), 0);
  // scipy counts ordinal ranks from 1, hence the subtraction.
  const auto ref = numpyRows("from scipy.stats import rankdata\n"
                             "out = np.stack([rankdata(d[:, c], method='ordinal') - 1 "
                             "for c in range(3)], 1)",
                             all);
  ASSERT_EQ(ref.size(), all.size() * 3);
  // The row runs on across buffers: buffer 0 has 50 frames, so the first frame of buffer 1 is row
  // 50.
  size_t row = 0;
  for (size_t b = 0; b < 3; ++b)
    for (int k = 0; k < t.counts[b]; ++k, ++row)
      for (size_t c = 0; c < 3; ++c)
        ASSERT_EQ(sink.trained[0][b].data[static_cast<size_t>(k) * 3 + c], ref[row * 3 + c]);
  // The varsize pointer is handed on as it came.
  EXPECT_EQ(sink.trained[0][1].varsize, t.blocks[1].varsize);
}

TEST_F(Order, BlocksMustMatchSetup)
{
  Trainer t({{{1}, {2}}}, 1);
  ASSERT_EQ(t.setup(order), 0);
  // Setup announced 2 frames and the block now has 3. This module refuses such a block, whereas
  // normalisation grows to fit it.
  t.buffers[0].push_back({3});
  t.build();
  EXPECT_EQ(t.train(order, 0), -1);
  // Only one block exists, so the buffer count must be checked before a second block is read.
  EXPECT_EQ(order->train(0, 0, 2, t.blocks.data()), -1);
  EXPECT_TRUE(sink.trained.empty());
  // NaN values rank last instead of breaking the sort.
  Trainer n({{{std::nanf("")}, {2}, {1}}}, 1);
  ASSERT_EQ(n.run(order), 0);
  // 1 and 2 take ranks 0 and 1, and NaN takes 2. A plain less-than is no valid sort order once NaN
  // is present.
  EXPECT_EQ(sink.trained.back()[0].data, (std::vector<float>{2, 1, 0}));
}

TEST_F(Order, LabelsAreCutToSevenCharacters)
{
  Trainer t({{std::vector<float>(124, 1.0f)}}, 124);
  ASSERT_EQ(t.run(order), 0);
  ASSERT_EQ(sink.setupLabels.size(), 124u);
  EXPECT_EQ(sink.setupLabels[0], "Order0");
  EXPECT_EQ(sink.setupLabels[99], "Order99");
  // "Order123" has eight characters and loses its last, so labels are not unique: column 12 gets
  // the same one.
  EXPECT_EQ(sink.setupLabels[123], "Order12");
  EXPECT_EQ(sink.setupTracks, 1);
}

TEST_F(Order, FramesSendOneZeroPerCall)
{
  const char *labels[] = {"a", "b"};
  EXPECT_EQ(order->streamAttributes(true, 50, 3, 2, 1, labels, true, 7, 4), 0);
  EXPECT_EQ(sink.width, 2u);
  // The width is passed on but the incoming labels are not.
  EXPECT_TRUE(sink.labels.empty());
  float x[] = {4, 5, 6, 7};
  EXPECT_EQ(order->frames(0, 1, x, 2, 2), 0);
  // The input values do not matter, so even a null pointer with no frames sends a zero.
  EXPECT_EQ(order->frames(0, 1, nullptr, 0, 0), 0);
  EXPECT_EQ(sink.received, (Frames{{0}, {0}}));
  // Without a receiver the call fails.
  VamoOrder alone;
  EXPECT_EQ(alone.frames(0, 1, x, 2, 1), -1);
}

TEST_F(Order, ModelText)
{
  order_model_data &m = order->model;
  EXPECT_EQ(m.json_size(), 0u);
  char buf[64];
  EXPECT_EQ(m.to_json(buf, 0), nullptr);
  m.dimensions[0] = 3;
  m.dimensions[1] = -4;
  ASSERT_NE(m.to_json(buf, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "{\n\"dimensions\":[3,-4]\n}");
  // The text needs 23 characters and a terminator, so 20 bytes are too few. The failed call must
  // leave buf alone, since the checks below read it again.
  EXPECT_EQ(m.to_json(buf, 20), nullptr);
  EXPECT_EQ(vamo_test::pythonWords(std::string("import json\nprint(*json.loads('''") + buf +
                                   "''')['dimensions'])"),
            (std::vector<std::string>{"3", "-4"}));
  VamoOrder other;
  EXPECT_EQ(other.model.from_json(buf), 0);
  EXPECT_EQ(other.model.dimensions[1], -4);
  struct Case {
    const char *text;
    int result;
  };
  // Success needs an object whose dimensions entry is a non-empty array of numbers; one element is
  // enough.
  const Case cases[] = {{"{\"dimensions\":[5]}", 0},
                        {"{\"dimensions\":[]}", -1},
                        {"{}", -1},
                        {"{\"dimensions\":[\"a\"]}", -1},
                        {"{\"dimensions\":{\"a\":1}}", -1},
                        {"3", -1},
                        {"", -1}};
  for (const Case &c : cases)
    EXPECT_EQ(other.model.from_json(c.text), c.result) << c.text;
  testing::internal::CaptureStdout();
  EXPECT_EQ(other.model.from_json("{\"dimensions\""), -1);
  // The message must stand at the very start of the output.
  EXPECT_EQ(
      testing::internal::GetCapturedStdout().rfind("vamo.order model json parsing error:\n", 0),
      0u);
}

} // namespace
