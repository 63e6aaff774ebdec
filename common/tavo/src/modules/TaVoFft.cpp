#include "tavo/modules/TaVoFft.h"

#include <cmath>
#include <string>

namespace {

const char *kComplexLabels[] = {"Real", "Imag"};
const char *kMagnitudeLabels[] = {"Magnitude"};
const char *kPowerLabels[] = {"Power"};
const char *kLogPowerLabels[] = {"LogPower"};

// ITU-R 468 weighting curve: frequency in Hz, level in dB.
const double itur468Coeffs[21][2] = {
    {31.5, -29.9},  {63, -23.9},    {100, -19.8},  {200, -13.8}, {400, -7.8},  {800, -1.9},
    {1000, 0.0},    {2000, 5.6},    {3150, 9.0},   {4000, 10.5}, {5000, 11.7}, {6300, 12.2},
    {7100, 12.0},   {8000, 11.4},   {9000, 10.1},  {10000, 8.1}, {12500, 0.0}, {14000, -5.3},
    {16000, -11.7}, {20000, -22.2}, {31500, -42.7}};

double itur468Level(double f)
{
  if (f < 31.5)
    return 6.0 * std::log2(f / 31.5) - 29.9;
  int i = 0;
  while (i < 19 && itur468Coeffs[i + 1][0] <= f)
    ++i;
  const double f0 = itur468Coeffs[i][0], l0 = itur468Coeffs[i][1];
  const double f1 = itur468Coeffs[i + 1][0], l1 = itur468Coeffs[i + 1][1];
  return l0 + (l1 - l0) * (f - f0) / (f1 - f0);
}

} // namespace

double TaVoFft::weightAt(unsigned int w, double f)
{
  const double F = f * f;
  const double k2 = 12200.0 * 12200.0;
  switch (w) {
  case 0:
    return 1.0;
  case 1:
    return F * F * k2 /
           (std::sqrt((F + 107.7 * 107.7) * (F + 737.9 * 737.9)) * (F + k2) * (F + 20.6 * 20.6)) *
           1.258953930848941;
  case 2:
    return f * F * k2 / ((F + k2) * std::sqrt(F + 158.5 * 158.5) * (F + 20.6 * 20.6)) *
           1.019724962918924;
  case 3:
    return F * k2 / ((F + k2) * (F + 20.6 * 20.6)) * 1.007146464025963;
  case 4: {
    const double a = 1037918.48 - F, b = 9837328.0 - F;
    return f * 14499.71169934826 *
           std::sqrt((a * a + 1080768.16 * F) / (b * b + 11723776.0 * F) /
                     ((F + 1345600.0) * (F + 79919.29))) *
           0.999730463675085;
  }
  default:
    return std::exp(itur468Level(f) * 0.115129254649702);
  }
}

TaVoFft::TaVoFft(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      sizeAttr(this, "size", "FFT Size", true, 0),
      modeAttr(this, "mode", "FFT Mode", true),
      normAttr(this, "norm", "Normalize FFT", true, true),
      weightingAttr(this, "weighting", "FFT Weighting", true)
{
  modeAttr.addEnumItem("complex", "Complex output");
  modeAttr.addEnumItem("magnitude", "Magnitude spectrum");
  modeAttr.addEnumItem("power", "Power spectrum");
  modeAttr.addEnumItem("logpower", "Logarithmic power spectrum");
  weightingAttr.addEnumItem("none", "No weighting");
  weightingAttr.addEnumItem("a", "dB-A weighting");
  weightingAttr.addEnumItem("b", "dB-B weighting");
  weightingAttr.addEnumItem("c", "dB-C weighting");
  weightingAttr.addEnumItem("d", "dB-D weighting");
  weightingAttr.addEnumItem("itur468", "ITU-R 468 weighting");
  sizeAttr.set(0u, 0);
  modeAttr.set("power");
  normAttr.set(0u, 1);
  weightingAttr.set("none");
}

TaVoFft::~TaVoFft()
{
  osk_fft_setup_delete(setup);
}

int TaVoFft::streamAttributes(bool, double rate, double offset, unsigned int width,
                              unsigned int height, const char **, bool, double domain, unsigned int)
{
  // Transform size: a power of two from 2 up to the maximum.
  const unsigned long long frameSize = static_cast<unsigned long long>(width) * height;
  const long long requested =
      sizeAttr.value < 1 ? static_cast<long long>(frameSize) : sizeAttr.value;
  unsigned int N;
  if (requested > kMaxSize) {
    signalWarning("Requested FFT size " + std::to_string(requested) + " too large, clipping to " +
                  std::to_string(kMaxSize) + ".");
    N = kMaxSize;
  } else if (requested < 1) {
    signalError("FFT of empty frames (width or height 0)");
    return -1;
  } else {
    N = osk_inextpow2(static_cast<unsigned int>(requested));
    if (sizeAttr.value >= 1 && N != static_cast<unsigned int>(requested))
      signalWarning("FFT size " + std::to_string(requested) + " is not a power of two, using " +
                    std::to_string(N) + ".");
  }

  scale = normAttr.value ? 1.0f / static_cast<float>(N) : 1.0f;

  unsigned int mode = modeAttr.value;
  if (mode > 3)
    mode = 3;
  unsigned int outWidth = mode == 0 ? 2 : 1;
  const char **outLabels = mode == 0   ? kComplexLabels
                           : mode == 1 ? kMagnitudeLabels
                           : mode == 2 ? kPowerLabels
                                       : kLogPowerLabels;

  const double r = height / domain;
  unsigned int w = weightingAttr.value;
  if (w > 5)
    w = 5;
  // Weights need the sample rate of the slices, which the domain gives.
  if (w != 0 && !(r > 0.0 && std::isfinite(r))) {
    signalWarning("FFT weighting needs sliced audio frames as input (a stream domain above 0); "
                  "no weighting applied.");
    w = 0;
  }

  if (static_cast<int>(N) != sizeInUse || w != weightingInUse || r != rateInUse) {
    osk_fft_setup_delete(setup);
    setup = nullptr;
    sizeInUse = 0;
    outputBuffer.assign(N + 2, 0.0f);
    const unsigned int R = N / 2;
    weights.assign(R + 1, 1.0f);
    if (w != 0) {
      const double u = r / N;
      weights[0] = 0.0f;
      for (unsigned int k = 1; k <= R; ++k)
        weights[k] = static_cast<float>(weightAt(w, k * u));
    }
    if (!osk_fft_real_setup_new(&setup, osk_fft_real_forward, &scale, nullptr, width * height,
                                outputBuffer.data(), N, outputBuffer.data() + N)) {
      signalError("Cannot prepare an FFT of size " + std::to_string(N));
      return -1;
    }
    sizeInUse = static_cast<int>(N);
  }
  rateInUse = r;
  modeInUse = mode;
  weightingInUse = w;

  return propagateStreamAttributes(false, rate, offset, outWidth, N / 2 + 1, outLabels, false,
                                   r / 2.0, 1);
}

int TaVoFft::frames(double time, double weight, float *values, unsigned int size, unsigned int num)
{
  if (!setup)
    return 0;
  const unsigned int N = static_cast<unsigned int>(sizeInUse);
  const unsigned int R = N / 2;
  float *z = outputBuffer.data();
  const float *g = weights.data();
  for (unsigned int i = 0; i < num; ++i) {
    osk_fft_execute(z, values + static_cast<size_t>(i) * size, size, setup);
    float *frame = z + R;
    unsigned int frameSize = R + 1;
    switch (modeInUse) {
    case 0:
      if (weightingInUse != 0) {
        for (unsigned int k = 0; k <= R; ++k) {
          z[2 * k] *= g[k];
          z[2 * k + 1] *= g[k];
        }
      }
      frame = z;
      frameSize = 2 * (R + 1);
      break;
    case 1:
      for (unsigned int k = R + 1; k-- > 0;) {
        const float re = z[2 * k], im = z[2 * k + 1];
        const float m = std::sqrt(re * re + im * im) * g[k];
        z[R + k] = (k == 0 || k == R) ? m : 2.0f * m;
      }
      break;
    case 2:
      for (unsigned int k = R + 1; k-- > 0;) {
        const float re = g[k] * z[2 * k], im = g[k] * z[2 * k + 1];
        const float p = re * re + im * im;
        z[R + k] = (k == 0 || k == R) ? p : 4.0f * p;
      }
      break;
    default:
      for (unsigned int k = R + 1; k-- > 0;) {
        const float re = g[k] * z[2 * k], im = g[k] * z[2 * k + 1];
        const float p = re * re + im * im;
        z[R + k] = p > 1e-48 ? 10.0f * std::log10(p) : -480.0f;
      }
      break;
    }
    const int res = propagateFrames(time, weight, frame, frameSize, 1);
    if (res != 0)
      return res;
  }
  return 0;
}
