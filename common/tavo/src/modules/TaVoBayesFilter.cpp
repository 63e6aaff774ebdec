/*
 * Runs a BayesianFilter over a stream, with one filter channel for each value of a frame.
 * streamAttributes turns the attributes into filter parameters and sizes the buffers, and frames
 * feeds the filter frame by frame and passes each estimate on at once. The filter keeps its state
 * between calls of frames; reset and a new stream description clear it. Errors are signalled and
 * returned as -1.
 */
#include "tavo/modules/TaVoBayesFilter.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include "tavo/TaVoBounds.h"

TaVoBayesFilter::TaVoBayesFilter(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      logdiffusionAttr(this, "logdiffusion", "log diffusion rate", true, -2.0f),
      logjumprateAttr(this, "logjumprate", "log probability of sudden jumps", true, -5.0f),
      mvcAttr(this, "mvc", "Maximum Value Contraction", true),
      levelsAttr(this, "levels", "Number of levels", true, 100),
      clippingAttr(this, "clipping", "clipping [DEPRECATED]", true, 1.0f),
      alphaAttr(this, "alpha", "alpha [DEPRECATED]", true, 0.01f),
      betaAttr(this, "beta", "beta [DEPRECATED]", true, 0.01f),
      rectificationAttr(this, "rectification", "signal rectification [DEPRECATED]", true, true)
{
  // The attributes are base-10 logarithms: the defaults -2 and -5 give 0.01 and 0.00001.
  filter.diffusion = std::pow(10.0, static_cast<double>(logdiffusionAttr.value));
  filter.jump_rate = std::pow(10.0, static_cast<double>(logjumprateAttr.value));
  filter.levels = levelsAttr.value;
  mvcAttr.set(0u, 1.0);
  filter.mvc.assign(1, mvcAttr[0]);
  filter.init();
}

int TaVoBayesFilter::streamAttributes(bool hasTimeTags, double rate, double offset,
                                      unsigned int width, unsigned int height, const char **labels,
                                      bool, double, unsigned int maxFrames)
{
  mvcAttr.resize(width, 1.0f);
  if (levelsAttr.value <= 1)
    levelsAttr.set(0u, 2, true);
  // One channel per value of a frame: the same estimation as a re-initialisation
  // at the first frame, made here so that frames allocate nothing.
  filter.resize(width * height);
  filter.samplerate = rate;
  filter.diffusion = std::pow(10.0f, logdiffusionAttr.value);
  filter.jump_rate = std::pow(10.0f, logjumprateAttr.value);
  // Each value of a frame keeps a grid and a distribution of `levels` values.
  filter.levels = static_cast<int>(
      tavo_bounds::clipCount(this, "number of levels", levelsAttr.value, 0,
                             tavo_bounds::mostItems(3ull * width * height + 1, 1u << 20)));
  // mvc needs one entry per channel before init computes the grids; entries added here start at 1.
  filter.mvc.resize(filter.channels, 1.0);
  for (unsigned int i = 0; i < width && i < filter.mvc.size(); ++i)
    filter.mvc[i] = mvcAttr[i];
  // This second init is needed because resize ran with the former rate, diffusion, jump rate and
  // levels, and grid and kernel depend on them.
  filter.init();
  if (levelsAttr.value < kMinLevels) {
    // The diffusion cannot run on so few levels: frames report it too.
    signalError("bayesfilter: number of levels must be at least " + std::to_string(kMinLevels) +
                " (got " + std::to_string(levelsAttr.value) + ")");
    return -1;
  }
  observation.reserve(static_cast<size_t>(width) * height);
  // Room for one row per frame of the largest announced call, and for at least one; frames refuses
  // a call that needs more.
  output.assign(static_cast<size_t>(width) * height * std::max(1u, maxFrames), 0.0f);
  return propagateStreamAttributes(hasTimeTags, rate, offset, width, height, labels, false, 0.0, 1);
}

int TaVoBayesFilter::reset()
{
  // Forgets the gathered distributions before the receivers are reset, while parameters and
  // channel count stay.
  filter.init();
  return propagateReset();
}

int TaVoBayesFilter::frames(double time, double weight, float *values, unsigned int size,
                            unsigned int num)
{
  if (size == 0)
    return 0;
  if (static_cast<size_t>(size) * num > output.size()) {
    signalError("bayesfilter: frames larger than the stream description");
    return -1;
  }
  for (unsigned int f = 0; f < num; ++f) {
    observation.assign(values + static_cast<size_t>(f) * size,
                       values + static_cast<size_t>(f + 1) * size);
    // The filter reports trouble by throwing, for instance when there are too few levels to
    // extend. The exception is turned into an error code here, so it does not travel through the
    // calling modules.
    try {
      filter.update(observation);
    } catch (const std::exception &e) {
      signalError(std::string("bayesfilter: ") + e.what());
      return -1;
    }
    // Each frame has its own row: with size 3, frame 2 starts at offset 6. After update the filter
    // output holds exactly size values, as update adapts the channel count to the observation.
    float *row = output.data() + static_cast<size_t>(f) * size;
    std::copy(filter.output.begin(), filter.output.begin() + size, row);
    const int r = propagateFrames(time, weight, row, size, 1);
    if (r != 0)
      return r;
  }
  return 0;
}
