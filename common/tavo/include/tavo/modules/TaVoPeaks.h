// Peaks of a magnitude spectrum: parabolic local maxima filtered by deviation,
// height and width, as (frequency, amplitude) rows.
#ifndef TAVO_TAVOPEAKS_H
#define TAVO_TAVOPEAKS_H

#include <utility>
#include <vector>

#include "tavo/TaVo.h"
#include "tavo/TaVoAttr.h"

// Collects spectral peaks as frequency and amplitude pairs, which two free comparison functions
// can order by either member. The pair's built-in operator< compares frequency first, so ordering
// by amplitude needs a comparison of its own.
typedef std::pair<float, float> TaVoPeak; // frequency, amplitude

// Used as a standard sort predicate, a comparison must return false for equal elements.
bool peaks_compare_amp(const TaVoPeak &a, const TaVoPeak &b);
bool peaks_compare_freq(const TaVoPeak &a, const TaVoPeak &b);

class TaVoPeaks : public TaVo {
public:
  enum Keep : unsigned int { Strongest = 0, Lowest = 1 };

  TaVoPeaks(Parent *parent = nullptr, TaVo *receiver = nullptr);

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;

  TaVoScalarAttr<int> numpeaksAttr;
  TaVoScalarAttr<TaVo::Enumerate> keepAttr;
  TaVoScalarAttr<double> thwidthAttr;
  TaVoScalarAttr<double> thheightAttr;
  TaVoScalarAttr<double> thdevAttr;
  TaVoScalarAttr<double> rangelowAttr;
  TaVoScalarAttr<double> rangehighAttr;

private:
  double binWidth = 1.0;
  int peakLimit = 16;
  int peakCapacity = 0;
  std::vector<TaVoPeak> peaks;
  // Frames travel as flat floats, so each peak takes two entries here: 16 peaks fill 32 floats.
  std::vector<float> out;
};

#endif
