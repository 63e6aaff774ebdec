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

Fft::FrameIt Fft::afpSyncAllChannels(FrameIt)
{
  mPhaseSyncIt = mTransValidIt = mTransDetIt;
  return mFrameStore.end();
}

const char *version_fft_utils()
{
  return "analyse-fft-utils 1.0";
}
