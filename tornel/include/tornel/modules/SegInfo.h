// One segment of a time map: an interval of positions whose samples follow
// one position law, with a copy of the header of the frame it was cut from.
// The resampler and the synthesis queue these.
#ifndef TORNEL_MODULES_SEGINFO_H
#define TORNEL_MODULES_SEGINFO_H

#include "tornel/data/FrameHeader.h"

struct SegInfo {
  double start = 0;     // first position, samples
  double end = 0;       // end position, samples
  double timeRatio = 0; // input advance over the span of the parameter times
  double spare = 0;
  FrameHeaderBase header;
};

#endif
