/*
 * Prints one fixed line to stderr, whatever arguments the caller passes.
 */
#include <cstdio>

#include "dorix/poly/polyval.h"

namespace dorix {
namespace poly {

void warning(const char *, ...)
{
  std::fputs("polyval:: PolyResult struct argument not yet supported !\n", stderr);
}

} // namespace poly
} // namespace dorix
