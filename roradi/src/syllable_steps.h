// The steps of the landmark segmentation of a phrase, apart so that each
// can be checked on its own.
#ifndef RORADI_SRC_SYLLABLE_STEPS_H
#define RORADI_SRC_SYLLABLE_STEPS_H

#include "dorix/dorix_dense_vector"
#include "roradi/Preferences.h"

namespace roradi {

// Per frame of the phrase (columns from .. from + frames - 1): the weighted
// number of bands that mark a landmark there, and of those that mark a
// boundary.
struct BandCounts {
  dorix::DoriXVector<float> landmark, boundary;
};
BandCounts bandCounts(const dorix::DoriXMatrix<float> &bandCorrelation,
                      const dorix::DoriXMatrix<float> &bandWeights,
                      const dorix::DoriXMatrix<float> &bandReference, int from, int frames,
                      const Preferences &p);

// The odd integration window of a time, and the integration hop, in frames.
int integrationWindow(float windowTime, const Preferences &p);
int integrationHop(const Preferences &p);

// A count integrated over the window of a time centred on every frame, then
// scaled to 0..1 (a constant count gives zeros).
dorix::DoriXVector<float> integrate(const dorix::DoriXVector<float> &count, float windowTime,
                                    const Preferences &p);

// The relative likelihood of every syllable duration in 5 ms steps.
dorix::DoriXVector<float> durationTable(const Preferences &p);

} // namespace roradi

#endif
