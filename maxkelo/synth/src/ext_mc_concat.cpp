/*
 * Max's load entry point, calling maxKeloConcat_main with argument 1.
 */
#include "kelosynth/keloConcat.h"

extern "C" C74_EXPORT void ext_main(void *)
{
  maxKeloConcat_main(1);
}
