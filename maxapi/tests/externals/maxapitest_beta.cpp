// Test external "maxapitest.beta".
#include "ext.h"
#include "shared_counter.h"

void ext_main(void *)
{
  // Counted before registering, so instances report at least one call.
  ++shared_counter_ext_main_calls;
  shared_counter_register("maxapitest.beta");
}
