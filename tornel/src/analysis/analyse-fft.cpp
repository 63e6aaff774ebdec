// The FFT analyser's set-up: construction, reading the analysis record,
// sizing for the input, the window-dependent constants and reset.
#include "tornel/analysis/analyse-fft.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <new>
#include <string>

#include "dorix/sig_proc/trueenv.h"
#include "libfft/libfft.h"
#include "tornel/analysis/PeakProcessor.h"
#include "tornel/data/FftFrame.h"
#include "tornel/envelope/EnvelopeProcessor.h"
#include "tornel/kernel/Parametres.h"
#include "tornel/kernel/trn.h"
#include "tornel/modules/resample.h"
#include "tornel/util/EqualLoudness.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"
#include "tornel/util/paramfiles.h"

namespace {

// Sets the analyser up in stages. The constructor parks the frame positions, init reads the
// analysis record and settles the options and the output code, and fct_connect adds what depends
// on the sample rate: buffers, bin limits, the frame store and the request to the raw FFT module.
// initWindowDependencies derives lobe width and detection thresholds from the source's windows;
// fct_connect and reset both call it. The order matters, since later stages read values that
// earlier ones settled. Some results go to the shared Globals and so concern other channels as
// well.
constexpr double kOpenStart = -4.611686018427388e18; // -2^62
constexpr int kMaxFftSize = 1 << 24;

// Printed once per process.
std::atomic<bool> gLobeWidthPrinted{false};

// Binds a handler from a text.
bool bindFrom(ParameterHandler<false> &h, const std::string &text, Globals *g, int channel,
              float def, bool orDefault)
{
  // The init calls are not handed the text, so it has to be in mSpec before they run.
  h.mSpec = text;
  return orDefault ? h.init_from_local(g->mRtParams, channel, def)
                   : h.init_nosc_from_local(g->mRtParams, channel, def);
}

[[noreturn]] void rangeError(int lo, int hi, const char *what, long long value)
{
  std::string m;
  // The message takes an int, so larger values are clamped first: 3000000000 is reported as
  // 2147483647 instead of wrapping to a negative number.
  const int v = value > 2147483647 ? 2147483647 : value < -2147483647 ? -2147483647 : int(value);
  throw trn_2_103_6::ParameterError(
      "leccmd::", CreateMessageString(m, LookupMessage("leccmd:parameterrangei"), lo, hi, what, v),
      -1);
}

} // namespace

Fft::Fft(Module_Analyseur *owner, int channel) : AnalysisMethod(owner), mChannel(channel)
{
  // An open start lies before any real frame time, so no transient appears to have begun yet.
  for (double &t : mTransIdTimes)
    t = kOpenStart;
  mSource = owner ? owner->mSource : 0;
  setPositions(mFrameStore.end());
  mRdSegmentIt = mFrameStore.end();
}

// Releases what the analyser owns through plain pointers; those that init or fct_connect did not
// fill are null, which delete accepts. The true-envelope estimator releases itself, and the output
// frame belongs to the module.
Fft::~Fft()
{
  lf_free_cache(mFftCache);
  delete mPeakProcessor;
  delete mEnvProcessor;
  delete mDemodInput;
  delete mDemodResampler;
  mFrameStore.reinit();
  mAmpPSQueue.reinit();
}

// Needs an owner. The constructor accepts a null one, but init, connecting and the report all come
// through here.
Globals *Fft::globals() const
{
  return mOwner->mGlobals;
}

// mRdSegmentIt is not among these positions, so code that empties the store has to set it
// separately, as reset does.
void Fft::setPositions(FrameIt it)
{
  mSinClassIt = mTransClassIt = mTransDetIt = mTransSyncIt = mCurrFrameTransDet = mTransValidIt =
      mPhaseSyncIt = mPhaseSyncDoneIt = mVufFinalizeIt = mEnvEstimIt = mEnvTransformIt =
          mPeakProcIt = mOutputIt = it;
}

bool Fft::needEnvelopeProcessorWithoutTransposition(const trn_internal::EnvelopeProcessor *e) const
{
  // Comes first because output of the voicing frequency alone needs no envelope, whatever the
  // other options ask for.
  if (mVufOutputOnly)
    return false;
  if (mOutputCepstrum || mOutputEnv || mTransformAtSynthesis)
    return true;
  return e && (e->mEnvScaling.mBound || e->mDynEnvScaling.active() || e->mGlottTransformation ||
               e->mEnvWarp.active());
}

bool Fft::envNeedSinPeakModels(const trn_internal::EnvelopeProcessor *e) const
{
  return e && e->mVuRep;
}

bool Fft::envDoClassSinusoids(const trn_internal::EnvelopeProcessor *e) const
{
  return e && e->mGlottEstimation;
}

bool Fft::envTransformActive() const
{
  const trn_internal::EnvelopeProcessor *e = mEnvProcessor;
  return e && (e->mEnvScaling.mBound || e->mDynEnvScaling.active() || e->mEnvWarp.active() ||
               e->mGlottTransformation);
}

// Asked twice: by fct_connect to request the complex spectrum from the raw module, and by
// InitProcessing before copying it. The options it reads must not change in between, or the copy
// would find data that was not requested.
bool Fft::needCplxWithTrend() const
{
  if (mVufEnabled || mVuSinMix.mBound || mTranspositionMode != 0 ||
      ((mVufOutputOnly || mOutputVuf) && (mVuDemod & 1)))
    return true;
  if (!mTransformAtSynthesis)
    return false;
  if (envNeedSinPeakModels(mEnvProcessor) || mVuSinMix.mBound || mTranspositionMode != 0 ||
      mVufEnabled || mRndForce || mVufOutputOnly || mOutputVuf)
    return true;
  return envDoClassSinusoids(mEnvProcessor);
}

// The time falls as the threshold factor rises. A factor of 1.4 gives (1.504 + 0.9) * 0.05 =
// 0.120, divided by the sample rate; multiplied by the window's samples this is a time in seconds,
// about 2.7 ms for 1000 samples at 44100 Hz.
double Fft::estimateAVTransTimeNW() const
{
  return (std::exp(1.4 - 0.7087 * mTrThreshFac) + 0.9) * 0.05 * mInvSampleRate;
}

// Reads the record before the sample rate is known, so frequencies stay in Hz until fct_connect.
// The output code is chosen late because it depends on the envelope processor, the remix handlers
// and the channel count.
void Fft::init(ParametresAnalyseur *p)
{
  Globals *g = globals();
  const int ch = mChannel;
  // 1. Output code and envelope options.
  mOutputCode = p->mEncoding;
  mEnvMethod = p->mEnvEstimator;
  mTEnvAccuracy = p->mTrueEnvFactor;
  mTranspositionMode = p->mTransLimit;
  mOutputVuf = p->mOutputVuf;
  mOutputEnv = p->mOutputEnv;
  mTransformAtSynthesis = p->mSyntr;
  // 2. The envelope processor, kept when the analysis needs it.
  {
    // Built in any case, because only the finished processor can tell whether one of its own
    // options is active. If neither that nor a transposition needs it, it is deleted again.
    auto *e = new trn_internal::EnvelopeProcessor(g, *p, mVufEnabled, ch, mSource);
    const bool needed = needEnvelopeProcessorWithoutTransposition(e);
    if (needed || g->mTransposition) {
      mEnvProcessor = e;
      // Lets InitProcessing leave out the envelope for frames whose transposition factor is
      // practically 1.
      mEnvOnlyForTransposition = !needed;
    } else {
      delete e;
    }
  }
  // 3. Stabilisation table and DC factor.
  const int rows = static_cast<int>(p->mStabTable.size());
  // The two columns are frequencies in Hz here; fct_connect turns them into radians per sample.
  mPolyStabMatrix.resize(rows, rows ? 2 : 0);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 2; ++c)
      mPolyStabMatrix(r, c) = p->mStabTable[r][c];
  mDapDcFactor = p->mAllPoleFactor;
  // 4. FFT size.
  const int R = p->mFftSize;
  // Must come before the doubling loop, where a very large request would overflow N.
  if (R > kMaxFftSize)
    rangeError(2, kMaxFftSize, "-N", R);
  // Rounds up to a power of two, at least 2: a request of 1500 gives 2048 and a warning, 1024
  // stays as it is.
  int N = 2;
  while (N < R)
    N *= 2;
  if (N != R)
    ComplexWarning(LookupMessage("analyse-fft:notpower"), R, N);
  // 5. Demodulation.
  mVuDemod = p->mVuDem;
  // Either of the two low bits asks for demodulation. The resampler made here also serves as the
  // mark by which fct_connect knows that it must set up the demodulation input.
  if (mVuDemod & 3) {
    try {
      mDemodResampler = new Module_Resampler(g, ch);
    } catch (const std::bad_alloc &e) {
      MessageDie(LookupMessage("general:bad_alloc"), "fft::init resampler", e.what());
    } catch (const std::exception &e) {
      MessageDie("Fft::init::new Module_Resampler::failed\nerror message:: %s\n", e.what());
    }
  }
  // 6. Error levels.
  mVuNumEnt = p->mVuNumEnt;
  {
    const std::string &t = p->mVuErrLev;
    // "0.1,0.3" sets the level to 0.1 and its fade to 0.3. Without a comma, find returns npos and
    // the whole text becomes the level.
    const std::size_t comma = t.find(',');
    bindFrom(mVuNoiseErrLevel, t.substr(0, comma), g, ch, 0.1f, true);
    if (comma != std::string::npos)
      bindFrom(mVuNoiseErrLevelFade, t.substr(comma + 1), g, ch, 0.0f, true);
  }
  // 7. Band scan options and the partial limits.
  mVuRth = p->mVuRth;
  mVuRthLowFreq = p->mVuFr[0];
  mVuRthHighFreq = p->mVuFr[1];
  mVuFac = p->mVuFac;
  // Bit 3 of the demodulation option switches both partial limits off. The lower limit is read
  // only if the upper one could be bound.
  if (!(mVuDemod & 8)) {
    if (bindFrom(mVuSinPartForce, p->mVuF0Lim[1], g, ch, 1.0f, true))
      bindFrom(mVuLowSinPartLimit, p->mVuF0Lim[0], g, ch, 0.0f, false);
  }
  mVuPartLimits.reserve(10);
  // 8. Sizes and orders.
  mFftSize = N;
  bindFrom(mEnvOrder, p->mOrderText, g, ch, 30.0f, true);
  // The order must stay below the FFT size; a frequency given instead replaces this value in
  // fct_connect.
  mTEnvOrder = std::min(N - 1, p->mEnvOrderCoefs);
  mTEnvOrderFreq = p->mEnvOrderHz;
  // 9. The true-envelope estimator: log input, the phase on request.
  if (mEnvProcessor && mEnvProcessor->mTrueEnv) {
    mTEnvData = std::make_unique<dorix::sig_proc::TrueEnvData<float>>();
    using TE = dorix::sig_proc::TrueEnvData<float>;
    mTEnvData->optFlags = TE::OptLogInput | (mEnvProcessor->mEnvPhase ? TE::OptPhase : 0);
    mTEnvData->maxIter = 200;
    // Made once and handed back in the destructor.
    if (mEnvMethod == MT_TENV && !mFftCache)
      mFftCache = lf_create_cache();
  }
  // 10. Transient flags.
  mTransPreserve = p->mPSwitch;
  mTransPreserveVariant = p->mPMode3;
  mStartWithTrans = p->mPMode2;
  // Preserving transients implies detecting them, while marking alone detects without preserving.
  mTransProcessing = mTransPreserve || p->mOTMark;
  if (mTransProcessing && !p->mTdBeatPos.empty()) {
    mTDBeatSubdiv = p->mTdBeatPosValues[2];
    mTDBeatDepth = p->mTdBeatPosValues[0];
    mTDBeatWidth = p->mTdBeatPosValues[1];
    trn_io::fstream_in beats;
    openParamFile(p->mTdBeatPos.c_str(), beats, false);
  }
  // 11. Peak processor.
  mIcpsNoTransSync = true;
  mPeakProcessor = new PeakProcessor(g, *p, ch, mSource);
  mRemoveTransposition = mPeakProcessor->mRemoveTransposition;
  mDilationFromTransposition = mPeakProcessor->mDilationFromTransposition;
  // 12. Detection settings.
  mTDSpacingCheck = g->mTransSpacing[mSource] ? mTransPreserve : false;
  mRndForce = g->mParams.mRndForce;
  mChannelTransDetect = p->mTdNoSync;
  mTDMinOffset = p->mTdMinOff;
  mTDMaxKeepTime = p->mTdMaxKeep;
  mPhaseSyncFactor = p->mPsFac;
  bindFrom(mTDMinAmpLevel, p->mTdMinA, g, ch, 0.0f, false);
  bindFrom(mTDMinRelLevel, p->mTdMinRen, g, ch, 0.0f, false);
  // 13. Remix levels.
  {
    // Up to three fields, split at the commas: "1,0.5,F3" mixes sinusoids at 1 and noise at 0.5
    // and sets the limit in multiples to 3, while a third field starting with V chooses the
    // voicing frequency as the limit. The later fields are read only if the first one binds.
    const std::string &t = p->mVuRemix;
    const std::size_t c1 = t.find(',');
    bindFrom(mVuSinMix, t.substr(0, c1), g, ch, 1.0f, false);
    if (mVuSinMix.mBound) {
      std::string second, third;
      if (c1 != std::string::npos) {
        const std::size_t c2 = t.find(',', c1 + 1);
        second = t.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1);
        if (c2 != std::string::npos)
          third = t.substr(c2 + 1);
      }
      bindFrom(mVuNoiseMix, second, g, ch, 1.0f, true);
      if (!third.empty() && third[0] == 'V')
        mVuMixBelowVuf = true;
      else if (!third.empty() && third[0] == 'F')
        mVuMixBelowNf0 = static_cast<float>(std::atof(third.c_str() + 1));
    }
  }
  // 14. Residual and table options, true-envelope order.
  mVuMixUseResidual = p->mVuRes;
  mVuPeakSlNumSlopes = p->mVuPeakCount;
  mVuPeakSlMaxSlope = p->mVuPeakFactor;
  mVuPeakSlZeroPad = p->mVuPeakLength;
  bindFrom(mTEnvOrderParam, p->mTrueEnvOrderText, g, ch, 0.0f, false);
  mTEnvOrderIsFreq = p->mTrueEnvOrderIsF0;
  if (mEnvMethod == MT_CED)
    MessageDie("ERROR preserve envelope using discrete cepstre not yet implemented \n");
  // 15. Detection options.
  mTDMode = p->mTdInt;
  mTDActFac = std::fabs(p->mTdAct);
  // The offset may not go below minus the activity factor: with factors of -2 and -3 the first
  // becomes 2, and the offset is raised from -3 to -2.
  mTDHistOffset = std::max(p->mTdHoff, -mTDActFac);
  mTDHistFac = p->mTdHis;
  mTDHarmNumParts = p->mTdHarm.mNumParts;
  mTDHarmBWFac = p->mTdHarm.mBwFactor;
  mTDEvalStrengthMode = p->mTdEvalStrength;
  mTDEvalExp = p->mTdEvExp;
  // Kept squared, and fct_print takes the root again. Zero or a negative value leaves the default
  // in place.
  if (p->mTdG > 0)
    mTrConfidence2 = p->mTdG * p->mTdG;
  mTDHoldCenter = p->mTdKsc;
  mTrThreshFac = p->mTdThresh;
  // Without a positive threshold of their own, the harmonic bands use the general one.
  mHarmTrThreshFac = p->mTdHarm.mThreshold > 0 ? p->mTdHarm.mThreshold : mTrThreshFac;
  mTDBandLowHz = p->mTdBandLow;
  mTDBandHighHz = p->mTdBandHigh;
  mTDDeclick = p->mTdDeclick;
  mTrBandEnt = p->mTdNumEnt;
  mTDDurFac = p->mTdDurFac;
  // 16. Channel count of the source.
  int Nc = g->mChannelParams[0].mSingleChannel ? 1 : std::max(1, g->mNumChannels);
  // The second source may have fewer channels than the first: a mono one counts as 1, a given
  // number can only lower the count, and 0 leaves it alone.
  if (mSource == 1) {
    const ParametresCanal &c2 = g->mChannelParams[1];
    if (c2.mMono)
      Nc = 1;
    else if (c2.mNumChannels != 0)
      Nc = std::min(Nc, c2.mNumChannels);
  }
  mNumChannels = Nc;
  // 17. The output code the steps need.
  const bool sinMix = mVuSinMix.mBound;
  // The steps behind these options need amplitude, phase and frequency with phase synchronisation,
  // so the requested code is replaced by the richest one. Anything added to this test must already
  // have been read above.
  if (p->mOTMark || mTransPreserve || mVufEnabled || (sinMix && mVuMixUseResidual) ||
      mTranspositionMode != 0 || envNeedSinPeakModels(mEnvProcessor) ||
      (mTransformAtSynthesis &&
       (sinMix || mTranspositionMode != 0 || mVufEnabled || mRndForce || mVufOutputOnly ||
        mOutputVuf || envDoClassSinusoids(mEnvProcessor))) ||
      (Nc >= 2 && g->mParams.mIcpsFreq > 0)) {
    mOutputCode = CODE_LINAMPFREQPS;
  } else if (mTranspositionMode != 0 &&
             (mOutputCode == CODE_COMPLEX || mOutputCode == CODE_LINAMPPHASE ||
              mTransformAtSynthesis)) {
    mOutputCode = CODE_LINAMPFREQ;
  } else if (mOutputCode == CODE_COMPLEX && mTransformAtSynthesis) {
    mOutputCode = CODE_LINAMPPHASE;
  }
  // 18. Inter-channel synchronisation.
  mIcpsFreq = g->mParams.mIcpsFreq;
  mIcpsSyncA = g->mIcpsExclusion;
  mIcpsSingleMaster = g->mIcpsSingleMaster;
  const std::vector<int> &list = g->mParams.mIcpsChannels;
  mIcpsChannels.resize(0);
  // A frequency without a channel list means all channels, 0 to Nc - 1, and the two special modes
  // are switched off.
  if (list.empty() && mIcpsFreq > 0) {
    mIcpsSyncA = mIcpsSingleMaster = false;
    for (int c = 0; c < Nc; ++c)
      mIcpsChannels.push_back(c);
  } else if (!list.empty()) {
    // The list counts from 0 and the message from 1. With two channels, an entry of 2 is reported
    // as 3 outside the range 1 to 2.
    const int hi = *std::max_element(list.begin(), list.end());
    const int lo = *std::min_element(list.begin(), list.end());
    if (hi >= Nc)
      rangeError(1, Nc, "-icps channel list", static_cast<long long>(hi) + 1);
    if (lo < 0)
      rangeError(1, Nc, "-icps channel list", static_cast<long long>(lo) + 1);
    for (int c : list)
      mIcpsChannels.push_back(c);
  }
  // 19. Channel frames and the timing of the detection.
  mIcpsFrames.reserve(static_cast<std::size_t>(Nc));
  mFrameTimeA = mFrameTimeB = 0;
}

// Only the capacity is set aside, so that work on single frames need not allocate; users still set
// the size themselves.
void Fft::reserveTemp(int n)
{
  mScratchFloat.reserve(n);
  mScratchDouble.reserve(n);
  mScratchInt.reserve(n);
  mScratchShort.reserve(n);
  mScratchCplx.reserve(n);
  mScratchRanges.reserve(n);
}

// A reused frame still carries its former content, so the caller has to clear it. A new one holds
// N + 2 values, the N / 2 + 1 pairs of a real spectrum: 1026 values or 513 pairs for N = 1024.
AnaFrame *Fft::takeFrame()
{
  AnaFrame *f = mFrameStore.take_recycled();
  if (f)
    return f;
  return new AnaFrame(mFftSize + 2, mOutputCode, mTransProcessing || mTransPreserve);
}

// Puts an empty frame with an open start time in front of the real ones, so that the store is not
// empty when the first spectrum arrives.
void Fft::placeFirstFrame()
{
  AnaFrame *f = takeFrame();
  f->clearData();
  // A reused frame may have closed an earlier run. Left set, the flag would make run_analysis
  // treat the store as already closed.
  f->fhead.mEndOfStream = false;
  f->fhead.mInTime = kOpenStart;
  f->fhead.mOrigTime = kOpenStart;
  f->fhead.origTimes.push_back(kOpenStart);
  f->mCode = mOutputCode;
  f->mWriter = mOwner;
  mFrameStore.push_back(f);
}

// Needs init to have run. The sample rate becomes known here, and each part that follows uses the
// rate, the bin width or the orders set before it.
void Fft::fct_connect(Module_Analyseur *m, DataFrame *)
{
  Globals *g = globals();
  const int N = mFftSize;
  try {
    // 1. The output frame.
    AnaFrame *out = new AnaFrame(N + 2, mOutputCode, mTransProcessing || mTransPreserve);
    // The module owns its output frame; the old one goes only after the new one has been built, so
    // a failed allocation leaves it in place.
    delete m->mOut;
    m->mOut = out;
    reserveTemp(N + 2);
    out->mWriter = m;
    // 2. Rates.
    mSampleRate = m->mSampleRate;
    mInvSampleRate = 1.0 / mSampleRate;
    mBinWidth = static_cast<float>(mSampleRate / N);
    // 3. Per-bin state.
    if (mOutputCode == CODE_LINAMPFREQPS)
      mZeroBinMask.reserve((N + 2) / 2);
    if (mTransProcessing || mTransPreserve) {
      mTransIds.reserve((N + 2) / 2);
      for (double &t : mTransIdTimes)
        t = kOpenStart;
      if (!mTransPreserveVariant) {
        EqualLoudness<float> curve;
        curve.setWeights((N + 2) / 2, mBinWidth, 50.0f, true);
        mEqualLoudnessWeights.resize(curve.mAmpWeights.size());
        for (int i = 0; i < curve.mAmpWeights.size(); ++i)
          mEqualLoudnessWeights[i] = curve.mAmpWeights[i];
      }
    }
    // 4. True-envelope order.
    const double F = mTEnvOrderFreq;
    if (F >= 0) {
      // The order is the rate over twice the frequency: 500 Hz at 44100 Hz gives 44. The clamp
      // keeps the order between 1 and (N - 2) / 2, so a frequency of 0 gives 511 for N = 1024
      // instead of a division by zero.
      mTEnvOrder = static_cast<int>(std::rint(
          mSampleRate / (2 * std::max(std::min(F, mSampleRate / 2), mSampleRate / (N - 2)))));
    } else {
      // A negative frequency means that the order was given; the matching frequency is derived
      // from it.
      mTEnvOrderFreq = mSampleRate / (2 * std::max(1, std::min(mTEnvOrder, (N - 2) / 2)));
    }
    // 5. Detection band in bins.
    {
      const double lo = mTDBandLowHz, hi = mTDBandHighHz;
      // The band applies only if its upper edge lies above the lower one; otherwise it reaches up
      // to N / 2. With N = 1024 at 44100 Hz, 5000 Hz becomes bin 116.
      mTDBandHigh =
          lo < hi ? static_cast<int>(std::min(std::rint(hi * mInvSampleRate * N), N / 2.0)) : N / 2;
      mTDBandLow =
          static_cast<int>(std::min(std::max(0.0, std::rint(lo * mInvSampleRate * N)), N / 2.0));
    }
    // 6. Window constants; the stabilisation table in radians.
    initWindowDependencies();
    if (mEnvProcessor)
      mEnvProcessor->setSize(N, mSampleRate);
    // From Hz to radians per sample: 1000 Hz at 44100 Hz becomes about 0.1425. allPoleLines
    // converts back for the report.
    const int cells = mPolyStabMatrix.rows * mPolyStabMatrix.cols;
    for (int i = 0; i < cells; ++i)
      mPolyStabMatrix.data[i] =
          static_cast<float>(mPolyStabMatrix.data[i] * 2 * M_PI / mSampleRate);
    // 7. The peak processor.
    const bool sinMix = mVuSinMix.mBound;
    if (!mTransformAtSynthesis || (sinMix && mVuMixUseResidual) || mTranspositionMode != 0 ||
        envNeedSinPeakModels(mEnvProcessor) || sinMix || mVufEnabled || mRndForce ||
        mVufOutputOnly || mOutputVuf || envDoClassSinusoids(mEnvProcessor))
      mPeakProcessor->setSize(N, mSampleRate);
    // 8. The peak-shape tables.
    if (mTransformAtSynthesis || (sinMix && mVuMixUseResidual) || mTranspositionMode != 0 ||
        envNeedSinPeakModels(mEnvProcessor))
      buildPeakShapeTables();
    // 9. The true envelope's warping break (1 kHz as a fraction of the
    // rate, stored as a period in ms) for this rate; the grids built for
    // another break are dropped, createFreqVectors keys them by length only.
    if (mTEnvData && mSampleRate > 0) {
      dorix::sig_proc::TrueEnvData<float> &te = *mTEnvData;
      const float period = static_cast<float>(1000.0 / mSampleRate);
      if (static_cast<float>(te.breakRatio) != period) {
        te.breakRatio = 1000.0 / mSampleRate;
        te.warpGrid.resize(0);
        te.warpPos.resize(0);
      }
    }
    // 10. Inter-channel bins.
    const bool single = g->mChannelParams[0].mSingleChannel;
    // A count of bins, so the bin of the limit itself is included: 2000 Hz with N = 1024 at 44100
    // Hz is bin 46 and gives 47. Zero means that no bin takes part.
    mIcpsMaxBin =
        (mIcpsFreq <= 0 || g->mNumChannels < 2 || single || mIcpsSyncA)
            ? 0
            : static_cast<int>(std::min(std::rint(N * mIcpsFreq * mInvSampleRate), double(N / 2))) +
                  1;
    // 11. The frame store.
    const bool envPhase = mEnvProcessor && mEnvProcessor->mEnvPhase;
    const bool glottal = mEnvProcessor && mEnvProcessor->mGlottEstimation;
    // These options make steps wait for later frames, so spectra have to be stored. Otherwise
    // run_analysis handles each frame within one call.
    mLookAhead = mTransProcessing || sinMix || mVufEnabled || mRndForce || mVufOutputOnly ||
                 mOutputVuf || glottal ||
                 ((mIcpsMaxBin > 0 || envPhase) &&
                  (mOutputCode == CODE_LINAMPFREQ || mOutputCode == CODE_LINAMPFREQPS));
    if (mLookAhead) {
      // With look-ahead the store owns the frames made by takeFrame. In direct mode it only
      // borrows the module's output frame, and deleting that here would free it twice.
      mFrameStore.mDeleteElements = true;
      placeFirstFrame();
    } else {
      mFrameStore.mDeleteElements = false;
    }
    // 12. Clicks, and the validation delay the levels and the offset need.
    if ((mTransProcessing || mTransPreserve) && mTDDeclick > 0)
      mClicks.reserve(N / 2 + 1);
    if (mTransProcessing || mTransPreserve) {
      // True if the handler could give a positive value at some time: tied to a run-time slot,
      // with several points, or with a positive fixed value. Only such a level can delay the
      // validation of a transient.
      auto canExceed0 = [](const ParameterHandler<false> &h) {
        return h.mBound && (h.mSlot >= 0 || h.mTimes.size() > 1 || h.mConstant > 0 ||
                            (h.mValues.size() == 1 && h.mValues[0] > 0));
      };
      if (mTDMinOffset > 0 || canExceed0(mTDMinAmpLevel) || canExceed0(mTDMinRelLevel)) {
        const std::vector<SWindow> &windows = g->mWindows[mSource];
        const int L = windows.empty() ? 0 : windows.back().size();
        double &D = g->mMaxLookAhead[mSource == 1 ? 1 : 0];
        // The shared delay grows to one window plus the offset and is then capped by the longest
        // keep time. A window of 2048 at 44100 Hz with an offset of 0.01 s asks for 0.056 s; a
        // keep time of 0.05 s cuts it to 0.05.
        D = std::max(D, L * mInvSampleRate + mTDMinOffset);
        if (mTDMaxKeepTime >= 0)
          D = std::min(D, mTDMaxKeepTime);
      }
    }
    // 13. The shared weight table of preservation, built once per source
    // (checked again under the source's window mutex).
    if (mTransPreserve)
      buildTransientWeights();
    // 14. The transient flag of the output frame.
    if (mTransProcessing && out->fhead.mHasExt)
      out->fhead.mTransientFlag = true;
    // 15. What the raw FFT module computes.
    int &req = g->mRawSpectrumRequest[mSource];
    // The word is shared by the channels of the source, so bits are added to what others have
    // asked for. The bits set for a code must cover the fields that InitProcessing reads for it.
    switch (mOutputCode) {
    case CODE_COMPLEX:
      req |= 2;
      break;
    case CODE_LINAMPPHASE:
      req |= 4 | 8;
      break;
    case CODE_LINAMPFREQ:
    case CODE_LINAMPFREQPS:
      req |= 4 | 8 | 16;
      break;
    default:
      break;
    }
    if (needCplxWithTrend())
      req |= 256;
    if (sinMix || mTransProcessing) {
      req |= 32;
      if (mTDMode == 5)
        req |= 64;
    }
    // Bits 1 and 512 exclude each other, and bit 1 wins: asking for it clears 512, and 512 is
    // added only while bit 1 is not set. The order in which channels connect thus does not matter.
    if (mEnvMethod == MT_LPC && mOutputCode != CODE_COMPLEX) {
      if (envTransformActive() || mOutputEnv) {
        req |= 1;
        req &= ~512;
      } else if (!(req & 1)) {
        req |= 512;
      }
    }
    // 16. The demodulation input, its resampler and the copy's frame.
    if (mDemodResampler) {
      req |= 1;
      req &= ~512;
      mDemodResampler->mUseKernelCache = false;
      mDemodResampler->init(mSampleRate, true, 50, 600, 0.1f, 0, 0);
      delete mDemodInput;
      // Cleared before the new connection is made, so that an exception in between does not leave
      // a freed pointer for the destructor to delete again.
      mDemodInput = nullptr;
      mDemodInput = new_connexion(N, eSIGNAL_REP, true);
      mDemodInput->mWriter = m;
      mDemodInput->mWriterType = m->mType;
      mDemodInput->fhead.mSampleRate = mSampleRate;
      DataFrame *o = mDemodResampler->connect(mDemodInput);
      if (o)
        mDemodFrame.assignTo(*o, true);
      mDemodFrame.mCode = eSIGNAL_REP;
      mDemodFrame.resize(N, true);
    }
  } catch (const std::bad_alloc &e) {
    MessageDie(LookupMessage("general:bad_alloc"), "fft::fct_connect", e.what());
  } catch (const trn_2_103_6::TRNError &) {
    // The program's own errors pass on unchanged to the caller, while the standard exceptions
    // around them end in a message.
    throw;
  } catch (const std::exception &e) {
    MessageDie("Fft::fct_connect failed: error:: %s", e.what());
  }
}

// Works from the last window of the source and compares it with the first; without windows it
// leaves the constants as they are. It needs the rate and the detection band in bins, so
// fct_connect calls it after setting both.
void Fft::initWindowDependencies()
{
  Globals *g = globals();
  const std::vector<SWindow> &windows = g->mWindows[mSource];
  if (windows.empty())
    return;
  const SWindow &w = windows.back();
  const int L = w.size();
  const int Lmin = std::max(1, windows.front().size());
  // 1. Time spread.
  {
    const double c = (L + 1) / 2;
    double num = 0, den = 0;
    for (int i = 1; i <= L; ++i) {
      const double v = w.mWin[i - 1];
      num += (i - c) * v;
      den += v * v;
    }
    mWindowTimeSpread = static_cast<float>(std::sqrt(num * num / den) / L);
  }
  // 2. Main-lobe width from the zero-padded window spectrum.
  const int N = mFftSize;
  // Pads the window to at least twice its length, so that the main lobe is sampled finely enough
  // to find its edge. With N = 1024, a window of 800 is transformed at 2048 and one of 500 at
  // 1024.
  const int M = N < 2 * L ? 2 * N : N;
  mScratchFloat.resize(M);
  for (int i = 0; i < M; ++i)
    mScratchFloat[i] = i < L ? w.mWin[i] : 0.0f;
  if (!libfft::realfft(mScratchFloat.data, mScratchFloat.data, M, 1))
    dorix::DoriXError("realfft_vec:: Error in realfft");
  const int bins = M / 2 + 1;
  mWinMagnitude.resize(bins);
  // The real transform packs its two purely real bins, the first and the last, into places 0 and
  // 1; complex pairs follow from place 2.
  mWinMagnitude[0] = std::fabs(mScratchFloat[0]);
  mWinMagnitude[bins - 1] = std::fabs(mScratchFloat[1]);
  for (int k = 1; k < bins - 1; ++k)
    mWinMagnitude[k] = std::hypot(mScratchFloat[2 * k], mScratchFloat[2 * k + 1]);
  mScratchFloat.resize(0);
  // The edge of the lobe is the last bin before the magnitude stops falling; an equal value ends
  // the search too. If it falls all the way, the last inner bin is used.
  int l = bins - 2;
  for (int i = 1; i < bins; ++i)
    if (!(mWinMagnitude[i] < mWinMagnitude[i - 1])) {
      l = i - 1;
      break;
    }
  // Counts both sides of the lobe, with a margin, in bins of the analysis FFT. For equal windows
  // and l = 4 this is 6 if the spectrum was padded to 2N, whose bins are half as wide, and 12 if
  // not.
  mMainLobeWidth = static_cast<float>(L) / static_cast<float>(Lmin) * static_cast<float>(l + 2) *
                   (M == N ? 2.0f : 1.0f);
  // 3. Reported once per process.
  if ((mTransProcessing || mVufEnabled) && !gLobeWidthPrinted.exchange(true))
    ComplexMessage(" mtdBWSing %f Band in Hz %f \n", double(mMainLobeWidth),
                   double(mMainLobeWidth * mBinWidth));
  // 4. Transient detection constants.
  if (mTransProcessing) {
    mFirstFrameA = mFirstFrameB = false;
    {
      // Mean distance of the window's energy from its centre, per sample.
      const double c = (L + 1) / 2.0;
      // A flat window of 4 samples has its centre at 2.5 and distances 1.5, 0.5, 0.5, 1.5; the
      // mean is 1 and the result 0.25.
      double num = 0, den = 0;
      for (int i = 1; i <= L; ++i) {
        const double p = double(w.mWin[i - 1]) * w.mWin[i - 1];
        num += std::fabs(i - c) * p;
        den += p;
      }
      mWindowTimeNorm = den > 0 ? static_cast<float>(num / den / L) : 0.0f;
    }
    mTDWindowLength = L;
    // Scaled by the window's own spread, so the same factor works for different window shapes.
    mTrThresh = mTrThreshFac * mWindowTimeNorm;
    mHarmTrThresh = mHarmTrThreshFac * mWindowTimeNorm;
    // Leaves out the first and last bins of the spectrum. A band that is empty after this gives
    // way to the full inner range.
    int lo = std::max(1, mTDBandLow), hi = std::min(mTDBandHigh, N / 2 - 1);
    if (hi < lo) {
      lo = 1;
      hi = N / 2 - 1;
    }
    mTransDetBand = dorix::Range<int>(lo, hi);
    mAvTransTime = estimateAVTransTimeNW();
    mActTime = mTDActFac * mAvTransTime;
    // Without a positive history factor the history and the mean transient time add up to one
    // sample period.
    mHistTime = mTDHistFac > 0 ? mTDHistFac * mAvTransTime : mInvSampleRate - mAvTransTime;
    // The bands are cut from mTransDetBand, so that range has to be set first.
    getTDBands();
    if (mTDHarmNumParts > 0 && mTDHarmBWFac > 0)
      getTDHarmBands();
    reserveTransientHistory(L);
  }
  // 5. Noise calibration of the classification, by the calibration channel.
  if (needSinClassification() && mChannel == g->mSinCalibChannel && g->mNbdEdges.length == 0)
    adaptSinThresholds(L, static_cast<float>(Lmin) * mMainLobeWidth / static_cast<float>(L));
}

// Prepares for a new run without connecting again: the options from init and the buffers stay,
// while frames, times and histories start afresh.
void Fft::reset()
{
  // 1. Every frame to the free list.
  while (!mFrameStore.empty())
    mFrameStore.recycle_front();
  // The positions pointed into the frames just recycled, so they have to move before the
  // placeholder is put in.
  mRdSegmentIt = mFrameStore.end();
  setPositions(mFrameStore.end());
  mFinished = false;
  // 2. The first frame again.
  if (mLookAhead)
    placeFirstFrame();
  // 3. Per-bin state.
  for (int i = 0; i < mTransIds.size(); ++i)
    mTransIds[i] = 0;
  mZeroBinMask.resize(0);
  for (double &t : mTransIdTimes)
    t = kOpenStart;
  mFrameTimeA = mFrameTimeB = 0;
  mFrameCounter = 0;
  mLastTDTime = kOpenStart;
  // Also done in initWindowDependencies, but there only with transient processing and at least one
  // window.
  mFirstFrameA = mFirstFrameB = false;
  // 4. Window constants and the transient history.
  initWindowDependencies();
  resetTransientHistory();
  // 5. Histories and the peak processor.
  if (mPeakProcessor)
    mPeakProcessor->reset();
}

const char *version_fft()
{
  return "analyse-fft 1.0";
}
