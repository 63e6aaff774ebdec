// The syllable segmentation module's analysis road through the library: its
// 19 arguments, the error level and the two remix gains as real-time
// values, a signal in hops; every frame it returns.
#ifndef TORNEL_TESTS_SEGROAD_RUN_H
#define TORNEL_TESTS_SEGROAD_RUN_H

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "road.h"
#include "tornel/data/DataFrameAna.h"
#include "tornel/kernel/trn.h"
#include "tornel/lib/trn_dataframe.h"
#include "tornel/lib/trnlib.h"

namespace trntest {

using namespace trn_2_103_6;

struct RoadFrame {
  double time;
  bool zero;
  double vuf;
  std::vector<float> data; // amplitude and phase pairs
  std::vector<float> fre;
  std::vector<int> classes;
  std::vector<int> codes;
};

inline const Args &segmentationArgs()
{
  static const Args a = {"trn",       "-nmt",    "-numC",     "1",           "-M2205",
                         "-Np1",      "-R44100", "-oversamp", "9.977376",    "-Wblackman",
                         "-Imem",     "-A",      "-D1",       "-vu_errlev",  "@0@",
                         "-vu_remix", "@1@,@2@", "-P0",       "--data_frame"};
  return a;
}

// Runs x (fed 221 samples a call) through an engine of the arguments with
// the real-time values; the engine is handed out in `keep` when asked (the
// caller shuts it down).
inline std::vector<RoadFrame> runRoad(const Args &args, const std::vector<double> &rt,
                                      const std::vector<float> &x, P_handle **keep = nullptr)
{
  roadInit();
  P_handle *h = nullptr;
  std::vector<RoadFrame> frames;
  if (trninit(args.argc(), args.argv(), &h, 0, 0)) {
    ADD_FAILURE() << "trninit: " << lastError();
    return frames;
  }
  setRtParams(h, rt);
  DataFrameAna frame;
  DataFrame *out[1] = {&frame};
  auto take = [&] {
    while (getOutput(h, out, 1) == 1) {
      RoadFrame f;
      f.time = frame.fhead.mInTime;
      f.zero = frame.mZero;
      f.vuf = getVUFreq(&frame);
      f.data.assign(frame.mBD.data, frame.mBD.data + frame.mBD.length);
      f.fre.assign(frame.mFre.data, frame.mFre.data + frame.mFre.length);
      for (int k = 0; k < frame.mvBinClass.length; ++k)
        f.classes.push_back(frame.mvBinClass[k]);
      for (int k = 0; k < frame.mvBinPhaseSync.length; ++k)
        f.codes.push_back(frame.mvBinPhaseSync[k]);
      frames.push_back(std::move(f));
    }
  };
  for (std::size_t pos = 0; pos < x.size(); pos += 221) {
    const int n = int(std::min<std::size_t>(221, x.size() - pos));
    EXPECT_GE((process<const float, const float>(h, x.data() + pos, n, nullptr, 0)), 0);
    take();
  }
  EXPECT_GE(processToEOF(h, 0), 0);
  take();
  if (keep)
    *keep = h;
  else
    shutdown(h);
  return frames;
}

// The module's own arguments with the level and gains.
inline std::vector<RoadFrame> runSegmentationRoad(const std::vector<float> &x, double level,
                                                  double sinGain, double noiseGain,
                                                  P_handle **keep = nullptr)
{
  return runRoad(segmentationArgs(), {level, sinGain, noiseGain}, x, keep);
}

} // namespace trntest

#endif
