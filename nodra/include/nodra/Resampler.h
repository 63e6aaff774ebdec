// Rational resampler of the descriptor library: upsample by P, low-pass by a
// Kaiser-shaped least-squares FIR filter, downsample by Q, in one polyphase
// loop; the group delay is dropped at the start and delivered by the flush.
#ifndef NODRA_RESAMPLER_H
#define NODRA_RESAMPLER_H

#include <cstdint>

#include "dorix/dorix_dense_vector"

namespace quenorcommon_float {

// P/Q approximating outRate/inRate by a continued fraction in single precision.
void GetResamplerRatio(int inRate, int outRate, unsigned &p, unsigned &q);

class Resampler {
public:
  // Throws dorix::error for a zero (or negative) rate and for a pair whose
  // reduced ratio P/Q has a factor above 65536; equal rates, or a ratio of
  // 1/1, leave it inactive.
  Resampler(int inRate, int outRate, int maxBlock);
  ~Resampler() = default;
  Resampler(const Resampler &) = delete;
  Resampler &operator=(const Resampler &) = delete;

  // The owner has written count new samples into inputBuffer from index
  // tapsPerPhase - 1 on; writes the outputs from out's start, returns how many.
  unsigned DoProcess(unsigned count, dorix::Container::VectorRange<float> &out);
  // Writes the delay's delay samples (active only).
  void FlushFilter(dorix::Container::VectorRange<float> &out);

  // The same outputs as DoProcess through the plain inner product (reference
  // and benchmark path).
  unsigned DoProcessPlain(unsigned count, dorix::Container::VectorRange<float> &out);

  dorix::Container::DoriXVector<float> inputBuffer;
  dorix::Container::DoriXMatrix<float> phaseTables[4];
  std::uint32_t upFactor = 0;
  std::uint32_t downFactor = 0;
  std::int32_t phase = 0;
  std::int32_t tapsPerPhase = 0;
  std::int32_t filterLength = 0;
  std::int32_t delay = 0;
  std::int32_t skipLeft = 0;
  bool firstBlock = true;
  bool active = false;

private:
  void FilterDesign();
  template <bool Lanes> unsigned process(unsigned count, dorix::Container::VectorRange<float> &out);
  float dotLanes(int a, int column) const;
  float dotPlain(int a, int column) const;
};

} // namespace quenorcommon_float

#endif
