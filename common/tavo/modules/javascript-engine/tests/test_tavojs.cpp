// The expression module on its own context: layouts, labels, the conversion
// functions, errors, bounded runs and bounded output.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tavo/TaVo.h"
#include "tavojs/TaVoJs.h"
#include "testing/wait.h"

namespace {

// Keeps the messages in order, so a test can check how many arrived and what they say. Attribute
// changes are ignored: setting an expression triggers nothing here, and the test must describe the
// stream again itself.
struct Parent : TaVo::Parent {
  void streamAttributesChanged(TaVo *, TaVo::Attr *) override {}
  void signalError(TaVo *, std::string text) override { errors.push_back(text); }
  void signalWarning(TaVo *, std::string text) override { warnings.push_back(text); }
  std::vector<std::string> errors, warnings;
};

// Stands in for the next module and copies what it receives, so the checks don't depend on how
// long the sender keeps its label and value arrays alive.
struct Sink : TaVo {
  Sink() : TaVo(nullptr) {}
  int streamAttributes(bool, double, double, unsigned int w, unsigned int h, const char **l, bool,
                       double, unsigned int) override
  {
    width = w;
    height = h;
    labels.clear();
    // Kept apart from labels because a null array and a zero width both leave that list empty.
    hadLabels = l != nullptr;
    for (unsigned int i = 0; l && i < w; ++i)
      labels.push_back(l[i]);
    return 0;
  }
  int frames(double t, double, float *v, unsigned int size, unsigned int num) override
  {
    // Cuts the block into one vector per frame: with size 3, frame 1 covers v[3] to v[5]. The
    // casts make the offsets size_t before they are multiplied.
    for (unsigned int f = 0; f < num; ++f)
      out.emplace_back(v + static_cast<size_t>(f) * size, v + static_cast<size_t>(f + 1) * size);
    times.push_back(t);
    calls++;
    return 0;
  }
  // calls counts deliveries while out holds single frames, so a test can tell one call with five
  // frames from five calls.
  unsigned int width = 0, height = 0, calls = 0;
  bool hadLabels = false;
  std::vector<std::string> labels;
  std::vector<std::vector<float>> out;
  std::vector<double> times;
};

// Three entries, so describe must not be given a w above 3.
const char *kLabels[3] = {"x", "y", "z"};

// The member order matters: js takes pointers to parent and sink, so it is built after them and
// destroyed before them.
struct Fixture {
  Parent parent;
  Sink sink;
  TaVoJs js{&parent, &sink};
  // Sets both expressions before describing the input. The default labelExpr also clears one left
  // by an earlier call on the same fixture.
  int describe(const char *expr, unsigned int w = 3, unsigned int h = 1, unsigned int maxFrames = 1,
               const char *labelExpr = "")
  {
    js.exprAttr.set(0u, expr);
    js.labelexprAttr.set(0u, labelExpr);
    return js.streamAttributes(false, 100.0, 0.0, w, h, kLabels, false, 0.0, maxFrames);
  }
  // Takes the vector by value to get a writable buffer. It must hold size * num values.
  int feed(std::vector<float> v, unsigned int size, unsigned int num = 1)
  {
    return js.frames(0.0, 1.0, v.data(), size, num);
  }
};

} // namespace

TEST(TaVoJs, LayoutsAndLabels)
{
  struct Case {
    const char *expr;
    unsigned int w, h;
    unsigned int outW, outH;
    bool labels;
  };
  const Case cases[] = {
      {"", 3, 1, 3, 1, true},                       // identity
      {"a[0]*2", 3, 1, 1, 1, false},                // one value, no labels
      {"[a[0], a[1], a[2]]", 3, 1, 3, 1, true},     // W x H elements keep the layout
      {"[1, 2, 3, 4, 5, 6, 7]", 3, 2, 7, 1, false}, // W x H + 1: one row
      {"new Float32Array(6)", 3, 2, 3, 2, true},
  };
  for (const Case &c : cases) {
    // A new fixture per case keeps one expression's state out of the next.
    Fixture f;
    ASSERT_EQ(f.describe(c.expr, c.w, c.h), 0) << c.expr;
    EXPECT_EQ(f.sink.width, c.outW) << c.expr;
    EXPECT_EQ(f.sink.height, c.outH) << c.expr;
    EXPECT_EQ(f.sink.hadLabels, c.labels) << c.expr;
  }
  Fixture f;
  ASSERT_EQ(f.describe(""), 0);
  f.feed({1, 2, 3}, 3);
  EXPECT_EQ(f.sink.out.back(), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(f.sink.labels, (std::vector<std::string>{"x", "y", "z"}));
  ASSERT_EQ(f.describe("a[0]*2"), 0);
  f.feed({4, 5, 6}, 3);
  EXPECT_EQ(f.sink.out.back(), (std::vector<float>{8}));
  // c.z serves as the column number of label "z", here 2, so a[c.z] picks the value 3. The two
  // parameters are set after the description, so the expected p.length of 2 shows that the frame
  // call sees later changes.
  ASSERT_EQ(f.describe("[a[c.z], time, p.length]"), 0);
  f.js.pAttr.set(0u, 1.0);
  f.js.pAttr.set(1u, 2.0);
  // The temporary vector lives until the end of the full expression, long enough for the call.
  f.js.frames(250.0, 1.0, std::vector<float>{1, 2, 3}.data(), 3, 1);
  EXPECT_EQ(f.sink.out.back(), (std::vector<float>{3, 250, 2}));
}

TEST(TaVoJs, ConversionFunctions)
{
  struct Case {
    const char *expr;
    double want;
  };
  // 880 Hz is one octave above 440 Hz, hence 69 + 12 = 81. Silence is expected to give the floor
  // of -240 dB instead of minus infinity, and 20 dB is a factor of 10.
  const Case cases[] = {
      {"mtof(69)", 440.0}, {"ftom(880)", 81.0}, {"atodb(0)", -240.0}, {"dbtoa(20)", 10.0}};
  for (const Case &c : cases) {
    Fixture f;
    ASSERT_EQ(f.describe(c.expr), 0);
    f.feed({0, 0, 0}, 3);
    ASSERT_EQ(f.sink.out.size(), 1u);
    // The values arrive as float, so an absolute margin of 1e-4 is added to the relative one. Near
    // 440 neighbouring floats are about 3e-5 apart.
    EXPECT_NEAR(f.sink.out[0][0], c.want, 1e-9 * std::fabs(c.want) + 1e-4) << c.expr;
  }
  Fixture f;
  ASSERT_EQ(f.describe("a[0] > 0 ? mtof('x') : 1"), 0);
  // Undefined for every frame: nothing is sent and the call returns 0.
  EXPECT_EQ(f.feed({1, 0, 0, 1, 0, 0}, 3, 2), 0);
  EXPECT_EQ(f.sink.calls, 0u);
}

TEST(TaVoJs, LabelExpressionsAndErrors)
{
  Fixture f;
  ASSERT_EQ(f.describe("a[0]", 3, 1, 1, "'gain'"), 0);
  EXPECT_EQ(f.sink.labels, (std::vector<std::string>{"gain"}));
  // l holds the input labels: slice(1) drops "x", and the two remaining names match the two output
  // values.
  ASSERT_EQ(f.describe("[a[0], a[1]]", 3, 1, 1, "l.slice(1).map(function(s){return s+'!'})"), 0);
  EXPECT_EQ(f.sink.labels, (std::vector<std::string>{"y!", "z!"}));
  struct Case {
    const char *expr, *labelExpr, *text;
  };
  const Case cases[] = {
      {"a[0]", "3", "tavo.javascript: wrong label expr return type"},
      {"a[0] +", "", "tavo.javascript: can't parse js expression 'a[0] +': "},
      {"'text'", "", "tavo.javascript: wrong expr return type"},
      {"undefinedName", "",
       "tavo.javascript: error evaluating expr to determine output frame size: "},
  };
  for (const Case &c : cases) {
    // The cases share one fixture, so old messages must go before exactly one new error can be
    // expected.
    f.parent.errors.clear();
    EXPECT_EQ(f.describe(c.expr, 3, 1, 1, c.labelExpr), -1) << c.expr;
    ASSERT_EQ(f.parent.errors.size(), 1u) << c.expr;
    // rfind with position 0 succeeds only at the start of the string. Just the prefix is compared,
    // which leaves the engine's own wording after it open.
    EXPECT_EQ(f.parent.errors[0].rfind(c.text, 0), 0u) << f.parent.errors[0];
  }
  ASSERT_EQ(f.describe("a[0]"), 0);
  f.parent.errors.clear();
  // The stream was described with three columns, so a frame of four values must be refused.
  EXPECT_EQ(f.feed({1, 2, 3, 4}, 4), -1);
  ASSERT_EQ(f.parent.errors.size(), 1u);
  EXPECT_EQ(f.parent.errors[0], "tavo.javascript: set_array: unexpected array size 3 instead of 4");
}

TEST(TaVoJs, EndlessExpressionsAreStoppedAndOutputIsBounded)
{
  Fixture f;
  // Processor time, which a busy machine does not stretch.
  const double s = tavotest::cpuSecondsOf([&] { EXPECT_EQ(f.describe("while(1){}"), -1); });
  EXPECT_LT(s, 5.0);
  // The time test keeps the loop out of the description, which has to succeed, and lets the frame
  // at time 10 run into it.
  ASSERT_EQ(f.describe("time > 0 ? (function(){ while(1){} })() : a[0]"), 0);
  f.parent.errors.clear();
  std::vector<float> v{1, 2, 3};
  EXPECT_EQ(f.js.frames(10.0, 1.0, v.data(), 3, 1), -1);
  ASSERT_EQ(f.parent.errors.size(), 1u);
  EXPECT_NE(f.parent.errors[0].find("stopped after running"), std::string::npos);

  // More frames than described, and typed arrays larger than the output frame.
  Fixture g;
  ASSERT_EQ(g.describe("time < 0 ? new Float32Array(3) : new Float32Array(1000)"), -0);
  // Five frames of three values go in with one call, although describe announced at most one
  // through its default maxFrames.
  std::vector<float> frames(3 * 5, 1.0f);
  EXPECT_EQ(g.js.frames(-1.0, 1.0, frames.data(), 3, 5), 0);
  EXPECT_EQ(g.sink.out.size(), 5u);
  EXPECT_EQ(g.sink.calls, 5u); // one described frame per call
}
