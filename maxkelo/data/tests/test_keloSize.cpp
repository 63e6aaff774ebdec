// The checked size products: no product wraps, none passes the limit, and a
// track is made only when all of its blocks fit.
#include <gtest/gtest.h>

#include <climits>

#include "kelodata/keloContainer.h"
#include "kelodata/keloSize.h"
#include "kelodata/keloTrack.h"

namespace {

struct Limit {
  explicit Limit(size_t bytes) { keloSize_setMaxBytes(bytes); }
  ~Limit() { keloSize_setMaxBytes(0); }
};

TEST(KeloSize, ProductsThatWrapOrPassTheLimitAreRefused)
{
  struct Case {
    long long a, b;
    size_t element;
    long long expected;
  } cases[] = {
      {3, 4, 4, 12},
      {0, LLONG_MAX, 4, 0},
      {-1, 2, 1, -1}, // a failed product chains
      {2, -1, 1, -1},
      {1LL << 21, 1LL << 22, 4, -1}, // 2^43 floats: past 2^40 bytes
      {1LL << 32, 1LL << 32, 1, -1}, // wraps in 64 bits
      {1LL << 62, 4, 1, -1},         // the bytes wrap
      {1LL << 18, 1LL << 18, 4, 1LL << 36},
  };
  for (const Case &c : cases)
    EXPECT_EQ(keloSize_product(c.a, c.b, c.element), c.expected) << c.a << " x " << c.b;
  // 2^21 frames x 4194304 x 2097152 is 2^64: no chain of products lets it through.
  EXPECT_EQ(keloSize_product(keloSize_product(1LL << 21, 4194304, 4), 2097152, 4), -1);
  EXPECT_EQ(keloSize_sum(LLONG_MAX, 1, 1), -1);
  EXPECT_EQ(keloSize_sum(5, 6, 1), 11);
  EXPECT_FALSE(keloSize_fits(-1));
  EXPECT_TRUE(keloSize_fits(1024));
  EXPECT_FALSE(keloSize_fits((long long)keloSize_maxBytes() + 1));
}

TEST(KeloSize, TracksAreMadeOnlyWhenEveryBlockFits)
{
  EXPECT_EQ(keloTrack_createEmpty(2097152, 2097152, 4194304, 0, 0, 0), nullptr);
  EXPECT_EQ(keloTrack_createEmpty(16, 65536, 65536, 0, 0, 0), nullptr);
  Limit limit(1 << 20);
  // 128 frames x 1024 floats is 512 KiB; with time tags and labels still within 1 MiB.
  KeLoTrackSt *t = keloTrack_createEmpty(128, 1, 1024, 1, 1, 1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(keloTrack_getValuesPerFrame(t), 1024);
  EXPECT_EQ(keloTrack_getStorageBytes(t), 128 * (1024 * 4 + 4 + 8 + 8));
  EXPECT_EQ(keloTrack_createEmpty(128, 3, 1024, 0, 0, 0), nullptr);
  EXPECT_EQ(keloTrack_createEmpty(300, 1, 1024, 0, 0, 0), nullptr);

  // Buffers that would copy the track past the limit are not made.
  KeLoContainerSt c;
  ASSERT_EQ(keloContainer_init(&c), 0);
  ASSERT_GE(keloContainer_addTrack(&c, 0, t, gensym("t")), 0);
  EXPECT_EQ(keloContainer_canAddBuffers(&c, 1), 1);
  EXPECT_EQ(keloContainer_canAddBuffers(&c, 4), 0);
  EXPECT_EQ(keloContainer_setNumBuffers(&c, 100000000), 1);
  EXPECT_EQ(keloContainer_setNumBuffers(&c, 2), 2);
  keloContainer_deinit(&c);
}

} // namespace
