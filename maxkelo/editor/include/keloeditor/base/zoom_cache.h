// The multi-column zoom cache: up to four levels of per-pixel records holding
// one minimum, maximum and pair of RMS values per column.
#ifndef KELOEDITOR_BASE_ZOOM_CACHE_H
#define KELOEDITOR_BASE_ZOOM_CACHE_H

#include <juce_core/juce_core.h>

namespace DrelUtilities {

// One record: six arrays of `size` entries, one per column.
class MinMaxMeanValues {
public:
  explicit MinMaxMeanValues(int size);
  ~MinMaxMeanValues();
  MinMaxMeanValues(const MinMaxMeanValues &) = delete;
  MinMaxMeanValues &operator=(const MinMaxMeanValues &) = delete;

  // Reallocates and resets when the size changes.
  void setSize(int size);
  // Every entry back to its reset value.
  void reset();
  void copyFrom(const MinMaxMeanValues &other);

  double *minValues = nullptr;
  double *maxValues = nullptr;
  double *posMeans = nullptr;
  double *negMeans = nullptr;
  bool *sameSign = nullptr;
  bool *valid = nullptr;
  int size = 0;

private:
  void allocate(int n);
  void release();
};

class ZoomCache {
public:
  ZoomCache() = default;
  virtual ~ZoomCache();
  ZoomCache(const ZoomCache &) = delete;
  ZoomCache &operator=(const ZoomCache &) = delete;

  // A deep copy of the source's records and description.
  void initByCopy(const ZoomCache *source);
  void ensureCachesSize(int columns, int pixels, int factor);
  void resizeZoomCache(juce::Array<MinMaxMeanValues *> &level, int columns, int n);
  void deleteLevel(int k);
  void getMinMaxMeanFromCache(int column, double framesPerPixel, int start, int length, double *min,
                              double *max, double *posMean, double *negMean);
  // The level a request of framesPerPixel reads.
  int chooseLevel(double framesPerPixel) const;

  juce::Array<MinMaxMeanValues *> levels[4];
  int levelSizes[4] = {0, 0, 0, 0};
  int levelColumns[4] = {0, 0, 0, 0};
  double levelSteps[4] = {1.0, 1.0, 1.0, 1.0};
  double finestStep = 1.0;
  int levelCount = 0;
  int frames = 0;
  juce::Array<int> zeroStraddlingCells;
  int columns = 0;
  int pixels = 0;
  int factor = 0;
  juce::CriticalSection lock;
};

} // namespace DrelUtilities

#endif
