// A watchdog for the threaded container tests: a run that hangs ends the
// process, said, instead of stopping the suite.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "testing/wait.h"

namespace kelotest {

// Ends the process when its scope is not left within the hang bound: a
// deadlock fails the test instead of stopping the run.
class Watchdog {
public:
  explicit Watchdog(const char *what)
      : thread_([this, what] {
          using Clock = std::chrono::steady_clock;
          const Clock::time_point start = Clock::now();
          std::unique_lock<std::mutex> lock(m_);
          // The bound follows the build and the load, asked again when it
          // runs out, as a load that came meanwhile lengthens it.
          Clock::time_point end = tavotest::hangDeadline();
          while (!cv_.wait_until(lock, end, [this] { return done_; })) {
            end = start + std::chrono::duration_cast<Clock::duration>(tavotest::hangBound());
            if (end <= Clock::now()) {
              std::fprintf(stderr, "hangs: %s\n", what);
              std::_Exit(1);
            }
          }
        })
  {}
  ~Watchdog()
  {
    {
      std::lock_guard<std::mutex> lock(m_);
      done_ = true;
    }
    cv_.notify_one();
    thread_.join();
  }
  Watchdog(const Watchdog &) = delete;
  Watchdog &operator=(const Watchdog &) = delete;

private:
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

} // namespace kelotest
