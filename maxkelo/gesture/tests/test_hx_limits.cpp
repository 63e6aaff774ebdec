// "hx" through maxhost on hostile input: region files with times out of every
// range or not finite, attributes whose values are each in range but not
// together, and every attribute and message given values out of every range
// in orders of three.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ext.h"
#include "ext_obex.h"
#include "kelobinding/keloExt.h"
#include "maxapi_host.h"
#include "testing/memory.h"
#include "testing/run.h"
#include "testing/tempdir.h"
#include "testing/wait.h"

#if defined(__SANITIZE_ADDRESS__)
#define HXLIMITS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HXLIMITS_ASAN 1
#endif
#endif
#if !defined(HXLIMITS_ASAN) && !defined(TAVO_TEST_TSAN)
// The C library's allocator, whose count of the bytes in use is hx's.
#define HXLIMITS_PLAIN 1
#include <malloc.h>
#endif

namespace {

// A sanitizer's report in the output of a run.
bool sanitizerReport(const std::string &out)
{
  return out.find("runtime error") != std::string::npos ||
         out.find("Sanitizer") != std::string::npos;
}

// A phrase of 20 frames learned into "hx" x over container c, its regions set
// to 100 .. 200 ms.
std::string learnedPhrase()
{
  std::string s = "obj c kelo hxlimits\nobj x hx hxlimits\nsend x learn 1\n";
  for (int i = 0; i < 20; ++i)
    s += "send x list " + std::to_string(i * 0.05) + " " + std::to_string(1 - i * 0.05) + "\n";
  return s + "send x learn 0\nsend x regions 1 100 200\n";
}

// Runs lines, then "send x dump": the run says said as its one warning or
// error, and its dump holds the line dump (when given).
void expectSaysOnly(const std::string &lines, const std::string &said, const std::string &dump)
{
  const tavotest::RunResult r = tavotest::runMaxhostScript(lines + "send x dump\n");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> posted;
  bool dumped = false;
  for (const std::string &l : tavotest::lines(r.out)) {
    if (l.rfind("warning: ", 0) == 0 || l.rfind("error: ", 0) == 0)
      posted.push_back(l);
    dumped = dumped || l == dump;
  }
  EXPECT_EQ(posted, std::vector<std::string>{said}) << r.out;
  EXPECT_TRUE(dumped || dump.empty()) << r.out;
}

TEST(HxLimits, RegionFilesOutOfRange)
{
  std::string many;
  for (int i = 0; i < 5000; ++i)
    many += "9\n";
  struct Case {
    const char *name;
    std::string file;
    bool refused;
    const char *regions = nullptr; // what getregions then says, when given
    const char *said = nullptr;    // a warning the container then posts
  } cases[] = {
      {"junk", "1 2 3\n4 nan\n" + many + "-1e999 x y\n", true},
      // A begin that is not finite is no time, as a word there is: 0; the
      // container says so.
      {"no number for a begin", "nan 100\n", false, "x[2]: regions 1 0 100",
       "1 time not finite, on line 1: read as no time"},
      {"no number for a duration", "100 nan\n", true},
      // Beyond a double: infinities, as strtod reads them; the begins are no
      // time, the infinite duration refuses the file.
      {"beyond double", "-1e999 100\n1e999 1e999\n", true},
      // Text values are 32-bit floats: the largest of them.
      {"huge", "4.6e17 1\n3.4e38 -3.4e38\n", false},
      {"plain", "40 60\n", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    tavotest::TempFolder dir;
    ASSERT_TRUE(tavotest::writeFile(dir.file("regions.txt"), c.file));
    const tavotest::RunResult r =
        tavotest::runMaxhostScript(learnedPhrase() + "send x readregions " +
                                       dir.file("regions.txt") + "\nsend x getregions 1\nwait 10\n",
                                   {{}, {}, {}, true});
    EXPECT_FALSE(sanitizerReport(r.out)) << r.out;
    const bool refusal =
        r.out.find("holds region times that are not finite: nothing read") != std::string::npos;
    EXPECT_EQ(refusal, c.refused) << r.out;
    if (c.refused) {
      EXPECT_NE(r.out.find("x[2]: regions 1 100 200"), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("read done"), std::string::npos) << r.out;
    } else {
      EXPECT_NE(r.out.find("x[2]: read done"), std::string::npos) << r.out;
    }
    if (c.regions) {
      EXPECT_NE(r.out.find(c.regions), std::string::npos) << r.out;
    }
    if (c.said) {
      EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    }
  }
}

// A ranged size out of its range on either side is clipped with one warning
// that names the value as given, by message and at creation.
TEST(HxLimits, RangedSizesWarnOnBothSides)
{
  struct Case {
    std::string lines, warning, dump;
  };
  const std::vector<Case> cases = {
      {"obj x hx ranged\nsend x likelihoodwindow -5\n",
       "likelihoodwindow: -5 out of range, clipped to 1", "x[2]: dump likelihoodwindow 1"},
      {"obj x hx ranged\nsend x likelihoodwindow 0\n",
       "likelihoodwindow: 0 out of range, clipped to 1", "x[2]: dump likelihoodwindow 1"},
      {"obj x hx ranged @likelihoodwindow -5\n", "likelihoodwindow: -5 out of range, clipped to 1",
       "x[2]: dump likelihoodwindow 1"},
      {"obj x hx ranged\nsend x likelihoodwindow 70000\n",
       "likelihoodwindow: 70000 out of range, clipped to 65536",
       "x[2]: dump likelihoodwindow 65536"},
      {"obj x hx ranged\nsend x likelihoodwindow 2.5e10\n",
       "likelihoodwindow: 2.5e+10 out of range, clipped to 65536",
       "x[2]: dump likelihoodwindow 65536"},
      {"obj x hx ranged\nsend x smoothingspeed 0\n", "smoothingspeed: 0 out of range, clipped to 1",
       "x[2]: dump smoothingspeed 1"},
      {"obj x hx ranged @smoothingspeed -2147483649\n",
       "smoothingspeed: -2147483649 out of range, clipped to 1", "x[2]: dump smoothingspeed 1"},
      {"obj x hx ranged\nsend x smoothingspeed 65537\n",
       "smoothingspeed: 65537 out of range, clipped to 65536", "x[2]: dump smoothingspeed 65536"},
      {"obj x hx ranged\nsend x maxchannels -2147483649\n",
       "maxchannels: -2147483649 out of range, clipped to 1", "x[2]: dump channels 1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lines);
    expectSaysOnly(c.lines, "warning: hx: " + c.warning, c.dump);
  }
}

// A word given a numeric attribute or a list of numbers, by message or at
// creation, changes nothing and is said, with the value kept; so is a word or
// a second argument given restart. In expectedspeed a word is read as 0, in
// minmax the triple holding it is refused as the minmax message refuses it:
// both said.
TEST(HxLimits, AWordWhereANumberGoesIsSaid)
{
  struct Case {
    std::string lines, error, dump;
    std::string kind = "error";
  };
  const std::vector<Case> cases = {
      {"obj x hx worded\nsend x likelihoodwindow abc\n",
       "likelihoodwindow: \"abc\" is no number; the value stays 50",
       "x[2]: dump likelihoodwindow 50"},
      {"obj x hx worded @smoothingspeed fast\n",
       "smoothingspeed: \"fast\" is no number; the value stays 50", "x[2]: dump smoothingspeed 50"},
      {"obj x hx worded\nsend x window 30\nsend x window wide\n",
       "window: \"wide\" is no number; the value stays 30", "x[2]: dump window 30"},
      {"obj x hx worded\nsend x tolerance loose\n",
       "tolerance: \"loose\" is no number; the value stays 0.2", "x[2]: dump tolerance 0.2"},
      {"obj x hx worded\nsend x maxchannels many\n",
       "maxchannels: \"many\" is no number; the value stays 64", "x[2]: dump channels 2"},
      // likelihoodth and weights with a word are refused whole.
      {"obj x hx worded @maxphrases 2\nsend x likelihoodth -5 abc\n",
       "likelihoodth: \"abc\" is no number; the value stays -10 -10", ""},
      {"obj x hx worded @weights 0.5 two\n", "weights: \"two\" is no number; the value stays 1 1",
       "x[2]: dump weights 1 1"},
      {"obj x hx worded\nsend x expectedspeed 0.5 slow 0.2 0.3\n",
       "expectedspeed: \"slow\" is no number; read as 0", "x[2]: dump expectedspeed 0.5 0 0.2 0.3",
       "warning"},
      {"obj x hx worded\nsend x expectedspeed 0.3 x 0.3 0.1\n",
       "expectedspeed: \"x\" is no number; read as 0", "x[2]: dump expectedspeed 0.3 0 0.3 0.1",
       "warning"},
      {"obj x hx worded @minmax 1 0 1 2 low 3\n",
       "minmax usage: 'minmax' <int:channel_index> <float:min> <float:max> ",
       "x[2]: dump minmax 1 CH-1 0 1"},
      {"obj x hx worded\nsend x likelihoodth -1 -2\n",
       "likelihoodth: 2 values for 1 phrase; nothing changed", ""},
      {"obj x hx worded\nsend x restart first\n",
       "restart: \"first\" is no number; nothing restarted", ""},
      {"obj x hx worded @maxphrases 3\nsend x restart 2 3\n",
       "restart: \"3\" after the phrase number is one argument too many; nothing restarted", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lines);
    expectSaysOnly(c.lines, c.kind + ": hx: " + c.error, c.dump);
  }
}

// The engine's allocation from its attributes as a whole stays within its
// budget whether they come at creation or by message, and reading a file
// that is not data into many phrases stays quick: each run within a minute
// (a few tenths of a second here), all of them under a gigabyte.
TEST(HxLimits, AttributesWithinOneBudget)
{
  std::string junk;
  for (int i = 0; i < 2000; ++i)
    junk += "9 x\n";
  struct Case {
    const char *name;
    std::string lines;
    std::vector<std::string> says;
  } cases[] = {
      {"phrases at creation",
       "obj x hx mk @maxphrases 4096\nsend x getmaxphrases\n",
       {"maxphrases 4096: more than the 256 MB hx may allocate, clipped to "}},
      {"phrases by message",
       "obj x hx mk\nsend x maxphrases 4096\n",
       {"maxphrases 4096: more than the 256 MB hx may allocate, clipped to "}},
      {"window after phrases",
       "obj x hx mk @maxframes 10 @maxphrases 4096 @likelihoodwindow 65536\n",
       {"maxphrases 4096: more than", "likelihoodwindow 65536: more than"}},
      {"frames by message",
       "obj x hx mk @maxphrases 100\nsend x maxframes 1e9\nsend x smoothingspeed 65536\n",
       {"maxframes 1000000000: more than", "smoothingspeed 65536: more than"}},
      {"percent window beyond",
       "obj x hx mk @maxphrases 100\nsend x maxframes 1e9\nsend x likelihoodwindownorm 100\n"
       "send x dump\n",
       {"maxframes 1000000000: more than",
        "likelihoodwindownorm 100: more than the 256 MB hx may allocate, nothing done",
        "dump likelihoodwindow 50"}},
      {"batch results beyond",
       "obj x hx mk @maxphrases 100\nsend x maxframes 1e9\nsend x learn 1\nsend x list 1 2\n"
       "send x list 2 1\nsend x learn 0\nsend x batchprocess 1\n",
       {"maxframes 1000000000: more than", "batchprocess: results of 1 phrases in "}},
      {"reads into many phrases",
       "obj x hx mk @maxframes 10 @maxphrases 4096\nsend x readdata junk.txt\n"
       "send x appenddata junk.txt\nsend x readdata nothing.txt\n",
       {"maxphrases 4096: more than"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    tavotest::TempFolder dir;
    ASSERT_TRUE(tavotest::writeFile(dir.file("junk.txt"), junk));
    ASSERT_TRUE(tavotest::writeFile(dir.file("s.maxhost"), "obj c kelo mk\n" + c.lines));
    tavotest::RunOptions opts;
    opts.cwd = dir.path();
    opts.mergeStderr = true;
    opts.env.push_back("MAXAPI_EXTERNALS=" + tavotest::externalsDir());
    // Killed should it run on past a bound that only a hang exceeds.
    const std::string bound = tavotest::hangText();
    const tavotest::RunResult r = tavotest::run(
        {"/usr/bin/timeout", "-s", "KILL", bound, tavotest::maxhostPath(), "s.maxhost"}, opts);
    EXPECT_NE(r.status, 128 + 9) << "killed after " << bound << " s";
    EXPECT_FALSE(sanitizerReport(r.out)) << r.out;
    for (const std::string &say : c.says)
      EXPECT_NE(r.out.find(say), std::string::npos) << say << "\n" << r.out;
  }
  // The largest of the runs, in KiB.
  rusage use{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &use), 0);
  EXPECT_LT(use.ru_maxrss, tavotest::peakBoundKiB(1024L * 1024L));
}

// ---------------------------------------------------------------- the budget in every order

// Every attribute and message of "hx" given each of the values below, three
// lines to an object and then a phrase learned and batch-processed, in
// orders drawn from a seeded generator, plus every order of three of the
// size attributes, a pattr state restored and settings read back from the
// container: no allocation above hx's budget of 256 MB (the sanitizers'
// allocation limit), and in the plain build no case's resident peak, nor
// what it holds allocated after any line, more than the budget above the
// process's size before it. The cases run in a child process (this program
// again, on this test) so that the sanitizer's limit holds from its start.

const char *const kBudgetChild = "HXLIMITS_BUDGET_CHILD";
constexpr long kBudgetMiB = 256;
const std::vector<std::string> kBudgetValues = {"-2147483649", "2147483648", "-1",    "0",
                                                "nan",         "1e308",      "-1e308"};

// The atoms of words: integers as longs, other numbers and "nan" as floats,
// the rest as symbols.
std::vector<t_atom> budgetAtoms(const std::vector<std::string> &words)
{
  std::vector<t_atom> out;
  for (const std::string &w : words) {
    t_atom a;
    char *end = nullptr;
    if (w == "nan")
      atom_setfloat(&a, std::nan(""));
    else if ((std::strtoll(w.c_str(), &end, 10), *end == '\0') && !w.empty())
      atom_setlong(&a, std::strtoll(w.c_str(), nullptr, 10));
    else if ((std::strtod(w.c_str(), &end), *end == '\0') && !w.empty())
      atom_setfloat(&a, std::strtod(w.c_str(), nullptr));
    else
      atom_setsym(&a, gensym(w.c_str()));
    out.push_back(a);
  }
  return out;
}

// A process's resident size or its peak ("VmRSS", "VmHWM"), in KiB.
long statusKiB(const char *key)
{
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0)
      return std::atol(line.c_str() + std::string(key).size() + 1);
  return -1;
}

// The bytes allocated and not yet freed, in KiB (0 where the sanitizers
// allocate).
long liveKiB()
{
#ifdef HXLIMITS_PLAIN
  const struct mallinfo2 m = mallinfo2();
  return static_cast<long>((m.uordblks + m.hblkhd) / 1024);
#else
  return 0;
#endif
}

// The most bytes in use after any line of a case, above those before it.
struct Heap {
  long base = 0, most = 0;
  void see() { most = std::max(most, liveKiB() - base); }
};
Heap heap;

// The peak resident size starts again from the present one.
bool resetPeak()
{
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return static_cast<bool>(out);
}

// Every message a patcher can send to "hx" and every attribute, except the
// editor window's; attributes also on their own.
struct HxItems {
  std::vector<std::string> all, attributes;
};

HxItems hxItems()
{
  t_object *c = maxapi_host::create("kelo", "hxbudgetprobe");
  t_object *x = maxapi_host::create("hx", "hxbudgetprobe");
  std::set<std::string> names, attributes;
  if (x) {
    const t_class *k = reinterpret_cast<const t_class *>(x->o_messlist);
    for (long i = 1; k && i < k->c_messcount; ++i)
      if (k->c_messlist[i].m_sym && k->c_messlist[i].m_type[0] != A_CANT)
        names.insert(k->c_messlist[i].m_sym->s_name);
    long n = 0;
    t_symbol **attrs = nullptr;
    if (object_attr_getnames(x, &n, &attrs) == MAX_ERR_NONE && attrs) {
      for (long i = 0; i < n; ++i)
        if (attrs[i])
          attributes.insert(attrs[i]->s_name);
      sysmem_freeptr(attrs);
    }
    maxapi_host::destroy(x);
  }
  if (c)
    maxapi_host::destroy(c);
  maxapi_host::run_pending();
  names.insert(attributes.begin(), attributes.end());
  for (const char *skip : {"dblclick", "open", "popout"})
    names.erase(skip);
  // A pattr state restored and settings read back from the container (see
  // restoreState, writeSettings).
  names.insert("setvalueof");
  names.insert("settings");
  return {{names.begin(), names.end()}, {attributes.begin(), attributes.end()}};
}

// One line: a name and its values; a name that starts with '@' is an
// attribute given at creation.
struct BudgetLine {
  std::string name;
  std::vector<std::string> values;
  std::string text() const
  {
    std::string t = name;
    for (const std::string &v : values)
      t += " " + v;
    return t;
  }
};
using BudgetCase = std::vector<BudgetLine>;

// A number below n from the generator, the same on every platform.
size_t below(std::mt19937 &g, size_t n)
{
  return static_cast<size_t>(g() % n);
}

std::vector<BudgetCase> budgetCases(const HxItems &items)
{
  std::vector<BudgetCase> cases;
  // The faults once found, in their order.
  cases.push_back({{"maxchannels", {"-2147483649"}},
                   {"maxframes", {"-2147483649"}},
                   {"maxphrases", {"1e308"}}});
  BudgetCase created;
  for (const std::string &a : items.attributes)
    created.push_back({"@" + a, {"1e308", "-99999999"}});
  created.push_back({"reset", {"foo", "bar", "baz", "1", "2", "3", "4", "5", "6", "7", "8", "9"}});
  created.push_back({"channels", {"-2147483649"}});
  cases.push_back(created);
  cases.push_back(
      {{"maxframes", {"2147483648"}}, {"reset", {"1", "2", "3"}}, {"channels", {"-2147483649"}}});
  cases.push_back({{"maxchannels", {"2147483648"}},
                   {"channels", {"2147483648"}},
                   {"maxframes", {"2147483648"}}});
  std::mt19937 g(20270102);
  // Every order of three of the sizes, each line a value drawn.
  const std::vector<std::string> sizes = {"channels",   "maxchannels",      "maxframes",
                                          "maxphrases", "likelihoodwindow", "smoothingspeed",
                                          "setvalueof", "settings"};
  for (const std::string &a : sizes)
    for (const std::string &b : sizes)
      for (const std::string &c : sizes)
        if (a != b && b != c && a != c)
          cases.push_back({{a, {kBudgetValues[below(g, kBudgetValues.size())]}},
                           {b, {kBudgetValues[below(g, kBudgetValues.size())]}},
                           {c, {kBudgetValues[below(g, kBudgetValues.size())]}}});
  // Every item with every value (given one to four times), shuffled, three to
  // a case.
  std::vector<BudgetLine> lines;
  for (const std::string &i : items.all)
    for (const std::string &v : kBudgetValues)
      lines.push_back({i, std::vector<std::string>(1 + below(g, 4), v)});
  for (size_t i = lines.size(); i > 1; --i)
    std::swap(lines[i - 1], lines[below(g, i)]);
  for (size_t i = 0; i < lines.size(); i += 3) {
    BudgetCase c;
    for (size_t j = i; j < i + 3 && j < lines.size(); ++j)
      c.push_back(lines[j]);
    cases.push_back(c);
  }
  return cases;
}

void settleHost()
{
  maxapi_host::run_pending();
  maxapi_host::advance(20);
  maxapi_host::clear_outlet_messages();
  maxapi_host::clear_console();
}

// The object's pattr state with its settings (the seven atoms before the
// weights) taken from values in turn, restored.
void restoreState(t_object *x, const std::vector<t_atom> &values)
{
  long ac = 0;
  t_atom *av = nullptr;
  if (object_getvalueof(x, &ac, &av) != MAX_ERR_NONE || !av)
    return;
  for (long i = 0; i < 7 && i < ac && !values.empty(); ++i)
    av[i] = values[static_cast<size_t>(i) % values.size()];
  object_setvalueof(x, ac, av);
  sysmem_freeptr(av);
}

// The container's name in the case that runs.
std::string caseContainer;

// Settings as the container holds them for phrase 1, which the object reads
// back when they change: every size key given values in turn.
const std::vector<const char *> kSizeKeys = {"maxframes",   "channels",       "likelihoodwindow",
                                             "maxchannels", "smoothingspeed", "window",
                                             "scene"};

void writeSettings(const std::vector<t_atom> &values,
                   const std::vector<const char *> &keys = kSizeKeys)
{
  static t_class *clientClass = [] {
    t_class *k = class_new("hxlimits.client", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  if (values.empty() || keloExt_init() != 0)
    return;
  t_object *client = static_cast<t_object *>(object_alloc(clientClass));
  void *ref = nullptr;
  keloRef_set(&ref, client, gensym(caseContainer.c_str()));
  KeLoTrkSt *t = ref ? kelo_getTrack(ref, 0, kelo_getTrackIndex(ref, gensym("settings"))) : nullptr;
  if (t) {
    size_t i = 0;
    for (const char *key : keys)
      keloTrk_setInfo(t, gensym(key), &values[i++ % values.size()]);
    keloTrk_changed(t);
    keloTrk_release(t);
  }
  keloRef_set(&ref, client, nullptr);
  object_free(client);
}

void writeFramePeriod(t_object *x, const std::string &container, const std::string &path, double v)
{
  t_atom period;
  atom_setfloat(&period, v);
  if (path == "attribute") {
    maxapi_host::send(x, 0, gensym("frameperiod"), 1, &period);
  } else if (path == "pattr") {
    long ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(object_getvalueof(x, &ac, &av), MAX_ERR_NONE);
    std::vector<t_atom> state(av, av + ac);
    sysmem_freeptr(av);
    state.push_back(period);
    EXPECT_EQ(object_setvalueof(x, static_cast<long>(state.size()), state.data()), MAX_ERR_NONE);
  } else {
    caseContainer = container;
    writeSettings({period}, {"frameperiod"});
  }
}

void sendWords(t_object *x, const std::string &name, const std::vector<std::string> &values)
{
  const std::vector<t_atom> av = budgetAtoms(values);
  if (name == "setvalueof")
    restoreState(x, av);
  else if (name == "settings")
    writeSettings(av);
  else
    maxapi_host::send(x, 0, gensym(name.c_str()), static_cast<long>(av.size()), av.data());
  settleHost();
  heap.see();
}

void budgetChild()
{
  const HxItems items = hxItems();
  std::printf("items %zu\n", items.all.size());
  const std::vector<BudgetCase> cases = budgetCases(items);
  std::printf("cases %zu\n", cases.size());
  long worst = 0, worstHeap = 0;
  std::string worstCase, worstHeapCase;
  for (size_t n = 0; n < cases.size(); ++n) {
    std::string text;
    for (const BudgetLine &l : cases[n])
      text += (text.empty() ? "" : ", ") + l.text();
    std::printf("case %zu: %s\n", n, text.c_str());
    std::fflush(stdout);
    settleHost();
    const long base = statusKiB("VmRSS:");
    heap = {liveKiB(), 0};
    if (!resetPeak())
      std::printf("no peak\n");
    const std::string name = "hxbudget" + std::to_string(n);
    caseContainer = name;
    std::vector<std::string> args = {name};
    for (const BudgetLine &l : cases[n])
      if (l.name[0] == '@') {
        args.push_back(l.name);
        args.insert(args.end(), l.values.begin(), l.values.end());
      }
    const std::vector<t_atom> av = budgetAtoms(args);
    t_object *c = maxapi_host::create("kelo", name);
    t_object *x = maxapi_host::create("hx", static_cast<long>(av.size()), av.data());
    settleHost();
    heap.see();
    if (x) {
      for (const BudgetLine &l : cases[n])
        if (l.name[0] != '@')
          sendWords(x, l.name, l.values);
      sendWords(x, "learn", {"1"});
      for (int f = 0; f < 4; ++f)
        sendWords(x, "list", {"0.25", "0.5", "0.75"});
      sendWords(x, "learn", {"0"});
      sendWords(x, "batchprocess", {"1"});
      maxapi_host::destroy(x);
    }
    if (c)
      maxapi_host::destroy(c);
    settleHost();
    const long grown = statusKiB("VmHWM:") - base;
    std::printf("grew %ld KiB, held %ld KiB\n", grown, heap.most);
    if (grown > worst) {
      worst = grown;
      worstCase = text;
    }
    if (heap.most > worstHeap) {
      worstHeap = heap.most;
      worstHeapCase = text;
    }
  }
  std::printf("worst %ld KiB: %s\n", worst, worstCase.c_str());
  std::printf("held %ld KiB: %s\n", worstHeap, worstHeapCase.c_str());
  std::printf("finished\n");
}

TEST(HxLimits, EveryAttributeAndMessageInOrdersOfThreeWithinTheBudget)
{
  if (const char *child = std::getenv(kBudgetChild); child && *child) {
    budgetChild();
    return;
  }
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  self[n > 0 ? n : 0] = '\0';
  tavotest::RunOptions opts;
  opts.mergeStderr = true;
  opts.env.push_back(std::string(kBudgetChild) + "=1");
#ifdef HXLIMITS_ASAN
  opts.env.push_back("ASAN_OPTIONS=max_allocation_size_mb=" + std::to_string(kBudgetMiB) +
                     ":allocator_may_return_null=0:detect_leaks=0");
#elif defined(TAVO_TEST_TSAN)
  const char *outer = std::getenv("TSAN_OPTIONS");
  opts.env.push_back("TSAN_OPTIONS=" + std::string(outer ? outer : "") +
                     " max_allocation_size_mb=" + std::to_string(kBudgetMiB) +
                     " allocator_may_return_null=0");
#endif
  const tavotest::RunResult r = tavotest::run(
      {"/usr/bin/timeout", "-s", "KILL", tavotest::hangText(), self,
       "--gtest_filter=HxLimits.EveryAttributeAndMessageInOrdersOfThreeWithinTheBudget"},
      opts);
  const std::string &out = r.out;
  const size_t last = out.rfind("\ncase ");
  const std::string ending =
      last == std::string::npos ? out.substr(0, 2000) : out.substr(last, 3000);
  EXPECT_EQ(r.status, 0) << ending;
  EXPECT_FALSE(sanitizerReport(out));
  EXPECT_NE(out.find("\nfinished\n"), std::string::npos);
  EXPECT_EQ(out.find("no peak"), std::string::npos);
  // Every attribute and message was found.
  const size_t items = out.find("items ");
  ASSERT_NE(items, std::string::npos) << out.substr(0, 2000);
  EXPECT_GT(std::atol(out.c_str() + items + 6), 80);
  const size_t worst = out.find("worst ");
  ASSERT_NE(worst, std::string::npos) << ending;
#ifdef HXLIMITS_PLAIN
  // The sanitizers' shadow and quarantine are no part of hx's memory.
  EXPECT_LT(std::atol(out.c_str() + worst + 6), kBudgetMiB * 1024)
      << out.substr(worst, out.find('\n', worst) - worst);
  // What is allocated, touched or not, after every line.
  const size_t held = out.find("\nheld ");
  ASSERT_NE(held, std::string::npos) << ending;
  EXPECT_GT(std::atol(out.c_str() + held + 6), 0);
  EXPECT_LT(std::atol(out.c_str() + held + 6), kBudgetMiB * 1024)
      << out.substr(held + 1, out.find('\n', held + 1) - held - 1);
#endif
}

// The obsolete read of a file of 10^7 lines, nearly all of them frames past
// the phrase's capacity, within a 3 GB address space: the frames not stored
// are said once, and no memory failure ends the process.
TEST(HxLimits, ALongReadIntoAFullPhraseSaysItOnce)
{
#if defined(HXLIMITS_ASAN) || defined(TAVO_TEST_TSAN)
  GTEST_SKIP() << "a sanitizer's shadow memory leaves no room for a bound on the address space";
#else
  tavotest::TempFolder dir;
  const std::string file = dir.file("long.txt"), script = dir.file("long.maxhost");
  constexpr long kFrames = 9999998, kBlock = 100000;
  {
    std::string block;
    for (long i = 0; i < kBlock; ++i)
      block += "list 0.1 0.2\n";
    std::ofstream f(file, std::ios::binary);
    f << "learn 1\n";
    for (long i = 0; i < kFrames / kBlock; ++i)
      f << block;
    for (long i = 0; i < kFrames % kBlock; ++i)
      f << "list 0.1 0.2\n";
    f << "learn 0\n";
    ASSERT_TRUE(f.good());
  }
  ASSERT_TRUE(
      tavotest::writeFile(script, "obj h hx longread\nsend h read " + file + "\nsend h getsize\n"));
  tavotest::RunOptions opts;
  opts.env.push_back("MAXAPI_EXTERNALS=" + tavotest::externalsDir());
  const tavotest::RunResult r = tavotest::run(
      {"/usr/bin/prlimit", "--as=3221225472", "--core=0", "--", tavotest::maxhostPath(), script},
      opts);
  ASSERT_EQ(r.status, 0) << r.err << r.out.substr(0, 2000);
  std::vector<std::string> full;
  bool sized = false;
  for (const std::string &l : tavotest::lines(r.out)) {
    if (l.find(" is full") != std::string::npos)
      full.push_back(l);
    sized = sized || l == "h[2]: size 100000";
  }
  ASSERT_EQ(full.size(), 1u) << r.out.substr(0, 2000);
  const std::string tail =
      "; " + std::to_string(kFrames - 100000) + " frames of long.txt not stored";
  EXPECT_EQ(full[0].substr(full[0].size() - std::min(full[0].size(), tail.size())), tail);
  EXPECT_TRUE(sized) << r.out.substr(0, 2000);
#endif
}

// A frame period beyond the float range or not a number, given as an
// attribute, a pattr state or settings read back from the container, keeps
// the period a finite number, and so every time the object sends.
TEST(HxLimits, FramePeriodsStayFinite)
{
  maxapi_host::set_console_echo(false);
  int n = 0;
  for (const char *path : {"attribute", "pattr", "settings"})
    for (const double v : {1e308, -1e308, 1e39, HUGE_VAL, std::nan(""), 3.0e29}) {
      char given[32];
      std::snprintf(given, sizeof given, "%s %g", path, v);
      SCOPED_TRACE(given);
      const std::string name = "hxperiod" + std::to_string(n++);
      t_object *c = maxapi_host::create("kelo", name);
      t_object *x = maxapi_host::create("hx", name);
      ASSERT_TRUE(c && x);
      auto list = [&](double a, double b) {
        t_atom av[2];
        atom_setfloat(av, a);
        atom_setfloat(av + 1, b);
        maxapi_host::send(x, 0, gensym("list"), 2, av);
      };
      maxapi_host::send(x, 0, "learn 1");
      for (int f = 0; f < 3; ++f)
        list(0.1 * f, 0.2 * f);
      maxapi_host::send(x, 0, "learn 0");
      writeFramePeriod(x, name, path, v);
      maxapi_host::run_pending();
      maxapi_host::send(x, 0, "follow");
      maxapi_host::clear_outlet_messages();
      for (int f = 0; f < 3; ++f)
        list(0.1 * f, 0.2 * f);
      int times = 0;
      for (const maxapi_host::Outlet_message &m : maxapi_host::take_outlet_messages())
        if (m.object == x && m.selector == gensym("time") && !m.atoms.empty()) {
          ++times;
          EXPECT_TRUE(std::isfinite(atom_getfloat(&m.atoms[0]))) << maxapi_host::message_text(m);
        }
      EXPECT_EQ(times, 3);
      long ac = 0;
      t_atom *av = nullptr;
      ASSERT_EQ(object_attr_getvalueof(x, gensym("frameperiod"), &ac, &av), MAX_ERR_NONE);
      ASSERT_EQ(ac, 1);
      const double period = atom_getfloat(av);
      sysmem_freeptr(av);
      EXPECT_TRUE(period >= 1 && period * 2147483647.0 <= FLT_MAX) << period;
      // The attribute's minimum filter makes no number its minimum; elsewhere
      // no number leaves the period as it was.
      if (std::isnan(v)) {
        EXPECT_EQ(period, std::string(path) == "attribute" ? 1 : 20);
      }
      maxapi_host::destroy(x);
      maxapi_host::destroy(c);
      maxapi_host::run_pending();
      maxapi_host::clear_console();
    }
}

} // namespace
