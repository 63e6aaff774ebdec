/*
 * Checks the warping cost, the path and the k-best lists in three ways: hand-computed pairs,
 * direct offers to a list, and random tracks compared with a plain Python loop that applies the
 * same recurrence. Each test sizes its Results with initResults before calling compute or offer.
 * The Python side prints text, which parseNumbers turns back into doubles.
 */
#include "kelogesture/dtw.h"
#include "testing/python.h"
#include "testing/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

namespace {
// Reads up to the first token that is not a number; empty text gives an empty vector.
std::vector<double> parseNumbers(const std::string &text)
{
  std::vector<double> v;
  std::istringstream in(text);
  double x;
  while (in >> x)
    v.push_back(x);
  return v;
}
} // namespace

using kelodtw::Path;
using kelodtw::Results;

TEST(Dtw, SmallCasesCostsAndPaths)
{
  struct Case {
    std::vector<float> q, r;
    double cost;
    Path path;
  };
  // In the first case the walk back starts at (1,2), takes the diagonal of cost 0 to (0,1), then
  // can only go left. In the third, the lone query frame is matched with 1, 2 and 3: 1 + 0 + 1.5 =
  // 2.5.
  const Case cases[] = {
      {{0, 1}, {0, 0, 1}, 0.0, {{0, 0}, {0, 1}, {1, 2}}},
      {{3}, {1}, 4.0, {{0, 0}}},
      {{2}, {1, 2, 3}, 1.0 * 1 + 1.5 * 0 + 1.5 * 1, {{0, 0}, {0, 1}, {0, 2}}},
      {{1, 2, 3}, {1, 2, 3}, 0.0, {{0, 0}, {1, 1}, {2, 2}}},
  };
  for (const Case &c : cases) {
    Results res;
    // Two slots for one pair: the second must stay infinite.
    kelodtw::initResults(res, 1, 2);
    Path path;
    ASSERT_EQ(kelodtw::compute(res, c.q.data(), static_cast<int>(c.q.size()), c.r.data(),
                               static_cast<int>(c.r.size()), 1, 7.0, 0, &path),
              kelodtw::Ok);
    kelodtw::sortList(res[0]);
    EXPECT_DOUBLE_EQ(res[0][0].cost, c.cost);
    EXPECT_EQ(res[0][0].buffer, 7.0);
    EXPECT_TRUE(std::isinf(res[0][1].cost));
    EXPECT_EQ(path, c.path);
  }
}

TEST(Dtw, ListsKeepTheKSmallestAndEmptyTracksAreRefused)
{
  Results res;
  kelodtw::initResults(res, 1, 2);
  // From {inf, inf} the list becomes {5, inf}, {5, 3}, then {4, 3}, so only sorting puts 3 first.
  for (double c : {5.0, 3.0, 4.0})
    kelodtw::offer(res[0], c, c);
  kelodtw::sortList(res[0]);
  EXPECT_EQ(res[0][0].cost, 3.0);
  EXPECT_EQ(res[0][1].cost, 4.0);

  const float x = 1;
  // Zero query frames are refused before anything is offered, so the best cost is still 3.
  EXPECT_EQ(kelodtw::compute(res, &x, 0, &x, 1, 1, 0, -1, nullptr), kelodtw::EmptyTrack);
  EXPECT_EQ(res[0][0].cost, 3.0);
}

TEST(Dtw, RandomTracksEqualANaiveNumpyDtwExactly)
{
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int trial = 0; trial < 4; ++trial) {
    // T runs 5, 12, 19, 26 against U 9, 12, 15, 18, which covers a shorter, an equal and a longer
    // query.
    const int T = 5 + trial * 7, U = 9 + trial * 3, W = 2;
    std::vector<float> q(T * W), r(U * W);
    for (float &v : q)
      v = u(gen);
    for (float &v : r)
      v = u(gen);
    std::ostringstream s;
    // Nine significant digits are enough to restore a 32-bit float exactly.
    s.precision(9);
    s << "import numpy as np\nQ=np.array([";
    for (float v : q)
      s << v << ",";
    s << "],dtype=np.float32).reshape(" << T << "," << W << ").astype(np.float64)\nR=np.array([";
    for (float v : r)
      s << v << ",";
    s << "],dtype=np.float32).reshape(" << U << "," << W << ").astype(np.float64)\n"
      << "out=[]\n"
         "for j in range("
      << W
      << "):\n"
         "  q=Q[:,j];r=R[:,j];T=len(q);U=len(r)\n"
         "  D=np.full((T+1,U+1),np.inf);D[0,0]=0\n"
         "  for i in range(1,T+1):\n"
         "    for m in range(1,U+1):\n"
         "      l=D[i,m-1];d=D[i-1,m-1];up=D[i-1,m]\n"
         "      w=1.0 if (d<=l and d<=up) else 1.5\n"
         "      D[i,m]=min(l,d,up)+w*(q[i-1]-r[m-1])**2\n"
         "  out.append(D[T,U])\n"
         "  if j==1:\n"
         "    i,m=T-1,U-1;p=[(i,m)]\n"
         "    while (i,m)!=(0,0):\n"
         "      if i==0: m-=1\n"
         "      elif m==0: i-=1\n"
         "      else:\n"
         "        K=lambda a,b: D[a+1,b+1]\n"
         "        kd,kq,kr=K(i-1,m-1),K(i-1,m),K(i,m-1)\n"
         "        if kd<=kq and kd<=kr: i-=1;m-=1\n"
         "        elif kq<=kr: i-=1\n"
         "        else: m-=1\n"
         "      p.append((i,m))\n"
         "    p.reverse()\n"
         "print(' '.join(repr(float(c)) for c in out))\n"
         "print(' '.join('%d %d'%(a,b) for a,b in p))\n";
    // Flattened as cost of column 0, cost of column 1, then the path as i, m pairs, hence the
    // offsets 2 and 3 below.
    const std::vector<double> ref = [&] {
      std::istringstream in(tavotest::runPythonCode(s.str()).out);
      std::string l1, l2;
      std::getline(in, l1);
      std::getline(in, l2);
      std::vector<double> v = parseNumbers(l1);
      std::vector<double> p = parseNumbers(l2);
      v.insert(v.end(), p.begin(), p.end());
      return v;
    }();
    ASSERT_GE(ref.size(), 4u);
    Results res;
    kelodtw::initResults(res, W, 1);
    Path path;
    ASSERT_EQ(kelodtw::compute(res, q.data(), T, r.data(), U, W, 1.0, 1, &path), kelodtw::Ok);
    EXPECT_EQ(res[0][0].cost, ref[0]);
    EXPECT_EQ(res[1][0].cost, ref[1]);
    ASSERT_EQ(path.size() * 2, ref.size() - 2);
    for (size_t i = 0; i < path.size(); ++i) {
      EXPECT_EQ(path[i].first, static_cast<int>(ref[2 + 2 * i]));
      EXPECT_EQ(path[i].second, static_cast<int>(ref[3 + 2 * i]));
    }
  }
}
