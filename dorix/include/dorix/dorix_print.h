// Writing a vector as text.
#ifndef DORIX_DORIX_PRINT_H
#define DORIX_DORIX_PRINT_H

#include <ostream>

#include "dorix/dorix_types.h"

namespace dorix {

// With the text flag: each element as the character of its code (0 as a
// blank), a line feed after each one of a column. Otherwise "RxC", then the
// elements in brackets, ", " between those of a row, ";" and a line feed
// between those of a column.
template <class V>
inline void print_all_elements(std::ostream &os, const V &v, vector_tag = {}, container_tag = {})
{
  const int n = v.length;
  if (v.text) {
    for (int i = 0; i < n; ++i) {
      const int code = static_cast<int>(v.data[i]);
      os << (code == 0 ? ' ' : static_cast<char>(code));
      if (v.column)
        os << std::endl;
    }
    return;
  }
  os << (v.column ? n : 1) << "x" << (v.column ? 1 : n) << std::endl;
  os << "[";
  for (int i = 0; i < n; ++i) {
    if (i > 0) {
      if (v.column)
        os << ";" << std::endl;
      else
        os << ", ";
    }
    os << v.data[i];
  }
  os << "]" << std::endl;
}

} // namespace dorix

#endif
