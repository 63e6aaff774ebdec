/*
 * Finds the time shift, within -maxShift..maxShift, at which the partials of a frame line up best
 * as a pulse. It tries 41 evenly spaced shifts, advances the partial phases to each, scores the
 * mean delay between neighbouring partials, and refines the lowest score with a parabola. The
 * caller's work and scores vectors are overwritten.
 */
#include "tornel/peaks/pulse_reference.h"

#include <algorithm>
#include <cmath>

#include "tornel/peaks/sinusoid_estimation.h"
#include "tornel/util/TRNError.h"

namespace trn_internal {

double pulseReferenceTime(const dorix::DoriXVector<float> &phases,
                          const dorix::DoriXVector<float> &freqs,
                          const dorix::DoriXVector<float> &amps, double maxShift, int firstPartial,
                          double sampleRate, dorix::DoriXVector<float> &work,
                          dorix::DoriXVector<float> &scores)
{
  const int K = std::min({freqs.length, phases.length, amps.length});
  if (freqs.length - firstPartial < 2 || K - firstPartial < 2 || firstPartial < 0)
    throw trn_2_103_6::InternalError("PeakProcessor::getPulsRefTime",
                                     "called with empty partial vector", -1);
  const float w = static_cast<float>(2 * M_PI / sampleRate);
  work.resize(phases.length);
  if (scores.length != 41)
    scores.resize(41);
  for (int i = 0; i <= 40; ++i) {
    // With maxShift = 0.01, i = 25 gives tau = 0.0025.
    const double tau = (i - 20) * maxShift / 20;
    for (int j = 0; j < K; ++j)
      work[j] = static_cast<float>(phases[j] + (freqs[j] * tau) * 2 * M_PI);
    float S1 = 0, S2 = 0;
    for (int j = firstPartial; j + 1 < K; ++j) {
      const float df = freqs[j] - freqs[j + 1];
      if (df == 0)
        continue; // no group delay between partials of one frequency
      const float d = princarg(work[j] - work[j + 1]);
      const float g = std::sqrt(std::min(amps[j], amps[j + 1]));
      // Dividing by df * w turns the wrapped phase difference into a delay in samples: 0.1 rad
      // across 100 Hz at 44100 Hz is about 7.
      const float D = std::fabs(d / (df * w));
      S1 += D * g;
      S2 += g;
    }
    scores[i] = S2 != 0 ? S1 / S2 : S1 / static_cast<float>(K - firstPartial - 1);
  }
  int h = 0;
  for (int i = 1; i <= 40; ++i)
    if (scores[i] < scores[h])
      h = i;
  double p = h - 20;
  // An end point has no second neighbour, and a score below 0.01 is taken as it stands.
  if (h != 0 && h != 40 && scores[h] >= 0.01) {
    const float sum = scores[h + 1] + scores[h - 1];
    const double c = (sum - 2.0 * scores[h]) * 0.5;
    // Scores 3, 1, 2 around h = 24 give c = 1.5 and a vertex at 24.17, so p = 4.17.
    if (c >= 0.01)
      p = h - 0.5 * (static_cast<double>(scores[h + 1]) - scores[h - 1]) / (2 * c) - 20;
  }
  return p * maxShift / 20;
}

} // namespace trn_internal
