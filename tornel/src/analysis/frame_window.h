// A frame's window length in samples: the extended header's, else the base
// header's.
#ifndef TORNEL_SRC_ANALYSIS_FRAME_WINDOW_H
#define TORNEL_SRC_ANALYSIS_FRAME_WINDOW_H

#include "tornel/data/connexion.h"

namespace trn_internal {

inline int windowLengthOf(const DataFrame &f)
{
  return f.fhead.mWinSize > 0 ? f.fhead.mWinSize : f.fhead.mWindowSize;
}

} // namespace trn_internal

#endif
