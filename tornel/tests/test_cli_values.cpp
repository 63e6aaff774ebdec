// tornel-cli with hostile option values: every option with no value, "nan",
// "inf", "abc", "1e308", "-1e308" and "-1" ends in a refusal with its text or
// in a run whose frames are finite; none hangs (each run has a time limit)
// and none trips the undefined-behaviour checks. Every file option refuses a
// missing, an empty and a junk file the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "road.h"
#include "testing/tempdir.h"

namespace {

using trntest::has;

constexpr int kLimit = 120; // processor seconds

// How an option takes its value.
enum Form {
  kNext,     // the next element; "no value" is another option in its place
  kAttached, // attached to the letter; "no value" is the letter alone
  kFlag,     // none: only the option alone is run
};

// One row: the option, its form, and per value (no value, nan, inf, abc,
// 1e308, -1e308, -1) 'r' refused with a message or 'a' a run with finite
// frames. `synthesis`: the run resynthesises ("-A -Z"), else it analyses.
struct Row {
  const char *option;
  Form form;
  const char *expect;
  bool synthesis = false;
};

const char *const kValues[] = {nullptr, "nan", "inf", "abc", "1e308", "-1e308", "-1"};

std::ostream &operator<<(std::ostream &o, const Row &r)
{
  return o << r.option;
}

// The samples of a float WAV file as the tool writes it.
std::vector<float> wavFloats(const std::string &path)
{
  std::vector<float> v;
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f)
    return v;
  std::vector<unsigned char> b;
  unsigned char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
    b.insert(b.end(), buf, buf + n);
  std::fclose(f);
  auto u32 = [&b](std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
  };
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::uint32_t size = u32(at + 4);
    if (std::memcmp(&b[at], "data", 4) == 0) {
      const std::size_t n = std::min<std::size_t>(size, b.size() - at - 8) / 4;
      v.resize(n);
      std::memcpy(v.data(), &b[at + 8], n * 4);
      return v;
    }
    at += 8 + size + (size & 1);
  }
  return v;
}

// No number of any record line is "nan" or "inf".
bool recordsFinite(const std::string &path)
{
  for (const std::string &l : trntest::fileLines(path)) {
    std::istringstream in(l);
    std::string word;
    while (in >> word)
      if (word == "nan" || word == "-nan" || word == "inf" || word == "-inf")
        return false;
  }
  return true;
}

// A refusal says why: a line beyond the engine's start and progress lines.
bool hasMessage(const std::string &out)
{
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);)
    if (!l.empty() && l.rfind("Initializing", 0) != 0 && l.rfind("Tornel processing", 0) != 0 &&
        l.find("no synthesis: the analysis data is written") == std::string::npos)
      return true;
  return false;
}

class CliValues : public ::testing::TestWithParam<Row> {
protected:
  void SetUp() override
  {
    trntest::roadInit();
    ASSERT_TRUE(trntest::writeToneWav(in, {440.0}, 4410));
  }
  tavotest::TempFolder dir;
  std::string in = dir.file("in.wav");
};

// The options by family. 'a' for "nan", "inf" or "abc" only where the value
// is a text the option keeps as it stands (a file pattern, a text no module
// reads, each with its warning); 'a' for "1e308", "-1e308" and "-1" where the
// option reads the value as documented (a position's leading integer, a
// number without a range, a negative value that switches a setting off).
const Row kRows[] = {
    {"-ns", kFlag, "a"},
    {"-ramp", kFlag, "a"},
    {"-resW", kFlag, "r"},
    {"-FCombineMax", kFlag, "a"},
    {"-FCombineMul", kFlag, "a"},
    {"-fCombineMax", kFlag, "a"},
    {"-fCombineMul", kFlag, "a"},
    {"-truelpc", kFlag, "a"},
    {"-nn", kFlag, "a", true},
    {"-xp_pipe", kFlag, "a"},
    {"-inplace", kFlag, "r"},
    {"-quiet", kFlag, "a"},
    {"-rnd_force", kFlag, "a", true},
    {"-force_orig_phases", kFlag, "a", true},
    {"-rnd_calcpoly", kFlag, "a", true},
    {"-nmt", kFlag, "a"},
    {"-output_env", kFlag, "a"},
    {"-td_forcerelax", kFlag, "a"},
    {"-output_vuf", kFlag, "a"},
    {"-syntr", kFlag, "a", true},
    {"-memfft", kFlag, "r"},
    {"-memfullfft", kFlag, "r"},
    {"-memana", kFlag, "r"},
    {"-A", kFlag, "a"},
    {"-Z", kFlag, "a"},
    {"-U", kFlag, "a"},
    {"-u", kFlag, "a"},
    {"-J", kFlag, "a"},
    {"-stab_ar", kNext, "arrrrrr"},
    {"-norm", kNext, "arrrrrr", true},
    {"-icps", kNext, "arrrrrr", true},
    {"-envp", kNext, "arrrrrr"},
    {"-td_psa", kNext, "arrrrrr"},
    {"-td_nosync", kNext, "arrrrrr"},
    {"-mt", kNext, "arrrrrr"},
    {"-B", kAttached, "rrrraaa"},
    {"-b", kAttached, "rrrraaa"},
    {"-C", kAttached, "rrrrrrr"},
    {"-D", kAttached, "arrrrrr", true},
    {"-I", kAttached, "rrrrrrr"},
    {"-i", kAttached, "rrrrrrr"},
    {"-M", kAttached, "rrrrrrr"},
    {"-m", kAttached, "rrrrrra"},
    {"-N", kAttached, "rrrrrrr"},
    {"-Np", kAttached, "rrrrrrr"},
    {"-n", kAttached, "rrrrrrr"},
    {"-O", kAttached, "rrrarrr"},
    {"-F", kAttached, "rrrrrrr"},
    {"-f", kAttached, "rrrrrrr"},
    {"-G", kAttached, "rrrrrrr"},
    {"-X", kAttached, "rrrrrra"},
    {"-x", kAttached, "rrrrrra"},
    {"-Y", kAttached, "rrrrrra"},
    {"-y", kAttached, "rrrrrra"},
    {"-q", kAttached, "rrrrrra"},
    {"-g", kAttached, "rrrrrrr"},
    {"-P", kAttached, "arrrrrr"},
    {"-p", kAttached, "arrrrrr"},
    {"-R", kAttached, "rrrrrrr"},
    {"-r", kAttached, "rrrrrrr"},
    {"-S", kAttached, "rrrrrrr"},
    {"-s", kAttached, "rrrrrrr"},
    {"-W", kAttached, "rrrrrrr"},
    {"-w", kAttached, "rrrrrrr"},
    {"-E", kAttached, "rrrraaa"},
    {"-e", kAttached, "rrrraaa"},
    {"-c", kAttached, "rrrrrrr"},
    {"-o", kAttached, "rrrrrrr"},
    {"-t", kAttached, "arrrrrr"},
    {"-T", kAttached, "arrrrrr"},
    {"-H", kAttached, "rrrrraa", true},
    {"-dup", kNext, "rrrrrrr"},
    {"-numC", kNext, "rrrrrrr"},
    {"-info", kNext, "rrrrrra"},
    {"-meta", kNext, "rrrrrra"},
    {"-isdata", kNext, "rrrrrrr"},
    {"-resM", kNext, "rrrraaa"},
    {"-resS", kNext, "rrrraaa"},
    {"-resO", kNext, "rrrraaa"},
    {"-resF", kNext, "rrrraaa"},
    {"-nvec", kNext, "rrrrrra"},
    {"-oversamp", kNext, "rrrrrrr"},
    {"-sync_pc", kNext, "rrrrrrr"},
    {"-parover", kNext, "rrrrrrr"},
    {"-filterFreqLimFac", kNext, "rrrrara"},
    {"-keepUV", kNext, "rrrrrrr"},
    {"-tirel", kNext, "aaaaaaa"},
    {"-avseg", kNext, "rrrrrrr"},
    {"-sh_rand", kNext, "rrrraaa", true},
    {"-sh_intth", kNext, "rrrrrra", true},
    {"-sh_ampsumth", kNext, "rrrrrrr", true},
    {"-sh_ovmod", kNext, "rrrrrrr", true},
    {"-shape", kNext, "rrrrrrr", true},
    {"-F0", kNext, "rrrraaa"},
    {"-f0", kNext, "rrrraaa"},
    {"-rnd_stval", kNext, "rrrrrra", true},
    {"-rnd_vufke", kNext, "rrrrrra", true},
    {"-rnd_nfbp", kNext, "rrrrrra", true},
    {"-rnd_ff", kNext, "rrrrrra", true},
    {"-rnd_sin", kNext, "rrrrrra", true},
    {"-rnd_voi", kNext, "rrrrrra", true},
    {"-Vuf", kNext, "rrrraaa"},
    {"-vuf", kNext, "rrrraaa"},
    {"-vu_nument", kNext, "rrrrrrr"},
    {"-vu_f0lim", kNext, "rrrraaa"},
    {"-vu_fac", kNext, "rrrrrrr"},
    {"-vu_dem", kNext, "rrrrrrr"},
    {"-vu_errlev", kNext, "arrraaa"},
    {"-vu_rth", kNext, "rrrrrrr"},
    {"-vu_fr", kNext, "rrrrrra"},
    {"-vu_repset", kNext, "rrrrrrr"},
    {"-vu_rep", kNext, "rrrrrra"},
    {"-pd_minmax", kNext, "rrrrarr"},
    {"-transnc", kNext, "rrrrrra", true},
    {"-transke", kNext, "rrrrrra", true},
    {"-transmo", kNext, "rrrrrra", true},
    {"-transenv", kNext, "rrrrrra", true},
    {"-trans", kNext, "rrrrrra", true},
    {"-tr_vure", kNext, "rrrrrra", true},
    {"-tr_filt", kNext, "rrrrrra", true},
    {"-trmdlp", kNext, "rrrrrrr", true},
    {"-trmdle", kNext, "rrrrrrr", true},
    {"-age", kNext, "rrrrrra", true},
    {"-male", kNext, "rrrrrrr", true},
    {"-female", kNext, "rrrrrrr", true},
    {"-mixlist", kNext, "rrrrrrr"},
    {"-vu_remix", kNext, "arrrrra"},
    {"-envtr", kNext, "rrrrrra"},
    {"-envpl", kNext, "rrrrrrr"},
    {"-envwarp", kNext, "arrrrrr"},
    {"-envglmrk", kNext, "rrrrrrr"},
    {"-envglnew", kNext, "arrraaa"},
    {"-envrd_par", kNext, "rrrrrrr"},
    {"-envrdnew", kNext, "arrraaa"},
    {"-envrd", kNext, "arrraaa"},
    {"-envgl", kNext, "arrrrrr"},
    {"-envmo", kNext, "rrrrrra"},
    {"-envf0sc", kNext, "rrrrrrr"},
    {"-envscal", kNext, "arrrrra"},
    {"-envscal-no", kNext, "arrrrra"},
    {"-envorder", kNext, "arrraaa"},
    {"-envf0max", kNext, "arrraaa"},
    {"-lpcorder", kNext, "arrraaa"},
    {"-td_ampfac", kNext, "arrraaa"},
    {"-td_evexp", kNext, "rrrrrra"},
    {"-td_maxkeep", kNext, "rrrraaa"},
    {"-td_evstre", kNext, "rrrrrrr"},
    {"-td_hoff", kNext, "rrrrrra"},
    {"-td_minren", kNext, "arrraaa"},
    {"-td_beatpos", kNext, "rrrrrrr"},
    {"-td_ksc", kNext, "rrrrrra"},
    {"-td_durfac", kNext, "rrrrrrr"},
    {"-td_minoff", kNext, "rrrrrrr"},
    {"-td_act", kNext, "rrrrrrr"},
    {"-td_his", kNext, "rrrrrra"},
    {"-td_relaxto", kNext, "rrrraaa"},
    {"-td_relax", kNext, "arrraaa"},
    {"-td_mina", kNext, "rrrraaa"},
    {"-td_band", kNext, "rrrrrrr"},
    {"-td_G", kNext, "rrrrrrr"},
    {"-td_int", kNext, "rrrrrra"},
    {"-td_harmbd", kNext, "rrrrrrr"},
    {"-td_conf", kNext, "rrrrrrr"},
    {"-td_nument", kNext, "rrrrrrr"},
    {"-td_thresh", kNext, "rrrrrrr"},
    {"-td_declick", kNext, "rrrrrra"},
    {"-vu_res", kNext, "rrrrrra"},
    {"-vu_peakst", kNext, "rrrrrra"},
    {"-synsub", kNext, "rrrrrrr", true},
    {"-ps_fac", kNext, "rrrrrrr"},
    {"-cross_ps", kNext, "rrrrrrr"},
    {"-ps_cross", kNext, "rrrrrrr"},
    {"-cross_exp", kNext, "rrrraaa"},
    {"-avsfac", kNext, "rrrraaa"},
    {"-avalpha", kNext, "rrrraaa"},
    {"-avbeta", kNext, "rrrraaa"},
    {"-avrelax", kNext, "rrrraaa"},
    {"-avdet", kNext, "rrrraaa"},
    {"-avgamma", kNext, "rrrrrrr"},
    {"-filepat", kNext, "aaaaaaa"},
    {"-ofilepat", kNext, "aaaaaaa"},
    {"-winn", kNext, "rrrrrrr"},
    {"--rt_param_bpf", kNext, "rrrrrrr"},
};

INSTANTIATE_TEST_SUITE_P(Options, CliValues, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &i) {
                           std::string name;
                           for (const char *c = i.param.option; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

TEST_P(CliValues, RefusedOrRunToAFiniteEnd)
{
  const Row &row = GetParam();
  const int count = row.form == kFlag ? 1 : 7;
  for (int k = 0; k < count; ++k) {
    const char *value = kValues[k];
    std::string option = row.option;
    if (value)
      option += (row.form == kAttached ? "" : " ") + std::string(value);
    SCOPED_TRACE(option);
    const std::string out = dir.file(row.synthesis ? "out.wav" : "out.txt");
    std::remove(out.c_str());
    // The value is followed by an option, so that a value taken from the
    // next element is never the tool's own last element.
    const std::string args = row.synthesis ? option + " -A -Z --" : option + " -A --data_frame";
    const auto r = trntest::runCli("--in " + in + " --out " + out + " " + args, kLimit);
    EXPECT_NE(r.status, 124) << "no end within " << kLimit << " processor s";
    EXPECT_FALSE(has(r.out, "runtime error")) << r.out;
    EXPECT_FALSE(has(r.out, "AddressSanitizer")) << r.out;
    if (row.expect[k] == 'r') {
      EXPECT_TRUE(r.status == 255 || r.status == 214 || r.status == 1) << r.status << r.out;
      EXPECT_TRUE(hasMessage(r.out)) << r.out;
    } else {
      EXPECT_EQ(r.status, 0) << r.out;
      if (row.synthesis) {
        const std::vector<float> v = wavFloats(out);
        EXPECT_FALSE(v.empty());
        for (float x : v)
          if (!std::isfinite(x)) {
            ADD_FAILURE() << "a sample that is not finite";
            break;
          }
      } else {
        EXPECT_TRUE(recordsFinite(out));
      }
    }
  }
}

} // namespace

namespace {

// Every option that names a parameter file refuses a missing, an empty and
// a junk file, whether or not a module of the run would read it.
TEST(CliFiles, MissingEmptyAndJunkFilesAreRefused)
{
  trntest::roadInit();
  tavotest::TempFolder dir;
  const std::string in = dir.file("in.wav"), out = dir.file("out.txt");
  ASSERT_TRUE(trntest::writeToneWav(in, {440.0}, 4410));
  const std::string missing = dir.file("missing.txt"), empty = dir.file("empty.txt"),
                    junk = dir.file("junk.txt");
  ASSERT_TRUE(tavotest::writeFile(empty, std::string()));
  ASSERT_TRUE(tavotest::writeFile(junk, std::string("hello world\nfoo bar\n")));
  // Long options take the file as the next element, letters attached.
  const char *const options[] = {
      "-F0 ",        "-f0 ",         "-Vuf ",       "-vuf ",      "-mixlist ",   "-X",
      "-x",          "-Y",           "-y",          "-q",         "-trans ",     "-transnc ",
      "-transke ",   "-transenv ",   "-D",          "-M",         "-m",          "-td_beatpos ",
      "-cross_exp ", "-avsfac ",     "-avalpha ",   "-avbeta ",   "-avrelax ",   "-avdet ",
      "-td_mina ",   "-td_relaxto ", "-td_minren ", "-td_relax ", "-vu_errlev ", "-vu_remix ",
      "-envwarp ",   "-envrd ",      "-envglnew ",  "-envrdnew ", "-envorder ",  "-lpcorder ",
      "-td_ampfac "};
  for (const char *option : options)
    for (const std::string &file : {missing, empty, junk}) {
      SCOPED_TRACE(option + file);
      std::remove(out.c_str());
      const auto r = trntest::runCli(
          "--in " + in + " --out " + out + " " + option + file + " -A --data_frame", kLimit);
      EXPECT_EQ(r.status, 255) << r.out;
      EXPECT_FALSE(has(r.out, "runtime error")) << r.out;
      if (file == missing) {
        EXPECT_TRUE(has(r.out, "cannot open the parameter file \"" + file + "\"") ||
                    has(r.out, "cannot read the break-point file \"" + file + "\""))
            << r.out;
      } else {
        EXPECT_TRUE(has(r.out, LookupMessage("brkpf:fileempty")) ||
                    has(r.out, LookupMessage("envelope-warp:paramfileempty")) ||
                    has(r.out, "cannot read a number from the parameters") || has(r.out, file))
            << r.out;
      }
      EXPECT_TRUE(trntest::fileLines(out).empty());
    }
}

} // namespace

namespace {

// Every integer option reads its whole value: a decimal integer or a real
// number that is an exact integer ("1e3" is 1000), white space around it
// allowed. A value that names an integer either does the work of its plain
// decimal form (the same output file and the same verbose report) or is
// refused with a text; one that names none, or one beyond the int range, is
// refused. The begin and end positions ("-B", "-E"), which read the leading
// integer of their value, are not among them.

// One row: the option with '%' where the value goes; `synthesis`: the run
// resynthesises ("-A -Z"), else it analyses; `costly`: each unit of the value
// costs memory (-numC: a channel of about 0.8 MB, 4 GB under ThreadSanitizer
// at 1000), so that the values read 10 where the others read 1000.
struct IntRow {
  const char *option;
  bool synthesis = false;
  bool costly = false;
};

std::ostream &operator<<(std::ostream &o, const IntRow &r)
{
  return o << r.option;
}

const IntRow kIntRows[] = {
    {"-numC %", false, true},
    {"-info %"},
    {"-meta %"},
    {"-nvec %"},
    {"-parover %"},
    {"-sync_pc %"},
    {"-synsub %", true},
    {"-avgamma %"},
    {"-winn %"},
    {"-mt %"},
    {"-sh_ovmod %", true},
    {"-shape %", true},
    {"-rnd_vufke %", true},
    {"-transmo %", true},
    {"-td_evstre %"},
    {"-td_int %"},
    {"-td_ksc %"},
    {"-td_ksc 1::%"},
    {"-vu_res %"},
    {"-vu_peakst %"},
    {"-vu_peakst %/2"},
    {"-vu_dem %"},
    {"-envpl %"},
    {"-envpl %::1"},
    {"-envglmrk %"},
    {"-envmo %"},
    {"-envmo %::0"},
    {"-td_harmbd %"},
    {"-td_harmbd %,2"},
    {"-icps 1500,%", true},
    {"-M%"},
    {"-m%"},
    {"-N%"},
    {"-N %"},
    {"-Np%"},
    {"-Np %"},
    {"-n%"},
    {"-P%"},
    {"-p%"},
    {"-C%"},
    {"-Ck%", true},
    {"-c%"},
    {"-OK%"},
    {"-Ok%"},
    {"-OL%"},
    {"-Aced %"},
    {"-Afreeze %"},
    {"-Araw %"},
    {"-Atenv %"},
    {"-Atenv %,0.5"},
    {"-Afft %t"},
};

// A value and the plain decimal it names; none: it names no integer within
// the int range.
struct IntValue {
  const char *text;
  const char *plain;
};
const IntValue kIntValues[] = {
    {"1e3", "1000"},  {"1000", "1000"},   {"+5", "5"}, {"0x10", nullptr},
    {"1.5", nullptr}, {"12abc", nullptr}, {"5 ", "5"}, {"99999999999999999999", nullptr},
};
const IntValue kCostlyIntValues[] = {
    {"1e1", "10"},    {"10", "10"},       {"+5", "5"}, {"0x10", nullptr},
    {"1.5", nullptr}, {"12abc", nullptr}, {"5 ", "5"}, {"99999999999999999999", nullptr},
};

// Two outputs of the same work: the same words, numbers within a relative
// 1e-6 of each other.
bool sameWork(const std::string &a, const std::string &b)
{
  std::istringstream x(a), y(b);
  std::string u, v;
  while (true) {
    const bool more = static_cast<bool>(x >> u);
    if (more != static_cast<bool>(y >> v))
      return false;
    if (!more)
      return true;
    char *eu = nullptr, *ev = nullptr;
    const double p = std::strtod(u.c_str(), &eu), q = std::strtod(v.c_str(), &ev);
    if (*eu == '\0' && *ev == '\0' && std::isfinite(p) && std::isfinite(q)) {
      if (!(std::fabs(p - q) <= 1e-6 * std::max(std::fabs(p), std::fabs(q))))
        return false;
    } else if (u != v) {
      return false;
    }
  }
}

bool sameSamples(const std::vector<float> &a, const std::vector<float> &b)
{
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(std::fabs(a[i] - b[i]) <= 1e-6f))
      return false;
  return true;
}

class CliIntegers : public ::testing::TestWithParam<IntRow> {
protected:
  void SetUp() override
  {
    trntest::roadInit();
    ASSERT_TRUE(trntest::writeToneWav(in, {440.0}, 4410));
  }

  struct Run {
    int status;
    std::string out;            // without the line that echoes the command
    std::string output;         // the output file's text (analysis)
    std::vector<float> samples; // its samples (synthesis: the header holds a time)
  };

  Run run(const std::string &value)
  {
    std::string option = GetParam().option;
    option.replace(option.find('%'), 1, "'" + value + "'");
    const std::string file = dir.file(GetParam().synthesis ? "out.wav" : "out.txt");
    std::remove(file.c_str());
    const std::string args =
        option + (GetParam().synthesis ? " -v -A -Z --" : " -v -A --data_frame");
    const auto r = trntest::runCli("--in " + in + " --out " + file + " " + args, kLimit);
    EXPECT_NE(r.status, 124) << "no end within " << kLimit << " processor s";
    EXPECT_FALSE(has(r.out, "runtime error")) << r.out;
    EXPECT_FALSE(has(r.out, "AddressSanitizer")) << r.out;
    Run o{r.status, "", "", {}};
    std::istringstream lines(r.out);
    for (std::string l; std::getline(lines, l);)
      if (l.find("tornel-cli ") == std::string::npos && l.rfind("version : ", 0) != 0)
        o.out += l + "\n";
    if (GetParam().synthesis) {
      o.samples = wavFloats(file);
    } else {
      std::ifstream f(file, std::ios::binary);
      o.output.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    return o;
  }

  tavotest::TempFolder dir;
  std::string in = dir.file("in.wav");
};

INSTANTIATE_TEST_SUITE_P(Options, CliIntegers, ::testing::ValuesIn(kIntRows),
                         [](const ::testing::TestParamInfo<IntRow> &i) {
                           std::string name;
                           for (const char *c = i.param.option; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c
                                     : *c == '%'                                  ? 'V'
                                                                                  : '_';
                           return name;
                         });

TEST_P(CliIntegers, WholeValueOrARefusal)
{
  for (const IntValue &v : GetParam().costly ? kCostlyIntValues : kIntValues) {
    SCOPED_TRACE(std::string(GetParam().option) + " with \"" + v.text + "\"");
    const Run r = run(v.text);
    if (r.status != 0) {
      EXPECT_TRUE(r.status == 255 || r.status == 214 || r.status == 1) << r.status << r.out;
      EXPECT_TRUE(hasMessage(r.out)) << r.out;
      continue;
    }
    ASSERT_NE(v.plain, nullptr) << "run with a value that names no integer:\n" << r.out;
    const Run plain = run(v.plain);
    EXPECT_EQ(plain.status, 0) << "the plain value is refused:\n" << plain.out;
    EXPECT_TRUE(sameWork(r.out, plain.out)) << r.out << "\n" << plain.out;
    EXPECT_TRUE(sameWork(r.output, plain.output)) << "the outputs differ";
    EXPECT_TRUE(sameSamples(r.samples, plain.samples)) << "the output samples differ";
  }
}

} // namespace
