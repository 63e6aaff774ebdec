/*
 * Computes a smoothed time derivative of every column over a sliding window of L frames.
 * streamAttributes() sets up the window and its weights, and frames() stores each frame in a ring
 * and, once the ring is full, sends one weighted sum per frame. reset() makes the ring fill again
 * before more output.
 */
#include "tavo/modules/TaVoDelta.h"
#include "tavo/TaVoBounds.h"

#include <cmath>

#include "osk/osk_stats.h"

TaVoDelta::TaVoDelta(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      sizeAttr(this, "size", "Filter Size", true, 7),
      normalizeAttr(this, "normalize", "Normalize Output", false, true),
      absoluteAttr(this, "absolute", "Output Absolute Delta Value", false, false),
      useframerateAttr(this, "useframerate", "Delta Values * framerate", false, false)
{}

int TaVoDelta::streamAttributes(bool hasTimeTags, double inRate, double offset, unsigned int width,
                                unsigned int height, const char **labels, bool, double,
                                unsigned int)
{
  rate = inRate;
  const unsigned int frame = width * height;
  // The ring holds s frames; the most is kept odd.
  const int s = static_cast<int>(
      tavo_bounds::clipCount(this, "filter size", sizeAttr.value, 0,
                             (tavo_bounds::mostItems(frame + 2ull, 65535u) - 1) | 1u));
  // Compared with the window set up, so a corrected size is reported again.
  if (!(static_cast<unsigned int>(s) == L && frame == setupFrame)) {
    // A corrected size differs from the L kept below: a request for 8 sets L to 7, so each further
    // call comes back here and empties the ring.
    unsigned int len;
    if (s <= 2) {
      signalError("filter size must be >= 3: using 3");
      len = 3;
    } else if (s % 2) {
      len = static_cast<unsigned int>(s);
    } else {
      signalError("filter size must be odd: using " + std::to_string(s - 1) + " instead of " +
                  std::to_string(s));
      len = static_cast<unsigned int>(s - 1);
    }
    L = len;
    F = frame;
    ring.assign(static_cast<size_t>(L) * F, 0.0f);
    writeIndex = 0;
    filled = false;
    output.assign(F, 0.0f);
    // The weights are stored twice in a row so that any rotation of them can be read as one
    // contiguous run.
    weights.assign(2 * static_cast<size_t>(L), 0.0f);
    osk_delta_weights(weights.data(), L);
    for (unsigned int i = 0; i < L; ++i)
      weights[L + i] = weights[i];
    factor = osk_delta_normalization_factor(L);
    setupFrame = frame;
  }
  // One label per output column: "Delta" and the input column's label.
  std::vector<const char *> outLabels;
  if (labels) {
    // Sized before c_str() is taken, so the strings do not move while outLabels points to them.
    labelStore.assign(F, std::string());
    outLabels.resize(F);
    for (unsigned int c = 0; c < F; ++c) {
      const char *l = width ? labels[c % width] : nullptr;
      labelStore[c] = std::string("Delta") + (l ? l : "");
      outLabels[c] = labelStore[c].c_str();
    }
  }
  // Output is moved back by half the window, to the time of its middle frame: L = 7 at a rate of
  // 100 gives 30 ms, or three frames.
  return propagateStreamAttributes(hasTimeTags, rate, offset - 500.0 * (L - 1) / rate, F, 1,
                                   labels && F ? outLabels.data() : nullptr, false, 0.0, 1);
}

int TaVoDelta::reset()
{
  // The ring's old values can stay, because nothing is sent until L new frames have overwritten
  // them.
  writeIndex = 0;
  filled = false;
  return propagateReset();
}

int TaVoDelta::frames(double time, double weight, float *values, unsigned int size,
                      unsigned int num)
{
  if (L == 0)
    return 0;
  for (unsigned int f = 0; f < num; ++f) {
    const float *v = values + static_cast<size_t>(f) * size;
    float *slot = ring.data() + static_cast<size_t>(writeIndex) * F;
    const unsigned int n = size < F ? size : F;
    for (unsigned int i = 0; i < n; ++i)
      slot[i] = v[i];
    for (unsigned int i = n; i < F; ++i)
      slot[i] = 0.0f;
    if (++writeIndex == L) {
      writeIndex = 0;
      filled = true;
    }
    // The first output comes with the L-th frame, so a window of 7 swallows six frames.
    if (!filled)
      continue;
    // The start offset lines the weights up with the age of the ring slots. With L = 3 and four
    // frames seen, writeIndex is 1 and the run w2, w0, w1 gives the oldest frame, in slot 1,
    // weight w0.
    osk_delta_vector(output.data(), ring.data(), F, weights.data() + (L - writeIndex), L);
    const unsigned int m = size < F ? size : F;
    for (unsigned int i = 0; i < m; ++i) {
      // These three switches are read for each value, so they take effect without a new setup.
      if (normalizeAttr.value)
        output[i] *= factor;
      if (absoluteAttr.value)
        output[i] = std::fabs(output[i]);
      if (useframerateAttr.value)
        output[i] = static_cast<float>(static_cast<double>(output[i]) * rate);
    }
    const int r = propagateFrames(time, weight, output.data(), F, 1);
    if (r != 0)
      return r;
  }
  return 0;
}
