// A power of every element of an array, as std::pow(float, float) gives it
// (the same value, or in rare cases one unit in the last place apart), with
// lanes in double precision on processors with AVX2 (four) or AVX-512
// (eight).
#ifndef RORADI_LOUDNESS_POW_H
#define RORADI_LOUDNESS_POW_H

// y[i] = x[i]^p for i < n; y may be x. Values that are not positive normal
// floats, and exponents beyond [-1, 1], take std::pow itself.
void roradi_pow_array(const float *x, float p, float *y, int n);

// Whether the processor runs AVX2 code.
bool roradi_has_avx2();

// The forms this processor has: 1 std::pow only, 2 also AVX2, 3 also
// AVX-512; roradi_pow_array takes the last. The same power through a
// given form (for the tests).
int roradi_pow_levels();
void roradi_pow_array_at(int level, const float *x, float p, float *y, int n);

#endif
