// Every maxhost example of the README and of the reference pages prints what
// the page shows; and the matching of an output with what a page shows.
#include <algorithm>
#include <filesystem>
#include <sstream>

#include "refdoc/examples.h"
#include "testing/externals.h"
#include "testing/run.h"
#include "testing/tempdir.h"

namespace {

std::vector<std::string> documents()
{
  std::vector<std::string> docs{"README.md", "docs/reference/README.md"};
  // The pages beside the reference (how the pieces fit, the speeds, …).
  std::vector<std::string> pages;
  for (const auto &f : std::filesystem::directory_iterator(tavotest::sourceDir() + "/docs"))
    if (f.is_regular_file() && f.path().extension() == ".md")
      pages.push_back("docs/" + f.path().filename().string());
  std::sort(pages.begin(), pages.end());
  docs.insert(docs.end(), pages.begin(), pages.end());
  for (const std::string &l :
       tavotest::lines(tavotest::readFile(tavotest::sourceDir() + "/cmake/deliverables.txt")))
    if (!l.empty() && l[0] != '#')
      docs.push_back("docs/reference/" + l + ".md");
  return docs;
}

class DocumentExamples : public ::testing::TestWithParam<std::string> {};

// The command lines of an `sh` example, run in the folder one after the
// other, each a program of the build named by its file name (a line begins
// with its path as a user types it from examples/, such as
// `../build/tornel/tornel-cli`), its words split at blanks; what they print,
// standard error included, in order.
tavotest::RunResult runCommands(const std::string &script, const std::string &cwd)
{
  tavotest::RunResult all;
  all.status = 0;
  std::istringstream in(script);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> argv;
    for (std::string w; words >> w;)
      argv.push_back(w);
    if (argv.empty())
      continue;
    const std::string program = std::filesystem::path(argv[0]).filename().string();
    if (program != "tornel-cli") {
      ADD_FAILURE() << "an sh example runs tornel-cli lines only: " << line;
      all.status = -1;
      return all;
    }
    argv[0] = TORNEL_CLI;
    tavotest::RunOptions opts;
    opts.cwd = cwd;
    opts.mergeStderr = true;
    const tavotest::RunResult r = tavotest::run(argv, opts);
    all.out += r.out;
    EXPECT_EQ(r.status, 0) << line << " ended with status " << r.status << ":\n" << r.out;
    if (r.status != 0)
      all.status = r.status;
  }
  return all;
}

// Each example runs in a folder of its own holding a copy of examples/.
TEST_P(DocumentExamples, PrintWhatTheyShow)
{
  const std::string path = tavotest::sourceDir() + "/" + GetParam();
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  for (const refdoc::Example &e : refdoc::findExamples(tavotest::readFile(path))) {
    SCOPED_TRACE(GetParam() + ":" + std::to_string(e.line));
    EXPECT_TRUE(e.hasOutput) << "a maxhost block needs an output block after it";
    tavotest::TempFolder dir;
    for (const auto &f : std::filesystem::directory_iterator(tavotest::sourceDir() + "/examples"))
      std::filesystem::copy(f.path(), dir.file(f.path().filename().string()));
    tavotest::RunResult r;
    if (e.kind == "sh") {
      r = runCommands(e.script, dir.path());
    } else {
      tavotest::writeFile(dir.file("example.maxhost"), e.script);
      tavotest::RunOptions opts;
      opts.cwd = dir.path();
      opts.mergeStderr = true;
      r = tavotest::runMaxhost(dir.file("example.maxhost"), opts);
      // 1 says a line failed, which the output shows; anything else is a
      // crash or a run that did not start, whatever it printed before.
      EXPECT_TRUE(r.status == 0 || r.status == 1) << "maxhost ended with status " << r.status;
    }
    std::string why;
    EXPECT_TRUE(refdoc::matchOutput(e.expected, r.out, why)) << why << "\nmaxhost printed:\n"
                                                             << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(All, DocumentExamples, ::testing::ValuesIn(documents()),
                         [](const ::testing::TestParamInfo<std::string> &i) {
                           std::string name = i.param;
                           for (char &c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name;
                         });

TEST(ExampleOutput, MatchesWithinTheTolerance)
{
  struct Case {
    const char *expected;
    const char *actual;
    bool match;
  } cases[] = {
      {"d[0]: list 1300.01 0.37\n", "d[0]: list 1300.02 0.37\n", true},
      {"d[0]: list 1300.01 0.37\n", "d[0]: list 1310 0.37\n", false},
      {"d[0]: list 0\n", "d[0]: list 3e-09\n", true},
      {"d[0]: list 1 2\n", "d[0]: list 1 2 3\n", false},
      {"d[0]: list 1\n", "d[1]: list 1\n", false},
      {"a\n...\nz\n", "a\nb\nc\nz\n", true},
      {"a\n...\nz\n", "a\nz\n", true},
      {"a\n…\n", "a\nb\n", true},
      {"a\n...\nz\n", "a\nb\n", false},
      {"a\nb\n", "a\nb\nc\n", false},
      {"a\nb\n", "a\nb\n\n", true},
      {"v: painted 600x200 to z.png\n", "v: painted 600x201 to z.png\n", false},
  };
  for (const Case &c : cases) {
    std::string why;
    EXPECT_EQ(refdoc::matchOutput(c.expected, c.actual, why), c.match) << c.expected << "against\n"
                                                                       << c.actual;
    EXPECT_EQ(why.empty(), c.match) << why;
  }
}

TEST(ExampleOutput, FindsEachScriptWithTheOutputAfterIt)
{
  const std::string page = "text\n"
                           "```maxhost\nobj a maxapi.sig~ 1\n# a comment\n```\n"
                           "prints\n```output\nline 1\n```\n"
                           "```\nnot run\n```\n"
                           "  ```maxhost\n  send a bang\n  ```\n"
                           "```text\nno output block\n```\n"
                           "```sh\n../build/tornel/tornel-cli -v\n```\n"
                           "```output\nversion\n```\n"
                           "````\n```maxhost\nshown, not run\n```\n````\n";
  const std::vector<refdoc::Example> e = refdoc::findExamples(page);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].line, 2);
  EXPECT_EQ(e[0].kind, "maxhost");
  EXPECT_EQ(e[0].script, "obj a maxapi.sig~ 1\n# a comment\n");
  EXPECT_TRUE(e[0].hasOutput);
  EXPECT_EQ(e[0].expected, "line 1\n");
  EXPECT_EQ(e[1].script, "send a bang\n");
  EXPECT_FALSE(e[1].hasOutput);
  EXPECT_EQ(e[2].kind, "sh");
  EXPECT_EQ(e[2].script, "../build/tornel/tornel-cli -v\n");
  EXPECT_TRUE(e[2].hasOutput);
  EXPECT_EQ(e[2].expected, "version\n");
}

} // namespace
