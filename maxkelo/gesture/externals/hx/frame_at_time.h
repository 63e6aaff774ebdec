// The frame of a phrase track at a time: the search that markers, jumps and
// the passed-marker reports share.
#pragma once

#include "kelodata/keloTrack.h"

namespace hx {

// The last frame at or before the time (ms): -1 when the track is empty or
// the time is before its first frame, the last frame from the last on. A
// sampled track's frame time goes back to that frame. The clients' own
// search, from no hint.
int hx_frameAtTime(const KeLoTrkSt *t, double time);

// The phrase frame of a time (ms) at the frame period: the time over the
// period, truncated toward zero; a time at or past the next frame's own
// stamp (its index times the period in single precision, as the engine
// stamps its frames) is that frame, so that a frame's stamp is that frame.
int hx_frameOfTime(double time, float period);

} // namespace hx
