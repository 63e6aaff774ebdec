// Weighted moments of each frame taken as a distribution over its value
// positions: centroid, spread, skewness, kurtosis and higher orders up to 16.
#ifndef TAVO_TAVOMOMENTS_H
#define TAVO_TAVOMOMENTS_H

#include <vector>

#include "tavo/TaVo.h"
#include "tavo/TaVoAttr.h"

class TaVoMoments : public TaVo {
public:
  static constexpr int kMaxOrder = 16;
  // Items of the "scaling" attribute.
  enum Scaling : unsigned int { scalingNone = 0, scalingDomain = 1, scalingNormalized = 2 };

  TaVoMoments(Parent *parent = nullptr, TaVo *receiver = nullptr);

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;

private:
  int count = 1;
  std::vector<float> values;
  double domain = 0.0;

public:
  TaVoScalarAttr<int> orderAttr;
  TaVoScalarAttr<TaVo::Enumerate> scalingAttr;
  TaVoScalarAttr<bool> stdAttr;
};

#endif
