// Fixed-length or listed segments, each summarised by one frame of statistics
// (and optionally its duration).
#ifndef TAVO_TAVOCHOP_H
#define TAVO_TAVOCHOP_H

#include <vector>

#include "tavo/TaVo.h"
#include "tavo/TaVoAttr.h"
#include "tavo/modules/TempMod.h"

// Cuts a stream into segments and sums each one up with a TempModArray, in two ways. TaVoChop
// takes its borders from time, with a Segmenter holding the current start, the next boundary and
// any listed times; TaVoGate takes them from the signal level. Both carry a running segment across
// calls of frames and have a private output for its result, so frames must come in time order.
class TaVoChop : public TaVo {
public:
  class Segmenter {
  public:
    explicit Segmenter(TaVoChop *m) : module(m) {}
    void start();
    void settimes(const std::vector<double> &t, const std::vector<double> &d);

    TaVoChop *module;
    double listOffset = 0.0;
    std::vector<double> times;
    std::vector<double> durations;
    double last = 0.0; // current segment start
    double next = 0.0; // next boundary
    size_t index = 0;
    double lastOutStart = 0.0;
    double lastOutDuration = 0.0;
  };

  TaVoChop(Parent *parent = nullptr, TaVo *receiver = nullptr);

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int reset() override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;
  // This is the last call of a stream, so a segment still running at inputEnd can only be summed
  // up here.
  int finalize(double inputEnd) override;

  TaVoScalarAttr<double> offsetAttr;
  TaVoScalarAttr<double> sizeAttr;
  TaVoVarSizeAttr<double> segtimesAttr;
  TaVoVarSizeAttr<double> segdurationsAttr;
  TaVoScalarAttr<bool> durationAttr;
  TaVoScalarAttr<bool> minAttr;
  TaVoScalarAttr<bool> maxAttr;
  TaVoScalarAttr<bool> meanAttr;
  TaVoScalarAttr<bool> stddevAttr;

private:
  int output(double start, double duration, double weight);

  int labelSize = 64;
  // The duration adds a value to the output frame, and receivers learn the frame width from
  // streamAttributes, so this must agree with the description last sent.
  bool durationOut = false;
  double framePeriod = 10.0;
  TempModArray stats;
  std::vector<float> out;
  unsigned int outputSize = 0;
  // Declared last, so it is built after the attributes and statistics that it can reach through
  // its module pointer, and destroyed before them.
  Segmenter seg;
};

// Gate with hysteresis on the mean of a range of columns: markers at openings,
// or one frame per closed segment with its duration and statistics.
class TaVoGate : public TaVo {
public:
  TaVoGate(Parent *parent = nullptr, TaVo *receiver = nullptr);

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int reset() override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;
  int finalize(double inputEnd) override;

  // With colindex 1 and numcols 3 the gate judges the mean of columns 1, 2 and 3.
  TaVoScalarAttr<int> colindexAttr;
  TaVoScalarAttr<int> numcolsAttr;
  TaVoScalarAttr<double> thresholdAttr;
  TaVoScalarAttr<double> offthreshAttr;
  TaVoScalarAttr<double> mininterAttr;
  TaVoScalarAttr<bool> durationAttr;
  TaVoScalarAttr<double> durthreshAttr;
  TaVoScalarAttr<double> maxdurAttr;
  TaVoScalarAttr<bool> minAttr;
  TaVoScalarAttr<bool> maxAttr;
  TaVoScalarAttr<bool> meanAttr;
  TaVoScalarAttr<bool> stddevAttr;
  TaVoScalarAttr<double> offsetAttr;

private:
  int output(double duration, double time, double weight);

  double framePeriod = 1.0;
  double outputShift = -1.0;
  double lastOnset = 0.0;
  bool segmentMode = false;
  // Must survive from one frames call to the next: between the opening and the closing level, the
  // input alone does not tell whether the gate is open.
  bool open = false;
  TempModArray stats;
  std::vector<float> out;
  unsigned int outputSize = 0;
};

#endif
