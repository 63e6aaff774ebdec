// The analysis graph that TaVoBasic and TaVoDescr share, built by the
// constructor with every member given the composite's parent:
//   slice : < yin , fft : < sum : scale , moments > >
// The two composites add their own attributes and presets.
#ifndef TAVO_TAVODESCRCHAIN_H
#define TAVO_TAVODESCRCHAIN_H

#include "tavo/modules/TaVoFft.h"
#include "tavo/modules/TaVoMoments.h"
#include "tavo/TaVoParallel.h"
#include "tavo/modules/TaVoScale.h"
#include "tavo/TaVoSequence.h"
#include "tavo/modules/TaVoSlice.h"
#include "tavo/modules/TaVoSum.h"
#include "tavo/modules/TaVoYin.h"

class TaVoDescrChain : public TaVoSequence {
public:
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

protected:
  TaVoDescrChain(Parent *parent, TaVo *receiver);
};

#endif
