// The signal routines allocate nothing and make no system call once their
// setups exist.
#include "testing/noalloc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "osk/osk_correlation.h"
#include "osk/osk_fft.h"
#include "osk/osk_moments.h"
#include "osk/osk_resample.h"
#include "osk/osk_spectrum.h"
#include "osk/osk_window.h"
#include "osk/osk_yin.h"

namespace {

// Runs a table of named routine calls, kCases, through two parameterised tests: one counts
// allocations and the other runs the same calls with system calls filtered. The fixture builds a
// Work object with buffers and setups before the test body starts, so preparation stays outside
// the measured part. cycle() then repeats the selected case on that shared Work and adds up the
// floats it returns. A new routine needs a row in the table and, if it requires preparation, a
// member in Work.
constexpr unsigned int N = 1024;

// Buffers and prepared setups shared by the routines.
struct Work {
  // Eight times N leaves room for the strided calls: N values at stride 3 reach index 3 * 1023 =
  // 3069 of 8192.
  std::vector<float> in = std::vector<float>(8 * N), out = std::vector<float>(8 * N);
  float scale = 1.0f / N, nyquist = 0;
  // Slots 0 to 3 are the contiguous setups for real forward, real inverse, complex forward and
  // complex inverse; slots 4 to 7 repeat that order at stride 2. They start null so that ready()
  // can spot one that was not created. Work owns these raw pointers, which is why the cases take
  // it by reference and not by value.
  osk_fft_setup *fft[8] = {};
  osk_yin_setup *yin = nullptr;

  Work()
  {
    // The offset 1.5 exceeds the largest negative swing, 1 + 0.3, so samples stay at 0.2 or above.
    // The moment cases use them as weights and need a positive sum to divide by and a second
    // moment whose square root is real.
    for (unsigned int i = 0; i < in.size(); i++)
      in[i] = static_cast<float>(std::sin(0.07 * i) + 0.3 * std::sin(0.31 * i) + 1.5);
    const int kinds[4] = {osk_fft_real_forward, osk_fft_real_inverse, osk_fft_complex_forward,
                          osk_fft_complex_inverse};
    for (int k = 0; k < 4; k++) {
      // Depends on the numbering of the enum: both real kinds must be no greater than
      // osk_fft_real_inverse, and both complex kinds above it.
      const bool real = kinds[k] <= osk_fft_real_inverse;
      if (real) {
        osk_fft_real_setup_new(&fft[k], kinds[k], &scale, in.data(), N, out.data(), N, &nyquist);
        osk_fft_real_setup_new_stride(&fft[4 + k], kinds[k], &scale, in.data(), 2, N, out.data(), 2,
                                      N, &nyquist);
      } else {
        osk_fft_setup_new(&fft[k], kinds[k], &scale, in.data(), N, out.data(), N);
        osk_fft_setup_new_stride(&fft[4 + k], kinds[k], &scale, in.data(), 2, N, out.data(), 2, N);
      }
    }
    osk_yin_setup_new(&yin, 128);
    // Done here so that preparing the table does not fall inside the measured calls of the
    // resampling case.
    osk_cubic_table_init();
  }
  ~Work()
  {
    for (osk_fft_setup *s : fft)
      osk_fft_setup_delete(s);
    osk_yin_setup_delete(yin);
  }
  // The constructor does not look at return values, so success is judged by the pointers being
  // set.
  bool ready() const
  {
    for (osk_fft_setup *s : fft)
      if (!s)
        return false;
    return yin != nullptr;
  }
};

struct Case {
  const char *name;
  std::function<float(Work &)> run;
};

// googletest finds this overload by argument-dependent lookup and prints the case name in messages
// instead of the raw bytes of the struct.
void PrintTo(const Case &c, std::ostream *os)
{
  *os << c.name;
}

// Hands back a value from the output buffer, so that cycle() has a result to sum and the NaN check
// has something to look at.
float first(Work &w)
{
  return w.out[0];
}

const Case kCases[] = {
    {"spectrum_convert",
     [](Work &w) {
       // The conversion works inside w.in, so later modes start from what earlier ones left there.
       // That is fine here because the numbers themselves are not checked. Half size 256 uses 2 *
       // 256 + 2 = 514 floats of the buffer.
       float *r = w.in.data();
       for (int m = osk_spectrum_complex; m <= osk_spectrum_last; ++m)
         r = osk_spectrum_convert(static_cast<osk_spectrum_mode>(m), w.in.data(), w.out.data(),
                                  256);
       return r[0];
     }},
    {"correlation_fast",
     [](Work &w) {
       osk_correlation_fast(w.out.data(), 256, w.in.data(), w.in.data(), 512);
       return first(w);
     }},
    {"correlation_fast_scaled",
     [](Work &w) {
       osk_correlation_fast_scaled(w.out.data(), 256, w.in.data(), w.in.data(), 512, 0.5f);
       return first(w);
     }},
    {"correlation_raw",
     [](Work &w) {
       osk_correlation_raw(w.out.data(), 256, w.in.data(), w.in.data(), 512);
       return first(w);
     }},
    {"correlation_raw_scaled",
     [](Work &w) {
       osk_correlation_raw_scaled(w.out.data(), 256, w.in.data(), w.in.data(), 512, 0.5f);
       return first(w);
     }},
    {"correlation_unbiased",
     [](Work &w) {
       osk_correlation_unbiased(w.out.data(), 256, w.in.data(), w.in.data(), 512);
       return first(w);
     }},
    {"correlation_fast_stride",
     [](Work &w) {
       // The two inputs get different strides, 2 and 3, although they share one buffer.
       osk_correlation_fast_stride(w.out.data(), 2, 256, w.in.data(), 2, w.in.data(), 3, 512);
       return first(w);
     }},
    {"correlation_fast_scaled_stride",
     [](Work &w) {
       osk_correlation_fast_scaled_stride(w.out.data(), 2, 256, w.in.data(), 2, w.in.data(), 3, 512,
                                          0.5f);
       return first(w);
     }},
    {"correlation_raw_stride",
     [](Work &w) {
       osk_correlation_raw_stride(w.out.data(), 2, 256, w.in.data(), 2, w.in.data(), 3, 512);
       return first(w);
     }},
    {"correlation_raw_scaled_stride",
     [](Work &w) {
       osk_correlation_raw_scaled_stride(w.out.data(), 2, 256, w.in.data(), 2, w.in.data(), 3, 512,
                                         0.5f);
       return first(w);
     }},
    {"correlation_unbiased_stride",
     [](Work &w) {
       osk_correlation_unbiased_stride(w.out.data(), 2, 256, w.in.data(), 2, w.in.data(), 3, 512);
       return first(w);
     }},
    {"moments",
     [](Work &w) {
       float S = 0;
       const float *x = w.in.data();
       // The order is fixed: the first moment returns the centroid c and stores the weight sum in
       // S, the second moment needs both, and its square root d feeds the standardised forms.
       const float c = osk_weighted_moment_1_indexes(&S, x, N);
       const float d = std::sqrt(osk_weighted_moment_2_indexes(x, N, c, S));
       return osk_weighted_moment_3_indexes(x, N, c, S) +
              osk_weighted_moment_4_indexes(x, N, c, S) +
              osk_std_weighted_moment_3_indexes(x, N, c, S, d) +
              osk_std_weighted_moment_4_indexes(x, N, c, S, d) +
              osk_weighted_moment_indexes(x, N, c, S, 5) +
              osk_std_weighted_moment_indexes(x, N, c, S, d, 6);
     }},
    {"moments_stride",
     [](Work &w) {
       float S = 0;
       const float *x = w.in.data();
       const float c = osk_weighted_moment_1_indexes_stride(&S, x, 3, N);
       const float d = std::sqrt(osk_weighted_moment_2_indexes_stride(x, 3, N, c, S));
       return osk_weighted_moment_3_indexes_stride(x, 3, N, c, S) +
              osk_weighted_moment_4_indexes_stride(x, 3, N, c, S) +
              osk_std_weighted_moment_3_indexes_stride(x, 3, N, c, S, d) +
              osk_std_weighted_moment_4_indexes_stride(x, 3, N, c, S, d) +
              osk_weighted_moment_indexes_stride(x, 3, N, c, S, 5) +
              osk_std_weighted_moment_indexes_stride(x, 3, N, c, S, d, 6);
     }},
    {"fft_real_forward",
     [](Work &w) {
       osk_fft_execute(w.out.data(), w.in.data(), N, w.fft[0]);
       return first(w);
     }},
    {"fft_real_inverse",
     [](Work &w) {
       // The real inverse goes through osk_fft_real_execute, which takes the Nyquist value
       // separately from the buffers.
       osk_fft_real_execute(w.out.data(), w.in.data(), N, w.fft[1], &w.nyquist);
       return first(w);
     }},
    {"fft_complex_forward",
     [](Work &w) {
       osk_fft_execute(w.out.data(), w.in.data(), N, w.fft[2]);
       return first(w);
     }},
    {"fft_complex_inverse",
     [](Work &w) {
       osk_fft_execute(w.out.data(), w.in.data(), N, w.fft[3]);
       return first(w);
     }},
    // One float in: off every vector's alignment, the passes take the work buffer.
    {"fft_output_off_a_line",
     [](Work &w) {
       osk_fft_execute(w.out.data() + 1, w.in.data(), N, w.fft[2]);
       osk_fft_execute(w.out.data() + 1, w.in.data(), N, w.fft[0]);
       return first(w);
     }},
    {"fft_real_forward_stride",
     [](Work &w) {
       // The stride was given when the setup was made, so this call differs from the contiguous
       // one just by the slot, 4 + k in place of k.
       osk_fft_execute(w.out.data(), w.in.data(), N, w.fft[4]);
       return first(w);
     }},
    {"fft_real_inverse_stride",
     [](Work &w) {
       osk_fft_real_execute(w.out.data(), w.in.data(), N, w.fft[5], &w.nyquist);
       return first(w);
     }},
    {"fft_complex_forward_stride",
     [](Work &w) {
       osk_fft_execute(w.out.data(), w.in.data(), N, w.fft[6]);
       return first(w);
     }},
    {"fft_complex_inverse_stride",
     [](Work &w) {
       osk_fft_execute(w.out.data(), w.in.data(), N, w.fft[7]);
       return first(w);
     }},
    {"yin",
     [](Work &w) {
       float minimum = 1;
       // Adds the minimum to the return value so that both outputs reach the sum.
       return osk_yin(&minimum, w.out.data(), 300, w.in.data(), N, w.yin, 0.68f) + minimum;
     }},
    {"yin_stride",
     [](Work &w) {
       float minimum = 1;
       return osk_yin_stride(&minimum, w.out.data(), 2, 300, w.in.data(), 3, N, w.yin, 0.68f) +
              minimum;
     }},
    {"resample_cubic",
     [](Work &w) {
       // Covers a factor above one, one below and exactly one, with 2, 1 and 3 channels. At 0.61
       // the input could yield floor(1023 / 0.61) + 1 = 1678 frames, so the limit of N output
       // frames takes effect.
       return static_cast<float>(osk_resample_cubic(w.out.data(), w.in.data(), N, N, 2, 1.37) +
                                 osk_resample_cubic(w.out.data(), w.in.data(), N, N, 1, 0.61) +
                                 osk_resample_cubic(w.out.data(), w.in.data(), N, N, 3, 1.0));
     }},
    {"downsample",
     [](Work &w) {
       // The return values are frame counts, 341 + 128 + 204 + 512 = 1185 in total.
       return static_cast<float>(
           osk_downsample_int_mean(w.out.data(), w.in.data(), N, 3) +
           osk_downsample_int_mean_stride(w.out.data(), 2, w.in.data(), 2, N, 8) +
           osk_downsample_int_remove(w.out.data(), w.in.data(), N, 5) +
           osk_downsample_int_remove_stride(w.out.data(), 3, w.in.data(), 2, N, 2));
     }},
    {"windows",
     [](Work &w) {
       float *o = w.out.data();
       const float *x = w.in.data();
       // Starting with the weights refills the front of the buffer, so the in-place products below
       // do not pile up from one round of cycle() to the next.
       osk_window_hann_weights(o, N);
       osk_window_hann_weights_stride(o, 2, N);
       osk_window_hann_apply_in_place(o, N);
       osk_window_hann_apply_in_place_stride(o, 3, N);
       osk_window_hamming_weights(o, N, 0.08f);
       osk_window_hamming_weights_stride(o, 2, N, 0.08f);
       osk_window_hamming_apply_in_place(o, N, 0.1f);
       osk_window_hamming_apply_in_place_stride(o, 2, N, 0.1f);
       osk_window_apply(o, N, x, x + N);
       osk_window_apply_stride(o, 2, N, x, 2, x + 1, 3);
       osk_window_apply_in_place(o, N, x);
       osk_window_apply_in_place_stride(o, 2, N, x, 3);
       // The window is read at rounded positions from 0 to 100, so it needs far fewer entries than
       // N.
       osk_window_rounded_apply(o, N, x, x + 2 * N, 100);
       osk_window_rounded_apply_stride(o, 2, N, x, 2, x, 2, 100);
       osk_window_rounded_apply_in_place(o, N, x, 50);
       osk_window_rounded_apply_in_place_stride(o, 3, N, x, 2, 50);
       return first(w);
     }},
};

class OskNoAlloc : public ::testing::TestWithParam<Case> {
protected:
  // A fatal failure in SetUp keeps the test body from running, so the routines are not called with
  // a missing setup.
  void SetUp() override { ASSERT_TRUE(work.ready()); }
  // Repeats the case eight times on the same Work, so an allocation or system call that happens
  // just on the first call, or just on a later one, is still caught.
  float cycle()
  {
    float sum = 0;
    for (int i = 0; i < 8; i++)
      sum += GetParam().run(work);
    return sum;
  }
  Work work;
};

TEST_P(OskNoAlloc, AllocatesNothing)
{
  // Declared outside the block so the counter is gone before the assertions run; googletest may
  // allocate while it reports.
  long allocations;
  float sum;
  {
    tavotest::noalloc::Counter counter;
    sum = cycle();
    allocations = counter.count();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_FALSE(std::isnan(sum));
}

TEST_P(OskNoAlloc, MakesNoSystemCall)
{
  long number = -1;
  // Only the calls in cycle() are run under the filter; number is there to identify an offending
  // call in the message.
  const tavotest::noalloc::SyscallResult r =
      tavotest::noalloc::runWithoutSyscalls([this] { cycle(); }, &number);
  // Must come before the comparison below, which would report a platform without filters as a
  // failure.
  if (r == tavotest::noalloc::SyscallResult::unavailable)
    GTEST_SKIP() << "system call filters are not available here";
  EXPECT_EQ(r, tavotest::noalloc::SyscallResult::none) << "system call " << number;
}

INSTANTIATE_TEST_SUITE_P(Routines, OskNoAlloc, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) {
                           // The name becomes part of the test name, so names in kCases must be
                           // unique and use just letters, digits and underscores.
                           return std::string(i.param.name);
                         });

} // namespace
