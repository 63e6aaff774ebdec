// The synthesis module's construction from the engine settings, its reset,
// its settings report, the bin-mapping cache and its destruction.
#include "tornel/synthesis/synthese.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

#include "libfft/libfft.h"
#include "tornel/analysis/PeakProcessor.h"
#include "tornel/channels/canal.h"
#include "tornel/data/brkpoint.h"
#include "tornel/envelope/EnvelopeProcessor.h"
#include "tornel/kernel/trn.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

namespace {

// Gives the start sample of the first entry in input channel 0, or 0 when there is no entry or its
// start is unknown.
std::int64_t engineStart(const Globals *g)
{
  if (g && !g->mInputChannels[0].empty()) {
    const std::int64_t s = g->mInputChannels[0].front()->mStartSample;
    if (s != kTrnUnknownSamples)
      return s;
  }
  return 0;
}

// The fields of a "-vu_remix" value: text up to each comma.
std::vector<std::string> splitFields(const std::string &s)
{
  // There is at least one field even without a comma, so the constructor can read f[0] unchecked;
  // a,,V gives three fields, the middle one empty.
  std::vector<std::string> out;
  std::string::size_type from = 0;
  for (;;) {
    const std::string::size_type c = s.find(',', from);
    out.push_back(s.substr(from, c == std::string::npos ? std::string::npos : c - from));
    if (c == std::string::npos)
      break;
    from = c + 1;
  }
  return out;
}

// value already counts from 1 and is wider than int, so adding 1 to the largest channel number
// cannot overflow; it is capped to fit the int in the message.
[[noreturn]] void icpsRangeError(int count, long long value)
{
  std::string m;
  const int v = value > 2147483647 ? 2147483647 : int(value);
  throw trn_2_103_6::ParameterError("leccmd::\n",
                                    CreateMessageString(m, LookupMessage("leccmd:parameterrangei"),
                                                        1, count, "-icps channel list", v),
                                    -1);
}

int channelCount(const Globals *g)
{
  return std::max(1, g->mNumChannels);
}

} // namespace

// Copies the settings from g and builds the two processors only when mSyntr is set, so other code
// has to expect null pointers there. Entering the module in mSynthModules is left to
// new_synthetiseur.
Module_Synthese::Module_Synthese(Globals *g, int channel)
    : Module("module de synthese", g, 1024, channel)
{
  mType2 = 4096;
  // The queues own what they hold, which is why takeFrame and pushSegment delete a new element
  // only when its push fails.
  mFrames.mDeleteElements = true;
  mSegments.mDeleteElements = true;
  ParametresAnalyseur &ap = g->mAnalysisParams[0];
  Parametres &p = g->mParams;
  // 2. Settings.
  mStartPos = static_cast<int>(engineStart(g));
  mSlopeRequest = ap.mTransLimit;
  mSyntr = ap.mSyntr;
  mNumSlopes = ap.mVuPeakCount;
  mMaxSlope = ap.mVuPeakFactor;
  mSlopeLength = ap.mVuPeakLength;
  try {
    // 3. Own transformation.
    if (mSyntr) {
      mEnvProcessor = new trn_internal::EnvelopeProcessor(g, ap, p.mShape != 0, channel, 0);
      mPeakProcessor = new PeakProcessor(g, ap, channel, 0);
      const std::vector<std::string> f = splitFields(ap.mVuRemix);
      mVuSinMix.mSpec = f[0];
      mVuSinMix.init_nosc_from_local(g->mRtParams, channel, 1.0f);
      // The second and third fields count only when the first gave a bound handler. A third field
      // starting with V sets mMixBelowVuf; one like F2.5 sets mMixBelowNF0 to 2.5.
      if (mVuSinMix.mBound) {
        if (f.size() < 2) {
          mVuNoiseMix.mSpec.clear();
          mVuNoiseMix.init_from_local(g->mRtParams, channel, 1.0f);
        } else {
          mVuNoiseMix.mSpec = f[1];
          mVuNoiseMix.init_nosc_from_local(g->mRtParams, channel, 1.0f);
        }
        if (f.size() >= 3 && !f[2].empty()) {
          if (f[2][0] == 'V')
            mMixBelowVuf = true;
          else if (f[2][0] == 'F')
            mMixBelowNF0 = static_cast<float>(std::atof(f[2].c_str() + 1));
        }
      }
      mVuMixUseResidual = ap.mVuRes;
    }
    // 4.
    mVufC = p.mRndStVal;
    mVufEnd = p.mRndMaxFreq;
    mRndSin = p.mRndSin;
    mRndVoi = p.mRndVoi;
    mLastPos = 0;
    // 5. Phase synchronisation across channels.
    mIcpsFreq = p.mIcpsFreq > 0 ? p.mIcpsFreq : -1;
    const int nc = channelCount(g);
    // An explicit list is used whatever mIcpsFreq is; without one, all channels take part if the
    // frequency is positive and there are at least two. Channels count from 0 here but from 1 in
    // the error: with two channels, a 2 in the list is reported as 3.
    if (!p.mIcpsChannels.empty()) {
      const int hi = *std::max_element(p.mIcpsChannels.begin(), p.mIcpsChannels.end());
      const int lo = *std::min_element(p.mIcpsChannels.begin(), p.mIcpsChannels.end());
      if (hi >= nc)
        icpsRangeError(nc, static_cast<long long>(hi) + 1);
      if (lo < 0)
        icpsRangeError(nc, static_cast<long long>(lo) + 1);
      for (int c : p.mIcpsChannels)
        mIcpsChannels.push_back(c);
    } else if (mIcpsFreq > 0 && nc >= 2) {
      for (int c = 0; c < nc; ++c)
        mIcpsChannels.push_back(c);
    }
    // 6. Shape settings and the rest.
    mShapeOrder = p.mShape;
    mShapeOverlapMode = p.mShOvMod;
    mShapeIntTh = p.mShIntTh;
    mShapeAmpSumTh = p.mShAmpSumTh;
    mShapeHandler.mSpec = p.mShRand;
    mShapeHandler.init_nosc_from_local(g->mRtParams, channel, 0.0f);
    mRamp = p.mRamp;
    // "-rnd_nfbp" only sets the randomisation limit (mVufEnd); no flag.
    mRndNfbp = false;
    mRndForce = p.mRndForce;
    mForceOrigPhases = p.mForceOrigPhases;
    mRestartPos = -kUnset;
    mSynSub = p.mSynSub;
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the processors have
    // to be freed here.
    delete mEnvProcessor;
    delete mPeakProcessor;
    mEnvProcessor = nullptr;
    mPeakProcessor = nullptr;
    throw;
  }
}

Module_Synthese::~Module_Synthese()
{
  if (mGlobals) {
    std::vector<Module_Synthese *> &l = mGlobals->mSynthModules;
    // Takes the module out before it dies, since newsyncMCPhaseDecode follows the pointers in this
    // list. A module that was never listed is simply not found.
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
  }
  delete mEnvProcessor;
  delete mPeakProcessor;
}

// The list holds a plain pointer and does not own the module. Running out of memory during
// construction becomes OutOfMemory; a failed listing deletes the module and passes the exception
// on.
Module_Synthese *new_synthetiseur(Globals *g, int channel)
{
  Module_Synthese *m = nullptr;
  try {
    m = new Module_Synthese(g, channel);
  } catch (const std::bad_alloc &) {
    throw trn_2_103_6::OutOfMemory("new_synthetiseur", "out of memory\n");
  }
  m->mKind = MODULE_HETERO;
  // Listed only once built: the phase synchronisation reads the list.
  try {
    g->mSynthModules.push_back(m);
  } catch (...) {
    delete m;
    throw;
  }
  return m;
}

void Module_Synthese::reset()
{
  // Frames and segments are recycled, not deleted, so that takeFrame and appendSegments can use
  // them again.
  while (!mFrames.empty())
    mFrames.recycle_front();
  while (!mSegments.empty())
    mSegments.recycle_front();
  mStartPos = static_cast<int>(engineStart(mGlobals));
  mFirstFrame = true;
  mEndOfInput = false;
  mInTime = 0;
  mLastCentre = -kUnset;
  mRestartPos = -kUnset;
  mFurther = -kUnset;
  mShapeFloat = -1.0f;
  mShapePending = false;
  mLastPos = 0;
  mOutPos = 0;
  // The empty state has a meaning in insert: without mPhases2 it decodes with one phase set, and
  // an empty mPrevPhases is filled anew from mPhases.
  for (dorix::DoriXVector<float> *v :
       {&mPhases, &mPhases2, &mPrevPhases, &mConvPhases, &mTmpPhases, &mPrevPhase, &mPrevPhaseDiff,
        &mPhaseWork[0], &mPhaseWork[1], &mPhaseWork[2], &mPhaseWork[3]})
    v->resize(0);
  mBinMapWork.resize(0);
  mMappedSin.resize(0);
  // A negative RefPos makes mappedSinCplx treat its stored spectrum as stale.
  RefPos = -1;
  if (mEnvProcessor) {
    mEnvProcessor->mCplxWork.resize(0);
    mEnvProcessor->mFreqWork.resize(0);
  }
  if (mPeakProcessor)
    mPeakProcessor->reset();
  mRand.seed();
  mShape.reset();
  if (mGlobals)
    mGlobals->mSynthDebugFrames = 0;
}

void Module_Synthese::print()
{
  Globals &g = *mGlobals;
  ComplexMessage("\n%s\n", LookupMessage("synthese:moduletype"));
  const std::vector<SWindow> &w = g.mWindows[0];
  const dorix::DoriXVector<int> &sizes = g.mWindowLengths[0];
  if (!w.empty())
    ComplexParamMess(LookupMessage("window:windowtype"), w.back().mName);
  if (sizes.length >= 1) {
    const int a = sizes[0], b = sizes.length >= 2 ? sizes[1] : sizes[0];
    if (a == b)
      ComplexParamMess(LookupMessage("synthese:windowsize"), a);
    else
      ComplexParamMess(LookupMessage("synthese:windowsize2"), b, a);
  }
  ComplexParamMess(LookupMessage("synthese:fftsize"), mFftSize);
  ComplexParamMess(LookupMessage("synthese:dillimits"), g.mBreakPoints.readBPminval(BP_DILATE),
                   g.mBreakPoints.readBPmaxval(BP_DILATE));
  // Transposition is kept in cents, 1200 to the octave, and shown as a ratio: 1200 gives 2 and
  // -1200 gives 0.5.
  ComplexParamMess(LookupMessage("synthese:diltranlimits"),
                   std::pow(2.0, g.mBreakPoints.readBPminval(BP_TRANS) / 1200.0),
                   std::pow(2.0, g.mBreakPoints.readBPmaxval(BP_TRANS) / 1200.0));
  if (mShapeOrder != 0 || mRndForce) {
    ComplexParamMess(LookupMessage("synthese:shapeinv"), mShapeOrder);
    if (mShapeOrder != 0) {
      ComplexParamMess(LookupMessage("synthese:shape_overlap_met"), mShapeOverlapMode);
      ComplexParamMess(LookupMessage("synthese:shape_amp_sum_th"), double(mShapeAmpSumTh));
      ComplexParamMess(LookupMessage("synthese:shape_interp_corr_th"), double(mShapeIntTh));
    }
    ComplexParamMess(LookupMessage("synthese:vuf_c"), double(mVufC));
    ComplexParamMess(LookupMessage("synthese:vuf_end"), double(mVufEnd));
  }
  if (channelCount(mGlobals) >= 2) {
    ComplexParamMess(LookupMessage("analyse-fft:icps_freq"), mIcpsFreq);
    if (mIcpsFreq > 0) {
      std::string list;
      char buf[32];
      for (int i = 0; i < mIcpsChannels.length; ++i) {
        std::snprintf(buf, sizeof buf, i == 0 ? " %d" : ", %d", mIcpsChannels[i]);
        list += buf;
      }
      ComplexParamMess(LookupMessage("analyse-fft:icps_chan"), list.c_str());
    }
  }
  for (int i = 0; i < mDupTimes.length; ++i)
    ComplexParamMess(LookupMessage("synthese:dup"), mDupTimes[i], double(mDupGains[i]),
                     mDupThird[i]);
  if (mSyntr && mVuSinMix.mBound) {
    // Prints either the one value at time 0, or the number of stored values with the lowest and
    // highest. With none stored, a handler without a slot shows its constant at both ends; one
    // with a slot has no known bounds and shows infinities.
    auto report = [&](const ParameterHandler<false> &h, const char *many, const char *one,
                      bool oneForm) {
      if (oneForm) {
        ComplexParamMess(LookupMessage(one), double(h(0.0, g.mRtParams)));
        return;
      }
      int n = h.mValues.length;
      double lo, hi;
      if (n > 0) {
        lo = hi = h.mValues[0];
        for (int i = 1; i < n; ++i) {
          lo = std::min(lo, double(h.mValues[i]));
          hi = std::max(hi, double(h.mValues[i]));
        }
      } else if (h.mSlot < 0) {
        lo = hi = h.mConstant;
      } else {
        lo = -INFINITY;
        hi = INFINITY;
      }
      ComplexParamMess(LookupMessage(many), n, lo, hi);
    };
    report(mVuSinMix, "analyse-fft:vu_sinmix2", "analyse-fft:vu_sinmix",
           !(mVuSinMix.mValues.length > 1 || mVuSinMix.mSlot >= 0));
    // The enclosing test covers mVuSinMix alone, so mBound is checked here for the noise mix.
    report(mVuNoiseMix, "analyse-fft:vu_noimix2", "analyse-fft:vu_noimix",
           mVuNoiseMix.mBound && mVuNoiseMix.mValues.length <= 1 && mVuNoiseMix.mSlot < 0);
    const char *on = LookupMessage("general:on"), *off = LookupMessage("general:off");
    ComplexParamMess(LookupMessage("analyse-fft:vu_mix_below_vuf"), mMixBelowVuf ? on : off);
    if (mMixBelowNF0 == 0.0f) {
      ComplexParamMess(LookupMessage("analyse-fft:vu_mix_below_nf0"), off, "");
    } else {
      char buf[64];
      std::snprintf(buf, sizeof buf, "(n=%.2f)", double(mMixBelowNF0));
      ComplexParamMess(LookupMessage("analyse-fft:vu_mix_below_nf0"), on, buf);
    }
    ComplexParamMess(LookupMessage("analyse-fft:vu_mix_use_residual"),
                     mVuMixUseResidual ? on : off);
    if (mVuMixUseResidual) {
      ComplexParamMess(LookupMessage("analyse-fft:vu_peaksl_num_slopes"), mNumSlopes);
      ComplexParamMess(LookupMessage("analyse-fft:vu_peaksl_max_slope"), mMaxSlope);
    }
  }
}

// Returns the spectrum with its bins moved by the offsets in map, kept in mMappedSin for repeated
// calls. Mode 0 only looks the result up and throws when it is not there, so a call with another
// mode has to come first; mode 1 leaves out the phase step. With nothing to map, the result is
// spec itself without its const, and writing to it changes the caller's input.
dorix::DoriXVectorDC<dorix::cplx<float>> &
Module_Synthese::mappedSinCplx(const dorix::DoriXVectorDC<int> &map,
                               const dorix::DoriXVectorDC<dorix::cplx<float>> &spec, int delay,
                               int lastBin, double pos, int mode)
{
  auto &self = const_cast<dorix::DoriXVectorDC<dorix::cplx<float>> &>(spec);
  if (lastBin == 0 || spec.length == 0 || (mode == 1 && map.length == 0))
    return self;
  // The stored result counts as current when the length, pos and the value of the reference bin
  // match, which spares comparing the whole spectrum.
  if (mMappedSin.length == spec.length && pos == mMappedPos && RefPos >= 0 &&
      RefPos < spec.length && spec[RefPos].real() == mRefValue[0] &&
      spec[RefPos].imag() == mRefValue[1])
    return mMappedSin;
  if (mode == 0)
    throw trn_2_103_6::InternalError("Module_Synthese::mappedSinCplx:: RefPos is uninitialized \n",
                                     -1);
  const int last = std::min(lastBin, spec.length - 1);
  int ref = 0;
  // The reference is the first bin that is not zero, as a zero would say little about the input;
  // if all bins up to last are zero it stays at bin 0.
  for (int j = 0; j <= last; ++j)
    if (spec[j].real() != 0.0f || spec[j].imag() != 0.0f) {
      ref = j;
      break;
    }
  RefPos = ref;
  mRefValue[0] = spec[ref].real();
  mRefValue[1] = spec[ref].imag();
  mMappedPos = pos;
  if (map.length > 0) {
    mMappedSin.resize(spec.length);
    std::fill(mMappedSin.begin(), mMappedSin.end(), dorix::cplx<float>(0.0f, 0.0f));
    // Bins that land on the same target add up: with map[5] at 2 and map[7] at 0, bins 5 and 7
    // both end in bin 7. Targets outside the spectrum are dropped. Bins below ref are zero and
    // need no visit.
    for (int j = ref; j <= last && j < map.length; ++j) {
      const int t = j + map[j];
      if (t >= 0 && t < mMappedSin.length)
        mMappedSin[t] = mMappedSin[t] + spec[j];
    }
  } else {
    mMappedSin = spec;
  }
  if (mode != 1 && mFftSize > 0) {
    const int n = std::min(last + 2, mMappedSin.length);
    // The complex bins are seen as pairs of floats, so n bins end at d + 2 * n. The range takes in
    // one bin past last where the spectrum has it.
    float *d = reinterpret_cast<float *>(mMappedSin.data);
    libfft::phdetrendc(d, d + 2 * n, d, delay, mFftSize, -1);
  }
  return mMappedSin;
}

const char *version_synthese()
{
  return "synthese 1.0";
}
