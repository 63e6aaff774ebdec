// The cost of patching while threads send: one cycle of the main thread
// (a receiver made, connected to an outlet, freed) while 4, 16 or 64 threads
// send through that outlet without a pause, against the same cycle while
// they wait outside any send. Each connection and free waits for the sends
// through the outlet open at its change. Counters "ratio" (busy / quiet),
// "busy_ns", "quiet_ns" (per cycle), medians of rounds that alternate.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "alternate.h"
#include "hop_classes.h"
#include "ext.h"
#include "maxapi_host.h"

namespace {

// Threads that send through one outlet into a sink while `sending`, and
// otherwise sleep between looks at it (each holds its thread's record).
class Senders {
public:
  Senders(int n, void *out)
  {
    for (int i = 0; i < n; ++i)
      threads.emplace_back([this, out] {
        long k = 0;
        while (!stop) {
          if (sending.load(std::memory_order_relaxed)) {
            outlet_int(out, ++k);
          } else {
            ++quiet;
            while (!sending && !stop)
              std::this_thread::sleep_for(std::chrono::microseconds(200));
            --quiet;
          }
        }
      });
  }
  ~Senders()
  {
    stop = true;
    for (std::thread &t : threads)
      t.join();
  }
  // Returns once every thread sends (has left its sleep), or sleeps.
  void send(bool on)
  {
    sending = on;
    const int target = on ? 0 : (int)threads.size();
    while (quiet.load() != target)
      std::this_thread::yield();
  }

private:
  std::atomic<bool> stop{false}, sending{true};
  std::atomic<int> quiet{0};
  std::vector<std::thread> threads;
};

struct Cycles {
  Senders &senders;
  t_object *src;
  bool busy;
  double roundNs(unsigned int round)
  {
    senders.send(busy);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point t0 = Clock::now();
    for (unsigned int i = 0; i < round; ++i) {
      t_object *sink = maxapi_host::create("bench.sink");
      maxapi_host::connect(src, 0, sink, 0);
      object_free(sink);
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / round;
  }
};

// Arg: the threads sending.
void BM_RewireWhileSending(benchmark::State &state)
{
  bench::registerHopClasses();
  t_object *src = maxapi_host::create("bench.hop");
  t_object *sink = maxapi_host::create("bench.sink");
  maxapi_host::connect(src, 0, sink, 0);
  {
    Senders senders((int)state.range(0), reinterpret_cast<bench::Hop *>(src)->out);
    Cycles busy{senders, src, true}, quiet{senders, src, false};
    bench::alternate(state, busy, quiet, 1, "busy", "quiet");
  }
  maxapi_host::destroy(sink);
  maxapi_host::destroy(src);
}
BENCHMARK(BM_RewireWhileSending)->Arg(4)->Arg(16)->Arg(64)->Iterations(8)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
