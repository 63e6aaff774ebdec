// Amplitude compensation of the phase randomisation above the voiced/unvoiced
// frequency: per window type, fitted polynomials of the randomisation
// strength alpha for five window-size classes (Q = 2, 4, 8, 16, 32 points),
// evaluated into a table of 101 alpha rows, with the window sizes and gains.
//
// The coefficient tables (vuf_compensation_tables.cpp) are written by
// tornel/tools/vuf_compensation_tables.py. The rectangular window's classes
// 0 and 1 are given fits; every other column is 1 + (G - 1) g(alpha), with
// G = sum(w) / sqrt(sum(w^2)) the gain of the window at Q points and g the
// normalised rise (p(alpha) - p(0)) / (p(1) - p(0)) of the given column of
// the same class (of class 1 for Q >= 4): 1 at alpha 0, G at alpha 1.
#ifndef TORNEL_SYNTHESIS_VUF_COMPENSATION_H
#define TORNEL_SYNTHESIS_VUF_COMPENSATION_H

#include "dorix/dorix_containers.h"

class SWindow;

namespace trn_internal {

constexpr int kVufCompTableCount = 6;
constexpr int kVufCompClasses = 5;
constexpr int kVufCompDegree = 10; // coefficients per polynomial

// One window type's fits: coefs[c] for class c, highest power first.
struct VufCoefTable {
  int type;
  double coefs[kVufCompClasses][kVufCompDegree];
};

extern const VufCoefTable kVufCompTables[kVufCompTableCount];

// The table of a window type code, or null (kaiser and unknown codes).
const VufCoefTable *vufCoefTable(int windowType);

// The module's compensation settings and fits.
struct VufCompensation {
  int mAlphaCount = 100;
  float mAlphaStep = 0.01f;
  float mRandRange = 3.1415927f;
  dorix::DoriXMatrix<double> mVufCompCoefs; // 10 x 5, column c for class c
  dorix::DoriXVector<double> mVufCompMu;
  dorix::DoriXMatrix<double> mVufCompCoefsCopy;
  dorix::DoriXVector<double> mVufCompMuCopy;
};

// The compensation table ((alphaCount + 1) x 5), the window sizes Q = 2 .. N
// and their gains, from the type of window (re-initialised at every size).
// Without coefficients for the type, or with numeric compensation asked
// for, the engine stops (MessageDie).
void initVUFCompensation(VufCompensation &vc, SWindow &window, const char *windowName, int fftSize,
                         bool numeric, dorix::DoriXMatrix<float> &table,
                         dorix::DoriXVector<float> &sizes, dorix::DoriXVector<float> &gains);
// Column c of the table from column c of coefs at x = (k step - mu0) / mu1.
void initVUFCompensationFromPoly(const VufCompensation &vc, int c,
                                 const dorix::DoriXMatrix<double> &coefs,
                                 const dorix::DoriXVector<double> &mu,
                                 dorix::DoriXMatrix<float> &table);
// Numeric compensation is not available: always stops the engine.
[[noreturn]] void initVUFCompensationNum();

} // namespace trn_internal

#endif
