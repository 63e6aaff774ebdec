// Hostile arguments: every built external (the module externals inside a
// host) is sent each of its registered messages and attributes with values
// out of every range (+-2^31, +-1e308, -1, NaN, a 10,000-character symbol),
// and a table of cases of faults once found asserts what the console says.
//
// Each case runs in a process of its own (this program started again on that
// one case), under a memory bound (the sanitizers' allocation limit, or an
// address-space limit without them) and a bound on its processor time, which
// a busy machine does not stretch; a process that prints nothing for longer
// than a hang bound is ended as hung. The process must live, report no
// sanitizer fault and reach the end of its lines: a hostile value that ends
// it is named as the last line started.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ext.h"
#include "ext_obex.h"
#include "maxapi_dsp.h"
#include "maxapi_host.h"
#include "testing/externals.h"
#include "testing/memory.h"
#include "testing/run.h"
#include "testing/tempdir.h"
#include "testing/wait.h"

#if defined(__SANITIZE_ADDRESS__)
#define HOSTILE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOSTILE_ASAN 1
#endif
#endif

namespace {

// The memory bound of a case's process: 3 GiB.
constexpr long long kMemoryBound = 3LL << 30;
// ThreadSanitizer runs the modules about ten times slower than the other
// builds (roradi's attribute sweep takes about 400 s there, its slowest
// message 27 s): the processor time bounds are widened by this factor (the
// silence bound by tavotest::hangBound).
#ifdef TAVO_TEST_TSAN
constexpr int kSlowdown = 4;
#else
constexpr int kSlowdown = 1;
#endif
// The processor time bound of a case's process, in seconds.
constexpr int kTimeBound = 240 * kSlowdown;
const char *const kChildEnv = "HOSTILE_CASE_CHILD";
const char *const kMark = "@@hostile ";

// ---------------------------------------------------------------- values

// Hostile values as message text; "nan" and "long-symbol" stand for a NaN
// float and a 10,000-character symbol, which no patcher text can give.
const std::vector<std::string> &hostileValues()
{
  static const std::vector<std::string> v = {"2147483648",  "-2147483649", "2147483647",
                                             "-2147483648", "1e308",       "-1e308",
                                             "-1",          "nan",         "long-symbol"};
  return v;
}

// A message's atoms from text: words as in a patcher box, with the two
// stand-ins above.
std::vector<t_atom> atomsOf(const std::string &text)
{
  std::vector<t_atom> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ')
      ++i;
    if (i >= text.size())
      break;
    size_t j = text.find(' ', i);
    if (j == std::string::npos)
      j = text.size();
    const std::string w = text.substr(i, j - i);
    i = j;
    t_atom a;
    char *end = nullptr;
    if (w == "nan") {
      atom_setfloat(&a, std::nan(""));
    } else if (w == "long-symbol") {
      atom_setsym(&a, gensym(std::string(10000, 'x').c_str()));
    } else if (w.find_first_of(".eE") == std::string::npos &&
               (std::strtoll(w.c_str(), &end, 10), *end == '\0') && !w.empty() && w.size() < 19) {
      atom_setlong(&a, std::strtoll(w.c_str(), nullptr, 10));
    } else if ((std::strtod(w.c_str(), &end), *end == '\0')) {
      atom_setfloat(&a, std::strtod(w.c_str(), nullptr));
    } else {
      atom_setsym(&a, gensym(w.c_str()));
    }
    out.push_back(a);
  }
  return out;
}

// ---------------------------------------------------------------- targets

// The object a case creates: class and creation arguments.
struct Target {
  std::string cls;
  std::string args;
};

// Container clients bind to the container "hostile", which every case makes.
Target targetOf(const std::string &external)
{
  const std::vector<std::string> &modules = tavotest::moduleExternals();
  for (const std::string &m : modules)
    if (external == "tavo." + m)
      return {"tavo", m};
  if (external.rfind("vamo.", 0) == 0)
    return {"tavo", external.substr(5)};
  if (external == "kelo" || external.rfind("kelo.", 0) == 0 || external.rfind("mc.kelo.", 0) == 0 ||
      external == "ikelo")
    return {external, "hostile"};
  return {external, ""};
}

// Messages a case sends: every registered message of the class that a
// patcher can send, and every attribute, each by name.
std::vector<std::string> messagesOf(t_object *x)
{
  std::set<std::string> names;
  const t_class *c = reinterpret_cast<const t_class *>(x->o_messlist);
  for (long i = 1; c && i < c->c_messcount; ++i) {
    const t_messlist &m = c->c_messlist[i];
    if (!m.m_sym || m.m_type[0] == A_CANT)
      continue;
    names.insert(m.m_sym->s_name);
  }
  long n = 0;
  t_symbol **attrs = nullptr;
  if (object_attr_getnames(x, &n, &attrs) == MAX_ERR_NONE && attrs) {
    for (long i = 0; i < n; ++i)
      if (attrs[i])
        names.insert(attrs[i]->s_name);
    sysmem_freeptr(attrs);
  }
  // Messages that hand the object's work to the user's machine: windows
  // and reference files are no hostile input.
  for (const char *skip : {"dblclick", "open", "wclose", "generatexml"})
    names.erase(skip);
  return {names.begin(), names.end()};
}

// Messages of faults still open, left out of the sweep with the reason.
struct OpenFault {
  const char *external;
  const char *message;
  const char *reason;
};
const std::vector<OpenFault> kOpenFaults = {};

bool isOpenFault(const std::string &external, const std::string &message)
{
  for (const OpenFault &f : kOpenFaults)
    if (external == f.external && message == f.message)
      return true;
  return false;
}

bool isSignalObject(t_object *x)
{
  const t_class *c = reinterpret_cast<const t_class *>(x->o_messlist);
  for (long i = 1; c && i < c->c_messcount; ++i)
    if (c->c_messlist[i].m_sym == gensym("dsp64"))
      return true;
  return false;
}

// ---------------------------------------------------------------- the child

void mark(const std::string &text)
{
  std::fprintf(stdout, "%s%s\n", kMark, text.c_str());
  std::fflush(stdout);
}

void markConsole()
{
  for (const maxapi_host::Console_line &l : maxapi_host::take_console()) {
    std::string t = l.text;
    while (!t.empty() && t.back() == '\n')
      t.pop_back();
    if (t.size() > 300)
      t = t.substr(0, 300);
    for (char &ch : t)
      if (ch == '\n')
        ch = ' ';
    mark(std::string("console ") + maxapi_host::kind_name(l.kind) + " " + t);
  }
}

void settle()
{
  maxapi_host::run_pending();
  maxapi_host::advance(20);
  maxapi_host::clear_outlet_messages();
}

t_object *makeTarget(const Target &t)
{
  t_object *x = maxapi_host::create(t.cls, t.args);
  settle();
  return x;
}

// One line: message text to the object; "dsp N" runs N blocks instead.
void sendLine(t_object *x, const std::string &line)
{
  mark("send " + line);
  if (line.rfind("dsp ", 0) == 0) {
    maxapi_host::dsp_run_blocks(std::atol(line.c_str() + 4));
    maxapi_host::dsp_stop();
  } else {
    const size_t sp = line.find(' ');
    const std::string sel = line.substr(0, sp);
    const std::vector<t_atom> av = atomsOf(sp == std::string::npos ? "" : line.substr(sp + 1));
    maxapi_host::send(x, 0, gensym(sel.c_str()), static_cast<long>(av.size()), av.data());
  }
  settle();
  markConsole();
  mark("done " + line);
}

void sweepChild(const std::string &external)
{
  maxapi_host::set_setting("dsp.samplerate", "44100");
  t_object *container = maxapi_host::create("kelo", "hostile");
  const Target t = targetOf(external);
  t_object *probe = makeTarget(t);
  if (!probe) {
    markConsole();
    // A loader external registers no class of its own name: loading it was
    // the whole case.
    const bool loader = !class_findbyname(gensym("box"), gensym(t.cls.c_str()));
    mark(loader ? "planned 0" : "nothing created");
    if (loader)
      mark("finished");
    return;
  }
  std::vector<std::string> messages;
  for (const std::string &m : messagesOf(probe))
    if (!isOpenFault(external, m))
      messages.push_back(m);
  const bool signal = isSignalObject(probe);
  maxapi_host::destroy(probe);
  settle();
  maxapi_host::take_console();
  mark("planned " + std::to_string(messages.size() * (hostileValues().size() + 1)));
  // A fresh object per message, so each message meets the hostile values
  // on its own; the signal chain runs after them.
  for (const std::string &m : messages) {
    t_object *x = makeTarget(t);
    maxapi_host::take_console();
    for (const std::string &v : hostileValues())
      sendLine(x, m + " " + v);
    sendLine(x, signal ? "dsp 4" : "bang");
    maxapi_host::destroy(x);
    settle();
  }
  if (container)
    maxapi_host::destroy(container);
  settle();
  mark("finished");
}

// ---------------------------------------------------------------- the parent

// The last line started and not finished, or empty.
std::string lastUnfinished(const std::vector<std::string> &marks)
{
  std::string open;
  for (const std::string &m : marks) {
    if (m.rfind("send ", 0) == 0)
      open = m.substr(5);
    else if (m.rfind("done ", 0) == 0)
      open.clear();
  }
  return open;
}

// The sanitizer's (or the runtime's) report in a line of output, or empty.
std::string sanitizerReport(const std::string &line)
{
  for (const char *needle : {"ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer",
                             "terminate called", "WARNING: ThreadSanitizer"})
    if (line.find(needle) != std::string::npos)
      return line;
  return "";
}

struct ChildResult {
  tavotest::RunResult run;
  std::vector<std::string> marks;
  std::string report; // the line started, then the first sanitizer report
};

ChildResult runChild(const tavotest::TempFolder &dir, int cpuSeconds = kTimeBound)
{
  const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter =
      std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  self[n > 0 ? n : 0] = '\0';
  // SIGXCPU at the bound, SIGKILL a little after it; no core file.
  std::vector<std::string> argv = {
      "/usr/bin/prlimit",
      "--cpu=" + std::to_string(cpuSeconds) + ":" + std::to_string(cpuSeconds + 5), "--core=0"};
  tavotest::RunOptions opts;
  opts.cwd = dir.path();
  // Each line is marked as it starts and ends, and no line takes more than a
  // few processor seconds: a long silence is a hang.
  opts.silenceBound = static_cast<double>(tavotest::kHangBound.count());
  opts.env.push_back(std::string(kChildEnv) + "=1");
#ifdef HOSTILE_ASAN
  opts.env.push_back("ASAN_OPTIONS=max_allocation_size_mb=" + std::to_string(kMemoryBound >> 20) +
                     ":hard_rss_limit_mb=" + std::to_string(kMemoryBound >> 20) +
                     ":detect_leaks=0:abort_on_error=0");
#elif defined(TAVO_TEST_TSAN)
  // ThreadSanitizer maps its shadow over the whole address space, which no
  // limit on it leaves room for: the allocations and the resident size are
  // bounded instead, with the options the tests run under (a report ends the
  // process).
  const char *outer = std::getenv("TSAN_OPTIONS");
  opts.env.push_back(
      "TSAN_OPTIONS=" + std::string(outer ? outer : "") +
      " max_allocation_size_mb=" + std::to_string(kMemoryBound >> 20) +
      " hard_rss_limit_mb=" + std::to_string((kMemoryBound >> 20) * tavotest::kShadowFactor));
#else
  argv.push_back("--as=" + std::to_string(kMemoryBound));
#endif
  argv.push_back("--");
  argv.push_back(self);
  argv.push_back(filter);
  // Standard error in order with the marks, so that a report follows the
  // line that caused it.
  opts.mergeStderr = true;
  ChildResult r;
  r.run = tavotest::run(argv, opts);
  size_t at = 0;
  const std::string &out = r.run.out;
  while (at < out.size()) {
    size_t e = out.find('\n', at);
    if (e == std::string::npos)
      e = out.size();
    const std::string line = out.substr(at, e - at);
    if (line.rfind(kMark, 0) == 0)
      r.marks.push_back(line.substr(std::string(kMark).size()));
    else if (r.report.empty() && !sanitizerReport(line).empty())
      r.report = lastUnfinished(r.marks) + ": " + out.substr(at, 2000);
    at = e + 1;
  }
  return r;
}

void expectLived(const ChildResult &r)
{
  const std::string &out = r.run.out;
  const char *why = r.run.silenced                  ? " (silent for the hang bound)"
                    : r.run.status == 128 + SIGXCPU ? " (at its processor time bound)"
                                                    : "";
  EXPECT_EQ(r.run.status, 0) << "the process ended at: " << lastUnfinished(r.marks) << why << "\n"
                             << out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
  EXPECT_EQ(r.report, "");
  ASSERT_FALSE(r.marks.empty()) << out.substr(0, 2000);
  EXPECT_EQ(r.marks.back(), "finished") << "the process ended at: " << lastUnfinished(r.marks);
}

bool inChild()
{
  const char *v = std::getenv(kChildEnv);
  return v && *v;
}

std::string caseName(const std::string &s)
{
  std::string name = s;
  for (char &c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)))
      c = '_';
  return name;
}

// ---------------------------------------------------------------- the sweep

class HostileSweep : public ::testing::TestWithParam<std::string> {};

TEST_P(HostileSweep, EveryMessageAndAttributeSurvives)
{
  if (inChild()) {
    sweepChild(GetParam());
    return;
  }
  tavotest::TempFolder dir;
  const ChildResult r = runChild(dir);
  expectLived(r);
  long planned = -1, done = 0;
  for (const std::string &m : r.marks) {
    if (m.rfind("planned ", 0) == 0)
      planned = std::atol(m.c_str() + 8);
    if (m.rfind("done ", 0) == 0)
      ++done;
  }
  EXPECT_NE(planned, -1) << "no object of " << GetParam();
  EXPECT_EQ(done, planned) << "lines run";
}

INSTANTIATE_TEST_SUITE_P(AllExternals, HostileSweep, ::testing::ValuesIn(tavotest::deliverables()),
                         [](const ::testing::TestParamInfo<std::string> &i) {
                           return caseName(i.param);
                         });

// ---------------------------------------------------------------- attribute values

// Every attribute of an external given each of these values twice (an
// attribute of two values gets both), at creation and by message, then
// input: each object ends quickly and the whole process stays under a
// gigabyte, however the values combine with the attributes' defaults.

// What an object is given after its attributes: a phrase learned and then
// followed, samples (a tone, then NaN), or a segment played for a few signal
// blocks.
enum class Feed { phrase, samples, signal };

struct AttributeTarget {
  const char *name;
  const char *cls;
  const char *args;
  Feed feed;
  // The attributes swept: those whose names start so, and the host's input
  // rate attributes when `rates` (a module may size its analysis from them).
  const char *prefix;
  bool rates;
};

const std::vector<std::string> kAttributeValues = {"0",    "-1",  "nan",  "inf",
                                                   "-inf", "1e9", "1e30", "1e308"};
// A line's bound in processor seconds (the process's, every thread), with
// room for the sanitizers, and the process's memory bound in KiB.
constexpr double kLineSeconds = 20 * kSlowdown;
constexpr long kPeakKiB = tavotest::peakBoundKiB(1024L * 1024L);

void feed(t_object *x, const AttributeTarget &t)
{
  if (t.feed == Feed::signal) {
    if (std::string(t.cls) != "mc.kelo.granular~") {
      t_atom one;
      atom_setlong(&one, 1);
      maxapi_host::send(x, 0, gensym("segment"), 1, &one);
    }
    maxapi_host::run_pending();
    maxapi_host::dsp_run_blocks(4);
    maxapi_host::dsp_stop();
  } else if (t.feed == Feed::samples) {
    for (int i = 0; i < 1600; ++i) {
      t_atom a;
      atom_setfloat(&a, i < 800 ? 0.5 * std::sin(0.2 * i) : std::nan(""));
      maxapi_host::send(x, 0, gensym("float"), 1, &a);
    }
  } else {
    const std::vector<t_atom> on = atomsOf("1"), off = atomsOf("0");
    maxapi_host::send(x, 0, gensym("learn"), 1, on.data());
    for (int i = 0; i < 20; ++i) {
      const std::vector<t_atom> v =
          atomsOf(std::to_string(i * 0.05) + " " + std::to_string(1 - i * 0.05));
      maxapi_host::send(x, 0, gensym("list"), static_cast<long>(v.size()), v.data());
    }
    maxapi_host::send(x, 0, gensym("learn"), 1, off.data());
    maxapi_host::send(x, 0, gensym("follow"), 0, nullptr);
    for (int i = 0; i < 20; ++i) {
      const std::vector<t_atom> v =
          atomsOf(std::to_string(i * 0.05) + " " + std::to_string(1 - i * 0.05));
      maxapi_host::send(x, 0, gensym("list"), static_cast<long>(v.size()), v.data());
    }
  }
  settle();
}

void attributeChild(const AttributeTarget &t)
{
  maxapi_host::set_setting("dsp.samplerate", "44100");
  t_object *container = maxapi_host::create("kelo", "hostile");
  t_object *probe = maxapi_host::create(t.cls, t.args);
  if (!probe) {
    markConsole();
    mark("nothing created");
    return;
  }
  std::vector<std::string> attrs;
  long n = 0;
  t_symbol **names = nullptr;
  if (object_attr_getnames(probe, &n, &names) == MAX_ERR_NONE && names) {
    for (long i = 0; i < n; ++i)
      if (names[i]) {
        const std::string a = names[i]->s_name;
        if (a.rfind(t.prefix, 0) == 0 || (t.rates && (a == "samplerate" || a == "framerate")))
          attrs.push_back(a);
      }
    sysmem_freeptr(names);
  }
  maxapi_host::destroy(probe);
  settle();
  maxapi_host::take_console();
  mark("planned " + std::to_string(attrs.size()));
  double slowest = 0;
  std::string slowestLine, peakLine;
  long peak = 0;
  auto timed = [&](const std::string &line, auto &&work) {
    mark("send " + line);
    const double start = tavotest::processCpuSeconds();
    work();
    const double s = tavotest::processCpuSeconds() - start;
    if (s > slowest) {
      slowest = s;
      slowestLine = line;
    }
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    if (use.ru_maxrss > peak) {
      peak = use.ru_maxrss;
      peakLine = line;
    }
    maxapi_host::take_console();
    mark("done " + line);
  };
  for (const std::string &a : attrs) {
    for (const std::string &v : kAttributeValues) {
      const std::string args = std::string(t.args) + " @" + a + " " + v + " " + v;
      timed("create " + args, [&] {
        const std::vector<t_atom> av = atomsOf(args);
        t_object *x = maxapi_host::create(t.cls, static_cast<long>(av.size()), av.data());
        settle();
        if (x) {
          feed(x, t);
          maxapi_host::destroy(x);
        }
        settle();
      });
    }
    timed("message " + a, [&] {
      t_object *x = makeTarget({t.cls, t.args});
      for (const std::string &v : kAttributeValues) {
        const std::vector<t_atom> av = atomsOf(v + " " + v);
        if (x)
          maxapi_host::send(x, 0, gensym(a.c_str()), static_cast<long>(av.size()), av.data());
        settle();
      }
      if (x) {
        feed(x, t);
        maxapi_host::destroy(x);
      }
      settle();
    });
  }
  if (container)
    maxapi_host::destroy(container);
  settle();
  mark("slowest " + std::to_string(slowest) + " " + slowestLine);
  mark("peak " + std::to_string(peak) + " " + peakLine);
  mark("finished");
}

const std::vector<AttributeTarget> kAttributeTargets = {
    {"hx", "hx", "hostile", Feed::phrase, "", false},
    {"roradi", "tavo", "roradi @framerate 16000", Feed::samples, "roradi.", true},
    {"savitzkygolay", "tavo", "savitzkygolay", Feed::samples, "savitzkygolay.", true},
    {"kelo_concat", "kelo.concat~", "2 hostile markers", Feed::signal, "", false},
    {"mc_kelo_concat", "mc.kelo.concat~", "2 hostile markers", Feed::signal, "", false},
    {"mc_kelo_granular", "mc.kelo.granular~", "2 hostile markers", Feed::signal, "", false},
};

class HostileAttributes : public ::testing::TestWithParam<AttributeTarget> {};

TEST_P(HostileAttributes, EndQuicklyWithinAGigabyte)
{
  if (inChild()) {
    attributeChild(GetParam());
    return;
  }
  tavotest::TempFolder dir;
  const ChildResult r = runChild(dir);
  expectLived(r);
  long planned = -1, done = 0, peak = -1;
  double slowest = -1;
  std::string slowestLine, peakLine;
  for (const std::string &m : r.marks) {
    if (m.rfind("planned ", 0) == 0)
      planned = std::atol(m.c_str() + 8);
    else if (m.rfind("done message ", 0) == 0)
      ++done;
    else if (m.rfind("peak ", 0) == 0) {
      char *end = nullptr;
      peak = std::strtol(m.c_str() + 5, &end, 10);
      peakLine = end;
    } else if (m.rfind("slowest ", 0) == 0) {
      char *end = nullptr;
      slowest = std::strtod(m.c_str() + 8, &end);
      slowestLine = end;
    }
  }
  EXPECT_GT(planned, 0) << "no attribute of " << GetParam().name;
  EXPECT_EQ(done, planned) << "attributes run";
  for (const char *a : {"samplerate", "framerate"}) {
    const bool swept = std::find(r.marks.begin(), r.marks.end(),
                                 std::string("done message ") + a) != r.marks.end();
    EXPECT_TRUE(swept || !GetParam().rates) << a;
  }
  EXPECT_GE(slowest, 0);
  EXPECT_LT(slowest, kLineSeconds) << slowestLine;
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, kPeakKiB) << "KiB at the peak, reached at" << peakLine;
}

INSTANTIATE_TEST_SUITE_P(Externals, HostileAttributes, ::testing::ValuesIn(kAttributeTargets),
                         [](const ::testing::TestParamInfo<AttributeTarget> &i) {
                           return std::string(i.param.name);
                         });

// ---------------------------------------------------------------- the faults

// A fault once found: an object, lines sent to it, and what the console
// then says ("" when the value is taken silently). The last line is sent
// after the hostile ones, to show the object still works.
struct FaultCase {
  const char *name;
  const char *cls;
  const char *args;
  std::vector<std::string> lines;
  const char *kind; // "warning", "error" or "" for either
  const char *says;
  // Every outlet feeds an object that throws on whatever it is sent: the
  // exception must stop at the entry point that sent the output.
  bool refused = false;
  // The processor time bound of the case's process, when its work must stay
  // small.
  int seconds = kTimeBound;
};

std::vector<FaultCase> faultCases()
{
  return {
      // Size attributes of the host's modules, at creation and by message.
      {"mvavrg_size",
       "tavo",
       "mvavrg @mvavrg.size 2147483647",
       {"mvavrg.size 1e308", "list 1 2 3"},
       "warning",
       "too large, clipping to"},
      {"bands_num",
       "tavo",
       "bands @bands.num 2147483647",
       {"list 1 2 3"},
       "warning",
       "too large, clipping to"},
      {"bayesfilter_levels",
       "tavo",
       "bayesfilter @bayesfilter.levels 2147483647",
       {"list 1 2"},
       "warning",
       "too large, clipping to"},
      {"dct_order",
       "tavo",
       "dct @dct.order 1e308",
       {"list 1 2 3"},
       "warning",
       "too large, clipping to"},
      {"delta_size",
       "tavo",
       "delta",
       {"delta.size 2147483647", "list 1 2"},
       "warning",
       "too large, clipping to"},
      {"intensity_sizes",
       "tavo",
       "intensity",
       {"intensity.deltasize 2147483647", "intensity.movingaveragesize -2147483649", "list 1 2"},
       "warning",
       "too large, clipping to"},
      {"lpcformants_nformants",
       "tavo",
       "lpcformants @lpcformants.nFormants 1e308",
       {"list 1 2 3 4"},
       "warning",
       "too large, clipping to"},
      {"median_size",
       "tavo",
       "median",
       {"median.size 1e308", "list 1"},
       "warning",
       "too large, clipping to"},
      {"mel_numbands", "tavo", "mel", {"mel.numbands 2147483647", "list 1 2"}, "", ""},
      {"onseg_filtersize",
       "tavo",
       "onseg",
       {"onseg.filtersize 2147483647", "list 1 2"},
       "warning",
       "too large, clipping to"},
      {"peaks_numpeaks",
       "tavo",
       "peaks",
       {"peaks.numpeaks 1e308", "list 1 3 1"},
       "warning",
       "too large, clipping to"},
      {"savitzkygolay_size",
       "tavo",
       "savitzkygolay",
       {"savitzkygolay.size 2147483647", "list 1 2"},
       "warning",
       "too large, clipping to"},
      {"segment_filtersize",
       "tavo",
       "segment",
       {"segment.filtersize 1e308", "list 1 2"},
       "warning",
       "too large, clipping to"},
      {"segfirst_numframes",
       "tavo",
       "segfirst",
       {"segfirst.numframes -1", "list 1 2"},
       "warning",
       "is negative"},
      // The host's frame check: each dimension's sign, the product wide.
      {"dims_negative",
       "tavo",
       "scale @dims 1e308 -99999999",
       {"list 1 2"},
       "error",
       "a dimension is negative"},
      {"dims_huge", "tavo", "scale", {"dims 2147483647 1", "list 1 2"}, "error", "are not taken"},
      {"dims_nan",
       "tavo",
       "scale",
       {"dims nan 4", "list 1 2"},
       "error",
       "a dimension is negative or no number"},
      // Work per frame independent of an index's magnitude: one frame of
      // one value once took 2^31 steps at this index.
      {"gate_colindex",
       "tavo",
       "gate",
       {"gate.colindex -2147483648", "list 1 2 3", "list 1 2", "list 1", "list 1", "list 1",
        "list 1", "list 1", "list 1", "list 1", "list 1", "list 1", "list 1", "list 1", "list 1",
        "list 1", "list 1", "list 1", "list 1"},
       "",
       "",
       false,
       20},
      // Signed overflow.
      {"index_incr",
       "tavo",
       "index @index.incr 2147483647",
       {"list 1", "list 1", "list 1", "list 1"},
       "",
       ""},
      {"lpcformants_overflow",
       "tavo",
       "lpcformants",
       {"lpcformants.nFormants 2147483647"},
       "warning",
       "too large, clipping to"},
      {"concat_bufferindex",
       "kelo.concat~",
       "hostile",
       {"bufferindex 1e308", "dsp 4"},
       "warning",
       "bufferindex: 1e+308 out of range"},
      {"additive_bufferindex",
       "kelo.additive~",
       "hostile",
       {"bufferindex -1e308", "dsp 4"},
       "warning",
       "bufferindex: -1e+308 out of range"},
      {"mc_concat_bufferindex",
       "mc.kelo.concat~",
       "hostile",
       {"bufferindex nan", "dsp 4"},
       "warning",
       "bufferindex: no number"},
      {"mc_granular_bufferindex",
       "mc.kelo.granular~",
       "hostile",
       {"bufferindex 1e308", "dsp 4"},
       "warning",
       "bufferindex: 1e+308 out of range"},
      {"kelo_addtrack",
       "kelo",
       "hostile2",
       {"addtrack -1e308 foo", "addtrack 1e308 foo"},
       "error",
       "invalid buffer index"},
      // Gesture followers: sizes and indices.
      {"hx_maxchannels",
       "hx",
       "hostile",
       {"maxchannels 2147483647", "maxchannels -2147483649"},
       "warning",
       "maxchannels: 2147483647 out of range"},
      {"hx_likelihoodwindow",
       "hx",
       "hostile",
       {"likelihoodwindow 2147483647", "bang"},
       "warning",
       "likelihoodwindow: 2147483647 out of range"},
      {"hx_smoothingspeed",
       "hx",
       "hostile",
       {"smoothingspeed -2147483649", "smoothingspeed 1e308"},
       "warning",
       "smoothingspeed:"},
      {"hx_maxphrases",
       "hx",
       "hostile",
       {"maxphrases 2147483647", "learn 32767"},
       "warning",
       "maxphrases: 2147483647 out of range"},
      {"hx_channels",
       "hx",
       "hostile",
       {"maxchannels 2147483648", "channels 2147483648", "learn 1", "list 1 2", "learn 0"},
       "warning",
       "channels 4096: more than the 256 MB hx may allocate, clipped to"},
      {"hx_restart", "hx", "hostile", {"restart -1e308", "restart 1e308", "restart nan"}, "", ""},
      {"hx_learn_nan",
       "hx",
       "hostile",
       {"learn nan", "learn 1"},
       "error",
       "phrase index must be greater or equal to 1"},
      {"pws_trackid",
       "kelo.pws",
       "hostile",
       {"trackid 99999999999999999999", "train", "trackid -1e308", "train"},
       "",
       ""},
      // The layer's buffer~.
      {"buffer_duration",
       "buffer~",
       "hostile.b 77777777",
       {"sizeinsamps 1000"},
       "error",
       "samples a buffer~ holds"},
      {"buffer_huge_duration",
       "buffer~",
       "hostile.b 1e308",
       {"sizeinsamps 1e300"},
       "error",
       "samples a buffer~ holds"},
      // Work bounded in the wavelet transform; a refused filter bank leaves
      // the one there was.
      {"wavelet_omega0",
       "tavo",
       "wavelet",
       {"wavelet.omega0 2147483648", "wavelet.omega0 1e308", "list 1 2"},
       "error",
       "out of range. Range: [0 ; 100]"},
      {"wavelet_buffers",
       "tavo",
       "wavelet",
       {"wavelet.omega0 100", "wavelet.minfreq 0.001", "list 1 2", "list 1 2"},
       "error",
       "buffers would hold more than"},
      // No exception into Max: the output of one external of each family
      // goes to an object that throws.
      {"throw_host",
       "tavo",
       "scale",
       {"list 1 2", "getoutdims"},
       "error",
       "list: failed: refused downstream",
       true},
      {"throw_container",
       "kelo",
       "hostile3",
       {"addtrack 1 t", "getduration 1 t", "info"},
       "error",
       "getduration: failed: refused downstream",
       true},
      {"throw_client",
       "kelo.additive~",
       "hostile",
       {"getposition", "dsp 4"},
       "error",
       "getposition: failed: refused downstream",
       true},
      {"throw_model",
       "kelo.gmm",
       "",
       {"getlabels", "dump"},
       "error",
       "getlabels: failed: refused downstream",
       true},
      {"throw_gesture",
       "hx",
       "hostile",
       {"dump", "bang"},
       "error",
       "dump: failed: refused downstream",
       true},
  };
}

// ---------------------------------------------------------------- a throwing peer

const char *const kRefusal = "refused downstream";

void refuse()
{
  throw std::runtime_error(kRefusal);
}
void refuseBang(t_object *)
{
  refuse();
}
void refuseLong(t_object *, t_atom_long)
{
  refuse();
}
void refuseDouble(t_object *, double)
{
  refuse();
}
void refuseAtoms(t_object *, t_symbol *, long, t_atom *)
{
  refuse();
}
void *refuserNew(t_symbol *, long, t_atom *);
t_class *refuserClass = nullptr;
void *refuserNew(t_symbol *, long, t_atom *)
{
  t_object *x = static_cast<t_object *>(object_alloc(refuserClass));
  if (x)
    inlet_new(x, nullptr);
  return x;
}

// An object of a class of this program that throws std::runtime_error on
// every message: what a faulty object downstream of an external does.
t_object *makeRefuser()
{
  if (!refuserClass) {
    refuserClass = class_new("hostile.refuser", reinterpret_cast<method>(refuserNew), nullptr,
                             sizeof(t_object), nullptr, A_GIMME, 0);
    class_addmethod(refuserClass, reinterpret_cast<method>(refuseBang), "bang", 0);
    class_addmethod(refuserClass, reinterpret_cast<method>(refuseLong), "int", A_LONG, 0);
    class_addmethod(refuserClass, reinterpret_cast<method>(refuseDouble), "float", A_FLOAT, 0);
    class_addmethod(refuserClass, reinterpret_cast<method>(refuseAtoms), "list", A_GIMME, 0);
    class_addmethod(refuserClass, reinterpret_cast<method>(refuseAtoms), "anything", A_GIMME, 0);
    class_register(CLASS_BOX, refuserClass);
  }
  return maxapi_host::create("hostile.refuser");
}

void faultChild(const FaultCase &c)
{
  maxapi_host::set_setting("dsp.samplerate", "44100");
  t_object *container = maxapi_host::create("kelo", "hostile");
  mark("send create");
  t_object *x = maxapi_host::create(c.cls, c.args);
  settle();
  markConsole();
  mark("done create");
  t_object *refuser = x && c.refused ? makeRefuser() : nullptr;
  for (long o = 0; refuser && o < maxapi_host::num_outlets(x); ++o)
    maxapi_host::connect(x, o, refuser, 0);
  if (x) {
    for (const std::string &l : c.lines)
      sendLine(x, l);
    maxapi_host::destroy(x);
  }
  if (refuser)
    maxapi_host::destroy(refuser);
  if (container)
    maxapi_host::destroy(container);
  settle();
  mark(x ? "finished" : "nothing created");
}

class HostileFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(HostileFault, LivesAndSaysSo)
{
  const FaultCase &c = GetParam();
  if (inChild()) {
    faultChild(c);
    return;
  }
  tavotest::TempFolder dir;
  const ChildResult r = runChild(dir, c.seconds);
  expectLived(r);
  if (!*c.says)
    return;
  bool said = false;
  std::string console;
  for (const std::string &m : r.marks) {
    if (m.rfind("console ", 0) != 0)
      continue;
    console += m + "\n";
    const std::string rest = m.substr(8);
    const bool kindOk = *c.kind ? rest.rfind(std::string(c.kind) + " ", 0) == 0
                                : (rest.rfind("warning ", 0) == 0 || rest.rfind("error ", 0) == 0);
    said |= kindOk && rest.find(c.says) != std::string::npos;
  }
  EXPECT_TRUE(said) << c.kind << " \"" << c.says << "\" expected; the console:\n" << console;
}

INSTANTIATE_TEST_SUITE_P(Faults, HostileFault, ::testing::ValuesIn(faultCases()),
                         [](const ::testing::TestParamInfo<FaultCase> &i) {
                           return std::string(i.param.name);
                         });

} // namespace
