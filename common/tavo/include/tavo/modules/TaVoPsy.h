// Pitch-synchronous fundamental-frequency estimation of a sample stream:
// time-tagged frames of frequency, energy, lag-1 autocorrelation and voicing.
#ifndef TAVO_TAVOPSY_H
#define TAVO_TAVOPSY_H

#include <vector>

#include "osk/osk_psy.h"
#include "tavo/TaVo.h"
#include "tavo/TaVoAttr.h"

// Feeds a sample stream to a pitch analyser whose state is embedded in the module, and receives
// its results through a callback. The analyser state lasts between calls, so samples must arrive
// in stream order, and finalize marks the end of the input.
class TaVoPsy : public TaVo {
public:
  enum Downsampling : unsigned int { None = 0, By2 = 1, By4 = 2, By8 = 3 };

  TaVoPsy(Parent *parent = nullptr, TaVo *receiver = nullptr);
  ~TaVoPsy() override;

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int reset() override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;
  int finalize(double inputEnd) override;

  const osk_psy_state &getState() const { return state; }

  TaVoScalarAttr<double> minfreqAttr;
  TaVoScalarAttr<double> maxfreqAttr;
  TaVoScalarAttr<TaVo::Enumerate> downsamplingAttr;
  TaVoScalarAttr<double> yinthresholdAttr;
  TaVoScalarAttr<double> noisethresholdAttr;

private:
  // Static because a plain function pointer carries no object: the module comes back through the
  // void pointer, which must be cast to the type it was made from.
  static int psyAnaCallback(void *module, double time, double frequency, double energy, double ac1,
                            double voicing);
  int restart();

  osk_psy_state state;
  double rate = 0.0;
  unsigned int maxFrames = 0;
  double lastTime = 0.0;
  // Four floats match the callback's frequency, energy, ac1 and voicing. The time is a separate
  // argument and takes no column.
  float result[4] = {0, 0, 0, 0};
  std::vector<float> zeros;
};

#endif
