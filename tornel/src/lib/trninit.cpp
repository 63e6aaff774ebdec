// trninit: the driver in library mode, the output buffer and the optional
// pre-run that fills the pipeline with silence.
#include "tornel/kernel/TRNmain.h"
#include "tornel/kernel/callbacks.h"
#include "tornel/kernel/fpmode.h"
#include "tornel/kernel/trn.h"
#include "tornel/lib/trnlib.h"
#include "trnlib_internal.h"

namespace trn_2_103_6 {

using namespace trn_internal;

namespace {

// Runs the pipeline on silence until the output holds `frames`; false when
// the stream ended on the way.
bool prerun(P_handle *h, int frames)
{
  for (int in = 0; in < 2; ++in)
    if (h->mMemoryInput[in]) {
      if (!h->mFrameInput[in])
        h->mPrefilling[in] = true;
      ++h->mWrapCount[in];
    }
  runPart0(h);
  const int nch = h->mNumChannels > 0 ? h->mNumChannels : 1;
  while (partState(h) != -1) {
    if (h->mDataOutput || outputLevel(h) >= frames)
      break;
    for (int in = 0; in < 2; ++in) {
      if (!h->mMemoryInput[in])
        continue;
      const int R = int(h->mInputRing[in].size());
      long long wp = h->mWritePos[in] + static_cast<long long>(h->mRequiredFrames[in]) * nch;
      if (R > 0 && wp >= R) {
        wp -= R;
        ++h->mWrapCount[in];
      }
      h->mWritePos[in] = R > 0 ? int(wp % R) : 0;
      h->mRequiredFrames[in] = 0;
    }
    runPart0(h);
  }
  for (int in = 0; in < 2; ++in)
    if (h->mMemoryInput[in] && !h->mFrameInput[in])
      h->mPrefilling[in] = false;
  return partState(h) != -1;
}

} // namespace

bool trninit(int argc, const char *const *argv, P_handle **handle, int blockFrames,
             int prerunFrames, int *delay)
{
  initLibrary(false);
  TRNFloatingPointMode fp("trninit");
  auto fail = [&] {
    if (delay)
      *delay = 0;
    if (handle)
      *handle = nullptr;
    return true;
  };
  P_handle *h = nullptr;
  try {
    h = TRNmain(argc, argv, false, nullptr, 0, "");
  } catch (const std::exception &e) {
    storeErrorMessage(e);
  } catch (...) {
    storeError("Tornel::Unknown Internal Error  \n");
  }
  if (!h)
    return fail();
  try {
    auto deliver = [&](int d) {
      if (delay)
        *delay = d;
      if (handle)
        *handle = h;
      return false;
    };
    if (!h->mMemoryOutput)
      return deliver(0);
    if (!h->mDataOutput)
      h->mOutBuffer.initBuffers(blockFrames, h->mNumChannels); // a refused size leaves it empty
    if (prerunFrames <= 0 || h->mDataOutput)
      return deliver(0);
    if (!prerun(h, prerunFrames)) {
      // Nothing more to give: the instance goes.
      h->mEndOfInput = true;
      shutdown(h);
      return fail();
    }
    return deliver(getCurrDelay(h));
  } catch (const std::exception &e) {
    storeErrorMessage(e);
  } catch (...) {
  }
  shutdown(h);
  return fail();
}

} // namespace trn_2_103_6
