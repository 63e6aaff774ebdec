/*
 * Wraps an analysis method as a module of the processing chain and builds the FFT variant. The
 * module owns its method and deletes it with itself. On connection it passes on the input after
 * making sure the windows of its source are set up; each run then prepares the output frame, calls
 * the method and turns its result into a return code for the chain. Connecting, printing and
 * resetting work without a method, but running needs one.
 */
#include "tornel/analysis/analyse.h"

#include <exception>
#include <new>

#include "tornel/analysis/analyse-fft.h"
#include "tornel/data/connexion.h"
#include "tornel/kernel/Parametres.h"
#include "tornel/kernel/trn.h"
#include "tornel/util/langmessages.h"

namespace {

// The types that go on to drain their look-ahead at the end of the stream.
bool drainsAtEnd(int type)
{
  return type == MT_FFT || type == MT_F0 || type == MT_NEWFREEZE || type == MT_TENV ||
         type == MT_F0P;
}

// The types whose output is left as the last frame wrote it.
bool keepsOutput(int type)
{
  return type == MT_FFT || type == MT_CED || type == MT_LPC || type == MT_NEWFREEZE ||
         type == MT_TENV;
}

} // namespace

const char *outputCodeKey(int code)
{
  // Only bits 8 to 12 choose the key; other bits of the code are ignored.
  switch (code & 0x1f00) {
  case CODE_COMPLEX:
    return "analyse-fft:complex";
  case CODE_LINAMPPHASE:
    return "analyse-fft:linampphase";
  case CODE_LINAMPFREQ:
    return "analyse-fft:linampfreq";
  case CODE_LINAMPFREQPS:
    return "analyse-fft:linampfreqps";
  default:
    return "analyse-fft:unknown";
  }
}

Module_Analyseur::Module_Analyseur(ParametresAnalyseur *p, Globals *g, int channel, int source,
                                   int type)
    : Module("", g, type, channel, MODULE_BI),
      mSource(source),
      mWindowName(p->mWindowName.c_str()),
      mSpecNormFlagB(p->mNormalise),
      mSpecNormFlagA(p->mNormalise)
{
  mInputIndex = source;
}

Module_Analyseur::~Module_Analyseur()
{
  delete mAnalysisMethod;
}

DataFrame *Module_Analyseur::connect(DataFrame *in)
{
  mSampleRate = in->fhead.mSampleRate;
  // The sample rate must be taken from the input first, because initWindows needs it.
  if (!mGlobals->mWindowsReady[mSource].load(std::memory_order_acquire))
    mGlobals->initWindows(mSource, mSampleRate);
  if (mAnalysisMethod)
    mAnalysisMethod->fct_connect(this, in);
  return Module::connect(in);
}

int Module_Analyseur::run(bool newInput)
{
  DataFrame *out = mOut;
  if (newInput) {
    // The header is copied part by part through its base classes, so the extended part is touched
    // only where mHasExt is set.
    static_cast<FrameHeaderBase &>(out->fhead) = mIn->fhead;
    if (out->fhead.mHasExt)
      static_cast<FrameHeaderExt &>(out->fhead) = mIn->fhead;
    out->fhead.mWinNormFact = 1.0f;
    // At the end of the input the other types stop here. The draining types go on with the end
    // mark cleared below, and it is set again once the method returns ISEOF.
    if (out->fhead.mEndOfStream && !drainsAtEnd(mType))
      return -1;
    out->mCode = mAnalysisMethod->mOutputCode;
    out->mWriterType = mType;
    out->fhead.mEndOfStream = false;
    if (!keepsOutput(mType))
      for (int i = 0; i < out->mBD.size(); ++i)
        out->mBD[i] = 0.0f;
  }
  // Without new input the method gets a null pointer and the output header stays as the last call
  // left it.
  const int r = mAnalysisMethod->run_analysis(newInput ? mIn : nullptr, out);
  mIsFresh = false;
  switch (r) {
  case ISEOF:
    out->fhead.mEndOfStream = true;
    return -1;
  case ISSKIP:
    return 1;
  case ISLOOP:
    return 2;
  case ISSYNC:
    return 4;
  default:
    return 0;
  }
}

void Module_Analyseur::print()
{
  if (mAnalysisMethod)
    mAnalysisMethod->fct_print(this);
  ComplexParamMess(LookupMessage("analyse:specnorm"),
                   LookupMessage(mSpecNormFlagA && mSpecNormFlagB ? "general:on" : "general:off"));
}

void Module_Analyseur::reset()
{
  mIsFresh = true;
  if (mAnalysisMethod)
    mAnalysisMethod->reset();
}

Module_Analyseur *new_analyseur(ParametresAnalyseur *p, Globals *g, int channel, int source,
                                int type)
{
  try {
    return new Module_Analyseur(p, g, channel, source, type);
  } catch (const std::bad_alloc &e) {
    MessageDie(LookupMessage("analyse:modallocerror"), "new_analyseur", e.what());
  }
}

Module *new_fft(ParametresAnalyseur *p, Globals *g, int channel, int source)
{
  // Declared outside the try block so that the handlers can delete it; deleting null is harmless
  // if the module was never made.
  Module_Analyseur *m = nullptr;
  try {
    m = new_analyseur(p, g, channel, source, MT_FFT);
    Fft *a = new Fft(m, channel);
    m->mName = "FFT analysis module";
    // Attached before init, so that a failing init frees the method along with the module. The
    // source and mVufEnabled are also set before init runs.
    m->mAnalysisMethod = a;
    m->mRunName = "run_fft";
    a->mSource = source;
    if (g->mParams.mShape != 0)
      a->mVufEnabled = true;
    a->init(p);
    return m;
  } catch (const std::bad_alloc &e) {
    delete m;
    MessageDie(LookupMessage("analyse:modallocerror"), "new_fft", e.what());
  } catch (const trn_2_103_6::TRNError &) {
    delete m;
    // Rethrown unchanged, so the caller gets the original error, while other exceptions end in
    // MessageDie.
    throw;
  } catch (const std::exception &e) {
    delete m;
    MessageDie("new_fft::failed\nerror message:: %s\n", e.what());
  }
}

const char *version_analyse()
{
  return "analyse 1.0";
}
