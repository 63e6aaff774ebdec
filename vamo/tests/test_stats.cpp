// Statistics module: learning, model text, blends, standardising.
#include <cmath>
#include <cstdlib>
#include <random>

#include "vamo/VamoStats.h"
#include "vamo_test_util.h"

using vamo_test::Frames;
using vamo_test::numpyRows;
using vamo_test::pythonWords;
using vamo_test::Sink;
using vamo_test::Trainer;

namespace {

// Each test gets a fresh module made through the layer, with sink as its receiver, so what the
// module hands on can be read back from sink. The fixture never deletes stats: the pointer is
// taken from the object the layer made.
class Stats : public vamo_test::LayerTest {
protected:
  void SetUp() override
  {
    LayerTest::SetUp();
    stats = module<VamoStats>("vamo.stats");
    // module() gives null when no object was made or its module is of another type. The fatal
    // assertion leaves SetUp before the next line uses the pointer, and googletest then skips the
    // test body.
    ASSERT_NE(stats, nullptr);
    stats->setReceiver(&sink);
  }
  VamoStats *stats = nullptr;
  Sink sink;
};

// The three frames (1,10), (3,30) and (2,20) sit in two buffers but count as one set: the means
// are 2 and 20, and the variance of the first column is (1 + 1 + 0) / 3 = 2/3, dividing by the
// count and not by the count less one.
TEST_F(Stats, ModelTextByteForByte)
{
  Trainer t({{{1, 10}, {3, 30}}, {{2, 20}}}, 2);
  testing::internal::CaptureStdout();
  ASSERT_EQ(t.setup(stats), 0);
  ASSERT_EQ(t.train(stats, 0), 0);
  testing::internal::GetCapturedStdout();
  const std::string head = "{ \"num\":  [3,3],\n"
                           "  \"min\":  [1,10],\n"
                           "  \"max\":  [3,30],\n"
                           "  \"mean\": [2,20],\n"
                           "  \"std\":  [";
  vamo_model_data *m = stats->getmodel();
  const std::string expected = vamo_test::modelText(m);
  // json_size() includes the terminating null, hence one more than the string length.
  EXPECT_EQ(m->json_size(), expected.size() + 1);
  // rfind with position 0 can match only at the start, so this is a prefix test. The deviations
  // are left out of head because they are compared as numbers below.
  ASSERT_EQ(expected.rfind(head, 0), 0u) << expected;
  EXPECT_EQ(expected.substr(expected.size() - 3), "]\n}") << expected;
  // The deviations with every digit: sqrt(2/3) and ten times that.
  char *end = nullptr;
  // Parsing starts right behind the opening bracket, where head ends. strtod leaves end on the
  // comma, and the second number is read from one past it.
  const double std0 = std::strtod(expected.c_str() + head.size(), &end);
  ASSERT_EQ(*end, ',') << expected;
  const double std1 = std::strtod(end + 1, &end);
  EXPECT_NEAR(std0, std::sqrt(2.0 / 3.0), 1e-15);
  EXPECT_NEAR(std1, 10 * std::sqrt(2.0 / 3.0), 1e-14);
  std::vector<char> buf(expected.size() + 1, 'x');
  // The size passed is one less than json_size(), room for the characters but not for the null.
  // The call has to refuse before writing, which the 'x' fill makes visible.
  EXPECT_EQ(m->to_json(buf.data(), static_cast<unsigned int>(expected.size())), nullptr);
  EXPECT_EQ(buf[0], 'x') << "nothing written";
  EXPECT_EQ(m->to_json(buf.data(), 0), nullptr);
  // Reads back.
  VamoStats other;
  EXPECT_EQ(other.model.from_json(expected.c_str()), 0);
  EXPECT_EQ(vamo_test::modelText(&other.model), expected);
}

// Pass 0 gathers the statistics and prints a line for each buffer; pass 1 prints only its header,
// since the statistics are already there.
TEST_F(Stats, TrainingTracesOnStandardOutput)
{
  Trainer t({{{1}}, {{2}}}, 1);
  ASSERT_EQ(t.setup(stats), 0);
  testing::internal::CaptureStdout();
  t.train(stats, 0);
  t.train(stats, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string head = "virtual int VamoStats::train(int, int, int, const vamo_buffer *)\n"
                           "  itercount 0 trackindex 0 numbuf 2\n  stats calc buf 0  data ";
  EXPECT_EQ(out.substr(0, head.size()), head);
  EXPECT_NE(out.find("  stats calc buf 1  data "), std::string::npos);
  EXPECT_NE(out.find("virtual int VamoStats::train(int, int, int, const vamo_buffer *)\n"
                     "  itercount 1 trackindex 0 numbuf 2\n"),
            std::string::npos);
  // The search starts at the second pass, because the first one does print this text. The check
  // above has to come first: if "itercount 1" were absent, find would start at npos and this line
  // would pass without testing anything.
  EXPECT_EQ(out.find("stats calc buf", out.find("itercount 1")), std::string::npos);
}

TEST_F(Stats, ModelTextsThatReadOrFail)
{
  // columns is compared only for texts that are accepted; for the refused ones the 0 is a filler.
  struct Case {
    const char *text;
    int result;
    size_t columns;
  };
  // An empty object is a valid model without columns, while an empty text, a top-level array, an
  // object in place of an array and a string among the numbers are refused. A comment ahead of the
  // object is accepted.
  const Case cases[] = {
      {"{}", 0, 0},
      {"", -1, 0},
      {"[1,2]", -1, 0},
      {"{\"num\":{\"a\":1}}", -1, 0},
      {"{\"num\":[1],\"min\":[\"x\"],\"max\":[1],\"mean\":[1],\"std\":[1]}", -1, 0},
      {"// comment\n{\"num\":[2],\"min\":[0],\"max\":[1],\"mean\":[0.5],\"std\":[0.5]}", 0, 1},
  };
  for (const Case &c : cases) {
    // A new object for each text, so that columns read from one case cannot show up in the next.
    VamoStats s;
    testing::internal::CaptureStdout();
    EXPECT_EQ(s.model.from_json(c.text), c.result) << c.text;
    testing::internal::GetCapturedStdout();
    if (c.result == 0) {
      EXPECT_EQ(s.model.num.size(), c.columns) << c.text;
    }
  }
  VamoStats s;
  testing::internal::CaptureStdout();
  EXPECT_EQ(s.model.from_json(nullptr), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no message for a null text";
  testing::internal::CaptureStdout();
  EXPECT_EQ(s.model.from_json("{\"num\": [1,"), -1);
  const std::string parse = testing::internal::GetCapturedStdout();
  // Only the fixed parts are compared, the heading and the echoed input after "in"; the parser's
  // own message between them is left open.
  EXPECT_EQ(parse.rfind("vamo.stats model json parsing error:\n", 0), 0u) << parse;
  EXPECT_NE(parse.find("\nin\n{\"num\": [1,\n"), std::string::npos) << parse;
  // Nesting far deeper than any stack: refused, not a crash.
  const std::string deep(2000000, '[');
  testing::internal::CaptureStdout();
  EXPECT_EQ(s.model.from_json(deep.c_str()), -1);
  EXPECT_EQ(
      testing::internal::GetCapturedStdout().rfind("vamo.stats model json parsing error:\n", 0),
      0u);
}

// Only min is short, with two values against three, and it shows as the 2 in the last line. The
// input text is echoed in full before the sizes.
TEST_F(Stats, DimensionMismatchLines)
{
  const char *text = "{\"num\":[1,2,3],\"min\":[1,2],\"max\":[1,2,3],\"mean\":[1,2,3],"
                     "\"std\":[1,2,3]}";
  testing::internal::CaptureStdout();
  EXPECT_EQ(stats->model.from_json(text), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, std::string("vamo.stats model dimension mismatch error in\n\n") + text +
                     "\n3 =? 2 =? 3 =? 3 =? 3 =? 3\n");
}

// After a setup with width 2 and height 1, only that shape is accepted. 1 x 2 holds just as many
// values and is still refused, so width and height are compared one by one and not as a product.
TEST_F(Stats, LabelsGetNormAndSizesAreChecked)
{
  // Never set up: 1 x 1 only.
  EXPECT_EQ(stats->streamAttributes(false, 100, 0, 2, 1, nullptr, false, 0, 1), -1);
  EXPECT_EQ(stats->streamAttributes(false, 100, 0, 1, 1, nullptr, false, 0, 1), 0);
  Trainer t({{{1, 2}}}, 2);
  ASSERT_EQ(t.setup(stats), 0);
  const char *labels[] = {"a", "b"};
  EXPECT_EQ(stats->streamAttributes(false, 100, 0, 2, 1, labels, false, 0, 1), 0);
  EXPECT_EQ(sink.labels, (std::vector<std::string>{"aNorm", "bNorm"}));
  EXPECT_EQ(stats->streamAttributes(false, 100, 0, 2, 1, nullptr, false, 0, 1), 0);
  EXPECT_TRUE(sink.labels.empty());
  EXPECT_EQ(stats->streamAttributes(false, 100, 0, 3, 1, labels, false, 0, 1), -1);
  EXPECT_EQ(stats->streamAttributes(false, 100, 0, 1, 2, labels, false, 0, 1), -1);
}

TEST_F(Stats, HostSizesAreChecked)
{
  Trainer t({{{1}}, {{2}}}, 1);
  TaVoStreamAttributes *a = &t.attrs;
  TaVoStreamAttributes *two[] = {a, a};
  // sink.setupBuffers starts at -1, so finding it unchanged afterwards shows that the refused
  // setup never reached the receiver.
  EXPECT_EQ(stats->setup(2, 2, t.counts.data(), two), -1) << "one track only";
  EXPECT_EQ(sink.setupBuffers, -1) << "nothing passed on";
  ASSERT_EQ(t.setup(stats), 0);
  EXPECT_EQ(sink.setupBuffers, 2);
  testing::internal::CaptureStdout();
  EXPECT_EQ(stats->train(0, 0, 1, t.blocks.data()), -1) << "numbuf differs from setup";
  // blocks holds two entries, so the count must be refused before a third one is read.
  EXPECT_EQ(stats->train(0, 0, 3, t.blocks.data()), -1);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(sink.trained.empty());
}

TEST_F(Stats, VariableSizesClampedAndEmptyColumns)
{
  // Three columns; the third never receives a value; counts out of range clamp.
  Trainer t({{{1, 5, 9}, {3, 7, 9}, {100, 100, 100}}}, 3);
  // The constructor has already built the blocks with varSize off. build() must run again after
  // these fields change, or the blocks would keep null size pointers.
  t.varSize = true;
  t.varsize = {{2, 9, -4}};
  t.build();
  testing::internal::CaptureStdout();
  ASSERT_EQ(t.setup(stats), 0);
  ASSERT_EQ(t.train(stats, 0), 0);
  testing::internal::GetCapturedStdout();
  const stats_model_data &m = stats->model;
  // The frame sizes 2, 9 and -4 act as 2, 3 and 0. The first frame fills columns 0 and 1, the
  // second all three, and the last none, so its 100s never count. Column 2 holds the single value
  // 9, with deviation 0.
  EXPECT_EQ(m.num, (std::vector<uint64_t>{2, 2, 1}));
  EXPECT_DOUBLE_EQ(m.mean[0], 2.0);
  EXPECT_DOUBLE_EQ(m.mean[2], 9.0);
  EXPECT_DOUBLE_EQ(m.std[2], 0.0);

  // The same module is set up and trained again, and m, being a reference, shows the new
  // statistics. With one value used out of two, column 1 stays empty, and its minimum and maximum
  // must read 0 and not some starting extreme.
  Trainer e({{{1, 5}}}, 2);
  e.varSize = true;
  e.varsize = {{1}};
  e.build();
  testing::internal::CaptureStdout();
  ASSERT_EQ(e.setup(stats), 0);
  ASSERT_EQ(e.train(stats, 0), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(m.num[1], 0u);
  EXPECT_EQ(m.mean[1], 0.0);
  EXPECT_EQ(m.std[1], 0.0);
  EXPECT_EQ(m.min[1], 0.0);
  EXPECT_EQ(m.max[1], 0.0);
}

TEST_F(Stats, ConstantColumnHasStdZeroAndAReadableText)
{
  // 0.3 squared in single precision rounds down: the variance of the running
  // sums is negative, whose square root would be NaN.
  Frames f(7, {0.3f, 1.0f});
  f.push_back({0.3f, 2.0f});
  Trainer t({f}, 2);
  testing::internal::CaptureStdout();
  ASSERT_EQ(t.run(stats), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(stats->model.std[0], 0.0);
  const std::string text = vamo_test::modelText(stats->getmodel());
  EXPECT_EQ(text.find("nan"), std::string::npos) << text;
  // Python's json reads the text.
  const std::string code =
      "import json\nm = json.loads('''" + text + "''')\nprint(len(m['num']), m['std'][0])";
  // Python prints an integer as 0 and a float as 0.0, so the expected "0" also fixes how a zero
  // deviation is written.
  EXPECT_EQ(pythonWords(code), (std::vector<std::string>{"2", "0"}));
  // A constant column standardises to x - mean.
  ASSERT_EQ(stats->streamAttributes(false, 100, 0, 2, 1, nullptr, false, 0, 1), 0);
  float x[] = {0.5f, 1.0f};
  ASSERT_EQ(stats->frames(0, 1, x, 2, 1), 0);
  // Dividing by a deviation of 0 would give infinity here; the expected value is the plain
  // difference, about 0.2.
  EXPECT_FLOAT_EQ(sink.received.back()[0], static_cast<float>(0.5 - 0.3f));
}

// A model is stored as its text: every value reads back unchanged.
TEST_F(Stats, ModelTextKeepsEveryDigit)
{
  // The model is filled by hand with the same five values in a different order per array, so
  // arrays swapped on writing or reading would show. 0.30000000000000004 needs 17 significant
  // digits; with fewer it would come back as 0.3. All arrays have five entries because unequal
  // lengths are refused.
  stats_model_data m;
  m.min = {-1234567.891, 0.30000000000000004, 1e-300, 1e300, 123456789};
  m.max = {1e300, 123456789, -1234567.891, 0.30000000000000004, 1e-300};
  m.mean = {0.30000000000000004, 1e-300, 1e300, 123456789, -1234567.891};
  m.std = {123456789, -1234567.891, 0.30000000000000004, 1e-300, 1e300};
  m.num = {1, 2, 3, 4, 5};
  VamoStats back;
  ASSERT_EQ(back.model.from_json(m.text().c_str()), 0) << m.text();
  EXPECT_EQ(back.model.min, m.min) << m.text();
  EXPECT_EQ(back.model.max, m.max);
  EXPECT_EQ(back.model.mean, m.mean);
  EXPECT_EQ(back.model.std, m.std);
}

// JSON has no NaN. One NaN frame makes the mean NaN, it is written as null, and reading null gives
// NaN again, so such a model still loads.
TEST_F(Stats, NonFiniteStatisticsWrittenAsNull)
{
  const float nan = std::nanf("");
  Trainer t({{{nan}, {1}}}, 1);
  testing::internal::CaptureStdout();
  t.setup(stats);
  t.train(stats, 0);
  testing::internal::GetCapturedStdout();
  const std::string text = vamo_test::modelText(stats->getmodel());
  EXPECT_NE(text.find("\"mean\": [null]"), std::string::npos) << text;
  VamoStats back;
  EXPECT_EQ(back.model.from_json(text.c_str()), 0);
  EXPECT_TRUE(std::isnan(back.model.mean[0]));
}

TEST_F(Stats, BlendsOfTenAndTwentyPercent)
{
  Trainer t({{{1, 4}, {3, 8}}, {{5, 0}}}, 2);
  testing::internal::CaptureStdout();
  ASSERT_EQ(t.run(stats), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(stats->maxiter(), 3);
  double measure = 7;
  // The module asks for a fixed three passes: converged() says no and leaves the caller's measure
  // untouched, which the odd starting value 7 shows.
  EXPECT_FALSE(stats->converged(&measure));
  EXPECT_EQ(measure, 7);
  ASSERT_EQ(sink.trained.size(), 3u);
  EXPECT_EQ(sink.iterations, (std::vector<int>{0, 1, 2}));
  // Iteration 0 hands on the caller's data; 1 and 2 blend by 0.1 and 0.2.
  const double mean[2] = {3, 4};
  const double sd[2] = {std::sqrt(8.0 / 3), std::sqrt(32.0 / 3)};
  for (int it = 0; it < 3; ++it)
    for (size_t b = 0; b < 2; ++b)
      for (int k = 0; k < t.counts[b]; ++k)
        for (int c = 0; c < 2; ++c) {
          const double x = t.buffers[b][static_cast<size_t>(k)][static_cast<size_t>(c)];
          const double m = 0.1 * it;
          // For example, in iteration 2 the value 1 in column 0 standardises to (1 - 3) / 1.633 =
          // -1.225, and the blend is -1.225 * 0.2 + 1 * 0.8 = 0.555.
          const double y = (x - mean[c]) / sd[c] * m + x * (1 - m);
          EXPECT_NEAR(sink.trained[static_cast<size_t>(it)][b].data[static_cast<size_t>(k * 2 + c)],
                      y, 2e-6 * (1 + std::fabs(y)))
              << "iteration " << it << " buffer " << b << " frame " << k << " column " << c;
        }
  EXPECT_EQ(sink.trained[1][0].varsize, t.blocks[0].varsize);
}

TEST_F(Stats, StatisticsAgainstNumpy)
{
  std::mt19937 gen(7);
  std::normal_distribution<float> dist(3.0f, 2.0f);
  Frames all;
  std::vector<Frames> buffers(3);
  // The buffers hold 150, 190 and 230 frames, 570 in all. Each column is scaled by its number plus
  // one, so mixed-up columns would give clearly different statistics.
  for (size_t b = 0; b < buffers.size(); ++b)
    for (int k = 0; k < 150 + 40 * static_cast<int>(b); ++k) {
      std::vector<float> f;
      for (int c = 0; c < 4; ++c)
        f.push_back(dist(gen) * static_cast<float>(c + 1));
      buffers[b].push_back(f);
      all.push_back(f);
    }
  Trainer t(buffers, 4);
  testing::internal::CaptureStdout();
  ASSERT_EQ(t.setup(stats), 0);
  ASSERT_EQ(t.train(stats, 0), 0);
  testing::internal::GetCapturedStdout();
  // The result is flat, four values per statistic: means at 0 to 3, deviations at 4 to 7, minima
  // at 8 to 11, maxima at 12 to 15. ddof=0 divides by the count, as the module does.
  const auto ref = numpyRows("t = d.astype(np.float64)\n"
                             "out = [t.mean(0), t.std(0, ddof=0), t.min(0), t.max(0)]",
                             all);
  ASSERT_EQ(ref.size(), 16u);
  for (size_t c = 0; c < 4; ++c) {
    EXPECT_NEAR(stats->model.mean[c], ref[c], 1e-9 * (1 + std::fabs(ref[c])));
    EXPECT_NEAR(stats->model.std[c], ref[4 + c], 1e-5 * ref[4 + c]);
    // Minimum and maximum are input values, and float converts to double without loss, so they are
    // compared exactly; the mean and deviation carry rounding and get a tolerance.
    EXPECT_EQ(stats->model.min[c], ref[8 + c]);
    EXPECT_EQ(stats->model.max[c], ref[12 + c]);
    EXPECT_EQ(stats->model.num[c], all.size());
  }
}

TEST_F(Stats, FramesStandardiseAndPassExtraColumns)
{
  Trainer t({{{1, 10}, {3, 30}}}, 2);
  testing::internal::CaptureStdout();
  t.setup(stats);
  t.train(stats, 0);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(stats->streamAttributes(false, 100, 0, 2, 1, nullptr, false, 0, 1), 0);
  float two[] = {3, 10, 1, 20};
  // Training gave means 2 and 20 with deviations 1 and 10. The two frames (3,10) and (1,20) lie
  // one after the other in the array and become (1,-1) and (-1,0).
  EXPECT_EQ(stats->frames(0, 1, two, 2, 2), 0);
  ASSERT_EQ(sink.received.size(), 2u);
  EXPECT_EQ(sink.received[0], (std::vector<float>{1, -1}));
  EXPECT_EQ(sink.received[1], (std::vector<float>{-1, 0}));
  // Longer than the statistics: the rest passes unchanged.
  float three[] = {3, 30, 42};
  EXPECT_EQ(stats->frames(0, 1, three, 3, 1), 0);
  EXPECT_EQ(sink.received.back(), (std::vector<float>{1, 1, 42}));
  EXPECT_EQ(stats->frames(0, 1, three, 3, 0), 0);
  sink.result = 1;
  EXPECT_EQ(stats->frames(0, 1, two, 2, 1), -1) << "a positive result counts as failure";
  // This module has no receiver and was never trained: a frame fails, but a call with zero frames
  // still succeeds.
  VamoStats alone;
  EXPECT_EQ(alone.frames(0, 1, two, 1, 1), -1);
  EXPECT_EQ(alone.frames(0, 1, two, 1, 0), 0);
}

} // namespace
