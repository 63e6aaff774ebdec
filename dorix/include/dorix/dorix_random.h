// Random numbers: the 48-bit linear congruential engine and uniform draws.
#ifndef DORIX_DORIX_RANDOM_H
#define DORIX_DORIX_RANDOM_H

#include <cstdint>

namespace dorix {
namespace random {

// state = (state * 0x5DEECE66D + 11) mod 2^48.
class rand48 {
public:
  explicit rand48(std::uint64_t seed = 0x1330E) : state_(seed & kMask) {}
  std::uint64_t step()
  {
    state_ = (state_ * 0x5DEECE66DULL + 11u) & kMask;
    return state_;
  }
  std::uint64_t state() const { return state_; }

private:
  static constexpr std::uint64_t kMask = (std::uint64_t(1) << 48) - 1;
  std::uint64_t state_;
};

// Uniform values in [0, 1): (state >> 17, as a signed 32-bit integer) * 2^-31.
template <class Engine, class T = double> class uniform_01 {
public:
  explicit uniform_01(Engine &e) : engine_(e) {}
  T operator()()
  {
    const std::uint64_t s = engine_.step();
    return static_cast<T>(static_cast<std::int32_t>(static_cast<std::uint32_t>(s >> 17))) * factor_;
  }

private:
  Engine &engine_;
  T factor_ = static_cast<T>(1.0 / 2147483648.0);
};

} // namespace random
} // namespace dorix

#endif
