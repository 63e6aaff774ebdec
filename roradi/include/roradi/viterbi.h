// The log-normal density and the segmental Viterbi search over syllable
// boundaries and nuclei.
#ifndef RORADI_VITERBI_H
#define RORADI_VITERBI_H

#include "dorix/dorix_dense_vector"

// The log-normal density of every element; elements not above 0 give 0.
dorix::DoriXVector<float> lognpdf(dorix::DoriXVector<float> x, float mu, float sigma);

struct ReturnFviterbiSegmental {
  dorix::DoriXVector<int> labels;       // per frame: 2 boundary, 1 nucleus, 0 neither
  dorix::DoriXMatrix<float> spareScore; // always empty
  dorix::DoriXVector<int> spareVector;  // always empty
};

// initialWeights[1] weights the first boundary; observations: row 0 nucleus
// and row 1 boundary likelihood of every frame; durations[k]: likelihood of
// a segment whose boundaries lie k + 1 frames apart; segmentWeight: added
// (as its logarithm) once per segment. Labels cover frames 0 .. the last
// boundary candidate; without a duration table, with fewer than two
// candidates or two rows they are all 0.
ReturnFviterbiSegmental FviterbiSegmental(const dorix::DoriXVector<float> &initialWeights,
                                          const dorix::DoriXMatrix<float> &observations,
                                          const dorix::DoriXVector<float> &durations,
                                          float segmentWeight);

#endif
