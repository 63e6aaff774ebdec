// Where the build put things: sources, externals, maxhost, the Python
// interpreter, and the list of deliverable externals the tree builds.
#ifndef TESTING_EXTERNALS_H
#define TESTING_EXTERNALS_H

#include <string>
#include <vector>

#include "tavo_externals.h"

namespace tavotest {

inline std::string sourceDir()
{
  return TAVO_SOURCE_DIR;
}
inline std::string externalsDir()
{
  return TAVO_EXTERNALS_DIR;
}
inline std::string maxhostPath()
{
  return TAVO_MAXHOST;
}
inline std::string pythonPath()
{
  return TAVO_PYTHON;
}

// Class names of every deliverable external, as tavo_add_external recorded them.
inline const std::vector<std::string> &deliverables()
{
  static const std::vector<std::string> names{TAVO_DELIVERABLES};
  return names;
}

// Module names of the module externals ("fft" for "tavo.fft").
inline const std::vector<std::string> &moduleExternals()
{
  static const std::vector<std::string> names{TAVO_MODULE_EXTERNALS};
  return names;
}

} // namespace tavotest

#endif
