// Canal_Num_Mem: construction, one frame per run, the hop to the next one.
#include "tornel/channels/ica-num-mem.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "tornel/channels/horloge.h"
#include "tornel/channels/modulation.h"
#include "tornel/data/connexion.h"
#include "tornel/kernel/trn.h"
#include "tornel/util/langmessages.h"

namespace {

// Relative tolerance of 2^-52. It is scaled by the time it is compared with, so at time 0 just an
// exact match passes.
constexpr double kEps52 = 2.220446049250313e-16;
// The next double after 1. Multiplying a breakpoint's time by it gives a time just past that
// breakpoint, from which the search for the following one can start.
constexpr double kAboveOne = 1.0000000000000002;
// This is 1 - 2^-23. A mean inverse transposition that rounding has left slightly under 1 still
// counts as not raising the pitch.
constexpr double kFloatBelowOne = 0.9999998807907104;
// Largest read step: the samples a frame asks for are counted in an int.
constexpr double kMaxReadStep = 2147483647.0;
// Largest FFT size a request may make.
constexpr std::int64_t kMaxFftSize = std::int64_t(1) << 24;
// Module codes of the spectral multiplication mixers, masked with 0xf0f.
constexpr int kMulMixer = 0x302;

// Copies by index, so the two sides may be different vector types as long as both have size(), []
// and column.
template <class D, class S> void copyValues(D &dst, const S &src)
{
  // Resizing first drops the tail of a longer earlier hop.
  dst.resize(src.size());
  for (int i = 0; i < src.size(); ++i)
    dst[i] = src[i];
  dst.column = src.column;
}

// 2 / (first + last transposition): the compensation of a hop's dilation.
template <class V> double meanInverse(const V &trans)
{
  // With transpositions 2 and 2 this gives 0.5, with 0.5 and 0.5 it gives 2. The vector must hold
  // at least one element.
  return 2.0 / (trans[0] + trans[trans.size() - 1]);
}

// With mode 0, or mode 1 and a transposition that does not raise the
// pitch, the dilations are divided by the mean inverse transposition.
template <class D, class T> void compensate(int mode, D &dil, const T &trans)
{
  // An octave up gives c = 0.5: mode 0 turns a dilation of 1 into 2, while mode 1 leaves it at 1.
  // An octave down gives c = 2, and both modes halve the dilation. Callers apply this before they
  // multiply in the BP_TRANS_NC ratios, so those do not take part in the compensation.
  const double c = meanInverse(trans);
  if (mode == 0 || (mode == 1 && c > kFloatBelowOne))
    for (int i = 0; i < dil.size(); ++i)
      dil[i] /= c;
}

// The value of this channel's row of a function set, when that row holds
// points.
template <bool Skip> bool rowValue(const MBPF<Skip> &f, int channel, double t, double &value)
{
  // A channel outside the key map falls back to row 0. A negative or missing row, or one without
  // points, returns false and leaves value untouched, so the caller keeps what it had.
  int row = 0;
  if (channel >= 0 && channel < f.mKeyToRow.size())
    row = f.mKeyToRow[channel];
  if (row < 0 || static_cast<std::size_t>(row) >= f.mTimes.size() ||
      f.mTimes[static_cast<std::size_t>(row)].size() == 0)
    return false;
  value = f.getVal(row, t);
  return true;
}

} // namespace

// Checks the options and settles the hop, the FFT size and the output defaults. The order matters:
// the rate is needed to convert seconds to samples, and the window table is read for the hop and
// for the size of the output frame. Bad options end in a ParameterError.
Canal_Num_Mem::Canal_Num_Mem(Globals *g, ParametresCanal *p, int ch, int track)
    : Module_Canal(g, ch, track, 3, p->mNumSubSegs)
{
  mAutoIncrement = p->mDerivedHop;
  mSyncParamChange = p->mSyncParamChange;
  if (mSyncParamChange && !mAutoIncrement)
    throw trn_2_103_6::ParameterError(
        "Canal_Num_Mem::Canal_Num_Mem",
        "Parameter change locking '-sync_pc' cannot be combined with a fixed analysis step '-I'",
        -1);
  // A selected channel must be one of the input's.
  const int channels = g->mNumChannels > 0 ? g->mNumChannels : 1;
  // mProcessedChannel counts from 0 and the message from 1: with two input channels, index 2 is
  // refused and reported as 3.
  if (p->mSingleChannel && (p->mProcessedChannel < 0 || p->mProcessedChannel >= channels)) {
    std::string m;
    throw trn_2_103_6::ParameterError(
        "Canal_Num_Mem::Canal_Num_Mem::\n",
        CreateMessageString(m, LookupMessage("leccmd:parameterranged"), 1, channels,
                            track == 0 ? "-C" : "-c", p->mProcessedChannel + 1),
        -1);
  }
  ++g->mNumMemInputChannels;
  mOneMoreFrame = true;
  mWindowed = p->mReadWindows;
  mSingleChannel = p->mSingleChannel;
  mKeepMulti = p->mKeepMultiChannel;
  mStartAtWindowBegin = p->mFirstWindowAtStart;
  mChannelList = p->mChannelList;
  if (mChannelList)
    mChannelList->push_back(this);
  if (mSingleChannel) {
    // With mKeepMulti each module keeps its own channel, and mOtherChannel marks those that were
    // not selected. For ch 0 and selected channel 1 that gives mChannel 0 and mOtherChannel true.
    // Without mKeepMulti the module takes over the selected channel itself, so the mark stays
    // false.
    mChannel = static_cast<std::int16_t>(mKeepMulti ? ch : p->mProcessedChannel);
    mOtherChannel = p->mProcessedChannel != mChannel;
  } else {
    mChannel = static_cast<std::int16_t>(ch);
    mOtherChannel = false;
  }
  if (p->mTrack != track)
    MessageDie("bug in Canal_Num_Mem::Canal_Num_Mem track numbers track %d mTrack %d "
               "params->mTrack %d does not match\n",
               track, mInputIndex, p->mTrack);
  mWinSizeType = track == 0 ? BP_WINSIZE_0 : BP_WINSIZE_1;
  mFirstFrame = true;
  mStartCentred = p->mFirstWindowCentred;
  mSampleRate = p->mSampleRate;
  mInputLength = kTrnUnknownSamples;
  // The test below is written as a negated comparison so that NaN fails it as well.
  const double sr = mSampleRate;
  // Samples from memory carry no rate: without "-R" every time and hop
  // derived from it is meaningless and the channel never advances.
  if (!(sr > 0) || !std::isfinite(sr))
    throw trn_2_103_6::ParameterError("Canal_Num_Mem::Canal_Num_Mem",
                                      "input from memory needs its sample rate: give it with '-R'",
                                      -1);

  // The window length enters the breakpoints in seconds: 1024 samples at 44100 Hz become about
  // 0.0232 s. This and initWindows come ahead of the first use of mWindowTable below.
  if (p->mWindowSamples > 0)
    g->mBreakPoints.initBP(mWinSizeType, p->mWindowSamples / sr);
  g->initWindows(track, sr);

  // A step in seconds takes precedence over one in samples and is written back to the parameters,
  // so both hold the same value: 0.01 s at 48000 Hz gives 480.
  if (p->mStepSeconds > 0) {
    mFixedStep = p->mStepSeconds * sr;
    p->mStepSamples = mFixedStep;
  } else {
    mFixedStep = p->mStepSamples;
  }
  if (!mAutoIncrement) {
    // A step that does not advance would repeat one frame for ever.
    if (!(mFixedStep >= 1))
      throw trn_2_103_6::ParameterError("Canal_Num_Mem::Canal_Num_Mem",
                                        "the fixed analysis step '-I' must be one sample or more",
                                        -1);
    // The samples a frame asks for are counted in an int.
    if (!(mFixedStep <= kMaxReadStep)) {
      std::string m;
      throw trn_2_103_6::ParameterError("Canal_Num_Mem::Canal_Num_Mem",
                                        CreateMessageString(m,
                                                            LookupMessage("leccmd:parameterrangef"),
                                                            "-I", 1.0, kMaxReadStep, mFixedStep),
                                        -1);
    }
    // With a fixed step the oversampling follows from the hop: a largest window of 1024 and a step
    // of 256 give 4. Dividing by mFixedStep is possible because the test above requires at least
    // 1.
    g->mOSControl.mAnaStandard = g->mWindowTable[track].mMaxLength / mFixedStep;
  }
  // The synthesis steps by the analysis hop times the stretch, counted in an int.
  if (track == 0 && g->mSynthesis != 0) {
    // The automatic hop is the inverse relation, largest window over oversampling. The largest
    // stretch of the whole curve is tested here, so an excessive one is refused before any frame
    // runs. A hop of 256 allows a stretch up to about 8388608.
    const double hop = mAutoIncrement
                           ? g->mWindowTable[track].mMaxLength / g->mOSControl.mAnaStandard
                           : mFixedStep;
    const double stretch = g->mBreakPoints.readBPmaxval(BP_DILATE);
    if (hop > 0 && !(stretch * hop <= kMaxReadStep)) {
      std::string m;
      throw trn_2_103_6::ParameterError("Canal_Num_Mem::Canal_Num_Mem",
                                        CreateMessageString(m,
                                                            LookupMessage("leccmd:parameterrangef"),
                                                            "-D", 0.0, kMaxReadStep / hop, stretch),
                                        -1);
    }
  }

  if (mWindowed) {
    ParametresAnalyseur &a = g->mAnalysisParams[track];
    // The FFT holds at least the largest window; "-Np" gives the exponent.
    const double request = std::max({p->mFftLengthSamples, std::round(p->mFftLengthSeconds * sr),
                                     static_cast<double>(g->mWindowTable[track].mMaxLength)});
    // mNpValue stands in when no oversampling is set, and is cleared once it has been moved over
    // so that it counts once.
    if (a.mFftOversampling == 0 && a.mNpValue != 0) {
      a.mFftOversampling = a.mNpValue;
      a.mNpValue = 0;
    }
    // The size can grow here but not shrink; a request that fits the present size leaves the
    // oversampling untouched.
    if (request > a.mFftSize) {
      std::int64_t n = 1;
      int exponent = a.mFftOversampling > 0 ? a.mFftOversampling : 0;
      // Both loops stop as soon as n passes kMaxFftSize, so a huge request or exponent cannot
      // overflow n. A request of 1500 gives 2048, and an exponent of 1 doubles that to 4096.
      while (n <= kMaxFftSize && n < request)
        n <<= 1;
      while (n <= kMaxFftSize && exponent-- > 0)
        n <<= 1;
      if (n > kMaxFftSize)
        throw trn_2_103_6::ParameterError("Canal_Num_Mem::Canal_Num_Mem",
                                          "the requested FFT size exceeds 16777216", -1);
      // A positive exponent has been used up in n and is cleared so that it is not applied twice.
      // A negative one stays as it is and just brings the warning, which still needs the old
      // mFftSize; hence the assignment comes last.
      if (a.mFftOversampling > 0)
        a.mFftOversampling = 0;
      else if (a.mFftOversampling < 0)
        ComplexWarning(LookupMessage("leccmd:Mtoobig"), mWindowLength, a.mFftSize,
                       static_cast<int>(n));
      a.mFftSize = static_cast<int>(n);
    }
  }

  const int inputChannels = g->mNumChannels > 0 ? g->mNumChannels : 1;
  Globals::DefaultOutputParams &o = g->mDefaultOutput;
  o.mDescription = "Default Output SoundFile Parameters";
  o.mFileName = "-";
  if (mSingleChannel) {
    o.mChannelCode = 1;
    p->mOutChannels = 1;
  } else {
    // Counts of 1, 2 and 4 are their own code and every other count maps to 5, so the true number
    // of channels is kept in mOutChannels.
    o.mChannelCode =
        inputChannels == 1 || inputChannels == 2 || inputChannels == 4 ? inputChannels : 5;
    p->mOutChannels = inputChannels;
  }
  o.mSampleFormat = 0;
  o.mBytesPerSample = 4;

  if (!p->mF0File.empty()) {
    mF0FileName = p->mF0File.c_str();
    bindF0Row(*mF0Bpf, mF0FileName, ch);
  }
  if (!p->mVufFileName.empty()) {
    mVufFileName = p->mVufFileName.c_str();
    bindVufRow(g, *mVufBpf, mVufFileName, ch);
  }

  // The input arrives while the program runs, so its end and length stay unknown until run() sees
  // mEndOfInput.
  mStartTime = 0;
  mStartSample = 0;
  mEndTime = kTrnUnknown;
  mEndSample = kTrnUnknownSamples;
  mProcessLength = kTrnUnknownSamples;
  // Channel 0 speaks for the whole input. The globals keep a pointer to its mStartTime, so this
  // module must outlive whoever reads through mStartTimeRef.
  if (ch == 0) {
    g->mStartTimeRef = &mStartTime;
    g->mInputStartTime = mStartTime;
    g->mInputEndTime = mEndTime;
  }
  mSampleFormat = 0;
  mBytesPerSample = 4;
  mNumChannels = inputChannels;

  mName = "module icanal num-mem";
  // Sized for the largest window, so that a window which varies over time fits without a new
  // buffer.
  mOut = new_connexion(g->mWindowTable[track].mMaxLength, eSIGNAL_REP, true);
  mOut->mWriter = this;
  mOut->fhead.mSampleRate = sr;
  mOut->mZero = false;
  mKind = MODULE_MALE;
  mConnected = 1;
  if (ch == 0)
    g->mMemoryInput[track] = true;

  // The first track alone reports progress: through its last channel, or with mKeepMulti through
  // the channels not marked as other.
  if (track == 0 && p->mProgressPeriod != 0 && (isLast() || mKeepMulti) && !mOtherChannel)
    mClock = new_horloge(mStartTime, mProcessLength / sr, 0, p->mProgressPeriod);
  reset();
}

// Tells which channel closes a round: run() lets the last one publish the number of samples needed
// next. Without a channel count, channel 0 is the last.
bool Canal_Num_Mem::isLast() const
{
  return channelIndex() == mGlobals->mNumChannels - 1 ||
         (mGlobals->mNumChannels <= 0 && channelIndex() == 0);
}

bool Canal_Num_Mem::is_forward()
{
  return true;
}

// Plans the hop that follows the current frame. It fills mSegOut with displacement, dilation,
// transpositions and positions, and returns in readStep how far the read position must move. run()
// clears mFirstFrame before it calls this, so the first-frame branch is not entered from there.
void Canal_Num_Mem::get_depl(double &readStep)
{
  const Globals &g = *mGlobals;
  const double sr = mSampleRate;
  const double t = mIdealPos / sr;
  const int mode = g.mAnalysisParams[0].mTransLimit;
  AdaptSegDispOutput &h = mSegOut;

  // There is no hop yet, so both ends of the segment get the values of one instant and both steps
  // are zero.
  if (mFirstFrame) {
    h.mvSegDilation.resize(1);
    h.mvSegDilation[0] = dilation(t, false);
    const double tr = ratio(BP_TRANS, t, false), ke = ratio(BP_TRANS_KE, t, false),
                 nc = ratio(BP_TRANS_NC, t, false);
    h.mvTrans.resize(2);
    h.mvTransKe.resize(2);
    mvPosTransNc.resize(2);
    for (int i = 0; i < 2; ++i) {
      h.mvTrans[i] = tr;
      h.mvTransKe[i] = ke;
      mvPosTransNc[i] = nc;
    }
    if (mModulation && !mStartCentred) {
      mModulation->renew();
      mModulation->adjustTransp(mStartTime, t, h.mvSegDilation[0], h.mvTrans[0], h.mvTrans[1],
                                h.mvTransKe[0], h.mvTransKe[1]);
    }
    compensate(mode, h.mvSegDilation, h.mvTrans);
    // Multiplied in after compensate(), so that these ratios change the pitch without changing the
    // dilation.
    for (int i = 0; i < 2; ++i)
      h.mvTrans[i] *= mvPosTransNc[i];
    h.mvPos.resize(2);
    h.mvPos[0] = mStartTime * sr;
    h.mvPos[1] = mStartCentred ? mStartTime * sr : mIdealPos;
    if (mSyncParamChange) {
      const double n = getNextBPFTime(t, true, isLast());
      mNextBpfTime = n;
      mAtBreakPoint = std::fabs(n - t) <= t * kEps52;
    }
    readStep = 0;
    h.mDisplacement = 0;
    return;
  }

  // dev is the distance between the planned and the actual read position, which differ when the
  // caller sets the input time. Beyond half a sample the curves are read at the actual time:
  // planned 1000, actual 990 at 1000 Hz gives dev 10, and t = 1.0 becomes ts = 0.99.
  const double gp = grid(mIdealPos);
  const double dev = gp - mReadPos;
  const bool shifted = std::fabs(dev) > 0.5;
  const double ts = shifted ? t - dev / sr : t;

  if (!mAutoIncrement) {
    h.mDisplacement = mFixedStep;
    const double t1 = ts + mFixedStep / sr;
    h.mvSegDilation.resize(1);
    // The dilation is the mean of both ends of the hop, while the transpositions below keep one
    // value for each end.
    h.mvSegDilation[0] = (dilation(ts, false) + dilation(t1, true)) / 2;
    h.mvTrans.resize(2);
    h.mvTransKe.resize(2);
    mvPosTransNc.resize(2);
    h.mvTrans[0] = ratio(BP_TRANS, ts, false);
    h.mvTrans[1] = ratio(BP_TRANS, t1, true);
    h.mvTransKe[0] = ratio(BP_TRANS_KE, ts, false);
    h.mvTransKe[1] = ratio(BP_TRANS_KE, t1, true);
    mvPosTransNc[0] = ratio(BP_TRANS_NC, ts, false);
    mvPosTransNc[1] = ratio(BP_TRANS_NC, t1, true);
    if (mModulation) {
      mModulation->renew();
      mModulation->adjustTransp(t, (mIdealPos + h.mDisplacement) / sr, h.mvSegDilation[0],
                                h.mvTrans[0], h.mvTrans[1], h.mvTransKe[0], h.mvTransKe[1]);
    }
    compensate(mode, h.mvSegDilation, h.mvTrans);
    for (int i = 0; i < 2; ++i)
      h.mvTrans[i] *= mvPosTransNc[i];
    h.mvPos.resize(2);
    h.mvPos[0] = mIdealPos;
    h.mvPos[1] = mIdealPos + h.mDisplacement;
  } else if (track() == 1 && !g.mInputChannels[0].empty()) {
    // The second input follows the hop of the first.
    const Module_Canal &lead = *g.mInputChannels[0].front();
    // The displacement is read from the first module of track 0, so that module must have planned
    // its hop before this one. readStep is still worked out from this module's own positions at
    // the end.
    h.mDisplacement = lead.mSegOut.mDisplacement;
    // The mask ignores bits 4 to 7, so 0x312 also counts as 0x302. For that mixer the second input
    // shares the hop length but not the curves of the first.
    if ((g.mParams.mMixerCode & 0xf0f) != kMulMixer) {
      copyValues(h.mvSegDilation, lead.mSegOut.mvSegDilation);
      copyValues(h.mvTrans, lead.mSegOut.mvTrans);
      copyValues(h.mvTransKe, lead.mSegOut.mvTransKe);
      copyValues(mvPosTransNc, lead.mvPosTransNc);
      copyValues(h.mvPos, lead.mSegOut.mvPos);
    }
  } else {
    Module_Canal *other = nullptr;
    if (track() == 0 && !g.mInputChannels[1].empty())
      other = g.mInputChannels[1].front();
    if (!mSyncParamChange) {
      adapt_segdisplacement(h, mMaxSegLength, other, ts, 1, kTrnUnknown);
      if (shifted) {
        // The hop was planned from the actual position, ts * sr, so the read step is measured from
        // there. The segment positions are moved by dev, back onto the axis of mIdealPos, and the
        // common last line is skipped because it would count from the ideal position.
        readStep = grid(ts * sr + h.mDisplacement) - mReadPos;
        for (int i = 0; i < h.mvPos.size(); ++i)
          h.mvPos[i] += dev;
        return;
      }
    } else {
      // When the last hop ended on a breakpoint, the search starts just past it; otherwise the
      // same breakpoint could be found again and the hop would have no length.
      const double s = mAtBreakPoint ? mNextBpfTime * kAboveOne : t;
      const double n = getNextBPFTime(s, true, isLast());
      adapt_segdisplacement(h, mMaxSegLength, other, s, 1, n);
      const double last = h.mvPos[h.mvPos.size() - 1];
      // The hop may have been cut at the breakpoint n, so its length is taken from the last
      // position reached. Whether that position is n decides how the next search starts.
      h.mDisplacement = last - mIdealPos;
      mAtBreakPoint = std::fabs(n - last / sr) <= n * kEps52;
      mNextBpfTime = n;
    }
  }
  readStep = grid(mIdealPos + h.mDisplacement) - mReadPos;
}

// Delivers one window and returns 0, or -1 once the input is used up. The header describes the hop
// that led to this frame, planned by the previous call; the next hop is planned at the end.
int Canal_Num_Mem::run(bool)
{
  Globals &g = *mGlobals;
  DataFrame &F = *mOut;
  FrameHeader &H = F.fhead;
  const int tr = track();
  const double sr = mSampleRate;
  const int W = mWindowLength;
  int &need = g.mRequiredFrames[tr];

  // The acquire load keeps the reads of the ring below from moving ahead of the test of the flag.
  if (g.mEndOfInput.load(std::memory_order_acquire)) {
    if (mEndSample == kTrnUnknownSamples) {
      const double b = centred() ? (W - 1) / 2.0 : W;
      // need is the number of samples per channel that did not arrive, so this is the start of the
      // window plus its length less the missing part. Centred, with W = 1024, position 5000 and
      // 100 missing: round(4488.5) = 4489, plus 1024, minus 100 gives 5413. A result equal to the
      // unknown mark is not stored.
      const double e = std::round(mReadPos - b) + W - need;
      if (e != kTrnUnknown) {
        mEndSample = static_cast<std::int64_t>(e);
        mEndTime = e / sr;
      }
    }
    // All channels share one interleaved ring, so channel 0 alone pads it. Doing this per channel
    // would advance the write position several times.
    if (channelIndex() == 0) {
      std::vector<float> &ring = g.mInputRing[tr];
      const std::size_t size = ring.size();
      if (size > 0) {
        // Zeros in place of the missing samples; beyond one turn of the ring
        // only the position and the turns count move on.
        const std::size_t w = static_cast<std::size_t>(g.mWritePos[tr]);
        const long long n = std::max(0LL, static_cast<long long>(need) * mNumChannels);
        const std::size_t zeros = static_cast<std::size_t>(std::min<long long>(n, size));
        // w is at most size and zeros is at most size, so k stays below twice the size and one
        // subtraction is enough to wrap it.
        for (std::size_t i = 0, k = w; i < zeros; ++i, ++k)
          ring[k >= size ? k - size : k] = 0.0f;
        // The old loop counted a turn when it wrote past the end, not on
        // reaching it.
        const std::size_t end = w + static_cast<std::size_t>(n);
        // With size 8 and position 6, two zeros end at 8 with no turn counted, and three end at 1
        // with one turn. The write position can therefore equal size, and the reader below takes
        // it modulo size.
        const std::size_t turns = end == 0 ? 0 : (end - 1) / size;
        g.mWrapCount[tr] += static_cast<int>(turns);
        g.mWritePos[tr] = static_cast<int>(end - turns * size);
      }
    } else if (isLast()) {
      need = 0;
    }
    // One further frame is delivered after the position has passed the end; the call after that
    // closes the stream with an empty window.
    if (mIdealPos > static_cast<double>(mEndSample)) {
      if (mOneMoreFrame) {
        mOneMoreFrame = false;
      } else {
        H.mWindowSize = 0;
        F.mZero = true;
        H.mEndOfStream = true;
        return -1;
      }
    }
  }

  float *out = F.mBD.data;
  const int frameLength = std::min(W, F.mBD.size());
  // While the ring is still filling, a silent frame is sent out, but the header and the hop are
  // worked out as usual.
  if (g.mPrefilling[tr]) {
    std::fill(F.mBD.begin(), F.mBD.end(), 0.0f);
    F.mZero = true;
  } else {
    const std::vector<float> &ring = g.mInputRing[tr];
    const std::size_t size = ring.size();
    bool zero = true;
    if (size > 0) {
      const std::size_t ch = static_cast<std::size_t>(channelIndex()) % size;
      const std::size_t step = static_cast<std::size_t>(mNumChannels);
      // The write position is also where the oldest sample lies, so reading from there gives the
      // window in time order. In a stereo ring of 8 with write position 6, channel 1 reads 7, 1,
      // 3, 5. Returning to ch on a wrap needs a ring size that is a multiple of the channel count.
      std::size_t k = (static_cast<std::size_t>(g.mWritePos[tr]) + ch) % size;
      for (int i = 0; i < frameLength; ++i) {
        out[i] = ring[k];
        zero = zero && out[i] == 0.0f;
        k += step;
        if (k >= size)
          k = ch;
      }
    } else {
      std::fill(out, out + frameLength, 0.0f);
    }
    F.mZero = zero;
  }

  if (g.mTimeGiven[tr]) {
    // Recovers the position before the last step, with that step rounded to half samples, so that
    // mReadStep becomes the distance really moved. Position 1000 after a step of 256 gives 744,
    // and a supplied time of 1010 makes the step 266.
    const double prev = mReadPos - std::round(2 * mReadStep) / 2;
    mReadPos = g.mInputTime[tr];
    mReadStep = mReadPos - prev;
  }
  H.mvRtParams = g.mRtParams;
  H.mvExtRows = g.mExtRows;
  H.mEndOfStream = false;
  H.mInTime = mReadPos / sr;
  H.mWindowSize = W;
  H.mWinSize = W;
  // A segment may be as long as the window. An empty window leaves nothing to measure, so the
  // limit is lifted.
  if (W > 0)
    mMaxSegLength = W;
  else if (F.mZero)
    mMaxSegLength = INT_MAX;

  // A function with points replaces the global value at this frame's input time; parameters
  // without one keep the value just copied.
  for (int i = 0; i < H.mvRtParams.size() && static_cast<std::size_t>(i) < g.mRtParamBPFs.size();
       ++i) {
    const BPF *f = g.mRtParamBPFs[static_cast<std::size_t>(i)];
    if (f && !f->empty())
      H.mvRtParams[i] = (*f)(H.mInTime, true);
  }

  const double t = mIdealPos / sr;
  const int mode = g.mAnalysisParams[0].mTransLimit;
  if (mFirstFrame) {
    H.mvDilation.resize(1);
    H.mvDilation[0] = dilation(t, true);
    H.mvTransposition.resize(2);
    H.mvTransposition[0] = H.mvTransposition[1] = ratio(BP_TRANS, t, true);
    H.mvUserData = g.mUserData;
    compensate(mode, H.mvDilation, H.mvTransposition);
    H.mEnvTransFactor = ratio(BP_TRANS_KE, t, true);
    const double nc = ratio(BP_TRANS_NC, t, true);
    for (int i = 0; i < 2; ++i)
      H.mvTransposition[i] *= nc;
  } else {
    // mSegOut still holds the hop planned by the previous call, and mvUserDataCopy the user data
    // of that moment, so the two belong together.
    copyValues(H.mvDilation, mSegOut.mvSegDilation);
    copyValues(H.mvTransposition, mSegOut.mvTrans);
    H.mEnvTransFactor = 1.0 / getMeanDilate(mSegOut.mvTransKe, mSegOut.mvPos);
    H.mvUserData = mvUserDataCopy;
  }

  double value = 0;
  // A constant F0 of 0 or more takes precedence over the function. With neither, the header keeps
  // its value.
  if (mConstF0 >= 0)
    H.mF0 = mConstF0;
  else if (rowValue(*mF0Bpf, channelIndex(), H.mInTime, value))
    H.mF0 = value;
  if (rowValue(*mVufBpf, channelIndex(), H.mInTime, value))
    H.mVUF = value;

  const int n = mSegOut.mvPos.size();
  H.origTimes.resize(n);
  for (int i = 0; i < n; ++i)
    H.origTimes[i] = std::min(mSegOut.mvPos[i] / sr, mEndTime);
  if (mFirstFrame) {
    // No hop precedes the first frame, so an eighth of the window stands in for it: 128 for 1024
    // samples.
    H.mFrameStep = H.mInFrameStep = W * 0.125;
    H.mOrigTime = n > 0 ? H.origTimes[n - 1] : 0;
  } else {
    H.mFrameStep = mSegOut.mDisplacement;
    H.mInFrameStep = mReadStep;
    // The sum runs on in the header of the reused output frame, so mOrigTime must survive from one
    // call to the next.
    H.mOrigTime = std::min(mEndTime, H.mOrigTime + mSegOut.mDisplacement / sr);
  }
  H.mShortBackStep = H.mInFrameStep < 0 && H.mInFrameStep > -(H.mWinSize / 3);

  // From here on mSegOut is overwritten. Everything the header takes from the finished hop must be
  // read before this point.
  mFirstFrame = false;
  double d = 0;
  get_depl(d);
  updatePosAndDis(d, mSegOut.mDisplacement);
  mvUserDataCopy = g.mUserData;
  // need is shared by the channels of a track and is read at the top of this method for the end of
  // input. Writing it from the last channel keeps the old value valid for the others. A step
  // backwards or of zero asks for no samples.
  if (isLast()) {
    // A step the engine cannot count would stall the input for ever.
    if (!(mReadStep <= kMaxReadStep)) {
      std::string m;
      throw trn_2_103_6::ParameterError(
          "Canal_Num_Mem::run::\n",
          CreateMessageString(m,
                              "the read step %g of input %d leaves the range 0 to %.0f: "
                              "reduce the hop, the dilation or the transposition",
                              mReadStep, tr + 1, kMaxReadStep),
          -1);
    }
    need = mReadStep > 0 ? static_cast<int>(mReadStep) : 0;
  }
  return 0;
}

void Canal_Num_Mem::print()
{
  const Globals &g = *mGlobals;
  ComplexMessage("\n%s\n", LookupMessage(track() == 0 ? "ica-num-mem:moduletype"
                                                      : "ica-num-mem:moduletype-slave"));
  if (mAutoIncrement) {
    ComplexParamMess(LookupMessage("ica-num-mem:oversampling_ana"), g.mOSControl.analysis());
    ComplexParamMess(LookupMessage("ica-num-mem:oversampling_synth_skip"), g.mSynthSkipOS);
    // The hop shown belongs to the smallest window: 1024 samples at an oversampling of 8 print as
    // 128.
    ComplexParamMess(LookupMessage("ica-num-mem:increment-auto"),
                     g.mWindowTable[track()].mMinLength / g.mOSControl.analysis());
  } else {
    ComplexParamMess(LookupMessage("ica-num-num:increment"), mFixedStep);
  }
  Module_Canal::print();
}

// The caller owns the module and gives it back through delete_canal_num_mem. Running out of memory
// ends in a message, whereas a ParameterError from the constructor passes through to the caller.
Canal_Num_Mem *new_canal_num_mem(Globals *g, ParametresCanal *params, int channelIndex, int track)
{
  if (params->mChannelType != "num-mem")
    MessageDie(LookupMessage(params->mTrack == 1 ? "trn:badchantype2" : "trn:badchantype1"));
  try {
    return new Canal_Num_Mem(g, params, channelIndex, track);
  } catch (const std::bad_alloc &e) {
    MessageDie(LookupMessage("general:bad_alloc"), "new_canal_num_mem", e.what());
  }
}

void delete_canal_num_mem(Module *m)
{
  if (!m || !m->matchesType(Module_Canal::mCanalID))
    MessageDie(LookupMessage("general:dynamiccast"), "delete_canal_num_mem", "This");
  // The count is reached through the module, so it has to be reset before the delete.
  m->mGlobals->mNumMemInputChannels = 0;
  delete m;
}

const char *version_canal_num_mem()
{
  return "ica-num-mem 2.103.6";
}
