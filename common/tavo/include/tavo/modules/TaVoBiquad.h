// Second-order filtering of every column along time (rows are successive
// samples), with cookbook coefficients from mode, frequency, quality and gain,
// or raw coefficients.
#ifndef TAVO_TAVOBIQUAD_H
#define TAVO_TAVOBIQUAD_H

#include <vector>

#include "tavo/TaVo.h"
#include "tavo/TaVoAttr.h"

class TaVoBiquad : public TaVo {
public:
  enum Form : unsigned int { DF1 = 0, DF2T = 1 };
  enum Mode : unsigned int {
    Lowpass = 0,
    Highpass,
    Resonant,
    Bandpass,
    Bandstop,
    Allpass,
    Peaknotch,
    Lowshelf,
    Highshelf,
    Rawcoefs
  };
  // Largest "Q" in force: q = Q / sqrt(2) up to about 70.
  static constexpr float kMaxQ = 100.0f;

  TaVoBiquad(Parent *parent = nullptr, TaVo *receiver = nullptr);

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int reset() override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;

  const float *getB() const { return b; }
  const float *getA() const { return a; }
  double getNormalisedFrequency() const { return f0; }

  TaVoScalarAttr<float> b0Attr, b1Attr, b2Attr, a1Attr, a2Attr;
  TaVoScalarAttr<TaVo::Enumerate> biquadtypeAttr;
  TaVoScalarAttr<TaVo::Enumerate> filtermodeAttr;
  TaVoScalarAttr<float> gainAttr;
  TaVoScalarAttr<float> frequencyAttr;
  TaVoScalarAttr<float> QAttr;

private:
  uint32_t form = DF1, mode = Lowpass;
  unsigned int W = 0, H = 0;
  bool haveDims = false;
  double rateInUse = 0.0;
  float b[3] = {1, 0, 0}, a[2] = {0, 0};
  double frequency = 0.0, f0 = 0.0;
  float gain = 1.0f, quality = 0.0f;
  std::vector<float> state, output;
};

#endif
