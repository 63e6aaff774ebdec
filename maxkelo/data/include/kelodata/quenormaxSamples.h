// Sample access to Max buffer~ objects by object or by name. Reads happen at
// once under the buffer's sample lock; writes are copied and queued to the
// main thread (defer_low), where the buffer~ is resized when needed and
// marked changed.
#ifndef QUENORMAX_SAMPLES_H
#define QUENORMAX_SAMPLES_H

#include "ext.h"
#include "kelodata/quenormaxCommon.h"

// Sets up the common symbol tables; externals call it from ext_main. Returns
// the table (the class is not used).
quenormax::CommonSymbols *class_initQuenorMax(t_class *c);
// The buffer~ of that name, or null.
t_object *get_buffer(t_symbol *name);
// Resizes a buffer~ to frames, keeping min(new, old) frames when keep is set;
// true when the resize message succeeded.
bool resize_buffer(t_object *buffer, long frames, bool keep);

namespace quenormax {

// 0 for a null name or no such buffer~.
long GetNumChannels(t_symbol *name);
long GetNumSamples(t_symbol *name);
// Frames 0 .. n - 1 of one channel (n at most the frame count); 1, or 0.
int GetSamples(t_object *buffer, double *dst, long n, long channel);
int GetSamples(t_symbol *name, double *dst, long n, long channel);
// Queues a write of n frames into one channel (the values are copied); a
// named buffer~ is looked up again by its name when the write runs.
void SetSamples(t_object *buffer, const double *values, long n, long channel);
void SetSamples(t_object *buffer, const float *values, long n, long channel);
// By name: the buffer~ is looked up again when the write runs.
void SetSamples(t_symbol *name, const double *values, long n, long channel);
void SetSamples(t_symbol *name, const float *values, long n, long channel);
// "sizeinsamps" to a buffer~ object; false for null or other objects.
bool Resize(t_object *buffer, long frames);
// "sr" with the integer part of the rate to the named buffer~.
bool SetSamplerate(t_symbol *name, float rate);

} // namespace quenormax

extern "C" void capi_buffer_set_samples(t_symbol *name, float *values, long count, long channel);

#endif
