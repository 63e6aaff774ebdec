// Building blocks of the additive engine: parameter cells, the Park-Miller
// generator, the FFT-1 partial kernel and the voice pool.
#ifndef ADDLIB_BASE_H
#define ADDLIB_BASE_H

#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

namespace addlib {

constexpr double pi = 3.14159265358979323846;
constexpr double two_pi = 2.0 * pi;
constexpr double one_over_two_pi = 1.0 / two_pi;
constexpr double integer_phase_range = 2147483648.0; // one cycle
constexpr double integer_phase_range_inv = 1.0 / 2147483648.0;
constexpr int32_t integer_phase_max = 2147483647;

// Radians to an integer phase (truncation; one cycle is 2^31).
inline int32_t radians_to_integer_phase(double radians)
{
  return static_cast<int32_t>(radians * integer_phase_range * one_over_two_pi);
}
// Additions of integer phases wrap modulo 2^32.
inline int32_t phase_add(int32_t a, int64_t b)
{
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Results not above 2^-23 become 0.
inline float zero_tiny(float x)
{
  return x > 1.1920928955078125e-07f ? x : 0.0f;
}
inline float db_to_lin(float db)
{
  return zero_tiny(std::exp(db * 0.115129255f));
}
inline float transpose_midicents_to_freq(float cents)
{
  return std::exp(cents * 0.0005776227f);
}

// ---- parameter cells

template <class T> struct cell_limits {
  static T lowest() { return std::numeric_limits<T>::lowest(); }
  static T highest() { return std::numeric_limits<T>::max(); }
};
template <> struct cell_limits<double> {
  static double lowest() { return DBL_MIN; }
  static double highest() { return DBL_MAX; }
};
template <> struct cell_limits<float> {
  static float lowest() { return FLT_MIN; }
  static float highest() { return FLT_MAX; }
};
template <> struct cell_limits<bool> {
  static bool lowest() { return false; }
  static bool highest() { return true; }
};

// A scalar parameter: written on the main thread, taken once by the engine.
template <class T> class attribute {
public:
  explicit attribute(T value = T(), T minimum = cell_limits<T>::lowest(),
                     T maximum = cell_limits<T>::highest())
      : value_(value),
        minimum_(minimum),
        maximum_(maximum)
  {}
  void set_value(T v)
  {
    if (!(minimum_ == cell_limits<T>::lowest() && maximum_ == cell_limits<T>::highest()))
      v = v < minimum_ ? minimum_ : (v > maximum_ ? maximum_ : v);
    value_.store(v, std::memory_order_relaxed);
    int32_t expected = 0;
    while (!__atomic_compare_exchange_n(&changed_, &expected, 1, false, __ATOMIC_SEQ_CST,
                                        __ATOMIC_SEQ_CST)) {
      if (expected == 1)
        break;
      expected = 0;
    }
  }
  // Copies the value into *into when it changed since the last take.
  bool take(T *into)
  {
    int32_t expected = 1;
    if (!__atomic_compare_exchange_n(&changed_, &expected, 0, false, __ATOMIC_SEQ_CST,
                                     __ATOMIC_SEQ_CST))
      return false;
    *into = value_.load(std::memory_order_relaxed);
    return true;
  }
  bool changed() const { return __atomic_load_n(&changed_, __ATOMIC_SEQ_CST) == 1; }
  void mark_changed() { __atomic_store_n(&changed_, 1, __ATOMIC_SEQ_CST); }
  T peek() const { return value_.load(std::memory_order_relaxed); }
  T minimum() const { return minimum_; }
  T maximum() const { return maximum_; }

private:
  std::atomic<T> value_;
  T minimum_, maximum_;
  int32_t changed_ = 1;
};

// Longest list a list cell holds; longer lists are cut (set_value reports it).
constexpr size_t list_capacity = 4096;

// A list parameter of floats, published by triple buffering: the writer fills
// a slot of its own and swaps it in, the reader swaps the newest slot out, so
// neither ever touches storage the other is using. Storage is fixed at
// construction; nothing allocates afterwards.
class list_attribute {
public:
  explicit list_attribute(std::vector<float> initial = {},
                          float minimum = cell_limits<float>::lowest(),
                          float maximum = cell_limits<float>::highest())
      : minimum_(minimum),
        maximum_(maximum)
  {
    for (auto &s : slots_) {
      s.values.resize(list_capacity);
      s.size = 0;
    }
    set_value(initial.data(), initial.size());
  }
  // Returns the number of values kept (at most list_capacity).
  size_t set_value(const float *v, size_t n)
  {
    const size_t kept = n < list_capacity ? n : list_capacity;
    const bool bounded =
        !(minimum_ == cell_limits<float>::lowest() && maximum_ == cell_limits<float>::highest());
    slot &s = slots_[back_];
    for (size_t i = 0; i < kept; ++i) {
      float x = v[i];
      if (bounded)
        x = x < minimum_ ? minimum_ : (x > maximum_ ? maximum_ : x);
      s.values[i] = x;
    }
    s.size = kept;
    const int32_t previous = __atomic_exchange_n(&middle_, back_ | kNew, __ATOMIC_ACQ_REL);
    back_ = previous & kIndex;
    return kept;
  }
  size_t set_value(const std::vector<float> &v) { return set_value(v.data(), v.size()); }
  // Copies the newest list into *into (whose capacity must be list_capacity)
  // when one was published since the last take.
  bool take(std::vector<float> *into)
  {
    if (!(__atomic_load_n(&middle_, __ATOMIC_ACQUIRE) & kNew))
      return false;
    const int32_t previous = __atomic_exchange_n(&middle_, front_, __ATOMIC_ACQ_REL);
    front_ = previous & kIndex;
    const slot &s = slots_[front_];
    into->assign(s.values.begin(), s.values.begin() + static_cast<std::ptrdiff_t>(s.size));
    return true;
  }
  bool changed() const { return (__atomic_load_n(&middle_, __ATOMIC_ACQUIRE) & kNew) != 0; }
  void mark_changed()
  {
    // Republish the reader's newest list.
    int32_t m = __atomic_load_n(&middle_, __ATOMIC_ACQUIRE);
    if (!(m & kNew)) {
      slot &s = slots_[back_];
      const slot &f = slots_[front_];
      s.values = f.values;
      s.size = f.size;
      const int32_t previous = __atomic_exchange_n(&middle_, back_ | kNew, __ATOMIC_ACQ_REL);
      back_ = previous & kIndex;
    }
  }

private:
  static constexpr int32_t kNew = 4, kIndex = 3;
  struct slot {
    std::vector<float> values;
    size_t size;
  };
  slot slots_[3];
  int32_t back_ = 0;   // writer's
  int32_t middle_ = 1; // shared: index | kNew
  int32_t front_ = 2;  // reader's
  float minimum_, maximum_;
};

// ---- random numbers

// Park-Miller minimal standard generator.
class random_31 {
public:
  explicit random_31(uint32_t seed = 1) : state_(seed) {}
  void seed(uint32_t s) { state_ = s; }
  uint32_t generate()
  {
    state_ = static_cast<uint32_t>((static_cast<uint64_t>(state_) * 16807u) % 2147483647u);
    return state_;
  }
  uint32_t state() const { return state_; }

private:
  uint32_t state_;
};

struct random_float {
  static constexpr float rand_max_inv = 4.656612873077393e-10f; // 2^-31
};

// ---- FFT-1 partial kernel

struct complex_float {
  float re, im;
};

class fftmin1 {
public:
  static constexpr int tables_bits = 12;
  static constexpr int tables_size = 4096;
  static constexpr int max_coefs = 32;
  static constexpr int window_oversampling = 128;
  static constexpr int window_frequency_response_size = 8192;

  static const float *sine_table();                // 5121 entries
  static const float *cosine_table();              // sine_table() + 1024
  static const float *window_frequency_response(); // R(m) at entry 4096 + m

  static inline int table_index(int32_t phase)
  {
    return static_cast<int>((static_cast<uint32_t>(phase) >> 19) & 4095u);
  }
  // R at m / 128 bin (m in -4096 .. 4095); 0 outside.
  static inline float response(int m)
  {
    return m >= -4096 && m < 4096 ? window_frequency_response()[4096 + m] : 0.0f;
  }

  explicit fftmin1(int coefs = 8);
  void set_coefs(int c) { c_ = c < 0 ? 0 : (c > max_coefs ? max_coefs : c); }
  int coefs() const { return c_; }

  // Adds the spectrum of one Hann-windowed sinusoid at bin position d with
  // amplitude A and phase phi into X of B bins (half-width c).
  static void inject_partial(complex_float *X, int B, int32_t phi, int c, double d, float A);
  static void inject_continuous_partial(complex_float *X, int B, double d, float A, int32_t &phase,
                                        int c, double e);
  void inject_noise_partial(complex_float *X, int B, double d, float A, int c);
  void inject_noise_bin(complex_float *X, int B, int k, float A);
  static complex_float get_argument(int32_t phase);
  complex_float get_random_argument(float a);

private:
  uint32_t draw(random_31 &g, uint32_t range) { return g.generate() % (range + 1u); }
  random_31 index_generator_, phase_generator_;
  int c_;
};

// ---- voices

// Voices keyed by partial key, in key order. The entries live in a sorted
// array reserved for the voice count, so assignment allocates nothing.
template <class K> class voices {
public:
  struct voice {
    K key;
    int number;
    bool assigned, alive, releasing;
  };
  void resize(int count)
  {
    count_ = count > 0 ? count : 0;
    free_.clear();
    free_.reserve(static_cast<size_t>(count_));
    for (int i = 0; i < count_; ++i)
      free_.push_back(i);
    map_.clear();
    map_.reserve(static_cast<size_t>(count_));
  }
  int count() const { return count_; }
  void reset() { resize(count_); }
  void advance_status()
  {
    size_t out = 0;
    for (size_t i = 0; i < map_.size(); ++i) {
      voice v = map_[i];
      if (v.assigned) {
        v.assigned = false;
        v.alive = true;
        v.releasing = true;
      } else if (v.releasing) {
        free_.push_back(v.number);
        continue;
      }
      map_[out++] = v;
    }
    map_.resize(out);
  }
  // The voice number for a key, or -1; first is true when this call assigned
  // it in the current frame; aliveBefore whether it sounded in an earlier frame.
  int index_voice_assign(K key, bool &first, bool *aliveBefore = nullptr)
  {
    first = false;
    if (aliveBefore)
      *aliveBefore = false;
    auto it = lower(key);
    if (it != map_.end() && it->key == key) {
      voice &v = *it;
      if (aliveBefore)
        *aliveBefore = v.alive;
      if (v.assigned)
        return v.number;
      if (!v.alive)
        return -1;
      v.releasing = false;
      v.assigned = true;
      first = true;
      return v.number;
    }
    if (free_.empty())
      return -1;
    const int n = free_.back();
    free_.pop_back();
    map_.insert(it, voice{key, n, true, false, false});
    first = true;
    return n;
  }
  const std::vector<voice> &entries() const { return map_; }

private:
  typename std::vector<voice>::iterator lower(K key)
  {
    size_t lo = 0, hi = map_.size();
    while (lo < hi) {
      const size_t mid = (lo + hi) / 2;
      if (map_[mid].key < key)
        lo = mid + 1;
      else
        hi = mid;
    }
    return map_.begin() + static_cast<std::ptrdiff_t>(lo);
  }
  std::vector<voice> map_;
  std::vector<int> free_;
  int count_ = 0;
};

} // namespace addlib

#endif
