// Bounds a call that may block in the open of a FIFO: the test fails instead
// of hanging.
#ifndef TESTING_FIFO_H
#define TESTING_FIFO_H

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace tavotest {

// Runs `call` on a thread of its own; true when it returns within `seconds`.
// A call still blocked then in the open of `fifo` is let go by a writer that
// closes at once (the reader sees an empty file), and is waited for.
inline bool endsWithin(double seconds, const std::string &fifo, const std::function<void()> &call)
{
  std::atomic<bool> done{false};
  std::thread t([&] {
    call();
    done = true;
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const bool ended = done;
  while (!done) {
    const int w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (w >= 0)
      close(w);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  t.join();
  return ended;
}

} // namespace tavotest

#endif
