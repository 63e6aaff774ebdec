// Signal processing: audio settings and DSP classes.
#ifndef MAXAPI_Z_DSP_H
#define MAXAPI_Z_DSP_H

#include "ext.h"

BEGIN_USING_C_LINKAGE

// From the layer's settings "dsp.state", "dsp.samplerate", "dsp.vectorsize".
MAXAPI_EXPORT int sys_getdspstate(void);
MAXAPI_EXPORT float sys_getsr(void);
MAXAPI_EXPORT int sys_getblksize(void);
MAXAPI_EXPORT int sys_getmaxblksize(void);

// Marks a class as a signal class (call after class_new, before class_register).
MAXAPI_EXPORT void class_dspinit(t_class *c);
MAXAPI_EXPORT void class_dspinitjbox(t_class *c);

END_USING_C_LINKAGE

#endif
