// Constant-Q spectrum of a sample stream: slices as long as the longest kernel
// (TaVoConstantQ) and the transform with per-bin normalisation (TaVoCQT).
#ifndef TAVO_TAVOCONSTANTQ_H
#define TAVO_TAVOCONSTANTQ_H

#include <complex>
#include <vector>

#include "tavo/TaVo.h"
#include "tavo/TaVoAttr.h"
#include "tavo/modules/ConstantQ.h"
#include "tavo/modules/TaVoSlice.h"

// Turns samples into constant-Q spectra in two stages: TaVoConstantQ cuts the stream into slices,
// and its member cqt transforms each slice with tavocq::ConstantQ and sends the bins on. The
// kernel depends on the sample rate, so the stream description has to arrive before the first
// frame.
class TaVoCQT : public TaVo {
public:
  enum Mode : unsigned int { Complex = 0, Magnitude = 1, Power = 2, LogPower = 3 };

  TaVoCQT(Parent *parent = nullptr, TaVo *receiver = nullptr);
  ~TaVoCQT() override;

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;

  const std::vector<double> &getFactors() const { return factors; }

  TaVoScalarAttr<TaVo::Enumerate> modeAttr;
  TaVoScalarAttr<double> minFrequencyAttr;
  TaVoScalarAttr<int> numberBinsAttr;
  TaVoScalarAttr<int> binsPerOctaveAttr;
  TaVoScalarAttr<double> thresholdAttr;
  TaVoScalarAttr<double> scaleAttr;
  TaVoScalarAttr<TaVo::Enumerate> windowTypeAttr;
  TaVoScalarAttr<double> minimumKernelSizeAttr;
  TaVoScalarAttr<bool> zeroPhaseAttr;

private:
  tavocq::ConstantQ algorithm;
  // ConstantQ keeps pointers to the vectors bound to it, and compute throws unless the frame has
  // exactly its frameSize(). With 12 bins per octave, scale 1, 44100 Hz and 32.7 Hz, Q is about
  // 16.8 and the longest kernel about 22680 samples, so that size is 32768.
  std::vector<float> input;
  std::vector<std::complex<float>> bins;
  // Complex mode needs two floats per bin, the other modes one: 84 bins take 168 or 84 values.
  std::vector<float> output;
  std::vector<double> factors;
  unsigned int frameSize = 0;
  unsigned int modeInUse = LogPower;
  unsigned int numBins = 0;
  double sampleRate = 0.0;
  bool configured = false;
};

class TaVoConstantQ : public TaVoSlice {
public:
  TaVoConstantQ(Parent *parent = nullptr, TaVo *receiver = nullptr);

  void setParent(Parent *parent) override;
  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  void setReceiver(TaVo *receiver, bool add = false) override;

  TaVoCQT cqt;
};

#endif
