/*
 * Drives a processing instance through its P_handle. The process calls copy the caller's samples
 * into the input rings until no frames are required, then run the first part, whose results
 * getOutput drains from the output buffer. processToEOF marks the end of the input and runs what
 * is left, and shutdown discards the remaining output and deletes the instance. Rings, counters
 * and levels live in the handle and are used without a lock here, while the last error text is
 * shared by all handles and guarded by a mutex.
 */
#include "tornel/lib/trnlib.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>

#include "tornel/kernel/TRNmain.h"
#include "tornel/kernel/callbacks.h"
#include "tornel/kernel/fpmode.h"
#include "tornel/kernel/trn.h"
#include "trnlib_internal.h"

namespace trn_internal {

std::mutex mutex_lastErrMessage;

namespace {
// One text for the whole process: a later failure on another handle or thread replaces it. Access
// it only with mutex_lastErrMessage held.
std::string lastErrMess;
}

// A null text is stored as an empty one. Exceptions are swallowed because this is called from
// catch handlers, where a failed allocation must not escape.
void storeError(const char *text)
{
  try {
    std::lock_guard<std::mutex> lock(mutex_lastErrMessage);
    lastErrMess = text ? text : "";
  } catch (...) {
  }
}

// The cast is unchecked, so the handle must really be a Globals object. shutdown deletes the
// instance through this pointer.
Globals *globalsOf(P_handle *h)
{
  return static_cast<Globals *>(h);
}

// Runs the first part at least once and repeats while its state is 1. Any other state hands
// control back to the caller.
void runPart0(P_handle *h)
{
  if (h->mParts.empty())
    return;
  PartPatch &part = h->mParts[0];
  do
    part.run(1);
  while (part.mState.load() == 1);
}

// An instance without parts reports -1, the same as a finished one. The loops in processToEOF rely
// on this to stay away from mParts[0] when the vector is empty.
int partState(const P_handle *h)
{
  return h->mParts.empty() ? -1 : h->mParts[0].mState.load();
}

// The unit depends on the mode: queue entries for data output, frames otherwise. Both are limited
// to the range 0 to INT_MAX.
int outputLevel(const P_handle *h)
{
  if (h->mDataOutput)
    return h->mDataOutputReady ? int(std::min<std::uint64_t>(h->mOutQueue.size(), INT_MAX)) : 0;
  const std::int64_t n = h->mOutBuffer.availableFrames();
  return n > INT_MAX ? INT_MAX : n < 0 ? 0 : int(n);
}

} // namespace trn_internal

namespace trn_2_103_6 {

using namespace trn_internal;

namespace {

// 16-bit samples scale by 1/32767 in single precision, no limiting.
inline float toFloat(float x)
{
  return x;
}
inline float toFloat(double x)
{
  return static_cast<float>(x);
}
inline float toFloat(short x)
{
  // 32767 maps to about 1.0, while -32768 lands slightly below -1.0 and is passed on like that.
  return static_cast<float>(x) * (1.0f / 32767.0f);
}

// Writes the samples an input still requires into its ring; the samples of
// the block consumed so far advance in `done`.
template <class T> void feed(P_handle *h, int in, const T *data, int total, int &done)
{
  std::vector<float> &ring = h->mInputRing[in];
  const int R = int(ring.size());
  if (R == 0)
    return;
  // An input fed by frames gets its whole ring replaced, with zeros after the end of the block.
  // With a ring of 1024 and a block of 1500 samples, the second pass copies 476 samples and clears
  // 548. done then stands at 2048, beyond total, so callers must compare with < and not with
  // equality.
  if (h->mFrameInput[in]) {
    for (int i = 0; i < R; ++i)
      ring[std::size_t(i)] = data && done + i < total ? toFloat(data[done + i]) : 0.0f;
    done += R;
    h->mRequiredFrames[in] = 0;
    return;
  }
  const int nch = h->mNumChannels > 0 ? h->mNumChannels : 1;
  // mRequiredFrames counts frames while the ring and done count samples, hence the factor. The
  // product is formed in 64 bits so that it can't overflow an int.
  long long k = static_cast<long long>(h->mRequiredFrames[in]) * nch;
  int &wp = h->mWritePos[in];
  while (k > 0 && done < total) {
    ring[std::size_t(wp)] = data ? toFloat(data[done]) : 0.0f;
    // Wrapping as soon as the end is reached keeps the write position below R for the next store.
    if (++wp >= R) {
      wp -= R;
      ++h->mWrapCount[in];
    }
    ++done;
    --k;
  }
  // What the block couldn't supply stays required for the next call. With 512 stereo frames
  // required and 100 given, k falls from 1024 to 824 and 412 frames remain.
  h->mRequiredFrames[in] = int(k / nch);
}

} // namespace

template <class IN1, class IN2>
int process(P_handle *h, IN1 *in, int inFrames, IN2 *in2, int inFrames2)
{
  if (!h)
    return -1;
  try {
    TRNFloatingPointMode fp(
        "process(P_handle *ph,INTYPE1* in, int inFrames, INTYPE2* in2, int inFrames2 )");
    // Drops the explicit time that an earlier processFrame call may have set.
    h->mTimeGiven[0] = h->mTimeGiven[1] = false;
    const long long nch = h->mNumChannels > 0 ? h->mNumChannels : 1;
    const long long s0 = static_cast<long long>(inFrames) * nch;
    const long long s1 = static_cast<long long>(inFrames2) * nch;
    // The limit applies to samples, not frames: 1.2 billion stereo frames make 2.4 billion samples
    // and are refused. The throw is caught below and becomes -1.
    if (s0 > INT_MAX || s1 > INT_MAX)
      throw InternalError("process called with too many frames", -1);
    const int S0 = int(s0), S1 = int(s1);
    h->mFramesIn += inFrames;
    // An empty call runs the part only when neither input is waiting for frames. Otherwise it
    // falls through to the next test and just reports the level.
    if (S0 == 0 && S1 == 0 && h->mRequiredFrames[0] == 0 && h->mRequiredFrames[1] == 0) {
      runPart0(h);
      return outputLevel(h);
    }
    if (S0 <= 0 || S1 < 0)
      return outputLevel(h);
    // The flag is set by processToEOF, after which new samples are refused.
    if (h->mEndOfInput.load()) {
      storeError("process called after the end of the input");
      return -1;
    }
    if (!h->mMemoryInput[0] || h->mInputRing[0].empty() ||
        (S1 > 0 && (!h->mMemoryInput[1] || h->mInputRing[1].empty()))) {
      storeError("process called for an input that is not fed from memory");
      return -1;
    }
    int c0 = 0, c1 = 0;
    // Each pass tops up the rings and runs the part once both requirements are met, so a large
    // block is worked off in several runs. With two inputs the loop ends as soon as either block
    // is used up, and samples left in the longer one are not fed.
    do {
      const int before0 = c0, before1 = c1;
      feed(h, 0, in, S0, c0);
      if (S1 != 0)
        feed(h, 1, in2, S1, c1);
      if (h->mRequiredFrames[0] == 0 && h->mRequiredFrames[1] == 0) {
        runPart0(h);
        // A read step below one sample asks for no new sample: the part runs
        // again on the same samples. Only a part that has finished or stopped
        // would spin here for ever.
        if (c0 == before0 && c1 == before1 && h->mRequiredFrames[0] == 0 &&
            h->mRequiredFrames[1] == 0 && partState(h) != 0) {
          storeError("process called for an input that takes no more samples");
          return -1;
        }
      }
    } while (c0 < S0 && (S1 == 0 || c1 < S1));
    return outputLevel(h);
  } catch (const std::exception &e) {
    storeErrorMessage(e);
    return -1;
  } catch (...) {
    return -1;
  }
}

// The template body is in this file, so callers can link only to what is instantiated here: the
// nine pairings of float, double and short.
#define TORNEL_PROCESS(A, B) template int process<A, B>(P_handle *, A *, int, B *, int);
TORNEL_PROCESS(const float, const float)
TORNEL_PROCESS(const float, const double)
TORNEL_PROCESS(const double, const float)
TORNEL_PROCESS(const double, const double)
TORNEL_PROCESS(const float, const short)
TORNEL_PROCESS(const short, const float)
TORNEL_PROCESS(const short, const short)
TORNEL_PROCESS(const short, const double)
TORNEL_PROCESS(const double, const short)
#undef TORNEL_PROCESS

template <class IN> int processFrame(P_handle *h, IN *in, int inFrames, double soundPos)
{
  if (!h)
    return -1;
  try {
    TRNFloatingPointMode fp(
        "processFrame(P_handle *ph, INTYPE1* in, int inFrames, double sndPos )");
    std::vector<float> &ring = h->mInputRing[0];
    // The block must fill the ring exactly: a ring of 2048 samples with 2 channels takes 1024
    // frames and nothing else. A null pointer of the right size is accepted and gives silence.
    if (static_cast<long long>(inFrames) * h->mNumChannels != static_cast<long long>(ring.size()) ||
        ring.empty()) {
      storeError("processFrame called with wrong frame size");
      return -1;
    }
    // mFramesIn is set to the middle of this frame instead of being added up, and getCurrDelay
    // then counts from there. 1024 frames at position 5000 give 5512.
    const double centre = inFrames / 2 + soundPos;
    // Converting NaN, infinity or a value outside the 64-bit range to an integer is undefined, so
    // those become 0.
    h->mFramesIn =
        std::isfinite(centre) && std::fabs(centre) < 9.2e18 ? static_cast<std::int64_t>(centre) : 0;
    h->mTimeGiven[0] = true;
    h->mInputTime[0] = soundPos;
    h->mWritePos[0] = 0;
    h->mRequiredFrames[0] = 0;
    for (std::size_t i = 0; i < ring.size(); ++i)
      ring[i] = in ? toFloat(in[i]) : 0.0f;
    h->mWritePos[0] = int(ring.size());
    ++h->mWrapCount[0];
    runPart0(h);
    return outputLevel(h);
  } catch (const std::exception &e) {
    storeErrorMessage(e);
    return -1;
  } catch (...) {
    return -1;
  }
}

template int processFrame<const float>(P_handle *, const float *, int, double);
template int processFrame<const short>(P_handle *, const short *, int, double);

// Runs the pipeline without handing in samples. The result is -1 once the last part has finished,
// 1 when the run reported progress or left a status message, and 0 otherwise.
int process(P_handle *h)
{
  if (!h)
    return -1;
  TRNFloatingPointMode fp("process(P_handle *ph)");
  // Both are cleared before the run so that the result reflects this call alone.
  h->mStatusMessage.clear();
  h->mProgressReported = false;
  runPart0(h);
  if (!h->mParts.empty() && h->mParts.back().mState.load() == -1)
    return -1;
  return h->mProgressReported || !h->mStatusMessage.empty() ? 1 : 0;
}

template <class OTYPE> int getOutput(P_handle *h, OTYPE *out, int frames, int *level)
{
  if (frames < 0 || !h)
    return 0;
  TRNFloatingPointMode fp(
      " int getOutput(P_handle *ph, OTYPE* out, int obuf_frames, int *obuflevel)");
  int got = 0;
  // Data output yields 0 frames here, as its entries are taken through the record overloads. A
  // null out takes nothing either, which makes the call a plain level query.
  if (!h->mDataOutput && out)
    got = h->mOutBuffer.getData(out, frames);
  if (level)
    *level = outputLevel(h);
  return got;
}

template int getOutput<short>(P_handle *, short *, int, int *);
template int getOutput<int>(P_handle *, int *, int, int *);
template int getOutput<float>(P_handle *, float *, int, int *);
template int getOutput<double>(P_handle *, double *, int, int *);

int processToEOF(P_handle *h, int minLevel)
{
  if (!h)
    return 0;
  try {
    TRNFloatingPointMode fp("processToEOF");
    // This stays set after the call returns, even if the loop below stops early at minLevel.
    h->mEndOfInput = true;
    if (minLevel <= 0) {
      while (partState(h) != -1 && partState(h) != 2)
        h->mParts[0].run(1);
    } else {
      // The level is tested after a run, so a part that hasn't stopped runs at least once even if
      // minLevel is already met. That lets shutdown call this repeatedly and still move forward.
      while (partState(h) != -1 && partState(h) != 2) {
        h->mParts[0].run(1);
        if (outputLevel(h) >= minLevel)
          break;
      }
    }
    return outputLevel(h);
  } catch (const std::exception &e) {
    storeErrorMessage(e);
    return -1;
  } catch (...) {
    return -1;
  }
}

void shutdown(P_handle *h)
{
  if (!h)
    return;
  Globals *g = globalsOf(h);
  try {
    TRNFloatingPointMode fp("shutdown");
    g->mShuttingDown = true;
    for (;;) {
      const int a = processToEOF(h, 1);
      // 0 means the part has stopped with no output left, and -1 that a run threw. Neither leaves
      // anything to drain.
      if (a <= 0)
        break;
      if (!h->mDataOutput)
        h->mOutBuffer.skipData(a);
      else
        while (!h->mOutQueue.empty())
          h->mOutQueue.recycle_front();
    }
  } catch (const std::exception &e) {
    storeErrorMessage(e);
  } catch (...) {
  }
  // The state goes whatever happened above.
  g->stopThreads();
  cleanup_patches(g);
  // The handle is dangling from here on, and the caller must not use it again.
  delete g;
}

void reset(P_handle *h)
{
  if (!h)
    return;
  try {
    TRNFloatingPointMode fp("reset");
    globalsOf(h)->reset();
  } catch (const std::exception &e) {
    storeErrorMessage(e);
  } catch (...) {
    setErrorMessage("Tornel::Unknown Internal Error  \n");
  }
}

namespace {

void setConstant(BPF &f, double v)
{
  // An unchanged value leaves the function alone. Only the value at 0 is compared, so f is
  // expected to hold a constant.
  const bool same = !f.empty() && f(0.0, false) == v;
  if (!same) {
    f.clear();
    f.push_back(0.0, v);
  }
}

} // namespace

void set_const_transpose(P_handle *h, double transposition, double keepEnvTransposition)
{
  BreakPointDesc &bp = globalsOf(h)->mBreakPoints;
  // BP_TRANS receives the sum and BP_TRANS_KE just its own share: 300 and 200 are stored as 500
  // and 200.
  setConstant(bp[BP_TRANS], transposition + keepEnvTransposition);
  setConstant(bp[BP_TRANS_KE], keepEnvTransposition);
}

void set_const_dilate(P_handle *h, double factor)
{
  setConstant(globalsOf(h)->mBreakPoints[BP_DILATE], factor);
}

double getMaxPosition(P_handle *)
{
  return 1.0;
}

double getPosition(P_handle *h)
{
  return h->mPosition;
}

const std::string &getStatusMessage(P_handle *h)
{
  return h->mStatusMessage;
}

void setRtParams(P_handle *h, const double *values, int count)
{
  // Surplus values are ignored and parameters without a value keep theirs: 3 values for 8
  // parameters change the first 3. A negative count changes nothing.
  const int n = std::min(count, getRtParamsSize(h));
  for (int i = 0; i < n; ++i)
    h->mRtParams[i] = values[i];
}

void setRtParams(P_handle *h, const std::vector<double> &values)
{
  setRtParams(h, values.data(), int(std::min<std::size_t>(values.size(), INT_MAX)));
}

int getRtParamsSize(P_handle *h)
{
  return int(h->mRtParams.size());
}

int getOBufLevel(P_handle *h)
{
  return outputLevel(h);
}

// Gives the frames per channel that feed still has to write before the part can run. An index
// other than 0 or 1, or an input not fed from memory, gives 0.
int getRequiredFrames(P_handle *h, int input)
{
  if (input < 0 || input > 1 || !h->mMemoryInput[input])
    return 0;
  return h->mRequiredFrames[input];
}

int getWindowSize(P_handle *h, int input)
{
  // The channel test also protects the division below. Unlike getRequiredFrames, this reports an
  // unusable input as -1.
  if (input < 0 || input > 1 || !h->mMemoryInput[input] || h->mNumChannels <= 0)
    return -1;
  return int(h->mInputRing[input].size() / std::size_t(h->mNumChannels));
}

int getFFTSize(P_handle *h, int input)
{
  return input == 0 || input == 1 ? h->mFftSize[input] : 0;
}

int getNumAudioChannels(P_handle *h)
{
  return h->mNumChannels;
}

int getOutputDType(P_handle *h)
{
  return h->mDataOutput ? 128 : 1;
}

int getCurrDelay(P_handle *h)
{
  if (!h)
    return 0;
  const std::int64_t in = h->mFramesIn, out = h->mFramesOut;
  std::int64_t d;
  // If the 64-bit difference overflows, the result is pinned to the end matching its sign, then
  // narrowed to the int range. 5000 frames in and 3976 out give 1024; the delay is negative when
  // more went out than came in.
  if (__builtin_sub_overflow(in, out, &d))
    d = in < out ? INT64_MIN : INT64_MAX;
  return d > INT_MAX ? INT_MAX : d < INT_MIN ? INT_MIN : int(d);
}

void storeErrorMessage(const std::exception &e)
{
  storeError(e.what());
}

void setErrorMessage(const char *text)
{
  storeError(text);
}

bool getErrorMessage(char *buffer, int size)
{
  if (!buffer || size < 1)
    return false;
  try {
    std::lock_guard<std::mutex> lock(mutex_lastErrMessage);
    // One byte is kept for the terminator, so a size of 5 returns the first 4 characters. The size
    // test above keeps size - 1 from going negative. Reading doesn't clear the text, and an empty
    // text also returns true.
    const std::size_t n = std::min<std::size_t>(lastErrMess.size(), std::size_t(size - 1));
    std::memcpy(buffer, lastErrMess.data(), n);
    buffer[n] = '\0';
    return true;
  } catch (...) {
    return false;
  }
}

} // namespace trn_2_103_6
