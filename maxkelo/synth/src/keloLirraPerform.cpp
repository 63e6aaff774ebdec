// The DSP side of the players: the signal set-up, the take-over of newly
// published sources on the audio thread, the output vectors of a perform
// call and the report of the long grains a block dropped.
#include "keloLirraInternal.h"

#include <cmath>

using namespace kelolirra;

namespace kelolirra {

void reportDroppedGrains(KeLoLirraSt *x)
{
  // Returning here loses nothing: droppedReported stays put, and the end of the hold sets the
  // qelem again.
  if (__atomic_load_n(&x->droppedHeld, __ATOMIC_ACQUIRE))
    return;
  const int64_t total = __atomic_load_n(&x->droppedGrains, __ATOMIC_ACQUIRE);
  // Both numbers are running totals: 12 dropped with 5 already reported posts 7.
  const int64_t count = total - x->droppedReported;
  // Also ends the cycle: a hold that passed without new drops starts no further clock.
  if (count <= 0)
    return;
  object_warn(&x->ob.z_ob, "%lld long grains dropped: too many sounding at once",
              static_cast<long long>(count));
  x->droppedReported = total;
  __atomic_store_n(&x->droppedHeld, 1, __ATOMIC_RELEASE);
  clock_fdelay(x->droppedClock, 1000.0);
}

void endDroppedGrainsHold(KeLoLirraSt *x)
{
  // The flag must fall before the qelem is set, or the task could still find the hold and return
  // without posting.
  __atomic_store_n(&x->droppedHeld, 0, __ATOMIC_RELEASE);
  qelem_set(x->droppedQelem);
}

} // namespace kelolirra

// Publishes the total rather than an increment, so several drops before the qelem runs still add
// up correctly. The release store pairs with the acquire load in reportDroppedGrains.
void maxKeLoLirra_noteDroppedGrains(KeLoLirraSt *x)
{
  // The engine's count is the audio thread's own; the main thread reads the
  // published one.
  const int64_t dropped = x->engine.droppedGrains;
  if (dropped == __atomic_load_n(&x->droppedGrains, __ATOMIC_RELAXED))
    return;
  __atomic_store_n(&x->droppedGrains, dropped, __ATOMIC_RELEASE);
  qelem_set(x->droppedQelem);
}

// A null result tells the caller to skip rendering; the host's vectors are already zeroed then.
double **maxKeLoLirra_performOutputs(KeLoLirraSt *x, double **outs, long numouts, long n)
{
  double **o = maxKeLoLirra_outputs(x, outs, numouts, n);
  if (x->ob.z_disabled || !o) {
    for (long c = 0; c < numouts; ++c)
      for (long i = 0; i < n; ++i)
        outs[c][i] = 0.0;
    return nullptr;
  }
  return o;
}

double **maxKeLoLirra_outputs(KeLoLirraSt *x, double **outs, long numouts, long n)
{
  if (n > KELOLIRRA_MAX_VECTOR || n < 0)
    return nullptr;
  // Outputs beyond the host's vectors share the scratch vector: with four outputs and two vectors,
  // outputs 2 and 3 write there and are not heard.
  for (int c = 0; c < x->numOutputs; ++c)
    x->outputPtrs[c] = c < numouts ? outs[c] : x->scratch;
  return x->outputPtrs;
}

// Takes over a newly published block, if there is one. Held blocks are looked at first on every
// call, so they are retired even when nothing new is pending.
void maxKeLoLirra_updateDsp(KeLoLirraSt *x)
{
  releaseHeld(x);
  KeLoLirraSources *taken = __atomic_load_n(&x->pendingSources, __ATOMIC_ACQUIRE);
  // Succeeds only while the pending pointer is still the one just read. If another thread changed
  // it in between, nothing is taken and a later call tries again.
  if (!taken || !__atomic_compare_exchange_n(&x->pendingSources, &taken, nullptr, false,
                                             __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
    return;
  KeLoLirraSources *old = x->currentSources;
  x->currentSources = taken;
  lirra_setSources(E(x), &taken->block);
  if (old) {
    // Long grains of the replaced block sound out from it: it is kept until
    // they end, then retired.
    if (lirra_sourcesInUse(E(x), &old->block)) {
      old->next = x->heldSources;
      x->heldSources = old;
    } else {
      retireSources(x, old);
    }
  }
  qelem_set(x->complainQelem);
  // Sources without audio of their own are read through the callback; otherwise it is cleared, as
  // the previous block may have needed it.
  if (!lirra_getSourceAudioUserData(E(x), 0))
    lirra_setCallback(E(x), 0, synthCallback, x);
  else
    lirra_setCallback(E(x), 0, nullptr, nullptr);
}

// Returns 1 after a full set-up, and 0 when rate and vector size are unchanged or a limit is too
// large.
int maxKeLoLirra_initDsp(KeLoLirraSt *x, t_perfroutine64 perform, t_object *dsp64, short *count,
                         double samplerate, long maxvectorsize, long)
{
  x->signalInputConnected = count && count[0] ? 1 : 0;
  dsp_add64(dsp64, &x->ob.z_ob, perform, 0, nullptr);
  qelem_set(x->complainQelem);
  // Buffers and positions stay valid here, so only the queues are reset.
  if (samplerate == x->sampleRate && maxvectorsize == x->blockSize) {
    lirra_resetQueues(E(x));
    return 0;
  }
  x->sampleRate = samplerate;
  x->blockSize = static_cast<int32_t>(maxvectorsize);
  LirraEngine *e = E(x);
  const double wr = samplerate * 0.001;
  // The limits as this rate and block size let them fit the budget (the
  // attributes keep their values).
  GrainLimits g = grainLimits(x, samplerate, static_cast<double>(maxvectorsize));
  fitGrainBudget(x, &g, -1);
  const double dur = g.ms[0] * wr, del = g.ms[1] * wr;
  // Written as negated comparisons so that NaN fails too; the casts to int below need values in
  // range.
  if (!(dur < 2147483647.0) || !(del < 2147483647.0)) {
    object_error(&x->ob.z_ob, "maximum duration or delay too large for this sample rate");
    return 0;
  }
  // The exponential turns cents into a ratio: 1200 gives about 2.
  lirra_reallocBuffers(e, static_cast<int>(dur), static_cast<int>(del),
                       static_cast<int>(maxvectorsize), std::exp(g.ms[2] * 0.000577622650467),
                       samplerate);
  if (!e->ring || !e->workBuffer)
    object_error(&x->ob.z_ob, "cannot allocate the grain buffers");
  // The engine counts times in samples, so each one is pushed again at the new rate: 10 ms is 441
  // samples at 44.1 kHz but 480 at 48 kHz. Second elements and ratios are not times and go
  // unscaled.
  lirra_setPeriodMinMax(e, 0, x->minMaxPeriod[0] * wr, x->minMaxPeriod[1] * wr);
  lirra_setDurationMax(e, 0, x->maxDuration * wr);
  lirra_setResamplingMax(e, 0, x->maxResampling);
  lirra_setPeriod(e, 0, x->period[0] * wr, x->period[1]);
  lirra_setPeriodVar(e, 0, x->periodVar[0] * wr, x->periodVar[1]);
  lirra_setPosition(e, 0, x->position * maxKeLoLirra_sourceFramesPerMs(x));
  // A timed move in progress is dropped; play resumes from the stored position at speed 0.
  lirra_setSegmentPlayBoundaries(e, 0, -kLargest, kLargest);
  lirra_setSegmentPlaySpeed(e, 0, 0.0);
  lirra_setSegmentPlayMode(e, 0, 0);
  lirra_setPositionVar(e, 0, x->positionVar * wr);
  lirra_setAttack(e, 0, x->attack[0] * wr, x->attack[1]);
  lirra_setRelease(e, 0, x->release[0] * wr, x->release[1]);
  lirra_setAttackCurve(e, 0, x->attackCurve * 10.0f);
  lirra_setReleaseCurve(e, 0, x->releaseCurve * 10.0f);
  pushLevel(x);
  lirra_setLevelVar(e, 0, x->levelVar);
  lirra_setResampling(e, 0, x->resampling);
  // Relative to half the sample rate: 12000 Hz at 48 kHz gives 0.5.
  lirra_setFilterFreq(e, 0, 2.0 * x->filterFreq / samplerate);
  pushFilterFreqVar(x);
  lirra_setAdvance(e, 0, x->advance * wr);
  lirra_setDelay(e, 0, x->delay * wr);
  for (int o = 0; o < x->numOutputs; ++o)
    lirra_setOutputDelay(e, 0, o, x->outputDelays[o] * wr);
  if (x->containerRef && (hasId(&x->audioTrackId) || kelo_getBufferTilda(x->containerRef, 0))) {
    int32_t zero = 0;
    // Only a 0 is changed to 1, so a request already standing is left alone. It is raised before
    // the update qelem is set.
    __atomic_compare_exchange_n(&x->resampleNeeded, &zero, 1, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
  }
  qelem_set(x->updateQelem);
  return 1;
}
