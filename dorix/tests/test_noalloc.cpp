// Evaluating a tree into a container of the right size allocates nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "dorix/dorix_dense_vector"
#include "dorix/sig_proc/trueenv.h"
#include "testing/noalloc.h"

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
  {
    // The rig sees the library's storage allocations.
    tavotest::noalloc::Counter grow;
    out.resize(2 * n);
    out.resize(n);
    EXPECT_GT(grow.count(), 0);
  }
  VectorRange<float> r = out(Range<int>(1, 100));
  tavotest::noalloc::Counter counter;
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
  EXPECT_EQ(counter.count(), 0);
}

// Per-frame true-envelope estimation allocates nothing once sizes are stable.
TEST(DorixNoAlloc, TrueEnvelopeFrames)
{
  const int b = 1024;
  DoriXVectorDC<float> in(b / 2 + 1, 0.0f);
  for (int k = 0; k <= b / 2; ++k)
    in[k] = 1.0f + 0.5f * std::cos(0.3f * k) + 0.1f * (k % 7);
  for (int flags : {0, 0x10, 0x400, 0x410, 0x202, 0x212, 0x620, 0x100}) {
    dorix::sig_proc::TrueEnvData<float> t;
    t.optFlags = flags;
    t.winLength = b;
    t.voicedFraction = 0.6;
    DoriXVector<float> out;
    for (int order : {30, 30})
      t.getTrueEnvL(in, out, 1.0, order, nullptr);
    tavotest::noalloc::Counter counter;
    for (int r = 0; r < 3; ++r)
      t.getTrueEnvL(in, out, 1.0, 30, nullptr);
    EXPECT_EQ(counter.count(), 0) << flags;
  }
}
