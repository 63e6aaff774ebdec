// The error function and its inverse in single precision: the conversion
// between a detection confidence and a detection threshold.
#ifndef TORNEL_UTIL_ERF_H
#define TORNEL_UTIL_ERF_H

// erf(x) by rational Chebyshev approximations over three ranges of |x|.
float f_erf(float x);

// The inverse of erf at y. y >= 1 gives 3.4028235e38; y < -0.7 ends the run
// (MessageDie, "erfinv not defined for negative confidence").
float f_erfinv(float y);

#endif
