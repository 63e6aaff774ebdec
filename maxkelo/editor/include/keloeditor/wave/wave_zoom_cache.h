// The single-column zoom cache of the waveform editor: up to four levels of
// per-pixel minimum, maximum and RMS records of one track column, read by the
// shape renderers for every pixel column.
#ifndef KELOEDITOR_WAVE_WAVE_ZOOM_CACHE_H
#define KELOEDITOR_WAVE_WAVE_ZOOM_CACHE_H

#include <juce_events/juce_events.h>

#include "keloeditor/interface/ikelo_tables.h"

// What the cache needs of its editor.
class WaveZoomCacheHost {
public:
  virtual ~WaveZoomCacheHost() = default;
  // The editor's extent along the domain axis, in pixels.
  virtual int zoomCachePixels() = 0;
  // The frame index the editor maps to the pixel coordinate `pixel`.
  virtual double zoomCacheFrameAt(int pixel) = 0;
  // Whether means are computed ("showmeans").
  virtual bool zoomCacheDrawMean() = 0;
  // The track: its table, object, data and the shown column.
  virtual _drelGuiInterfaceWave *zoomCacheTable() = 0;
  virtual void *zoomCacheObject() = 0;
  virtual void *zoomCacheData() = 0;
  virtual int zoomCacheColumn() = 0;
};

class WaveZoomCache {
public:
  struct MinMaxMeanValue {
    void reset();
    double min = 3.4028234663852886e38;
    double max = -3.4028234663852886e38;
    double posMean = 0.0;
    double negMean = 0.0;
    bool valid = false;
  };

  // Rebuilds after a three-second pause in incremental changes.
  class ZoomCacheTimer : public juce::Timer {
  public:
    explicit ZoomCacheTimer(WaveZoomCache &c) : cache(c) {}
    void timerCallback() override;

  private:
    WaveZoomCache &cache;
  };

  explicit WaveZoomCache(WaveZoomCacheHost &host);
  ~WaveZoomCache();
  WaveZoomCache(const WaveZoomCache &) = delete;
  WaveZoomCache &operator=(const WaveZoomCache &) = delete;

  void initZoomCache(bool retain);
  void ensureCachesSize(int pixels, int factor);
  void clearCache();
  void resizeZoomCache(juce::Array<MinMaxMeanValue *> &level, int n);
  void deleteZoomCache();

  // Direct scan of `length` frames from `start`; the unused int is passed 0.
  void get_min_max_mean_in_range(void *object, float *data, int size, int stride, int start,
                                 int length, int unused, int ringHead, int ringStorage,
                                 int ringSize, double *min, double *max, double *posMean,
                                 double *negMean);
  void getMinMaxMeanInRange(void *object, double framesPerPixel, float *data, int size, int stride,
                            int start, int length, int unused, int ringHead, int ringStorage,
                            int ringSize, double *min, double *max, double *posMean,
                            double *negMean);
  void getMinMaxMeanFromCache(double framesPerPixel, int start, int length, double *min,
                              double *max, double *posMean, double *negMean);

  // Full data change: rebuild, then the cache matches the data.
  void fullChange(bool retain);
  // Incremental data change: reads scan until the timer rebuilds.
  void incrementalChange();
  ZoomCacheTimer *getTimer() { return zoomCacheTimer; }

  juce::CriticalSection zoomCacheLock;
  juce::Array<MinMaxMeanValue *> zoomLevels[4];
  int zeroStraddlingCells = 0;
  int zoomLevelSizes[4] = {0, 0, 0, 0};
  double zoomLevelSteps[4] = {1.0, 1.0, 1.0, 1.0};
  double finestZoomStep = 1.0;
  int zoomLevelCount = 0;
  int zoomCacheFrames = 0;
  ZoomCacheTimer *zoomCacheTimer = nullptr;
  bool zoomCacheValid = false;

private:
  int chooseLevel(double framesPerPixel) const;

  WaveZoomCacheHost &host;
};

#endif
