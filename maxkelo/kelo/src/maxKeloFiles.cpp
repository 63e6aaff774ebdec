// Reading and writing containers, buffers and tracks: dispatch by file
// extension to the file formats.
#include "kelo/KeLo.h"

// No file format is built in yet: every request is refused as an unsupported
// format (-4), without touching the container.
int maxKelo_read(MaxKelo *x, int, int, t_symbol **, t_object *, t_symbol *, long, t_atom *, int,
                 int, int, t_object *)
{
  return x ? -4 : -1;
}

int maxKelo_write(MaxKelo *x, int, int, t_symbol **, t_symbol *, long, t_atom *)
{
  return x ? -4 : -1;
}
