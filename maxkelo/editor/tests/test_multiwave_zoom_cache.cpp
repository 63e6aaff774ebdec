/*
 * Checks the zoom cache of a multiwave view against an independent numpy computation and against
 * raw samples. A Track holds pseudo-random interleaved ring data, a Host shows it to the cache
 * through a C function table, and read() asks the cache for one column's range. The Host keeps
 * only a reference, so a test can alter samples behind the cache's back and see whether an answer
 * came from the cache or from a scan. The usual order is to set the Host's fields, call
 * fullChange, then read.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "keloeditor/wave/multiwave_zoom_cache.h"
#include "rig/editor_rig.h"
#include "testing/python.h"
#include "testing/wait.h"

namespace {

// Interleaved columns in ring storage: frame i of column c at
// ((i + head) mod storage) * columns + c.
struct Track {
  std::vector<float> storage;
  int frames = 0;
  int head = 0;
  int columns = 1;
};

int wavesNum(void *o, void *)
{
  return static_cast<Track *>(o)->columns;
}
int getSize(void *o, void *)
{
  return static_cast<Track *>(o)->frames;
}
// Describes column c without copying. Sizes and head are in frames, not floats: with 3 columns and
// 24639 floats the storage size is 8213, and frame i + 1 of the column lies 3 floats after frame
// i.
void getPtr(void *o, void *, int c, float **values, int *size, int *stride, int *ringHead,
            int *storageSize, int *ringSize, double *offset)
{
  auto *t = static_cast<Track *>(o);
  *values = t->storage.data() + c;
  *size = t->frames;
  *stride = t->columns;
  *ringHead = t->head;
  *storageSize = (int)t->storage.size() / t->columns;
  *ringSize = t->frames;
  *offset = 0.0;
}
void releasePtr(void *, void *) {}

struct Host : MultiwaveZoomCacheHost {
  // The track is held by reference and must outlive the host. Table entries not set here stay
  // null, because the table is value-initialised.
  explicit Host(Track &t) : track(t)
  {
    table.get_waves_num = wavesNum;
    table.get_size = getSize;
    table.get_ptr = getPtr;
    table.release_ptr = releasePtr;
  }
  int zoomCachePixels() override { return pixels; }
  double zoomCacheFrameAt(int) override { return 0.0; }
  bool zoomCacheDrawMean() override { return drawMean; }
  _drelGuiInterfaceMultiwave *zoomCacheTable() override { return &table; }
  void *zoomCacheObject() override { return &track; }
  void *zoomCacheData() override { return nullptr; }
  DrelUtilities::MinMaxMeanValues *zoomCacheColumnBounds() override { return &bounds; }

  Track &track;
  _drelGuiInterfaceMultiwave table{};
  DrelUtilities::MinMaxMeanValues bounds{0};
  int pixels = 8;
  bool drawMean = true;
};

// Capacity counts the spare frames beyond the used ones, not the total: 8 frames with capacity 2
// and 2 columns give 20 floats, a ring of 10 frames. The same seed gives the same samples.
Track makeTrack(int frames, int head, int capacity, int columns, unsigned seed)
{
  Track t;
  t.frames = frames;
  t.head = head;
  t.columns = columns;
  t.storage.resize((size_t)(frames + capacity) * (size_t)columns);
  for (auto &x : t.storage) {
    seed = seed * 1664525u + 1013904223u;
    // The shift leaves 24 bits, so the cast to int can't turn negative. The remainder lies in 0 to
    // 20000 and the sample in -2 to 2, with both signs present for the two means.
    x = (float)((int)(seed >> 8) % 20001 - 10000) / 5000.0f;
  }
  return t;
}

struct Read {
  double min, max, pos, neg;
};

Read read(MultiwaveZoomCache &c, Track &t, int column, double fpp, int start, int length)
{
  // Zeroed first, so an output that the call leaves unwritten reads as 0.0.
  Read r{};
  c.getMinMaxMeanInRange(&t, nullptr, column, fpp, t.storage.data() + column, t.frames, t.columns,
                         start, length, 0, t.head, (int)t.storage.size() / t.columns, t.frames,
                         &r.min, &r.max, &r.pos, &r.neg);
  return r;
}

// numpy: per column and pixel of `width` frames: min, max and the mean of the
// fine records' RMS (first frame of each record left out).
std::vector<double> reference(const Track &t, int width, int fine, int pixels)
{
  // The ring is unrolled before it is cut into pixels. Each pixel averages the RMS of w / f
  // records, four for 1024 frames at step 256; zero counts as positive, and a record with no
  // sample of one sign adds 0 to that mean. Results are ordered by column, then pixel, four
  // numbers each.
  return tavotest::numpy(R"(
n, h, cols, w, f, k = [int(v) for v in ins[1]]
st = ins[0].astype(np.float64).reshape(-1, cols)
x = st[(np.arange(n) + h) % len(st)] if h > 0 else st[:n]
out = []
for c in range(cols):
    for p in range(k):
        seg = x[p * w:(p + 1) * w, c]
        ps, ns = [], []
        for j in range(w // f):
            v = seg[j * f:(j + 1) * f][1:]
            q, m = v[v >= 0], v[v < 0]
            ps.append(np.sqrt(np.mean(q * q)) if q.size else 0.0)
            ns.append(-np.sqrt(np.mean(m * m)) if m.size else 0.0)
        out += [seg.min(), seg.max(), np.mean(ps), np.mean(ns)]
)",
                         {t.storage,
                          {(float)t.frames, (float)t.head, (float)t.columns, (float)width,
                           (float)fine, (float)pixels}});
}

class MultiwaveZoomCacheTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { rig::initJuce(); }
};

TEST_F(MultiwaveZoomCacheTest, EveryColumnMatchesNumpyOnAWrappedRingAndWidensBounds)
{
  struct Case {
    int pixels, log2b, head, capacity, levels;
    double fine;
  };
  // The second case wraps: 8192 frames sit in a ring of 8213 with head 300, so the last frame is
  // at (8191 + 300) mod 8213 = 278.
  const Case cases[] = {
      {8, 6, 0, 0, 1, 64.0}, {8, 10, 300, 21, 3, 256.0}, {4, 14, 9000, 100, 4, 256.0}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.log2b);
    const int b = 1 << k.log2b;
    Track t = makeTrack(k.pixels * b, k.head, k.capacity, 3, 21u + (unsigned)k.log2b);
    Host host(t);
    host.pixels = k.pixels;
    MultiwaveZoomCache cache(host);
    cache.fullChange(false);
    ASSERT_EQ(cache.getCache().levelCount, k.levels);
    EXPECT_EQ(cache.getCache().finestStep, k.fine);
    const std::vector<double> ref = reference(t, b, (int)k.fine, k.pixels);
    ASSERT_EQ(ref.size(), (size_t)(3 * k.pixels * 4));
    ASSERT_EQ(host.bounds.size, 3);
    for (int c = 0; c < 3; ++c) {
      double lo = 0.0, hi = 0.0; // bounds start from 0
      for (int p = 0; p < k.pixels; ++p) {
        const size_t i = (size_t)(c * k.pixels + p) * 4;
        const Read r = read(cache, t, c, b, p * b, b);
        // Extremes are samples taken unchanged, so they must match exactly; the means go through
        // sums and roots and may differ in the last bits.
        EXPECT_EQ(r.min, ref[i]) << c << " " << p;
        EXPECT_EQ(r.max, ref[i + 1]) << c << " " << p;
        EXPECT_NEAR(r.pos, ref[i + 2], 1e-12);
        EXPECT_NEAR(r.neg, ref[i + 3], 1e-12);
        lo = std::min(lo, ref[i]);
        hi = std::max(hi, ref[i + 1]);
      }
      EXPECT_EQ(host.bounds.minValues[c], lo);
      EXPECT_EQ(host.bounds.maxValues[c], hi);
      EXPECT_TRUE(host.bounds.valid[c]);
    }

    // A snapshot copy answers the same.
    DrelUtilities::ZoomCache copy;
    copy.initByCopy(&cache.getCache());
    Read r{}, s{};
    copy.getMinMaxMeanFromCache(1, b, b, b, &r.min, &r.max, &r.pos, &r.neg);
    cache.getCache().getMinMaxMeanFromCache(1, b, b, b, &s.min, &s.max, &s.pos, &s.neg);
    EXPECT_EQ(r.min, s.min);
    EXPECT_EQ(r.max, s.max);
    EXPECT_EQ(r.pos, s.pos);
  }
}

TEST_F(MultiwaveZoomCacheTest, NoCacheOneFrameMeansOffAndBusyLock)
{
  Track small = makeTrack(8, 3, 2, 2, 4u); // b = 1: no cache
  Host h(small);
  MultiwaveZoomCache none(h);
  none.fullChange(false);
  EXPECT_EQ(none.getCache().levelCount, 0);
  // drawMean is still true for this host, so the zero means belong to the one-frame read and not
  // to the switch tested below.
  const Read one = read(none, small, 1, 1.0, 2, 1);
  const double v = small.storage[(size_t)((2 + 3) % 10) * 2 + 1];
  EXPECT_EQ(one.min, v);
  EXPECT_EQ(one.max, v);
  EXPECT_EQ(one.pos, 0.0);
  EXPECT_EQ(one.neg, 0.0);

  Track t = makeTrack(8 * 1024, 5, 5, 2, 5u);
  Host quiet(t);
  quiet.drawMean = false;
  MultiwaveZoomCache off(quiet);
  off.fullChange(false);
  ASSERT_EQ(off.getCache().levelCount, 3);
  for (int p = 0; p < 8; ++p) {
    const Read r = read(off, t, 1, 1024.0, p * 1024, 1024);
    EXPECT_EQ(r.pos, 0.0);
    EXPECT_EQ(r.neg, 0.0);
  }

  std::promise<void> held, done;
  std::future<void> heldF = held.get_future();
  // The lock has to be held by another thread: a JUCE critical section is re-entrant and would let
  // this thread in again.
  std::thread holder([&] {
    const juce::ScopedLock l(off.getCache().lock);
    held.set_value();
    done.get_future().wait();
  });
  ASSERT_EQ(heldF.wait_for(tavotest::hangBound()), std::future_status::ready);
  // The read must return zeros at once. If it waited for the lock the test would hang, since the
  // holder lets go only after done is set below.
  const Read z = read(off, t, 0, 1024.0, 0, 1024);
  EXPECT_EQ(z.min, 0.0);
  EXPECT_EQ(z.max, 0.0);
  done.set_value();
  holder.join();

  // Incremental change: scans until the timer callback rebuilds.
  const size_t slot = (size_t)(10 + 5) * 2 + 1; // frame 10 of column 1
  // Samples stay within -2 to 2, so 70 is bound to be the maximum of the first pixel if the raw
  // data is scanned.
  t.storage[slot] = 70.0f;
  off.incrementalChange();
  EXPECT_FALSE(off.zoomCacheValid);
  EXPECT_EQ(read(off, t, 1, 1024.0, 0, 1024).max, 70.0);
  // Called directly, so the rebuild needs no running message loop.
  off.getTimer()->timerCallback();
  EXPECT_TRUE(off.zoomCacheValid);
  t.storage[slot] = 0.0f; // no notice: the cache still answers
  EXPECT_EQ(read(off, t, 1, 1024.0, 0, 1024).max, 70.0);
}

} // namespace
