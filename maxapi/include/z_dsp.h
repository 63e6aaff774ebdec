// Signal processing: signal objects, the DSP chain and the audio settings.
//
// A signal class calls class_dspinit before class_register and has a "dsp64"
// method (A_CANT):
//     void dsp64(x, t_object *dsp64, short *count, double samplerate,
//                long maxvectorsize, long flags)
// count holds one entry per signal inlet, then one per signal outlet,
// non-zero when connected. It adds its perform routine with dsp_add64; the
// routine gets every signal inlet's vector in ins and every signal outlet's
// channels in outs (a multichannel outlet's channels one after the other).
// Input 0 and output 0 may share memory unless z_misc has Z_NO_INPLACE.
#ifndef MAXAPI_Z_DSP_H
#define MAXAPI_Z_DSP_H

#include "ext.h"

BEGIN_USING_C_LINKAGE

// Flags of z_misc.
enum {
  Z_NO_INPLACE = 1,     // inputs and outputs get distinct vectors
  Z_PUT_LAST = 2,       // last in the chain
  Z_PUT_FIRST = 4,      // first in the chain
  Z_IGNORE_DISABLE = 8, // processed when disabled too
  Z_MC_INLETS = 16      // multichannel inlets
};

// Header of every signal object, first member of its record.
typedef struct t_pxobject {
  struct object z_ob;
  long z_in;      // inlet number of the last message (proxies)
  void *z_proxy;  // the extra signal inlets
  long z_disabled; // non-zero while the object is muted from outside
  short z_count;  // number of signal inlets
  short z_misc;   // Z_* flags
} t_pxobject;

typedef void (*t_perfroutine64)(t_object *x, t_object *dsp64, double **ins, long numins,
                                double **outs, long numouts, long sampleframes, long flags,
                                void *userparam);

// Makes x a signal object with nsignals signal inlets; the first is the
// object's own inlet, which still takes messages.
MAXAPI_EXPORT void z_dsp_setup(t_pxobject *x, long nsignals);
// Takes x out of the DSP chain, waiting for a block in progress; call it
// first in the object's free method.
MAXAPI_EXPORT void z_dsp_free(t_pxobject *x);
#define dsp_setup z_dsp_setup
#define dsp_free z_dsp_free

// From "dsp64": adds x's perform routine to the chain.
MAXAPI_EXPORT void dsp_add64(t_object *chain, t_object *x, t_perfroutine64 f, long flags,
                             void *userparam);

// 1 while audio runs. Sample rate and vector sizes: those "dsp64" got while
// audio runs, else the settings "dsp.samplerate" (44100), "dsp.vectorsize" (64).
MAXAPI_EXPORT int sys_getdspstate(void);
MAXAPI_EXPORT float sys_getsr(void);
MAXAPI_EXPORT int sys_getblksize(void);
MAXAPI_EXPORT int sys_getmaxblksize(void);

// Marks a class as a signal class (call after class_new, before class_register).
MAXAPI_EXPORT void class_dspinit(t_class *c);
MAXAPI_EXPORT void class_dspinitjbox(t_class *c);

END_USING_C_LINKAGE

#ifdef __cplusplus
static_assert(offsetof(t_pxobject, z_ob) == 0, "the object header first");
#else
_Static_assert(offsetof(t_pxobject, z_ob) == 0, "the object header first");
#endif

#endif
