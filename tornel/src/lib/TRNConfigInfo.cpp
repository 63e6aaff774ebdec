/*
 * Runs a main engine with an optional resampler before it and optional post-processing engines
 * after it. Samples pass through the resampler into the engine; the frames it queues then go, one
 * hop at a time, to each post-processor, whose output levels add up to the result. Changed
 * transposition and stretch values wait until the next processing call. The three processing
 * methods turn standard exceptions into a stored message and -1, while other methods let them
 * through.
 */
#include "tornel/lib/TRNConfigInfo.h"

#include <climits>
#include <cmath>

#include "tornel/kernel/IODataFrameTag.h"
#include "tornel/kernel/trn.h"
#include "tornel/lib/trnlib.h"
#include "trnlib_internal.h"

namespace trn_2_103_6 {

using namespace trn_internal;

namespace {

// The frame a queued record carries; null for the other records.
DataFrame *queuedFrame(IODataTag *r)
{
  if (!r)
    return nullptr;
  // The tag alone decides the cast. The returned pointer refers into the record and lasts only as
  // long as the record does.
  if (r->tag == TAG_FFTFRAME)
    return &static_cast<FftFrameTagged *>(r)->frame;
  if (r->tag == TAG_DATAFRAME)
    return &static_cast<DataFrameTagged *>(r)->frame;
  return nullptr;
}

} // namespace

TRNConfigInfo::TRNConfigInfo(P_handle *e, int k) : engine(e), kind(k)
{
  postProcessors.reserve(10);
  // One place per channel, and at least one when there is no engine or no channel count.
  frameSet.resize(e && e->mNumChannels > 0 ? e->mNumChannels : 1);
}

TRNConfigInfo::~TRNConfigInfo()
{
  // This object owns its engines. The post-processors go first, in reverse order, before the
  // engine whose frames they use.
  for (auto it = postProcessors.rbegin(); it != postProcessors.rend(); ++it)
    shutdown(it->engine);
  delete resampler;
  shutdown(engine);
}

// A missing engine or a slot out of range is ignored without an error.
void TRNConfigInfo::setSlot(int slot, double value)
{
  if (engine && slot >= 0 && slot < int(engine->mRtParams.size()))
    engine->mRtParams[slot] = value;
}

void TRNConfigInfo::applyConstants()
{
  if (!constChanged)
    return;
  set_const_transpose(engine, transposition, transpositionKeepEnv);
  set_const_dilate(engine, stretch);
  // Cleared only after both calls, so an exception leaves the change pending for the next call.
  constChanged = false;
}

int TRNConfigInfo::levelOf(P_handle *e, int k)
{
  const int level = trn_2_103_6::getOBufLevel(e);
  // Spectrum and envelope levels count the frames of all channels: a level of 6 with two channels
  // means 3 per channel.
  if ((k == KIND_SPECTRUM || k == KIND_ENVELOPE) && e->mNumChannels > 0)
    return level / e->mNumChannels;
  return level;
}

// Pulls r frames out of the resampler and pushes them into the engine.
int TRNConfigInfo::pushResampled(int r)
{
  P_handle *re = resampler->engine;
  const int nch = re->mNumChannels > 0 ? re->mNumChannels : 1;
  const long long n = static_cast<long long>(r) * nch;
  // Keeps the tripled size below within an int.
  if (n > INT_MAX / 3)
    throw InternalError("TRNConfigInfo:: resampled block too large\n", -1);
  if (resampleBuffer.size() < n) {
    // Reserves three times the need so that somewhat larger blocks later don't reallocate: 512
    // stereo frames resize to 1024 values and reserve 3072. The buffer never shrinks.
    resampleBuffer.reserve(int(3 * n));
    resampleBuffer.resize(int(n));
  }
  // May deliver fewer than r frames, so the engine is given got and not r.
  const int got = getOutput<float>(re, resampleBuffer.data, r);
  return trn_2_103_6::process<const float, const float>(engine, resampleBuffer.data, got, nullptr,
                                                        0);
}

// Returns the output now available, or a negative value on failure. With post-processors it is the
// sum of their levels, otherwise the engine's own, per channel for spectra and envelopes.
template <class T> int TRNConfigInfo::process(T *samples, int frames)
{
  try {
    applyConstants();
    int res;
    if (!resampler) {
      res = trn_2_103_6::process<T, const float>(engine, samples, frames, nullptr, 0);
    } else {
      const int r = resampler->process(samples, frames);
      // The resampler took the input but has no full output yet, so the present level is reported.
      // A call with 0 frames goes on and reaches the engine with an empty block.
      if (frames != 0 && r == 0)
        return getOBufLevel();
      if (r < 0)
        return -1;
      res = pushResampled(r);
    }
    if (res < 0)
      return res;
    if (!postProcessors.empty())
      return postProcessMulti();
    if ((kind == KIND_SPECTRUM || kind == KIND_ENVELOPE) && engine->mNumChannels > 0)
      return res / engine->mNumChannels;
    return res;
  } catch (const std::exception &e) {
    storeErrorMessage(e);
    return -1;
  }
}

// The template body is in this source file, so only the sample types instantiated here can be
// linked elsewhere.
template int TRNConfigInfo::process<const short>(const short *, int);
template int TRNConfigInfo::process<const float>(const float *, int);

template <class T> int TRNConfigInfo::processFrame(T *samples, int count, double time)
{
  try {
    applyConstants();
    // Ready-made frames can't pass through the sample resampler, so this is reported as an error
    // before the engine is touched.
    if (resampler) {
      storeError("process_frame is not supported when the input sample rate and the processing "
                 "sample rate are different, considering resampling on output instead");
      return -1;
    }
    const int res = trn_2_103_6::processFrame<T>(engine, samples, count, time);
    if (res < 0)
      return res;
    if (!postProcessors.empty())
      return postProcessMulti();
    if ((kind == KIND_SPECTRUM || kind == KIND_ENVELOPE) && engine->mNumChannels > 0)
      return res / engine->mNumChannels;
    return res;
  } catch (const std::exception &e) {
    storeErrorMessage(e);
    return -1;
  }
}

template int TRNConfigInfo::processFrame<const short>(const short *, int, double);
template int TRNConfigInfo::processFrame<const float>(const float *, int, double);

// Drains the stages in order: resampler, engine, then post-processors. Returns once want is
// reached or a stage ends the call; with want at 0 or less only the latter counts. The caller may
// need to call again, since one call needn't empty everything.
int TRNConfigInfo::processToEof(int want)
{
  try {
    applyConstants();
    // With post-processors the count comes from getOBufLevel, which has already divided by the
    // channels, so dividing again would be wrong.
    const bool perFrames = (kind == KIND_SPECTRUM || kind == KIND_ENVELOPE) &&
                           engine->mNumChannels > 0 && postProcessors.empty();
    const int div = perFrames ? engine->mNumChannels : 1;
    bool resamplerDone = !resampler;
    for (bool first = true;; first = false) {
      int count = 0;
      bool end = false;
      bool stepB = true;
      if (!resamplerDone) {
        const int n = resampler->processToEof(1);
        if (n < 0)
          return n;
        if (n == 0) {
          resamplerDone = true;
        } else {
          const int r = pushResampled(n);
          if (r < 0)
            return r;
          // The first resampled tail is reported without flushing the engine, since more input may
          // follow. Without post-processors the call ends here; otherwise the loop goes on if want
          // isn't reached.
          if (first) {
            stepB = false;
            if (!postProcessors.empty()) {
              count = postProcessMulti();
            } else {
              count = r / div;
              end = true;
            }
          }
        }
      }
      if (stepB) {
        // want refers to the final output. With post-processors the engine is therefore asked for
        // just 1 at a time, and the loop checks their level after each step.
        const int r = trn_2_103_6::processToEOF(engine, postProcessors.empty() ? want : 1);
        if (r < 0)
          return r;
        if (postProcessors.empty()) {
          count = r / div;
          // A result of 0 means that the engine is empty; only now may the post-processors be told
          // that their input has ended.
          end = true;
        } else if (r == 0) {
          count = postProcessMultiToEof(want);
          end = true;
        } else {
          count = postProcessMulti();
        }
      }
      if (end || (want > 0 && count >= want))
        return count;
    }
  } catch (const std::exception &e) {
    storeErrorMessage(e);
    return -1;
  }
}

void TRNConfigInfo::reset()
{
  // Works from the last stage back to the first.
  for (auto it = postProcessors.rbegin(); it != postProcessors.rend(); ++it)
    trn_2_103_6::reset(it->engine);
  if (resampler)
    resampler->reset();
  trn_2_103_6::reset(engine);
}

// With post-processors the slowest one decides: 4096 frames in and 3072 and 2048 out give a delay
// of 2048. Without them the resampler's and the engine's delays are added. Both results are
// limited to the int range.
int TRNConfigInfo::getDelay()
{
  if (!postProcessors.empty()) {
    const P_handle *src = resampler ? resampler->engine : engine;
    std::int64_t minOut = INT64_MAX;
    for (const PostProcessor &p : postProcessors)
      minOut = std::min(minOut, p.engine->mFramesOut);
    const std::int64_t d = src->mFramesIn - minOut;
    return d > INT_MAX ? INT_MAX : d < INT_MIN ? INT_MIN : int(d);
  }
  const long long d = (resampler ? resampler->getDelay() : 0LL) + getCurrDelay(engine);
  return d > INT_MAX ? INT_MAX : d < INT_MIN ? INT_MIN : int(d);
}

int TRNConfigInfo::getMaxDelay(double x)
{
  double resamplerPart = 0;
  // The spectrum post-processor, if there is one, stands in for the main engine here.
  P_handle *e = spectrumPos >= 0 ? postProcessors[std::size_t(spectrumPos)].engine : engine;
  const long long d = (resampler ? resampler->getMaxDelay(x) : 0LL) +
                      globalsOf(e)->getMaxDelay(x, 1.0, false, resamplerPart);
  return d > INT_MAX ? INT_MAX : int(d);
}

// Converts the engine's need into input frames for the resampler. Any other which, or no
// resampler, asks the engine directly.
int TRNConfigInfo::getRequiredFrames(int which)
{
  if (which != 0 || !resampler)
    return trn_2_103_6::getRequiredFrames(engine, which);
  const int r = trn_2_103_6::getRequiredFrames(engine, 0);
  const double rateS = engine->mSampleRate;
  const double rateX = resampler->engine->mSampleRate;
  if (rateS == 0 || rateX == 0)
    throw InternalError("getRequiredFrames no sample rate info in resampler\n", -1);
  // An engine that needs nothing asks nothing of the resampler either.
  if (r == 0)
    return 0;
  const int q = resampler->getRequiredFrames(0);
  // At least 1, because the next step divides by it.
  const double b = std::max(1, trn_2_103_6::getWindowSize(resampler->engine, 0));
  // Counts whole resampler blocks beyond the one q completes, plus the rate ratio rounded up. With
  // r 1000, a ratio of 2, b 512 and q 300, 2000 / 512 rounds up to 4, so v = 300 + 3 * 512 + 2 =
  // 1838.
  const double v =
      q + (std::ceil(r * rateS / rateX / b) - 1) * b + std::max(1.0, std::ceil(rateS / rateX));
  return v > INT_MAX ? INT_MAX : int(v);
}

int TRNConfigInfo::getOBufLevel()
{
  if (postProcessors.empty())
    return levelOf(engine, kind);
  // Summed in 64 bits and limited at the end, so many full outputs can't overflow.
  long long sum = 0;
  for (const PostProcessor &p : postProcessors)
    sum += levelOf(p.engine, p.kind);
  return sum > INT_MAX ? INT_MAX : int(sum);
}

void TRNConfigInfo::getOBufLevels(BufferSizes &s)
{
  // Cleared first, because the levels are added to what the fields hold.
  s = BufferSizes();
  auto add = [&](int k, int level) {
    switch (k) {
    case KIND_RESAMPLER:
      s.sound += level;
      break;
    case KIND_SPECTRUM:
      s.spectrum += level;
      break;
    case KIND_ENVELOPE:
      s.envelope += level;
      break;
    case KIND_TRANSIENTS:
      s.transients += level;
      break;
    case KIND_VUF:
      s.vuf += level;
      break;
    case KIND_F0:
      s.f0 += level;
      break;
    default:
      break;
    }
  };
  for (const PostProcessor &p : postProcessors)
    add(p.kind, levelOf(p.engine, p.kind));
  // A front-end engine adds no level of its own to the report.
  if (kind != KIND_FRONT_END)
    add(kind, levelOf(engine, kind));
}

int TRNConfigInfo::postProcessMulti()
{
  const int c = engine->mNumChannels > 0 ? engine->mNumChannels : 1;
  // The channel count may differ from the one at construction, and the loop below writes c
  // entries.
  if (frameSet.size() != c)
    frameSet.resize(c);
  // Handles complete hops only. With two channels and five queued records it runs twice and leaves
  // one record for the next call.
  while (engine->mOutQueue.size() >= std::uint64_t(c)) {
    // The frames of one hop, one per channel.
    auto it = engine->mOutQueue.begin();
    for (int i = 0; i < c; ++i, ++it)
      frameSet[i] = queuedFrame(*it);
    postProcessFftFrames();
    // Recycled only after the post-processors have run, as frameSet points into these records.
    for (int i = 0; i < c; ++i)
      engine->mOutQueue.recycle_front();
  }
  return getOBufLevel();
}

void TRNConfigInfo::postProcessFftFrames()
{
  for (PostProcessor &p : postProcessors) {
    // Each engine gets the same frame pointers, not copies, so a change made by one would reach
    // the next.
    globalsOf(p.engine)->mFrameSlots[0].assign(frameSet.begin(), frameSet.end());
    runPart0(p.engine);
  }
}

int TRNConfigInfo::postProcessMultiToEof(int want)
{
  for (PostProcessor &p : postProcessors)
    trn_2_103_6::processToEOF(p.engine, want);
  // The individual results are not used; the summed level tells the caller what is available.
  return getOBufLevel();
}

namespace {

// Merges another engine's real-time values into `mine`.
void mergeRtParams(dorix::DoriXVectorDC<double> &mine, const dorix::DoriXVectorDC<double> &other)
{
  // NaN marks a value not set yet, so added slots must be filled with it before merging.
  if (mine.size() < other.size()) {
    const int old = mine.size();
    mine.resize(other.size());
    for (int i = old; i < mine.size(); ++i)
      mine[i] = std::nan("");
  }
  for (int i = 0; i < other.size(); ++i) {
    const double v = other[i];
    if (std::isnan(v))
      continue;
    // Values {1, NaN} merged with {1, 2, 3} give {1, 2, 3}. Merging {4} into that throws, because
    // two engines may not want different values in one slot.
    if (std::isnan(mine[i]) || mine[i] == v)
      mine[i] = v;
    else
      throw InternalError("Conflict between real-time parameters settings\n", -1);
  }
}

} // namespace

// Adds the engines given, in this fixed order, and notes each one's position; a null engine is
// skipped and its position left alone. Ownership passes to this object, whose destructor shuts
// them down.
void TRNConfigInfo::setPostProcessors(P_handle *spectrum, P_handle *transients, P_handle *envelope,
                                      P_handle *vuf, P_handle *f0)
{
  struct Entry {
    P_handle *e;
    int kind;
    int *pos;
  } entries[] = {{spectrum, KIND_SPECTRUM, &spectrumPos},
                 {transients, KIND_TRANSIENTS, &transientPos},
                 {envelope, KIND_ENVELOPE, &envelopePos},
                 {vuf, KIND_VUF, &vufPos},
                 {f0, KIND_F0, &f0Pos}};
  for (Entry &x : entries) {
    if (!x.e)
      continue;
    *x.pos = int(postProcessors.size());
    postProcessors.push_back({x.e, x.kind});
    mergeRtParams(engine->mRtParams, x.e->mRtParams);
  }
  // Checked after all merges, because a slot the main engine leaves unset may be filled by any
  // post-processor.
  for (int i = 0; i < engine->mRtParams.size(); ++i)
    if (std::isnan(engine->mRtParams[i]))
      throw InternalError("Uninitialized real-time parameter\n", -1);
}

void TRNConfigInfo::setEnvWarpRTCtrl(int sSlot, int sArray, int eSlot, int eArray)
{
  // A slot and its array belong together: both are set or both are negative, which leaves that
  // warp without control.
  if ((sSlot >= 0) != (sArray >= 0) || (eSlot >= 0) != (eArray >= 0))
    throw TRNError("setEnvWarpRTCtrl::inconsistent init for realtime control indices.", ExcGeneral,
                   -1);
  spectrumWarpSlot = sSlot;
  spectrumWarpArray = sArray;
  envelopeWarpSlot = eSlot;
  envelopeWarpArray = eArray;
  Globals *g = globalsOf(engine);
  // The arrays are addressed by index, so indices 0 and 2 need three of them. Two negative indices
  // give 0 or less and grow nothing.
  const int need = std::max(sArray, eArray) + 1;
  if (int(g->mControlArrays.size()) < need)
    g->mControlArrays.resize(std::size_t(need));
}

// Pair 0 addresses the spectrum warp and any other value the envelope warp; only 0 and 1 are
// instantiated.
template <int Pair>
int TRNConfigInfo::setEnvWarpControlArray(int n, const double *x, const double *y)
{
  const int slot = Pair == 0 ? spectrumWarpSlot : envelopeWarpSlot;
  const int array = Pair == 0 ? spectrumWarpArray : envelopeWarpArray;
  Globals *g = globalsOf(engine);
  // Tested before anything is written, so a return of -1 leaves the arrays and parameters
  // unchanged.
  if (slot < 0 || array < 0 || slot >= int(engine->mRtParams.size()) ||
      array >= int(g->mControlArrays.size()) || n < 0)
    return -1;
  std::vector<float> &a = g->mControlArrays[std::size_t(array)];
  a.resize(2 * std::size_t(n));
  // All x values come first, then all y values: for n = 3, x fills 0 to 2 and y fills 3 to 5.
  for (int i = 0; i < n; ++i) {
    a[std::size_t(i)] = static_cast<float>(x[i]);
    a[std::size_t(n + i)] = static_cast<float>(y[i]);
  }
  // The parameter slot holds the array's index, not a curve value, and is set once the array is
  // filled.
  engine->mRtParams[slot] = array;
  return 0;
}

template int TRNConfigInfo::setEnvWarpControlArray<0>(int, const double *, const double *);
template int TRNConfigInfo::setEnvWarpControlArray<1>(int, const double *, const double *);

} // namespace trn_2_103_6
