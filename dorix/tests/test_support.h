// Small builders shared by the matrix library tests.
#ifndef DORIX_TESTS_TEST_SUPPORT_H
#define DORIX_TESTS_TEST_SUPPORT_H

#include <initializer_list>
#include <string>
#include <vector>

#include "dorix/dorix_dense_vector"
#include "testing/python.h"

namespace dorixtest {

// numpy oracle whose script can import the modules of tests/data.
inline std::vector<double> numpy(const std::string &body,
                                 const std::vector<std::vector<float>> &ins)
{
  // The path line must precede the body so that the body's own imports can find those modules.
  return tavotest::numpy(std::string("sys.path.insert(0, '") + TAVO_TEST_DATA_DIR + "')\n" + body,
                         ins);
}

template <class V>
inline V make(std::initializer_list<typename V::value_type> l, bool column = false)
{
  // Sized up front, so the loop only assigns; an empty list gives length 0.
  V v(static_cast<int>(l.size()), typename V::value_type(), column);
  int i = 0;
  for (const auto &x : l)
    v[i++] = x;
  return v;
}

// Copies the elements, so a snapshot stays unchanged when v is later modified.
template <class V> inline std::vector<typename V::value_type> values(const V &v)
{
  return std::vector<typename V::value_type>(v.data, v.data + v.length);
}

template <class T>
inline dorix::DoriXMatrix<T> matrix(int rows, int cols, std::initializer_list<T> colmajor)
{
  // The list may hold at most rows * cols values, as the loop does not check the bound. They are
  // stored in list order, so for 2 x 2 the first two form column 0.
  dorix::DoriXMatrix<T> m(rows, cols, T());
  int i = 0;
  for (const auto &x : colmajor)
    m.data[i++] = x;
  return m;
}

} // namespace dorixtest

#endif
