// The resampler's segment queue deletes each segment it owns exactly once:
// the deletes are counted per address by replacing the global operator
// delete for this test binary. A watched address is not freed when deleted,
// so no later allocation can reuse it and be miscounted; the test frees it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "resampler_feed.h"
#include "tornel/data/connexion.h"
#include "tornel/kernel/trn.h"
#include "tornel/modules/resample.h"

namespace {

constexpr int kMaxWatched = 1024;
void *gWatched[kMaxWatched];
int gDeletes[kMaxWatched];
int gNumWatched = 0;

int watchedIndex(void *p)
{
  for (int i = 0; i < gNumWatched; ++i)
    if (gWatched[i] == p)
      return i;
  return -1;
}

void *allocate(std::size_t n)
{
  return std::malloc(n ? n : 1);
}

void release(void *p)
{
  const int i = p ? watchedIndex(p) : -1;
  if (i >= 0)
    ++gDeletes[i];
  else
    std::free(p);
}

} // namespace

void *operator new(std::size_t n)
{
  if (void *p = allocate(n))
    return p;
  throw std::bad_alloc();
}
void *operator new[](std::size_t n)
{
  return ::operator new(n);
}
void *operator new(std::size_t n, const std::nothrow_t &) noexcept
{
  return allocate(n);
}
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept
{
  return allocate(n);
}
void operator delete(void *p) noexcept
{
  release(p);
}
void operator delete[](void *p) noexcept
{
  release(p);
}
void operator delete(void *p, std::size_t) noexcept
{
  release(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
  release(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept
{
  release(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept
{
  release(p);
}

namespace {

using Queue = Module_Resampler::SegmentQueue;

// Watches the given segments; unwatch() frees those deleted.
struct Watch {
  explicit Watch(const std::vector<SegInfo *> &segs)
  {
    gNumWatched = 0;
    for (SegInfo *s : segs) {
      gWatched[gNumWatched] = s;
      gDeletes[gNumWatched++] = 0;
    }
  }
  ~Watch() { unwatch(); }
  int deletes(int i) const { return gDeletes[i]; }
  void unwatch()
  {
    const int n = gNumWatched;
    gNumWatched = 0;
    for (int i = 0; i < n; ++i)
      if (gDeletes[i] > 0)
        std::free(gWatched[i]);
  }
};

std::vector<SegInfo *> segmentsOf(const Queue &q)
{
  std::vector<SegInfo *> v;
  for (SegInfo *s : q.mQueued)
    v.push_back(s);
  for (SegInfo *s : q.mRecycled)
    v.push_back(s);
  return v;
}

TEST(SegInfoQueue, EachSegmentOfBothListsDeletedOnce)
{
  struct Case {
    const char *what;
    int queued, recycled;
    int reinits; // before the destructor
  } cases[] = {
      {"both lists, destructor", 3, 2, 0},
      {"both lists, reinit then destructor", 2, 3, 1},
      {"both lists, reinit twice", 4, 1, 2},
      {"recycled only", 0, 3, 0},
      {"queued only", 3, 0, 1},
  };
  for (const Case &c : cases) {
    std::vector<SegInfo *> segs;
    {
      auto q = std::make_unique<Queue>();
      for (int i = 0; i < c.queued + c.recycled; ++i)
        q->push_back(new SegInfo);
      for (int i = 0; i < c.recycled; ++i)
        q->recycle_front();
      ASSERT_EQ(q->mQueued.size(), std::size_t(c.queued)) << c.what;
      ASSERT_EQ(q->mRecycled.size(), std::size_t(c.recycled)) << c.what;
      segs = segmentsOf(*q);
      Watch w(segs);
      for (int i = 0; i < c.reinits; ++i) {
        q->reinit();
        EXPECT_EQ(q->size(), 0u) << c.what;
        EXPECT_EQ(q->mNumRecycled, 0u) << c.what;
        EXPECT_TRUE(q->mRecycled.empty()) << c.what;
      }
      q.reset();
      for (std::size_t i = 0; i < segs.size(); ++i)
        EXPECT_EQ(w.deletes(int(i)), 1) << c.what << " segment " << i;
    }
  }
}

TEST(SegInfoQueue, ReinitOfAnEmptyQueueDeletesNothing)
{
  Queue q;
  q.reinit();
  EXPECT_EQ(q.size(), 0u);
  EXPECT_EQ(q.mNumRecycled, 0u);
  // A segment handed out by pop_front is the caller's: the queue leaves it.
  SegInfo *s = new SegInfo;
  q.push_back(s);
  EXPECT_EQ(q.pop_front(), s);
  {
    Watch w({s});
    q.reinit();
    q.reinit();
    EXPECT_EQ(w.deletes(0), 0);
  }
  delete s;
}

TEST(SegInfoQueue, ReplacedRecycledSegmentDeletedOnce)
{
  // Appending another segment into a recycled node that still holds one
  // deletes the held one; the appended one is deleted with the queue.
  auto q = std::make_unique<Queue>();
  SegInfo *a = new SegInfo;
  q->push_back(a);
  q->recycle_front();
  SegInfo *b = new SegInfo;
  Watch w({a, b});
  q->push_back(b);
  EXPECT_EQ(w.deletes(0), 1);
  EXPECT_EQ(w.deletes(1), 0);
  q.reset();
  EXPECT_EQ(w.deletes(0), 1);
  EXPECT_EQ(w.deletes(1), 1);
}

TEST(SegInfoQueue, ResamplerDeletesItsSegmentsOnce)
{
  // A transposing resampler fed varying rates holds active and spare
  // segments; destroying it deletes each once.
  Globals g;
  std::unique_ptr<DataFrame> in(new_connexion(512, eSIGNAL_REP, true));
  in->fhead.mSampleRate = 44100;
  auto r = std::make_unique<Module_Resampler>(&g, 0);
  r->init(0, true, 70, 1200, 0.1f, 0, 0);
  r->connect(in.get());
  std::vector<float> x(512);
  long pos = 0;
  for (int i = 0; i < 30; ++i) {
    for (std::size_t k = 0; k < x.size(); ++k)
      x[k] = float(0.1 * double((pos + long(k)) % 17));
    trntest::fillFrame(*in, x.data(), 512, pos, 44100, 1 + 0.01 * (i % 3),
                       1 + 0.01 * ((i + 1) % 3));
    pos += 512;
    r->run(true);
  }
  ASSERT_FALSE(r->mSegments.mQueued.empty());
  ASSERT_FALSE(r->mSegments.mRecycled.empty());
  const std::vector<SegInfo *> segs = segmentsOf(r->mSegments);
  Watch w(segs);
  r->reset(); // active segments to the spare list: nothing deleted
  for (std::size_t i = 0; i < segs.size(); ++i)
    EXPECT_EQ(w.deletes(int(i)), 0) << i;
  EXPECT_TRUE(r->mSegments.empty());
  r.reset();
  for (std::size_t i = 0; i < segs.size(); ++i)
    EXPECT_EQ(w.deletes(int(i)), 1) << i;
}

} // namespace
