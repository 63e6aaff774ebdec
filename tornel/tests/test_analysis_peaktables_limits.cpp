// Peak-shape table requests out of range are refused before anything is
// built: a zero-padded FFT size past the int range, a maximum slope that is
// not finite.
#include <gtest/gtest.h>

#include <limits>

#include "analysis_rig.h"
#include "tornel/data/SWindow.h"
#include "tornel/kernel/trn.h"
#include "tornel/peaks/PeakSLInfo2.h"
#include "tornel/util/TRNError.h"

namespace {

using trntest::AnalysisRig;

TEST(PeakTableLimits, ZeroPaddingPastTheIntRangeIsRefused)
{
  AnalysisRig r(1024, 2048, 256, [](AnalysisRig &rig) {
    rig.p.mTransLimit = 2;
    rig.p.mEncoding = 2048;
  });
  auto &tables = r.g.mPeakSLInfo[0];
  ASSERT_FALSE(tables.empty());
  tables.clear();
  // Zero paddings over the FFT's 2048 / 1024: 2^29 times an FFT of 2048;
  // 2^21 + 2 times, whose product wraps to 4096 in int; 2^13 times, within
  // int but past the table limit.
  for (int pad : {1 << 30, (1 << 22) + 4, 1 << 14}) {
    r.fft().mVuPeakSlZeroPad = pad;
    EXPECT_THROW(r.fft().buildPeakShapeTables(), trn_2_103_6::ParameterError) << pad;
    EXPECT_TRUE(tables.empty()) << pad;
  }
}

TEST(PeakTableLimits, MaximumSlopeNotFiniteIsRefused)
{
  SWindow w;
  w.init("hanning", 512, 0.0f);
  for (double s :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity()}) {
    PeakSLInfo2<float> t;
    EXPECT_THROW(t.init(w.mWin, 2048, 2, w.mType, 4, s, 0.0, nullptr), trn_2_103_6::ParameterError)
        << s;
    EXPECT_EQ(t.mSlopeSpectra.length, 0) << s;
    EXPECT_EQ(t.mWinType, -1) << s;
  }
}

} // namespace
