// Preloaded into maxhost by its tests (LD_PRELOAD), never shipped: the
// process's operator new numbered $MAXHOST_TEST_FAIL_NEW (from 0, counted
// over every thread from the first call) fails as memory running out does,
// and the file named by $MAXHOST_TEST_FAIL_MARK is made when it has.
#include <atomic>
#include <cstdlib>
#include <new>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Calls left before the one that fails; below 0 none fails. Set as this
// library starts, after the libraries maxhost links (the layer's load-time
// work is not counted: it runs before main, where nothing could catch).
std::atomic<long> left{-1};

__attribute__((constructor)) void arm()
{
  if (const char *v = std::getenv("MAXHOST_TEST_FAIL_NEW"))
    left.store(std::atol(v));
}

bool fails()
{
  if (left.load(std::memory_order_relaxed) < 0)
    return false;
  if (left.fetch_sub(1) != 0)
    return false;
  if (const char *mark = std::getenv("MAXHOST_TEST_FAIL_MARK")) {
    const int fd = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
      close(fd);
  }
  return true;
}

void *allocate(std::size_t n)
{
  return std::malloc(n ? n : 1);
}

void *allocate(std::size_t n, std::align_val_t a)
{
  void *p = nullptr;
  const std::size_t align = static_cast<std::size_t>(a);
  return posix_memalign(&p, align < sizeof(void *) ? sizeof(void *) : align, n ? n : 1) == 0
             ? p
             : nullptr;
}

} // namespace

void *operator new(std::size_t n)
{
  void *p = fails() ? nullptr : allocate(n);
  if (!p)
    throw std::bad_alloc();
  return p;
}
void *operator new[](std::size_t n)
{
  return ::operator new(n);
}
void *operator new(std::size_t n, const std::nothrow_t &) noexcept
{
  return fails() ? nullptr : allocate(n);
}
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept
{
  return fails() ? nullptr : allocate(n);
}
void *operator new(std::size_t n, std::align_val_t a)
{
  void *p = fails() ? nullptr : allocate(n, a);
  if (!p)
    throw std::bad_alloc();
  return p;
}
void *operator new[](std::size_t n, std::align_val_t a)
{
  return ::operator new(n, a);
}
void *operator new(std::size_t n, std::align_val_t a, const std::nothrow_t &) noexcept
{
  return fails() ? nullptr : allocate(n, a);
}
void *operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t &) noexcept
{
  return fails() ? nullptr : allocate(n, a);
}
void operator delete(void *p) noexcept
{
  std::free(p);
}
void operator delete[](void *p) noexcept
{
  std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
  std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
  std::free(p);
}
void operator delete(void *p, std::align_val_t) noexcept
{
  std::free(p);
}
void operator delete[](void *p, std::align_val_t) noexcept
{
  std::free(p);
}
void operator delete(void *p, std::size_t, std::align_val_t) noexcept
{
  std::free(p);
}
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept
{
  std::free(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept
{
  std::free(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept
{
  std::free(p);
}
void operator delete(void *p, std::align_val_t, const std::nothrow_t &) noexcept
{
  std::free(p);
}
void operator delete[](void *p, std::align_val_t, const std::nothrow_t &) noexcept
{
  std::free(p);
}
