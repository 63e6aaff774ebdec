// The output records that carry whole frames (tags 8 and 9 of IODataTag.h):
// an analysis frame, or a raw FFT frame.
#ifndef TORNEL_KERNEL_IODATAFRAMETAG_H
#define TORNEL_KERNEL_IODATAFRAMETAG_H

#include "tornel/data/DataFrameAna.h"
#include "tornel/data/FftFrame.h"
#include "tornel/kernel/IODataTag.h"

namespace trn_2_103_6 {

// size: the producing frame's connection limit; representation 0. The
// channel is that of the output channel that queued the frame.
struct DataFrameTagged : IODataTag {
  explicit DataFrameTagged(int size = 0) : IODataTag(TAG_DATAFRAME), frame(size, 0) {}
  DataFrameAna frame;
  std::int32_t channel = 0;
};

struct FftFrameTagged : IODataTag {
  explicit FftFrameTagged(int size = 0) : IODataTag(TAG_FFTFRAME), frame(size) {}
  FftFrame frame;
};

} // namespace trn_2_103_6

#endif
