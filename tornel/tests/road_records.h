// Parameter records of the analysis builder shared by the road tests: the
// segmentation module's common record and a voiced/unvoiced record with the
// engine's default values.
#ifndef TORNEL_TESTS_ROAD_RECORDS_H
#define TORNEL_TESTS_ROAD_RECORDS_H

#include "tornel/lib/multianalyses.h"

namespace trntest {

// A 2205-sample blackman window at 44100 Hz, hop 221, remix on.
inline trn_2_103_6::AnaSyntCommonParams segmentationCommon()
{
  trn_2_103_6::AnaSyntCommonParams c;
  c.windowType = 6;
  c.windowSize = 2205;
  c.fftSizeFactor = 1;
  c.sampleRate = 44100;
  c.interChannel.channelCount = 1;
  c.transposeMode = 3;
  c.vuRemix = 1;
  return c;
}

constexpr double kSegmentationOverlap = 2205.0 / 221.0;

inline trn_2_103_6::VufParams vufRecord()
{
  trn_2_103_6::VufParams u;
  u.nument = 6;
  u.rth = 0.3;
  u.frLow = 4000;
  u.frHigh = 12000;
  u.fac = 1;
  return u;
}

} // namespace trntest

#endif
