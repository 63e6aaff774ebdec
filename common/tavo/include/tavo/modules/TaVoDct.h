// First coefficients of a discrete cosine transform of every frame, in one of
// four cepstral weightings.
#ifndef TAVO_TAVODCT_H
#define TAVO_TAVODCT_H

#include <vector>

#include "tavo/TaVo.h"
#include "tavo/TaVoAttr.h"

class TaVoDct : public TaVo {
public:
  enum Weighting : unsigned int { Plp = 0, Slaney = 1, Htk = 2, Feacalc = 3 };

  TaVoDct(Parent *parent = nullptr, TaVo *receiver = nullptr);

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;

  const std::vector<float> &getWeights() const { return weights; }
  unsigned int getRecomputations() const { return recomputations; }

  TaVoScalarAttr<int> orderAttr;
  TaVoScalarAttr<TaVo::Enumerate> weightingAttr;

private:
  std::vector<float> output;
  std::vector<float> weights;
  std::vector<float> padded; // a frame shorter than N, zero-padded
  unsigned int N = 0;
  unsigned int weightingInUse = Feacalc;
  unsigned int recomputations = 0;
};

#endif
