// What an external writes while the generator loads it: held back when all
// goes well; passed on to the standard error, under the external's name, when
// it makes no object or ends the program.
#include <filesystem>
#include <string>

#include "testing/run.h"
#include "testing/tempdir.h"

#if defined(__SANITIZE_ADDRESS__)
#define CAPTURE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CAPTURE_TEST_ASAN 1
#endif
#endif

namespace {

#if defined(CAPTURE_TEST_ASAN)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// The generator over a source tree of one deliverable whose hand-written
// source gives only a purpose, with the stand-ins as the only externals.
tavotest::RunResult generate(const std::string &className, const tavotest::TempFolder &tree)
{
  std::filesystem::create_directories(tree.file("cmake"));
  std::filesystem::create_directories(tree.file("docs/reference/source"));
  std::filesystem::create_directories(tree.file("out"));
  tavotest::writeFile(tree.file("cmake/deliverables.txt"), className + "\n");
  tavotest::writeFile(tree.file("docs/reference/source/" + className + ".md"),
                      "purpose: A stand-in.\n");
  tavotest::writeFile(tree.file("docs/reference/source/index.md"), "# Reference\n");
  return tavotest::run({TAVO_REFDOC, tree.path(), tree.file("out")},
                       {{}, {"MAXAPI_EXTERNALS=" REFDOC_TEST_EXTERNALS_DIR}, "", false});
}

TEST(LoadCapture, AnExternalThatLoadsWellAddsNothing)
{
  tavotest::TempFolder tree;
  const tavotest::RunResult r = generate("refdoctest.quiet", tree);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(std::filesystem::exists(tree.file("out/refdoctest.quiet.md")));
}

TEST(LoadCapture, WhatAFailingExternalWroteReachesTheStandardError)
{
  const std::string ended = "tavo-refdoc: the program ended while loading ";
  struct Case {
    std::string name;
    std::string title;
    bool flushed;     // its buffered standard output is written before the end
    std::string also; // a line the runtime adds
  };
  std::vector<Case> cases = {
      {"refdoctest.refuses", "tavo-refdoc: what refdoctest.refuses wrote while loading:", true,
       "tavo-refdoc: refdoctest.refuses makes no object without arguments"},
      {"refdoctest.aborts", ended + "refdoctest.aborts; what it wrote:", false, ""},
      {"refdoctest.exits", ended + "refdoctest.exits; what it wrote:", true, ""},
  };
  if (kAddressSanitizer)
    cases.push_back({"refdoctest.overflows", ended + "refdoctest.overflows; what it wrote:", false,
                     "heap-buffer-overflow"});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    tavotest::TempFolder tree;
    const tavotest::RunResult r = generate(c.name, tree);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "");
    const size_t title = r.err.find(c.title + "\n");
    if (title == std::string::npos) {
      ADD_FAILURE() << "no \"" << c.title << "\" in:\n" << r.err;
      continue;
    }
    std::vector<std::string> held = {c.name + ": standard error while making\n",
                                     "error: " + c.name + ": console error while making\n"};
    if (c.flushed)
      held.push_back(c.name + ": standard output while loading\n");
    for (const std::string &line : held)
      EXPECT_NE(r.err.find(line, title), std::string::npos) << line << "in:\n" << r.err;
    if (!c.also.empty()) {
      EXPECT_NE(r.err.find(c.also), std::string::npos) << r.err;
    }
  }
}

} // namespace
