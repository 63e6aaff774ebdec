// Per-element statistics over all frames of a track (mean, median, standard
// deviation, minimum, maximum), sent like the other track output.
#include "kelo/keloMessages.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "osk/osk_stats.h"

#include "keloSupport.h"

using namespace keloSupport;

namespace {

enum Stat { kMean, kMedian, kStdDev, kMin, kMax };
const char *kNoData[] = {"nomean", "nomedian", "nostddev", "nomin", "nomax"};

// The rows of frame j that hold values.
int rowsOf(const KeLoTrackSt *t, int j)
{
  return t->mxVarRows ? std::max(0, std::min(t->mxVarRows[j], t->mxRows)) : t->mxRows;
}

// The selected elements as (row, column) of a frame; a row beyond a frame's
// own rows stands for its last row. All rows of a var-rows track are the rows
// that some frame has.
struct Selected {
  int row; // KELO_ALL: the element's own row
  int elementRow, column;
};

std::vector<Selected> selection(const KeLoTrackSt *t, int row, int column)
{
  int R = t->mxRows, K = t->mxCols;
  if (t->mxVarRows) {
    int used = 0;
    for (int j = 0; j < t->size; ++j)
      used = std::max(used, rowsOf(t, j));
    R = t->size > 0 ? used : R;
  }
  std::vector<Selected> v;
  int c0 = column == KELO_ALL ? 0 : std::min(std::max(column, 0), K - 1);
  int c1 = column == KELO_ALL ? K : c0 + 1;
  if (row == KELO_ALL) {
    for (int r = 0; r < R; ++r)
      for (int c = c0; c < c1; ++c)
        v.push_back({KELO_ALL, r, c});
  } else {
    for (int c = c0; c < c1; ++c)
      v.push_back({std::max(row, 0), 0, c});
  }
  return v;
}

// The values of one selected element over the frames that have it.
void elementValues(const KeLoTrackSt *t, const Selected &s, std::vector<float> &out)
{
  out.clear();
  long E = keloTrack_getValuesPerFrame(t);
  for (int j = 0; j < t->size; ++j) {
    int rows = rowsOf(t, j);
    if (rows <= 0 || (s.row == KELO_ALL && s.elementRow >= rows))
      continue;
    int r = s.row == KELO_ALL ? s.elementRow : std::min(s.row, rows - 1);
    out.push_back(t->mxData[(long)j * E + (long)r * t->mxCols + s.column]);
  }
}

int output(Stat stat, KeLoTrackSt *t, int row, int column, void *outlet, long *capacity,
           t_atom **buffer, long prefixCount, const t_atom *prefix)
{
  if (!t || keloTrack_getValuesPerFrame(t) <= 0)
    return 1;
  std::vector<Selected> selected = selection(t, row, column);
  long n = (long)selected.size();
  long reserve = std::max(prefixCount, 1L);
  if (!grow(capacity, buffer, reserve + std::max(n, 1L)))
    return 1;
  t_atom *data = *buffer + reserve;
  std::vector<float> v;
  long k = 0;
  for (const Selected &s : selected) {
    elementValues(t, s, v);
    if (v.empty())
      continue;
    const int N = (int)v.size();
    double result = 0;
    switch (stat) {
    case kMean:
    case kStdDev: {
      double sum = 0, squares = 0;
      for (float x : v) {
        sum += x;
        squares += (double)x * x;
      }
      double m = sum / N, q = squares / N;
      result = stat == kMean ? m : (q > m * m ? std::sqrt(q - m * m) : 0.0);
      break;
    }
    case kMin:
      result = DBL_MAX;
      for (float x : v)
        result = std::min(result, (double)x);
      break;
    case kMax:
      result = -DBL_MAX;
      for (float x : v)
        result = std::max(result, (double)x);
      break;
    case kMedian:
      result = osk_selection(v.data(), (unsigned)N, (float)((N - 1) * 0.5));
      break;
    }
    atom_setfloat(&data[k++], result);
  }
  if (k == 0) {
    // Only the symbol that stands for no data.
    atom_setsym(data - 1, gensym(kNoData[stat]));
    return maxKelo_outputAtoms(outlet, 1, data - 1, 0, nullptr);
  }
  return maxKelo_outputAtoms(outlet, k, data, prefixCount, prefix);
}

// "<stat> buffer track [row] [column]": rows and columns from 1, all by default.
void statMessage(Stat stat, MaxKelo *x, t_symbol *msg, void *outlet, long *capacity,
                 t_atom **buffer, long argc, t_atom *argv)
{
  KeLoTrackSt *t = retainedTrack(x, msg, argc, argv);
  if (!t)
    return;
  int row = selectionArg(argc, argv, 2), column = selectionArg(argc, argv, 3);
  t_atom prefix;
  atom_setsym(&prefix, msg);
  ClipReport report;
  output(stat, t, row, column, outlet, capacity, buffer, 1, &prefix);
  report.warn(x, msg);
  keloTrack_release(t);
}

} // namespace

#define KELO_STAT(fn, stat)                                                                        \
  int fn(KeLoTrackSt *t, int row, int column, void *outlet, long *capacity, t_atom **buffer,       \
         long prefixCount, const t_atom *prefix)                                                   \
  {                                                                                                \
    return output(stat, t, row, column, outlet, capacity, buffer, prefixCount, prefix);            \
  }
KELO_STAT(keloTrack_outputMean, kMean)
KELO_STAT(keloTrack_outputMedian, kMedian)
KELO_STAT(keloTrack_outputStdDev, kStdDev)
KELO_STAT(keloTrack_outputMin, kMin)
KELO_STAT(keloTrack_outputMax, kMax)
#undef KELO_STAT

void maxKelo_statMessage(MaxKelo *x, t_symbol *msg, void *outlet, long *capacity, t_atom **buffer,
                         long argc, t_atom *argv)
{
  const char *names[] = {"mean", "median", "stddev", "min", "max"};
  for (int s = 0; s < 5; ++s)
    if (msg == gensym(names[s]))
      return statMessage((Stat)s, x, msg, outlet, capacity, buffer, argc, argv);
}
