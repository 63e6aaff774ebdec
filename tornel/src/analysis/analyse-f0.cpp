/*
 * Estimates f0 from FFT frames and passes it through optional stages. run_analysis() lets the base
 * class fill mAnaFrame, gives a copy of the spectrum to the estimator and writes groups of four
 * values (f0, score, amplitude, coefficient) into the output header. From there the data goes
 * through smooth() if asked for, then the ConfidenceRater, then postStage(). The stages delay
 * their results, so an output's time comes from the stored record, not from the current input, and
 * ISSKIP means nothing is ready yet. init() has to come first, then fct_connect(), then the
 * frames.
 */
#include "tornel/analysis/analyse-f0.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "dorix/dorix_error.h"
#include "dorix/dorix_reductions.h"
#include "tornel/data/connexion.h"
#include "tornel/kernel/Parametres.h"
#include "tornel/kernel/trn.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

namespace {

constexpr const char *kNoExt = "cannot retrieve extended header info\n";

template <class... A> void warnKey(const char *key, const A &...args)
{
  std::string m;
  ComplexWarning("\n*** WARNING: %s\n",
                 CreateMessageString(m, LookupMessage(key), args...).c_str());
}

// Frees nodes for n elements at the queue's end of life.
void preallocate(analyseurf0::Queue &q, int n)
{
  // Counts nodes in use as well as recycled ones, so a repeated init adds no more than are
  // lacking.
  while (static_cast<int>(q.mRecycled.size() + q.size()) < n)
    q.mRecycled.emplace_back();
}

// The estimator's amplitude is a squared quantity, so the root is taken before scaling: 0.25 with
// k = 2 gives 1.
struct_resultats_op toRecord(const QuenorF0::struct_resultats &r, float k)
{
  return {r.f0, r.score, std::sqrt(r.ampl_reelle) * k, r.coeff_bon_pitch};
}

} // namespace

analyseurf0::analyseurf0(Module_Analyseur *owner, int channel)
    : Fft(owner, channel),
      mF0Estimator(std::make_unique<QuenorF0::F0>())
{
  // A centre at the end of its queue goes with an empty queue; the first record pushed becomes the
  // centre.
  mPreCentre = mPreQueue.end();
  mPostCentre = mPostQueue.end();
  mF0Estimator->initConfig();
}

analyseurf0::~analyseurf0()
{
  // The object has owned this frame since fct_connect() took it from the module.
  delete mAnaFrame;
}

// Reads the options, sets up the base FFT, checks the frequencies and then configures the
// estimator. The order matters: the encoding must be set before Fft::init(), and setUpRater()
// reads the f0 limits back from the estimator, so it comes last.
void analyseurf0::init(ParametresAnalyseur *p)
{
  QuenorF0::F0 &e = *mF0Estimator;
  mSmoothLen = 1;
  mSmoothWeighted = 0;
  mConfSmoothLen = 1;
  mNumEstimates = 1;
  e.resetParams();
  e.setAmpThreshParam(50.0);
  e.setUseHistoFlag(true);

  F0Options &o = mOptions;
  parseF0Options(p->mF0Params, o);
  mSmoothLen = o.mSmoothLen;
  mSmoothWeighted = o.mSmoothWeighted ? 1 : 0;
  mConfSmoothLen = o.mConfSmoothLen;
  // The estimator keeps at most three scores.
  mNumEstimates = std::max(1, std::min(3, o.mNumEstimates));
  mSubDiv = o.mSubDiv;
  mExtendF0 = o.mExtendF0;
  mConfFilter = o.mConfFilter;
  e.setAmpThreshParam(o.mAmpThresh);
  e.setUseHistoFlag(o.mUseHisto);

  // 4. The FFT analysis: linear amplitude and phase, no time reassignment.
  p->mEncoding = CODE_LINAMPPHASE;
  p->mPSwitch = false;
  p->mPMode3 = false;
  Fft::init(p);

  // 5. Frequencies.
  if (!(o.mFmax > 0) || !(o.mF0Max > 0) || !(o.mF0Min > 0))
    MessageDie(LookupMessage("analyse-f0:f0paramerror"), o.mF0Max, o.mF0Min, o.mFmax);
  // An extended analysis takes f0 from outside and adds the rating to it, so without rating there
  // would be nothing to compute.
  if (mExtendF0 && !o.mRating)
    throw trn_2_103_6::ParameterError(
        "analyse-f0::error::you asked for extending an F0 analysis with harmonicity but did not "
        "request F0 rating!",
        -1);
  if ((o.mLowLimit > 0 && !(o.mLowLimit < o.mFmax)) || !(o.mF0Min < o.mFmax))
    MessageDie(LookupMessage("analyse-f0:fmaxtoosmall"), o.mFmax);
  if (!(o.mF0Min < o.mF0Max))
    MessageDie(LookupMessage("analyse-f0:f0maxtoosmall"), o.mF0Max);

  // 6. The estimator.
  e.setHarmThreshParam(0.3);
  e.setDelta_f0Param(0.4f);
  e.setSubDivParam(mSubDiv);
  e.setFreqParams(o.mFmax, o.mF0Min, o.mF0Max, o.mLowLimit);
  const unsigned long n = static_cast<unsigned long>(mNumEstimates);
  if (!o.mUseHisto) {
    // Viterbi is tested first and therefore wins if both it and dip were given.
    if (o.mViterbi)
      e.setViterbiparams(o.mDfStd, o.mMaxAbsFreqDif, 0, o.mWfExp, n);
    else if (o.mDip)
      e.setDIPParams(o.mIPrimes, o.mDiffStat, o.mPreExpSet ? o.mPreExp : 1.0, o.mAntiHarmonic,
                     o.mWfExp, o.mErbFreq, n);
    else
      e.setScoreParams(o.mSpecMatchWeight, o.mEnvDifWeight, o.mCentroidNorm, n,
                       o.mPreExpSet ? o.mPreExp : 0.5);
  }
  // An explicit choice counts; without one, peak salience follows the dip option.
  e.setUsePeakSalience(o.mPeakSalience >= 0 ? o.mPeakSalience != 0 : o.mDip);

  // 7. Several estimates.
  if (mNumEstimates > 1) {
    // smooth() handles a single record per frame, so it cannot run with several estimates.
    if (mSmoothLen > 1) {
      warnKey("analyse-f0:smoothdisabled", mNumEstimates, mSmoothLen);
      mSmoothLen = 1;
    }
    if (o.mRating && !o.mUseHisto)
      warnKey("analyse-f0:confdisabled", mNumEstimates);
  }
  // 8. Smoothing storage.
  if (mSmoothLen > 1) {
    preallocate(mPreQueue, 2 * mSmoothLen);
    // The median covers at most L / 2 records on each side and the centre, which is L for an odd
    // L, so the list does not grow while running.
    mPreItems.reserve(static_cast<std::size_t>(mSmoothLen) + 1);
  }
  if (mConfSmoothLen > 1) {
    preallocate(mPostQueue, 2 * mConfSmoothLen);
    mPostItems.reserve(static_cast<std::size_t>(mConfSmoothLen) + 1);
  }
  // 9. Confidence rating.
  setUpRater();
}

// Brings the rater in line with the options; it can run again after new options. An existing rater
// is kept and set anew, and one that is no longer wanted is removed, since the other methods take
// a non-null mRater as the sign that rating is on.
void analyseurf0::setUpRater()
{
  const F0Options &o = mOptions;
  if (!o.mRating) {
    mRater.reset();
    return;
  }
  if (!mRater)
    mRater = std::make_unique<ConfidenceRater>(this);
  ConfidenceRater &r = *mRater;
  r.setDefaults();
  r.mWindowFactor = o.mWindowFactor;
  r.mPartialNum = o.mPartials;
  r.mQuantStep = static_cast<float>(o.mQuantStep);
  if (r.mWindowFactor < 1)
    MessageDie(LookupMessage("analyse-f0:badwindowfactor"), r.mWindowFactor);
  if (r.mPartialNum < 1)
    MessageDie(LookupMessage("analyse-f0:badpartialnum"), r.mPartialNum);
  const double f0min = mF0Estimator->getF0Min(), f0max = mF0Estimator->getF0Max();
  // The band count of the step: more than 4096 bands are refused.
  if (!(o.mQuantStep > 1) || std::log(f0max / f0min) / std::log(o.mQuantStep) > 4096.5)
    MessageDie(LookupMessage("analyse-f0:badquantstep"), o.mQuantStep);
  r.initWindows(f0min, f0max);
  r.mDemodulate = o.mDemodulate;
  if (r.mDemodulate)
    r.initDemodulation(mOwner->mGlobals, mChannel, mSampleRate);
}

// Takes the module's output frame over as the private spectrum frame and gives the module a new
// one without samples, since the results travel in the header. It then fits the estimator to the
// sample rate and FFT size, which are known at this point.
void analyseurf0::fct_connect(Module_Analyseur *m, DataFrame *in)
{
  Fft::fct_connect(m, in);
  delete mAnaFrame;
  mAnaFrame = m->mOut;
  // Ownership has passed to mAnaFrame; the module must not keep a second pointer to it.
  m->mOut = nullptr;
  mSpectrum.reserve(mAnaFrame->mBD.capacity());
  const int n4 = 4 * mNumEstimates;
  DataFrame *out = new_connexion(0, 0, true);
  m->mOut = out;
  out->mWriter = m;
  out->mCode = 0;
  out->fhead.mSampleRate = mAnaFrame->fhead.mSampleRate;
  if (!out->fhead.mHasExt)
    out->fhead.throwError("analyseurf0::fct_connect", kNoExt);
  out->fhead.mAnaDataKind = 6;
  out->fhead.mvAnaData.reserve(n4);
  if (!mAnaFrame->fhead.mHasExt)
    mAnaFrame->fhead.throwError("analyseurf0::fct_connect", kNoExt);
  mAnaFrame->fhead.mvAnaData.reserve(n4);

  QuenorF0::F0 &e = *mF0Estimator;
  const double sr = m->mSampleRate;
  const double nyq = sr / 2;
  const double f0min = mOptions.mF0Min, f0max = mOptions.mF0Max;
  if (!(f0min < nyq) || !(f0max < nyq) || !(f0max > f0min))
    MessageDie(LookupMessage("analyse-f0:badf0limits"), f0min, f0max);
  // The analysis band may not reach past half the sample rate. At 16000 Hz an mFmax of 9000 is
  // lowered to 8000.
  if (!(mOptions.mFmax < nyq)) {
    e.setFreqParams(nyq, f0min, f0max, -1);
    if (nyq < f0max)
      e.setFreqParams(nyq, f0min, nyq, -1);
  }
  e.setSRateParam(sr);
  // A real FFT of size 2048 has 1025 bins, from 0 to half the sample rate.
  e.setFFTSizeParam(mFftSize, mFftSize / 2 + 1);
  // Comes after the rate, size and frequency limits have been set.
  e.completeInitialisations();
  e.adjustArrays();
  // 5. The rater reads the windowed samples of the raw FFT frames.
  if (mRater) {
    int &req = m->mGlobals->mRawSpectrumRequest[mSource];
    // Changes two bits of a word kept in the shared globals and leaves the others as they are.
    req = (req | 1) & ~0x200;
    mRater->connect(mFftSize, static_cast<int>(m->mGlobals->mWindows[mSource].size()), m, in);
  }
}

// Index of the best of the three histogram results; on a tie the lower index stays, so scores of
// 0.4, 0.7 and 0.7 give 1. With several estimates or another scoring method it is 0, and
// writeDirect() makes its own choice.
int analyseurf0::chooseScore() const
{
  if (mNumEstimates != 1 || !mF0Estimator->getUseHistoFlag())
    return 0;
  int g = mResults[1][0].score > mResults[0][0].score ? 1 : 0;
  if (mResults[2][0].score > mResults[g][0].score)
    g = 2;
  return g;
}

// Factor from the estimator's amplitude to the output's. When both normalisation flags are set,
// the window factor is left out.
float analyseurf0::amplitudeScale() const
{
  if (mOwner->mSpecNormFlagA && mOwner->mSpecNormFlagB)
    return 2.0f;
  if (!mAnaFrame->fhead.mHasExt)
    mAnaFrame->fhead.throwError("analyseurf0::run_analysis", kNoExt);
  return 2.0f * mAnaFrame->fhead.mWinNormFact;
}

// Writes the results of the current frame without delay, four values per estimate, so the f0 of
// the second estimate is at index 4. For other states the header's data stays empty, and later
// stages test its size for that.
void analyseurf0::writeDirect(DataFrame *out, int s, int g, float k)
{
  if (s != ISACTIV && s != ISLOOP && s != ISZERO)
    return;
  out->fhead.mInTime = mAnaFrame->fhead.mInTime;
  auto &v = out->fhead.mvAnaData;
  const int n = mNumEstimates;
  v.resize(4 * n);
  QuenorF0::struct_resultats picked[3];
  if (n == 1) {
    picked[0] = mResults[g][0];
  } else if (!mF0Estimator->getUseHistoFlag()) {
    for (int i = 0; i < n; ++i)
      picked[i] = mResults[i][0];
  } else {
    QuenorF0::struct_resultats first[3] = {mResults[0][0], mResults[1][0], mResults[2][0]};
    // The three histogram results are not ordered by score, so the n best are sorted to the front.
    std::partial_sort(first, first + n, first + 3,
                      [](const auto &a, const auto &b) { return a.score > b.score; });
    for (int i = 0; i < n; ++i)
      picked[i] = first[i];
  }
  for (int i = 0; i < n; ++i) {
    const Record r = toRecord(picked[i], k);
    v[4 * i] = r.f0;
    v[4 * i + 1] = r.score;
    v[4 * i + 2] = r.ampl;
    v[4 * i + 3] = r.coef;
  }
}

// Running median over mSmoothLen frames, centred on mPreCentre. The queue holds mPrePast records
// before the centre and mPreAhead after it, and these counts must move together with the iterator.
// One result leaves per call, with the centre's time.
int analyseurf0::smooth(DataFrame *out, int s, int g, float k)
{
  const int L = mSmoothLen;
  if (s == ISACTIV || s == ISLOOP || s == ISZERO) {
    const Record r = s == ISZERO ? Record() : toRecord(mResults[g][0], k);
    const bool wasEmpty = mPreQueue.empty();
    mPreQueue.push_back({r, mAnaFrame->fhead.mInTime});
    if (wasEmpty) {
      mPreCentre = mPreQueue.begin();
      mPrePast = mPreAhead = 0;
    } else {
      ++mPreAhead;
    }
  }
  if (s == ISSYNC)
    return ISSYNC;
  // Waits until the queue holds L records. With L = 5 the first four frames give ISSKIP and the
  // fifth gives the result for the first.
  if (mPrePast + 1 + mPreAhead < L && s != ISEOF)
    return ISSKIP;
  auto &v = out->fhead.mvAnaData;
  v.resize(4);
  for (int i = 0; i < 4; ++i)
    v[i] = 0.0f;
  if (mPreQueue.empty() || mPreAhead < L / 2)
    return s;
  // Records more than half a length behind the centre are out of reach for this and later medians.
  while (mPrePast > L / 2) {
    mPreQueue.recycle_front();
    --mPrePast;
  }
  mPreItems.clear();
  auto it = mPreQueue.begin();
  // At the start there are fewer records before the centre, so the median is taken over a shorter
  // stretch: 3 records for the first result with L = 5.
  const int count = mPrePast + 1 + std::min(mPreAhead, L / 2);
  // The weight is the amplitude for weighted smoothing, so loud frames count more; otherwise they
  // count alike.
  for (int i = 0; i < count; ++i, ++it)
    mPreItems.emplace_back(it->first, mSmoothWeighted ? it->first.ampl : 1.0f);
  const double t = mPreCentre->second;
  Record med{-1, -1, -1, -1};
  float wsum = 0;
  for (const auto &x : mPreItems)
    wsum += x.second;
  // Weights that sum to 0, as in a silent stretch with weighting on, define no median.
  if (wsum == 0.0f) {
    ComplexWarning("analysef0::wmedian::weights are zero at position %f\n", t);
    med = Record();
  } else {
    dorix::wmedian_from_pairs(mPreItems.data(), static_cast<int>(mPreItems.size()), med);
  }
  out->fhead.mInTime = t;
  v[0] = med.f0;
  v[1] = med.score;
  v[2] = med.ampl;
  v[3] = med.coef;
  if (mPreAhead > 0) {
    ++mPreCentre;
    ++mPrePast;
    --mPreAhead;
  }
  if (s == ISLOOP)
    return ISLOOP;
  if (s == ISEOF && mPreAhead == 0)
    return ISEOF;
  return ISACTIV;
}

// One step of the analysis. Both the direct and the smoothed path leave their result in out, where
// the rater replaces it with that of the frame it has finished, and postStage() works on that.
int analyseurf0::run_analysis(DataFrame *in, DataFrame *out)
{
  static_cast<FrameHeaderBase &>(mAnaFrame->fhead) = out->fhead;
  if (mAnaFrame->fhead.mHasExt)
    static_cast<FrameHeaderExt &>(mAnaFrame->fhead) = out->fhead;
  if (!out->fhead.mHasExt)
    out->fhead.throwError("analyseurf0::run_analysis", kNoExt);
  // Emptied first, so a call without a result cannot pass on the values of the previous one.
  out->fhead.mvAnaData.resize(0);
  out->fhead.mAnaDataKind = 6;
  if (in) {
    auto &tr = in->fhead.mvTransposition;
    for (int i = 0; i < tr.size(); ++i)
      tr[i] = 1.0;
  }
  const int s = Fft::run_analysis(in, mAnaFrame);
  int g = 0;
  if (s == ISACTIV || s == ISLOOP) {
    const auto &src = mAnaFrame->mBD;
    // The estimator gets a copy, so whatever it does to the spectrum leaves mAnaFrame as it was.
    mSpectrum.resize(src.size());
    mSpectrum.column = src.column;
    mSpectrum.text = src.text;
    for (int i = 0; i < src.size(); ++i)
      mSpectrum[i] = src[i];
    if (mExtendF0) {
      if (!in || !in->fhead.mHasExt)
        (in ? in : out)->fhead.throwError("analyseurf0::run_analysis::get_in_f0", kNoExt);
      const float f0 = static_cast<float>(in->fhead.mF0);
      // A negative f0 in the input header means that none was supplied.
      if (f0 < 0)
        throw trn_2_103_6::TRNError("analyse-f0",
                                    "F0 extension asked but no F0 files has been given by means "
                                    "of -F0\n",
                                    trn_2_103_6::ExcGeneral, -1);
      for (int i = 0; i < 3; ++i)
        mResults[i][0] = {f0, i == 0 ? 1.0f : -1.0f, i == 0 ? 1.0f : 0.0f, 0.0f};
    } else {
      mF0Estimator->f0_sur_un_spectre(0.0, reinterpret_cast<QuenorF0::struct_fft *>(mSpectrum.data),
                                      mResults, mAltResults);
      g = chooseScore();
    }
  } else if (s == ISZERO) {
    for (int i = 0; i < mNumEstimates; ++i)
      mResults[i][0] = {0.0f, 0.0f, 0.0f, 0.0f};
  }
  const float k = (s == ISACTIV || s == ISLOOP) ? amplitudeScale() : 0.0f;
  int status;
  if (mSmoothLen <= 1) {
    writeDirect(out, s, g, k);
    status = s;
  } else {
    status = smooth(out, s, g, k);
  }
  if (!mRater)
    return status;
  return postStage(out, mRater->run(in, out, status));
}

// Applies the confidence threshold and, if asked for, a median of f0 weighted by amplitude.
// Without smoothing it edits the values in place; otherwise it keeps a queue with a centre as
// smooth() does, and the output lags behind.
int analyseurf0::postStage(DataFrame *out, int s)
{
  auto &v = out->fhead.mvAnaData;
  const bool result = s == ISZERO || s == ISLOOP || s == ISACTIV;
  const int P = mConfSmoothLen;
  if (P <= 1) {
    if (result && v.size() == 4) {
      // Too low a confidence turns f0 into 0; the score and the coefficient stay for the reader to
      // see.
      if (v[3] < mConfFilter)
        v[0] = 0.0f;
      if (mExtendF0)
        v[2] = -1.0f;
    }
    return s;
  }
  if (result && v.size() >= 4) {
    const Record r{v[0], v[1], v[2], v[3]};
    const bool wasEmpty = mPostQueue.empty();
    mPostQueue.push_back({r, out->fhead.mInTime});
    if (wasEmpty) {
      mPostCentre = mPostQueue.begin();
      mPostPast = mPostAhead = 0;
    } else {
      ++mPostAhead;
    }
  }
  if (mPostQueue.empty())
    return s == ISEOF ? ISEOF : ISSKIP;
  // Needs just the half after the centre, so with P = 5 the first result comes with the third
  // frame. At the end of the stream it goes on with what is there.
  if (mPostAhead < P / 2 && s != ISEOF)
    return ISSKIP;
  while (mPostPast > P / 2) {
    mPostQueue.recycle_front();
    --mPostPast;
  }
  mPostItems.clear();
  auto it = mPostQueue.begin();
  const int count = mPostPast + 1 + std::min(mPostAhead, P / 2);
  float wsum = 0;
  for (int i = 0; i < count; ++i, ++it) {
    // Stores the amplitude as it came, because it serves as the weight here; the -1 of an extended
    // analysis is put in after the median.
    mPostItems.emplace_back(it->first.f0, it->first.ampl);
    wsum += it->first.ampl;
  }
  const Record &c = mPostCentre->first;
  const double t = mPostCentre->second;
  v.resize(4);
  if (wsum == 0.0f) {
    ComplexWarning("analysef0::wmedian::weights are zero at position %f\n", t);
    for (int i = 0; i < 4; ++i)
      v[i] = 0.0f;
  } else {
    float f0 = -1.0f;
    // The centre's own confidence decides. A frame below the threshold gets 0 even between well
    // rated neighbours, while neighbours below it still enter the median.
    if (c.coef >= mConfFilter)
      dorix::wmedian_from_pairs(mPostItems.data(), static_cast<int>(mPostItems.size()), f0);
    else
      f0 = 0.0f;
    v[0] = f0;
    v[1] = c.score;
    v[2] = c.ampl;
    v[3] = c.coef;
  }
  out->fhead.mInTime = t;
  if (mPostAhead > 0) {
    ++mPostCentre;
    ++mPostPast;
    --mPostAhead;
  }
  if (mExtendF0)
    v[2] = -1.0f;
  if (s == ISLOOP)
    return ISLOOP;
  // ISEOF is held back until the last queued record has been written; until then the state is
  // ISACTIV.
  if (s == ISEOF && mPostAhead == 0)
    return ISEOF;
  return ISACTIV;
}

// Prints the values in force rather than the option text: the limits come from the estimator,
// where fct_connect() may have lowered them, and a smoothing length that init() disabled shows as
// 1.
void analyseurf0::fct_print(Module_Analyseur *m)
{
  Fft::fct_print(m);
  const QuenorF0::F0 &e = *mF0Estimator;
  auto onOff = [](bool b) { return LookupMessage(b ? "general:on" : "general:off"); };
  ComplexMessage("\n%s\n", LookupMessage("analyse-f0:moduletype"));
  ComplexParamMess(LookupMessage("analyse-f0:f0min"), e.getF0Min());
  ComplexParamMess(LookupMessage("analyse-f0:f0max"), e.getF0Max());
  ComplexParamMess(LookupMessage("analyse-f0:Fmax"), e.getF0AnaMax());
  ComplexParamMess(LookupMessage("analyse-f0:normthres"), e.getAmpThreshParam());
  ComplexParamMess(LookupMessage("analyse-f0:Smooth"), mSmoothLen);
  ComplexParamMess(LookupMessage("analyse-f0:SmoothWithWeights"), mSmoothWeighted);
  ComplexParamMess(LookupMessage("analyse-f0:PostSmooth"), mConfSmoothLen);
  ComplexParamMess(LookupMessage("analyse-f0:freqcount"), mNumEstimates);
  ComplexParamMess(LookupMessage("analyse-f0:usehisto"), onOff(e.getUseHistoFlag()));
  if (!e.getUseHistoFlag()) {
    if (e.getIsDIP()) {
      ComplexParamMess(LookupMessage("analyse-f0:dip"), 1);
      ComplexParamMess(LookupMessage("analyse-f0:wfexp"), e.getPrimesWeightExp());
      ComplexParamMess(LookupMessage("analyse-f0:iprimes_weight"), e.getIPrimesWeight());
      ComplexParamMess(LookupMessage("analyse-f0:diff_stat_weight"), e.getDiffStatWeight());
    } else {
      ComplexParamMess(LookupMessage("analyse-f0:specma"), e.getSpecMatchWeight());
      ComplexParamMess(LookupMessage("analyse-f0:envwei"), e.getEnvDifWeight());
      ComplexParamMess(LookupMessage("analyse-f0:cgnorm"), e.getCentroidPosNorm());
    }
  }
  if (e.getUsePeakSalience()) {
    ComplexParamMess(LookupMessage("analyse-f0:use_peak_salience"));
    ComplexParamMess(LookupMessage("analyse-f0:erb_freq_ctrl"), e.getPrimesErbFreqCtrl());
  }
  ComplexParamMess(LookupMessage("analyse-f0:confidence"), onOff(mRater != nullptr));
  if (mRater) {
    ComplexParamMess(LookupMessage("analyse-f0:windowfactor"), mRater->mWindowFactor);
    ComplexParamMess(LookupMessage("analyse-f0:quantstep"),
                     static_cast<double>(mRater->mQuantStep));
    ComplexParamMess(LookupMessage("analyse-f0:demodulate"), onOff(false));
  }
}

// Prepares for a new stream with the same options. The records go back for reuse, so the storage
// made by init() is kept.
void analyseurf0::reset()
{
  auto empty = [](Queue &q) {
    while (!q.empty())
      q.recycle_front();
  };
  if (mRater)
    mRater->reset();
  empty(mPreQueue);
  empty(mPostQueue);
  // The centres must not go on pointing at recycled records, and the counts have to match the
  // empty queues.
  mPreCentre = mPreQueue.end();
  mPostCentre = mPostQueue.end();
  mPrePast = mPreAhead = mPostPast = mPostAhead = 0;
  // The option's estimate count stays.
  mNumEstimates = std::max(1, std::min(3, mOptions.mNumEstimates));
  // The same rule as in init(): smoothing works on one estimate per frame.
  if (mSmoothLen > 1)
    mNumEstimates = 1;
  Fft::reset();
}

Module *new_f0(ParametresAnalyseur *p, Globals *g, int channel, int source)
{
  // Null at first, so the handlers below can delete it even if new_analyseur() itself threw.
  Module_Analyseur *m = nullptr;
  try {
    m = new_analyseur(p, g, channel, source, MT_F0);
    analyseurf0 *a = new analyseurf0(m, channel);
    a->mSource = source;
    m->mName = "f0 analysis module";
    m->mRunName = "run_f0";
    m->mAnalysisMethod = a;
    m->mKind = 0;
    // Called last, when the module is filled in, because it may throw on bad options. The handlers
    // then remove the module, and errors other than a lack of memory go on to the caller.
    a->init(p);
    return m;
  } catch (const std::bad_alloc &e) {
    delete m;
    MessageDie(LookupMessage("analyse:modallocerror"), "new_f0", e.what());
  } catch (...) {
    delete m;
    throw;
  }
}

const char *version_f0()
{
  return "analyse-f0 1.0";
}
