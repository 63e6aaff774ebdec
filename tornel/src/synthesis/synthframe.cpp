// The synthesis frame record: construction, copying and the window lookup.
#include <cstdlib>

#include "dorix/dorix_error.h"
#include "tornel/kernel/trn.h"
#include "tornel/synthesis/synthese.h"

SynthFrame::SynthFrame(const allocator_type &alloc) : DataFrame(true, alloc)
{
  mTag = TAG_SYNTHFRAME;
}

SynthFrame::SynthFrame(Module_Synthese *o, int ws, int headerValue, int fftSize, double sampleRate,
                       const allocator_type &alloc)
    : DataFrame(fftSize + 2, 0, false, alloc),
      owner(o),
      winsize(ws)
{
  mTag = TAG_SYNTHFRAME;
  fhead.mSampleRate = sampleRate;
  fhead.mWindowSize = headerValue;
  windowIndex = getWindowIndex(o, ws);
  mWriterType = 1024;
}

SynthFrame::SynthFrame(const SynthFrame &src) : DataFrame(true)
{
  mTag = TAG_SYNTHFRAME;
  owner = src.owner;
  assignTo(src, true);
}

SynthFrame::SynthFrame(const DataFrame &src) : DataFrame(true)
{
  mTag = TAG_SYNTHFRAME;
  assignTo(src, true);
}

DataFrame *SynthFrame::clone() const
{
  return new SynthFrame(*this);
}

SynthFrame::~SynthFrame() = default;

DataFrame &SynthFrame::assignTo(const DataFrame &src, bool full)
{
  if (&src == this)
    return *this;
  DataFrame::assignTo(src, full);
  if (src.mTag == TAG_SYNTHFRAME) {
    const SynthFrame &s = static_cast<const SynthFrame &>(src);
    winsize = s.winsize;
    fhead.mWindowSize = s.fhead.mWindowSize;
    outputOffset = s.outputOffset;
    use = s.use;
    dup = s.dup;
  } else {
    if (!src.fhead.mHasExt)
      src.fhead.throwError("SynthFrame::assignTo", "cannot retrieve extended header info\n");
    winsize = src.fhead.mWinSize;
    fhead.mWindowSize = src.fhead.mWindowSize;
    outputOffset = 0;
    use = true;
    dup = false;
  }
  if (owner)
    windowIndex = getWindowIndex(owner, winsize);
  return *this;
}

int getWindowIndex(Module_Synthese *module, int size)
{
  const dorix::DoriXVector<int> &sizes = module->mGlobals->mWindowLengths[0];
  if (sizes.length == 0)
    dorix::DoriXError("min/max_elem called for empty expression \n");
  if (sizes.length == 1)
    return 0;
  int best = 0;
  long long bestD = std::llabs(static_cast<long long>(sizes[0]) - size);
  for (int i = 1; i < sizes.length; ++i) {
    const long long d = std::llabs(static_cast<long long>(sizes[i]) - size);
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

const char *version_synthframe()
{
  return "synthframe 1.0";
}
