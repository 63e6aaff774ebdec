// Functions over the configured handle, in the library's namespace and as
// flat trn_* functions that do exactly what their namespace twins do.
#ifndef TORNEL_LIB_TRN_FLAT_H
#define TORNEL_LIB_TRN_FLAT_H

#include "tornel/data/brkpoint.h"
#include "tornel/kernel/IODataTag.h"
#include "tornel/lib/TRNConfigInfo.h"

namespace trn_2_103_6 {

int isUnderflow(TRN_handleS *h);
int getDelay(TRN_handleS *h);
int getMaxDelay(TRN_handleS *h, double x);
int getRequiredSampleFrames(TRN_handleS *h, int which);
// The namespace also holds getWindowSize overloads for DataFrame and P_handle; the type of the
// first argument decides which one a call reaches.
int getWindowSize(TRN_handleS *h, int input);
int getFFTSize(TRN_handleS *h, int input);
void set_transpose(TRN_handleS *h, double v);
void set_stretch(TRN_handleS *h, double v);
void set_transpose_keepenv(TRN_handleS *h, double v);
void set_transpose_ke(TRN_handleS *h, double v, double f0max);
// Unlike the scalar setters above, this one returns a result, so a caller has something to check.
int set_env_warp_array(TRN_handleS *h, int n, const double *x, const double *y);
void set_glottis_Rd(TRN_handleS *h, double v);
void set_noise_err(TRN_handleS *h, double v);
void setSNReMixVal(TRN_handleS *h, double sinusoids, double noise, double errorLevel);
void setTrReMixVal(TRN_handleS *h, double ampFac, double relax, double relaxTo);
// The setMEnv setters and setMVufNoiseErrorLevel exist only in the namespace; the flat block below
// has no counterpart for them.
void setMEnvRescale(TRN_handleS *h, double a, double b);
void setMEnvF0Max(TRN_handleS *h, double v);
void setMEnvLPCOrder(TRN_handleS *h, int order);
int setMEnvWarp(TRN_handleS *h, int n, const double *x, const double *y);
void setMVufNoiseErrorLevel(TRN_handleS *h, double v);
void deinit(TRN_handleS *h);
void reset(TRN_handleS *h);
int finish(TRN_handleS *h, int want);
// Takes no handle, so the setting cannot be made for one instance alone.
void setquiet(unsigned char quiet);
// The sample type selects the overload, so a bare nullptr for samples is ambiguous and does not
// compile; cast it to the wanted pointer type.
int process(TRN_handleS *h, const short *samples, int frames);
int process(TRN_handleS *h, const float *samples, int frames);
// A single frames value serves both a and b, whereas the P_handle process template takes a
// separate count for each input.
int process2(TRN_handleS *h, const short *a, const short *b, int frames);
int process2(TRN_handleS *h, const float *a, const float *b, int frames);
int process_frame(TRN_handleS *h, const short *samples, int count, double time);
int process_frame(TRN_handleS *h, const float *samples, int count, double time);
int getOBufSize(TRN_handleS *h);
void getOBufSizes(TRN_handleS *h, BufferSizes &sizes);
int getOutput(TRN_handleS *h, short *out, int frames);
int getOutput(TRN_handleS *h, float *out, int frames);
// From here on the record type of out selects the overload. Only the short and float forms have
// flat twins, so records are read through the namespace.
int getOutput(TRN_handleS *h, ComplexSpecInfo *out, int count);
int getOutput(TRN_handleS *h, AmPhFrSpecInfo *out, int count);
int getOutput(TRN_handleS *h, FormantInfo *out, int count);
int getOutput(TRN_handleS *h, TransientInfo *out, int count);
int getOutput(TRN_handleS *h, ExtendedTransientInfo *out, int count);
int getOutput(TRN_handleS *h, F0Info *out, int count);
int getOutput(TRN_handleS *h, VufInfo *out, int count);
int getBPFSize(TRN_handleS *h, BPTypeE type);
// Fills the caller's x and y, which need room for count values each: start 4 with count 3 covers
// entries 4 to 6.
int getBPFEntries(TRN_handleS *h, BPTypeE type, int start, int count, double *x, double *y);
int setBPFEntries(TRN_handleS *h, BPTypeE type, int start, int count, const double *x,
                  const double *y);
void setMBpF0(TRN_handleS *h, int index, int count, const double *x, const double *y);

} // namespace trn_2_103_6

extern "C" {
// C linkage leaves parameter types out of the symbol name. After a signature change here, a caller
// built against the old declaration still links and passes the wrong arguments.
int trn_isUnderflow(TRN_handleS *h);
int trn_getDelay(TRN_handleS *h);
int trn_getMaxDelay(TRN_handleS *h, double x);
int trn_getRequiredSampleFrames(TRN_handleS *h, int which);
int trn_getWindowSize(TRN_handleS *h, int input);
int trn_getFFTSize(TRN_handleS *h, int input);
void trn_set_transpose(TRN_handleS *h, double v);
void trn_set_stretch(TRN_handleS *h, double v);
void trn_set_transpose_keepenv(TRN_handleS *h, double v);
void trn_set_transpose_ke(TRN_handleS *h, double v, double f0max);
int trn_set_env_warp_array(TRN_handleS *h, int n, const double *x, const double *y);
void trn_set_glottis_Rd(TRN_handleS *h, double v);
void trn_set_noise_err(TRN_handleS *h, double v);
void trn_setSNReMixVal(TRN_handleS *h, double sinusoids, double noise, double errorLevel);
void trn_setTrReMixVal(TRN_handleS *h, double ampFac, double relax, double relaxTo);
void trn_deinit(TRN_handleS *h);
void trn_reset(TRN_handleS *h);
int trn_finish(TRN_handleS *h, int want);
void trn_setquiet(int quiet);
// The twin is getErrorMessage in trnlib.h. The text is process-wide, so it may come from another
// handle's failure; size counts the closing NUL, so 16 gives at most 15 characters.
int trn_getErrorMessage(char *buffer, int size);
int trn_process(TRN_handleS *h, const short *samples, int frames);
// C linkage allows no overloading, so the float variants carry the suffix _f and the short ones
// the plain name.
int trn_process_f(TRN_handleS *h, const float *samples, int frames);
int trn_process2(TRN_handleS *h, const short *a, const short *b, int frames);
int trn_process2_f(TRN_handleS *h, const float *a, const float *b, int frames);
int trn_process_frame(TRN_handleS *h, const short *samples, int count, double time);
int trn_process_frame_f(TRN_handleS *h, const float *samples, int count, double time);
int trn_getOBufSize(TRN_handleS *h);
int trn_getOutput(TRN_handleS *h, short *out, int frames);
int trn_getOutput_f(TRN_handleS *h, float *out, int frames);
// The type is a plain int here and in the two entry functions below; C++ does not convert int to
// BPTypeE implicitly, so reaching the twin takes a cast.
int trn_getBPFSize(TRN_handleS *h, int type);
int trn_getBPFEntries(TRN_handleS *h, int type, int start, int count, double *x, double *y);
int trn_setBPFEntries(TRN_handleS *h, int type, int start, int count, const double *x,
                      const double *y);
// Returns nothing, unlike trn_setBPFEntries, so a caller gets no direct sign of whether the points
// were taken.
void trn_setMBpF0(TRN_handleS *h, int index, int count, const double *x, const double *y);
}

#endif
