// The standard audio descriptor chain as one module:
//   slice : < yin , fft : < sum : scale , moments > >
// giving Frequency, Energy, Periodicity, AC1, Loudness (ITU-R 468 weighted)
// and the first "moments" spectral moments per slice.
#ifndef TAVO_TAVODESCR_H
#define TAVO_TAVODESCR_H

#include "TaVoFft.h"
#include "TaVoMoments.h"
#include "TaVoParallel.h"
#include "TaVoScale.h"
#include "TaVoSequence.h"
#include "TaVoSlice.h"
#include "TaVoSum.h"
#include "TaVoYin.h"

class TaVoDescr : public TaVoSequence {
public:
  explicit TaVoDescr(Parent *parent = nullptr, TaVo *receiver = nullptr);
  ~TaVoDescr() override;

  TaVoSlice slice;
  TaVoYin yin;
  TaVoFft fft;
  TaVoSum sum;
  TaVoScale scale;
  TaVoMoments moments;
  TaVoParallel outerParallel;
  TaVoParallel innerParallel;
  TaVoSequence spectrumSequence;
  TaVoSequence loudnessSequence;
};

#endif
