// Inlets, outlets, connections and the record of unconnected outlets.
#include "calls.h"
#include "core.h"

#include <algorithm>
#include <pthread.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <deque>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace maxapi {

namespace {

// Interned as the library loads: a send allocates nothing for them.
t_symbol *const sym_bang = gensym("bang");
t_symbol *const sym_int = gensym("int");
t_symbol *const sym_float = gensym("float");
t_symbol *const sym_list = gensym("list");

// Messages that reached unconnected outlets: fixed-size records and, side by
// side, one array of all their atoms (appending costs no allocation once the
// arrays have grown; reading builds the host's messages).
struct Capture_record {
  std::uint64_t seq;
  t_object *object;
  long outlet;
  t_symbol *selector;
  size_t first; // in atoms
  size_t count;
};

struct Capture {
  std::mutex mutex;
  std::vector<Capture_record> records;
  std::vector<t_atom> atoms;
  long lost = 0; // messages memory did not suffice to record, not named yet

  // Records a message, or counts it lost: a send throws nothing into the
  // code that called the outlet (a free, a destructor, C code).
  void add(const Capture_record &r, const t_atom *av) noexcept
  {
    try {
      records.push_back(r);
    } catch (const std::bad_alloc &) {
      ++lost;
      return;
    }
    try {
      atoms.insert(atoms.end(), av, av + r.count);
    } catch (const std::bad_alloc &) {
      records.pop_back();
      ++lost;
    }
  }
  // The host reads the messages: those lost are named on the console first.
  void name_lost()
  {
    if (lost == 0)
      return;
    const long n = lost;
    // Counted until said: the console line may itself run out of memory.
    error("out of memory: %ld outlet message%s not recorded", n, n == 1 ? "" : "s");
    lost -= n;
  }

  std::vector<maxapi_host::Outlet_message> messages() const
  {
    std::vector<maxapi_host::Outlet_message> out;
    out.reserve(records.size());
    for (const Capture_record &r : records) {
      out.push_back({r.seq, r.object, r.outlet, r.selector, {}});
      out.back().atoms.assign(atoms.begin() + (std::ptrdiff_t)r.first,
                              atoms.begin() + (std::ptrdiff_t)(r.first + r.count));
    }
    return out;
  }
  void clear()
  {
    records.clear();
    atoms.clear();
  }
};

Capture &capture()
{
  static Capture *c = new Capture;
  return *c;
}

// Made as the library loads: a free, the first one too, never makes it.
[[maybe_unused]] const auto &capture_at_load = capture();

void inlet_free(Inlet *in)
{
  if (Object_data *d = data_of(in->owner)) {
    auto &v = d->inlets;
    v.erase(std::remove(v.begin(), v.end(), in), v.end());
  }
}

t_class *inlet_class()
{
  static t_class *c = internal_class("inlet", sizeof(Inlet), as_method(&Entry<inlet_free>::same));
  return c;
}

Inlet *add_inlet(void *x, Inlet_kind kind, t_symbol *accept, long number, long *stuffloc)
{
  Object_data *d = data_of(x);
  if (!d)
    return nullptr;
  Inlet *in = static_cast<Inlet *>(object_alloc(inlet_class()));
  if (!in)
    return nullptr;
  in->owner = static_cast<t_object *>(x);
  in->kind = kind;
  in->accept = accept;
  in->number = number;
  in->stuffloc = stuffloc;
  // A new inlet goes left of the inlets made before it, right of inlet 0.
  d->inlets.insert(d->inlets.begin(), in);
  return in;
}

// Tells each of the outlets in d its place, after one was made or deleted.
void number_outlets(Object_data *d)
{
  for (size_t i = 0; i < d->outlets.size(); ++i)
    d->outlets[i]->index.store((long)i, std::memory_order_relaxed);
}

// Per thread: nested sends through outlets, plus `tripped` once one went
// past the limit (from then on every outlet call returns at once, until the
// outermost event has ended or, outside events (a thread of an object's
// own), the outermost outlet call has returned and the count is back at
// `tripped`), and nested events. The limit leaves room on an 8 MB stack for
// the frames of a send and a method even in the sanitizer build.
// libmaxapi.so is always linked in, never opened later: static TLS, read
// and written without a call, the send count first in its block.
// From `check_depth` nested sends on, each send also checks that the thread's
// stack keeps room for the frames of a method (large in the sanitizer
// builds); a thread with less trips the limit as a deep chain does.
constexpr int max_send_depth = 1000;
constexpr int check_depth = 64;
constexpr int tripped = 1 << 30;
struct Depths {
  int sends = 0;
  int events = 0;
  // Outlet calls an event made, and the limit dropped, once the message that
  // overflowed in it had returned: named when the event ends.
  long dropped = 0;
  // The lowest frame address a send may start at; 0 until first needed.
  std::uintptr_t floor = 0;
};
__attribute__((tls_model("initial-exec"))) thread_local Depths depths;

// True when the calling thread's stack is nearly used up.
[[gnu::cold]] [[gnu::noinline]] bool stack_low()
{
  if (!depths.floor) {
    depths.floor = 1; // below every frame: the depth limit alone
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void *base = nullptr;
      size_t size = 0;
      if (pthread_attr_getstack(&attr, &base, &size) == 0 && base && size > 0) {
        // A quarter of the stack, within 64 KiB and 2 MiB.
        const size_t margin = std::min<size_t>(std::max<size_t>(size / 4, 64 << 10), 2 << 20);
        if (margin < size)
          depths.floor = reinterpret_cast<std::uintptr_t>(base) + margin;
      }
      pthread_attr_destroy(&attr);
    }
  }
  return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < depths.floor;
}

// The message that overflowed has ended: outlet calls deliver again, and a
// line names those its event made later, which were dropped with it.
[[gnu::cold]] [[gnu::noinline]] void overflow_ended()
{
  depths.sends = 0;
  const long n = depths.dropped;
  depths.dropped = 0;
  if (n > 0)
    error("stack overflow: %ld later outlet call%s of the same message dropped", n,
          n == 1 ? "" : "s");
}

// An outlet call with the count past the limit: true when it goes on (the
// message that overflowed has ended); else it returns at once, and a call
// that finds the limit reached drops the rest of its message with one line.
[[gnu::cold]] [[gnu::noinline]] bool send_past_limit()
{
  int &depth = depths.sends;
  if (depth == tripped) {
    if (depths.events > 0) {
      ++depths.dropped;
      return false;
    }
    overflow_ended();
    return true;
  }
  if (depth < tripped) {
    depth += tripped;
    error("stack overflow");
  }
  return false;
}

// A send at `check_depth` or deeper: true when it goes on, else it drops
// its message as send_past_limit says.
[[gnu::cold]] [[gnu::noinline]] bool send_deep()
{
  if (depths.sends < max_send_depth && !stack_low())
    return true;
  return send_past_limit();
}

// Per thread: the outlets it is sending through, one entry per send open,
// outermost first. An entry holds the outlet's address and, in its top 16
// bits, a number that changes with every send, so that a writer waiting for
// the entry to change sees a later send at the same level as a change. Only
// the owning thread writes an entry; writers on other threads read them.
// Records are never freed: a thread that ends leaves its record to the next
// thread that starts sending.
struct Sender {
  // The depth guard keeps nested sends below max_send_depth, and an
  // unconnected send nests nothing: one more, and one to spare.
  static constexpr int kLevels = max_send_depth + 2;
  std::atomic<std::uint64_t> entry[kLevels] = {};
  std::atomic<int> levels_used{0}; // entries any owner has written (grows only)
  std::atomic<bool> in_use{false};
  Sender *next = nullptr; // set before the record is published
  // The owner's own.
  int level = 0; // entries open
  int used = 0;  // its copy of levels_used
  std::uint16_t serial = 0;
};

constexpr std::uint64_t kAddressBits = (std::uint64_t(1) << 48) - 1;

const Outlet *entry_outlet(std::uint64_t e)
{
  return reinterpret_cast<const Outlet *>(static_cast<std::uintptr_t>(e & kAddressBits));
}

std::atomic<Sender *> senders{nullptr};

// A send stores its entry and then reads the outlet; a writer changes the
// outlet and then reads the entries. One of the two must order its store
// before its load. Where the system offers it, the writer does so for both,
// with a barrier it makes every thread of the process pass (a system call
// only writers make), and a send costs no more than plain stores and loads;
// elsewhere (an old kernel, a sandbox that refuses the call) a send orders
// its own. Decided as the library loads, before any thread sends, with one
// barrier made: a sandbox that filters by argument may let the registration
// pass and refuse the barrier itself. A barrier refused later switches the
// process to the second way (see writer_barrier).
// ThreadSanitizer does not know the system's barrier: its build takes the
// other way, which so runs somewhere too.
#if defined(__SANITIZE_THREAD__)
#define MAXAPI_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MAXAPI_TSAN 1
#endif
#endif

bool register_process_barrier()
{
#if defined(MAXAPI_TSAN)
  return false;
#else
  return syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0 &&
         syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0;
#endif
}

// Whether writers order the sends with the barrier. Only writers change it,
// from true to false.
std::atomic<bool> process_barrier{register_process_barrier()};

// The writer's half: after its change, before it reads the entries. Returns
// true when the barrier was refused just now: from then on sends order their
// own, and writers make no barrier. A send reads the mode after storing its
// entry, so that one process-wide barrier (it needs no registration) leaves
// only the sends that began before the switch unordered, and makes their
// entries visible: the caller then waits for every send open, whatever its
// outlet, so that later writers meet none of them. Refused too, no writer
// could tell the sends that hold what it frees: the process stops, saying so.
bool writer_barrier()
{
  if (!process_barrier.load(std::memory_order_relaxed))
    return false;
  if (syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0)
    return false;
  const int refused = errno;
  process_barrier.store(false, std::memory_order_seq_cst);
  if (syscall(__NR_membarrier, MEMBARRIER_CMD_GLOBAL, 0, 0) != 0) {
    // strerror may reuse its buffer: one text a call.
    const int global_refused = errno;
    std::fprintf(stderr,
                 "maxapi: the system refused the process barrier (membarrier) that threads "
                 "sending through outlets rely on (%s), ",
                 std::strerror(refused));
    std::fprintf(stderr,
                 "and the one that could stand in for it (%s): a free or a connection made now "
                 "could not wait for their sends; stopping\n",
                 std::strerror(global_refused));
    std::abort();
  }
  return true;
}

// A send's half: an entry stored before the send reads the outlet. Without the
// barrier, a fence orders the store before the loads after it, as the
// writer's sequentially consistent change and reads are ordered. The mode is
// read after the store, as writer_barrier needs. A release, as the end of a
// send is: a writer that reads this entry in place of the one it waited for
// sees that send ended (on x86 the same plain store).
inline void store_entry(std::atomic<std::uint64_t> &a, std::uint64_t e)
{
#if defined(MAXAPI_TSAN)
  a.store(e, std::memory_order_seq_cst);
#else
  a.store(e, std::memory_order_release);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (!process_barrier.load(std::memory_order_relaxed))
    std::atomic_thread_fence(std::memory_order_seq_cst);
#endif
}

__attribute__((tls_model("initial-exec"))) thread_local Sender *this_sender = nullptr;
__attribute__((tls_model("initial-exec"))) thread_local bool sender_ended = false;

// Gives the thread's record back as the thread ends: under a key, not a
// thread_local with a destructor, whose registration at a thread's first
// send would allocate (and glibc stops the process when that fails). A
// thread whose record the key cannot hold keeps it for good.
void give_back(void *record)
{
  sender_ended = true;
  this_sender = nullptr;
  static_cast<Sender *>(record)->in_use.store(false, std::memory_order_release);
}

pthread_key_t sender_key()
{
  // Made at the first send of the process (making a key allocates nothing).
  static const pthread_key_t key = [] {
    pthread_key_t k{};
    if (pthread_key_create(&k, &give_back) != 0) {
      std::fprintf(stderr, "maxapi: no thread key left for the records of sends\n");
      std::abort();
    }
    return k;
  }();
  return key;
}

// The calling thread's record, taken on its first send: one given back by a
// thread that ended, or a new one, with a sequentially consistent
// read-modify-write either way (see other_senders).
[[gnu::cold]] [[gnu::noinline]] Sender *claim_sender()
{
  Sender *s = senders.load(std::memory_order_seq_cst);
  for (; s; s = s->next) {
    bool free = false;
    if (!s->in_use.load(std::memory_order_relaxed) &&
        s->in_use.compare_exchange_strong(free, true, std::memory_order_seq_cst))
      break;
  }
  if (!s) {
    s = new (std::nothrow) Sender;
    if (!s)
      return nullptr;
    s->in_use.store(true, std::memory_order_relaxed);
    Sender *head = senders.load(std::memory_order_relaxed);
    do
      s->next = head;
    while (!senders.compare_exchange_weak(head, s, std::memory_order_seq_cst));
  }
  s->used = s->levels_used.load(std::memory_order_relaxed);
  // A thread sending while its thread-specific data are destroyed keeps
  // its record for good.
  if (!sender_ended)
    pthread_setspecific(sender_key(), s);
  this_sender = s;
  return s;
}

// Null when memory does not suffice for the thread's first record.
inline Sender *current_sender()
{
  Sender *s = this_sender;
  return s ? s : claim_sender();
}

// One send through an outlet: its entry in the thread's record while it lasts.
// The entry is stored before the send reads anything of the outlet, and a
// writer changes the outlet before it reads the records: either the writer
// sees the entry and waits for it to change, or the send reads what the
// writer stored.
struct Send_scope {
  Send_scope(Sender &me, Outlet *o) : me(me), o(o), level(me.level)
  {
    if (level >= me.used) {
      me.used = level + 1;
      me.levels_used.store(me.used, std::memory_order_seq_cst);
    }
    const std::uint64_t e =
        std::uint64_t(++me.serial) << 48 |
        (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(o)) & kAddressBits);
    store_entry(me.entry[level], e);
    me.level = level + 1;
  }
  ~Send_scope()
  {
    me.level = level;
    std::atomic<std::uint64_t> &e = me.entry[level];
    // Read while this send still holds the outlet: once the entry is given
    // back, a thread freeing the outlet may go on and free it.
    const bool frees = o->freed_in_send.load(std::memory_order_relaxed) == &e;
    e.store(0, std::memory_order_release);
    if (frees)
      delete o;
  }
  Send_scope(const Send_scope &) = delete;
  Send_scope &operator=(const Send_scope &) = delete;
  Sender &me;
  Outlet *o;
  int level;
};

// The entry of this thread's outermost send through o, or null.
const std::atomic<std::uint64_t> *own_send(const Outlet *o)
{
  const Sender *me = this_sender;
  if (!me)
    return nullptr;
  for (int i = 0; i < me->level; ++i)
    if (entry_outlet(me->entry[i].load(std::memory_order_relaxed)) == o)
      return &me->entry[i];
  return nullptr;
}

// Whether a thread other than this one holds a record. Read after a change:
// a thread that takes a record later does so with a read-modify-write,
// which orders the sends it makes after it to read the change.
bool other_senders()
{
  const Sender *me = this_sender;
  for (const Sender *s = senders.load(std::memory_order_seq_cst); s; s = s->next)
    if (s != me && s->in_use.load(std::memory_order_seq_cst))
      return true;
  return false;
}

// Called after a change of the outlets that `changed` is true for: returns
// once the sends through them that other threads had open then have ended.
// The entries open are read once, after the barrier: a send that begins later
// reads the change, and is not waited for (an entry that changes has ended
// its send, even if the thread has begun another). Sends never wait for
// anything, so a short spin, then short sleeps.
template <class Changed> void wait_senders_of(Changed changed)
{
  if (!other_senders())
    return;
  const bool every_send = writer_barrier();
  // Gathered on the stack (a free allocates nothing), in batches: the sends
  // found after a full batch's wait are, at worst, later ones, which end too.
  struct Open {
    const std::atomic<std::uint64_t> *entry;
    std::uint64_t value;
  };
  constexpr int kBatch = 64;
  Open open[kBatch];
  int count = 0;
  const auto wait_open = [&open, &count] {
    for (int k = 0; k < count; ++k)
      for (unsigned spins = 0; open[k].entry->load(std::memory_order_acquire) == open[k].value;
           ++spins) {
        if (spins < 64) {
          std::this_thread::yield();
        } else {
          timespec t{0, 50 * 1000};
          nanosleep(&t, nullptr);
        }
      }
    count = 0;
  };
  const Sender *me = this_sender;
  for (const Sender *s = senders.load(std::memory_order_seq_cst); s; s = s->next) {
    if (s == me)
      continue;
    const int used = s->levels_used.load(std::memory_order_seq_cst);
    for (int i = 0; i < used; ++i) {
      const std::uint64_t e = s->entry[i].load(std::memory_order_seq_cst);
      if (e && (every_send || changed(entry_outlet(e)))) {
        if (count == kBatch)
          wait_open();
        open[count++] = {&s->entry[i], e};
      }
    }
  }
  wait_open();
}

void wait_senders(const Outlet *o)
{
  wait_senders_of([o](const Outlet *e) { return e == o; });
}

const Connection_list empty_list;

// A replacement in three steps (swap_list, wait_senders_of, free_list), so
// that several outlets changed together wait once: o's list is fresh (null:
// none) from here on, and the old one is returned.
const Connection_list *swap_list(Outlet *o, const Connection_list *fresh)
{
  std::lock_guard<std::mutex> lock(o->writer);
  return o->list.exchange(fresh, std::memory_order_seq_cst);
}

// Then, once the wait is over, frees old (null: nothing to free), or keeps
// it while this thread itself sends through o.
void free_list(Outlet *o, const Connection_list *old)
{
  if (!old)
    return;
  std::lock_guard<std::mutex> lock(o->writer);
  if (own_send(o)) {
    // Without the memory to keep it for later, it is never freed.
    try {
      o->retired.push_back(old);
    } catch (const std::bad_alloc &) {
    }
    return;
  }
  delete old;
  // The sends that held a list retired earlier were open before the wait
  // just made, on another thread or in this one's sends, all ended now.
  for (const Connection_list *l : o->retired)
    delete l;
  o->retired.clear();
}

// Replaces o's list by fresh (null: none) and frees the old one once no send
// on another thread holds it.
void replace_connections(Outlet *o, const Connection_list *fresh)
{
  const Connection_list *old = swap_list(o, fresh);
  if (!old)
    return;
  wait_senders(o);
  free_list(o, old);
}

// The receiver of a connection, as a send reads it: null once cleared.
inline t_object *receiver(const Connection &k)
{
  return __atomic_load_n(&k.to, __ATOMIC_SEQ_CST);
}

// o's connections but those that keep returns false for, and those cleared
// (null: none).
template <class Keep> const Connection_list *filtered(const Outlet *o, Keep keep)
{
  std::unique_ptr<Connection_list> fresh;
  for (const Connection &k : o->connections())
    if (k.to && keep(k)) {
      if (!fresh)
        fresh = std::make_unique<Connection_list>();
      fresh->push_back(k);
    }
  return fresh.release();
}

// The same, or false, with nothing changed, when memory does not suffice.
template <class Keep>
bool filtered_or_none(const Outlet *o, Keep keep, const Connection_list **fresh)
{
  try {
    *fresh = filtered(o, keep);
    return true;
  } catch (const std::bad_alloc &) {
    return false;
  }
}

// Clears, in place, the entries of o's list that send to x: from here on a
// send passes them over. For a free that has no memory for a new list.
void clear_receiver(Outlet *o, const t_object *x)
{
  std::lock_guard<std::mutex> lock(o->writer);
  // Made by this layer as a list it may change: const for the sends only.
  auto *list = const_cast<Connection_list *>(o->list.load(std::memory_order_relaxed));
  if (list)
    for (Connection &k : *list)
      if (k.to == x)
        __atomic_store_n(&k.to, nullptr, __ATOMIC_SEQ_CST);
}

// Whether o's list as it stands holds conn. The calling thread is counted in
// flight on o: the list it reads stays until its send ends.
bool still_connected(const Outlet *o, const Connection &conn)
{
  const Connection_list *now = o->list.load(std::memory_order_seq_cst);
  if (!now)
    return false;
  for (const Connection &k : *now)
    if (receiver(k) == conn.to && k.inlet == conn.inlet)
      return true;
  return false;
}

void send_out(void *outlet, t_symbol *s, long ac, const t_atom *av)
{
  Outlet *o = static_cast<Outlet *>(outlet);
  if (!o || !s)
    return;
  // Beyond the limit only while a message that overflowed unwinds.
  if (depths.sends > max_send_depth && !send_past_limit())
    return;
  Sender *record = current_sender();
  if (!record) {
    try {
      error("out of memory: a message through an outlet dropped");
    } catch (const std::bad_alloc &) {
    }
    return;
  }
  Sender &me = *record;
  if (me.level >= Sender::kLevels) {
    send_past_limit();
    return;
  }
  Send_scope scope(me, o);
  const Connection_list *list = o->list.load(std::memory_order_seq_cst);
  if (!list) {
    if (o->closed.load(std::memory_order_seq_cst))
      return;
    const long outlet = o->index.load(std::memory_order_relaxed);
    const size_t count = ac > 0 && av ? (size_t)ac : 0;
    Capture &c = capture();
    std::lock_guard<std::mutex> lock(c.mutex);
    // The number first: its atomic increment right after the lock's finds no
    // stores of the atoms pending.
    const std::uint64_t seq = next_seq();
    c.add({seq, o->owner, outlet, s, c.atoms.size(), count}, av);
    return;
  }
  // A chain deeper than the limit, or a loop, stops with one line instead of
  // running out of stack or on for ever: the whole message is dropped and
  // every object stays usable.
  if (depths.sends >= check_depth && !send_deep())
    return;
  struct Nested {
    Nested() { ++depths.sends; }
    ~Nested() { --depths.sends; }
  } nested;
  for (const Connection &k : *list) {
    // A connection removed or cleared during this send (its receiver freed
    // by one before it, or being freed on another thread) is passed over.
    const Connection conn{receiver(k), k.inlet};
    if (!conn.to || (o->list.load(std::memory_order_acquire) != list && !still_connected(o, conn)))
      continue;
    deliver(conn.to, conn.inlet, s, ac, av);
    if (depths.sends > max_send_depth)
      return;
  }
}

} // namespace

Event_scope::Event_scope()
{
  ++depths.events;
}

Event_scope::~Event_scope()
{
  // Outlet calls still open around the event end the message themselves.
  if (--depths.events == 0 && depths.sends == tripped)
    overflow_ended();
}

namespace {

t_symbol *numbered(const char *prefix, long n)
{
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%ld", prefix, n);
  return gensym(buf);
}

} // namespace

namespace {

// The deliveries open on this thread, innermost first: proxy_getinlet reads
// the inlet of the innermost one to its object, so that threads sending to one
// object at once, and nested sends, each see their own inlet.
struct Inlet_frame {
  t_object *x;
  long inlet;
  Inlet_frame *outer;
};

__attribute__((tls_model("initial-exec"))) thread_local Inlet_frame *inlet_frames = nullptr;

// A delivery's frame, open for the method's call.
struct Inlet_scope {
  Inlet_scope(t_object *x, long inlet) : frame{x, inlet, inlet_frames} { inlet_frames = &frame; }
  ~Inlet_scope() { inlet_frames = frame.outer; }
  Inlet_frame frame;
};

// Delivery to x, whose data d has just been looked up.
void deliver_checked(t_object *x, Object_data *d, long inlet, t_symbol *s, long ac,
                     const t_atom *av)
{
  if (inlet == 0) {
    Inlet_scope scope(x, 0);
    dispatch(x, s, ac, av, nullptr);
  } else {
    if (inlet < 0 || inlet > (long)d->inlets.size())
      return;
    Inlet *in = d->inlets[(size_t)inlet - 1];
    bool number = (s == sym_int || s == sym_float || s == sym_list) && ac >= 1 &&
                  (av[0].a_type == A_LONG || av[0].a_type == A_FLOAT);
    switch (in->kind) {
    case Inlet_kind::generic: {
      if (in->accept && in->accept != s) {
        object_error(x, "inlet %ld doesn't understand \"%s\"", inlet, s->s_name);
        return;
      }
      Inlet_scope scope(x, inlet);
      dispatch(x, s, ac, av, nullptr);
      break;
    }
    case Inlet_kind::int_in:
    case Inlet_kind::float_in: {
      if (!number) {
        object_error(x, "inlet %ld doesn't understand \"%s\"", inlet, s->s_name);
        return;
      }
      t_atom a;
      bool is_int = in->kind == Inlet_kind::int_in;
      if (is_int)
        atom_setlong(&a, atom_getlong(av));
      else
        atom_setfloat(&a, atom_getfloat(av));
      Inlet_scope scope(x, inlet);
      dispatch(x, numbered(is_int ? "in" : "ft", in->number), 1, &a, nullptr);
      break;
    }
    case Inlet_kind::proxy: {
      if (in->stuffloc)
        *in->stuffloc = in->number;
      Inlet_scope scope(x, in->number);
      dispatch(x, s, ac, av, nullptr);
      break;
    }
    }
  }
}

} // namespace

void deliver(t_object *x, long inlet, t_symbol *s, long ac, const t_atom *av)
{
  if (Object_data *d = data_of(x))
    deliver_checked(x, d, inlet, s, ac, av);
}

Outlet::~Outlet()
{
  delete list.load(std::memory_order_relaxed);
  for (const Connection_list *l : retired)
    delete l;
}

const Connection_list &Outlet::connections() const
{
  const Connection_list *l = list.load(std::memory_order_acquire);
  return l ? *l : empty_list;
}

// Drops o from the record of the outlets connected into each object it sends to.
void forget_incoming(Outlet *o)
{
  for (const Connection &k : o->connections())
    if (Object_data *td = data_of(k.to)) {
      auto &v = td->incoming;
      v.erase(std::remove_if(v.begin(), v.end(),
                             [o](const std::pair<Outlet *, long> &p) { return p.first == o; }),
              v.end());
    }
}

// From here on a send through o goes nowhere; returns its list.
const Connection_list *shut(Outlet *o)
{
  o->closed.store(true, std::memory_order_seq_cst);
  forget_incoming(o);
  return swap_list(o, nullptr);
}

void release_connections(t_object *x)
{
  Object_data *d = data_of(x);
  if (!d || d->released)
    return;
  d->released = true;
  if (!d->incoming.empty() || !d->outlets.empty())
    maxapi::dsp_graph_changed(false);
  std::vector<std::pair<Outlet *, long>> incoming;
  incoming.swap(d->incoming);
  // Outlets changed first, then one wait for them all, for the unconnected
  // sends through its own outlets too: in batches held on the stack, so that
  // a free allocates no more than the shorter lists of the outlets into it,
  // and needs none of them.
  struct Changed {
    Outlet *outlet;
    const Connection_list *old;
  };
  constexpr size_t kBatch = 32;
  Changed changed[kBatch];
  size_t count = 0;
  const auto wait_and_free = [&changed, &count] {
    if (count == 0)
      return;
    wait_senders_of([&changed, &count](const Outlet *e) {
      for (size_t k = 0; k < count; ++k)
        if (changed[k].outlet == e)
          return true;
      return false;
    });
    for (size_t k = 0; k < count; ++k)
      free_list(changed[k].outlet, changed[k].old);
    count = 0;
  };
  const auto add = [&](Outlet *o, const Connection_list *old) {
    if (count == kBatch)
      wait_and_free();
    changed[count++] = {o, old};
  };
  for (size_t i = 0; i < incoming.size(); ++i) {
    Outlet *o = incoming[i].first;
    bool seen = false;
    for (size_t j = 0; j < i && !seen; ++j)
      seen = incoming[j].first == o;
    if (seen)
      continue;
    const Connection_list *fresh = nullptr;
    if (filtered_or_none(
            o, [x](const Connection &k) { return k.to != x; }, &fresh)) {
      add(o, swap_list(o, fresh));
    } else {
      // The sends through o that began before this are waited for; later
      // ones pass x over.
      clear_receiver(o, x);
      add(o, nullptr);
    }
  }
  for (Outlet *o : d->outlets)
    add(o, shut(o));
  wait_and_free();
}

namespace {

// Frees a released outlet, or leaves that to the outermost send through it
// on this thread (a receiver freed the outlet's object within it).
void free_outlet(Outlet *o)
{
  if (const void *outermost = own_send(o))
    o->freed_in_send.store(outermost, std::memory_order_relaxed);
  else
    delete o;
}

} // namespace

void free_inlets_outlets(t_object *x)
{
  Object_data *d = data_of(x);
  if (!d)
    return;
  release_connections(x);
  for (Outlet *o : d->outlets)
    free_outlet(o);
  d->outlets.clear();
  std::vector<Inlet *> inlets;
  inlets.swap(d->inlets);
  for (Inlet *in : inlets) {
    in->owner = nullptr;
    object_free(in);
  }
}

void forget_outlet_messages(t_object *x)
{
  Capture &c = capture();
  std::lock_guard<std::mutex> lock(c.mutex);
  // The atoms of the records dropped stay in the array until it is cleared.
  auto &v = c.records;
  v.erase(
      std::remove_if(v.begin(), v.end(), [x](const Capture_record &r) { return r.object == x; }),
      v.end());
}

} // namespace maxapi

using namespace maxapi;

extern "C" {

void *outlet_new(void *x, const char *type)
{
  Object_data *d = data_of(x);
  if (!d)
    return nullptr;
  Outlet *o = new Outlet(static_cast<t_object *>(x), type ? gensym(type) : nullptr);
  // The first outlet created is the rightmost one.
  d->outlets.insert(d->outlets.begin(), o);
  number_outlets(d);
  return o;
}

void *bangout(void *x)
{
  return outlet_new(x, "bang");
}

void *intout(void *x)
{
  return outlet_new(x, "int");
}

void *floatout(void *x)
{
  return outlet_new(x, "float");
}

void *listout(void *x)
{
  return outlet_new(x, "list");
}

void *outlet_bang(void *o)
{
  t_symbol *const s = sym_bang;
  send_out(o, s, 0, nullptr);
  return o;
}

void *outlet_int(void *o, t_atom_long n)
{
  t_symbol *const s = sym_int;
  t_atom a;
  atom_setlong(&a, n);
  send_out(o, s, 1, &a);
  return o;
}

void *outlet_float(void *o, double f)
{
  t_symbol *const s = sym_float;
  t_atom a;
  atom_setfloat(&a, f);
  send_out(o, s, 1, &a);
  return o;
}

void *outlet_list(void *o, t_symbol *, short ac, t_atom *av)
{
  t_symbol *const s = sym_list;
  send_out(o, s, ac, av);
  return o;
}

void *outlet_anything(void *o, const t_symbol *s, short ac, const t_atom *av)
{
  send_out(o, const_cast<t_symbol *>(s), ac, av);
  return o;
}

void outlet_atoms(void *o, short argc, t_atom *argv)
{
  if (!o)
    return;
  if (argc <= 0 || !argv)
    outlet_bang(o);
  else if (argc == 1 && argv[0].a_type == A_LONG)
    outlet_int(o, argv[0].a_w.w_long);
  else if (argc == 1 && argv[0].a_type == A_FLOAT)
    outlet_float(o, argv[0].a_w.w_float);
  else if (argv[0].a_type == A_SYM)
    outlet_anything(o, argv[0].a_w.w_sym, (short)(argc - 1), argv + 1);
  else
    outlet_list(o, nullptr, argc, argv);
}

void outlet_delete(void *o)
{
  Outlet *out = static_cast<Outlet *>(o);
  if (!out)
    return;
  Object_data *d = data_of(out->owner);
  if (!d)
    return;
  // Also waits for the sends through it that found it unconnected.
  const Connection_list *old = shut(out);
  wait_senders(out);
  free_list(out, old);
  d->outlets.erase(std::remove(d->outlets.begin(), d->outlets.end(), out), d->outlets.end());
  number_outlets(d);
  free_outlet(out);
}

void *inlet_new(void *x, const char *s)
{
  return add_inlet(x, Inlet_kind::generic, s ? gensym(s) : nullptr, 0, nullptr);
}

void *intin(void *x, short n)
{
  if (n < 1 || n > 9)
    return nullptr;
  return add_inlet(x, Inlet_kind::int_in, nullptr, n, nullptr);
}

void *floatin(void *x, short n)
{
  if (n < 1 || n > 9)
    return nullptr;
  return add_inlet(x, Inlet_kind::float_in, nullptr, n, nullptr);
}

void inlet_delete(void *x)
{
  object_free(x);
}

void *proxy_new(void *x, long id, long *stuffloc)
{
  return add_inlet(x, Inlet_kind::proxy, nullptr, id, stuffloc);
}

long proxy_getinlet(t_object *master)
{
  for (const Inlet_frame *f = inlet_frames; f; f = f->outer)
    if (f->x == master)
      return f->inlet;
  return 0;
}

} // extern "C"

namespace maxapi_host {

long num_inlets(t_object *x)
{
  Object_data *d = data_of(x);
  return d ? 1 + (long)d->inlets.size() : 0;
}

long num_outlets(t_object *x)
{
  Object_data *d = data_of(x);
  return d ? (long)d->outlets.size() : 0;
}

bool connect(t_object *from, long outlet, t_object *to, long inlet)
{
  Object_data *fd = data_of(from), *td = data_of(to);
  if (!fd || !td)
    return false;
  if (outlet < 0 || outlet >= (long)fd->outlets.size())
    return false;
  if (inlet < 0 || inlet > (long)td->inlets.size())
    return false;
  if (fd->released || td->released)
    return false;
  Outlet *o = fd->outlets[(size_t)outlet];
  for (const Connection &k : o->connections())
    if (k.to == to && k.inlet == inlet)
      return true;
  Connection_list *fresh = new Connection_list(o->connections());
  fresh->push_back(Connection{to, inlet});
  replace_connections(o, fresh);
  td->incoming.emplace_back(o, inlet);
  if (o->type == gensym("signal") || o->type == gensym("multichannelsignal"))
    maxapi::dsp_graph_changed(true);
  return true;
}

bool disconnect(t_object *from, long outlet, t_object *to, long inlet)
{
  Object_data *fd = data_of(from), *td = data_of(to);
  if (!fd || !td)
    return false;
  if (outlet < 0 || outlet >= (long)fd->outlets.size())
    return false;
  Outlet *o = fd->outlets[(size_t)outlet];
  const Connection_list &c = o->connections();
  auto it = std::find_if(c.begin(), c.end(),
                         [&](const Connection &k) { return k.to == to && k.inlet == inlet; });
  if (it == c.end())
    return false;
  replace_connections(
      o, filtered(o, [&](const Connection &k) { return k.to != to || k.inlet != inlet; }));
  auto &v = td->incoming;
  auto jt = std::find(v.begin(), v.end(), std::make_pair(o, inlet));
  if (jt != v.end())
    v.erase(jt);
  if (o->type == gensym("signal") || o->type == gensym("multichannelsignal"))
    maxapi::dsp_graph_changed(true);
  return true;
}

bool send(t_object *x, long inlet, t_symbol *selector, long ac, const t_atom *av)
{
  Object_data *d = data_of(x);
  if (!d || !selector || inlet < 0 || inlet > (long)d->inlets.size())
    return false;
  maxapi::Event_scope event;
  deliver_checked(x, d, inlet, selector, ac, av);
  return true;
}

std::vector<Outlet_message> outlet_messages()
{
  Capture &c = capture();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.name_lost();
  return c.messages();
}

std::vector<Outlet_message> take_outlet_messages()
{
  Capture &c = capture();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.name_lost();
  std::vector<Outlet_message> out = c.messages();
  c.clear();
  return out;
}

void clear_outlet_messages()
{
  Capture &c = capture();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.clear();
}

std::string message_text(const Outlet_message &m)
{
  std::string out = m.selector ? m.selector->s_name : "";
  if (!m.atoms.empty())
    out += " " + atoms_text((long)m.atoms.size(), m.atoms.data());
  return out;
}

} // namespace maxapi_host
