// Time-varying parameters as the analysis reads them: the handler's call
// operator in both variants and the multi-row break-point look-up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "road.h"
#include "tornel/data/brkpoint.h"
#include "tornel/util/ParameterHandler.h"

namespace {

// A break-point file of (time, value) lines.
std::string bpfFile(const char *name, const char *lines)
{
  const std::string path = std::string(TORNEL_BINARY_DIR) + "/" + name;
  FILE *f = std::fopen(path.c_str(), "w");
  std::fputs(lines, f);
  std::fclose(f);
  return path;
}

TEST(ParameterLookup, ConstantsSlotsAndBreakPoints)
{
  trntest::roadInit();
  dorix::DoriXVectorDC<double> rt;
  // A constant whatever the time.
  ParameterHandler<false> c;
  c.mSpec = "0.25";
  ASSERT_TRUE(c.init_from_local(rt, 0, 1.0f));
  for (double t : {-5.0, 0.0, 1e6})
    EXPECT_EQ(c(t, rt), 0.25f);
  // A slot follows the vector; a slot past the vector gives the default.
  ParameterHandler<false> s;
  s.mSpec = "@2@";
  ASSERT_TRUE(s.init_from_local(rt, 0, 0.7f));
  ASSERT_EQ(rt.size(), 3);
  EXPECT_FLOAT_EQ(s(0, rt), 0.7f);
  rt[2] = 4.5;
  EXPECT_EQ(s(0, rt), 4.5f);
  dorix::DoriXVectorDC<double> shorter(1);
  EXPECT_FLOAT_EQ(s(0, shorter), 0.7f);

  struct Case {
    double t;
    float falseVariant;
    float trueVariant;
  };
  // (0, 1) (1, 3)
  const std::string a = bpfFile("lookup_a.bpf", "0 1\n1 3\n");
  ParameterHandler<false> fa;
  fa.mSpec = a;
  ASSERT_TRUE(fa.init_from_local(rt, 0, 0.0f));
  const Case ca[] = {{-1, 1.0f, 0}, {0.5, 2.0f, 0}, {1, 3.0f, 0}, {2, 3.0f, 0}};
  for (const Case &k : ca)
    EXPECT_FLOAT_EQ(fa(k.t, rt), k.falseVariant) << k.t;
  // (0, 0) (1, 4) (2, 4): a zero end gives 0 in the true variant.
  const std::string b = bpfFile("lookup_b.bpf", "0 0\n1 4\n2 4\n");
  ParameterHandler<false> fb;
  ParameterHandler<true> tb;
  fb.mSpec = tb.mSpec = b;
  ASSERT_TRUE(fb.init_from_local(rt, 0, 0.0f));
  ASSERT_TRUE(tb.init_from_local(rt, 0, 0.0f));
  const Case cb[] = {{0.5, 2.0f, 0.0f}, {1.5, 4.0f, 4.0f}, {0.9, 3.6f, 0.0f}, {0.1, 0.4f, 0.0f}};
  for (const Case &k : cb) {
    EXPECT_FLOAT_EQ(fb(k.t, rt), k.falseVariant) << k.t;
    EXPECT_FLOAT_EQ(tb(k.t, rt), k.trueVariant) << k.t;
  }
  // Going back in time restarts the search: the same as fresh look-ups.
  ParameterHandler<false> fresh;
  fresh.mSpec = b;
  fresh.init_from_local(rt, 0, 0.0f);
  EXPECT_FLOAT_EQ(fb(0.9, rt), fresh(0.9, rt));
  EXPECT_FLOAT_EQ(fb(0.1, rt), 0.4f);
  // A NaN time does not pin the search at the end for later look-ups.
  (void)fb(std::numeric_limits<double>::quiet_NaN(), rt);
  EXPECT_FLOAT_EQ(fb(0.5, rt), 2.0f);
  EXPECT_FLOAT_EQ(fb(0.1, rt), 0.4f);
}

TEST(ParameterLookup, MultiRowValues)
{
  MBPF<false> one;
  one.push_back(0, 3.0, 7.0);
  for (double x : {-1.0, 3.0, 100.0})
    EXPECT_EQ(one.getVal(0, x), 7.0) << x;
  MBPF<false> hold;
  hold.push_back(0, 0.0, 2.0);
  hold.push_back(0, 10.0, 0.0);
  hold.mZeroGaps = true;
  EXPECT_EQ(hold.getVal(0, 1.9), 2.0);
  EXPECT_EQ(hold.getVal(0, 2.1), 0.0);
  EXPECT_EQ(hold.getVal(0, 9.0), 0.0);
  hold.mZeroGaps = false;
  EXPECT_DOUBLE_EQ(hold.getVal(0, 2.5), 1.5);
  // Bisection over a longer row against linear interpolation.
  MBPF<false> row;
  for (int i = 0; i < 9; ++i)
    row.push_back(0, i * 0.5, std::sin(i));
  for (double x = 0.05; x < 4.0; x += 0.37) {
    const int i = int(x / 0.5);
    const double u = (x - i * 0.5) / 0.5;
    EXPECT_NEAR(row.getVal(0, x), (1 - u) * std::sin(i) + u * std::sin(i + 1), 1e-12) << x;
  }
}

} // namespace
