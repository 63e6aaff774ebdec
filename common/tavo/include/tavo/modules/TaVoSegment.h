// Segmentation of a descriptor stream by onsets or by listed times: segment
// calls to the receivers, with the frames (or empty frames) passed on.
#ifndef TAVO_TAVOSEGMENT_H
#define TAVO_TAVOSEGMENT_H

#include <memory>
#include <vector>

#include "tavo/TaVo.h"
#include "tavo/TaVoAttr.h"
#include "tavo/modules/TaVoOnseg.h"

class Segmenter {
public:
  virtual ~Segmenter() = default;
  virtual double getLastDuration(double t) = 0;
  virtual void reset() = 0;
  // Whether t reached the next boundary (advancing past it).
  virtual bool isSegment(double t);
  virtual bool isOn(double t) = 0;
  virtual double advance(double t) = 0;

  double nextBoundary = 0.0;
};

// Segments at listed start times with listed (or gap-filling) durations.
class ListSegmenter : public Segmenter {
public:
  // Cleans the lists: negative times become 0, non-increasing times are dropped
  // with their durations, durations are limited to the gap to the next time.
  void settimes(const std::vector<double> &times, const std::vector<double> &durations);
  double getLastDuration(double t) override;
  void reset() override;
  bool isOn(double t) override;
  double advance(double t) override;

  double offset = 0.0;
  double currentStart = 0.0;
  double currentDuration = 0.0;
  std::vector<double> segdurations;
  std::vector<double> segtimes;
  size_t index = 0;
};

class TaVoSegment : public TaVo {
public:
  enum Metric : unsigned int {
    Mean = 0,
    AbsMean = 1,
    NegMean = 2,
    Square = 3,
    Rms = 4,
    KullbackLeibler = 5
  };
  enum OutputMode : unsigned int { Off = 0, Thru = 1, Odf = 2 };

  TaVoSegment(Parent *parent = nullptr, TaVo *receiver = nullptr);

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int reset() override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;
  int finalize(double inputEnd) override;

  TaVoVarSizeAttr<TaVo::Atom> columnsAttr;
  TaVoScalarAttr<int> filtersizeAttr;
  TaVoScalarAttr<double> thresholdAttr;
  TaVoScalarAttr<TaVo::Enumerate> onsegmetricAttr;
  TaVoScalarAttr<double> mininterAttr;
  TaVoScalarAttr<bool> startisonsetAttr;
  TaVoScalarAttr<double> durthreshAttr;
  TaVoScalarAttr<double> offthreshAttr;
  TaVoScalarAttr<double> maxsizeAttr;
  TaVoScalarAttr<bool> odfoutputAttr;
  TaVoScalarAttr<TaVo::Enumerate> outputmodeAttr;
  TaVoScalarAttr<double> offsetAttr;
  TaVoVarSizeAttr<double> segtimesAttr;
  TaVoVarSizeAttr<double> segdurationsAttr;

private:
  void resetSegmentation();
  int sendSegment(double time, bool start);

  std::vector<unsigned int> onsetColumns;
  TaVoOnsetFilter filter;
  double framePeriod = 10.0;
  double outputShift = -10.0;
  bool previousOnset = false;
  double lastOnset = 0.0;
  bool segmentOn = false;
  int startState = 0;
  bool outputFlag = true;
  std::unique_ptr<ListSegmenter> list;
};

#endif
