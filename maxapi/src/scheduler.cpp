// Scheduler on a virtual clock: clocks, qelems, deferred and scheduled calls.
// Setting a clock or a qelem is lock-free from any thread: each one is pushed
// once on a lock-free stack that the main loop drains. Everything runs inside
// maxapi_host::advance and run_pending.
#include "calls.h"
#include "core.h"

#include <algorithm>
#include <deque>
#include <map>
#include <pthread.h>
#include <set>
#include <tuple>

namespace maxapi {

namespace {

struct Clock;

// A clock's place among the scheduled ones: its time, then the order it was
// set in.
using Clock_key = std::tuple<double, std::uint64_t, Clock *>;

struct Clock {
  t_object ob;
  t_object *owner;
  method fn;
  // The order of the setting that stands, 0 while unset or being set: a run
  // takes that setting, and only it, by exchanging it for 0.
  std::atomic<std::uint64_t> set{0};
  std::atomic<bool> queued{false};
  std::atomic<double> due{0};
  Clock *next = nullptr; // pending stack
  bool in_list = false;  // main loop only: in Scheduler::scheduled under key
  Clock_key key{};
  bool dead = false;
};

struct Qelem {
  t_object ob;
  t_object *owner;
  method fn;
  std::atomic<bool> armed{false};
  std::atomic<bool> queued{false};
  std::atomic<bool> front{false};
  Qelem *next = nullptr;
  bool dead = false;
};

struct Task {
  t_object *object;
  method fn;
  t_symbol *sym;
  std::vector<t_atom> atoms;
  double due;
  std::uint64_t order;
};

using Task_key = std::pair<double, std::uint64_t>;

struct Scheduler {
  std::atomic<double> now{0};
  std::atomic<std::uint64_t> order{0};
  std::atomic<Clock *> clock_stack{nullptr};
  std::atomic<Qelem *> qelem_stack{nullptr};
  // The clocks taken from the stack, earliest first (main loop only): each
  // set, run or freed in logarithmic time, however many wait.
  std::set<Clock_key> scheduled;
  std::mutex tasks_mutex;
  std::deque<Task> deferred;
  // The deferred calls of the round running (main loop only), dropped with
  // the others when their object is freed by a call before them.
  std::deque<Task> running;
  std::map<Task_key, Task> timed; // by time, then order
  std::atomic<pthread_t> main_thread{pthread_self()};
  std::atomic<pthread_t> scheduler_thread{0};
  std::atomic<bool> scheduler_named{false};
};

Scheduler &sched()
{
  static Scheduler *s = new Scheduler;
  return *s;
}

// Made as the library loads: a free, the first one too, never makes it.
[[maybe_unused]] const auto &sched_at_load = sched();

// The thread that loads the layer is the main thread until told otherwise.
struct Main_thread_init {
  Main_thread_init() { sched(); }
} main_thread_init;

thread_local int in_timer = 0;

void push_clock(Clock *c);

void clock_dealloc(t_object *o)
{
  Clock *c = reinterpret_cast<Clock *>(o);
  c->set = 0;
  if (c->in_list) {
    // The main loop takes it out of the scheduled ones and deletes it.
    c->dead = true;
    push_clock(c);
  } else if (c->queued) {
    c->dead = true; // the main loop deletes it
  } else {
    delete c;
  }
}

void qelem_dealloc(t_object *o)
{
  Qelem *q = reinterpret_cast<Qelem *>(o);
  q->armed = false;
  if (q->queued)
    q->dead = true;
  else
    delete q;
}

t_class *clock_class()
{
  static t_class *c = internal_class("clock", sizeof(Clock), nullptr, clock_dealloc);
  return c;
}

t_class *qelem_class()
{
  static t_class *c = internal_class("qelem", sizeof(Qelem), nullptr, qelem_dealloc);
  return c;
}

template <typename T> void push(std::atomic<T *> &head, T *node)
{
  T *old = head.load();
  do {
    node->next = old;
  } while (!head.compare_exchange_weak(old, node));
}

// Everything pushed so far, oldest first.
template <typename T> std::vector<T *> drain(std::atomic<T *> &head)
{
  std::vector<T *> out;
  for (T *n = head.exchange(nullptr); n; n = n->next)
    out.push_back(n);
  std::reverse(out.begin(), out.end());
  return out;
}

// Pushes c once on the stack the main loop drains.
void push_clock(Clock *c)
{
  if (!c->queued.exchange(true))
    push(sched().clock_stack, c);
}

// c out of the scheduled ones (main loop only).
void unschedule(Scheduler &s, Clock *c)
{
  if (c->in_list) {
    s.scheduled.erase(c->key);
    c->in_list = false;
  }
}

// c among the scheduled ones at its time and order as they stand, when set
// (main loop only). The time is that of the order read while the order still
// stands: a setting clears it before it writes the time.
void reschedule(Scheduler &s, Clock *c)
{
  unschedule(s, c);
  const std::uint64_t order = c->set.load();
  if (!order)
    return;
  c->key = Clock_key{c->due.load(), order, c};
  s.scheduled.insert(c->key);
  c->in_list = true;
}

void take_pending_clocks()
{
  Scheduler &s = sched();
  for (Clock *c : drain(s.clock_stack)) {
    c->queued = false;
    if (c->dead) {
      unschedule(s, c);
      delete c;
      continue;
    }
    reschedule(s, c);
  }
}

// The earliest scheduled clock that is set and keyed as it is set (main loop
// only); null when none.
Clock *earliest_clock(Scheduler &s)
{
  while (!s.scheduled.empty()) {
    Clock *c = std::get<2>(*s.scheduled.begin());
    const std::uint64_t order = c->set.load();
    if (c->dead) {
      // Freed while scheduled, it was pushed: take_pending_clocks deletes it.
      unschedule(s, c);
    } else if (!order) {
      unschedule(s, c); // unset, or being set: that setting pushes it again
    } else if (std::get<1>(c->key) != order) {
      reschedule(s, c); // set again on another thread since it was taken
    } else {
      return c;
    }
  }
  return nullptr;
}

// The host's call after each event (main loop only).
void (*after_event_fn)(void *) = nullptr;
void *after_event_data = nullptr;

void after_event()
{
  if (after_event_fn)
    after_event_fn(after_event_data);
}

void call_task(const Task &t)
{
  {
    Event_scope event;
    std::vector<t_atom> atoms = t.atoms;
    call_registered<void, t_object *, t_symbol *, short, t_atom *>(
        t.fn, t.object, t.sym, (short)atoms.size(), atoms.empty() ? nullptr : atoms.data());
  }
  after_event();
}

// One round of qelems (front ones first) and deferred calls; true when
// anything ran.
bool run_queue_round()
{
  Scheduler &s = sched();
  bool ran = false;
  std::vector<Qelem *> qs = drain(s.qelem_stack);
  std::stable_partition(qs.begin(), qs.end(), [](Qelem *q) { return q->front.load(); });
  {
    std::lock_guard<std::mutex> lock(s.tasks_mutex);
    // A round run from within a call of the round takes over what is left.
    for (Task &t : s.deferred)
      s.running.push_back(std::move(t));
    s.deferred.clear();
  }
  for (Qelem *q : qs) {
    q->queued = false;
    q->front = false;
    if (q->dead) {
      delete q;
      continue;
    }
    if (q->armed.exchange(false)) {
      ran = true;
      {
        Event_scope event;
        call_registered<void, t_object *>(q->fn, q->owner);
      }
      after_event();
    }
  }
  while (true) {
    Task t;
    {
      std::lock_guard<std::mutex> lock(s.tasks_mutex);
      if (s.running.empty())
        break;
      t = std::move(s.running.front());
      s.running.pop_front();
    }
    ran = true;
    call_task(t);
  }
  return ran;
}

void run_queues()
{
  // A qelem that sets itself again every time would run forever: stop.
  for (int round = 0; round < 10000 && run_queue_round(); ++round) {
  }
}

// Runs the earliest clock or scheduled call due at or before target; false when none.
bool run_next_timed(double target)
{
  Scheduler &s = sched();
  take_pending_clocks();
  Clock *best = earliest_clock(s);
  const double best_due = best ? std::get<0>(best->key) : 0;
  const std::uint64_t best_order = best ? std::get<1>(best->key) : 0;
  Task task{};
  bool have_task = false;
  {
    std::lock_guard<std::mutex> lock(s.tasks_mutex);
    auto it = s.timed.begin();
    if (it != s.timed.end() && it->first.first <= target &&
        (!best || it->first < Task_key{best_due, best_order})) {
      task = std::move(it->second);
      s.timed.erase(it);
      have_task = true;
    }
  }
  if (have_task) {
    if (task.due > s.now)
      s.now = task.due;
    ++in_timer;
    call_task(task);
    --in_timer;
    return true;
  }
  if (!best || best_due > target)
    return false;
  // Out of the scheduled ones before it runs: it may set itself again or be
  // freed meanwhile. Unset or set again on another thread since it was
  // taken, it does not run now; set again, it was pushed again.
  unschedule(s, best);
  std::uint64_t taken = best_order;
  if (!best->set.compare_exchange_strong(taken, 0))
    return true;
  if (best_due > s.now)
    s.now = best_due;
  ++in_timer;
  {
    Event_scope event;
    call_registered<void, t_object *>(best->fn, best->owner);
  }
  --in_timer;
  after_event();
  return true;
}

void add_task(bool front, void *ob, method fn, t_symbol *sym, short argc, t_atom *argv)
{
  Task t{static_cast<t_object *>(ob), fn, sym, {}, 0, 0};
  if (argc > 0 && argv)
    t.atoms.assign(argv, argv + argc);
  Scheduler &s = sched();
  std::lock_guard<std::mutex> lock(s.tasks_mutex);
  if (front)
    s.deferred.push_front(std::move(t));
  else
    s.deferred.push_back(std::move(t));
}

void add_timed(void *ob, method fn, double when, t_symbol *sym, short argc, t_atom *argv)
{
  Scheduler &s = sched();
  Task t{static_cast<t_object *>(ob), fn, sym, {}, when, ++s.order};
  if (argc > 0 && argv)
    t.atoms.assign(argv, argv + argc);
  std::lock_guard<std::mutex> lock(s.tasks_mutex);
  const Task_key key{t.due, t.order};
  s.timed.emplace(key, std::move(t));
}

} // namespace

// Calls still queued for an object that is being freed are dropped.
void forget_deferred(t_object *x)
{
  Scheduler &s = sched();
  std::lock_guard<std::mutex> lock(s.tasks_mutex);
  s.deferred.erase(std::remove_if(s.deferred.begin(), s.deferred.end(),
                                  [x](const Task &t) { return t.object == x; }),
                   s.deferred.end());
  s.running.erase(std::remove_if(s.running.begin(), s.running.end(),
                                 [x](const Task &t) { return t.object == x; }),
                  s.running.end());
  for (auto it = s.timed.begin(); it != s.timed.end();)
    it = it->second.object == x ? s.timed.erase(it) : std::next(it);
}

} // namespace maxapi

using namespace maxapi;

extern "C" {

void *clock_new(void *obj, method fn)
{
  Clock *c = new Clock;
  init_header(&c->ob, clock_class());
  c->owner = static_cast<t_object *>(obj);
  c->fn = fn;
  return c;
}

void clock_fdelay(void *x, double time)
{
  Clock *c = static_cast<Clock *>(x);
  if (!c || !c->fn)
    return;
  Scheduler &s = sched();
  c->set = 0; // the setting that stood can no longer be taken to run
  c->due = s.now.load() + (time > 0 ? time : 0);
  c->set = ++s.order;
  push_clock(c);
}

void clock_delay(void *x, long n)
{
  clock_fdelay(x, (double)n);
}

void clock_fset(void *x, double when)
{
  clock_fdelay(x, when - sched().now.load());
}

void clock_set(void *x, long when)
{
  clock_fset(x, (double)when);
}

void clock_unset(void *x)
{
  Clock *c = static_cast<Clock *>(x);
  if (c)
    c->set = 0;
}

void clock_free(t_object *x)
{
  if (x)
    object_free(x);
}

void clock_getftime(double *time)
{
  if (time)
    *time = sched().now.load();
}

long gettime(void)
{
  return (long)sched().now.load();
}

double gettime_forobject(t_object *)
{
  return sched().now.load();
}

double systimer_gettime(void)
{
  return sched().now.load();
}

t_qelem *qelem_new(void *obj, method fn)
{
  Qelem *q = new Qelem;
  init_header(&q->ob, qelem_class());
  q->owner = static_cast<t_object *>(obj);
  q->fn = fn;
  return q;
}

void qelem_set(void *x)
{
  Qelem *q = static_cast<Qelem *>(x);
  if (!q || !q->fn)
    return;
  q->armed = true;
  if (!q->queued.exchange(true))
    push(sched().qelem_stack, q);
}

void qelem_front(void *x)
{
  Qelem *q = static_cast<Qelem *>(x);
  if (!q)
    return;
  q->front = true;
  qelem_set(x);
}

void qelem_unset(void *x)
{
  Qelem *q = static_cast<Qelem *>(x);
  if (q)
    q->armed = false;
}

void qelem_free(void *x)
{
  if (x)
    object_free(x);
}

void *defer(void *ob, method fn, t_symbol *sym, short argc, t_atom *argv)
{
  if (!fn)
    return nullptr;
  if (systhread_ismainthread()) {
    maxapi::call_registered<void, t_object *, t_symbol *, short, t_atom *>(
        fn, static_cast<t_object *>(ob), sym, argc, argv);
    return nullptr;
  }
  add_task(false, ob, fn, sym, argc, argv);
  return nullptr;
}

void *defer_low(void *ob, method fn, t_symbol *sym, short argc, t_atom *argv)
{
  if (fn)
    add_task(false, ob, fn, sym, argc, argv);
  return nullptr;
}

void *defer_front(void *ob, method fn, t_symbol *sym, short argc, t_atom *argv)
{
  if (fn)
    add_task(true, ob, fn, sym, argc, argv);
  return nullptr;
}

void schedule(void *ob, method fun, long when, t_symbol *sym, short argc, t_atom *argv)
{
  if (fun)
    add_timed(ob, fun, (double)when, sym, argc, argv);
}

void schedule_delay(void *ob, method fun, long delay, t_symbol *sym, short argc, t_atom *argv)
{
  if (fun)
    add_timed(ob, fun, sched().now.load() + (double)std::max(0L, delay), sym, argc, argv);
}

void schedule_defer(void *ob, method fun, long delay, t_symbol *sym, short argc, t_atom *argv)
{
  schedule_delay(ob, fun, delay, sym, argc, argv);
}

short systhread_ismainthread(void)
{
  return (!in_timer && !on_audio_thread() &&
          pthread_equal(pthread_self(), sched().main_thread.load()))
             ? 1
             : 0;
}

short systhread_istimerthread(void)
{
  if (in_timer)
    return 1;
  Scheduler &s = sched();
  return (s.scheduler_named && pthread_equal(pthread_self(), s.scheduler_thread.load())) ? 1 : 0;
}

short systhread_isaudiothread(void)
{
  return on_audio_thread() ? 1 : 0;
}

} // extern "C"

namespace maxapi_host {

double now()
{
  return sched().now.load();
}

void run_pending()
{
  run_queues();
  double t = sched().now.load();
  while (run_next_timed(t))
    run_queues();
  run_queues();
}

void advance(double ms)
{
  Scheduler &s = sched();
  double target = s.now.load() + (ms > 0 ? ms : 0);
  run_queues();
  while (run_next_timed(target))
    run_queues();
  s.now = target;
  run_queues();
}

void set_after_event(void (*fn)(void *), void *data)
{
  maxapi::after_event_data = data;
  maxapi::after_event_fn = fn;
}

void set_main_thread()
{
  sched().main_thread = pthread_self();
}

void set_scheduler_thread()
{
  Scheduler &s = sched();
  s.scheduler_thread = pthread_self();
  s.scheduler_named = true;
}

} // namespace maxapi_host
