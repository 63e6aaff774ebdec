// The text (and kind) of the engine error a piece of code throws; empty when
// it throws none.
#ifndef TORNEL_TESTS_GLOTTAL_ERRORS_H
#define TORNEL_TESTS_GLOTTAL_ERRORS_H

#include <string>

#include "tornel/util/TRNError.h"

namespace trntest {

template <class F> std::string errorOf(F f, int *kind = nullptr)
{
  try {
    f();
  } catch (const trn_2_103_6::TRNError &e) {
    if (kind)
      *kind = e.getType();
    return e.what();
  }
  return "";
}

} // namespace trntest

#endif
