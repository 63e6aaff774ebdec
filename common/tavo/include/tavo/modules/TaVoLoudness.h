// Loudness of a sample stream in dB: windowed slices, ITU-R 468 weighted power
// spectra, their sum and 10 log10 of it.
#ifndef TAVO_TAVOLOUDNESS_H
#define TAVO_TAVOLOUDNESS_H

#include "tavo/TaVoSequence.h"
#include "tavo/modules/TaVoFft.h"
#include "tavo/modules/TaVoScale.h"
#include "tavo/modules/TaVoSlice.h"
#include "tavo/modules/TaVoSum.h"

class TaVoLoudness : public TaVoSequence {
public:
  TaVoLoudness(Parent *parent = nullptr, TaVo *receiver = nullptr);
  // The sequence's own receiver list stays empty: nothing reaches a member.
  int segment(double time, bool start) override { return TaVo::segment(time, start); }

  TaVoSlice slice;
  TaVoFft fft;
  TaVoSum sum;
  TaVoScale scale;
};

#endif
