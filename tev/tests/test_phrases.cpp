// Phrases and training sets: recording, sharing, statistics, labels and JSON.
#include "tev/tev_training_set.h"

#include "tev_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

namespace {

// Turns the exception into a string so that a test can compare the exact message. When nothing is
// thrown the placeholder text comes back, so the comparison fails readably; an exception not
// derived from std::exception passes through to the test framework.
template <typename F> std::string thrownText(F f)
{
  try {
    f();
  } catch (std::exception const &e) {
    return e.what();
  }
  return "<no exception>";
}

TEST(TevPhrase, NewPhraseAndDimensionChange)
{
  tev::Phrase p;
  EXPECT_EQ(p.dimension.get(), 1u);
  EXPECT_EQ(p.dimension_input.get(), 0u);
  EXPECT_TRUE(p.empty());
  tev::json::Value j = p.toJson();
  EXPECT_FALSE(j.isMember("column_names"));
  EXPECT_EQ(j["data"].size(), 0u);

  // Changing the dimension discards the frame recorded here, resizes the column names to match,
  // and moves the upper limit of the input dimension to one below the new dimension: 3 gives 2.
  p.record({1.f});
  p.dimension.set(3);
  EXPECT_EQ(p.size(), 0u);
  EXPECT_EQ(p.column_names.size(), 3u);
  EXPECT_EQ(p.dimension_input.getLimitMax(), 2u);
}

// 257 frames is one more than the first block of 256 holds, so the last record forces a second
// block (capacity 512). Reading every value afterwards shows that the growth kept the earlier
// frames.
TEST(TevPhrase, RecordingGrowsBy256AndKeepsFrames)
{
  tev::Phrase p;
  for (int i = 0; i < 257; ++i)
    p.record({float(i)});
  EXPECT_EQ(p.capacity(), 512u);
  EXPECT_EQ(p.size(), 257u);
  for (unsigned int i = 0; i < 257; ++i)
    ASSERT_EQ(p.getValue(i, 0), float(i));
  // Index 257 equals the size, so it is the first one refused; the last valid frame is 256.
  EXPECT_EQ(thrownText([&] { p.getValue(257, 0); }), "Phrase: index out of bounds");
  EXPECT_EQ(thrownText([&] { p.getValue(0, 1); }), "Phrase: dimension out of bounds");
  EXPECT_EQ(thrownText([&] { p.record({1.f, 2.f}); }), "Observation has wrong dimension");
}

// The two streams may have different lengths, and the size of the phrase is that of the shorter
// one: 3 input and 5 output frames give 3. A synchronous record needs equal lengths, since it adds
// one frame to both streams.
TEST(TevPhrase, BimodalStreamsRecordedApart)
{
  tev::Phrase p(tev::OwnMemory, tev::Bimodal);
  for (int i = 0; i < 3; ++i)
    p.record_input({float(i)});
  for (int i = 0; i < 5; ++i)
    p.record_output({float(10 + i)});
  EXPECT_EQ(p.size(), 3u);
  EXPECT_EQ(thrownText([&] {
              p.record({1.f, 2.f});
            }),
            "Cannot record bimodal_ phrase in synchronous mode: modalities have different length");
  p.trim();
  EXPECT_EQ(p.size(), 3u);
  // Column 0 is the input and column 1 the output, so this is the fifth output value, 10 + 4.
  EXPECT_EQ(p.getValue(4, 1), 14.f); // output frames beyond the length stay readable
  EXPECT_EQ(thrownText([&] { p.getPointer(0); }),
            "this phrase is bimodal_, use 'get_dataPointer_input' and 'get_dataPointer_output'");
  tev::Phrase uni;
  EXPECT_EQ(thrownText([&] { uni.record_input({1.f}); }), "this phrase is unimodal, use 'record'");
}

TEST(TevPhrase, SharedMemoryConnectAndRescale)
{
  float in[2] = {0.f, 1.f};
  float out[4] = {5.f, 7.f, 5.f, 7.f};
  tev::Phrase p(tev::SharedMemory, tev::Bimodal);
  p.dimension.set(3);
  p.dimension_input.set(1);
  p.connect(in, out, 2);
  // Each value becomes (value - offset) * gain, written into the connected arrays themselves. The
  // vectors cover the input column first, then the two output columns: out[0] = (5 - 2) * 1 = 3,
  // out[1] = (7 - 3) * 2 = 8, in[1] = (1 - 1) * 1 = 0.
  p.rescale({1.f, 2.f, 3.f}, {1.f, 1.f, 2.f});
  EXPECT_EQ(out[0], 3.f);
  EXPECT_EQ(out[1], 8.f);
  EXPECT_EQ(in[1], 0.f);
  EXPECT_THROW(p.rescale({1.f}, {1.f}), std::invalid_argument); // short vectors are refused
  EXPECT_EQ(thrownText([&] { p.record({1.f, 2.f, 3.f}); }), "Cannot record in shared data phrase");
  EXPECT_EQ(thrownText([&] { p.clear(); }), "Cannot clear a shared data phrase");

  // A connection of zero frames still counts as data: empty() tells whether the phrase has been
  // given any, not whether its length is zero.
  tev::Phrase empty_connect(tev::SharedMemory, tev::Unimodal);
  empty_connect.connect(in, 0);
  EXPECT_FALSE(empty_connect.empty());
  EXPECT_EQ(empty_connect.size(), 0u);
  tev::Phrase own;
  EXPECT_EQ(thrownText([&] { own.connect(in, 2); }), "Cannot connect a phrase with own data");
}

TEST(TevPhrase, JsonReadErrorsAndSizeChecks)
{
  // Too few values for length x dimension is a ValueError, while an absent data array is a
  // TypeError, even for length 0. In the wrapping case 65536 x 65536 is 2^32, which is 0 in 32
  // bits and would match the empty array.
  struct Case {
    const char *json;
    tev::JsonException::JsonErrorType type;
  } cases[] = {
      {R"({"length": 2, "dimension": 2, "data": [1, 2, 3]})", tev::JsonException::ValueError},
      {R"({"length": 2, "dimension": 2})", tev::JsonException::TypeError},
      {R"({"length": 0})", tev::JsonException::TypeError},
      // length x dimension beyond 32 bits must not wrap onto the array's size
      {R"({"length": 65536, "dimension": 65536, "data": []})", tev::JsonException::ValueError},
      {R"({"bimodal": true, "length": 4294967295, "dimension": 2, "data_input": [],
           "data_output": []})",
       tev::JsonException::ValueError},
  };
  for (auto const &c : cases) {
    tev::json::Value root;
    std::istringstream(c.json) >> root;
    try {
      tev::Phrase p(root);
      ADD_FAILURE() << c.json;
    } catch (tev::JsonException const &e) {
      EXPECT_EQ(e.error_type, c.type) << c.json;
    }
  }
  // A failed read must leave the target as it was: the text promises 2 values and holds 1, and the
  // frame recorded before survives.
  tev::Phrase target;
  target.record({4.f});
  tev::json::Value bad;
  std::istringstream(R"({"length": 2, "data": [1]})") >> bad;
  EXPECT_THROW(target.fromJson(bad), tev::JsonException);
  EXPECT_EQ(target.size(), 1u);
  EXPECT_EQ(target.getValue(0, 0), 4.f);
}

TEST(TevPhrase, JsonRoundTripOfBimodalPhrase)
{
  tev::Phrase p(tev::OwnMemory, tev::Bimodal);
  p.dimension.set(3);
  // The names are set after the dimension, because a dimension change resizes them.
  p.column_names = {"a", "b", "c"};
  p.label.set("x");
  p.record({1.f, 2.f, 3.f});
  p.record({4.f, 5.f, 6.f});
  tev::Phrase q(p.toJson());
  EXPECT_TRUE(q.bimodal());
  EXPECT_EQ(q.size(), 2u);
  EXPECT_EQ(q.label.get(), "x");
  EXPECT_EQ(q.column_names, p.column_names);
  for (unsigned int t = 0; t < 2; ++t)
    for (unsigned int d = 0; d < 3; ++d)
      EXPECT_EQ(q.getValue(t, d), p.getValue(t, d));
}

TEST(TevTrainingSet, LabelsSubsetsAndLabelChanges)
{
  tev::TrainingSet set;
  set.addPhrase(0, "b");
  set.addPhrase(1, "a");
  set.addPhrase(2, "b");
  EXPECT_EQ(set.labels, (std::set<std::string>{"a", "b"}));
  // The subset holds the same phrase objects under their original indices, not copies, and its own
  // label set stays empty.
  tev::TrainingSet *b = set.getPhrasesOfClass("b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->size(), 2u);
  EXPECT_EQ(b->getPhrase(2), set.getPhrase(2));
  EXPECT_TRUE(b->labels.empty());
  EXPECT_EQ(set.getPhrasesOfClass("c"), nullptr);

  // Phrase 1 was the only one labelled "a". The set hears of the change through the phrase, drops
  // "a" from its labels and counts the phrase under "b".
  set.getPhrase(1)->label.set("b");
  EXPECT_EQ(set.labels, (std::set<std::string>{"b"}));
  EXPECT_EQ(set.getPhrasesOfClass("b")->size(), 3u);

  set.addPhrase(2, "c"); // replaces the phrase under index 2
  EXPECT_EQ(set.size(), 3u);
  set.removePhrasesOfClass("zzz");
  EXPECT_EQ(set.size(), 3u);
  set.removePhrase(42);
  // Phrases 0 and 1 carry "b" by now, so only the replaced phrase 2, labelled "c", remains.
  set.removePhrasesOfClass("b");
  EXPECT_EQ(set.size(), 1u);
  set.clear();
  EXPECT_EQ(set.column_names.size(), 1u);
}

// Each set that holds a phrase registers one listener on it, and must take it away when the phrase
// is removed or the set is destroyed, since shared ownership lets the phrase live longer.
TEST(TevTrainingSet, PhraseOutlivingItsSetCallsNoListener)
{
  std::shared_ptr<tev::Phrase> kept;
  {
    tev::TrainingSet set;
    set.addPhrase(0, "a");
    kept = set.getPhrase(0);
    tev::TrainingSet copy(set);
    copy.addPhrase(5, kept); // the same phrase in a second set
    EXPECT_EQ(kept->phrase_events.size(), 2u);
  }
  EXPECT_EQ(kept->phrase_events.size(), 0u);
  kept->label.set("b"); // would reach a destroyed set
  tev::TrainingSet other;
  other.addPhrase(0, kept);
  other.removePhrase(0);
  EXPECT_EQ(kept->phrase_events.size(), 0u);
}

// Statistics pool the frames of all phrases instead of averaging per phrase: (1 + 2 + 3 + 5 + 9) /
// 5 = 4, where the average of the phrase means would be 4.5. The squared deviations sum to 40,
// divided by the 5 frames, not by 4, giving 8.
TEST(TevTrainingSet, Statistics)
{
  tev::TrainingSet set;
  set.addPhrase(0, "a");
  set.addPhrase(1, "a");
  for (float v : {1.f, 2.f, 3.f})
    set.getPhrase(0)->record({v});
  for (float v : {5.f, 9.f})
    set.getPhrase(1)->record({v});
  EXPECT_FLOAT_EQ(set.mean()[0], 4.f);
  EXPECT_FLOAT_EQ(set.standardDeviation()[0], std::sqrt(8.f));
  EXPECT_EQ(set.minmax()[0], std::make_pair(1.f, 9.f));

  // Without frames the mean and deviation are NaN, and the extremes are inverted, the minimum at
  // the largest float and the maximum at its negative.
  tev::TrainingSet empty;
  EXPECT_TRUE(std::isnan(empty.mean()[0]));
  EXPECT_TRUE(std::isnan(empty.standardDeviation()[0]));
  float big = std::numeric_limits<float>::max();
  EXPECT_EQ(empty.minmax()[0], std::make_pair(big, -big));
  EXPECT_EQ(big, 3.4028235e38f);
}

TEST(TevTrainingSet, DimensionLimits)
{
  tev::TrainingSet bi(tev::OwnMemory, tev::Bimodal);
  EXPECT_EQ(bi.column_names.size(), 2u);
  EXPECT_EQ(thrownText([&] { bi.dimension.set(1); }),
            "Attribute value out of range. Range: [2 ; 4294967295]");
  // Raising the dimension to 5 moves the upper limit of the input dimension to 4, so at least one
  // output column remains.
  bi.dimension.set(5);
  EXPECT_NO_THROW(bi.dimension_input.set(4));
  EXPECT_EQ(thrownText([&] { bi.dimension_input.set(5); }),
            "Attribute value out of range. Range: [1 ; 4]");
}

TEST(TevTrainingSet, JsonRoundTripCheckedWithJq)
{
  // Both phrases view this one buffer in frames of two values: phrase 7 sees (1,2), (3,4), (5,6),
  // and phrase 3 starts two floats in, at (3,4). Declared before the set, the buffer outlives it.
  std::vector<float> frames{1, 2, 3, 4, 5, 6};
  tev::TrainingSet set(tev::SharedMemory, tev::Unimodal);
  set.dimension.set(2);
  set.column_names.set({"x", "y"});
  set.addPhrase(7, "b");
  set.addPhrase(3, "a");
  set.getPhrase(7)->connect(frames.data(), 3);
  set.getPhrase(3)->connect(frames.data() + 2, 2);

  tavotest::TempFolder dir;
  std::string path = dir.file("set.json");
  {
    // The stream closes at the end of this block, so the file is complete before jq reads it.
    std::ofstream f(path);
    f << set.toJson();
  }
  // The phrases are written in ascending index order, although 7 was added before 3.
  tavotest::RunResult jq =
      tavotest::run({"/usr/bin/jq", "-c",
                     "[(.phrases | map(.index)), (.column_names | length) == .dimension]", path});
  EXPECT_EQ(jq.out, "[[3,7],true]\n");

  tev::TrainingSet back(set.toJson());
  EXPECT_TRUE(back.ownMemory());
  EXPECT_EQ(back.dimension.get(), 2u);
  EXPECT_EQ(back.column_names.get(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(back.labels, set.labels);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back.getPhrase(7)->getValue(2, 1), 6.f);
  EXPECT_EQ(back.getPhrase(3)->getValue(0, 0), 3.f);
  back.getPhrase(7)->label.set("c"); // listens to its own copies
  EXPECT_EQ(back.labels.count("c"), 1u);

  // When a file repeats an index the first phrase is kept, unlike addPhrase, which replaces the
  // earlier one.
  tev::json::Value dup;
  std::istringstream(R"({"phrases": [{"index": 3, "label": "first", "data": []},
                                     {"index": 3, "label": "second", "data": []}]})") >>
      dup;
  tev::TrainingSet first(dup);
  EXPECT_EQ(first.size(), 1u);
  EXPECT_EQ(first.getPhrase(3)->label.get(), "first");

  // An input dimension of 3 exceeds the limit of 2 that dimension 3 allows. The refused read
  // leaves the set in shared memory mode.
  tev::json::Value bad;
  std::istringstream(R"({"bimodal": true, "dimension": 3, "dimension_input": 3})") >> bad;
  EXPECT_THROW(set.fromJson(bad), std::domain_error);
  EXPECT_FALSE(set.ownMemory());
  // This value fits an unsigned 32-bit dimension, yet reading it is refused with a JsonException.
  tev::json::Value huge;
  std::istringstream(R"({"dimension": 4000000000})") >> huge;
  EXPECT_THROW(tev::TrainingSet{huge}, tev::JsonException);
}

TEST(TevTrainingSet, CopiesOwnTheirPhrases)
{
  tev::TrainingSet set;
  set.addPhrase(0, "a");
  set.getPhrase(0)->record({1.f});
  tev::TrainingSet copy(set);
  // Rescaling the copy gives (1 - 1) * 1 = 0 there, while the original keeps 1.
  copy.getPhrase(0)->rescale({1.f}, {1.f});
  EXPECT_EQ(set.getPhrase(0)->getValue(0, 0), 1.f);
  EXPECT_EQ(copy.getPhrase(0)->getValue(0, 0), 0.f);
}

} // namespace
