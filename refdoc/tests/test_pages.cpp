// The checked-in reference pages are what tavo-refdoc writes from the class
// records and the hand-written sources, so that they cannot drift from the
// externals.
#include <filesystem>
#include <set>

#include "testing/externals.h"
#include "testing/run.h"
#include "testing/tempdir.h"

namespace {

// Checks the checked-in documentation against the source tree and the generator's fresh output.
// One test generates the pages into a temporary folder and compares names and lines in both
// directions, another resolves the relative Markdown links, and the last goes through the
// deliverables list looking for an example in each page. The tests share no state and only read
// the source tree, so they can run in any order.
const std::string kRegenerate = "rewrite the pages with `cmake --build build --target reference`";

// Collects bare file names, not paths, so that sets taken from two different folders can be
// compared directly. Subfolders are not entered.
std::set<std::string> pagesIn(const std::string &dir)
{
  std::set<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ".md")
      names.insert(e.path().filename().string());
  return names;
}

TEST(ReferencePages, AreWhatTheGeneratorWrites)
{
  tavotest::TempFolder out;
  const tavotest::RunResult r =
      tavotest::run({TAVO_REFDOC, tavotest::sourceDir(), out.path()},
                    {{}, {"MAXAPI_EXTERNALS=" + tavotest::externalsDir()}, "", false});
  // Stops the test here on a failed run; otherwise an empty output folder would make every
  // checked-in page look superfluous.
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string checkedIn = tavotest::sourceDir() + "/docs/reference";
  const std::set<std::string> written = pagesIn(out.path()), present = pagesIn(checkedIn);
  for (const std::string &name : written) {
    if (!present.count(name)) {
      ADD_FAILURE() << "docs/reference/" << name << " is missing: " << kRegenerate;
      continue;
    }
    const std::vector<std::string> want = tavotest::lines(tavotest::readFile(out.file(name)));
    const std::vector<std::string> have =
        tavotest::lines(tavotest::readFile(checkedIn + "/" + name));
    size_t i = 0;
    while (i < want.size() && i < have.size() && want[i] == have[i])
      ++i;
    EXPECT_TRUE(i == want.size() && i == have.size())
        << "docs/reference/" << name << " differs at line " << i + 1 << ": it has \""
        << (i < have.size() ? have[i] : "(end)") << "\", the generator writes \""
        << (i < want.size() ? want[i] : "(end)") << "\"; " << kRegenerate;
  }
  for (const std::string &name : present)
    EXPECT_TRUE(written.count(name))
        << "docs/reference/" << name << " is no page the generator writes";
}

// Every relative link of the README and of the pages under docs/ reaches a
// file, so that text moved to a page of its own stays reachable.
TEST(ReferencePages, RelativeLinksReachTheirFiles)
{
  namespace fs = std::filesystem;
  const fs::path root = tavotest::sourceDir();
  std::vector<fs::path> documents{root / "README.md"};
  for (const char *dir : {"docs", "docs/reference"})
    for (const auto &e : fs::directory_iterator(root / dir))
      if (e.is_regular_file() && e.path().extension() == ".md")
        documents.push_back(e.path());
  for (const fs::path &doc : documents) {
    // Starts afresh for each document, so a fence left open in one cannot hide the links of the
    // next.
    bool fenced = false;
    for (const std::string &line : tavotest::lines(tavotest::readFile(doc.string()))) {
      if (line.find("```") != std::string::npos)
        fenced = !fenced;
      if (fenced)
        continue;
      for (size_t at = line.find("]("); at != std::string::npos; at = line.find("](", at + 2)) {
        const size_t end = line.find(')', at + 2);
        if (end == std::string::npos)
          break;
        std::string target = line.substr(at + 2, end - at - 2);
        if (target.empty() || target[0] == '#' || target.find("://") != std::string::npos)
          continue;
        // Drops the fragment, since only the file is checked: "a.md#b" becomes "a.md". Without a
        // '#', find gives npos and the whole target stays.
        target = target.substr(0, target.find('#'));
        EXPECT_TRUE(fs::exists(doc.parent_path() / target))
            << fs::relative(doc, root).string() << " links to " << target << ", which is missing";
      }
    }
  }
}

// Every deliverable has a page with a purpose and an example.
TEST(ReferencePages, EveryDeliverableHasAPageWithAnExample)
{
  const std::string dir = tavotest::sourceDir() + "/docs/reference/";
  for (const std::string &l :
       tavotest::lines(tavotest::readFile(tavotest::sourceDir() + "/cmake/deliverables.txt"))) {
    if (l.empty() || l[0] == '#')
      continue;
    const std::string page = tavotest::readFile(dir + l + ".md");
    // The leading newline ties the heading to the start of a line, so "### Example" does not
    // match.
    EXPECT_NE(page.find("\n## Example\n"), std::string::npos) << l;
    EXPECT_NE(page.find("```maxhost\n"), std::string::npos) << l;
  }
}

} // namespace
