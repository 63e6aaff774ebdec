// Linear-prediction coefficients of every frame (TaVoLpc), and formant
// frequencies and bandwidths from the roots of the prediction polynomial
// (TaVoLpcFormants: an LPC stage and a formant stage in sequence).
#ifndef TAVO_TAVOLPC_H
#define TAVO_TAVOLPC_H

#include <utility>
#include <vector>

#include "tavo/TaVo.h"
#include "tavo/TaVoAttr.h"
#include "tavo/TaVoSequence.h"

// Predicts each frame linearly and, in the sequence class, goes on from the coefficients to
// formants. TaVoLpc works alone as a module or as the first stage of TaVoLpcFormants, which owns
// both stages by value. Being members, the stages are constructed after the TaVoSequence base and
// destroyed before it, so the base constructor cannot use them.
class TaVoLpc : public TaVo {
public:
  TaVoLpc(Parent *parent = nullptr, TaVo *receiver = nullptr);

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;

  // There is one float for the whole module, so this gives only the last value stored, and 0
  // before there has been one. A call that carries several frames cannot be read back frame by
  // frame.
  float getError() const { return error; }

  TaVoScalarAttr<int> ncoefsAttr;

private:
  unsigned int L = 0;
  std::vector<float> lpc, autocorr;
  float error = 0.0f;
};

class TaVoLpcFormants : public TaVoSequence {
public:
  // An enclosing class gets no special access to the private members of a nested one, so
  // TaVoLpcFormants can reach this stage only through its public part, streamSampleRate included.
  class TaVoFormants : public TaVo {
  public:
    TaVoFormants(Parent *parent = nullptr, TaVo *receiver = nullptr);

    int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                         unsigned int height, const char **labels, bool hasVarSize, double domain,
                         unsigned int maxFrames) override;
    int frames(double time, double weight, float *values, unsigned int size,
               unsigned int num) override;

    // The sample rate of the analysed audio; 0 uses the "Samplerate" attribute.
    double streamSampleRate = 0.0;

    TaVoScalarAttr<int> nFormAttr;
    TaVoScalarAttr<bool> bandwidthAttr;
    TaVoScalarAttr<int> thresholdAttr;
    TaVoScalarAttr<float> samplerateAttr;

  private:
    std::vector<float> output;
    // These are double although frames arrive and leave as float, so values are narrowed only when
    // they move to the float buffers.
    std::vector<double> poly, list, wr, wi;
    std::vector<std::pair<float, float>> pairs;
    unsigned int W = 2, R = 1;
  };

  TaVoLpcFormants(Parent *parent = nullptr, TaVo *receiver = nullptr);

  // The sequence replaces the description step but not frames, so frame data still takes the path
  // that TaVoSequence defines.
  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;

  TaVoLpc lpc;
  TaVoFormants formants;
};

#endif
