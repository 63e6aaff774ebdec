// Perceptual measures of band values per frame: specific loudness of every
// band, total loudness, sharpness and spread.
#ifndef RORADI_LOUDNESS_MODEL_H
#define RORADI_LOUDNESS_MODEL_H

#include "dorix/dorix_dense_vector"

// Band values (bands x frames) and their unit: 0 amplitudes, 1 energies.
struct ParameterAmpl_v {
  dorix::DoriXMatrix<float> ampl;
  int unit = 1;
};

struct ReturnFsonie {
  dorix::DoriXMatrix<float> specificLoudness;
  dorix::DoriXVector<float> loudness;
  dorix::DoriXVector<float> sharpness;
  dorix::DoriXVector<float> spread;
};

// Sharpness weight of every band number z: 1 below 15, 0.066 exp(0.171 z) from 15 on.
dorix::DoriXVector<float> Fgz(const dorix::DoriXVector<float> &z);

// The loudness model of every frame (column); the int and float are not
// used. Another unit than 0 or 1 throws "wrong unit".
ReturnFsonie Fsonie(const ParameterAmpl_v &input, int, float);

#endif
