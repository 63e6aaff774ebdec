/*
 * Drives a configured handle through plain functions, first as C++ overloads and then as extern
 * "C" wrappers with a name for each sample type. Settings go into the handle's fields, its runtime
 * slots or the breakpoint curves in the main engine's globals. Samples enter through the process
 * calls, and results are then fetched with getOutput, from the main engine or from the
 * post-processor that makes the requested record. The process calls catch exceptions themselves
 * and return -1; several other calls let them rise, and their C wrappers turn them into a stored
 * message and a failure value.
 */
#include "tornel/lib/trn_flat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "tornel/kernel/trn.h"
#include "tornel/lib/trnlib.h"
#include "tornel/util/langmessages.h"
#include "trnlib_internal.h"

namespace trn_2_103_6 {

using namespace trn_internal;

namespace {

double clamp01(double v)
{
  return v >= 1.0 ? 1.0 : v > 0.0 ? v : 0.0; // NaN gives 0
}

// Without post-processors the main engine is asked for any record type. With them, a negative
// position means that analysis was not configured, and the null result becomes a count of 0 in
// recordsFrom.
P_handle *sourceOf(TRN_handleS *h, int pos)
{
  if (h->postProcessors.empty())
    return h->engine;
  return pos >= 0 ? h->postProcessors[std::size_t(pos)].engine : nullptr;
}

// Nothing may leave the C functions: the message is kept and `failed` returned.
template <class R, class F> R guarded(R failed, F &&f)
{
  try {
    return f();
  } catch (const std::exception &e) {
    // This handler must precede the catch-all one, which has no access to the exception's own
    // text.
    storeErrorMessage(e);
  } catch (...) {
    setErrorMessage("Tornel::Unknown Internal Error  \n");
  }
  return failed;
}

// Formats twice: the first call only measures, because "%f" of a large double can need over 300
// characters. The second writes its terminator onto the one the string already keeps past its end,
// hence size() + 1. A formatting error gives an empty string.
std::string formatted(const char *format, double a, double b)
{
  const int n = std::snprintf(nullptr, 0, format, a, b);
  std::string s(n > 0 ? std::size_t(n) : 0, '\0');
  if (n > 0)
    std::snprintf(&s[0], s.size() + 1, format, a, b);
  return s;
}

template <class R> int recordsFrom(TRN_handleS *h, int pos, R *out, int count)
{
  P_handle *e = sourceOf(h, pos);
  return e ? trn_2_103_6::getOutput(e, out, count) : 0;
}

} // namespace

int isUnderflow(TRN_handleS *h)
{
  return h->underflow ? 1 : 0;
}
int getDelay(TRN_handleS *h)
{
  return h->getDelay();
}
int getMaxDelay(TRN_handleS *h, double x)
{
  return h->getMaxDelay(x);
}
int getRequiredSampleFrames(TRN_handleS *h, int which)
{
  return h->getRequiredFrames(which);
}
int getWindowSize(TRN_handleS *h, int input)
{
  return trn_2_103_6::getWindowSize(h->engine, input);
}
int getFFTSize(TRN_handleS *h, int input)
{
  return trn_2_103_6::getFFTSize(h->engine, input);
}
// Only notes the value. The constChanged mark records that a constant differs from what was last
// applied, so a new setter of this family has to raise it too.
void set_transpose(TRN_handleS *h, double v)
{
  h->transposition = v;
  h->constChanged = true;
}
void set_stretch(TRN_handleS *h, double v)
{
  h->stretch = v;
  h->constChanged = true;
}
void set_transpose_keepenv(TRN_handleS *h, double v)
{
  h->transpositionKeepEnv = v;
  h->constChanged = true;
}
void set_transpose_ke(TRN_handleS *h, double v, double f0max)
{
  set_transpose_keepenv(h, v);
  h->setSlot(h->spectrumF0MaxSlot, f0max);
}
// Index 0 is the warp of the spectrum analysis; setMEnvWarp uses index 1, that of the separate
// envelope analysis.
int set_env_warp_array(TRN_handleS *h, int n, const double *x, const double *y)
{
  return h->setEnvWarpControlArray<0>(n, x, y);
}
void set_glottis_Rd(TRN_handleS *h, double v)
{
  if (h)
    h->setSlot(h->rdSlot, v);
}
// The level is forced into 0 to 1, so 1.5 is stored as 1 and -0.2 as 0. A null handle is ignored.
void set_noise_err(TRN_handleS *h, double v)
{
  if (h)
    h->setSlot(h->errorLevelSlot, clamp01(v));
}
void setSNReMixVal(TRN_handleS *h, double sinusoids, double noise, double errorLevel)
{
  if (!h)
    return;
  h->setSlot(h->remixSlotA, sinusoids);
  h->setSlot(h->remixSlotB, noise);
  h->setSlot(h->errorLevelSlot, clamp01(errorLevel));
}
void setTrReMixVal(TRN_handleS *h, double ampFac, double relax, double relaxTo)
{
  if (!h)
    return;
  h->setSlot(h->tdAmpFacSlot, ampFac);
  h->setSlot(h->tdRelaxSlot, relax);
  h->setSlot(h->tdRelaxToSlot, relaxTo);
}
void setMEnvRescale(TRN_handleS *h, double a, double b)
{
  h->setSlot(h->envelopeScaleSlotA, a);
  h->setSlot(h->envelopeScaleSlotB, b);
}
void setMEnvF0Max(TRN_handleS *h, double v)
{
  h->setSlot(h->envelopeF0MaxSlot, v);
}
void setMEnvLPCOrder(TRN_handleS *h, int order)
{
  h->setSlot(h->envelopeLpcOrderSlot, double(order));
}
int setMEnvWarp(TRN_handleS *h, int n, const double *x, const double *y)
{
  return h->setEnvWarpControlArray<1>(n, x, y);
}
void setMVufNoiseErrorLevel(TRN_handleS *h, double v)
{
  h->setSlot(h->vufErrorLevelSlot, clamp01(v));
}
// Ends the handle's life; no other call may use it afterwards. Null is accepted, since delete
// ignores it.
void deinit(TRN_handleS *h)
{
  delete h;
}
void reset(TRN_handleS *h)
{
  h->reset();
}
int finish(TRN_handleS *h, int want)
{
  return h->processToEof(want);
}
// Takes no handle: the setting holds for the library as a whole, not for one stream.
void setquiet(unsigned char quiet)
{
  if (quiet)
    set_quiet();
  else
    unset_quiet();
}
// Any exception becomes -1, and its text is not stored on this path.
int process(TRN_handleS *h, const short *samples, int frames)
{
  try {
    return h->process(samples, frames);
  } catch (...) {
    return -1;
  }
}
int process(TRN_handleS *h, const float *samples, int frames)
{
  try {
    return h->process(samples, frames);
  } catch (...) {
    return -1;
  }
}
// Feeds two inputs of equal length straight to the main engine, bypassing the handle's own process
// method. The noted constants therefore have to be applied here first, or the block would run with
// the former ones.
template <class T> int process2Of(TRN_handleS *h, const T *a, const T *b, int frames)
{
  try {
    h->applyConstants();
    return trn_2_103_6::process<const T, const T>(h->engine, a, frames, b, frames);
  } catch (...) {
    return -1;
  }
}
int process2(TRN_handleS *h, const short *a, const short *b, int frames)
{
  return process2Of(h, a, b, frames);
}
int process2(TRN_handleS *h, const float *a, const float *b, int frames)
{
  return process2Of(h, a, b, frames);
}
int process_frame(TRN_handleS *h, const short *samples, int count, double time)
{
  try {
    return h->processFrame(samples, count, time);
  } catch (...) {
    return -1;
  }
}
int process_frame(TRN_handleS *h, const float *samples, int count, double time)
{
  try {
    return h->processFrame(samples, count, time);
  } catch (...) {
    return -1;
  }
}
int getOBufSize(TRN_handleS *h)
{
  return h->getOBufLevel();
}
void getOBufSizes(TRN_handleS *h, BufferSizes &sizes)
{
  h->getOBufLevels(sizes);
}
int getOutput(TRN_handleS *h, short *out, int frames)
{
  return trn_2_103_6::getOutput<short>(h->engine, out, frames);
}
int getOutput(TRN_handleS *h, float *out, int frames)
{
  return trn_2_103_6::getOutput<float>(h->engine, out, frames);
}
int getOutput(TRN_handleS *h, ComplexSpecInfo *out, int count)
{
  return trn_2_103_6::getOutput(h->engine, out, count);
}
int getOutput(TRN_handleS *h, AmPhFrSpecInfo *out, int count)
{
  return trn_2_103_6::getOutput(h->engine, out, count);
}
int getOutput(TRN_handleS *h, FormantInfo *out, int count)
{
  return trn_2_103_6::getOutput(h->engine, out, count);
}
// Transient, F0 and voicing records come from their own post-processor when there are any, unlike
// the sample and spectrum overloads above, which read the main engine.
int getOutput(TRN_handleS *h, TransientInfo *out, int count)
{
  return recordsFrom(h, h->transientPos, out, count);
}
int getOutput(TRN_handleS *h, ExtendedTransientInfo *out, int count)
{
  return recordsFrom(h, h->transientPos, out, count);
}
int getOutput(TRN_handleS *h, F0Info *out, int count)
{
  return recordsFrom(h, h->f0Pos, out, count);
}
int getOutput(TRN_handleS *h, VufInfo *out, int count)
{
  return recordsFrom(h, h->vufPos, out, count);
}

// The C wrapper casts a plain int to the enum, so any value can arrive; the range test must come
// before the array is indexed. -1 marks a bad type, as 0 is a valid size.
int getBPFSize(TRN_handleS *h, BPTypeE type)
{
  if (type < 0 || type > 6)
    return -1;
  return int(globalsOf(h->engine)->mBreakPoints[type].size());
}

// Delivers the whole range or nothing. With 4 points, start 2 and count 2 succeed, while count 3
// returns 0 and writes nothing. Either output may be null when only the other is wanted, and a
// count of 0 at the end succeeds.
int getBPFEntries(TRN_handleS *h, BPTypeE type, int start, int count, double *x, double *y)
{
  if (type < 0 || type > 6 || start < 0 || count < 0)
    return 0;
  const BPF &f = globalsOf(h->engine)->mBreakPoints[type];
  const long long n = static_cast<long long>(f.size());
  // Widened to 64 bits because start + count could overflow an int.
  if (static_cast<long long>(start) + count > n)
    return 0;
  auto it = f.begin();
  std::advance(it, start);
  for (int i = 0; i < count; ++i, ++it) {
    if (x)
      x[i] = it->x;
    if (y)
      y[i] = it->y;
  }
  return 1;
}

// Replaces the curve from point start onwards. With points at 0, 1, 2, 3, start 2 and one new
// point at 5 leave 0, 1, 5. A start equal to the size appends, and a count of 0 just cuts the tail
// off. Returns 0 on bad arguments and throws on a point out of order.
int setBPFEntries(TRN_handleS *h, BPTypeE type, int start, int count, const double *x,
                  const double *y)
{
  if (type < 0 || type > 6 || start < 0 || count < 0 || (count > 0 && (!x || !y)))
    return 0;
  BPF &f = globalsOf(h->engine)->mBreakPoints[type];
  if (static_cast<std::size_t>(start) > f.size())
    return 0;
  // Clears the mark raised by set_transpose and its siblings; this happens even if the order check
  // below then throws.
  h->constChanged = false;
  // Keep the first `start` points, then append; a point out of order is
  // refused before any point goes.
  std::vector<BPF::Point_t> kept(f.begin(), f.end());
  kept.resize(std::size_t(start));
  for (int i = 0; i < count; ++i) {
    // Equal positions pass, so a curve may hold a step. When nothing is kept, the first new point
    // is compared with itself and passes.
    const double last = i > 0 ? x[i - 1] : kept.empty() ? x[0] : kept.back().x;
    if (last > x[i])
      throw InternalError(
          formatted("BPF:push_back:: try to add a breakpoint at x=%f before the end x=%f\n", x[i],
                    last),
          -1);
  }
  f.clear();
  for (const BPF::Point_t &p : kept)
    f.push_back(p);
  for (int i = 0; i < count; ++i)
    f.push_back(x[i], y[i]);
  return 1;
}

// Appends to one row of a multi-row curve; unlike setBPFEntries it never removes points. The index
// is looked up in mKeyToRow, and one with no row of its own uses row 0.
void setMBpF0(TRN_handleS *h, int index, int count, const double *x, const double *y)
{
  MBPF<false> &m = globalsOf(h->engine)->mF0Bpf[0];
  // The first use creates row 0 with key 0. Keys, times and values are parallel arrays and have to
  // grow together.
  if (m.mTimes.empty()) {
    m.mRowKeys.push_back(0);
    m.mTimes.resize(1);
    m.mValues.resize(1);
  }
  if (index >= 0) {
    // New table entries point at row 0, so index 3 on an empty table adds four zeros before its
    // own entry is set.
    while (m.mKeyToRow.size() <= index)
      m.mKeyToRow.push_back(0);
    int row = 0;
    for (int r = 0; r < m.mRowKeys.size(); ++r)
      if (m.mRowKeys[r] == index)
        row = r;
    m.mKeyToRow[index] = row;
  }
  // Tested after the mapping, so a call without points still registers its index.
  if (count <= 0 || !x || !y)
    return;
  // A point out of order is refused before any is appended.
  const int k = index >= 0 ? m.mKeyToRow[index] : 0;
  // Negative or out-of-range rows fall back to row 0, which the block at the top guarantees to
  // exist.
  const std::size_t row = k >= 0 && std::size_t(k) < m.mTimes.size() ? std::size_t(k) : 0;
  const auto &times = m.mTimes[row];
  for (int i = 0; i < count; ++i) {
    // The first new point is checked against the last stored one, each later one against its
    // predecessor in the input. Equal positions are accepted.
    const double last = i > 0 ? x[i - 1] : times.size() > 0 ? times[times.size() - 1] : x[0];
    if (last > x[i])
      throw InternalError(
          formatted("MBPF:push_back:: try to add a breakpoint at x=%f before the end x=%f\n", x[i],
                    last),
          -1);
  }
  for (int i = 0; i < count; ++i)
    m.push_back(index, x[i], y[i]);
}

} // namespace trn_2_103_6

using namespace trn_2_103_6;

extern "C" {
int trn_isUnderflow(TRN_handleS *h)
{
  return isUnderflow(h);
}
int trn_getDelay(TRN_handleS *h)
{
  return getDelay(h);
}
int trn_getMaxDelay(TRN_handleS *h, double x)
{
  return getMaxDelay(h, x);
}
int trn_getRequiredSampleFrames(TRN_handleS *h, int which)
{
  return guarded(-1, [&] { return getRequiredSampleFrames(h, which); });
}
int trn_getWindowSize(TRN_handleS *h, int input)
{
  return getWindowSize(h, input);
}
int trn_getFFTSize(TRN_handleS *h, int input)
{
  return getFFTSize(h, input);
}
void trn_set_transpose(TRN_handleS *h, double v)
{
  set_transpose(h, v);
}
void trn_set_stretch(TRN_handleS *h, double v)
{
  set_stretch(h, v);
}
void trn_set_transpose_keepenv(TRN_handleS *h, double v)
{
  set_transpose_keepenv(h, v);
}
void trn_set_transpose_ke(TRN_handleS *h, double v, double f0max)
{
  set_transpose_ke(h, v, f0max);
}
int trn_set_env_warp_array(TRN_handleS *h, int n, const double *x, const double *y)
{
  return guarded(-1, [&] { return set_env_warp_array(h, n, x, y); });
}
void trn_set_glottis_Rd(TRN_handleS *h, double v)
{
  set_glottis_Rd(h, v);
}
void trn_set_noise_err(TRN_handleS *h, double v)
{
  set_noise_err(h, v);
}
void trn_setSNReMixVal(TRN_handleS *h, double a, double b, double c)
{
  setSNReMixVal(h, a, b, c);
}
void trn_setTrReMixVal(TRN_handleS *h, double a, double b, double c)
{
  setTrReMixVal(h, a, b, c);
}
void trn_deinit(TRN_handleS *h)
{
  deinit(h);
}
// The callable returns a dummy 0 only because guarded needs a result type; a failure shows in the
// stored message alone.
void trn_reset(TRN_handleS *h)
{
  guarded(0, [&] {
    reset(h);
    return 0;
  });
}
int trn_finish(TRN_handleS *h, int want)
{
  return guarded(-1, [&] { return finish(h, want); });
}
// Reduced to 0 or 1 before narrowing: a plain cast would turn 256 into 0 and switch quiet mode
// off.
void trn_setquiet(int quiet)
{
  setquiet(static_cast<unsigned char>(quiet != 0));
}
int trn_getErrorMessage(char *buffer, int size)
{
  return getErrorMessage(buffer, size) ? 1 : 0;
}
// Needs no guarded wrapper, since process already turns exceptions into -1.
int trn_process(TRN_handleS *h, const short *samples, int frames)
{
  return process(h, samples, frames);
}
int trn_process_f(TRN_handleS *h, const float *samples, int frames)
{
  return process(h, samples, frames);
}
int trn_process2(TRN_handleS *h, const short *a, const short *b, int frames)
{
  return process2(h, a, b, frames);
}
int trn_process2_f(TRN_handleS *h, const float *a, const float *b, int frames)
{
  return process2(h, a, b, frames);
}
int trn_process_frame(TRN_handleS *h, const short *samples, int count, double time)
{
  return process_frame(h, samples, count, time);
}
int trn_process_frame_f(TRN_handleS *h, const float *samples, int count, double time)
{
  return process_frame(h, samples, count, time);
}
int trn_getOBufSize(TRN_handleS *h)
{
  return getOBufSize(h);
}
int trn_getOutput(TRN_handleS *h, short *out, int frames)
{
  return getOutput(h, out, frames);
}
int trn_getOutput_f(TRN_handleS *h, float *out, int frames)
{
  return getOutput(h, out, frames);
}
int trn_getBPFSize(TRN_handleS *h, int type)
{
  return getBPFSize(h, static_cast<BPTypeE>(type));
}
int trn_getBPFEntries(TRN_handleS *h, int type, int start, int count, double *x, double *y)
{
  return getBPFEntries(h, static_cast<BPTypeE>(type), start, count, x, y);
}
// Bad arguments and points out of order both give 0, but only the latter, being an exception,
// leaves a message for trn_getErrorMessage.
int trn_setBPFEntries(TRN_handleS *h, int type, int start, int count, const double *x,
                      const double *y)
{
  return guarded(0,
                 [&] { return setBPFEntries(h, static_cast<BPTypeE>(type), start, count, x, y); });
}
void trn_setMBpF0(TRN_handleS *h, int index, int count, const double *x, const double *y)
{
  guarded(0, [&] {
    setMBpF0(h, index, count, x, y);
    return 0;
  });
}
}
