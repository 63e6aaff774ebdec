/*
 * Turns the text of a parameter into a value that can be read at a given time: a fixed number, a
 * slot of a per-frame vector written as "@n@", or a break-point file. An init method has to run
 * first and settles which of the three applies; operator() then tells them apart by an empty time
 * list and the slot index. Reads move a cached cursor even though operator() is const, so rising
 * times are cheap, but one handler must not be read from two threads at once.
 */
#include "tornel/util/ParameterHandler.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

namespace {

// Also true when nothing is left from position from onwards.
bool onlyOf(const std::string &s, std::size_t from, const char *allowed)
{
  return s.find_first_not_of(allowed, from) == std::string::npos;
}

} // namespace

template <bool Z> ParameterHandler<Z>::~ParameterHandler()
{
  // mTimes and mValues point into this list and are dead once it is freed.
  bpf_FreeBreakPoint(mBreakPoint);
  mBound = false;
}

template <bool Z>
bool ParameterHandler<Z>::init_nosc_from_local(dorix::DoriXVectorDC<double> &params, int channel,
                                               float def)
{
  const std::string &s = mSpec;
  if (s.empty())
    return mBound;
  if (s.front() == '@' && s.back() == '@' && onlyOf(s, 1, "@ 0123456789")) {
    // The number after the first "@", as atoi reads it, bounded.
    std::size_t i = 1;
    while (i < s.size() && s[i] == ' ')
      ++i;
    long slot = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      slot = slot * 10 + (s[i] - '0');
      // Tested after each digit, so a long digit string stops at the first value past the limit.
      if (slot > kMaxSlot)
        throw trn_2_103_6::ParameterError(
            "<<ParameterHandler>>",
            "real-time parameter slot of \"" + s + "\" is above " + std::to_string(kMaxSlot), -1);
    }
    mSlot = static_cast<int>(slot);
    if (params.size() < mSlot + 1) {
      const int old = params.size();
      params.resize(mSlot + 1);
      // Slots created by the growth read as NaN until they are set: "@12@" on an empty vector
      // makes 13 slots, 0 to 11 NaN and 12 holding def.
      for (int k = old; k <= mSlot; ++k)
        params[k] = std::numeric_limits<double>::quiet_NaN();
    }
    params[mSlot] = def;
    mConstant = def; // read when the slot lies past a frame's vector
    mBound = true;
    return true;
  }
  // Text made only of these characters counts as a number, so a break-point file named "1.5" is
  // never opened.
  if (onlyOf(s, 0, "0123456789.eE+-")) {
    mConstant = static_cast<float>(std::atof(s.c_str()));
    mBound = true;
    return true;
  }
  // A handler that is already bound keeps its list and does not load the file again.
  if (!mBound) {
    BreakPoint *list = bpf_LoadBreakPoint(s.c_str(), channel);
    if (!list)
      list = bpf_LoadBreakPoint(s.c_str(), -1);
    if (!list || list->nb == 0) {
      bpf_FreeBreakPoint(list);
      MessageDie(LookupMessage("general:bpffilereaderror"), s, channel);
    }
    mBreakPoint = list;
    // The views point into the list's arrays (assigning a view would write
    // through it).
    mTimes.data = bpf_GetBreakPointVectX(list);
    mValues.data = bpf_GetBreakPointVectY(list);
    mTimes.length = mValues.length = bpf_GetBreakPointNb(list);
    mTimes.column = mValues.column = false;
    mTimes.text = mValues.text = false;
    mBound = true;
  }
  // Equal neighbours pass and form a jump: with times 0, 1, 1, 2 a read at 1 starts from the
  // second of the two points.
  for (int i = 1; i < mTimes.size(); ++i)
    if (mTimes[i] < mTimes[i - 1])
      throw trn_2_103_6::ParameterFileError(
          "<<ParameterHandler>>",
          CreateMessageString(mMessage, LookupMessage("general:badtimeorder"), s), -1);
  return mBound;
}

template <bool Z>
bool ParameterHandler<Z>::init_from_local(dorix::DoriXVectorDC<double> &params, int channel,
                                          float def)
{
  // False comes back only for an empty text on an unbound handler; then def becomes the constant.
  if (init_nosc_from_local(params, channel, def))
    return mBound;
  mConstant = def;
  mBound = true;
  return true;
}

template <bool Z>
float ParameterHandler<Z>::operator()(double t, const dorix::DoriXVectorDC<double> &params) const
{
  const int count = mTimes.size();
  if (count == 0) {
    if (mSlot < 0 || mSlot >= params.size())
      return mConstant;
    return static_cast<float>(params[mSlot]);
  }
  int i = mLastIndex;
  // Negated so that a NaN time, here or cached, restarts the search rather
  // than pinning it at the end.
  if (!(t >= mLastTime))
    i = 0;
  // Stops with i as the number of leading times not above t, so t lies from mTimes[i - 1] up to,
  // but not including, mTimes[i].
  while (i < count && !(t < mTimes[i]))
    ++i;
  mLastIndex = i;
  mLastTime = t;
  if (i == 0)
    return mValues[0];
  if (i == count)
    return mValues[count - 1];
  const double t0 = mTimes[i - 1], t1 = mTimes[i], y0 = mValues[i - 1], y1 = mValues[i];
  // With Z set, a segment with a zero at either end reads as zero throughout instead of as a ramp.
  if (Z && (y1 == 0 || y0 == 0))
    return 0.0f;
  // Points this close together, relative to t1, would make the division below unstable.
  if (1.1920929e-7 * t1 >= t1 - t0)
    return static_cast<float>(y1);
  // Linear interpolation: points (1, 10) and (3, 20) read at 2 give (1 * 20 + 1 * 10) / 2 = 15.
  return static_cast<float>(((t - t0) * y1 + (t1 - t) * y0) / (t1 - t0));
}

template class ParameterHandler<false>;
template class ParameterHandler<true>;
