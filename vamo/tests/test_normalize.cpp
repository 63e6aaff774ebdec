// Normalisation module: both types against numpy, training hand-on, models.
#include <cmath>
#include <random>

#include "vamo/VaMoNormalize.h"
#include "vamo/VamoStats.h"
#include "vamo_test_util.h"

using vamo_test::Frames;
using vamo_test::numpyRows;
using vamo_test::Sink;
using vamo_test::Trainer;

namespace {

// Each test starts with a fresh module that feeds the sink; a test may put another receiver in its
// place.
class Normalize : public vamo_test::LayerTest {
protected:
  void SetUp() override
  {
    LayerTest::SetUp();
    norm = module<VaMoNormalize>("vamo.normalize");
    ASSERT_NE(norm, nullptr);
    norm->setReceiver(&sink);
  }
  // Only the width and labels vary between tests. The result is handed back because a refused
  // model shows up as -1 here.
  int stream(unsigned int width, const char **labels = nullptr)
  {
    return norm->streamAttributes(false, 100, 0, width, 1, labels, false, 0, 1);
  }
  VaMoNormalize *norm = nullptr;
  Sink sink;
};

TEST_F(Normalize, BothTypesAgainstNumpy)
{
  // A fixed seed keeps the data the same on every run.
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> dist(-5.0f, 9.0f);
  Frames data;
  for (int k = 0; k < 300; ++k)
    data.push_back({dist(gen), dist(gen) * 10, dist(gen) * 0.01f});
  // Limits, mean and deviation are computed in double and rounded to float before the float frames
  // are scaled. The deviation divides by the frame count (ddof=0), not by the count less one.
  const char *program =
      "t = d.astype(np.float64)\n"
      "lo = t.min(0).astype(np.float32); r = (t.max(0) - t.min(0)).astype(np.float32)\n"
      "mm = (d - lo) * (np.float32(1) / r)\n"
      "mu = t.mean(0).astype(np.float32); s = (1 / t.std(0, ddof=0)).astype(np.float32)\n"
      "ms = (d - mu) * s\n"
      "out = np.concatenate([mm.ravel(), ms.ravel()])";
  const auto ref = numpyRows(program, data);
  ASSERT_EQ(ref.size(), 2 * data.size() * 3);
  for (int type = 0; type < 2; ++type) {
    Trainer t({data}, 3);
    // Index 0 selects min/max scaling and index 1 mean/std, the order in which the reference is
    // concatenated.
    norm->type.set(0u, type, true);
    testing::internal::CaptureStdout();
    ASSERT_EQ(t.setup(norm), 0);
    ASSERT_EQ(t.train(norm, 0), 0);
    // Decoding takes its model from the attribute text, not from the training just done, so the
    // text has to be handed back.
    const std::string text = vamo_test::modelText(norm->getmodel());
    norm->modelAttr.setJson(text.c_str());
    ASSERT_EQ(stream(3), 0);
    testing::internal::GetCapturedStdout();
    sink.received.clear();
    for (auto &f : data) {
      // frames takes a non-const pointer; the copy keeps data intact for the second type.
      std::vector<float> x = f;
      ASSERT_EQ(norm->frames(0, 1, x.data(), 3, 1), 0);
    }
    // Each type fills 300 * 3 = 900 reference values, so type 1, frame 2, column 1 is found at 900
    // + 6 + 1 = 907.
    const size_t base = static_cast<size_t>(type) * data.size() * 3;
    for (size_t k = 0; k < data.size(); ++k)
      for (size_t c = 0; c < 3; ++c) {
        const double r = ref[base + k * 3 + c];
        // Frames and training data both.
        EXPECT_NEAR(sink.received[k][c], r, 2e-6 * (1 + std::fabs(r))) << type << " " << k;
        EXPECT_NEAR(sink.trained.back()[0].data[k * 3 + c], r, 2e-6 * (1 + std::fabs(r)));
      }
  }
}

TEST_F(Normalize, MeanStdThenStatsLearnsZeroAndOne)
{
  // stats -> normalize (meanstd) -> stats, run for the first module's passes.
  VamoStats *before = module<VamoStats>("vamo.stats");
  VamoStats *after = module<VamoStats>("vamo.stats");
  ASSERT_NE(before, nullptr);
  ASSERT_NE(after, nullptr);
  // Training data flows through the chain, so the last module learns from normalised values and
  // must find mean 0 and deviation 1.
  before->setReceiver(norm);
  norm->setReceiver(after);
  norm->type.set("meanstd");
  std::mt19937 gen(11);
  std::normal_distribution<float> dist(40.0f, 7.0f);
  std::vector<Frames> buffers(2);
  // The columns differ in offset and spread: about 40 and 7 for the first, -1 and 0.35 for the
  // second.
  for (auto &b : buffers)
    for (int k = 0; k < 400; ++k)
      b.push_back({dist(gen), dist(gen) * 0.05f - 3.0f});
  // Statistics are pooled over both buffers; scaling each buffer by its own values would be a
  // different result.
  Trainer t(buffers, 2);
  testing::internal::CaptureStdout();
  ASSERT_EQ(t.run(before), 0);
  testing::internal::GetCapturedStdout();
  for (size_t c = 0; c < 2; ++c) {
    EXPECT_NEAR(after->model.mean[c], 0.0, 1e-5);
    EXPECT_NEAR(after->model.std[c], 1.0, 1e-5);
  }
}

TEST_F(Normalize, EdgeCases)
{
  // No model yet.
  EXPECT_EQ(norm->getmodel(), nullptr);
  float x[] = {1, 2, 3};
  EXPECT_EQ(norm->frames(0, 1, x, 3, 1), -1);
  EXPECT_EQ(stream(1), -1) << "empty model text";

  // A two-column model on three columns; column 1 constant (min = max).
  norm->modelAttr.setJson("{\"num\":[2,2],\"min\":[0,5],\"max\":[2,5],\"mean\":[1,5],"
                          "\"std\":[1,0]}");
  const char *labels[] = {"x", "y", "z"};
  ASSERT_EQ(stream(3, labels), 0);
  EXPECT_EQ(sink.labels, (std::vector<std::string>{"xNorm", "yNorm", "zNorm"}));
  ASSERT_EQ(norm->frames(0, 1, x, 3, 1), 0);
  // Column 0 gives (1-0)/2 = 0.5. Column 1 has no range, so its scale is 1 and 2-5 = -3 remains.
  // Column 2 is beyond the model and passes as 3.
  EXPECT_EQ(sink.received.back(), (std::vector<float>{0.5f, -3.0f, 3.0f}));
  norm->type.set("meanstd");
  ASSERT_EQ(stream(3), 0);
  ASSERT_EQ(norm->frames(0, 1, x, 3, 1), 0);
  // Now column 0 gives (1-1)/1 = 0, and the zero deviation of column 1 again means a scale of 1.
  EXPECT_EQ(sink.received.back(), (std::vector<float>{0.0f, -3.0f, 3.0f}));
  // A name that is no item: frames pass unchanged.
  norm->type.set("nosuchtype");
  ASSERT_EQ(stream(3), 0);
  ASSERT_EQ(norm->frames(0, 1, x, 3, 1), 0);
  EXPECT_EQ(sink.received.back(), (std::vector<float>{1, 2, 3}));
  // Longer frames than announced pass their extra values on.
  float four[] = {1, 2, 3, 4};
  ASSERT_EQ(norm->frames(0, 1, four, 4, 1), 0);
  EXPECT_EQ(sink.received.back(), (std::vector<float>{1, 2, 3, 4}));
  // A non-zero result from the receiver comes back as -1, but a call with no frames still returns
  // 0.
  sink.result = 1;
  EXPECT_EQ(norm->frames(0, 1, x, 3, 1), -1);
  EXPECT_EQ(norm->frames(0, 1, x, 3, 0), 0);

  // An inconsistent text clears the model.
  testing::internal::CaptureStdout();
  // num describes two columns while min has a value for one.
  norm->modelAttr.setJson("{\"num\":[1,1],\"min\":[0]}");
  EXPECT_EQ(stream(3), -1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(norm->frames(0, 1, x, 3, 1), -1);
}

TEST_F(Normalize, TrainedButEmptyModelTextFails)
{
  Trainer t({{{1}, {3}}}, 1);
  testing::internal::CaptureStdout();
  ASSERT_EQ(t.run(norm), 0);
  testing::internal::GetCapturedStdout();
  ASSERT_NE(norm->getmodel(), nullptr);
  // A trained model exists, yet streaming reads the attribute text, which is still empty, and
  // refuses.
  EXPECT_EQ(stream(1), -1);
  float x[] = {2};
  EXPECT_EQ(norm->frames(0, 1, x, 1, 1), -1);
}

TEST_F(Normalize, SizesAndTrackCountChecked)
{
  Trainer t({{{1, 2}, {3, 4}}, {{5, 6}}}, 2);
  TaVoStreamAttributes *a = &t.attrs;
  TaVoStreamAttributes *two[] = {a, a};
  // Two tracks are refused at setup.
  EXPECT_EQ(norm->setup(2, 2, t.counts.data(), two), -1);
  testing::internal::CaptureStdout();
  ASSERT_EQ(t.setup(norm), 0);
  EXPECT_EQ(norm->train(0, 0, 1, t.blocks.data()), -1) << "numbuf differs from setup";
  // A block longer than set up: its training data grows to fit.
  t.buffers[1].push_back({7, 8});
  t.build();
  EXPECT_EQ(t.train(norm, 0), 0);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(sink.trained.back()[1].numframes, 2);
  // Index 3 is frame 1, column 1. The column holds 2, 4, 6 and 8 over both buffers, so its last
  // value becomes (8-2)/6 = 1.
  EXPECT_FLOAT_EQ(sink.trained.back()[1].data[3], 1.0f) << "max of column 1 maps to 1";
}

} // namespace
