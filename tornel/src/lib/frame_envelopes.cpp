// The views and envelopes of the frames a library user holds, the frame filter, and
// the envelope scaling data of a configured handle.
#include "tornel/data/DataFrameAna.h"
#include "tornel/kernel/trn.h"
#include "tornel/lib/trn_dataframe.h"
#include "tornel/util/filterframe.h"

namespace trn_2_103_6 {

namespace {

// The downcast is valid only after isAnalysisFrame has agreed, so both tests come first. The
// reference points into the caller's frame and lasts no longer than it does.
DataFrameAna &analysisFrame(DataFrame *f, const char *where)
{
  if (!f)
    throw TRNError(where, " called with uninitialized DataFrame\n", ExcGeneral, -1);
  if (!f->isAnalysisFrame())
    throw TRNError(where, " DataFrame does not contain an Envelope\n", ExcGeneral, -1);
  return *static_cast<DataFrameAna *>(f);
}

DataFrame &frameOf(DataFrame *f)
{
  // The three views report the same text.
  if (!f)
    throw TRNError("getAmp:: called with uninitialized DataFrame\n", "", ExcGeneral, -1);
  return *f;
}

} // namespace

// Hands out the frame's own storage, so writing through the reference changes the frame.
template <> dorix::VectorSlice<float> &getAmp<float>(DataFrame *frame)
{
  return frameOf(frame).mAmp;
}

template <> dorix::VectorSlice<float> &getPha<float>(DataFrame *frame)
{
  return frameOf(frame).mPha;
}

template <> dorix::DoriXVectorDC<float> &getFre<float>(DataFrame *frame)
{
  return frameOf(frame).mFre;
}

// Looks at the main engine first, then at the post-processors in order, and takes the first one
// whose scaling is ready; null means none is. The result points into that engine's globals, so the
// caller must neither free it nor keep it beyond the handle.
trn_internal::EnvScalingBase *getEnvScalingBase(TRN_handleS *h)
{
  if (!h || !h->engine)
    throw TRNError("getEnvScalingBase", "trn_handle supplied is not configured", ExcGeneral, -1);
  P_handle *owner = trn_internal::envScalingReady(h->engine) ? h->engine : nullptr;
  for (const PostProcessor &p : h->postProcessors)
    if (!owner && trn_internal::envScalingReady(p.engine))
      owner = p.engine;
  return owner ? &static_cast<Globals *>(owner)->mEqualLoudness : nullptr;
}

template <> EnvComponent<float, false> &getEnvAmp<float>(DataFrame *frame)
{
  return analysisFrame(frame, "getEnvAmp::").mvEnv;
}

template <> EnvComponent<float, true> &getEnvPha<float>(DataFrame *frame)
{
  return analysisFrame(frame, "getEnvPha::").mEnvPha;
}

template <class T> void filterFrame(DataFrame *frame, const T *filter, int count)
{
  trn_internal::filterFrame(frame, filter, count, 1);
}

// The template body is visible only here, so callers elsewhere can link just these two sample
// types; another needs its own line.
template void filterFrame<float>(DataFrame *, const float *, int);
template void filterFrame<double>(DataFrame *, const double *, int);

} // namespace trn_2_103_6
