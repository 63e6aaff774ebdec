// Binding a manipulation parameter set to its source and producing the
// record for a frame's time: real-time rows selected per frame, or file
// records read lazily, remembered by position and interpolated.
#include "tornel/envelope/EnvManipParamsBase.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "tornel/data/FrameHeader.h"
#include "tornel/kernel/trn.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/checked_size.h"
#include "tornel/util/langmessages.h"
#include "tornel/util/paramfiles.h"

namespace trn_internal {

namespace {

// Time given to mPrev while no earlier record exists. It lies so far below ordinary frame times
// that t < mPrev.mTime stays false and no rewind is started.
constexpr double kNewTime = -4.611686018427388e18;
// Values of one record at most.
constexpr std::int64_t kMaxRecordValues = std::int64_t(1) << 20;
// Real-time parameters at most.
constexpr int kMaxRtSlot = 65535;

// The slot of "@k@": the decimal integer after the first "@".
int rtSlot(const std::string &text)
{
  // In "@ 12 @" the digits end at index 4 and the next character that is no space is the "@" at
  // index 5, the last one, so the slot is 12. "@12x@" stops at the x and is refused, "@@" has no
  // digits.
  std::size_t i = 1;
  while (i < text.size() && text[i] == ' ')
    ++i;
  long slot = 0;
  std::size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    slot = slot * 10 + (text[i] - '0');
    // Tested after each digit, so slot stays at or below 655359 and a long digit string cannot
    // overflow it.
    if (slot > kMaxRtSlot)
      throw trn_2_103_6::ParameterError(
          "trn::EnvDistortFreqParams::",
          "real-time parameter position of \"" + text + "\" is above 65535\n", -1);
  }
  if (digits == 0 || text.find_first_not_of(' ', i) != text.size() - 1)
    throw trn_2_103_6::ParameterError(
        "trn::EnvDistortFreqParams::",
        "real-time parameter position of \"" + text + "\" is not a number\n", -1);
  return static_cast<int>(slot);
}

} // namespace

template <class R>
EnvManipParamsBase<R>::EnvManipParamsBase(Globals *g, int ownerIndex)
    : mGlobals(g),
      mOwnerIndex(ownerIndex),
      mPrev(g),
      mCur(g),
      mNext(g)
{}

template <class R> EnvManipParamsBase<R>::~EnvManipParamsBase()
{
  if (mFile)
    std::fclose(mFile);
}

template <class R> std::int64_t EnvManipParamsBase<R>::tell() const
{
  return static_cast<std::int64_t>(ftello(mFile));
}

// Binds the text to a real-time slot or to a file and returns 1; a null text clears the stored
// text and returns 0. For a file, the header count and the first record are read here and later
// records on demand by fct_interpol.
template <class R> int EnvManipParamsBase<R>::fct_init(const char *text, bool storePositions)
{
  if (!text) {
    mParamText.clear();
    return 0;
  }
  mParamText = text;
  const std::size_t len = mParamText.size();
  if (len >= 1 && text[0] == '@' && text[len - 1] == '@') {
    if (len == 1)
      throw trn_2_103_6::InternalError(
          "trn::EnvDistortFreqParams:: parameter position missing in real time control parameter "
          "for envelope distortion\n",
          -1);
    const int k = rtSlot(mParamText);
    if (!mGlobals)
      throw trn_2_103_6::InternalError(
          "trn::EnvDistortFreqParams::", "real-time parameter without an engine\n", -1);
    dorix::DoriXVectorDC<double> &rt = mGlobals->mRtParams;
    // The table only grows, and values already set are kept. Slot 4 in a table of 2 gives 5
    // entries, with NaN in 2 to 4 as the mark for "not set".
    if (rt.size() < k + 1) {
      const int old = rt.size();
      rt.resize(k + 1);
      for (int i = old; i <= k; ++i)
        rt[i] = std::numeric_limits<double>::quiet_NaN();
    }
    mRtIndex = k;
    return 1;
  }

  std::FILE *file = openParamFile(text, false);
  if (mFile)
    std::fclose(mFile);
  mFile = file;
  mSeekable = !file_is_pipe(mFile);
  // rewind() returns to this position; a pipe has none and gets -1.
  mHeaderPos = mSeekable ? tell() : -1;
  if (!next_line2(mFile, mLine))
    throw trn_2_103_6::ParameterFileError("EnvDistortFreqParams::fct_init",
                                          LookupMessage("envelope-warp:paramfileempty"), -1);
  // mCursor points into the buffer of mLine, so it has to be set again after each next_line2.
  mCursor = mLine.c_str();
  int n = 0;
  next_number(&mCursor, &n, 1, true);
  std::int64_t values = 0;
  // The count comes from the file, so it is bounded before anything is sized by it. The bound also
  // keeps the int product n * kValuesPerEntry in fct_read from overflowing.
  if (!checkedProduct(n, R::kValuesPerEntry, kMaxRecordValues, values)) {
    std::string message;
    CreateMessageString(message, LookupMessage("envelope-warp:badcount"), n);
    throw trn_2_103_6::ParameterFileError("EnvDistortFreqParams::fct_init", message, -1);
  }
  // fct_read takes the number of entries per record from mCur, so this has to come before the
  // first read.
  mCur.resize(n);
  mEndOfFile = false;
  mStorePositions = storePositions;

  const bool note = mPositions.empty() && mSeekable && storePositions;
  const std::int64_t P = note ? tell() : 0;
  mPrev.mTime = kNewTime;
  if (fct_read() == -1)
    throw trn_2_103_6::ParameterFileError("EnvDistortFreqParams::fct_init ",
                                          LookupMessage("envelope-warp:incomplete_entry"), -1);
  if (note)
    fct_store_pos(P, mNext.mTime);
  // A first record at or before 0 needs its successor, so that mPrev and mNext enclose the times
  // from 0 on. If there is none, both hold the single record.
  if (mNext.mTime <= 0) {
    const std::int64_t Q = mStorePositions && mSeekable ? tell() : 0;
    if (fct_read() == 1 && mStorePositions && mSeekable)
      fct_store_pos(Q, mNext.mTime);
    return 1;
  }
  // The first record starts after 0: with the same values on both sides, interpolation before its
  // time gives those values unchanged.
  mPrev = mNext;
  mPrev.mTime = kNewTime;
  return 1;
}

// Moves the window one record on: returns 1 for a record, -1 at the end of the file, and throws
// when the file ends inside a record.
template <class R> int EnvManipParamsBase<R>::fct_read()
{
  const bool note = mSeekable && mStorePositions;
  std::int64_t P = note ? tell() : 0;
  const int n = mCur.size();
  const int need = n * R::kValuesPerEntry;
  // Done before reading, so at the end of the file mPrev and mNext both hold the last record and
  // fct_interpol goes on using it.
  mPrev = mNext;
  mNext.resize(n);
  mNext.mCount = 0;
  int readHere = 0;
  bool anyNumber = false;
  for (;;) {
    bool first = true;
    double v = 0;
    while (mCursor && next_number(&mCursor, &v, 2, false)) {
      anyNumber = true;
      // The leading number is the time: with 4 values needed, "0.5 100 200 110 220" sets mTime to
      // 0.5 and stores the other four.
      if (first) {
        mNext.mTime = v;
        first = false;
        continue;
      }
      // Values beyond the record's own are ignored.
      if (mNext.mCount < need) {
        mNext.setValue(mNext.mCount, static_cast<float>(v));
        ++mNext.mCount;
        ++readHere;
      }
    }
    // anyNumber matters for a count of 0, where readHere equals need at once and a line without
    // numbers would pass as a record.
    if (readHere == need && anyNumber) {
      if (note)
        fct_store_pos(P, mNext.mTime);
      return 1;
    }
    if (!next_line2(mFile, mLine))
      break;
    mCursor = mLine.c_str();
  }
  mCursor = nullptr;
  if (!anyNumber) {
    mEndOfFile = true;
    return -1;
  }
  throw trn_2_103_6::ParameterFileError("EnvDistortFreqParams::fct_read ",
                                        LookupMessage("envelope-warp:incomplete_entry"), -1);
}

template <class R> void EnvManipParamsBase<R>::fct_store_pos(std::int64_t pos, double time)
{
  if (!mFile)
    return;
  // Keeps the list in ascending time. After times 0, 1 and 2 are noted, a rewind reads 0 and 1
  // again and they are dropped here.
  if (!mPositions.empty() && time < mPositions.back().second)
    return;
  mPositions.emplace_back(pos, time);
}

template <class R> void EnvManipParamsBase<R>::rewind()
{
  // The first record may share the header line with the count: the header
  // is read again and its count skipped.
  if (mSeekable && fseeko(mFile, static_cast<off_t>(mHeaderPos), SEEK_SET) == 0 &&
      next_line2(mFile, mLine)) {
    mCursor = mLine.c_str();
    int n = 0;
    next_number(&mCursor, &n, 1, false);
    // Without this, the reading loop of fct_interpol would not advance after a rewind from the
    // end.
    mEndOfFile = false;
  }
  // The first read moves the stale mNext into mPrev; the second pushes it out, leaving the first
  // two records as the window.
  fct_read();
  fct_read();
}

template <class R> int EnvManipParamsBase<R>::fct_interpol(const FrameHeader &h)
{
  if (!h.mHasExt)
    h.throwError("EnvDistortFreqParams<FBPF>::fct_interpol",
                 "cannot retrieve extended header info\n");
  const double t = h.mInTime;
  if (mRtIndex >= 0) {
    const double v = mRtIndex < h.mvRtParams.size() ? h.mvRtParams[mRtIndex]
                                                    : std::numeric_limits<double>::quiet_NaN();
    // The negated test refuses NaN as well as values too large for the int conversion below.
    if (!(std::fabs(v) < 2147483647.0))
      throw trn_2_103_6::InternalError(
          "EnvDistortFreqParams<FBPF>::fct_interpol::",
          "real-time parameter " + std::to_string(mRtIndex) + " holds no row index\n", -1);
    // The value is rounded, so 2.6 selects row 3; whether that row exists is checked by the record
    // itself.
    mCur.read_rtparam_vector(h.mvExtRows, static_cast<int>(std::lrint(v)));
    mCur.mTime = t;
    return 1;
  }
  if (!mFile)
    return 1;
  // mCur already holds the result for this time.
  if (t == mCur.mTime)
    return 1;
  // Only a time before mPrev needs a rewind; a step back inside the window is served from the
  // records in memory. An empty position list means going back is not possible, as with a pipe.
  if (t < mPrev.mTime) {
    if (mPositions.empty())
      throw trn_2_103_6::InternalError("EnvDistortFreqParams::fct_interpol:: no position info "
                                       "available cannot seek backwards\n",
                                       -1);
    rewind();
  }
  // Reads until mNext reaches t. With records at 0, 1 and 2, a t of 1.5 ends with the window 1 to
  // 2 and weights of 0.5 each.
  while (t > mNext.mTime && !mEndOfFile)
    fct_read();
  if (mPrev.mTime >= t)
    mCur = mPrev;
  else if (mNext.mTime <= t || mNext.mTime <= mPrev.mTime)
    mCur = mNext;
  else
    mCur.interpolate(mPrev, mNext, t);
  // Replaces the time copied from a record by the requested one, which the shortcut for an
  // unchanged time compares with.
  mCur.mTime = t;
  return 1;
}

template class EnvManipParamsBase<FBpf_Distortion>;
template class EnvManipParamsBase<FBpf_DynScale>;

} // namespace trn_internal
