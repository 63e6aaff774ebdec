// maxhost: runs a script of objects, connections, messages and waits over the
// Max API layer, and prints the console and every unconnected outlet.
//
//     obj NAME CLASS [args...]     create an object by class name
//     connect A OUTLET B INLET     connect outlet OUTLET of A to inlet INLET of B
//     send NAME[:INLET] MESSAGE    send a message ("bang", "list 1 2", "5", "set x 1")
//     at MS send NAME[:INLET] MESSAGE
//                                  send the message MS milliseconds of virtual time
//                                  after this line, on a clock: whichever later line
//                                  advances the clock then (wait, await, stream, dsp
//                                  between blocks) sends it
//     wait MS                      advance the scheduler by MS milliseconds
//     await NAME[OUTLET] TEXT [MS] wait in real time, running the queues and advancing
//                                  the scheduler by the time waited, until outlet
//                                  OUTLET of NAME has printed a message whose text
//                                  holds TEXT as whole words (one word, or words in
//                                  double quotes, in sequence) that no earlier await
//                                  took, sent before this line (however much was
//                                  printed since) or during it; the line fails after
//                                  MS milliseconds (10000)
//     stream NAME[:INLET] FILE.wav send channel 0 of FILE.wav one "float" message per
//                                  sample, advancing the scheduler by 1000/rate ms
//                                  after each; what they print is printed after
//                                  each block of samples (FILE must be a regular file)
//     set KEY VALUE...             set a layer setting
//     path DIR                     add DIR to the search path
//     dsp SECONDS OUT.wav          run the signal chain for SECONDS in whole blocks
//                                  (clocks between blocks, what they print printed
//                                  after each) and write every unconnected signal
//                                  outlet's channels to OUT.wav (32-bit float)
//     paint NAME FILE.png          paint box NAME in the host's view to a PNG file
//     mouse NAME EVENT X Y [MODS]  mouse message to box NAME: EVENT is down, drag, up,
//                                  move, enter, leave or doubleclick
//     wheel NAME X Y DX DY [MODS]  "mousewheel" to box NAME
//                                  (MODS: a number, or names joined by "+": command,
//                                  shift, control, option, left, right, middle, popup,
//                                  capslock, autorepeat)
//     view zoom Z | visible 0|1 | locked 0|1 | close
//                                  change or close the host's patcher view (a later
//                                  paint, mouse, wheel or view line opens a new one)
//     # ...                        comment: a line whose first word begins with "#"
//                                  (elsewhere "#" is an ordinary character)
//
// Output, one line each: "NAME[OUTLET]: MESSAGE" for an unconnected outlet,
// console lines as "TEXT", "CLASS: TEXT", "warning: CLASS: TEXT",
// "error: CLASS: TEXT". A failing line is reported as "line N: REASON" and
// the run goes on; the exit status is 1 when any line failed, 3 (with
// "maxhost: out of memory" on standard error) when memory ran out. SIGINT and
// SIGTERM write every whole line printed, then end the run as they would.
#include "maxapi_dsp.h"
#include "maxapi_host.h"
#include "words.h"

#include <sndfile.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <list>
#include <map>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace {

// Standard output, buffered here rather than by stdio so that SIGINT or
// SIGTERM can still write what was printed before the run ends: the buffer
// holds whole lines up to `complete`, written up to `written`, and whoever
// writes to the descriptor (a thread that prints, or the signal's handler on
// any thread) holds `busy`. Writes end at a line's end, but for a line longer
// than the buffer. What the libraries print through stdio comes here too.
class Output {
public:
  // Held to put text (the main thread and the threads that print through
  // stdio); never taken by the signal's handler.
  std::mutex mutex;

  // With mutex held:
  void put(const char *p, size_t n)
  {
    for (;;) {
      const size_t k = std::min(n, cap - len);
      std::memcpy(buf + len, p, k);
      len += k;
      p += k;
      n -= k;
      if (n == 0)
        return;
      make_room();
    }
  }
  void put(const std::string &s) { put(s.data(), s.size()); }
  void put(long v)
  {
    char digits[24];
    const int k = std::snprintf(digits, sizeof digits, "%ld", v);
    put(digits, static_cast<size_t>(k));
  }
  // Ends the line: from now on a signal writes it too.
  void end_line()
  {
    put("\n", 1);
    complete.store(len, std::memory_order_release);
  }

  // One whole line.
  void line(const std::string &s)
  {
    std::lock_guard<std::mutex> lock(mutex);
    put(s);
    end_line();
  }

  // Writes every whole line.
  void write_out()
  {
    std::lock_guard<std::mutex> lock(mutex);
    claim();
    write_range(complete.load(std::memory_order_relaxed));
    release();
  }

  // Writes everything, a line not ended too (when the run ends, by exit).
  void write_all()
  {
    std::lock_guard<std::mutex> lock(mutex);
    claim();
    write_range(len);
    release();
  }

  // stdout (printf, fflush) becomes a stream that puts here.
  bool take_stdio()
  {
    cookie_io_functions_t io{};
    io.write = &stdio_write;
    FILE *f = fopencookie(this, "w", io);
    if (!f)
      return false;
    std::setvbuf(f, nullptr, _IONBF, 0);
    stdout = f;
    return true;
  }

  // Writes what was printed on SIGINT and SIGTERM, then ends as they would
  // (a signal ignored when the run began stays ignored).
  void catch_signals()
  {
    instance = this;
    for (int sig : {SIGINT, SIGTERM}) {
      struct sigaction old {};
      if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
        continue;
      struct sigaction sa {};
      sa.sa_handler = &on_signal;
      sigemptyset(&sa.sa_mask);
      // A second signal while the first one's write is blocked ends the run
      // at once.
      sa.sa_flags = SA_RESTART | SA_NODEFER;
      sigaction(sig, &sa, nullptr);
    }
  }

private:
  static constexpr size_t cap = 1 << 16;
  char buf[cap];
  size_t len = 0; // appended (with mutex held)
  std::atomic<size_t> complete{0};
  std::atomic<size_t> written{0};
  std::atomic<bool> busy{false};
  std::atomic<int> pending{0}; // a signal caught while busy was held
  // The signal's handler touches these: no lock may hide in them.
  static_assert(std::atomic<size_t>::is_always_lock_free &&
                    std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
                "atomics the signal's handler uses must be lock-free");
  static Output *instance;

  static ssize_t stdio_write(void *cookie, const char *p, size_t n)
  {
    Output &o = *static_cast<Output *>(cookie);
    std::lock_guard<std::mutex> lock(o.mutex);
    o.put(p, n);
    // Whole up to the piece's last line end (still held: a longer line's
    // start may have been written to make room).
    size_t tail = 0;
    while (tail < n && p[n - 1 - tail] != '\n')
      ++tail;
    if (tail < n && tail <= o.len && o.len - tail > o.complete.load(std::memory_order_relaxed))
      o.complete.store(o.len - tail, std::memory_order_release);
    return static_cast<ssize_t>(n);
  }

  // Writes up to `to`; what cannot be written is dropped, as stdio would.
  void write_range(size_t to)
  {
    size_t from = written.load(std::memory_order_relaxed);
    while (from < to) {
      const ssize_t n = ::write(STDOUT_FILENO, buf + from, to - from);
      if (n < 0 && errno == EINTR)
        continue;
      from = n <= 0 ? to : from + static_cast<size_t>(n);
      written.store(from, std::memory_order_relaxed);
    }
  }

  // A handler on another thread that holds busy ends the run soon.
  void claim()
  {
    while (busy.exchange(true))
      sched_yield();
  }
  void release()
  {
    busy.store(false);
    if (const int sig = pending.load())
      end_by(sig);
  }

  // The buffer is full: its whole lines written and the line being put moved
  // to the front (or, filling the buffer alone, its start written too).
  void make_room()
  {
    claim();
    const size_t whole = complete.load(std::memory_order_relaxed);
    write_range(whole ? whole : len);
    const size_t rest = whole ? len - whole : 0;
    std::memmove(buf, buf + whole, rest);
    len = rest;
    complete.store(0, std::memory_order_relaxed);
    written.store(0, std::memory_order_relaxed);
    release();
  }

  // The signal caught while the main thread was writing: the rest of the
  // whole lines, then the signal's own ending (its default action is set).
  [[noreturn]] void end_by(int sig)
  {
    claim();
    write_range(complete.load(std::memory_order_acquire));
    raise(sig);
    _exit(128 + sig);
  }

  static void on_signal(int sig)
  {
    const int saved = errno;
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGINT, &dfl, nullptr);
    sigaction(SIGTERM, &dfl, nullptr);
    Output &o = *instance;
    // Set before busy is tried: a writer that holds it sees the signal once
    // it lets go.
    o.pending.store(sig);
    if (!o.busy.exchange(true)) {
      o.write_range(o.complete.load(std::memory_order_acquire));
      raise(sig);
      _exit(128 + sig);
    }
    errno = saved;
  }
};

Output *Output::instance = nullptr;

Output out;

// The status of a run that memory did not suffice for.
constexpr int kOutOfMemory = 3;

// Memory ran out in the runner's own work (reading the script, printing):
// the whole lines printed are written and the run ends, saying so.
[[noreturn]] void out_of_memory()
{
  out.write_out();
  static const char text[] = "maxhost: out of memory\n";
  const ssize_t n = ::write(STDERR_FILENO, text, sizeof text - 1);
  (void)n;
  _exit(kOutOfMemory);
}

// Runs f, from which no std::bad_alloc comes back: for the calls the layer
// makes into the runner.
template <class F> void or_out_of_memory(F f)
{
  try {
    f();
  } catch (const std::bad_alloc &) {
    out_of_memory();
  }
}

// A string stream whose failures within (memory running out) are thrown,
// not taken for the end of its words or a short text.
template <class S> void throwing(S &stream)
{
  stream.exceptions(std::ios::badbit);
}

struct Host {
  std::map<std::string, t_object *> objects;
  std::vector<std::string> order;
  std::map<t_object *, std::string> names;
  int failures = 0;

  std::string name_of(t_object *x) const
  {
    auto it = names.find(x);
    if (it != names.end())
      return it->second;
    t_symbol *c = x ? object_classname(x) : nullptr;
    return c ? c->s_name : "?";
  }

  // With out.mutex held.
  void print_console(const maxapi_host::Console_line &l) const
  {
    std::string text = l.text;
    while (!text.empty() && text.back() == '\n')
      text.pop_back();
    std::string prefix;
    if (l.kind != maxapi_host::Console_kind::post)
      prefix = std::string(maxapi_host::kind_name(l.kind)) + ": ";
    if (!l.source_name.empty())
      prefix += l.source_name + ": ";
    out.put(prefix);
    out.put(text);
    out.end_line();
  }

  // What an await line waits for: a message of that outlet holding words.
  struct Awaited {
    t_object *object = nullptr;
    long outlet = 0;
    const maxhost::Words *words = nullptr;
    bool found = false;
    bool matches(t_object *from, long from_outlet, const std::string &message) const
    {
      return from == object && from_outlet == outlet && words->in(message);
    }
  };
  // The await line waiting (null when none): each outlet message printed
  // while it waits is matched as it is printed.
  Awaited *waiting = nullptr;

  // What the script's await lines look for, read before the first line runs,
  // so that a message one of them will take is kept however much is printed
  // before that line, and nothing else is (a long stream's output is not):
  // each NAME[OUTLET] TEXT once, with its lines not run yet and the messages
  // kept that it matches.
  struct Pattern {
    long outlet;
    maxhost::Words words;
    int lines_left = 0;
    int kept = 0;
  };
  std::vector<Pattern> patterns;
  std::map<std::string, std::vector<size_t>> patterns_of_name;
  std::map<int, size_t> pattern_of_line; // await lines by number
  int awaits_left = 0;                   // await lines not run yet
  // The patterns of each object created, by its name.
  std::unordered_map<t_object *, std::vector<size_t>> watched;
  // The outlet messages printed that a later await line may take, oldest
  // first, each by the patterns it matches (its text is not kept: a line
  // needs only to know that it matches); each await takes the oldest match
  // that no earlier await took.
  struct Printed {
    t_object *object;
    std::vector<size_t> patterns;
  };
  std::list<Printed> printed;

  // Standard output is written in large pieces (through out): at once after
  // each line, and during a stream, dsp or await line (between blocks, and
  // after each event the scheduler runs) once what waits in the buffer was
  // printed 20 ms ago or more. The clock is read only while output waits.
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration write_after = std::chrono::milliseconds(20);
  bool unwritten = false;    // printed since standard output was last flushed
  Clock::time_point since{}; // when the oldest of that was printed

  // Prints what happened since the last call, in the order it happened;
  // writes it out now, or, with now false, once it is due.
  void flush(bool now = true)
  {
    // The outlets first: a message the layer had no memory to record is
    // named on the console as they are read.
    auto messages = maxapi_host::take_outlet_messages();
    auto lines = maxapi_host::take_console();
    const bool printing = !lines.empty() || !messages.empty();
    std::unique_lock<std::mutex> lock(out.mutex, std::defer_lock);
    if (printing)
      lock.lock();
    size_t i = 0, k = 0;
    while (i < lines.size() || k < messages.size()) {
      if (k == messages.size() || (i < lines.size() && lines[i].seq < messages[k].seq)) {
        print_console(lines[i++]);
      } else {
        const auto &m = messages[k++];
        const std::string text = maxapi_host::message_text(m);
        out.put(name_of(m.object));
        out.put("[", 1);
        out.put(m.outlet);
        out.put("]: ", 3);
        out.put(text);
        out.end_line();
        if (waiting && !waiting->found && waiting->matches(m.object, m.outlet, text))
          waiting->found = true;
        else
          keep_for_later(m.object, m.outlet, text);
      }
    }
    if (printing)
      lock.unlock();
    if (!now) {
      if (!unwritten && !printing)
        return;
      const Clock::time_point t = Clock::now();
      if (!unwritten) {
        unwritten = true;
        since = t;
      }
      if (t - since < write_after)
        return;
    }
    out.write_out();
    unwritten = false;
  }

  // The parts of an await line after its command; false when it does not
  // read as one.
  struct Await_parts {
    std::string target; // NAME[OUTLET] as written
    std::string name;
    long outlet = 0;
    std::string text;
    double timeout = 10000;
  };
  static bool parse_await(const std::string &rest, Await_parts *a)
  {
    std::istringstream words(rest);
    throwing(words);
    std::string target, ms_text, extra;
    if (!(words >> target))
      return false;
    words >> std::ws;
    if (words.peek() == '"') {
      words.get();
      // Without its closing quote getline stops at the end of the line.
      if (!std::getline(words, a->text, '"') || words.eof())
        return false;
    } else if (!(words >> a->text)) {
      return false;
    }
    if ((words >> ms_text) && (!parse_double(ms_text, &a->timeout) || a->timeout < 0))
      return false;
    const size_t open = target.find('['), close = target.size() - 1;
    if (maxhost::Words(a->text).empty() || open == std::string::npos || open == 0 ||
        target[close] != ']' || (words >> extra) ||
        !parse_long(target.substr(open + 1, close - open - 1), &a->outlet))
      return false;
    a->target = target;
    a->name = target.substr(0, open);
    return true;
  }

  // The first word of a script line and the rest, trimmed; false for a
  // blank line or a comment.
  static bool split_line(const std::string &raw, std::string *cmd, std::string *rest)
  {
    std::string line = raw;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    std::istringstream in(line);
    throwing(in);
    if (!(in >> *cmd) || (*cmd)[0] == '#')
      return false;
    std::getline(in, *rest);
    const size_t start = rest->find_first_not_of(" \t");
    *rest = start == std::string::npos ? "" : rest->substr(start);
    return true;
  }

  // Reads what the script's await lines look for (lines[i] is line i + 1).
  void plan_awaits(const std::vector<std::string> &lines)
  {
    std::map<std::tuple<std::string, long, std::string>, size_t> index;
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string cmd, rest;
      Await_parts a;
      if (!split_line(lines[i], &cmd, &rest) || cmd != "await" || !parse_await(rest, &a))
        continue;
      auto [it, added] = index.try_emplace({a.name, a.outlet, a.text}, patterns.size());
      if (added) {
        patterns.push_back({a.outlet, maxhost::Words(a.text)});
        patterns_of_name[a.name].push_back(it->second);
      }
      ++patterns[it->second].lines_left;
      ++awaits_left;
      pattern_of_line[static_cast<int>(i + 1)] = it->second;
    }
  }

  // A message printed that the await line waiting did not take: kept when
  // it matches a pattern of an await line still to run that matches fewer
  // of the messages kept than there are such lines (no more of those can be
  // taken before its last line runs); else let go.
  void keep_for_later(t_object *object, long outlet, const std::string &text)
  {
    const auto w = watched.find(object);
    if (w == watched.end())
      return;
    std::vector<size_t> hits;
    bool room = false;
    for (size_t i : w->second) {
      const Pattern &p = patterns[i];
      if (p.lines_left > 0 && p.outlet == outlet && p.words.in(text)) {
        hits.push_back(i);
        room = room || p.kept < awaits_left;
      }
    }
    if (!room)
      return;
    for (size_t i : hits)
      ++patterns[i].kept;
    printed.push_back({object, std::move(hits)});
  }

  std::list<Printed>::iterator let_go(std::list<Printed>::iterator it)
  {
    for (size_t i : it->patterns)
      --patterns[i].kept;
    return printed.erase(it);
  }

  // An await line has run: what no later await line may take is let go.
  void await_ran(size_t pattern)
  {
    --awaits_left;
    if (--patterns[pattern].lines_left > 0)
      return;
    for (auto it = printed.begin(); it != printed.end();) {
      const bool wanted = std::any_of(it->patterns.begin(), it->patterns.end(),
                                      [&](size_t i) { return patterns[i].lines_left > 0; });
      it = wanted ? std::next(it) : let_go(it);
    }
  }

  // "at MS send ...": a message its clock sends MS ms after the line.
  struct Timed {
    Host *host;
    int line;
    t_object *object;
    long inlet;
    std::string target, message;
    std::string ms; // as typed
    void *clock = nullptr;
    bool fired = false;
    std::list<Timed>::iterator self{};
  };
  // In the order of their lines; those sent since the last line, apart.
  std::list<Timed> timed;
  std::vector<std::list<Timed>::iterator> fired;

  static void timed_send(t_object *owner)
  {
    or_out_of_memory([owner] {
      Timed *t = reinterpret_cast<Timed *>(owner);
      if (!t->fired)
        t->host->fired.push_back(t->self);
      t->fired = true;
      if (!maxapi_host::send(t->object, t->inlet, t->message))
        t->host->fail(t->line, t->target + " has no inlet " + std::to_string(t->inlet));
    });
  }

  // The clocks of the timed messages sent (all of them when every is true).
  void free_timed(bool every)
  {
    for (auto it : fired) {
      clock_free(static_cast<t_object *>(it->clock));
      timed.erase(it);
    }
    fired.clear();
    if (!every)
      return;
    for (Timed &t : timed)
      clock_free(static_cast<t_object *>(t.clock));
    timed.clear();
  }

  void fail(int line, const std::string &reason)
  {
    flush();
    out.line("line " + std::to_string(line) + ": " + reason);
    ++failures;
  }

  t_object *find(const std::string &name) const
  {
    auto it = objects.find(name);
    return it == objects.end() ? nullptr : it->second;
  }

  // A decimal number that a long holds.
  static bool parse_long(const std::string &s, long *out)
  {
    if (s.empty())
      return false;
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    if (*end || errno == ERANGE)
      return false;
    *out = v;
    return true;
  }

  static bool parse_double(const std::string &s, double *out)
  {
    if (s.empty())
      return false;
    char *end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (*end || !std::isfinite(v))
      return false;
    *out = v;
    return true;
  }

  // NAME[:INLET]: the object (target loses the inlet part); else the line
  // fails.
  t_object *find_target(int n, std::string &target, long *inlet)
  {
    const size_t colon = target.find(':');
    if (colon != std::string::npos) {
      if (!parse_long(target.substr(colon + 1), inlet)) {
        fail(n, "bad inlet in " + target);
        return nullptr;
      }
      target = target.substr(0, colon);
    }
    t_object *x = find(target);
    if (!x)
      fail(n, "no object " + target);
    return x;
  }

  // Channel 0 of a sound file, one "float" message a sample, the clock
  // advanced by one sample period after each and what they printed printed
  // after each block. Only a regular file is opened for reading: a FIFO
  // would block the open until a writer comes.
  bool stream_file(t_object *x, long inlet, const std::string &file, long *count, double *rate,
                   std::string *why)
  {
    struct stat st {};
    if (stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      *why = "cannot open " + file + ": not a regular file";
      return false;
    }
    // Non-blocking, should a FIFO have taken the name since.
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      *why = "cannot open " + file + ": " + std::strerror(errno);
      return false;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      *why = "cannot open " + file + ": not a regular file";
      return false;
    }
    SF_INFO info{};
    SNDFILE *f = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    if (!f) {
      *why = "cannot open " + file + ": " + sf_strerror(nullptr);
      return false;
    }
    if (info.channels < 1 || info.samplerate <= 0) {
      sf_close(f);
      *why = "no channels or no sample rate in " + file;
      return false;
    }
    *rate = info.samplerate;
    const double period = 1000.0 / info.samplerate;
    static t_symbol *s_float = gensym("float");
    std::vector<float> frames(static_cast<size_t>(info.channels) * 1024);
    sf_count_t got, total = 0;
    while ((got = sf_readf_float(f, frames.data(), 1024)) > 0) {
      total += got;
      for (sf_count_t i = 0; i < got; ++i) {
        t_atom a;
        atom_setfloat(&a, frames[static_cast<size_t>(i) * static_cast<size_t>(info.channels)]);
        if (!maxapi_host::send(x, inlet, s_float, 1, &a)) {
          sf_close(f);
          *why = "no inlet " + std::to_string(inlet);
          return false;
        }
        ++*count;
        maxapi_host::advance(period);
      }
      flush(false);
    }
    // Read short of the header's frame count: cut meanwhile, or damaged.
    const bool whole = info.frames == SF_COUNT_MAX || total >= info.frames;
    if (!whole)
      *why = "cannot read " + file + ": read " + std::to_string(total) + " of its " +
             std::to_string(info.frames) + " frames" +
             (sf_error(f) ? std::string(": ") + sf_strerror(f) : std::string());
    sf_close(f);
    return whole;
  }

  // "await NAME[OUTLET] TEXT [MS]": runs the queues, and the clocks with
  // the real time that passes, until the awaited message has been printed.
  void await_line(int n, const std::string &rest)
  {
    const char *usage = "usage: await NAME[OUTLET] TEXT [TIMEOUT_MS]";
    Await_parts parts;
    const auto planned = pattern_of_line.find(n);
    if (!parse_await(rest, &parts) || planned == pattern_of_line.end())
      return fail(n, usage);
    // However it ends, the line has run.
    struct Ran {
      Host *host;
      size_t pattern;
      ~Ran() { host->await_ran(pattern); }
    } ran{this, planned->second};
    const double timeout = parts.timeout;
    Awaited awaited;
    awaited.words = &patterns[planned->second].words;
    awaited.outlet = parts.outlet;
    const std::string &name = parts.name;
    const std::string &target = parts.target, &text = parts.text;
    awaited.object = find(name);
    if (!awaited.object)
      return fail(n, "no object " + name);
    if (awaited.outlet < 0 || awaited.outlet >= maxapi_host::num_outlets(awaited.object))
      return fail(n, name + " has no outlet " + std::to_string(awaited.outlet));
    // One printed before the line began,
    for (auto it = printed.begin(); it != printed.end(); ++it) {
      if (it->object == awaited.object &&
          std::count(it->patterns.begin(), it->patterns.end(), planned->second) > 0) {
        let_go(it);
        return;
      }
    }
    // else one printed while it waits, matched as it is printed.
    using clock = std::chrono::steady_clock;
    const clock::time_point start = clock::now();
    clock::time_point last = start;
    waiting = &awaited;
    for (;;) {
      maxapi_host::run_pending();
      flush(false);
      if (awaited.found)
        break;
      const clock::time_point now = clock::now();
      const double waited = std::chrono::duration<double, std::milli>(now - start).count();
      if (waited >= timeout) {
        waiting = nullptr;
        char ms[32];
        std::snprintf(ms, sizeof ms, "%g", timeout);
        return fail(n, "await: " + target + " sent nothing holding \"" + text + "\" within " + ms +
                           " ms");
      }
      maxapi_host::advance(std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
      flush(false);
      if (awaited.found)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    waiting = nullptr;
  }

  // The named object when it is a box; else the line fails.
  t_object *find_box(int n, const std::string &name)
  {
    t_object *x = find(name);
    if (!x)
      fail(n, "no object " + name);
    else if (!maxapi_host::is_box(x))
      fail(n, name + " is not a box");
    else
      return x;
    return nullptr;
  }

  void run_line(int n, const std::string &raw)
  {
    free_timed(false);
    std::string cmd, rest;
    if (!split_line(raw, &cmd, &rest))
      return;
    std::istringstream words(rest);
    throwing(words);

    if (cmd == "obj") {
      std::string name, cls;
      if (!(words >> name >> cls))
        return fail(n, "usage: obj NAME CLASS [args...]");
      if (objects.count(name))
        return fail(n, "object " + name + " already exists");
      std::string args;
      std::getline(words, args);
      t_object *x = maxapi_host::create(cls, args);
      if (!x)
        return fail(n, "cannot create object " + name + " of class " + cls);
      objects[name] = x;
      names[x] = name;
      order.push_back(name);
      const auto p = patterns_of_name.find(name);
      if (p != patterns_of_name.end())
        watched[x] = p->second;
    } else if (cmd == "connect") {
      std::string a, b, out_text, in_text, extra;
      long out = 0, inl = 0;
      if (!(words >> a >> out_text >> b >> in_text) || (words >> extra) ||
          !parse_long(out_text, &out) || !parse_long(in_text, &inl))
        return fail(n, "usage: connect A OUTLET B INLET");
      t_object *x = find(a), *y = find(b);
      if (!x)
        return fail(n, "no object " + a);
      if (!y)
        return fail(n, "no object " + b);
      if (!maxapi_host::connect(x, out, y, inl))
        return fail(n, "cannot connect " + a + " outlet " + out_text + " to " + b + " inlet " +
                           in_text);
    } else if (cmd == "send") {
      std::string target;
      if (!(words >> target))
        return fail(n, "usage: send NAME[:INLET] MESSAGE");
      long inlet = 0;
      t_object *x = find_target(n, target, &inlet);
      if (!x)
        return;
      std::string message;
      std::getline(words, message);
      if (message.find_first_not_of(" \t") == std::string::npos)
        return fail(n, "send: no message");
      if (!maxapi_host::send(x, inlet, message))
        return fail(n, target + " has no inlet " + std::to_string(inlet));
    } else if (cmd == "at") {
      const char *usage = "usage: at MS send NAME[:INLET] MESSAGE";
      std::string ms_text, verb, target, message;
      double ms = 0;
      if (!(words >> ms_text >> verb >> target) || !parse_double(ms_text, &ms) || ms < 0 ||
          verb != "send")
        return fail(n, usage);
      std::getline(words, message);
      if (message.find_first_not_of(" \t") == std::string::npos)
        return fail(n, usage);
      long inlet = 0;
      t_object *x = find_target(n, target, &inlet);
      if (!x)
        return;
      if (inlet < 0 || inlet >= maxapi_host::num_inlets(x))
        return fail(n, target + " has no inlet " + std::to_string(inlet));
      timed.push_back({this, n, x, inlet, target, message, ms_text});
      Timed &t = timed.back();
      t.self = std::prev(timed.end());
      t.clock = clock_new(&t, reinterpret_cast<method>(&timed_send));
      clock_fdelay(t.clock, ms);
    } else if (cmd == "stream") {
      std::string target, file, extra;
      if (!(words >> target >> file) || (words >> extra))
        return fail(n, "usage: stream NAME[:INLET] FILE.wav");
      long inlet = 0;
      t_object *x = find_target(n, target, &inlet);
      if (!x)
        return;
      std::string why;
      long count = 0;
      double rate = 0;
      if (!stream_file(x, inlet, file, &count, &rate, &why))
        return fail(n, "stream: " + why);
      flush();
      std::ostringstream done;
      throwing(done);
      done << target << ": streamed " << count << " samples at " << rate << " Hz";
      out.line(done.str());
    } else if (cmd == "wait") {
      std::string t, extra;
      double ms = 0;
      if (!(words >> t) || (words >> extra) || !parse_double(t, &ms) || ms < 0)
        return fail(n, "usage: wait MS");
      maxapi_host::advance(ms);
    } else if (cmd == "await") {
      await_line(n, rest);
    } else if (cmd == "set") {
      std::string key, value;
      if (!(words >> key))
        return fail(n, "usage: set KEY VALUE");
      std::getline(words, value);
      size_t s = value.find_first_not_of(" \t");
      value = s == std::string::npos ? "" : value.substr(s);
      maxapi_host::set_setting(key, value);
    } else if (cmd == "path") {
      if (rest.empty())
        return fail(n, "usage: path DIR");
      maxapi_host::add_search_path(rest);
    } else if (cmd == "dsp") {
      std::string t, file, extra;
      char *end = nullptr;
      if (!(words >> t >> file) || (words >> extra))
        return fail(n, "usage: dsp SECONDS OUT.wav");
      double seconds = std::strtod(t.c_str(), &end);
      if (*end || !(seconds >= 0))
        return fail(n, "usage: dsp SECONDS OUT.wav");
      std::string why;
      auto each_block = [](void *host) {
        or_out_of_memory([host] { static_cast<Host *>(host)->flush(false); });
      };
      if (!maxapi_host::dsp_run_to_wav(seconds, file, &why, each_block, this))
        return fail(n, "dsp: " + why);
    } else if (cmd == "paint") {
      std::string name, file, extra;
      if (!(words >> name >> file) || (words >> extra))
        return fail(n, "usage: paint NAME FILE.png");
      t_object *x = find_box(n, name);
      if (!x)
        return;
      int w = 0, h = 0;
      std::string why;
      if (!maxapi_host::paint_box(x, maxapi_host::host_view(true), file, &w, &h, &why))
        return fail(n, "paint: " + why);
      maxapi_host::run_pending();
      flush();
      out.line(name + ": painted " + std::to_string(w) + "x" + std::to_string(h) + " to " + file);
    } else if (cmd == "mouse") {
      static const std::map<std::string, maxapi_host::Mouse_event> events{
          {"down", maxapi_host::Mouse_event::down},
          {"drag", maxapi_host::Mouse_event::drag},
          {"up", maxapi_host::Mouse_event::up},
          {"move", maxapi_host::Mouse_event::move},
          {"enter", maxapi_host::Mouse_event::enter},
          {"leave", maxapi_host::Mouse_event::leave},
          {"doubleclick", maxapi_host::Mouse_event::doubleclick}};
      std::string name, event, xs, ys, mods, extra;
      double px = 0, py = 0;
      long bits = 0;
      if (!(words >> name >> event >> xs >> ys) || !events.count(event) || !parse_double(xs, &px) ||
          !parse_double(ys, &py) ||
          ((words >> mods) && !maxapi_host::parse_modifiers(mods, &bits)) || (words >> extra))
        return fail(n, "usage: mouse NAME down|drag|up|move|enter|leave|doubleclick X Y [MODS]");
      if (t_object *x = find_box(n, name))
        maxapi_host::box_mouse(x, maxapi_host::host_view(true), events.at(event), px, py, bits);
    } else if (cmd == "wheel") {
      std::string name, v[4], mods, extra;
      double d[4] = {};
      long bits = 0;
      bool ok = static_cast<bool>(words >> name >> v[0] >> v[1] >> v[2] >> v[3]);
      for (int i = 0; ok && i < 4; ++i)
        ok = parse_double(v[i], &d[i]);
      if (!ok || ((words >> mods) && !maxapi_host::parse_modifiers(mods, &bits)) ||
          (words >> extra))
        return fail(n, "usage: wheel NAME X Y DX DY [MODS]");
      if (t_object *x = find_box(n, name))
        maxapi_host::box_wheel(x, maxapi_host::host_view(true), d[0], d[1], d[2], d[3], bits);
    } else if (cmd == "view") {
      std::string what, value, extra;
      const char *usage = "usage: view zoom Z | visible 0|1 | locked 0|1 | close";
      if (!(words >> what))
        return fail(n, usage);
      if (what == "close") {
        if (words >> extra)
          return fail(n, usage);
        maxapi_host::close_view(maxapi_host::host_view(false));
        return;
      }
      double z = 0;
      if ((what != "zoom" && what != "visible" && what != "locked") || !(words >> value) ||
          (words >> extra) || !parse_double(value, &z))
        return fail(n, usage);
      std::string why;
      if (!maxapi_host::view_set(maxapi_host::host_view(true), what == "zoom" ? "zoomfactor" : what,
                                 z, &why))
        return fail(n, "view: " + why);
    } else {
      return fail(n, "unknown command " + cmd);
    }
  }

  // The timed messages that no line after theirs moved the clock far enough to send.
  void report_unsent()
  {
    flush();
    for (const Timed &t : timed)
      if (!t.fired)
        out.line("warning: maxhost: line " + std::to_string(t.line) + ": at " + t.ms + " send " +
                 t.target + t.message + ": never sent: no later line moved the clock that far");
  }

  void finish()
  {
    report_unsent();
    free_timed(true);
    // What still runs stops before anything is freed: the signal chain, then
    // every send between the objects (their own threads may still send), so
    // that the order they are freed in does not matter.
    if (maxapi_host::dsp_running())
      maxapi_host::dsp_stop();
    for (auto it = order.rbegin(); it != order.rend(); ++it)
      maxapi_host::release_connections(objects[*it]);
    for (auto it = order.rbegin(); it != order.rend(); ++it)
      maxapi_host::destroy(objects[*it]);
    objects.clear();
    names.clear();
    maxapi_host::run_pending();
    maxapi_host::run_quit_tasks();
    flush();
  }
};

} // namespace

int main(int argc, char **argv)
{
  if (argc != 2) {
    std::cerr << "usage: maxhost SCRIPT\n";
    return 2;
  }
  try {
    std::ifstream file(argv[1]);
    if (!file) {
      std::cerr << "maxhost: cannot open " << argv[1] << "\n";
      return 2;
    }
    // Buffered, a terminal too: Host::flush decides when it is written.
    out.take_stdio();
    out.catch_signals();
    std::atexit([] { out.write_all(); });
    maxapi_host::set_main_thread();
    Host host;
    maxapi_host::set_after_event(
        [](void *h) { or_out_of_memory([h] { static_cast<Host *>(h)->flush(false); }); }, &host);
    // A failure within getline (memory) is thrown, not a short script.
    file.exceptions(std::ios::badbit);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
      lines.push_back(std::move(line));
    host.plan_awaits(lines);
    for (size_t i = 0; i < lines.size(); ++i) {
      host.run_line(static_cast<int>(i + 1), lines[i]);
      maxapi_host::run_pending();
      host.flush();
    }
    host.finish();
    maxapi_host::set_after_event(nullptr, nullptr);
    return host.failures ? 1 : 0;
  } catch (const std::bad_alloc &) {
    out_of_memory();
  } catch (const std::ios_base::failure &) {
    std::cerr << "maxhost: cannot read " << argv[1] << "\n";
    return 2;
  }
}
