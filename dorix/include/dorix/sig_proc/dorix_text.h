// Lower-case copy of a text as a char vector.
#ifndef DORIX_SIG_PROC_DORIX_TEXT_H
#define DORIX_SIG_PROC_DORIX_TEXT_H

#include <cctype>
#include <string>

#include "dorix/dorix_containers.h"

namespace dorix {
namespace basic_ops {

// A row with the text flag set, through the text assignment (quotes dropped,
// a leading '[' refused), every character passed through tolower.
inline DoriXVector<char> lower(const std::string &s)
{
  DoriXVector<char> v;
  v.op_element(s);
  for (int i = 0; i < v.length; ++i) {
    const signed char c = static_cast<signed char>(v.data[i]);
    if (c >= 0)
      v.data[i] = static_cast<char>(std::tolower(c));
  }
  return v;
}

} // namespace basic_ops
} // namespace dorix

#endif
