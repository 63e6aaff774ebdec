// Module_Canal: construction, time bookkeeping, restart and description.
#include "tornel/channels/canal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dorix/dorix_error.h"
#include "tornel/channels/horloge.h"
#include "tornel/channels/modulation.h"
#include "tornel/data/connexion.h"
#include "tornel/kernel/trn.h"
#include "tornel/util/langmessages.h"

// Only the addresses of these ids count: matchesType compares identity, not content.
ModuleID Module_Canal_Base::mCanalBaseID;
ModuleID Module_Canal::mCanalID;

Module *Module_Canal_Base::matchesType(const ModuleID &id)
{
  return &id == &mCanalBaseID ? this : nullptr;
}

AdaptSegDispOutput::AdaptSegDispOutput(int numSubSegs)
{
  // One start position plus two per sub-segment: 3 sub-segments need up to 7 positions, with 6
  // dilations between them.
  const int n = numSubSegs > 0 ? numSubSegs : 1;
  mvPos.reserve(2 * n + 1); // a doubled sub-segment takes two positions
  mvTrans.reserve(2 * n + 1);
  mvTransKe.reserve(2 * n + 1);
  mvSegDilation.reserve(2 * n);
}

// Leaves the channel with two positions, one segment and neutral factors of 1. mSegOut is sized
// from mNumSubSegs, so that member has to be initialised first, which means declared first.
Module_Canal::Module_Canal(Globals *g, int channelIndex, int track, int type, int numSubSegs)
    : Module_Canal_Base(nullptr, g, type, channelIndex, MODULE_MALE),
      mF0Bpf(&g->mF0Bpf[track]),
      mVufBpf(&g->mVufBpf[track]),
      mNumSubSegs(numSubSegs > 0 ? numSubSegs : 1),
      mSegOut(mNumSubSegs),
      mWinSizeType(track == 0 ? BP_WINSIZE_0 : BP_WINSIZE_1)
{
  mInputIndex = track;
  mvPosTransNc.reserve(2 * mNumSubSegs + 1);
  mvPosDilation.reserve(2 * mNumSubSegs + 1);
  mSegOut.mvTrans.resize(2);
  mSegOut.mvTransKe.resize(2);
  mvPosDilation.resize(2);
  mvPosTransNc.resize(2);
  mSegOut.mvSegDilation.resize(1);
  for (dorix::DoriXVector<double> *v : {&mSegOut.mvTrans, &mSegOut.mvTransKe, &mvPosDilation,
                                        &mvPosTransNc, &mSegOut.mvSegDilation})
    std::fill(v->begin(), v->end(), 1.0);
  // Modulation state exists only when one of the two modulations has a positive lowest frequency,
  // so the other methods test the pointer before using it.
  if (g->mPitchModulation.mFreqMin > 0 || g->mEnvModulation.mFreqMin > 0)
    mModulation = new ModulationState(*g);
  BreakPointDesc &bp = g->mBreakPoints;
  // Each value is a slot in the function's own cursor list; getNextBPFTime uses it to resume its
  // search where the last one stopped.
  mCursorDilate = bp[BP_DILATE].addCursor();
  mCursorTrans = bp[BP_TRANS].addCursor();
  mCursorTransKe = bp[BP_TRANS_KE].addCursor();
  mCursorTransNc = bp[BP_TRANS_NC].addCursor();
}

Module_Canal::~Module_Canal()
{
  delete mModulation;
  mGlobals->mNumMemInputChannels = 0;
  delete_horloge(mClock);
  // The engine's list must not keep a channel that is gone.
  if (mChannelList)
    mChannelList->erase(std::remove(mChannelList->begin(), mChannelList->end(), this),
                        mChannelList->end());
}

Module *Module_Canal::matchesType(const ModuleID &id)
{
  return &id == &mCanalBaseID || &id == &mCanalID ? this : nullptr;
}

DataFrame *Module_Canal::connect(DataFrame *)
{
  return nullptr;
}

bool Module_Canal::is_forward()
{
  return true;
}

const BPF &Module_Canal::function(BPTypeE type) const
{
  return mGlobals->mBreakPoints[type];
}

double Module_Canal::dilation(double t, bool leftAtJump) const
{
  return function(BP_DILATE)(t, leftAtJump);
}

// The functions hold cents: 1200 gives a ratio of 2, -1200 gives 0.5 and 0 gives 1.
double Module_Canal::ratio(BPTypeE type, double t, bool leftAtJump) const
{
  return std::pow(2.0, function(type)(t, leftAtJump) / 1200.0);
}

// Picks the prepared length closest to the window size asked for at time t. The strict comparison
// keeps the earlier entry on a tie: with 512 listed before 1024, a request for 768 samples yields
// 512.
int Module_Canal::getWindowLength(double t) const
{
  const double seconds = function(mWinSizeType)(t, true);
  const dorix::DoriXVector<int> &lengths = mGlobals->mWindowLengths[track()];
  if (lengths.size() == 0)
    dorix::DoriXError("min/max_elem called for empty expression \n");
  if (lengths.size() == 1)
    return lengths[0];
  const double n = std::round(seconds * mSampleRate);
  int best = 0;
  for (int k = 1; k < lengths.size(); ++k)
    if (std::fabs(lengths[k] - n) < std::fabs(lengths[best] - n))
      best = k;
  return lengths[best];
}

double Module_Canal::grid(double p) const
{
  const double g = std::round(p);
  return centred() && mWindowLength % 2 == 0 ? g + 0.5 : g;
}

void Module_Canal::updatePosAndDis(double readStep, double idealStep)
{
  mReadPos += readStep;
  mReadStep = readStep;
  // The read position must already be advanced here, as a centred window is chosen for the new
  // position. Without centring the step itself is the window length.
  mWindowLength = centred() ? getWindowLength(mReadPos / mSampleRate)
                            : static_cast<std::int32_t>(std::lround(readStep));
  mIdealPos += idealStep;
}

// Puts the channel back before its first frame, then takes one displacement, so the positions left
// behind are the start moved on by that step. mStartSample, mStartTime and the prepared window
// lengths must be set beforehand.
void Module_Canal::reset()
{
  Globals &g = *mGlobals;
  mFirstFrame = true;
  mOneMoreFrame = true;
  const int W = getWindowLength(mStartTime);
  g.mFramesIn = 0;
  mEndTime = kTrnUnknown;
  mEndSample = kTrnUnknownSamples;
  g.mCurrentSampleRate = mSampleRate;
  mWindowLength = centred() ? W : 0;

  const double s = static_cast<double>(mStartSample);
  const bool even = W % 2 == 0;
  // With start sample 100 and W = 4, a start-centred window reads at 100.5 with the ideal position
  // 100. Otherwise the window begins at sample 100, which puts the read position at 101.5 and the
  // ideal one at 101. For odd W both positions coincide.
  if (centred() && mStartCentred && !mStartAtWindowBegin) {
    mIdealPos = s;
    mReadPos = even ? s + 0.5 : s;
  } else if (centred()) {
    mReadPos = s + (W - 1) / 2.0;
    mIdealPos = even ? mReadPos - 0.5 : mReadPos;
  } else {
    mReadPos = mIdealPos = s;
  }
  if (mModulation)
    mModulation->restart();

  // The ring belongs to the track and holds W frames of all its channels, so only channel 0 sets
  // it up; a later channel would wipe it.
  if (channelIndex() == 0) {
    const int t = track();
    g.mInputRing[t].assign(static_cast<std::size_t>(mNumChannels) * static_cast<std::size_t>(W),
                           0.0f);
    g.mWritePos[t] = 0;
    // When the first window reaches back before sample 0, only the part from 0 on has to be
    // supplied. Start-centred at 0 with W = 1024, first is -511 and 513 frames are required.
    const double first = centred() ? mReadPos - (W - 1) / 2.0 : mReadPos;
    g.mRequiredFrames[t] = first < 0 ? static_cast<int>(W + first) : 0;
  }

  mSegOut.mMeanFactor = 1.0;
  mMaxSegLength = INT_MAX;
  double d = 0;
  get_depl(d);
  // Reads mSegOut.mDisplacement, so it has to follow get_depl. It also replaces the window length
  // set above by the one for the moved position.
  updatePosAndDis(d, mSegOut.mDisplacement);
  if (mOut)
    mOut->fhead.mEndOfStream = false;
}

void Module_Canal::print()
{
  const Globals &g = *mGlobals;
  ComplexParamMess(LookupMessage("ica:track"), track() + 1);
  const double lo = g.mBreakPoints.readBPminval(mWinSizeType);
  const double hi = g.mBreakPoints.readBPmaxval(mWinSizeType);
  // A constant window function needs one line; a varying one gets its range and then the size of
  // each prepared window.
  if (lo == hi) {
    ComplexParamMess(LookupMessage("ica:M"), static_cast<int>(std::lround(hi * mSampleRate)));
  } else {
    ComplexParamMess(LookupMessage("ica:Mminmax"), static_cast<int>(std::lround(lo * mSampleRate)),
                     static_cast<int>(std::lround(hi * mSampleRate)));
    for (const SWindow &w : g.mWindows[track()])
      ComplexParamMess(LookupMessage("ica:M"), w.size());
  }
  // Indexed by channel count less one: three channels read as "many" and four as "quad", while
  // counts outside 1 to 4 fall back to "many" below.
  static const char *const channelWords[] = {"ocanal-son:mono", "ocanal-son:stereo",
                                             "ocanal-son:many", "ocanal-son:quad"};
  ComplexParamMess(LookupMessage("ocanal-son:nchans"),
                   LookupMessage(mNumChannels >= 1 && mNumChannels <= 4
                                     ? channelWords[mNumChannels - 1]
                                     : "ocanal-son:many"));
  std::string format;
  CreateMessageString(format,
                      LookupMessage(mSampleFormat == 1 ? "ocanal-son:short" : "ocanal-son:float"),
                      mBytesPerSample * 8);
  ComplexParamMess(LookupMessage("ocanal-son:packingformat"), format);
  ComplexParamMess(LookupMessage("icanal:samplerate"), mSampleRate / 1000);
  const double sr = mSampleRate;
  if (mInputLength == kTrnUnknownSamples) {
    ComplexParamMess(LookupMessage("icanal:duration_unknown"));
  } else {
    ComplexParamMess(LookupMessage("icanal:duration"), mInputLength, mInputLength / sr);
    ComplexParamMess(LookupMessage("icanal:start"), mStartSample, mStartTime);
    // With no end set, the end shown is that of the input and the effective duration runs from the
    // start sample to there.
    if (mEndSample == kTrnUnknownSamples) {
      ComplexParamMess(LookupMessage("icanal:end"), mInputLength, mInputLength / sr);
      ComplexParamMess(LookupMessage("icanal:eduration"), mInputLength - mStartSample,
                       (mInputLength - mStartSample) / sr);
    } else {
      ComplexParamMess(LookupMessage("icanal:end"), mEndSample, mEndTime);
      ComplexParamMess(LookupMessage("icanal:eduration"), mProcessLength, mProcessLength / sr);
    }
  }
  if (mSingleChannel)
    ComplexParamMess(LookupMessage("icanal:processchan"), mChannel + 1,
                     LookupMessage(mKeepMulti ? "icanal:keepmultitrue" : "icanal:keepmultifalse"));
  else
    ComplexParamMess(LookupMessage("icanal:processall"));
  ComplexParamMess(LookupMessage("icanal:f0file"),
                   mF0FileName ? mF0FileName : LookupMessage("general:unset"));
  ComplexParamMess(LookupMessage("icanal:vuffile"),
                   mVufFileName ? mVufFileName : LookupMessage("general:unset"));
  if (mModulation)
    mModulation->print();
}

namespace {

// Channel 0 loads the data and later channels only add their entry to the row map, so channel 0
// has to be bound first.
void bindRow(MBPF<false> &v, const char *text, int channel, const char *readError)
{
  if (channel == 0) {
    v.initFromFileOrConst(text);
    if (v.mTimes.empty() || v.mTimes[0].size() == 0)
      MessageDie(LookupMessage(readError), text, -1);
  }
  // Fills the map up to this channel with row 0, which keeps the index valid even when channels
  // are bound out of order.
  while (v.mKeyToRow.size() < channel + 1)
    v.mKeyToRow.push_back(0);
  // A channel without a matching key shares row 0; among duplicate keys the first wins.
  int row = 0;
  for (int k = 0; k < v.mRowKeys.size(); ++k)
    if (v.mRowKeys[k] == channel) {
      row = k;
      break;
    }
  v.mKeyToRow[channel] = row;
}

} // namespace

void bindF0Row(MBPF<false> &f, const char *text, int channel)
{
  bindRow(f, text, channel, "icanal:f0filereaderror");
}

void bindVufRow(Globals *g, MBPF<false> &v, const char *text, int channel)
{
  bindRow(v, text, channel, "icanal:vuffilereaderror");
  // Only a single constant below zero sets the flag. A table that contains negative values does
  // not.
  if (v.mTimes.size() == 1 && v.mTimes[0].size() == 1 && v.mValues[0][0] < 0)
    g->mNegativeVuf = true;
}
