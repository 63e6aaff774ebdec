// The model files' JSON: the styled layout against a text written by jsoncpp
// 1.9.5 (data/jsoncpp_layout.json, the library that wrote model files
// before), the number text against the C library's "%.17g", the reader's
// edges, and strings as Python's json module reads them.
#include "tev/tev_json.h"

#include "testing/python.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>

namespace {

using tev::json::Value;

// Binary mode keeps line ends as they are, which a comparison byte for byte needs. A file that
// cannot be opened gives an empty string, and the caller asserts against that.
std::string slurp(std::string const &path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The tree jsoncpp wrote into data/jsoncpp_layout.json.
Value layoutTree()
{
  Value r(tev::json::objectValue);
  Value a(tev::json::arrayValue);
  a.append(1);
  a.append(2.5);
  r["short"] = a;
  Value n(tev::json::arrayValue);
  n.append(a);
  n.append(Value(tev::json::arrayValue));
  n.append(Value(tev::json::objectValue));
  r["nested"] = n;
  r["eo"] = Value(tev::json::objectValue);
  Value nums(tev::json::arrayValue);
  // These 13 values take positions 0 to 12, so the integers appended next sit at 13 and 14, where
  // the layout test looks up their types. It also relies on -0.0 at position 1 and 1.0 at position
  // 2; a new value belongs at the end.
  for (double d :
       {0.0, -0.0, 1.0, 1e-7, 1e20, 1e21, 123456789012345678.0, 0.1,
        std::numeric_limits<double>::quiet_NaN(), 5e-324, 1.7976931348623157e308, 100.0, 1e17})
    nums.append(d);
  nums.append(tev::json::Int64(-9000000000LL));
  // This is above the largest signed 64-bit integer, about 9.22e18, so it can only be held as
  // unsigned.
  nums.append(tev::json::UInt64(18000000000000000000ULL));
  nums.append(-5);
  nums.append(7u);
  nums.append(true);
  nums.append(Value());
  r["nums"] = nums;
  r["str"] = "a\"b\\c/d\b\f\n\r\t\x01 end";
  // Indexing a member that does not exist yet creates it, and indexing into that null value turns
  // it into an object.
  r["b"]["x"] = 1;
  r["A"] = 1;
  r[""] = 3;
  return r;
}

TEST(TevJsonText, StyledLayoutIsJsoncppsByteForByte)
{
  const std::string text = slurp(std::string(TAVO_TEST_DATA_DIR) + "/jsoncpp_layout.json");
  ASSERT_FALSE(text.empty());
  // styled() ends without a line break while the stored text has one, hence the added "\n".
  EXPECT_EQ(tev::json::styled(layoutTree()) + "\n", text);
  Value back;
  std::string errors;
  ASSERT_TRUE(tev::json::parse(text, back, &errors)) << errors;
  EXPECT_EQ(tev::json::styled(back) + "\n", text);
  // The reader picks the type from the text: a whole number that fits the signed range is an int,
  // a larger one a uint, and one written with a fraction, like 1.0, stays real.
  EXPECT_EQ(back["nums"][13].type(), tev::json::intValue);
  EXPECT_EQ(back["nums"][14].type(), tev::json::uintValue);
  EXPECT_EQ(back["nums"][2].type(), tev::json::realValue);
  EXPECT_TRUE(std::signbit(back["nums"][1].asDouble()));

  // What is written reads back; a number the reader could not take is not written.
  for (double d :
       {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    // Infinity has to raise an error, unlike the NaN in layoutTree(), which is written without
    // one.
    Value tree(tev::json::objectValue);
    tree["v"] = Value(d);
    EXPECT_THROW(tev::json::styled(tree), std::domain_error) << d;
  }
  const struct {
    Value v;
    const char *text;
  } scalars[] = {
      {Value(std::numeric_limits<double>::max()), "1.7976931348623157e+308"},
      {Value(-std::numeric_limits<double>::max()), "-1.7976931348623157e+308"},
      {Value(), "null"},
      {Value(tev::json::arrayValue), "[]"},
      {Value(tev::json::objectValue), "{}"},
      {Value(3.0), "3.0"},
      {Value(-2147483648), "-2147483648"},
  };
  // A scalar must give the expected text when written and the same text again after being read, so
  // neither its type nor its digits may shift on the way.
  for (auto const &c : scalars) {
    EXPECT_EQ(tev::json::styled(c.v), c.text);
    Value back;
    ASSERT_TRUE(tev::json::parse(c.text, back)) << c.text;
    EXPECT_EQ(tev::json::styled(back), c.text);
  }
}

TEST(TevJsonText, NumberTextIsPrintfsSeventeenDigits)
{
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> exponent(-320, 308);
  std::uniform_real_distribution<double> mantissa(-10., 10.);
  for (int i = 0; i < 100000; ++i) {
    // Odd rounds cover the whole exponent range, down to subnormal numbers. Even rounds use floats
    // widened to double, whose decimal text is long because a float such as 0.1f is not 0.1. A
    // large mantissa with exponent 308 can overflow to infinity, and such draws are skipped below.
    double d = i % 2 ? mantissa(rng) * std::pow(10., exponent(rng))
                     : static_cast<double>(static_cast<float>(mantissa(rng)));
    if (!std::isfinite(d))
      continue;
    char ref[64];
    std::snprintf(ref, sizeof ref, "%.17g", d);
    std::string expected = ref;
    // Text that looks like an integer gets ".0" so that it reads back as a real: 3 becomes "3.0",
    // while 1e+17 already carries an exponent and stays as it is.
    if (expected.find_first_of(".e") == std::string::npos)
      expected += ".0";
    ASSERT_EQ(tev::json::numberText(d), expected);
    Value back;
    ASSERT_TRUE(tev::json::parse(expected, back));
    ASSERT_EQ(back.asDouble(), d) << expected;
  }
}

TEST(TevJsonText, ReaderEdges)
{
  // A null styled means that success alone is checked. Among the rules fixed here: the last of two
  // equal keys wins, text after the first value is ignored, underflow reads as 0.0 and overflow is
  // refused. Seventy digits with e300 make about 1.1e369, too large although 300 alone is in
  // range. Nesting 999 deep is read, while a million open brackets must produce an error rather
  // than exhaust the stack.
  const struct {
    std::string text;
    bool ok;
    const char *styled; // as written again
  } cases[] = {
      {"// a comment\n{\"a\" : 1 /* another */}", true, "{\n\t\"a\" : 1\n}"},
      {"[1, 2,]", true, "[\n\t1,\n\t2\n]"},
      {"[1] and then some", true, "[\n\t1\n]"},
      {"\xEF\xBB\xBF[true]", true, "[\n\ttrue\n]"},
      {"{\"a\" : 1, \"a\" : 2}", true, "{\n\t\"a\" : 2\n}"},
      {"123456789012345678901234567890", true, "1.2345678901234568e+29"},
      {"-9223372036854775808", true, "-9223372036854775808"},
      {"18446744073709551615", true, "18446744073709551615"},
      {"1e-9999", true, "0.0"},
      {"1.7976931348623157e+308", true, "1.7976931348623157e+308"},
      {"2e+308", false, ""},
      // Too large once its digits are counted, though its exponent is not.
      {"[" + std::string(70, '1') + "e300]", false, ""},
      {"[" + std::string(70, '1') + "e-400, 0." + std::string(400, '0') + "1]", true,
       "[\n\t0.0,\n\t0.0\n]"},
      {"", false, ""},
      {"{\"a\" 1}", false, ""},
      {"NaN", false, ""},
      {"\"\\ud800\"", false, ""},
      {"\"\\udc00\"", false, ""},
      {"{\"\\udc00\" : 1}", false, ""},
      {std::string(1000000, '['), false, ""},
      {std::string(999, '[') + std::string(999, ']'), true, nullptr},
  };
  for (auto const &c : cases) {
    // The starting value shows whether a failed parse leaves the caller's root untouched.
    Value root("before");
    std::string errors;
    bool ok = tev::json::parse(c.text, root, &errors);
    // The message is cut to 40 characters because one of the inputs is a million characters long.
    EXPECT_EQ(ok, c.ok) << c.text.substr(0, 40);
    if (!ok) {
      EXPECT_FALSE(errors.empty());
      EXPECT_EQ(root, Value("before"));
    } else if (c.styled) {
      EXPECT_EQ(tev::json::styled(root), c.styled) << c.text;
    }
  }
}

TEST(TevJsonValue, ConversionsAndMisuse)
{
  // Reals are truncated toward zero, so 1.5 becomes 1 and -2.7 becomes -2.
  EXPECT_EQ(Value(1.5).asUInt(), 1u);
  EXPECT_EQ(Value(4294967295u).asUInt(), 4294967295u);
  EXPECT_EQ(Value(-2.7).asInt(), -2);
  EXPECT_EQ(Value().asFloat(), 0.f);
  EXPECT_EQ(Value(true).asDouble(), 1.);
  EXPECT_TRUE(Value(0.5).asBool());
  EXPECT_FALSE(Value(std::nan("")).asBool());
  EXPECT_EQ(Value(5).asString(), "5");
  EXPECT_EQ(Value(1.5).asString(), "1.5");
  EXPECT_EQ(Value(false).asString(), "false");
  using tev::json::TypeError;
  EXPECT_THROW(Value(-1).asUInt(), TypeError);
  // Negative reals are refused as unsigned even where truncation would give 0.
  EXPECT_THROW(Value(-0.5).asUInt(), TypeError);
  EXPECT_THROW(Value(5e9).asUInt(), TypeError);
  EXPECT_THROW(Value(std::nan("")).asInt(), TypeError);
  EXPECT_THROW(Value(tev::json::UInt64(5000000000ULL)).asUInt(), TypeError);
  EXPECT_THROW(Value("3").asUInt(), TypeError);
  // The limits are tested on both sides: -2147483648 is the lowest int, and 2147483648 is one more
  // than the highest. The 64-bit checks below do the same with 2^63 and 2^64.
  EXPECT_EQ(Value(-2147483648.0).asInt(), INT32_MIN);
  EXPECT_THROW(Value(2147483648.0).asInt(), TypeError);
  EXPECT_EQ(Value(tev::json::Int64(INT64_MIN)).asInt64(), INT64_MIN);
  EXPECT_THROW(Value(tev::json::UInt64(1) << 63).asInt64(), TypeError);
  EXPECT_THROW(Value(0x1p63).asInt64(), TypeError);
  EXPECT_EQ(Value(0x1p63).asUInt64(), tev::json::UInt64(1) << 63);
  EXPECT_THROW(Value(0x1p64).asUInt64(), TypeError);
  EXPECT_THROW(Value(-1).asUInt64(), TypeError);
  EXPECT_THROW(Value("x").asBool(), TypeError);
  EXPECT_THROW(Value(tev::json::arrayValue).asString(), TypeError);
  // The const value selects the reading form of operator[], which cannot create a member. On a
  // number it throws, whereas size() and iteration treat the number as empty.
  Value const number(3);
  EXPECT_THROW(number["k"], TypeError);
  EXPECT_THROW(number.get("k", 1), TypeError);
  EXPECT_THROW(number[0u], TypeError);
  EXPECT_THROW(number.getMemberNames(), TypeError);
  EXPECT_EQ(number.size(), 0u);
  EXPECT_TRUE(number.begin() == number.end());

  // A null value reads like an empty container: lookups give null or the supplied default and do
  // not throw.
  Value const none;
  EXPECT_TRUE(none["k"].isNull());
  EXPECT_TRUE(none[3u].isNull());
  EXPECT_EQ(none.get("k", 4).asInt(), 4);
  EXPECT_FALSE(none.isMember("k"));

  Value grown;
  // Writing to index 2 of a null value turns it into an array of three, with nulls in places 0 and
  // 1.
  grown[2u] = "c";
  EXPECT_EQ(grown.size(), 3u);
  EXPECT_TRUE(grown[0u].isNull());
  EXPECT_EQ(grown.get(5u, "none").asString(), "none");
  Value object;
  object["b"] = 2;
  object["a"] = 1;
  EXPECT_EQ(object.getMemberNames(), (Value::Members{"a", "b"}));
  int sum = 0;
  // Iteration follows the sorted keys, not the order of insertion: a gives 1, then b gives 1 * 10
  // + 2 = 12.
  for (auto const &v : object)
    sum = sum * 10 + v.asInt();
  EXPECT_EQ(sum, 12);
  object.removeMember("a");
  EXPECT_FALSE(object.isMember("a"));
  // Equality looks at the type too, so an int, a uint and a real of the same size are different
  // values.
  EXPECT_NE(Value(1), Value(1.0));
  EXPECT_NE(Value(1), Value(1u));
}

// Names as they stand: UTF-8 (valid or not) written unescaped and read back
// to the same bytes; the text reads in Python's json module to the same
// characters.
TEST(TevJsonText, StringsAsTheyStand)
{
  // The explicit length of 6 keeps the zero byte inside its string. The invalid UTF-8 stands last
  // because Python, which decodes the file strictly, is given just the seven names before it.
  const std::string names[] = {"plain",
                               "caf\xC3\xA9",
                               "\xF0\x9F\x8E\xB5 note",
                               "tab\there",
                               "quote\" back\\ slash/",
                               "ctl\x01\x1F\x7F",
                               std::string("nul\0in", 6),
                               "bad \xFF byte"};
  Value root(tev::json::objectValue);
  for (auto const &n : names)
    root[n] = n;
  const std::string text = tev::json::styled(root);
  EXPECT_NE(text.find("caf\xC3\xA9"), std::string::npos);
  EXPECT_NE(text.find("bad \xFF byte"), std::string::npos);
  Value back;
  ASSERT_TRUE(tev::json::parse(text, back));
  EXPECT_EQ(back, root);

  Value valid(tev::json::arrayValue);
  for (int i = 0; i < 7; ++i)
    valid.append(names[i]);
  tavotest::TempFolder dir;
  ASSERT_FALSE(dir.path().empty());
  tavotest::writeFile(dir.file("in.json"), tev::json::styled(valid));
  // Python writes raw bytes, which avoids any conversion of line ends or encoding on output.
  // Joining with a line break is unambiguous because none of the names contains one.
  auto r = tavotest::runPythonCode(
      "import json, sys\n"
      "v = json.load(open(sys.argv[1], encoding='utf-8'))\n"
      "sys.stdout.buffer.write(b'\\n'.join(s.encode('utf-8') for s in v))\n",
      {dir.file("in.json")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string expected;
  for (int i = 0; i < 7; ++i)
    expected += (i ? "\n" : "") + names[i];
  EXPECT_EQ(r.out, expected);
}

} // namespace
