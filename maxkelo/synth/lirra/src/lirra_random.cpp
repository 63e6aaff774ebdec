#include "lirra/lirra_random.h"

#include <ctime>

namespace {

// The seed, 1 when the program is loaded; updated by compare-and-swap so that
// draws from several threads always leave a valid state.
uint32_t seed = 1;

inline uint32_t next(uint32_t s)
{
  const uint32_t lo = 16807u * (s & 0xFFFFu);
  const uint32_t hi = 16807u * (s >> 16);
  uint32_t t = lo + ((hi & 0x7FFFu) << 16);
  if (t >= 0x80000000u)
    t -= 0x7FFFFFFFu;
  t += hi >> 15;
  if (t >= 0x80000000u)
    t -= 0x7FFFFFFFu;
  return t;
}

uint32_t advance()
{
  uint32_t old = __atomic_load_n(&seed, __ATOMIC_RELAXED);
  uint32_t t;
  do {
    t = next(old);
  } while (!__atomic_compare_exchange_n(&seed, &old, t, true, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED));
  return t;
}

} // namespace

extern "C" {

void random_setSeed(int32_t s)
{
  __atomic_store_n(&seed, static_cast<uint32_t>(s), __ATOMIC_SEQ_CST);
}

int32_t random_getSeed(void)
{
  return static_cast<int32_t>(__atomic_load_n(&seed, __ATOMIC_SEQ_CST));
}

int64_t random_init(void)
{
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  // The low 32 bits of the time, kept within the generator's valid seeds
  // 1 .. 2^31 - 2 (times from 2038 on would leave it otherwise).
  uint32_t s = static_cast<uint32_t>(now) % 0x7FFFFFFFu;
  if (s == 0)
    s = 1;
  random_setSeed(static_cast<int32_t>(s));
  return now;
}

double random_getBipolar(void)
{
  return advance() * 9.313225750491594e-10 - 1.0;
}

double random_getPositive(void)
{
  return advance() * 4.656612875245797e-10;
}

double random_getInRange(double low, double high)
{
  return low + advance() * ((high - low) * 4.656612875245797e-10);
}

} // extern "C"
