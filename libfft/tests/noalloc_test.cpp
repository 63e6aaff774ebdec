// Per-frame paths allocate nothing: transforms through a list or a warm cache,
// and the f0 estimator's histogram mode once its arrays are sized.
#include "libfft/QuenorF0.h"
#include "libfft/libfft.h"
#include "testing/noalloc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(LibfftNoAlloc, TransformsThroughListsAndCaches)
{
  // Everything the list will need is built before counting starts; the powers of two up to 1024
  // also serve the DCT.
  fft_list_s *list = lf_create_fft_list(1024, 0);
  lf_extend_fft_list_f(list, 1000);
  lf_extend_fft_list_f(list, 1018); // 2 * 509: chirp-z transforms
  lf_extend_fft_list_f(list, 509);
  fft_list_s *cache = lf_create_cache();
  std::vector<float> x(2048, 0.5f);
  ASSERT_EQ(1, libfft::complexfft(x.data(), x.data(), 512, 1, cache)); // warm the cache
  long n = 0;
  {
    // Counts only inside this scope. The total is copied out so that the test macros, which may
    // allocate, run afterwards.
    tavotest::noalloc::Counter c;
    for (int i = 0; i < 4; ++i) {
      libfft::realfft(x.data(), x.data(), 1024, 1, list);
      libfft::realfft(x.data(), x.data(), 1024, -1, list);
      libfft::realfft(x.data(), x.data(), 1000, 1, list);
      libfft::realfft(x.data(), x.data(), 1018, 1, list);
      libfft::realfft(x.data(), x.data(), 1018, -1, list);
      libfft::realfft(x.data(), x.data(), 509, -1, list);
      libfft::complexfft(x.data(), x.data(), 509, 1, list);
      libfft::complexfft(x.data(), x.data(), 512, 1, list);
      libfft::realdct(x.data(), x.data(), 256, 1, list);
      // Both cached calls keep to size 512 in float, since real and complex transforms share that
      // entry; another size would make the cache fetch again.
      libfft::complexfft(x.data(), x.data(), 512, -1, cache);
      libfft::realfft(x.data(), x.data(), 512, 1, cache);
    }
    n = c.count();
  }
  EXPECT_EQ(n, 0);
  lf_free_fft_list(list);
  lf_free_cache(cache);
}

TEST(LibfftNoAlloc, F0HistogramModePerSpectrum)
{
  QuenorF0::F0 f0;
  f0.initConfig();
  f0.setUseHistoFlag(true);
  f0.setSRateParam(16000);
  f0.setFFTSizeParam(1024, 513);
  f0.completeInitialisations();
  f0.adjustArrays();
  std::vector<QuenorF0::struct_fft> s(513);
  QuenorF0::struct_resultats r[3][5], p[3][5];
  long n = 0;
  {
    tavotest::noalloc::Counter c;
    for (int frame = 0; frame < 3; ++frame) {
      for (int k = 0; k < 513; ++k) {
        // 15.625 Hz is 16000 / 1024. This f0 hides the estimator of the same name until the inner
        // loop ends.
        const double f = k * 15.625, f0 = 110 + 10 * frame;
        // Position between two harmonics, from 0 to 1. At 218.75 Hz with f0 110, d is 0.989, so
        // the distance to the nearest harmonic is 0.011 and the amplitude about 0.17.
        const double d = std::fmod(f, f0) / f0;
        s[size_t(k)].ampl = float(1e-3 + std::exp(-60 * std::min(d, 1 - d)) / (1 + f / f0));
      }
      f0.f0_sur_un_spectre(0, s.data(), r, p);
    }
    n = c.count();
  }
  EXPECT_EQ(n, 0);
  // Shows that the estimator produced a result instead of merely returning early without
  // allocating.
  EXPECT_GT(r[0][0].f0, 0);
}

} // namespace
