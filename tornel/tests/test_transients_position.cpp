// Start and end of a transient from the spectrum of its peaks: impulses at
// known window samples, a linear rise, a falling envelope, no marked peak,
// and the complex input against the amplitude/phase input (spectra made by
// numpy).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "testing/python.h"
#include "transients_fixture.h"

namespace {

using trntest::kUnsetStart;
using trntest::TransientRig;

// x: "impulse" (a at sample a), "rise" (0 to sample a, up to the peak at b,
// down to the end) or "fall" (down from sample 0); numpy's rfft of x padded
// to N, as amplitudes and phases referred to the window centre.
const char *kSpectrumScript = R"(
M, N, a, b, kind = [int(v) for v in ins[0]]
n = np.arange(M, dtype=np.float64)
if kind == 0:
    x = np.zeros(M); x[a] = 1.0
elif kind == 1:
    x = np.where(n < a, 0.0, np.where(n <= b, (n - a) / (b - a), (M - 1 - n) / (M - 1 - b)))
else:
    x = (M - 1 - n) / (M - 1)
X = np.fft.rfft(x, N)
k = np.arange(N // 2 + 1)
out = np.concatenate([np.abs(X), np.angle(X) + k * (M - 1) * np.pi / N, X.real, X.imag])
)";

struct Spectrum {
  dorix::DoriXVectorDC<float> amp, pha;
  dorix::DoriXVectorDC<dorix::cplx<float>> cplx;
};

Spectrum spectrum(int M, int N, int a, int b, int kind)
{
  const std::vector<double> v =
      tavotest::numpy(kSpectrumScript, {{float(M), float(N), float(a), float(b), float(kind)}});
  Spectrum s;
  const int h = N / 2 + 1;
  if (static_cast<int>(v.size()) != 4 * h)
    return s;
  for (int i = 0; i < h; ++i) {
    s.amp.push_back(float(v[i]));
    s.pha.push_back(float(v[h + i]));
    s.cplx.push_back(dorix::cplx<float>(float(v[2 * h + i]), float(v[3 * h + i])));
  }
  return s;
}

struct Call {
  double end, start, spread, aux;
};

// The end search over one region covering the spectrum; `wanted` the value
// of start, aux and spread on entry.
Call position(Fft &f, const Spectrum &s, int M, int step, bool cplx, bool markPeak = true,
              double wanted = 0, double vtime = 2.0)
{
  const int h = f.mFftSize / 2 + 1;
  dorix::DoriXVectorDC<dorix::BoolEl> mask(h, dorix::BoolEl(markPeak));
  dorix::DoriXVectorDC<int> minPos, maxPos;
  minPos.push_back(0);
  minPos.push_back(h - 1);
  maxPos.push_back(1);
  dorix::DoriXVectorDC<float> amp = s.amp, pha = s.pha;
  const dorix::VectorSlice<float> A(amp.data, amp.size(), 1), P(pha.data, pha.size(), 1);
  dorix::DoriXVectorDC<dorix::cplx<float>> none;
  Call c{0, wanted, wanted, wanted};
  c.end = f.getTransStartEndPosition(vtime, mask, A, P, cplx ? s.cplx : none, minPos, maxPos, step,
                                     M, c.start, c.aux, c.spread);
  return c;
}

TEST(TransientPosition, ImpulseEndsAtItsSample)
{
  TransientRig r;
  Fft &f = r.fft();
  const int M = 1024, N = f.mFftSize;
  const double T = 1 / r.sr;
  for (int n0 : {0, 100, 511, 512, 900, 1023}) {
    const Spectrum s = spectrum(M, N, n0, 0, 0);
    ASSERT_EQ(s.amp.size(), N / 2 + 1);
    for (bool cplx : {false, true}) {
      const Call c = position(f, s, M, 102, cplx);
      EXPECT_NEAR(c.end, 2.0 + (n0 - (M - 1) / 2.0) * T, 1e-9) << n0 << " " << cplx;
      // One sample: no spread on either side of the peak.
      EXPECT_NEAR(c.spread, 0.0, 1e-6) << n0;
    }
  }
  // The centre of the window: the end is the frame time.
  const Call c = position(f, spectrum(M + 1, N, M / 2, 0, 0), M + 1, 102, false);
  EXPECT_NEAR(c.end, 2.0, 1e-12);
}

TEST(TransientPosition, LinearRiseStartsWithinAStep)
{
  TransientRig r;
  Fft &f = r.fft();
  const int M = 1024, N = f.mFftSize;
  const double T = 1 / r.sr;
  struct Row {
    int j0, peak, step;
  };
  for (const Row &w : {Row{300, 700, 102}, Row{256, 600, 8}, Row{410, 800, 20}, Row{50, 400, 5}}) {
    const Spectrum s = spectrum(M, N, w.j0, w.peak, 1);
    ASSERT_EQ(s.amp.size(), N / 2 + 1);
    const Call a = position(f, s, M, w.step, false);
    EXPECT_NEAR(a.end, 2.0 + (w.peak - (M - 1) / 2.0) * T, 1e-9) << w.j0;
    EXPECT_NEAR(a.start, 2.0 + (w.j0 - (M - 1) / 2.0) * T, w.step * T) << w.j0;
    // The complex input gives the same positions.
    const Call b = position(f, s, M, w.step, true);
    EXPECT_NEAR(b.end, a.end, 1e-12) << w.j0;
    EXPECT_NEAR(b.start, a.start, 1e-3 * T) << w.j0;
    EXPECT_NEAR(b.spread, a.spread, 1e-9) << w.j0;
    EXPECT_GT(a.spread, 0) << w.j0;
  }
}

TEST(TransientPosition, FallingEnvelopeAndNoPeakLeaveTheStartUnset)
{
  TransientRig r;
  Fft &f = r.fft();
  const int M = 1024, N = f.mFftSize;
  const double T = 1 / r.sr;
  const Spectrum s = spectrum(M, N, 0, 0, 2);
  ASSERT_EQ(s.amp.size(), N / 2 + 1);
  const Call a = position(f, s, M, 102, false);
  EXPECT_NEAR(a.end, 2.0 - (M - 1) / 2.0 * T, 1e-9);
  EXPECT_EQ(a.start, kUnsetStart);
  // No marked peak: an all-zero envelope peaks at sample 0.
  const Call b = position(f, s, M, 102, false, false);
  EXPECT_NEAR(b.end, 2.0 - (M - 1) / 2.0 * T, 1e-12);
  EXPECT_EQ(b.start, kUnsetStart);
  EXPECT_EQ(b.spread, 0);
}

TEST(TransientPosition, OutputsNotAskedForStayUnchanged)
{
  TransientRig r;
  Fft &f = r.fft();
  const int M = 1024;
  const Spectrum s = spectrum(M, f.mFftSize, 300, 700, 1);
  ASSERT_EQ(s.amp.size(), f.mFftSize / 2 + 1);
  const Call c = position(f, s, M, 102, false, true, -1);
  EXPECT_EQ(c.start, -1);
  EXPECT_EQ(c.aux, -1);
  EXPECT_EQ(c.spread, -1);
}

// The packed complex spectrum of the frames (bin 0 and bin N/2 in value 0)
// gives the unpacked spectrum's positions.
TEST(TransientPosition, PackedComplexSpectrum)
{
  TransientRig r;
  Fft &f = r.fft();
  const int M = 1024, N = f.mFftSize;
  Spectrum s = spectrum(M, N, 256, 600, 1);
  ASSERT_EQ(s.amp.size(), N / 2 + 1);
  const Call a = position(f, s, M, 8, true);
  Spectrum p = s;
  p.cplx.resize(N / 2);
  p.cplx[0] = dorix::cplx<float>(s.cplx[0].real(), s.cplx[N / 2].real());
  const Call b = position(f, p, M, 8, true);
  EXPECT_NEAR(b.end, a.end, 1e-12);
  EXPECT_NEAR(b.start, a.start, 1e-9);
}

} // namespace
