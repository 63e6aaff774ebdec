/*
 * Runs a pitch analysis on the incoming samples and sends frequency, energy, a correlation value
 * and voicing for each result. Results come back through psyAnaCallback, which stamps them with
 * the analysis time rather than the time of the incoming frame. streamAttributes has to configure
 * the analysis before frames may feed it, and finalize pushes out what is left by adding silence.
 */
#include "tavo/modules/TaVoPsy.h"

#include <algorithm>
#include <cmath>

TaVoPsy::TaVoPsy(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      minfreqAttr(this, "minfreq", "Minimum Frequency", true, 20.0),
      maxfreqAttr(this, "maxfreq", "Maximum Frequency", true, 2000.0),
      downsamplingAttr(this, "downsampling", "Downsampling Exponent", true),
      yinthresholdAttr(this, "yinthreshold", "Yin Threshold", true, 0.68),
      noisethresholdAttr(this, "noisethreshold", "Noise Threshold", true, 0.45),
      zeros(256, 0.0f)
{
  downsamplingAttr.addEnumItem("none", "No down sampling");
  downsamplingAttr.addEnumItem("2x", "Down sampling by 2");
  downsamplingAttr.addEnumItem("4x", "Down sampling by 4");
  downsamplingAttr.addEnumItem("8x", "Down sampling by 8");
  downsamplingAttr.value = static_cast<TaVo::Enumerate>(By4);
  osk_psy_init(&state);
  // The analysis hands this pointer back to the callback, so the object must keep its address
  // while state is in use.
  osk_psy_set_callback(&state, this, psyAnaCallback);
}

TaVoPsy::~TaVoPsy()
{
  osk_psy_deinit(&state);
}

int TaVoPsy::restart()
{
  const uint32_t d = downsamplingAttr.value;
  // The item index serves as a power of two: 2 stands for downsampling by 4. No selection counts
  // as 0, and 3 is the upper limit.
  const int e = d == TaVo::NoItem ? 0 : static_cast<int>(std::min<uint32_t>(d, 3u));
  if (osk_psy_reset(&state, static_cast<int>(std::max(1u, maxFrames)), e, minfreqAttr.value,
                    maxfreqAttr.value, rate) < 0) {
    signalError("not enough memory for the pitch analysis");
    return -1;
  }
  osk_psy_set_thresholds(&state, yinthresholdAttr.value, noisethresholdAttr.value);
  return 0;
}

int TaVoPsy::streamAttributes(bool, double inRate, double offset, unsigned int, unsigned int,
                              const char **, bool, double, unsigned int inMaxFrames)
{
  rate = inRate;
  maxFrames = inMaxFrames;
  // Written as negated comparisons so that NaN is refused too.
  if (!(rate > 0.0) || !(minfreqAttr.value > 0.0) || !(maxfreqAttr.value > 0.0)) {
    signalError("pitch analysis needs a positive sample rate and frequency range");
    return -1;
  }
  if (restart() < 0)
    return -1;
  static const char *labels[4] = {"Frequency", "Energy", "AC1", "Voiced"};
  // Results come at irregular times, so the stream is time tagged and maxfreq serves as its
  // nominal rate.
  return propagateStreamAttributes(true, maxfreqAttr.value, offset, 4, 1, labels, false, 0.0, 1);
}

int TaVoPsy::reset()
{
  if (rate > 0.0)
    restart();
  return propagateReset();
}

int TaVoPsy::frames(double, double, float *values, unsigned int size, unsigned int num)
{
  // A frame without values (an empty list) gives no sample.
  if (!state.input || size == 0 || !values)
    return 0;
  return osk_psy_calculate_input_vector(&state, values, static_cast<int>(num),
                                        static_cast<int>(size));
}

int TaVoPsy::psyAnaCallback(void *module, double time, double frequency, double energy, double ac1,
                            double voicing)
{
  TaVoPsy *self = static_cast<TaVoPsy *>(module);
  self->result[0] = static_cast<float>(frequency);
  self->result[1] = static_cast<float>(energy);
  self->result[2] = static_cast<float>(ac1);
  self->result[3] = static_cast<float>(voicing);
  // finalize compares this time with the end of the input to know when to stop.
  self->lastTime = time;
  const int r = self->propagateFrames(time, 1.0, self->result, 4, 1);
  // The analysis expects the opposite convention: 1 to go on, 0 when a receiver has failed.
  return r == 0 ? 1 : 0;
}

int TaVoPsy::finalize(double inputEnd)
{
  // An infinite end would never be reached by the loop below.
  if (!state.input || !std::isfinite(inputEnd))
    return 0;
  // A block may exceed neither the zeros buffer of 256 samples nor the block size the analysis was
  // set up for.
  const int block = static_cast<int>(std::max(1u, std::min(maxFrames, 256u)));
  // Silence is fed until a result reaches the end time; a failed call ends the loop early.
  while (inputEnd > lastTime)
    if (osk_psy_calculate_input_vector(&state, zeros.data(), block, 1) <= 0)
      break;
  return 0;
}
