// Parameter files and text input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "testing/tempdir.h"
#include "tornel/util/langmessages.h"
#include "tornel/util/paramfiles.h"

namespace {

// The formatted text of a catalogue key (with one text argument).
std::string keyText(const char *key, const std::string &arg)
{
  return trn_internal::formatText(2000, LookupMessage(key), arg);
}

std::string keyText(const char *key)
{
  return trn_internal::formatText(2000, LookupMessage(key));
}

// Runs fn and returns the text of the KernelExit it throws, checking the code on the way. If fn
// returns normally the answer is "no stop", so the caller's comparison fails with a readable text.
// Other exceptions pass through and fail the test.
std::string dieText(const std::function<void()> &fn)
{
  try {
    fn();
  } catch (const trn_2_103_6::KernelExit &e) {
    EXPECT_EQ(e.getCode(), -42);
    return e.what();
  }
  return "no stop";
}

class ParamFiles : public ::testing::Test {
protected:
  // The variable steers openParamFile, so it is cleared before and after each test: neither the
  // user's environment nor a test that sets it can affect another.
  void SetUp() override { unsetenv("TRNPARAMS"); }
  void TearDown() override { unsetenv("TRNPARAMS"); }
  std::FILE *textFile(const std::string &content)
  {
    // The counter gives each call a file of its own, so a second file does not overwrite one that
    // is still open. The caller closes the returned file.
    const std::string path = dir.file("f" + std::to_string(++files) + ".txt");
    tavotest::writeFile(path, content);
    return std::fopen(path.c_str(), "r");
  }
  std::vector<std::string> lines(const std::string &content)
  {
    std::FILE *f = textFile(content);
    std::vector<std::string> out;
    // Each line is copied into the vector before the next call; a null pointer ends the loop.
    while (const char *l = next_line(f))
      out.push_back(l);
    std::fclose(f);
    return out;
  }
  tavotest::TempFolder dir;
  int files = 0;
};

TEST_F(ParamFiles, OpenInTheParameterFolder)
{
  tavotest::TempFolder p, cwd;
  tavotest::writeFile(p.file("x.bpf"), "in p");
  tavotest::writeFile(cwd.file("x.bpf"), "in cwd");
  // The working folder belongs to the whole process, so it is remembered here and restored below.
  const std::string old = std::filesystem::current_path();
  std::filesystem::current_path(cwd.path());
  setenv("TRNPARAMS", p.path().c_str(), 1);
  std::FILE *f = openParamFile("x.bpf", false);
  ASSERT_NE(f, nullptr);
  // Both folders hold an x.bpf; the text read shows that the parameter folder wins over the
  // working folder.
  EXPECT_STREQ(next_line(f), "in p");
  std::fclose(f);
  // Full paths are opened as given.
  for (const std::string &name : {std::string("./x.bpf"), cwd.file("x.bpf")}) {
    std::FILE *g = openParamFile(name.c_str(), true);
    ASSERT_NE(g, nullptr) << name;
    EXPECT_STREQ(next_line(g), "in cwd");
    std::fclose(g);
  }
  std::filesystem::current_path(cwd.path() + "/..");
  // With the folder set, a relative name is looked for there only.
  EXPECT_EQ(dieText([] { openParamFile("y.bpf", false); }),
            keyText("util:bpopenerror", p.path() + "/y.bpf"));
  std::filesystem::current_path(old);

  // A null name answers null without stopping, while an empty name stops with a text of its own.
  // The stream overload below returns quietly for both.
  EXPECT_EQ(openParamFile(nullptr, false), nullptr);
  EXPECT_EQ(dieText([] { openParamFile("", false); }), keyText("util:bpopenerror_empty"));
  trn_io::fstream_in s;
  openParamFile(nullptr, s, false);
  openParamFile("", s, false);
  EXPECT_EQ(dieText([&] { openParamFile("x.bpf", s, false); }),
            keyText("util:bpopenerror", p.path() + "/x.bpf"));
  unsetenv("TRNPARAMS");
  EXPECT_EQ(dieText([] { openParamFile("/no/such/file.bpf", false); }),
            keyText("util:bpopenerror", "/no/such/file.bpf"));
}

TEST_F(ParamFiles, FullPaths)
{
  // A path is full when it begins with "/", "./" or "../". A leading dot without the slash, as in
  // ".x" or "..x", is part of a plain name.
  const std::pair<const char *, bool> cases[] = {{"/q/x.bpf", true}, {"./x", true}, {"../x", true},
                                                 {"x", false},       {".x", false}, {"", false},
                                                 {"..x", false}};
  for (const auto &c : cases)
    EXPECT_EQ(is_full_path(c.first), c.second) << c.first;
}

TEST_F(ParamFiles, Lines)
{
  const std::string long3000(3000, 'a');
  struct Case {
    const char *name;
    std::string content;
    std::vector<std::string> lines;
  };
  // Empty lines, lines of blanks and lines beginning with # are skipped. Blanks before a # make it
  // an ordinary line, returned with its blanks. A carriage return ends a line just as a newline
  // does, and "\r\n" does not add an empty one.
  const Case cases[] = {
      {"comments and blanks", "#c\n\n   \n1 2\n", {"1 2"}},
      {"long line", long3000 + "\nz", {std::string(2047, 'a'), std::string(952, 'a'), "z"}},
      {"crlf", "1\r\n2\r\n", {"1", "2"}},
      {"only the first character makes a comment", "  #x\n#y\n", {"  #x"}},
      {"last line without newline", "a\nb", {"a", "b"}},
      {"blank at the end", "a\n \t", {"a"}},
      {"empty", "", {}},
      {"carriage returns alone", "a\rb\r", {"a", "b"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lines(c.content), c.lines);
    // The second reader gets a fresh copy of the content and stores its lines in a string of the
    // caller.
    std::FILE *f = textFile(c.content);
    std::string line;
    std::vector<std::string> got;
    while (const char *l = next_line2(f, line))
      got.push_back(l);
    std::fclose(f);
    std::vector<std::string> want = c.lines;
    // The long line is the one row where the two readers differ, so its expected lines are
    // replaced here; the other rows hold for both.
    if (c.content == long3000 + "\nz")
      want = {long3000, "z"}; // no length limit
    EXPECT_EQ(got, want);
  }
}

TEST_F(ParamFiles, LinesOfTwoThreadsAtOnce)
{
  std::string a, b;
  for (int i = 0; i < 2000; ++i) {
    a += "a" + std::to_string(i) + "\n";
    b += "b" + std::to_string(i) + "\n";
  }
  std::FILE *fa = textFile(a), *fb = textFile(b);
  bool okA = true, okB = true;
  // Expects tag0, tag1 and so on in order and then exactly 2000 lines, so a line lost, repeated or
  // taken from the other thread clears ok. Each thread writes just its own flag, and the flags are
  // read after both joins.
  auto reader = [](std::FILE *f, char tag, bool &ok) {
    int i = 0;
    while (const char *l = next_line(f)) {
      const std::string want = tag + std::to_string(i++);
      ok = ok && want == l;
    }
    ok = ok && i == 2000;
  };
  // std::thread copies its arguments, so std::ref is needed for the result to reach okA and okB.
  std::thread ta(reader, fa, 'a', std::ref(okA)), tb(reader, fb, 'b', std::ref(okB));
  ta.join();
  tb.join();
  std::fclose(fa);
  std::fclose(fb);
  EXPECT_TRUE(okA);
  EXPECT_TRUE(okB);
}

TEST_F(ParamFiles, Numbers)
{
  const char *text = "  3.5 x";
  const char *p = text;
  float f = 0;
  // The third argument names the type stored through the pointer: 0 float, 1 int, 2 double. The
  // last one says whether a number is required: if true, a missing number stops the program; if
  // false, the call returns false.
  EXPECT_TRUE(next_number(&p, &f, 0, true));
  EXPECT_EQ(f, 3.5f);
  // Two blanks and the three characters of 3.5 make offset 5.
  EXPECT_EQ(p, text + 5); // the blank before x
  // The optional read moves its cursor past the x, so it works on a copy; p must still stand
  // before the x for the required read below.
  const char *q = p;
  EXPECT_FALSE(next_number(&q, &f, 0, false));
  EXPECT_EQ(*q, '\0'); // x skipped
  EXPECT_EQ(dieText([&] { next_number(&p, &f, 0, true); }), keyText("general:nomatchparams", "x"));
  EXPECT_FALSE(next_number(&q, &f, 0, false)); // at the end: false, cursor stays
  EXPECT_EQ(*q, '\0');
  EXPECT_EQ(dieText([&] { next_number(&q, &f, 0, true); }),
            "\n*** ERROR: " + std::string(LookupMessage("general:nomoreparams")) + "\n");
  const char *none = nullptr;
  EXPECT_FALSE(next_number(&none, &f, 0, false));
  EXPECT_EQ(dieText([&] { next_number(&none, &f, 0, true); }),
            LookupMessage("general:nomatchparams")); // no text: the conversion as written

  // Text to read, type to store, whether the read stops, and otherwise the expected return value.
  struct Case {
    const char *text;
    int type;
    bool stops;
    bool stored;
  };
  // Infinity and NaN stop a float or double read even when the number is optional, and so does
  // 1e999, which is too large for a double. For an int, "inf" is simply no number. "-7x" is
  // accepted, as reading ends at the x.
  const Case cases[] = {
      {"inf", 0, true, false},  {"nan", 0, true, false},  {"inf", 2, true, false},
      {"-nan", 2, true, false}, {"inf", 1, false, false}, {"1e999", 0, true, false},
      {"12", 1, false, true},   {"-7x", 1, false, true},  {"2.25", 2, false, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const char *cur = c.text;
    double d = 0;
    int i = 0;
    // The number is written through an untyped pointer, so the target must match the type: i for
    // 1, d for 2, and f for 0.
    void *out = c.type == 1 ? static_cast<void *>(&i) : static_cast<void *>(&d);
    if (c.type == 0)
      out = &f;
    if (c.stops) {
      EXPECT_EQ(dieText([&] { next_number(&cur, out, c.type, false); }),
                keyText("general:nomatchparams", c.text));
    } else {
      EXPECT_EQ(next_number(&cur, out, c.type, false), c.stored);
    }
  }
  char buf[] = "4 5";
  // The cursor may also be a plain char pointer. It is left after the 4, so the second call finds
  // the 5.
  char *m = buf;
  int i = 0;
  EXPECT_TRUE(next_number(&m, &i, 1, true));
  EXPECT_EQ(i, 4);
  EXPECT_TRUE(next_number(&m, &i, 1, true));
  EXPECT_EQ(i, 5);
  char big[] = "99999999999";
  m = big;
  EXPECT_TRUE(next_number(&m, &i, 1, true));
  // A value too large for an int is cut to the largest one and still counts as read.
  EXPECT_EQ(i, 2147483647);
  double d = 0;
  const char *dt = "\t-0.125";
  EXPECT_TRUE(next_number(&dt, &d, 2, true));
  EXPECT_EQ(d, -0.125);
}

TEST_F(ParamFiles, FilterOptionsCopiesAndWrites)
{
  bool found = false;
  std::string s = "clip-norm";
  EXPECT_EQ(detect_filter_option(s, "-norm", found), "clip");
  EXPECT_TRUE(found);
  s = "clip";
  EXPECT_EQ(detect_filter_option(s, "-norm", found), "clip");
  // The flag is set to false when the option is absent, so a true left from the previous call does
  // not survive.
  EXPECT_FALSE(found);
  s = "a-x-x";
  // One "-x" is removed from the end and s itself is changed: the next call starts from "a-x". An
  // empty option counts as found and removes nothing.
  EXPECT_EQ(detect_filter_option(s, "-x", found), "a-x");
  EXPECT_EQ(detect_filter_option(s, "", found), "a-x");
  EXPECT_TRUE(found);

  char *copy = strnew("text");
  EXPECT_STREQ(copy, "text");
  save_free(copy);
  EXPECT_EQ(strnew(nullptr), nullptr);

  std::FILE *f = std::fopen(dir.file("out.bin").c_str(), "wb");
  const float v[3] = {1.0f, -2.0f, 0.5f};
  // The result counts values, not bytes: 3 floats take 12 bytes, and the 2 characters after them
  // make the 14 checked below.
  EXPECT_EQ(savefloat(v, 3, f), 3u);
  EXPECT_EQ(savewrite("ab", 1, 2, f), 2u);
  std::fclose(f);
  const std::string bytes = tavotest::readFile(dir.file("out.bin"));
  ASSERT_EQ(bytes.size(), 14u);
  float back[3];
  std::memcpy(back, bytes.data(), 12);
  EXPECT_EQ(back[2], 0.5f);
  EXPECT_EQ(bytes.substr(12), "ab");

  std::FILE *full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  // 65536 floats are 262144 bytes, more than the usual stdio buffer, so the write reaches the full
  // device inside savefloat and not first when the file is closed.
  const std::vector<float> block(1 << 16, 1.0f);
  EXPECT_EQ(dieText([&] { savefloat(block.data(), static_cast<unsigned>(block.size()), full); }),
            "\n*** ERROR: " + std::string(LookupMessage("util:writeerror")) + "\n");
  std::fclose(full);
}

TEST_F(ParamFiles, Pipes)
{
  std::FILE *regular = textFile("x");
  EXPECT_FALSE(file_is_pipe(regular));
  std::fclose(regular);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The stream takes over this descriptor and fclose closes it, so just the other end needs a
  // close of its own. The socket pair below works the same way.
  std::FILE *p = fdopen(fds[0], "r");
  EXPECT_TRUE(file_is_pipe(p));
  std::fclose(p);
  close(fds[1]);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  std::FILE *s = fdopen(sv[0], "r");
  // A socket counts as a pipe too, while a character device such as /dev/null does not.
  EXPECT_TRUE(file_is_pipe(s));
  std::fclose(s);
  close(sv[1]);
  std::FILE *dev = std::fopen("/dev/null", "r");
  EXPECT_FALSE(file_is_pipe(dev));
  std::fclose(dev);
}

} // namespace
