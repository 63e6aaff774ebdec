/*
 * Answers minimum, maximum and mean queries over frame ranges, from up to four levels of
 * precomputed records when the view is coarse enough and from the data otherwise. A build reads
 * the table's data into the finest level and folds each record into the coarser ones. A full
 * change rebuilds at once, while an incremental one marks the records stale and rebuilds after a
 * quiet period, with queries going to the data meanwhile. Building and reading the records share a
 * lock that neither waits for.
 */
#include "keloeditor/wave/wave_zoom_cache.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

void WaveZoomCache::MinMaxMeanValue::reset()
{
  // Inverted extremes, so that the first value folded in replaces both. usableSummary() recognises
  // exactly these numbers as an empty record.
  min = 3.4028234663852886e38;
  max = -3.4028234663852886e38;
  posMean = 0.0;
  negMean = 0.0;
  valid = false;
}

void WaveZoomCache::ZoomCacheTimer::timerCallback()
{
  // Makes the timer fire once; a JUCE timer otherwise repeats.
  stopTimer();
  cache.initZoomCache(true);
  cache.zoomCacheValid = true;
}

WaveZoomCache::WaveZoomCache(WaveZoomCacheHost &h) : host(h) {}

WaveZoomCache::~WaveZoomCache()
{
  // The timer goes first, because its callback would rebuild the records being deleted.
  if (zoomCacheTimer != nullptr) {
    zoomCacheTimer->stopTimer();
    delete zoomCacheTimer;
  }
  deleteZoomCache();
}

// Rebuilds the levels from the table. With retain set, the data is also held through retain_data
// and release_data around the pointer access.
void WaveZoomCache::initZoomCache(bool retain)
{
  const int pixels = host.zoomCachePixels();
  if (pixels <= 0)
    return;
  for (double &s : zoomLevelSteps)
    s = 1.0;
  finestZoomStep = 1.0;
  zoomLevelCount = 0;
  zeroStraddlingCells = 0;

  const juce::ScopedTryLock lock(zoomCacheLock);
  if (!lock.isLocked())
    return;
  _drelGuiInterfaceWave *table = host.zoomCacheTable();
  void *object = host.zoomCacheObject();
  void *data = host.zoomCacheData();
  if (table == nullptr || table->get_ptr == nullptr)
    return;
  if (retain && table->retain_data != nullptr)
    table->retain_data(object, data);

  float *values = nullptr;
  int frames = 0, stride = 1, ringHead = 0, ringStorage = 0, ringSize = 0;
  double displayOffset = 0.0;
  table->get_ptr(object, data, host.zoomCacheColumn(), &values, &frames, &stride, &ringHead,
                 &ringStorage, &ringSize, &displayOffset);
  zoomCacheFrames = frames;

  const int last = (int)host.zoomCacheFrameAt(pixels);
  // Frames per pixel with the whole track in view, which is the step of the coarsest level:
  // 1000000 frames on 1000 pixels give 1000.
  const double b = (double)std::max(frames, last) / (double)pixels;
  zoomLevelSteps[0] = b;
  // Below one frame per pixel, records would save nothing. With no levels, queries go straight to
  // the data.
  if (b < 1.0 || !std::isfinite(b) || values == nullptr) {
    zoomLevelCount = 0;
    zoomLevelSteps[0] = finestZoomStep = 1.0;
  } else {
    // The ratio between levels is a power of two that grows with the step. A step of 1000 gives an
    // exponent of (9.97 - 5.5) / 4, cut to 1, so factor 2; a step of 1000000 gives exponent 3, so
    // factor 8.
    const double d =
        std::ldexp(1.0, (int)std::trunc((std::log(b) / std::log(2.0) - 6.0 + 0.5) * 0.25));
    int factor = (int)d;
    if (factor < 3)
      factor = 2;
    finestZoomStep = b;
    zoomLevelCount = 1;
    // Refines until a record covers at most 256 frames or four levels exist: 1000 with factor 2
    // gives 1000, 500 and 250.
    while (finestZoomStep > 256.0 && zoomLevelCount < 4) {
      finestZoomStep /= factor;
      zoomLevelSteps[zoomLevelCount++] = finestZoomStep;
    }
    ensureCachesSize(pixels, factor);
    clearCache();

    // Read only now, since ensureCachesSize() lowers the count when a level cannot be allocated.
    const int levels = zoomLevelCount;
    const int fine = levels - 1;
    int span[4]; // fine records under one record of each level
    span[fine] = 1;
    // With three levels and factor 2 the spans are 4, 2 and 1, so fine record 13 belongs to record
    // 6 of the middle level and record 3 of the coarsest.
    for (int k = fine - 1; k >= 0; --k)
      span[k] = span[k + 1] * factor;
    const int finePerPixel = span[0];
    float p = 0.0f;
    for (int pixel = 0; (double)p < frames; ++pixel, p += (float)zoomLevelSteps[0]) {
      const long long firstFine = (long long)pixel * finePerPixel;
      if (firstFine >= zoomLevelSizes[fine])
        break;
      for (int i = 0; i < finePerPixel && firstFine + i < zoomLevelSizes[fine]; ++i) {
        const int fi = (int)(firstFine + i);
        MinMaxMeanValue *r = zoomLevels[fine][fi];
        get_min_max_mean_in_range(object, values, frames, stride,
                                  (int)((double)p + i * finestZoomStep), (int)finestZoomStep, 0,
                                  ringHead, ringStorage, ringSize, &r->min, &r->max, &r->posMean,
                                  &r->negMean);
        r->valid = true;
        // Extremes merge directly. Each fine mean adds its 1 / span share, so a coarse mean is the
        // average of the fine means once its whole span is filled.
        for (int k = fine - 1; k >= 0; --k) {
          const int ci = fi / span[k];
          if (ci >= zoomLevelSizes[k])
            continue;
          MinMaxMeanValue *c = zoomLevels[k][ci];
          c->min = std::min(c->min, r->min);
          c->max = std::max(c->max, r->max);
          c->posMean += r->posMean / span[k];
          c->negMean += r->negMean / span[k];
          c->valid = true;
        }
      }
      const MinMaxMeanValue *top = zoomLevels[0][pixel];
      if ((top->min < 0 && top->max > 0) || (top->min > 0 && top->max < 0))
        ++zeroStraddlingCells;
    }
  }

  // Released in the reverse order of acquisition: the pointer first, then the data.
  if (table->release_ptr != nullptr)
    table->release_ptr(object, data);
  if (retain && table->release_data != nullptr)
    table->release_data(object, data);
}

// Grows the levels to pixels * factor^k records and never shrinks them. If a level is too large or
// its allocation fails, it and the finer ones are left out of use and the coarser ones remain.
void WaveZoomCache::ensureCachesSize(int pixels, int factor)
{
  if (zoomLevelCount == 0 || pixels <= 0 || factor <= 0)
    return;
  // Computed in double because the products can exceed an int, which is checked before the cast.
  const double need[4] = {(double)pixels, (double)pixels * factor, (double)factor * factor * pixels,
                          (double)pixels * factor * factor * factor};
  if (zoomLevelSizes[0] < pixels) {
    resizeZoomCache(zoomLevels[0], pixels);
    zoomLevelSizes[0] = pixels;
  }
  for (int k = 1; k < zoomLevelCount; ++k) {
    try {
      if (need[k] > (double)std::numeric_limits<int>::max())
        throw std::length_error("zoom level too large");
      const int n = (int)need[k];
      if (zoomLevelSizes[k] < n) {
        resizeZoomCache(zoomLevels[k], n);
        zoomLevelSizes[k] = n;
      }
    } catch (const std::exception &) {
      zoomLevelCount = k;
      for (MinMaxMeanValue *r : zoomLevels[k])
        delete r;
      zoomLevels[k].clear();
      zoomLevelSizes[k] = 0;
      break;
    }
  }
}

void WaveZoomCache::clearCache()
{
  for (auto &level : zoomLevels)
    for (MinMaxMeanValue *r : level)
      r->reset();
  zeroStraddlingCells = 0;
}

// The array holds owning raw pointers; they are freed in deleteZoomCache() or when a level is
// dropped.
void WaveZoomCache::resizeZoomCache(juce::Array<MinMaxMeanValue *> &level, int n)
{
  for (MinMaxMeanValue *r : level)
    r->reset();
  level.ensureStorageAllocated(n);
  while (level.size() < n)
    level.add(new MinMaxMeanValue());
}

void WaveZoomCache::deleteZoomCache()
{
  for (int k = 0; k < 4; ++k) {
    for (MinMaxMeanValue *r : zoomLevels[k])
      delete r;
    zoomLevels[k].clear();
    zoomLevelSizes[k] = 0;
  }
  zeroStraddlingCells = 0;
}

void WaveZoomCache::get_min_max_mean_in_range(void *object, float *data, int size, int stride,
                                              int start, int length, int, int ringHead,
                                              int ringStorage, int ringSize, double *min,
                                              double *max, double *posMean, double *negMean)
{
  // Without a ring size the table's own callback does the scan, or the result is four zeros if it
  // has none.
  if (ringSize <= 0) {
    _drelGuiInterfaceWave *table = host.zoomCacheTable();
    if (table != nullptr && table->get_min_max_mean != nullptr)
      table->get_min_max_mean(object, host.zoomCacheData(), host.zoomCacheColumn(), start, length,
                              min, max, posMean, negMean);
    else
      *min = *max = *posMean = *negMean = 0.0;
    return;
  }
  const bool ring = ringHead > 0 && ringStorage > 0;
  // Maps a logical frame to its place in the ring: with head 3 and storage 8, frame 6 is at 9 % 8
  // = 1. The long long sum cannot overflow.
  const auto storageIndex = [&](long long i) { return ring ? (i + ringHead) % ringStorage : i; };
  const long long first = storageIndex(start);
  if (length <= 0 || data == nullptr || start < 0 || first >= (long long)size + ringSize) {
    *min = *max = *posMean = *negMean = 0.0;
    return;
  }
  const bool means = host.zoomCacheDrawMean();
  double lo = data[first * stride], hi = lo;
  double posSum = 0.0, negSum = 0.0;
  long long posCount = 0, negCount = 0;
  for (long long i = (long long)start + 1; i < (long long)start + length && i < size; ++i) {
    const double v = data[storageIndex(i) * stride];
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    if (means) {
      // The means are root mean squares kept apart by sign, with zero counted as positive. Loop
      // values 3, 4 and -2 give about 3.54 and -2.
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

// Picks a level by whole frames per pixel; at least one must exist. With steps 1000, 500 and 250,
// a request for 600 takes level 1 and one for 500 takes level 2.
int WaveZoomCache::chooseLevel(double framesPerPixel) const
{
  const int t = (int)framesPerPixel;
  if (t >= (int)zoomLevelSteps[0] || zoomLevelCount == 1)
    return 0;
  if (t > (int)zoomLevelSteps[1] || zoomLevelCount == 2)
    return 1;
  if (zoomLevelCount < 4 || t > (int)zoomLevelSteps[2])
    return 2;
  return 3;
}

void WaveZoomCache::getMinMaxMeanInRange(void *object, double framesPerPixel, float *data, int size,
                                         int stride, int start, int length, int unused,
                                         int ringHead, int ringStorage, int ringSize, double *min,
                                         double *max, double *posMean, double *negMean)
{
  // The negated comparison also sends NaN to the data. So do views finer than the finest records,
  // another object and stale records.
  if (!(framesPerPixel >= finestZoomStep) || zoomLevelCount == 0 ||
      object != host.zoomCacheObject() || !zoomCacheValid) {
    if (ringSize >= 0) {
      get_min_max_mean_in_range(object, data, size, stride, start, length, unused, ringHead,
                                ringStorage, ringSize, min, max, posMean, negMean);
    } else {
      _drelGuiInterfaceWave *table = host.zoomCacheTable();
      if (table != nullptr && table->get_min_max_mean != nullptr)
        table->get_min_max_mean(object, host.zoomCacheData(), host.zoomCacheColumn(), start, length,
                                min, max, posMean, negMean);
      else
        *min = *max = *posMean = *negMean = 0.0;
    }
    return;
  }
  const int level = chooseLevel(framesPerPixel);
  const int step = std::max(1, (int)zoomLevelSteps[level]);
  // A changed frame count or a start beyond the last record means that the levels no longer fit
  // the data, so they are rebuilt before the lookup.
  if (size != zoomCacheFrames || start / step >= zoomLevelSizes[level])
    initZoomCache(false);
  getMinMaxMeanFromCache(framesPerPixel, start, length, min, max, posMean, negMean);
}

void WaveZoomCache::getMinMaxMeanFromCache(double framesPerPixel, int start, int length,
                                           double *min, double *max, double *posMean,
                                           double *negMean)
{
  *min = *max = *posMean = *negMean = 0.0;
  // If the lock is busy, the caller gets the zeros written above instead of waiting.
  const juce::ScopedTryLock lock(zoomCacheLock);
  if (!lock.isLocked() || zoomLevelCount == 0)
    return;
  // Chosen again here, since a rebuild just before may have changed the levels.
  const int level = chooseLevel(framesPerPixel);
  const float step = (float)zoomLevelSteps[level];
  // Both ends round to the nearest record: with step 250, start 600 and length 500 give records 2
  // and 3, which stand for frames 500 to 999.
  const int first = (int)((float)start / step + 0.5f);
  const int end = (int)((float)((double)start + length) / step + 0.5f);
  const int n = std::min(zoomLevelSizes[level], zoomLevels[level].size());
  if (first < 0 || first >= n)
    return;
  // Used without testing valid: on its own, an unfilled record returns its reset extremes, which
  // usableSummary() rejects.
  const MinMaxMeanValue *r = zoomLevels[level][first];
  double lo = r->min, hi = r->max, pos = r->posMean, neg = r->negMean;
  int count = 1;
  for (int i = first + 1; i < end && i < n; ++i) {
    const MinMaxMeanValue *c = zoomLevels[level][i];
    if (c == nullptr || !c->valid)
      continue;
    lo = std::min(lo, c->min);
    hi = std::max(hi, c->max);
    pos += c->posMean;
    neg += c->negMean;
    ++count;
  }
  *min = lo;
  *max = hi;
  *posMean = pos;
  *negMean = neg;
  // Across several records the means are averaged over the valid ones counted; a single record's
  // means pass through unchanged.
  if (end - 1 > first) {
    *posMean = pos / count;
    *negMean = neg / count;
  }
}

void WaveZoomCache::fullChange(bool retain)
{
  initZoomCache(retain);
  zoomCacheValid = true;
}

void WaveZoomCache::incrementalChange()
{
  if (zoomCacheTimer == nullptr)
    zoomCacheTimer = new ZoomCacheTimer(*this);
  // Each change restarts the countdown, so a steady stream of changes causes one rebuild, 3000 ms
  // after the last of them.
  zoomCacheTimer->stopTimer();
  zoomCacheValid = false;
  zoomCacheTimer->startTimer(3000);
}
