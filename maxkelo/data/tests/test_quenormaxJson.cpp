// The JSON string writer and reader against Python's json module, and the
// reader's refusals.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kelodata/quenormaxJson.h"
#include "testing/python.h"

namespace {

// Texts with every kind of character the writer treats apart.
std::vector<std::string> samples()
{
  std::vector<std::string> v = {"",
                                "plain",
                                "quote \" and backslash \\",
                                "slash / stays",
                                "tab\tnew line\nreturn\r",
                                "\b\f\x01\x1f\x7f",
                                "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5"};
  std::mt19937 rng(12);
  for (int i = 0; i < 20; ++i) {
    std::string s;
    const int n = static_cast<int>(rng() % 30);
    for (int k = 0; k < n; ++k)
      s += static_cast<char>(1 + rng() % 127);
    v.push_back(s);
  }
  return v;
}

TEST(QuenormaxJson, WrittenStringsReadBackByPython)
{
  const std::vector<std::string> texts = samples();
  std::string list = "[";
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i)
      list += ",";
    quenormax::JsonAppendString(texts[i].c_str(), list);
  }
  list += "]";
  tavotest::TempFolder dir;
  tavotest::writeFile(dir.file("in.json"), list);
  // Python decodes our text and writes each string back as hex UTF-8.
  const tavotest::RunResult r = tavotest::runPythonCode(
      "import json,sys\n"
      "for s in json.load(open(sys.argv[1], encoding='utf-8')): print(s.encode('utf-8').hex())\n",
      {dir.file("in.json")});
  ASSERT_EQ(r.status, 0) << r.err << list;
  const std::vector<std::string> lines = tavotest::lines(r.out);
  ASSERT_EQ(lines.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    std::string hex;
    for (unsigned char c : texts[i]) {
      char b[3];
      std::snprintf(b, sizeof b, "%02x", c);
      hex += b;
    }
    EXPECT_EQ(lines[i], hex) << i;
  }
  std::string nullText;
  quenormax::JsonAppendString(nullptr, nullText);
  EXPECT_EQ(nullText, "\"\"");
}

TEST(QuenormaxJson, ReadsWhatPythonWrites)
{
  // Python's json.dumps with ensure_ascii writes \u escapes, surrogate pairs included.
  const std::vector<std::string> texts = samples();
  tavotest::TempFolder dir;
  std::string in;
  for (const std::string &t : texts) {
    for (unsigned char c : t) {
      char b[3];
      std::snprintf(b, sizeof b, "%02x", c);
      in += b;
    }
    in += "\n";
  }
  tavotest::writeFile(dir.file("in.txt"), in);
  const tavotest::RunResult r = tavotest::runPythonCode(
      "import json,sys\n"
      "for l in open(sys.argv[1]).read().split('\\n')[:-1]:\n"
      "  print(json.dumps(bytes.fromhex(l).decode('utf-8'), ensure_ascii=True))\n",
      {dir.file("in.txt")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = tavotest::lines(r.out);
  ASSERT_EQ(lines.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    std::string out;
    size_t pos = 0;
    ASSERT_TRUE(quenormax::JsonReadString(lines[i], pos, out)) << lines[i];
    EXPECT_EQ(out, texts[i]) << lines[i];
    EXPECT_EQ(pos, lines[i].size());
  }
}

TEST(QuenormaxJson, ReaderEdgesAndRefusals)
{
  struct Case {
    std::string text;
    bool ok;
    std::string value; // when ok
    size_t end;        // pos after reading, when ok
    const char *error; // when not ok
  } cases[] = {
      {"\"a\" tail", true, "a", 3, nullptr},
      {"\"\\/\\\"\"", true, "/\"", 6, nullptr},
      {"\"\\ud83c\\udfb5\"", true, "\xf0\x9f\x8e\xb5", 14, nullptr},
      {"\"\\ud83c x\"", true, "\xef\xbf\xbd x", 10, nullptr}, // lone high surrogate
      {"\"\\udfb5\"", true, "\xef\xbf\xbd", 8, nullptr},      // lone low surrogate
      {"\"\\ud83c\\u0041\"", true,
       "\xef\xbf\xbd"
       "A",
       14, nullptr},
      {"x", false, "", 0, "string expected"},
      {"", false, "", 0, "string expected"},
      {"\"open", false, "", 0, "unterminated string"},
      {"\"ends in \\", false, "", 0, "unterminated string"},
      {"\"\\x\"", false, "", 0, "bad escape"},
      {"\"\\u12\"", false, "", 0, "bad \\u escape"},
      {"\"\\u12g4\"", false, "", 0, "bad \\u escape"},
      {"\"\\u0000\"", false, "", 0, "NUL character in string"},
      {std::string("\"a\nb\""), false, "", 0, "control character in string"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::string out = "unchanged", error;
    size_t pos = 0;
    EXPECT_EQ(quenormax::JsonReadString(c.text, pos, out, &error), c.ok);
    if (c.ok) {
      EXPECT_EQ(out, c.value);
      EXPECT_EQ(pos, c.end);
    } else {
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(pos, 0u);
      EXPECT_EQ(out, "unchanged");
    }
  }
}

} // namespace
