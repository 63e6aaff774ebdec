// Band energies of a spectrum stream (triangular mel bands, HTK mel bands or
// rectangular bands between user limits) and the mel chain slice -> FFT ->
// bands on a sample stream.
#ifndef TAVO_TAVOBANDS_H
#define TAVO_TAVOBANDS_H

#include <vector>

#include "tavo/TaVo.h"
#include "tavo/TaVoAttr.h"
#include "tavo/modules/TaVoFft.h"
#include "tavo/modules/TaVoSlice.h"

class TaVoBands : public TaVo {
public:
  enum Mode : unsigned int { Mel = 0, HtkMel = 1, User = 2 };
  enum EqlMode : unsigned int { EqlNone = 0, EqlHynek = 1 };

  TaVoBands(Parent *parent = nullptr, TaVo *receiver = nullptr);

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;

  const std::vector<float> &getWeights() const { return weights; }
  const std::vector<unsigned int> &getBounds() const { return bounds; }
  const std::vector<float> &getCentres() const { return centres; }
  const std::vector<float> &getEqlWeights() const { return eqlWeights; }

  TaVoScalarAttr<TaVo::Enumerate> modeAttr;
  TaVoScalarAttr<TaVo::Enumerate> eqlmodeAttr;
  TaVoScalarAttr<int> numAttr;
  TaVoScalarAttr<bool> logAttr;
  TaVoScalarAttr<double> powerAttr;
  TaVoVarSizeAttr<double> limitsAttr;

private:
  std::vector<float> bands;
  std::vector<float> weights;
  std::vector<unsigned int> bounds;
  std::vector<float> limits;
  std::vector<float> centres;
  std::vector<float> eqlWeights;
  std::vector<float> magnitudes;
  bool complexInput = false;
  int modeInUse = -1;
  int eqlInUse = -1;
  unsigned int sizeInUse = 0;
  float srInUse = 1.0f;
};

// Mel band energies of a sample stream: Blackman-windowed slices, power
// spectra and Slaney mel bands.
class TaVoMel : public TaVoSlice {
public:
  TaVoMel(Parent *parent = nullptr, TaVo *receiver = nullptr);
  void setReceiver(TaVo *receiver, bool add = false) override;

  TaVoFft fft;
  TaVoBands bandsModule;
};

#endif
