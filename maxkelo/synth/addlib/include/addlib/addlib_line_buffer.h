// Float buffers on a 64-byte line, for the FFT's inputs and outputs: its
// vector passes then never split a load or a store over two lines, whatever
// the heap hands out.
#ifndef ADDLIB_LINE_BUFFER_H
#define ADDLIB_LINE_BUFFER_H

#include <cstddef>
#include <limits>
#include <new>
#include <vector>

namespace addlib {

template <class T> struct line_allocator {
  using value_type = T;
  static constexpr std::size_t alignment = 64;
  line_allocator() noexcept = default;
  template <class U> line_allocator(const line_allocator<U> &) noexcept {}
  T *allocate(std::size_t n)
  {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
      throw std::bad_alloc();
    return static_cast<T *>(::operator new(n * sizeof(T), std::align_val_t(alignment)));
  }
  void deallocate(T *p, std::size_t) noexcept { ::operator delete(p, std::align_val_t(alignment)); }
  template <class U> bool operator==(const line_allocator<U> &) const noexcept { return true; }
  template <class U> bool operator!=(const line_allocator<U> &) const noexcept { return false; }
};

using line_buffer = std::vector<float, line_allocator<float>>;

} // namespace addlib

#endif
