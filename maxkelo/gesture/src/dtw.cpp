/*
 * Scores two tracks by dynamic time warping, one column at a time, and keeps the k lowest costs of
 * each column. Call initResults first, then compute once per pair, then sortList, because offer
 * leaves a list unordered. compute unpacks a column into doubles and columnCost fills the
 * cumulative matrix. Costs are offered after all columns have succeeded, so a refused pair leaves
 * results as they were.
 */
#include "kelogesture/dtw.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>

namespace kelodtw {

namespace {
const double kInf = std::numeric_limits<double>::infinity();
// Largest cumulative matrix taken (doubles): beyond it the pair is refused as too large.
const size_t kMaxCells = size_t(1) << 28;
} // namespace

void initResults(Results &results, int columns, int k)
{
  results.assign(columns > 0 ? columns : 0,
                 std::vector<Entry>(k > 0 ? static_cast<size_t>(k) : 0, Entry{kInf, kInf}));
}

void offer(std::vector<Entry> &list, double cost, double buffer)
{
  if (list.empty())
    return;
  // The largest stored cost gives way, and only to a strictly smaller one, so ties keep the
  // earlier entry.
  size_t worst = 0;
  for (size_t i = 1; i < list.size(); ++i)
    if (list[i].cost > list[worst].cost)
      worst = i;
  if (cost < list[worst].cost)
    list[worst] = Entry{cost, buffer};
}

void sortList(std::vector<Entry> &list)
{
  std::stable_sort(list.begin(), list.end(),
                   [](const Entry &a, const Entry &b) { return a.cost < b.cost; });
}

bool columnCost(const double *q, int T, const double *r, int U, double &cost, Path *path)
{
  // Row 0 and column 0 are borders. Dividing the limit by rows avoids computing a product that
  // could overflow.
  const size_t rows = static_cast<size_t>(T) + 1, cols = static_cast<size_t>(U) + 1;
  if (rows == 0 || cols > kMaxCells / rows)
    return false;
  std::vector<double> D;
  try {
    D.assign(rows * cols, kInf);
  } catch (const std::bad_alloc &) {
    return false;
  }
  auto at = [&](size_t i, size_t m) -> double & { return D[i * cols + m]; };
  // With every other border cell infinite, each path must start at the first frame of both tracks.
  at(0, 0) = 0.0;
  for (size_t i = 1; i < rows; ++i)
    for (size_t m = 1; m < cols; ++m) {
      const double left = at(i, m - 1), diagonal = at(i - 1, m - 1), up = at(i - 1, m);
      const double d = q[i - 1] - r[m - 1];
      // A step that repeats a frame costs half as much again. For q={2}, r={1,2,3} the sum is 1 +
      // 0 + 1.5 = 2.5.
      const double w = (diagonal <= left && diagonal <= up) ? 1.0 : 1.5;
      at(i, m) = std::min({left, diagonal, up}) + w * d * d;
    }
  cost = at(rows - 1, cols - 1);
  if (path) {
    path->clear();
    int i = T - 1, m = U - 1;
    path->emplace_back(i, m);
    auto K = [&](int a, int b) {
      return at(static_cast<size_t>(a) + 1, static_cast<size_t>(b) + 1);
    };
    while (i != 0 || m != 0) {
      if (i == 0) {
        --m;
      } else if (m == 0) {
        --i;
      } else {
        // Backtracking re-reads the costs, diagonal first on ties as in the weighting; K skips the
        // border.
        const double kd = K(i - 1, m - 1), kq = K(i - 1, m), kr = K(i, m - 1);
        if (kd <= kq && kd <= kr) {
          --i;
          --m;
        } else if (kq <= kr) {
          --i;
        } else {
          --m;
        }
      }
      path->emplace_back(i, m);
    }
    std::reverse(path->begin(), path->end());
  }
  return true;
}

Status compute(Results &results, const float *query, int T, const float *other, int U, int columns,
               double buffer, int pathColumn, Path *path)
{
  if (T <= 0 || U <= 0)
    return EmptyTrack;
  std::vector<double> q(static_cast<size_t>(T)), r(static_cast<size_t>(U));
  std::vector<double> costs(columns > 0 ? static_cast<size_t>(columns) : 0);
  Path columnPath;
  for (int j = 0; j < columns; ++j) {
    for (int i = 0; i < T; ++i)
      q[i] = query[static_cast<size_t>(i) * columns + j];
    for (int m = 0; m < U; ++m)
      r[m] = other[static_cast<size_t>(m) * columns + j];
    const bool wantPath = (j == pathColumn && path);
    if (!columnCost(q.data(), T, r.data(), U, costs[j], wantPath ? &columnPath : nullptr))
      return TooLarge;
    if (wantPath)
      *path = columnPath;
  }
  for (int j = 0; j < columns && j < static_cast<int>(results.size()); ++j)
    offer(results[j], costs[j], buffer);
  return Ok;
}

} // namespace kelodtw
