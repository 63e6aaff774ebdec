// How strongly a multi-dimensional signal changes: moving average, regression
// derivative, rectified one-pole envelope with gain, power, offset and clip;
// a frame norm travels as an extra leading column.
#ifndef TAVO_TAVOINTENSITY_H
#define TAVO_TAVOINTENSITY_H

#include <string>
#include <vector>

#include "tavo/TaVo.h"
#include "tavo/TaVoAttr.h"
#include "tavo/TaVoSequence.h"
#include "tavo/modules/TaVoDelta.h"
#include "tavo/modules/TaVoMvavrg.h"

// The envelope stage of the intensity module.
class TaVoInnerIntensity : public TaVo {
public:
  enum Mode : unsigned int { Abs = 0, Pos = 1, Neg = 2, Square = 3 };
  enum NormMode : unsigned int { L2pre = 0, L2post = 1, MeanPre = 2, MeanPost = 3 };

  TaVoInnerIntensity(Parent *parent = nullptr, TaVo *receiver = nullptr);

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;

  TaVoScalarAttr<double> gainAttr;
  TaVoScalarAttr<double> cutfrequencyAttr;
  TaVoScalarAttr<TaVo::Enumerate> modeAttr;
  TaVoScalarAttr<TaVo::Enumerate> normmodeAttr;
  TaVoScalarAttr<bool> offsetAttr;
  TaVoScalarAttr<bool> clipmaxAttr;
  TaVoScalarAttr<double> offsetvalueAttr;
  TaVoScalarAttr<double> clipmaxvalueAttr;
  TaVoScalarAttr<double> powerexpAttr;

private:
  float shape(double y) const;

  double alpha = 0.9;
  double rate = 100.0;
  std::vector<double> state;
  std::vector<float> output;
};

class TaVoIntensity : public TaVoSequence {
public:
  TaVoIntensity(Parent *parent = nullptr, TaVo *receiver = nullptr);
  ~TaVoIntensity() override;

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;
  // Not passed into the members.
  int segment(double time, bool start) override { return TaVo::segment(time, start); }

  TaVoMvavrg mvavrg;
  TaVoDelta delta;
  TaVoInnerIntensity envelope;

private:
  std::vector<float> work;
  std::vector<std::string> labelStore;
  unsigned int frameSize = 0; // input values per frame the work buffer holds
  unsigned int rowsAllowed = 0;
};

#endif
