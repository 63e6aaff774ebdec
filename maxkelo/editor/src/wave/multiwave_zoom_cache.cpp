/*
 * Keeps a pyramid of min, max and mean summaries for the columns of a multi-column wave, so that
 * drawing many frames per pixel need not scan them all. initZoomCache fills the levels from the
 * host's table, and getMinMaxMeanInRange answers from them or falls back to a direct scan when
 * they do not fit the query. zoomCacheValid links the two: fullChange rebuilds at once and sets
 * it, while incrementalChange clears it and leaves the rebuild to a timer. Object, data, table and
 * pixel count are fetched from the host afresh for a build.
 */
#include "keloeditor/wave/multiwave_zoom_cache.h"

#include <algorithm>
#include <cmath>
#include <vector>

void MultiwaveZoomCache::ZoomCacheTimer::timerCallback()
{
  // JUCE timers repeat until stopped, so this makes the delayed rebuild happen once per request.
  stopTimer();
  cache.initZoomCache(true, true);
  cache.zoomCacheValid = true;
}

MultiwaveZoomCache::MultiwaveZoomCache(MultiwaveZoomCacheHost &h) : host(h) {}

MultiwaveZoomCache::~MultiwaveZoomCache()
{
  // The callback calls back into this object, so the timer must not outlive it running.
  if (zoomCacheTimer != nullptr)
    zoomCacheTimer->stopTimer();
}

namespace {

// Widens a column's entry of the view bounds; entries that did not exist count
// as 0.
void widenBounds(DrelUtilities::MinMaxMeanValues &b, int columns, int column, double lo, double hi)
{
  // The old entries are copied out before setSize and written back after it, so resizing loses no
  // bounds. A new column starts at 0, so values from 2 to 5 give it the bounds 0 to 5.
  if (b.size != columns) {
    const int old = b.size;
    std::vector<double> mins(b.minValues, b.minValues + old), maxs(b.maxValues, b.maxValues + old);
    b.setSize(columns);
    for (int i = 0; i < columns; ++i) {
      b.minValues[i] = i < old ? mins[(size_t)i] : 0.0;
      b.maxValues[i] = i < old ? maxs[(size_t)i] : 0.0;
    }
  }
  b.minValues[column] = std::min(b.minValues[column], lo);
  b.maxValues[column] = std::max(b.maxValues[column], hi);
  b.posMeans[column] = b.negMeans[column] = 0.0;
  // True when the range does not cross zero; 0 itself fits either side, so 0 to 5 passes and -1 to
  // 5 does not.
  b.sameSign[column] = (b.minValues[column] <= 0 && b.maxValues[column] <= 0) ||
                       (b.minValues[column] >= 0 && b.maxValues[column] >= 0);
  b.valid[column] = true;
}

} // namespace

void MultiwaveZoomCache::initZoomCache(bool retain, bool updateColumnBounds)
{
  const int pixels = host.zoomCachePixels();
  if (pixels <= 0)
    return;
  DrelUtilities::ZoomCache &c = cache;
  // Once levelCount is 0, a return further down leaves no levels, and later queries scan the data
  // directly.
  for (double &s : c.levelSteps)
    s = 1.0;
  c.finestStep = 1.0;
  c.levelCount = 0;

  // Never waits: if another thread holds the lock, this build is given up.
  const juce::ScopedTryLock held(c.lock);
  if (!held.isLocked())
    return;
  _drelGuiInterfaceMultiwave *table = host.zoomCacheTable();
  void *object = host.zoomCacheObject();
  void *data = host.zoomCacheData();
  if (table == nullptr || table->get_ptr == nullptr || table->get_waves_num == nullptr ||
      table->get_size == nullptr)
    return;
  // Paired with release_data at the end; there is no return between the two, and none may be added
  // without releasing.
  if (retain && table->retain_data != nullptr)
    table->retain_data(object, data);
  const int columns = table->get_waves_num(object, data);
  const int frames = table->get_size(object, data);
  c.frames = frames;
  const int last = (int)host.zoomCacheFrameAt(pixels);
  // Frames per cell of the coarsest level, which has one cell per pixel: 1,000,000 frames on 1000
  // pixels give 1000.
  const float b = (float)std::max(frames, last) / (float)pixels;
  c.levelSteps[0] = b;
  // Written as a negated comparison so that NaN also ends here. At one frame per pixel or fewer
  // there is nothing to summarise.
  if (!(b > 1.0f) || !std::isfinite(b) || columns <= 0) {
    c.levelCount = 0;
    c.levelSteps[0] = c.finestStep = 1.0;
  } else {
    // The ratio between neighbouring levels is a power of two that grows with b: 1000 gives an
    // exponent of 1 and a factor of 2, 65536 gives 2 and a factor of 4.
    const double d =
        std::ldexp(1.0, (int)std::trunc((std::log((double)b) / std::log(2.0) - 6.0 + 0.5) * 0.25));
    int factor = (int)d;
    // Dividing by 1 would never make the step finer.
    if (factor == 1)
      factor = 2;
    c.finestStep = b;
    c.levelCount = 1;
    // With b = 1000 and factor 2 the steps are 1000, 500 and 250, so three levels; four is the
    // limit.
    while (c.finestStep > 256.0 && c.levelCount < 4) {
      c.finestStep = (float)c.finestStep / (float)factor;
      c.levelSteps[c.levelCount++] = c.finestStep;
    }
    c.ensureCachesSize(columns, pixels, factor);
    // Coarse cells accumulate with min, max and +=, so values from an earlier build must go first.
    for (int k = 0; k < c.levelCount; ++k)
      for (DrelUtilities::MinMaxMeanValues *r : c.levels[k])
        r->reset();
    const int levels = c.levelCount;
    const int fine = levels - 1;
    int span[4];
    // span[k] is the number of finest cells in one cell of level k: 4, 2, 1 for three levels with
    // factor 2.
    span[fine] = 1;
    for (int k = fine - 1; k >= 0; --k)
      span[k] = span[k + 1] * factor;
    for (int col = 0; col < columns && c.levelCount > 0; ++col) {
      c.zeroStraddlingCells.set(col, 0);
      float *values = nullptr;
      int size = 0, stride = 1, head = 0, storage = 0, ringSize = 0;
      double offset = 0.0;
      table->get_ptr(object, data, col, &values, &size, &stride, &head, &storage, &ringSize,
                     &offset);
      // Inverted limits, so the first cell replaces both; a column without cells keeps lo > hi and
      // leaves the view bounds alone.
      double lo = 3.4028234663852886e38, hi = -3.4028234663852886e38;
      double p = 0.0;
      for (int pixel = 0; p < frames; ++pixel, p += c.levelSteps[0]) {
        const long long firstFine = (long long)pixel * span[0];
        if (firstFine >= c.levelSizes[fine])
          break;
        for (int i = 0; i < span[0] && firstFine + i < c.levelSizes[fine]; ++i) {
          const int fi = (int)(firstFine + i);
          DrelUtilities::MinMaxMeanValues *r = c.levels[fine][fi];
          get_min_max_mean_in_range(object, nullptr, col, values, size, stride,
                                    (int)(p + i * c.finestStep), (int)c.finestStep, 0, head,
                                    storage, ringSize, &r->minValues[col], &r->maxValues[col],
                                    &r->posMeans[col], &r->negMeans[col]);
          // Carries the finest cell up into the cells that contain it. With spans 4, 2, 1, finest
          // cell 14 goes into cell 7 and then cell 3.
          for (int k = fine; k >= 0; --k) {
            const int ci = fi / span[k];
            if (ci >= c.levelSizes[k])
              continue;
            DrelUtilities::MinMaxMeanValues *e = c.levels[k][ci];
            if (k < fine) {
              e->minValues[col] = std::min(e->minValues[col], r->minValues[col]);
              e->maxValues[col] = std::max(e->maxValues[col], r->maxValues[col]);
              // The coarse mean is the average of the fine means, built up by shares: with a span
              // of 4 each fine cell adds a quarter.
              e->posMeans[col] += r->posMeans[col] / span[k];
              e->negMeans[col] += r->negMeans[col] / span[k];
            }
            e->size = columns;
            e->sameSign[col] = (e->minValues[col] <= 0 && e->maxValues[col] <= 0) ||
                               (e->minValues[col] >= 0 && e->maxValues[col] >= 0);
            e->valid[col] = true;
          }
        }
        // The coarsest cell is complete only now, after all its fine cells have been merged.
        const DrelUtilities::MinMaxMeanValues *top = c.levels[0][pixel];
        lo = std::min(lo, top->minValues[col]);
        hi = std::max(hi, top->maxValues[col]);
        if (!top->sameSign[col])
          c.zeroStraddlingCells.set(col, c.zeroStraddlingCells[col] + 1);
      }
      if (updateColumnBounds && host.zoomCacheColumnBounds() != nullptr && lo <= hi)
        widenBounds(*host.zoomCacheColumnBounds(), columns, col, lo, hi);
    }
  }
  if (table->release_ptr != nullptr)
    table->release_ptr(object, data);
  if (retain && table->release_data != nullptr)
    table->release_data(object, data);
}

void MultiwaveZoomCache::get_min_max_mean_in_range(void *object, void *, int column, float *data,
                                                   int size, int stride, int start, int length, int,
                                                   int ringHead, int ringStorage, int ringSize,
                                                   double *min, double *max, double *posMean,
                                                   double *negMean)
{
  *min = *max = *posMean = *negMean = 0.0;
  // Without a ring size the table computes the summary itself; if it has no such callback, the
  // results stay 0.
  if (ringSize <= 0) {
    _drelGuiInterfaceMultiwave *table = host.zoomCacheTable();
    if (table != nullptr && table->get_min_max_mean != nullptr)
      table->get_min_max_mean(object, host.zoomCacheData(), column, start, length, min, max,
                              posMean, negMean);
    return;
  }
  // The sum is taken in 64 bits so that two large ints cannot overflow.
  if (length <= 0 || data == nullptr || start < 0 || start >= (long long)size + ringSize)
    return;
  const bool ring = ringHead > 0 && ringStorage > 0;
  if (!ring && start >= size)
    return;
  const bool means = host.zoomCacheDrawMean();
  // The storage index of frame i, (i + ringHead) mod ringStorage in a ring,
  // stepped along with i.
  long long at = ring ? ((long long)start + ringHead) % ringStorage : start;
  double lo = data[at * stride], hi = lo;
  double posSum = 0.0, negSum = 0.0;
  long long posCount = 0, negCount = 0;
  for (long long i = (long long)start + 1; i < (long long)start + length && i < size; ++i) {
    // Wraps in a ring only: with head 6 and storage 8, frames 0 to 3 are read from indices 6, 7,
    // 0, 1.
    if (++at == ringStorage && ring)
      at = 0;
    const double v = data[at * stride];
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    if (means) {
      // Means are root mean squares, kept apart by sign, with 0 counted as positive: 3 and 4 add
      // up to 25 over 2, giving about 3.54.
      if (v >= 0) {
        posSum += v * v;
        ++posCount;
      } else {
        negSum += v * v;
        ++negCount;
      }
    }
  }
  *min = lo;
  *max = hi;
  *posMean = posCount > 0 ? std::sqrt(posSum / posCount) : 0.0;
  *negMean = negCount > 0 ? -std::sqrt(negSum / negCount) : 0.0;
}

void MultiwaveZoomCache::getMinMaxMeanInRange(void *object, void *container, int column,
                                              double framesPerPixel, float *data, int size,
                                              int stride, int start, int length, int unused,
                                              int ringHead, int ringStorage, int ringSize,
                                              double *min, double *max, double *posMean,
                                              double *negMean)
{
  // Scans directly when the zoom is finer than the finest level, no level exists, another object
  // is asked for, or the levels are stale. The negated comparison sends NaN this way too.
  if (!(framesPerPixel >= cache.finestStep) || cache.levelCount == 0 ||
      object != host.zoomCacheObject() || !zoomCacheValid) {
    get_min_max_mean_in_range(object, container, column, data, size, stride, start, length, unused,
                              ringHead, ringStorage, ringSize, min, max, posMean, negMean);
    return;
  }
  const int level = cache.chooseLevel(framesPerPixel);
  // At least 1, because start is divided by it.
  const int step = std::max(1, (int)cache.levelSteps[level]);
  // Levels built for another frame count, or too short for the start cell, are rebuilt before
  // answering. With a step of 1000, start 500000 asks for cell 500.
  if (size != cache.frames || cache.levelSizes[level] < start / step)
    initZoomCache(false, true);
  cache.getMinMaxMeanFromCache(column, framesPerPixel, start, length, min, max, posMean, negMean);
}

void MultiwaveZoomCache::fullChange(bool retain)
{
  // initZoomCache does not touch zoomCacheValid, so its callers have to set the flag.
  initZoomCache(retain, true);
  zoomCacheValid = true;
}

void MultiwaveZoomCache::incrementalChange()
{
  // Each further change restarts the 3000 ms wait, so a steady stream of edits does not trigger a
  // rebuild per edit.
  scheduleRebuild(3000);
}

void MultiwaveZoomCache::scheduleRebuild(int milliseconds)
{
  if (zoomCacheTimer == nullptr)
    zoomCacheTimer = std::make_unique<ZoomCacheTimer>(*this);
  zoomCacheTimer->stopTimer();
  // Until the timer fires, queries read the data itself and so show the change at once.
  zoomCacheValid = false;
  zoomCacheTimer->startTimer(milliseconds);
}
