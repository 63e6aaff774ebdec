// Non-finite input never reaches LAPACK: every routine that hands a matrix
// over refuses NaN and Inf with a dorix::error naming itself. LAPACK's own
// argument check would end the process with status 0, so each case runs in a
// child process whose exit code tells which way it went.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "dorix/base_algo/roots.h"
#include "dorix/sig_proc/dorix_mldivide.h"
#include "dorix/sig_proc/lsf.h"
#include "dorix/sig_proc/polystab.h"
#include "dorix/sig_proc/spectral_dap.h"

using namespace dorix;

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Lets each case below state its coefficients in one expression; an empty list gives a vector of
// length 0.
DoriXVector<double> vec(const std::vector<double> &c, bool column = false)
{
  DoriXVector<double> p(static_cast<int>(c.size()), 0.0, column);
  for (size_t i = 0; i < c.size(); ++i)
    p.data[i] = c[i];
  return p;
}

// Child exit codes: 3 the expected error, 4 another error, 5 no error.
[[noreturn]] void runChild(const std::function<void()> &call, const std::string &name)
{
  try {
    call();
  } catch (const dorix::error &e) {
    const std::string text = e.what();
    // Both the routine name and the word non-finite must appear, so an unrelated dorix::error does
    // not count as success. _Exit ends the child at once, without static destructors or exit
    // handlers.
    std::_Exit(text.find(name + "::") != std::string::npos &&
                       text.find("non-finite") != std::string::npos
                   ? 3
                   : 4);
  } catch (...) {
    std::_Exit(4);
  }
  // The call returned, so the bad input was accepted. A child ended inside LAPACK with status 0
  // matches none of the three codes and fails as well.
  std::_Exit(5);
}
} // namespace

TEST(DorixLapackFinite, RefusedBeforeLapack)
{
  // Used only by the polystab case with a table; its first column becomes 0 and 3.14159 while the
  // second stays at 0.2.
  DoriXMatrix<float> table(2, 2, 0.2f);
  table(0, 0) = 0.0f;
  table(1, 0) = 3.14159f;
  struct Case {
    const char *what;
    // This can differ from the routine being called: the polystab cases expect roots, because the
    // refusal comes from there.
    std::string name; // the routine the text names
    std::function<void()> call;
  } cases[] = {
      {"roots, interior NaN", "roots",
       [] {
         DoriXVector<cplx<double>> r;
         base_algo::roots(vec({1, kNaN, 2}), r);
       }},
      {"roots, interior Inf", "roots",
       [] {
         DoriXVector<cplx<double>> r;
         base_algo::roots(vec({1, -kInf, 2, 3}), r);
       }},
      {"roots, ratio overflows", "roots",
       [] {
         // Every coefficient is finite, but 1e300 / 1e-300 would be 1e600, beyond the double limit
         // of about 1.8e308. Checking the input alone would miss this.
         DoriXVector<cplx<double>> r;
         base_algo::roots(vec({1e-300, 1e300, 1}), r);
       }},
      {"polystab, NaN frame", "roots",
       [] {
         DoriXVector<double> b;
         sig_proc::polystab(vec({1, -0.5, kNaN, 0.1}), b);
       }},
      {"polystab with a table, NaN frame", "roots",
       [&table] {
         DoriXVector<double> b;
         sig_proc::polystab(vec({1, kNaN, 0.25}), table, b);
       }},
      {"poly2lsf, NaN frame, odd order", "poly2lsf",
       [] {
         DoriXVector<double> lsf;
         sig_proc::poly2lsf_cm(vec({1, 0.3, kNaN, 0.1, 0.05}), lsf);
       }},
      {"poly2lsf, NaN frame, even order", "poly2lsf",
       [] {
         DoriXVector<double> lsf;
         sig_proc::poly2lsf_cm(vec({1, kNaN, 0.1, 0.05}), lsf);
       }},
      {"spectral_dap, NaN amplitude", "spectral_dap",
       [] {
         DoriXVector<double> a;
         sig_proc::spectral_dap(vec({1, kNaN, 2}), 2, vec({0.1, 0.2, 0.3}), a, true, 10, false,
                                false, 1e-7, nullptr);
       }},
      {"mldivide, NaN matrix", "mldivide",
       [] {
         // A square system whose matrix holds the NaN, with a clean right-hand side.
         DoriXMatrix<double> A(2, 2, 1.0);
         A(0, 0) = kNaN;
         DoriXVector<double> x;
         matrix_fun::mldivide(A, vec({1, 2}, true), x);
       }},
      {"mldivide, Inf right-hand side", "mldivide",
       [] {
         // Here the matrix is finite and has more rows than columns; the infinity sits in the
         // right-hand side, which needs its own check.
         DoriXMatrix<double> A(3, 2, 1.0);
         // Makes the two columns differ, so the matrix has full rank and the infinity is the only
         // reason to refuse.
         A(1, 1) = 2.0;
         DoriXVector<double> x;
         matrix_fun::mldivide(A, vec({1, kInf, 2}, true), x);
       }},
  };
  // Each case gets its own child process, so one that ends the process cannot stop the remaining
  // cases.
  for (const auto &c : cases)
    EXPECT_EXIT(runChild(c.call, c.name), ::testing::ExitedWithCode(3), "") << c.what;
}

TEST(DorixLapackFinite, FiniteInputStillSolved)
{
  DoriXVector<cplx<double>> r;
  // The polynomial x^2 - 3x + 2 factors into (x - 1)(x - 2), which shows that the check lets
  // ordinary input through.
  base_algo::roots(vec({1, -3, 2}), r);
  ASSERT_EQ(r.length, 2);
  // Taking the larger and the smaller root keeps the test independent of the order in which they
  // are returned.
  EXPECT_NEAR(std::max(r[0].re, r[1].re), 2.0, 1e-12);
  EXPECT_NEAR(std::min(r[0].re, r[1].re), 1.0, 1e-12);
}
