// The floating-point mode every library entry point runs the engine under:
// denormals are zero and flushed, rounding to nearest, 53-bit x87 precision.
// A scope object: the caller's settings come back when it ends, however.
#ifndef TORNEL_KERNEL_FPMODE_H
#define TORNEL_KERNEL_FPMODE_H

#include <cstdint>

namespace trn_internal {

class TRNFloatingPointMode {
public:
  explicit TRNFloatingPointMode(const char *name);
  ~TRNFloatingPointMode();
  TRNFloatingPointMode(const TRNFloatingPointMode &) = delete;
  TRNFloatingPointMode &operator=(const TRNFloatingPointMode &) = delete;

  const char *getName() const { return name; }

private:
  const char *name;
  std::uint32_t savedControlWord;
  std::uint32_t savedMxcsr;
};

} // namespace trn_internal

#endif
