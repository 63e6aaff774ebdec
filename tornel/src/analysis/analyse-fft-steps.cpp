// The later steps of the FFT analyser in the form they take with their
// options off: each marks its frames done up to the limit the step before
// it has reached and holds none.
#include "tornel/analysis/analyse-fft.h"

void Fft::afpClassifyTransPeaks()
{
  mTransClassIt = mSinClassIt;
}

Fft::FrameIt Fft::afpTransdetect(bool)
{
  mTransDetIt = mTransClassIt;
  return mFrameStore.end();
}

Fft::FrameIt Fft::afpMoveCurrFrameTransDet()
{
  mCurrFrameTransDet = mTransSyncIt;
  mTransValidIt = mTransSyncIt;
  return mFrameStore.end();
}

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
