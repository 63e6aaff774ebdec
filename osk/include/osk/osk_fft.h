// Radix-2 FFTs of real and complex single-precision data, and integer helpers.
#ifndef OSK_FFT_H
#define OSK_FFT_H

#ifdef __cplusplus
extern "C" {
#endif

enum {
  osk_fft_real_forward = 1,
  osk_fft_real_inverse = 2,
  osk_fft_complex_forward = 3,
  osk_fft_complex_inverse = 4
};

// A prepared transform of one size and kind. Input, output, scale and Nyquist
// storage belong to the caller; the tables and the record belong to the setup.
typedef struct osk_fft_setup {
  float *output;
  int output_stride; // in complex values (real forward input value i
                     // is loaded into float i % 2 of complex slot i / 2)
  unsigned int size; // N, a power of two
  float *input;
  int input_stride;        // floats for real input, complex values otherwise
  unsigned int input_size; // values taken from the input
  unsigned int log2_size;
  int kind;
  float *nyquist;       // real kinds: value of bin N/2
  float *scale;         // read at each execution
  float *cos_table;     // view into sin_table, N/4 entries in
  float *sin_table;     // N*5/4 + 1 entries: sin(2 pi i / N)
  unsigned int *bitrev; // N entries
  // Tables of the vector path, built with the others (null when unused).
  float *pass_twiddles;     // contiguous twiddles of each pass
  float *split_twiddles;    // real kinds: twiddle pairs of the split step
  unsigned int *group_dest; // first pass: float offset of each output group
  float *work;              // one core's worth of complex values
  int path;                 // implementation executions take
  float *wide_twiddles;     // the AVX-512 plan's pass twiddles (null when unused)
} osk_fft_setup;

unsigned int osk_ilog2(unsigned int n);
int osk_imax(int a, int b);
int osk_imin(int a, int b);
unsigned int osk_inextpow2(unsigned int n);

// All creators return 1 on success. They return 0 and set *setup to null when
// memory runs out, for an output size of 0 (or above 2^31), and for strides
// below 1. N is the next power of two of the output size, at least 2; the
// output buffer must hold N floats (real forward and inverse) or 2N floats.
int osk_fft_setup_new(osk_fft_setup **setup, int kind, float *scale, float *input,
                      unsigned int input_size, float *output, unsigned int output_size);
int osk_fft_setup_new_stride(osk_fft_setup **setup, int kind, float *scale, float *input,
                             int input_stride, unsigned int input_size, float *output,
                             int output_stride, unsigned int output_size);
int osk_fft_real_setup_new(osk_fft_setup **setup, int kind, float *scale, float *input,
                           unsigned int input_size, float *output, unsigned int output_size,
                           float *nyquist);
int osk_fft_real_setup_new_stride(osk_fft_setup **setup, int kind, float *scale, float *input,
                                  int input_stride, unsigned int input_size, float *output,
                                  int output_stride, unsigned int output_size, float *nyquist);
void osk_fft_setup_delete(osk_fft_setup *setup);

// Runs the transform on new buffers; allocates nothing, computes no trigonometry.
// One execution at a time per setup: it records the buffers in the record and
// may run its passes in the setup's work buffer.
void osk_fft_execute(float *output, float *input, unsigned int input_size, osk_fft_setup *setup);
void osk_fft_real_execute(float *output, float *input, unsigned int input_size,
                          osk_fft_setup *setup, float *nyquist);

#ifdef __cplusplus
}
#endif

#endif
