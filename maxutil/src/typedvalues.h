// Reading typed values from a variable argument list into atoms.
#ifndef QUENORMAX_TYPEDVALUES_H
#define QUENORMAX_TYPEDVALUES_H

#include <cstdarg>
#include <vector>

#include "ext.h"

namespace quenormax {
namespace detail {

// For each of the first count characters of types: 'f' reads a double and
// appends a single-precision float atom, 'i' or 'l' reads an int and appends a
// long atom, 's' reads a symbol. Any other character appends nothing and
// reads nothing; the end of the type string ends the reading. Returns the
// number of characters that had no known type.
long AppendTypedValues(std::vector<t_atom> &out, const char *types, unsigned long count,
                       va_list ap);

} // namespace detail
} // namespace quenormax

#endif
