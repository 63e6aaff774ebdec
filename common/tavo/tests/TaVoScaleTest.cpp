// Scale module and its scalers.
#include <gtest/gtest.h>

#include <cmath>

#include "tavo/modules/TaVoScale.h"
#include "tavo/modules/TaVoScalers.h"
#include "TaVoTestSupport.h"

using tavotest::Recorder;
using tavotest::RecordingParent;

namespace {

// Emptying the list first keeps entries of an earlier, longer list from surviving behind the new
// ones.
void setList(TaVoVarSizeAttr<double> &attr, std::vector<double> values)
{
  attr.setSize(0);
  for (size_t i = 0; i < values.size(); i++)
    attr.set(static_cast<unsigned int>(i), values[i]);
}

// Googletest builds a new fixture for each TEST_F, so settings do not leak from one test to the
// next.
struct ScaleFixture : ::testing::Test {
  RecordingParent parent;
  Recorder out;
  // Must stay below `parent` and `out`: members are built in order of declaration and destroyed in
  // reverse, so both exist as long as the scale does.
  TaVoScale scale{&parent, &out};

  // Tests call this after changing attributes and before run(), because the module refuses frames
  // until it has a description.
  int announce(unsigned int width, unsigned int height = 1, unsigned int maxFrames = 1,
               const char **labels = nullptr)
  {
    return scale.streamAttributes(false, 100, 0, width, height, labels, false, 0, maxFrames);
  }
  // Takes the input by value, so the caller's data stays untouched. `size` is the number of values
  // in one frame, width times height, and the result holds all `num` frames in a row. It is empty
  // if nothing was sent.
  std::vector<float> run(std::vector<float> in, unsigned int size, unsigned int num = 1)
  {
    // Without this, a frame from an earlier run could be returned as the result of this one.
    out.received.clear();
    // EXPECT, because ASSERT returns without a value and does not compile in a function that has a
    // result.
    EXPECT_EQ(scale.frames(10, 1, in.data(), size, num), 0);
    return out.received.empty() ? std::vector<float>{} : out.received.back();
  }
};

// One row of the table: the settings of a scale for a single column, one input value and the
// output it must give.
struct ScalerCase {
  const char *func;
  double base;
  double inmin, inmax, outmin, outmax;
  bool clip;
  double x;
  double expected;
};

// The range used with this maps one decade, 1 to 10, onto 0 to 10, hence the factor 10. The result
// is about 10 * -24 = -240. The constant goes through float because the module's own limit is that
// rounded value.
const double kLogMin = 10 * std::log10(static_cast<double>(1e-24f)); // log held at minlog

// Some rows traced: lin 2..4 to 10..0 at 3.5 gives 10 - 10 * 1.5 / 2 = 2.5. exp with base 10 is
// (10^x - 1) / 9, so 2 gives 99 / 9 = 11. mtof, ftom, atodb and dbtoa ignore the output range:
// mtof turns 69 into 440 although outmax is 1. Their clipping uses the input range: mtof at 80 is
// held at 72, three semitones above 69, which gives 440 * 2^(3/12).
const ScalerCase kScalerCases[] = {
    {"lin", 1, 0, 10, 0, 1, false, 5, 0.5},
    {"lin", 1, 0, 10, 0, 1, false, 15, 1.5},
    {"lin", 1, 0, 10, 0, 1, true, 15, 1},
    {"lin", 1, 0, 10, 0, 1, true, -1, 0},
    {"lin", 1, 0, 10, 0, 1, false, -1, -0.1},
    {"lin", 1, 2, 4, 10, 0, false, 3.5, 2.5},
    {"log", 10, 1, 10, 0, 10, false, 1, 0},
    {"log", 10, 1, 10, 0, 10, false, 10, 10},
    {"log", 10, 1, 10, 0, 10, false, 5.5, 10 * std::log10(5.5)},
    {"log", 10, 1, 10, 0, 10, false, 0.5, 10 * std::log10(0.5)},
    {"log", 10, 1, 10, 0, 10, true, 0.5, 0},
    {"log", 10, 1, 10, 0, 10, true, 20, 10},
    {"log", 10, 1, 10, 0, 10, false, -5, kLogMin},
    {"exp", 10, 0, 1, 0, 1, false, 0, 0},
    {"exp", 10, 0, 1, 0, 1, false, 1, 1},
    {"exp", 10, 0, 1, 0, 1, false, 0.5, (std::sqrt(10.0) - 1) / 9},
    {"exp", 10, 0, 1, 0, 1, false, 2, 11},
    {"exp", 10, 0, 1, 0, 1, true, 2, 1},
    {"pow", 2, 0, 1, 0, 1, false, 0.5, 0.25},
    {"pow", 2, 0, 1, 0, 10, true, -3, 0},
    {"mtof", 1, 0, 127, 0, 1, false, 69, 440},
    {"mtof", 1, 0, 127, 0, 1, false, 81, 880},
    {"mtof", 1, 60, 72, 0, 1, true, 80, 440 * std::pow(2.0, 0.25)}, // the converted maximum
    {"mtof", 1, 60, 72, 0, 1, false, 80, 440 * std::pow(2.0, 11.0 / 12)},
    {"ftom", 1, 20, 20000, 0, 1, false, 440, 69},
    {"ftom", 1, 20, 20000, 0, 1, false, 880, 81},
    {"ftom", 1, 20, 20000, 0, 1, false, 0, -999},
    {"ftom", 1, 220, 880, 0, 1, true, 20000, 81},
    {"atodb", 1, 0, 10, 0, 1, false, 1, 0},
    {"atodb", 1, 0, 10, 0, 1, false, 0, -240},
    {"atodb", 1, 0, 10, 0, 1, false, 10, 20},
    {"atodb", 1, 0, 1, 0, 1, true, 2, 0},
    {"dbtoa", 1, -100, 100, 0, 1, false, 20, 10},
    {"dbtoa", 1, -100, 100, 0, 1, false, -20, 0.1},
    {"dbtoa", 1, -20, 0, 0, 5, true, 6, 1},
};

class ScalerTest : public ::testing::TestWithParam<ScalerCase> {};

TEST_P(ScalerTest, MapsOneValue)
{
  const ScalerCase &c = GetParam();
  Recorder out;
  TaVoScale scale(nullptr, &out);
  scale.funcAttr.set(c.func);
  scale.baseAttr.set(0, c.base);
  scale.inminAttr.set(0, c.inmin);
  scale.inmaxAttr.set(0, c.inmax);
  scale.outminAttr.set(0, c.outmin);
  scale.outmaxAttr.set(0, c.outmax);
  scale.clipAttr.set(0, c.clip ? 1 : 0);
  ASSERT_EQ(scale.streamAttributes(false, 100, 0, 1, 1, nullptr, false, 0, 1), 0);
  // Modules take float samples, so the input is already rounded here, which the tolerance below
  // has to allow for.
  float x = static_cast<float>(c.x);
  ASSERT_EQ(scale.frames(0, 1, &x, 1, 1), 0);
  ASSERT_EQ(out.received.size(), 1u);
  // The tolerance is absolute up to 1 and relative above: 2e-6 for an expected 0, but 0.00176 for
  // 880.
  EXPECT_NEAR(out.received[0][0], c.expected, 2e-6 * std::max(1.0, std::fabs(c.expected)))
      << c.func << (c.clip ? " clip " : " ") << c.x;
}

// Tests are numbered by row, starting at 0, so inserting a row shifts the numbers of those after
// it.
INSTANTIATE_TEST_SUITE_P(Table, ScalerTest, ::testing::ValuesIn(kScalerCases));

TEST_F(ScaleFixture, DefaultsPassTheInputThrough)
{
  static const char *labels[] = {"a", "b", "c"};
  ASSERT_EQ(announce(3, 1, 1, labels), 0);
  EXPECT_EQ(out.labels_, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(scale.getColumnIndices(), (std::vector<unsigned int>{0, 1, 2}));
  EXPECT_EQ(scale.getScalerKind(), 0);
  // -3 and 7 lie outside 0 to 1 and still pass, so nothing is clipped by default.
  EXPECT_EQ(run({0.25f, -3, 7}, 3), (std::vector<float>{0.25f, -3, 7}));
}

TEST_F(ScaleFixture, RangeListsAreCompleted)
{
  scale.inminAttr.set(0, 0.0);
  scale.inmaxAttr.set(0, 10.0);
  scale.outminAttr.set(0, 0.0);
  scale.outmaxAttr.set(0, 1.0);
  ASSERT_EQ(announce(3), 0);
  // Each list has one entry, which serves all three columns: 5, 10 and 2 are divided by 10.
  EXPECT_EQ(run({5, 10, 2}, 3), (std::vector<float>{0.5f, 1, 0.2f}));

  scale.completeAttr.set("zeroone");
  ASSERT_EQ(announce(3), 0);
  // Now only column 0 keeps its range of 0 to 10. The other two are filled up with 0 to 1 and
  // leave 0.5 and 2 as they are.
  EXPECT_EQ(run({5, 0.5f, 2}, 3), (std::vector<float>{0.5f, 0.5f, 2}));

  setList(scale.inmaxAttr, {10, 100});
  scale.completeAttr.set("repeatall");
  ASSERT_EQ(announce(3), 0);
  // The list starts over when it runs out, so the third column gets the first entry again.
  EXPECT_EQ(scale.getInMax(), (std::vector<double>{10, 100, 10}));
}

TEST_F(ScaleFixture, ColumnSelection)
{
  // A negative colindex counts from the end: -2 of 5 columns is column 3. A start outside the
  // frame is moved to the nearest column, so 7 becomes 4 and -9 becomes 0. A numcols of 0 or less
  // takes all columns up to the end, as does one that is too large. A width of 0 selects nothing.
  const struct {
    int colindex, numcols;
    unsigned int width;
    std::vector<unsigned int> expected;
  } cases[] = {
      {-1, 0, 5, {4}},
      {1, -1, 5, {1, 2, 3, 4}},
      {7, 0, 5, {4}},
      {0, 0, 5, {0, 1, 2, 3, 4}},
      {1, 2, 5, {1, 2}},
      {-2, 0, 5, {3, 4}},
      {-9, 1, 5, {0}},
      {2, 9, 5, {2, 3, 4}},
      {0, -9, 5, {0, 1, 2, 3, 4}},
      {3, 0, 0, {}},
  };
  for (const auto &c : cases) {
    // Both attributes are set for every row, so no row depends on the one before.
    scale.colindexAttr.set(0, c.colindex);
    scale.numcolsAttr.set(0, c.numcols);
    ASSERT_EQ(announce(c.width), 0);
    EXPECT_EQ(scale.getColumnIndices(), c.expected) << c.colindex << " " << c.numcols;
  }
}

TEST_F(ScaleFixture, UnselectedColumnsPassUnchanged)
{
  scale.inmaxAttr.set(0, 10.0);
  scale.columnsAttr.set(0, "b");
  scale.columnsAttr.set(1, "b"); // twice: still one column of two
  static const char *labels[] = {"a", "b"};
  ASSERT_EQ(announce(2, 2, 1, labels), 0);
  EXPECT_EQ(scale.getColumnIndices(), (std::vector<unsigned int>{1, 1}));
  // Column 1 holds 5 and 10 and becomes 0.5 and 1. Scaling it once per mention would turn the 5
  // into 0.05.
  EXPECT_EQ(run({7, 5, 8, 10}, 4), (std::vector<float>{7, 0.5f, 8, 1}));
}

TEST_F(ScaleFixture, OutputColumnNamesReplaceLabelPositions)
{
  scale.colindexAttr.set(0, 1);
  scale.outcolnamesAttr.set(0, "X");
  scale.outcolnamesAttr.set(1, "Y");
  // Stays unused, since colindex 1 leaves two columns to scale.
  scale.outcolnamesAttr.set(2, "Z");
  static const char *labels[] = {"a", "b", "c"};
  ASSERT_EQ(announce(3, 1, 1, labels), 0);
  // Two scaled columns: positions 0 and 1 of the labels take the names.
  EXPECT_EQ(out.labels_, (std::vector<std::string>{"X", "Y", "c"}));
  ASSERT_EQ(announce(3), 0);
  // Without input labels the names still go out, and the position without a name holds a null
  // pointer, which the Recorder writes as <null>.
  EXPECT_EQ(out.labels_, (std::vector<std::string>{"X", "Y", "<null>"}));
}

TEST_F(ScaleFixture, BaseAndMinlogAreCorrected)
{
  scale.funcAttr.set("log");
  ASSERT_EQ(announce(1), 0);
  EXPECT_EQ(scale.getScalerKind(), 0); // base 1: linear
  // Forgets earlier notifications, so that the count below covers only the correction.
  parent.changes.clear();

  scale.baseAttr.set(0, -2.0, true);
  ASSERT_EQ(announce(1), 0);
  // The negative base is replaced by 0 in the attribute itself, and the parent is told once which
  // attribute changed.
  EXPECT_EQ(scale.baseAttr.value, 0.0);
  ASSERT_EQ(parent.changes.size(), 1u);
  EXPECT_EQ(parent.changes[0].second, &scale.baseAttr);
  EXPECT_EQ(scale.getScalerKind(), 1);

  parent.changes.clear();
  scale.minlogAttr.set(0, 0.0, true);
  ASSERT_EQ(announce(1), 0);
  EXPECT_EQ(scale.minlogAttr.value, static_cast<double>(1e-24f));
  // This is the float 1e-24f written out as a double, not the double 1e-24.
  EXPECT_EQ(scale.getMinLogInUse(), 1.0000000195414814e-24);
  ASSERT_EQ(parent.changes.size(), 1u);
  EXPECT_EQ(parent.changes[0].second, &scale.minlogAttr);

  scale.funcAttr.set("nosuchfunction");
  ASSERT_EQ(announce(1), 0);
  EXPECT_EQ(scale.getScalerKind(), 0);
  // An unknown function is no error: the module warns once and scales linearly.
  EXPECT_EQ(parent.warnings.size(), 1u);
}

TEST_F(ScaleFixture, SeveralFramesInOnePass)
{
  scale.inmaxAttr.set(0, 2.0);
  ASSERT_EQ(announce(2, 1, 2), 0);
  // Every value is halved, and 4 becomes 2 because clipping is off.
  EXPECT_EQ(run({1, 2, 0.5f, 4}, 2, 2), (std::vector<float>{0.5f, 1, 0.25f, 2}));
  EXPECT_EQ(out.nums.back(), 2u);
}

TEST_F(ScaleFixture, EqualBoundsStillClip)
{
  scale.inminAttr.set(0, 3.0);
  scale.inmaxAttr.set(0, 3.0);
  scale.outmaxAttr.set(0, 5.0);
  scale.clipAttr.set(0, 1);
  ASSERT_EQ(announce(1, 1, 3), 0);
  // The input range has no width to divide by, so the scale acts as a step: 1 and 3 give outmin,
  // and 4, above the bound, gives outmax.
  EXPECT_EQ(run({1, 3, 4}, 1, 3), (std::vector<float>{0, 0, 5}));
}

TEST_F(ScaleFixture, FramesBeforeTheDescriptionAreRefused)
{
  float x[2] = {1, 2};
  EXPECT_EQ(scale.frames(0, 1, x, 2, 1), -1);
  EXPECT_EQ(parent.errors.size(), 1u);
  EXPECT_TRUE(out.received.empty());
}

TEST_F(ScaleFixture, FramesBeyondTheDescriptionAreRefused)
{
  ASSERT_EQ(announce(2, 1, 1), 0);
  std::vector<float> big(64, 1.0f);
  // The buffer is large enough for either call, so the refusals rest on the description alone.
  // Each call breaks just one of the two limits.
  EXPECT_EQ(scale.frames(0, 1, big.data(), 2, 8), -1);  // more frames than maxFrames
  EXPECT_EQ(scale.frames(0, 1, big.data(), 32, 1), -1); // larger frames than width x height
  EXPECT_EQ(parent.errors.size(), 2u);
  EXPECT_TRUE(out.received.empty());
  // A refused call leaves the module usable, and a frame that fits is processed as usual.
  EXPECT_EQ(run({0.5f, 0.25f}, 2), (std::vector<float>{0.5f, 0.25f}));
}

} // namespace
