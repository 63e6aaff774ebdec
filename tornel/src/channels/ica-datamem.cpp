// The data input base and the memory analysis-data input: one packed
// spectrum per hop from the input's data buffer.
#include "tornel/channels/ica-datamem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "tornel/channels/horloge.h"
#include "tornel/data/connexion.h"
#include "tornel/kernel/trn.h"
#include "tornel/util/langmessages.h"

ModuleID Module_Canal_Data::mCanalDataID;

Module_Canal_Data::Module_Canal_Data(Globals *g, int channel, int track, int type)
    : Module_Canal_Base("module canal data", g, type, channel, MODULE_MALE)
{
  mInputIndex = track;
}

Module_Canal_Data::~Module_Canal_Data()
{
  delete_horloge(mClock);
  // Standard input belongs to the process and stays open.
  if (mFile && mFile != stdin)
    std::fclose(mFile);
}

Module *Module_Canal_Data::matchesType(const ModuleID &id)
{
  if (&id == &mCanalDataID || &id == &Module_Canal_Base::mCanalBaseID)
    return this;
  return nullptr;
}

DataFrame *Module_Canal_Data::connect(DataFrame *)
{
  return nullptr;
}

void Module_Canal_Data::reset()
{
  mFirstFrame = 1;
  mGlobals->mFramesIn = 0;
  if (mFile)
    std::rewind(mFile);
  mByteFlag = false;
}

Module_Canal_Data_Mem::Module_Canal_Data_Mem(Globals *g, int channel, int track)
    : Module_Canal_Data(g, channel, track, 4)
{}

// Needs the window length, FFT size and sample rate, so the factory calls it last.
void Module_Canal_Data_Mem::reset()
{
  Module_Canal_Data::reset();
  Globals &g = *mGlobals;
  const int t = mInputIndex;
  ParametresCanal &p = g.mChannelParams[t];
  const int M = mWindowLength;
  const double h = std::round(M * 0.125), c = std::round((M - 1) * 0.5);
  mHop = static_cast<float>(h);
  // Starts one hop early because run advances before it stamps the frame. For M = 1024, h is 128
  // and c is 512; with a step of 128 the first frame begins at -512 when its window is centred,
  // and at 0 otherwise.
  mReadPos = static_cast<std::int64_t>(p.mFirstWindowCentred ? -(h + c) : -h);
  if (p.mDerivedHop)
    p.mStepSamples = h;
  // Room for mFftSize / 2 + 1 complex bins as float pairs: 1024 gives 513 bins, 1026 floats.
  g.mDataBuffer[t].resize(mFftSize + 2);
  g.mRequiredFrames[t] = static_cast<int>(std::round(p.mStepSamples));
  g.mMemoryInput[t] = true;
  g.mFrameInput[t] = true;
}

// Delivers one frame from the data buffer and returns 0, or returns -1 at the end of input with
// the position and the frame data untouched.
int Module_Canal_Data_Mem::run(bool)
{
  Globals &g = *mGlobals;
  const int t = mInputIndex;
  FrameHeader &h = mOut->fhead;
  h.mEndOfStream = g.mEndOfInput;
  if (h.mEndOfStream)
    return -1;
  const int need = g.mRequiredFrames[t];
  const int M = mWindowLength;
  mReadPos += need;
  // The frame's time is that of its window centre, not of its first sample.
  h.mInTime = (double(mReadPos) + (M - 1) * 0.5) / mSampleRate;
  h.mFrameStep = h.mInFrameStep = need;
  if (!h.mHasExt)
    h.throwError("Module_Canal_Data_Mem::run", "cannot retrieve extended header info\n");
  h.mWinSize = M;
  h.mWindowSize = M;
  dorix::DoriXVectorDC<double> &o = h.origTimes;
  // The first frame defines the origin as 0 and gives the vector its two entries, which the later
  // frames rely on.
  if (mFirstFrame) {
    o.resize(2);
    o[0] = o[1] = 0;
    h.mOrigTime = o[1];
  } else {
    o[0] = o[1];
    // An even window's centre is moved down to a whole sample: with M = 1024 and read position 0,
    // 511.5 becomes 511.
    o[1] = (h.mInTime * mSampleRate - 0.5 * ((M + 1) % 2)) / mSampleRate;
    // Adds the distance between the last two times, so the value never decreases, even if the
    // input time runs backward.
    h.mOrigTime += std::fabs(o[o.length - 1] - o[0]);
  }
  h.mSampleRate = mSampleRate;
  const dorix::DoriXVectorDC<float> &d = g.mDataBuffer[t];
  // Copies no more than both vectors can hold; elements of mBD beyond that keep their old content.
  const int n = std::min(d.length, mOut->mBD.length);
  std::memcpy(mOut->mBD.data, d.data, sizeof(float) * std::max(n, 0));
  mFirstFrame = 0;
  return 0;
}

void Module_Canal_Data_Mem::print()
{
  ComplexMessage("\n%s\n", LookupMessage("ica-datamem:moduletype"));
  ComplexParamMess(LookupMessage("ica:datafilename"), mDataFileName);
  ComplexParamMess(LookupMessage("ica:M"), mWindowLength);
  ComplexParamMess(LookupMessage("ica-data:nchans"), mFftSize / 2 + 1);
}

Module *new_canal_data_mem(Globals *g, ParametresCanal *p, ParametresAnalyseur *a, int channel,
                           int track)
{
  // Owns the module until the release at the end, so an exception on the way frees it.
  std::unique_ptr<Module_Canal_Data_Mem> m;
  try {
    m = std::make_unique<Module_Canal_Data_Mem>(g, channel, track);
  } catch (const std::bad_alloc &e) {
    MessageDie(LookupMessage("general:bad_alloc"), "new_canal_data_mem", e.what());
  }
  m->mFirstFrame = 1;
  m->mDataFileName = "-";
  m->mSampleRate = p->mSampleRate;
  m->mWindowLength = p->mWindowSamples;
  m->mFftSize = a->mFftSize;
  m->mStartTime = 0;
  m->mStartSample = 0;
  m->mEndTime = kTrnUnknown;
  m->mEndSample = kTrnUnknownSamples;
  if (channel == 0) {
    // Points into the module itself, so it is valid only while the module lives.
    g->mStartTimeRef = &m->mStartTime;
    g->mInputStartTime = m->mStartTime;
    g->mInputEndTime = m->mEndTime;
  }
  if (p->mTrack != track)
    MessageDie("bug in new_canal_data_mem :: track number does not match\n");
  // Written as a negation so that a NaN sample rate is refused too. The check has to precede the
  // division and the buffer sizes below.
  if (!(m->mSampleRate > 0) || m->mWindowLength <= 0 ||
      m->mWindowLength > Globals::kMaxWindowLength || m->mFftSize < 2 ||
      m->mFftSize > Globals::kMaxWindowLength)
    throw trn_2_103_6::ParameterError("new_canal_data_mem::",
                                      "the data input needs a sample rate, a window length and "
                                      "an FFT size within 2 ... 16777216\n",
                                      -1);
  // The window size is stored in seconds, as the break point functions expect: 1024 samples at
  // 48000 Hz are about 0.0213.
  g->mBreakPoints.initBP(static_cast<BPTypeE>(BP_WINSIZE_0 + track),
                         m->mWindowLength / m->mSampleRate);
  g->initWindows(track, m->mSampleRate);
  a->mEncoding = eCOMPLEX_REP;
  // The same size as the data buffer set up in reset, so run can copy a whole spectrum.
  m->mOut = new_connexion(m->mFftSize + 2, eCOMPLEX_REP, true);
  m->mOut->mWriter = m.get();
  m->mOut->mWriterType = m->mType;
  m->mOut->fhead.mSampleRate = m->mSampleRate;
  m->mKind = MODULE_MALE;
  m->mConnected = 1;
  m->reset();
  return m.release();
}

const char *version_icadata_base()
{
  return "ica-data 1.0";
}

const char *version_datamem()
{
  return "ica-datamem 1.0";
}
