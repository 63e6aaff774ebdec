// Onset segmentation by a median-filtered onset detection function: markers,
// the function itself, or per-segment statistics.
#ifndef TAVO_TAVOONSEG_H
#define TAVO_TAVOONSEG_H

#include <vector>

#include "tavo/TaVo.h"
#include "tavo/TaVoAttr.h"
#include "tavo/modules/TempMod.h"

// The median filter over the last frames shared by the onset detectors.
struct TaVoOnsetFilter {
  unsigned int width = 0;
  unsigned int rows = 1;
  unsigned int index = 0;
  bool full = false;
  std::vector<float> buffer, scratch;
  std::vector<float> previousMedian;

  // filterSize rows of w values; a size past the bound is clipped with a
  // warning through owner.
  void setup(TaVo *owner, unsigned int w, int filterSize, float initialMedian);
  void restart()
  {
    index = 0;
    full = false;
  }
  // Writes a row (first w values times factor); returns the number of valid rows.
  unsigned int push(const float *values, unsigned int n, float factor);
  float median(unsigned int column, unsigned int valid);

  // Enters a frame of w values (divided by their sum over the columns when kl)
  // and returns the level L and the detection function D: terms(x, m, L, D)
  // adds one column's terms (x its value, m its previous median), the sums are
  // divided by the number of columns, and every column's median moves on.
  template <class Terms>
  void measure(const float *v, unsigned int w, const std::vector<unsigned int> &columns, bool kl,
               Terms terms, double &L, double &D)
  {
    float factor = 1.0f;
    if (kl) {
      double s = 0.0;
      for (unsigned int c : columns)
        s += c < w ? v[c] : 0.0f;
      factor = static_cast<float>(1.0 / s);
    }
    const unsigned int valid = push(v, w, factor);
    L = 0.0;
    D = 0.0;
    for (unsigned int c : columns) {
      if (c >= width)
        continue;
      const double x = c < w ? v[c] : 0.0;
      terms(x, static_cast<double>(previousMedian[c]), L, D);
      previousMedian[c] = median(c, valid);
    }
    L /= static_cast<double>(columns.size());
    D /= static_cast<double>(columns.size());
  }
};

class TaVoOnseg : public TaVo {
public:
  enum OdfMode : unsigned int { Mean = 0, Square = 1, Rms = 2, KullbackLeibler = 3 };

  TaVoOnseg(Parent *parent = nullptr, TaVo *receiver = nullptr);

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int reset() override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;
  int finalize(double inputEnd) override;
  int propagate(double time, double weight, double duration);

  TaVoVarSizeAttr<TaVo::Atom> columnsAttr;
  TaVoScalarAttr<int> colindexAttr;
  TaVoScalarAttr<int> numcolsAttr;
  TaVoScalarAttr<int> filtersizeAttr;
  TaVoScalarAttr<double> thresholdAttr;
  TaVoScalarAttr<TaVo::Enumerate> odfmodeAttr;
  TaVoScalarAttr<double> mininterAttr;
  TaVoScalarAttr<bool> startisonsetAttr;
  TaVoScalarAttr<bool> durationAttr;
  TaVoScalarAttr<double> durthreshAttr;
  TaVoScalarAttr<double> offthreshAttr;
  TaVoScalarAttr<double> maxsizeAttr;
  TaVoScalarAttr<bool> minAttr;
  TaVoScalarAttr<bool> maxAttr;
  TaVoScalarAttr<bool> meanAttr;
  TaVoScalarAttr<bool> stddevAttr;
  TaVoScalarAttr<bool> odfoutputAttr;
  TaVoScalarAttr<double> offsetAttr;

private:
  void resetOnsetState();

  std::vector<unsigned int> onsetColumns;
  TaVoOnsetFilter filter;
  double framePeriod = 10.0;
  double outputShift = -10.0;
  bool previousOnset = false;
  double lastOnset = 0.0;
  bool segmentOn = false;
  bool startPending = false;
  bool statsMode = false;
  bool durationOut = false;
  TempModArray stats;
  std::vector<float> output;
  unsigned int outputSize = 0;
};

#endif
