// Fundamental frequency of each audio slice by the yin method, after
// averaging the slice down by 1, 2, 4 or 8. Sends Frequency, Energy,
// Periodicity and AC1 per slice.
#ifndef TAVO_TAVOYIN_H
#define TAVO_TAVOYIN_H

#include <vector>

#include "tavo/TaVo.h"
#include "tavo/TaVoAttr.h"
#include "osk/osk_yin.h"

class TaVoYin : public TaVo {
public:
  TaVoYin(Parent *parent = nullptr, TaVo *receiver = nullptr);
  ~TaVoYin() override;

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;

  // Means of blocks of 2^e values (e = 1, 2, 3; other exponents copy), in
  // order or newest first. Returns the number of outputs; with fewer than 2^e
  // values the single output is the mean of all of them.
  static int downsample(const float *input, int n, float *output, int e);
  static int downsample_reverse(const float *input, int n, float *output, int e);

  unsigned int getLags() const { return lags; }
  unsigned int getDownsampledSize() const { return static_cast<unsigned int>(downsampled.size()); }
  double getDownsampledRate() const { return downsampledRate; }

private:
  osk_yin_setup *yinSetup = nullptr;
  std::vector<float> downsampled; // L floats; empty until a stream description
  double downsampledRate = 0.0;
  unsigned int lags = 0;              // A
  std::vector<float> autocorrelation; // max(A, 2) floats
  float defaultGate = 0.0f;
  unsigned int inputWidth = 1; // only the first column is analysed
  unsigned int inputHeight = 0;

public:
  TaVoScalarAttr<double> minfreqAttr;
  TaVoScalarAttr<TaVo::Enumerate> downsamplingAttr;
  TaVoScalarAttr<double> thresholdAttr;
  TaVoScalarAttr<bool> oldAttr;
  TaVoScalarAttr<double> periodicitygateAttr;
  TaVoScalarAttr<double> qualitygateAttr;
};

#endif
