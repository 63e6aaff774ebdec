/*
 * Computes the spectrum of each incoming frame and passes it on with one row per frequency bin, as
 * complex values, magnitude, power or log power. streamAttributes() has to succeed first: it picks
 * the transform size N, builds the setup and the weighting table and announces N / 2 + 1 bins.
 * frames() then relies on what that call stored and reuses one output buffer for each frame in
 * turn.
 */
#include "tavo/modules/TaVoFft.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace {

const char *kComplexLabels[] = {"Real", "Imag"};
const char *kMagnitudeLabels[] = {"Magnitude"};
const char *kPowerLabels[] = {"Power"};
const char *kLogPowerLabels[] = {"LogPower"};

} // namespace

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
  // The setup belongs to this object; the other place that frees it is streamAttributes(), just
  // before it builds a new one.
  osk_fft_setup_delete(setup);
}

int TaVoFft::streamAttributes(bool, double rate, double offset, unsigned int width,
                              unsigned int height, const char **, bool, double domain, unsigned int)
{
  // Transform size: a power of two from 2 up to the maximum.
  const unsigned long long frameSize = static_cast<unsigned long long>(width) * height;
  // A size below 1 means the frame's own length, so 1000 samples lead to N = 1024. The
  // power-of-two warning further down is given only for a size set through the attribute.
  const long long requested =
      sizeAttr.value < 1 ? static_cast<long long>(frameSize) : sizeAttr.value;
  unsigned int N;
  // Tested before the cast to unsigned int below, so a huge request is clipped instead of being
  // cut to its low bits.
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

  // With norm on, the factor is 1 / N: about 0.00098 for N = 1024.
  scale = normAttr.value ? 1.0f / static_cast<float>(N) : 1.0f;

  // Out-of-range items are taken as the last one.
  const uint32_t modeItem = static_cast<uint32_t>(modeAttr.value);
  const osk_spectrum_mode mode = static_cast<osk_spectrum_mode>(
      modeItem > osk_spectrum_last ? uint32_t{osk_spectrum_last} : modeItem);
  const unsigned int outWidth = mode == osk_spectrum_complex ? 2 : 1;
  const char **outLabels = mode == osk_spectrum_complex     ? kComplexLabels
                           : mode == osk_spectrum_magnitude ? kMagnitudeLabels
                           : mode == osk_spectrum_power     ? kPowerLabels
                                                            : kLogPowerLabels;

  // A slice of 1024 rows spanning 0.0232 seconds gives a rate of about 44100. A domain of 0 gives
  // infinity or NaN, which the isfinite() test below turns into no weighting.
  const double r = height / domain;
  const uint32_t weightingItem = static_cast<uint32_t>(weightingAttr.value);
  osk_weighting w = static_cast<osk_weighting>(
      weightingItem > osk_weighting_last ? uint32_t{osk_weighting_last} : weightingItem);
  // Weights need the sample rate of the slices, which the domain gives.
  if (w != osk_weighting_none && !(r > 0.0 && std::isfinite(r))) {
    signalWarning("FFT weighting needs sliced audio frames as input (a stream domain above 0); "
                  "no weighting applied.");
    w = osk_weighting_none;
  }

  // A change of mode alone needs no rebuild, because the mode is applied only when frames()
  // converts the finished transform.
  if (static_cast<int>(N) != sizeInUse || w != weightingInUse || r != rateInUse) {
    osk_fft_setup_delete(setup);
    setup = nullptr;
    // Cleared before the new setup is attempted: if that fails, the size no longer matches any N,
    // so the next call tries again, and frames() finds no setup.
    sizeInUse = 0;
    // Room for N / 2 + 1 bins of two floats each: N = 1024 needs 513 * 2 = 1026.
    outputBuffer.assign(N + 2, 0.0f);
    const unsigned int R = N / 2;
    weights.assign(R + 1, 1.0f);
    osk_weighting_table(w, r / N, weights.data(), R + 1);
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

// Without a setup the input is dropped and 0 returned. Otherwise each frame is sent on alone, with
// the block's time, and the first non-zero result from a receiver ends the loop, leaving the rest
// of the block uncomputed.
int TaVoFft::frames(double time, double weight, float *values, unsigned int size, unsigned int num)
{
  if (!setup)
    return 0;
  const unsigned int N = static_cast<unsigned int>(sizeInUse);
  const unsigned int R = N / 2;
  float *z = outputBuffer.data();
  const float *g = weightingInUse != osk_weighting_none ? weights.data() : nullptr;
  const unsigned int frameSize = osk_spectrum_size(modeInUse, R);
  for (unsigned int i = 0; i < num; ++i) {
    osk_fft_execute(z, values + static_cast<size_t>(i) * size, size, setup);
    float *frame = osk_spectrum_convert(modeInUse, z, g, R);
    const int res = propagateFrames(time, weight, frame, frameSize, 1);
    if (res != 0)
      return res;
  }
  return 0;
}
