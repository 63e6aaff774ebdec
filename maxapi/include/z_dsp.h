// Signal processing. For now only the audio settings; the signal chain comes later.
#ifndef MAXAPI_Z_DSP_H
#define MAXAPI_Z_DSP_H

#include "ext.h"

BEGIN_USING_C_LINKAGE

// From the layer's settings "dsp.state", "dsp.samplerate", "dsp.vectorsize".
MAXAPI_EXPORT long sys_getdspstate(void);
MAXAPI_EXPORT double sys_getsr(void);
MAXAPI_EXPORT long sys_getblksize(void);
MAXAPI_EXPORT long sys_getmaxblksize(void);

END_USING_C_LINKAGE

#endif
