// The inter-channel step in the form it takes until the channels are
// synchronised with each other.
#include "tornel/analysis/analyse-fft.h"

// Until the channels are synchronised with each other, each runs its own
// transient and phase steps, so that its frames move on.
Fft::FrameIt Fft::afpSyncAllChannels(FrameIt)
{
  afpTransdetect(false);
  mTransSyncIt = mTransDetIt;
  afpMoveCurrFrameTransDet();
  const FrameIt held = afpPhaseSync();
  mPhaseSyncDoneIt = mPhaseSyncIt;
  return held;
}

const char *version_fft_utils()
{
  return "analyse-fft-utils 1.0";
}
