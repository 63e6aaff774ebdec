// A loader external: its only work is to make the layer load the container
// external "kelo", by creating and freeing one "kelo" object.
#include "ext.h"
#include "ext_obex.h"

C74_EXPORT void ext_main(void *)
{
  void *x = newinstance(gensym("kelo"), 0, nullptr);
  if (x)
    object_free(x);
}
