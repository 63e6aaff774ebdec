// Reduces each frame to the sum (or mean) of its values, in one labelled column.
#ifndef TAVO_TAVOSUM_H
#define TAVO_TAVOSUM_H

#include "tavo/TaVo.h"
#include "tavo/TaVoAttr.h"

class TaVoSum : public TaVo {
public:
  TaVoSum(Parent *parent = nullptr, TaVo *receiver = nullptr);

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;

  TaVoScalarAttr<bool> normAttr;
  TaVoScalarAttr<const char *> colnameAttr;
  TaVoScalarAttr<const char *> outcolnamesAttr;
};

#endif
