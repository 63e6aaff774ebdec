// Finite-difference stencils: weights of backward (points -(S-1) ... 0),
// centered (-m ... m, S = 2m + 1) and forward (0 ... S-1) formulas, oldest
// point first, and weighted sums over a window of frames.
//
// The weights are generated once from exact fractions (a rational solve of
// sum_j w_j s_j^k = k! delta(k, d), k < S) into the tables below: per entry a
// common denominator and integer numerators; a weight is numerator * (1 /
// denominator) in single precision.
#ifndef OSK_OSK_FINITEDIF_H
#define OSK_OSK_FINITEDIF_H

enum { FD_BACKWARD = 0, FD_CENTERED = 1, FD_FORWARD = 2 };

// One stencil: size, accuracy order, common denominator and numerators.
struct osk_fd_entry {
  int size;
  int accuracy;
  long long denominator;
  long long numerators[10];
};

// The table entry of (method, order, size), or null when it is not covered.
const osk_fd_entry *osk_fd_entry_of(int method, int order, int size);

int finitedifferences_weights_by_filtersize(float *weights, int order, int size, int method);
int finitedifferences_weights_by_accuracy(float *weights, int order, int accuracy, int method);
int accuracy_to_filtersize(int method, int order, int accuracy);
int filtersize_to_accuracy(int method, int order, int size);
void finitedifferences(float *out, const float *x, const float *w, unsigned int S);
void finitedifferences_vector(float *out, const float *input, unsigned int F, const float *w,
                              unsigned int S);

#endif
