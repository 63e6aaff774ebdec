// Input channels: the first module of a patch, producing the frames the rest
// of the patch works on. Module_Canal keeps the time bookkeeping of a sample
// input (start, end, read position, window length) and computes each hop
// under time-varying dilation and transposition, cut into sub-segments.
#ifndef TORNEL_CHANNELS_CANAL_H
#define TORNEL_CHANNELS_CANAL_H

#include <atomic>
#include <climits>
#include <cstdint>
#include <vector>

#include "dorix/dorix_containers.h"
#include "tornel/data/brkpoint.h"
#include "tornel/kernel/module.h"

class ModulationState;
class Module_Horloge;

// Not-yet-known positions, times and lengths.
constexpr double kTrnUnknown = 4.611686018427388e18; // 2^62
constexpr std::int64_t kTrnUnknownSamples = std::int64_t(1) << 62;

// Every input channel; found at the head of a patch through mCanalBaseID.
class Module_Canal_Base : public Module {
public:
  static ModuleID mCanalBaseID;

  Module *matchesType(const ModuleID &id) override;
  // The channel reads its input forward.
  virtual bool is_forward() = 0;

protected:
  using Module::Module;
  // Channels are deleted as modules or as their own class only.
  ~Module_Canal_Base() override = default;
};

// Positions and factors of one hop.
class AdaptSegDispOutput {
public:
  explicit AdaptSegDispOutput(int numSubSegs);

  dorix::DoriXVector<double> mvPos; // start, then the end of each sub-segment
  dorix::DoriXVector<double> mvTrans;
  dorix::DoriXVector<double> mvTransKe;
  dorix::DoriXVector<double> mvSegDilation; // one per sub-segment
  double mMeanFactor = 1.0;
  double mDisplacement = 0; // last position minus first
};

// Mean of 1/T over the positions, T taken linear between them (1/T(0) when
// all are equal); an extreme term warns once per process.
double getMeanDilate(const dorix::DoriXVector<double> &T, const dorix::DoriXVector<double> &pos);

// Binds a channel to its row of voiced/unvoiced frequency functions: channel
// 0 loads them from the text (a number or a file; none read ends the run),
// every channel maps its index to the row of its key (0 when absent), and a
// single row holding one negative point sets the handle's negative flag.
void bindVufRow(Globals *g, MBPF<false> &v, const char *text, int channel);
// The same for the f0 functions given with "-F0"/"-f0", without the flag.
void bindF0Row(MBPF<false> &f, const char *text, int channel);

namespace trn_internal {
// Whether the extreme-transposition warning has been given in this process.
extern std::atomic<bool> warnGiven;
} // namespace trn_internal

// A sample input channel.
class Module_Canal : public Module_Canal_Base {
public:
  static ModuleID mCanalID;

  Module *matchesType(const ModuleID &id) override;
  void print() override;
  // Returns null: a channel takes no input frame.
  DataFrame *connect(DataFrame *in) override;
  // Back to the start time.
  void reset() override;
  bool is_forward() override;
  // The read displacement of the next hop in samples.
  virtual void get_depl(double &readStep) = 0;

  // The prepared window length nearest to the window size at t seconds.
  int getWindowLength(double t) const;
  void updatePosAndDis(double readStep, double idealStep);
  // The first break point after t of the four factor functions, 2^62 when
  // none; `consume` drops the points no channel needs any more.
  double getNextBPFTime(double t, bool forward, bool consume);
  // Positions and factors of one hop from t seconds, ending before nextT.
  void adapt_segdisplacement(AdaptSegDispOutput &out, int maxLen, Module_Canal *other, double t,
                             int dir, double nextT);
  void add_subsegdisplacement(AdaptSegDispOutput &out, int maxLen, int count, int dir, double nextT,
                              bool withTrans, double modFactor);

  int channelIndex() const { return Module::mChannel; }
  int track() const { return mInputIndex; }
  // Windows centred on the positions.
  bool centred() const { return mWindowed && !mOtherChannel; }
  // The sample grid position of an ideal position.
  double grid(double p) const;

  double mSampleRate = 0;
  Module_Horloge *mClock = nullptr; // owned
  bool mFirstFrame = true;
  double mStartTime = kTrnUnknown;
  std::int64_t mStartSample = kTrnUnknownSamples;
  double mEndTime = kTrnUnknown;
  std::int64_t mEndSample = kTrnUnknownSamples;
  std::int64_t mProcessLength = kTrnUnknownSamples;
  std::int64_t mInputLength = kTrnUnknownSamples;
  bool mWindowed = false;
  bool mStartCentred = true;
  bool mAutoIncrement = true;
  bool mSyncParamChange = false;
  bool mOneMoreFrame = true;
  std::int32_t mNumChannels = 1;
  std::int32_t mSampleFormat = 0; // 0 float, 1 short
  std::int32_t mBytesPerSample = 4;
  std::int16_t mChannel = 0; // the channel of the input processed (Module::mChannel: the index)
  bool mSingleChannel = false;
  std::vector<Module_Canal *> *mChannelList = nullptr;
  const char *mF0FileName = nullptr;
  const char *mVufFileName = nullptr;
  float mConstF0 = -1.0f;
  MBPF<false> *mF0Bpf;
  MBPF<false> *mVufBpf;
  bool mKeepMulti = false;
  bool mOtherChannel = false;
  bool mStartAtWindowBegin = false;
  double mReadStep = 0;
  double mReadPos = 0;
  double mIdealPos = 0;
  std::int32_t mWindowLength = 0;
  std::int32_t mMaxSegLength = INT_MAX;
  std::int32_t mNumSubSegs;
  dorix::DoriXVector<double> mvPosTransNc;
  dorix::DoriXVector<double> mvPosDilation;
  AdaptSegDispOutput mSegOut;
  ModulationState *mModulation = nullptr; // owned
  BPTypeE mWinSizeType;
  // This channel's cursor slots in the factor functions.
  int mCursorDilate;
  int mCursorTrans;
  int mCursorTransKe;
  int mCursorTransNc;

protected:
  Module_Canal(Globals *g, int channelIndex, int track, int type, int numSubSegs);
  ~Module_Canal() override;

  // A factor function of the engine, and its value (a ratio for the
  // transpositions) at t.
  const BPF &function(BPTypeE type) const;
  double dilation(double t, bool leftAtJump) const;
  double ratio(BPTypeE type, double t, bool leftAtJump) const;
};

#endif
