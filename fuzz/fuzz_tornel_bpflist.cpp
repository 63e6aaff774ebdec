// The engine's break-point list files (text or binary, as detected) and the
// list operations on what they held.
#include <cmath>

#include "fuzz_common.h"
#include "tornel/data/bpf_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const std::string &path = tavofuzz::inputFile().write(data, size);
  BPFFormat format = BPF_UNKNOWN;
  BreakPoint *list = bpf_LoadBreakPoint2(path.c_str(), 0, &format);
  if (!list) {
    TAVOFUZZ_CHECK(size == 0);
    return 0;
  }
  TAVOFUZZ_CHECK(format == BPF_TEXT || format == BPF_BINARY);
  TAVOFUZZ_CHECK(list->nb >= 0 && list->nb <= list->capacity);
  bool ordered = true;
  for (int i = 1; i < list->nb; ++i)
    ordered = ordered && list->vectX[i - 1] <= list->vectX[i];
  if (list->nb > 0 && ordered) {
    (void)bpf_EvalBreakPoint(list, list->vectX[0] + 0.5f);
    (void)bpf_EvalBreakPointForceZeros(list, list->vectX[list->nb - 1] - 0.5f);
    (void)bpf_EvalMeanBreakPoint(list, list->vectX[0], list->vectX[list->nb - 1]);
  }
  // Ordered insertion and removal keep the order of an ordered list.
  BreakPoint *sorted = bpf_CreateBreakPoint(0);
  for (int i = 0; i < list->nb && i < 512; ++i)
    if (!std::isnan(list->vectX[i]))
      bpf_AddBreakPoint(sorted, list->vectX[i], list->vectY[i]);
  for (int i = 1; i < sorted->nb; ++i)
    TAVOFUZZ_CHECK(sorted->vectX[i - 1] <= sorted->vectX[i]);
  while (sorted->nb > 0)
    bpf_ExtractBreakPoint(sorted, sorted->vectX[sorted->nb / 2]);
  bpf_FreeBreakPoint(sorted);
  bpf_FreeBreakPoint(list);
  return 0;
}
