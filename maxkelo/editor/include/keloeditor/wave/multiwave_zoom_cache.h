// The multi-column waveform editor's zoom cache: builds and reads a
// DrelUtilities::ZoomCache over every column of a multi-wave track.
#ifndef KELOEDITOR_WAVE_MULTIWAVE_ZOOM_CACHE_H
#define KELOEDITOR_WAVE_MULTIWAVE_ZOOM_CACHE_H

#include <memory>

#include <juce_events/juce_events.h>

#include "keloeditor/base/zoom_cache.h"
#include "keloeditor/interface/ikelo_tables.h"

// What the cache needs of its editor.
class MultiwaveZoomCacheHost {
public:
  virtual ~MultiwaveZoomCacheHost() = default;
  virtual int zoomCachePixels() = 0;
  virtual double zoomCacheFrameAt(int pixel) = 0;
  // Whether means are computed ("showmean").
  virtual bool zoomCacheDrawMean() = 0;
  virtual _drelGuiInterfaceMultiwave *zoomCacheTable() = 0;
  virtual void *zoomCacheObject() = 0;
  virtual void *zoomCacheData() = 0;
  // The per-column view bounds a build widens; may be null.
  virtual DrelUtilities::MinMaxMeanValues *zoomCacheColumnBounds() = 0;
};

class MultiwaveZoomCache {
public:
  class ZoomCacheTimer : public juce::Timer {
  public:
    explicit ZoomCacheTimer(MultiwaveZoomCache &c) : cache(c) {}
    void timerCallback() override;

  private:
    MultiwaveZoomCache &cache;
  };

  explicit MultiwaveZoomCache(MultiwaveZoomCacheHost &host);
  ~MultiwaveZoomCache();
  MultiwaveZoomCache(const MultiwaveZoomCache &) = delete;
  MultiwaveZoomCache &operator=(const MultiwaveZoomCache &) = delete;

  void initZoomCache(bool retain, bool updateColumnBounds);
  void get_min_max_mean_in_range(void *object, void *container, int column, float *data, int size,
                                 int stride, int start, int length, int unused, int ringHead,
                                 int ringStorage, int ringSize, double *min, double *max,
                                 double *posMean, double *negMean);
  void getMinMaxMeanInRange(void *object, void *container, int column, double framesPerPixel,
                            float *data, int size, int stride, int start, int length, int unused,
                            int ringHead, int ringStorage, int ringSize, double *min, double *max,
                            double *posMean, double *negMean);

  void fullChange(bool retain);
  void incrementalChange();
  // Marks the cache stale and rebuilds it after the given pause.
  void scheduleRebuild(int milliseconds);
  ZoomCacheTimer *getTimer() { return zoomCacheTimer.get(); }
  DrelUtilities::ZoomCache &getCache() { return cache; }

  bool zoomCacheValid = false;

private:
  MultiwaveZoomCacheHost &host;
  DrelUtilities::ZoomCache cache;
  std::unique_ptr<ZoomCacheTimer> zoomCacheTimer;
};

#endif
