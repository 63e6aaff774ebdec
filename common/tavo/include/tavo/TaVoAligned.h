// Frame buffers on cache-line boundaries: the vector kernels reading and
// writing them then never split a load or a store across two lines, whatever
// the heap hands out.
#ifndef TAVO_TAVOALIGNED_H
#define TAVO_TAVOALIGNED_H

#include <cstddef>
#include <limits>
#include <new>
#include <vector>

template <class T> struct TaVoLineAllocator {
  using value_type = T;
  static constexpr std::size_t kAlign = 64;
  TaVoLineAllocator() noexcept = default;
  template <class U> TaVoLineAllocator(const TaVoLineAllocator<U> &) noexcept {}
  T *allocate(std::size_t n)
  {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
      throw std::bad_alloc();
    return static_cast<T *>(::operator new(n * sizeof(T), std::align_val_t(kAlign)));
  }
  void deallocate(T *p, std::size_t) noexcept { ::operator delete(p, std::align_val_t(kAlign)); }
  template <class U> bool operator==(const TaVoLineAllocator<U> &) const noexcept { return true; }
  template <class U> bool operator!=(const TaVoLineAllocator<U> &) const noexcept { return false; }
};

using TaVoFrameBuffer = std::vector<float, TaVoLineAllocator<float>>;

#endif
