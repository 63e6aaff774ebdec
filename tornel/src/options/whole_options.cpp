// The long options compared with the whole element, after the prefix-matched
// ones: each family keeps a table of its own.
#include <cstring>

#include "rows.h"

namespace trn_options {

namespace {

const WholeOption *const kFamilies[] = {kEnvelopeOptions, kTransientOptions, kIoOptions};

} // namespace

bool wholeOption(Walk &w)
{
  const char *e = w.elem();
  if (envscalOption(w))
    return true;
  for (const WholeOption *table : kFamilies)
    for (const WholeOption *o = table; o->name; ++o)
      if (std::strcmp(e, o->name) == 0) {
        o->handler(w);
        return true;
      }
  return false;
}

} // namespace trn_options
