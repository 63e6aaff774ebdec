// Maps selected columns of every frame from an input range to an output range
// through a scaling function (linear, logarithmic, exponential, power, MIDI to
// Hertz, Hertz to MIDI, linear to dB, dB to linear), optionally clipping; the
// other columns pass unchanged. The scaling functions are the scalers of
// TaVoScalers.h.
#ifndef TAVO_TAVOSCALE_H
#define TAVO_TAVOSCALE_H

#include <vector>

#include "tavo/TaVo.h"
#include "tavo/TaVoAttr.h"

class TaVoScale : public TaVo {
public:
  enum CompleteMode : unsigned int { zeroone = 0, repeatlast = 1, repeatall = 2 };

  class Scaler;
  class ScalerLin;
  class ScalerLog;
  class ScalerExp;
  class ScalerM2F;
  class ScalerF2M;
  class ScalerA2DB;
  class ScalerDB2A;
  class ScalerPow;

  // Creates scalers bound to the module; the caller owns them.
  class ScalerFactory {
  public:
    explicit ScalerFactory(TaVoScale *module) : module(module) {}
    template <class T> Scaler *create();

  private:
    TaVoScale *module;
  };
  using ScalerCreator = Scaler *(ScalerFactory::*)();

  // Largest output buffer, in floats, a description may ask for.
  static constexpr unsigned long long kMaxBufferFloats = 1ull << 28;

  TaVoScale(Parent *parent = nullptr, TaVo *receiver = nullptr);
  ~TaVoScale() override;

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;

  // Sets target to the first min(list length, size) list values and completes
  // it to size values: the default (empty list or zeroone), the last value
  // (repeatlast) or the list repeated (repeatall).
  static void extendVector(const TaVoVarSizeAttr<double> &list, std::vector<double> &target,
                           unsigned int size, CompleteMode mode, double defaultValue);

  // State derived from the last description (read by the scalers and tests).
  const std::vector<unsigned int> &getColumnIndices() const { return colIndices; }
  int getScalerKind() const { return scalerKind; }
  double getEffectiveBase() const { return effectiveBase; }
  double getMinLogInUse() const { return minLogInUse; }
  const std::vector<double> &getInMin() const { return inMin; }
  const std::vector<double> &getInMax() const { return inMax; }
  const std::vector<double> &getOutMin() const { return outMin; }
  const std::vector<double> &getOutMax() const { return outMax; }

private:
  std::vector<ScalerCreator> factoryList; // one per "func" item, in item order
  ScalerFactory factory;
  Scaler *scaler;                                   // null until the first description; owned
  std::vector<double> inMin, inMax, outMin, outMax; // completed range lists
  std::vector<float> outBuffer;
  int frameSize;
  int scalerKind;
  double effectiveBase;
  double minLogInUse;
  int width;
  std::vector<unsigned int> colIndices;
  bool coversAllColumns;
  std::vector<const char *> outLabels;

public:
  TaVoVarSizeAttr<double> inminAttr;
  TaVoVarSizeAttr<double> inmaxAttr;
  TaVoVarSizeAttr<double> outminAttr;
  TaVoVarSizeAttr<double> outmaxAttr;
  TaVoScalarAttr<bool> clipAttr;
  TaVoScalarAttr<TaVo::Enumerate> funcAttr;
  TaVoScalarAttr<double> baseAttr;
  TaVoScalarAttr<double> minlogAttr;
  TaVoScalarAttr<TaVo::Enumerate> completeAttr;
  TaVoScalarAttr<int> colindexAttr;
  TaVoScalarAttr<int> numcolsAttr;
  TaVoVarSizeAttr<TaVo::Atom> columnsAttr;
  TaVoVarSizeAttr<const char *> outcolnamesAttr;
};

#endif
