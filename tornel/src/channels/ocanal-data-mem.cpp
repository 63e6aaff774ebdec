/*
 * Converts each incoming frame into tagged records and appends them to the output queue shared
 * through Globals. connect fills pools with the record types that the writer and the output
 * settings call for, and run then picks the record by the kind of analysis data, the output format
 * and the frame's representation, in that order. A record comes from the queue's recycled ones
 * first, then from a pool, and is allocated only when both have none. Each record obtained has to
 * be queued before the next one is requested.
 */
#include "tornel/channels/ocanal-data-mem.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#include "tornel/data/connexion.h"
#include "tornel/kernel/trn.h"
#include "tornel/util/langmessages.h"

using namespace trn_2_103_6;

namespace {

constexpr int kRawFftModule = 0xa00;
constexpr int kF0Module = 0x102;
constexpr int kPoolRecords = 10;

// Info records carry the channel and the frame time; raw FFT frame records
// carry neither.
template <class R, class = void> struct HasHead : std::false_type {};
// Chosen when R has a member called channel. obtain tests it with if constexpr, so the assignments
// are not even compiled for records that lack the member.
template <class R>
struct HasHead<R, std::void_t<decltype(std::declval<R &>().channel)>> : std::true_type {};

} // namespace

Ocanal_Data_Mem::Ocanal_Data_Mem(Globals *g, int channel)
    : Module("ocanal-mem module", g, 0x702, channel, MODULE_FEMALE)
{
  mType2 = 1;
}

template <class R> R *Ocanal_Data_Mem::make() const
{
  return new R();
}

// Records holding a whole frame are built with the connection's size limit, or with 0 before an
// input exists. The specialisations have to be declared before make is first instantiated for
// their type.
template <> FftFrameTagged *Ocanal_Data_Mem::make<FftFrameTagged>() const
{
  return new FftFrameTagged(mIn ? mIn->mConnLimit : 0);
}

template <> DataFrameTagged *Ocanal_Data_Mem::make<DataFrameTagged>() const
{
  return new DataFrameTagged(mIn ? mIn->mConnLimit : 0);
}

// Supplies a record whose channel and time are set where it has them; filling in the rest is up to
// the caller. The tag is compared before the cast because the queue hands out base pointers and
// static_cast does no check of its own.
template <class R> R *Ocanal_Data_Mem::obtain(Pool<R> &pool, std::int32_t tag, double time)
{
  R *r = nullptr;
  // Locks the queue until the record taken is queued again.
  if (IODataTag *recycled = mGlobals->mOutQueue.take_recycled()) {
    if (recycled->tag != tag)
      MessageDie("ocanal-data-mem:wrong tag in list\n");
    r = static_cast<R *>(recycled);
  } else if (pool.size() > 0) {
    r = pool.pop_front();
  } else {
    r = make<R>();
  }
  if constexpr (HasHead<R>::value) {
    r->channel = mChannel;
    r->time = time;
  }
  return r;
}

void Ocanal_Data_Mem::queue(IODataTag *record)
{
  mGlobals->mOutQueue.push_back(record);
}

DataFrame *Ocanal_Data_Mem::connect(DataFrame *in)
{
  Module::connect(in);
  Globals &g = *mGlobals;
  g.mSampleRate = in->fhead.mSampleRate;
  // Channels count from 0, so with two channels it is channel 1 that reports the output as ready.
  if (mChannel == g.mNumChannels - 1)
    g.mDataOutputReady = true;
  const int size = in->mConnLimit;
  const int writerType = in->mWriter ? in->mWriter->mType : 0;
  if (writerType == kRawFftModule) {
    // eMULTI_REP is compared as a whole mask, because a plain nonzero test would also accept a
    // frame carrying just some of its bits.
    if ((in->mCode & eMULTI_REP) != eMULTI_REP)
      throw LogicError("Ocanal_Data_Mem::connect::left connection indicates writer FFT but does "
                       "not have mCode eMULTI_REP",
                       ExcLogic, -1);
    for (int i = 0; i < kPoolRecords; ++i)
      mFftFramePool.push_back(make<FftFrameTagged>());
  } else if (g.mFullDataFrameOutput) {
    for (int i = 0; i < kPoolRecords; ++i)
      mDataFramePool.push_back(make<DataFrameTagged>());
  } else if (writerType == kF0Module) {
    for (int i = 0; i < kPoolRecords; ++i)
      mF0Pool.push_back(new F0InfoTagged());
  } else {
    for (int i = 0; i < kPoolRecords; ++i) {
      if (g.mSpectrumOutputMode == 8) {
        // The record joins the pool before its vector reserves memory, so the pool still holds it
        // if the reservation throws.
        AmpldBSpecInfoTagged *r = new AmpldBSpecInfoTagged();
        mAmpldBPool.push_back(r);
        // One value more than half the size leaves room for the Nyquist bin: a size of 1024 needs
        // 513 levels.
        r->amplitudes.reserve(static_cast<std::size_t>(size / 2 + 1));
      } else {
        // The representation is read from each frame's mCode in run, so amplitude and complex
        // records are both prepared here.
        AmPhFrSpecInfoTagged *a = new AmPhFrSpecInfoTagged();
        mAmPhFrPool.push_back(a);
        for (std::vector<float> *v : {&a->amplitudes, &a->phases, &a->frequencies})
          v->reserve(static_cast<std::size_t>(size / 2));
        ComplexSpecInfoTagged *c = new ComplexSpecInfoTagged();
        mComplexPool.push_back(c);
        c->spectrum.reserve(static_cast<std::size_t>(size / 2));
      }
      TransientInfoTagged *t = new TransientInfoTagged();
      mTransientPool.push_back(t);
      // Room for size / 2 bands of two edges each. The integer division comes first, so an odd
      // size of 1025 gives 1024 floats.
      if (g.mTransientOutput & 4)
        t->bands.storage->reserve(static_cast<std::size_t>(size / 2 * 2));
      mFormantPool.push_back(new FormantInfoTagged());
      mVufPool.push_back(new VufInfoTagged());
    }
    if (g.mSpectrumOutputMode == 8)
      mDbScratch.reserve(size / 2 + 1);
  }
  return in;
}

AmpldBSpecInfoTagged *Ocanal_Data_Mem::getAmpldB()
{
  return obtain(mAmpldBPool, TAG_AMPLDB, mIn->fhead.mInTime);
}

// Does the work of obtain for whole frames, but checks a recycled record by its dynamic type and
// throws on a mismatch. It sets the channel itself and leaves the record's time field alone.
void Ocanal_Data_Mem::queueDataFrame()
{
  static const char *const kMismatch =
      "trn::ocanal-data-mem::run:: mismatch in internal output queue, did not find a DataFrame\n";
  DataFrameTagged *r = nullptr;
  if (IODataTag *recycled = mGlobals->mOutQueue.take_recycled()) {
    r = dynamic_cast<DataFrameTagged *>(recycled);
    if (!r)
      throw InternalError(kMismatch, -1);
  } else if (mDataFramePool.size() > 0) {
    r = mDataFramePool.pop_front();
    if (!r)
      throw InternalError(kMismatch, -1);
  } else {
    r = make<DataFrameTagged>();
  }
  r->frame.assignTo(*mIn, true);
  r->channel = mChannel;
  queue(r);
}

// Turns each run of neighbouring peaks whose bins are set in the mask into one row holding a lower
// and an upper frequency. Two passes are needed: the first counts the runs so that the matrix can
// be sized, the second fills in the edges.
void Ocanal_Data_Mem::bands(TransientInfoTagged &r, const DataFrameAna &f) const
{
  const dorix::DoriXVectorDC<int> &P = f.mvMaxPos, &B = f.mvRegionBounds;
  const dorix::DoriXVectorDC<dorix::BoolEl> &M = f.mvBinMask;
  const int n = P.size(), m = B.size(), N = f.mAmp.size();
  const double sr = f.fhead.mSampleRate;
  // N counts the bins from 0 to Nyquist, so 2N - 2 is the transform size. With N = 513 at 44100
  // Hz, bin 10 lies at about 430.7 Hz.
  auto hz = [&](double x) { return static_cast<float>(x * sr / (2.0 * N - 2)); };
  // Peak positions outside the mask count as unmarked, which also guards the index.
  auto marked = [&](int j) { return P[j] >= 0 && P[j] < M.size() && static_cast<bool>(M[P[j]]); };
  // There may be fewer bounds than peaks; a later peak then uses the last bound, or 0 if there are
  // none.
  auto bound = [&](int j) { return j < m ? B[j] : (m > 0 ? B[m - 1] : 0); };
  bool inside = false;
  int R = 0;
  for (int j = 0; j < n; ++j) {
    const bool k = marked(j);
    if (!inside && k) {
      inside = true;
    } else if (inside && !k) {
      inside = false;
      ++R;
    }
  }
  // A run that reaches the last peak has no unmarked peak to close it, so it is counted here.
  if (inside)
    ++R;
  r.bands.resize(R, 2);
  for (int i = 0; i < R; ++i)
    r.bands(i, 0) = r.bands(i, 1) = 0.0f;
  inside = false;
  int row = 0;
  for (int j = 0; j < n; ++j) {
    const bool k = marked(j);
    if (!inside && k) {
      // With bounds 0, 8, 16, 24 and peaks 1 and 2 marked, the band opens at bin 7.5 and closes at
      // bin 24.5, when peak 3 is found unmarked.
      r.bands(row, 0) = hz(std::max(0.0, bound(j) - 0.5));
      inside = true;
    } else if (inside && !k) {
      r.bands(row, 1) = hz(std::min(double(N), bound(j) + 0.5));
      ++row;
      inside = false;
    }
  }
  if (inside && m > 0)
    r.bands(row, 1) = hz(std::min(double(N), B[m - 1] - 0.5));
}

// Works out power levels in decibels from the complex bins: 3 + 4i has power 25 and gives about
// 13.98 dB. A bin of zero gives minus infinity. The imaginary part of bin 0 is cleared in the
// input frame itself, so it must be saved in q first.
void Ocanal_Data_Mem::dbFromComplex()
{
  DataFrame &F = *mIn;
  const int n = F.mCplx.size();
  AmpldBSpecInfoTagged *r = getAmpldB();
  float q = 0;
  if (n > 0) {
    q = F.mCplx[0].imag();
    F.mCplx[0].im = 0.0f; // bin 0 carried the Nyquist value
  }
  mDbScratch.resize(n + 1);
  for (int i = 0; i < n; ++i) {
    const float re = F.mCplx[i].real(), im = F.mCplx[i].imag();
    mDbScratch[i] = re * re + im * im;
  }
  // The Nyquist power gets a slot of its own after the n bins, so 512 complex bins produce 513
  // levels.
  mDbScratch[n] = q * q;
  for (int i = 0; i <= n; ++i)
    mDbScratch[i] = 10.0f * std::log10(mDbScratch[i]);
  r->amplitudes.assign(mDbScratch.begin(), mDbScratch.end());
  queue(r);
}

void Ocanal_Data_Mem::dbFromAmplitudes()
{
  const DataFrame &F = *mIn;
  const int m = F.mAmp.size();
  AmpldBSpecInfoTagged *r = getAmpldB();
  if (mDbScratch.size() != m)
    mDbScratch.resize(m);
  // The factor is 20 because these are amplitudes, not powers: 0.5 gives about -6.02 dB.
  for (int i = 0; i < m; ++i)
    mDbScratch[i] = 20.0f * std::log10(F.mAmp[i]);
  r->amplitudes.assign(mDbScratch.begin(), mDbScratch.end());
  queue(r);
}

// Returns -1 at the end of the stream and 0 otherwise, even when a frame yields no record. Whole
// frame output is handled before the extended header is checked, as it does not read the analysis
// data.
int Ocanal_Data_Mem::run(bool)
{
  DataFrame &F = *mIn;
  const FrameHeader &H = F.fhead;
  if (H.mEndOfStream)
    return -1;
  const Globals &g = *mGlobals;
  if (g.mFullDataFrameOutput) {
    queueDataFrame();
    return 0;
  }
  if (!H.mHasExt)
    H.throwError("Ocanal_Data_Mem::run", "cannot retrieve extended header info\n");
  const dorix::DoriXVectorDC<float> &v = H.mvAnaData;
  const int c = v.size();
  switch (H.mAnaDataKind) {
  case 1: {
    if (c < 4)
      return 0;
    const double t = H.mOrigTime;
    TransientInfoTagged *r = obtain(mTransientPool, TAG_TRANSIENT, t);
    // The first two values are offsets from the frame's original time: at 2.0 s, offsets -0.01 and
    // 0.03 give a transient from 1.99 to 2.03 s.
    r->start = t + v[0];
    r->end = t + v[1];
    r->values[0] = v[2];
    r->values[1] = v[3];
    if ((g.mTransientOutput & 4) && F.isAnalysisFrame())
      bands(*r, static_cast<const DataFrameAna &>(F));
    queue(r);
    return 0;
  }
  case 5:
    // Three values make one formant, and an incomplete group at the end is dropped: 7 values give
    // 28 / 12 = 2 records.
    for (int i = 0, n = 4 * c / 12; i < n; ++i) {
      FormantInfoTagged *r = obtain(mFormantPool, TAG_FORMANT, H.mInTime);
      for (int j = 0; j < 3; ++j)
        r->values[j] = v[3 * i + j];
      queue(r);
    }
    return 0;
  case 6:
    if (c < 4)
      return 0;
    // Four values make one record, so 10 values give two records and the last two values are
    // ignored.
    for (int i = 0; i < c / 4; ++i) {
      F0InfoTagged *r = obtain(mF0Pool, TAG_F0, H.mInTime);
      for (int j = 0; j < 4; ++j)
        r->values[j] = v[4 * i + j];
      queue(r);
    }
    return 0;
  default:
    break;
  }
  // Reached only when the analysis kind is none of those above, so those records take precedence
  // over this format.
  if (g.mOutFormat == 8) {
    VufInfoTagged *r = obtain(mVufPool, TAG_VUF, H.mInTime);
    // A negative value is stored as 0.
    r->vuf = H.mVUF < 0 ? 0.0f : static_cast<float>(H.mVUF);
    queue(r);
    return 0;
  }
  const int rep = F.mCode & eMULTI_REP;
  switch (rep) {
  case eCOMPLEX_REP:
    if (g.mSpectrumOutputMode == 8) {
      dbFromComplex();
    } else {
      ComplexSpecInfoTagged *r = obtain(mComplexPool, TAG_COMPLEX, H.mInTime);
      const int n = F.mCplx.size();
      r->spectrum.resize(static_cast<std::size_t>(n));
      // Real and imaginary parts alternate in mBD, so bin 3 is read from places 6 and 7. Bin 0 is
      // copied as packed, with its Nyquist value still in the imaginary part.
      for (int i = 0; i < n; ++i)
        r->spectrum[static_cast<std::size_t>(i)] = {F.mBD[2 * i], F.mBD[2 * i + 1]};
      queue(r);
    }
    break;
  case eAMPPHAS_REP:
  case eAMPFREQ_REP:
  case eAMPFREPS_REP:
    if (g.mSpectrumOutputMode == 8) {
      dbFromAmplitudes();
    } else {
      AmPhFrSpecInfoTagged *r = obtain(mAmPhFrPool, TAG_AMPHFR, H.mInTime);
      r->kindFlag = rep == eAMPFREPS_REP ? 1 : 0;
      r->amplitudes.resize(static_cast<std::size_t>(F.mAmp.size()));
      for (int i = 0; i < F.mAmp.size(); ++i)
        r->amplitudes[static_cast<std::size_t>(i)] = F.mAmp[i];
      r->phases.resize(static_cast<std::size_t>(F.mPha.size()));
      for (int i = 0; i < F.mPha.size(); ++i)
        r->phases[static_cast<std::size_t>(i)] = F.mPha[i];
      r->frequencies.assign(F.mFre.begin(), F.mFre.end());
      queue(r);
    }
    break;
  case eMULTI_REP: {
    FftFrameTagged *r = obtain(mFftFramePool, trn_2_103_6::TAG_FFTFRAME, H.mInTime);
    r->frame.assignTo(F, true);
    queue(r);
    break;
  }
  default:
    break;
  }
  return 0;
}

void Ocanal_Data_Mem::reset()
{
  TRNQueue<IODataTag *> &q = mGlobals->mOutQueue;
  // Queued records are handed back for recycling instead of being deleted, so obtain can use them
  // again.
  while (q.size() > 0)
    q.recycle_front();
  mGlobals->mFramesOut = 0;
}

void Ocanal_Data_Mem::print()
{
  ComplexParamMess(LookupMessage("ocanal-data:srate"), mGlobals->mSampleRate / 1000.0);
}

Module *new_ocanal_data_mem(Globals *g, int channel)
{
  Ocanal_Data_Mem *m = new Ocanal_Data_Mem(g, channel);
  // Set after construction, so a constructor that throws leaves the flag unchanged.
  g->mMemoryOutput = true;
  return m;
}

const char *version_ocanal_data_mem()
{
  return "ocanal-data-mem 2.103.6";
}
