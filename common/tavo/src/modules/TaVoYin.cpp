/*
 * Estimates the pitch of sliced audio and sends four values: frequency, energy, periodicity and
 * the normalized first autocorrelation lag. streamAttributes derives the reduced sample rate and
 * the number of lags from the slice's height and duration, and allocates the work buffers. frames
 * averages the first column down into one of them, lets osk_yin fill the other, and computes the
 * four values from the result. The setup object lives from constructor to destructor and is shared
 * by the calls to osk_yin.
 */
#include "tavo/modules/TaVoYin.h"

#include <cmath>
#include <cstddef>

namespace {

// The order must match the frame array filled at the end of frames.
const char *kLabels[] = {"Frequency", "Energy", "Periodicity", "AC1"};

// Block means over n values read with a stride; reverse stores newest first.
int downsampleStrided(const float *in, std::ptrdiff_t stride, int n, float *out, int e,
                      bool reverse)
{
  if (n <= 0) {
    out[0] = 0.0f;
    return 1;
  }
  auto x = [&](int i) { return in[static_cast<std::ptrdiff_t>(i) * stride]; };
  // Leftover samples are dropped: 10 samples with e = 2 give two means of 4, and the last two go
  // unused.
  const int m = n >> e;
  // With fewer samples than one block, the mean of what is there becomes the single output value,
  // so the result is never empty.
  if (m <= 0) {
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
      sum += x(i);
    out[0] = sum / static_cast<float>(n);
    return 1;
  }
  const int block = 1 << e;
  const float factor = e == 1 ? 0.5f : e == 2 ? 0.25f : 0.125f;
  for (int k = 0; k < m; ++k) {
    float v;
    if (e >= 1 && e <= 3) {
      float sum = 0.0f;
      for (int j = 0; j < block; ++j)
        sum += x(k * block + j);
      v = sum * factor;
    } else {
      // For e = 0 a block is one sample, and this is a plain copy.
      v = x(k);
    }
    out[reverse ? m - 1 - k : k] = v;
  }
  return m;
}

} // namespace

// The output needs room for n >> e values, and for one value even when that is 0.
int TaVoYin::downsample(const float *input, int n, float *output, int e)
{
  return downsampleStrided(input, 1, n, output, e, false);
}

int TaVoYin::downsample_reverse(const float *input, int n, float *output, int e)
{
  return downsampleStrided(input, 1, n, output, e, true);
}

TaVoYin::TaVoYin(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      minfreqAttr(this, "minfreq", "Minimum Frequency", true, 0.0),
      downsamplingAttr(this, "downsampling", "Downsampling Exponent", true),
      thresholdAttr(this, "threshold", "Yin Periodicity Threshold", true, 0.68),
      oldAttr(this, "old", "Yin old or new behavior", false, false),
      periodicitygateAttr(this, "periodicitygate", "Yin Periodicity Gate", true, 0.0),
      qualitygateAttr(this, "qualitygate", "Yin Quality Gate [DEPRECATED]", true, 0.0)
{
  osk_yin_setup_new(&yinSetup, 128);
  downsamplingAttr.addEnumItem("none", "No down sampling");
  downsamplingAttr.addEnumItem("2x", "Down sampling by 2");
  downsamplingAttr.addEnumItem("4x", "Down sampling by 4");
  downsamplingAttr.addEnumItem("8x", "Down sampling by 8");
  minfreqAttr.set(0u, 0.0);
  downsamplingAttr.set("4x");
  thresholdAttr.set(0u, 0.68);
  oldAttr.set(0u, 0);
  periodicitygateAttr.set(0u, static_cast<double>(defaultGate));
  qualitygateAttr.set(0u, static_cast<double>(defaultGate));
}

TaVoYin::~TaVoYin()
{
  osk_yin_setup_delete(yinSetup);
}

namespace {

// Items of the "downsampling" attribute: the power of two it averages by.
enum Downsampling : int { downsamplingNone = 0, downsampling2x, downsampling4x, downsampling8x };

int exponentOf(TaVo::Enumerate v)
{
  const int e = static_cast<int>(static_cast<uint32_t>(v));
  // Limits the exponent to 0 to 3, the range for which downsampleStrided has factors.
  return e < downsamplingNone ? downsamplingNone : e > downsampling8x ? downsampling8x : e;
}

void clampGate(TaVoScalarAttr<double> &a)
{
  if (a.value < 0.0)
    a.value = 0.0;
  else if (a.value > 1.0)
    a.value = 1.0;
  a.changed = true;
}

} // namespace

int TaVoYin::streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                              unsigned int height, const char **, bool, double domain, unsigned int)
{
  // The domain is the slice duration, and the sample rate below is found by dividing by it.
  if (!(domain != 0.0)) {
    signalError("input stream domain is zero (yin needs sliced audio frames as input)");
    return -1;
  }
  if (static_cast<float>(periodicitygateAttr.value) == defaultGate &&
      static_cast<float>(qualitygateAttr.value) != defaultGate)
    signalWarning("TaVoYin: qualitygate attribute is deprecated. Use periodicitygate instead!");
  clampGate(periodicitygateAttr);
  clampGate(qualitygateAttr);

  const int e = exponentOf(downsamplingAttr.value);
  const double D = static_cast<double>(1 << e);
  // 2048 rows lasting 0.128 s mean 16000 Hz, and with 4x averaging 4000 Hz. A minfreq of 50 then
  // needs 4000 / 50 + 2 = 82 lags; without a minfreq, half of the 512 reduced samples are used.
  const double dsRate = height / domain / D;
  const unsigned int L = height >> e;
  double A = minfreqAttr.value > 0.0 ? std::ceil(dsRate / minfreqAttr.value) + 2.0 : L / 2;
  // Lags must stay below the reduced length, which also turns away slices too short to leave any
  // reduced sample.
  if (!(A < L)) {
    signalError("input frame size too small for given minfreq");
    return -1;
  }
  downsampledRate = dsRate;
  lags = static_cast<unsigned int>(A);
  downsampled.assign(L, 0.0f);
  autocorrelation.assign(lags < 2 ? 2 : lags, 0.0f);
  // A width of 0 becomes 1 because frames divides by it.
  inputWidth = width ? width : 1;
  inputHeight = height;

  return propagateStreamAttributes(hasTimeTags, rate, offset, 4, 1, kLabels, false, 0.0, 1);
}

int TaVoYin::frames(double time, double, float *values, unsigned int size, unsigned int num)
{
  if (downsampled.empty())
    return -1;
  if (num == 0 || !values)
    return 0;
  const int e = exponentOf(downsamplingAttr.value);
  // The first column of the frame, at most the described height.
  unsigned int rows = size / inputWidth;
  if (rows > inputHeight)
    rows = inputHeight;
  // Using the width as stride picks the first column. The newer behaviour stores the samples
  // newest first, the old one in time order.
  const int b = downsampleStrided(values, inputWidth, static_cast<int>(rows), downsampled.data(), e,
                                  !oldAttr.value);
  const unsigned int A = lags;
  // Checked again because a frame may be shorter than described; the energy below divides by b -
  // A, which must not reach 0 or wrap around.
  if (!(A < static_cast<unsigned int>(b))) {
    signalError("input frame size too small for given minfreq");
    return -1;
  }

  float minimum = 1.0f;
  const float period =
      osk_yin(&minimum, autocorrelation.data(), A, downsampled.data(), static_cast<unsigned int>(b),
              yinSetup, static_cast<float>(thresholdAttr.value));
  const float *ac = autocorrelation.data();
  // With fewer than 2 lags there is no AC1 and no period.
  const bool analysable = A >= 2;
  const float ac1 = analysable && ac[0] != 0.0f ? ac[1] / ac[0] : 0.0f;
  // A minimum of 0.09 gives 1 - 0.3 = 0.7. The outer cases keep the result between 0 and 1.
  const float periodicity = minimum <= 0.0f  ? 1.0f
                            : minimum < 1.0f ? 1.0f - std::sqrt(minimum)
                                             : 0.0f;
  float gate = static_cast<float>(periodicitygateAttr.value);
  // The deprecated qualitygate applies only while periodicitygate has its default value.
  if (gate == defaultGate && static_cast<float>(qualitygateAttr.value) != defaultGate)
    gate = static_cast<float>(qualitygateAttr.value);
  // The period counts reduced samples, so 20 of them at 4000 Hz mean 200 Hz. A periodicity below
  // the gate is reported as frequency 0.
  const float frequency =
      !analysable || periodicity < gate ? 0.0f : static_cast<float>(downsampledRate) / period;
  float energy;
  // Without lags there is no autocorrelation to read, so the root mean square is computed from the
  // samples themselves.
  if (A == 0) {
    float sum = 0.0f;
    for (int i = 0; i < b; ++i)
      sum += downsampled[i] * downsampled[i];
    energy = std::sqrt(sum / static_cast<float>(b));
  } else {
    energy = std::sqrt(ac[0] / static_cast<float>(static_cast<unsigned int>(b) - A));
  }

  float frame[4] = {frequency, energy, periodicity, ac1};
  return propagateFrames(time, 1.0, frame, 4, 1);
}
