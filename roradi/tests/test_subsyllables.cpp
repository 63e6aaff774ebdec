// Sub-syllable segmentation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "roradi/subsyllables.h"
#include "roradi_test_support.h"
#include "testing/thrown.h"

using dorix::DoriXVector;
using roraditest::values;
using roraditest::vec;

namespace {

// Frame times 0, 0.01, ..., 0.1.
std::vector<float> tenths()
{
  // Expected boundaries are read back from this vector (T[4], T[6]) because the checks are exact
  // and a product such as 6 * 0.01f may differ from the literal in its last bit.
  std::vector<float> t;
  for (int k = 0; k <= 10; ++k)
    t.push_back(float(k) * 0.01f);
  return t;
}

// Parallel lists: entry k of each describes one sub-syllable, and in every row of the table
// ends[k] equals starts[k + 1].
struct Expected {
  std::vector<float> starts, ends;
  std::vector<TypeSubSyllable> types;
};

// Wraps scalars into lists of length one, so that a table row can describe a single speech
// syllable.
ReturnFsyllsSegmentation one(const std::vector<float> &times, const std::vector<float> &curve,
                             float start, float end, float nucleusStart, float nucleusEnd)
{
  return FsyllsSegmentation(vec(times), vec(curve), vec<float>({start}), vec<float>({end}),
                            DoriXVector<TypeSyllable>(1, syllable_start),
                            vec<float>({nucleusStart}), vec<float>({nucleusEnd}),
                            DoriXVector<std::string>(1, "landmark"), Preferences());
}

} // namespace

TEST(FsyllsSegmentation, OnsetNucleusAndCoda)
{
  const auto T = tenths();
  // Peak at 0.05; the left slope's first valley and the right slope's first
  // peak lie two differences away: boundaries at 0.04 and 0.06.
  const std::vector<float> peak = {-0.1f, 0.2f, 0.3f, 0.7f, 0.9f, 1, 0.7f, 0.3f, 0.2f, 0, -0.3f};
  // Monotonic slopes: the steepest difference decides.
  const std::vector<float> steep = {0, 0.4f, 0.7f, 0.9f, 1, 0.9f, 0.7f, 0.4f, 0, -0.5f, -1.1f};
  // Slopes flattening away from the peak: boundaries cross (b1 after b2).
  const std::vector<float> flat = {0, 0, 0.1f, 0.3f, 0.6f, 1, 0.6f, 0.3f, 0.1f, 0, 0};
  // Moving frame 2 from 0.02 to 0.025 puts the left boundary of the steep curve exactly on the
  // shortest onset that is kept. With a start of 0 the onset lasts 0.025 and stays; with a start
  // of 0.004 it would last 0.021 and is merged into the nucleus.
  std::vector<float> at25 = T;
  at25[2] = 0.025f;
  const float t04 = T[4], t06 = T[6];
  // The "no onset" row works the same way on the other curve: from 0.016 to the boundary at 0.04
  // is 0.024, just too short, so the nucleus takes over the syllable's start.
  struct {
    const char *name;
    std::vector<float> times, curve;
    float start, end, nucleusStart, nucleusEnd;
    Expected want;
  } table[] = {
      {"onset, nucleus, coda",
       T,
       peak,
       0,
       0.1f,
       0.05f,
       0.05f,
       {{0, t04, t06},
        {t04, t06, 0.1f},
        {subsyllable_onset, subsyllable_nucleus, subsyllable_coda}}},
      {"nucleus times around the centre",
       T,
       peak,
       0,
       0.1f,
       0.04f,
       0.06f,
       {{0, t04, t06},
        {t04, t06, 0.1f},
        {subsyllable_onset, subsyllable_nucleus, subsyllable_coda}}},
      // 0.025 in single precision is above 0.025: the onset stays; no coda.
      {"onset of 0.025",
       at25,
       steep,
       0,
       0.1f,
       0.04f,
       0.04f,
       {{0, 0.025f}, {0.025f, 0.1f}, {subsyllable_onset, subsyllable_nucleus}}},
      {"no onset",
       T,
       peak,
       0.016f,
       0.1f,
       0.05f,
       0.05f,
       {{0.016f, t06}, {t06, 0.1f}, {subsyllable_nucleus, subsyllable_coda}}},
      {"neither",
       at25,
       steep,
       0.004f,
       0.1f,
       0.04f,
       0.04f,
       {{0.004f}, {0.1f}, {subsyllable_nucleus}}},
      {"crossed boundaries",
       T,
       flat,
       0,
       0.1f,
       0.05f,
       0.05f,
       {{0, t06, T[4]},
        {t06, T[4], 0.1f},
        {subsyllable_onset, subsyllable_nucleus, subsyllable_coda}}},
  };
  for (const auto &c : table) {
    const auto r = one(c.times, c.curve, c.start, c.end, c.nucleusStart, c.nucleusEnd);
    // Compared without tolerance: boundaries must be frame times and the outer limits the very
    // values passed in. The crossed row expects a nucleus from 0.06 to 0.04, so a reader of these
    // tables cannot rely on a start lying before its end.
    EXPECT_EQ(values(r.starts), c.want.starts) << c.name;
    EXPECT_EQ(values(r.ends), c.want.ends) << c.name;
    EXPECT_EQ(values(r.types), c.want.types) << c.name;
    ASSERT_EQ(r.subSyllableIndices.length, 1) << c.name;
    // With one syllable, its index list simply counts the rows of the table: 0, 1, 2 for three
    // parts.
    std::vector<int> list;
    for (size_t k = 0; k < c.want.types.size(); ++k)
      list.push_back(int(k));
    EXPECT_EQ(values(r.subSyllableIndices[0]), list) << c.name;
  }
}

TEST(FsyllsSegmentation, TablesOfSeveralSyllables)
{
  const auto T = tenths();
  const std::vector<float> peak = {-0.1f, 0.2f, 0.3f, 0.7f, 0.9f, 1, 0.7f, 0.3f, 0.2f, 0, -0.3f};
  DoriXVector<TypeSyllable> types(2, syllable_start);
  // The first syllable is a pause. It passes through as one subsyllable_end with its own limits,
  // 0.2 to 0.45, although the frame times stop at 0.1.
  types[0] = syllable_end;
  const auto r =
      FsyllsSegmentation(vec(T), vec(peak), vec<float>({0.2f, 0}), vec<float>({0.45f, 0.1f}), types,
                         vec<float>({0.3f, 0.05f}), vec<float>({0.3f, 0.05f}),
                         DoriXVector<std::string>(2, "x"), Preferences());
  // Rows follow the order of the input syllables, not time: the pause at 0.2 comes before the
  // parts of the syllable that starts at 0.
  EXPECT_EQ(values(r.starts), std::vector<float>({0.2f, 0, T[4], T[6]}));
  EXPECT_EQ(values(r.ends), std::vector<float>({0.45f, T[4], T[6], 0.1f}));
  EXPECT_EQ(values(r.types), std::vector<TypeSubSyllable>({subsyllable_end, subsyllable_onset,
                                                           subsyllable_nucleus, subsyllable_coda}));
  ASSERT_EQ(r.subSyllableIndices.length, 2);
  EXPECT_EQ(values(r.subSyllableIndices[0]), std::vector<int>({0}));
  // Indices count through the whole table, so the second syllable begins at 1, after the pause's
  // single row.
  EXPECT_EQ(values(r.subSyllableIndices[1]), std::vector<int>({1, 2, 3}));

  // Copies own their storage.
  ReturnFsyllsSegmentation copy(r), assigned;
  assigned = r;
  copy.starts[0] = 42;
  // Writes into an inner list, which shows that assignment copies the nested vectors as well as
  // the outer one.
  assigned.subSyllableIndices[1][0] = 42;
  EXPECT_EQ(r.starts[0], 0.2f);
  EXPECT_EQ(r.subSyllableIndices[1][0], 1);

  // Without syllables the result is empty tables and no error, even though frames are given.
  const auto empty = FsyllsSegmentation(vec(T), vec(peak), {}, {}, {}, {}, {}, {}, Preferences());
  EXPECT_EQ(empty.starts.length, 0);
  EXPECT_EQ(empty.subSyllableIndices.length, 0);
}

TEST(FsyllsSegmentation, Errors)
{
  const auto T = tenths();
  const std::vector<float> peak = {-0.1f, 0.2f, 0.3f, 0.7f, 0.9f, 1, 0.7f, 0.3f, 0.2f, 0, -0.3f};
  // The texts are compared whole, including the space and newline at their end.
  const std::string emptyVector = "dorix error: min/max_elem called for empty vector \n";
  const std::string emptyExpression = "dorix error: min/max_elem called for empty expression \n";
  struct {
    const char *name;
    std::vector<float> times;
    float start, end, nucleus;
    std::string text;
  } table[] = {
      {"nucleus on the first frame", T, 0, 0.1f, 0, emptyVector},
      {"nucleus on the last frame", T, 0, 0.1f, 0.1f, emptyVector},
      {"one frame", T, 0.05f, 0.05f, 0.05f, emptyVector},
      {"end before start", T, 0.08f, 0.02f, 0.05f, emptyExpression},
      {"no frame times", {}, 0, 0.1f, 0.05f, emptyExpression},
  };
  for (const auto &c : table)
    EXPECT_EQ(tavotest::thrownText([&] {
                // The curve is emptied together with the times, so that their lengths agree and
                // the missing frames alone cause the error.
                one(c.times, c.times.empty() ? std::vector<float>() : peak, c.start, c.end,
                    c.nucleus, c.nucleus);
              }),
              c.text)
        << c.name;
  // A nucleus list shorter than the syllables is refused, not read past.
  EXPECT_NE(tavotest::thrownText([&] {
              FsyllsSegmentation(vec(T), vec(peak), vec<float>({0}), vec<float>({0.1f}),
                                 DoriXVector<TypeSyllable>(1, syllable_start), {}, {}, {},
                                 Preferences());
            }),
            "");
}
