// The envelope processor's warp and dynamic-scaling parameters: parameter
// files (or a real-time binding on the first line when it begins with "@")
// read record by record at frame times that go forward and back. Byte 0:
// bit 0 the scaling records, bit 1 remember record positions.
#include <cmath>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "tornel/data/FrameHeader.h"
#include "tornel/envelope/EnvManipParamsBase.h"
#include "tornel/kernel/trn.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

namespace {

bool sameSizes(const trn_internal::FBpf_Distortion &r)
{
  return r.mSourceFreqs.size() == r.mTargetFreqs.size();
}

bool sameSizes(const trn_internal::FBpf_DynScale &r)
{
  return r.mFreqs.size() == r.mParamA.size() && r.mFreqs.size() == r.mParamB.size();
}

template <class R> void run(Globals *g, const std::string &text, bool store)
{
  trn_internal::EnvManipParamsBase<R> p(g, 0);
  FrameHeader h(true);
  h.mvExtRows.pool.resize(6);
  for (int i = 0; i < 6; ++i)
    h.mvExtRows.pool[i] = float(100 * i);
  h.mvExtRows.row_table.resize(3);
  h.mvExtRows.row_table[0] = dorix::Range<int>(0, 5);
  h.mvExtRows.row_table[1] = dorix::Range<int>(0, 2);
  h.mvExtRows.row_table[2] = dorix::Range<int>(2, 1);
  try {
    if (p.fct_init(text.c_str(), store) != 1)
      return;
    const bool file = p.mRtIndex < 0;
    const int n = p.mCur.size();
    const double times[] = {0.5, 2, -1, 1.5, 0.25, 1e9, 0.75};
    for (int i = 0; i < 7; ++i) {
      h.mInTime = times[i];
      h.mvRtParams.resize(p.mRtIndex + 1);
      if (!file)
        h.mvRtParams[p.mRtIndex] = i % 4 == 3 ? NAN : double(i % 4);
      try {
        TAVOFUZZ_CHECK(p.fct_interpol(h) == 1);
        TAVOFUZZ_CHECK(p.mCur.mTime == times[i]);
        TAVOFUZZ_CHECK(sameSizes(p.mCur));
        TAVOFUZZ_CHECK(!file || p.mCur.size() == n);
      } catch (const trn_2_103_6::InternalError &) {
        // a step back without positions, or a refused real-time row
      }
    }
  } catch (const trn_2_103_6::TRNError &) {
    // refused files, and the fatal number errors of the line reader
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static Globals *g = [] {
    set_quiet();
    return new Globals();
  }();
  if (size == 0)
    return 0;
  const uint8_t mode = data[0];
  ++data, --size;
  std::string text;
  if (size && data[0] == '@') {
    const void *nl = std::memchr(data, '\n', size);
    text.assign(reinterpret_cast<const char *>(data),
                nl ? static_cast<const uint8_t *>(nl) - data : size);
  } else {
    text = tavofuzz::inputFile().write(data, size);
  }
  if (mode & 1)
    run<trn_internal::FBpf_DynScale>(g, text, mode & 2);
  else
    run<trn_internal::FBpf_Distortion>(g, text, mode & 2);
  // The real-time values grow with the bindings only.
  TAVOFUZZ_CHECK(g->mRtParams.size() <= 65536);
  return 0;
}
