// Regression derivative of every value over a sliding odd window of frames.
#ifndef TAVO_TAVODELTA_H
#define TAVO_TAVODELTA_H

#include <string>
#include <vector>

#include "tavo/TaVo.h"
#include "tavo/TaVoAttr.h"

// Fits a line to the recent frames of each column and sends its slope. Input frames go into a
// ring, and the output is the weighted sum over it; an odd window has a middle frame, to which the
// slope belongs.
class TaVoDelta : public TaVo {
public:
  TaVoDelta(Parent *parent = nullptr, TaVo *receiver = nullptr);

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int reset() override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;

  TaVoScalarAttr<int> sizeAttr;
  TaVoScalarAttr<bool> normalizeAttr;
  TaVoScalarAttr<bool> absoluteAttr;
  TaVoScalarAttr<bool> useframerateAttr;

private:
  std::vector<float> ring;
  // Doubling lets the sum walk the ring in storage order without wrapping: for weights -1, 0, 1
  // and the oldest frame in slot 1, reading from index 2 gives 1, -1, 0 for slots 0, 1, 2.
  std::vector<float> weights; // the regression weights twice in a row
  std::vector<float> output;
  std::vector<std::string> labelStore;
  float factor = 1.0f;
  double rate = 1000.0;
  unsigned int L = 0, F = 0;
  unsigned int writeIndex = 0;
  bool filled = false;
  unsigned int setupFrame = 0;
};

#endif
