// The shape-delay estimate of one frame, kept by each synthesis module and
// once for the engine (one channel estimates for all).
#ifndef TORNEL_SYNTHESIS_SHAPE_DELAY_INFO_H
#define TORNEL_SYNTHESIS_SHAPE_DELAY_INFO_H

namespace trn_internal {

// Copied as a whole between the module and the engine.
struct ShapeDelayInfo {
  double delay = 0;        // pulse delay in samples
  double delay2 = 0;       // second pulse (when twoPulses)
  double pulse2Weight = 0; // its weight in the phase interpolation
  bool noSinusoids = false;
  bool valid = false;
  bool found = false;
  bool twoPulses = false;
  bool inserted = false;
};

} // namespace trn_internal

#endif
