// Continuous wavelet transform of every column, sample by sample: one Morlet
// filter bank per column, the output the band powers (or complex
// coefficients) averaged over the columns, highest frequency first.
#ifndef TAVO_TAVOWAVELET_H
#define TAVO_TAVOWAVELET_H

#include <memory>
#include <vector>

#include "tavo/TaVo.h"
#include "tavo/TaVoAttr.h"
#include "tavo/modules/Wavelet.h"

class TaVoWavelet : public TaVo {
public:
  enum Optimisation : unsigned int { OptNone = 0, OptStandard = 1, OptAgressive = 2 };
  enum OutputMode : unsigned int { Power = 0, Complex = 1 };
  enum Rescale : unsigned int { RescaleNo = 0, RescaleYes = 1 };

  TaVoWavelet(Parent *parent = nullptr, TaVo *receiver = nullptr);

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int reset() override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;

  std::vector<std::unique_ptr<wavelet::Filterbank>> filterbanks;

  TaVoScalarAttr<float> bandsperoctaveAttr;
  TaVoScalarAttr<float> minfreqAttr;
  TaVoScalarAttr<float> maxfreqAttr;
  TaVoScalarAttr<float> omega0Attr;
  TaVoScalarAttr<float> delayAttr;
  TaVoScalarAttr<TaVo::Enumerate> optimisationAttr;
  TaVoScalarAttr<TaVo::Enumerate> modeAttr;
  TaVoScalarAttr<TaVo::Enumerate> rescaleAttr;

private:
  int output_mode = Power;
  std::vector<double> sums;
  std::vector<float> output;
};

#endif
