// Plausible mistakes typed into maxhost scripts. A step that would do nothing
// says so with the value it could not use, once, and the object goes on; a
// value that the object takes in a way of its own without a word is described
// by its reference page, and does what the page says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "testing/run.h"
#include "testing/tempdir.h"

namespace {

// Each row of kMistakes becomes one test. Its script runs through maxhost in a temporary folder,
// the printed lines are compared with what the row expects, and then the named reference page is
// searched for its sentence. A row without a page ends there; one with a page and no expected
// warning must also run without any. Rows are filled by position, so swapping two neighbouring
// fields of the same type, such as page and sentence, still compiles.
struct Mistake {
  // Also the source of the test's name, so two rows must differ in their letters or digits: gtest
  // refuses duplicate names.
  const char *what;
  // The pieces of the literal are joined by the compiler, so each command needs its own \n or it
  // runs into the next one.
  std::string script;
  // Each printed exactly once, as a whole line.
  std::vector<std::string> lines;
  // A page of docs/reference and a sentence it holds ("" for none); without
  // a warning among the lines, the run posts none.
  std::string page, sentence;
  // Beginnings of lines that the run must not print.
  std::vector<std::string> absent = {};
};

std::string pageText(const std::string &page)
{
  return tavotest::readFile(tavotest::sourceDir() + "/docs/reference/" + page);
}

// Some expected values can be worked out by hand. The rms of 3 and 4 is sqrt((9 + 16) / 2) =
// 3.53553. A slice of size 2 whose hop acts as 1 turns 1, 2, 3 into 1 2 and 2 3. With 10 particles
// the threshold 250 is not below the count, so a quarter is taken, 10 / 4 = 2; with 100000 it
// stays 250.
const Mistake kMistakes[] = {
    {"a model trained on an empty track",
     "obj c kelo emptydemo\n"
     "send c addbuffer\n"
     "send c addtrack 1 motion 100 2\n"
     "obj g kelo.gmm emptydemo\n"
     "send g train\n"
     "send g getlabels\n",
     {"warning: kelo.gmm: nothing to train: no active buffer of kelo container emptydemo holds "
      "a phrase of 2 frames or more in track motion; no training event follows",
      "g[4]: labels"},
     "kelo.gmm.md",
     "nothing trains and nothing is sent on outlet 4 (so no `training` event comes)",
     {"g[4]: training"}},
    {"a warping path of a column the track does not have",
     "obj c kelo dtwdemo\n"
     "send c addtrack 1 motion 10 1\n"
     "send c append 1 motion 0 1 2 3 2 1\n"
     "send c addbuffer\n"
     "send c append 2 motion 0 0 1 2 3 3 2 1\n"
     "obj d kelo.dtw dtwdemo dtwdemo @trackid motion\n"
     "send d getPath 1 2 5\n",
     {"warning: kelo.dtw: getPath: no column 5 in a track of 1 column (0 to 0): no alignment path"},
     "",
     ""},
    {"a segment past the last marker",
     "obj c kelo concatdemo\n"
     "send c read tone.wav @name audio\n"
     "send c addtrack 1 markers 10 1 @timetagged 1\n"
     "send c appendpoints 1 markers 0 1 20 2\n"
     "obj p kelo.concat~ 1 concatdemo @markers markers @play 0\n"
     "send p segment 99\n"
     "send p segment 1\n",
     {"warning: kelo.concat~: segment: no marker 99 in buffer 1 (2 markers, 0 to 1): marker 1 "
      "plays"},
     "",
     ""},
    {"a column name that no column bears",
     "obj s tavo slice(s):fft:sum:scale:segment:segmean @s.size 512 @s.hop 256 @scale.func atodb "
     "@segment.segtimes 0 1000 2000 @framerate 16000 @segment.columns Loudnes\n"
     "stream s syllables.wav\n",
     {"warning: tavo: warning in TaVo chain: columns: no column is named \"Loudnes\"; every "
      "column is used",
      "s[0]: float -100.06"},
     "",
     ""},
    {"an at line due after the last line that moves the clock",
     "obj r tavo rms\n"
     "at 10 send r list 3 4\n"
     "at 100 send r list 1 1\n"
     "wait 20\n",
     {"r[0]: float 3.53553",
      "warning: maxhost: line 3: at 100 send r list 1 1: never sent: no later line moved the "
      "clock that far"},
     "",
     ""},
    {"a word where a number goes",
     "obj d tavo slice:fft:moments @slice.size abc\n"
     "send d slice.size 64\n"
     "send d slice.size 32 x\n",
     {"error: tavo: slice.size: \"abc\" is no number; the value stays 2048",
      "error: tavo: slice.size: \"x\" is no number; the value stays 64"},
     "tavo.md",
     "`@slice.size abc` posts `tavo: slice.size: \"abc\" is no number; the value stays 2048`"},
    {"a word among a list of numbers",
     "obj s tavo scale @scale.inmin 0 abc 2\n"
     "send s scale.inmin 1 2\n"
     "send s scale.inmin 3 abc\n"
     "obj t tavo 3 scale @scale.inmax 1\n"
     "send t scale.inmin 0 0.25 0\n"
     "send t scale.inmin 0.5 x 0.5\n"
     "send t list 0.75 0.625 0.75\n",
     {"warning: tavo: scale.inmin: \"abc\" is no number, its place left unset; the list is 0 0 2",
      "warning: tavo: scale.inmin: \"abc\" is no number, its place left unset; the list is 3 2",
      "warning: tavo: scale.inmin: \"x\" is no number, its place left unset; the list is 0.5 "
      "0.25 0.5",
      // (0.75 - 0.5) / (1 - 0.5) and (0.625 - 0.25) / (1 - 0.25)
      "t[0]: list 0.5 0.5 0.5"},
     "tavo.md",
     "`scale.inmin 0.5 x 0.5` posts `tavo: scale.inmin: \"x\" is no number, its place left "
     "unset; the list is 0.5 0.25 0.5`"},
    {"a slice hop of 0",
     "obj s tavo slice @slice.size 2 @slice.hop 0 @slice.wind none\n"
     "send s 1\n"
     "send s 2\n"
     "send s 3\n",
     {"s[0]: list 1 2", "s[0]: list 2 3"},
     "tavo.slice.md",
     "| `slice.hop` | float | `512` | 1 to 1048576 samples; a value below 1 sample acts as 1 "
     "without a word and reads back as it was given; above, clipped with a warning |"},
    {"a segmentation filter size of 0",
     "obj t tavo segment @segment.filtersize 0 @segment.columns 0 @segment.threshold 0.5\n"
     "send t list 0\n"
     "send t list 0\n"
     "send t list 4\n",
     {"t[0]: float 4"},
     "tavo.segment.md",
     "0 acts as 1 without a word and reads back as 0; a negative value acts as 1 and one above "
     "as the largest, each with a warning | the number of past frames"},
    {"a negative segmentation filter size",
     "obj t tavo segment @segment.filtersize -3 @segment.columns 0 @segment.threshold 0.5\n"
     "send t list 0\n"
     "send t list 0\n"
     "send t list 4\n",
     {"warning: tavo: warning in TaVo chain: Requested filter size -3 is negative, using 1.",
      "t[0]: float 4"},
     "",
     ""},
    {"a particle filter tolerance of 0",
     "obj p kelo.pws\n"
     "send p tolerance 0\n"
     "send p printme\n",
     {"kelo.pws:   Tolerance: 1.00"},
     "kelo.pws.md",
     "| `tolerance` | float | `0.2` | above 0; 0 or a negative value sets 1.0 without a word |"},
    {"a particle count of 0, then a large one",
     "obj p kelo.pws\n"
     "send p particles 0\n"
     "send p printme\n"
     "send p particles 100000\n"
     "send p printme\n",
     {"kelo.pws:   Number of particles: 10", "kelo.pws:   Resampling Threshold: 2",
      "kelo.pws:   Number of particles: 100000", "kelo.pws:   Resampling Threshold: 250"},
     "kelo.pws.md",
     "| `particles` | int | `1000` | 10 to 100000; a value outside is clipped to the nearer end "
     "without a word, so 0 gives 10 particles; each count sets the resampling threshold to the "
     "one last set, 250 by default, or to a quarter of the particles when that is not below "
     "their count |"},
};

// Holds no state: all that a test needs comes from its row, so rows can run alone or in any order.
class TypedMistakes : public ::testing::TestWithParam<Mistake> {};

TEST_P(TypedMistakes, SayWhatHappens)
{
  const Mistake &m = GetParam();
  // A copy of examples/, so that files a script writes stay out of the tree.
  tavotest::TempFolder dir;
  // Every row gets both sounds, though few read them. A script that reads another file needs it
  // added here.
  for (const char *f : {"tone.wav", "syllables.wav"})
    ASSERT_TRUE(tavotest::writeFile(dir.file(f),
                                    tavotest::readFile(tavotest::sourceDir() + "/examples/" + f)));
  tavotest::RunOptions opts;
  // Scripts name their files without a folder, so the working directory decides where "read
  // tone.wav" looks.
  opts.cwd = dir.path();
  const tavotest::RunResult r = tavotest::runMaxhostScript(m.script, opts);
  // Holds for the rows that expect errors too: a mistyped value is reported, but does not fail the
  // run.
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> out = tavotest::lines(r.out);
  // Whole lines are compared, so a count of 0 means missing or worded differently, and 2 means
  // said twice. The order of the lines is not checked.
  for (const std::string &want : m.lines)
    EXPECT_EQ(std::count(out.begin(), out.end(), want), 1) << want << "\n" << r.out;
  // rfind with position 0 can match only at the start, so it gives 0 just when the line begins
  // with the text. "g[4]: training" thus also rules out "g[4]: training alldone".
  for (const std::string &l : out)
    for (const std::string &a : m.absent)
      EXPECT_NE(l.rfind(a, 0), 0u) << l;
  // The rows without a page all expect a warning, so the check for stray warnings further down has
  // nothing to add for them.
  if (m.page.empty())
    return;
  // The search is exact, backticks, table bars and line breaks included, so rewording or
  // rewrapping the page means changing the row too.
  EXPECT_NE(pageText(m.page).find(m.sentence), std::string::npos)
      << m.page << " says: " << m.sentence;
  // Only the "warning: " prefix counts. The row of "slice.size abc" expects "error: " lines, so
  // its run must print no warning.
  const bool warns = std::any_of(m.lines.begin(), m.lines.end(),
                                 [](const std::string &l) { return l.rfind("warning: ", 0) == 0; });
  if (!warns) {
    for (const std::string &l : out)
      EXPECT_NE(l.rfind("warning: ", 0), 0u) << l;
  }
}

// gtest takes only letters, digits and underscores in these names, so the rest is dropped: "a
// slice hop of 0" becomes "aslicehopof0".
std::string caseName(const ::testing::TestParamInfo<Mistake> &info)
{
  std::string s;
  // isalnum is undefined for negative values other than EOF, which a plain char can hold for a
  // non-ASCII byte, hence the cast.
  for (const char *p = info.param.what; *p; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p)))
      s += *p;
  return s;
}

// A new row in kMistakes is picked up here by itself, and runs alone under a name such as
// All/TypedMistakes.SayWhatHappens/aslicehopof0.
INSTANTIATE_TEST_SUITE_P(All, TypedMistakes, ::testing::ValuesIn(kMistakes), caseName);

} // namespace
