// Break-point functions and keyed rows against numpy.interp on random
// functions with jumps, evaluated at increasing, decreasing and random times;
// the value at each jump from either side; empty rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "testing/python.h"
#include "testing/thrown.h"
#include "tornel/data/brkpoint.h"

namespace {

struct RandomFunction {
  std::vector<float> x, y;
  std::vector<std::size_t> jumps; // index of the first point of each jump
};

// Times grow by random steps; about one point in five repeats the time
// before it (a jump).
RandomFunction randomFunction(std::mt19937 &rng, int n)
{
  std::uniform_real_distribution<float> step(0.01f, 0.5f), value(-100.0f, 100.0f);
  std::uniform_int_distribution<int> die(0, 4);
  RandomFunction f;
  float t = -1.0f;
  for (int i = 0; i < n; ++i) {
    // Pairs only: the point before must not close a jump itself.
    const bool pairs = f.jumps.empty() || f.jumps.back() + 2 != f.x.size();
    if (i > 0 && pairs && die(rng) == 0)
      f.jumps.push_back(f.x.size() - 1);
    else
      t += step(rng);
    f.x.push_back(t);
    f.y.push_back(value(rng));
  }
  return f;
}

std::vector<float> queries(std::mt19937 &rng, const RandomFunction &f, int n)
{
  std::uniform_real_distribution<float> u(f.x.front() - 1.0f, f.x.back() + 1.0f);
  std::vector<float> q;
  while (static_cast<int>(q.size()) < n) {
    const float t = u(rng);
    if (std::find(f.x.begin(), f.x.end(), t) == f.x.end())
      q.push_back(t);
  }
  return q;
}

} // namespace

TEST(BrkpointNumpy, RandomFunctionsWithJumps)
{
  std::mt19937 rng(64);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const RandomFunction rf = randomFunction(rng, 60);
    ASSERT_FALSE(rf.jumps.empty());
    std::vector<float> q = queries(rng, rf, 400);
    std::vector<float> up = q, down = q;
    std::sort(up.begin(), up.end());
    std::sort(down.rbegin(), down.rend());
    const std::vector<std::vector<float>> orders = {up, down, q};
    for (std::size_t o = 0; o < orders.size(); ++o) {
      SCOPED_TRACE(o);
      const std::vector<double> ref =
          tavotest::numpy("x = ins[0].astype(np.float64); y = ins[1].astype(np.float64)\n"
                          "out = np.interp(ins[2].astype(np.float64), x, y)",
                          {rf.x, rf.y, orders[o]});
      ASSERT_EQ(ref.size(), orders[o].size());
      BPF f;
      for (std::size_t i = 0; i < rf.x.size(); ++i)
        f.push_back(rf.x[i], rf.y[i]);
      MBPF<false> m;
      for (std::size_t i = 0; i < rf.x.size(); ++i)
        m.push_back(0, rf.x[i], rf.y[i]);
      for (std::size_t i = 0; i < ref.size(); ++i) {
        const double t = orders[o][i];
        const bool left = (i & 1) != 0;
        ASSERT_NEAR(f(t, left), ref[i], 1e-9) << t;
        ASSERT_NEAR(m.getVal(0, t), ref[i], 1e-9) << t;
      }
      // At a jump: the value before it from the left, after it from the
      // right, whatever the evaluation position was.
      for (std::size_t j : rf.jumps) {
        const double t = rf.x[j];
        EXPECT_EQ(f(t, true), rf.y[j]) << t;
        EXPECT_EQ(f(t, false), rf.y[j + 1]) << t;
        EXPECT_EQ(f(t + 1e3, true), rf.y.back());
        EXPECT_EQ(f(t, false), rf.y[j + 1]) << t;
        EXPECT_EQ(f(t, true), rf.y[j]) << t;
      }
    }
  }
}

TEST(BrkpointNumpy, KeyedRowsAgainstInterp)
{
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> step(0.001f, 0.2f), value(0.0f, 1.0f);
  std::vector<float> x, y;
  float t = 0;
  for (int i = 0; i < 200; ++i) {
    t += step(rng);
    x.push_back(t);
    y.push_back(value(rng));
  }
  std::uniform_real_distribution<float> u(-1.0f, t + 1.0f);
  std::vector<float> q(500);
  for (float &v : q)
    v = u(rng);
  const std::vector<double> ref =
      tavotest::numpy("out = np.interp(ins[2].astype(np.float64), ins[0].astype(np.float64), "
                      "ins[1].astype(np.float64))",
                      {x, y, q});
  ASSERT_EQ(ref.size(), q.size());
  MBPF<false> m;
  m.mKeyToRow.push_back(0);
  m.mKeyToRow.push_back(1);
  m.mRowKeys.push_back(0);
  m.mRowKeys.push_back(1);
  m.mTimes.resize(2);
  m.mValues.resize(2);
  for (std::size_t i = 0; i < x.size(); ++i)
    m.push_back(1, x[i], y[i]);
  for (std::size_t i = 0; i < q.size(); ++i)
    ASSERT_NEAR(m.getVal(1, q[i]), ref[i], 1e-12) << q[i];
  // Row 0 holds no point: reading it is an internal error, not a read
  // before the row.
  EXPECT_EQ(tavotest::thrownText([&] { m.getVal(0, 1.0); }),
            "Tornel::InternalError::MBPF:getVal:: no points in row 0");
  EXPECT_EQ(tavotest::thrownText([&] { m.getVal(2, 1.0); }),
            "Tornel::InternalError::MBPF:getVal:: no points in row 2");
  try {
    m.getVal(-1, 0);
    ADD_FAILURE() << "no error";
  } catch (const trn_2_103_6::InternalError &e) {
    EXPECT_EQ(e.getCode(), -1);
  }
}
