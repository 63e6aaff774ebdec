// Matrices and Gaussian distributions, checked against numpy and scipy.
#include "tev/tev_gaussian.h"
#include "tev/tev_matrix.h"

#include "tev_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <sstream>

namespace {

using Mat = tev::Matrix<double>;

template <typename F> std::string thrownText(F f)
{
  try {
    f();
  } catch (std::exception const &e) {
    return e.what();
  }
  return "<no exception>";
}

// Entries of v go in row by row, so row i, column j is v[i * c + j]. v may be shorter than r * c,
// but not longer.
std::unique_ptr<Mat> matrix(unsigned int r, unsigned int c, std::vector<double> const &v)
{
  auto m = std::make_unique<Mat>(r, c);
  for (std::size_t i = 0; i < v.size(); ++i)
    m->data[i] = v[i];
  return m;
}

TEST(TevMatrix, PivotsAndShapes)
{
  double det = 0;
  // The first pivot is 0, so the inversion has to swap the rows, and the determinant is 0 * 0 - 1
  // * 1 = -1. The caller owns the returned matrix, hence the unique_ptr here and the delete in the
  // lambdas below.
  std::unique_ptr<Mat> inv(matrix(2, 2, {0, 1, 1, 0})->gauss_jordan_inverse(&det));
  EXPECT_EQ(det, -1.);
  EXPECT_EQ(inv->at(0, 1), 1.);
  // The first matrix has an inverse in theory, but its pivot of 1e-10 counts as zero. NaN has to
  // be refused as well, although it compares false with any threshold.
  struct Case {
    std::vector<double> v;
  } bad[] = {{{1e-10, 0, 0, 1}}, {{std::nan(""), 0, 0, 1}}, {{0, 0, 0, 0}}};
  for (auto const &c : bad)
    EXPECT_EQ(thrownText([&] { delete matrix(2, 2, c.v)->gauss_jordan_inverse(&det); }),
              "Non-invertible matrix");
  EXPECT_EQ(thrownText([&] { delete matrix(2, 3, {})->gauss_jordan_inverse(&det); }),
            "Gauss-Jordan inversion: Can't invert Non-square matrix");
  EXPECT_EQ(thrownText([&] { delete matrix(2, 3, {})->product(matrix(2, 3, {}).get()); }),
            "Wrong dimensions for matrix product");
  // The inner size is 0, so each entry of the product is an empty sum.
  std::unique_ptr<Mat> zero(matrix(2, 0, {})->product(matrix(0, 3, {}).get()));
  EXPECT_EQ(zero->nrows, 2u);
  EXPECT_EQ(zero->ncols, 3u);
  EXPECT_EQ(zero->at(1, 2), 0.);
  // Starts at 5 to show that pinv writes the determinant, 0 for a matrix that is not square.
  det = 5;
  std::unique_ptr<Mat> p(matrix(3, 2, {1, 2, 3, 4, 5, 7})->pinv(&det));
  EXPECT_EQ(p->nrows, 2u);
  EXPECT_EQ(p->ncols, 3u);
  EXPECT_EQ(det, 0.);
  std::unique_ptr<Mat> empty(Mat(0, 0).gauss_jordan_inverse(&det));
  EXPECT_EQ(det, 1.);
}

TEST(TevMatrix, InverseDeterminantAndPinvAgainstNumpy)
{
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1., 1.);
  struct Shape {
    unsigned int r, c;
  } shapes[] = {{3, 3}, {5, 5}, {2, 4}, {4, 2}};
  for (auto const &s : shapes) {
    std::vector<double> v(s.r * s.c);
    for (auto &x : v)
      x = u(rng);
    if (s.r == s.c)
      for (unsigned int i = 0; i < s.r; ++i)
        v[i * s.c + i] += 2.; // keep the pivots away from the threshold
    auto m = matrix(s.r, s.c, v);
    double det = 0;
    std::unique_ptr<Mat> inv(m->pinv(&det));
    std::ostringstream script;
    // Prints the determinant first, then the pseudo-inverse row by row, so ref[0] is the
    // determinant and ref[i + 1] belongs to inv->data[i]. For an invertible square matrix the
    // pseudo-inverse is the plain inverse.
    script << "a = np.array(" << tevtest::numbers(v) << ").reshape(" << s.r << "," << s.c << ")\n"
           << "print(np.linalg.det(a) if a.shape[0] == a.shape[1] else 0.0)\n"
           << "print(' '.join(repr(x) for x in np.linalg.pinv(a).ravel()))\n";
    std::vector<double> ref = tevtest::python(script.str());
    ASSERT_EQ(ref.size(), 1 + std::size_t(s.r) * s.c);
    EXPECT_NEAR(det, ref[0], 1e-12 * std::max(1., std::fabs(ref[0])));
    ASSERT_EQ(inv->nrows, s.c);
    for (std::size_t i = 0; i < ref.size() - 1; ++i)
      EXPECT_NEAR(inv->data[i], ref[i + 1], 1e-10) << s.r << "x" << s.c << " at " << i;
  }
}

TEST(TevGaussian, DensitiesAgainstScipy)
{
  tev::GaussianDistribution one(false, 1, 0, tev::GaussianDistribution::Full);
  one.covariance = {1.};
  one.updateInverseCovariance();
  float zero = 0.f, far = 40.f;
  EXPECT_EQ(one.likelihood(&zero), 0.3989422804014327);
  // At 40 deviations the density, about exp(-800), underflows to 0 in a double; the expected
  // result is a floor of 1e-180 instead.
  EXPECT_EQ(one.likelihood(&far), 1e-180);

  std::vector<double> mean{0.5, -1., 2.};
  std::vector<double> full{2., 0.3, 0.1, 0.3, 1., -0.2, 0.1, -0.2, 0.5};
  std::vector<double> diag{2., 1., 0.5};
  std::vector<float> x{1.f, -0.5f, 1.5f};
  struct Case {
    tev::GaussianDistribution::CovarianceMode mode;
    std::vector<double> cov;
    const char *scipy_cov;
  } cases[] = {{tev::GaussianDistribution::Full, full, "np.array(c).reshape(3,3)"},
               {tev::GaussianDistribution::Diagonal, diag, "np.diag(c)"}};
  for (auto const &c : cases) {
    tev::GaussianDistribution g(true, 3, 1, c.mode);
    g.mean = mean;
    g.covariance = c.cov;
    g.updateInverseCovariance();
    std::ostringstream script;
    script << "from scipy.stats import multivariate_normal as mvn\n"
           << "c = " << tevtest::numbers(c.cov) << "\nS = " << c.scipy_cov << "\n"
           << "m = np.array(" << tevtest::numbers(mean) << ")\nx = np.array([1.0, -0.5, 1.5])\n"
           << "print(repr(mvn(m, S).pdf(x)))\n"
           << "print(repr(mvn(m[:1], S[:1,:1]).pdf(x[:1])))\n";
    std::vector<double> ref = tevtest::python(script.str());
    ASSERT_EQ(ref.size(), 2u);
    EXPECT_NEAR(g.likelihood(x.data()), ref[0], 1e-12 * ref[0]);
    // One input and two output values: the split call must give the same joint density as the
    // whole vector. The input density uses only the first mean and the top left covariance entry,
    // like the second print in the script.
    EXPECT_NEAR(g.likelihood_bimodal(x.data(), x.data() + 1), ref[0], 1e-12 * ref[0]);
    EXPECT_NEAR(g.likelihood_input(x.data()), ref[1], 1e-12 * ref[1]);
  }
  // updateInverseCovariance() was not called on this one, so likelihood() has no inverse to work
  // with and refuses.
  tev::GaussianDistribution uni(false, 2, 0);
  EXPECT_EQ(thrownText([&] { uni.likelihood(x.data()); }), "Covariance Matrix is not invertible");
  EXPECT_EQ(thrownText([&] { uni.likelihood_input(x.data()); }),
            "'likelihood_input' can't be used when 'bimodal_' is off.");
  tev::GaussianDistribution zero_var(false, 2, 0, tev::GaussianDistribution::Diagonal);
  EXPECT_EQ(thrownText([&] { zero_var.updateInverseCovariance(); }), "Non-invertible matrix");
}

TEST(TevGaussian, RegressionAndOutputCovariance)
{
  for (auto mode : {tev::GaussianDistribution::Full, tev::GaussianDistribution::Diagonal}) {
    tev::GaussianDistribution g(true, 2, 1, mode);
    g.mean = {0., 0.};
    g.covariance = mode == tev::GaussianDistribution::Full ? std::vector<double>{1., 0.5, 0.5, 1.}
                                                           : std::vector<double>{1., 1.};
    g.updateInverseCovariance();
    std::vector<float> out;
    g.regression({2.f}, out);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(g.output_covariance.size(), 1u);
    // The expected output is 0 + 0.5 / 1 * (2 - 0) = 1, and the remaining variance is 1 - 0.5 *
    // 0.5 / 1 = 0.75. A diagonal covariance has no link between input and output, so there the
    // input changes neither.
    if (mode == tev::GaussianDistribution::Full) {
      EXPECT_EQ(out[0], 1.f);
      EXPECT_DOUBLE_EQ(g.output_covariance[0], 0.75);
    } else {
      EXPECT_EQ(out[0], 0.f);
      EXPECT_EQ(g.output_covariance[0], 1.);
    }
  }
}

TEST(TevGaussian, CovarianceModeChanges)
{
  tev::GaussianDistribution g(false, 3, 0, tev::GaussianDistribution::Diagonal);
  g.covariance = {1., 2., 3.};
  // set() runs the callback even for an unchanged value, so the conversion has to notice by itself
  // that there is nothing to do.
  g.covariance_mode.set(tev::GaussianDistribution::Diagonal); // same mode: nothing converts
  EXPECT_EQ(g.covariance, (std::vector<double>{1., 2., 3.}));
  g.covariance_mode.set(tev::GaussianDistribution::Full);
  EXPECT_EQ(g.covariance, (std::vector<double>{1, 0, 0, 0, 2, 0, 0, 0, 3}));
  // Changing the mode also refreshes the determinant, 1 * 2 * 3 = 6, without a call to
  // updateInverseCovariance() here.
  EXPECT_DOUBLE_EQ(g.covariance_determinant, 6.);
  g.covariance_mode.set(tev::GaussianDistribution::Full);
  EXPECT_EQ(g.covariance.size(), 9u);
  g.covariance_mode.set(tev::GaussianDistribution::Diagonal);
  EXPECT_EQ(g.covariance, (std::vector<double>{1., 2., 3.}));
  EXPECT_EQ(g.inverse_covariance.size(), 3u);
}

TEST(TevGaussian, Ellipses)
{
  const double chi = 5.991;
  tev::GaussianDistribution g(false, 2, 0, tev::GaussianDistribution::Diagonal);
  g.covariance = {4., 1.};
  tev::Ellipse e = g.toEllipse(0, 1);
  // The axes are sqrt(variance * chi): sqrt(4 * 5.991) is about 4.895, and fromEllipse turns that
  // back into 4.895 * 4.895 / 5.991, about 4.
  EXPECT_FLOAT_EQ(e.width, float(std::sqrt(4. * chi)));
  EXPECT_FLOAT_EQ(e.height, float(std::sqrt(chi)));
  EXPECT_EQ(e.angle, 0.f);
  // Zeroed so that the variances checked below can only come from the ellipse.
  g.covariance = {0., 0.};
  g.fromEllipse(e, 0, 1);
  EXPECT_NEAR(g.covariance[0], 4., 1e-5);
  EXPECT_NEAR(g.covariance[1], 1., 1e-5);

  // The wider axis comes first, so with the larger variance in the second dimension the ellipse is
  // turned by pi / 2.
  g.covariance = {1., 4.};
  e = g.toEllipse(0, 1);
  EXPECT_EQ(e.angle, 1.5707964f);
  g.fromEllipse(e, 0, 1);
  EXPECT_NEAR(g.covariance[0], 1., 1e-5);
  EXPECT_NEAR(g.covariance[1], 4., 1e-5);
  EXPECT_EQ(thrownText([&] { g.toEllipse(0, 2); }), "dimensions out of range");
}

TEST(TevGaussian, JsonRoundTripAndRefusedSizes)
{
  tev::GaussianDistribution g(true, 3, 1, tev::GaussianDistribution::Diagonal);
  g.mean = {1., 2., 3.};
  g.covariance = {1., 2., 3.};
  g.updateInverseCovariance();
  tev::GaussianDistribution back(g.toJson());
  EXPECT_EQ(back.mean, g.mean);
  EXPECT_EQ(back.covariance, g.covariance);
  EXPECT_EQ(back.inverse_covariance, g.inverse_covariance);
  EXPECT_EQ(back.inverse_covariance_input, g.inverse_covariance_input);
  EXPECT_EQ(back.covariance_determinant, g.covariance_determinant);

  // Sizes that must be refused: no dimension; one beyond the signed range; 70000, whose square of
  // 4900000000 does not fit 32 bits; two inputs of two dimensions, leaving no output; three
  // covariance entries where a full matrix needs four.
  const char *bad[] = {
      R"({"dimension": 0, "mean": [], "covariance": [], "inverse_covariance": []})",
      R"({"dimension": 3000000000, "mean": [0], "covariance": [], "inverse_covariance": []})",
      R"({"dimension": 70000, "mean": [], "covariance": [], "inverse_covariance": []})",
      R"({"bimodal": true, "dimension": 2, "dimension_input": 2, "mean": [0, 0],
          "covariance": [1, 0, 0, 1], "inverse_covariance": [1, 0, 0, 1]})",
      R"({"dimension": 2, "mean": [0, 0], "covariance": [1, 0, 0], "inverse_covariance": []})",
  };
  for (const char *text : bad) {
    tev::json::Value root;
    std::istringstream(text) >> root;
    EXPECT_THROW(g.fromJson(root), tev::JsonException) << text;
  }
  // The refused reads must not have changed g.
  EXPECT_EQ(g.mean, (std::vector<double>{1., 2., 3.}));
}

} // namespace
