// Cuts a mono sample stream into overlapping, windowed slices of S samples,
// one every H samples, each sent as one frame of one column and S rows.
#ifndef TAVO_TAVOSLICE_H
#define TAVO_TAVOSLICE_H

#include <vector>

#include "tavo/TaVo.h"
#include "tavo/TaVoAttr.h"

class TaVoSlice : public TaVo {
public:
  enum NormMode : unsigned int { none = 0, linear = 1, power = 2 };
  // Items of the "unit" attribute.
  enum Unit : unsigned int { unitSamples = 0, unitMilliseconds = 1 };

  // Largest slice (and hop) in samples; larger requests are clipped with a warning.
  static constexpr unsigned int kMaxSize = 1u << 20;

  TaVoSlice(Parent *parent = nullptr, TaVo *receiver = nullptr);

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int reset() override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;

  // Fills window[0 .. S-1] with a periodic window of the given kind (0 none
  // leaves it untouched) and returns the linear factor N / sum(w) and the power
  // factor sqrt(N / sum(w^2)); both are 1 for no window.
  static void initWindow(float *window, unsigned int S, int kind, NormMode norm,
                         double &linearFactor, double &powerFactor);

private:
  std::vector<float> frameBuffer;
  std::vector<float> outputBuffer;
  std::vector<float> window;
  int windowKind = -1;
  unsigned int normMode = none;
  double normFactor = 1.0;
  double inputRate = 0.0;
  int fill = 0; // samples in frameBuffer; negative: input samples still to skip
  unsigned int hop = 1;

public:
  TaVoScalarAttr<double> sizeAttr;
  TaVoScalarAttr<double> hopAttr;
  TaVoScalarAttr<TaVo::Enumerate> unitAttr;
  TaVoScalarAttr<TaVo::Enumerate> windAttr;
  TaVoScalarAttr<TaVo::Enumerate> normAttr;
};

#endif
