// The FFT analyser's parameter report, read as key-and-argument lines: the
// names of the output codes, the forms of the time-varying parameters, the
// order of the sections, and whole reports against hand-written files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis_rig.h"
#include "report_keys.h"
#include "testing/tempdir.h"
#include "tornel/analysis/PeakProcessor.h"
#include "tornel/analysis/analyse-tenv.h"
#include "tornel/envelope/EnvelopeProcessor.h"
#include "tornel/envelope/LFGlottModel.h"
#include "tornel/options/leccmd.h"

namespace {

// Each test sets up an analyser or an envelope processor, calls its print() and reads the captured
// text back as lines that begin with a message key. A global environment installs the key
// catalogue before the first test, so expectations are written as keys. Captured text is shared
// state, which is why it is cleared right before a print(). Some tests look for single lines or
// for the line that follows a key; others compare the joined list, where order and surplus lines
// count too.
class KeyCatalogue : public ::testing::Environment {
public:
  void SetUp() override
  {
    trntest::useKeyCatalogue(dir);
    trntest::roadInit();
  }
  // A member and not a local of SetUp, so the folder object lives as long as the environment,
  // which GoogleTest owns and deletes after the run.
  tavotest::TempFolder dir;
};

// The initialiser registers the environment during static initialisation, before the tests are
// started. GoogleTest takes ownership of the pointer, so nothing here may delete it.
const auto *const env = ::testing::AddGlobalTestEnvironment(new KeyCatalogue);

using Lines = std::vector<std::string>;
using Configure = std::function<void(trntest::AnalysisRig &)>;

// The report of an analyser of 1024-sample windows and FFT size 2048.
Lines report(trntest::AnalysisRig &r, std::string *raw = nullptr)
{
  // Building the rig may already have printed something; clearing here leaves only the output of
  // print() to be parsed.
  trntest::clearCaptured();
  r.ana->print();
  // Taken once, so that the raw text and the parsed lines come from the same capture. The raw form
  // serves checks on exact blanks.
  const std::string text = trntest::capturedText();
  if (raw)
    *raw = text;
  return trntest::reportLines(text);
}

// Ends each line with a newline, so two reports can be compared as single strings and a failure
// shows them line by line. An empty list gives an empty string.
std::string joined(const Lines &l)
{
  std::string s;
  for (const std::string &x : l)
    s += x + "\n";
  return s;
}

// Matches the whole line, arguments included; a line that merely starts with the wanted text does
// not count.
bool hasLine(const Lines &l, const std::string &want)
{
  return std::find(l.begin(), l.end(), want) != l.end();
}

// The line after the first one that starts with `key `.
std::string lineAfter(const Lines &l, const std::string &key)
{
  // Writing the bound as i + 1 < size keeps l[i + 1] in range and holds for an empty list, where
  // size() - 1 would wrap around. The blank added to the key stops a longer key from matching, and
  // it also means that a key printed without arguments is not found. A match on the last line
  // falls through to the empty string.
  for (std::size_t i = 0; i + 1 < l.size(); ++i)
    if (l[i].rfind(key + " ", 0) == 0)
      return l[i + 1];
  return "";
}

// The four single bits 0x100 to 0x800 have names. Joining two of them (0x300, 0x500) or adding
// 0x1000 (0x1200, 0x1800) gives the unknown name, while 0x8000 on top of 0x200 changes nothing.
TEST(AnalysisReport, CodeNames)
{
  const struct {
    int code;
    const char *key;
  } cases[] = {
      {0x100, "analyse-fft:complex"},
      {0x200, "analyse-fft:linampphase"},
      {0x400, "analyse-fft:linampfreq"},
      {0x800, "analyse-fft:linampfreqps"},
      {0x300, "analyse-fft:unknown"},
      {0x500, "analyse-fft:unknown"},
      {0x1F00, "analyse-fft:unknown"},
      {0, "analyse-fft:unknown"},
      {0x2A00, "analyse-fft:unknown"},
      {0x1200, "analyse-fft:unknown"},
      {0x1800, "analyse-fft:unknown"},
      {0x2A00 | 0x200, "analyse-fft:unknown"},
      {0x8000 | 0x200, "analyse-fft:linampphase"},
  };
  // The expected text is looked up under its key, so the test does not depend on wording. A
  // failing code is shown in hexadecimal, as in the table.
  for (const auto &c : cases)
    EXPECT_EQ(std::string(getCodeName(static_cast<CodeE>(c.code))), LookupMessage(c.key))
        << std::hex << c.code;
}

// Transient preservation on (the detection with it), so that the
// detection's parameters are printed.
void preserve(trntest::AnalysisRig &r)
{
  r.p.mPSwitch = true;
}

// Each wanted line has to appear somewhere in the report of its case; other lines and their order
// are left open here.
TEST(AnalysisReport, ParameterLineForms)
{
  tavotest::TempFolder dir;
  const std::string bpf = dir.file("levels.bpf");
  // The values 1, 5, 2 are not in rising order, so the expected arguments "3 1 5" can only be the
  // number of points, the smallest and the largest value, not the first and the last.
  tavotest::writeFile(bpf, "0 1\n0.5 5\n1 2\n");
  struct Case {
    const char *name;
    Configure configure;
    // Applied to the finished analyser, for states that the case sets directly in its members;
    // nullptr where configuring is enough.
    std::function<void(Fft &)> adjust;
    Lines want;
  };
  const Case cases[] = {
      {"constant level",
       [](trntest::AnalysisRig &r) {
         preserve(r);
         r.p.mTdMinA = "0.25";
       },
       nullptr,
       {"analyse-fft:tdminamplevel 0.25"}},
      {"three break points",
       [&bpf](trntest::AnalysisRig &r) {
         preserve(r);
         r.p.mTdMinA = bpf;
       },
       nullptr,
       {"analyse-fft:tdminamplevel2 3 1 5"}},
      {"real-time slot",
       [](trntest::AnalysisRig &r) {
         preserve(r);
         // A slot has no break points and no range known beforehand, hence a count of 0 and the
         // limits -inf and inf.
         r.p.mTdMinRen = "@3@";
       },
       nullptr,
       {"analyse-fft:tdminrellev2 0 -inf inf"}},
      {"inactive level",
       preserve,
       nullptr,
       {"analyse-fft:tdminamplevel 0", "analyse-fft:tdminrellev 0"}},
      {"inactive amplitude factor",
       preserve,
       [](Fft &f) {
         // Unbound, the factor is its constant, which then stands for both ends of the range: 0
         // points, 0.75 to 0.75.
         f.mPeakProcessor->mTrAmpFac.mBound = false;
         f.mPeakProcessor->mTrAmpFac.mConstant = 0.75f;
       },
       {"analyse-fft:trampfac2 0 0.75 0.75"}},
      {"inactive partial limit, constant force",
       [](trntest::AnalysisRig &r) { r.p.mVuRemix = "1,0"; },
       nullptr,
       {"analyse-fft:vu_lowsinparlim_str general:off", "analyse-fft:vu_sinpartforce 1",
        "analyse-fft:vu_sinmix 1", "analyse-fft:vu_noimix 0"}},
      {"mixing below 2.5 f0",
       [](trntest::AnalysisRig &r) { r.p.mVuRemix = "1,0,F2.5"; },
       nullptr,
       {"analyse-fft:vu_mix_below_nf0 general:on (n=2.50)"}},
      {"mixing without a multiple of f0",
       [](trntest::AnalysisRig &r) { r.p.mVuRemix = "1,0"; },
       nullptr,
       {"analyse-fft:vu_mix_below_nf0 general:off"}},
      {"detection confidence",
       [](trntest::AnalysisRig &r) {
         preserve(r);
         r.p.mTdG = 2.5f;
       },
       nullptr,
       // 1 - erf(2.5 / sqrt 2) (scipy: 0.012419330651552318).
       {"analyse-fft:trconfidence 0.0124193 2.5"}},
  };
  for (const Case &c : cases) {
    // A new rig for each case keeps the settings of one case out of the next.
    trntest::AnalysisRig r(1024, 2048, 256, c.configure);
    // A nullptr in the table becomes an empty std::function, and calling that would throw
    // std::bad_function_call.
    if (c.adjust)
      c.adjust(r.fft());
    const Lines l = report(r);
    for (const std::string &w : c.want)
      EXPECT_TRUE(hasLine(l, w)) << c.name << ": no \"" << w << "\" in\n" << joined(l);
  }
}

// Three channels, the last two synchronised up to 1 kHz.
void threeChannels(trntest::AnalysisRig &r)
{
  r.g.mNumChannels = 3;
  // The analyser list is resized together with the channel count, with one null entry for each
  // channel.
  r.g.mFftAnalysers.assign(3, nullptr);
  r.g.mParams.mIcpsFreq = 1000;
  // Channel numbers count from 0, so 1 and 2 are the last two of three; the report prints them in
  // the same form.
  r.g.mParams.mIcpsChannels = {1, 2};
}

TEST(AnalysisReport, InterChannelLines)
{
  trntest::AnalysisRig r(1024, 2048, 256, threeChannels);
  // The parsed lines are not enough for the channel list, whose check below needs the exact blank
  // after the separator.
  std::string raw;
  const Lines l = report(r, &raw);
  EXPECT_TRUE(hasLine(l, "analyse-fft:icps_state general:on")) << joined(l);
  EXPECT_TRUE(hasLine(l, "analyse-fft:icps_freq 1000")) << joined(l);
  // The channel list keeps its leading blank.
  EXPECT_NE(raw.find(trntest::printedKey("analyse-fft:icps_chan") + "| 1, 2\n"), std::string::npos)
      << raw;
}

// Without preservation no detection section is printed, so the line after the transient mode
// belongs to whichever section comes next. The three blocks vary the channel count, the mixing and
// the preservation to show each follower.
TEST(AnalysisReport, WithoutDetectionTheTransientModeIsFollowedByTheNextSection)
{
  {
    // Two channels: the inter-channel lines.
    trntest::AnalysisRig r(1024, 2048, 256, [](trntest::AnalysisRig &x) {
      x.g.mNumChannels = 2;
      x.g.mFftAnalysers.assign(2, nullptr);
    });
    const Lines l = report(r);
    EXPECT_EQ(lineAfter(l, "analyse-fft:transientmode"), "analyse-fft:icps_state general:off")
        << joined(l);
    EXPECT_FALSE(hasLine(l, "analyse-fft:trpars")) << joined(l);
  }
  {
    // One channel with mixing: the mixing lines.
    trntest::AnalysisRig r(1024, 2048, 256,
                           [](trntest::AnalysisRig &x) { x.p.mVuRemix = "0.5,0.25"; });
    const Lines l = report(r);
    EXPECT_EQ(lineAfter(l, "analyse-fft:transientmode"), "analyse-fft:vu_sinmix 0.5") << joined(l);
  }
  {
    // With preservation the detection's lines come first.
    trntest::AnalysisRig r(1024, 2048, 256, preserve);
    const Lines l = report(r);
    EXPECT_TRUE(hasLine(l, "analyse-fft:transientmode analyse-fft:preservetrans")) << joined(l);
    EXPECT_EQ(lineAfter(l, "analyse-fft:transientmode"), "analyse-fft:trpars") << joined(l);
  }
}

// The report of the analyser that an argument vector configures, between
// its header and the module's last line.
Lines vectorReport(const std::vector<std::string> &vec, int W, int N, const char *window)
{
  // Configures the rig from the vector. The assignments after leccmd have to stay after it, so
  // that the channel count, window length and FFT size given here replace what the vector set.
  auto parse = [&](trntest::AnalysisRig &r) {
    // Holds pointers into the strings of vec, which is neither changed nor destroyed while leccmd
    // reads them.
    std::vector<const char *> argv;
    for (const std::string &t : vec)
      argv.push_back(t.c_str());
    leccmd(int(argv.size()), argv.data(), &r.g, false);
    r.g.mNumChannels = 1;
    // The window length is given in seconds: 2205 samples at 44100 Hz are 0.05 s.
    r.g.mBreakPoints.initBP(BP_WINSIZE_0, W / 44100.0);
    r.p.mFftSize = N;
  };
  // The step is an integer division: 2205 samples give 220, 2048 give 204.
  trntest::AnalysisRig r(W, N, W / 10, parse, 44100, window);
  return report(r);
}

Lines golden(const std::string &name)
{
  const std::string text =
      tavotest::readFile(std::string(TORNEL_SOURCE_DIR) + "/tests/golden/" + name);
  Lines l;
  std::istringstream in(text);
  // Blank lines and lines starting with '#' are dropped, so a golden file can carry remarks. The
  // test for an empty line comes first because s[0] is looked at next.
  for (std::string s; std::getline(in, s);)
    if (!s.empty() && s[0] != '#')
      l.push_back(s);
  return l;
}

// The whole list is compared, so a missing, added or moved line fails the test.
TEST(AnalysisReport, SegmentationConfigurationMatchesItsFile)
{
  const std::vector<std::string> vec = {
      "trn",       "-nmt",      "-numC",     "1",     "-M2205",      "-Np1", "-R44100",
      "-oversamp", "9.977376",  "-Whanning", "-Imem", "-A",          "-D1",  "-vu_errlev",
      "@0@",       "-vu_remix", "@1@,@2@",   "-P0",   "--data_frame"};
  const Lines got = vectorReport(vec, 2205, 4096, "hanning");
  EXPECT_EQ(joined(got), joined(golden("report_segmentation.txt")));
}

TEST(AnalysisReport, PreservationConfigurationMatchesItsFile)
{
  // Mixes constants, a pair of band limits and one slot (@3@), so that a single report shows
  // several parameter forms side by side. The -N4096 in the vector agrees with the FFT size passed
  // below.
  const std::vector<std::string> vec = {
      "trn",         "-nmt",      "-numC",       "1",        "-M2048",      "-N4096",
      "-R44100",     "-Whanning", "-Imem",       "-A",       "-D1",         "-P1",
      "-td_G",       "2.5",       "-td_band",    "100,8000", "-td_minoff",  "0.02",
      "-td_maxkeep", "0.5",       "-td_mina",    "@3@",      "-td_ampfac",  "0.5",
      "-td_relax",   "0.2",       "-td_relaxto", "0.1",      "-td_declick", "0.005",
      "--data_frame"};
  const Lines got = vectorReport(vec, 2048, 4096, "hanning");
  EXPECT_EQ(joined(got), joined(golden("report_preservation.txt")));
}

// The true-envelope analyser: its header, its section and the work state's
// FFT size after the re-initialisation for the 1024-sample window.
TEST(AnalysisReport, TrueEnvelopeSection)
{
  // Declared before the modules built on it, and therefore destroyed after them.
  Globals g;
  ParametresAnalyseur &p = g.mAnalysisParams[0];
  p.mAnalysisType = "tenv";
  p.mWindowName = "hanning";
  p.mFftSize = 2048;
  g.mNumChannels = 1;
  g.mFftAnalysers.assign(1, nullptr);
  g.mBreakPoints.initBP(BP_WINSIZE_0, 1024 / 44100.0);
  g.mTransKe = true; // the envelope section needs a kept or transformed envelope
  DataFrame in(1024, eSIGNAL_REP, true);
  in.fhead.mSampleRate = 44100;
  in.fhead.mWinSize = 1024;
  in.fhead.mInFrameStep = 256;
  std::unique_ptr<Module> raw(new_raw_fft(&g, 0, 0, p, false));
  std::unique_ptr<Module_Analyseur> ana(static_cast<Module_Analyseur *>(new_tenv(&p, &g, 0, 0)));
  // The signal frame feeds the raw FFT and that module's output feeds the analyser; the chain is
  // joined before print(), since the section reports sizes that depend on the window.
  raw->connect(&in);
  ana->connect(raw->mOut);
  trntest::clearCaptured();
  ana->print();
  const Lines l = trntest::reportLines(trntest::capturedText());
  // Stops the test on an empty report, because l[0] is read next.
  ASSERT_FALSE(l.empty());
  EXPECT_EQ(l[0], "analyse-fft:moduletype_tenv") << joined(l);
  for (const char *want :
       {"analyse-fft:tenv_cepwin window:rectangular", "analyse-fft:tenv_mellog general:off",
        "analyse-fft:tenv_presmooth general:off", "analyse-trueenv:diff 2",
        // Order 30: f0 max 44100 / 60 Hz.
        "analyse-fft:tenvorder 30 735",
        // Twice the order fits in 60 coefficients; half the window (512)
        // sets the cepstrum's size.
        "analyse-fft:trueenvfft 512"})
    EXPECT_TRUE(hasLine(l, want)) << want << " in\n" << joined(l);
}

} // namespace

namespace {

// The envelope processor's own lines, the processor built from `p` and sized
// for FFT size 2048 at 44.1 kHz in an engine of its own (the level-scaling
// type is the first processor's).
Lines envelopeReport(const std::function<void(ParametresAnalyseur &, tavotest::TempFolder &)> &set)
{
  // Outlives the processor and its print(), so a scaling file written by set stays in place while
  // it is used.
  tavotest::TempFolder dir;
  auto g = std::make_unique<Globals>();
  ParametresAnalyseur p;
  set(p, dir);
  trn_internal::EnvelopeProcessor ep(g.get(), p, true, 0, 0);
  // Has to come before print(): the order of dynamic scaling, for one, follows from the sample
  // rate.
  ep.setSize(2048, 44100.0);
  trntest::clearCaptured();
  ep.print();
  return trntest::reportLines(trntest::capturedText());
}

// Accepts a line only if everything after the key and its blank is one finite number. A missing
// number, trailing text, inf and nan are refused; v is left alone when the key differs.
bool numberAfter(const std::string &line, const std::string &key, double &v)
{
  if (line.rfind(key + " ", 0) != 0)
    return false;
  char *end = nullptr;
  // Kept in a named string because end points into it when the result is checked.
  const std::string rest = line.substr(key.size() + 1);
  v = std::strtod(rest.c_str(), &end);
  return end != rest.c_str() && *end == '\0' && std::isfinite(v);
}

} // namespace

TEST(AnalysisReport, EnvelopeProcessorLines)
{
  using Set = std::function<void(ParametresAnalyseur &, tavotest::TempFolder &)>;
  const struct {
    const char *name;
    Set set;
    Lines want; // "<file>" stands for the scaling file's path
  } cases[] = {
      {"dynamic scaling, reference 500 Hz",
       [](ParametresAnalyseur &p, tavotest::TempFolder &d) {
         p.mEnvScalMethod = 3;
         // 22050 / 500 - 1 = 43.1 rounds to 43, and 1.2 * 43 + 1 = 52.6 rounds to the expected
         // order 53.
         p.mEnvScalRefFreq = 500;
         p.mEnvScal[0] = d.file("dyn.txt");
         tavotest::writeFile(p.mEnvScal[0], "1\n0 1000 1 1\n");
       },
       // round(1.2 round(22050 / 500 - 1) + 1) = round(1.2 * 43 + 1)
       {"analyse-fft:envscaling <file>", "analyse-fft:dynenvscaling_order 53"}},
      {"static scaling by energy with a level",
       [](ParametresAnalyseur &p, tavotest::TempFolder &) {
         p.mEnvScalMethod = 1;
         p.mEnvScal[0] = "1.5";
         p.mEnvScal[1] = "0.25";
       },
       {"analyse-fft:envscaling 1.5", "analyse-fft:env_level_scaling_ener",
        "analyse-fft:env_level_scaling 0.25"}},
      {"static scaling by mean log, no level",
       [](ParametresAnalyseur &p, tavotest::TempFolder &) {
         p.mEnvScalMethod = 2;
         p.mEnvScal[0] = "2";
       },
       {"analyse-fft:envscaling 2", "analyse-fft:env_level_scaling_meanlog",
        "analyse-fft:env_level_scaling 1."}},
      {"glottal open quotient with its targets, scaled, varying",
       [](ParametresAnalyseur &p, tavotest::TempFolder &) {
         // A parameter with a target is printed under its "trans" key with both values, as 0.6 and
         // 0.5; the one without a target keeps its plain key. The model lines carry no numbers
         // here because one parameter varies.
         p.mTrueEnvelope = true;
         p.mEnvScalMethod = 0;
         p.mEnvScal[0] = "1.2";
         p.mEnvGlOption = true;
         p.mEnvGl[0] = "0.6";
         p.mEnvGlNew[0] = "0.5";
         p.mEnvGl[1] = "@2@";
         p.mEnvGl[2] = "0.04";
         p.mEnvGlNew[2] = "0.03";
       },
       {"analyse-fft:envscaling 1.2", "analyse-fft:env_level_scaling_percmean",
        "analyse-fft:env_level_scaling 1.", "analyse-fft:glottopencoeftrans 0.6 0.5",
        "analyse-fft:glottam @2@", "analyse-fft:glotttatransf 0.04 0.03", "analyse-fft:glotted",
        "analyse-fft:glottand", "analyse-fft:glottscale general:on"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string file;
    // The path is known only once the temporary folder exists, so it is copied out here and put in
    // place of the marker afterwards.
    const Lines got = envelopeReport([&](ParametresAnalyseur &p, tavotest::TempFolder &d) {
      c.set(p, d);
      file = p.mEnvScal[0];
    });
    Lines want = c.want;
    for (std::string &w : want)
      if (w.find("<file>") != std::string::npos)
        w.replace(w.find("<file>"), 6, file);
    EXPECT_EQ(joined(got), joined(want));
  }
}

// A constant Rd with its target: the two texts, then the model's epsilon and
// alpha of that Rd as numbers; without a target and with a varying Rd, the
// model lines without arguments.
TEST(AnalysisReport, EnvelopeProcessorRdLines)
{
  const Lines withTarget = envelopeReport([](ParametresAnalyseur &p, tavotest::TempFolder &) {
    p.mTrueEnvelope = true;
    p.mEnvRd = "1.1";
    p.mEnvRdNew = "0.7";
  });
  // The three lines are indexed below, so a different count has to end the test.
  ASSERT_EQ(withTarget.size(), 3u) << joined(withTarget);
  EXPECT_EQ(withTarget[0], "analyse-fft:glottrdtrans 1.1 0.7");
  trn_internal::LFGlottModel model;
  float asym = 0, te = 0, ta = 0, x = 0;
  // The return value is the reference for the glottan line, the last output argument the one for
  // glotte.
  const float an = model.getGlottParsFromRd(1.1f, asym, te, ta, x);
  double e = 0, a = 0;
  ASSERT_TRUE(numberAfter(withTarget[1], "analyse-fft:glotte", e)) << withTarget[1];
  ASSERT_TRUE(numberAfter(withTarget[2], "analyse-fft:glottan", a)) << withTarget[2];
  // Six printed digits round by at most 5 in a million, which stays within the relative tolerance
  // of 1e-5.
  EXPECT_NEAR(e, x, 1e-5 * std::fabs(x));
  EXPECT_NEAR(a, an, 1e-5 * std::fabs(an));
  // Two zeros would satisfy the comparison above; this rules them out.
  EXPECT_GT(e, 0.0);

  const Lines varying = envelopeReport([](ParametresAnalyseur &p, tavotest::TempFolder &) {
    p.mTrueEnvelope = true;
    p.mEnvRd = "@3@";
  });
  EXPECT_EQ(joined(varying),
            joined({"analyse-fft:glottrd @3@", "analyse-fft:glotted", "analyse-fft:glottand"}));
}
