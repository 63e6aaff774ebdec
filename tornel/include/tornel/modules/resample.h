// The temporal resampler: resamples a stream of time-domain frames with a
// Kaiser-windowed sinc held as polyphase tables (O phases per input sample,
// linear interpolation between neighbouring phases). Plain rate change with
// a constant read step, or transposition by resampling, where the step runs
// linearly across each segment from the transposition factors the frame
// headers carry. 21 tables of graded cut-off are built at connection; a
// process-wide cache keeps the last set built.
#ifndef TORNEL_MODULES_RESAMPLE_H
#define TORNEL_MODULES_RESAMPLE_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "dorix/dorix_containers.h"
#include "tornel/data/SWindow.h"
#include "tornel/kernel/TRNQueue.h"
#include "tornel/kernel/module.h"
#include "tornel/modules/SegInfo.h"

class BreakPointDesc;

namespace trn_internal {
// Guards the kernel cache shared by all resamplers.
extern std::mutex mutex_convolution_kernel;
} // namespace trn_internal

class Module_Resampler : public Module {
public:
  static ModuleID mResamplerID;
  static constexpr int kTables = 21;
  static constexpr std::int64_t kUnsetPos = -(std::int64_t(1) << 62);
  // Largest output frame or history, in floats.
  static constexpr std::int64_t kMaxBuffer = std::int64_t(1) << 28;
  // Bounds of the phase kernels: q and the floats of all q kernels.
  static constexpr int kMaxPhases = 1024;
  static constexpr std::int64_t kMaxPhaseFloats = std::int64_t(1) << 20;

  using SegmentQueue = trn_2_103_6::TRNQueue<SegInfo *, trn_2_103_6::PDestruct<SegInfo *>>;

  // Unconfigured: no name, no kernels, empty buffers and queue.
  Module_Resampler(Globals *g, int channel);
  ~Module_Resampler() override;

  Module *matchesType(const ModuleID &id) override;
  // -1 once the end of the input is passed on, 1 without a segment, else 0.
  int run(bool newInput) override;
  void print() override;
  // Designs the kernels, makes the output frame and the buffers.
  DataFrame *connect(DataFrame *in) override;
  void reset() override;

  // The rates and filter settings; positions start at `start`.
  void init(double newRate, bool transposition, float stopAtt, float centsBound, float transFactor,
            float cutOffset, std::int64_t start);
  void setup_convolution_kernels(bool useCache);
  // The position law of the front segment.
  void set_resampling_parameters_abc();
  // The table (0 ... 20) for a cut-off in radians per input sample.
  int get_antialiasing_filter(double theta);

  // The table the current segment reads.
  const float *kernel(int table) const { return mKernels[table]; }
  int rowLength() const { return 2 * mHalfLen + 3; }

  int mOutSize = 0;
  double mOldRate = 0;
  double mCurRate = 0;
  double mRateAtZero = 0;
  double mSegOutLen = 0;
  double mLowRate = 0;
  double mHighRate = 0;
  double mThetaMin = 0;
  double mThetaMax = 0;
  double mThetaStep = 0;
  float mTransFactor = 0.1f;
  float mCutOffset = 0.0f;
  float mTransWidth = 0.0f;
  SegmentQueue mSegments;
  double mInPos = 0;
  double mSegEnd = 0;
  std::int64_t mOutCount = 0;
  bool mTranspMode = false;
  double mNewRate = 0;
  bool mUseKernelCache = true;
  BreakPointDesc *mBPDesc = nullptr;
  int mHalfLen = 0;
  double mStopAtt = 0;
  double mKaiserBeta = 0;
  double mCentsBound = 0;
  int mOverSamp = 0;
  dorix::DoriXVectorDC<float> mWork;
  int mPending = 0;
  SWindow mWindow;
  int mFill = 0;
  dorix::DoriXVectorDC<float> mHistory;
  double mFracPos = 0;
  double mSegIndex = 0;
  double mQuad = 0;
  double mStep = 0;
  double mSegStart = 0;
  std::int64_t mStartPos = 0;
  const std::int64_t *mChanStart = nullptr; // the first input channel's start sample
  bool mEndFilled = false;
  bool mFirstFrame = true;
  float *mKernels[kTables] = {};
  int mBlockSize = 256;
  // The output rate connect set; kept over the header copies of run.
  double mOutRate = 0;
  // The table of the front segment.
  int mTable = 0;
  // A segment ended with none queued: the next one starts from its law at
  // sample mSegIndex.
  bool mLawPending = false;

private:
  // Grows the history to at least n floats (twice its size when more),
  // after the warning.
  void growHistory(std::int64_t n, const char *warning);
  // Queues a segment of `length` positions from mSegEnd with the frame's
  // header reduced to the two ends.
  void queueSegment(const FrameHeaderBase &h, double length, double t0, double t1, double r0,
                    double r1, double dilation);
  void intake(const DataFrame &in);
  // One output sample at relative read position x.
  float sampleAt(double x) const;
  // Samples from x (sample k of the segment) on in steps of h through the
  // phase kernels into mWork from `count`, as many as fit before the
  // segment's end, the history (less `lim`) and the buffer; how many, 0 when
  // they leave their grid.
  int phaseRun(double x, double h, double k, int count, int lim);
  // The longest run tried again when a longer one leaves the grid.
  static constexpr int kPhaseBatch = 8;
  // The phase kernels of a plain rate change whose step is p/q with a small q.
  void setup_phase_kernels();

  std::vector<float> mKernelBlock; // the 21 tables
  // A plain rate change whose step is p/q reads only the q fractional
  // positions j/q: for each, the two neighbouring phases of table 0 are
  // interpolated once here (j = 0 is row 0 itself), so that a sample takes
  // one inner product. mPhaseCount is q, 0 without them; a read position off
  // that grid (another step) takes the two-phase reading.
  std::vector<float> mPhaseKernels;
  std::vector<int> mPhaseSlot; // the place of kernel j, in the order a step reads them
  int mPhaseCount = 0;
  std::int64_t mPhaseNum = 0; // p
  int mPhaseStride = 0;
  double mPhaseStep = 0;
  bool mPhaseActive = false; // the front segment's law has that step
};

// A resampler for the driver, from the engine's settings.
Module *new_resampler(Globals *g, int channel);
const char *version_resampler();

#endif
