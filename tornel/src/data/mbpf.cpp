// MBPF: keyed rows of points.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "tornel/data/brkpoint.h"
#include "tornel/util/langmessages.h"
#include "tornel/util/paramfiles.h"

// mTimes and mValues are parallel, so each accepted point adds one entry to both. Equal times are
// allowed; a time before the last one is reported with the file name.
template <bool Skip> void MBPF<Skip>::append(int row, double t, double v, const char *fileName)
{
  dorix::DoriXVectorDC<double> &times = mTimes[static_cast<std::size_t>(row)];
  if (times.size() > 0 && times[times.size() - 1] > t)
    MessageDie(LookupMessage("general:badtimeorder2"), fileName, times[times.size() - 1], t);
  times.push_back(t);
  mValues[static_cast<std::size_t>(row)].push_back(v);
}

template <bool Skip> void MBPF<Skip>::initFromFileOrConst(const char *text)
{
  mRowKeys.push_back(0);
  mTimes.resize(static_cast<std::size_t>(mRowKeys.size()));
  mValues.resize(static_cast<std::size_t>(mRowKeys.size()));
  const char *s = text ? text : "";
  char *end = nullptr;
  const double number = std::strtod(s, &end);
  // Text that is a number to its last character becomes one point at time 0, which getVal returns
  // for every t. Anything else is opened as a parameter file.
  if (*s && end && *end == '\0') {
    if (!(Skip && number == 0))
      append(0, 0.0, number, s);
  } else {
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> f(openParamFile(s, false), std::fclose);
    if (f) {
      while (char *line = next_line(f.get())) {
        const char *cursor = line;
        double t = 0, v = 0;
        next_number(&cursor, &t, 2, true);
        next_number(&cursor, &v, 2, true);
        // Zero values are left out but must still respect the time order. Rows (0, 5), (1, 0), (2,
        // 5) keep the first and last, so getVal at 1 interpolates to 5. If every value is zero,
        // the row stays empty and the check at the end reports it.
        if (Skip && v == 0) {
          const auto &times = mTimes[0];
          if (times.size() > 0 && times[times.size() - 1] > t)
            MessageDie(LookupMessage("general:badtimeorder2"), s, times[times.size() - 1], t);
          continue;
        }
        append(0, t, v, s);
      }
    }
  }
  if (mTimes.empty() || mTimes[0].size() == 0)
    MessageDie("\n*** ERROR: %s\n", LookupMessage("brkpf:fileempty"));
}

template <bool Skip> double MBPF<Skip>::getVal(int row, double t) const
{
  if (row < 0 || static_cast<std::size_t>(row) >= mTimes.size() ||
      mTimes[static_cast<std::size_t>(row)].size() == 0)
    throw trn_2_103_6::InternalError("MBPF:getVal:: no points in row " + std::to_string(row), -1);
  const auto &T = mTimes[static_cast<std::size_t>(row)];
  const auto &V = mValues[static_cast<std::size_t>(row)];
  const int n = T.size();
  // Outside the stored times the end values are held, which also leaves t strictly inside for the
  // search below.
  if (n == 1 || t >= T[n - 1])
    return V[n - 1];
  if (t <= T[0])
    return V[0];
  int lo, hi;
  // The last segment is tried directly, sparing the search when t lies near the end.
  if (t >= T[n - 2]) {
    lo = n - 2;
    hi = n - 1;
  } else {
    lo = 0;
    hi = n - 1;
    // T[lo] < t <= T[hi] holds throughout, and the loop ends on neighbours.
    while (hi - lo > 1) {
      const int mid = (lo + hi) / 2;
      if (T[mid] >= t)
        hi = mid;
      else
        lo = mid;
    }
  }
  const double t0 = T[lo], t1 = T[hi], y0 = V[lo], y1 = V[hi];
  // Next to a zero there is no ramp: the non-zero value is held for the nearest fifth of the
  // segment and the rest is 0. From (0, 5) to (10, 0), t = 1 gives 5 and t = 3 gives 0.
  if (mZeroGaps && (y0 == 0 || y1 == 0)) {
    if (y0 != 0 && t - t0 < 0.2 * (t1 - t0))
      return y0;
    if (y1 != 0 && t1 - t < 0.2 * (t1 - t0))
      return y1;
    return 0;
  }
  // Coinciding times would divide by zero, so they yield the earlier value.
  if (t1 - t0 > 2.220446049250313e-16)
    return ((t1 - t) * y0 + (t - t0) * y1) / (t1 - t0);
  return y0;
}

// Creates row 0 on first use. A key without an entry in mKeyToRow, or one mapped to a row that
// does not exist, also lands in row 0.
template <bool Skip> void MBPF<Skip>::push_back(int key, double t, double v)
{
  if (mTimes.empty()) {
    mRowKeys.push_back(0);
    mTimes.resize(1);
    mValues.resize(1);
  }
  const int row = key >= 0 && key < mKeyToRow.size() ? mKeyToRow[key] : 0;
  const std::size_t r = row >= 0 && static_cast<std::size_t>(row) < mTimes.size() ? row : 0;
  auto &times = mTimes[r];
  if (times.size() > 0 && times[times.size() - 1] > t)
    throw trn_2_103_6::InternalError(
        CreateMessageString(
            mMessage, "MBPF:push_back:: try to add a breakpoint at x=%f before the end x=%f\n", t,
            times[times.size() - 1]),
        -1);
  times.push_back(t);
  mValues[r].push_back(v);
}

// The member templates are defined in this source file, so other files can link only against the
// two forms instantiated here.
template class MBPF<true>;
template class MBPF<false>;
