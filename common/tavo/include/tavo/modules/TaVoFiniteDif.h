// Derivative of every value along time by a backward, centered or forward
// finite-difference stencil over a ring of frames.
#ifndef TAVO_TAVOFINITEDIF_H
#define TAVO_TAVOFINITEDIF_H

#include <string>
#include <vector>

#include "tavo/TaVo.h"
#include "tavo/TaVoAttr.h"

// Turns a stream of frames into finite differences, with the ring, the weights and the output
// buffer held in the object from one call to the next. That state belongs to a single stream, so
// two streams need two instances. The stencil mixes several frames, so a result depends on what
// arrived earlier and not just on the current call.
class TaVoFiniteDif : public TaVo {
public:
  enum Method : unsigned int { Backward = 0, Centered = 1, Forward = 2 };

  TaVoFiniteDif(Parent *parent = nullptr, TaVo *receiver = nullptr);

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int reset() override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;

  // Returns the member itself by reference, not a copy: a caller sees later changes and must not
  // use it after the module is gone.
  const std::vector<float> &getWeights() const { return weights; }

  TaVoScalarAttr<int> sizeAttr;
  TaVoScalarAttr<bool> temporalizeAttr;
  TaVoScalarAttr<bool> absoluteAttr;
  TaVoScalarAttr<int> orderAttr;
  TaVoScalarAttr<int> accuracyAttr;
  TaVoScalarAttr<float> dtAttr;
  TaVoScalarAttr<TaVo::Enumerate> methodAttr;

private:
  unsigned int S = 0, F = 0, D = 0;
  int A = 1, d = 1;
  int M = Backward;
  std::vector<float> ring, weights, output;
  std::vector<std::string> labelStore;
  // A pointer taken from a string in labelStore goes stale when that vector reallocates or the
  // string changes, so the strings must be complete before their addresses are collected.
  std::vector<const char *> labelPtrs;
  unsigned int p = 0;
  bool filled = false;
};

#endif
