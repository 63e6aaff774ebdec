// Natural exponential and logarithm of float vectors, four values at a time
// with the matrix library's single-precision lane recipes: the values are
// taken in groups of four from the start and the last one to three with
// expf and logf. Results are reproducible to the last bit.
#ifndef TORNEL_ANALYSIS_VECTOR_EXPLOG_H
#define TORNEL_ANALYSIS_VECTOR_EXPLOG_H

namespace trn_internal {

// The smallest value the logarithm is taken of when callers raise theirs.
constexpr float cLogFloor = 1.1920929e-7f;

// out[i] = exp(in[i]); in and out may be the same array.
void expVector(const float *in, float *out, int n);
// out[i] = log(in[i]) for positive values (callers raise theirs to at least
// cLogFloor); in and out may be the same array.
void logVector(const float *in, float *out, int n);
// The same after raising every value to at least cLogFloor.
void logVectorFloored(const float *in, float *out, int n);

// One value through the lane recipe.
float expLane(float x);
float logLane(float x);

} // namespace trn_internal

#endif
