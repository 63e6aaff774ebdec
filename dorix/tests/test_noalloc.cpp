// Evaluating a tree into a container of the right size allocates nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "dorix/dorix_dense_vector"

namespace {
thread_local bool g_armed = false;
thread_local long g_allocations = 0;
} // namespace

void *operator new(std::size_t n)
{
  if (g_armed)
    ++g_allocations;
  if (void *p = std::malloc(n ? n : 1))
    return p;
  throw std::bad_alloc();
}
void operator delete(void *p) noexcept
{
  std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
  std::free(p);
}

using namespace dorix;

TEST(DorixNoAlloc, EvaluationAllocatesNothing)
{
  const int n = 1003;
  DoriXVector<float> a(n, 1.5f), b(n, 0.25f), out(n);
  DoriXVectorDC<float> dc(n, 2.0f);
  DoriXVector<double> d(n, 3.0), dout(n);
  DoriXVector<cplx<float>> z(n, cplx<float>(1, 2)), zout(n);
  DoriXVector<int> iv(n, 1);
  DoriXMatrix<float> m(n, 1, 1.0f);
  VectorRange<float> r = out(Range<int>(1, 100));
  g_allocations = 0;
  g_armed = true;
  out = 2.0f * a + 3.0f * b;
  out = exp(a);
  out = log_b(max(a, 0.5f));
  out = dc * cos(b - a) + log10(a);
  out = a * pow(b, 3) + Range<float>(0.0f, 1.0f * (n - 1));
  out = horzcat(a(Range<int>(0, 499)), b(Range<int>(0, 502)));
  dout = min(d / 2.0, 1.0) + a;
  zout = z * 2.0f + z;
  out = abs(zout) + norm2(z);
  m = a * b;
  r = exp(a) * 2.0f;
  g_armed = false;
  EXPECT_EQ(g_allocations, 0);
}
