// What the voiced/unvoiced analysis reads of the engine's data frames.
#ifndef RORADI_SRC_ENGINE_FRAMES_H
#define RORADI_SRC_ENGINE_FRAMES_H

#include <cmath>
#include <string>

#include "dorix/dorix_dense_vector"
#include "tornel/data/connexion.h"
#include "tornel/lib/trn_dataframe.h"

namespace roradi {

// A sample rate as the engine's integer rate: truncated; NaN and values out
// of the int range give 0 (the engine refuses it).
inline int engineRate(float rate)
{
  if (!(rate >= 0.0f && rate < 2147483520.0f))
    return 0;
  return static_cast<int>(rate);
}

// A contiguous copy of the frame's amplitude spectrum (one value per bin);
// a frame the engine marked silent gives zeros.
inline dorix::DoriXVector<float> amplitudeSpectrum(DataFrame *frame)
{
  const dorix::VectorSlice<float> &a = trn_2_103_6::getAmp<float>(frame);
  dorix::DoriXVector<float> out(a.length, 0.0f, true);
  if (!frame->mZero)
    for (int k = 0; k < a.length; ++k)
      out[k] = a.data[static_cast<long>(k) * a.step];
  return out;
}

} // namespace roradi

#endif
