/*
 * Puts the floating-point unit into one fixed mode for the lifetime of an object and puts the old
 * mode back in the destructor. On x86-64 that covers both the x87 control word and the SSE MXCSR;
 * elsewhere the object changes nothing.
 */
#include "tornel/kernel/fpmode.h"

#include "tornel/kernel/callbacks.h"
#include "tornel/util/langmessages.h"

#if defined(__x86_64__)
#include <fpu_control.h>
#include <xmmintrin.h>
#endif

namespace trn_internal {

namespace {

#if defined(__x86_64__)
constexpr std::uint32_t kX87Precision = 0x300, kX87Precision53 = 0x200, kX87Rounding = 0xC00;
constexpr std::uint32_t kX87Mode = kX87Precision | kX87Rounding;
constexpr std::uint32_t kDaz = 1u << 6, kFtz = 1u << 15, kSseRounding = 3u << 13;
constexpr std::uint32_t kSseMode = kDaz | kFtz | kSseRounding;

std::uint32_t getControlWord()
{
  fpu_control_t cw;
  _FPU_GETCW(cw);
  return cw;
}

void setControlWord(std::uint32_t v)
{
  fpu_control_t cw = static_cast<fpu_control_t>(v);
  _FPU_SETCW(cw);
}
#endif

} // namespace

TRNFloatingPointMode::TRNFloatingPointMode(const char *n)
    : name(n),
      savedControlWord(0),
      savedMxcsr(0)
{
#if defined(__x86_64__)
  savedControlWord = getControlWord();
  // Clearing the rounding bits selects round to nearest: a word of 0x37F becomes 0x27F.
  setControlWord((savedControlWord & ~kX87Mode) | kX87Precision53);
  savedMxcsr = _mm_getcsr();
  _mm_setcsr((savedMxcsr & ~kSseRounding) | kDaz | kFtz);
#endif
}

TRNFloatingPointMode::~TRNFloatingPointMode()
{
#if defined(__x86_64__)
  // Restores the mode bits alone, so exception flags raised meanwhile stay visible to the caller.
  _mm_setcsr((_mm_getcsr() & ~kSseMode) | (savedMxcsr & kSseMode));
  setControlWord((getControlWord() & ~kX87Mode) | (savedControlWord & kX87Mode));
#endif
}

void print_fpu_state(const char *text)
{
  // Stays 0 where there is no x87 control word to read.
  unsigned int cw = 0;
#if defined(__x86_64__)
  cw = getControlWord();
#endif
  ComplexMessageBlocked("print_fpu_control: %s %0x  \n", text ? text : "", cw);
}

} // namespace trn_internal
