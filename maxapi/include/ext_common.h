// Small helpers every external uses.
#ifndef MAXAPI_EXT_COMMON_H
#define MAXAPI_EXT_COMMON_H

#ifndef MIN
// The chosen argument is evaluated twice, so pass nothing with side effects.
#define MIN(a, b) ((a) < (b) ? (a) : (b))
#endif
#ifndef MAX
#define MAX(a, b) ((a) > (b) ? (a) : (b))
#endif
// NaN fails the first comparison and yields lo; CLAMP(12, 0, 10) gives 10.
#define CLAMP(a, lo, hi) ((a) > (lo) ? ((a) < (hi) ? (a) : (hi)) : (lo))

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Inlet/outlet assistance.
#define ASSIST_INLET 1
#define ASSIST_OUTLET 2
#define ASSIST_STRING_MAXSIZE 256

#endif
