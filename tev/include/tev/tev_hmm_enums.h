// Enumerations of the hidden Markov models, declared in their family tag.
#pragma once

#include "tev/tev_attribute.h"

namespace tev {

struct HMM {
  enum TransitionMode : int { Ergodic = 0, LeftRight = 1 };
  enum RegressionEstimator : int { Full = 0, Windowed = 1, Likeliest = 2 };
};

template <> struct EnumTraits<HMM::TransitionMode> {
  static constexpr HMM::TransitionMode last = HMM::LeftRight;
};
template <> struct EnumTraits<HMM::RegressionEstimator> {
  static constexpr HMM::RegressionEstimator last = HMM::Likeliest;
};

} // namespace tev
