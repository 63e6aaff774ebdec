// Deferred calls, qelems and clocks under the virtual clock.
#include "ext.h"
#include "maxapi_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::vector<std::string> runs;

struct Owner {
  t_object ob;
};

t_class *owner_class()
{
  static t_class *c = [] {
    t_class *k = class_new("sched.owner", nullptr, nullptr, sizeof(Owner), nullptr, 0);
    return k;
  }();
  return c;
}

void deferred(t_object *, t_symbol *s, short ac, t_atom *av)
{
  runs.push_back(std::string(s ? s->s_name : "-") +
                 (ac ? " " + maxapi_host::atoms_text(ac, av) : ""));
}

void timed_run(t_object *o)
{
  double t;
  clock_getftime(&t);
  char b[64];
  snprintf(b, sizeof b, "%s@%g%s", o ? "clock" : "null", t,
           systhread_istimerthread() && !systhread_ismainthread() ? " timer" : "");
  runs.push_back(b);
}

void qelem_run(t_object *)
{
  runs.push_back("qelem");
}

void *self_setting_qelem = nullptr;
int self_setting_left = 0;
void qelem_again(t_object *)
{
  runs.push_back("again");
  if (--self_setting_left > 0)
    qelem_set(self_setting_qelem);
}

class Scheduler : public ::testing::Test {
protected:
  void SetUp() override
  {
    runs.clear();
    maxapi_host::run_pending();
    runs.clear();
    owner = static_cast<t_object *>(object_alloc(owner_class()));
    start = maxapi_host::now();
  }
  void TearDown() override { object_free(owner); }
  std::string at(double ms) const
  {
    char b[64];
    snprintf(b, sizeof b, "clock@%g timer", start + ms);
    return b;
  }
  t_object *owner = nullptr;
  double start = 0;
};

TEST_F(Scheduler, DeferLowRunsInOrderOfCalls)
{
  const char *names[] = {"first", "second", "third", "fourth", "fifth"};
  for (const char *n : names) {
    t_atom a;
    atom_setsym(&a, gensym(n));
    defer_low(owner, (method)deferred, gensym("low"), 1, &a);
  }
  EXPECT_TRUE(runs.empty());
  maxapi_host::run_pending();
  EXPECT_EQ(runs, (std::vector<std::string>{"low first", "low second", "low third", "low fourth",
                                            "low fifth"}));
}

TEST_F(Scheduler, DeferRunsAtOnceOnlyOnTheMainThread)
{
  defer(owner, (method)deferred, gensym("main"), 0, nullptr);
  EXPECT_EQ(runs, (std::vector<std::string>{"main"}));
  std::thread([this] { defer(owner, (method)deferred, gensym("other"), 0, nullptr); }).join();
  EXPECT_EQ(runs.size(), 1u);
  maxapi_host::run_pending();
  EXPECT_EQ(runs, (std::vector<std::string>{"main", "other"}));
}

TEST_F(Scheduler, CallsDeferredForAFreedObjectAreDropped)
{
  t_object *o = static_cast<t_object *>(object_alloc(owner_class()));
  defer_low(o, (method)deferred, gensym("late"), 0, nullptr);
  object_free(o);
  maxapi_host::run_pending();
  EXPECT_TRUE(runs.empty());
}

// A deferred call that frees an object whose calls follow it in the same
// round: those are dropped, not run on the freed object.
t_object *doomed = nullptr;

void free_doomed(t_object *, t_symbol *, short, t_atom *)
{
  object_free(doomed);
}

void touch(t_object *o, t_symbol *s, short, t_atom *)
{
  runs.push_back(std::string(s->s_name) + " " + (o->o_magic ? "live" : "cleared"));
}

TEST_F(Scheduler, CallsOfAnObjectFreedByAnEarlierCallOfTheRoundAreDropped)
{
  doomed = static_cast<t_object *>(object_alloc(owner_class()));
  defer_low(owner, (method)touch, gensym("before"), 0, nullptr);
  defer_low(owner, (method)free_doomed, nullptr, 0, nullptr);
  defer_low(doomed, (method)touch, gensym("freed"), 0, nullptr);
  defer_low(owner, (method)touch, gensym("after"), 0, nullptr);
  maxapi_host::run_pending();
  EXPECT_EQ(runs, (std::vector<std::string>{"before live", "after live"}));
}

struct Qelem_case {
  const char *name;
  const char *ops; // s set, u unset, f front
  int expected_runs;
};

TEST_F(Scheduler, QelemSetsCoalesce)
{
  const Qelem_case cases[] = {
      {"one set", "s", 1},         {"three sets", "sss", 1},   {"set then unset", "su", 0},
      {"unset then set", "us", 1}, {"front and set", "fs", 1}, {"nothing", "", 0},
  };
  for (const Qelem_case &c : cases) {
    SCOPED_TRACE(c.name);
    runs.clear();
    void *q = qelem_new(owner, (method)qelem_run);
    for (const char *op = c.ops; *op; ++op) {
      if (*op == 's')
        qelem_set(q);
      if (*op == 'u')
        qelem_unset(q);
      if (*op == 'f')
        qelem_front(q);
    }
    maxapi_host::run_pending();
    maxapi_host::run_pending();
    EXPECT_EQ((int)runs.size(), c.expected_runs);
    qelem_free(q);
  }
}

TEST_F(Scheduler, QelemsSetFromOtherThreadsAndFromThemselves)
{
  void *q = qelem_new(owner, (method)qelem_run);
  std::vector<std::thread> pool;
  for (int i = 0; i < 4; ++i)
    pool.emplace_back([q] {
      for (int k = 0; k < 100; ++k)
        qelem_set(q);
    });
  for (auto &t : pool)
    t.join();
  maxapi_host::run_pending();
  EXPECT_EQ(runs, (std::vector<std::string>{"qelem"}));
  qelem_set(q);
  qelem_free(q); // freed while set: never runs
  maxapi_host::run_pending();
  EXPECT_EQ(runs.size(), 1u);

  runs.clear();
  self_setting_qelem = qelem_new(owner, (method)qelem_again);
  self_setting_left = 3;
  qelem_set(self_setting_qelem);
  maxapi_host::run_pending();
  EXPECT_EQ(runs, (std::vector<std::string>{"again", "again", "again"}));
  qelem_free(self_setting_qelem);
}

struct Clock_case {
  const char *name;
  std::vector<double> delays; // each a clock_fdelay on the same clock; negative: clock_unset
  double advance;
  std::vector<double> expected; // times of the runs, relative to the start
};

TEST_F(Scheduler, ClockSetsCoalesce)
{
  const Clock_case cases[] = {
      {"one delay", {10}, 50, {10}},
      {"later delay wins", {10, 20}, 50, {20}},
      {"earlier delay wins", {30, 5}, 50, {5}},
      {"unset", {10, -1}, 50, {}},
      {"set after unset", {10, -1, 15}, 50, {15}},
      {"not yet due", {60}, 50, {}},
      {"zero delay", {0}, 0, {0}},
  };
  for (const Clock_case &c : cases) {
    SCOPED_TRACE(c.name);
    runs.clear();
    start = maxapi_host::now();
    void *clk = clock_new(owner, (method)timed_run);
    for (double d : c.delays) {
      if (d < 0)
        clock_unset(clk);
      else
        clock_fdelay(clk, d);
    }
    maxapi_host::advance(c.advance);
    std::vector<std::string> expected;
    for (double t : c.expected)
      expected.push_back(at(t));
    EXPECT_EQ(runs, expected);
    EXPECT_DOUBLE_EQ(maxapi_host::now(), start + c.advance);
    clock_free(static_cast<t_object *>(clk));
    maxapi_host::advance(100);
  }
}

void *rearming_clock = nullptr;
int rearm_left = 0;
void rearm_run(t_object *o)
{
  timed_run(o);
  if (--rearm_left > 0)
    clock_delay(rearming_clock, 10);
}

TEST_F(Scheduler, ClocksRunInTimeOrderAndCanRearm)
{
  void *a = clock_new(owner, (method)timed_run);
  void *b = clock_new(owner, (method)timed_run);
  rearming_clock = clock_new(owner, (method)rearm_run);
  rearm_left = 3;
  clock_fdelay(a, 25);
  clock_fdelay(b, 5);
  clock_delay(rearming_clock, 10);
  std::thread([a] { clock_fdelay(a, 25); }).join(); // same time, set from another thread
  maxapi_host::advance(100);
  EXPECT_EQ(runs, (std::vector<std::string>{at(5), at(10), at(20), at(25), at(30)}));
  EXPECT_EQ(gettime(), (long)(start + 100));
  clock_free(static_cast<t_object *>(a));
  clock_free(static_cast<t_object *>(b));
  clock_free(static_cast<t_object *>(rearming_clock));
}

TEST_F(Scheduler, FreedClockNeverRuns)
{
  void *a = clock_new(owner, (method)timed_run);
  clock_fdelay(a, 5);
  clock_free(static_cast<t_object *>(a));
  maxapi_host::advance(10);
  EXPECT_TRUE(runs.empty());
}

// A clock set again, unset or freed once the scheduler has taken it in (a
// tick between) runs as it was last set, or never.
TEST_F(Scheduler, ClocksChangedOnceScheduledRunAsLastSet)
{
  struct Case {
    const char *name;
    std::vector<std::string> steps; // "N": clock_fdelay N; "tick": 1 ms; "unset"; "free"
    std::vector<double> expected;   // times of the runs, relative to the start
  };
  const Case cases[] = {
      {"set earlier", {"50", "tick", "5"}, {6}},
      {"set later", {"5", "tick", "50"}, {51}},
      {"unset", {"20", "tick", "unset"}, {}},
      {"set after unset", {"20", "tick", "unset", "tick", "3"}, {5}},
      {"freed", {"20", "tick", "free"}, {}},
      {"freed after a run", {"2", "tick", "tick", "tick", "free"}, {2}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    runs.clear();
    start = maxapi_host::now();
    void *clk = clock_new(owner, (method)timed_run);
    double elapsed = 0;
    for (const std::string &step : c.steps) {
      if (step == "tick") {
        maxapi_host::advance(1);
        elapsed += 1;
      } else if (step == "unset") {
        clock_unset(clk);
      } else if (step == "free") {
        clock_free(static_cast<t_object *>(clk));
        clk = nullptr;
      } else {
        clock_fdelay(clk, std::stod(step));
      }
    }
    maxapi_host::advance(100 - elapsed);
    std::vector<std::string> expected;
    for (double t : c.expected)
      expected.push_back(at(t));
    EXPECT_EQ(runs, expected);
    if (clk)
      clock_free(static_cast<t_object *>(clk));
  }
}

void *freed_by_other = nullptr;
void free_other(t_object *o)
{
  timed_run(o);
  clock_free(static_cast<t_object *>(freed_by_other));
}

// A clock that another frees before its time, both taken in, never runs.
TEST_F(Scheduler, ClockFreedByAnEarlierClockNeverRuns)
{
  void *first = clock_new(owner, (method)free_other);
  freed_by_other = clock_new(owner, (method)timed_run);
  clock_fdelay(first, 5);
  clock_fdelay(freed_by_other, 10);
  maxapi_host::advance(1);
  maxapi_host::advance(20);
  EXPECT_EQ(runs, (std::vector<std::string>{at(5)}));
  clock_free(static_cast<t_object *>(first));
}

std::vector<int> clock_ids_run;
void record_id(t_object *o)
{
  clock_ids_run.push_back(*reinterpret_cast<int *>(o));
}

// Thousands of clocks at a few times: each runs once, by time, and at the
// same time in the order they were set.
TEST_F(Scheduler, ManyClocksRunByTimeThenInTheOrderTheyWereSet)
{
  const int n = 3000;
  std::vector<int> ids(n);
  std::vector<void *> clocks(n);
  std::vector<std::pair<int, int>> expected; // (delay, id)
  for (int i = 0; i < n; ++i) {
    ids[static_cast<size_t>(i)] = i;
    clocks[static_cast<size_t>(i)] = clock_new(&ids[static_cast<size_t>(i)], (method)record_id);
    const int delay = (i * 7919) % 13 + 1;
    clock_fdelay(clocks[static_cast<size_t>(i)], delay);
    expected.emplace_back(delay, i);
  }
  std::sort(expected.begin(), expected.end());
  clock_ids_run.clear();
  maxapi_host::advance(20);
  std::vector<int> order;
  for (const auto &e : expected)
    order.push_back(e.second);
  EXPECT_EQ(clock_ids_run, order);
  for (void *c : clocks)
    clock_free(static_cast<t_object *>(c));
}

std::vector<std::pair<double, int>> clock_runs; // (time, id), main loop only
void record_time_and_id(t_object *o)
{
  double t;
  clock_getftime(&t);
  clock_runs.emplace_back(t, *reinterpret_cast<int *>(o));
}

// Clocks 0 to ids.size() - 1, each recording its time and its number (held
// in ids) in clock_runs, which starts empty.
std::vector<void *> numbered_clocks(std::vector<int> &ids)
{
  std::vector<void *> clocks(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    ids[i] = (int)i;
    clocks[i] = clock_new(&ids[i], (method)record_time_and_id);
  }
  clock_runs.clear();
  return clocks;
}

// Clocks set and unset on other threads while the main loop runs them: each
// run comes in time order; once those threads have ended, each clock set
// again runs once, at its last time.
TEST_F(Scheduler, ClocksSetFromOtherThreadsWhileTheMainLoopRuns)
{
  const int n = 4;
  std::vector<int> ids(n);
  std::vector<void *> clocks = numbered_clocks(ids);
  std::atomic<int> running{n};
  std::vector<std::thread> setters;
  for (int i = 0; i < n; ++i)
    setters.emplace_back([&, i] {
      void *c = clocks[static_cast<size_t>(i)];
      for (int k = 0; k < 20000; ++k) {
        if (k % 7 == 3)
          clock_unset(c);
        else
          clock_fdelay(c, (k + i) % 5);
      }
      --running;
    });
  while (running > 0)
    maxapi_host::advance(1);
  for (std::thread &t : setters)
    t.join();
  maxapi_host::advance(10);
  EXPECT_TRUE(std::is_sorted(clock_runs.begin(), clock_runs.end(),
                             [](const auto &a, const auto &b) { return a.first < b.first; }));
  clock_runs.clear();
  const double from = maxapi_host::now();
  for (int i = n - 1; i >= 0; --i)
    clock_fdelay(clocks[static_cast<size_t>(i)], 3 + i);
  maxapi_host::advance(20);
  std::vector<std::pair<double, int>> expected;
  for (int i = 0; i < n; ++i)
    expected.emplace_back(from + 3 + i, i);
  EXPECT_EQ(clock_runs, expected);
  for (void *c : clocks)
    clock_free(static_cast<t_object *>(c));
}

// Each clock is set due at once, then set again far later, on other threads,
// while the main loop runs what is due: after a gap of varying length from
// the start of a round of the main loop, so that many second settings meet
// the main loop taking the clock at its first time. Whether or not it ran at
// its first time, each clock runs once at its last time.
TEST_F(Scheduler, ClockSetAgainWhileTheMainLoopTakesItRunsAtItsLastTime)
{
  const int threads = 2;
  const int per_thread = 5000;
  const double later = 1e6;
  const int n = threads * per_thread;
  std::vector<int> ids(static_cast<size_t>(n));
  std::vector<void *> clocks = numbered_clocks(ids);
  std::atomic<int> running{threads};
  std::atomic<long> rounds{0};
  std::vector<std::thread> setters;
  for (int t = 0; t < threads; ++t)
    setters.emplace_back([&, t] {
      for (int k = 0; k < per_thread; ++k) {
        void *c = clocks[static_cast<size_t>(t * per_thread + k)];
        clock_fdelay(c, 0);
        // The main loop keeps going round until this thread ends.
        const long seen = rounds.load();
        while (rounds.load() == seen)
          std::this_thread::yield();
        for (volatile int spin = 0; spin < (k * 37) % 1000; spin = spin + 1) {
        }
        clock_fdelay(c, later);
      }
      --running;
    });
  // The virtual time stands still: only the first settings come due.
  while (running > 0) {
    ++rounds;
    maxapi_host::advance(0);
  }
  for (std::thread &t : setters)
    t.join();
  maxapi_host::advance(0);
  std::vector<int> at_first(static_cast<size_t>(n)), at_last(static_cast<size_t>(n));
  int mistimed = 0;
  for (const auto &r : clock_runs) {
    mistimed += r.first != start;
    ++at_first[static_cast<size_t>(r.second)];
  }
  clock_runs.clear();
  maxapi_host::advance(later + 1);
  for (const auto &r : clock_runs) {
    mistimed += r.first != start + later;
    ++at_last[static_cast<size_t>(r.second)];
  }
  EXPECT_EQ(mistimed, 0) << "runs at neither time";
  int lost = 0, repeated = 0;
  for (int i = 0; i < n; ++i) {
    lost += at_last[static_cast<size_t>(i)] == 0;
    repeated += at_first[static_cast<size_t>(i)] > 1 || at_last[static_cast<size_t>(i)] > 1;
  }
  EXPECT_EQ(lost, 0) << "clocks that never ran at their last time";
  EXPECT_EQ(repeated, 0) << "clocks run more than once for one time";
  for (void *c : clocks)
    clock_free(static_cast<t_object *>(c));
}

TEST_F(Scheduler, ScheduledCallsRunAtTheirTime)
{
  schedule_delay(owner, (method)deferred, 30, gensym("later"), 0, nullptr);
  schedule_delay(owner, (method)deferred, 10, gensym("sooner"), 0, nullptr);
  maxapi_host::advance(20);
  EXPECT_EQ(runs, (std::vector<std::string>{"sooner"}));
  maxapi_host::advance(20);
  EXPECT_EQ(runs, (std::vector<std::string>{"sooner", "later"}));
}

TEST_F(Scheduler, NamedThreads)
{
  EXPECT_EQ(systhread_ismainthread(), 1);
  EXPECT_EQ(systhread_istimerthread(), 0);
  long main_elsewhere = -1, timer_elsewhere = -1;
  std::thread([&] {
    main_elsewhere = systhread_ismainthread();
    maxapi_host::set_scheduler_thread();
    timer_elsewhere = systhread_istimerthread();
  }).join();
  EXPECT_EQ(main_elsewhere, 0);
  EXPECT_EQ(timer_elsewhere, 1);
  EXPECT_EQ(systhread_istimerthread(), 0);
}

} // namespace
