/*
 * Smooths a stream with a running mean over the last frames, column by column. streamAttributes
 * sizes the ring and the output, frames feeds the ring and sends one mean for each input frame,
 * and reset empties the history.
 */
#include "tavo/modules/TaVoMvavrg.h"

#include "osk/osk_stats.h"
#include "tavo/TaVoBounds.h"

namespace {

// Most frames a running mean spans.
constexpr unsigned int kMaxSize = 65536;

} // namespace

TaVoMvavrg::TaVoMvavrg(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      sizeAttr(this, "size", "Filter Size", true, 8)
{}

int TaVoMvavrg::streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                                 unsigned int height, const char **labels, bool, double,
                                 unsigned int)
{
  const unsigned int F = width * height;
  const unsigned int N = tavo_bounds::clipCount(this, "filter size", sizeAttr.value, 1,
                                                tavo_bounds::mostItems(F + 1ull, kMaxSize));
  // An unchanged size and frame layout keeps the ring, so its history survives a repeated stream
  // description.
  if (N != setupSize || F != setupFrame) {
    ring.setup(N, F);
    output.assign(F, 0.0f);
    setupSize = N;
    setupFrame = F;
  }
  // The mean belongs to the middle of its window, half of N - 1 periods back: 5 frames at rate 100
  // give 500 * 4 / 100 = 20 ms.
  return propagateStreamAttributes(hasTimeTags, rate, offset - 500.0 * (N - 1) / rate, width,
                                   height, labels, false, 0.0, 1);
}

int TaVoMvavrg::reset()
{
  ring.restart();
  return propagateReset();
}

int TaVoMvavrg::frames(double time, double weight, float *values, unsigned int size,
                       unsigned int num)
{
  const unsigned int F = setupFrame;
  for (unsigned int f = 0; f < num; ++f) {
    double centre = time;
    const unsigned int k = ring.input(time, values + static_cast<size_t>(f) * size, size, &centre);
    // Column j starts at element j and recurs every F elements; k limits the mean to the rows in
    // use.
    for (unsigned int j = 0; j < F; ++j)
      output[j] = osk_mean_stride(ring.values.data() + j, static_cast<int>(F), k);
    const int r = propagateFrames(centre, weight, output.data(), F, 1);
    if (r != 0)
      return r;
  }
  return 0;
}
