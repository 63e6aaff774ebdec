// A program run by test_barrier.cpp: installs a system call filter that lets
// the registration of the process barrier pass and refuses the barrier
// itself ("barrier"), or that and the process-wide one too ("both"), then
// connects and frees receivers of an outlet that four threads send through.
// "before": the filter is installed, then the program runs again, so that
// the library loads under it. Exits 0 once every free has returned and no
// send reached a freed receiver; 77 where no filter can be installed.
#include "box_classes.h"
#include "ext.h"
#include "maxapi_host.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/membarrier.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
#error "no audit architecture for this processor"
#endif

bool install_filter(bool refuse_global)
{
  // The low word of the first argument (little-endian): membarrier's cmd.
  const unsigned refused2 =
      refuse_global ? MEMBARRIER_CMD_GLOBAL : MEMBARRIER_CMD_PRIVATE_EXPEDITED;
  sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_membarrier, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, refused2, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
  };
  sock_fprog prog{(unsigned short)(sizeof code / sizeof code[0]), code};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0) {
    std::fprintf(stderr, "no filter: %s\n", std::strerror(errno));
    return false;
  }
  // The filter as meant: the registration passes, the barrier does not.
  return syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0 &&
         syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0;
}

struct Source {
  t_object ob;
  void *out;
};

t_class *source_class, *sink_class;

void *source_new()
{
  Source *x = static_cast<Source *>(object_alloc(source_class));
  x->out = outlet_new(x, nullptr);
  return x;
}

// Counts in memory of its own, which its free gives back.
struct Sink {
  t_object ob;
  std::atomic<long> *count; // several threads may send into it
};

std::atomic<const void *> freed_sink{nullptr};
std::atomic<long> received{0}, after_free{0};

void *sink_new()
{
  Sink *x = static_cast<Sink *>(object_alloc(sink_class));
  x->count = new std::atomic<long>(0);
  return x;
}

void sink_free(Sink *x)
{
  freed_sink = x;
  delete x->count;
  x->count = nullptr;
}

void sink_int(Sink *x, long)
{
  if (freed_sink == x)
    ++after_free;
  ++*x->count;
  ++received;
}

int run()
{
  using boxclasses::registerBox;
  source_class = registerBox("child.source", (method)source_new, nullptr, sizeof(Source), {});
  sink_class = registerBox("child.sink", (method)sink_new, (method)sink_free, sizeof(Sink),
                           {{(method)sink_int, "int", A_LONG}});
  t_object *src = maxapi_host::create("child.source");
  t_object *stay = maxapi_host::create("child.sink");
  maxapi_host::connect(src, 0, stay, 0);
  void *out = reinterpret_cast<Source *>(src)->out;
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      while (!stop)
        outlet_int(out, 1);
    });
  auto received_more = [](long n) {
    const long from = received;
    while (received < from + n)
      std::this_thread::yield();
  };
  received_more(1000);
  // The first change meets the refusal; the later ones go on without it.
  for (int round = 0; round < 20; ++round) {
    freed_sink = nullptr;
    t_object *sink = maxapi_host::create("child.sink");
    maxapi_host::connect(src, 0, sink, 0);
    received_more(100);
    object_free(sink);
  }
  stop = true;
  for (std::thread &t : threads)
    t.join();
  maxapi_host::destroy(src);
  maxapi_host::destroy(stay);
  std::printf("frees done, %ld sends after a free\n", after_free.load());
  return after_free == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
  if (argc < 2)
    return 2;
  const bool both = std::strcmp(argv[1], "both") == 0;
  const bool filtered = argc > 2 && std::strcmp(argv[2], "filtered") == 0;
  const bool before = argc > 2 && std::strcmp(argv[2], "before") == 0;
  if (!filtered && !install_filter(both))
    return 77;
  if (before) {
    char filtered_arg[] = "filtered";
    char *args[] = {argv[0], argv[1], filtered_arg, nullptr};
    execv("/proc/self/exe", args);
    std::perror("execv");
    return 2;
  }
  return run();
}
