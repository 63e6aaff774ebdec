#include "kelodata/keloSize.h"

#include <atomic>
#include <cstdio>

#include <sys/sysinfo.h>

namespace {

// Below the largest block an allocator takes (1 TiB under the sanitizers),
// and small enough that rows x columns x 128 frames of floats stay below 2^31.
const size_t kCeiling = ((size_t)1 << 40) - ((size_t)1 << 30);
// Smaller requests are not weighed against the available memory.
const long long kWeighFrom = 64LL << 20;

std::atomic<size_t> presetLimit{0};

// MemAvailable and SwapFree from the kernel, or the free memory that sysinfo
// reports.
size_t availableBytes()
{
  size_t total = 0;
  bool found = false;
  if (FILE *f = std::fopen("/proc/meminfo", "r")) {
    char line[128];
    while (std::fgets(line, sizeof line, f)) {
      unsigned long long kb = 0;
      if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1 ||
          std::sscanf(line, "SwapFree: %llu kB", &kb) == 1) {
        total += (size_t)kb * 1024;
        found = true;
      }
    }
    std::fclose(f);
  }
  if (!found) {
    struct sysinfo si;
    if (sysinfo(&si) == 0)
      total = ((size_t)si.freeram + si.bufferram + si.freeswap) * si.mem_unit;
    else
      total = kCeiling;
  }
  return total;
}

} // namespace

size_t keloSize_maxBytes(void)
{
  size_t preset = presetLimit.load(std::memory_order_relaxed);
  return preset && preset < kCeiling ? preset : kCeiling;
}

void keloSize_setMaxBytes(size_t bytes)
{
  presetLimit.store(bytes, std::memory_order_relaxed);
}

long long keloSize_product(long long a, long long b, size_t elementBytes)
{
  if (a < 0 || b < 0)
    return -1;
  long long n = 0, bytes = 0;
  if (__builtin_mul_overflow(a, b, &n) ||
      __builtin_mul_overflow(n, (long long)(elementBytes ? elementBytes : 1), &bytes) ||
      (unsigned long long)bytes > keloSize_maxBytes())
    return -1;
  return n;
}

long long keloSize_sum(long long a, long long b, size_t elementBytes)
{
  if (a < 0 || b < 0)
    return -1;
  long long n = 0;
  if (__builtin_add_overflow(a, b, &n))
    return -1;
  return keloSize_product(n, 1, elementBytes);
}

int keloSize_fits(long long bytes)
{
  if (bytes < 0 || (unsigned long long)bytes > keloSize_maxBytes())
    return 0;
  if (bytes < kWeighFrom || presetLimit.load(std::memory_order_relaxed))
    return 1;
  return (unsigned long long)bytes <= availableBytes() ? 1 : 0;
}
