/*
 * Converts a sample stream by a rational factor P/Q with a polyphase FIR filter, block by block.
 * The constructor reduces the two rates to P/Q, and FilterDesign spreads one long low-pass filter
 * over a table with one column of taps per output phase. Each processing call walks its input and
 * carries the phase and the last tapsPerPhase - 1 samples over to the next call, so blocks must
 * come in order with new samples placed right behind that history. FlushFilter belongs after the
 * last block and drains the filter as if silence followed.
 */
#include "nodra/Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "dorix/sig_proc/dorix_firls"
#include "libfft/libfft.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#define NODRA_RESAMPLER_SSE2 1
#endif

namespace quenorcommon_float {

namespace {
constexpr int kHalfLengthFactor = 10;
constexpr float kKaiserShape = 5.0f;
constexpr float kRatioTolFloor = 1e-12f;
constexpr int kMaxExpansionSteps = 64;
// Largest reduced factor P or Q: the filter then has at most 20 * 65536 + 1 taps.
constexpr unsigned kMaxFactor = 65536;

// Truncates a float to unsigned, saturating where it does not fit.
unsigned saturated(float v)
{
  // The negated test sends NaN to 0 too.
  if (!(v > 0))
    return 0;
  if (!(v < 4294967296.0f))
    return 4294967295u;
  return static_cast<unsigned>(static_cast<long long>(v));
}
} // namespace

// Expands outRate / inRate as a continued fraction with nearest-integer terms, until k11/k21
// matches it to float precision or the steps run out. For 44100 to 22050, X is 0.5: the term 1
// gives 1/1, the term -2 gives -1/-2, and the sign step below turns that into p = 1, q = 2.
void GetResamplerRatio(int inRate, int outRate, unsigned &p, unsigned &q)
{
  const float X = static_cast<float>(outRate) / static_cast<float>(inRate);
  const float tol =
      std::max(kRatioTolFloor, std::max(std::fabs(X), 1.1754944e-38f) * 1.1920929e-07f);
  float k11 = 1, k12 = 0, k21 = 0, k22 = 1;
  float x = X;
  for (int step = 0; step < kMaxExpansionSteps; ++step) {
    const float d = std::round(x);
    const float n11 = d * k11 + k12, n21 = d * k21 + k22;
    k12 = k11;
    k22 = k21;
    k11 = n11;
    k21 = n21;
    if (X == 0 || std::fabs(k11 / k21 - X) < tol)
      break;
    x = 1 / (x - d);
  }
  const float sign = k21 > 0 ? 1.0f : (k21 < 0 ? -1.0f : 0.0f);
  p = saturated(k11 / sign);
  q = saturated(std::fabs(k21));
}

Resampler::Resampler(int inRate, int outRate, int maxBlock)
{
  if (inRate == 0 || outRate == 0)
    dorix::DoriXError("The resampler can't operate with sampling rates equal to zero.\n Check "
                      "the user code for roundings.");
  if (inRate < 0 || outRate < 0)
    dorix::DoriXError("The resampler can't operate with negative sampling rates.");
  if (inRate == outRate)
    return;
  GetResamplerRatio(inRate, outRate, upFactor, downFactor);
  if (upFactor == 1 && downFactor == 1)
    return;
  // Refused before any allocation: the design grows with max(P, Q).
  if (upFactor == 0 || upFactor > kMaxFactor || downFactor == 0 || downFactor > kMaxFactor) {
    const std::string ratio = std::to_string(upFactor) + "/" + std::to_string(downFactor);
    upFactor = downFactor = 0;
    dorix::DoriXError("The resampler can't convert " + std::to_string(inRate) + " Hz to " +
                      std::to_string(outRate) + " Hz: the reduced ratio " + ratio +
                      " has a factor above " + std::to_string(kMaxFactor) + ".");
  }
  active = true;
  FilterDesign();
  skipLeft = delay;
  // A block of count samples is read up to index count + tapsPerPhase - 2, so count must not
  // exceed maxBlock. The zeros stand for the history before the first sample.
  inputBuffer.resize(std::max(maxBlock, 0) + tapsPerPhase - 1);
  std::fill(inputBuffer.begin(), inputBuffer.end(), 0.0f);
}

void Resampler::FilterDesign()
{
  const int P = static_cast<int>(upFactor), Q = static_cast<int>(downFactor);
  const float m = static_cast<float>(std::max(P, Q));
  const int L = static_cast<int>(2 * kHalfLengthFactor * m + 1);

  dorix::DoriXVector<float> w(L, 0.0f);
  libfft::window(lf_kaiser, L, w.data, kKaiserShape);

  // The edge is 1/m of the band; F and A ask for gain 1 below it and 0 above.
  const double edge = static_cast<double>((0.5f / m) * 2);
  dorix::DoriXMatrix<double> F(1, 4, 0.0), A(1, 4, 0.0), b;
  F.data[1] = edge;
  F.data[2] = edge;
  F.data[3] = 1;
  A.data[0] = 1;
  A.data[1] = 1;
  dorix::sig_proc::firls(L - 1, F, A, b);

  const int Lhalf = (L - 1) / 2;
  const float fl = static_cast<float>(Lhalf), fq = static_cast<float>(Q);
  const float r = fl - fq * std::floor(fl * (1 + 1.1920929e-07f) / fq);
  // Leading zeros move the filter's centre to a multiple of Q, which makes the delay a whole
  // number of outputs. With P = 1 and Q = 2, L is 41, the centre 20, r 0 and nz 2: the centre
  // moves to 22 and the delay is 11.
  const int nz = std::max(0, static_cast<int>(std::floor(fq - r)));
  const int R = L + nz;
  filterLength = R;

  dorix::DoriXVector<float> h(R, 0.0f);
  for (int i = 0; i < L; ++i)
    h[nz + i] = static_cast<float>(b.data[i]) * static_cast<float>(P) * w[i];

  delay = static_cast<int>(std::ceil(static_cast<float>(R - 1) / static_cast<float>(2 * Q)));
  int X = static_cast<int>(std::ceil(static_cast<float>(R) / static_cast<float>(P)));
  // A multiple of 4 keeps each column as aligned as the table's start, which the aligned loads in
  // dotLanes need.
  X = (X + 3) / 4 * 4;
  tapsPerPhase = X;

  for (int t = 0; t < 4; ++t)
    phaseTables[t] = dorix::DoriXMatrix<float>(X, P, 0.0f);
  dorix::DoriXMatrix<float> &T = phaseTables[0];
  for (int c = 0; c < P; ++c)
    for (int i = 0; i < X; ++i) {
      // Taps are stored in reverse time order, so the dot products run forward through both table
      // and samples.
      const long idx = static_cast<long>(X - 1 - i) * P + c;
      T(i, c) = idx < R ? h[static_cast<int>(idx)] : 0.0f;
    }
  for (int t = 1; t < 4; ++t)
    for (int c = 0; c < P; ++c)
      for (int i = 0; i + t < X; ++i)
        phaseTables[t](i, c) = T(i + t, c);
}

float Resampler::dotPlain(int a, int column) const
{
  const int X = tapsPerPhase;
  const float *t = phaseTables[0].data + static_cast<long>(column) * X;
  const float *x = inputBuffer.data + a;
  float y = 0;
  for (int i = 0; i < X; ++i)
    y += t[i] * x[i];
  return y;
}

// Same sum as dotPlain, but added in another order, so the last bits can differ. Scalar steps lead
// up to a sample index that is a multiple of 4, and table s, shifted by s rows, keeps the taps
// aligned as well. For a = 5 and X = 44: 3 products in the head, 40 in lanes, 1 in the tail.
float Resampler::dotLanes(int a, int column) const
{
#ifdef NODRA_RESAMPLER_SSE2
  const int X = tapsPerPhase;
  const int rem = a & 3;
  const int s = (4 - rem) & 3;
  const float *t0 = phaseTables[0].data + static_cast<long>(column) * X;
  const float *x = inputBuffer.data + a;
  float head = 0;
  for (int i = 0; i < s; ++i)
    head += t0[i] * x[i];
  const float *ts = phaseTables[s].data + static_cast<long>(column) * X;
  const float *xs = x + s;
  const int lanes = s > 0 ? X - 4 : X;
  __m128 acc = _mm_setzero_ps();
  for (int i = 0; i < lanes; i += 4)
    acc = _mm_add_ps(acc, _mm_mul_ps(_mm_load_ps(ts + i), _mm_load_ps(xs + i)));
  alignas(16) float part[4];
  _mm_store_ps(part, acc);
  float tail = 0;
  for (int i = 0; i < rem; ++i)
    tail += ts[lanes + i] * xs[lanes + i];
  return head + ((part[0] + part[1]) + (part[2] + part[3])) + tail;
#else
  return dotPlain(a, column);
#endif
}

template <bool Lanes>
unsigned Resampler::process(unsigned count, dorix::Container::VectorRange<float> &out)
{
  const int P = static_cast<int>(upFactor), Q = static_cast<int>(downFactor);
  unsigned written = 0;
  for (unsigned a = 0; a < count; ++a) {
    // An output advances the phase by Q and an input takes P off, so phase is in 0..P-1 whenever
    // it selects a column. With P = 3 and Q = 2, two inputs give the phases 0, 2 and 1: three
    // outputs.
    while (phase < P) {
      if (firstBlock) {
        const int s = skipLeft--;
        if (s > 0) {
          phase += Q;
          continue;
        }
      }
      out.data[written++] =
          Lanes ? dotLanes(static_cast<int>(a), phase) : dotPlain(static_cast<int>(a), phase);
      phase += Q;
    }
    phase -= P;
  }
  firstBlock = false;
  const int X = tapsPerPhase;
  // Keeps the newest X - 1 samples as history; the ranges can overlap, hence memmove.
  if (X >= 2 && count > 0)
    std::memmove(inputBuffer.data, inputBuffer.data + count, sizeof(float) * (X - 1));
  return written;
}

unsigned Resampler::DoProcess(unsigned count, dorix::Container::VectorRange<float> &out)
{
  return process<true>(count, out);
}

unsigned Resampler::DoProcessPlain(unsigned count, dorix::Container::VectorRange<float> &out)
{
  return process<false>(count, out);
}

void Resampler::FlushFilter(dorix::Container::VectorRange<float> &out)
{
  if (!active)
    return;
  const int P = static_cast<int>(upFactor), Q = static_cast<int>(downFactor);
  const int X = tapsPerPhase;
  int a = 0;
  for (int j = 0; j < delay; ++j) {
    while (phase >= P) {
      phase -= P;
      ++a;
    }
    const float *t = phaseTables[0].data + static_cast<long>(phase) * X;
    float y = 0;
    // Only X - 1 - a samples of history remain at offset a; the missing ones count as zero.
    for (int i = 0; i <= X - 2 - a; ++i)
      y += t[i] * inputBuffer.data[a + i];
    phase += Q;
    out.data[j] = y;
  }
}

} // namespace quenorcommon_float
