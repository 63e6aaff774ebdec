// Attributes, range checks, JSON array helpers and the JSON structure error.
#include "tev/tev_attribute.h"
#include "tev/tev_hmm_enums.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Stands in for an object that owns an attribute: it counts callbacks and clears changed, as
// TrainingSet::onAttributeChange does.
struct Owner {
  int calls = 0;
  void onAttributeChange(tev::AttributeBase *a)
  {
    ++calls;
    a->changed = false;
  }
};

template <typename F> std::string thrownText(F f)
{
  try {
    f();
  } catch (std::exception const &e) {
    return e.what();
  }
  return "<no exception>";
}

TEST(TevAttribute, RangeErrorsOfEnumerationsAndUnsigned)
{
  tev::Attribute<tev::HMM::TransitionMode> mode(tev::HMM::LeftRight, tev::HMM::Ergodic,
                                                tev::HMM::LeftRight);
  tev::Attribute<tev::HMM::RegressionEstimator> est(tev::HMM::Full, tev::HMM::Full,
                                                    tev::HMM::Likeliest);
  // The casts make values that no enumerator has, among them -1, which lies below the lower limit.
  // The error text must show the limits of an enumeration as numbers.
  struct Case {
    std::function<void()> f;
    const char *text;
  } cases[] = {
      {[&] { mode.set(static_cast<tev::HMM::TransitionMode>(2)); },
       "Attribute value out of range. Range: [0 ; 1]"},
      {[&] { mode.set(static_cast<tev::HMM::TransitionMode>(-1)); },
       "Attribute value out of range. Range: [0 ; 1]"},
      {[&] { est.set(static_cast<tev::HMM::RegressionEstimator>(3)); },
       "Attribute value out of range. Range: [0 ; 2]"},
  };
  for (auto &c : cases)
    EXPECT_EQ(thrownText(c.f), c.text);
  EXPECT_EQ(mode.get(), tev::HMM::LeftRight);
  for (int v : {0, 1, 2})
    EXPECT_NO_THROW(est.set(static_cast<tev::HMM::RegressionEstimator>(v)));
  EXPECT_EQ(tev::Attribute<tev::HMM::RegressionEstimator>::defaultLimitMax(), tev::HMM::Likeliest);

  Owner owner;
  tev::Attribute<unsigned int> u(5, 1, 4294967295u);
  u.setCallback(&owner, &Owner::onAttributeChange);
  EXPECT_EQ(thrownText([&] { u.set(0); }), "Attribute value out of range. Range: [1 ; 4294967295]");
  // A refused value must leave everything as it was: old value, no changed flag, no callback.
  EXPECT_EQ(u.get(), 5u);
  EXPECT_FALSE(u.changed);
  EXPECT_EQ(owner.calls, 0);
  u.set(5);
  u.set(5);
  EXPECT_EQ(owner.calls, 2); // also when the value is unchanged
  u.set(7, true);
  EXPECT_EQ(owner.calls, 2);
  // The flag stays up because only the callback would have cleared it, and a silent set skips the
  // callback.
  EXPECT_TRUE(u.changed);
  EXPECT_EQ(u.get(), 7u);
}

TEST(TevAttribute, LimitTextsAndUncheckedKinds)
{
  tev::Attribute<double> d(1.0, 1e-20, 2.0);
  EXPECT_EQ(thrownText([&] { d.set(0.0); }), "Attribute value out of range. Range: [1e-20 ; 2]");
  // The largest double in a few digits, a float limit in its own digits.
  tev::Attribute<double> open(1.0, 0.5, std::numeric_limits<double>::max());
  EXPECT_EQ(thrownText([&] { open.set(0.0); }),
            "Attribute value out of range. Range: [0.5 ; 1.7976931348623157e+308]");
  // 0.1f widened to double is about 0.100000001490116, so the text must be formed from the float
  // itself to read 0.1.
  tev::Attribute<float> tenth(0.5f, 0.1f, 1.f);
  EXPECT_EQ(thrownText([&] { tenth.set(0.f); }), "Attribute value out of range. Range: [0.1 ; 1]");
  tev::Attribute<float> f(0.5f, 0.f, 1.f);
  // NaN is neither below nor above a limit, so it passes the range check and is stored.
  EXPECT_NO_THROW(f.set(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_TRUE(std::isnan(f.get()));
  tev::Attribute<bool> b;
  EXPECT_NO_THROW(b.set(true));
  tev::Attribute<std::string> s;
  EXPECT_NO_THROW(s.set("anything"));
  // The start value is checked too: 0 lies below the minimum of 1.
  EXPECT_THROW(tev::Attribute<unsigned int>(0, 1, 3), std::domain_error);
}

TEST(TevAttribute, FixedSizeStringVector)
{
  tev::Attribute<std::vector<std::string>> names({"x", "y", "z"}, "", "", 3);
  EXPECT_EQ(thrownText([&] { names.set({"a", "b"}); }), "Attribute value has the wrong size");
  // Without a given size, set() takes a list of two names, but at() refuses even index 0.
  // resize(3) then fixes the size: both names stay, a third entry is added, and a list of another
  // length is refused.
  tev::Attribute<std::vector<std::string>> any;
  EXPECT_NO_THROW(any.set({"a", "b"}));
  EXPECT_THROW(any.at(0), std::out_of_range); // fixed size 0
  any.resize(3);
  EXPECT_EQ(any.get().size(), 3u);
  EXPECT_EQ(any.at(1), "b");
  EXPECT_EQ(thrownText([&] { any.at(3); }), "Index out of range");
  EXPECT_THROW(any.set({"x"}), std::domain_error);
}

// Copying and assigning differ. A copy drops the callback and the changed flag; assignment takes
// both along with the limits, so an owner that assigns its attributes has to bind them again, as
// TrainingSet does.
TEST(TevAttribute, CopyAndAssignment)
{
  Owner owner;
  tev::Attribute<unsigned int> a(3, 1, 10);
  a.setCallback(&owner, &Owner::onAttributeChange);
  a.set(4, true);
  tev::Attribute<unsigned int> copy(a);
  EXPECT_FALSE(copy.changed);
  copy.set(5); // no callback on a copy
  EXPECT_EQ(owner.calls, 0);
  tev::Attribute<unsigned int> assigned;
  assigned = a;
  EXPECT_TRUE(assigned.changed);
  EXPECT_EQ(assigned.getLimitMax(), 10u);
  assigned.set(6); // assignment takes the callback
  EXPECT_EQ(owner.calls, 1);
}

TEST(TevJson, ArrayHelpersAndStructureErrors)
{
  tev::json::Value four(tev::json::arrayValue);
  for (int i = 0; i < 4; ++i)
    four.append(i);
  float buf[4];
  try {
    tev::json2array(four, buf, 3);
    // FAIL() returns from the test function, so the catch below sees only errors of json2array.
    FAIL();
  } catch (tev::JsonException const &e) {
    EXPECT_EQ(e.error_type, tev::JsonException::ValueError);
    EXPECT_STREQ(e.what(), "Json Structure Error: Value Error (root > )");
    // TrainingSet::fromJson throws a copy on, so path and text have to survive copying.
    tev::JsonException copy(e);
    EXPECT_EQ(copy.nodes, e.nodes);
    EXPECT_STREQ(copy.what(), e.what());
  }
  // With a wanted size of 0, json2vector accepts even a string, while json2array below still
  // refuses an object.
  std::vector<float> none;
  EXPECT_NO_THROW(tev::json2vector(tev::json::Value("not an array"), none, 0));
  EXPECT_NO_THROW(tev::json2array(tev::json::Value(tev::json::arrayValue), buf, 0));
  try {
    tev::json2array(tev::json::Value(tev::json::objectValue), buf, 0);
    FAIL();
  } catch (tev::JsonException const &e) {
    EXPECT_EQ(e.error_type, tev::JsonException::TypeError);
    EXPECT_STREQ(e.what(), "Json Structure Error: Type Error (root > )");
  }
  tev::JsonException missing(tev::JsonException::MissingNode, "a");
  // Nodes added after construction still show up in the message, outermost first.
  missing.nodes.push_back("b");
  EXPECT_STREQ(missing.what(), "Json Structure Error: Missing Node (root > a > b)");
  tev::json2array(four, buf, 4);
  EXPECT_EQ(buf[3], 3.f);
  std::vector<double> v{0.5, 1.5};
  tev::json::Value jv = tev::vector2json(v);
  ASSERT_EQ(jv.size(), 2u);
  EXPECT_EQ(jv[1].asDouble(), 1.5);
  // Unsigned values beyond the signed range read in either form.
  EXPECT_EQ(tev::readUnsigned(tev::json::Value(tev::json::UInt(4294967295u))), 4294967295u);
  EXPECT_EQ(tev::readUnsigned(tev::json::Value(7)), 7u);
}

} // namespace
