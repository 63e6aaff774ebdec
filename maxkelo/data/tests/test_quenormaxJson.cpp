// The JSON string writer against Python's json module; Python's strings and
// the refusals through the layer's dictionary reader, which reads the texts.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ext.h"
#include "ext_dictionary.h"
#include "ext_dictobj.h"
#include "kelodata/quenormaxJson.h"
#include "testing/python.h"

namespace {

// The string literal as the value of a member, read by the dictionary
// reader: true and its text, or false and the reason.
bool readLiteral(const std::string &literal, std::string &out, std::string *error = nullptr)
{
  const std::string text = "{\"k\": " + literal + "}";
  char why[256] = "";
  t_dictionary *d = nullptr;
  if (dictobj_dictionaryfromstring(&d, text.c_str(), 1, why) != MAX_ERR_NONE) {
    if (error)
      *error = why;
    return false;
  }
  t_symbol *s = nullptr;
  bool ok = dictionary_getsym(d, gensym("k"), &s) == MAX_ERR_NONE && s;
  if (ok)
    out = s->s_name;
  object_free(d);
  return ok;
}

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
    ASSERT_TRUE(readLiteral(lines[i], out)) << lines[i];
    EXPECT_EQ(out, texts[i]) << lines[i];
  }
}

TEST(QuenormaxJson, ReaderEdgesAndRefusals)
{
  struct Case {
    std::string text;
    bool ok;
    std::string value; // when ok
  } cases[] = {
      {"\"\\/\\\"\"", true, "/\""},
      {"\"\\ud83c\\udfb5\"", true, "\xf0\x9f\x8e\xb5"},
      {"\"\\udfb5\"", false, ""},   // a lone low surrogate names no character
      {"\"\\ud83c x\"", false, ""}, // nor does a lone high one
      {"\"\\ud83c\\u0041\"", false, ""},
      {"x", false, ""},
      {"", false, ""},
      {"\"open", false, ""},
      {"\"ends in \\", false, ""},
      {"\"\\x\"", false, ""},
      {"\"\\u12\"", false, ""},
      {"\"\\u12g4\"", false, ""},
      {"\"\\u0000\"", false, ""},
      {std::string("\"a\nb\""), false, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::string out = "unchanged", error;
    EXPECT_EQ(readLiteral(c.text, out, &error), c.ok);
    if (c.ok) {
      EXPECT_EQ(out, c.value);
    } else {
      EXPECT_FALSE(error.empty());
      EXPECT_EQ(out, "unchanged");
    }
  }
}

} // namespace
