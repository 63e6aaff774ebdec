/*
 * Follows the energy of a multichannel signal and puts an overall norm in front of the channels.
 * The outer sequence widens each frame by a leading column and sends it through a moving average,
 * a delta and then the inner envelope stage. In the "pre" modes the outer frames() computes the
 * norm from the raw input; in the "post" modes it leaves 0 there and the envelope fills the column
 * after smoothing. Both steps read the same normmode attribute. Buffers are sized by
 * streamAttributes(), and larger blocks are refused.
 */
#include "tavo/modules/TaVoIntensity.h"

#include <algorithm>
#include <climits>
#include <cmath>

TaVoInnerIntensity::TaVoInnerIntensity(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      gainAttr(this, "gain", "Overall gain", false, 1.0),
      cutfrequencyAttr(this, "cutfrequency", "Cut  Frequency (Hz)", true, 10.0),
      modeAttr(this, "mode", "Input values mode", false),
      normmodeAttr(this, "normmode", "Normalisation mode", false),
      offsetAttr(this, "offset", "Remove offset value", false, false),
      clipmaxAttr(this, "clipmax", "Clip at max value", false, false),
      offsetvalueAttr(this, "offsetvalue", "Offset value", false, 0.0),
      clipmaxvalueAttr(this, "clipmaxvalue", "Maximum clip value", false, 1.0),
      powerexpAttr(this, "powerexp", "Power exponent on values", false, 1.0),
      state(3, 0.0)
{
  modeAttr.addEnumItem("abs", "absolute value");
  modeAttr.addEnumItem("pos", "positive part of value");
  modeAttr.addEnumItem("neg", "negative part of value");
  modeAttr.addEnumItem("square", "square of value");
  modeAttr.value = static_cast<TaVo::Enumerate>(Abs);
  normmodeAttr.addEnumItem("L2pre", "pre sqrt of square sum");
  normmodeAttr.addEnumItem("L2post", "post sqrt of square sum");
  normmodeAttr.addEnumItem("meanpre", "pre mean");
  normmodeAttr.addEnumItem("meanpost", "post mean");
  normmodeAttr.value = static_cast<TaVo::Enumerate>(L2pre);
}

// Prepares the smoothing and sets its per-column state to 0, so a new stream description also
// restarts the envelope.
int TaVoInnerIntensity::streamAttributes(bool hasTimeTags, double inRate, double offset,
                                         unsigned int width, unsigned int height,
                                         const char **labels, bool, double domain,
                                         unsigned int maxFrames)
{
  const double g = cutfrequencyAttr.value / inRate;
  // Equals 1 / (1 + g), the share of the old state kept at each step. A 10 Hz cut at a rate of 100
  // gives g = 0.1 and alpha of about 0.909; a higher cut frequency lowers alpha and makes the
  // envelope follow faster.
  alpha = 1.0 - g / (g + 1.0);
  rate = inRate;
  output.assign(static_cast<size_t>(width) * height * std::max(1u, maxFrames), 0.0f);
  state.assign(width, 0.0);
  return propagateStreamAttributes(hasTimeTags, inRate, offset, width, height, labels, false,
                                   domain, maxFrames);
}

// Applies power, offset and clip in this order, so the clip limit refers to the value after the
// offset is removed. With exponent 1, offset 0.2 and clip 0.25, an input of 0.5 becomes 0.3 and
// then 0.25.
float TaVoInnerIntensity::shape(double y) const
{
  float o = std::pow(static_cast<float>(y), static_cast<float>(powerexpAttr.value));
  if (offsetAttr.value) {
    o = static_cast<float>(o - offsetvalueAttr.value);
    if (o < 0.0f)
      o = 0.0f;
  }
  if (clipmaxAttr.value)
    o = std::min(static_cast<float>(clipmaxvalueAttr.value), o);
  return o;
}

// Rectifies, smooths and shapes each column. All rows of a call advance the same state in order,
// so the result depends on earlier calls.
int TaVoInnerIntensity::frames(double time, double weight, float *values, unsigned int W,
                               unsigned int R)
{
  if (W == 0)
    return 0;
  // Both buffers must be checked: output limits the whole block, state the number of columns.
  if (static_cast<size_t>(W) * R > output.size() || W > state.size()) {
    signalError("intensity: frames larger than the stream description");
    return -1;
  }
  const unsigned int mode = modeAttr.value;
  const unsigned int norm = normmodeAttr.value;
  for (unsigned int r = 0; r < R; ++r) {
    double sum = 0.0;
    for (unsigned int j = 0; j < W; ++j) {
      const double x = values[static_cast<size_t>(r) * W + j] * 0.01;
      double e;
      switch (mode) {
      case Abs:
        e = std::fabs(x);
        break;
      case Pos:
        e = std::max(x, 0.0);
        break;
      case Neg:
        e = std::max(-x, 0.0);
        break;
      // Takes "square" as well as any value outside the listed items.
      default:
        e = x * x;
        break;
      }
      state[j] = alpha * state[j] + (1.0 - alpha) * e;
      const double y = state[j] * gainAttr.value;
      // The sum uses the smoothed values after gain but before shape(), so power, offset and clip
      // are applied once to the norm instead of to its parts first.
      if (norm == L2post)
        sum += y * y;
      else if (norm == MeanPost)
        sum += y;
      output[static_cast<size_t>(r) * W + j] = shape(y);
    }
    if (norm == L2post || norm == MeanPost) {
      const double n = norm == L2post ? std::sqrt(sum) : sum / W;
      // Replaces the leading column written in the loop above: smoothed values 0, 3, 4 in L2post
      // give a norm of 5 there, before shape().
      output[static_cast<size_t>(r) * W] = shape(n);
    }
  }
  if (receivers.empty())
    return -1;
  return propagateFrames(time, weight, output.data(), W, R);
}

TaVoIntensity::TaVoIntensity(Parent *parent, TaVo *receiver)
    : TaVoSequence(parent),
      mvavrg(parent),
      delta(parent),
      envelope(parent),
      work(4, 0.0f)
{
  add(&mvavrg, true);
  add(&delta, true);
  add(&envelope, true);
  // A null receiver is skipped, leaving the sequence without one until it is set later.
  if (receiver)
    setReceiver(receiver);
  addAttr(&envelope, "gain", "Overall gain", &envelope.gainAttr, true);
  addAttr(&envelope, "cutfrequency", "Cut Frequency (Hz)", &envelope.cutfrequencyAttr);
  addAttr(&envelope, "mode", "Input values mode", &envelope.modeAttr);
  addAttr(&envelope, "normmode", "Normalisation mode", &envelope.normmodeAttr);
  addAttr(&envelope, "offset", "Remove offset value", &envelope.offsetAttr);
  addAttr(&envelope, "offsetvalue", "Offset value", &envelope.offsetvalueAttr);
  addAttr(&envelope, "clipmax", "Clip at max value", &envelope.clipmaxAttr);
  // The published name differs from the inner stage's own "clipmaxvalue", so the two are not
  // interchangeable when setting the value by name.
  addAttr(&envelope, "maxclipvalue", "Maximum clip value", &envelope.clipmaxvalueAttr);
  addAttr(&envelope, "powerexp", "Power exponent on values", &envelope.powerexpAttr);
  addAttr(&delta, "deltasize", "Window size for derivation", &delta.sizeAttr);
  addAttr(&mvavrg, "movingaveragesize", "Moving average filter size", &mvavrg.sizeAttr);
  delta.useframerateAttr.set(0u, 1);
  delta.normalizeAttr.set(0u, 1);
  delta.sizeAttr.set(0u, 3);
  mvavrg.sizeAttr.set(0u, 1);
}

TaVoIntensity::~TaVoIntensity() = default;

// Announces width + 1 columns to the first stage, to match the rows frames() builds, and records
// the limits checked there.
int TaVoIntensity::streamAttributes(bool hasTimeTags, double rate, double offset,
                                    unsigned int width, unsigned int height, const char **labels,
                                    bool hasVarSize, double domain, unsigned int maxFrames)
{
  rowsAllowed = std::max(1u, maxFrames);
  frameSize = width * height;
  work.assign(static_cast<size_t>(height) * (width + 1) * rowsAllowed, 0.0f);
  // The derivation window has to be odd, so an even size moves up by one: 4 becomes 5. This is
  // done before the description travels down the chain and reaches the delta stage.
  if (delta.sizeAttr.value % 2 == 0 && delta.sizeAttr.value < INT_MAX)
    delta.sizeAttr.set(0u, delta.sizeAttr.value + 1, true);
  // The leading norm column gets its own label, so no stage reads past the input's labels.
  std::vector<const char *> ext;
  if (labels) {
    labelStore.assign(1, "Norm");
    ext.push_back(labelStore[0].c_str());
    for (unsigned int c = 0; c < width; ++c)
      ext.push_back(labels[c] ? labels[c] : "");
  }
  return mvavrg.streamAttributes(hasTimeTags, rate, offset, width + 1, height,
                                 labels ? ext.data() : nullptr, hasVarSize, domain, maxFrames);
}

// Copies each frame one place to the right and puts the norm in front: with L2pre, the input 3, 4
// becomes 5, 3, 4; with MeanPre, it becomes 3.5, 3, 4. A leading value computed here is then
// averaged, differentiated and smoothed like a channel of its own.
int TaVoIntensity::frames(double time, double weight, float *values, unsigned int size,
                          unsigned int num)
{
  if (size == 0)
    return 0;
  // The row written is one longer than the input, so the work buffer is checked against size + 1
  // values per frame.
  if (size > frameSize || num > rowsAllowed || static_cast<size_t>(size + 1) * num > work.size()) {
    signalError("intensity: frames larger than the stream description");
    return -1;
  }
  const unsigned int normmode = envelope.normmodeAttr.value;
  for (unsigned int i = 0; i < num; ++i) {
    const float *v = values + static_cast<size_t>(i) * size;
    float *row = work.data() + static_cast<size_t>(i) * (size + 1);
    double lead = 0.0;
    if (normmode == TaVoInnerIntensity::L2pre) {
      double s = 0.0;
      for (unsigned int k = 0; k < size; ++k)
        s += static_cast<double>(v[k]) * v[k];
      lead = std::sqrt(s);
    } else if (normmode == TaVoInnerIntensity::MeanPre) {
      double s = 0.0;
      for (unsigned int k = 0; k < size; ++k)
        s += v[k];
      lead = s / size;
    }
    row[0] = static_cast<float>(lead);
    for (unsigned int k = 0; k < size; ++k)
      row[k + 1] = v[k];
  }
  return mvavrg.frames(time, weight, work.data(), size + 1, num);
}
