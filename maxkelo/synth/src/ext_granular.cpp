/*
 * Max's load entry point, which leaves the work to maxKeloGranular_main.
 */
#include "kelosynth/keloGranular.h"

extern "C" C74_EXPORT void ext_main(void *)
{
  maxKeloGranular_main();
}
