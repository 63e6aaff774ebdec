// One time-varying setting: a number, a break-point file or a real-time
// slot ("@k@"), bound once from its text and read at each frame's time.
// ZeroStops: a break-point segment with a 0 at either end gives 0.
#ifndef TORNEL_UTIL_PARAMETERHANDLER_H
#define TORNEL_UTIL_PARAMETERHANDLER_H

#include <string>

#include "dorix/dorix_containers.h"
#include "tornel/data/bpf_list.h"

template <bool ZeroStops> class ParameterHandler {
public:
  // Real-time slots above this are refused.
  static constexpr int kMaxSlot = 65535;

  ParameterHandler() = default;
  ~ParameterHandler();
  ParameterHandler(const ParameterHandler &) = delete;
  ParameterHandler &operator=(const ParameterHandler &) = delete;

  // Binds from mSpec; an empty spec leaves the handler as it is. Returns
  // whether it is bound.
  bool init_nosc_from_local(dorix::DoriXVectorDC<double> &params, int channel, float def);
  // The same; an empty spec binds the default as a constant.
  bool init_from_local(dorix::DoriXVectorDC<double> &params, int channel, float def);
  // The value at time t.
  float operator()(double t, const dorix::DoriXVectorDC<double> &params) const;

  BreakPoint *mBreakPoint = nullptr;
  dorix::VectorRange<float> mTimes;
  dorix::VectorRange<float> mValues;
  std::string mSpec;
  int mSlot = -1;
  float mConstant = 0.0f;
  bool mBound = false;
  std::string mMessage;
  mutable int mLastIndex = 0;
  mutable double mLastTime = -4.611686018427388e18;
};

#endif
