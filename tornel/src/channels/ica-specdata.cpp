// The frame inputs: FFT frames and analysis frames from the input's frame
// slots, with the folding of frames that queued up since the last hop and
// the time and transposition maps for a synthesis that follows.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>

#include "dorix/dorix_error.h"
#include "tornel/channels/ica-datamem.h"
#include "tornel/data/DataFrameAna.h"
#include "tornel/data/FftFrame.h"
#include "tornel/data/connexion.h"
#include "tornel/kernel/trn.h"
#include "tornel/util/langmessages.h"

namespace {

// Smallest power of two not below m: 1500 gives 2048, and 0 or 1 give 1. The caller limits m to
// 16777216, which keeps the doubling within an int.
int nextPow2(int m)
{
  int n = 1;
  while (n < m)
    n <<= 1;
  return n;
}

// The curve is in cents, so 1200 gives 2, -1200 gives 0.5 and 0 gives 1.
double ratio(const BPF &f, double t, bool leftAtJump)
{
  return std::pow(2.0, f(t, leftAtJump) / 1200);
}

} // namespace

// Common part of both frame inputs. It settles the FFT size before the derived constructors run,
// because they size their output frame from it.
ICanalSpecData::ICanalSpecData(Globals *g, int channel, int track, ParametresCanal &p, int type,
                               int code)
    : Module_Canal_Base("frame input", g, type, channel, MODULE_MALE)
{
  mInputIndex = track;
  (void)code;
  mSampleRate = p.mSampleRate;
  if (!(mSampleRate > 0))
    throw trn_2_103_6::ParameterError("ICanalSpecData::", "the frame input needs a sample rate\n",
                                      -1);
  // The FFT-length request, bounded before it sizes anything.
  const double sec = std::round(p.mFftLengthSeconds * mSampleRate);
  const double req = std::max(p.mFftLengthSamples, sec);
  if (!(req <= Globals::kMaxWindowLength))
    throw trn_2_103_6::ParameterError(
        "ICanalSpecData::", "the FFT length asked for is above 16777216 samples\n", -1);
  // The limit tested above makes the cast fit. Zero stands for no request.
  const int m = req > 0 ? static_cast<int>(req) : 0;
  // Adding the track to BP_WINSIZE_0 relies on the two window size types having consecutive
  // values.
  if (p.mWindowSamples > 0)
    g->mBreakPoints.initBP(static_cast<BPTypeE>(BP_WINSIZE_0 + track),
                           p.mWindowSamples / mSampleRate);
  ParametresAnalyseur &a = g->mAnalysisParams[track];
  if (m > a.mFftSize) {
    const int old = a.mFftSize;
    int n = nextPow2(m);
    if (a.mFftOversampling > 0) {
      // Stopping at half the maximum lets the last doubling reach the limit but not pass it. A
      // request of 1500 with an oversampling of 2 gives 2048, then 8192. The oversampling is then
      // cleared, as it is already part of n.
      for (int k = 0; k < a.mFftOversampling && n <= Globals::kMaxWindowLength / 2; ++k)
        n <<= 1;
      a.mFftOversampling = 0;
    } else if (a.mFftOversampling < 0) {
      ComplexWarning(LookupMessage("leccmd:Mtoobig"), m, old, n);
    }
    a.mFftSize = n;
  }
  Globals::DefaultOutputParams &d = g->mDefaultOutput;
  d.mDescription = "Default Output SoundFile Parameters";
  d.mFileName = "-";
  d.mSampleFormat = 0;
  d.mBytesPerSample = 4;
  if (p.mSingleChannel) {
    d.mChannelCode = 1;
    p.mOutChannels = 1;
  } else {
    const int nc = g->mNumChannels;
    d.mChannelCode = nc == 1 || nc == 2 || nc == 4 ? nc : 5;
    p.mOutChannels = nc;
  }
  // The globals keep a pointer into the module of channel 0, which must outlive its readers.
  if (channel == 0) {
    g->mStartTimeRef = &mStartTime;
    g->mInputStartTime = mStartTime;
    g->mInputEndTime = mEndTime;
  }
}

// An input has no module ahead of it, so a call means the chain was built wrongly.
DataFrame *ICanalSpecData::connect(DataFrame *)
{
  throw trn_2_103_6::InternalError("ICanalSpecData::connect",
                                   " connect should never be called for an input module", -1);
}

void ICanalSpecData::reset()
{
  mGlobals->mFramesIn = 0;
}

// Returns 0 with a new frame, 1 when none has arrived yet and -1 at the end. The slot is tested
// before the end flag, so a frame still waiting when the input ends is delivered first. The slot
// is just emptied; the frame in it is not deleted here.
int ICanalSpecData::run(bool)
{
  Globals &g = *mGlobals;
  std::vector<DataFrame *> &slots = g.mFrameSlots[mInputIndex];
  const int c = mChannel;
  if (c >= 0 && c < int(slots.size()) && slots[c]) {
    copyFrame();
    slots[c] = nullptr;
    mOut->fhead.mEndOfStream = false;
    return 0;
  }
  if (g.mEndOfInput) {
    mOut->fhead.mEndOfStream = true;
    return -1;
  }
  return 1;
}

// ---- FFT frames

ICanalFftFrame::ICanalFftFrame(Globals *g, int channel, int track, ParametresCanal &p)
    : ICanalSpecData(g, channel, track, p, 6, eMULTI_REP)
{
  mName = "spectral data memory input module";
  // Room for half the FFT size plus one complex bins: 1024 gives 513 bins, or 1026 values.
  const int n = g->mAnalysisParams[track].mFftSize + 2;
  mOut = new FftFrame(n);
  mOut->mWriter = this;
  mOut->mCode = eMULTI_REP;
  mOut->fhead.mSampleRate = mSampleRate;
}

void ICanalFftFrame::copyFrame()
{
  Globals &g = *mGlobals;
  std::vector<DataFrame *> &slots = g.mFrameSlots[mInputIndex];
  const int c = mChannel;
  DataFrame *src = c < int(slots.size()) ? slots[c] : nullptr;
  if (!src)
    throw trn_2_103_6::InternalError("ICanalFftFrame::copyFrame input pointer is zero", -1);
  // Frames of any other kind are refused before assignTo copies from them.
  if (src->mTag != TAG_FFTFRAME) {
    std::string text;
    CreateMessageString(text,
                        "ICanalFftFrame::copyFrame input pointer with frame tag not "
                        "supported %d\n",
                        src->mTag);
    throw trn_2_103_6::InternalError(text, -1);
  }
  mOut->assignTo(*src, true);
  slots[c] = nullptr;
  FrameHeader &h = mOut->fhead;
  // A negative override means that the frame keeps its own step.
  if (g.mFrameStepOverride >= 0)
    h.mFrameStep = g.mFrameStepOverride;
  const MBPF<false> &v = g.mVufBpf[mInputIndex];
  if (!v.mTimes.empty() && v.mTimes[0].size() > 0) {
    // The VUF value goes into the extended part of the header, so a frame without that part is an
    // error as soon as a VUF function has points.
    if (!h.mHasExt)
      h.throwError("ICanalFftFrame::copyFrame", "cannot retrieve extended header info\n");
    const int row = c < v.mKeyToRow.size() ? v.mKeyToRow[c] : 0;
    h.mVUF = v.getVal(row, h.mInTime);
  }
}

void ICanalFftFrame::print()
{
  ComplexMessage("\n%s\n", LookupMessage("ica-dataspec:moduletype"));
}

Module *new_canal_specdata(Globals *g, int channel, int track, ParametresCanal *p)
{
  // The unique_ptr frees the module if binding the VUF row throws. On success release() hands it
  // to the caller, who then owns it.
  std::unique_ptr<ICanalFftFrame> m;
  try {
    m = std::make_unique<ICanalFftFrame>(g, channel, track, *p);
  } catch (const std::bad_alloc &e) {
    MessageDie(LookupMessage("general:bad_alloc"), "new_canal_specdata", e.what());
  }
  if (!p->mVufFileName.empty())
    bindVufRow(g, g->mVufBpf[track], p->mVufFileName.c_str(), channel);
  return m.release();
}

// ---- analysis frames

ICanalDataFrame::ICanalDataFrame(Globals *g, int channel, int track, ParametresCanal &p)
    : ICanalSpecData(g, channel, track, p, 7, 0)
{
  mName = "analysis data memory input module";
  const int n = g->mAnalysisParams[track].mFftSize + 2;
  mOut = new DataFrameAna(n, 0);
  mOut->mWriter = this;
  mOut->mCode = 0;
  mOut->fhead.mSampleRate = mSampleRate;
  // Track windows that are already set up are left alone.
  if (!g->mWindowsReady[track].load())
    g->initWindows(track, mSampleRate);
}

void ICanalDataFrame::reset()
{
  mOutTime = 0;
  mLastInTime = 0;
  mFirst = true;
  mGlobals->mFramesIn = 0;
}

void ICanalDataFrame::print()
{
  ComplexMessage("\n%s\n", LookupMessage("ica-dataframe:moduletype"));
}

// Merges the frames that queued up before the newest group into the output, which already holds
// the newest frame. Slots are interleaved by channel: with 6 slots and 2 channels, channel 1 folds
// slots 1 and 3 into the frame from slot 5. z tells whether the previous output was silent.
void ICanalDataFrame::fold(int n, int nc, int c, bool z, bool analysis)
{
  Globals &g = *mGlobals;
  std::vector<DataFrame *> &slots = g.mFrameSlots[mInputIndex];
  DataFrame &o = *mOut;
  FrameHeader &h = o.fhead;
  const double sr = mSampleRate;
  // There are no frequencies to average, but the steps are still added up so that the skipped
  // input time is accounted for.
  if (o.mFre.length == 0 || o.mZero) {
    for (int s = c; s < n - nc; s += nc)
      if (slots[s]) {
        h.mInFrameStep += slots[s]->fhead.mInFrameStep;
        slots[s] = nullptr;
      }
    return;
  }
  bool older = false, olderZero = false;
  for (int s = c; s < n - nc; s += nc)
    if (slots[s]) {
      older = true;
      olderZero = olderZero || slots[s]->mZero;
    }
  if (!older)
    return;
  // Across silence or at the start there is no continuous phase to average. Amplitude and
  // frequency frames get every bin marked as transient instead, and analysis data with the peak
  // amplitude unless they already carry some.
  if (olderZero || z || mFirst) {
    if ((o.mCode & eMULTI_REP) == eAMPFREPS_REP) {
      o.mvTransientBins.resize(o.mAmp.length);
      for (auto &b : o.mvTransientBins)
        b = true;
      if (!(h.mAnaDataKind == 1 && h.mvAnaData.length > 3)) {
        if (o.mAmp.length == 0)
          throw dorix::error("min/max_elem called for empty vector \n");
        float top = o.mAmp.data[0];
        for (int i = 1; i < o.mAmp.length; ++i)
          top = std::max(top, o.mAmp.data[i * o.mAmp.step]);
        h.mAnaDataKind = 1;
        h.mvAnaData.resize(4);
        h.mvAnaData[0] = static_cast<float>(h.mOrigTime);
        h.mvAnaData[1] = static_cast<float>(h.mOrigTime);
        h.mvAnaData[2] = 1;
        h.mvAnaData[3] = top * h.mWinNormFact;
      }
    }
    return;
  }
  // Frequencies averaged with the steps as weights.
  dorix::DoriXVectorDC<float> &F = o.mFre;
  const int G = F.length;
  double T = h.mInFrameStep;
  // Tracks the parity of the last bin: each older frame whose last bin lies below half the sample
  // rate flips the flag, so two such frames cancel out. The averaged last bin is later replaced by
  // a value that encodes the result.
  bool f = sr / 2 - 0.001 > F[G - 1];
  // Each frequency is weighted by its step. With 440 Hz over 100 samples and 448 Hz over 300, the
  // sum divided by 400 would be 446 Hz.
  for (int k = 0; k < G; ++k)
    F[k] = static_cast<float>(F[k] * T);
  for (int s = c; s < n - nc; s += nc) {
    DataFrame *e = slots[s];
    if (!e)
      continue;
    slots[s] = nullptr;
    if (e->mFre.length > 0 && sr / 2 - 0.001 > e->mFre[e->mFre.length - 1])
      f = !f;
    const double step = e->fhead.mInFrameStep;
    if (step != 0) {
      // An older frame may have fewer bins; the bins beyond its end receive nothing from it.
      const int m = std::min(G, e->mFre.length);
      for (int k = 0; k < m; ++k)
        F[k] = static_cast<float>(F[k] + e->mFre[k] * step);
      T += step;
    }
  }
  h.mInFrameStep = T;
  if (T > 0) {
    const int N = 2 * G - 2;
    for (int k = 0; k < G; ++k) {
      // u is the phase advance over T in cycles, less that of the bin centre, and is wrapped to
      // half a cycle either way. At sr 1000, N 10, T 10 and k 2, the centre advances 2 cycles: 210
      // Hz stays 210, but 260 Hz wraps from 0.6 to -0.4 and becomes 160.
      const double u = F[k] / sr - k * T / N;
      F[k] = static_cast<float>(((u - std::round(u)) + k * T / N) * sr / T);
    }
    F[G - 1] = static_cast<float>(f ? sr / 2 - 0.1 : sr / 2);
    if (analysis && !mFirst)
      static_cast<DataFrameAna &>(o).unwrapFreqs(N);
  }
}

// Describes the hop that leads to this frame on the output time axis. The step override is applied
// first because the end time t1 depends on it.
void ICanalDataFrame::fillMaps()
{
  Globals &g = *mGlobals;
  FrameHeader &h = mOut->fhead;
  if (g.mFrameStepOverride >= 0)
    h.mFrameStep = g.mFrameStepOverride;
  const BreakPointDesc &bp = g.mBreakPoints;
  const double t0 = mOutTime, t1 = t0 + h.mFrameStep / mSampleRate;
  h.mvDilation.resize(1);
  h.mvDilation[0] = (bp[BP_DILATE](t0, false) + bp[BP_DILATE](t1, true)) / 2;
  h.mvTransposition.resize(2);
  h.mvTransposition[0] = ratio(bp[BP_TRANS], t0, false);
  h.mvTransposition[1] = ratio(bp[BP_TRANS], t1, true);
  h.mEnvTransFactor = (ratio(bp[BP_TRANS_KE], t0, false) + ratio(bp[BP_TRANS_KE], t1, true)) / 2;
  const double mean = (h.mvTransposition[0] + h.mvTransposition[1]) / 2;
  const int mode = g.mAnalysisParams[0].mTransLimit;
  // Multiplying by the mean transposition matches the compensation in the memory input. An octave
  // down halves the dilation in modes 0 and 1; an octave up doubles it in mode 0 and leaves it
  // alone in mode 1.
  if (mode == 0 || (mode == 1 && 1 / mean > 0.9999998807907104))
    h.mvDilation[0] *= mean;
}

void ICanalDataFrame::copyFrame()
{
  Globals &g = *mGlobals;
  std::vector<DataFrame *> &slots = g.mFrameSlots[mInputIndex];
  const int nc = g.mNumChannels > 0 ? g.mNumChannels : 1;
  const int n = int(slots.size()), c = mChannel;
  // The channel's frame of the newest group; none without a whole group.
  const int at = n - nc + c;
  DataFrame *src = n >= nc && at >= 0 && at < n ? slots[at] : nullptr;
  if (!src)
    throw trn_2_103_6::InternalError("ICanalDataFrame::copyFrame input pointer is zero", -1);
  DataFrame &o = *mOut;
  // Saved before assignTo, which replaces the state of the previous output; fold() needs to know
  // whether that one was silent.
  const bool z = o.mZero;
  const bool analysis = src->isAnalysisFrame();
  o.assignTo(*src, true);
  slots[at] = nullptr; // consumed: never folded again

  if (n > nc)
    fold(n, nc, c, z, analysis);
  FrameHeader &h = o.fhead;
  if (g.mAnalysisParams[0].mSyntr)
    fillMaps();
  h.mvRtParams = g.mRtParams;
  if (!h.mHasExt)
    h.throwError("ICanalDataFrame::copyFrame", "cannot retrieve extended header info\n");
  h.mvExtRows = g.mExtRows;
  // Cleared after fold(), which tests it. The first frame sits at output time 0, and each later
  // one is placed at the end of its hop, after fillMaps() has used the old mOutTime as the start.
  if (mFirst) {
    mFirst = false;
    mOutTime = 0;
  } else {
    mOutTime += h.mFrameStep / mSampleRate;
  }
  mLastInTime = h.mInTime;
  h.mOrigTime = mOutTime;
}

// The caller owns the returned module. Errors other than a failed allocation pass through.
Module *new_canal_analysisdata(Globals *g, int channel, int track, ParametresCanal *p)
{
  try {
    return new ICanalDataFrame(g, channel, track, *p);
  } catch (const std::bad_alloc &e) {
    MessageDie(LookupMessage("general:bad_alloc"), "new_canal_analysisdata", e.what());
  }
}
