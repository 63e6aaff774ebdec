// Linear prediction by autocorrelation and Levinson-Durbin (single
// precision), and the roots of real polynomials by Bairstow iteration with
// deflation (double precision).
//
// LPC vectors: a[0] = 1, the polynomial x^(N-1) + a[1] x^(N-2) + ... + a[N-1].
// Quadratic factors x^2 + p x + q are passed as {q, p} (constant first).
// Factor lists (get_quads, roots): the factor found at remaining degree k
// stores p at k - 2 and q at k - 1; the final linear factor x + c stores c at
// 0, a final quadratic p at 0 and q at 1.
#ifndef OSK_OSK_LPC_H
#define OSK_OSK_LPC_H

// N coefficients of the input (2 <= N <= L); r is scratch of N values.
void osk_lpc(float *lpc, unsigned int N, float *error, float *r, const float *input,
             unsigned int L);
void osk_lpc_stride(float *lpc, int lpcStride, unsigned int N, float *error, float *r, int rStride,
                    const float *input, int inputStride, unsigned int L);
void osk_levinson(float *lpc, unsigned int N, float *error, const float *r);
void osk_levinson_stride(float *lpc, int lpcStride, unsigned int N, float *error, const float *r,
                         int rStride);

// p: n + 1 coefficients, normalised in place; quad: start guess in, last
// factor out; list: n values out.
void get_quads(double *p, int n, double *quad, double *list);
void find_quad(const double *a, int n, double *b, double *quad, double *err, int *iter);
void recurse(const double *a, int n, const double *b, int m, double *quad, double *err, int *iter);
void diff_poly(const double *a, int n, double *b);
void deflate(const double *a, int n, double *b, const double *quad, double *err);
// Returns the number of roots counted.
int roots(const double *list, int n, double *wr, double *wi);

#endif
