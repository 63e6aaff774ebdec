// Dynamic time warping between two tracks, column by column, with per-column
// lists of the k smallest costs and the alignment path of one column.
#ifndef KELOGESTURE_DTW_H
#define KELOGESTURE_DTW_H

#include <utility>
#include <vector>

namespace kelodtw {

struct Entry {
  double cost;
  double buffer;
};
typedef std::vector<std::vector<Entry>> Results;
typedef std::vector<std::pair<int, int>> Path;

// W lists of k entries (+inf, +inf).
void initResults(Results &results, int columns, int k);

// Replaces the entry of the largest cost (the first among equals) when cost is smaller.
void offer(std::vector<Entry> &list, double cost, double buffer);

// Sorts a list by increasing cost.
void sortList(std::vector<Entry> &list);

enum Status { Ok = 0, EmptyTrack = 1, TooLarge = 2 };

// Tracks: frames of `columns` values each (row-major). For each column j of the
// query (the other track read with the same stride) the cost D[T][U] is offered
// to results[j] with `buffer`; when j == pathColumn, *path receives its path.
// Results are left untouched unless the status is Ok.
Status compute(Results &results, const float *query, int T, const float *other, int U, int columns,
               double buffer, int pathColumn, Path *path);

// One column: cost, and the path when wanted. False when the matrix cannot be had.
bool columnCost(const double *q, int T, const double *r, int U, double &cost, Path *path);

} // namespace kelodtw

#endif
