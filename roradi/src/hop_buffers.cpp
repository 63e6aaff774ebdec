// The windower.
#include "roradi/hop_buffers.h"

// Turns a stream of samples into a queue of windows, each paired with a stream position. The
// callback copies every window it is handed into its own queue, and push then moves what has
// gathered there into the result queue. Each constructor points the inherited callback at the
// object's own windowCallback.
void Windower::Callback::operator()(const float *window, std::size_t length, const float *,
                                    std::size_t)
{
  // Built in place: the queue's vector is the window's only handle.
  dorix::DoriXVector<float> &copy = queue.emplace_back(static_cast<int>(length), 0.0f, true);
  for (std::size_t i = 0; i < length; ++i)
    copy[static_cast<int>(i)] = window[i];
}

Windower::Windower()
{
  callback = &windowCallback;
}

Windower::Windower(std::size_t hop_) : CallbackHopBuffer<float>(hop_)
{
  callback = &windowCallback;
}

Windower::Windower(std::size_t length, std::size_t hop_) : CallbackHopBuffer<float>(length, hop_)
{
  callback = &windowCallback;
}

Windower::Windower(std::size_t length, std::size_t hop_, float value)
    : CallbackHopBuffer<float>(length, hop_, value)
{
  callback = &windowCallback;
}

Windower::~Windower()
{
  windowCallback.clear();
  ResultQueue::clear();
}

void Windower::push(const float &x)
{
  CallbackHopBuffer<float>::push(x);
  while (!windowCallback.empty()) {
    // sampleCount is raised only after this loop, so it still excludes x: with capacity 5, a
    // window delivered at count 4 gets position 0.
    ResultQueue::push({static_cast<std::uint64_t>(sampleCount - capacity + 1),
                       std::move(windowCallback.front())});
    windowCallback.pop();
  }
  ++sampleCount;
}

void Windower::reset()
{
  count = 0;
  filled = false;
  sampleCount = 0;
}

void Windower::restart(std::size_t length, std::size_t hop_)
{
  // Both arrays are allocated before any member changes, so a failed allocation leaves the buffer
  // as it was. sampleCount and queued windows carry over.
  std::unique_ptr<float[]> ring(new float[length]), win(new float[length]);
  buffer = std::move(ring);
  window = std::move(win);
  capacity = length;
  position = 0;
  hop = hop_;
  count = 0;
  filled = false;
}
