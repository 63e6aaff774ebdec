// Spectrum of each incoming frame: N/2 + 1 bins as complex values, magnitudes,
// powers or log powers, optionally weighted by a loudness curve.
#ifndef TAVO_TAVOFFT_H
#define TAVO_TAVOFFT_H

#include <vector>

#include "tavo/TaVo.h"
#include "tavo/TaVoAligned.h"
#include "tavo/TaVoAttr.h"
#include "osk/osk_fft.h"
#include "osk/osk_spectrum.h"
#include "osk/osk_weighting.h"

class TaVoFft : public TaVo {
public:
  // Largest transform; larger sizes are clipped with a warning.
  static constexpr unsigned int kMaxSize = 1048576;

  TaVoFft(Parent *parent = nullptr, TaVo *receiver = nullptr);
  ~TaVoFft() override;

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;

  unsigned int getSize() const { return static_cast<unsigned int>(sizeInUse); }
  const std::vector<float> &getWeights() const { return weights; }

private:
  TaVoFrameBuffer outputBuffer; // N + 2 floats: N/2 + 1 complex bins
  std::vector<float> weights;   // N/2 + 1 amplitude weights
  double rateInUse = 1.0;
  int sizeInUse = 0;
  osk_spectrum_mode modeInUse = osk_spectrum_power;
  osk_weighting weightingInUse = osk_weighting_none;
  osk_fft_setup *setup = nullptr;
  float scale = 1.0f;

public:
  TaVoScalarAttr<int> sizeAttr;
  TaVoScalarAttr<TaVo::Enumerate> modeAttr; // items in osk_spectrum_mode order
  TaVoScalarAttr<bool> normAttr;
  TaVoScalarAttr<TaVo::Enumerate> weightingAttr; // items in osk_weighting order
};

#endif
