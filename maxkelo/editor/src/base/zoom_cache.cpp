/*
 * Stores minimum, maximum and mean values per column at up to four zoom levels, so that a stretch
 * of frames can be summarised from a few records. Level 0 has the fewest records, and each further
 * level needs factor times as many. ensureCachesSize makes room for the levels;
 * getMinMaxMeanFromCache then picks one through chooseLevel and merges the records that cover the
 * stretch. ZoomCache owns the records through raw pointers, and each record owns its six arrays.
 */
#include "keloeditor/base/zoom_cache.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace DrelUtilities {

namespace {
constexpr double resetMin = 3.4028234663852886e38;
}

MinMaxMeanValues::MinMaxMeanValues(int n)
{
  allocate(n);
}

MinMaxMeanValues::~MinMaxMeanValues()
{
  release();
}

// Overwrites the pointers without freeing them, so release must come first if arrays exist. A
// negative count is treated as 0 and leaves the pointers as they are.
void MinMaxMeanValues::allocate(int n)
{
  size = std::max(0, n);
  if (size > 0) {
    minValues = new double[(size_t)size];
    maxValues = new double[(size_t)size];
    posMeans = new double[(size_t)size];
    negMeans = new double[(size_t)size];
    sameSign = new bool[(size_t)size];
    valid = new bool[(size_t)size];
  }
  reset();
}

void MinMaxMeanValues::release()
{
  delete[] minValues;
  delete[] maxValues;
  delete[] posMeans;
  delete[] negMeans;
  delete[] sameSign;
  delete[] valid;
  // Nulling the pointers and size lets release run again, as in setSize followed by the
  // destructor.
  minValues = maxValues = posMeans = negMeans = nullptr;
  sameSign = valid = nullptr;
  size = 0;
}

// An unchanged size keeps the contents; a real change discards them and leaves blank cells.
void MinMaxMeanValues::setSize(int n)
{
  if (std::max(0, n) == size)
    return;
  release();
  allocate(n);
}

void MinMaxMeanValues::reset()
{
  for (int i = 0; i < size; ++i) {
    // Minimum and maximum start at opposite extremes, so the first ordinary value merged in
    // replaces both.
    minValues[i] = resetMin;
    maxValues[i] = -resetMin;
    posMeans[i] = negMeans[i] = 0.0;
    sameSign[i] = valid[i] = false;
  }
}

void MinMaxMeanValues::copyFrom(const MinMaxMeanValues &o)
{
  // Sizes must match first, since the copies below use this object's size for both sides.
  setSize(o.size);
  std::copy(o.minValues, o.minValues + size, minValues);
  std::copy(o.maxValues, o.maxValues + size, maxValues);
  std::copy(o.posMeans, o.posMeans + size, posMeans);
  std::copy(o.negMeans, o.negMeans + size, negMeans);
  std::copy(o.sameSign, o.sameSign + size, sameSign);
  std::copy(o.valid, o.valid + size, valid);
}

ZoomCache::~ZoomCache()
{
  for (int k = 0; k < 4; ++k)
    deleteLevel(k);
}

void ZoomCache::deleteLevel(int k)
{
  for (MinMaxMeanValues *r : levels[k])
    delete r;
  levels[k].clear();
  levelSizes[k] = 0;
  // A column count of 0 makes ensureCachesSize rebuild the level when it next needs it.
  levelColumns[k] = 0;
}

// Makes a deep copy, so the two caches share no records. A null source or the cache itself is
// ignored, as deleting the levels first would destroy the data to be copied.
void ZoomCache::initByCopy(const ZoomCache *source)
{
  if (source == nullptr || source == this)
    return;
  for (int k = 0; k < 4; ++k) {
    deleteLevel(k);
    for (const MinMaxMeanValues *r : source->levels[k]) {
      // A null entry becomes an empty record, which keeps the later indices aligned with the
      // source.
      auto *c = new MinMaxMeanValues(0);
      if (r != nullptr)
        c->copyFrom(*r);
      levels[k].add(c);
    }
    levelSizes[k] = source->levelSizes[k];
    levelColumns[k] = source->levelColumns[k];
    levelSteps[k] = source->levelSteps[k];
  }
  finestStep = source->finestStep;
  levelCount = source->levelCount;
  frames = source->frames;
  zeroStraddlingCells = source->zeroStraddlingCells;
  columns = source->columns;
  pixels = source->pixels;
  factor = source->factor;
}

void ZoomCache::resizeZoomCache(juce::Array<MinMaxMeanValues *> &level, int cols, int n)
{
  for (MinMaxMeanValues *r : level) {
    // setSize blanks the cells only when the size changes, so this covers records that keep
    // theirs.
    r->reset();
    r->setSize(cols);
  }
  level.ensureStorageAllocated(n);
  while (level.size() < n)
    level.add(new MinMaxMeanValues(cols));
}

void ZoomCache::ensureCachesSize(int cols, int px, int f)
{
  if (cols != columns) {
    zeroStraddlingCells.clearQuick();
    zeroStraddlingCells.insertMultiple(0, 0, std::max(0, cols));
  }
  columns = cols;
  pixels = px;
  factor = f;
  if (levelCount == 0 || px <= 0 || f <= 0 || cols <= 0)
    return;
  // Computed as double because the products can exceed int. With px = 1000 and f = 8 the levels
  // need 1000, 8000, 64000 and 512000 records.
  const double need[4] = {(double)px, (double)px * f, (double)f * f * px, (double)px * f * f * f};
  for (int k = 0; k < levelCount; ++k) {
    try {
      if (need[k] > (double)std::numeric_limits<int>::max())
        throw std::length_error("zoom level too large");
      const int n = (int)need[k];
      if (levelColumns[k] != cols)
        deleteLevel(k);
      // A level grows but doesn't shrink for a smaller px. Growing it blanks the existing records
      // too.
      if (levelSizes[k] < n || levelColumns[k] != cols) {
        resizeZoomCache(levels[k], cols, n);
        levelSizes[k] = n;
        levelColumns[k] = cols;
      }
    } catch (const std::exception &) {
      // A level that is too large or can't be allocated lowers levelCount to k, so lookups carry
      // on with the coarser levels.
      levelCount = k;
      deleteLevel(k);
      break;
    }
  }
}

// Picks a level whose step is fine enough for the zoom, or the finest one available. With steps of
// 512, 64 and 8, 100 frames per pixel gives level 1, and 20 gives level 2.
int ZoomCache::chooseLevel(double framesPerPixel) const
{
  const int t = (int)framesPerPixel;
  if (t >= (int)levelSteps[0] || levelCount == 1)
    return 0;
  if (t > (int)levelSteps[1] || levelCount == 2)
    return 1;
  if (levelCount < 4 || t > (int)levelSteps[2])
    return 2;
  return 3;
}

void ZoomCache::getMinMaxMeanFromCache(int column, double framesPerPixel, int start, int length,
                                       double *min, double *max, double *posMean, double *negMean)
{
  *min = *max = *posMean = *negMean = 0.0;
  // Doesn't wait for the lock: if another thread holds it, the caller gets the zeros set above.
  const juce::ScopedTryLock held(lock);
  if (!held.isLocked() || levelCount == 0 || column < 0)
    return;
  const int level = chooseLevel(framesPerPixel);
  const double step = levelSteps[level];
  // Both ends are rounded to the nearest record. With a step of 64, start 100 and length 200 give
  // first = 2 and end = 5, so records 2, 3 and 4 are merged. The first record is used even if the
  // stretch rounds to nothing.
  const int first = (int)(start / step + 0.5);
  const int end = (int)(((double)start + length) / step + 0.5);
  const int n = std::min(levelSizes[level], levels[level].size());
  if (first < 0 || first >= n)
    return;
  const MinMaxMeanValues *r = levels[level][first];
  double lo = 0.0, hi = 0.0, pos = 0.0, neg = 0.0;
  if (r != nullptr && column < r->size) {
    lo = r->minValues[column];
    hi = r->maxValues[column];
    pos = r->posMeans[column];
    neg = r->negMeans[column];
  }
  int count = 1;
  for (int i = first + 1; i < end && i < n; ++i) {
    const MinMaxMeanValues *c = levels[level][i];
    if (c == nullptr || column >= c->size || !c->valid[column])
      continue;
    lo = std::min(lo, c->minValues[column]);
    hi = std::max(hi, c->maxValues[column]);
    pos += c->posMeans[column];
    neg += c->negMeans[column];
    ++count;
  }
  *min = lo;
  *max = hi;
  *posMean = pos;
  *negMean = neg;
  // Each record counts equally, so the result is a mean of means: 0.2 and 0.4 give 0.3.
  if (end - 1 > first) {
    *posMean = pos / count;
    *negMean = neg / count;
  }
}

} // namespace DrelUtilities
