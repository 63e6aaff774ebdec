// Checks that a piece of code allocates nothing and makes no system call.
//
// Heap allocations are counted by replacing the global operator new and
// delete (and, outside AddressSanitizer and ThreadSanitizer builds, malloc,
// calloc and realloc) for the whole test binary, externals loaded into it
// included. Only the thread that armed the counter is counted.
//
// FailAt(n) makes this thread's operator new numbered n (from 0) since its
// construction fail while it is alive: the throwing forms throw
// std::bad_alloc, the nothrow forms return null. Only that one fails, and
// fired() tells whether it came. malloc and its kin do not fail with it:
// JUCE's own arrays take their memory from them and do not check it.
// callFailingAt(n, call) runs call with FailAt(n) and tells what came of it.
// FailMallocAt(n) makes this thread's malloc, calloc or realloc numbered n
// return null instead, for code that checks them; only outside sanitizer
// builds (kMallocFails), where the sanitizer owns malloc. FailCallocAt(n,
// bytes) does so for its calloc numbered n among those of that many bytes
// (the entries or buckets of one of our C tables), for code that runs
// beside JUCE's arrays, which do not check their memory.
//
// System calls are caught by running the code in a forked child under a
// seccomp filter that traps every system call but exit; the trap records the
// call's number for the parent.
//
// The replacement functions are defined here: include this header in exactly
// one source file of a test binary.
#ifndef TESTING_NOALLOC_H
#define TESTING_NOALLOC_H

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Under AddressSanitizer or ThreadSanitizer the sanitizer owns malloc.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAVO_NOALLOC_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TAVO_NOALLOC_SANITIZER 1
#endif
#endif

namespace tavotest::noalloc {

inline thread_local bool armed = false;
inline thread_local long allocations = 0;

inline void count()
{
  if (armed)
    ++allocations;
}

inline thread_local long failIn = -1; // operator news before the one that fails, or -1

// Counts an operator new: false when it is to fail.
inline bool countNew()
{
  count();
  return failIn < 0 || failIn-- != 0;
}

inline thread_local long mallocFailIn = -1; // mallocs before the one that fails, or -1

// Counts a malloc, calloc or realloc: false when it is to fail.
inline bool countMalloc()
{
  count();
  return mallocFailIn < 0 || mallocFailIn-- != 0;
}

inline thread_local long callocFailIn = -1;          // callocs before the one that fails, or -1
inline thread_local std::size_t callocFailBytes = 0; // of the size counted

// Counts a calloc: false when it is to fail.
inline bool countCalloc(std::size_t bytes)
{
  return callocFailIn < 0 || bytes != callocFailBytes || callocFailIn-- != 0;
}

// Counts the allocations of this thread while alive.
class Counter {
public:
  Counter()
  {
    allocations = 0;
    armed = true;
  }
  ~Counter() { armed = false; }
  Counter(const Counter &) = delete;
  Counter &operator=(const Counter &) = delete;
  long count() const { return allocations; }
};

// Makes this thread's operator new numbered n from now fail while alive.
class FailAt {
public:
  explicit FailAt(long n) { failIn = n; }
  ~FailAt() { failIn = -1; }
  FailAt(const FailAt &) = delete;
  FailAt &operator=(const FailAt &) = delete;
  bool fired() const { return failIn < 0; }
};

// What a call did with allocation n failing: whether it made that many
// allocations, and the exception that left it ("" for none).
struct FailedCall {
  bool reached = false;
  std::string escaped;
};

// Runs call() with this thread's operator new numbered n failing.
template <class Call> FailedCall callFailingAt(long n, Call &&call)
{
  FailedCall o;
  try {
    FailAt fail(n);
    call();
    o.reached = fail.fired();
  } catch (const std::exception &e) {
    o.escaped = e.what();
    o.reached = true;
  } catch (...) {
    o.escaped = "an exception";
    o.reached = true;
  }
  return o;
}

// Makes this thread's malloc (calloc, realloc) numbered n from now return
// null while alive; nothing where kMallocFails is false.
class FailMallocAt {
public:
  explicit FailMallocAt(long n) { mallocFailIn = n; }
  ~FailMallocAt() { mallocFailIn = -1; }
  FailMallocAt(const FailMallocAt &) = delete;
  FailMallocAt &operator=(const FailMallocAt &) = delete;
  bool fired() const { return mallocFailIn < 0; }
};

// Makes this thread's calloc numbered n of that size from now return null
// while alive; nothing where kMallocFails is false.
class FailCallocAt {
public:
  FailCallocAt(long n, std::size_t bytes)
  {
    callocFailBytes = bytes;
    callocFailIn = n;
  }
  ~FailCallocAt() { callocFailIn = -1; }
  FailCallocAt(const FailCallocAt &) = delete;
  FailCallocAt &operator=(const FailCallocAt &) = delete;
  bool fired() const { return callocFailIn < 0; }
};

#ifdef TAVO_NOALLOC_SANITIZER
inline constexpr bool kMallocFails = false;
#else
inline constexpr bool kMallocFails = true;
#endif

} // namespace tavotest::noalloc

// ---- allocation functions

#ifdef TAVO_NOALLOC_SANITIZER
// The sanitizer owns malloc; operator new is counted and passed to it.
namespace tavotest::noalloc {
inline void *rawAlloc(std::size_t n)
{
  return std::malloc(n ? n : 1);
}
inline void *rawAligned(std::size_t a, std::size_t n)
{
  void *p = nullptr;
  return posix_memalign(&p, a, n ? n : 1) == 0 ? p : nullptr;
}
inline void rawFree(void *p)
{
  std::free(p);
}
} // namespace tavotest::noalloc
#else
extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void *__libc_memalign(std::size_t, std::size_t);
void __libc_free(void *);

void *malloc(std::size_t n)
{
  if (!tavotest::noalloc::countMalloc()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(n);
}
void *calloc(std::size_t n, std::size_t m)
{
  if (!tavotest::noalloc::countMalloc() || !tavotest::noalloc::countCalloc(n * m)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(n, m);
}
void *realloc(void *p, std::size_t n)
{
  if (!tavotest::noalloc::countMalloc()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(p, n);
}
void free(void *p)
{
  __libc_free(p);
}
}
namespace tavotest::noalloc {
inline void *rawAlloc(std::size_t n)
{
  return __libc_malloc(n ? n : 1);
}
inline void *rawAligned(std::size_t a, std::size_t n)
{
  return __libc_memalign(a, n ? n : 1);
}
inline void rawFree(void *p)
{
  __libc_free(p);
}
} // namespace tavotest::noalloc
#endif

void *operator new(std::size_t n)
{
  if (!tavotest::noalloc::countNew())
    throw std::bad_alloc();
  if (void *p = tavotest::noalloc::rawAlloc(n))
    return p;
  throw std::bad_alloc();
}
void *operator new[](std::size_t n)
{
  return ::operator new(n);
}
void *operator new(std::size_t n, const std::nothrow_t &) noexcept
{
  return tavotest::noalloc::countNew() ? tavotest::noalloc::rawAlloc(n) : nullptr;
}
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept
{
  return tavotest::noalloc::countNew() ? tavotest::noalloc::rawAlloc(n) : nullptr;
}
void *operator new(std::size_t n, std::align_val_t a)
{
  if (!tavotest::noalloc::countNew())
    throw std::bad_alloc();
  if (void *p = tavotest::noalloc::rawAligned(static_cast<std::size_t>(a), n))
    return p;
  throw std::bad_alloc();
}
void *operator new[](std::size_t n, std::align_val_t a)
{
  return ::operator new(n, a);
}
void *operator new(std::size_t n, std::align_val_t a, const std::nothrow_t &) noexcept
{
  return tavotest::noalloc::countNew()
             ? tavotest::noalloc::rawAligned(static_cast<std::size_t>(a), n)
             : nullptr;
}
void *operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t &) noexcept
{
  return tavotest::noalloc::countNew()
             ? tavotest::noalloc::rawAligned(static_cast<std::size_t>(a), n)
             : nullptr;
}
void operator delete(void *p) noexcept
{
  tavotest::noalloc::rawFree(p);
}
void operator delete[](void *p) noexcept
{
  tavotest::noalloc::rawFree(p);
}
void operator delete(void *p, std::size_t) noexcept
{
  tavotest::noalloc::rawFree(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
  tavotest::noalloc::rawFree(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept
{
  tavotest::noalloc::rawFree(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept
{
  tavotest::noalloc::rawFree(p);
}
void operator delete(void *p, std::align_val_t) noexcept
{
  tavotest::noalloc::rawFree(p);
}
void operator delete[](void *p, std::align_val_t) noexcept
{
  tavotest::noalloc::rawFree(p);
}
void operator delete(void *p, std::size_t, std::align_val_t) noexcept
{
  tavotest::noalloc::rawFree(p);
}
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept
{
  tavotest::noalloc::rawFree(p);
}

// ---- system calls

namespace tavotest::noalloc {

enum class SyscallResult { none, made, unavailable };

namespace detail {

inline volatile long *trappedCall = nullptr;

inline void onSigsys(int, siginfo_t *info, void *)
{
  *trappedCall = info->si_syscall;
  syscall(SYS_exit_group, 3);
}

} // namespace detail

// Runs body() in a forked child where any system call but exit ends the
// child; on `made`, *number is the first call's number. `unavailable` when
// the filter cannot be installed here.
template <class F> SyscallResult runWithoutSyscalls(F &&body, long *number)
{
  volatile long *shared = static_cast<volatile long *>(
      mmap(nullptr, sizeof(long), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  if (shared == MAP_FAILED)
    return SyscallResult::unavailable;
  *shared = -1;
  const pid_t pid = fork();
  if (pid < 0) {
    munmap(const_cast<long *>(shared), sizeof(long));
    return SyscallResult::unavailable;
  }
  if (pid == 0) {
    detail::trappedCall = shared;
    struct sigaction sa = {};
    sa.sa_sigaction = detail::onSigsys;
    sa.sa_flags = SA_SIGINFO;
    sigaction(SIGSYS, &sa, nullptr);
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_exit_group, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_exit, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
    };
    sock_fprog prog = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &prog) != 0)
      syscall(SYS_exit_group, 2);
    body();
    syscall(SYS_exit_group, 0);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const long trapped = *shared;
  munmap(const_cast<long *>(shared), sizeof(long));
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
    return SyscallResult::none;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 2)
    return SyscallResult::unavailable;
  if (number)
    *number = trapped;
  return SyscallResult::made;
}

} // namespace tavotest::noalloc

#endif
