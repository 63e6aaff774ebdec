/*
 * Reduces streams by simple statistics: a running median over the last frames for each column, and
 * two stages that turn each frame into one number, a norm with adjustable exponent and a root mean
 * square. The median keeps history in a ring sized by streamAttributes() and emptied by reset();
 * the other two look at one frame at a time. All send their results frame by frame and stop at the
 * first non-zero result from a receiver.
 */
#include "tavo/modules/TaVoMedian.h"

#include <cmath>
#include <cstring>

#include "osk/osk_stats.h"
#include "tavo/TaVoBounds.h"

namespace {

// Most frames a running median spans.
constexpr unsigned int kMaxSize = 65536;

} // namespace

TaVoMedian::TaVoMedian(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      sizeAttr(this, "size", "Filter Size", true, 7)
{}

int TaVoMedian::streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                                 unsigned int height, const char **labels, bool, double,
                                 unsigned int)
{
  const unsigned int F = width * height;
  // The ring and the sorting scratch hold L frames each.
  const unsigned int L = tavo_bounds::clipCount(this, "filter size", sizeAttr.value, 1,
                                                tavo_bounds::mostItems(2ull * F + 1, kMaxSize));
  // The ring is set up again only when its dimensions change, so repeating the same description
  // keeps the collected frames.
  if (L != setupLength || F != setupFrame) {
    ring.setup(L, F);
    scratch.assign(static_cast<size_t>(L) * F, 0.0f);
    output.assign(F, 0.0f);
    setupLength = L;
    setupFrame = F;
  }
  // The start moves back by half the window, in milliseconds: 7 frames at 100 per second span 6
  // intervals, so the shift is 30 ms.
  return propagateStreamAttributes(hasTimeTags, rate, offset - 500.0 * (L - 1) / rate, width,
                                   height, labels, false, 0.0, 1);
}

int TaVoMedian::reset()
{
  ring.restart();
  return propagateReset();
}

int TaVoMedian::frames(double time, double weight, float *values, unsigned int size,
                       unsigned int num)
{
  int result = 0;
  const unsigned int F = setupFrame;
  for (unsigned int f = 0; f < num; ++f) {
    double centre = time;
    const unsigned int n = ring.input(time, values + static_cast<size_t>(f) * size, size, &centre);
    // The ring has nothing to report for this frame, so no output is sent for it.
    if (n == 0)
      continue;
    // The selection works on a copy because it may reorder values, while the ring must keep them
    // in place for the next frames.
    if (!scratch.empty())
      std::memcpy(scratch.data(), ring.values.data(), scratch.size() * sizeof(float));
    // Each column is read with a stride of F, so one copy serves all of them. The position asked
    // for is the middle: 2 for n = 5, and 1.5, between the two middle values, for n = 4.
    for (unsigned int c = 0; c < F; ++c)
      output[c] = osk_selection_stride(scratch.data() + c, static_cast<int>(F), static_cast<int>(n),
                                       (n - 1) * 0.5f);
    result = propagateFrames(centre, weight, output.data(), F, 1);
    if (result != 0)
      return result;
  }
  return result;
}

TaVoNorm::TaVoNorm(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      sizescaledAttr(this, "sizescaled", "Divide By Size", false, false),
      powexpAttr(this, "powexp", "pow exponent applied to sum of square", true, 0.5f),
      colnameAttr(this, "colname", "Output Column Name [DEPRECATED]", true, ""),
      outcolnamesAttr(this, "outcolnames", "Output Column Name", true, "")
{}

// The newer attribute wins over the deprecated one, and an empty name counts as unset. With
// neither set, no label array is passed on.
int TaVoNorm::streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int,
                               unsigned int, const char **, bool, double, unsigned int)
{
  const char *label[1] = {nullptr};
  if (outcolnamesAttr.value && *outcolnamesAttr.value)
    label[0] = outcolnamesAttr.value;
  else if (colnameAttr.value && *colnameAttr.value)
    label[0] = colnameAttr.value;
  return propagateStreamAttributes(hasTimeTags, rate, offset, 1, 1, label[0] ? label : nullptr,
                                   false, 0.0, 1);
}

// Raises the sum of squares to the exponent and only then divides by the size: 3, 4 with exponent
// 0.5 gives 5, and 2.5 with sizescaled on.
int TaVoNorm::frames(double time, double weight, float *values, unsigned int size, unsigned int num)
{
  for (unsigned int f = 0; f < num; ++f) {
    const float *x = values + static_cast<size_t>(f) * size;
    float s = 0.0f;
    for (unsigned int i = 0; i < size; ++i)
      s += x[i] * x[i];
    float v = std::pow(s, powexpAttr.value);
    if (sizescaledAttr.value)
      v /= static_cast<float>(size);
    const int r = propagateFrames(time, weight, &v, 1, 1);
    if (r != 0)
      return r;
  }
  return 0;
}

int TaVoRms::streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int,
                              unsigned int, const char **, bool, double, unsigned int)
{
  const char *label[1] = {"Rms"};
  return propagateStreamAttributes(hasTimeTags, rate, offset, 1, 1, label, false, 0.0, 1);
}

// Divides before taking the root, unlike the scaled norm above: 3, 4 gives the root of 12.5, about
// 3.54. The sum is kept in double to limit rounding in long frames.
int TaVoRms::frames(double time, double weight, float *values, unsigned int size, unsigned int num)
{
  for (unsigned int f = 0; f < num; ++f) {
    const float *x = values + static_cast<size_t>(f) * size;
    double s = 0.0;
    for (unsigned int i = 0; i < size; ++i)
      s += static_cast<double>(x[i]) * x[i];
    value = static_cast<float>(std::sqrt(s * (1.0 / size)));
    const int r = propagateFrames(time, weight, &value, 1, 1);
    if (r != 0)
      return r;
  }
  return 0;
}
