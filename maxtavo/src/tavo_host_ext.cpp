// Entry of the host external "tavo".
#include "maxtavo/MaxTaVoHost.h"

extern "C" C74_EXPORT void ext_main(void *)
{
  maxtavo_host_main();
}
