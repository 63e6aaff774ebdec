// Decoding frames allocates nothing once the stream sizes are stable.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "testing/noalloc.h"
#include "vamo/VaMoNormalize.h"
#include "vamo/VaMoPca.h"
#include "vamo/VamoOrder.h"
#include "vamo/VamoStats.h"

namespace {

// End of the chain that stores nothing, so an allocation counted during decoding comes from the
// module under test.
class NullSink : public TaVo {
public:
  NullSink() : TaVo(nullptr) {}
  int streamAttributes(bool, double, double, unsigned int, unsigned int, const char **, bool,
                       double, unsigned int) override
  {
    return 0;
  }
  int frames(double, double, float *values, unsigned int size, unsigned int num) override
  {
    // An empty call may carry no values, so the first one is read only when both size and num are
    // non-zero.
    sum += size && num ? values[0] : 0.0f;
    return 0;
  }
  float sum = 0;
};

// Frames of 3 values, 4 per call, twice: the first call may size buffers.
long allocationsOfFrames(TaVo &m)
{
  std::vector<float> x = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // The warm-up uses the largest block of the loop, 4 frames. The switches between 4 frames and 1
  // must then reuse the same storage.
  m.frames(0, 1, x.data(), 3, 4);
  // Counting starts after the vector and the warm-up have allocated.
  tavotest::noalloc::Counter counter;
  for (int i = 0; i < 10; ++i) {
    m.frames(0, 1, x.data(), 3, 4);
    m.frames(0, 1, x.data(), 3, 1);
  }
  return counter.count();
}

TEST(VamoNoAlloc, FramesOfEveryModule)
{
  NullSink sink;
  const char *labels[] = {"a", "b", "c"};

  VamoStats stats;
  stats.setReceiver(&sink);
  TaVoStreamAttributes a;
  a.dims[0] = 3;
  TaVoStreamAttributes *attrs[] = {&a};
  // One buffer of 2 frames, which matches the 6 training values at 3 per frame.
  const int counts[] = {2};
  std::vector<float> data = {1, 2, 3, 2, 4, 8};
  vamo_buffer block{2, data.data(), nullptr, false, nullptr};
  testing::internal::CaptureStdout();
  ASSERT_EQ(stats.setup(1, 1, counts, attrs), 0);
  ASSERT_EQ(stats.train(0, 0, 1, &block), 0);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(stats.streamAttributes(false, 100, 0, 3, 1, labels, false, 0, 1), 0);
  EXPECT_EQ(allocationsOfFrames(stats), 0);

  VaMoNormalize norm;
  norm.setReceiver(&sink);
  norm.modelAttr.setJson("{\"num\":[2,2,2],\"min\":[0,1,2],\"max\":[1,2,3],\"mean\":[0,1,2],"
                         "\"std\":[1,1,1]}");
  ASSERT_EQ(norm.streamAttributes(false, 100, 0, 3, 1, labels, false, 0, 1), 0);
  EXPECT_EQ(allocationsOfFrames(norm), 0);

  VaMoPca pca;
  pca.setReceiver(&sink);
  pca.modelAttr.setJson("{\"V\":[1,0,0,1,0,0],\"VT\":[1,0,0,0,1,0],\"S\":[2,1],"
                        "\"dimensions\":[1,3,2],\"means\":[1,1,1]}");
  pca.streamAttributes(false, 100, 0, 3, 1, nullptr, false, 0, 1);
  EXPECT_EQ(allocationsOfFrames(pca), 0) << "forward";
  pca.direction.set("backward");
  // Backward decoding takes components, so the announced width is 2; the frames still hold 3
  // values.
  pca.streamAttributes(false, 100, 0, 2, 1, nullptr, false, 0, 1);
  EXPECT_EQ(allocationsOfFrames(pca), 0) << "backward";

  VamoOrder order;
  order.setReceiver(&sink);
  // No stream is announced to this module before its frames.
  EXPECT_EQ(allocationsOfFrames(order), 0);
  // Guards against a pass in which no values reached the sink. The order module sends zeros, so
  // the sum comes from the others.
  EXPECT_NE(sink.sum, 0.0f);
}

} // namespace
