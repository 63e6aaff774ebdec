// Demodulation of a frame's block before its voiced/unvoiced estimate.
#include "tornel/analysis/analyse-fft.h"

bool Fft::demodulateFrame(AnaFrame *, int &firstSinBin)
{
  firstSinBin = -1;
  return false;
}
