// A power of every element of an array, as std::pow(float, float) gives it
// (the same value, or in rare cases one unit in the last place apart), with
// four lanes in double precision on processors with AVX2.
#ifndef RORADI_LOUDNESS_POW_H
#define RORADI_LOUDNESS_POW_H

// y[i] = x[i]^p for i < n; y may be x. Values that are not positive normal
// floats, and exponents beyond [-1, 1], take std::pow itself.
void roradi_pow_array(const float *x, float p, float *y, int n);

#endif
