// Sample buffers that cut a stream of samples, pushed one at a time, into
// overlapping windows at a fixed hop: a ring, a ring that calls back with
// every window, and a windower that queues its windows.
#ifndef RORADI_HOP_BUFFERS_H
#define RORADI_HOP_BUFFERS_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>

#include "dorix/dorix_dense_vector"

// A ring of `capacity` samples; `position` is the next write index. A ring
// without storage takes nothing.
template <class T> class CircularBuffer {
public:
  CircularBuffer() = default;
  explicit CircularBuffer(std::size_t n) : buffer(new T[n]), capacity(n) {}
  CircularBuffer(std::size_t n, const T &value) : CircularBuffer(n)
  {
    for (std::size_t i = 0; i < n; ++i)
      buffer[i] = value;
  }
  CircularBuffer(const CircularBuffer &) = delete;
  CircularBuffer &operator=(const CircularBuffer &) = delete;
  virtual ~CircularBuffer() = default;

  virtual void push(const T &x)
  {
    if (capacity == 0)
      return;
    buffer[position] = x;
    position = (position + 1) % capacity;
  }
  virtual void push(const T *x, std::size_t n)
  {
    for (std::size_t i = 0; i < n; ++i)
      push(x[i]);
  }

  std::unique_ptr<T[]> buffer;
  std::size_t capacity = 0;
  std::size_t position = 0;
};

// Called with every window: fresh points at its last freshCount samples,
// the ones that arrived since the previous call.
template <class T> class AbstractHopBufferCallback {
public:
  virtual void operator()(const T *window, std::size_t length, const T *fresh,
                          std::size_t freshCount) = 0;
  virtual ~AbstractHopBufferCallback() = default;
};

// A ring that calls back with its whole contents, oldest first, once it has
// been filled and then every `hop` samples, inside the push that completes
// the window.
template <class T> class CallbackHopBuffer : public CircularBuffer<T> {
public:
  using CircularBuffer<T>::push;
  CallbackHopBuffer() = default;
  explicit CallbackHopBuffer(std::size_t hop_) : hop(hop_) {}
  CallbackHopBuffer(std::size_t length, std::size_t hop_,
                    AbstractHopBufferCallback<T> *callback_ = nullptr)
      : CircularBuffer<T>(length),
        hop(hop_),
        callback(callback_),
        window(new T[length])
  {}
  CallbackHopBuffer(std::size_t length, std::size_t hop_, const T &value,
                    AbstractHopBufferCallback<T> *callback_ = nullptr)
      : CircularBuffer<T>(length, value),
        hop(hop_),
        callback(callback_),
        window(new T[length])
  {}

  void push(const T &x) override
  {
    const std::size_t n = this->capacity;
    if (n == 0)
      return;
    this->buffer[this->position] = x;
    this->position = (this->position + 1) % n;
    ++count;
    if (!filled) {
      if (count == n) {
        count = 0;
        unroll();
        if (callback)
          (*callback)(window.get(), n, window.get(), n);
        filled = true;
      }
    } else if (count == hop) {
      count = 0;
      unroll();
      // A hop longer than the window: only the window's samples are fresh.
      const std::size_t fresh = hop < n ? hop : n;
      if (callback)
        (*callback)(window.get(), n, window.get() + (n - fresh), fresh);
    }
  }

  std::size_t hop = 0;
  std::size_t count = 0; // samples since the last window
  AbstractHopBufferCallback<T> *callback = nullptr;
  std::unique_ptr<T[]> window;
  bool filled = false; // the first window has been delivered

protected:
  // The ring into window, oldest sample first.
  void unroll()
  {
    const std::size_t n = this->capacity, p = this->position;
    for (std::size_t i = p; i < n; ++i)
      window[i - p] = this->buffer[i];
    for (std::size_t i = 0; i < p; ++i)
      window[n - p + i] = this->buffer[i];
  }
};

// A first-in first-out queue.
template <class T> class ResultQueue {
public:
  void push(T x) { queue.push_back(std::move(x)); }
  T &front() { return queue.front(); }
  void pop() { queue.pop_front(); }
  bool empty() const { return queue.empty(); }
  std::size_t size() const { return queue.size(); }
  void clear() { queue.clear(); }

protected:
  std::deque<T> queue;
};

// A hop buffer that queues every window with the index of its first sample,
// counted from 0 at construction or the last reset.
class Windower : public CallbackHopBuffer<float>,
                 public ResultQueue<std::pair<std::uint64_t, dorix::DoriXVector<float>>> {
public:
  // Queues a copy of every window it is given.
  class Callback : public AbstractHopBufferCallback<float>,
                   public ResultQueue<dorix::DoriXVector<float>> {
  public:
    void operator()(const float *window, std::size_t length, const float *fresh,
                    std::size_t freshCount) override;
  };

  using CircularBuffer<float>::push;
  using ResultQueue::empty;
  using ResultQueue::front;
  using ResultQueue::pop;
  using ResultQueue::size;
  Windower();
  explicit Windower(std::size_t hop);
  Windower(std::size_t length, std::size_t hop);
  Windower(std::size_t length, std::size_t hop, float value);
  ~Windower() override;

  void push(const float &x) override;
  // The next window needs `capacity` new samples, indices start again at 0.
  void reset();
  // Fresh buffers of a new length and hop, filling from the start; the
  // sample count and the queued windows stay.
  void restart(std::size_t length, std::size_t hop);

  Callback windowCallback;
  std::size_t sampleCount = 0; // samples pushed since construction or reset
};

#endif
