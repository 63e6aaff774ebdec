// The strength of a transient: the p-norm of the masked (or increased)
// amplitudes of a band relative to the p-norm of the whole band. The norm-2
// form avoids the powers; each refuses the exponent of the other.
#ifndef TORNEL_ANALYSIS_TRANS_STRENGTH_H
#define TORNEL_ANALYSIS_TRANS_STRENGTH_H

#include <algorithm>
#include <cmath>

#include "tornel/util/TRNError.h"

namespace trn_internal {

constexpr float kEvalExpTolerance = 1.1920929e-7f;

class EvalStrengthNorm2 {
public:
  explicit EvalStrengthNorm2(float p)
  {
    if (std::fabs(p - 2.0f) > kEvalExpTolerance)
      throw trn_2_103_6::InternalError(
          "EvalStrength::evExp is not close to 2 which is inconsistent with norm2 template "
          "parameter",
          -1);
  }
  float power(float a) const { return a * a; }
  float finish(float S, float E) const { return std::sqrt(S / std::max(E, 1.1920929e-7f)); }
};

class EvalStrengthPow {
public:
  explicit EvalStrengthPow(float p) : mExp(p)
  {
    if (std::fabs(p - 2.0f) < kEvalExpTolerance)
      throw trn_2_103_6::InternalError(
          "EvalStrength::evExp is  close to 2 so norm2 template parameter should be set", -1);
  }
  float power(float a) const { return std::pow(a, mExp); }
  float finish(float S, float E) const
  {
    return std::pow(S / std::max(E, 1.1920929e-7f), 1.0f / mExp);
  }

private:
  float mExp;
};

} // namespace trn_internal

#endif
