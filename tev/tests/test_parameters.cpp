// Shared and class parameters: reactions, limits and JSON.
#include "tev/tev_parameters.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Goes through the stream operator, not tev::json::parse, so these tests read JSON by that route.
tev::json::Value parse(const char *text)
{
  tev::json::Value v;
  std::istringstream(text) >> v;
  return v;
}

template <typename F> std::string thrownText(F f)
{
  try {
    f();
  } catch (std::exception const &e) {
    return e.what();
  }
  return "<no exception>";
}

TEST(TevSharedParameters, BimodalReactions)
{
  tev::SharedParameters sp;
  EXPECT_FALSE(sp.toJson().isMember("column_names"));
  // Turning bimodal on needs at least one input and one output, so dimension rises from 1 to 2 and
  // the input dimension is pinned to 1, the one value between 1 and dimension - 1.
  sp.bimodal.set(true);
  EXPECT_EQ(sp.dimension.get(), 2u);
  EXPECT_EQ(sp.dimension_input.get(), 1u);
  EXPECT_EQ(sp.dimension_input.getLimitMin(), 1u);
  EXPECT_EQ(sp.dimension_input.getLimitMax(), 1u);
  EXPECT_EQ(sp.column_names.get(), (std::vector<std::string>{"", ""}));
  // Turning it off again brings the input dimension and its limit back to 0, but the raised
  // dimension stays.
  sp.bimodal.set(false);
  EXPECT_EQ(sp.dimension_input.get(), 0u);
  EXPECT_EQ(sp.dimension_input.getLimitMax(), 0u);
  EXPECT_EQ(sp.dimension.get(), 2u);

  tev::SharedParameters five;
  // Even for a unimodal set, a new dimension moves the input's upper limit to 5 - 1 = 4 and
  // resizes the column names.
  five.dimension.set(5);
  EXPECT_EQ(five.dimension_input.getLimitMax(), 4u);
  EXPECT_EQ(five.dimension_input.get(), 0u);
  EXPECT_EQ(five.column_names.size(), 5u);

  tev::SharedParameters target;
  // After the assignment, a change to target must resize target's own column names and leave those
  // of five alone.
  target = five;
  target.dimension.set(3);
  EXPECT_EQ(target.column_names.size(), 3u);
  EXPECT_EQ(five.column_names.size(), 5u);
}

TEST(TevSharedParameters, Json)
{
  tev::SharedParameters empty(parse("{}"));
  EXPECT_EQ(empty.column_names.get(), (std::vector<std::string>{""}));
  EXPECT_EQ(empty.toJson()["column_names"].size(), 1u);
  tev::SharedParameters bi(parse(R"({"bimodal": true})"));
  EXPECT_EQ(bi.dimension.get(), 2u);
  EXPECT_EQ(bi.dimension_input.get(), 1u);
  // Four names for three dimensions: the surplus one is dropped.
  tev::SharedParameters names(parse(R"({"dimension": 3, "column_names": ["a","b","c","d"]})"));
  EXPECT_EQ(names.column_names.get(), (std::vector<std::string>{"a", "b", "c"}));
  // The value passes through single precision on reading, so it equals 0.01f widened to double and
  // not 0.01.
  tev::SharedParameters pct(parse(R"({"em_algorithm_percent_chg": 0.01})"));
  EXPECT_EQ(pct.em_algorithm_percent_chg.get(), double(0.01f));
  // Unsigned values above the signed range survive a round trip.
  tev::SharedParameters big;
  big.em_algorithm_max_iterations.set(4294967295u);
  big.likelihood_window.set(3000000000u);
  tev::SharedParameters back(big.toJson());
  EXPECT_EQ(back.em_algorithm_max_iterations.get(), 4294967295u);
  EXPECT_EQ(back.likelihood_window.get(), 3000000000u);
  // A refused dimension must leave the object at its previous value of 1.
  tev::SharedParameters keep;
  EXPECT_THROW(keep.fromJson(parse(R"({"dimension": 0})")), std::domain_error);
  EXPECT_EQ(keep.dimension.get(), 1u);
}

TEST(TevClassParameters, JsonDefaultsAndRangeErrors)
{
  EXPECT_EQ(thrownText([] { tev::ClassParameters<tev::GMM> p(parse("{}")); }),
            "Attribute value out of range. Range: [1 ; 4294967295]");
  tev::ClassParameters<tev::GMM> gmm(parse(
      R"({"gaussians": 3, "relative_regularization": 0.5, "absolute_regularization": 0.25})"));
  EXPECT_EQ(gmm.covariance_mode.get(), tev::GaussianDistribution::Full);
  EXPECT_EQ(gmm.gaussians.get(), 3u);
  // hierarchical is missing from this text and then reads as false, although a default-constructed
  // object has it true.
  tev::ClassParameters<tev::HMM> hmm(
      parse(R"({"states": 4, "gaussians": 2, "relative_regularization": 0.1,
                "absolute_regularization": 0.1, "transition_mode": 0, "regression_estimator": 2})"));
  EXPECT_FALSE(hmm.hierarchical.get());
  EXPECT_EQ(hmm.transition_mode.get(), tev::HMM::Ergodic);
  EXPECT_TRUE(tev::ClassParameters<tev::HMM>().hierarchical.get());
  EXPECT_THROW(tev::ClassParameters<tev::HMM>(parse(R"({"states": 1, "gaussians": 1,
      "relative_regularization": 1, "absolute_regularization": 1, "transition_mode": 2})")),
               std::domain_error);
  tev::ClassParameters<tev::KMeans> km;
  // The first 39 characters end right after "[0", so the test fixes the lower limit without
  // depending on how the upper one is printed.
  EXPECT_EQ(thrownText([&] { km.relative_distance_threshold.set(-1.f); }).substr(0, 39),
            "Attribute value out of range. Range: [0");
  EXPECT_EQ(thrownText([&] { gmm.relative_regularization.set(0.); }),
            "Attribute value out of range. Range: [1e-20 ; 1.7976931348623157e+308]");
  // A copy starts out marked as changed. The flag is cleared so that the next check proves set()
  // raises it, and gmm must keep its 3 Gaussians when the copy gets 4.
  tev::ClassParameters<tev::GMM> copy(gmm);
  EXPECT_TRUE(copy.changed);
  copy.changed = false;
  copy.gaussians.set(4);
  EXPECT_TRUE(copy.changed);
  EXPECT_EQ(gmm.gaussians.get(), 3u);
}

} // namespace
