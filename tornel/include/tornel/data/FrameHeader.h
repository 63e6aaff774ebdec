// The header of every data frame: where the frame lies in time, how its
// output maps back to the input, its factors and real-time values (the base
// part), and what an analysis found (the extended part, valid only in frames
// made with one). Headers only store, copy, exchange and reserve.
#ifndef TORNEL_DATA_FRAMEHEADER_H
#define TORNEL_DATA_FRAMEHEADER_H

#include <cstdint>

#include "dorix/dorix_containers.h"

// Distinct input-segment factors one output frame can carry.
constexpr int TRN_ORI_TO_VSEC_CAPACITY = 3;

namespace trn_internal {

// At most N elements kept inside the object, with a length.
template <class T, int N> class FixedVector {
public:
  using value_type = T;
  alignas(16) T data[N] = {};
  int length = 0;
  bool column = false;
  bool text = false;

  static constexpr int capacity() { return N; }
  int size() const { return length; }
  bool empty() const { return length == 0; }
  T &operator[](int i) { return data[i]; }
  const T &operator[](int i) const { return data[i]; }
  // Within the capacity only; the writers check it first.
  void resize(int n)
  {
    n = n < 0 ? 0 : n > N ? N : n;
    for (int i = length < 0 ? 0 : length; i < n; ++i)
      data[i] = T();
    length = n;
  }
  void push_back(const T &x)
  {
    if (length < N)
      data[length++] = x;
  }
  FixedVector &operator=(const FixedVector &o)
  {
    if (this != &o) {
      for (int i = 0; i < N; ++i)
        data[i] = i < o.length ? o.data[i] : T();
      length = o.length;
      column = o.column;
      text = o.text;
    }
    return *this;
  }
};

} // namespace trn_internal

class FrameHeaderBase {
public:
  using allocator_type = dorix::allocator::aligned_allocator<float>;

  explicit FrameHeaderBase(const allocator_type &alloc = allocator_type());
  FrameHeaderBase(const FrameHeaderBase &o);
  FrameHeaderBase &operator=(const FrameHeaderBase &o);
  ~FrameHeaderBase() = default;
  // Scalars and flags from o; the segment and real-time vectors exchanged
  // with o's; the segment factors copied; the user data kept.
  void swapDataFrom(FrameHeaderBase &o);
  void Print(const char *) const {}

  double mSampleRate = 0;
  double mInTime = 0;
  double mOrigTime = 0;
  double mEnvTransFactor = 1.0;
  double mFrameStep = 0;
  double mInFrameStep = 0;
  int mWindowSize = 0;
  dorix::DoriXVectorDC<double> mvDilation;
  dorix::DoriXVectorDC<double> mvTransposition;
  dorix::DoriXVectorDC<double> origTimes;
  trn_internal::FixedVector<double, TRN_ORI_TO_VSEC_CAPACITY> mvOriToVSegFactors;
  trn_internal::FixedVector<int, TRN_ORI_TO_VSEC_CAPACITY> mvNumOriToVSegFactors;
  dorix::DoriXVectorDC<double> mvRtParams;
  trn_internal::FixedVector<double, 5> mvUserData;
  bool mEndOfStream = false;
  bool mSynthSegFlag = false;
  bool mShortBackStep = false;
  // Peak processing: no sinusoidal parameters for this frame; phase
  // differences applied with negative sign; offset of the analysis window.
  bool mNoPeakParams = false;
  bool mNegPhaseDiff = false;
  double mAnaWinOffset = 0;
  // What the analysis reads besides.
  bool mSkip = false;         // the transient steps ignore the frame
  int mValidSamples = 0;      // below the window length for a partial frame
  int mFrameCount = 0;        // non-zero: the history takes the midpoint time
  double mRatio = 1.0;        // ratio field
  bool mReversedTime = false; // the time direction is reversed

private:
  // The seven scalars and the three flags.
  void copyScalars(const FrameHeaderBase &o);
};

class FrameHeaderExt {
public:
  using allocator_type = dorix::allocator::aligned_allocator<float>;
  using ExtRows = dorix::MultiArray<dorix::DoriXVectorDC<float>>;

  explicit FrameHeaderExt(const allocator_type &alloc = allocator_type());
  FrameHeaderExt(const FrameHeaderExt &o);
  FrameHeaderExt &operator=(const FrameHeaderExt &o);
  ~FrameHeaderExt() = default;
  // The analysis vectors and rows exchanged with o's; most scalars copied;
  // mF0Aux, mRd, mExtValue1, mGCI and mvExtDouble kept.
  void swapDataFrom(FrameHeaderExt &o);
  // Storage for n elements in the per-bin vectors; lengths unchanged.
  void reserve(int n);

  dorix::DoriXVectorDC<int> mvBinOffset;
  int mAnaDataKind = 0;
  dorix::DoriXVectorDC<float> mvAnaData;
  int mApfState = 0;
  dorix::DoriXVectorDC<dorix::cplx<float>> mvExtCplx;
  dorix::DoriXVectorDC<float> mvExtFloatA;
  dorix::DoriXVectorDC<float> mvExtFloatB;
  double mF0 = -1;
  double mF0Aux = -1;
  double mVUF = -4;
  double mRd = 0;
  double mExtValue1 = 0;
  double mGCI = -1;
  double mExtValue2 = -1;
  float mWinNormFact = 1.0f;
  int mWinSize = 0;
  dorix::DoriXVectorDC<double> mvExtDouble;
  int mExtIndex = -1;
  bool mNoFreqUnwrap = false;
  bool mShapeMaster = false;
  std::int8_t mPhaseRemapState = 0;
  ExtRows mvExtRows;
  // Bins kept out of the sinusoidal estimation (empty: none).
  dorix::DoriXVectorDC<dorix::BoolEl> mvExcludeBins;
  // The frame comes from an analyser with transient processing (cleared for
  // its silent frames).
  bool mTransientFlag = false;
};

class FrameHeader : public FrameHeaderBase, public FrameHeaderExt {
public:
  using allocator_type = FrameHeaderBase::allocator_type;

  explicit FrameHeader(bool hasExt, const allocator_type &alloc = allocator_type());
  FrameHeader(const FrameHeader &) = delete;
  FrameHeader &operator=(const FrameHeader &) = delete;

  // Throws trn_2_103_6::TRNError (kind 48, code -1) with where then what.
  [[noreturn]] void throwError(const char *where, const char *what) const;
  void Print(const char *) const;

  const bool mHasExt; // fixed at construction, never copied
};

#endif
