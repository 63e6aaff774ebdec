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

// Offset, step and count of the selected elements within a frame.
long selection(const KeLoTrackSt *t, int row, int column, long *offset, long *step)
{
  int R = t->mxRows, K = t->mxCols;
  if (row == KELO_ALL && column == KELO_ALL) {
    *offset = 0;
    *step = 1;
    return (long)R * K;
  }
  if (row == KELO_ALL) {
    *offset = std::min(std::max(column, 0), K - 1);
    *step = K;
    return R;
  }
  int r = std::min(std::max(row, 0), R - 1);
  if (column == KELO_ALL) {
    *offset = (long)K * r;
    *step = 1;
    return K;
  }
  *offset = (long)K * r + std::min(std::max(column, 0), K - 1);
  *step = 1;
  return 1;
}

int output(Stat stat, KeLoTrackSt *t, int row, int column, void *outlet, long *capacity,
           t_atom **buffer, long prefixCount, const t_atom *prefix)
{
  if (!t || !t->mxData || t->mxRows * t->mxCols <= 0)
    return 1;
  long offset, step;
  long n = selection(t, row, column, &offset, &step);
  if (n <= 0)
    return 1;
  long reserve = std::max(prefixCount, 1L);
  if (!grow(capacity, buffer, reserve + n))
    return 1;
  t_atom *data = *buffer + reserve;
  if (t->size <= 0) {
    // Only the symbol that stands for no data.
    atom_setsym(data - 1, gensym(kNoData[stat]));
    return maxKelo_outputAtoms(outlet, 1, data - 1, 0, nullptr);
  }
  long E = (long)t->mxRows * t->mxCols;
  int N = t->size;
  const float *v = t->mxData;
  std::vector<float> copy;
  for (long e = 0; e < n; ++e) {
    long h = offset + e * step;
    double result = 0;
    switch (stat) {
    case kMean:
    case kStdDev: {
      double sum = 0, squares = 0;
      for (int j = 0; j < N; ++j) {
        double x = v[h + (long)j * E];
        sum += x;
        squares += x * x;
      }
      double m = sum / N, q = squares / N;
      result = stat == kMean ? m : (q > m * m ? std::sqrt(q - m * m) : 0.0);
      break;
    }
    case kMin:
      result = DBL_MAX;
      for (int j = 0; j < N; ++j)
        result = std::min(result, (double)v[h + (long)j * E]);
      break;
    case kMax:
      result = -DBL_MAX;
      for (int j = 0; j < N; ++j)
        result = std::max(result, (double)v[h + (long)j * E]);
      break;
    case kMedian:
      copy.resize((size_t)N);
      for (int j = 0; j < N; ++j)
        copy[(size_t)j] = v[h + (long)j * E];
      result = osk_selection(copy.data(), (unsigned)N, (float)((N - 1) * 0.5));
      break;
    }
    atom_setfloat(&data[e], result);
  }
  return maxKelo_outputAtoms(outlet, n, data, prefixCount, prefix);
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
  output(stat, t, row, column, outlet, capacity, buffer, 1, &prefix);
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
