// "kelo.pws" and "kelo.dtw" end to end through maxhost: created by class name
// over a "kelo" container that reads gestures made by numpy, checked against
// the true progress of a replay (particle filter, several runs, each seeded
// anew) and against a naive numpy time warping (exact path and cost).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "maxhost_lines.h"
#include "testing/python.h"
#include "testing/run.h"
#include "testing/tempdir.h"

namespace {

using gesturetest::numbersAfter;

// Three 2-D gestures of 60 frames written as track files g1..g3.txt; out:
// the frames of gesture 2.
std::string gestures(const std::string &dir)
{
  return "d = '" + dir + R"('
n = 60
t = np.arange(n) / (n - 1)
gs = [np.c_[np.cos(2 * np.pi * t), np.sin(2 * np.pi * t)],
      np.c_[2 * t, -t],
      np.c_[t, 0.5 * np.sin(12 * t)]]
for k, g in enumerate(gs):
    np.savetxt(d + '/g%d.txt' % (k + 1), g.astype(np.float32), fmt='%.9g')
out = gs[1].astype(np.float32)
)";
}

TEST(PwsMaxhost, FollowsAReplayWithinTheTrueProgressOverSeveralRuns)
{
  tavotest::TempFolder dir;
  const std::vector<double> live = tavotest::numpy(gestures(dir.path()), {});
  ASSERT_EQ(live.size(), 120u);
  std::string script =
      "obj c kelo pwsplay\nsend c read " + dir.file("g1.txt") +
      " @name motion\nsend c readappend " + dir.file("g2.txt") +
      " @name motion\nsend c readappend " + dir.file("g3.txt") +
      " @name motion\nobj p kelo.pws pwsplay motion\nsend p train\nsend p follow\n";
  char b[64];
  for (size_t f = 0; f < 60; ++f) {
    std::snprintf(b, sizeof b, "send p list %.9g %.9g\n", live[2 * f], live[2 * f + 1]);
    script += b;
  }
  // The true progress of frame f of the replayed template.
  const std::vector<double> truth = tavotest::numpy("out = np.arange(60) / 59.0", {});
  ASSERT_EQ(truth.size(), 60u);
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const auto r = tavotest::runMaxhostScript(script);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto alignment = numbersAfter(r.out, "p[1]: alignment "),
               likelihoods = numbersAfter(r.out, "p[0]: likelihoods ");
    ASSERT_EQ(alignment.size(), 60u) << r.out;
    ASSERT_EQ(likelihoods.size(), 60u);
    double worst = 0;
    for (size_t f = 0; f < 60; ++f) {
      ASSERT_EQ(alignment[f].size(), 3u);
      worst = std::max(worst, std::fabs(alignment[f][1] - truth[f]));
    }
    EXPECT_LT(worst, 0.12) << "template 2 stays near the replay's progress";
    const std::vector<double> &p = likelihoods.back();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_GT(p[1], p[0]);
    EXPECT_GT(p[1], p[2]);
  }
}

// Naive time warping of every column of a query (buffer 2) against a reference
// (buffer 1): a horizontal or vertical step weighs 1.5, ties of the path go
// diagonal, then the step in the query, then the step in the reference.
// ins[0] = seed, T, U, path column; out = the costs, then the path's pairs.
const char *kDtw = R"(
seed, T, U, col = [int(v) for v in ins[0]]
rng = np.random.default_rng(seed)
t = np.arange(T) / max(T - 1, 1)
ref = np.c_[np.sin(3 * t), t * t].astype(np.float32)
u = np.sort(rng.uniform(0, 1, U)); u[0] = 0; u[-1] = 1
qry = (np.c_[np.sin(3 * u), u * u] + rng.normal(0, 0.02, (U, 2))).astype(np.float32)
np.savetxt(DIR + '/ref.txt', ref, fmt='%.9g')
np.savetxt(DIR + '/qry.txt', qry, fmt='%.9g')
costs, path = [], []
for j in range(2):
    q, r = qry[:, j].astype(np.float64), ref[:, j].astype(np.float64)
    n, m = len(q), len(r)
    D = np.full((n + 1, m + 1), np.inf); D[0, 0] = 0
    for i in range(1, n + 1):
        for k in range(1, m + 1):
            left, diag, up = D[i, k - 1], D[i - 1, k - 1], D[i - 1, k]
            w = 1.0 if diag <= left and diag <= up else 1.5
            D[i, k] = min(left, diag, up) + w * (q[i - 1] - r[k - 1]) ** 2
    costs.append(D[n, m])
    if j == col:
        i, k = n - 1, m - 1
        p = [(i, k)]
        while (i, k) != (0, 0):
            if i == 0: k -= 1
            elif k == 0: i -= 1
            else:
                best = (i - 1, k - 1)
                for c in [(i - 1, k), (i, k - 1)]:
                    if D[c[0] + 1, c[1] + 1] < D[best[0] + 1, best[1] + 1]: best = c
                i, k = best
            p.append((i, k))
        path = p[::-1]
out = np.concatenate([costs, np.ravel(path)])
)";

TEST(DtwMaxhost, PathAndCostEqualANaiveNumpyWarping)
{
  struct Case {
    int seed, T, U, column;
  };
  for (const Case &c : {Case{1, 12, 16, 0}, Case{2, 20, 14, 1}, Case{3, 1, 3, 0}, Case{4, 9, 9, 1}})
    [&] {
      SCOPED_TRACE("seed " + std::to_string(c.seed));
      tavotest::TempFolder dir;
      const std::vector<double> model =
          tavotest::numpy("DIR = '" + dir.path() + "'\n" + kDtw,
                          {{static_cast<float>(c.seed), static_cast<float>(c.T),
                            static_cast<float>(c.U), static_cast<float>(c.column)}});
      ASSERT_GT(model.size(), 2u);
      const std::string results = dir.file("results.txt");
      const std::string script = "obj c kelo dtwplay\nsend c read " + dir.file("ref.txt") +
                                 " @name motion\nsend c readappend " + dir.file("qry.txt") +
                                 " @name motion\nobj d kelo.dtw dtwplay dtwplay @trackid motion\n"
                                 "send d getPath 2 1 " +
                                 std::to_string(c.column) + "\nsend c writetrack 2 dtw_results " +
                                 results + "\n";
      const auto r = tavotest::runMaxhostScript(script);
      ASSERT_EQ(r.status, 0) << r.err;
      std::vector<double> path;
      bool started = false;
      for (const auto &l : tavotest::lines(r.out)) {
        if (l == "d[0]: Alignment path ") {
          started = true;
          continue;
        }
        if (started && l.rfind("d[0]:  ", 0) == 0) {
          std::istringstream in(l.substr(7));
          double i, m;
          if (in >> i >> m) {
            path.push_back(i);
            path.push_back(m);
          }
        }
      }
      EXPECT_TRUE(started) << r.out;
      EXPECT_EQ(path, std::vector<double>(model.begin() + 2, model.end())) << r.out;
      const auto costs = numbersAfter(tavotest::readFile(results) + "\n", "");
      ASSERT_GE(costs.size(), 2u) << tavotest::readFile(results);
      for (size_t j = 0; j < 2; ++j) {
        ASSERT_EQ(costs[j].size(), 1u);
        EXPECT_EQ(costs[j][0], static_cast<double>(static_cast<float>(model[j]))) << "column " << j;
      }
    }();
}

} // namespace
