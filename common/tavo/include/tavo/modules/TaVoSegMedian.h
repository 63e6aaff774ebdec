// Per-segment medians of every used column, and the first frames of each
// segment passed on.
#ifndef TAVO_TAVOSEGMEDIAN_H
#define TAVO_TAVOSEGMEDIAN_H

#include <string>
#include <vector>

#include "tavo/TaVo.h"
#include "tavo/TaVoAttr.h"
#include "tavo/modules/TaVoMvavrg.h"

// Both modules work on the frames that arrive between segment calls, one sending medians, the
// other the first frames as they came. streamAttributes takes the stream's layout, frames delivers
// values, and segment opens or closes a segment, with the state between these calls held in
// segmentOn and the column choice in allColumns and indices. TaVoSegMedian keeps its values in a
// ring of floats, while TaVoSegFirst keeps copies of frames beside their times.
class TaVoSegMedian : public TaVo {
public:
  TaVoSegMedian(Parent *parent = nullptr, TaVo *receiver = nullptr);

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int reset() override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;
  int segment(double time, bool start) override;
  int finalize(double inputEnd) override;

  TaVoVarSizeAttr<TaVo::Atom> columnsAttr;
  TaVoScalarAttr<double> maxsizeAttr;

private:
  double segmentStart = 0.0;
  bool segmentOn = false;
  bool allColumns = true;
  std::vector<unsigned int> indices;
  // Labels travel between modules as plain character pointers, so text built here needs an owner.
  // Changing or resizing this vector can invalidate pointers already taken from its strings.
  std::vector<std::string> labelStore;
  unsigned int rowLength = 0;
  std::vector<float> medians;
  Ring<float> ring;
};

class TaVoSegFirst : public TaVo {
public:
  TaVoSegFirst(Parent *parent = nullptr, TaVo *receiver = nullptr);

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int reset() override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;
  int segment(double time, bool start) override;
  int finalize(double inputEnd) override;

  TaVoVarSizeAttr<TaVo::Atom> columnsAttr;
  // Unsigned, so a count set to -1 is held as 4294967295; storedFrames() turns that back into -1.
  TaVoScalarAttr<unsigned int> numframesAttr;

private:
  // The frame count as set: a count set negative wraps past 2^31 and reads
  // back negative here.
  long long storedFrames() const { return static_cast<int32_t>(numframesAttr.value); }
  int passStored();

  bool segmentOn = false;
  unsigned int numColumns = 0;
  bool allColumns = true;
  std::vector<unsigned int> indices;
  std::vector<float> gather;
  std::vector<std::vector<float>> stored;
  // Runs parallel to stored: entry i is the time of frame i.
  std::vector<double> storedTimes;
  size_t storedCount = 0;
  unsigned int frameWidth = 0;
};

#endif
