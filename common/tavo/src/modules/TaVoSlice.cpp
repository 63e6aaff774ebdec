/*
 * Cuts the first column of a sample stream into slices of fixed size that start one hop apart,
 * optionally windowed and normalized. streamAttributes turns size and hop into samples and
 * prepares the window; frames then collects samples in frameBuffer and sends a slice whenever it
 * is full. The member fill carries the position from one call to the next, so slices may span
 * calls. A negative position counts the samples still to be skipped when the hop exceeds the size.
 */
#include "tavo/modules/TaVoSlice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Slice length or hop in samples: at least 1, at most the maximum (with a warning).
double clipSamples(TaVo *module, const char *what, double v)
{
  // Written as a negation so that NaN also ends up as 1.
  if (!(v >= 1.0))
    return 1.0;
  if (v > TaVoSlice::kMaxSize) {
    char text[160];
    std::snprintf(text, sizeof text, "Requested slice %s %.0f too large, clipping to %u.", what,
                  std::floor(v), TaVoSlice::kMaxSize);
    module->signalWarning(text);
    return TaVoSlice::kMaxSize;
  }
  return v;
}

} // namespace

TaVoSlice::TaVoSlice(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      sizeAttr(this, "size", "Slice Frame Size", true, 2048.0),
      hopAttr(this, "hop", "Slice Hop Size", true, 512.0),
      unitAttr(this, "unit", "Slice Size Unit", true),
      windAttr(this, "wind", "Slice Window Type", true),
      normAttr(this, "norm", "Normalize Slice", true)
{
  unitAttr.addEnumItem("samples", "Samples");
  unitAttr.addEnumItem("ms", "milliseconds");
  unitAttr.refusesOwnMistakes = true; // "Invalid unit"
  windAttr.addEnumItem("none", "No window");
  windAttr.addEnumItem("hann", "Hann window");
  windAttr.addEnumItem("hamming", "Hamming window");
  windAttr.addEnumItem("blackman", "Blackman window");
  windAttr.addEnumItem("blackmanharris", "Blackman-Harris window");
  windAttr.addEnumItem("sine", "Half sine window");
  normAttr.addEnumItem("none", "No normalization");
  normAttr.addEnumItem("linear", "Linear normalization");
  normAttr.addEnumItem("power", "Power normalization");
  sizeAttr.set(0u, 2048.0);
  hopAttr.set(0u, 512.0);
  unitAttr.set("samples");
  windAttr.set("hann");
  normAttr.set("none");
}

void TaVoSlice::initWindow(float *w, unsigned int S, int kind, NormMode, double &linearFactor,
                           double &powerFactor)
{
  // Factors of 1 stand for kinds outside 1 to 5 and for S = 0, in which case w is left untouched.
  linearFactor = powerFactor = 1.0;
  if (kind < 1 || kind > 5 || S == 0)
    return;
  // Dividing by S rather than S - 1 makes the window periodic. A Hann window of 4 gives 0, 0.5, 1,
  // 0.5: the sum is 2, so the linear factor is 4 / 2 = 2, and the squares add up to 1.5, so the
  // power factor is sqrt(4 / 1.5), about 1.63.
  const double N = S;
  double sum = 0.0, sum2 = 0.0;
  for (unsigned int i = 0; i < S; ++i) {
    const double x = 2.0 * kPi * i / N;
    double v = 0.0;
    switch (kind) {
    case 1:
      v = 0.5 - 0.5 * std::cos(x);
      break;
    case 2:
      v = 0.54 - 0.46 * std::cos(x);
      break;
    case 3:
      v = 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x);
      break;
    case 4:
      v = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2.0 * x) -
          0.01168 * std::cos(3.0 * x);
      break;
    default:
      v = std::sin(kPi * i / N);
      break;
    }
    w[i] = static_cast<float>(v);
    sum += v;
    sum2 += v * v;
  }
  // A window of zeros (Hann of one sample) has no meaningful factor.
  if (sum != 0.0)
    linearFactor = N / sum;
  if (sum2 != 0.0)
    powerFactor = std::sqrt(N / sum2);
}

int TaVoSlice::streamAttributes(bool, double rate, double offset, unsigned int, unsigned int,
                                const char **labels, bool, double, unsigned int)
{
  double s, h;
  const uint32_t unit = unitAttr.value;
  if (unit == unitSamples) {
    s = sizeAttr.value;
    h = hopAttr.value;
  } else if (unit == unitMilliseconds) {
    // The rate is in samples per second, so 10 ms at 44100 become 441 samples.
    s = sizeAttr.value * 0.001 * rate;
    h = 0.001 * hopAttr.value * rate;
  } else {
    signalError("Invalid unit");
    return -1;
  }
  // The cast drops fractions, so 512.7 becomes 512; clipSamples has already ensured a value of at
  // least 1.
  const unsigned int S = static_cast<unsigned int>(clipSamples(this, "size", s));
  const unsigned int H = static_cast<unsigned int>(clipSamples(this, "hop", h));
  inputRate = rate;
  hop = H;

  bool newWindow = false;
  // Samples collected so far survive a new description unless the size changes; a change of hop or
  // window alone keeps them.
  if (S != frameBuffer.size()) {
    frameBuffer.assign(S, 0.0f);
    outputBuffer.assign(S, 0.0f);
    window.assign(S, 0.0f);
    fill = 0;
    newWindow = true;
  }
  const int kind = static_cast<int>(static_cast<uint32_t>(windAttr.value));
  const unsigned int norm = normAttr.value;
  if (newWindow || kind != windowKind || norm != normMode) {
    double lin, pow;
    initWindow(window.data(), S, kind, static_cast<NormMode>(norm), lin, pow);
    normFactor = norm == linear ? lin : norm == power ? pow : 1.0;
    windowKind = kind;
    normMode = norm;
  }

  // Slices come at rate / H per second, and the offset moves by half a slice in milliseconds. With
  // S = 2048, H = 512 and rate 44100 that is about 86.1 slices per second and 23.2 ms. The domain
  // is the slice duration in seconds.
  return propagateStreamAttributes(false, rate / H, offset + 500.0 * S / rate, 1, S, labels, false,
                                   S / rate, 1);
}

int TaVoSlice::reset()
{
  // Old samples need no clearing, since they are overwritten before the next slice is complete.
  fill = 0;
  return TaVo::reset();
}

int TaVoSlice::frames(double time, double weight, float *values, unsigned int size,
                      unsigned int num)
{
  const unsigned int S = static_cast<unsigned int>(frameBuffer.size());
  // Nothing to slice before a stream description, nor in frames without values.
  if (num == 0 || S == 0 || size == 0 || !values)
    return 0;
  int f = fill;
  unsigned int c = 0;
  while (c < num) {
    const unsigned int remaining = num - c;
    if (f < 0) {
      const unsigned int k = std::min(static_cast<unsigned int>(-f), remaining);
      c += k;
      f += static_cast<int>(k);
      continue;
    }
    const unsigned int n = std::min(S - static_cast<unsigned int>(f), remaining);
    for (unsigned int i = 0; i < n; ++i)
      frameBuffer[f + i] = values[static_cast<size_t>(c + i) * size];
    f += static_cast<int>(n);
    c += n;
    if (static_cast<unsigned int>(f) == S) {
      // The time is that of the slice's middle, counted from this call's first sample. With S = 4
      // at 1000 Hz, a slice completed by sample 4 gets time + 2 ms; one completed by sample 1 gets
      // time - 1 ms, which is why the difference is taken in double and not unsigned.
      const double t =
          time + (static_cast<double>(c) - static_cast<double>(S / 2)) * 1000.0 / inputRate;
      float *out = frameBuffer.data();
      if (windowKind >= 1) {
        // The result goes to a second buffer because the next slice reuses the overlapping samples
        // unwindowed.
        out = outputBuffer.data();
        for (unsigned int i = 0; i < S; ++i)
          out[i] = static_cast<float>(frameBuffer[i] * (window[i] * normFactor));
      } else if (normMode != none) {
        out = outputBuffer.data();
        for (unsigned int i = 0; i < S; ++i)
          out[i] = static_cast<float>(frameBuffer[i] * normFactor);
      }
      const int r = propagateFrames(t, weight, out, S, 1);
      if (r != 0)
        return r;
      // With S = 2048 and H = 512, 1536 samples move to the front and 512 new ones complete the
      // next slice. With S = 512 and H = 2048 the position is -1536, so that many samples are
      // skipped first.
      f = static_cast<int>(S) - static_cast<int>(hop);
      if (f > 0)
        std::memmove(frameBuffer.data(), frameBuffer.data() + hop,
                     static_cast<size_t>(f) * sizeof(float));
    }
  }
  fill = f;
  return 0;
}
