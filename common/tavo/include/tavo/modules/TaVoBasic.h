// A ready-made analysis chain as one module (obsolete; TaVoDescr builds the
// same graph with other presets):
//   slice : < yin , fft : < sum : scale , moments > >
// giving Frequency, Energy, Periodicity, AC1, Loudness, Centroid, Spread,
// Skewness and Kurtosis per slice.
#ifndef TAVO_TAVOBASIC_H
#define TAVO_TAVOBASIC_H

#include "tavo/modules/TaVoDescrChain.h"

class TaVoBasic : public TaVoDescrChain {
public:
  explicit TaVoBasic(Parent *parent = nullptr, TaVo *receiver = nullptr);
  ~TaVoBasic() override;

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
};

#endif
