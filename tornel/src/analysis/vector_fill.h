// Emptying and zero-filling the matrix library's vectors as the analysis
// does it: storage is kept, lengths change only where said.
#ifndef TORNEL_SRC_ANALYSIS_VECTOR_FILL_H
#define TORNEL_SRC_ANALYSIS_VECTOR_FILL_H

#include <type_traits>

namespace trn_internal {

// Length 0, the text flag cleared; the orientation stays.
template <class V> void emptyVector(V &v)
{
  v.resize(0);
  v.text = false;
}

// Every element 0; the length stays.
template <class V> void zeroFill(V &v)
{
  using T = std::decay_t<decltype(v[0])>;
  for (int i = 0; i < v.size(); ++i)
    v[i] = T();
}

} // namespace trn_internal

#endif
