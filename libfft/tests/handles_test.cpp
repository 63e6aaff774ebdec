// Setup sources: global pools, setup lists and caches, their sharing, release
// passes and use from several threads.
#include "fft_setups.h"
#include "libfft/libfft.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace lfi = libfft_implementation;

namespace {

template <class Pool> size_t count(Pool &p)
{
  return p.setups.size();
}
template <class Pool> size_t count(Pool &p, int n)
{
  size_t c = 0;
  for (auto *s : p.setups)
    c += s->size == n;
  return c;
}
lfi::ListInfo *as_list(fft_list_s *h)
{
  return static_cast<lfi::ListInfo *>(h);
}
lfi::CachedInfo *as_cache(fft_list_s *h)
{
  return static_cast<lfi::CachedInfo *>(h);
}

std::vector<float> ramp(int n)
{
  std::vector<float> x(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    x[i] = float(std::sin(0.1 * i) + 0.01 * i);
  return x;
}

// Forward then inverse in place; true when the input comes back.
bool round_trip(int n, fft_list_s *h)
{
  auto x = ramp(n);
  const auto x0 = x;
  if (!libfft::realfft(x.data(), x.data(), n, 1, h) ||
      !libfft::realfft(x.data(), x.data(), n, -1, h))
    return false;
  for (int i = 0; i < n; ++i)
    if (std::fabs(x[i] - x0[i]) > 1e-4f)
      return false;
  return true;
}

TEST(LibfftHandles, ListsHoldWhatWasBuiltAhead)
{
  fft_list_s *h = lf_create_fft_list(1024, 0);
  lfi::ListInfo *l = as_list(h);
  EXPECT_EQ(count(l->ou_f), 10u);
  EXPECT_EQ(count(l->mac_f), 10u);
  EXPECT_EQ(count(l->ou_d) + count(l->mac_d) + count(l->netlib_f) + count(l->netlib_d), 0u);
  for (int n = 2; n <= 1024; n *= 2)
    EXPECT_TRUE(round_trip(n, h)) << n;
  std::vector<float> a(2048, 1.f), b(2048, 2.f);
  EXPECT_EQ(0, libfft::realfft(a.data(), b.data(), 2048, 1, h));
  EXPECT_EQ(0, libfft::realfft(a.data(), b.data(), 1000, 1, h));
  EXPECT_EQ(b, std::vector<float>(2048, 2.f));
  double d[4] = {1, 2, 3, 4};
  EXPECT_EQ(0, libfft::realfft(d, d, 4, 1, h)) << "no double setups";

  // Extending twice by 1000: one mixed-radix setup, found the second time.
  lf_extend_fft_list_f(h, 1000);
  lf_extend_fft_list_f(h, 1000);
  EXPECT_EQ(count(l->netlib_f, 1000), 1u);
  EXPECT_EQ(l->netlib_f.setups.front()->work.size(), 1u);
  EXPECT_TRUE(round_trip(1000, h));
  // Sizes that are not powers of two get no DCT setup.
  EXPECT_EQ(count(l->ou_f, 1000), 0u);
  // Ignored: non-positive sizes, a null handle, a cache handle.
  fft_list_s *cache = lf_create_cache();
  lf_extend_fft_list_f(h, 0);
  lf_extend_fft_list_f(h, -5);
  lf_extend_fft_list_f(nullptr, 64);
  lf_extend_fft_list_f(cache, 64);
  EXPECT_EQ(count(l->ou_f) + count(l->mac_f) + count(l->netlib_f), 21u);
  EXPECT_EQ(as_cache(cache)->entry, nullptr);
  // Clearing a list changes nothing; either free function frees either form.
  lf_clear_cache(h);
  EXPECT_EQ(count(l->mac_f), 10u);
  lf_free_cache(h);
  lf_free_fft_list(cache);
  lf_free_fft_list(nullptr);
  lf_free_cache(nullptr);
  lf_clear_cache(nullptr);

  fft_list_s *empty = lf_create_fft_list(0, 0);
  EXPECT_EQ(count(as_list(empty)->ou_f) + count(as_list(empty)->mac_d), 0u);
  lf_free_fft_list(empty);
}

TEST(LibfftHandles, CachesHoldOneEntry)
{
  libfft::freemem();
  fft_list_s *h = lf_create_cache();
  lfi::CachedInfo *c = as_cache(h);
  std::vector<float> a(2048), b(2048);
  auto users = [](int n) {
    int u = 0;
    for (auto *s : lfi::_fft_global_macinfo_f.setups)
      if (s->size == n && s->valid)
        u += s->users;
    return u;
  };
  ASSERT_EQ(1, libfft::realfft(a.data(), b.data(), 512, 1, h));
  void *e512 = c->entry;
  EXPECT_EQ(c->kind, 0);
  EXPECT_EQ(users(512), 1);
  // A complex FFT of the same size and type shares the entry.
  ASSERT_EQ(1, libfft::complexfft(a.data(), b.data(), 512, 1, h));
  EXPECT_EQ(c->entry, e512);
  // Alternating sizes refetch on every change and give the old entry back.
  ASSERT_EQ(1, libfft::realfft(a.data(), b.data(), 1024, 1, h));
  EXPECT_EQ(c->size, 1024);
  EXPECT_EQ(users(512), 0);
  EXPECT_EQ(users(1024), 1);
  ASSERT_EQ(1, libfft::realfft(a.data(), b.data(), 512, 1, h));
  EXPECT_EQ(users(1024), 0);
  EXPECT_EQ(users(512), 1);
  // A DCT, a double call and a mixed-radix size each replace the entry.
  ASSERT_EQ(1, libfft::realdct(a.data(), b.data(), 512, 1, h));
  EXPECT_EQ(c->kind, 4);
  EXPECT_EQ(users(512), 0);
  double d[512] = {};
  ASSERT_EQ(1, libfft::realfft(d, d, 512, 1, h));
  EXPECT_EQ(c->kind, 1);
  ASSERT_EQ(1, libfft::realfft(a.data(), b.data(), 1000, 1, h));
  EXPECT_EQ(c->kind, 2);
  // Clear: the next call fetches again, even for the same size and kind.
  lf_clear_cache(h);
  EXPECT_EQ(c->entry, nullptr);
  EXPECT_EQ(c->kind, 2);
  ASSERT_EQ(1, libfft::realfft(a.data(), b.data(), 1000, 1, h));
  EXPECT_NE(c->entry, nullptr);
  lf_clear_cache(h);
  lf_clear_cache(h); // empty: nothing happens
  lf_free_cache(h);
}

TEST(LibfftHandles, FreememKeepsWhatIsHeld)
{
  libfft::freemem();
  std::vector<float> a(1000), b(1000);
  ASSERT_EQ(1, libfft::realfft(a.data(), b.data(), 1000, 1)); // mixed-radix pool
  ASSERT_EQ(1, libfft::realdct(a.data(), b.data(), 256, 1));
  const size_t netlib = count(lfi::_fft_global_netlibinfo_f);
  fft_list_s *h = lf_create_cache();
  ASSERT_EQ(1, libfft::realfft(a.data(), b.data(), 512, 1, h));
  auto *held = as_cache(h)->entry;
  auto *old = static_cast<lfi::MacFFTInfo<float, lfi::GlobalBase>::Info *>(held)->owner;

  libfft::freemem();
  EXPECT_EQ(count(lfi::_fft_global_ouinfo_f), 0u);
  EXPECT_EQ(count(lfi::_fft_global_netlibinfo_f), netlib) << "mixed-radix pools stay";
  ASSERT_EQ(count(lfi::_fft_global_macinfo_f), 1u);
  EXPECT_FALSE(old->valid);
  // A null-handle call of 512 builds a new setup beside the invalid one.
  EXPECT_TRUE(round_trip(512, nullptr));
  EXPECT_EQ(count(lfi::_fft_global_macinfo_f, 512), 2u);
  // The cache still transforms on its old entry.
  EXPECT_TRUE(round_trip(512, h));
  EXPECT_EQ(as_cache(h)->entry, held);
  lf_clear_cache(h);
  libfft::freemem();
  EXPECT_EQ(count(lfi::_fft_global_macinfo_f), 0u);
  lf_free_cache(h);
}

TEST(LibfftHandles, SecondRecordForASecondUser)
{
  libfft::freemem();
  fft_list_s *h = lf_create_cache();
  std::vector<float> a(1024), b(1024);
  ASSERT_EQ(1, libfft::realfft(a.data(), b.data(), 1024, 1, h)); // holds record 1
  EXPECT_TRUE(round_trip(1024, nullptr));                        // needs record 2
  auto *setup = lfi::_fft_global_macinfo_f.setups.front();
  EXPECT_EQ(setup->work.size(), 2u);
  lf_clear_cache(h);
  // Two threads at once reuse the two records.
  std::atomic<int> bad{0};
  auto worker = [&] {
    for (int i = 0; i < 50; ++i)
      bad += !round_trip(1024, nullptr);
  };
  std::thread t1(worker), t2(worker);
  t1.join();
  t2.join();
  EXPECT_EQ(bad, 0);
  EXPECT_LE(setup->work.size(), 2u);
  EXPECT_EQ(setup->users, 0);
  lf_free_cache(h);
}

TEST(LibfftHandles, ThreadsWithMixedSizesWhileReleasing)
{
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0}, done{0};
  const int sizes[] = {64, 100, 256, 486, 512, 1000, 1024, 2048};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        const int n = sizes[(t + i) % 8];
        bad += !round_trip(n, nullptr);
        std::vector<double> x(2 * static_cast<size_t>(n)), y(x.size());
        for (size_t k = 0; k < x.size(); ++k)
          x[k] = std::cos(0.3 * double(k));
        if (!libfft::complexfft(x.data(), y.data(), n, 1) ||
            !libfft::complexfft(y.data(), y.data(), n, -1))
          ++bad;
        for (size_t k = 0; k < x.size(); ++k)
          bad += std::fabs(y[k] - x[k]) > 1e-9;
        if ((n & (n - 1)) == 0) {
          std::vector<float> d(static_cast<size_t>(n), 1.f), e(d.size());
          bad += !libfft::realdct(d.data(), e.data(), n, 1) || std::fabs(e[0] - float(n)) > 1e-3f;
        }
      }
      ++done;
    });
  std::thread releaser([&] {
    while (done < 8)
      libfft::freemem();
  });
  for (auto &t : threads)
    t.join();
  releaser.join();
  stop = true;
  EXPECT_EQ(bad, 0);
}

TEST(LibfftHandles, PoolDestructionStopsWhenAHolderNeverLetsGo)
{
  auto *pool = new lfi::fft_global_info<lfi::OUInfo, float>;
  auto *s = pool->alloc_setup(64); // held
  pool->alloc_setup(128);
  --pool->setups.front()->users; // 128 (the newest) released by its user
  pool->release_all();           // must return with 64 still held
  EXPECT_EQ(count(*pool), 1u);
  EXPECT_FALSE(s->valid);
  --s->users;
  delete pool; // now the pass frees it
}

} // namespace
