// The time offset (seconds) at which the phases of a set of harmonic
// partials agree best with a single pulse: 41 candidate offsets in
// -maxShift .. maxShift, each scored by the amplitude-weighted mean size of
// the group delay between neighbouring partials, the best refined by a
// parabola.
#ifndef TORNEL_PEAKS_PULSE_REFERENCE_H
#define TORNEL_PEAKS_PULSE_REFERENCE_H

#include "dorix/dorix_containers.h"

namespace trn_internal {

// phases (radians), freqs (Hz), amps: indexed alike; partials from
// firstPartial on are scored. work and scores keep their storage.
double pulseReferenceTime(const dorix::DoriXVector<float> &phases,
                          const dorix::DoriXVector<float> &freqs,
                          const dorix::DoriXVector<float> &amps, double maxShift, int firstPartial,
                          double sampleRate, dorix::DoriXVector<float> &work,
                          dorix::DoriXVector<float> &scores);

} // namespace trn_internal

#endif
