// What the FFT tests share: a set-up freed at the end of its scope, and the
// vector paths this build and processor can take.
#ifndef OSK_TESTS_FFT_TEST_PATHS_H
#define OSK_TESTS_FFT_TEST_PATHS_H

#include "osk/osk_fft.h"
#include "osk_fft_vector.h"

#include <vector>

namespace osktest {

struct Fft {
  osk_fft_setup *setup = nullptr;
  ~Fft() { osk_fft_setup_delete(setup); }
};

inline std::vector<int> vectorPaths()
{
  std::vector<int> paths;
  float one = 1.0f;
  Fft f;
  osk_fft_setup_new(&f.setup, osk_fft_complex_forward, &one, nullptr, 64, nullptr, 64);
  for (int p : {osk_fft_path_sse2, osk_fft_path_avx2, osk_fft_path_avx512})
    if (osk_fft_setup_set_path(f.setup, p))
      paths.push_back(p);
  return paths;
}

} // namespace osktest

#endif
