// Principal component module: training, model texts, both projections.
#include <cmath>
#include <iterator>
#include <cstdlib>
#include <random>

#include "vamo/VaMoPca.h"
#include "vamo/VamoStats.h"
#include "vamo_test_util.h"

using vamo_test::Frames;
using vamo_test::numpyRows;
using vamo_test::Sink;
using vamo_test::Trainer;

namespace {

// The form of the warning on standard output when the module has no parent to take it. Under a
// host the same warning is reported by the host instead.
const char *const kNotConfigured = "TaVo::signalWarning (not parent): PCA not configured yet.\n";

// Most checks here read printed text, because the module reports a bad model or rank by warning
// and goes on with zeros or empty blocks.
class Pca : public vamo_test::LayerTest {
protected:
  void SetUp() override
  {
    LayerTest::SetUp();
    pca = module<VaMoPca>("vamo.pca");
    ASSERT_NE(pca, nullptr);
    pca->setReceiver(&sink);
  }
  // streamAttributes with the standard output captured.
  std::string stream(unsigned int width = 3)
  {
    testing::internal::CaptureStdout();
    // The return value is dropped; tests judge the call by the returned text and by what the sink
    // was told.
    pca->streamAttributes(false, 100, 0, width, 1, nullptr, false, 0, 1);
    return testing::internal::GetCapturedStdout();
  }
  // Runs the full training of the given trainer and returns what was printed, so an expected
  // warning can be searched for.
  std::string train(Trainer &t)
  {
    testing::internal::CaptureStdout();
    t.run(pca);
    return testing::internal::GetCapturedStdout();
  }
  VaMoPca *pca = nullptr;
  Sink sink;
};

// Frames in a plane of three dimensions: rank 2.
Frames planar(int n)
{
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> dist(-4.0f, 4.0f);
  Frames f;
  for (int k = 0; k < n; ++k) {
    const float a = dist(gen), b = dist(gen);
    // The third value depends on the other two, so the third singular value is zero apart from
    // float rounding.
    f.push_back({a, b, a - 2 * b});
  }
  return f;
}

TEST_F(Pca, RanksInTraining)
{
  struct Case {
    int rank;
    int width;      // announced by setup and handed on
    int components; // kept in the model
  };
  // With rank -1 the threshold decides how many components stay. That is known only after
  // training, so setup announces the full width of 3 while the model keeps 2. A fixed rank is
  // announced as it is, but limited to the 3 input columns, so 5 becomes 3. It is not cut by the
  // threshold: the third component stays although the data are planar.
  const Case cases[] = {{-1, 3, 2}, {1, 1, 1}, {5, 3, 3}, {2, 2, 2}};
  sink.descriptionsToRead = 2; // one per buffer
  for (const Case &c : cases) {
    pca->rank.set(0u, c.rank, true);
    // Large enough to drop the third singular value, which rounding may leave slightly above zero.
    pca->threshold.set(0u, 1e-3, true);
    Trainer t({planar(20), planar(9)}, 3);
    // The sink is shared by all cases, so earlier passes are removed before counting.
    sink.trained.clear();
    train(t);
    ASSERT_EQ(sink.setupAttrs.size(), 2u);
    EXPECT_EQ(sink.setupAttrs[0].width(), static_cast<unsigned int>(c.width)) << c.rank;
    EXPECT_EQ(sink.setupAttrs[1].height(), 1u);
    ASSERT_EQ(sink.trained.size(), 1u);
    ASSERT_EQ(sink.trained[0][1].numframes, 9);
    // Blocks have the announced width, not the number of components kept.
    EXPECT_EQ(sink.trained[0][1].data.size(), static_cast<size_t>(9 * c.width));
    EXPECT_EQ(pca->model.dimensions[2], c.components) << c.rank;
    EXPECT_EQ(pca->model.S.size(), static_cast<size_t>(c.components));
    // Two components fill a row of three, so the last value of each row, at k * 3 + 2, is padded
    // with zero.
    if (c.rank == -1) {
      for (int k = 0; k < 9; ++k)
        EXPECT_EQ(sink.trained[0][1].data[static_cast<size_t>(k * 3 + 2)], 0.0f);
    }
  }
  // These are the labels of the last case, rank 2.
  EXPECT_EQ(sink.setupLabels, (std::vector<std::string>{"PCA0", "PCA1"}));
}

TEST_F(Pca, RankZeroAndNoFramesHandOnEmptyBlocks)
{
  pca->rank.set(0u, 0, true);
  Trainer t({planar(5), planar(4)}, 3);
  const std::string out = train(t);
  EXPECT_NE(out.find("PCA Error.. rank < 1, propagating empty matrix"), std::string::npos);
  ASSERT_EQ(sink.trained.size(), 1u);
  ASSERT_EQ(sink.trained[0].size(), 2u);
  // The receiver still gets one block per buffer, so its buffer count stays valid even though
  // there is nothing to hand on.
  for (auto &b : sink.trained[0]) {
    EXPECT_EQ(b.numframes, 0);
    EXPECT_TRUE(b.data.empty());
    EXPECT_EQ(b.varsize, nullptr);
  }
  EXPECT_TRUE(pca->model.V.empty()) << "model unchanged";
  // No frames at all: no decomposition is attempted.
  pca->rank.set(0u, -1, true);
  // Two buffers without frames, then no buffers at all; both end in the same warning as rank 0.
  Trainer none({Frames{}, Frames{}}, 3);
  EXPECT_NE(train(none).find("rank < 1"), std::string::npos);
  Trainer zero({}, 3);
  EXPECT_NE(train(zero).find("rank < 1"), std::string::npos);
}

// A non-finite value anywhere in the training frames, or finite values whose
// mean overflows, never reach the decomposition (LAPACK may end the process or
// decompose garbage). Each case runs in a child process, so that a process
// ended from inside LAPACK fails the test.
TEST_F(Pca, NonFiniteTrainingFramesRefused)
{
  const float nan = std::nanf(""), inf = INFINITY;
  const char *const nonFinite =
      "PCA Error.. a training frame holds a non-finite value (NaN or Inf), propagating empty "
      "matrix";
  const char *const rankBelowOne = "PCA Error.. rank < 1, propagating empty matrix";
  struct Case {
    const char *what;
    int buffer, frame, value; // frame -1: the value of every frame of the buffer
    float bad;
    const char *warning;
  };
  // The last case passes the check for non-finite values, since 3e38 is a valid float. Adding two
  // of them exceeds the float maximum of about 3.4e38, so the mean is infinite and the refusal
  // comes with the rank warning instead.
  const Case cases[] = {{"NaN in the first frame", 0, 0, 0, nan, nonFinite},
                        {"NaN in the second buffer", 1, 3, 2, nan, nonFinite},
                        {"Inf", 0, 7, 1, inf, nonFinite},
                        {"-Inf, last value", 1, 8, 2, -inf, nonFinite},
                        {"finite values whose sum overflows", 0, -1, 0, 3e38f, rankBelowOne}};
  // Exits with 3 when training gave the warning, handed on empty blocks and
  // left the model as it was.
  auto child = [this](const Case &c) {
    pca->rank.set(0u, -1, true);
    std::vector<Frames> buffers{planar(20), planar(9)};
    Frames &f = buffers[static_cast<size_t>(c.buffer)];
    for (size_t k = 0; k < f.size(); ++k)
      if (c.frame < 0 || k == static_cast<size_t>(c.frame))
        f[k][static_cast<size_t>(c.value)] = c.bad;
    Trainer t(buffers, 3);
    const bool warned = train(t).find(c.warning) != std::string::npos;
    // The sizes are tested first, as the loop below indexes the first pass.
    bool empty = sink.trained.size() == 1 && sink.trained[0].size() == 2;
    if (empty)
      for (auto &b : sink.trained[0])
        empty = empty && b.numframes == 0 && b.data.empty();
    // Ends the child process. Code 3 rather than 0 means that a library calling exit(0) is not
    // taken for success.
    std::exit(warned && empty && pca->model.V.empty() ? 3 : 4);
  };
  // What a case does to the module and the sink stays in its child process, so every case starts
  // from the untrained fixture.
  for (const Case &c : cases)
    EXPECT_EXIT(child(c), ::testing::ExitedWithCode(3), "") << c.what;
}

TEST_F(Pca, ProjectionsAgainstNumpySvd)
{
  std::mt19937 gen(9);
  std::normal_distribution<float> dist(0.0f, 1.0f);
  Frames data;
  for (int k = 0; k < 200; ++k) {
    // The four sources have clearly different spreads, which keeps the singular values apart and
    // each component well defined for the comparison.
    const float a = dist(gen) * 5, b = dist(gen) * 2, c = dist(gen) * 0.5f, e = dist(gen) * 0.1f;
    data.push_back({a + 1, a - b + 2, c + b, e - 3});
  }
  // The buffers hold 120 and 80 frames while the reference decomposes all 200 together, so
  // training must stack them under one common mean.
  Trainer t({Frames(data.begin(), data.begin() + 120), Frames(data.begin() + 120, data.end())}, 4);
  // Leaves out the weakest of the four directions, so projections have 3 values and backward
  // decoding is an approximation.
  pca->rank.set(0u, 3, true);
  train(t);
  ASSERT_EQ(pca->model.dimensions[2], 3);
  const auto ref =
      numpyRows("t = d.astype(np.float64)\n"
                "mu = t.mean(0)\n"
                "u, s, vt = np.linalg.svd(t - mu, full_matrices=False)\n"
                "out = np.concatenate([mu, s[:3], vt[:3].ravel(), ((t - mu) @ vt[:3].T).ravel()])",
                data);
  ASSERT_EQ(ref.size(), 4 + 3 + 12 + 200 * 3u);
  // The reference is one flat array: 4 means from index 0, 3 singular values from 4, 12 values of
  // vt from 7 and the projections from 19.
  const double *mu = ref.data(), *s = mu + 4, *vt = s + 3, *proj = vt + 12;
  // Sign of each component against numpy's.
  double sign[3];
  for (int c = 0; c < 3; ++c) {
    double dot = 0;
    // V stores a component as a column (r * 3 + c), vt as a row (c * 4 + r). Both are unit
    // vectors, so their product is 1 or -1 when they agree.
    for (int r = 0; r < 4; ++r)
      dot += pca->model.V[static_cast<size_t>(r * 3 + c)] * vt[c * 4 + r];
    sign[c] = dot < 0 ? -1 : 1;
    EXPECT_NEAR(std::fabs(dot), 1.0, 1e-4) << c;
    // The tolerance is tied to the largest singular value, because float error grows with the size
    // of the whole matrix.
    EXPECT_NEAR(pca->model.S[static_cast<size_t>(c)], s[c], 1e-4 * s[0]);
  }
  for (int r = 0; r < 4; ++r)
    EXPECT_NEAR(pca->model.means[static_cast<size_t>(r)], mu[r], 1e-5);

  // Training hands on the forward projections.
  for (size_t k = 0; k < 120; ++k)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(sink.trained[0][0].data[k * 3 + c], sign[c] * proj[k * 3 + c], 2e-4);

  // Decoding from the model text, forward then backward.
  const std::string text = vamo_test::modelText(pca->getmodel());
  // Loads the trained model through its text, which is where decoding takes it from.
  pca->modelAttr.setJson(text.c_str());
  EXPECT_EQ(stream(4), "");
  EXPECT_EQ(sink.width, 3u);
  sink.received.clear();
  std::vector<float> all;
  for (auto &f : data)
    all.insert(all.end(), f.begin(), f.end());
  ASSERT_EQ(pca->frames(0, 1, all.data(), 4, 200), 0);
  // All 200 frames go on as one block of width 3, not frame by frame.
  ASSERT_EQ(sink.calls.back(), (std::pair<unsigned int, unsigned int>{3, 200})) << "one call";
  for (size_t k = 0; k < 200; ++k)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(sink.received[k][static_cast<size_t>(c)], sign[c] * proj[k * 3 + c], 2e-4);

  // The stream must be announced again after this, as the output width changes from 3 components
  // to 4 columns.
  pca->direction.set("backward");
  EXPECT_EQ(stream(3), "");
  EXPECT_EQ(sink.width, 4u);
  sink.received.clear();
  float comps[] = {1.0f, -2.0f, 0.5f, 9.0f}; // a 4-value frame: the first 3 count
  ASSERT_EQ(pca->frames(0, 1, comps, 4, 1), 0);
  for (int r = 0; r < 4; ++r) {
    // Reconstruction is the mean plus the weighted components. The weights refer to the module's
    // own directions, so the sign is applied here too.
    double x = mu[r];
    for (int c = 0; c < 3; ++c)
      x += sign[c] * comps[c] * vt[c * 4 + r];
    EXPECT_NEAR(sink.received[0][static_cast<size_t>(r)], x, 1e-4) << r;
  }
}

TEST_F(Pca, ModelTextRoundTripAndSize)
{
  Trainer t({planar(30)}, 3);
  pca->threshold.set(0u, 1e-3, true);
  train(t);
  const std::string text = vamo_test::modelText(pca->getmodel());
  // json_size counts the terminating zero as well.
  EXPECT_EQ(pca->model.json_size(), text.size() + 1);
  EXPECT_EQ(text.find(' '), std::string::npos) << text;
  EXPECT_EQ(text.rfind("{\n\"V\":[", 0), 0u);
  // The three dimensions are 1, the number of input columns and the number of components, so V
  // holds 3 * 2 = 6 values.
  EXPECT_NE(text.find(",\n\"dimensions\":[1,3,2],\n\"means\":["), std::string::npos) << text;
  // Python's json reads it.
  EXPECT_EQ(vamo_test::pythonWords("import json\nm = json.loads('''" + text +
                                   "''')\nprint(*m['dimensions'], len(m['V']))"),
            (std::vector<std::string>{"1", "3", "2", "6"}));
  VaMoPca back;
  EXPECT_EQ(back.model.from_json(text.c_str()), 0);
  EXPECT_EQ(back.model.dimensions[0], 1);
  EXPECT_EQ(back.model.dimensions[1], 3);
  EXPECT_EQ(back.model.dimensions[2], 2);
  // Writing the parsed model again must give the identical text.
  EXPECT_EQ(vamo_test::modelText(&back.model), text);
  // A small model written with many digits fits its json_size.
  svd_model_data small;
  small.V = {0.123456789f};
  small.VT = {-0.987654321f};
  small.S = {1234567.0f};
  small.means = {-1.5e-7f};
  small.dimensions[0] = small.dimensions[1] = small.dimensions[2] = 1;
  std::vector<char> buf(small.json_size());
  // The reported size is enough, and one byte less makes the writer return null.
  EXPECT_NE(small.to_json(buf.data(), small.json_size()), nullptr);
  EXPECT_EQ(small.to_json(buf.data(), small.json_size() - 1), nullptr);
}

// The float values of a stored model read back unchanged.
TEST_F(Pca, ModelTextKeepsEveryFloat)
{
  // Magnitudes from 1e-30 to 1e30, with values that need nine significant digits to survive as
  // text.
  const float values[] = {-1234567.891f, 0.30000000000000004f, 1e-30f,
                          1e30f,         123456789.0f,         0.123456789f};
  svd_model_data m;
  m.V.assign(std::begin(values), std::end(values));
  // The reversed order makes V and VT differ, so mixing them up would be noticed.
  m.VT.assign(std::rbegin(values), std::rend(values));
  m.S = {1e30f, 123456789.0f};
  m.means = {-1234567.891f, 0.123456789f, 1e-30f};
  // The sizes must agree or parsing refuses the text: 3 * 2 values in V and VT, 2 in S and 3 in
  // means.
  m.dimensions[0] = 1;
  m.dimensions[1] = 3;
  m.dimensions[2] = 2;
  VaMoPca back;
  ASSERT_EQ(back.model.from_json(m.text().c_str()), 0) << m.text();
  EXPECT_EQ(back.model.V, m.V) << m.text();
  EXPECT_EQ(back.model.VT, m.VT);
  EXPECT_EQ(back.model.S, m.S);
  EXPECT_EQ(back.model.means, m.means);
}

TEST_F(Pca, ModelTextsThatFail)
{
  // A text fails for a missing or empty array, for sizes that disagree with dimensions, for a
  // wrong type or for broken JSON.
  const char *const texts[] = {
      "{\"VT\":[1],\"S\":[1],\"dimensions\":[1,1,1],\"means\":[0]}",          // no V
      "{\"V\":[],\"VT\":[1],\"S\":[1],\"dimensions\":[1,1,1],\"means\":[0]}", // empty V
      "{\"V\":[1],\"VT\":[1],\"S\":[1],\"dimensions\":[],\"means\":[0]}",
      "{\"V\":[1,2],\"VT\":[1],\"S\":[1],\"dimensions\":[1,1,1],\"means\":[0]}",   // |V| != N d
      "{\"V\":[1,2],\"VT\":[1,2],\"S\":[1],\"dimensions\":[1,2,1],\"means\":[0]}", // |means|
      "{\"V\":[1],\"VT\":[1],\"S\":[1,2],\"dimensions\":[1,1,1],\"means\":[0]}",   // |S|
      "{\"V\":[1],\"VT\":[1],\"S\":[1],\"dimensions\":[1,0,0],\"means\":[0]}",
      "{\"V\":[1],\"VT\":[1],\"S\":[1],\"dimensions\":[1,1,1],\"means\":[\"a\"]}",
      "{\"V\":{\"a\":1}}",
      "[1]",
      "{\"V\":[1",
  };
  for (const char *text : texts) {
    pca->modelAttr.setJson(text);
    const std::string out = stream(1);
    EXPECT_NE(out.find(kNotConfigured), std::string::npos) << text << "\n" << out;
    // An unconfigured module still announces a stream, one value wide, so the modules after it
    // keep working.
    EXPECT_EQ(sink.width, 1u) << text;
    sink.received.clear();
    sink.calls.clear();
    float x[] = {1, 2, 3};
    // Without a model each call succeeds and sends a single zero, whether it brought one frame of
    // 3 or three frames of 1.
    EXPECT_EQ(pca->frames(0, 1, x, 3, 1), 0);
    EXPECT_EQ(pca->frames(0, 1, x, 1, 3), 0);
    EXPECT_EQ(sink.received, (Frames{{0.0f}, {0.0f}})) << text;
  }
  // Broken JSON adds the parser's own message to the warning.
  pca->modelAttr.setJson("{\"V\":[1");
  EXPECT_NE(stream(1).find("vamo.pca model json parsing error:\n"), std::string::npos);
  // With no receiver even the zero cannot be sent, and the call fails.
  VaMoPca alone;
  float x[] = {1};
  EXPECT_EQ(alone.frames(0, 1, x, 1, 1), -1);
}

TEST_F(Pca, ShortFramesAndDirections)
{
  // The components are the first two axes and all means are 1, so results can be worked out by
  // hand.
  pca->modelAttr.setJson("{\"V\":[1,0,0,1,0,0],\"VT\":[1,0,0,0,1,0],\"S\":[2,1],"
                         "\"dimensions\":[1,3,2],\"means\":[1,1,1]}");
  EXPECT_EQ(stream(3), "");
  float x[] = {2, 3, 4};
  ASSERT_EQ(pca->frames(0, 1, x, 3, 1), 0);
  // Subtracting the means from 2, 3, 4 leaves 1, 2, 3, and the first two axes keep 1 and 2.
  EXPECT_EQ(sink.received.back(), (std::vector<float>{1, 2}));
  testing::internal::CaptureStdout();
  pca->frames(0, 1, x, 2, 1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "Vector too short, input should be a vector with length n"),
            std::string::npos);
  // A frame that is too short still causes a call, with size and count zero, so the receiver can
  // tell that nothing was decoded.
  EXPECT_EQ(sink.calls.back(), (std::pair<unsigned int, unsigned int>{0, 0}));

  pca->direction.set("backward");
  stream(2);
  ASSERT_EQ(pca->frames(0, 1, x, 2, 1), 0);
  // The components 2 and 3 plus the means give 3 and 4; the third axis has no component and
  // returns its mean, 1.
  EXPECT_EQ(sink.received.back(), (std::vector<float>{3, 4, 1}));
  testing::internal::CaptureStdout();
  // Backward the limit is the number of components, so one value is too short where two were
  // enough.
  pca->frames(0, 1, x, 1, 1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "Vector too short, input should be a vector with length rank"),
            std::string::npos);
  EXPECT_EQ(sink.calls.back(), (std::pair<unsigned int, unsigned int>{0, 0}));

  pca->direction.set(0u, 7, true); // clamped to the last item
  EXPECT_EQ(static_cast<uint32_t>(pca->direction.value), 1u);
  // A name that is no item leaves no valid direction: the stream is announced with width 0 and
  // frames send empty calls.
  pca->direction.set("sideways");
  EXPECT_NE(stream(2).find("Mode can either be 'backward' or 'forward'"), std::string::npos);
  EXPECT_EQ(sink.width, 0u);
  testing::internal::CaptureStdout();
  pca->frames(0, 1, x, 3, 1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Error... invalid decoding mode selected"),
            std::string::npos);
  EXPECT_EQ(sink.calls.back(), (std::pair<unsigned int, unsigned int>{0, 0}));
}

TEST_F(Pca, TrainedButEmptyModelTextSendsZeros)
{
  Trainer t({planar(10)}, 3);
  train(t);
  float x[] = {1, 2, 3};
  // Training alone does not configure decoding, as the model text is still empty. Normalisation
  // returns -1 in this state, while this module warns and sends zeros.
  EXPECT_NE(stream(3).find(kNotConfigured), std::string::npos);
  ASSERT_EQ(pca->frames(0, 1, x, 3, 1), 0);
  EXPECT_EQ(sink.received.back(), (std::vector<float>{0}));
}

TEST_F(Pca, TrainsOncePerPassAfterStatistics)
{
  // stats -> pca: three passes after one setup, each a full training.
  VamoStats *stats = module<VamoStats>("vamo.stats");
  ASSERT_NE(stats, nullptr);
  // Puts the statistics in front, with the sink still at the end of the chain.
  stats->setReceiver(pca);
  Trainer t({planar(40), planar(25)}, 3);
  testing::internal::CaptureStdout();
  EXPECT_EQ(t.run(stats), 0);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(sink.trained.size(), 3u);
  // The first block keeps its 40 frames in every pass, so nothing accumulates from one pass to the
  // next.
  for (auto &pass : sink.trained)
    EXPECT_EQ(pass[0].numframes, 40);
  EXPECT_EQ(pca->model.dimensions[2], 2) << "planar data";
}

TEST_F(Pca, XMulAccumulatesInOrder)
{
  const float a[] = {1, 2, 3, 4, 5, 6}; // 2 x 3
  const float b[] = {1, 0, 0, 1, 1, 1}; // 3 x 2
  // The first row gives 1 + 3 = 4 and 2 + 3 = 5, the second 4 + 6 = 10 and 5 + 6 = 11.
  EXPECT_EQ(VaMoPca::xMul(a, b, 2, 3, 2), (std::vector<float>{4, 5, 10, 11}));
  // With an inner size of 0 there is nothing to sum, but the result keeps its 2 x 2 shape, filled
  // with zeros.
  EXPECT_EQ(VaMoPca::xMul(a, b, 2, 0, 2), (std::vector<float>{0, 0, 0, 0}));
}

} // namespace
