// The text of the exception a call throws, "" when it throws none.
#ifndef TESTING_THROWN_H
#define TESTING_THROWN_H

#include <exception>
#include <string>

namespace tavotest {

template <class F> std::string thrownText(F &&fn)
{
  try {
    fn();
  } catch (const std::exception &e) {
    return e.what();
  }
  return "";
}

} // namespace tavotest

#endif
