// Builders shared by the segmentation tests.
#ifndef RORADI_TESTS_TEST_SUPPORT_H
#define RORADI_TESTS_TEST_SUPPORT_H

#include <initializer_list>
#include <string>
#include <vector>

#include "dorix/dorix_dense_vector"

namespace roraditest {

template <class T> dorix::DoriXVector<T> vec(std::initializer_list<T> l)
{
  dorix::DoriXVector<T> v(static_cast<int>(l.size()), T());
  int i = 0;
  for (const auto &x : l)
    v[i++] = x;
  return v;
}

template <class T> dorix::DoriXVector<T> vec(const std::vector<T> &l)
{
  dorix::DoriXVector<T> v(static_cast<int>(l.size()), T());
  for (size_t i = 0; i < l.size(); ++i)
    v[static_cast<int>(i)] = l[i];
  return v;
}

template <class T> std::vector<T> values(const dorix::DoriXVector<T> &v)
{
  return std::vector<T>(v.data, v.data + v.length);
}

// The text a call throws as a bare C string, "" when none.
template <class F> std::string thrownCString(F &&fn)
{
  try {
    fn();
  } catch (const char *e) {
    return e;
  }
  return "";
}

} // namespace roraditest

#endif
