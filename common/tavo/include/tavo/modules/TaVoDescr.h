// The standard audio descriptor chain as one module:
//   slice : < yin , fft : < sum : scale , moments > >
// giving Frequency, Energy, Periodicity, AC1, Loudness (ITU-R 468 weighted)
// and the first "moments" spectral moments per slice.
#ifndef TAVO_TAVODESCR_H
#define TAVO_TAVODESCR_H

#include "tavo/modules/TaVoDescrChain.h"

class TaVoDescr : public TaVoDescrChain {
public:
  explicit TaVoDescr(Parent *parent = nullptr, TaVo *receiver = nullptr);
  ~TaVoDescr() override;
};

#endif
