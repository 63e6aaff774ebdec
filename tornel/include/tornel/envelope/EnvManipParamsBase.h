// Time-varying parameter sets of the envelope manipulations: a record type
// (the warp pairs of FBpf_Distortion, the scaling triples of FBpf_DynScale)
// bound either to a parameter file, read lazily record by record as frame
// times advance and interpolated between records, or to a real-time
// parameter that selects, per frame, a row of the frame's parameter rows.
#ifndef TORNEL_ENVELOPE_ENVMANIPPARAMSBASE_H
#define TORNEL_ENVELOPE_ENVMANIPPARAMSBASE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "dorix/dorix_containers.h"
#include "tornel/util/FBpf_DynScale.h"

class Globals;
class FrameHeader;

namespace trn_internal {

// The frame header's parameter rows.
using RtParamRows = dorix::MultiArray<dorix::DoriXVectorDC<float>>;

// One frequency warp: pairs of a source and a target frequency (Hz).
class FBpf_Distortion {
public:
  static constexpr int kValuesPerEntry = 2;

  explicit FBpf_Distortion(Globals * = nullptr) {}
  FBpf_Distortion(const FBpf_Distortion &) = default;
  // Time, both frequency vectors (values and flags) and the count.
  FBpf_Distortion &operator=(const FBpf_Distortion &o);

  int size() const { return mSourceFreqs.size(); }
  // Both vectors to n elements, new ones 0.
  void resize(int n);
  // Value c of a record as the file interleaves them.
  void setValue(int c, float v);
  // Row i of m: the source frequencies, then the target frequencies.
  void read_rtparam_vector(const RtParamRows &m, int i);
  // The linear interpolation of a and b at time t; the time is not set.
  void interpolate(const FBpf_Distortion &a, const FBpf_Distortion &b, double t);

  double mTime = -4.611686018427388e18;
  dorix::DoriXVectorDC<float> mSourceFreqs;
  dorix::DoriXVectorDC<float> mTargetFreqs;
  int mCount = 0;
};

// A parameter set of record type R bound to its source.
template <class R> class EnvManipParamsBase {
public:
  EnvManipParamsBase(Globals *g, int ownerIndex);
  ~EnvManipParamsBase();
  EnvManipParamsBase(const EnvManipParamsBase &) = delete;
  EnvManipParamsBase &operator=(const EnvManipParamsBase &) = delete;

  // Binds the text ("@k@" a real-time parameter, else a parameter file);
  // 0 for a null text, else 1.
  int fct_init(const char *text, bool storePositions);
  // The next record into mNext: 1, or -1 at the end of the parameters.
  int fct_read();
  void fct_store_pos(std::int64_t pos, double time);
  // mCur becomes the parameters at the header's time; 1.
  int fct_interpol(const FrameHeader &h);

  // A file is open or a real-time parameter is bound.
  bool active() const { return mFile != nullptr || mRtIndex >= 0; }

  Globals *mGlobals;
  int mOwnerIndex;
  std::string mParamText;
  std::FILE *mFile = nullptr;
  int mRtIndex = -1;
  bool mEndOfFile = false;
  std::string mLine;
  const char *mCursor = nullptr;
  R mPrev;
  R mCur;
  R mNext;
  std::vector<std::pair<std::int64_t, double>> mPositions;
  bool mStorePositions = false;
  bool mSeekable = false;

private:
  std::int64_t tell() const;
  // Back to the first two records of the file.
  void rewind();

  std::int64_t mHeaderPos = -1; // where the count line begins
};

extern template class EnvManipParamsBase<FBpf_Distortion>;
extern template class EnvManipParamsBase<FBpf_DynScale>;

} // namespace trn_internal

#endif
