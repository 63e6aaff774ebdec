// Builders shared by the segmentation tests.
#ifndef RORADI_TESTS_TEST_SUPPORT_H
#define RORADI_TESTS_TEST_SUPPORT_H

#include <cmath>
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

// 16 kHz: 0.3 s of silence, then `count` harmonic 200 ms bursts each
// followed by 60 ms of silence, then `silenceAfter` seconds of silence.
inline std::vector<float> bursts(int count, double silenceAfter, double lead = 0.3)
{
  const double rate = 16000;
  std::vector<float> x(std::size_t(lead * rate), 0.0f);
  for (int b = 0; b < count; ++b) {
    for (int i = 0; i < int(0.2 * rate); ++i) {
      const double t = i / rate;
      const double env = std::sin(M_PI * t / 0.2);
      double s = 0;
      for (int k = 1; k <= 5; ++k)
        s += std::sin(2 * M_PI * 150 * k * t) / k;
      x.push_back(float(0.3 * env * s));
    }
    for (int i = 0; i < int(0.06 * rate); ++i)
      x.push_back(0.0f);
  }
  x.resize(x.size() + std::size_t(silenceAfter * rate), 0.0f);
  return x;
}

} // namespace roraditest

#endif
