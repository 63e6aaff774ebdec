// Per-frame statistics: running median over the last frames, norm, RMS, and
// a pass-through module.
#ifndef TAVO_TAVOMEDIAN_H
#define TAVO_TAVOMEDIAN_H

#include <vector>

#include "tavo/TaVo.h"
#include "tavo/TaVoAttr.h"
#include "tavo/modules/TaVoMvavrg.h"

// Computes simple statistics frame by frame in separate modules that do not call one another.
// TaVoMedian depends on history: it keeps past frames in a Ring and overrides reset along with the
// stream callbacks. TaVoNorm and TaVoRms declare no store for past frames, and TaVoThru hands its
// arguments straight on to the propagate calls.
class TaVoMedian : public TaVo {
public:
  TaVoMedian(Parent *parent = nullptr, TaVo *receiver = nullptr);

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int reset() override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;

  TaVoScalarAttr<int> sizeAttr;

private:
  // The valid frames lie in slots 0 to filled - 1, even while the ring is still filling. A median
  // ignores order, so those slots can be read directly without unwinding the write index.
  Ring<float> ring;
  // Ordering values inside the ring would mix different frames, so a column has to be copied out
  // before it is sorted or partitioned.
  std::vector<float> scratch;
  std::vector<float> output;
  // Both start at 0, in step with a ring whose size and width are 0 until Ring::setup runs. That
  // call discards the stored frames, so repeating it loses the history.
  unsigned int setupLength = 0, setupFrame = 0;
};

class TaVoNorm : public TaVo {
public:
  TaVoNorm(Parent *parent = nullptr, TaVo *receiver = nullptr);

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;

  TaVoScalarAttr<bool> sizescaledAttr;
  TaVoScalarAttr<float> powexpAttr;
  TaVoScalarAttr<const char *> colnameAttr;
  TaVoScalarAttr<const char *> outcolnamesAttr;
};

class TaVoRms : public TaVo {
public:
  TaVoRms(Parent *parent = nullptr, TaVo *receiver = nullptr) : TaVo(parent, receiver) {}

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;

private:
  // This single float is overwritten in place, so a pointer to it outlives the call but shows only
  // the latest result.
  float value = 0.0f;
};

class TaVoThru : public TaVo {
public:
  TaVoThru(Parent *parent = nullptr, TaVo *receiver = nullptr) : TaVo(parent, receiver) {}

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override
  {
    return propagateStreamAttributes(hasTimeTags, rate, offset, width, height, labels, hasVarSize,
                                     domain, maxFrames);
  }
  // Passes on the caller's pointer without copying, so the buffer must stay valid until
  // propagateFrames returns. Its status becomes the result.
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override
  {
    return propagateFrames(time, weight, values, size, num);
  }
};

#endif
