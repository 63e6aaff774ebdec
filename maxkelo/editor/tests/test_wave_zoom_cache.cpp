/*
 * Compares the minimum, maximum and means that a zoom cache returns with numpy results from the
 * same samples, or with values planted in the storage. A Track holds the samples, a Host hands the
 * cache that track and a table of callbacks, and readCache turns one query into a Read. The Host
 * keeps only a reference, so a test can alter the Track under a live cache and watch when the
 * answers follow. Each cache gets fullChange before its first read, and Track and Host are
 * declared ahead of the cache so that they outlive it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <thread>
#include <vector>

#include "keloeditor/wave/wave_zoom_cache.h"
#include "rig/editor_rig.h"
#include "testing/python.h"
#include "testing/wait.h"

namespace {

// One track in ring storage: frame i at storage (i + head) mod storage when
// head > 0; `columns` interleaved columns.
struct Track {
  // Counts floats, not frames, and may hold more frames than are shown; the spare slots let a ring
  // head lie beyond the first frame.
  std::vector<float> storage;
  int frames = 0;
  int head = 0;
  int ringSize = 0;
  int columns = 1;
  int minMaxColumn = -1; // the column the table's own scan was asked for
};

// Lends a pointer into the vector, offset to column c of row 0 and not to the head, which is
// reported separately. The storage size is in frames: 12 floats in 3 columns give 4. Resizing or
// replacing the vector invalidates a pointer handed out earlier.
void getPtr(void *object, void *, int c, float **values, int *size, int *stride, int *ringHead,
            int *storageSize, int *ringSize, double *offset)
{
  auto *t = static_cast<Track *>(object);
  *values = t->storage.data() + c;
  *size = t->frames;
  *stride = t->columns;
  *ringHead = t->head;
  *storageSize = (int)t->storage.size() / t->columns;
  *ringSize = t->ringSize;
  *offset = 0.0;
}

// Nothing to release, since getPtr neither allocates nor locks.
void releasePtr(void *, void *) {}

// Answers with the first frame of the range alone, so the result is a true minimum and maximum
// only for one-frame ranges. It applies no ring head. Its main use is the recorded column, which
// shows that the read came through here.
void tableMinMax(void *object, void *, int c, int start, int count, double *min, double *max,
                 double *pos, double *neg)
{
  auto *t = static_cast<Track *>(object);
  t->minMaxColumn = c;
  *min = *max = t->storage[(size_t)(start * t->columns + c)];
  (void)count;
  *pos = *neg = 0.0;
}

struct Host : WaveZoomCacheHost {
  explicit Host(Track &t) : track(t)
  {
    table.get_ptr = getPtr;
    table.release_ptr = releasePtr;
    table.get_min_max_mean = tableMinMax;
  }
  int zoomCachePixels() override { return pixels; }
  double zoomCacheFrameAt(int) override { return 0.0; }
  bool zoomCacheDrawMean() override { return drawMean; }
  _drelGuiInterfaceWave *zoomCacheTable() override { return &table; }
  void *zoomCacheObject() override { return &track; }
  void *zoomCacheData() override { return nullptr; }
  int zoomCacheColumn() override { return column; }

  Track &track;
  _drelGuiInterfaceWave table{};
  int pixels = 8;
  bool drawMean = true;
  int column = 0;
};

std::vector<float> noise(size_t n, unsigned seed)
{
  std::vector<float> v(n);
  for (auto &x : v) {
    // Unsigned arithmetic wraps modulo 2^32, so a given seed yields the same samples on every
    // platform.
    seed = seed * 1664525u + 1013904223u;
    // The shift leaves 24 bits, so the cast to int cannot go negative and the remainder stays
    // within 0 to 20000 before 10000 is taken off.
    x = (float)((int)(seed >> 8) % 20001 - 10000) / 5000.0f; // [-2, 2]
  }
  return v;
}

// The ring wraps once head exceeds capacity. With 8192 frames, head 100 and capacity 50 the
// storage has 8242 slots, and the last frame, 8191, lies at 8291 - 8242 = 49.
Track ringTrack(int frames, int head, int capacity, unsigned seed)
{
  Track t;
  t.storage = noise((size_t)(frames + capacity), seed);
  t.frames = frames;
  t.head = head;
  t.ringSize = frames;
  return t;
}

struct Read {
  double min, max, pos, neg;
};

// Fetches the storage pointer and sizes from the track on each call, so a test may replace the
// storage between two reads.
Read readCache(WaveZoomCache &c, Track &t, double fpp, int start, int length)
{
  Read r{};
  c.getMinMaxMeanInRange(&t, fpp, t.storage.data(), t.frames, 1, start, length, 0, t.head,
                         (int)t.storage.size(), t.ringSize, &r.min, &r.max, &r.pos, &r.neg);
  return r;
}

// numpy: per range of `width` frames, min, max and the mean over its records
// of `fine` frames of each record's RMS (values >= 0, minus that of the
// negatives), each record's first frame left out.
std::vector<double> reference(const Track &t, int width, int fine, int ranges)
{
  // Returns four doubles per range in one flat list, hence the size checks of ranges * 4 in the
  // tests. The five integers travel as floats, which is exact for the sizes used here.
  return tavotest::numpy(
      R"(
st = ins[0].astype(np.float64)
n, h, w, f, k = [int(v) for v in ins[1]]
x = st[(np.arange(n) + h) % len(st)] if h > 0 else st[:n]
out = []
for p in range(k):
    seg = x[p * w:(p + 1) * w]
    ps, ns = [], []
    for j in range(w // f):
        v = seg[j * f:(j + 1) * f][1:]
        q, m = v[v >= 0], v[v < 0]
        ps.append(np.sqrt(np.mean(q * q)) if q.size else 0.0)
        ns.append(-np.sqrt(np.mean(m * m)) if m.size else 0.0)
    out += [seg.min(), seg.max(), np.mean(ps), np.mean(ns)]
)",
      {t.storage, {(float)t.frames, (float)t.head, (float)width, (float)fine, (float)ranges}});
}

class WaveZoomCacheTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { rig::initJuce(); }
};

TEST_F(WaveZoomCacheTest, LevelZeroReadsMatchNumpyOnExactTracksAndRings)
{
  struct Case {
    int pixels, log2b, head, capacity, levels;
    double fine;
  };
  // The frame count is pixels * 2^log2b, so a power of two keeps every level's step a whole number
  // of frames.
  const Case cases[] = {
      {8, 6, 0, 0, 1, 64.0},         // one level, no wrap
      {8, 10, 100, 50, 3, 256.0},    // factor 2: 1024, 512, 256, wrapped
      {5, 12, 3000, 7, 4, 512.0},    // four levels stop above 256
      {4, 14, 7000, 4464, 4, 256.0}, // factor 4, wrapped
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.log2b);
    const int b = 1 << c.log2b;
    Track t = ringTrack(c.pixels * b, c.head, c.capacity, 7u + (unsigned)c.log2b);
    Host host(t);
    host.pixels = c.pixels;
    WaveZoomCache cache(host);
    cache.fullChange(false);
    ASSERT_EQ(cache.zoomLevelCount, c.levels);
    EXPECT_EQ(cache.finestZoomStep, c.fine);
    const std::vector<double> ref = reference(t, b, (int)c.fine, c.pixels);
    ASSERT_EQ(ref.size(), (size_t)c.pixels * 4);
    for (int p = 0; p < c.pixels; ++p) {
      const Read r = readCache(cache, t, b, p * b, b);
      // Extremes are picked samples and must match exactly; the means are sums whose rounding
      // depends on the order of adding, so they get a tolerance.
      EXPECT_EQ(r.min, ref[(size_t)p * 4]) << p;
      EXPECT_EQ(r.max, ref[(size_t)p * 4 + 1]) << p;
      EXPECT_NEAR(r.pos, ref[(size_t)p * 4 + 2], 1e-12) << p;
      EXPECT_NEAR(r.neg, ref[(size_t)p * 4 + 3], 1e-12) << p;
    }
  }
}

TEST_F(WaveZoomCacheTest, LevelRules)
{
  struct Case {
    int pixels, frames, levels;
    std::vector<double> steps;
  };
  // With no levels the step table still holds 1.0 in its first entry, which is why that case lists
  // one step for zero levels. The steps need not be whole: 2570 frames over 10 pixels give 257,
  // then 128.5.
  const Case cases[] = {
      {10, 5, 0, {1.0}},                       // fewer frames than pixels
      {10, 2560, 1, {256.0}},                  // b = 256
      {10, 2570, 2, {257.0, 128.5}},           // just above 256: b / 2
      {4, 64000, 4, {16000, 4000, 1000, 250}}, // factor 4
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.frames);
    Track t = ringTrack(c.frames, 0, 0, 3u);
    Host host(t);
    host.pixels = c.pixels;
    WaveZoomCache cache(host);
    cache.fullChange(false);
    EXPECT_EQ(cache.zoomLevelCount, c.levels);
    for (size_t k = 0; k < c.steps.size(); ++k)
      EXPECT_EQ(cache.zoomLevelSteps[k], c.steps[k]) << k;
    EXPECT_EQ(cache.finestZoomStep, c.steps.back());
  }
}

// 2000 frames per pixel lies between the steps 4000 and 1000, so a read joins two records of 1000.
// Each of those covers four of the finest 250-frame records, so averaging the two means equals the
// reference's mean over eight.
TEST_F(WaveZoomCacheTest, ReadBetweenLevelsCombinesTwoRecords)
{
  Track t = ringTrack(64000, 5000, 100, 11u);
  Host host(t);
  host.pixels = 4;
  WaveZoomCache cache(host);
  cache.fullChange(false);
  ASSERT_EQ(cache.zoomLevelCount, 4);
  const std::vector<double> ref = reference(t, 2000, 250, 32);
  ASSERT_EQ(ref.size(), 128u);
  for (int j = 0; j < 32; ++j) {
    const Read r = readCache(cache, t, 2000.0, j * 2000, 2000);
    EXPECT_EQ(r.min, ref[(size_t)j * 4]) << j;
    EXPECT_EQ(r.max, ref[(size_t)j * 4 + 1]) << j;
    EXPECT_NEAR(r.pos, ref[(size_t)j * 4 + 2], 1e-12) << j;
    EXPECT_NEAR(r.neg, ref[(size_t)j * 4 + 3], 1e-12) << j;
  }
}

TEST_F(WaveZoomCacheTest, DirectScansWithoutCacheOneFrameAndMeansOff)
{
  Track t = ringTrack(5, 2, 3, 5u);
  Host host(t);
  host.pixels = 10;
  WaveZoomCache cache(host);
  cache.fullChange(false);
  ASSERT_EQ(cache.zoomLevelCount, 0);
  for (int i = 0; i < 5; ++i) {
    const Read r = readCache(cache, t, 0.5, i, 1);
    // Five frames plus three spare slots make 8, so frame 4 with head 2 is storage 6.
    const double v = t.storage[(size_t)((i + 2) % 8)];
    EXPECT_EQ(r.min, v);
    EXPECT_EQ(r.max, v);
    EXPECT_EQ(r.pos, 0.0);
    EXPECT_EQ(r.neg, 0.0);
  }
  // Means off: zero in the cache and in direct scans.
  Track big = ringTrack(8 * 1024, 9, 10, 6u);
  Host quiet(big);
  quiet.drawMean = false;
  WaveZoomCache off(quiet);
  off.fullChange(false);
  ASSERT_GT(off.zoomLevelCount, 0);
  // 1024 is the coarsest step of this cache, while 10 is finer than any of its levels and forces a
  // scan of the samples.
  for (double fpp : {1024.0, 10.0}) {
    for (int p = 0; p < 8; ++p) {
      const Read r = readCache(off, big, fpp, p * 1024, 1024);
      EXPECT_EQ(r.pos, 0.0);
      EXPECT_EQ(r.neg, 0.0);
      // Shows that real samples were read, since an all-zero answer would also pass the two checks
      // on the means.
      EXPECT_LT(r.min, r.max);
    }
  }
}

TEST_F(WaveZoomCacheTest, BusyLockGivesZerosAndSkipsTheBuild)
{
  Track t = ringTrack(8 * 1024, 0, 0, 8u);
  Host host(t);
  WaveZoomCache cache(host);
  cache.fullChange(false);
  ASSERT_EQ(cache.zoomLevelCount, 3);
  std::promise<void> held, done;
  std::future<void> heldF = held.get_future();
  // The lock has to be held by another thread: a JUCE critical section is re-entrant, so this
  // thread could still enter one it held itself.
  std::thread holder([&] {
    const juce::ScopedLock l(cache.zoomCacheLock);
    held.set_value();
    done.get_future().wait();
  });
  ASSERT_EQ(heldF.wait_for(tavotest::hangBound()), std::future_status::ready);
  // Starts at ones so that the zeros below must have been written by the call.
  double v[4] = {1, 1, 1, 1};
  cache.getMinMaxMeanFromCache(1024.0, 0, 1024, &v[0], &v[1], &v[2], &v[3]);
  for (double x : v)
    EXPECT_EQ(x, 0.0);
  // The count drops from 3 to 0 although the build is skipped, so no stale level stays in use.
  cache.initZoomCache(false);
  EXPECT_EQ(cache.zoomLevelCount, 0);
  // Has to come before the join, because the holder keeps waiting for this promise.
  done.set_value();
  holder.join();
}

TEST_F(WaveZoomCacheTest, IncrementalChangesScanUntilTheTimerAndSizeChangesRebuild)
{
  Track t = ringTrack(8 * 1024, 0, 0, 9u);
  Host host(t);
  WaveZoomCache cache(host);
  cache.fullChange(false);
  // Noise stays within [-2, 2], so a maximum of 50 can come only from this sample.
  t.storage[10] = 50.0f;
  cache.incrementalChange();
  EXPECT_FALSE(cache.zoomCacheValid);
  EXPECT_EQ(readCache(cache, t, 1024.0, 0, 1024).max, 50.0); // scanned
  // Called by hand, so the test needs no running message loop and no delay.
  cache.getTimer()->timerCallback();
  EXPECT_TRUE(cache.zoomCacheValid);
  EXPECT_FALSE(cache.getTimer()->isTimerRunning());
  t.storage[20] = 60.0f; // no notice: the cache still answers
  EXPECT_EQ(readCache(cache, t, 1024.0, 0, 1024).max, 50.0);

  // A frame count changed without notice rebuilds on the next read.
  t.frames = 8 * 2048;
  t.ringSize = t.frames;
  t.storage = noise((size_t)t.frames, 12u);
  const std::vector<double> ref = reference(t, 2048, 256, 8);
  ASSERT_EQ(ref.size(), 32u);
  const Read r = readCache(cache, t, 2048.0, 0, 2048);
  EXPECT_EQ(cache.zoomCacheFrames, t.frames);
  EXPECT_EQ(r.min, ref[0]);
  EXPECT_EQ(r.max, ref[1]);
}

TEST_F(WaveZoomCacheTest, TrackWithoutRingAsksForTheShownColumn)
{
  Track t;
  t.columns = 3;
  t.frames = 4;
  t.storage = {0, 1, 2, 10, 11, 12, 20, 21, 22, 30, 31, 32};
  Host host(t);
  host.column = 2;
  WaveZoomCache cache(host);
  cache.fullChange(false);
  // No ring (0), and a negative ring size that sends the read to the table.
  for (int ringSize : {0, -1}) {
    SCOPED_TRACE(ringSize);
    t.ringSize = ringSize;
    // Reset on each pass, or the second could succeed on the column recorded by the first.
    t.minMaxColumn = -1;
    const Read r = readCache(cache, t, 0.5, 1, 1);
    EXPECT_EQ(t.minMaxColumn, 2);
    // Frame 1 of column 2 is storage[1 * 3 + 2] = 12, the value tableMinMax returns.
    EXPECT_EQ(r.min, 12.0);
  }
}

} // namespace
